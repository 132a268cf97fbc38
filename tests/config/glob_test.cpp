#include "config/glob.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "tests/param_name.hpp"

namespace wisps::config {
namespace {

struct GlobCase {
  const char* pattern;
  const char* text;
  bool path;  // the file-scope options, else the label options
  bool expected;
};

// How a case shows in listings and failures (else as a dump of its bytes).
void PrintTo(const GlobCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.pattern) << (c.expected ? " matches " : " misses ")
      << ::testing::PrintToString(c.text) << (c.path ? " as a path" : " as a label");
}

class GlobTable : public ::testing::TestWithParam<GlobCase> {};

TEST_P(GlobTable, Matches) {
  const auto& c = GetParam();
  const GlobPattern p(c.pattern, c.path ? kPathGlob : kLabelGlob);
  EXPECT_EQ(p.matches(c.text), c.expected) << c.pattern << " ~ " << c.text;
}

// "h_star_matches_h_a" for the pattern "/h/*" matching "/h/a".
std::string glob_case_name(const ::testing::TestParamInfo<GlobCase>& info) {
  const auto& c = info.param;
  return wisps::testing::param_name({c.pattern, c.expected ? "matches" : "misses", c.text});
}

INSTANTIATE_TEST_SUITE_P(
    Labels, GlobTable,
    ::testing::Values(GlobCase{"main", "main", false, true}, GlobCase{"main", "Main", false, false},
                      GlobCase{"main", "main2", false, false}, GlobCase{"main", "amain", false, false},
                      GlobCase{"main", "", false, false}, GlobCase{"vis*", "visualizer", false, true},
                      GlobCase{"*", "any/label", false, true}, GlobCase{"w?n", "win", false, true},
                      GlobCase{"w[!a]n", "wan", false, false}, GlobCase{"w[a-c]n", "wbn", false, true},
                      GlobCase{"[*]", "*", false, true}, GlobCase{"[*]", "x", false, false}),
    glob_case_name);

INSTANTIATE_TEST_SUITE_P(
    Paths, GlobTable,
    ::testing::Values(
        // "*" stays within one component, "**" spans any depth.
        GlobCase{"/h/*", "/h/a", true, true}, GlobCase{"/h/*", "/h/a/b", true, false},
        GlobCase{"/h/**", "/h/a/b/c.png", true, true}, GlobCase{"/h/**", "/h", true, false},
        GlobCase{"/h/**/c", "/h/c", true, true}, GlobCase{"/h/**/c", "/h/a/b/c", true, true},
        GlobCase{"/h/a?c", "/h/a/c", true, false}, GlobCase{"/h/[/]", "/h//", true, false},
        // Letter case is ignored.
        GlobCase{"/Home/**", "/home/PIC.PNG", true, true}, GlobCase{"/h/[a-c]", "/h/B", true, true},
        // A leading dot must be spelled: "**" and "*" do not reach hidden files or folders.
        GlobCase{"/h/**", "/h/.ssh/id", true, false}, GlobCase{"/h/**", "/h/a/.git/config", true, false},
        GlobCase{"/h/*", "/h/.bashrc", true, false}, GlobCase{"/h/?bashrc", "/h/.bashrc", true, false},
        GlobCase{"/h/.ssh/**", "/h/.ssh/id", true, true}, GlobCase{"/h/.*", "/h/.x", true, true},
        GlobCase{"/h/**", "/h/a.b/c.d", true, true}, GlobCase{"**", "/x/y", true, true},
        GlobCase{"**", "/x/.y", true, false},
        // Escaped names match only themselves.
        GlobCase{"/h/a[[]1[]].png", "/h/a[1].png", true, true}, GlobCase{"/h/a[[]1[]].png", "/h/a1.png", true, false},
        // Non-ASCII and raw bytes compare as characters.
        GlobCase{"/h/?.txt", "/h/é.txt", true, true}, GlobCase{"/h/*", "/h/\xff\xfe", true, true}),
    glob_case_name);

TEST(GlobPattern, RefusesPatternsThatDoNotParse) {
  for (const char* bad : {"[abc", "a**", "**b", "/x/a**/y", "["})
    EXPECT_THROW(GlobPattern(bad, kLabelGlob), std::invalid_argument) << bad;
}

TEST(GlobPattern, ManyStarsOnALongTextEndQuickly) {
  const GlobPattern p("*a*a*a*a*a*a*a*a*b", kLabelGlob);
  EXPECT_FALSE(p.matches(std::string(200, 'a')));
}

TEST(GlobEscape, BracketsEverySpecialCharacter) {
  EXPECT_EQ(glob_escape("/a*b?c[d]"), "/a[*]b[?]c[[]d[]]");
  const std::string name = "/tmp/we*ird [1]?.png";
  EXPECT_TRUE(GlobPattern(glob_escape(name), kPathGlob).matches(name));
  EXPECT_FALSE(GlobPattern(glob_escape(name), kPathGlob).matches("/tmp/weXird [1]x.png"));
}

}  // namespace
}  // namespace wisps::config

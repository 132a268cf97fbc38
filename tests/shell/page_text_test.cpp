// Answers reach the page as JS strings made from their UTF-8 bytes: every text must arrive whole
// and exact (quotes, escapes, NUL bytes, any script, megabytes of it), and a text that is not valid
// UTF-8 must arrive with its bad bytes replaced rather than as an empty string.
#include "shell/page_text.hpp"

#include <gtest/gtest.h>

#include "shell/owned.hpp"

#include <string>

namespace wisps::shell {
namespace {

// What the page's string holds, as UTF-8, and its length in UTF-16 units.
struct Seen {
  std::string utf8;
  long units;
};

Seen seen(JSCContext* js, std::string text) {
  g_autoptr(JSCValue) value = page_string(js, std::move(text));
  EXPECT_TRUE(jsc_value_is_string(value));
  g_autoptr(GBytes) bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  Seen out{std::string(data ? data : "", size), 0};
  jsc_context_set_value(js, "s", value);
  g_autoptr(JSCValue) length = jsc_context_evaluate(js, "s.length", -1);
  out.units = jsc_value_to_int32(length);
  return out;
}

class PageText : public ::testing::Test {
 protected:
  const Owned<JSCContext> context_{jsc_context_new()};
  JSCContext* const js_ = context_.get();
};

const std::string kReplacement = "\xEF\xBF\xBD";

TEST_F(PageText, ArrivesExactly) {
  const struct {
    const char* name;
    std::string text;
    long units;
  } cases[] = {
      {"empty", "", 0},
      {"JSON with quotes and escapes", R"({"a":"q\"b\\c\u0000\n","n":[1,2.5,null]})", 40},
      {"two-byte letters", "\"caf\xC3\xA9 \xC3\xBC\"", 8},
      {"three-byte letters", "\"\xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87\"", 6},
      {"four-byte letters (two UTF-16 units)", "\"\xF0\x9F\x98\x80\"", 4},
      {"a NUL byte stays", std::string("\"a\0b\"", 5), 5},
  };
  for (const auto& c : cases) {
    const Seen s = seen(js_, c.text);
    EXPECT_EQ(s.utf8, c.text) << c.name;
    EXPECT_EQ(s.units, c.units) << c.name;
  }
}

TEST_F(PageText, InvalidBytesAreReplacedNotDropped) {
  const struct {
    const char* name;
    std::string text;
    std::string arrives;
  } cases[] = {
      {"stray byte", "\"a\xFF" "b\"", "\"a" + kReplacement + "b\""},
      {"cut short at the end", "\"a\xE2\x82", "\"a" + kReplacement + kReplacement},
      {"overlong form", "\xC0\xAF", kReplacement + kReplacement},
      {"encoded surrogate", "x\xED\xA0\x80y", "x" + kReplacement + kReplacement + kReplacement + "y"},
      {"valid letters around a bad byte", "\xC3\xA9\x80\xC3\xA9", "\xC3\xA9" + kReplacement + "\xC3\xA9"},
      {"a NUL byte beside a bad one", std::string("a\0\xFF", 3), std::string("a\0", 2) + kReplacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valid_page_text(c.text), c.arrives) << c.name;
    EXPECT_EQ(seen(js_, c.text).utf8, c.arrives) << c.name;
  }
}

TEST_F(PageText, MegabytesArriveWhole) {
  // Long ASCII stretches (passed over by word) with letters of every length, quotes and a NUL
  // byte at odd places, then one bad byte near the end.
  std::string text = "\"";
  while (text.size() < (1u << 20)) text += "plain text of a payload \\\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
  text += std::string("\0", 1) + "\"";
  EXPECT_EQ(seen(js_, text).utf8, text);
  std::string bad = text;
  bad[bad.size() - 3] = '\xFE';
  std::string fixed = text;
  fixed.replace(fixed.size() - 3, 1, kReplacement);
  EXPECT_EQ(seen(js_, bad).utf8, fixed);
}

}  // namespace
}  // namespace wisps::shell

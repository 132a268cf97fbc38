#pragma once
// Glob patterns as the permission table and the file scopes use them.
//
// "?" one character, "*" any run of characters, "[abc]" / "[a-z]" / "[!abc]" one character of
// (or not of) a set, "**" as a whole path component any number of components. Brackets are
// also the escape: "[*]" is a literal star. Parsing fails (std::invalid_argument) on an
// unclosed bracket or on "**" that is not a whole component.

#include <string>
#include <string_view>
#include <vector>

namespace wisps::config {

struct GlobOptions {
  bool case_sensitive = true;             // false: ASCII letters match either case
  bool literal_separator = false;         // true: "*", "?" and sets never match "/"
  bool literal_leading_dot = false;       // true: a component starting with "." needs a literal "."
};

// Window labels: whole label, case-sensitive, "/" is an ordinary character.
inline constexpr GlobOptions kLabelGlob{true, false, false};
// URLs of the opener scope: case-sensitive, "*" crosses "/".
inline constexpr GlobOptions kUrlGlob{true, false, false};
// File paths of the local-file and file-system scopes.
inline constexpr GlobOptions kPathGlob{false, true, true};

class GlobPattern {
 public:
  GlobPattern(std::string_view pattern, GlobOptions options);

  bool matches(std::string_view text) const;
  const std::string& text() const { return text_; }

 private:
  enum class Kind { literal, any_char, any_sequence, any_recursive, set };
  struct Token {
    Kind kind;
    char32_t ch = 0;                                  // literal
    bool negated = false;                             // set
    std::vector<std::pair<char32_t, char32_t>> ranges;  // set
  };
  enum class Result { match, sub_mismatch, total_mismatch };

  Result match_from(bool follows_separator, const std::u32string& text, std::size_t pos, std::size_t token) const;
  bool in_set(const Token& t, char32_t c) const;

  std::string text_;
  GlobOptions options_;
  std::vector<Token> tokens_;
};

// Wraps the glob's special characters in brackets so that the text matches only itself.
std::string glob_escape(std::string_view literal);

// Decodes UTF-8 for matching; a byte that is not part of a valid sequence stands for itself
// (mapped out of the way of real characters), so any byte string can be matched.
std::u32string decode_for_glob(std::string_view text);

}  // namespace wisps::config

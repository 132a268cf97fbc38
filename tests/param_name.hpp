#pragma once

// Names for the cases of parameterised tests. Without a name generator GoogleTest shows a case as
// a dump of its bytes, unreadable and different from run to run; a name may use only [A-Za-z0-9_].

#include <initializer_list>
#include <string>
#include <string_view>

namespace wisps::testing {

// The characters that carry meaning in our tables (patterns, keys) are spelled, so that cases
// differing only in them keep different names.
inline std::string_view spelled_character(char c) {
  switch (c) {
    case '*': return "star";
    case '?': return "qmark";
    case '!': return "not";
    case '[': return "lb";
    case ']': return "rb";
    case '.': return "dot";
    case '-': return "dash";
    case ' ': return "space";
    default: return {};
  }
}

// `parts` (a case's own fields) joined by "_": ASCII letters and digits stay, the characters
// above are spelled, a run of bytes outside ASCII becomes "x" and their hex digits, anything else
// separates words; an empty part reads "empty". Two cases that still meet on one name make
// GoogleTest refuse the table when the tests are listed (at build time), never pass unnoticed.
inline std::string param_name(std::initializer_list<std::string_view> parts) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  bool in_hex = false;
  const auto separate = [&] {
    in_hex = false;
    if (!out.empty() && out.back() != '_') out += '_';
  };
  for (std::string_view part : parts) {
    separate();
    if (part.empty()) out += "empty";
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        if (in_hex) separate();
        out += ch;
      } else if (c >= 0x80) {
        if (!in_hex) {
          separate();
          out += 'x';
          in_hex = true;
        }
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      } else if (const std::string_view word = spelled_character(ch); !word.empty()) {
        separate();
        out += word;
        separate();
      } else {
        separate();
      }
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out.empty() ? "empty" : out;
}

}  // namespace wisps::testing

#pragma once
// Eight bytes at a time over JSON text: the plain stretches of a large text (a payload of
// megabytes) are passed over by word, and only a word that may hold a byte of interest is looked
// at byte by byte. The checks never miss such a byte; they may flag a word that holds none.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace wisps::records::scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

inline bool has_zero_byte(std::uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }

// A control character, '"' or '\\': what a JSON string escapes, or where a reader stops.
inline bool may_hold_quote_backslash_or_control(std::uint64_t w) {
  const bool control = ((w - kOnes * 0x20) & ~w & kHighs) != 0;
  return control || has_zero_byte(w ^ (kOnes * '"')) || has_zero_byte(w ^ (kOnes * '\\'));
}

inline bool has_non_ascii(std::uint64_t w) { return (w & kHighs) != 0; }

// Advances `i` by whole words while `flagged` finds nothing in them.
template <class Flagged>
std::size_t skip_words(std::string_view text, std::size_t i, Flagged flagged) {
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (flagged(word)) break;
  }
  return i;
}

}  // namespace wisps::records::scan

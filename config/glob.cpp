/*
 * Compiles a glob into a list of tokens once and then matches texts against that list. The
 * constructor and matches() both go through decode_for_glob, so pattern and text are compared as
 * code points rather than bytes. match_from walks tokens and text together and calls itself at
 * each star to try longer and longer runs. Matching changes no member, so one pattern can serve
 * several threads at a time. glob_escape produces text that the constructor reads back as plain
 * characters.
 */
#include "config/glob.hpp"

#include <stdexcept>

namespace wisps::config {

namespace {

constexpr char32_t kSeparator = U'/';
// Bytes that are not valid UTF-8 are mapped above the Unicode range.
constexpr char32_t kRawByteBase = 0x110000;

// Only ASCII letters are folded, so other letters have to match exactly even when case is ignored.
char32_t ascii_lower(char32_t c) { return c >= U'A' && c <= U'Z' ? c + 32 : c; }
char32_t ascii_upper(char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; }

bool chars_equal(char32_t a, char32_t b, bool case_sensitive) {
  return a == b || (!case_sensitive && ascii_lower(a) == ascii_lower(b));
}

}  // namespace

std::u32string decode_for_glob(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start a character, such
    // as a stray continuation byte.
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    // C3 A9 decodes to 0xE9 and passes. C0 AF would give 0x2F, a "/", but two bytes need at least
    // 0x80, so it is refused and cannot pose as a separator.
    if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
    if (!ok) {
      // Only one byte is used up, so decoding picks up again at the very next one: E2 41 becomes
      // 0x1100E2 followed by "A".
      out.push_back(kRawByteBase + b0);
      ++i;
    } else {
      out.push_back(cp);
      i += static_cast<std::size_t>(len);
    }
  }
  return out;
}

// "a*b[1]" becomes "a[*]b[[]1[]]". "[]]" works because the constructor takes a "]" right after the
// opening bracket as a member. "!" and "-" need no escape, as they mean something only inside
// brackets.
std::string glob_escape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  for (char c : literal) {
    if (c == '*' || c == '?' || c == '[' || c == ']') {
      out += '[';
      out += c;
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

GlobPattern::GlobPattern(std::string_view pattern, GlobOptions options) : text_(pattern), options_(options) {
  const std::u32string p = decode_for_glob(pattern);
  const std::size_t n = p.size();
  std::size_t i = 0;
  while (i < n) {
    const char32_t c = p[i];
    if (c == U'?') {
      tokens_.push_back(Token{Kind::any_char, 0, false, {}});
      ++i;
    } else if (c == U'*') {
      const std::size_t first = i;
      while (i < n && p[i] == U'*') ++i;
      if (i - first == 1) {
        tokens_.push_back(Token{Kind::any_sequence, 0, false, {}});
        continue;
      }
      const bool starts_component = first == 0 || p[first - 1] == kSeparator;
      const bool ends_component = i == n || p[i] == kSeparator;
      if (!starts_component || !ends_component)
        throw std::invalid_argument("invalid glob pattern `" + text_ + "`: `**` must form a whole path component");
      if (i < n) ++i;  // the separator after "**/" belongs to the recursive match
      if (tokens_.empty() || tokens_.back().kind != Kind::any_recursive) tokens_.push_back(Token{Kind::any_recursive, 0, false, {}});
    } else if (c == U'[') {
      std::size_t j = i + 1;
      Token set{Kind::set, 0, false, {}};
      if (j < n && p[j] == U'!') {
        set.negated = true;
        ++j;
      }
      const std::size_t start = j;
      if (j < n && p[j] == U']') ++j;  // a leading "]" is a member, not the end
      while (j < n && p[j] != U']') ++j;
      // "[]" and "[!]" end up here too, because their "]" was taken as a member and no other
      // closes the set.
      if (j >= n || j == start) throw std::invalid_argument("invalid glob pattern `" + text_ + "`: unclosed `[`");
      for (std::size_t k = start; k < j; ++k) {
        // A range needs a character on both sides of the "-": "[a-c-]" holds a to c and a plain
        // "-". A reversed range such as "[z-a]" is accepted and matches nothing.
        if (k + 2 < j && p[k + 1] == U'-') {
          set.ranges.emplace_back(p[k], p[k + 2]);
          k += 2;
        } else {
          set.ranges.emplace_back(p[k], p[k]);
        }
      }
      tokens_.push_back(std::move(set));
      i = j + 1;
    } else {
      tokens_.push_back(Token{Kind::literal, c, false, {}});
      ++i;
    }
  }
}

// Ignores `negated`, which the caller applies afterwards. Without case sensitivity both forms of
// the letter are tried, so "b" is found in "[A-C]", and "[!a]" refuses "A" as well.
bool GlobPattern::in_set(const Token& t, char32_t c) const {
  for (const auto& [lo, hi] : t.ranges) {
    if (lo <= c && c <= hi) return true;
    if (!options_.case_sensitive) {
      const char32_t l = ascii_lower(c), u = ascii_upper(c);
      if ((lo <= l && l <= hi) || (lo <= u && u <= hi)) return true;
    }
  }
  return false;
}

// Backtracking over the star tokens; "total mismatch" cuts the search once the text runs out,
// which keeps patterns with several stars from going exponential on long texts.
GlobPattern::Result GlobPattern::match_from(bool follows_separator, const std::u32string& text, std::size_t pos,
                                            std::size_t token) const {
  // `follows_separator` says whether text[pos] starts a component, which is what makes a dot a
  // leading one.
  for (std::size_t ti = token; ti < tokens_.size(); ++ti) {
    const Token& t = tokens_[ti];
    if (t.kind == Kind::any_sequence || t.kind == Kind::any_recursive) {
      // Tries the empty run first. A match ends the search, and so does a total mismatch: the text
      // was too short for the remaining tokens, and a longer run here would leave them even less.
      Result r = match_from(follows_separator, text, pos, ti + 1);
      if (r != Result::sub_mismatch) return r;
      while (pos < text.size()) {
        const char32_t c = text[pos++];
        if (follows_separator && options_.literal_leading_dot && c == U'.') return Result::sub_mismatch;
        follows_separator = c == kSeparator;
        if (t.kind == Kind::any_recursive && !follows_separator) continue;
        if (t.kind == Kind::any_sequence && options_.literal_separator && follows_separator)
          return Result::sub_mismatch;
        r = match_from(follows_separator, text, pos, ti + 1);
        if (r != Result::sub_mismatch) return r;
      }
      // The star has taken all the text left. That is a match if no tokens follow; a following
      // character token gives a total mismatch.
      continue;
    }
    if (pos >= text.size()) return Result::total_mismatch;
    const char32_t c = text[pos++];
    const bool is_sep = c == kSeparator;
    bool ok = false;
    if (t.kind == Kind::literal) {
      ok = chars_equal(c, t.ch, options_.case_sensitive);
    } else if ((options_.literal_separator && is_sep) ||
               (follows_separator && options_.literal_leading_dot && c == U'.')) {
      ok = false;  // "?" and sets never stand for a separator or a leading dot
    } else if (t.kind == Kind::any_char) {
      ok = true;
    } else {
      ok = in_set(t, c) != t.negated;
    }
    if (!ok) return Result::sub_mismatch;
    follows_separator = is_sep;
  }
  // Text left over is only a sub-mismatch, since an earlier star may still take more of it.
  return pos == text.size() ? Result::match : Result::sub_mismatch;
}

bool GlobPattern::matches(std::string_view text) const {
  return match_from(true, decode_for_glob(text), 0, 0) == Result::match;
}

}  // namespace wisps::config

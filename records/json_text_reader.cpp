/*
 * Parses JSON by moving one cursor, pos_, over the text, without a separate token pass. A caller
 * skips to a value with peek_skipping_space, then reads a scalar, or enters a container, loops
 * over next_element or next_key until Step::end and closes it with finish_list or finish_object;
 * any_value shows that order in full. The fail functions store a message and return false, which
 * the callers pass straight up. String reads share scratch_, so a returned view must be used or
 * copied before the next string is read.
 */
#include "records/json_text_reader.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "records/messages.hpp"
#include "records/text_scan.hpp"

namespace wisps::records {
namespace {

// Takes an int so that the -1 peek() gives at the end of the text is simply not a digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at text[i] (lead byte >= 0x80), 0 when malformed:
// no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t utf8_length(std::string_view text, std::size_t i) {
  // Reading past the end yields 0, which fails the range tests in cont, so a sequence cut off by
  // the end of the text counts as malformed.
  const auto at = [&](std::size_t k) {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u;
  };
  const auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return at(k) >= lo && at(k) <= hi;
  };
  const unsigned lead = at(0);
  if (lead >= 0xC2 && lead <= 0xDF) return cont(1) ? 2 : 0;
  if (lead == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  // 0xED must be tested before the wider 0xE1 to 0xEF range, which includes it. Its second byte
  // stops at 0x9F because ED A0 80 would be the surrogate U+D800.
  if (lead == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
  if (lead >= 0xE1 && lead <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
  // The lower bound 0x90 excludes code points below 0x10000, which fit in three bytes; for 0xF4
  // the upper bound 0x8F ends the range at 0x10FFFF.
  if (lead == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (lead == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// Puts the high bits in the lead byte and six bits in each byte after it, so 0xE9 becomes C3 A9
// and 0x20AC becomes E2 82 AC. Surrogates are not checked here; read_escape refuses or combines
// them before calling.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decimal exponent of the first significant digit of a number token; only its sign matters
// (it tells an overflow from an underflow when the conversion is out of range).
long long decimal_exponent(std::string_view token) {
  // Works from digit positions, not from the value. For "0.00123e2" whole_digits is 1,
  // first_significant 3 and exponent 2, giving 1 - 1 - 3 + 2 = -1, as 0.123 is 1.23e-1.
  std::size_t i = token[0] == '-' ? 1 : 0;
  long long whole_digits = 0;
  long long first_significant = -1;  // index among all mantissa digits
  long long digit_index = 0;
  bool after_point = false;
  for (; i < token.size() && token[i] != 'e' && token[i] != 'E'; ++i) {
    if (token[i] == '.') {
      after_point = true;
      continue;
    }
    if (!after_point) ++whole_digits;
    if (first_significant < 0 && token[i] != '0') first_significant = digit_index;
    ++digit_index;
  }
  long long exponent = 0;
  if (i < token.size()) {
    ++i;
    bool negative = false;
    if (token[i] == '+' || token[i] == '-') negative = token[i++] == '-';
    // The cap keeps a very long exponent from overflowing long long.
    for (; i < token.size(); ++i) exponent = std::min(exponent * 10 + (token[i] - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  if (first_significant < 0) return 0;
  return whole_digits - 1 - first_significant + exponent;
}

}  // namespace

std::string_view syntax_message(SyntaxError error) {
  switch (error) {
    case SyntaxError::eof_value: return "EOF while parsing a value";
    case SyntaxError::eof_object: return "EOF while parsing an object";
    case SyntaxError::eof_list: return "EOF while parsing a list";
    case SyntaxError::eof_string: return "EOF while parsing a string";
    case SyntaxError::expected_colon: return "expected `:`";
    case SyntaxError::expected_list_comma_or_end: return "expected `,` or `]`";
    case SyntaxError::expected_object_comma_or_end: return "expected `,` or `}`";
    case SyntaxError::expected_ident: return "expected ident";
    case SyntaxError::expected_value: return "expected value";
    case SyntaxError::invalid_escape: return "invalid escape";
    case SyntaxError::invalid_number: return "invalid number";
    case SyntaxError::number_out_of_range: return "number out of range";
    case SyntaxError::invalid_unicode_code_point: return "invalid unicode code point";
    case SyntaxError::control_character:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case SyntaxError::key_must_be_string: return "key must be a string";
    case SyntaxError::lone_leading_surrogate: return "lone leading surrogate in hex escape";
    case SyntaxError::trailing_comma: return "trailing comma";
    case SyntaxError::trailing_characters: return "trailing characters";
    case SyntaxError::unexpected_end_of_hex_escape: return "unexpected end of hex escape";
    case SyntaxError::recursion_limit: return "recursion limit exceeded";
  }
  return "invalid JSON";
}

// The white space is consumed, the returned byte is not. The cast keeps bytes from 0x80 up
// positive and so apart from the -1 for the end.
int JsonTextReader::peek_skipping_space() {
  while (pos_ < text_.size()) {
    const char c = text_[pos_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++pos_;
  }
  return -1;
}

bool JsonTextReader::fail_at(std::size_t index, std::string message) {
  failed_ = true;
  failure_ = std::move(message);
  failure_at_ = index;
  return false;
}

bool JsonTextReader::fail_consumed(SyntaxError error) {
  return fail_at(pos_, std::string(syntax_message(error)));
}

// Counts the offending byte although it is still unread. At the end of the text there is no such
// byte, and the clamp keeps the position at the text's length.
bool JsonTextReader::fail_peeked(SyntaxError error) {
  return fail_at(std::min(text_.size(), pos_ + 1), std::string(syntax_message(error)));
}

bool JsonTextReader::fail_here(std::string message) { return fail_at(pos_, std::move(message)); }

// An empty failure_at_ is what has_unplaced_failure tests; until place_failure_here sets it,
// failure_text falls back to the current pos_.
bool JsonTextReader::fail_unplaced(std::string message) {
  failed_ = true;
  failure_ = std::move(message);
  failure_at_.reset();
  return false;
}

std::string JsonTextReader::failure_text() const {
  const std::size_t at = std::min(failure_at_.value_or(pos_), text_.size());
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return failure_ + " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
}

// Each byte is consumed before it is compared, so "nulx" fails at column 4, while "nul" fails as
// eof_value at column 3. What follows a complete word is left to the caller.
bool JsonTextReader::expect_word(std::string_view rest) {
  for (const char expected : rest) {
    if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_value);
    if (text_[pos_++] != expected) return fail_consumed(SyntaxError::expected_ident);
  }
  return true;
}

// Nothing is copied until the first escape. For ab\ncd the escape copies "ab" to scratch_, adds
// the line feed and restarts run at the c; the closing quote then appends "cd".
bool JsonTextReader::read_string(std::string_view& out) {
  bool escaped = false;
  bool malformed_utf8 = false;
  std::size_t run = pos_;  // start of the stretch not yet copied to scratch
  for (;;) {
    while (pos_ < text_.size()) {
      // The byte skip_words stops at is classified again below, so stopping early is harmless. It
      // must not pass over a quote, backslash, control or non-ASCII byte.
      pos_ = scan::skip_words(text_, pos_, [](std::uint64_t w) {
        return scan::has_non_ascii(w) || scan::may_hold_quote_backslash_or_control(w);
      });
      if (pos_ >= text_.size()) break;
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      if (c < 0x80) {
        ++pos_;
        continue;
      }
      const std::size_t length = utf8_length(text_, pos_);
      // A malformed byte is noted and stepped over, so reading goes on to the closing quote. An
      // unfinished string, control character or bad escape met on the way is reported instead.
      malformed_utf8 |= length == 0;
      pos_ += length == 0 ? 1 : length;
    }
    if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_string);
    const char c = text_[pos_];
    if (c == '"') {
      const auto tail = text_.substr(run, pos_ - run);
      if (escaped) {
        scratch_.append(tail);
        out = scratch_;
      } else {
        out = tail;
      }
      ++pos_;
      // Checked after the closing quote, so the position is the same wherever the bad byte was.
      return malformed_utf8 ? fail_consumed(SyntaxError::invalid_unicode_code_point) : true;
    }
    if (c != '\\') {
      ++pos_;
      return fail_consumed(SyntaxError::control_character);
    }
    if (!escaped) scratch_.clear();
    escaped = true;
    scratch_.append(text_.substr(run, pos_ - run));
    ++pos_;
    if (!read_escape(scratch_)) return false;
    run = pos_;
  }
}

bool JsonTextReader::read_hex4(std::uint16_t& out) {
  // The subtraction cannot wrap, because read_escape calls with pos_ at most at text_.size(). With
  // fewer than four bytes left the position moves to the end, whatever those bytes are.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return fail_consumed(SyntaxError::eof_string);
  }
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_value(text_[pos_++]);
    if (digit < 0) return fail_consumed(SyntaxError::invalid_escape);
    value = value * 16 + static_cast<unsigned>(digit);
  }
  out = static_cast<std::uint16_t>(value);
  return true;
}

bool JsonTextReader::read_escape(std::string& out) {
  if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_string);
  switch (text_[pos_++]) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail_consumed(SyntaxError::invalid_escape);
  }
  std::uint16_t first = 0;
  if (!read_hex4(first)) return false;
  if (first >= 0xDC00 && first <= 0xDFFF) return fail_consumed(SyntaxError::lone_leading_surrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, first);
    return true;
  }
  // A leading surrogate must be followed at once by \u and a trailing one.
  for (const char expected : {'\\', 'u'}) {
    if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_string);
    if (text_[pos_++] != expected) return fail_consumed(SyntaxError::unexpected_end_of_hex_escape);
  }
  std::uint16_t second = 0;
  if (!read_hex4(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail_consumed(SyntaxError::lone_leading_surrogate);
  // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  append_utf8(out, 0x10000u + ((first - 0xD800u) << 10) + (second - 0xDC00u));
  return true;
}

// Checks the grammar by hand, gathering integer digits on the way, and leaves the conversion of
// floats to from_chars over the whole token. On success `kind` tells which of u, i and f was set.
bool JsonTextReader::read_number(TextNumber& out) {
  const std::size_t start = pos_;
  const bool negative = peek() == '-';
  if (negative) ++pos_;
  if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_value);
  const char lead = text_[pos_++];
  std::uint64_t significand = 0;
  bool floating = false;  // beyond 64 bits, or written with a fraction or an exponent
  if (lead == '0') {
    // A leading zero must stand alone: 01 is refused at the 1, while 0, 0.5 and 0e1 go on.
    if (is_digit(peek())) return fail_peeked(SyntaxError::invalid_number);
  } else if (lead >= '1' && lead <= '9') {
    significand = static_cast<std::uint64_t>(lead - '0');
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (int c = peek(); is_digit(c); c = peek()) {
      const auto digit = static_cast<std::uint64_t>(c - '0');
      // Tests before multiplying, so nothing wraps. With 1844674407370955161 gathered, a 5 still
      // fits and gives the maximum, while a 6 makes the number floating; from then on digits are
      // only stepped over.
      if (significand > (max - digit) / 10) floating = true;
      if (!floating) significand = significand * 10 + digit;
      ++pos_;
    }
  } else {
    return fail_consumed(SyntaxError::invalid_number);
  }
  if (peek() == '.') {
    ++pos_;
    if (!is_digit(peek())) {
      return fail_peeked(peek() < 0 ? SyntaxError::eof_value : SyntaxError::invalid_number);
    }
    while (is_digit(peek())) ++pos_;
    floating = true;
  }
  if (peek() == 'e' || peek() == 'E') {
    ++pos_;
    if (peek() == '+' || peek() == '-') ++pos_;
    if (pos_ >= text_.size()) return fail_consumed(SyntaxError::eof_value);
    if (!is_digit(static_cast<unsigned char>(text_[pos_++]))) {
      return fail_consumed(SyntaxError::invalid_number);
    }
    while (is_digit(peek())) ++pos_;
    floating = true;
  }
  constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;  // of the signed range
  if (!floating && !negative) {
    out.kind = TextNumber::Kind::unsigned_integer;
    out.u = significand;
    return true;
  }
  if (!floating && significand <= min_magnitude) {
    out.kind = TextNumber::Kind::signed_integer;
    // 2^63 does not fit int64_t, so the minimum is set directly instead of by negating a cast.
    // Larger negative magnitudes fall through to floating.
    out.i = significand == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                         : -static_cast<std::int64_t>(significand);
    return true;
  }
  out.kind = TextNumber::Kind::floating;
  const auto token = text_.substr(start, pos_ - start);
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), out.f);
  // from_chars reports too large and too small alike, so the decimal exponent decides: 1e400 gives
  // 400 and fails, 1e-400 gives -400 and becomes zero with its sign kept.
  if (error == std::errc::result_out_of_range) {
    if (decimal_exponent(token) > 0) return fail_consumed(SyntaxError::number_out_of_range);
    out.f = negative ? -0.0 : 0.0;  // too small for a double: it reads as zero
  }
  return true;
}

bool JsonTextReader::enter_nested() {
  // Starting from 128, the counter reaches 0 at the 128th open bracket, which is refused. A
  // finished container must call leave_nested, or its siblings would use up the depth.
  if (--depth_left_ == 0) return fail_peeked(SyntaxError::recursion_limit);
  return true;
}

// The comma rules before each element or member: `close` ends the container (not consumed),
// a comma must separate items, and a comma right before `close` is a trailing comma.
JsonTextReader::Step JsonTextReader::next_item(bool& first, char close, SyntaxError eof,
                                               SyntaxError missing_comma) {
  int c = peek_skipping_space();
  if (c == close) return Step::end;
  // A comma before the first item is not consumed; it comes back as Step::item, and the reader of
  // the value or key then refuses it.
  if (c == ',' && !first) {
    ++pos_;
    c = peek_skipping_space();
  } else if (c < 0) {
    fail_peeked(eof);
    return Step::failed;
  } else if (!first) {
    fail_peeked(missing_comma);
    return Step::failed;
  }
  first = false;
  // Without a comma, `close` has already returned above, so meeting it here means it follows one,
  // as in [1,].
  if (c == close) {
    fail_peeked(SyntaxError::trailing_comma);
    return Step::failed;
  }
  if (c < 0) {
    fail_peeked(SyntaxError::eof_value);
    return Step::failed;
  }
  return Step::item;
}

JsonTextReader::Step JsonTextReader::next_element(bool& first) {
  return next_item(first, ']', SyntaxError::eof_list, SyntaxError::expected_list_comma_or_end);
}

JsonTextReader::Step JsonTextReader::next_key(bool& first, std::string_view& key) {
  const Step step =
      next_item(first, '}', SyntaxError::eof_object, SyntaxError::expected_object_comma_or_end);
  if (step != Step::item) return step;
  if (peek() != '"') {
    fail_peeked(SyntaxError::key_must_be_string);
    return Step::failed;
  }
  ++pos_;
  return read_string(key) ? Step::item : Step::failed;
}

bool JsonTextReader::expect_colon() {
  const int c = peek_skipping_space();
  if (c == ':') {
    ++pos_;
    return true;
  }
  return fail_peeked(c < 0 ? SyntaxError::eof_object : SyntaxError::expected_colon);
}

// After Step::end the ']' is next and is simply consumed; a caller that stopped earlier gets an
// error. With `report` false the cursor moves the same way, but the stored failure stays as it is,
// and the result is false unless ']' was found.
bool JsonTextReader::finish_list(bool report) {
  int c = peek_skipping_space();
  if (c == ']') {
    ++pos_;
    return true;
  }
  if (c == ',') {
    ++pos_;
    c = peek_skipping_space();
    return report && fail_peeked(c == ']' ? SyntaxError::trailing_comma
                                          : SyntaxError::trailing_characters);
  }
  return report && fail_peeked(c < 0 ? SyntaxError::eof_list : SyntaxError::trailing_characters);
}

// Unlike finish_list, it leaves a comma unconsumed and does not look past it.
bool JsonTextReader::finish_object(bool report) {
  const int c = peek_skipping_space();
  if (c == '}') {
    ++pos_;
    return true;
  }
  return report && fail_peeked(c == ','  ? SyntaxError::trailing_comma
                               : c < 0   ? SyntaxError::eof_object
                                         : SyntaxError::trailing_characters);
}

bool JsonTextReader::finish_text() {
  return peek_skipping_space() < 0 || fail_peeked(SyntaxError::trailing_characters);
}

// The caller must have skipped white space, since peek() does not. A scalar is read in full before
// it is described, so a syntax error inside it takes precedence over the type error.
bool JsonTextReader::wrong_type(std::string_view expected) {
  std::string what;
  const int c = peek();
  if (c == 'n' || c == 't' || c == 'f') {
    ++pos_;
    const std::string_view rest = c == 'n' ? "ull" : c == 't' ? "rue" : "alse";
    if (!expect_word(rest)) return false;
    what = c == 'n' ? "null" : c == 't' ? "boolean `true`" : "boolean `false`";
  } else if (c == '"') {
    ++pos_;
    std::string_view text;
    if (!read_string(text)) return false;
    what = messages::describe_string(text);
  } else if (c == '[') {
    // The bracket stays unread, so the error is placed before the container.
    what = "sequence";
  } else if (c == '{') {
    what = "map";
  } else if (c == '-' || is_digit(c)) {
    TextNumber number;
    if (!read_number(number)) return false;
    what = messages::describe(number);
  } else {
    return fail_peeked(SyntaxError::expected_value);
  }
  return fail_here(messages::invalid_type(what, expected));
}

template <bool Build>
bool JsonTextReader::any_value(nlohmann::json* out) {
  // One body serves building and skipping, so both apply the same grammar. With Build false `out`
  // is null, and the code that would write to it is left out at compile time.
  const int c = peek_skipping_space();
  switch (c) {
    case -1:
      return fail_peeked(SyntaxError::eof_value);
    case 'n':
    case 't':
    case 'f': {
      ++pos_;
      if (!expect_word(c == 'n' ? "ull" : c == 't' ? "rue" : "alse")) return false;
      if constexpr (Build) {
        if (c == 'n') {
          *out = nullptr;
        } else {
          *out = c == 't';
        }
      }
      return true;
    }
    case '"': {
      ++pos_;
      std::string_view text;
      if (!read_string(text)) return false;
      if constexpr (Build) *out = std::string(text);
      return true;
    }
    case '[': {
      // Counted before the bracket is consumed, so fail_peeked places a depth error just past this
      // bracket.
      if (!enter_nested()) return false;
      ++pos_;
      if constexpr (Build) *out = nlohmann::json::array();
      for (bool first = true;;) {
        const Step step = next_element(first);
        if (step == Step::failed) return false;
        if (step == Step::end) break;
        if constexpr (Build) {
          auto& elements = out->get_ref<nlohmann::json::array_t&>();
          // The new null element is filled in place. The recursive call touches only that element,
          // so the array does not grow while its address is in use.
          elements.emplace_back();
          if (!any_value<true>(&elements.back())) return false;
        } else if (!any_value<false>(nullptr)) {
          return false;
        }
      }
      leave_nested();
      return finish_list();
    }
    case '{': {
      if (!enter_nested()) return false;
      ++pos_;
      if constexpr (Build) *out = nlohmann::json::object();
      for (bool first = true;;) {
        std::string_view key;
        const Step step = next_key(first, key);
        if (step == Step::failed) return false;
        if (step == Step::end) break;
        if constexpr (Build) {
          // A repeated key keeps its last value: the slot is simply overwritten.
          auto& slot = out->get_ref<nlohmann::json::object_t&>()[std::string(key)];
          // The map already owns a copy of the key, which matters because reading the value may
          // overwrite the scratch_ that `key` views.
          if (!expect_colon() || !any_value<true>(&slot)) return false;
        } else if (!expect_colon() || !any_value<false>(nullptr)) {
          return false;
        }
      }
      leave_nested();
      return finish_object();
    }
    default:
      break;
  }
  if (c != '-' && !is_digit(c)) return fail_peeked(SyntaxError::expected_value);
  TextNumber number;
  if (!read_number(number)) return false;
  if constexpr (Build) {
    switch (number.kind) {
      case TextNumber::Kind::unsigned_integer: *out = number.u; break;
      case TextNumber::Kind::signed_integer: *out = number.i; break;
      case TextNumber::Kind::floating: *out = number.f; break;
    }
  }
  return true;
}

// On failure `out` may be left holding the part built so far.
bool JsonTextReader::read_value(nlohmann::json& out) { return any_value<true>(&out); }
// Skipped values are still checked in full, including UTF-8, number range and nesting depth.
bool JsonTextReader::skip_value() { return any_value<false>(nullptr); }

}  // namespace wisps::records

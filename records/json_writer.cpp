/*
 * Turns numbers, strings and generic values into compact JSON text, appended to a growing buffer
 * with no white space between tokens. JsonWriter::value picks a writer by the value's type and
 * calls itself for array elements and object members. Floating-point text comes from append_float,
 * which takes the shortest digits from to_chars and chooses between plain and exponent form.
 */
#include "records/json_writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "records/text_scan.hpp"

namespace wisps::records {
namespace {

// Lays out the shortest digits of `value` (found by to_chars in scientific form).
template <class F>
void append_float(std::string& out, F value, int lowest_plain, int highest_plain) {
  // JSON has no notation for NaN or infinity.
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific).ptr;
  const char* p = buf;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[32];
  int count = 0;
  // Separates digits from scale: 1.25e-3 leaves "125" here and -3 in exponent below.
  for (; p < end && *p != 'e'; ++p) {
    if (*p != '.') digits[count++] = *p;
  }
  int exponent = 0;
  // from_chars accepts a minus sign but not a plus, hence the extra step over '+'.
  std::from_chars(p + 1 + (p[1] == '+'), end, exponent);  // skips the 'e' and a '+' sign
  const std::string_view all(digits, static_cast<std::size_t>(count));

  if (exponent >= lowest_plain && exponent <= highest_plain) {
    if (exponent >= 0) {
      const auto whole = static_cast<std::size_t>(exponent) + 1;
      // 1500 has digits "15" and exponent 3, so whole is 4 and two zeros are added: 1500.0. The
      // ".0" keeps a whole value recognisable as a float.
      if (all.size() <= whole) {
        out.append(all);
        out.append(whole - all.size(), '0');
        out.append(".0");
      } else {
        out.append(all.substr(0, whole));
        out.push_back('.');
        out.append(all.substr(whole));
      }
    } else {
      out.append("0.");
      // For 0.00125 the exponent is -3, so two zeros go between the point and "125".
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out.append(all);
    }
    return;
  }
  // Exponent form has no padding and no ".0": 1e+16, 1.5e-7.
  out.push_back(all[0]);
  if (all.size() > 1) {
    out.push_back('.');
    out.append(all.substr(1));
  }
  out.push_back('e');
  out.push_back(exponent < 0 ? '-' : '+');
  char exp_buf[8];
  out.append(exp_buf, std::to_chars(exp_buf, exp_buf + sizeof exp_buf, std::abs(exponent)).ptr);
}

// The parameter is unsigned so that bytes from 0x80 up do not compare as negative; UTF-8 sequences
// pass through unescaped and unchecked.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The first index from `i` on whose byte needs an escape, or text.size().
std::size_t next_escape(std::string_view text, std::size_t i) {
  i = scan::skip_words(text, i, scan::may_hold_quote_backslash_or_control);
  for (; i < text.size(); ++i) {
    if (needs_escape(static_cast<unsigned char>(text[i]))) return i;
  }
  return i;
}

}  // namespace

// The bounds are decimal exponents, both inclusive: 1e15 is written out in full, 1e16 becomes
// 1e+16.
void append_f64(std::string& out, double value) { append_float(out, value, -5, 15); }
// Stays in float so that 0.1f gives 0.1; widened to double it would give 0.10000000149011612.
void append_f32(std::string& out, float value) { append_float(out, value, -6, 12); }

void JsonWriter::string(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  // Room for the quotes up front: a large text would otherwise double the buffer for the last one.
  out_.reserve(out_.size() + text.size() + 2);
  out_.push_back('"');
  std::size_t run = 0;  // start of the pending stretch that needs no escape
  // Copies whole stretches between escapes. For a"b the first pass appends a and the escaped quote
  // and sets run to 2; the b follows after the loop.
  for (std::size_t i = next_escape(text, 0); i < text.size(); i = next_escape(text, i + 1)) {
    const auto c = static_cast<unsigned char>(text[i]);
    out_.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out_.append("\\\""); break;
      case '\\': out_.append("\\\\"); break;
      case '\b': out_.append("\\b"); break;
      case '\t': out_.append("\\t"); break;
      case '\n': out_.append("\\n"); break;
      case '\f': out_.append("\\f"); break;
      case '\r': out_.append("\\r"); break;
      default:
        out_.append("\\u00");
        out_.push_back(hex[c >> 4]);
        out_.push_back(hex[c & 0xF]);
    }
  }
  out_.append(text.substr(run));
  out_.push_back('"');
}

void JsonWriter::integer(std::uint64_t value) {
  // The longest value has 20 characters, and to_chars adds no terminator, so the end pointer sets
  // the length.
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void JsonWriter::integer(std::int64_t value) {
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

void JsonWriter::value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::boolean: boolean(value.get<bool>()); return;
    // Unsigned and signed are kept apart because values above the int64_t maximum fit only the
    // unsigned type.
    case Type::number_unsigned: integer(value.get<std::uint64_t>()); return;
    case Type::number_integer: integer(value.get<std::int64_t>()); return;
    case Type::number_float: f64(value.get<double>()); return;
    case Type::string: string(value.get_ref<const std::string&>()); return;
    case Type::array: {
      raw('[');
      bool first = true;
      for (const auto& element : value.get_ref<const nlohmann::json::array_t&>()) {
        if (!first) raw(',');
        first = false;
        // The parameter hides the method of the same name, so the recursive call needs this->.
        this->value(element);
      }
      raw(']');
      return;
    }
    case Type::object: {
      // std::map keeps the members in ascending byte order of their keys already.
      raw('{');
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const nlohmann::json::object_t&>()) {
        if (!first) raw(',');
        first = false;
        string(key);
        raw(':');
        this->value(member);
      }
      raw('}');
      return;
    }
    case Type::null:
    case Type::binary:     // never produced from JSON text
    case Type::discarded:  // only inside nlohmann's own parser callbacks
      null();
      return;
  }
}

}  // namespace wisps::records

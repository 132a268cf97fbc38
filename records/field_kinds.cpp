/*
 * Reads and writes the leaf values of records: text, booleans, numbers and unread JSON. Each type
 * has two reading paths, from a generic value and from JSON text, and both apply the same
 * acceptance rules. Numbers from either path meet in shared range and rounding helpers, so a field
 * behaves alike whichever way its answer arrived. The value path hands its message back in
 * `error`, while the text path leaves it in the reader.
 */
#include "records/field_kinds.hpp"

#include <cmath>
#include <limits>

namespace wisps::records {
namespace {

// Reads the next value as a number, or fails with the reader's message for what stands there.
bool next_number(JsonTextReader& in, TextNumber& number, std::string_view expected) {
  // The character is only peeked at, so that read_number still finds the minus sign or first digit
  // in place.
  const int c = in.peek_skipping_space();
  if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
  if (c != '-' && (c < '0' || c > '9')) return in.wrong_type(expected);
  return in.read_number(number);
}

// ---- integers: only integer-kind numbers, within the width's range ----

template <class T>
constexpr std::string_view integer_name() {
  // These names appear in failure messages as the expected type. A further integer width needs its
  // own line here.
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
}

// Checks only the upper bound, since an unsigned value cannot be too small. 3000000000 fits u32
// but fails for i32, and `out` then stays untouched.
template <class T>
bool integer_from_unsigned(std::uint64_t value, T& out, std::string& error) {
  if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
    error = messages::invalid_value(messages::describe_integer(value), integer_name<T>());
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

// Non-negative values are compared as unsigned, because the largest u64 cast to a signed type
// would turn into -1 and refuse them all. Negative values are compared with the lower bound, which
// is 0 for unsigned targets: -1 fails for u32, while -5 passes for i32.
template <class T>
bool integer_from_signed(std::int64_t value, T& out, std::string& error) {
  const bool fits = value >= 0 ? static_cast<std::uint64_t>(value) <=
                                     static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                               : value >= static_cast<std::int64_t>(std::numeric_limits<T>::min());
  if (!fits) {
    error = messages::invalid_value(messages::describe_integer(value), integer_name<T>());
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

// The unsigned test has to come first: the library's is_number_integer is also true for unsigned
// numbers, and reading one above the i64 range as signed would make it negative. Floating numbers
// are a wrong type even when whole, so 1.0 is refused.
template <class T>
bool integer_from_value(const nlohmann::json& value, T& out, std::string& error) {
  if (value.is_number_unsigned()) return integer_from_unsigned(value.get<std::uint64_t>(), out, error);
  if (value.is_number_integer()) return integer_from_signed(value.get<std::int64_t>(), out, error);
  error = messages::invalid_type(messages::describe(value), integer_name<T>());
  return false;
}

// The range helpers know nothing of the reader, so their message is collected in a local string
// and passed to the reader at the end, where callers of the text path look for it.
template <class T>
bool integer_from_text(JsonTextReader& in, T& out) {
  TextNumber number;
  if (!next_number(in, number, integer_name<T>())) return false;
  std::string error;
  bool ok = false;
  switch (number.kind) {
    case TextNumber::Kind::unsigned_integer: ok = integer_from_unsigned(number.u, out, error); break;
    case TextNumber::Kind::signed_integer: ok = integer_from_signed(number.i, out, error); break;
    case TextNumber::Kind::floating:
      error = messages::invalid_type(messages::describe(number), integer_name<T>());
      break;
  }
  return ok || in.fail_here(std::move(error));
}

// ---- floats: every number; 32-bit ones round to the nearest float ----

// Beyond the largest float (by at least half a step) a value rounds to infinity; a plain cast
// would be undefined there.
float to_f32(double value) {
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double to_infinity = 0x1p128 - 0x1p103;  // halfway between the largest float and 2^128
  // NaN compares false with everything, so without this line it would fall through both tests
  // below and come out as the largest float.
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  const double magnitude = std::fabs(value);
  if (magnitude <= largest) return static_cast<float>(value);
  // Only values past the largest float get here. 3.4028235e38 lies below the halfway point and
  // becomes the largest float; 3.5e38 becomes infinity, and -3.5e38 negative infinity.
  const float result =
      magnitude >= to_infinity ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
  return value < 0 ? -result : result;
}

// Narrows only for float; a double passes through unchanged.
template <class T>
T float_from(double value) {
  if constexpr (std::is_same_v<T, float>) {
    return to_f32(value);
  } else {
    return value;
  }
}

template <class T>
constexpr std::string_view float_name() {
  return std::is_same_v<T, float> ? "f32" : "f64";
}

// Integers are cast straight to T, so that a float target is rounded once and not a second time by
// way of double. They need no range check, as even the largest u64, about 1.8e19, is far inside
// the float range.
template <class T>
bool float_from_value(const nlohmann::json& value, T& out, std::string& error) {
  if (value.is_number_unsigned()) {
    out = static_cast<T>(value.get<std::uint64_t>());
  } else if (value.is_number_integer()) {
    out = static_cast<T>(value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    out = float_from<T>(value.get<double>());
  } else {
    error = messages::invalid_type(messages::describe(value), float_name<T>());
    return false;
  }
  return true;
}

// Once a number has been read this cannot fail: large integers lose precision, and floating values
// too big for a float become infinity.
template <class T>
bool float_from_text(JsonTextReader& in, T& out) {
  TextNumber number;
  if (!next_number(in, number, float_name<T>())) return false;
  switch (number.kind) {
    case TextNumber::Kind::unsigned_integer: out = static_cast<T>(number.u); break;
    case TextNumber::Kind::signed_integer: out = static_cast<T>(number.i); break;
    case TextNumber::Kind::floating: out = float_from<T>(number.f); break;
  }
  return true;
}

// Chooses the integer or float rules at compile time. bool would count as integral here, but it
// has its own specialization and does not pass through.
template <class T>
bool number_from_value(const nlohmann::json& value, T& out, std::string& error) {
  if constexpr (std::is_integral_v<T>) {
    return integer_from_value(value, out, error);
  } else {
    return float_from_value(value, out, error);
  }
}

template <class T>
bool number_from_text(JsonTextReader& in, T& out) {
  if constexpr (std::is_integral_v<T>) {
    return integer_from_text(in, out);
  } else {
    return float_from_text(in, out);
  }
}

// Integers are widened to 64 bits, keeping their sign, so the writer sees just two integer types.
// Floats must not be widened: as a double, 0.1f would be written as 0.10000000149011612.
template <class T>
void write_number(JsonWriter& out, T value) {
  if constexpr (std::is_same_v<T, float>) {
    out.f32(value);
  } else if constexpr (std::is_same_v<T, double>) {
    out.f64(value);
  } else if constexpr (std::is_signed_v<T>) {
    out.integer(static_cast<std::int64_t>(value));
  } else {
    out.integer(static_cast<std::uint64_t>(value));
  }
}

}  // namespace

// ---- text ----

template <>
bool ScalarKind<std::string>::from_value(const nlohmann::json& value, std::string& out, std::string& error) {
  if (!value.is_string()) {
    error = messages::invalid_type(messages::describe(value), "a string");
    return false;
  }
  out = value.get_ref<const std::string&>();
  return true;
}

template <>
bool ScalarKind<std::string>::from_text(JsonTextReader& in, std::string& out) {
  const int c = in.peek_skipping_space();
  if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
  if (c != '"') return in.wrong_type("a string");
  // Steps over the opening quote; read_string starts at the first character of the contents.
  in.bump();
  std::string_view text;
  if (!in.read_string(text)) return false;
  // Copied, so that the field owns its text and does not depend on the reader's view.
  out.assign(text);
  return true;
}

template <>
void ScalarKind<std::string>::write(JsonWriter& out, const std::string& value) {
  out.string(value);
}

// ---- boolean ----

template <>
bool ScalarKind<bool>::from_value(const nlohmann::json& value, bool& out, std::string& error) {
  if (!value.is_boolean()) {
    error = messages::invalid_type(messages::describe(value), "a boolean");
    return false;
  }
  out = value.get<bool>();
  return true;
}

template <>
bool ScalarKind<bool>::from_text(JsonTextReader& in, bool& out) {
  const int c = in.peek_skipping_space();
  if (c < 0) return in.fail_peeked(SyntaxError::eof_value);
  if (c != 't' && c != 'f') return in.wrong_type("a boolean");
  in.bump();
  // The first letter decides the value and the rest of the word is checked afterwards, so `out`
  // may already have changed when a misspelt word such as "tru" fails.
  out = c == 't';
  return in.expect_word(out ? "rue" : "alse");
}

template <>
void ScalarKind<bool>::write(JsonWriter& out, const bool& value) {
  out.boolean(value);
}

// ---- numbers ----

#define WISPS_NUMBER_KIND(T)                                                                 \
  template <>                                                                                \
  bool ScalarKind<T>::from_value(const nlohmann::json& value, T& out, std::string& error) { \
    return number_from_value(value, out, error);                                             \
  }                                                                                          \
  template <>                                                                                \
  bool ScalarKind<T>::from_text(JsonTextReader& in, T& out) {                                \
    return number_from_text(in, out);                                                        \
  }                                                                                          \
  template <>                                                                                \
  void ScalarKind<T>::write(JsonWriter& out, const T& value) {                               \
    write_number(out, value);                                                                \
  }
// Defines the three functions of each number type that the header derives a Kind from. A type
// listed there but not here would fail at link time.
WISPS_NUMBER_KIND(std::int32_t)
WISPS_NUMBER_KIND(std::uint32_t)
WISPS_NUMBER_KIND(std::int64_t)
WISPS_NUMBER_KIND(std::uint64_t)
WISPS_NUMBER_KIND(float)
WISPS_NUMBER_KIND(double)
#undef WISPS_NUMBER_KIND

// ---- any JSON value ----

template <>
bool ScalarKind<nlohmann::json>::from_value(const nlohmann::json& value, nlohmann::json& out, std::string&) {
  // Accepts whatever stands there, null included, so this path cannot fail and leaves the error
  // parameter unnamed.
  out = value;
  return true;
}
template <>
bool ScalarKind<nlohmann::json>::from_text(JsonTextReader& in, nlohmann::json& out) {
  // The reader parses the whole value, nested parts included, and a failure is already recorded
  // there.
  return in.read_value(out);
}
template <>
void ScalarKind<nlohmann::json>::write(JsonWriter& out, const nlohmann::json& value) {
  out.value(value);
}

}  // namespace wisps::records

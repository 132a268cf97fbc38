/*
 * Builds the texts that report a failed read. The describe functions render the offending value,
 * struct_expected and struct_with_elements render what was wanted, and the invalid_* functions
 * join the two halves. Given 5 where a record belongs, read_record gets "invalid type: integer
 * `5`, expected struct ModelInfo". No state is kept between calls.
 */
#include "records/messages.hpp"

#include <cmath>

#include <nlohmann/json.hpp>

#include "records/json_text_reader.hpp"
#include "records/json_writer.hpp"

namespace wisps::records::messages {

std::string missing_field(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

std::string duplicate_field(std::string_view key) {
  return "duplicate field `" + std::string(key) + "`";
}

std::string invalid_type(std::string_view what, std::string_view expected) {
  return "invalid type: " + std::string(what) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view what, std::string_view expected) {
  return "invalid value: " + std::string(what) + ", expected " + std::string(expected);
}

// The count comes from the caller and may differ from the array's size. An empty array read as
// ModelPreferencesResponse skips two defaulted fields and fails at index 2, giving "invalid length
// 2, expected struct ModelPreferencesResponse with 12 elements".
std::string invalid_length(std::size_t count, std::string_view expected) {
  return "invalid length " + std::to_string(count) + ", expected " + std::string(expected);
}

std::string struct_expected(std::string_view name) { return "struct " + std::string(name); }

std::string struct_with_elements(std::string_view name, std::size_t fields) {
  return struct_expected(name) + " with " + std::to_string(fields) +
         (fields == 1 ? " element" : " elements");
}

std::string describe_string(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "string \"";
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x20` test, so
    // UTF-8 text would be escaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Keep the message on one line and free of invisible bytes.
          out.append("\\u{");
          if (c >= 0x10) out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
          out.push_back('}');
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string describe_integer(std::uint64_t value) { return "integer `" + std::to_string(value) + "`"; }
std::string describe_integer(std::int64_t value) { return "integer `" + std::to_string(value) + "`"; }

std::string describe_float(double value) {
  std::string out = "floating point `";
  // Non-finite values are handled first because append_f64 would write them as "null". Finite ones
  // keep its ".0", so 3 reads `3.0` and stays distinct from an integer.
  if (std::isnan(value)) {
    out.append("NaN");
  } else if (std::isinf(value)) {
    out.append(value < 0 ? "-inf" : "inf");
  } else {
    append_f64(out, value);
  }
  out.push_back('`');
  return out;
}

std::string describe(const TextNumber& number) {
  switch (number.kind) {
    case TextNumber::Kind::unsigned_integer: return describe_integer(number.u);
    case TextNumber::Kind::signed_integer: return describe_integer(number.i);
    case TextNumber::Kind::floating: break;
  }
  return describe_float(number.f);
}

std::string describe(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // Each integer is fetched in its held signedness; read as signed, 18446744073709551615 would
    // show as -1.
    case Type::number_unsigned: return describe_integer(value.get<std::uint64_t>());
    case Type::number_integer: return describe_integer(value.get<std::int64_t>());
    case Type::number_float: return describe_float(value.get<double>());
    case Type::string: return describe_string(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::discarded: break;
  }
  return "null";
}

}  // namespace wisps::records::messages

#pragma once
// JsonWriter: compact JSON text as the interface receives it. No white space; text escaped with
// the two-character escapes and \u00XX for other control characters only (everything else,
// non-ASCII included, unchanged); floats in their shortest round-trip form; objects of a
// generic value in ascending byte order of their keys. Writing cannot fail.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace wisps::records {

// Shortest decimal text that reads back as the same value of the float's width. Plain
// notation while the decimal exponent of the first digit lies in [-5, 15] (64-bit) or
// [-6, 12] (32-bit), with ".0" on whole numbers; otherwise d.ddde+X / d.ddde-X.
// Non-finite values: "null" here, since no JSON number can hold them.
void append_f64(std::string& out, double value);
void append_f32(std::string& out, float value);

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  void raw(char c) { out_.push_back(c); }
  void raw(std::string_view text) { out_.append(text); }
  void null() { out_.append("null"); }
  void boolean(bool value) { out_.append(value ? "true" : "false"); }
  void string(std::string_view text);
  void integer(std::uint64_t value);
  void integer(std::int64_t value);
  void f32(float value) { append_f32(out_, value); }
  void f64(double value) { append_f64(out_, value); }
  // A generic value in its held form.
  void value(const nlohmann::json& value);

 private:
  std::string& out_;
};

}  // namespace wisps::records

#pragma once
// The wire-record codec: what command bodies use to read backend answers and to answer the page.
//
//   read<T>(value)          T from the bridge's generic value. T is a record (object or array
//                           form), std::vector<Record> for list answers, TextMap<Record> for map
//                           answers, or any other field type. Failure: the reader's message,
//                           without a position ("missing field `wisp_id`").
//   read_text<T>(text)      T straight from JSON text (one-shot output) with the strict reader:
//                           members in text order, a repeated field key fails, only white space
//                           may follow. Failure messages end with " at line L column C".
//   read_value_text(text)   a generic value from JSON text with the same strict reader.
//   write(x)                one compact JSON text for the page: records in declaration order,
//                           generic objects in key order, floats shortest, non-finite as null.
//   to_value(x)             the same answer as a generic value (member order then follows the
//                           keys; prefer write() where the order matters).
//   read_response<T>(op, value)
//                           read<T> with the standard wrap "Failed to parse {op} response: {msg}".
//
// The wrap texts of the few commands that use other ones are below. Everything here is a pure
// function of its arguments and safe to call from any thread.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/field_kinds.hpp"
#include "records/json_text_reader.hpp"
#include "records/json_writer.hpp"
#include "records/record.hpp"
#include "records/result.hpp"

namespace wisps::records {

template <class T>
Result<T> read(const nlohmann::json& value) {
  T out{};
  std::string error;
  if (!Kind<T>::from_value(value, out, error)) return Error{std::move(error)};
  return out;
}

template <class T>
Result<T> read_text(std::string_view text) {
  JsonTextReader in(text);
  T out{};
  if (!Kind<T>::from_text(in, out) || !in.finish_text()) return Error{in.failure_text()};
  return out;
}

Result<nlohmann::json> read_value_text(std::string_view text);

template <class T>
std::string write(const T& value) {
  std::string text;
  JsonWriter out(text);
  Kind<T>::write(out, value);
  return text;
}

template <class T>
nlohmann::json to_value(const T& value) {
  // Through the written text, so that 32-bit floats keep their short form (0.1, not
  // 0.10000000149011612) and non-finite floats become null, exactly as the page would see them.
  return nlohmann::json::parse(write(value));
}

// ---- wrap texts of a failed read (the whole failure text of the command) ----

// "Failed to parse {operation} response: {message}" — the standard one.
std::string parse_failure(std::string_view operation, std::string_view message);
// "Sidecar parse error: {message}"
std::string backend_parse_error(std::string_view message);
// "Parse error: {message}"
std::string parse_error(std::string_view message);
// "Failed to parse response: {message}"
std::string response_parse_failure(std::string_view message);
// "Failed to parse response: {message}. Output: {output}"
std::string output_parse_failure(std::string_view message, std::string_view output);
// "Failed to parse JSON response: {message}. Output: {output}"
std::string json_output_parse_failure(std::string_view message, std::string_view output);
// "Failed to parse subprocess response: {message}. Output: {output}"
std::string subprocess_output_parse_failure(std::string_view message, std::string_view output);

template <class T>
Result<T> read_response(std::string_view operation, const nlohmann::json& value) {
  auto result = read<T>(value);
  if (!result) return Error{parse_failure(operation, result.error())};
  return result;
}

}  // namespace wisps::records

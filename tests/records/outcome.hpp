#pragma once
// Test helpers: a read's outcome as one comparable text ("ok <written>" or "error <message>").

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "records/codec.hpp"

namespace wisps::records::testing {

template <class T>
std::string outcome(const Result<T>& result) {
  return result ? "ok " + write(result.value()) : "error " + result.error();
}

// The bridge hands records a value parsed by nlohmann; tests build theirs the same way.
inline nlohmann::json json_of(std::string_view text) { return nlohmann::json::parse(text); }

template <class T>
std::string from_value(std::string_view text) {
  return outcome(read<T>(json_of(text)));
}

template <class T>
std::string from_text(std::string_view text) {
  return outcome(read_text<T>(text));
}

// One field of a record as the writer writes it (the record's own key order inside it).
template <Record T>
std::string written_field(const T& record, std::string_view key) {
  const auto& spec = RecordTraits<T>::spec();
  const int index = spec.find(key);
  if (index < 0) return "no such field";
  std::string out;
  JsonWriter writer(out);
  spec.fields[static_cast<std::size_t>(index)].write(&record, writer);
  return out;
}

// A row that sets one key of a base object: the field as written back after the read, or
// "error <message>".
struct FieldCase {
  const char* key;
  const char* value;
  const char* expected;
};

template <Record T>
void expect_field_cases(const nlohmann::json& base, std::initializer_list<FieldCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    auto value = base;
    value[c.key] = json_of(c.value);
    const auto record = read<T>(value);
    EXPECT_EQ(record ? written_field(record.value(), c.key) : "error " + record.error(), c.expected);
  }
}

// A table row: input text and the expected outcome.
struct Case {
  const char* input;
  const char* expected;
};

// Each row read with `read` (from_value<T> or from_text<T>) gives its expected outcome.
inline void expect_cases(std::string (*read)(std::string_view), std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read(c.input), c.expected);
  }
}

}  // namespace wisps::records::testing

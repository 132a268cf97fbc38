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

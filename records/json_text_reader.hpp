#pragma once
// JsonTextReader: the strict reader of JSON text (the output of one-shot backend runs).
//
// It is a cursor over the text with the grammar's building blocks; record and field readers
// drive it directly, so a record is read from text without a generic value in between.
// Every failure is recorded in the reader with the position where reading stopped and ends
// up as "<message> at line L column C" (line from 1; column = bytes consumed on that line).
// Functions return false on failure; after that the reader must not be used except to take
// the message. Nesting of arrays and objects is limited to 127 levels, skipped values
// included, so hostile text cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace wisps::records {

enum class SyntaxError {
  eof_value,
  eof_object,
  eof_list,
  eof_string,
  expected_colon,
  expected_list_comma_or_end,
  expected_object_comma_or_end,
  expected_ident,
  expected_value,
  invalid_escape,
  invalid_number,
  number_out_of_range,
  invalid_unicode_code_point,
  control_character,
  key_must_be_string,
  lone_leading_surrogate,
  trailing_comma,
  trailing_characters,
  unexpected_end_of_hex_escape,
  recursion_limit,
};

std::string_view syntax_message(SyntaxError error);

// A number as the text wrote it: an integer kind when it has no fraction or exponent and
// fits 64 bits, a float otherwise.
struct TextNumber {
  enum class Kind { unsigned_integer, signed_integer, floating } kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

class JsonTextReader {
 public:
  // The text must outlive the reader; strings without escapes are handed out as views into it.
  explicit JsonTextReader(std::string_view text) : text_(text) {}

  // Skips space, tab, line feed and carriage return; the next byte, or -1 at the end.
  int peek_skipping_space();
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }
  void bump() { ++pos_; }

  // --- failures (each returns false) ---
  // Position = bytes consumed so far.
  bool fail_consumed(SyntaxError error);
  // Position = one past the byte that was looked at but not consumed.
  bool fail_peeked(SyntaxError error);
  // A message of the value rules placed where reading stands now.
  bool fail_here(std::string message);
  // A message of the value rules whose position is settled later by the enclosing container
  // (missing, duplicate and length errors are placed after the closing bracket is looked at).
  bool fail_unplaced(std::string message);
  bool has_unplaced_failure() const { return failed_ && !failure_at_; }
  void place_failure_here() { failure_at_ = pos_; }
  // "<message> at line L column C".
  std::string failure_text() const;

  // --- tokens ---
  // After the first byte of true/false/null was consumed: the rest of the word.
  bool expect_word(std::string_view rest);
  // After the opening quote was consumed. `out` views the text, or scratch when escapes occur,
  // and stays valid until the next string is read.
  bool read_string(std::string_view& out);
  // At '-' or a digit (not yet consumed).
  bool read_number(TextNumber& out);
  // Before consuming '[' or '{'.
  bool enter_nested();
  void leave_nested() { ++depth_left_; }

  // --- containers; the opening bracket has been consumed ---
  enum class Step { item, end, failed };
  // Before each element: handles the comma, the end ']' (not consumed) and their errors.
  Step next_element(bool& first);
  // Before each member: handles the comma and the end '}' (not consumed); reads the key.
  Step next_key(bool& first, std::string_view& key);
  bool expect_colon();
  // At the end of a list / object; `report` false only settles the position after a failure.
  bool finish_list(bool report = true);
  bool finish_object(bool report = true);
  // After the top value: only white space may follow.
  bool finish_text();

  // At a value that is not of the expected kind: consume it (scalars) and fail with the
  // invalid-type message describing it.
  bool wrong_type(std::string_view expected);

  // Generic values: built (objects keep the last of a repeated key) or skipped.
  bool read_value(nlohmann::json& out);
  bool skip_value();

 private:
  template <bool Build>
  bool any_value(nlohmann::json* out);
  Step next_item(bool& first, char close, SyntaxError eof, SyntaxError missing_comma);
  bool read_escape(std::string& out);
  bool read_hex4(std::uint16_t& out);
  bool fail_at(std::size_t index, std::string message);

  std::string_view text_;
  std::size_t pos_ = 0;
  int depth_left_ = 128;
  std::string scratch_;
  bool failed_ = false;
  std::string failure_;
  std::optional<std::size_t> failure_at_;
};

}  // namespace wisps::records

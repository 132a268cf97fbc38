// Reading from the bridge's generic value: object and array forms, presence, conversions.

#include <gtest/gtest.h>

#include <optional>

#include "records/common.hpp"
#include "records/record_impl.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {

// Defaulted fields between required ones: a short array takes their defaults and the length
// error names the first missing field that is not defaulted.
#define WISPS_FIELDS_TestDefaults(F)              \
  F(first, bool,                     required)    \
  F(tags,  std::vector<std::string>, defaulted)   \
  F(name,  std::string,              required)    \
  F(count, std::int32_t,             defaulted)
// The field list fixes the order in which the record is written, the meaning of array positions
// and the position a length error counts to. TestDefaults puts tags between two required fields
// and count at the end, so that a default in the middle and one at the end can be told apart.
WISPS_RECORD(TestDefaults);
WISPS_RECORD_SPEC(TestDefaults)

#define WISPS_FIELDS_TestSingle(F) F(only, std::string, required)
WISPS_RECORD(TestSingle);
// A single field makes the length error use the singular, 1 element.
WISPS_RECORD_SPEC(TestSingle)

namespace {

using testing::Case;
using testing::expect_cases;
using testing::from_text;
using testing::from_value;

TEST(ValueReading, GenericSuccessResponseFollowsTheRecordRules) {
  // Absent and null differ for a required field: success left out is a missing field, success null
  // is a wrong type, while message and error read as null either way. The written order is that of
  // the record, not of the input, so message comes after success even when it stood first.
  expect_cases(from_value<GenericSuccessResponse>, {
      {R"({"success": true})", R"(ok {"success":true,"message":null,"error":null})"},
      {R"({"message": "m", "success": false, "error": null})", R"(ok {"success":false,"message":"m","error":null})"},
      {R"({})", "error missing field `success`"},
      {R"({"success": null})", "error invalid type: null, expected a boolean"},
      {R"({"success": "true"})", R"(error invalid type: string "true", expected a boolean)"},
      // Unknown members are dropped unexamined.
      {R"({"success": true, "extra": {"deep": [1, 2]}})", R"(ok {"success":true,"message":null,"error":null})"},
      // Members are converted in ascending key order: `error` fails before `success`.
      {R"({"success": 1, "error": 5})", "error invalid type: integer `5`, expected a string"},
      {R"([true, null, "x"])", R"(ok {"success":true,"message":null,"error":"x"})"},
      {R"([true])", "error invalid length 1, expected struct GenericSuccessResponse with 3 elements"},
      {R"([true, null, null, null])", "error invalid length 4, expected fewer elements in array"},
      // Elements are converted before the surplus is noticed.
      {R"([true, 5, null, null])", "error invalid type: integer `5`, expected a string"},
      {R"("yes")", R"(error invalid type: string "yes", expected struct GenericSuccessResponse)"},
      {R"(3.5)", "error invalid type: floating point `3.5`, expected struct GenericSuccessResponse"},
      {R"(null)", "error invalid type: null, expected struct GenericSuccessResponse"},
  });
}

TEST(ValueReading, DefaultedFieldsAndLengthErrors) {
  // A default stands in only for a field that is absent; null for tags is a type error in both
  // forms. The array may stop before count, but not before name. The length reported is the
  // position of the first missing required field, not the size of the input: [true] takes the
  // default for tags, then lacks name at position 2, so the message says length 2.
  const Case cases[] = {
      {R"({"first": true, "name": "n"})", R"(ok {"first":true,"tags":[],"name":"n","count":0})"},
      {R"({"first": true, "name": "n", "tags": null})", "error invalid type: null, expected a sequence"},
      {R"({"name": "n"})", "error missing field `first`"},
      {R"([true, ["a"], "n"])", R"(ok {"first":true,"tags":["a"],"name":"n","count":0})"},
      {R"([true, ["a"], "n", 4])", R"(ok {"first":true,"tags":["a"],"name":"n","count":4})"},
      {R"([true])", "error invalid length 2, expected struct TestDefaults with 4 elements"},
      {R"([true, []])", "error invalid length 2, expected struct TestDefaults with 4 elements"},
      {R"([])", "error invalid length 0, expected struct TestDefaults with 4 elements"},
      {R"([true, null, "n"])", "error invalid type: null, expected a sequence"},
      {R"([true, [], "n", 4, 5])", "error invalid length 5, expected fewer elements in array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(from_value<TestDefaults>(c.input), c.expected);
    // From text the same, errors carrying their position.
    const auto text = from_text<TestDefaults>(c.input);
    // A good row must read identically from text, while a failing one gains a position. The
    // surplus row is picked out by its ending, 4, 5], so another row with too many elements needs
    // the same ending or a condition of its own.
    if (std::string_view(c.expected).starts_with("ok ")) {
      EXPECT_EQ(text, c.expected);
    } else if (!std::string_view(c.input).ends_with("4, 5]")) {  // surplus reads differently from text
      // Only the beginning is compared, since the column differs by row; the inputs hold no
      // newline, so the line is 1.
      EXPECT_TRUE(text.starts_with(std::string(c.expected) + " at line 1 column ")) << text;
    }
  }
  // The full position for one row: the shortage is noticed at the closing bracket, column 6.
  EXPECT_EQ(from_text<TestDefaults>("[true]"),
            "error invalid length 2, expected struct TestDefaults with 4 elements at line 1 column 6");
  EXPECT_EQ(from_value<TestSingle>("[]"), "error invalid length 0, expected struct TestSingle with 1 element");
  EXPECT_EQ(from_value<TestSingle>(R"(["x"])"), R"(ok {"only":"x"})");
}

TEST(ValueReading, AListFailsAsAWhole) {
  using List = std::vector<GenericSuccessResponse>;
  // One bad element spoils the list, and the message does not say which one. A lone object is
  // refused even though it would make a valid element.
  expect_cases(from_value<List>, {
      {"[]", "ok []"},
      {R"([[false, null, null], {"success": true}])",
       R"(ok [{"success":false,"message":null,"error":null},{"success":true,"message":null,"error":null}])"},
      {R"([{"success": true}, {}])", "error missing field `success`"},
      {R"({"success": true})", "error invalid type: map, expected a sequence"},
  });
}

// One table for both paths: the value path gives exactly the message; the text path gives the
// same message followed by its position.
using Reader = std::pair<std::string, std::string> (*)(std::string_view);

// Instantiating this per type gives functions with one common signature, so rows for different
// types fit in one table. The value result comes first and the text result second, and the test
// below unpacks the pair in that order.
template <class T>
std::pair<std::string, std::string> both(std::string_view input) {
  return {from_value<T>(input), from_text<T>(input)};
}

struct KindCase {
  Reader read;
  const char* input;
  // Holds no position, which the text path alone adds.
  const char* expected;
};

TEST(ValueReading, ConversionsAreTheSameOnBothPaths) {
  // Integers fail in two ways: a whole number outside the range is an invalid value, and a float
  // is an invalid type even when whole, as 1e2 is 100.0. Floats take integers and round: 16777217
  // is 2^24 + 1, which a 32-bit float cannot hold, so it becomes 16777216.0. 1e39 is above the
  // largest float, about 3.4e38; it reads without error and is written as null. An optional takes
  // null and otherwise fails with its inner type's message.
  const KindCase cases[] = {
      // unsigned 32-bit
      {both<std::uint32_t>, "4294967295", "ok 4294967295"},
      {both<std::uint32_t>, "4294967296", "error invalid value: integer `4294967296`, expected u32"},
      {both<std::uint32_t>, "-1", "error invalid value: integer `-1`, expected u32"},
      {both<std::uint32_t>, "3.0", "error invalid type: floating point `3.0`, expected u32"},
      {both<std::uint32_t>, "1e2", "error invalid type: floating point `100.0`, expected u32"},
      {both<std::uint32_t>, R"("5")", R"(error invalid type: string "5", expected u32)"},
      {both<std::uint32_t>, "null", "error invalid type: null, expected u32"},
      {both<std::uint32_t>, "true", "error invalid type: boolean `true`, expected u32"},
      {both<std::uint32_t>, "[1]", "error invalid type: sequence, expected u32"},
      {both<std::uint32_t>, "{}", "error invalid type: map, expected u32"},
      // signed 32-bit
      {both<std::int32_t>, "-2147483648", "ok -2147483648"},
      {both<std::int32_t>, "2147483648", "error invalid value: integer `2147483648`, expected i32"},
      {both<std::int32_t>, "-2147483649", "error invalid value: integer `-2147483649`, expected i32"},
      // 64-bit
      {both<std::int64_t>, "-9223372036854775808", "ok -9223372036854775808"},
      {both<std::int64_t>, "9223372036854775808", "error invalid value: integer `9223372036854775808`, expected i64"},
      {both<std::int64_t>, "2.5e2", "error invalid type: floating point `250.0`, expected i64"},
      {both<std::uint64_t>, "18446744073709551615", "ok 18446744073709551615"},
      {both<std::uint64_t>, "-1", "error invalid value: integer `-1`, expected u64"},
      // Beyond 64 bits an integer is a float.
      {both<std::uint64_t>, "18446744073709551616",
       "error invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      // floats take every number
      {both<float>, "0.1", "ok 0.1"},
      {both<float>, "7", "ok 7.0"},
      {both<float>, "16777217", "ok 16777216.0"},
      {both<float>, "1e39", "ok null"},
      {both<float>, "-1e39", "ok null"},
      {both<float>, "3.4028235e38", "ok 3.4028235e+38"},
      {both<float>, R"("x")", R"(error invalid type: string "x", expected f32)"},
      {both<double>, "3", "ok 3.0"},
      {both<double>, "1e16", "ok 1e+16"},
      {both<double>, "-0.0", "ok -0.0"},
      {both<double>, "18446744073709551615", "ok 1.8446744073709552e+19"},
      {both<double>, "false", "error invalid type: boolean `false`, expected f64"},
      // text and boolean
      {both<std::string>, R"("a\"b\\")", R"(ok "a\"b\\")"},
      {both<std::string>, "5", "error invalid type: integer `5`, expected a string"},
      {both<bool>, R"("say \"hi\" \\")", R"(error invalid type: string "say \"hi\" \\", expected a boolean)"},
      {both<bool>, "1", "error invalid type: integer `1`, expected a boolean"},
      // containers
      {both<std::vector<std::int32_t>>, "[1, 2.5]", "error invalid type: floating point `2.5`, expected i32"},
      {both<std::vector<std::int32_t>>, "null", "error invalid type: null, expected a sequence"},
      {both<TextMap<std::int32_t>>, R"({"b": 2, "a": 1})", R"(ok {"a":1,"b":2})"},
      {both<TextMap<std::int32_t>>, "[]", "error invalid type: sequence, expected a map"},
      {both<TextMap<std::int32_t>>, R"({"a": "1"})", R"(error invalid type: string "1", expected i32)"},
      // optional and any
      {both<std::optional<std::int32_t>>, "null", "ok null"},
      {both<std::optional<std::int32_t>>, R"("x")", R"(error invalid type: string "x", expected i32)"},
      {both<nlohmann::json>, "null", "ok null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const auto [value, text] = c.read(c.input);
    EXPECT_EQ(value, c.expected);
    const std::string expected = c.expected;
    if (expected.starts_with("ok ")) {
      EXPECT_EQ(text, expected);
    } else {
      // The position must follow the whole message directly, so extra words between them would
      // fail the row.
      EXPECT_TRUE(text.starts_with(expected + " at line 1 column ")) << text;
    }
  }
}

}  // namespace
}  // namespace wisps::records

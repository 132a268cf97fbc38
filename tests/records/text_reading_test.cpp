// Reading from JSON text (one-shot output) with the strict reader: syntax errors and their
// positions, records read straight from text, the nesting limit.

#include <gtest/gtest.h>

#include "records/account.hpp"
#include "records/common.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

using testing::Case;
using testing::expect_cases;
using testing::from_text;

// Checks the strict text reader by the exact message and position it gives. Columns count the
// bytes consumed on the current line, so empty input fails at column 0 and a stray byte is usually
// named by its own column. Generic values, records and nesting depth are then checked in turn.
// Records stop at a repeated member, which generic values let pass.
TEST(TextReading, MalformedTextIsReportedWhereReadingStopped) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[\n1,\n2\n", "EOF while parsing a list at line 4 column 0"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[x]", "expected value at line 1 column 2"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {R"("\u12G4")", "invalid escape at line 1 column 6"},
      {R"("\u12")", "EOF while parsing a string at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {R"("\uD800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\uD800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},  // an encoded surrogate
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} x", "trailing characters at line 1 column 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // The table leaves out the error prefix that from_text puts before a message, so it is added
    // here.
    EXPECT_EQ(from_text<nlohmann::json>(c.input), std::string("error ") + c.expected);
  }
}

TEST(TextReading, WellFormedTextReadsAsAGenericValue) {
  // -0 is an integer and loses its sign, while -1e-400 underflows to a float that keeps it.
  // 18446744073709551616 is 2^64, one past the unsigned range, so it becomes a float. Zero with a
  // huge exponent is still zero, unlike 1e400, which is out of range. The escape pair D83D DE00
  // joins into one four-byte character.
  expect_cases(from_text<nlohmann::json>, {
      {R"({"b": 1, "a": 2.0})", R"(ok {"a":2.0,"b":1})"},
      {R"({"k": 1, "k": 2})", R"(ok {"k":2})"},  // a repeated key keeps the last value
      {R"("\u00e9\uD83D\uDE00\/")", "ok \"\xc3\xa9\xf0\x9f\x98\x80/\""},
      {"[-0, -9223372036854775808, 18446744073709551615, 18446744073709551616]",
       "ok [0,-9223372036854775808,18446744073709551615,1.8446744073709552e+19]"},
      {"[1e-400, -1e-400, 0e999999999999]", "ok [0.0,-0.0,0.0]"},
      {" \t\r\n[true,false,null]\n ", "ok [true,false,null]"},
  });
}

TEST(TextReading, LongStringsStopAtEveryByteThatMattersWhereverItSits) {
  // Plain stretches are passed over eight bytes at a time: a quote, an escape, a control
  // character or a non-ASCII byte must be seen at every position all the same.
  struct Inner {
    std::string text;  // put inside a run of 19 'a'
    std::string read;  // what it reads as, when it is well formed
    std::string error;
    bool at_the_byte;  // the error names the byte's column, not the closing quote's
  };
  // The two escapes look the same in text and in read because the value is written back as JSON,
  // which escapes them again. Only the raw tab is reported at its own column; the invalid 0xff is
  // reported once the closing quote is reached.
  const Inner inners[] = {
      {"\\\"", "\\\"", "", false},
      {"\\n", "\\n", "", false},
      {"\xc3\xa9", "\xc3\xa9", "", false},
      {"\t", "", "control character (\\u0000-\\u001F) found while parsing a string", true},
      {"\xff", "", "invalid unicode code point", false},
  };
  for (const auto& inner : inners) {
    // Nineteen letters leave twenty gaps, so the inner text meets each offset within an eight-byte
    // stretch at least twice.
    for (std::size_t at = 0; at < 20; ++at) {
      SCOPED_TRACE(inner.text + " at " + std::to_string(at));
      const std::string before(at, 'a'), after(19 - at, 'a');
      const std::string text = "\"" + before + inner.text + after + "\"";
      // The opening quote is column 1 and the letters before fill columns 2 to at + 1, so with at
      // = 3 a tab is at column 5. Otherwise the closing quote is the last byte: for 0xff that is
      // column 22.
      const std::size_t column = inner.at_the_byte ? at + 2 : text.size();
      const std::string expected = inner.error.empty()
                                       ? "ok \"" + before + inner.read + after + "\""
                                       : "error " + inner.error + " at line 1 column " + std::to_string(column);
      EXPECT_EQ(from_text<nlohmann::json>(text), expected);
    }
  }
}

TEST(TextReading, RecordsReadStraightFromText) {
  // The column shows how far reading had got. A repeated success fails at column 27, the closing
  // quote of the second key, before its value is read. A missing field is noticed only at the
  // closing brace, column 2 for {}. A list where a boolean belongs is refused before its bracket
  // is consumed, so column 11 is the colon. Keys are matched after their escapes are decoded.
  expect_cases(from_text<GenericSuccessResponse>, {
      {" \n {\"success\": true} \r\n\t", R"(ok {"success":true,"message":null,"error":null})"},
      {R"({"succ\u0065ss": true})", R"(ok {"success":true,"message":null,"error":null})"},
      {R"({"success":true}{"success":true})", "error trailing characters at line 1 column 17"},
      {R"({"success": true, "success": false})", "error duplicate field `success` at line 1 column 27"},
      {R"({})", "error missing field `success` at line 1 column 2"},
      {"{\n}\n", "error missing field `success` at line 2 column 1"},
      // An unknown member is skipped but must be well-formed.
      {R"({"success":true,"x":[1,]})", "error trailing comma at line 1 column 24"},
      {R"({"success":true,})", "error trailing comma at line 1 column 17"},
      {R"({"success" true})", "error expected `:` at line 1 column 12"},
      {R"({"success":"true"})", R"(error invalid type: string "true", expected a boolean at line 1 column 17)"},
      {R"({"success":[1]})", "error invalid type: sequence, expected a boolean at line 1 column 11"},
      {"{\n  \"success\": 5\n}", "error invalid type: integer `5`, expected a boolean at line 2 column 14"},
      {"5", "error invalid type: integer `5`, expected struct GenericSuccessResponse at line 1 column 1"},
      {R"([true, null, "x"])", R"(ok {"success":true,"message":null,"error":"x"})"},
      {"[true]", "error invalid length 1, expected struct GenericSuccessResponse with 3 elements at line 1 column 6"},
      // Surplus elements are trailing characters on this path.
      {"[true,null,null,null]", "error trailing characters at line 1 column 17"},
      {"[true,null,null,]", "error trailing comma at line 1 column 17"},
  });
}

TEST(TextReading, FirstRunOutputOfAOneShotRun) {
  expect_cases(from_text<FirstRunResponse>, {
      {"{\"is_first_run\":true,\"users\":[]}\n", R"(ok {"is_first_run":true,"users":[]})"},
      {"{\"is_first_run\":true,\"users\":[]}\n{\"is_first_run\":true,\"users\":[]}",
       "error trailing characters at line 2 column 1"},
      {R"({"users": [], "users": [], "is_first_run": true})", "error duplicate field `users` at line 1 column 21"},
      {R"({"is_first_run": false, "users": ["a", 1]})",
       "error invalid type: integer `1`, expected a string at line 1 column 40"},
  });
}

std::string nested_lists(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string nested_objects(int depth) {
  std::string text;
  // Each level adds five bytes: the brace, the quoted key and the colon. The column expected below
  // for an object nested too deep rests on that.
  for (int i = 0; i < depth; ++i) text += R"({"a":)";
  // A colon needs a value, so the innermost object gets a 1: depth 2 gives {"a":{"a":1}}.
  text += "1";
  return text + std::string(depth, '}');
}

TEST(TextReading, NestingStopsAt128Levels) {
  // The list that opens level 128 is refused at its own bracket, which is column 128 as each level
  // takes one byte.
  EXPECT_TRUE(read_value_text(nested_lists(127)));
  EXPECT_EQ(read_value_text(nested_lists(128)).error(), "recursion limit exceeded at line 1 column 128");
  EXPECT_TRUE(read_value_text(nested_objects(127)));
  // 127 whole levels of five bytes make 635, so the brace that opens level 128 is at column 636.
  EXPECT_EQ(read_value_text(nested_objects(128)).error(), "recursion limit exceeded at line 1 column 636");
  // The record's own object is the first level, and skipped members count too.
  const auto record_with = [](int depth) { return R"({"success":true,"x":)" + nested_lists(depth) + "}"; };
  // With the record as level 1, 126 nested lists reach level 127 and pass. With 127 lists the last
  // opening bracket is level 128; 20 bytes stand before the first bracket, so it is at column 147.
  EXPECT_TRUE(read_text<GenericSuccessResponse>(record_with(126)));
  EXPECT_EQ(read_text<GenericSuccessResponse>(record_with(127)).error(),
            "recursion limit exceeded at line 1 column 147");
  // Far deeper input fails the same way instead of exhausting the stack.
  EXPECT_FALSE(read_value_text(std::string(1'000'000, '[')));
}

}  // namespace
}  // namespace wisps::records

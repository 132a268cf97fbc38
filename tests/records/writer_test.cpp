// Writing: float forms, text escapes, generic values in key order.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "records/codec.hpp"
#include "tests/records/outcome.hpp"

namespace wisps::records {
namespace {

template <class F>
std::string float_text(F value) {
  std::string out;
  if constexpr (std::is_same_v<F, float>) {
    append_f32(out, value);
  } else {
    append_f64(out, value);
  }
  return out;
}

TEST(Writer, DoublesTakeTheShortestFormThatReadsBack) {
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {3.0, "3.0"},
      {100.0, "100.0"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {123456789012345680.0, "1.2345678901234568e+17"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(float_text(value), expected);
  }
}

TEST(Writer, FloatsUseTheirOwnWidth) {
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},
      {7.0f, "7.0"},
      {0.7f, "0.7"},
      {1e12f, "1000000000000.0"},
      {1e13f, "1e+13"},
      {0.000001f, "0.000001"},
      {1e-7f, "1e-7"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::infinity(), "null"},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(float_text(value), expected);
  }
}

TEST(Writer, TextEscapesOnlyWhatJsonRequires) {
  const std::pair<std::string, const char*> cases[] = {
      {"quote \" backslash \\ line\nfeed \x01", R"("quote \" backslash \\ line\nfeed \u0001")"},
      {"\b\f\r\t\x1f", R"("\b\f\r\t\u001f")"},
      {std::string("nul\0", 4), R"("nul\u0000")"},
      {"\xc3\xa9/\x7f", "\"\xc3\xa9/\x7f\""},  // non-ASCII, solidus and DEL unchanged
      {"", R"("")"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(write(text), expected);
  }
}

TEST(Writer, EveryEscapeIsFoundWhereverItSitsInALongText) {
  // Long texts are scanned eight bytes at a time: each character that needs an escape must be
  // found at every position, next to plain ASCII and to non-ASCII bytes alike.
  const std::pair<char, const char*> escapes[] = {{'"', "\\\""}, {'\\', "\\\\"}, {'\n', "\\n"}, {'\x1f', "\\u001f"},
                                                  {'\0', "\\u0000"}};
  for (const char filler : {'a', '\xe9'}) {
    for (const auto& [ch, escaped] : escapes) {
      for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, filler);
        text[at] = ch;
        const std::string expected =
            "\"" + std::string(at, filler) + escaped + std::string(20 - at - 1, filler) + "\"";
        EXPECT_EQ(write(text), expected) << "at " << at;
      }
    }
  }
  // Bytes just above and below the escaped ones stay as they are.
  const std::string plain = "!#[]^ \x7f\x80\xa2\xdc!#[]^ \x7f\x80\xa2\xdc";
  EXPECT_EQ(write(plain), "\"" + plain + "\"");
}

TEST(Writer, GenericValuesInKeyOrderWithTheirNumberKinds) {
  using testing::json_of;
  // As the bridge hands them over (parsed by nlohmann) and as the strict reader builds them.
  for (const char* text : {R"({"b": 1, "a": 2.0})", R"({"a": 2.0, "b": 1, "a": 2.0})"}) {
    EXPECT_EQ(write(json_of(text)), R"({"a":2.0,"b":1})");
    EXPECT_EQ(write(read_value_text(text).value()), R"({"a":2.0,"b":1})");
  }
  EXPECT_EQ(write(json_of(R"({"k": 1, "k": 2})")), R"({"k":2})");
  EXPECT_EQ(write(json_of(R"([{"z": [1.0, -1, 18446744073709551615, 1e300, "\u0007"]}, {}, []])")),
            R"([{"z":[1.0,-1,18446744073709551615,1e+300,"\u0007"]},{},[]])");
}

TEST(Writer, ToValueKeepsTheShortFloatForm) {
  const auto value = to_value(std::vector<float>{0.1f, std::numeric_limits<float>::infinity()});
  EXPECT_EQ(value, testing::json_of("[0.1, null]"));
}

}  // namespace
}  // namespace wisps::records

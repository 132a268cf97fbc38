/*
 * Holds decode_base64 to one accepted spelling per byte string: each good text decodes and encodes
 * back to itself, and each bad one gives an exact message.
 */
#include "records/base64.hpp"

#include <gtest/gtest.h>

namespace wisps::records {
namespace {

TEST(Base64, DecodesOnlyCanonicalStandardBase64) {
  const std::pair<std::string, std::string> good[] = {
      {"", ""}, {"QQ==", "A"}, {"QUI=", "AB"}, {"QUJD", "ABC"}, {"+/8=", std::string("\xfb\xff", 2)},
  };
  for (const auto& [text, bytes] : good) {
    auto r = decode_base64(text);
    ASSERT_TRUE(r.ok()) << text << ": " << r.error();
    EXPECT_EQ(r.value(), bytes) << text;
    EXPECT_EQ(encode_base64(bytes), text);
  }
  // Symbols are reported by byte value and offset from 0. In "QR==" the R stands for 17, binary
  // 010001, but a single byte takes only its top two bits; the rest must be zero, so 82, the code
  // of R, is refused.
  const std::pair<std::string, std::string> bad[] = {
      {"data:image/png;base64,QQ==", "Invalid symbol 58, offset 4."},
      {"QQ", "Invalid padding"},              // padding left off
      {"QQ=", "Invalid padding"},
      {"QUJD=", "Invalid padding"},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"Q", "Invalid input length 1"},
      {"QR==", "Invalid last symbol 82, offset 1."},  // stray bits
      {"QU I=", "Invalid symbol 32, offset 2."},
      {"QQ==\n", "Invalid symbol 61, offset 2."},  // padding only at the very end
      {"-_8=", "Invalid symbol 45, offset 0."},      // the URL-safe alphabet is not standard
  };
  for (const auto& [text, message] : bad) EXPECT_EQ(decode_base64(text).error(), message) << text;
}

}  // namespace
}  // namespace wisps::records

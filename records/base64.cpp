/*
 * Turns base64 text into bytes and back through one alphabet string, which encoding indexes
 * directly and decoding consults through a reverse table built from it at compile time. Decoding
 * checks the symbols first, then length and padding, and only then unpacks bits, so a bad symbol
 * is reported ahead of a wrong length. Neither direction keeps state between calls.
 */
#include "records/base64.hpp"

#include <array>

namespace wisps::records {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// -1 marks bytes outside the alphabet, "=" among them. The second loop stops at 64 to leave out
// the string's closing NUL.
constexpr std::array<int, 256> make_table() {
  std::array<int, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr auto kTable = make_table();

Error invalid_symbol(std::size_t offset, unsigned char byte) {
  return Error{"Invalid symbol " + std::to_string(byte) + ", offset " + std::to_string(offset) + "."};
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  // Padding first, so that a misplaced "=" reads as the symbol error it is.
  std::size_t data_len = text.size();
  while (data_len > 0 && text[data_len - 1] == '=' && text.size() - data_len < 2) --data_len;
  for (std::size_t i = 0; i < data_len; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (kTable[byte] < 0) return invalid_symbol(i, byte);
  }
  // Without padding, five symbols fail on length, since the fifth alone holds 6 bits and no whole
  // byte, while three fail on padding.
  if (text.size() % 4 != 0) {
    if (data_len % 4 == 1) return Error{"Invalid input length " + std::to_string(text.size())};
    return Error{"Invalid padding"};
  }
  const std::size_t pad = text.size() - data_len;
  if (pad > 0 && data_len % 4 == 0) return Error{"Invalid padding"};  // "====" or "xxxx=" forms
  if (data_len % 4 == 1) return Error{"Invalid input length " + std::to_string(text.size())};

  std::string out;
  out.reserve(data_len / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < data_len; ++i) {
    // Old bits may shift out at the top of `acc`, as only the lowest `bits` are still needed.
    // "QUI=" gives 16, 20, 8: the bytes "AB" and two zero bits left over.
    acc = (acc << 6) | static_cast<std::uint32_t>(kTable[static_cast<unsigned char>(text[i])]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // The last symbol's unused low bits must be zero, or two texts would decode alike.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0)
    return Error{"Invalid last symbol " + std::to_string(static_cast<unsigned char>(text[data_len - 1])) + ", offset " +
                 std::to_string(data_len - 1) + "."};
  return out;
}

std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], kAlphabet[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    // One byte left: "A" (65) becomes symbols 16 and 16, written "QQ==". The second symbol's low
    // four bits are zero, as decoding demands.
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace wisps::records

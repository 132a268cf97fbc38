#include "commands/voice/audio_duration.hpp"

#include <array>
#include <cstdint>

namespace wisps::commands::voice {

namespace {

std::uint8_t at(std::string_view b, std::size_t i) { return static_cast<std::uint8_t>(b[i]); }
std::uint32_t le16(std::string_view b, std::size_t i) { return at(b, i) | (at(b, i + 1) << 8); }
std::uint32_t le32(std::string_view b, std::size_t i) { return le16(b, i) | (le16(b, i + 2) << 16); }

// Layer III bit rates in kbit/s by the header's 4-bit index; 0 for "free" and "bad".
constexpr std::array<int, 16> kMpeg1 = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 16> kMpeg2 = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

bool frame_sync(std::string_view b, std::size_t i) { return at(b, i) == 0xFF && at(b, i + 1) >= 0xE0; }

double mp3_seconds(std::string_view b) {
  const double n = static_cast<double>(b.size());
  const double fallback = n * 8 / 128000;
  std::size_t pos = 0;
  if (b.size() > 9 && b.substr(0, 3) == "ID3") {
    pos = 10 + ((at(b, 6) & 0x7F) << 21 | (at(b, 7) & 0x7F) << 14 | (at(b, 8) & 0x7F) << 7 | (at(b, 9) & 0x7F));
  }
  for (; pos + 4 <= b.size(); ++pos) {
    if (!frame_sync(b, pos)) continue;
    // Only the first header found decides; a bad one is not skipped in favour of later frames.
    const int version = (at(b, pos + 1) >> 3) & 3;
    const int layer = (at(b, pos + 1) >> 1) & 3;
    const int index = at(b, pos + 2) >> 4;
    if (version == 1 || layer != 1) return fallback;
    const int kbps = (version == 3 ? kMpeg1 : kMpeg2)[static_cast<std::size_t>(index)];
    if (kbps == 0) return fallback;
    return n * 8 / (kbps * 1000.0);
  }
  return fallback;
}

}  // namespace

DurationEstimate estimate_audio_duration(std::string_view b) {
  if (b.size() >= 44 && b.substr(0, 4) == "RIFF") {
    const double channels = le16(b, 22), rate = le32(b, 24), bits = le16(b, 34), size = le32(b, 40);
    if (channels == 0 || rate == 0 || bits == 0) return {0, true};
    return {size / (channels * rate * bits * 0.125), true};
  }
  if (b.size() >= 4 && (frame_sync(b, 0) || b.substr(0, 3) == "ID3")) return {mp3_seconds(b), true};
  return {30, false};
}

}  // namespace wisps::commands::voice

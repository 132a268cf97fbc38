#pragma once
// How long an audio file plays, guessed from its bytes alone, so the page can pace its text
// reveal before the player has even started. WAV from the canonical 44-byte header, MP3 from the
// bit rate of its first frame header (the whole file at 128 kbit/s when that says nothing
// usable), anything else 30 s.

#include <string_view>

namespace wisps::commands::voice {

struct DurationEstimate {
  double seconds = 0;
  bool known_format = true;  // false: the 30 s guess for a format we do not read
};

DurationEstimate estimate_audio_duration(std::string_view bytes);

}  // namespace wisps::commands::voice

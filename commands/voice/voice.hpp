#pragma once
#include "commands/registry.hpp"

namespace wisps::commands::voice {
// Voice, speech and audio: speech generation, voice settings, native audio playback, the Google
// speech credentials path and GPU acceleration so far.
void register_commands(Registry& registry);
}  // namespace wisps::commands::voice

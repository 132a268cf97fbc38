#pragma once
#include "commands/registry.hpp"

namespace wisps::commands::voice {
// Voice, speech and audio: speech generation, voice settings and native audio playback so far.
void register_commands(Registry& registry);
}  // namespace wisps::commands::voice

#pragma once
#include "commands/registry.hpp"

namespace wisps::commands::models {
// AI models and settings: API keys so far.
void register_commands(Registry& registry);
}  // namespace wisps::commands::models

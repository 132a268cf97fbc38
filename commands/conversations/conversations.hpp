#pragma once
#include "commands/registry.hpp"

namespace wisps::commands::conversations {
// Sessions and memory blocks (chat commands join as they are built).
void register_commands(Registry& registry);
}  // namespace wisps::commands::conversations

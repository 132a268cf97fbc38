#pragma once
#include "commands/registry.hpp"

namespace wisps::commands {
// Adds every area's commands to the table; each area keeps its rows in its own folder.
void register_all(Registry& registry);
}  // namespace wisps::commands

#pragma once
#include "commands/registry.hpp"

namespace wisps::shell {
// The shell's own commands (force_exit, open_external_url) and every area's, as the app runs them.
void register_app_commands(commands::Registry& registry);
}  // namespace wisps::shell

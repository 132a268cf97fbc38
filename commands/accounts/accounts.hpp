#pragma once
#include "commands/registry.hpp"

namespace wisps::commands::accounts {
// Sign-in, accounts, and the listing, creation and minting of wisps.
void register_commands(Registry& registry);
}  // namespace wisps::commands::accounts

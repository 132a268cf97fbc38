#pragma once
// The shell's own operations that pages call by "plugin:{plugin}|{op}" keys: the event and app
// plugins here, the others under shell/plugins/. They share the one registry with the app's own
// commands; the dispatcher checks every such key against the permission table first.

#include "commands/registry.hpp"

namespace wisps::shell {

inline constexpr const char* kCloseRequestedEvent = "window-close-requested";
inline constexpr const char* kExitRequestedEvent = "app-exit-requested";

// Adds every built-in operation; each plugin file adds its own.
void add_builtin_ops(commands::Registry& registry);

}  // namespace wisps::shell

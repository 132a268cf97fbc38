#pragma once
// The shell's own operations that pages call by "plugin:{plugin}|{op}" keys.

#include <string>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"

namespace wisps::shell {

class ShellApp;
class AppWindow;

inline constexpr const char* kCloseRequestedEvent = "window-close-requested";

bool is_builtin_key(const std::string& name);

// Runs one built-in operation for the calling window, on the main thread.
commands::Answer run_builtin(ShellApp& app, AppWindow& caller, const std::string& key, const nlohmann::json& args);

}  // namespace wisps::shell

#pragma once
// The shell's own operations that pages call by "plugin:{plugin}|{op}" keys. Every call passes
// the permission table first: a key the calling window is not granted fails with
// "Command {key} not allowed by ACL" before anything else happens.

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "config/permissions.hpp"

namespace wisps::shell {

class ShellApp;
class AppWindow;

inline constexpr const char* kCloseRequestedEvent = "window-close-requested";

bool is_builtin_key(const std::string& name);

struct BuiltinCaller {
  ShellApp* app;
  AppWindow* window;
  std::string label;          // the calling window's (and its web view's) label
  config::CallOrigin origin;  // local for the app's own pages
};

// Runs one built-in operation on behalf of the caller. Main thread only; `done` is called
// exactly once, on the main thread, possibly later (dialogs, file work).
void dispatch_builtin(const config::PermissionChecker& permissions, const BuiltinCaller& caller,
                      const std::string& key, nlohmann::json args, std::function<void(commands::Answer)> done);

}  // namespace wisps::shell

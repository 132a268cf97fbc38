#pragma once
// The contract between the dispatcher of built-in operations and the plugin files that
// provide them. Each plugin file adds its operations, by full key, to one table.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "commands/registry.hpp"
#include "config/permissions.hpp"

namespace wisps::shell {

class ShellApp;
class AppWindow;

namespace plugins {

// What an operation sees of its call. `window` is the calling window on the main thread and
// null for operations that run on a worker thread (they must not touch GTK).
struct OpContext {
  ShellApp* app;
  AppWindow* window;
  const commands::Call& call;
};

// Answers the page; the dispatcher makes sure only the first answer counts and that an
// operation that drops its reply still answers.
using Reply = std::function<void(commands::Answer)>;

struct Operation {
  enum class Runs {
    main,      // `body` runs on the main thread and answers at once
    worker,    // `body` runs on a worker thread (file work); it must not touch GTK
    deferred,  // `start` runs on the main thread and calls the reply later (dialogs)
  };
  Runs runs = Runs::main;
  std::function<commands::Output(const OpContext&)> body;
  std::function<void(const OpContext&, Reply)> start;
};

using OpTable = std::unordered_map<std::string, Operation>;

inline Operation on_main(std::function<commands::Output(const OpContext&)> body) {
  return {Operation::Runs::main, std::move(body), {}};
}
inline Operation on_worker(std::function<commands::Output(const OpContext&)> body) {
  return {Operation::Runs::worker, std::move(body), {}};
}
inline Operation deferred(std::function<void(const OpContext&, Reply)> start) {
  return {Operation::Runs::deferred, {}, std::move(start)};
}

void add_dialog_ops(OpTable& table);
// fs|… and path|resolve_directory
void add_fs_ops(OpTable& table);
void add_opener_ops(OpTable& table);  // opener|open_url and shell|open
void add_process_ops(OpTable& table);  // process|restart and the updater's placeholders
void add_window_ops(OpTable& table);

// The rules of the opener and shell plugins, apart from the launch, for tests.
bool opener_scope_admits(const config::ScopeList& scope, const std::string& url);
bool shell_open_admits(const std::string& target);

}  // namespace plugins
}  // namespace wisps::shell

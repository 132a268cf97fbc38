#pragma once
// The one table of what a page may call: the app's own commands, which areas add at start-up
// through register_all(), and the shell's built-in "plugin:" operations. The shell's dispatcher
// looks names up here and knows nothing of areas.
//
// A body reads its arguments from the Call (which raises the shell's argument errors),
// returns one JSON value, or throws CommandError with the text the page shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "bridge/operation.hpp"

namespace wisps::shell {
class ShellApp;
class AppWindow;
}  // namespace wisps::shell

namespace wisps::commands {

// Where an entry runs; the dispatcher answers the page once, on the main thread, whichever it is.
enum class Mode {
  main_thread,  // `body` runs on the main thread and answers at once
  worker,       // `body` runs on a worker thread (backend calls, file work); it must not touch GTK
  deferred,     // `start` runs on the main thread and answers later through its reply (dialogs)
  // The former spellings, until every registration uses the names above.
  sync = main_thread,
  async = worker,
};
// Whether running the command twice is harmless; the bridge only re-sends those.
using bridge::Repeatable;

// A command's failure: the text reaches the page unchanged.
class CommandError : public std::runtime_error {
 public:
  explicit CommandError(const std::string& text) : std::runtime_error(text), text_(text) {}
  // The whole text: what() ends at the first NUL, which an echoed argument may hold.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// One call of a command: its name, the page's argument object and the calling window.
class Call {
 public:
  Call(std::string command, nlohmann::json args, std::string window, AppHandle* app);

  const std::string& command() const { return command_; }
  const std::string& window() const { return window_; }
  AppHandle* app() const { return app_; }
  const nlohmann::json& args() const { return args_; }

  // What the shell lends the entries that need it: the app, and the calling window on the main
  // thread only (null on a worker thread, which must not touch GTK). Null outside the shell.
  struct Host {
    shell::ShellApp* app = nullptr;
    shell::AppWindow* window = nullptr;
  };
  const Host& host() const { return host_; }
  void set_host(Host host) { host_ = host; }

  // Argument readers, by camelCase key. Each throws CommandError with
  // "invalid args `{key}` for command `{command}`: {reason}" when the key is absent or ill-typed.
  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;  // null and absent: none
  std::int32_t i32(std::string_view key) const;
  std::optional<std::int32_t> opt_i32(std::string_view key) const;
  std::int64_t i64(std::string_view key) const;
  std::optional<std::int64_t> opt_i64(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  double f64(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> opt_boolean(std::string_view key) const;
  const nlohmann::json& value(std::string_view key) const;  // any JSON value, required

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& required(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;

  std::string command_;
  nlohmann::json args_;
  std::string window_;
  AppHandle* app_;
  Host host_;
};

// A command's success value, already written as JSON text. Records are written by the codec in
// their field order; a generic value converts implicitly.
class Output {
 public:
  Output(const nlohmann::json& value);  // NOLINT: implicit on purpose, bodies return plain values
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_convertible_v<T, std::string_view>
  Output(const T& value) : Output(nlohmann::json(value)) {}  // NOLINT
  static Output raw(std::string json_text);
  const std::string& text() const { return text_; }

 private:
  Output() = default;
  std::string text_;
};

// The one answer the page gets for a call.
struct Answer {
  bool ok = false;
  std::string json;   // the value as JSON text when ok
  std::string error;  // the error text otherwise
};
// Answers a deferred entry's call; the dispatcher counts only the first answer.
using Reply = std::function<void(Answer)>;

using Body = std::function<Output(const Call&)>;
using Start = std::function<void(const Call&, Reply)>;

struct Command {
  std::string name;
  Mode mode = Mode::worker;
  Repeatable repeatable = Repeatable::no;
  Body body;      // main_thread and worker entries
  Start start{};  // deferred entries
};

class Registry {
 public:
  // Throws std::logic_error on a repeated name: the table is fixed at start-up.
  void add(Command command);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return commands_.size(); }

 private:
  std::unordered_map<std::string, Command> commands_;
};

// Runs a body and turns its outcome into the one answer the page gets.
Answer run_command(const Command& command, const Call& call);
// Starts a deferred entry; a start that throws answers with the error text at once.
void start_command(const Command& command, const Call& call, Reply reply);

// Describes the JSON type of a value the way argument errors name it ("a string", "an integer").
std::string describe_json(const nlohmann::json& value);

}  // namespace wisps::commands

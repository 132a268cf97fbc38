#pragma once
// The one table of what a page may call: the app's own commands, which areas add at start-up
// through register_all(), and the shell's built-in "plugin:" operations. The shell's dispatcher
// looks names up here and knows nothing of areas.
//
// A body reads its arguments from the Call (which raises the shell's argument errors),
// returns one JSON value, or throws CommandError with the text the page shows.

#include <cstdint>
#include <functional>
#include <limits>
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
#include "bridge/backend.hpp"
#include "bridge/guards.hpp"
#include "bridge/operation.hpp"

namespace wisps::config {
class PathScope;
}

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

// What a body reaches beyond its arguments, all owned by the application (tests bring their own):
// the running app, the backend, the rate limiter and the page's file scope (what files the page
// may name for the backend to read). Any of them may be missing in a test that does not need it;
// a body asking for a missing one fails with an error.
struct Services {
  AppHandle* app = nullptr;
  bridge::BackendCalls* backend = nullptr;
  bridge::RateLimiter* limiter = nullptr;
  const config::PathScope* page_files = nullptr;
  // Runs work that blocks (a process, the disk) on a worker, for a call that started on the main
  // loop; none (tests): in place.
  std::function<void(std::function<void()>)> worker = {};
};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// One call of a command: its name, the page's argument object, the calling window and the
// services.
class Call {
 public:
  Call(std::string command, nlohmann::json args, std::string window, Services services = {});

  const std::string& command() const { return command_; }
  const std::string& window() const { return window_; }
  const nlohmann::json& args() const { return args_; }
  AppHandle* app() const { return services_.app; }
  const Services& services() const { return services_; }
  bridge::BackendCalls& backend() const;
  bridge::RateLimiter& limiter() const;
  // Runs `work` through the services' worker, or here when there is none.
  void on_worker(std::function<void()> work) const;

  // What the shell lends the entries that need it: the app, and the calling window on the main
  // thread only (null on a worker thread, which must not touch GTK). Null outside the shell.
  struct Host {
    shell::ShellApp* app = nullptr;
    shell::AppWindow* window = nullptr;
  };
  const Host& host() const { return host_; }
  void set_host(Host host) { host_ = host; }

  // The argument under a camelCase key as T: std::string, std::int32_t, std::int64_t,
  // std::uint32_t, std::uint64_t, double, bool, std::vector<std::string> (a list of texts),
  // nlohmann::json, or std::optional of one (null and absent: none).
  // Throws CommandError with "invalid args `{key}` for command `{command}`: {reason}" when a
  // required key is absent or null, or the value does not fit T.
  template <class T>
  T get(std::string_view key) const;

  // Shorthands the shell's own operations read their options with.
  std::string text(std::string_view key) const { return get<std::string>(key); }
  std::optional<std::string> opt_text(std::string_view key) const { return get<std::optional<std::string>>(key); }
  std::int64_t i64(std::string_view key) const { return get<std::int64_t>(key); }
  double f64(std::string_view key) const { return get<double>(key); }

 private:
  const nlohmann::json* find(std::string_view key) const;
  const nlohmann::json& required(std::string_view key) const;
  template <class T>
  T convert(std::string_view key, const nlohmann::json& v) const;
  [[noreturn]] void fail(std::string_view key, const std::string& reason) const;
  [[noreturn]] void wrong_type(std::string_view key, const nlohmann::json& v, std::string_view expected) const;
  [[noreturn]] void out_of_range(std::string_view key, const nlohmann::json& v, std::string_view expected) const;

  std::string command_;
  nlohmann::json args_;
  std::string window_;
  Services services_;
  Host host_;
};

template <class T>
T Call::get(std::string_view key) const {
  if constexpr (is_optional<T>::value) {
    const nlohmann::json* v = find(key);
    if (!v || v->is_null()) return std::nullopt;
    return convert<typename T::value_type>(key, *v);
  } else {
    return convert<T>(key, required(key));
  }
}

// Each type's rule, with the texts the page has always been shown.
template <class T>
T Call::convert(std::string_view key, const nlohmann::json& v) const {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) wrong_type(key, v, "a string");
    return v.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) wrong_type(key, v, "a boolean");
    return v.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!v.is_number()) wrong_type(key, v, "f64");
    return v.get<double>();
  } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
    constexpr std::string_view name = std::is_same_v<T, std::int32_t> ? "i32" : "i64";
    if (!v.is_number_integer()) wrong_type(key, v, name);
    const bool fits = v.is_number_unsigned()
                          ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                          : v.get<std::int64_t>() >= std::numeric_limits<T>::min() &&
                                v.get<std::int64_t>() <= std::numeric_limits<T>::max();
    if (!fits) out_of_range(key, v, name);
    return static_cast<T>(v.get<std::int64_t>());
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    if (!v.is_number_integer()) wrong_type(key, v, "u32");
    if (v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                               : v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 0xFFFFFFFFLL)
      return static_cast<std::uint32_t>(v.get<std::int64_t>());
    out_of_range(key, v, "u32");
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) out_of_range(key, v, "u64");
    wrong_type(key, v, "u64");
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!v.is_array()) wrong_type(key, v, "a sequence");
    std::vector<std::string> out;
    for (const auto& item : v) {
      if (!item.is_string()) wrong_type(key, item, "a string");
      out.push_back(item.get<std::string>());
    }
    return out;
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    return v;
  } else {
    static_assert(sizeof(T) == 0, "Call::get reads std::string, std::int32_t, std::int64_t, std::uint32_t, "
                                  "std::uint64_t, double, bool, std::vector<std::string>, nlohmann::json and "
                                  "std::optional of each");
  }
}

// A command's success value, already written as JSON text. Records are written by the codec in
// their field order; a generic value converts implicitly.
class Output {
 public:
  Output(const nlohmann::json& value);  // NOLINT: implicit on purpose, bodies return plain values
  template <class T>
    requires std::is_arithmetic_v<T> || std::is_convertible_v<T, std::string_view>
  Output(const T& value) : Output(nlohmann::json(value)) {}  // NOLINT
  static Output raw(std::string json_text);
  const std::string& text() const& { return text_; }
  // Hands the text over without a copy (a large answer passes through once).
  std::string text() && { return std::move(text_); }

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
using Later = std::function<void(Call, Reply)>;

struct Command {
  std::string name;
  Mode mode = Mode::worker;
  Repeatable repeatable = Repeatable::no;
  Body body;      // main_thread and worker entries
  Start start{};  // deferred entries
  // Worker entries that finish when the backend answers: when set, the dispatcher starts this on
  // a worker instead of running `body`, and it answers through its reply from whichever thread
  // the backend's answer arrives on, so no worker sits waiting. `body` is the same call, waited for.
  Later later{};
  // `later` neither blocks nor takes long before it sends: the dispatcher starts it on the main
  // thread, where the backend's answer arrives too, so the call never leaves the main loop.
  bool later_on_main = false;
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
// Starts an entry's `later`; the same for a start that throws.
void start_later(const Command& command, Call call, Reply reply);

// Describes the JSON type of a value the way argument errors name it ("a string", "an integer").
std::string describe_json(const nlohmann::json& value);

}  // namespace wisps::commands

#include "shell/builtin_ops.hpp"

#include <atomic>
#include <functional>
#include <unordered_map>

#include "shell/app.hpp"
#include "shell/event_name.hpp"

namespace wisps::shell {

namespace {

using commands::Call;
using commands::CommandError;
using Op = std::function<nlohmann::json(ShellApp&, AppWindow&, const Call&)>;

std::string checked_event(const Call& call) {
  std::string name = call.text("event");
  if (!is_valid_event_name(name))
    throw CommandError("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  return name;
}

nlohmann::json payload_of(const Call& call) {
  const auto& args = call.args();
  auto it = args.is_object() ? args.find("payload") : args.end();
  return it == args.end() ? nlohmann::json() : *it;
}

const std::unordered_map<std::string, Op>& ops() {
  static std::atomic<long> next_listener{1};
  static const std::unordered_map<std::string, Op> table = {
      {"plugin:event|listen",
       [](ShellApp&, AppWindow& w, const Call& c) -> nlohmann::json {
         const long id = next_listener++;
         w.add_listener(checked_event(c), id);
         return id;
       }},
      {"plugin:event|unlisten",
       [](ShellApp&, AppWindow& w, const Call& c) -> nlohmann::json {
         w.remove_listener(checked_event(c), static_cast<long>(c.i64("eventId")));
         return nullptr;
       }},
      {"plugin:event|emit",
       [](ShellApp& app, AppWindow&, const Call& c) -> nlohmann::json {
         app.emit(checked_event(c), payload_of(c));
         return nullptr;
       }},
      {"plugin:event|emit_to",
       [](ShellApp& app, AppWindow&, const Call& c) -> nlohmann::json {
         const std::string event = checked_event(c);
         app.emit_to(c.text("target"), event, payload_of(c));
         return nullptr;
       }},
      {"plugin:app|version", [](ShellApp& app, AppWindow&, const Call&) -> nlohmann::json { return app.config().version; }},
      {"plugin:app|name", [](ShellApp& app, AppWindow&, const Call&) -> nlohmann::json { return app.config().product_name; }},
      {"plugin:app|identifier",
       [](ShellApp& app, AppWindow&, const Call&) -> nlohmann::json { return app.config().identifier; }},
  };
  return table;
}

}  // namespace

bool is_builtin_key(const std::string& name) { return name.rfind("plugin:", 0) == 0; }

commands::Answer run_builtin(ShellApp& app, AppWindow& caller, const std::string& key, const nlohmann::json& args) {
  const auto it = ops().find(key);
  if (it == ops().end()) return {false, {}, "Command " + key + " not found"};
  commands::Command command{key, commands::Mode::sync, commands::Repeatable::yes,
                            [&](const Call& call) { return it->second(app, caller, call); }};
  return commands::run_command(command, Call(key, args, caller.label(), &app));
}

}  // namespace wisps::shell

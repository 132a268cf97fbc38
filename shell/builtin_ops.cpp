#include "shell/builtin_ops.hpp"

#include <atomic>
#include <mutex>

#include <glib.h>

#include "shell/app.hpp"
#include "shell/event_name.hpp"
#include "shell/main_thread.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell {

namespace {

using commands::Answer;
using commands::Call;
using commands::CommandError;
using plugins::OpContext;
using plugins::Operation;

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

void add_event_and_app_ops(plugins::OpTable& t) {
  static std::atomic<long> next_listener{1};
  t["plugin:event|listen"] = plugins::on_main([](const OpContext& c) -> nlohmann::json {
    const long id = next_listener++;
    c.window->add_listener(checked_event(c.call), id);
    return id;
  });
  t["plugin:event|unlisten"] = plugins::on_main([](const OpContext& c) -> nlohmann::json {
    c.window->remove_listener(checked_event(c.call), static_cast<long>(c.call.i64("eventId")));
    return nullptr;
  });
  t["plugin:event|emit"] = plugins::on_main([](const OpContext& c) -> nlohmann::json {
    c.app->emit(checked_event(c.call), payload_of(c.call));
    return nullptr;
  });
  t["plugin:event|emit_to"] = plugins::on_main([](const OpContext& c) -> nlohmann::json {
    const std::string event = checked_event(c.call);
    c.app->emit_to(c.call.text("target"), event, payload_of(c.call));
    return nullptr;
  });
  t["plugin:app|version"] = plugins::on_main([](const OpContext& c) { return c.app->config().version; });
  t["plugin:app|name"] = plugins::on_main([](const OpContext& c) { return c.app->config().product_name; });
  t["plugin:app|identifier"] = plugins::on_main([](const OpContext& c) { return c.app->config().identifier; });
}

const plugins::OpTable& ops() {
  static const plugins::OpTable table = [] {
    plugins::OpTable t;
    add_event_and_app_ops(t);
    plugins::add_dialog_ops(t);
    plugins::add_fs_ops(t);
    plugins::add_opener_ops(t);
    plugins::add_process_ops(t);
    plugins::add_window_ops(t);
    return t;
  }();
  return table;
}

// Holds the page's answer so that it is given once: later answers are dropped, and an
// operation that lets its reply go unanswered still answers with an error.
class ReplyOnce {
 public:
  ReplyOnce(std::string key, std::function<void(Answer)> done) : key_(std::move(key)), done_(std::move(done)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    if (!answered_.exchange(true)) done_({false, {}, "Command " + key_ + " ended without an answer"});
  }
  void operator()(Answer a) {
    if (!answered_.exchange(true)) done_(std::move(a));
  }

 private:
  std::string key_;
  std::function<void(Answer)> done_;
  std::atomic<bool> answered_{false};
};

Answer run_body(const Operation& op, const OpContext& ctx) {
  const commands::Command command{ctx.call.command(), commands::Mode::sync, commands::Repeatable::no,
                                  [&](const Call&) { return op.body(ctx); }};
  return commands::run_command(command, ctx.call);
}

}  // namespace

bool is_builtin_key(const std::string& name) { return name.rfind("plugin:", 0) == 0; }

void dispatch_builtin(const config::PermissionChecker& permissions, const BuiltinCaller& caller,
                      const std::string& key, nlohmann::json args, std::function<void(Answer)> done) {
  if (permissions.check_operation_access(key, caller.label, caller.label, caller.origin).empty()) {
    done({false, {}, config::acl_refusal(key)});
    return;
  }
  const auto it = ops().find(key);
  if (it == ops().end()) {
    done({false, {}, "Command " + key + " not found"});
    return;
  }
  const Operation& op = it->second;
  Call call(key, std::move(args), caller.label, {.app = caller.app});
  auto reply = std::make_shared<ReplyOnce>(key, std::move(done));
  switch (op.runs) {
    case Operation::Runs::main:
      (*reply)(run_body(op, OpContext{caller.app, caller.window, call}));
      return;
    case Operation::Runs::worker:
      run_on_worker([&op, app = caller.app, call = std::move(call), reply = std::move(reply)]() mutable {
        auto answer = run_body(op, OpContext{app, nullptr, call});
        run_on_main([reply = std::move(reply), answer = std::move(answer)]() mutable { (*reply)(std::move(answer)); });
      });
      return;
    case Operation::Runs::deferred:
      try {
        op.start(OpContext{caller.app, caller.window, call}, [reply](Answer a) { (*reply)(std::move(a)); });
      } catch (const std::exception& e) {
        (*reply)({false, {}, e.what()});
      }
      return;
  }
}

}  // namespace wisps::shell

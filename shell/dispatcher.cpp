#include "shell/dispatcher.hpp"

#include <glib.h>

#include <atomic>
#include <memory>

#include "bridge/text.hpp"
#include "shell/app.hpp"
#include "shell/main_thread.hpp"

namespace wisps::shell {

namespace {

using commands::Answer;
using commands::Mode;

Answer refusal(std::string text) { return {false, {}, std::move(text)}; }

// Holds the page's answer so that it is given once and on the main thread: later answers are
// dropped, an answer from another thread is handed over, and an entry that lets its reply go
// unanswered still answers. The page's reply object is let go on the main thread as well.
class ReplyOnce : public std::enable_shared_from_this<ReplyOnce> {
 public:
  ReplyOnce(std::string name, commands::Reply done) : name_(std::move(name)), done_(std::move(done)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;

  ~ReplyOnce() {
    const bool answered = answered_.exchange(true);
    std::optional<Answer> last;
    if (!answered) last = refusal("Command " + name_ + " ended without an answer");
    if (on_main_thread()) {
      if (last) deliver(name_, done_, std::move(*last));
      return;
    }
    run_on_main([name = std::move(name_), done = std::move(done_), last = std::move(last)]() mutable {
      if (last) deliver(name, done, std::move(*last));
    });
  }

  void answer(Answer a) {
    if (answered_.exchange(true)) return;
    if (on_main_thread()) {
      deliver(name_, done_, std::move(a));
      return;
    }
    run_on_main([self = shared_from_this(), a = std::move(a)]() mutable { deliver(self->name_, self->done_, std::move(a)); });
  }

 private:
  static void deliver(const std::string& name, const commands::Reply& done, Answer a) {
    if (a.ok && a.json.size() > kMaxPageTextBytes) {
      a = refusal("The answer of " + name + " is too large to show (" + std::to_string(a.json.size() >> 20) +
                  " MB; at most " + std::to_string(kMaxPageTextBytes >> 20) + " MB)");
    }
    if (!a.ok) a.error = page_error_text(std::move(a.error));
    done(std::move(a));
  }

  std::string name_;
  commands::Reply done_;
  std::atomic<bool> answered_{false};
};

}  // namespace

bool is_builtin_key(std::string_view name) { return name.starts_with("plugin:"); }

std::string page_error_text(std::string text) {
  if (text.find('\0') != std::string::npos) {
    std::string escaped;
    escaped.reserve(text.size() + 8);
    for (char ch : text) {
      if (ch == '\0') escaped += "\\u0000";
      else escaped += ch;
    }
    text = std::move(escaped);
  }
  if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) text = bridge::valid_utf8(text);
  return text;
}

void Dispatcher::dispatch(const Caller& caller, std::string name, nlohmann::json args, commands::Reply done) const {
  auto reply = std::make_shared<ReplyOnce>(name, std::move(done));
  if (is_builtin_key(name) &&
      permissions_.check_operation_access(name, caller.label, caller.label, caller.origin).empty()) {
    reply->answer(refusal(config::acl_refusal(name)));
    return;
  }
  const commands::Command* entry = registry_.find(name);
  if (!entry) {
    reply->answer(refusal("Command " + name + " not found"));
    return;
  }
  commands::Call call(std::move(name), std::move(args), caller.label, caller.services);
  call.set_host({caller.app, entry->mode == Mode::worker ? nullptr : caller.window});
  switch (entry->mode) {
    case Mode::main_thread:
      reply->answer(commands::run_command(*entry, call));
      return;
    case Mode::worker:
      if (entry->later && entry->later_on_main) {
        commands::start_later(*entry, std::move(call), [reply](Answer a) { reply->answer(std::move(a)); });
        return;
      }
      if (entry->later) {
        run_on_worker([entry, call = std::move(call), reply = std::move(reply)]() mutable {
          commands::start_later(*entry, std::move(call), [reply](Answer a) { reply->answer(std::move(a)); });
        });
        return;
      }
      run_on_worker([entry, call = std::move(call), reply = std::move(reply)] {
        reply->answer(commands::run_command(*entry, call));
      });
      return;
    case Mode::deferred:
      commands::start_command(*entry, call, [reply](Answer a) { reply->answer(std::move(a)); });
      return;
  }
}

}  // namespace wisps::shell

#include "shell/bench_hooks.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "bridge/backend.hpp"
#include "bridge/protocol.hpp"
#include "shell/page_text.hpp"

namespace wisps::shell {

namespace {
// Long enough for a cold start of the stand-in on a loaded machine.
constexpr int kReplyWaitMs = 60000;
}  // namespace

bool BenchHooks::wanted() { return g_getenv("WISPS_BENCH_ECHO") != nullptr; }

BenchHooks::~BenchHooks() {
  if (err_watch_) g_source_remove(err_watch_);
  in_.reset();  // the backend ends when its input closes
  if (process_) process_->wait_for(std::chrono::seconds(2));
}

void BenchHooks::attach(WebKitUserContentManager* content, std::function<bool()> own_page) {
  Page* page = &pages_.emplace_back(Page{this, std::move(own_page)});
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer) -> gboolean {
                     webkit_script_message_reply_return_value(reply, value);
                     return TRUE;
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "echo_backend", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::echo_backend",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* from = static_cast<Page*>(data);
                     if (!from->own()) {
                       webkit_script_message_reply_return_error_message(reply, "Calls are accepted only from the app's own pages");
                       return TRUE;
                     }
                     g_autofree char* text = jsc_value_to_string(value);
                     auto answer = from->hooks->exchange(text ? text : "");
                     if (answer) {
                       g_autoptr(JSCValue) out = page_string(jsc_value_get_context(value), std::move(answer).value());
                       webkit_script_message_reply_return_value(reply, out);
                     } else {
                       webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
                     }
                     return TRUE;
                   }),
                   page);
}

Status BenchHooks::start() {
  auto command = backend_.one_shot_command();
  if (!command) return Error{command.error()};
  command.value().args.push_back("server");
  bridge::SpawnFailure failure;
  process_ = bridge::ChildProcess::spawn(command.value(), &failure, bridge::ChildLife::long_lived);
  if (!process_) return Error{"the bench backend did not start: " + failure.message};
  in_ = process_->take_stdin();
  out_ = process_->take_stdout();
  err_ = process_->take_stderr();
  ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) & ~O_NONBLOCK);
  ::fcntl(out_.get(), F_SETFL, ::fcntl(out_.get(), F_GETFL) | O_NONBLOCK);
  // Its log goes on to ours, so that a full pipe never stops it.
  err_watch_ = g_unix_fd_add(err_.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), +[](int fd, GIOCondition, gpointer self) -> gboolean {
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) std::fwrite(buffer, 1, static_cast<std::size_t>(got), stderr);
    if (got != 0) return G_SOURCE_CONTINUE;
    static_cast<BenchHooks*>(self)->err_watch_ = 0;  // gone with the log's end: not removed a second time
    return G_SOURCE_REMOVE;
  }, this);
  return success();
}

Result<std::string> BenchHooks::exchange(std::string_view line) {
  if (!process_) {
    if (auto started = start(); !started) return Error{started.error()};
  }
  const std::string request = std::string(line) + "\n";
  if (bridge::write_all(in_.get(), request, nullptr).status != bridge::IoStatus::ok)
    return Error{"the bench backend does not read its input"};
  // One caller at a time (this runs on the main thread): the first answer line is the reply.
  for (;;) {
    for (auto end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
      std::string got = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (std::holds_alternative<bridge::AnswerLine>(bridge::parse_backend_line(got))) return got;
    }
    pollfd p{out_.get(), POLLIN, 0};
    if (::poll(&p, 1, kReplyWaitMs) <= 0) return Error{"the bench backend did not answer"};
    char buffer[65536];
    const ssize_t got = ::read(out_.get(), buffer, sizeof buffer);
    if (got == 0) return Error{"the bench backend ended"};
    if (got > 0) pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace wisps::shell

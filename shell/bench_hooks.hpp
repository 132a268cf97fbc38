#pragma once
// What benchmarks compare the app's invoke path with, present only when WISPS_BENCH_ECHO is set.
// Each is a bare script-message handler on the page's content manager, answered on the main
// thread with nothing of the app between:
//   "echo"          answers the message as it came;
//   "echo_backend"  writes the message, one request line, to a backend process of its own and
//                   answers with the backend's reply line: a command with no dispatcher, worker
//                   or bridge. That backend starts with the first message and ends when its input
//                   closes (with the app); an error message answers when it cannot be reached.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "bridge/child_process.hpp"
#include "records/result.hpp"

namespace wisps::bridge {
class BackendCalls;
}

namespace wisps::shell {

class BenchHooks {
 public:
  // `backend` gives the command of the backend's one-shot run, "server" is added.
  explicit BenchHooks(const bridge::BackendCalls& backend) : backend_(backend) {}
  ~BenchHooks();
  BenchHooks(const BenchHooks&) = delete;
  BenchHooks& operator=(const BenchHooks&) = delete;

  static bool wanted();
  // `own_page`: whether the page that sends is one of the app's own; others are refused.
  void attach(WebKitUserContentManager* content, std::function<bool()> own_page);

 private:
  struct Page {
    BenchHooks* hooks;
    std::function<bool()> own;
  };
  Result<std::string> exchange(std::string_view line);
  Status start();

  const bridge::BackendCalls& backend_;
  std::unique_ptr<bridge::ChildProcess> process_;
  bridge::UniqueFd in_, out_, err_;
  guint err_watch_ = 0;
  std::string pending_;  // read past the last line
  std::deque<Page> pages_;  // the handlers' data, kept as long as the hooks
};

}  // namespace wisps::shell

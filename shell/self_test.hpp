#pragma once
// Self-test mode, for end-to-end checks of the real app:
//   WISPS_SELF_TEST=<file.js>        body of an async function run in the main page once it shows
//   WISPS_SELF_TEST_SNAPSHOT=<png>   where to write a snapshot of the main window on success
//   WISPS_SELF_TEST_TIMEOUT=<secs>   watchdog (default 60); exit status 3 when it fires
//   WISPS_SELF_TEST_PRELUDE=<file.js> runs at document start in every page, before the page's own
//                                    scripts (to set storage or shorten timers for a test)
// Exit status 0 when the function resolves, 1 when it throws (the error on stderr).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace wisps::shell {

class SelfTest {
 public:
  // The app's way out: stops what the app started and ends the process with the status.
  using Exit = std::function<void(int status)>;

  // Returns null when self-test mode is off. Every end of the test (pass, failure, watchdog, an
  // unreadable script) leaves through `exit`.
  static std::unique_ptr<SelfTest> from_environment(Exit exit);
  // The prelude's text, when self-test mode names one.
  static std::optional<std::string> prelude(const Exit& exit);

  ~SelfTest();
  SelfTest(const SelfTest&) = delete;
  SelfTest& operator=(const SelfTest&) = delete;

  // Starts the script once; later calls do nothing.
  void start(WebKitWebView* main_view);

 private:
  SelfTest(std::string script, std::string snapshot_path, Exit exit);
  [[noreturn]] static void finish(const Exit& exit, int status);
  [[noreturn]] void finish(int status) const { finish(exit_, status); }
  static std::string read_script(const char* file, const Exit& exit);

  std::string script_;
  std::string snapshot_path_;
  Exit exit_;
  guint watchdog_ = 0;
  bool started_ = false;
};

}  // namespace wisps::shell

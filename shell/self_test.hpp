#pragma once
// Self-test mode, for end-to-end checks of the real app:
//   WISPS_SELF_TEST=<file.js>        body of an async function run in the main page once it shows
//   WISPS_SELF_TEST_SNAPSHOT=<png>   where to write a snapshot of the main window on success
//   WISPS_SELF_TEST_TIMEOUT=<secs>   watchdog (default 60), counted from the script's start; the
//                                    page gets as long again to load first. Exit status 3 when
//                                    it fires, with what the page showed
//   WISPS_SELF_TEST_PRELUDE=<file.js> runs at document start in every page, before the page's own
//                                    scripts (to set storage or shorten timers for a test)
// Exit status 0 when the function resolves, 1 when it throws (the error on stderr).

#include <chrono>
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

  // The backend's wait for its ready line: under a self-test a generous one, since end-to-end
  // runs share busy machines where a start has taken half the usual wait.
  static std::chrono::milliseconds backend_ready_wait(std::chrono::milliseconds usual);

 private:
  SelfTest(std::string script, std::string snapshot_path, Exit exit);
  [[noreturn]] static void finish(const Exit& exit, int status);
  [[noreturn]] void finish(int status) const { finish(exit_, status); }
  static std::string read_script(const char* file, const Exit& exit);
  void arm_watchdog(GSourceFunc fired);
  // Ends the run with status 3, saying what it waited for and what the page shows.
  void time_out(const char* waiting_for);

  std::string script_;
  std::string snapshot_path_;
  Exit exit_;
  guint timeout_s_ = 60;
  guint watchdog_ = 0;
  WebKitWebView* view_ = nullptr;  // the main page, once the script runs
  bool started_ = false;
};

}  // namespace wisps::shell

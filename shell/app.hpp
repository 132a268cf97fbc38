#pragma once
// The running application: its configured windows, the page bridge, the command dispatcher,
// the set-up hook, the exit handshake and the processes it started. Everything here runs on the
// GTK main thread except emit(), which may be called from any thread.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "bridge/app_handle.hpp"
#include "bridge/backend.hpp"
#include "bridge/guards.hpp"
#include "commands/registry.hpp"
#include "config/app_config.hpp"
#include "config/path_scope.hpp"
#include "shell/app_module.hpp"
#include "shell/asset_server.hpp"
#include "shell/bench_hooks.hpp"
#include "shell/dispatcher.hpp"
#include "shell/local_files.hpp"
#include "shell/main_thread.hpp"
#include "shell/owned.hpp"
#include "shell/started_processes.hpp"
#include "shell/window.hpp"

namespace wisps::shell {

class SelfTest;

class ShellApp final : public AppHandle {
 public:
  // `splash`: the splash window the launcher showed before WebKit was loaded, taken over as it is.
  explicit ShellApp(config::AppConfig config, std::unique_ptr<NativeWindow> splash = nullptr);
  ~ShellApp() override;

  // Creates the windows, runs the set-up hook and the event loop; returns the exit code
  // (kRestartExitCode when the app is to start again).
  int run();

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_to(const std::string& label, std::string_view event, const nlohmann::json& payload);

  // A request to quit (signal, last window gone): held while "main" exists. A restart request
  // is not held: every window closes (stopping the backend) and the loop ends.
  void request_exit(int code = 0);

  // The way out that does not wait for the loop (force_exit, the self-test's end): stops every
  // process the app started, then ends the process with `status` at once.
  [[noreturn]] void end_process(int status);

  AppWindow* window(const std::string& label) const;
  std::vector<std::string> window_labels() const;
  // A window made at run time (the visualizer), shown at once with a web process of its own.
  // Null when the label is taken.
  AppWindow* open_window(const config::WindowConfig& cfg);
  const config::AppConfig& config() const { return config_; }
  const config::BaseDirs& base_dirs() const { return base_dirs_; }
  // The file-system plugin's scope and the local-file protocol's; dialogs widen both.
  config::PathScope& fs_scope() { return fs_scope_; }
  config::PathScope& asset_scope() { return asset_scope_; }
  const commands::Registry& registry() const { return registry_; }
  // What command bodies reach: this app, its backend and its rate limiter.
  commands::Services services() { return {this, &backend_, &rate_limiter_, &fs_scope_, run_on_worker}; }
  // The processes the app started and stops on every way out.
  StartedProcesses& started_processes() { return started_; }

 private:
  void create_windows();
  WindowEvents window_events();
  void setup();
  void hand_over_from_splash();
  void hand_over_when_ready();  // once due, with the splash painted and the main page loaded
  void start_dev_stand_ins();   // development mode's local services, once
  void on_message(AppWindow& window, std::string_view message, WebKitScriptMessageReply* reply, JSCContext* js);
  void on_window_destroyed(AppWindow& window);

  config::AppConfig config_;
  config::BaseDirs base_dirs_;
  config::PathScope fs_scope_;
  config::PathScope asset_scope_;
  AssetServer assets_;
  LocalFileServer local_files_;
  int exit_code_ = 0;
  bool restarting_ = false;
  std::optional<std::chrono::steady_clock::time_point> exit_requested_at_;  // the last request to quit sent to the page
  commands::Registry registry_;
  bridge::RateLimiter rate_limiter_;
  bridge::Backend backend_;  // started at set-up, stopped with the main window
  Dispatcher dispatcher_{registry_, config_.permissions};
  StartedProcesses started_;
  Owned<WebKitWebContext> context_;
  std::map<std::string, std::unique_ptr<AppWindow>> windows_;
  std::string bridge_script_;
  std::unique_ptr<NativeWindow> made_splash_;  // until create_windows() takes it over
  bool splash_painted_ = false;
  bool hand_over_due_ = false;
  bool handed_over_ = false;
  bool main_loaded_ = false;
  bool dev_update_server_wanted_ = false;
  bool dev_stand_ins_started_ = false;
  std::unique_ptr<SelfTest> self_test_;
  std::unique_ptr<BenchHooks> bench_hooks_;  // only when benchmarks ask for them
};

}  // namespace wisps::shell

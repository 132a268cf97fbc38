#pragma once
// The running application: its configured windows, the page bridge, the command dispatcher,
// the set-up hook and the exit handshake. Everything here runs on the GTK main thread except
// emit(), which may be called from any thread.

#include <map>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "bridge/app_handle.hpp"
#include "commands/registry.hpp"
#include "config/app_config.hpp"
#include "shell/asset_server.hpp"
#include "shell/window.hpp"

namespace wisps::shell {

class SelfTest;

class ShellApp final : public AppHandle {
 public:
  explicit ShellApp(config::AppConfig config);
  ~ShellApp() override;

  // Creates the windows, runs the set-up hook and the event loop; returns the exit status.
  int run();

  void emit(std::string_view event, const nlohmann::json& payload) override;
  void emit_to(const std::string& label, std::string_view event, const nlohmann::json& payload);

  // A request to quit (signal, last window gone): held while "main" exists.
  void request_exit();

  AppWindow* window(const std::string& label) const;
  const config::AppConfig& config() const { return config_; }
  const commands::Registry& registry() const { return registry_; }

 private:
  void create_windows();
  void setup();
  void hand_over_from_splash();
  void on_message(AppWindow& window, const std::string& message, WebKitScriptMessageReply* reply, JSCContext* js);
  void on_window_destroyed(AppWindow& window);

  config::AppConfig config_;
  AssetServer assets_;
  commands::Registry registry_;
  WebKitWebContext* context_ = nullptr;
  GThreadPool* pool_ = nullptr;
  std::map<std::string, std::unique_ptr<AppWindow>> windows_;
  std::string bridge_script_;
  bool splash_painted_ = false;
  bool hand_over_due_ = false;
  bool handed_over_ = false;
  std::unique_ptr<SelfTest> self_test_;
};

}  // namespace wisps::shell

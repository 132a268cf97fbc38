#pragma once
// One native window with its web view, addressed by label. Main thread only.

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "config/app_config.hpp"

namespace wisps::shell {

class AppWindow;

// What a window reports to the application that owns it.
struct WindowEvents {
  // A page message from the ipc channel; the handler must answer `reply` exactly once.
  std::function<void(AppWindow&, std::string_view message, WebKitScriptMessageReply* reply, JSCContext* js)> on_message;
  std::function<void(AppWindow&)> on_page_loaded;
  std::function<void(AppWindow&)> on_first_paint;
  std::function<bool(AppWindow&)> on_close_request;  // true: the close is cancelled
  std::function<void(AppWindow&)> on_destroyed;
};

class AppWindow {
 public:
  AppWindow(const config::WindowConfig& cfg, WebKitWebContext* context, const std::string& bridge_script,
            WindowEvents events);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk() const { return window_; }
  WebKitWebView* view() const { return view_; }

  void show();
  void close();  // a programmatic close: destroys the window without asking the page
  bool is_visible() const;

  // Sends an event to this window's page; held until the page's document exists.
  void send_event(const std::string& event, const std::string& payload_json);

  // Page listeners of events the shell itself must know about (the close request).
  void add_listener(const std::string& event, long id) { listeners_.insert({event, id}); }
  void remove_listener(const std::string& event, long id) { listeners_.erase({event, id}); }
  bool has_listener(const std::string& event) const;

  // True while the page shown is one of the app's own (app://localhost/...).
  bool on_own_origin() const;

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  void flush_events();

  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WindowEvents events_;
  bool document_ready_ = false;
  bool painted_ = false;
  int paint_ticks_ = 0;
  std::deque<std::string> queued_;  // scripts waiting for the document
  std::set<std::pair<std::string, long>> listeners_;
};

}  // namespace wisps::shell

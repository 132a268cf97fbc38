#pragma once
// One native window with its web view, addressed by label. Main thread only.

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include <webkit2/webkit2.h>

#include "config/app_config.hpp"
#include "shell/native_window.hpp"
#include "shell/owned.hpp"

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
  // The page's web process ended; false: the page is not loaded again (the app is ending).
  std::function<bool(AppWindow&)> on_page_ended;
  // The page's content manager, before its web view exists: more message handlers may go on it.
  std::function<void(AppWindow&, WebKitUserContentManager*)> on_content;
};

class AppWindow {
 public:
  // The native window, shown at once when configured visible; its page comes with load_page(),
  // so that a window can paint its look before WebKit is set up.
  AppWindow(const config::WindowConfig& cfg, WindowEvents events, WindowLook look = {});
  // Takes over a native window made before WebKit was loaded (the launcher's splash).
  AppWindow(const config::WindowConfig& cfg, WindowEvents events, std::unique_ptr<NativeWindow> native);
  ~AppWindow();
  AppWindow(const AppWindow&) = delete;
  AppWindow& operator=(const AppWindow&) = delete;

  // Creates the web view and loads the page. Each window has a web process of its own: with the
  // splash sharing the main page's process, closing the splash crashed that process inside WebKit
  // on a loaded machine, and the splash's own process ends with it anyway. Does nothing once the
  // window is gone.
  void load_page(WebKitWebContext* context, const std::string& bridge_script);

  const std::string& label() const { return label_; }
  // True once the window has painted (its native first frame, or else its page).
  bool painted() const { return native_->painted(); }
  GtkWindow* gtk() const { return native_->gtk(); }
  WebKitWebView* view() const { return view_; }

  void show() { native_->show(); }
  void close() { native_->close(); }  // a programmatic close: destroys the window without asking the page
  bool is_visible() const { return native_->is_visible(); }

  // Sends an event to this window's page; held until the page's document exists.
  void send_event(const std::string& event, const std::string& payload_json);

  // Page listeners of events the shell itself must know about (the close request).
  void add_listener(const std::string& event, long id) { listeners_.insert({event, id}); }
  void remove_listener(const std::string& event, long id) { listeners_.erase({event, id}); }
  bool has_listener(const std::string& event) const;

  // True while the page shown is one of the app's own (app://localhost/...); false before load_page().
  bool on_own_origin() const;

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  void allow_microphone(WebKitSettings* settings);
  // Shows a page's alert, confirm or prompt as this window's own dialog, under the window's title.
  bool show_script_dialog(WebKitScriptDialog* dialog);
  void flush_events();

  std::string label_;
  std::string url_;
  std::unique_ptr<NativeWindow> native_;
  WebKitWebView* view_ = nullptr;
  Owned<WebKitUserContentManager> content_;
  WindowEvents events_;
  bool document_ready_ = false;
  bool destroyed_ = false;
  int paint_ticks_ = 0;
  std::deque<std::string> queued_;  // scripts waiting for the document
  std::set<std::pair<std::string, long>> listeners_;
};

}  // namespace wisps::shell

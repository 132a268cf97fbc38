#include "shell/window.hpp"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/asset_server.hpp"
#include "shell/dispatcher.hpp"

namespace wisps::shell {

namespace {

std::string page_uri(const std::string& url) {
  if (url.rfind("app://", 0) == 0) return url;
  return std::string(kAppOrigin) + (url.empty() || url.front() != '/' ? "/" : "") + url;
}

std::string with_label(std::string script, const std::string& label) {
  const std::string marker = "'@LABEL@'";
  const auto pos = script.find(marker);
  if (pos != std::string::npos) script.replace(pos, marker.size(), nlohmann::json(label).dump());
  return script;
}

}  // namespace

AppWindow::AppWindow(const config::WindowConfig& cfg, WindowEvents events, WindowLook look)
    : AppWindow(cfg, std::move(events), std::make_unique<NativeWindow>(cfg, std::move(look))) {}

AppWindow::AppWindow(const config::WindowConfig& cfg, WindowEvents events, std::unique_ptr<NativeWindow> native)
    : label_(cfg.label), url_(page_uri(cfg.url)), native_(std::move(native)), events_(std::move(events)) {
  GtkWindow* window = native_->gtk();
  g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     auto* w = static_cast<AppWindow*>(self);
                     return w->events_.on_close_request && w->events_.on_close_request(*w) ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<AppWindow*>(self);
                     w->view_ = nullptr;
                     w->destroyed_ = true;
                     if (w->events_.on_destroyed) w->events_.on_destroyed(*w);
                   }),
                   this);
  native_->on_first_paint([this] {
    if (events_.on_first_paint) events_.on_first_paint(*this);
  });
}

void AppWindow::load_page(WebKitWebContext* context, const std::string& bridge_script) {
  if (destroyed_ || view_) return;
  content_.reset(webkit_user_content_manager_new());
  g_autoptr(WebKitUserScript) script = webkit_user_script_new(
      with_label(bridge_script, label_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_.get(), script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), "ipc", nullptr);
  g_signal_connect(content_.get(), "script-message-with-reply-received::ipc",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     auto* w = static_cast<AppWindow*>(self);
                     if (!w->on_own_origin()) {
                       webkit_script_message_reply_return_error_message(reply, "Calls are accepted only from the app's own pages");
                       return TRUE;
                     }
                     // The one conversion out of the page's string; the text is read in place.
                     g_autofree char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
                     w->events_.on_message(*w, text ? std::string_view(text) : std::string_view(), reply,
                                           jsc_value_get_context(value));
                     return TRUE;
                   }),
                   this);

  if (events_.on_content) events_.on_content(*this, content_.get());

  // Our own pages play sound when the user asks for it (a voice preview) after the backend has
  // answered, by which time the click no longer counts as a gesture: sound may start unprompted.
  g_autoptr(WebKitWebsitePolicies) policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_.get(),
                                       "website-policies", policies, nullptr));
  // The page background shows before the first paint; set before the first load.
  webkit_web_view_set_background_color(view_, &native_->look().background);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Composited rendering under software GL keeps ~100 MB of layer buffers in the web process and
  // spends a core's quarter redrawing them for a blinking caret; our pages look the same drawn
  // without it (checked on screenshots of every start-up screen).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, g_getenv("WISPS_DEVTOOLS") != nullptr);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  allow_microphone(settings);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* d, gpointer self) -> gboolean {
                     return static_cast<AppWindow*>(self)->show_script_dialog(d) ? TRUE : FALSE;
                   }),
                   this);
  // A crashed page holds nothing any more (no close listener, no document): start it again so
  // the window can still be used and closed.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer self) {
                     auto* w = static_cast<AppWindow*>(self);
                     const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                   ? "crashed"
                                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                                              : "ended";
                     w->listeners_.clear();
                     w->document_ready_ = false;
                     const bool again = !w->events_.on_page_ended || w->events_.on_page_ended(*w);
                     std::fprintf(stderr, "[SHELL] the page of window %s stopped (%s); %s\n", w->label_.c_str(), why,
                                  again ? "loading it again" : "the app ends");
                     if (again) webkit_web_view_reload(view);
                   }),
                   this);
  // Below the native frame when there is one.
  gtk_container_add(native_->content(), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  webkit_web_view_load_uri(view_, url_.c_str());
}

void AppWindow::allow_microphone(WebKitSettings* settings) {
  webkit_settings_set_enable_media_stream(settings, TRUE);
  // Voice samples are recorded in the page; some builds keep the recorder behind a feature flag.
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (std::strcmp(webkit_feature_get_identifier(feature), "MediaRecorderEnabled") == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  // Tests record from WebKit's generated microphone instead of a real one.
  if (g_getenv("WISPS_MOCK_CAPTURE_DEVICES")) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
  // The microphone (and the list of devices) only for the app's own pages, and never the camera.
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer self) -> gboolean {
                     auto* w = static_cast<AppWindow*>(self);
                     bool allow = false;
                     if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
                       auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
                       allow = webkit_user_media_permission_is_for_audio_device(media) &&
                               !webkit_user_media_permission_is_for_video_device(media) &&
                               !webkit_user_media_permission_is_for_display_device(media) && w->on_own_origin();
                     } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
                       allow = w->on_own_origin();
                     } else {
                       return FALSE;  // everything else keeps WebKit's default answer
                     }
                     if (allow) {
                       webkit_permission_request_allow(request);
                     } else {
                       webkit_permission_request_deny(request);
                     }
                     return TRUE;
                   }),
                   this);
}

namespace {

// A self-test cannot click a native dialog: with WISPS_SELF_TEST and WISPS_SELF_TEST_DIALOG_ANSWERS
// ("ok", "cancel" or "ok:<typed text>", separated by "|") set, each script dialog is shown and
// then answered with the next entry, as a click would answer it (none left: cancelled).
struct SelfTestAnswer {
  bool ok = false;
  std::optional<std::string> typed;
};

std::optional<SelfTestAnswer> self_test_dialog_answer() {
  const char* answers = g_getenv("WISPS_SELF_TEST_DIALOG_ANSWERS");
  if (!g_getenv("WISPS_SELF_TEST") || !answers) return std::nullopt;
  static std::size_t next = 0;
  g_auto(GStrv) parts = g_strsplit(answers, "|", -1);
  const std::string answer = next < g_strv_length(parts) ? parts[next] : "cancel";
  ++next;
  if (answer.rfind("ok:", 0) == 0) return SelfTestAnswer{true, answer.substr(3)};
  return SelfTestAnswer{answer == "ok", std::nullopt};
}

const char* dialog_kind(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return "prompt";
    default: return "other";
  }
}

}  // namespace

bool AppWindow::show_script_dialog(WebKitScriptDialog* script) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return false;
  GtkWindow* parent = native_->gtk();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", webkit_script_dialog_get_message(script));
  // WebKit's own dialog is titled with the page's address; ours carries the app's name.
  const char* title = gtk_window_get_title(parent);
  gtk_window_set_title(GTK_WINDOW(dialog), title && *title ? title : "Wisps");
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
    gtk_widget_show(entry);
  }
  // The page waits until the dialog is closed; the main loop keeps running meanwhile.
  using DialogRef = Owned<WebKitScriptDialog, webkit_script_dialog_unref>;
  struct Pending {
    DialogRef script;
    GtkWidget* entry;
    bool answered = false;
    void answer(bool ok) {
      if (answered) return;
      answered = true;
      const WebKitScriptDialogType t = webkit_script_dialog_get_dialog_type(script.get());
      if (t == WEBKIT_SCRIPT_DIALOG_CONFIRM) webkit_script_dialog_confirm_set_confirmed(script.get(), ok);
      if (t == WEBKIT_SCRIPT_DIALOG_PROMPT && ok)
        webkit_script_dialog_prompt_set_text(script.get(), gtk_entry_get_text(GTK_ENTRY(entry)));
      webkit_script_dialog_close(script.get());
    }
  };
  auto* pending = new Pending{DialogRef(webkit_script_dialog_ref(script)), entry};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     static_cast<Pending*>(p)->answer(response == GTK_RESPONSE_OK);
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) { static_cast<Pending*>(p)->answer(false); }),
                        pending,
                        +[](gpointer p, GClosure*) { delete static_cast<Pending*>(p); },
                        GConnectFlags(0));
  gtk_widget_show(dialog);
  if (auto answer = self_test_dialog_answer()) {
    std::fprintf(stderr, "[SELF-TEST] script dialog \"%s\" %s: %s\n", gtk_window_get_title(GTK_WINDOW(dialog)),
                 dialog_kind(type), webkit_script_dialog_get_message(script));
    if (entry && answer->typed) gtk_entry_set_text(GTK_ENTRY(entry), answer->typed->c_str());
    // From the main loop, after the page's call has been handed to this dialog, as a click comes.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                    answer->ok ? +[](gpointer d) -> gboolean {
                      gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
                      return G_SOURCE_REMOVE;
                    }
                               : +[](gpointer d) -> gboolean {
                                   gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
                                   return G_SOURCE_REMOVE;
                                 },
                    g_object_ref(dialog), g_object_unref);
  }
  return true;
}

AppWindow::~AppWindow() {
  g_signal_handlers_disconnect_by_data(native_->gtk(), this);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
  native_->on_first_paint(nullptr);
}

bool AppWindow::on_own_origin() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  const std::string prefix = std::string(kAppOrigin) + "/";
  return uri && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
}

bool AppWindow::has_listener(const std::string& event) const {
  auto it = listeners_.lower_bound({event, LONG_MIN});
  return it != listeners_.end() && it->first == event;
}

void AppWindow::send_event(const std::string& event, const std::string& payload_json) {
  if (payload_json.size() > kMaxPageTextBytes) {
    // Same bound as an answer: the page's engine is not handed tens of megabytes.
    std::fprintf(stderr, "[SHELL] event %s dropped: %zu bytes is more than a page is handed\n", event.c_str(),
                 payload_json.size());
    return;
  }
  // Before the bridge script has run the page keeps events in __WISPS_EARLY__; it drains them.
  std::string js = "(function(n,p){var b=window.__WISPS_IPC__;if(b)b.__dispatch(n,p);"
                   "else(window.__WISPS_EARLY__=window.__WISPS_EARLY__||[]).push([n,p]);})(" +
                   nlohmann::json(event).dump() + "," + payload_json + ");";
  queued_.push_back(std::move(js));
  if (document_ready_) flush_events();
}

void AppWindow::flush_events() {
  while (view_ && !queued_.empty()) {
    webkit_web_view_evaluate_javascript(view_, queued_.front().c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    queued_.pop_front();
  }
}

void AppWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<AppWindow*>(self);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      w->document_ready_ = false;
      w->listeners_.clear();
      break;
    case WEBKIT_LOAD_COMMITTED:
      w->document_ready_ = true;
      w->flush_events();
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!w->view_) break;  // the window went away while the page finished loading
      if (w->events_.on_page_loaded) w->events_.on_page_loaded(*w);
      if (w->paint_ticks_ == 0 && (w->native_->has_cover() || !w->native_->painted())) {
        // Two frame-clock ticks after the load: the first composes, the second follows its paint.
        w->paint_ticks_ = 1;
        gtk_widget_add_tick_callback(
            GTK_WIDGET(w->view_),
            +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
              auto* win = static_cast<AppWindow*>(data);
              if (++win->paint_ticks_ < 3) return G_SOURCE_CONTINUE;
              win->native_->page_painted();
              return G_SOURCE_REMOVE;
            },
            w, nullptr);
      }
      break;
    default:
      break;
  }
}

}  // namespace wisps::shell

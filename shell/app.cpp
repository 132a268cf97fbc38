#include "shell/app.hpp"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "commands/voice/audio_player.hpp"
#include "records/codec.hpp"
#include "shell/app_commands.hpp"
#include "shell/base_dirs.hpp"
#include "shell/builtin_ops.hpp"
#include "shell/idle_memory.hpp"
#include "shell/main_thread.hpp"
#include "shell/owned.hpp"
#include "shell/page_text.hpp"
#include "shell/self_test.hpp"
#include "shell/setup_steps.hpp"
#include "shell/startup_timing.hpp"

namespace wisps::shell {

namespace {

constexpr guint kSplashDelayMs = 1500;
// If the splash never reports a paint (a broken display) or the main page has not loaded by the
// hand-over, the main window shows anyway this long after it was due.
constexpr guint kHandOverGraceMs = 5000;
// How long a request to quit counts as not yet answered by the page.
constexpr auto kExitAnswerTime = std::chrono::seconds(10);

std::string load_bridge_script() {
  g_autoptr(GBytes) bytes =
      g_resources_lookup_data("/org/wisps/shell/page_bridge.js", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) g_error("the page bridge script is missing from the executable");
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

struct Reply {
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
  Owned<JSCContext> js;

  Reply(WebKitScriptMessageReply* r, JSCContext* c) : reply(webkit_script_message_reply_ref(r)), js(add_ref(c)) {}

  void send(commands::Answer a) const {
    if (a.ok) {
      g_autoptr(JSCValue) value = page_string(js.get(), std::move(a.json));
      webkit_script_message_reply_return_value(reply.get(), value);
    } else {
      webkit_script_message_reply_return_error_message(reply.get(), a.error.c_str());
    }
  }
};

}  // namespace

namespace {

// Development mode and the self-tests point the page's outside services at local stand-ins on the
// loopback interface; only then does the page's policy admit them.
std::string page_policy(const config::AppConfig& c) {
  if (development_mode() || g_getenv("WISPS_SELF_TEST")) return config::policy_with_loopback(c.csp);
  return c.csp;
}

config::PathScope plugin_scope(const config::AppConfig& c, const char* plugin, const config::BaseDirs& dirs) {
  const config::ScopeList* s = c.permissions.plugin_scope(plugin);
  if (!s) return config::PathScope({}, {}, dirs);
  return config::PathScope(config::PathScope::paths_of(s->allow), config::PathScope::paths_of(s->deny), dirs);
}

bridge::BackendSettings backend_settings() {
  bridge::BackendSettings settings;
  // Answers finish their calls on the main loop, where the page's calls start.
  settings.context = g_main_context_default();
  settings.ready_timeout = SelfTest::backend_ready_wait(settings.ready_timeout);
  return settings;
}

}  // namespace

ShellApp::ShellApp(config::AppConfig config, std::unique_ptr<NativeWindow> splash)
    : config_(std::move(config)),
      base_dirs_(system_base_dirs(config_)),
      fs_scope_(plugin_scope(config_, "fs", base_dirs_)),
      asset_scope_(config_.asset_scope.allow, config_.asset_scope.deny, base_dirs_),
      assets_(page_policy(config_)),
      local_files_(asset_scope_),
      backend_(backend_settings()),
      made_splash_(std::move(splash)) {
  startup_milestone("shell created");
  bridge_script_ = load_bridge_script();
  if (development_mode()) bridge_script_ += dev_chain_settings_script();
  if (development_mode()) bridge_script_ += dev_network_settings_script();
  if (development_mode()) bridge_script_ += dev_test_wallet_script();
  const SelfTest::Exit exit = [this](int status) { end_process(status); };
  if (auto prelude = SelfTest::prelude(exit)) bridge_script_ += *prelude;
  add_builtin_ops(registry_);
  register_app_commands(registry_);
  if (BenchHooks::wanted()) {
    bench_hooks_ = std::make_unique<BenchHooks>(backend_);
    // Benchmarks send payloads of every size through the whole invoke path and back.
    registry_.add({"bench_echo", commands::Mode::main_thread, commands::Repeatable::yes,
                   [](const commands::Call& call) { return commands::Output(call.args().at("payload")); }});
  }
  self_test_ = SelfTest::from_environment(exit);
}

ShellApp::~ShellApp() {
  windows_.clear();
}

int ShellApp::run() {
  for (int sig : {SIGINT, SIGTERM}) {
    g_unix_signal_add(sig, +[](gpointer self) -> gboolean {
      static_cast<ShellApp*>(self)->request_exit();
      return G_SOURCE_CONTINUE;
    }, this);
  }

  create_windows();
  context_.reset(webkit_web_context_new());
  // One local page per window, never navigated: caches for browsing only cost memory.
  webkit_web_context_set_cache_model(context_.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  assets_.attach(context_.get());
  local_files_.attach(context_.get());
  // The main page first: it must be ready when the splash goes. The splash already shows its
  // look natively, so its page (a web process of its own) waits until the main page has loaded.
  for (const auto& cfg : config_.windows)
    if (AppWindow* w = window(cfg.label); w && cfg.label != "splashscreen") w->load_page(context_.get(), bridge_script_);
  setup();
  gtk_main();
  started_.stop_all();
  commands::voice::native_player().stop_all();
  return exit_code_;
}

void ShellApp::end_process(int status) {
  started_.stop_all();
  commands::voice::native_player().stop_all();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}

WindowEvents ShellApp::window_events() {
  WindowEvents events;
  events.on_message = [this](AppWindow& w, std::string_view m, WebKitScriptMessageReply* r, JSCContext* js) {
    on_message(w, m, r, js);
  };
  events.on_page_loaded = [this](AppWindow& w) {
    if (w.label() != "main") return;
    startup_milestone("main page loaded");
    release_start_up_heap();
    if (!main_loaded_) {
      main_loaded_ = true;
      if (AppWindow* splash = window("splashscreen")) splash->load_page(context_.get(), bridge_script_);
      start_dev_stand_ins();
      hand_over_when_ready();
    }
    if (handed_over_ && self_test_) self_test_->start(w.view());
  };
  events.on_first_paint = [this](AppWindow& w) {
    if (w.label() != "splashscreen") return;
    splash_painted_ = true;
    hand_over_when_ready();
  };
  events.on_close_request = [](AppWindow& w) {
    // While the page listens for close requests it decides; the window stays until it does.
    if (w.label() != "main" || !w.has_listener(kCloseRequestedEvent)) return false;
    w.send_event(kCloseRequestedEvent, "null");
    return true;
  };
  events.on_destroyed = [this](AppWindow& w) { on_window_destroyed(w); };
  events.on_page_ended = [this](AppWindow& w) {
    // A request to quit that the page had no time to answer went with it (a Ctrl+C in a terminal
    // reaches the web process too): the app ends rather than wait for an answer that never comes.
    const bool unanswered = exit_requested_at_ && std::chrono::steady_clock::now() - *exit_requested_at_ < kExitAnswerTime;
    if (w.label() != "main" || !unanswered) return true;
    gtk_main_quit();
    return false;
  };
  events.on_content = [this](AppWindow& w, WebKitUserContentManager* content) {
    // Messages come only while the window and its view exist.
    if (bench_hooks_) bench_hooks_->attach(content, [&w] { return w.on_own_origin(); });
  };
  return events;
}

AppWindow* ShellApp::open_window(const config::WindowConfig& cfg) {
  if (windows_.count(cfg.label) || !context_) return nullptr;
  auto made = std::make_unique<AppWindow>(cfg, window_events());
  AppWindow* w = made.get();
  windows_[cfg.label] = std::move(made);
  w->load_page(context_.get(), bridge_script_);
  return w;
}

void ShellApp::create_windows() {
  const WindowEvents events = window_events();
  for (const auto& cfg : config_.windows) {
    if (!cfg.create) continue;
    if (cfg.label == "splashscreen" && made_splash_) {
      // Painted by the launcher already (or still about to): the page takes over once it has painted.
      splash_painted_ = made_splash_->painted();
      windows_[cfg.label] = std::make_unique<AppWindow>(cfg, events, std::move(made_splash_));
      continue;
    }
    windows_[cfg.label] = std::make_unique<AppWindow>(cfg, events);
  }
}

void ShellApp::setup() {
  cleanup_update_leftovers();
  auto_start_ollama(started_);
  if (development_mode()) {
    // Before the backend's thread starts: these name the stand-ins' addresses in the environment.
    name_dev_chain_peers_for_backend();
    name_dev_hub_for_backend();
    name_dev_ipfs_for_backend();
    dev_update_server_wanted_ = name_dev_update_server();
  }
  backend_.launch(this);
  if (!window("splashscreen") || !window("main")) g_error("the configured windows splashscreen and main must exist");

  g_timeout_add(kSplashDelayMs, +[](gpointer self) -> gboolean {
    auto* app = static_cast<ShellApp*>(self);
    app->hand_over_due_ = true;
    app->hand_over_when_ready();
    g_timeout_add(kHandOverGraceMs, +[](gpointer s) -> gboolean {
      static_cast<ShellApp*>(s)->hand_over_from_splash();
      return G_SOURCE_REMOVE;
    }, app);
    return G_SOURCE_REMOVE;
  }, this);
}

void ShellApp::start_dev_stand_ins() {
  // Five interpreters starting at once took the processor from the main page's web process and
  // held the sign-in screen back by seconds; nothing before it needs them.
  if (!development_mode() || dev_stand_ins_started_) return;
  dev_stand_ins_started_ = true;
  if (dev_update_server_wanted_) start_dev_update_server(started_);
  start_dev_tts_server(started_);
  start_dev_chain_peers(started_);
  start_dev_hub(started_);
  start_dev_ipfs(started_);
}

void ShellApp::hand_over_when_ready() {
  // The main window appears with its page on it: an empty window would show until it loads.
  if (hand_over_due_ && splash_painted_ && main_loaded_) hand_over_from_splash();
}

void ShellApp::hand_over_from_splash() {
  if (handed_over_) return;
  handed_over_ = true;
  AppWindow* main = window("main");
  if (!main) {
    std::fputs("[SHELL] the main window is gone; the splash stays\n", stderr);
    return;
  }
  start_dev_stand_ins();  // at the latest now, should the main page be slow
  main->show();
  startup_milestone("main window shown");
  if (AppWindow* splash = window("splashscreen")) splash->close();
  if (self_test_ && main->view() && !webkit_web_view_is_loading(main->view())) self_test_->start(main->view());
}

AppWindow* ShellApp::window(const std::string& label) const {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

void ShellApp::emit(std::string_view event, const nlohmann::json& payload) {
  auto text = std::make_shared<std::string>(payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  // On the main thread at once: the backend's stream lines are read there, and a call's events
  // must reach the page before its answer, which is given there at once too.
  auto send = [this, name = std::string(event), text] {
    for (auto& [label, w] : windows_) w->send_event(name, *text);
  };
  if (on_main_thread()) {
    send();
  } else {
    run_on_main(std::move(send));
  }
}

void ShellApp::emit_to(const std::string& label, std::string_view event, const nlohmann::json& payload) {
  auto text = payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  run_on_main([this, label, name = std::string(event), text] {
    if (AppWindow* w = window(label)) w->send_event(name, text);
  });
}

std::vector<std::string> ShellApp::window_labels() const {
  std::vector<std::string> out;
  for (const auto& [label, w] : windows_) out.push_back(label);
  return out;
}

void ShellApp::request_exit(int code) {
  if (code == kRestartExitCode) {
    if (restarting_) return;
    restarting_ = true;
    exit_code_ = code;
    // Closing "main" stops the backend; the last window gone ends the loop.
    std::vector<AppWindow*> open;
    for (auto& [label, w] : windows_) open.push_back(w.get());
    if (open.empty()) gtk_main_quit();
    for (AppWindow* w : open) w->close();
    return;
  }
  if (window("main")) {
    exit_requested_at_ = std::chrono::steady_clock::now();
    emit(kExitRequestedEvent, nullptr);
    return;
  }
  gtk_main_quit();
}

void ShellApp::on_message(AppWindow& w, std::string_view message, WebKitScriptMessageReply* reply, JSCContext* js) {
  auto answer = std::make_shared<Reply>(reply, js);
  // The strict reader bounds the nesting depth: a page cannot exhaust the stack with [[[[...
  auto read = records::read_value_text(message);
  if (!read || !read->is_object() || !read->contains("cmd") || !(*read)["cmd"].is_string()) {
    answer->send({false, {}, "Invalid command message"});
    return;
  }
  nlohmann::json& parsed = read.value();
  std::string name = std::move(parsed["cmd"].get_ref<std::string&>());
  nlohmann::json args =
      parsed.contains("args") && !parsed["args"].is_null() ? std::move(parsed["args"]) : nlohmann::json::object();

  // Only the app's own pages get here (the window refuses others before dispatch).
  dispatcher_.dispatch({this, &w, w.label(), config::CallOrigin::local_page(), services()}, std::move(name), std::move(args),
                       [answer = std::move(answer)](commands::Answer a) { answer->send(std::move(a)); });
}

void ShellApp::on_window_destroyed(AppWindow& w) {
  const std::string label = w.label();
  if (label == "main") {
    backend_.stop_sidecar();
    started_.stop_all();
    commands::voice::native_player().stop_all();
    if (development_mode()) stop_dev_tts_servers();
  }
  // The window object is still inside its own signal handler; let it go afterwards.
  run_on_main([this, label] {
    windows_.erase(label);
    if (windows_.empty()) request_exit();
  });
}

}  // namespace wisps::shell

// The launcher: GTK only. It paints the splash natively, then loads the app module (WebKit and
// everything else) and hands the splash over to it. Binding WebKit's libraries at exec would hold
// the splash back by about half the time a bare window needs to show.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/app_config.hpp"
#include "shell/app_loader.hpp"
#include "shell/app_module.hpp"
#include "shell/splash_art.hpp"
#include "shell/window_icon.hpp"
#include "shell/startup_timing.hpp"

namespace {

using namespace wisps::shell;

// How long the launcher waits for the splash's first frame before loading the module, which
// takes the main thread for a while (a display that never draws must not stall start-up).
constexpr guint kSplashFirstFrameWaitMs = 300;

std::string banner_png() {
  g_autoptr(GBytes) bytes =
      g_resources_lookup_data("/org/wisps/ui/wisps_banner.png", G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return std::string(data, size);
}

const wisps::config::WindowConfig* splash_config(const wisps::config::AppConfig& config) {
  const auto cfg = std::find_if(config.windows.begin(), config.windows.end(),
                                [](const auto& w) { return w.label == "splashscreen" && w.create; });
  return cfg == config.windows.end() ? nullptr : &*cfg;
}

// The splash's art, drawn at the window's size on a thread of its own while the toolkit starts.
std::future<std::shared_ptr<SplashArt>> prepare_splash_art(const wisps::config::WindowConfig& cfg) {
  return std::async(std::launch::async, [width = static_cast<int>(cfg.width), height = static_cast<int>(cfg.height)] {
    auto art = std::make_shared<SplashArt>(banner_png());
    art->prepare(width, height);
    return art;
  });
}

// The splash window, drawn natively (the page, same look, takes over once painted), once its
// first frame is out or the wait is over.
std::unique_ptr<NativeWindow> show_splash(const wisps::config::WindowConfig& cfg, std::shared_ptr<SplashArt> art) {
  WindowLook look;
  look.background = kSplashBackground;
  // Timed as the bare-window floor of the benchmarks is: when the first frame is drawn.
  look.first_frame = [art = std::move(art), drawn = false](cairo_t* cr, int width, int height, double fade) mutable {
    art->paint(cr, width, height, fade);
    if (!std::exchange(drawn, true)) startup_milestone("splash painted");
  };
  look.animation = kBannerFadeIn;
  auto splash = std::make_unique<NativeWindow>(cfg, std::move(look));
  if (!splash->is_visible()) return splash;

  bool shown = false;
  bool waited_out = false;
  splash->on_first_paint([&shown] { shown = true; });
  const guint timer = g_timeout_add(kSplashFirstFrameWaitMs, +[](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &waited_out);
  while (!shown && !waited_out) g_main_context_iteration(nullptr, TRUE);
  if (!waited_out) g_source_remove(timer);
  splash->on_first_paint(nullptr);  // the app reports a later first paint itself
  return splash;
}

// Starts the app again from its executable, with the same arguments, and returns this
// process's exit status. The path was taken at start-up, before an update could replace the file.
int relaunch(const std::string& exe, char** argv) {
  std::vector<char*> args;
  args.push_back(const_cast<char*>(exe.c_str()));
  for (char** a = argv + 1; *a; ++a) args.push_back(*a);
  args.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "[SHELL] restart failed: %s\n", error ? error->message : "unknown error");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_autofree gchar* exe_link = g_file_read_link("/proc/self/exe", nullptr);
  const std::string exe = exe_link ? exe_link : "";
  Launch launch{wisps::config::build_app_config_on_context_thread(), nullptr};
  const wisps::config::WindowConfig* splash = splash_config(launch.config);
  std::future<std::shared_ptr<SplashArt>> art;
  if (splash) art = prepare_splash_art(*splash);
  gtk_init(&argc, &argv);
  wisps::shell::use_default_window_icon();
  if (splash) launch.splash = show_splash(*splash, art.get());

  std::string error;
  const AppEntry app_main = load_app_module(error);
  if (!app_main) {
    std::fprintf(stderr, "[SHELL] the app could not be loaded: %s\n", error.c_str());
    return 1;
  }
  int code = app_main(launch);
  if (code == kRestartExitCode) code = relaunch(exe, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);
}

#include "shell/self_test.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/owned.hpp"

namespace wisps::shell {

// A script file of the self-test; a test that cannot read its own script fails at once.
std::string SelfTest::read_script(const char* file, const Exit& exit) {
  g_autofree gchar* text = nullptr;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(file, &text, nullptr, &error)) {
    std::fprintf(stderr, "[SELF-TEST] cannot read %s: %s\n", file, error->message);
    finish(exit, 1);
  }
  return text;
}

std::unique_ptr<SelfTest> SelfTest::from_environment(Exit exit) {
  const char* file = g_getenv("WISPS_SELF_TEST");
  if (!file || !*file) return nullptr;
  std::string script = read_script(file, exit);
  const char* snapshot = g_getenv("WISPS_SELF_TEST_SNAPSHOT");
  std::unique_ptr<SelfTest> test(new SelfTest(std::move(script), snapshot ? snapshot : "", std::move(exit)));

  const char* timeout_text = g_getenv("WISPS_SELF_TEST_TIMEOUT");
  if (timeout_text && *timeout_text) {
    const auto seconds = std::strtoul(timeout_text, nullptr, 10);
    if (seconds > 0 && seconds <= 24 * 3600) test->timeout_s_ = static_cast<guint>(seconds);
  }
  // A loaded machine slows the start (backend, web processes) as much as the script: the script's
  // own budget starts with the script, and the page gets a budget of its own to load.
  test->arm_watchdog(+[](gpointer self) -> gboolean {
    static_cast<SelfTest*>(self)->time_out("the main page to load");
    return G_SOURCE_REMOVE;
  });
  return test;
}

std::chrono::milliseconds SelfTest::backend_ready_wait(std::chrono::milliseconds usual) {
  const char* file = g_getenv("WISPS_SELF_TEST");
  return file && *file ? std::max(usual, std::chrono::milliseconds(std::chrono::minutes(2))) : usual;
}

void SelfTest::arm_watchdog(GSourceFunc fired) {
  if (watchdog_) g_source_remove(watchdog_);
  watchdog_ = g_timeout_add_seconds(timeout_s_, fired, this);
}

void SelfTest::time_out(const char* waiting_for) {
  watchdog_ = 0;
  std::fprintf(stderr, "[SELF-TEST] timed out after %u s waiting for %s\n", timeout_s_, waiting_for);
  if (!view_) finish(3);
  // What was on screen: the page's visible text, unless its web process no longer answers.
  g_timeout_add_seconds(10, +[](gpointer self) -> gboolean {
    std::fputs("[SELF-TEST] the page did not say what it shows\n", stderr);
    static_cast<SelfTest*>(self)->finish(3);
  }, this);
  webkit_web_view_evaluate_javascript(
      view_, "document.body ? document.body.innerText.replace(/\\s+/g, ' ').trim().slice(0, 800) : ''", -1,
      nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        g_autoptr(JSCValue) value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        g_autofree char* text = value && jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
        std::fprintf(stderr, "[SELF-TEST] page shows: %s\n", text ? text : "(nothing readable)");
        static_cast<SelfTest*>(self)->finish(3);
      },
      this);
}

std::optional<std::string> SelfTest::prelude(const Exit& exit) {
  const char* file = g_getenv("WISPS_SELF_TEST_PRELUDE");
  if (!file || !*file || !g_getenv("WISPS_SELF_TEST")) return std::nullopt;
  return "\n;" + read_script(file, exit);
}

SelfTest::SelfTest(std::string script, std::string snapshot_path, Exit exit)
    : script_(std::move(script)), snapshot_path_(std::move(snapshot_path)), exit_(std::move(exit)) {}

SelfTest::~SelfTest() {
  if (watchdog_) g_source_remove(watchdog_);
}

void SelfTest::finish(const Exit& exit, int status) {
  exit(status);
  std::_Exit(status);  // not reached: the app's exit ends the process
}

void SelfTest::start(WebKitWebView* view) {
  if (started_) return;
  started_ = true;
  view_ = view;
  arm_watchdog(+[](gpointer self) -> gboolean {
    static_cast<SelfTest*>(self)->time_out("the script to end");
    return G_SOURCE_REMOVE;
  });
  // WISPS_SELF_TEST_WINDOW_SIZE ("<width>x<height>") runs the script in a window of that size, to
  // look at the screens of a small window.
  if (const char* size = g_getenv("WISPS_SELF_TEST_WINDOW_SIZE")) {
    int width = 0, height = 0;
    if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
      gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), width, height);
  }
  std::fputs("[SELF-TEST] running\n", stderr);
  webkit_web_view_call_async_javascript_function(
      view, script_.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer self) {
        auto* test = static_cast<SelfTest*>(self);
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::fprintf(stderr, "[SELF-TEST] failed: %s\n", error ? error->message : "unknown error");
          // WebKit drops the call when the script's promise is collected unsettled: say how to keep it.
          if (error && std::strstr(error->message, "no longer reachable"))
            std::fputs("[SELF-TEST] the script waited on a promise nothing refers to; wait through a timer "
                       "(helpers.js untilTheEnd) instead\n", stderr);
          test->finish(1);
        }
        // A script may hand back a result (benchmarks do); it goes to stdout as one JSON line.
        if (!jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
          g_autofree char* json = jsc_value_to_json(value, 0);
          if (json) std::printf("[SELF-TEST] result: %s\n", json);
        }
        if (test->snapshot_path_.empty()) test->finish(0);
        webkit_web_view_get_snapshot(
            WEBKIT_WEB_VIEW(source), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* view, GAsyncResult* res, gpointer self) {
              auto* test = static_cast<SelfTest*>(self);
              g_autoptr(GError) err = nullptr;
              const Owned<cairo_surface_t, cairo_surface_destroy> surface(
                  webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, &err));
              if (!surface) {
                std::fprintf(stderr, "[SELF-TEST] snapshot failed: %s\n", err ? err->message : "unknown error");
                test->finish(1);
              }
              const auto status = cairo_surface_write_to_png(surface.get(), test->snapshot_path_.c_str());
              if (status != CAIRO_STATUS_SUCCESS) {
                std::fprintf(stderr, "[SELF-TEST] cannot write %s\n", test->snapshot_path_.c_str());
                test->finish(1);
              }
              std::fprintf(stderr, "[SELF-TEST] snapshot written to %s\n", test->snapshot_path_.c_str());
              test->finish(0);
            },
            self);
      },
      this);
}

}  // namespace wisps::shell

/*
 * Assembles the compiled-in configuration and returns it by value. build_app_config fills one
 * AppConfig step by step, parsing the version and checking the development address on the way, and
 * throws when either is malformed. build_app_config_on_context_thread runs it on a separate
 * thread, waits for the end, and turns a throw into a message and a process exit.
 * policy_with_loopback edits a finished policy text and relies on the "; " separators that
 * join_policy puts between directives.
 */
#include "config/app_config.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <stdexcept>

namespace wisps::config {

namespace {

constexpr const char* kVersion = "0.9.5";
constexpr const char* kIdentifier = "org.wisps.desktop";
constexpr const char* kAssetHost = "asset.localhost";
constexpr const char* kDevUrl = "http://localhost:1420/";

// Directives keep the order given, with "; " between them and none at either end: "font-src" with
// "'self'" and "data:" alone gives "font-src 'self' data:".
std::string join_policy(const std::vector<std::pair<std::string, std::vector<std::string>>>& dirs) {
  std::string out;
  for (const auto& [name, sources] : dirs) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& s : sources) out += " " + s;
  }
  return out;
}

}  // namespace

// Sources are appended to a directive that is already there; a policy without it stays as it is.
// In "default-src 'self'; img-src 'self'" the search for "; img-src " hits 18, the directive
// starts at 20, and the new source goes in at the end of the text.
std::string policy_with_loopback(const std::string& csp) {
  std::string out = csp;
  const auto add = [&out](const std::string& directive, const std::string& sources) {
    std::size_t at = out.rfind(directive + " ", 0) == 0 ? 0 : out.find("; " + directive + " ");
    if (at == std::string::npos) return;
    // Steps over the "; " so that the next search finds the end of this directive; otherwise it
    // would stop at the separator in front and extend the previous directive.
    if (at != 0) at += 2;
    const std::size_t end = std::min(out.find(';', at), out.size());
    out.insert(end, " " + sources);
  };
  add("connect-src", "ws://127.0.0.1:* http://127.0.0.1:*");
  add("img-src", "http://127.0.0.1:*");  // wisps' icons from the local IPFS stand-in
  return out;
}

// The whole text has to match, and numbers take no leading zeros: "0.9.5" gives 0, 9 and 5 with
// `pre` and `build` empty, while "0.9" and "0.09.5" throw.
SemVer parse_semver(const std::string& text) {
  static const std::regex re(
      R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?$)");
  std::smatch m;
  if (!std::regex_match(text, m, re)) throw std::invalid_argument("not a semantic version: " + text);
  return SemVer{std::stoull(m[1]), std::stoull(m[2]), std::stoull(m[3]), m[4], m[5]};
}

// The pointer leads into `windows`, so it holds only while this config lives and the vector is not
// changed. Null means that no window has the label.
const WindowConfig* AppConfig::window(const std::string& label) const {
  for (const auto& w : windows)
    if (w.label == label) return &w;
  return nullptr;
}

AppConfig build_app_config() {
  AppConfig c;
  c.product_name = "Wisps";
  c.version = kVersion;
  c.package_version = parse_semver(c.version);
  c.identifier = kIdentifier;

  WindowConfig splash;
  splash.label = "splashscreen";
  splash.url = "/splashscreen.html";
  splash.title = "Wisps";
  splash.width = 700;
  splash.height = 520;
  splash.center = true;
  splash.resizable = false;
  splash.decorations = false;
  splash.always_on_top = true;
  splash.skip_taskbar = true;
  splash.visible = true;

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Wisps";
  main.width = 1400;
  main.height = 900;
  // Created hidden while the splash screen is visible, so showing this window is a separate, later
  // step.
  main.visible = false;
  main.maximized = true;
  c.windows = {splash, main};

  // Has to be set before the policy below, which names this origin as a source for images and
  // media.
  c.asset_protocol_origin = std::string("http://") + kAssetHost;
  c.csp = join_policy({
      {"default-src", {"'self'"}},
      // WebAssembly only (no eval): the transaction library's hashing and signing are compiled modules.
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "asset:", c.asset_protocol_origin, "https:"}},
      {"media-src", {"'self'", "data:", "blob:", "asset:", c.asset_protocol_origin}},
      {"connect-src", {"'self'", "https:", "wss:"}},
      {"font-src", {"'self'", "data:"}},
  });

  // Pages load local files only from the app's own folders, the avatar folder and what the user
  // picked in a dialog; a catch-all would let any page read every file of the user. Of the
  // backend's data only pictures and the speech it writes (voice previews play in the page): its
  // databases hold password hashes.
  c.asset_scope.allow = {"$APPDATA/**",     "$RESOURCE/**",    "$DATA/**/*.png",  "$DATA/**/*.jpg",
                         "$DATA/**/*.jpeg", "$DATA/**/*.gif",  "$DATA/**/*.webp", "$DATA/audio/*.wav",
                         "$DATA/audio/*.mp3", "$AVATARS/**"};
  // In a PathScope a deny match outranks every allow, picked folders included: with /home/u/.ssh
  // itself picked, /home/u/.ssh/id is still refused.
  c.asset_scope.deny = {"$HOME/.ssh/**", "$HOME/.gnupg/**"};

  c.updater.endpoints = {
      "https://releases.wisps.invalid/wisps-desktop/releases/latest/download/latest.json",
      "https://wisps.invalid/releases/latest.json",
  };
  c.updater.pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDZGNEMzQjJBMTkwODE3MjYKUldRbUZ3Z1pLanRNYnhOdmZ3"
      "MkpqZHJuSnIwUUV1MHRFaHpCc1lNNTk5QVBWbldyTzJuS1pmU28K";
  c.shell_open = true;

  c.dev_url = kDevUrl;
  static const std::regex url_re(R"(^https?://[^/\s:]+(:\d+)?(/.*)?$)");
  if (!std::regex_match(c.dev_url, url_re)) throw std::invalid_argument("development server address does not parse");
  c.frontend_dist = "../dist";
  c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
  c.external_bin = "binaries/wisps-backend";
  c.permissions = PermissionChecker(build_permission_table());
  return c;
}

namespace {

// Lives on the starting thread's stack. The new thread writes it and the starter reads it only
// after the join, so it needs no lock. An empty `result` means failure, with the reason in
// `error`.
struct ContextJob {
  std::optional<AppConfig> result;
  std::string error;
};

// Catches everything, since an exception that leaves a thread's start function ends the process
// before the starter can report the reason.
void* context_thread_main(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "app-context");
  try {
    job->result = build_app_config();
  } catch (const std::exception& e) {
    job->error = e.what();
  } catch (...) {
    job->error = "unknown error";
  }
  return nullptr;
}

}  // namespace

AppConfig build_app_config_on_context_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, context_thread_main, &job);
  // The attributes are only read during creation, so they can go at once, whether or not the
  // thread was started.
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  // `job` is a local that the thread writes to, so nothing may return from here before the join.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fprintf(stderr, "the generated application context panicked during creation: %s\n", job.error.c_str());
    // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
    // pushed out first.
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.result);
}

}  // namespace wisps::config

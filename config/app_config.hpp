#pragma once
// The application's built-in configuration: identity, windows, content security policy,
// local-file scope, plugin settings and the permission table. Compiled in; nothing is read from outside at run time.

#include <cstdint>
#include <string>
#include <vector>

#include "config/permissions.hpp"

namespace wisps::config {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]"; throws std::invalid_argument on anything else.
SemVer parse_semver(const std::string& text);

struct WindowConfig {
  std::string label, url, title;
  double width = 0, height = 0;
  bool center = false, resizable = true, decorations = true, always_on_top = false;
  bool skip_taskbar = false, visible = true, maximized = false, create = true;
  bool focus = true, closable = true, maximizable = true, minimizable = true;
  bool all_workspaces = false;
};

struct ScopeConfig {
  std::vector<std::string> allow, deny;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // tried in order
  std::string pubkey;                  // base64 minisign public-key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  SemVer package_version;
  std::string identifier;
  std::vector<WindowConfig> windows;  // creation order
  std::string csp;                    // the base policy, before per-page hashes and nonces
  std::string asset_protocol_origin;  // http origin of the local-file protocol
  ScopeConfig asset_scope;            // patterns over the folders of BaseDirs ("$APPDATA/**")
  PermissionChecker permissions;
  UpdaterSettings updater;
  bool shell_open = true;
  std::string dev_url;
  std::string frontend_dist;
  std::vector<std::string> icons;     // the packaging's icon files
  std::string external_bin;           // the backend program shipped beside the executable

  const WindowConfig* window(const std::string& label) const;
};

// `csp` with the loopback sources that development mode and the self-tests point the page's
// outside services at (local chain peers, hub, IPFS and update stand-ins), for its calls and for
// images (wisps' icons on the local IPFS gateway). A bundle's policy goes
// without them: it admits only the https: and wss: addresses its settings name.
std::string policy_with_loopback(const std::string& csp);

// Builds the configuration in one pass; throws when a compiled-in value does not parse.
AppConfig build_app_config();

// Runs build_app_config on a thread of its own with an 8 MiB stack and returns its result.
// Exits with status 101 (after one line on stderr) when the build throws.
AppConfig build_app_config_on_context_thread();

}  // namespace wisps::config

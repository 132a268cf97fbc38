#include "config/permissions.hpp"

#include <sstream>
#include <stdexcept>

namespace wisps::config {

namespace {

struct GrantRow {
  const char* plugin;
  const char* operations;  // space-separated
  bool visualizer;         // granted to "visualizer" as well as "main"
};

// The shell core's default set (both windows) first, then the plugins of the main window.
// "shell_version" is the shell's query of its own version.
constexpr GrantRow kGrants[] = {
    {"app", "bundle_type identifier name register_listener remove_listener version shell_version", true},
    {"event", "emit emit_to listen unlisten", true},
    {"image", "from_bytes from_path new rgba size", true},
    {"menu",
     "append create_default get insert is_checked is_enabled items new popup prepend remove remove_at "
     "set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu set_as_windows_menu_for_nsapp "
     "set_checked set_enabled set_icon set_text text",
     true},
    {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory", true},
    {"resources", "close", true},
    {"tray",
     "get_by_id new remove_by_id set_icon set_icon_as_template set_menu set_show_menu_on_left_click "
     "set_temp_dir_path set_title set_tooltip set_visible",
     true},
    {"webview", "get_all_webviews internal_toggle_devtools webview_position webview_size", true},
    {"window",
     "available_monitors current_monitor cursor_position get_all_windows inner_position inner_size "
     "internal_toggle_maximize is_always_on_top is_closable is_decorated is_enabled is_focused is_fullscreen "
     "is_maximizable is_maximized is_minimizable is_minimized is_resizable is_visible monitor_from_point "
     "outer_position outer_size primary_monitor scale_factor theme title",
     true},
    {"dialog", "ask confirm message open save", false},
    {"fs",
     "copy_file create exists fstat ftruncate lstat mkdir open read read_dir read_file read_text_file "
     "read_text_file_lines read_text_file_lines_next remove rename seek stat truncate unwatch watch write "
     "write_file write_text_file",
     false},
    {"opener", "open_url reveal_item_in_dir", false},
    {"shell", "open", false},
    {"updater", "check download download_and_install install", false},
    {"process", "restart", false},
};

GrantEntry local_grant(const char* window) {
  GrantEntry e;
  e.windows = {window};
  return e;
}

ScopeList path_scope(std::initializer_list<const char*> allow, std::initializer_list<const char*> deny) {
  ScopeList s;
  for (const char* p : allow) s.allow.push_back({{"path", p}});
  for (const char* p : deny) s.deny.push_back({{"path", p}});
  return s;
}

}  // namespace

std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

PermissionTable build_permission_table() {
  PermissionTable t;
  for (const auto& row : kGrants) {
    std::istringstream ops(row.operations);
    for (std::string op; ops >> op;) {
      auto& entries = t.allowed["plugin:" + std::string(row.plugin) + "|" + op];
      entries.push_back(local_grant("main"));
      if (row.visualizer) entries.push_back(local_grant("visualizer"));
    }
  }
  // A hidden file or folder is reached only by a pattern that spells its name, so "$HOME/**" does
  // not reach ~/.ssh; the deny list also keeps those and the shell's start-up files out of reach
  // of paths the user picks in a dialog, since a page may write wherever it may read.
  // The app's local data folder lies under a hidden folder here (~/.local/share), so it is named
  // on its own for the page's writes into it.
  t.plugin_scopes["fs"] = path_scope(
      {"$HOME", "$HOME/**", "$DOCUMENT", "$DOCUMENT/**", "$DOWNLOAD", "$DOWNLOAD/**", "$PICTURE", "$PICTURE/**",
       "$TEMP", "$TEMP/**", "$APPLOCALDATA", "$APPLOCALDATA/**"},
      {"$HOME/.ssh", "$HOME/.ssh/**", "$HOME/.gnupg", "$HOME/.gnupg/**", "$HOME/.bashrc", "$HOME/.profile",
       "$HOME/.bash_profile", "$HOME/.zshrc", "$HOME/.zprofile", "$HOME/.bash_login", "$HOME/.bash_logout",
       "$HOME/.config/fish/config.fish",
       // The backend's data (its databases hold password hashes) and the app's private temporary
       // folder (files handed to the backend) stay out of reach wherever they lie.
       "$DATA", "$DATA/**", "$APPTEMP", "$APPTEMP/**"});
  ScopeList opener;
  for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) opener.allow.push_back({{"url", url}});
  t.plugin_scopes["opener"] = std::move(opener);
  t.own_command_check = false;
  return t;
}

std::map<std::string, std::vector<PermissionChecker::CompiledEntry>, std::less<>> PermissionChecker::compile(
    const std::map<std::string, std::vector<GrantEntry>>& grants) {
  std::map<std::string, std::vector<CompiledEntry>, std::less<>> out;
  for (const auto& [key, entries] : grants) {
    auto& compiled = out[key];
    for (const auto& e : entries) {
      CompiledEntry c{e, {}, {}, std::nullopt};
      for (const auto& w : e.windows) c.windows.emplace_back(w, kLabelGlob);
      for (const auto& w : e.webviews) c.webviews.emplace_back(w, kLabelGlob);
      if (!e.local) c.remote_url.emplace(e.remote_url, kUrlGlob);
      compiled.push_back(std::move(c));
    }
  }
  return out;
}

PermissionChecker::PermissionChecker(PermissionTable table)
    : table_(std::move(table)), allowed_(compile(table_.allowed)), denied_(compile(table_.denied)) {}

bool PermissionChecker::admits(const CompiledEntry& e, std::string_view window, std::string_view webview,
                               const CallOrigin& origin) {
  if (e.entry.local != origin.local) return false;
  if (!origin.local && !(e.remote_url && e.remote_url->matches(origin.url))) return false;
  for (const auto& p : e.webviews)
    if (p.matches(webview)) return true;
  for (const auto& p : e.windows)
    if (p.matches(window)) return true;
  return false;
}

std::vector<const GrantEntry*> PermissionChecker::check_operation_access(std::string_view key,
                                                                         std::string_view window,
                                                                         std::string_view webview,
                                                                         const CallOrigin& origin) const {
  std::vector<const GrantEntry*> out;
  if (denied_.find(key) != denied_.end()) return out;
  const auto it = allowed_.find(key);
  if (it == allowed_.end()) return out;
  for (const auto& e : it->second)
    if (admits(e, window, webview, origin)) out.push_back(&e.entry);
  return out;
}

const ScopeList* PermissionChecker::plugin_scope(std::string_view plugin) const {
  const auto it = table_.plugin_scopes.find(std::string(plugin));
  return it == table_.plugin_scopes.end() ? nullptr : &it->second;
}

}  // namespace wisps::config

#pragma once
// Which window may call which of the shell's built-in operations ("plugin:{plugin}|{op}"),
// and the scopes that bound the file-system and opener plugins. Compiled in, built once on
// the context thread, read-only afterwards. The app's own commands stand outside the table.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/glob.hpp"

namespace wisps::config {

// Where a call comes from: a page the app serves itself, or a page at some URL.
struct CallOrigin {
  bool local = true;
  std::string url;  // remote only
  static CallOrigin local_page() { return {}; }
  static CallOrigin remote(std::string url) { return {false, std::move(url)}; }
};

struct GrantEntry {
  std::vector<std::string> windows;   // glob patterns over the whole window label
  std::vector<std::string> webviews;  // glob patterns over the whole webview label
  bool local = true;                  // false: admits remote calls whose URL matches remote_url
  std::string remote_url;
  std::optional<std::uint64_t> scope_id;
};

struct ScopeList {
  std::vector<nlohmann::json> allow, deny;
};

struct PermissionTable {
  std::map<std::string, std::vector<GrantEntry>> allowed;
  std::map<std::string, std::vector<GrantEntry>> denied;
  std::map<std::uint64_t, ScopeList> operation_scopes;
  std::map<std::string, ScopeList> plugin_scopes;
  bool own_command_check = false;
};

// The built-in table: 125 keys for "main", 88 of them also for "visualizer".
PermissionTable build_permission_table();

class PermissionChecker {
 public:
  PermissionChecker() : PermissionChecker(PermissionTable{}) {}
  // Throws std::invalid_argument when a label or URL pattern does not parse.
  explicit PermissionChecker(PermissionTable table);

  // The entries of `allowed` that admit the call; empty when the key is denied, unknown or
  // admitted by no entry. The key is compared exactly as the page sent it.
  std::vector<const GrantEntry*> check_operation_access(std::string_view key, std::string_view window,
                                                        std::string_view webview, const CallOrigin& origin) const;

  const ScopeList* plugin_scope(std::string_view plugin) const;
  bool own_command_check() const { return table_.own_command_check; }
  const PermissionTable& table() const { return table_; }

 private:
  struct CompiledEntry {
    GrantEntry entry;  // a copy, so the checker stays whole when copied
    std::vector<GlobPattern> windows, webviews;
    std::optional<GlobPattern> remote_url;
  };
  static std::map<std::string, std::vector<CompiledEntry>, std::less<>> compile(
      const std::map<std::string, std::vector<GrantEntry>>& grants);
  static bool admits(const CompiledEntry& e, std::string_view window, std::string_view webview,
                     const CallOrigin& origin);

  PermissionTable table_;
  std::map<std::string, std::vector<CompiledEntry>, std::less<>> allowed_, denied_;
};

// The refusal text of a built-in operation the caller may not use.
std::string acl_refusal(std::string_view key);

}  // namespace wisps::config

#pragma once
// A set of file paths given by glob patterns ("$HOME/**"), as the local-file protocol and the
// file-system plugin use them: a path is admitted when an allow pattern matches it and no deny
// pattern does. Patterns are matched case-insensitively, "*" stays within one component, "**"
// spans any depth, and a component that starts with "." needs a pattern that spells the dot.
//
// A path is checked after symbolic links and dot segments are resolved, so a link inside the
// scope cannot lead out of it; deny patterns are also tried on the path as written, so a link
// cannot lead around them. Paths the user picks in a dialog are added at run time. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "config/glob.hpp"
#include "config/permissions.hpp"

namespace wisps::config {

// The folders the patterns' leading variables stand for, by variable ("$HOME" -> "/home/u").
// A variable with no folder on this system leaves its patterns out.
using BaseDirs = std::map<std::string, std::string>;

class PathScope {
 public:
  PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny, const BaseDirs& dirs);
  // From a plugin scope whose values are {"path": pattern} maps; other values are ignored.
  static std::vector<std::string> paths_of(const std::vector<nlohmann::json>& values);

  // The resolved path when the scope admits `path`, else none. With `follow_last` off a final
  // symbolic link is checked (and named) as itself rather than as its target.
  std::optional<std::string> check(const std::string& path, bool follow_last = true) const;
  bool admits(const std::string& path) const { return check(path).has_value(); }
  // The same rule for a path already resolved by the caller (config/scoped_files walks it with
  // directory handles); `written` is the path as named, for the deny patterns.
  bool admits_resolved(const std::string& resolved, const std::string& written) const;
  // Whether a deny pattern matches `resolved`: every path inside a tree that a recursive
  // operation touches is tried with this.
  bool denies(const std::string& resolved) const;
  // Whether `resolved` is "/" or the folder a pattern's variable stands for ($HOME, the
  // documents folder...) or a folder the user picked: those are never removed or renamed.
  bool is_root(const std::string& resolved) const;

  // A path the user picked: the file itself, or with `recursive` a folder and all below it.
  void allow_picked(const std::string& path, bool recursive);

 private:
  std::vector<GlobPattern> allow_, deny_;
  std::vector<std::string> roots_;
  mutable std::shared_mutex mutex_;
  std::vector<GlobPattern> picked_;
  std::vector<std::string> picked_roots_;
};

// The path with symbolic links and "." / ".." resolved as far as it exists, the rest made
// normal; empty when the path is not absolute or cannot be resolved.
std::string resolve_path(const std::string& path, bool follow_last = true);

// The path with "." and ".." folded lexically and no trailing slash (how it was written).
std::string lexical_path(const std::string& path);

// Replaces a pattern's leading "$VAR" by its folder (escaped); empty when the variable has none.
std::string expand_pattern(const std::string& pattern, const BaseDirs& dirs);

}  // namespace wisps::config

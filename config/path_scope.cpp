/*
 * Decides whether a path falls within a set of allowed folders and files. The constructor expands
 * the patterns once into lists that stay fixed, while allow_picked adds to separate lists guarded
 * by the mutex. Checks resolve the path first and match the result, and an empty string stands for
 * "cannot be resolved" throughout and is refused.
 */
#include "config/path_scope.hpp"

#include <filesystem>
#include <system_error>

namespace wisps::config {

namespace fs = std::filesystem;

namespace {

std::string without_trailing_slash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

std::string lexical_path(const std::string& path) {
  return without_trailing_slash(fs::path(path).lexically_normal().string());
}

std::string resolve_path(const std::string& path, bool follow_last) {
  // System calls stop at a NUL, so a path holding one would be checked under one name and opened
  // under another.
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
  // Only the parent's links are resolved and the last name is put back: if /a links to /b, "/a/x"
  // gives "/b/x" even when x is a link itself.
  if (!follow_last) {
    const fs::path p = fs::path(lexical_path(path));
    if (p == p.root_path()) return p.string();
    const std::string parent = resolve_path(p.parent_path().string(), true);
    if (parent.empty()) return {};
    return (parent == "/" ? "" : parent) + "/" + p.filename().string();
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
  if (ec) return {};
  return without_trailing_slash(resolved.lexically_normal().string());
}

std::string expand_pattern(const std::string& pattern, const BaseDirs& dirs) {
  if (pattern.empty() || pattern.front() != '$') return pattern;
  const auto slash = pattern.find('/');
  const std::string var = pattern.substr(0, slash);
  const auto it = dirs.find(var);
  if (it == dirs.end() || it->second.empty()) return {};
  // Checked paths are resolved, so a folder reached through a link would never match unless it is
  // resolved here as well.
  std::string dir = resolve_path(it->second);
  if (dir.empty()) return {};
  if (dir == "/") dir.clear();  // "/" + "/**" must not become "//**"
  return glob_escape(dir) + (slash == std::string::npos ? "" : pattern.substr(slash));
}

std::vector<std::string> PathScope::paths_of(const std::vector<nlohmann::json>& values) {
  std::vector<std::string> out;
  for (const auto& v : values)
    if (v.is_object() && v.contains("path") && v["path"].is_string()) out.push_back(v["path"].get<std::string>());
  return out;
}

PathScope::PathScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                     const BaseDirs& dirs) {
  roots_.push_back("/");
  for (const auto& p : allow) {
    // A pattern whose variable has no folder is dropped, but a malformed one throws out of the
    // constructor.
    if (auto e = expand_pattern(p, dirs); !e.empty()) allow_.emplace_back(e, kPathGlob);
    if (p.empty() || p.front() != '$') continue;
    const auto it = dirs.find(p.substr(0, p.find('/')));
    if (it == dirs.end() || it->second.empty()) continue;
    if (auto root = resolve_path(it->second); !root.empty()) roots_.push_back(root);
  }
  for (const auto& p : deny)
    if (auto e = expand_pattern(p, dirs); !e.empty()) deny_.emplace_back(e, kPathGlob);
}

std::optional<std::string> PathScope::check(const std::string& path, bool follow_last) const {
  std::string resolved = resolve_path(path, follow_last);
  if (resolved.empty() || !admits_resolved(resolved, lexical_path(path))) return std::nullopt;
  return resolved;
}

bool PathScope::denies(const std::string& resolved) const {
  for (const auto& d : deny_)
    if (d.matches(resolved)) return true;
  return false;
}

bool PathScope::admits_resolved(const std::string& resolved, const std::string& written) const {
  // Deny patterns come first, so they overrule picked paths too. Allow patterns see only the
  // resolved path, never the written one.
  if (resolved.empty() || denies(resolved) || denies(written)) return false;
  for (const auto& a : allow_)
    if (a.matches(resolved)) return true;
  // `allow_` and `deny_` do not change after construction; only the picked lists need the lock.
  std::shared_lock lock(mutex_);
  for (const auto& a : picked_)
    if (a.matches(resolved)) return true;
  return false;
}

// Compares whole strings, so `resolved` must have the form resolve_path gives, without a trailing
// slash.
bool PathScope::is_root(const std::string& resolved) const {
  for (const auto& r : roots_)
    if (r == resolved) return true;
  std::shared_lock lock(mutex_);
  for (const auto& r : picked_roots_)
    if (r == resolved) return true;
  return false;
}

void PathScope::allow_picked(const std::string& path, bool recursive) {
  const std::string resolved = resolve_path(path);
  if (resolved.empty()) return;
  const std::string base = glob_escape(resolved == "/" ? "" : resolved);
  // Taken after the disk work above and held to the end, so readers see a folder's patterns and
  // its root appear together.
  std::unique_lock lock(mutex_);
  picked_.emplace_back(resolved == "/" ? "/" : base, kPathGlob);
  if (recursive) {
    picked_.emplace_back(base + "/**", kPathGlob);
    picked_roots_.push_back(resolved);
  }
}

}  // namespace wisps::config

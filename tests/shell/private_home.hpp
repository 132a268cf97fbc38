#pragma once
// A private home for shell tests: a fresh folder under /tmp holding home/ and tmp/run/, with HOME,
// TMPDIR, XDG_RUNTIME_DIR (so the app's private folder lies inside it), the XDG data and config
// folders and the stand-in's data folder (home/data: visible, under $HOME/**) pointing into it.
// The folders GLib reports are fixed at its first look, so call this before main (from a
// namespace-scope initialiser). The folder is removed at exit.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace wisps::shell::testing {

inline std::filesystem::path make_private_home(const char* name, std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  static fs::path root;
  std::string tmpl = std::string("/tmp/") + name + "-XXXXXX";
  root = mkdtemp(tmpl.data());
  for (const char* d : {"home/.local/share", "home/.config", "tmp/run"}) fs::create_directories(root / d);
  for (const char* d : folders) fs::create_directories(root / d);
  fs::permissions(root / "tmp/run", fs::perms::owner_all);
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root / "tmp/run").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "home/.local/share").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "home/.config").c_str(), 1);
  setenv("WISPS_DATA_DIR", (root / "home/data").c_str(), 1);
  std::atexit([] { fs::remove_all(root); });
  return root;
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace wisps::shell::testing

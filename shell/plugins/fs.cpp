// The file-system plugin ("plugin:fs|…") and the path plugin's directory lookup. Every path is
// checked against the file-system scope (with what the user picked in dialogs) after its links
// and dot segments are resolved, and the operation then acts on that resolved path.

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "bridge/fd_io.hpp"
#include "bridge/text.hpp"
#include "records/base64.hpp"
#include "shell/app.hpp"
#include "shell/base_dirs.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

namespace {

namespace stdfs = std::filesystem;
using commands::CommandError;
using nlohmann::json;

struct Target {
  std::string shown;  // the path as the page named it, for messages
  std::string real;   // the resolved path the operation acts on
};

const json* option(const OpContext& c, const char* name) {
  const json& args = c.call.args();
  const auto opts = args.find("options");
  if (opts == args.end() || !opts->is_object()) return nullptr;
  const auto it = opts->find(name);
  return it == opts->end() || it->is_null() ? nullptr : &*it;
}

bool flag(const OpContext& c, const char* name, bool fallback) {
  const json* v = option(c, name);
  if (!v) return fallback;
  if (!v->is_boolean())
    throw CommandError("invalid args `options` for command `" + c.call.command() + "`: `" + name +
                       "` must be a boolean");
  return v->get<bool>();
}

std::string with_base_dir(const OpContext& c, const std::string& path) {
  const json* base = option(c, "baseDir");
  if (!base) return path;
  if (!base->is_string())
    throw CommandError("invalid args `options` for command `" + c.call.command() + "`: `baseDir` must be a string");
  const auto var = base_dir_variable(base->get<std::string>());
  if (!var) throw CommandError("unknown base directory: " + base->get<std::string>());
  const auto& dirs = c.app->base_dirs();
  const auto it = dirs.find(*var);
  if (it == dirs.end() || it->second.empty())
    throw CommandError("the base directory " + base->get<std::string>() + " does not exist on this system");
  if (path.empty()) return it->second;
  if (path.front() == '/') throw CommandError("forbidden path: " + path);
  return it->second + "/" + path;
}

Target target(const OpContext& c, const char* key = "path", bool follow_last = true) {
  const std::string shown = with_base_dir(c, c.call.text(key));
  const auto real = c.app->fs_scope().check(shown, follow_last);
  if (!real) throw CommandError("forbidden path: " + shown);
  return {shown, *real};
}

[[noreturn]] void fail(const std::string& what, const Target& t, int err) {
  throw CommandError("failed to " + what + " " + t.shown + ": " + g_strerror(err));
}

[[noreturn]] void fail(const std::string& what, const Target& t, GError* error) {
  const std::string msg = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  throw CommandError("failed to " + what + " " + t.shown + ": " + msg);
}

std::string read_whole(const Target& t) {
  gchar* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(t.real.c_str(), &data, &size, &error)) fail("read", t, error);
  std::string out(data, size);
  g_free(data);
  return out;
}

// Strict standard base64: the page's bytes must arrive whole or not at all.
std::string decode_base64(const std::string& text, const OpContext& c) {
  auto bytes = records::decode_base64(text);
  if (!bytes) throw CommandError("invalid args `data` for command `" + c.call.command() + "`: " + bytes.error());
  return std::move(bytes).value();
}

// Replaces the file in one step (a reader never sees half of it) or appends to it.
void write_bytes(const OpContext& c, const Target& t, const std::string& bytes) {
  const bool append = flag(c, "append", false);
  const bool create = flag(c, "create", true);
  struct stat st {};
  const bool exists = g_stat(t.real.c_str(), &st) == 0;
  if (!exists && !create) fail("write", t, ENOENT);
  if (append) {
    const int fd = g_open(t.real.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) fail("write", t, errno);
    if (const auto wrote = bridge::write_all(fd, bytes, nullptr); wrote.status != bridge::IoStatus::ok) {
      close(fd);
      fail("write", t, wrote.error);
    }
    if (close(fd) != 0) fail("write", t, errno);
    return;
  }
  GError* error = nullptr;
  const int mode = exists ? static_cast<int>(st.st_mode & 07777) : 0666;
  if (!g_file_set_contents_full(t.real.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, mode, &error))
    fail("write", t, error);
}

json stat_record(const Target& t, bool follow) {
  struct stat st {};
  if ((follow ? g_stat(t.real.c_str(), &st) : g_lstat(t.real.c_str(), &st)) != 0) fail("stat", t, errno);
  const auto ms = [](const struct timespec& ts) {
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  };
  return {{"isFile", S_ISREG(st.st_mode)},
          {"isDirectory", S_ISDIR(st.st_mode)},
          {"isSymlink", S_ISLNK(st.st_mode)},
          {"size", static_cast<std::uint64_t>(st.st_size)},
          {"mtime", ms(st.st_mtim)},
          {"atime", ms(st.st_atim)},
          {"birthtime", nullptr},
          {"readonly", (st.st_mode & 0222) == 0},
          {"mode", st.st_mode},
          {"uid", st.st_uid},
          {"gid", st.st_gid}};
}

json read_dir(const Target& t) {
  std::error_code ec;
  stdfs::directory_iterator it(t.real, ec);
  if (ec) fail("read the directory", t, ec.value());
  json entries = json::array();
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) fail("read the directory", t, ec.value());
    std::error_code e2;
    const auto status = it->symlink_status(e2);
    json entry = {{"name", it->path().filename().string()},
                  {"isDirectory", it->is_directory(e2)},
                  {"isFile", it->is_regular_file(e2)},
                  {"isSymlink", stdfs::is_symlink(status)}};
    entries.push_back(std::move(entry));
  }
  if (ec) fail("read the directory", t, ec.value());
  std::sort(entries.begin(), entries.end(),
            [](const json& a, const json& b) { return a["name"].get<std::string>() < b["name"].get<std::string>(); });
  return entries;
}

void copy_file(const Target& from, const Target& to) {
  // Copy beside the destination first, so a failure leaves no half-written file behind.
  std::string tmp = to.real + ".part-XXXXXX";
  const int fd = g_mkstemp(tmp.data());
  if (fd < 0) fail("copy to", to, errno);
  close(fd);
  std::error_code ec;
  stdfs::copy_file(from.real, tmp, stdfs::copy_options::overwrite_existing, ec);
  if (!ec) stdfs::rename(tmp, to.real, ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(tmp, ignored);
    fail("copy " + from.shown + " to", to, ec.value());
  }
}

}  // namespace

void add_fs_ops(commands::Registry& registry) {
  Ops t(registry);
  t["plugin:fs|read_file"] = on_worker([](const OpContext& c) -> json { return records::encode_base64(read_whole(target(c))); });
  t["plugin:fs|read_text_file"] = on_worker([](const OpContext& c) -> json {
    return bridge::valid_utf8(read_whole(target(c)));
  });
  t["plugin:fs|write_file"] = on_worker([](const OpContext& c) -> json {
    const Target path = target(c);
    write_bytes(c, path, decode_base64(c.call.text("data"), c));
    return nullptr;
  });
  t["plugin:fs|write_text_file"] = on_worker([](const OpContext& c) -> json {
    const Target path = target(c);
    write_bytes(c, path, c.call.text("data"));
    return nullptr;
  });
  t["plugin:fs|exists"] = on_worker([](const OpContext& c) -> json {
    std::error_code ec;
    return stdfs::exists(stdfs::symlink_status(target(c).real, ec));
  });
  t["plugin:fs|mkdir"] = on_worker([](const OpContext& c) -> json {
    const Target path = target(c);
    const int rc = flag(c, "recursive", false) ? g_mkdir_with_parents(path.real.c_str(), 0777)
                                                : g_mkdir(path.real.c_str(), 0777);
    if (rc != 0) fail("create the directory", path, errno);
    return nullptr;
  });
  t["plugin:fs|remove"] = on_worker([](const OpContext& c) -> json {
    // A link is removed as itself, never its target.
    const Target path = target(c, "path", false);
    std::error_code ec;
    if (flag(c, "recursive", false)) {
      if (!stdfs::exists(stdfs::symlink_status(path.real, ec))) fail("remove", path, ENOENT);
      stdfs::remove_all(path.real, ec);
    } else if (!stdfs::remove(path.real, ec) && !ec) {
      fail("remove", path, ENOENT);
    }
    if (ec) fail("remove", path, ec.value());
    return nullptr;
  });
  t["plugin:fs|stat"] = on_worker([](const OpContext& c) -> json { return stat_record(target(c), true); });
  t["plugin:fs|lstat"] = on_worker([](const OpContext& c) -> json { return stat_record(target(c, "path", false), false); });
  t["plugin:fs|read_dir"] = on_worker([](const OpContext& c) -> json { return read_dir(target(c)); });
  t["plugin:fs|copy_file"] = on_worker([](const OpContext& c) -> json {
    copy_file(target(c, "fromPath"), target(c, "toPath"));
    return nullptr;
  });
  t["plugin:fs|rename"] = on_worker([](const OpContext& c) -> json {
    const Target from = target(c, "oldPath", false);
    const Target to = target(c, "newPath", false);
    if (g_rename(from.real.c_str(), to.real.c_str()) != 0) fail("rename " + from.shown + " to", to, errno);
    return nullptr;
  });
  t["plugin:path|resolve_directory"] = on_main([](const OpContext& c) -> json {
    const std::string name = c.call.text("directory");
    const auto var = base_dir_variable(name);
    if (!var) throw CommandError("unknown base directory: " + name);
    const auto& dirs = c.app->base_dirs();
    const auto it = dirs.find(*var);
    if (it == dirs.end() || it->second.empty())
      throw CommandError("the base directory " + name + " does not exist on this system");
    return it->second;
  });
}

}  // namespace wisps::shell::plugins

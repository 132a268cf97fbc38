// The file-system plugin ("plugin:fs|…") and the path plugin's directory lookup. Every path is
// walked with folder handles (config/scoped_files), checked against the file-system scope (with
// what the user picked in dialogs) where the walk led, and acted on through those handles.

#include <sys/stat.h>

#include <cerrno>

#include "config/scoped_files.hpp"
#include "records/base64.hpp"
#include "shell/app.hpp"
#include "shell/base_dirs.hpp"
#include "shell/page_text.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

namespace {

using commands::CommandError;
using nlohmann::json;

struct Target {
  std::string shown;         // the path as the page named it, for messages
  config::ScopedPath walked;  // where it leads, held by folder handles the operation acts through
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
  std::string shown = with_base_dir(c, c.call.text(key));
  auto walked = config::ScopedPath::walk(shown, follow_last);
  if (!walked.admitted_by(c.app->fs_scope(), shown)) throw CommandError("forbidden path: " + shown);
  return {std::move(shown), std::move(walked)};
}

// Turns an operation's outcome into the page's error: a refusal names the path as the page gave
// it, anything else says what failed and why.
void check(int err, const std::string& what, const Target& t) {
  if (err == 0) return;
  if (err == config::kForbidden) throw CommandError("forbidden path: " + t.shown);
  throw CommandError("failed to " + what + " " + t.shown + ": " + config::failure_text(err));
}

std::string read_whole(const Target& t) {
  std::string out;
  check(config::read_regular(t.walked, out), "read", t);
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
  check(config::write_regular(t.walked, bytes, flag(c, "append", false), flag(c, "create", true)), "write", t);
}

json stat_record(const Target& t) {
  if (!t.walked.exists()) check(t.walked.error() ? t.walked.error() : ENOENT, "stat", t);
  const struct stat& st = t.walked.status();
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

json read_dir(const OpContext& c, const Target& t) {
  json entries;
  check(config::list_dir(t.walked, c.app->fs_scope(), entries), "read the directory", t);
  return entries;
}

}  // namespace

void add_fs_ops(commands::Registry& registry) {
  Ops t(registry);
  t["plugin:fs|read_file"] = on_worker([](const OpContext& c) -> json { return records::encode_base64(read_whole(target(c))); });
  t["plugin:fs|read_text_file"] = on_worker([](const OpContext& c) -> json {
    // A NUL is a character like any other here; only invalid bytes are replaced.
    return valid_page_text(read_whole(target(c)));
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
  t["plugin:fs|exists"] = on_worker([](const OpContext& c) -> json { return target(c).walked.exists(); });
  t["plugin:fs|mkdir"] = on_worker([](const OpContext& c) -> json {
    const Target path = target(c);
    check(config::make_dir(path.walked, flag(c, "recursive", false), c.app->fs_scope()), "create the directory", path);
    return nullptr;
  });
  t["plugin:fs|remove"] = on_worker([](const OpContext& c) -> json {
    // A link is removed as itself, never its target; a tree only when nothing in it is denied.
    const Target path = target(c, "path", false);
    check(config::remove_path(path.walked, flag(c, "recursive", false), c.app->fs_scope()), "remove", path);
    return nullptr;
  });
  t["plugin:fs|stat"] = on_worker([](const OpContext& c) -> json { return stat_record(target(c)); });
  t["plugin:fs|lstat"] = on_worker([](const OpContext& c) -> json { return stat_record(target(c, "path", false)); });
  t["plugin:fs|read_dir"] = on_worker([](const OpContext& c) -> json { return read_dir(c, target(c)); });
  t["plugin:fs|copy_file"] = on_worker([](const OpContext& c) -> json {
    const Target from = target(c, "fromPath");
    const Target to = target(c, "toPath");
    check(config::copy_regular(from.walked, to.walked), "copy " + from.shown + " to", to);
    return nullptr;
  });
  t["plugin:fs|rename"] = on_worker([](const OpContext& c) -> json {
    const Target from = target(c, "oldPath", false);
    const Target to = target(c, "newPath", false);
    const int err = config::rename_path(from.walked, to.walked, c.app->fs_scope());
    check(err, "rename " + from.shown + " to", err == config::kForbidden ? from : to);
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

#include "bridge/locate.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <system_error>

#include "bridge/log.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/protocol.hpp"

namespace wisps::bridge {
namespace fs = std::filesystem;
namespace {

// Any error of the query counts as "does not exist"; links are followed.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string exists_entry(const fs::path& p, bool found) {
  return p.string() + " (exists: " + (found ? "true" : "false") + ")";
}

std::optional<fs::path> exe_dir_of(const LocateContext& context) {
  if (!context.exe_path || !context.exe_path->has_parent_path()) return std::nullopt;
  return context.exe_path->parent_path();
}

// Whether `program --version` runs and ends; one that hangs counts as not there.
bool runs_to_end(const char* program) {
  ProcessCommand command{program, {"--version"}, std::nullopt, {}};
  auto child = ChildProcess::spawn(command, nullptr);
  if (!child) return false;
  std::string out, err;
  auto ended = finish_one_job(*child, "", "input", out, err, std::chrono::seconds(10));
  return ended && ended.value().wait_error == 0;
}

std::optional<fs::path> venv_site_packages(const fs::path& project) {
  if (entry_exists(project / "venv" / "bin" / "python3")) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(project / "venv" / "lib", ec);
  if (ec) return std::nullopt;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    fs::path candidate = it->path() / "site-packages";
    if (entry_exists(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

LocateContext LocateContext::current() {
  LocateContext context;
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) context.exe_path = exe;
  fs::path cwd = fs::current_path(ec);
  if (!ec) context.current_dir = cwd;
  return context;
}

std::pair<std::optional<fs::path>, BackendDiagnostics> get_bundled_backend_path_with_diagnostics(
    const LocateContext& context) {
  BackendDiagnostics d;
  std::optional<fs::path> found;
  auto finish = [&](std::optional<fs::path> path) {
    found = std::move(path);
    if (found) d.found_path = found->string();
    d.is_dev_mode = !found;
    return std::make_pair(found, d);
  };
  if (!context.exe_path) return finish(std::nullopt);
  d.exe_path = context.exe_path->string();
  auto dir = exe_dir_of(context);
  if (!dir) return finish(std::nullopt);
  d.exe_dir = dir->string();

  const fs::path first = *dir / kBackendName / kBackendName;
  const bool first_exists = entry_exists(first);
  d.paths_checked.push_back(exists_entry(first, first_exists));
  if (first_exists) return finish(first);

  const fs::path second = *dir / kBackendName;
  const bool second_exists = entry_exists(second);
  d.paths_checked.push_back(exists_entry(second, second_exists));
  if (second_exists) {
    struct stat st {};
    const bool have_stat = ::stat(second.c_str(), &st) == 0;
    if (have_stat && st.st_size > 1024) {
      d.is_executable = (st.st_mode & 0111) != 0;
      return finish(second);
    }
    if (have_stat) d.paths_checked.push_back(second.string() + " (skipped: file too small, likely placeholder)");
  }

  if (dir->has_parent_path() && dir->parent_path() != *dir) {
    const fs::path third = dir->parent_path() / "Resources" / kBackendName;
    const bool third_exists = entry_exists(third);
    d.paths_checked.push_back(exists_entry(third, third_exists));
    if (third_exists) return finish(third);
  }
  return finish(std::nullopt);
}

std::optional<fs::path> get_bundled_backend_path(const LocateContext& context) {
  return get_bundled_backend_path_with_diagnostics(context).first;
}

fs::path get_python_project_path(const LocateContext& context) {
  if (get_bundled_backend_path(context)) {
    if (auto dir = exe_dir_of(context)) return *dir;
  }
  // Without a working directory there is nothing to walk from; "." keeps relative use working.
  if (!context.current_dir) return fs::path(".");
  fs::path dir = *context.current_dir;
  for (;;) {
    if (entry_exists(dir / kBridgeScript)) return dir;
    const std::string name = dir.filename().string();
    if (is_valid_utf8(name)) {
      if (name == "Wisps") return dir;
      if (name == "wisps-gui" && dir.has_parent_path()) return dir.parent_path();
    }
    if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return *context.current_dir;
}

Result<std::string> find_python_path(const LocateContext& context) {
  const fs::path venv = get_python_project_path(context) / "venv" / "bin" / "python3";
  if (entry_exists(venv)) return venv.string();
  for (const char* name : {"python3", "python"}) {
    if (runs_to_end(name)) return std::string(name);
  }
  return Error{"Python not found"};
}

BackendCommand create_backend_command(const LocateContext& context) {
  if (auto packaged = get_bundled_backend_path(context)) {
    return {ProcessCommand{packaged->string(), {}, std::nullopt, {}}, true};
  }
  auto python = find_python_path(context);
  BackendCommand result{ProcessCommand{python ? python.value() : "python", {}, std::nullopt, {}}, false};
  if (auto site = venv_site_packages(get_python_project_path(context))) {
    log_line("[BACKEND] Using system python with PYTHONPATH=" + site->string());
    result.command.set_env("PYTHONPATH", site->string());
  }
  return result;
}

Result<ProcessCommand> prepare_backend_command(const LocateContext& context) {
  BackendCommand backend = create_backend_command(context);
  ProcessCommand command = std::move(backend.command);
  const fs::path project = get_python_project_path(context);
  command.cwd = project;
  if (backend.packaged) {
    if (auto dir = exe_dir_of(context)) {
      const fs::path models = *dir / "models" / "huggingface";
      if (entry_exists(models)) command.set_env("HF_HOME", models.string());
    }
    return command;
  }
  const fs::path script = project / kBridgeScript;
  if (!entry_exists(script)) return Error{"Python bridge not found at: " + script.string()};
  command.args.insert(command.args.begin(), script.string());
  return command;
}

std::optional<ProcessCommand> dev_tts_server_command(std::string_view action, const LocateContext& context) {
  auto python = find_python_path(context);
  if (!python) return std::nullopt;
  const fs::path project = get_python_project_path(context);
  ProcessCommand command{python.value(), {"-m", "audio.tts_server", std::string(action)}, project, {}};
  std::vector<std::string> entries{(project / "backend").string()};
  if (auto site = venv_site_packages(project)) {
    entries.push_back(site->string());
  } else if (const char* inherited = std::getenv("PYTHONPATH"); inherited != nullptr && *inherited != '\0') {
    entries.emplace_back(inherited);
  }
  std::string path;
  for (const auto& entry : entries) path.append(path.empty() ? "" : ":").append(entry);
  command.set_env("PYTHONPATH", path);
  return command;
}

std::optional<ProcessCommand> dev_chain_peers_command(int electrum_port, int explorer_port,
                                                      const LocateContext& context) {
  std::optional<std::string> python;
  if (entry_exists("/usr/bin/python3")) python = "/usr/bin/python3";
  else if (auto found = find_python_path(context)) python = found.value();
  if (!python) return std::nullopt;
  const fs::path project = get_python_project_path(context);
  ProcessCommand command{*python,
                         {"-m", "chain_peers", "--electrum-port", std::to_string(electrum_port), "--explorer-port",
                          std::to_string(explorer_port)},
                         project / "backend",
                         {}};
  return command;
}

std::optional<ProcessCommand> dev_hub_command(int http_port, int ws_port, const LocateContext& context) {
  auto command = dev_chain_peers_command(0, 0, context);
  if (!command) return std::nullopt;
  command->args = {"-m", "hub_stand_in", "--http-port", std::to_string(http_port), "--ws-port", std::to_string(ws_port)};
  return command;
}

}  // namespace wisps::bridge

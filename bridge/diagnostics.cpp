/*
 * Builds a JSON report on the backend the app would run, and finds the directory of the running
 * executable. The report starts from the lookup of the packaged backend; if that finds nothing,
 * the project's bridge script takes its place when it exists. The chosen command is then run once,
 * and its outcome joins the lookup details in the same object.
 */
#include "bridge/diagnostics.hpp"

#include "bridge/one_shot.hpp"
#include "bridge/text.hpp"

#include <glib.h>
#include <sys/utsname.h>

#include <memory>
#include <system_error>

namespace wisps::bridge {
namespace fs = std::filesystem;
namespace {

// Builds for the two listed targets answer from a compile-time macro; other builds ask the kernel.
std::string arch_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  utsname u{};
  return ::uname(&u) == 0 ? u.machine : "unknown";
#endif
}

// The error_code overload does not throw on a path that cannot be examined; such a path counts as
// absent.
bool entry_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Takes the command by value, so the added argument stays out of the caller's copy.
void add_test_run(nlohmann::json& out, ProcessCommand command, std::chrono::milliseconds time_limit) {
  command.args.push_back("--version");
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command, &failure);
  if (!child) {
    out["test_run_success"] = false;
    out["test_run_error"] = failure.message + ": " + failure.kind;
    return;
  }
  std::string stdout_text, stderr_text;
  auto ended = finish_one_job(*child, "", "input", stdout_text, stderr_text, time_limit);
  out["test_run_success"] = ended && ended.value().success();
  // A backend that ends with exit status 1 gives test_run_success false but no test_run_error;
  // both output texts are added either way.
  if (!ended) out["test_run_error"] = ended.error();
  // The child may print any bytes, and nlohmann's dump() throws by default on a string that is not
  // UTF-8.
  out["test_run_stdout"] = valid_utf8(stdout_text);
  out["test_run_stderr"] = valid_utf8(stderr_text);
}

}  // namespace

nlohmann::json get_backend_diagnostics(const LocateContext& context, std::chrono::milliseconds version_limit) {
  auto [found, d] = get_bundled_backend_path_with_diagnostics(context);
  // Without a packaged backend the app runs the project's bridge script: that is the backend in
  // use, and saying "not found" while it answers would send the user after the wrong fault.
  std::optional<ProcessCommand> in_use;
  std::optional<fs::path> path = found;
  if (found) {
    in_use = ProcessCommand{found->string(), {}, std::nullopt, {}};
  } else if (const fs::path script = get_python_project_path(context) / kBridgeScript; entry_exists(script)) {
    if (auto command = prepare_backend_command(context)) in_use = std::move(command).value();
    path = script;
  }
  nlohmann::json out = nlohmann::json::object();
  out["backend_found"] = path.has_value();
  out["backend_path"] = path ? nlohmann::json(path->string()) : nlohmann::json(nullptr);
  out["exe_path"] = d.exe_path;
  out["exe_dir"] = d.exe_dir;
  out["sidecar_name"] = d.backend_name;
  out["paths_checked"] = d.paths_checked;
  out["is_dev_mode"] = d.is_dev_mode;
  out["os"] = "linux";
  out["arch"] = arch_name();
  out["is_executable"] = d.is_executable ? nlohmann::json(*d.is_executable) : nlohmann::json(nullptr);
  if (in_use) add_test_run(out, *in_use, version_limit);
  if (context.current_dir) out["current_dir"] = context.current_dir->string();
  out["project_path"] = get_python_project_path(context).string();
  return out;
}

Result<std::string> get_bundle_dir() {
  std::error_code ec;
  // Linux appends " (deleted)" to this link's target once the binary is removed; the parent
  // directory taken below is unaffected.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Error{"Failed to get exe path: " + ec.message()};
  if (!exe.has_parent_path()) return Error{"No parent directory"};
  return exe.parent_path().string();
}

}  // namespace wisps::bridge

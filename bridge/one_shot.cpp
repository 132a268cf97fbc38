#include "bridge/one_shot.hpp"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "bridge/line_reader.hpp"
#include "bridge/locate.hpp"
#include "bridge/log.hpp"
#include "bridge/sanitize.hpp"
#include "bridge/text.hpp"

namespace wisps::bridge {
namespace {

// Standard error only ever becomes a short message; the rest of a flood of it is not kept.
constexpr std::size_t kMaxErrorText = 1024 * 1024;

Result<std::string> secrets_line(const Secrets& secrets) {
  try {
    return nlohmann::json(secrets).dump() + "\n";
  } catch (const nlohmann::json::type_error&) {
    return Error{"Failed to write secrets to stdin: secrets are not valid UTF-8"};
  }
}

void log_spawn_diagnostics(const SpawnFailure& failure) {
  auto [found, d] = get_bundled_backend_path_with_diagnostics();
  const std::string tag = "[BACKEND SPAWN ERROR] ";
  std::string checked = "[";
  for (std::size_t i = 0; i < d.paths_checked.size(); ++i) {
    checked += (i ? ", \"" : "\"") + d.paths_checked[i] + "\"";
  }
  checked += "]";
  log_line(tag + "Failed to spawn process: " + failure.message);
  log_line(tag + "Error kind: " + failure.kind);
  log_line(tag + (found ? "Backend path: " + found->string() : "Backend path: NOT FOUND (will use Python fallback)"));
  log_line(tag + "Exe path: " + d.exe_path);
  log_line(tag + "Exe dir: " + d.exe_dir);
  log_line(tag + "Sidecar name: " + d.backend_name);
  log_line(tag + "Paths checked: " + checked);
  log_line(tag + "Found path: " + (d.found_path ? *d.found_path : "none"));
  log_line(tag + "Is dev mode: " + (d.is_dev_mode ? "true" : "false"));
  log_line(tag + "Is executable: " + (d.is_executable ? (*d.is_executable ? "true" : "false") : "unknown"));
}

// Feeds the secrets, collects both outputs and reaps the child.
template <class OnStderr>
Result<ExitStatus> run(ChildProcess& child, std::string_view input, std::string& out,
                       std::chrono::milliseconds time_limit, std::size_t max_output, OnStderr on_stderr,
                       std::string_view input_name = "secrets") {
  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  const auto timed_out = [&] {
    child.kill();
    child.wait();
    return Error{"The backend gave no answer within " + seconds_text(time_limit) + "s; its run was stopped"};
  };
  bool overflow = false;
  int write_error = child.communicate({input,
                                       [&](std::string_view b) {
                                         if (overflow) return;
                                         if (b.size() > max_output - out.size()) {
                                           // A runaway writer: stop it rather than read on.
                                           overflow = true;
                                           out.clear();
                                           out.shrink_to_fit();
                                           child.kill();
                                           return;
                                         }
                                         out.append(b);
                                       },
                                       on_stderr, deadline});
  if (write_error == ETIMEDOUT) return timed_out();
  if (write_error != 0 && !overflow) {
    child.kill();
    child.wait();
    return Error{"Failed to write " + std::string(input_name) + " to stdin: " + std::strerror(write_error)};
  }
  // Its outputs closed, the child may still run on.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  auto status = child.wait_for(std::max(left, std::chrono::milliseconds(0)));
  if (!status) return timed_out();
  if (overflow) return Error{"The backend's answer is larger than " + std::to_string(max_output >> 20) + " MB"};
  return *status;
}

void keep_error_text(std::string& err, std::string_view b) {
  if (err.size() < kMaxErrorText) err.append(b.substr(0, kMaxErrorText - err.size()));
}

}  // namespace

Result<ExitStatus> finish_one_job(ChildProcess& child, std::string_view input, std::string_view input_name,
                                  std::string& out, std::string& err, std::chrono::milliseconds time_limit,
                                  std::size_t max_output) {
  return run(child, input, out, time_limit, max_output, [&](std::string_view b) { keep_error_text(err, b); },
             input_name);
}

Result<std::string> execute_with_secrets(const ProcessCommand& command, const Secrets& secrets,
                                         std::chrono::milliseconds time_limit, std::size_t max_output) {
  auto input = secrets_line(secrets);
  if (!input) return Error{input.error()};
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command, &failure);
  if (!child) {
    log_spawn_diagnostics(failure);
    auto found = get_bundled_backend_path();
    return Error{"Backend failed to start: " + failure.message + " (" + failure.description +
                 "). Backend path: \"" + (found ? found->string() : std::string("not found")) +
                 "\". Check if the backend executable exists and is runnable."};
  }
  std::string out, err;
  auto status = run(*child, input.value(), out, time_limit, max_output,
                    [&](std::string_view b) { keep_error_text(err, b); });
  if (!status) return Error{status.error()};
  if (status.value().wait_error != 0) {
    return Error{std::string("Failed to wait for Python process: ") + std::strerror(status.value().wait_error)};
  }
  if (status.value().success()) return valid_utf8(out);
  return Error{sanitize_backend_error(valid_utf8(err), "Backend")};
}

Result<std::string> execute_with_secrets_streaming(const ProcessCommand& command, const Secrets& secrets,
                                                   AppHandle* app, std::chrono::milliseconds time_limit,
                                                   std::size_t max_output) {
  auto input = secrets_line(secrets);
  if (!input) return Error{input.error()};
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command, &failure);
  if (!child) return Error{"Failed to spawn backend process: " + failure.message};

  std::string out;
  std::string error_text;
  bool first_error_line = true;
  LineReader stderr_lines(1024 * 1024, LineReader::Overflow::truncate);
  // One loop drains both outputs as they come (no thread each): run() collects standard output,
  // and each standard-error line goes through here, tool events to the pages at once.
  auto stream_stderr_reader = [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!is_valid_utf8(line)) return;
    if (line.substr(0, kToolEventMarker.size()) == kToolEventMarker) {
      auto payload = parse_json_text(line.substr(kToolEventMarker.size()));
      if (payload && app != nullptr) {
        try {
          app->emit("tool-call-event", payload.value());
        } catch (...) {
          // A page that cannot take the event does not fail the run.
        }
      }
      return;
    }
    if (error_text.size() >= kMaxErrorText) return;
    if (!first_error_line) error_text += '\n';
    error_text.append(line);
    first_error_line = false;
  };
  auto status = run(*child, input.value(), out, time_limit, max_output,
                    [&](std::string_view b) { stderr_lines.feed(b, stream_stderr_reader); });
  if (!status) return Error{status.error()};
  stderr_lines.finish(stream_stderr_reader);
  if (status.value().wait_error != 0) {
    return Error{std::string("Failed to wait for backend process: ") + std::strerror(status.value().wait_error)};
  }
  if (status.value().success()) return is_valid_utf8(out) ? out : std::string();
  return Error{sanitize_backend_error(error_text, "Backend")};
}

}  // namespace wisps::bridge

/*
 * Runs an operation through a chain of attempts: the persistent backend, the same backend after a
 * restart, then a process of its own. A failure passes two filters before the next step: an error
 * the backend itself reported ends the chain, and so does a failure that must not be repeated.
 * Without an application handle the restart step is skipped and the chain goes straight to the
 * separate process.
 */
#include "bridge/execute.hpp"

#include <optional>
#include <string>

#include "bridge/locate.hpp"
#include "bridge/log.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/sidecar.hpp"
#include "bridge/sidecar_internal.hpp"

namespace wisps::bridge {
namespace {

// The backend's own text when the error carries the mark.
std::optional<std::string> backend_reported(const std::string& error) {
  // An error shorter than the mark simply compares unequal, so no length check is needed.
  if (error.compare(0, kBackendErrorMark.size(), kBackendErrorMark) != 0) return std::nullopt;
  return error.substr(kBackendErrorMark.size());
}

// Whether a failed attempt must not be sent anywhere again.
bool must_not_repeat(const detail::Attempt& attempt, const Operation& op, Repeatable repeatable) {
  // Checked first, so a false may_retry ends the chain even for a repeatable operation.
  if (!attempt.may_retry) return true;
  // A request that never reached the backend cannot have run there, so it may go out again even
  // when the operation is not repeatable.
  if (!attempt.reached_backend || repeatable == Repeatable::yes) return false;
  log_line("[SIDECAR] Command '" + op.name + "' failed after it reached the backend: " + attempt.outcome.error() +
           " — not sent again, it is not safe to repeat");
  return true;
}

}  // namespace

Result<nlohmann::json> sidecar_execute(const Operation& op, AppHandle* app) {
  return detail::attempt_request(op, app).outcome;
}

Result<nlohmann::json> sidecar_execute_with_retry(const Operation& op, AppHandle* app, Repeatable repeatable) {
  // Has to be read before the attempt: a start that finishes during the attempt must not be
  // counted as already seen.
  const std::uint64_t starts_seen = detail::starts_finished();
  detail::Attempt first = detail::attempt_request(op, app);
  if (first.outcome) return std::move(first.outcome);
  // Tested before must_not_repeat, whose branch returns the outcome unchanged and would leave the
  // mark in the text.
  if (auto text = backend_reported(first.outcome.error())) return Error{*text};
  if (must_not_repeat(first, op, repeatable)) return std::move(first.outcome);
  log_line("[SIDECAR] Command '" + op.name + "' failed: " + first.outcome.error() + " — retrying...");

  if (app != nullptr) {
    Status restarted = detail::restart_sidecar(app, first.generation, starts_seen);
    if (!restarted) {
      log_line("[SIDECAR] Restart failed: " + restarted.error() + " — falling back to subprocess");
    } else {
      detail::Attempt second = detail::attempt_request(op, app);
      if (second.outcome) return std::move(second.outcome);
      if (auto text = backend_reported(second.outcome.error())) return Error{*text};
      if (must_not_repeat(second, op, repeatable)) return std::move(second.outcome);
      log_line("[SIDECAR] Retry failed: " + second.outcome.error() + " — falling back to subprocess");
    }
  }
  // A repeatable operation can get here after two attempts that both reached the backend, so it
  // may run up to three times in all.
  return fallback_subprocess_execute(op, app);
}

Result<nlohmann::json> fallback_subprocess_execute(const Operation& op, AppHandle* app) {
  log_line("[SIDECAR FALLBACK] Executing '" + op.name + "' via subprocess");
  BridgeSettings settings = current_settings();
  Result<ProcessCommand> command = settings.backend ? Result<ProcessCommand>(*settings.backend)
                                                    : prepare_backend_command();
  if (!command) return Error{command.error()};
  // The name and then the arguments follow whatever arguments the command already has. The secrets
  // are not added to them but passed on separately below.
  command.value().args.push_back(op.name);
  for (const auto& arg : op.args) command.value().args.push_back(arg);

  Result<std::string> output = app != nullptr ? execute_with_secrets_streaming(command.value(), op.secrets, app)
                                              : execute_with_secrets(command.value(), op.secrets);
  if (!output) return Error{output.error()};
  auto value = parse_json_text(output.value());
  if (!value) return Error{"Failed to parse subprocess response: " + value.error() + ". Output: " + output.value()};
  return std::move(value.value());
}

}  // namespace wisps::bridge

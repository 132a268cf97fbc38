#include "commands/backend.hpp"

#include "bridge/execute.hpp"
#include "commands/registry.hpp"

namespace wisps::commands {

namespace {
BackendExecutor& current() {
  static BackendExecutor executor = &bridge::sidecar_execute_with_retry;
  return executor;
}
}  // namespace

Result<nlohmann::json> execute_result(const bridge::Operation& op, AppHandle* app, bridge::Repeatable repeatable) {
  return current()(op, app, repeatable);
}

nlohmann::json execute(const bridge::Operation& op, AppHandle* app, bridge::Repeatable repeatable) {
  auto result = execute_result(op, app, repeatable);
  if (!result) throw CommandError(result.error());
  return std::move(result).value();
}

ScopedBackend::ScopedBackend(BackendExecutor fake) : previous_(std::move(current())) { current() = std::move(fake); }
ScopedBackend::~ScopedBackend() { current() = std::move(previous_); }

}  // namespace wisps::commands

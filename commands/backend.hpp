#pragma once
// How command bodies reach the backend. By default the bridge's retrying execute; tests swap in
// a fake through ScopedBackend.

#include <functional>

#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "bridge/operation.hpp"
#include "records/result.hpp"

namespace wisps::commands {

using BackendExecutor =
    std::function<Result<nlohmann::json>(const bridge::Operation&, AppHandle*, bridge::Repeatable)>;

// Runs one operation with the current executor: the value or the error text.
Result<nlohmann::json> execute_result(const bridge::Operation& op, AppHandle* app, bridge::Repeatable repeatable);
// The same, throwing CommandError with the error text.
nlohmann::json execute(const bridge::Operation& op, AppHandle* app, bridge::Repeatable repeatable);

// Replaces the executor for its lifetime (tests only; not thread-safe against running calls).
class ScopedBackend {
 public:
  explicit ScopedBackend(BackendExecutor fake);
  ~ScopedBackend();
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  BackendExecutor previous_;
};

}  // namespace wisps::commands

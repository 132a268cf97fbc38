#pragma once

// Running one backend operation: through the persistent backend, with one restart and retry,
// and a one-shot run of the backend as the last resort.

#include <nlohmann/json.hpp>

#include "bridge/app_handle.hpp"
#include "bridge/operation.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

// One attempt through the persistent backend, no retry. Errors the backend reported keep their
// "[DOZ] " mark; transport failures: "Sidecar not ready", "Sidecar not running", "Failed to send
// to sidecar stdin", "Sidecar connection lost", "Sidecar command '{}' timed out after {}s",
// "Missing result/error", "Sidecar process terminated". Stream lines of the request go through
// `app` (null: through the handle the backend was started with).
Result<nlohmann::json> sidecar_execute(const Operation& op, AppHandle* app);

// What nearly every command calls. An error the backend reports comes back at once, unmarked.
// Any other failure:
//   - when the request reached the backend and `repeatable` is no, it is returned as it is: the
//     operation may have run, and running it again (a spend, a creation) is not harmless;
//   - otherwise, with an application handle, the backend is restarted once (or a start already
//     under way is waited for) and the request sent once more; without a handle, or when the
//     restart fails, or the second attempt fails in the same way, the operation runs once in a
//     backend process of its own (streaming tool events through `app` when given).
Result<nlohmann::json> sidecar_execute_with_retry(const Operation& op, AppHandle* app, Repeatable repeatable);

// The one-shot run of an operation; its standard output must be exactly one JSON value.
Result<nlohmann::json> fallback_subprocess_execute(const Operation& op, AppHandle* app);

}  // namespace wisps::bridge

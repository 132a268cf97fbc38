#pragma once

// Internal to the bridge: one attempt of a request and the coordinated restart that
// execute.cpp builds the retry rule from.

#include <cstdint>

#include "bridge/app_handle.hpp"
#include "bridge/operation.hpp"
#include "bridge/pending.hpp"
#include "records/result.hpp"

namespace wisps::bridge::detail {

struct Attempt {
  Reply outcome;
  bool reached_backend = false;  // any byte of the request line was written to the backend
  bool may_retry = true;         // false when another attempt would fail the same way
  std::uint64_t generation = 0;  // the process it was sent to; 0 when none was ready
};

Attempt attempt_request(const Operation& op, AppHandle* app);

// How many starts have finished (successfully or not) so far.
std::uint64_t starts_finished();

// Restarts the backend after a request failed against process `failed_generation` (0 when none
// was ready), unless that is no longer needed: a backend other than that one is ready, or a
// start finished since `starts_seen` (one that was under way when the request failed), in which
// case its outcome is this restart's outcome. One restart or start at a time.
Status restart_sidecar(AppHandle* app, std::uint64_t failed_generation, std::uint64_t starts_seen);

}  // namespace wisps::bridge::detail

#pragma once

// One-shot backend runs: a backend process for one operation. The prepared command carries the
// operation and its arguments; the secrets go as one JSON line on standard input (never on the
// command line); the whole standard output is the answer; a non-zero exit is a failure whose
// standard error becomes a short message (sanitize_backend_error, context "Backend").
// A run that has not ended by its `time_limit` is stopped (its process group killed and the
// child reaped) and fails with "The backend gave no answer within {N}s; its run was stopped". The
// child is killed and reaped too after a failed write of the secrets, or once the output passes
// `max_output` bytes (the same bound as a line of the persistent backend): the run then fails with
// "The backend's answer is larger than {N} MB" instead of filling the memory. Otherwise nothing is
// killed on failure. The child is tied to the calling thread (ChildLife::one_job): should the app
// end while it runs, the child ends with it.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "bridge/app_handle.hpp"
#include "bridge/child_process.hpp"
#include "bridge/protocol.hpp"
#include "records/result.hpp"

namespace wisps::bridge {

// A standard-error line of a streaming run that starts with this marker carries one tool event
// (JSON right after the marker), sent to the pages as "tool-call-event".
inline constexpr std::string_view kToolEventMarker = "__TOOL_EVENT__";

// Output decoded with invalid sequences replaced. A failed spawn logs what the search for the
// packaged backend saw.
inline constexpr std::size_t kMaxOneShotOutput = 256u * 1024 * 1024;
inline constexpr std::chrono::milliseconds kOneShotTimeLimit{60000};

Result<std::string> execute_with_secrets(const ProcessCommand& command, const Secrets& secrets,
                                         std::chrono::milliseconds time_limit = kOneShotTimeLimit,
                                         std::size_t max_output = kMaxOneShotOutput);

// The run of a child the caller spawned (ChildLife::one_job) for bodies that read its outputs
// themselves: `input` goes to its standard input, both outputs are collected (standard error up to
// 1 MB) and the child is reaped, all bounded as above by `time_limit` and `max_output`. Errors: the
// time-out and the size as above; "Failed to write {input_name} to stdin: {}".
Result<ExitStatus> finish_one_job(ChildProcess& child, std::string_view input, std::string_view input_name,
                                  std::string& out, std::string& err, std::chrono::milliseconds time_limit,
                                  std::size_t max_output = kMaxOneShotOutput);

// Tool events go through `app` as they arrive; marker lines never count as error text. Output
// that is not valid UTF-8 counts as empty.
Result<std::string> execute_with_secrets_streaming(const ProcessCommand& command, const Secrets& secrets,
                                                   AppHandle* app,
                                                   std::chrono::milliseconds time_limit = kOneShotTimeLimit,
                                                   std::size_t max_output = kMaxOneShotOutput);

}  // namespace wisps::bridge

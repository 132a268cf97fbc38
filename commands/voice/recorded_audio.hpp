#pragma once
// The hand-over of a recorded or uploaded voice sample: the backend runs once as a child of its
// own with the raw audio bytes on standard input (no secrets line), and its standard output is
// the answer. The input is written while the child's output and error are drained, so a child
// that talks before it has read everything cannot stall the call. A run still going at the
// backend's one-shot time limit is stopped, its process group killed.

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/backend.hpp"

namespace wisps::commands::voice {

// The page's `audioData`: a list of integers 0..255. Throws CommandError naming the key.
std::vector<std::uint8_t> audio_bytes(const nlohmann::json& value, const std::string& command);

// Errors: the one-shot command's own text; "Failed to spawn backend: {}"; "Failed to open stdin";
// "Failed to write audio data to stdin: {}"; the time-out and size errors of finish_one_job();
// "Failed to execute backend: {}"; a failed run's standard
// error as sanitize_backend_error makes it (label "Save recorded audio"); "Failed to parse JSON
// response: {}. Output: {}".
nlohmann::json save_recorded_audio(bridge::BackendCalls& backend, const std::string& user_id,
                                   const std::vector<std::uint8_t>& audio);

}  // namespace wisps::commands::voice

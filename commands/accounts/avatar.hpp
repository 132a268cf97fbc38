#pragma once
// Cropped avatar pictures from the page, kept in the user's private temporary folder until the
// backend copies them into the wisp's data.

#include <filesystem>
#include <string>

#include "records/result.hpp"

namespace wisps::commands::accounts {

// <private temporary folder>/wisps_avatars, created 0700 when missing.
Result<std::filesystem::path> cropped_avatar_dir();

// Decodes strict base64 and writes it to a new file "cropped_{ms}.png" (a counter is added when
// that name is taken) created exclusively with mode 0600. A failed write leaves no file.
// Errors: "Invalid base64: {}", "Failed to create temp dir: {}", "Failed to create temp file: {}",
// "Failed to write temp file: {}".
Result<std::string> save_cropped_avatar(const std::string& base64_data);

}  // namespace wisps::commands::accounts

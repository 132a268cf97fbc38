#pragma once

// Temporary files of our own (the image handed to image analysis, for one). A shared temporary
// folder lets anyone guess a name and plant a link or a file there first, so the files live in a
// private folder of the user (mode 0700, owned by us, checked each time) and each is created
// exclusively with mode 0600 before its path is handed out.

#include <filesystem>
#include <string_view>

#include "records/result.hpp"

namespace wisps::bridge {

// Creates an empty file named "wisps_{prefix}_{pid}_{nanoseconds, hex}_{counter, hex}.tmp" in
// the private folder and returns its path; the caller writes it and removes it when done.
// Fails when no private folder can be had or the prefix would leave the folder.
Result<std::filesystem::path> secure_temp_path(std::string_view prefix);

// The private folder: "wisps" in the user's runtime folder, else "wisps-{uid}" in the system
// temporary folder. Created when missing; an existing one must be a real folder (not a link)
// that we own and that nobody else may enter.
Result<std::filesystem::path> private_temp_dir();

// The two steps, for a given folder.
Result<std::filesystem::path> ensure_private_dir(const std::filesystem::path& dir);
Result<std::filesystem::path> create_temp_file_in(const std::filesystem::path& dir, std::string_view prefix);

}  // namespace wisps::bridge

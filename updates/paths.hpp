#pragma once
// The folders an update works in: the executable's folder, whose items an update replaces, and
// the per-user updates folder that holds downloads and the staging folder of an install.

#include <filesystem>
#include <optional>
#include <string>

#include "records/result.hpp"
#include "updates/settings.hpp"

namespace wisps::updates {

namespace fs = std::filesystem;

inline constexpr const char* kBackendDir = "wisps-backend";
inline constexpr const char* kBackendExe = "wisps-backend";
inline constexpr const char* kExecutable = "Wisps";

// The settings' folder, else the running executable's; none when neither can be had.
std::optional<fs::path> executable_dir(const UpdateSettings& settings);
// The same, saying why it cannot be had: "Failed to get exe path: {reason}" or "Failed to get exe directory".
Result<fs::path> executable_dir_or_error(const UpdateSettings& settings);

// {HOME, else USERPROFILE, else "."}/Library/Application Support/Wisps/updates.
fs::path updates_dir_path();
// The same, created with its parents; "Failed to create updates directory: {reason}".
Result<fs::path> get_updates_dir();

// The trimmed text of {dir}/wisps-backend/VERSION; "0.0.0" when it cannot be read.
std::string get_backend_version(const std::optional<fs::path>& dir);
// Whether {dir}/wisps-backend/wisps-backend exists (links followed).
bool is_heavy_bundle(const std::optional<fs::path>& dir);

}  // namespace wisps::updates

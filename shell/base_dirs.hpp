#pragma once
// The folders that the scope patterns' variables stand for on this system, and the names by
// which pages may address them as base directories.

#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "config/path_scope.hpp"

namespace wisps::shell {

// "$HOME", "$DOCUMENT", "$DOWNLOAD", "$PICTURE", "$TEMP", "$APPDATA" (configuration folder +
// identifier), "$APPLOCALDATA" (data folder + identifier), "$RESOURCE" (the executable's
// folder) and "$DATA" (the backend's data root: WISPS_DATA_DIR, else the data folder + "wisps").
config::BaseDirs system_base_dirs(const config::AppConfig& config);

// The variable of a base-directory name a page sends ("Home" -> "$HOME"); none when unknown.
std::optional<std::string> base_dir_variable(const std::string& name);

// The folder a file chooser opens in for a proposed path: the path's folder, or the nearest one
// above it that exists (a proposed "Documents/Wisps Backups/x" before that folder is made), else
// the user's documents folder, else home; never the folder the app was started from.
std::string chooser_start_folder(const std::string& proposed);

// The absolute path of this process's executable.
std::string current_executable();

}  // namespace wisps::shell

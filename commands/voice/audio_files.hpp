#pragma once
// The audio files the page may have played or read: only files the backend wrote into its audio
// folders. A page-named path is resolved (relative ones against the backend's project folder),
// then made canonical with every link followed, and must lie inside one of the folders, so
// neither "..", a link nor a look-alike prefix reaches anything else.

#include <filesystem>
#include <string>
#include <vector>

#include "records/result.hpp"

namespace wisps::commands::voice {

// The backend's audio folders: "audio" in its data root (WISPS_DATA_DIR, else the user's data
// folder + "wisps") and "audio" in its project folder.
std::vector<std::filesystem::path> backend_audio_dirs();

// The path in double quotes, with backslashes, quotes and control characters escaped.
std::string quoted(const std::string& path);

struct AudioFile {
  std::filesystem::path path;  // canonical
  std::string bytes;
};

// Resolves, checks and reads the file. Errors: "Audio file does not exist: {quoted}",
// "Audio file is outside the audio folders: {quoted}", and `read_error` + the system's text.
Result<AudioFile> read_audio_file(const std::string& file_path, const std::filesystem::path& project_dir,
                                  const std::vector<std::filesystem::path>& audio_dirs,
                                  const std::string& read_error);

}  // namespace wisps::commands::voice

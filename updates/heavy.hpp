#pragma once
// The heavy update: the manifest check, the download with progress, the digest check, the staged
// install and the clean-up of its leftovers. The bodies of the seven update commands.
//
// Beyond the digest from the manifest, an archive must carry a minisign signature made with the
// configured key, whose trusted comment names the archive's kind, version and platform
// (signed_release.hpp): the download refuses a manifest whose version is not the signed one and
// keeps the signature beside the archive; the install takes the archive only from the updates
// folder, checks digest and signature again on a sealed private copy, refuses a version that is
// not newer than the installed one, and unpacks that same copy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/heavy_update.hpp"
#include "records/result.hpp"
#include "updates/install.hpp"
#include "updates/settings.hpp"
#include "updates/signed_release.hpp"

namespace wisps::updates {

// The first endpoint's JSON answer, or "All update endpoints failed. Last error: {last}".
Result<nlohmann::json> fetch_update_manifest(const UpdateSettings& settings);

// The manifest's heavy-update section compared with the installed backend version.
records::HeavyUpdateInfo read_heavy_update_info(const nlohmann::json& manifest, const std::string& current,
                                                const std::string& platform);
Result<records::HeavyUpdateInfo> check_heavy_update(const UpdateSettings& settings);

// The file name a download is saved under: the address's last segment when it is a plain file
// name, else "wisps-update.tar.gz".
std::string download_file_name(const std::string& url);

// Whether a chunk of `chunk` bytes that brought the count to `downloaded` reaches or passes a
// 102,400-byte step or completes the announced `total`.
bool progress_due(std::uint64_t downloaded, std::uint64_t chunk, std::uint64_t total);
// Called after each chunk that reaches a 102,400-byte step or completes the announced length.
using ProgressSink = std::function<void(std::uint64_t downloaded, std::uint64_t total)>;
// The full path of the downloaded archive.
Result<std::string> download_heavy_update(const UpdateSettings& settings, const std::string& url,
                                          const ProgressSink& progress);

// Only for a regular file in the updates folder; anything else is refused alike, whether or not
// it exists.
Result<bool> verify_heavy_update(const std::string& path, const std::string& expected_sha256);

Result<bool> install_heavy_update(const UpdateSettings& settings, const std::string& archive_path,
                                  const StepProbe& probe = {});

// Finishes or rolls back a cut install (install.hpp) and removes what a cut download or
// install left in the updates folder. False when the executable's folder cannot be had.
bool cleanup_old_backend(const UpdateSettings& settings);

// What the install needs beside a downloaded archive (written by the download).
std::filesystem::path signature_path_of(const std::filesystem::path& archive);
std::filesystem::path digest_path_of(const std::filesystem::path& archive);

// What an archive must pass before it is unpacked.
struct ArchiveCheck {
  std::optional<std::string> sha256;  // the manifest's digest, when there is one
  std::string signature;
  ReleaseExpectation release;
};

// Checks the archive open at `archive` on a sealed private copy and installs that copy into
// `exe_dir` through {updates}/staging, which it removes when done. The probe also hears
// "verified" once the checks have passed.
Status install_checked_archive(const UpdateSettings& settings, const std::filesystem::path& updates_dir, int archive,
                               const ArchiveCheck& check, const std::filesystem::path& exe_dir, const StepProbe& probe);

}  // namespace wisps::updates

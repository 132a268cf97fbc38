/*
 * Takes the heavy update from manifest to installed files. The download accepts only the archive
 * the manifest offers, writes it under a ".partial" name and leaves it in the updates folder with
 * its signature and digest beside it. The install reads those two files back, copies the archive,
 * checks the copy, unpacks it into staging and passes the result to install_staged. The files
 * beside the archive are thus the link between the two calls, and they are deleted only after a
 * successful install. The clean-up deals with whatever an interrupted run left.
 */
#include "updates/heavy.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "bridge/fd_io.hpp"
#include "updates/archive_file.hpp"
#include "updates/digest.hpp"
#include "updates/extract.hpp"
#include "updates/http.hpp"
#include "updates/minisign.hpp"
#include "updates/paths.hpp"
#include "updates/version.hpp"

namespace wisps::updates {

namespace {

constexpr std::chrono::seconds kManifestLimit{15};
constexpr std::chrono::seconds kDownloadLimit{3600};
constexpr std::size_t kMaxManifest = 4 << 20;
constexpr std::uint64_t kProgressStep = 102400;
constexpr const char* kFallbackName = "wisps-update.tar.gz";

// Null means either a missing key or a value that is no object, so lookups can be chained without
// exceptions. The pointer leads into `v` and is good only while `v` lives unchanged.
const nlohmann::json* member(const nlohmann::json& v, const char* key) {
  if (!v.is_object()) return nullptr;
  const auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

// A value of another type, null included, is treated like a missing key.
std::optional<std::string> text_member(const nlohmann::json& v, const char* key) {
  const auto* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

// Accepts 5 and 5.0, refuses -1, 1.5 and text.
std::optional<std::uint64_t> size_member(const nlohmann::json& v, const char* key) {
  const auto* m = member(v, key);
  if (!m) return std::nullopt;
  if (m->is_number_unsigned()) return m->get<std::uint64_t>();
  if (m->is_number_integer()) {
    const auto i = m->get<std::int64_t>();
    return i >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(i)) : std::nullopt;
  }
  if (m->is_number_float()) {
    const double d = m->get<double>();
    // The range test has to come before the casts: converting a double beyond 64 bits is
    // undefined. The round trip then refuses fractions, as 1.5 comes back as 1.
    if (d >= 0 && d < 1.8e19 && d == static_cast<double>(static_cast<std::uint64_t>(d)))
      return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

// Writes a small file whole or not at all.
Status write_whole(const std::filesystem::path& path, const std::string& text) {
  // The temporary file lies in the same folder, so the rename replaces the old file in one step
  // and a reader sees either the old text or the new.
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    // Flushing here brings out a write error, such as a full disk, before the rename could put a
    // truncated file in place.
    if (!out.flush()) return Error{"cannot write " + tmp.string()};
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return Error{ec.message()};
  return success();
}

// An empty file gives an empty string; nothing is returned only when the file cannot be opened.
std::optional<std::string> read_small(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Best effort: each removal overwrites `ec`, and no failure is reported.
void remove_download(const std::filesystem::path& archive) {
  std::error_code ec;
  std::filesystem::remove(archive, ec);
  std::filesystem::remove(signature_path_of(archive), ec);
  std::filesystem::remove(digest_path_of(archive), ec);
}

}  // namespace

bool progress_due(std::uint64_t downloaded, std::uint64_t chunk, std::uint64_t total) {
  // The remainder is smaller than the chunk exactly when the chunk reached or crossed a step. A
  // 1,000-byte chunk ending at 103,000 leaves 600 and is due; the next one, at 104,000, leaves
  // 1,600 and is not.
  return downloaded % kProgressStep < chunk || downloaded == total;
}

std::filesystem::path signature_path_of(const std::filesystem::path& archive) { return archive.string() + ".minisig"; }
std::filesystem::path digest_path_of(const std::filesystem::path& archive) { return archive.string() + ".sha256"; }

Result<nlohmann::json> fetch_update_manifest(const UpdateSettings& settings) {
  std::string last_error;
  // Endpoints are tried in order until one answers with a 2xx status and valid JSON. Only the
  // syntax is checked here, so a well-formed answer without a heavy-update section also ends the
  // search. Each failure overwrites the one before.
  for (const auto& address : settings.endpoints) {
    auto fetched = fetch(address, kManifestLimit, kMaxManifest);
    if (!fetched) {
      last_error = "Failed to fetch " + address + ": " + fetched.error();
      continue;
    }
    if (fetched->status < 200 || fetched->status > 299) {
      last_error = address + " returned status: " + fetched->status_text;
      continue;
    }
    try {
      return nlohmann::json::parse(fetched->body);
    } catch (const nlohmann::json::exception& e) {
      last_error = "Failed to parse manifest from " + address + ": " + e.what();
    }
  }
  return Error{"All update endpoints failed. Last error: " + last_error};
}

records::HeavyUpdateInfo read_heavy_update_info(const nlohmann::json& manifest, const std::string& current,
                                                const std::string& platform) {
  records::HeavyUpdateInfo info{};
  info.available = false;
  info.current_version = current;
  info.notes = text_member(manifest, "notes");
  const auto* section = member(manifest, "heavy_update");
  if (!section || !section->is_object()) return info;
  info.new_version = text_member(*section, "version").value_or("0.0.0");
  // Rests on the version alone: when the platform has no entry, `available` can be true while url,
  // sha256 and size stay unset.
  info.available = version_is_newer(current, *info.new_version);
  const auto* entry = member(*section, platform.c_str());
  if (entry && entry->is_object()) {
    info.url = text_member(*entry, "url");
    info.sha256 = text_member(*entry, "sha256");
    info.size = size_member(*entry, "size");
  }
  return info;
}

Result<records::HeavyUpdateInfo> check_heavy_update(const UpdateSettings& settings) {
  const std::string current = get_backend_version(executable_dir(settings));
  auto manifest = fetch_update_manifest(settings);
  if (!manifest) return Error{manifest.error()};
  return read_heavy_update_info(*manifest, current, settings.platform);
}

std::string download_file_name(const std::string& url) {
  // The last segment is used as it stands: a query string stays in the name and percent escapes
  // are not decoded. An address ending in "/" leaves an empty name and gets the fallback.
  const auto slash = url.rfind('/');
  const std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  // "staging" is refused because the install deletes and recreates a folder of that name beside
  // the downloads. The length bound leaves room for suffixes such as ".minisig.tmp" within the
  // usual 255-byte limit on file names.
  bool plain = !name.empty() && name != "." && name != ".." && name != "staging" && name.size() <= 200 &&
               g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr);
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '\\') plain = false;
  return plain ? name : kFallbackName;
}

Result<std::string> download_heavy_update(const UpdateSettings& settings, const std::string& url,
                                          const ProgressSink& progress) {
  auto dir = get_updates_dir();
  if (!dir) return Error{dir.error()};
  const std::filesystem::path target = *dir / download_file_name(url);
  const std::filesystem::path partial = target.string() + ".partial";
  std::error_code ec;
  // symlink_status sees a link itself, so a dangling one is found and removed too.
  if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
    std::filesystem::remove(target, ec);
    if (ec) return Error{"Failed to remove old download: " + ec.message()};
  }
  // Without this, an older archive's signature and digest could end up beside the new download.
  std::filesystem::remove(signature_path_of(target), ec);
  std::filesystem::remove(digest_path_of(target), ec);

  // The signature comes with the manifest that offers this archive; nothing else is installable.
  auto manifest = fetch_update_manifest(settings);
  if (!manifest) return Error{"Download failed: " + manifest.error()};
  // The current version is left empty because `available` is not used here, only the address,
  // digest and offered version.
  const auto info = read_heavy_update_info(*manifest, "", settings.platform);
  const auto* section = member(*manifest, "heavy_update");
  const auto* entry = section ? member(*section, settings.platform.c_str()) : nullptr;
  const auto signature = entry ? text_member(*entry, "signature") : std::nullopt;
  // The manifest is fetched afresh, so an address from an earlier check is refused once the
  // manifest offers another one.
  if (info.url != url || !signature || signature->empty() || !info.sha256)
    return Error{"Download failed: the update manifest publishes no signed archive at " + url};
  // The version offered must be the one signed for, before a byte is fetched.
  const auto comment = verify_trusted_comment(*signature, settings.pubkey);
  if (!comment) return Error{"Download failed: " + comment.error()};
  // Here the manifest's version is expected and no installed version is given. The install does
  // the reverse.
  const ReleaseExpectation expected{"heavy", settings.platform, info.new_version, std::nullopt};
  if (auto bound = check_signed_release(*comment, expected); !bound) return Error{"Download failed: " + bound.error()};

  std::uint64_t downloaded = 0, total = 0;
  bridge::UniqueFd fd;
  // Hashed as it is written: the check that follows reuses this instead of reading the file again.
  std::optional<Sha256> digest;
  std::string failure;
  Receiver receiver;
  receiver.on_answer = [&](long status, const std::string& text, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) {
      failure = "Download server returned status: " + text;
      return false;
    }
    // 0 stands for an unannounced length; progress is then reported at the steps only.
    total = length.value_or(0);
    // A leftover from a cut download is dropped first, as this one starts from the first byte.
    // O_NOFOLLOW then refuses a link at that name.
    std::filesystem::remove(partial, ec);
    fd = bridge::UniqueFd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.valid()) {
      failure = std::string("Failed to create download file: ") + std::strerror(errno);
      return false;
    }
    digest.emplace();
    return true;
  };
  receiver.on_data = [&](const char* data, std::size_t size) {
    // Hashed only after the write succeeded, so the digest covers the bytes that went into the
    // file.
    if (!write_piece(fd.get(), data, size, failure)) return false;
    digest->update(data, size);
    downloaded += size;
    if (progress && progress_due(downloaded, size, total)) progress(downloaded, total);
    return true;
  };
  const TransferOutcome outcome = transfer(url, kDownloadLimit, receiver);
  fd.reset();
  // The callbacks leave their own message in `failure`. It is looked at before the outcome, which
  // in such a case would say merely that the receiver stopped. On these errors the ".partial" file
  // stays until the next download of that name or the clean-up.
  if (!failure.empty()) return Error{failure};
  switch (outcome.failure) {
    case TransferOutcome::Failure::none:
      break;
    case TransferOutcome::Failure::before_answer:
      return Error{"Download failed: " + outcome.reason};
    case TransferOutcome::Failure::in_body:
    case TransferOutcome::Failure::stopped_by_receiver:
      return Error{"Download stream error: " + outcome.reason};
  }
  // Only a complete download takes the real name, with what the install checks beside it.
  if (auto written = write_whole(signature_path_of(target), *signature); !written)
    return Error{"Failed to write download data: " + written.error()};
  if (auto written = write_whole(digest_path_of(target), *info.sha256); !written)
    return Error{"Failed to write download data: " + written.error()};
  // Renamed last, so an archive under its real name already has its signature and digest beside
  // it. A cut just before this leaves only those two and the ".partial" file.
  std::filesystem::rename(partial, target, ec);
  if (ec) return Error{"Failed to write download data: " + ec.message()};
  // Has to follow the rename: the note is tied to the file's change time, which a rename can
  // alter, and to the file found at `target`.
  if (digest) remember_digest(target, digest->hex());
  // Bytes in the folder's path that are not UTF-8 are replaced, so the returned text can differ
  // from the real path in that case.
  g_autofree char* shown = g_utf8_make_valid(target.c_str(), -1);
  return std::string(shown);
}

Result<bool> verify_heavy_update(const std::string& path, const std::string& expected_sha256) {
  auto dir = get_updates_dir();
  if (!dir) return Error{dir.error()};
  const auto file = open_downloaded(path, *dir);
  if (!file) return Error{"Failed to open file for verification: " + file.error()};
  // The note spares a second read of the archive. Without one, for instance after a restart or a
  // change to the file, the whole file is hashed. A mismatch gives false; an error means the check
  // could not be made.
  if (const auto noted = remembered_digest(file->get())) return same_digest(*noted, expected_sha256);
  return digest_matches(file->get(), expected_sha256);
}

Status install_checked_archive(const UpdateSettings& settings, const std::filesystem::path& updates_dir, int archive,
                               const ArchiveCheck& check, const std::filesystem::path& exe_dir, const StepProbe& probe) {
  // One read of the file; everything after works on the copy.
  const ExtractLimits largest = ExtractLimits::for_archive(std::numeric_limits<std::uint64_t>::max());
  // The largest possible size yields the 4 GiB ceiling of for_archive, used here as the cap on the
  // copy itself.
  auto copy = sealed_copy(archive, largest.max_bytes);
  if (!copy) return Error{"Failed to open update archive: " + copy.error()};
  if (check.sha256) {
    // Computed from the copy and not taken from a noted digest, since the copy is what gets
    // unpacked.
    auto matches = digest_matches(copy->get(), *check.sha256);
    if (!matches) return Error{matches.error()};
    if (!*matches) return Error{"Update verification failed: SHA-256 mismatch"};
  }
  const auto comment = verify_file_signature(copy->get(), check.signature, settings.pubkey);
  if (!comment) return Error{"Update verification failed: " + comment.error()};
  // The trusted comment counts only once the signature over the file has been verified, so the
  // release check comes second.
  if (auto bound = check_signed_release(*comment, check.release); !bound)
    return Error{"Update verification failed: " + bound.error()};
  if (probe) probe("verified");

  const std::filesystem::path staging = updates_dir / "staging";
  std::error_code ec;
  // Files left by an earlier attempt would otherwise be installed along with the new ones.
  std::filesystem::remove_all(staging, ec);
  if (ec) return Error{"Failed to clean staging directory: " + ec.message()};
  std::filesystem::create_directories(staging, ec);
  if (ec) return Error{"Failed to create staging directory: " + ec.message()};
  struct stat st {};
  if (::fstat(copy->get(), &st) != 0) return Error{std::string("Failed to open update archive: ") + std::strerror(errno)};
  // Measured on the copy: 10 MiB may expand to 500 MiB.
  const auto limits = ExtractLimits::for_archive(static_cast<std::uint64_t>(st.st_size));
  // A failure here or in install_staged returns without removing staging; the next install or the
  // clean-up empties it.
  if (auto extracted = extract_archive(copy->get(), staging, limits); !extracted) return extracted;
  if (auto installed = install_staged(staging, exe_dir, probe); !installed) return installed;
  // The update is in place by now, so a failed removal does not turn success into an error.
  std::filesystem::remove_all(staging, ec);
  return success();
}

// Gives true or an error, never false.
Result<bool> install_heavy_update(const UpdateSettings& settings, const std::string& archive_path, const StepProbe& probe) {
  const auto exe_dir = executable_dir_or_error(settings);
  if (!exe_dir) return Error{exe_dir.error()};
  auto dir = get_updates_dir();
  if (!dir) return Error{dir.error()};
  // Only an archive this app downloaded: a plain file directly in the updates folder.
  const std::filesystem::path archive(archive_path);
  // Opened once and handed on as a descriptor, so replacing the path afterwards does not change
  // which file is copied.
  const auto file = open_downloaded(archive, *dir);
  if (!file) return Error{"Failed to open update archive: " + file.error()};

  const auto digest = read_small(digest_path_of(archive));
  const auto signature = read_small(signature_path_of(archive));
  if (!digest || !signature) return Error{"Update verification failed: the archive's digest or signature is missing"};
  // Nothing older than what runs, whatever a manifest says: the signed version decides.
  const std::optional<std::filesystem::path> installed_in = *exe_dir;
  // No exact version is expected; the installed version is passed as the one to compare the signed
  // version with.
  const ArchiveCheck check{*digest, *signature, {"heavy", settings.platform, std::nullopt, get_backend_version(installed_in)}};
  if (auto installed = install_checked_archive(settings, *dir, file->get(), check, *exe_dir, probe); !installed)
    return Error{installed.error()};
  // Reached only after success, so a failed install keeps the download and can be tried again
  // without fetching it.
  remove_download(archive);
  return true;
}

namespace {
// What a cut download or install leaves in the updates folder: the staging folder and the
// ".partial" downloads (the heavy update's and the self-updater's).
void cleanup_update_leftovers(const std::filesystem::path& updates_dir) {
  std::error_code ec;
  // An updates folder that is itself a link is left alone, as is one that does not exist.
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(updates_dir, ec))) return;
  std::filesystem::remove_all(updates_dir / "staging", ec);
  for (const auto& folder : {updates_dir, updates_dir / "release"}) {
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) continue;
    for (const auto& entry : it) {
      const auto name = entry.path().filename().string();
      // ".partial" has eight characters, so a file with just that name and nothing before it is
      // kept.
      if (name.size() > 8 && name.ends_with(".partial") && entry.is_regular_file(ec))
        std::filesystem::remove(entry.path(), ec);
    }
  }
}
}  // namespace

bool cleanup_old_backend(const UpdateSettings& settings) {
  const auto dir = executable_dir(settings);
  // Without the executable's folder nothing is cleaned, the updates folder included.
  if (!dir) return false;
  cleanup_backups(*dir);
  cleanup_update_leftovers(updates_dir_path());
  return true;
}

}  // namespace wisps::updates

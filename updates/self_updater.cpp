#include "updates/self_updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/fd_io.hpp"
#include "updates/heavy.hpp"
#include "updates/http.hpp"
#include "updates/minisign.hpp"
#include "updates/paths.hpp"
#include "updates/version.hpp"

namespace wisps::updates {

namespace {
constexpr std::chrono::seconds kDownloadLimit{3600};
constexpr std::uint64_t kProgressJoin = 102400;

std::string text_of(const nlohmann::json& v, const char* key) {
  if (!v.is_object()) return {};
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace

Result<std::optional<SelfUpdate>> self_update_check(const UpdateSettings& settings, const std::string& current_version) {
  auto manifest = fetch_update_manifest(settings);
  if (!manifest) return Error{manifest.error()};
  const std::string version = text_of(*manifest, "version");
  if (version.empty()) return Error{"The release manifest names no version"};
  if (!version_is_newer(current_version, version)) return std::optional<SelfUpdate>();
  SelfUpdate update;
  update.current_version = current_version;
  update.version = version;
  update.notes = text_of(*manifest, "notes");
  update.date = text_of(*manifest, "pub_date");
  const nlohmann::json platforms = manifest->is_object() ? manifest->value("platforms", nlohmann::json()) : nlohmann::json();
  const nlohmann::json entry = platforms.is_object() ? platforms.value(settings.platform, nlohmann::json()) : nlohmann::json();
  update.url = text_of(entry, "url");
  update.signature = text_of(entry, "signature");
  if (update.url.empty()) return Error{"The release " + version + " has no package for " + settings.platform};
  if (update.signature.empty()) return Error{"The release " + version + " is not signed"};
  return std::optional<SelfUpdate>(update);
}

Status self_update_download_and_install(const UpdateSettings& settings, const SelfUpdate& update,
                                        const ChannelSink& channel) {
  const auto exe_dir = executable_dir(settings);
  if (!exe_dir) return Error{"The application's folder cannot be found"};
  auto dir = get_updates_dir();
  if (!dir) return Error{dir.error()};
  const std::filesystem::path folder = *dir / "release";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{"Failed to create updates directory: " + ec.message()};
  // Checked again on the download; here only so that a release signed for something else is
  // not fetched at all.
  const ArchiveCheck check{std::nullopt, update.signature, {"app", settings.platform, update.version, update.current_version}};
  const auto comment = verify_trusted_comment(update.signature, settings.pubkey);
  if (!comment) return Error{"Update verification failed: " + comment.error()};
  if (auto bound = check_signed_release(*comment, check.release); !bound)
    return Error{"Update verification failed: " + bound.error()};

  // Only ever under a ".partial" name: it is read once, into a sealed copy, and removed.
  const std::filesystem::path partial = (folder / download_file_name(update.url)).string() + ".partial";

  int fd = -1;
  std::string failure;
  std::uint64_t unreported = 0;
  Receiver receiver;
  receiver.on_answer = [&](long status, const std::string& text, std::optional<std::uint64_t> length) {
    if (status < 200 || status > 299) {
      failure = "Download server returned status: " + text;
      return false;
    }
    std::filesystem::remove(partial, ec);
    fd = ::open(partial.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      failure = std::string("Failed to create download file: ") + std::strerror(errno);
      return false;
    }
    channel({{"event", "Started"}, {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
    return true;
  };
  receiver.on_data = [&](const char* data, std::size_t size) {
    if (!write_piece(fd, data, size, failure)) return false;
    unreported += size;
    if (unreported >= kProgressJoin) {
      channel({{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
      unreported = 0;
    }
    return true;
  };
  const TransferOutcome outcome = transfer(update.url, kDownloadLimit, receiver);
  const bridge::UniqueFd file(fd);
  if (!failure.empty()) return Error{failure};
  if (outcome.failure == TransferOutcome::Failure::before_answer) return Error{"Download failed: " + outcome.reason};
  if (outcome.failure != TransferOutcome::Failure::none) return Error{"Download stream error: " + outcome.reason};
  if (unreported > 0) channel({{"event", "Progress"}, {"data", {{"chunkLength", unreported}}}});
  channel({{"event", "Finished"}});

  // Checked and installed from the file as downloaded, never from its name again.
  auto installed = install_checked_archive(settings, *dir, file.get(), check, *exe_dir, {});
  std::filesystem::remove(partial, ec);
  return installed;
}

}  // namespace wisps::updates

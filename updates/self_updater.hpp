#pragma once
// The self-updater: the application's own releases. A release manifest (the first endpoint that
// answers) names the version, notes, date and, per platform, the package's address and its
// minisign signature:
//   {"version": "1.0.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://.../Wisps-1.0.0.tar.gz", "signature": "<base64>"}}}
// The package is a gzip-compressed tar archive laid out like the heavy update's (the executable
// `Wisps` at its top level, and any of the other items); it is installed the same staged way,
// after its signature has been checked against the configured key. No signature, no install;
// and the signature's trusted comment must name "kind:app", the offered version (newer than the
// running app's) and this platform (signed_release.hpp).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/result.hpp"
#include "updates/settings.hpp"

namespace wisps::updates {

struct SelfUpdate {
  std::string current_version;
  std::string version;
  std::string notes;
  std::string date;
  std::string url;
  std::string signature;
};

// The newer release for this platform, none when there is none. A newer release without a
// package for this platform is an error.
Result<std::optional<SelfUpdate>> self_update_check(const UpdateSettings& settings, const std::string& current_version);

// Download progress: {"event": "Started", "data": {"contentLength": n|null}},
// {"event": "Progress", "data": {"chunkLength": n}} (chunks joined to about 100 KiB),
// {"event": "Finished"}.
using ChannelSink = std::function<void(const nlohmann::json& message)>;
Status self_update_download_and_install(const UpdateSettings& settings, const SelfUpdate& update,
                                        const ChannelSink& channel);

}  // namespace wisps::updates

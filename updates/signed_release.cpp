#include "updates/signed_release.hpp"

#include <sstream>

#include "updates/version.hpp"

namespace wisps::updates {

Result<SignedRelease> read_signed_release(const std::string& trusted_comment) {
  std::optional<std::string> kind, version, platform;
  std::istringstream in(trusted_comment);
  for (std::string field; in >> field;) {
    const auto colon = field.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = field.substr(0, colon);
    std::optional<std::string>* slot = key == "kind" ? &kind : key == "version" ? &version : key == "platform" ? &platform : nullptr;
    if (!slot) continue;
    if (*slot) return Error{"the signature's trusted comment names " + key + " twice"};
    *slot = field.substr(colon + 1);
  }
  if (!kind || !version || !platform || kind->empty() || version->empty() || platform->empty())
    return Error{"the signature does not name the kind, version and platform of the update"};
  return SignedRelease{*kind, *version, *platform};
}

Result<SignedRelease> check_signed_release(const std::string& trusted_comment, const ReleaseExpectation& expected) {
  auto release = read_signed_release(trusted_comment);
  if (!release) return release;
  if (release->kind != expected.kind)
    return Error{"the signature is for kind:" + release->kind + ", not kind:" + expected.kind};
  if (release->platform != expected.platform)
    return Error{"the signature is for " + release->platform + ", not " + expected.platform};
  if (expected.offered && release->version != *expected.offered)
    return Error{"the signature is for version " + release->version + ", not the offered " + *expected.offered};
  if (expected.installed && !version_is_newer(*expected.installed, release->version))
    return Error{"version " + release->version + " is not newer than the installed " + *expected.installed};
  return release;
}

}  // namespace wisps::updates

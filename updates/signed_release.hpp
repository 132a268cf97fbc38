#pragma once
// What a signature vouches for beyond the bytes: its trusted comment names the kind of update,
// the version and the platform of the archive, as blank-separated fields among any others:
//   minisign -S -m wisps-bundle-1.1.0.tar.gz -t "kind:heavy version:1.1.0 platform:linux-x86_64"
// Kinds: "heavy" (the heavy update) and "app" (the self-updater's release). Without these, a
// genuine old archive could be offered again under a new version, or one kind as the other.

#include <optional>
#include <string>

#include "records/result.hpp"

namespace wisps::updates {

struct SignedRelease {
  std::string kind;
  std::string version;
  std::string platform;
};

// The three fields of a trusted comment; an error when one is missing or given twice.
Result<SignedRelease> read_signed_release(const std::string& trusted_comment);

struct ReleaseExpectation {
  std::string kind;
  std::string platform;
  std::optional<std::string> offered;   // the version a manifest offers: must be the signed one
  std::optional<std::string> installed;  // what runs now: the signed version must be newer
};

// The comment's release checked against what is expected of it; the error says what differs.
Result<SignedRelease> check_signed_release(const std::string& trusted_comment, const ReleaseExpectation& expected);

}  // namespace wisps::updates

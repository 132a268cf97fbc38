#pragma once
// Verifying minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash for the
// "ED" prehashed form) against a public key, with libsodium. Both the key and the signature are
// accepted as the file's text or as that text in base64 (how manifests carry them).
//
// The trusted comment is signed too (the global signature) and is taken exactly as minisign
// writes it: only the line end is dropped, so a comment ending in blanks still verifies.
//
// Failure modes, each a text: a key or signature that does not parse, an unknown algorithm, a
// signature made with another key, a file that does not match, a trusted comment that was
// changed, a file that cannot be read.

#include <array>
#include <cstdint>
#include <string>

#include "records/result.hpp"

namespace wisps::updates {

struct MinisignKey {
  std::array<unsigned char, 8> id{};
  std::array<unsigned char, 32> key{};
};

Result<MinisignKey> parse_public_key(const std::string& text);

// Checks the signature of the whole file open at `fd` (read from its start, the offset left
// unchanged) and answers its trusted comment.
Result<std::string> verify_file_signature(int fd, const std::string& signature, const std::string& public_key);

// Checks only that the trusted comment was signed by the key, without the file, and answers it.
Result<std::string> verify_trusted_comment(const std::string& signature, const std::string& public_key);

}  // namespace wisps::updates

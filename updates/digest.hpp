#pragma once
// SHA-256 for updates: a running digest the download feeds while it writes, the digest of a file
// read a block at a time, and a note of what the download computed so that the check that follows
// need not read the whole archive again.
//
// The digest is libcrypto's: it uses the processor's SHA instructions where there are any, several
// times faster than a portable implementation, and it is loaded already (the HTTP client's TLS).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "records/result.hpp"

namespace wisps::updates {

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(const void* data, std::size_t size);
  // 64 lower-case hexadecimal digits; the digest is finished (feed nothing more).
  std::string hex();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// 64 lower-case hexadecimal digits of the whole file open at `fd`, read from its start (the
// offset is left alone). Error: "Failed to read file for hashing: {reason}".
Result<std::string> sha256_file(int fd);

// Notes `hex` as the digest of the file now at `path`, tied to that file's identity (device,
// inode, size, modification and change times): any later write or replacement makes the note
// void. Only this process's own computations are noted, never a digest someone else states.
void remember_digest(const std::filesystem::path& path, const std::string& hex);
// The noted digest when the file open at `fd` is one noted and unchanged since.
std::optional<std::string> remembered_digest(int fd);

// Whether `hex` equals `expected` (either case; nothing else is forgiven).
bool same_digest(const std::string& hex, const std::string& expected);
// Whether the file's digest, read afresh, equals `expected` as same_digest compares.
Result<bool> digest_matches(int fd, const std::string& expected);

}  // namespace wisps::updates

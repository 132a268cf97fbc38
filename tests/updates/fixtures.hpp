#pragma once
// What the update tests build for themselves: a private HOME, archives, minisign keys and
// signatures, and the local update server on a free port.

#include <glib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/fd_io.hpp"

namespace wisps::updates::testing {

namespace fs = std::filesystem;

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

struct Entry {
  enum Kind { file, dir, symlink, hardlink, fifo, chardev } kind;
  std::string name;
  std::string value;  // contents, or a link's target
  unsigned mode = 0644;
};
// A gzip-compressed tar archive of the entries, in order.
std::string make_archive(const std::vector<Entry>& entries);

// The trusted comment that binds a signature to a heavy update or an app release.
std::string heavy_release(const std::string& version, const std::string& platform = "linux-x86_64");
std::string app_release(const std::string& version, const std::string& platform = "linux-x86_64");

// A minisign key pair that signs.
class Signer {
 public:
  virtual ~Signer() = default;
  virtual std::string public_setting() const = 0;  // as the setting holds it
  // The .minisig text in base64 (as manifests carry it), `comment` as its trusted comment.
  virtual std::string sign(const std::string& data, const std::string& comment) const = 0;
};

// Our own signer (libsodium).
class Key : public Signer {
 public:
  Key();
  std::string public_setting() const override;  // base64 of the key file
  std::string sign(const std::string& data, const std::string& comment) const override { return sign_as(data, comment, true); }
  // `prehashed` picks "ED" over the legacy "Ed".
  std::string sign_as(const std::string& data, const std::string& comment, bool prehashed) const;

 private:
  unsigned char pk_[32];
  unsigned char sk_[64];
  unsigned char id_[8];
};

// The real minisign tool with a key of its own, made without a password in a temporary folder.
class MinisignTool : public Signer {
 public:
  MinisignTool();
  std::string public_setting() const override;  // the public key file's text as the tool wrote it
  std::string sign(const std::string& data, const std::string& comment) const override;
  // Signed with the tool's further options ("-t", "-l" …), its defaults otherwise.
  std::string sign_with(const std::string& data, const std::vector<std::string>& options) const;

 private:
  TempDir dir_;
};

std::string sha256_hex(const std::string& data);
void write_file(const fs::path& path, const std::string& data);
std::string read_file(const fs::path& path);

// The local update server serving `root`.
class UpdateServer {
 public:
  explicit UpdateServer(const fs::path& root);
  ~UpdateServer();
  const std::string& url() const { return url_; }

 private:
  GPid pid_ = 0;
  bridge::UniqueFd in_;
  std::string url_;
};

}  // namespace wisps::updates::testing

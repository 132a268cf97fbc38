#include "tests/updates/fixtures.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/sysmacros.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace wisps::updates::testing {

TempDir::TempDir() {
  g_autofree gchar* dir = g_dir_make_tmp("wisps-updates-XXXXXX", nullptr);
  path_ = dir;
}
TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string make_archive(const std::vector<Entry>& entries) {
  std::string out;
  std::unique_ptr<struct archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
  archive_write_add_filter_gzip(a.get());
  archive_write_set_format_gnutar(a.get());
  archive_write_open(
      a.get(), &out, nullptr,
      [](struct archive*, void* user, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
      },
      nullptr);
  for (const auto& e : entries) {
    std::unique_ptr<struct archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), &archive_entry_free);
    archive_entry_set_pathname(entry.get(), e.name.c_str());
    archive_entry_set_perm(entry.get(), e.mode);
    archive_entry_set_mtime(entry.get(), 1700000000, 0);
    switch (e.kind) {
      case Entry::file:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.value.size()));
        break;
      case Entry::dir: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
      case Entry::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.value.c_str());
        break;
      case Entry::hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.value.c_str());
        break;
      case Entry::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
      case Entry::chardev:
        archive_entry_set_filetype(entry.get(), AE_IFCHR);
        archive_entry_set_rdev(entry.get(), makedev(1, 3));
        break;
    }
    archive_write_header(a.get(), entry.get());
    if (e.kind == Entry::file) archive_write_data(a.get(), e.value.data(), e.value.size());
  }
  archive_write_close(a.get());
  return out;
}

namespace {
std::string b64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}
std::string b64(const std::string& s) { return b64(reinterpret_cast<const unsigned char*>(s.data()), s.size()); }
}  // namespace

Key::Key() {
  if (sodium_init() < 0) ADD_FAILURE() << "libsodium did not start";
  crypto_sign_keypair(pk_, sk_);
  randombytes_buf(id_, sizeof id_);
}

std::string Key::public_setting() const {
  unsigned char raw[42] = {'E', 'd'};
  std::memcpy(raw + 2, id_, 8);
  std::memcpy(raw + 10, pk_, 32);
  return b64("untrusted comment: minisign public key\n" + b64(raw, sizeof raw) + "\n");
}

std::string heavy_release(const std::string& version, const std::string& platform) {
  return "kind:heavy version:" + version + " platform:" + platform;
}
std::string app_release(const std::string& version, const std::string& platform) {
  return "kind:app version:" + version + " platform:" + platform;
}

std::string Key::sign_as(const std::string& data, const std::string& comment, bool prehashed) const {
  std::string message = data;
  if (prehashed) {
    unsigned char hash[64];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<char*>(hash), sizeof hash);
  }
  unsigned char sig[74] = {'E', static_cast<unsigned char>(prehashed ? 'D' : 'd')};
  std::memcpy(sig + 2, id_, 8);
  crypto_sign_detached(sig + 10, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk_);
  std::string global_message(reinterpret_cast<char*>(sig + 10), 64);
  global_message += comment;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), sk_);
  return b64("untrusted comment: signature\n" + b64(sig, sizeof sig) + "\ntrusted comment: " + comment + "\n" +
             b64(global, sizeof global) + "\n");
}

namespace {
// Runs a program to its end; its standard output, or a test failure with its standard error.
std::string run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  g_autofree gchar* out = nullptr;
  g_autofree gchar* err = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  std::string result;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr,
                    &out, &err, &status, &error)) {
    ADD_FAILURE() << args[0] << " did not run (scripts/install-deps.sh installs it): " << error->message;
  } else if (!g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << args[0] << " failed: " << err;
  } else {
    result = out;
  }
  return result;
}
}  // namespace

MinisignTool::MinisignTool() {
  run({"minisign", "-G", "-W", "-f", "-p", (dir_ / "key.pub").string(), "-s", (dir_ / "key.sec").string()});
}

std::string MinisignTool::public_setting() const { return read_file(dir_ / "key.pub"); }

std::string MinisignTool::sign_with(const std::string& data, const std::vector<std::string>& options) const {
  write_file(dir_ / "data", data);
  std::vector<std::string> args = {"minisign", "-S", "-s", (dir_ / "key.sec").string(), "-m", (dir_ / "data").string(),
                                   "-x", (dir_ / "data.minisig").string()};
  args.insert(args.end(), options.begin(), options.end());
  run(args);
  const std::string text = read_file(dir_ / "data.minisig");
  g_autofree gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size());
  return encoded;
}

std::string MinisignTool::sign(const std::string& data, const std::string& comment) const {
  return sign_with(data, {"-t", comment});
}

std::string sha256_hex(const std::string& data) {
  g_autofree gchar* hex =
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(data.data()), data.size());
  return hex;
}

void write_file(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

UpdateServer::UpdateServer(const fs::path& root) {
  const std::string backend = std::string(WISPS_SOURCE_DIR) + "/backend";
  const std::string root_text = root.string();
  const char* argv[] = {WISPS_TEST_PYTHON, "-m", "update_server", "--root", root_text.c_str(), "--until-stdin-closes",
                        nullptr};
  int input = -1, out = -1;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_async_with_pipes(backend.c_str(), const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                &pid_, &input, &out, nullptr, &error)) {
    ADD_FAILURE() << error->message;
    return;
  }
  in_ = bridge::UniqueFd(input);
  const bridge::UniqueFd output(out);
  std::string line;
  char c = 0;
  while (read(output.get(), &c, 1) == 1 && c != '\n') line += c;
  if (line.rfind("READY ", 0) == 0) url_ = line.substr(6);
  else ADD_FAILURE() << "the update server did not start: " << line;
}

UpdateServer::~UpdateServer() {
  in_.reset();
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    g_spawn_close_pid(pid_);
  }
}

}  // namespace wisps::updates::testing

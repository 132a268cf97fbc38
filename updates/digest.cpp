#include "updates/digest.hpp"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace wisps::updates {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) { EVP_DigestUpdate(state_->ctx, data, size); }

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &size);
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0xf];
  }
  return out;
}

Result<std::string> sha256_file(int fd) {
  Sha256 sum;
  // Large reads: the hash, not the system calls, should be the cost.
  std::vector<unsigned char> buf(1 << 20);
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("Failed to read file for hashing: ") + std::strerror(errno)};
    }
    if (n == 0) break;
    at += n;
    sum.update(buf.data(), static_cast<std::size_t>(n));
  }
  return sum.hex();
}

namespace {

struct Identity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  bool operator==(const Identity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

std::optional<Identity> identity_of(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// Keyed by the file itself, not its name: any spelling of the path finds it, and a new file under
// the old name does not.
struct Note {
  Identity identity;
  std::string hex;
};

// A few recent downloads are all a check ever asks about.
constexpr std::size_t kNotes = 8;
std::mutex notes_lock;
std::deque<Note> notes;

}  // namespace

void remember_digest(const std::filesystem::path& path, const std::string& hex) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return;
  const auto identity = identity_of(st);
  if (!identity) return;
  std::lock_guard lock(notes_lock);
  std::erase_if(notes, [&](const Note& n) { return n.identity.dev == identity->dev && n.identity.ino == identity->ino; });
  notes.push_back({*identity, hex});
  if (notes.size() > kNotes) notes.pop_front();
}

std::optional<std::string> remembered_digest(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const auto identity = identity_of(st);
  if (!identity) return std::nullopt;
  std::lock_guard lock(notes_lock);
  for (const auto& n : notes)
    if (n.identity == *identity) return n.hex;
  return std::nullopt;
}

bool same_digest(const std::string& hex, const std::string& expected) {
  std::string lower = expected;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  return hex == lower;
}

Result<bool> digest_matches(int fd, const std::string& expected) {
  auto hex = sha256_file(fd);
  if (!hex) return Error{hex.error()};
  return same_digest(*hex, expected);
}

}  // namespace wisps::updates

#include "updates/dev_key.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "bridge/fd_io.hpp"

namespace wisps::updates {

namespace {
std::string hex(const unsigned char* data, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}
std::string b64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.find('\0'));
  return out;
}
bool unhex(const std::string& text, unsigned char* out, std::size_t size) {
  std::size_t len = 0;
  return sodium_hex2bin(out, size, text.data(), text.size(), nullptr, &len, nullptr) == 0 && len == size;
}
}  // namespace

Result<std::string> ensure_dev_signing_key(const std::filesystem::path& folder) {
  if (sodium_init() < 0) return Error{"the signature library could not start"};
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error{ec.message()};
  const std::filesystem::path path = folder / "dev-key.json";
  unsigned char seed[crypto_sign_SEEDBYTES];
  unsigned char id[8];
  bool loaded = false;
  if (std::ifstream in(path); in) {
    std::ostringstream text;
    text << in.rdbuf();
    const auto value = nlohmann::json::parse(text.str(), nullptr, false);
    loaded = value.is_object() && value.value("seed", "").size() == 64 && value.value("key_id", "").size() == 16 &&
             unhex(value.value("seed", ""), seed, sizeof seed) && unhex(value.value("key_id", ""), id, sizeof id);
  }
  if (!loaded) {
    randombytes_buf(seed, sizeof seed);
    randombytes_buf(id, sizeof id);
    const std::string body = nlohmann::json{{"seed", hex(seed, sizeof seed)}, {"key_id", hex(id, sizeof id)}}.dump();
    const bridge::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() || ::write(fd.get(), body.data(), body.size()) != static_cast<ssize_t>(body.size()))
      return Error{"cannot write " + path.string()};
  }
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  crypto_sign_seed_keypair(pk, sk, seed);
  sodium_memzero(sk, sizeof sk);
  sodium_memzero(seed, sizeof seed);
  unsigned char raw[42] = {'E', 'd'};
  std::memcpy(raw + 2, id, 8);
  std::memcpy(raw + 10, pk, 32);
  const std::string file = "untrusted comment: minisign public key (development)\n" + b64(raw, sizeof raw) + "\n";
  return b64(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

}  // namespace wisps::updates

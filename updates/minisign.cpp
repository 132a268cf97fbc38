#include "updates/minisign.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <sstream>
#include <vector>

namespace wisps::updates {

namespace {

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::vector<unsigned char>> base64_decode(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  std::size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

// The non-empty lines without their line ends. Blanks at a line's end stay: they belong to a
// trusted comment, and minisign signs them with it.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

// A base64 line as an editor may leave it, with blanks around.
std::string trimmed(const std::string& line) {
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

// The file's text: as given when it holds a comment line, else decoded from base64.
std::optional<std::string> file_text(const std::string& given) {
  if (given.rfind("untrusted comment:", 0) == 0) return given;
  std::string compact;
  for (char c : given)
    if (c != '\n' && c != '\r' && c != ' ') compact += c;
  auto decoded = base64_decode(compact);
  if (!decoded) return std::nullopt;
  return std::string(decoded->begin(), decoded->end());
}

struct Signature {
  bool prehashed = false;
  std::array<unsigned char, 8> key_id{};
  std::array<unsigned char, 64> sig{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_sig{};
};

Result<Signature> parse_signature(const std::string& given) {
  const auto text = file_text(given);
  if (!text) return Error{"the signature is not valid base64"};
  const auto lines = lines_of(*text);
  if (lines.size() < 4 || lines[0].rfind("untrusted comment:", 0) != 0 ||
      lines[2].rfind("trusted comment: ", 0) != 0)
    return Error{"the signature is not a minisign signature"};
  const auto sig = base64_decode(trimmed(lines[1]));
  if (!sig || sig->size() != 74) return Error{"the signature line does not parse"};
  Signature out;
  if ((*sig)[0] == 'E' && (*sig)[1] == 'd') out.prehashed = false;
  else if ((*sig)[0] == 'E' && (*sig)[1] == 'D') out.prehashed = true;
  else return Error{"the signature's algorithm is not supported"};
  std::memcpy(out.key_id.data(), sig->data() + 2, 8);
  std::memcpy(out.sig.data(), sig->data() + 10, 64);
  out.trusted_comment = lines[2].substr(std::strlen("trusted comment: "));
  const auto global = base64_decode(trimmed(lines[3]));
  if (!global || global->size() != 64) return Error{"the signature's global signature does not parse"};
  std::memcpy(out.global_sig.data(), global->data(), 64);
  return out;
}

// The message that is signed: the whole file, or its BLAKE2b-512 hash.
Result<std::vector<unsigned char>> message_of(int fd, bool prehashed) {
  std::vector<unsigned char> whole;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buf(1 << 16);
  off_t at = 0;
  while (true) {
    const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error{std::string("cannot read the update: ") + std::strerror(errno)};
    }
    if (n == 0) break;
    at += n;
    if (prehashed) crypto_generichash_update(&state, buf.data(), static_cast<std::size_t>(n));
    else whole.insert(whole.end(), buf.data(), buf.data() + n);
  }
  if (!prehashed) return whole;
  std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

bool signed_by(const unsigned char* sig, const std::vector<unsigned char>& message, const MinisignKey& key) {
  return crypto_sign_verify_detached(sig, message.data(), message.size(), key.key.data()) == 0;
}

// The signature parsed, made with `public_key`, its trusted comment signed by it.
Result<Signature> signature_with_comment(const std::string& signature, const std::string& public_key,
                                         MinisignKey& key) {
  auto parsed_key = parse_public_key(public_key);
  if (!parsed_key) return Error{parsed_key.error()};
  key = *parsed_key;
  if (signature.empty()) return Error{"no signature was published for the update"};
  auto sig = parse_signature(signature);
  if (!sig) return Error{sig.error()};
  if (sig->key_id != key.id) return Error{"the update was signed with another key"};
  std::vector<unsigned char> global(sig->sig.begin(), sig->sig.end());
  global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
  if (!signed_by(sig->global_sig.data(), global, key)) return Error{"the signature's trusted comment was changed"};
  return sig;
}

}  // namespace

Result<MinisignKey> parse_public_key(const std::string& given) {
  if (!sodium_ready()) return Error{"the signature library could not start"};
  // The key line alone, the key file's text, or that text in base64.
  std::string line;
  const auto lines = lines_of(given);
  if (lines.size() == 1 && base64_decode(trimmed(lines[0])) && base64_decode(trimmed(lines[0]))->size() == 42) {
    line = trimmed(lines[0]);
  } else {
    const auto text = file_text(given);
    if (!text) return Error{"the public key is not valid base64"};
    const auto key_lines = lines_of(*text);
    if (key_lines.size() < 2) return Error{"the public key is not a minisign public key"};
    line = trimmed(key_lines[1]);
  }
  const auto raw = base64_decode(line);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return Error{"the public key is not a minisign Ed25519 key"};
  MinisignKey key;
  std::memcpy(key.id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

Result<std::string> verify_file_signature(int fd, const std::string& signature, const std::string& public_key) {
  MinisignKey key;
  const auto sig = signature_with_comment(signature, public_key, key);
  if (!sig) return Error{sig.error()};
  const auto message = message_of(fd, sig->prehashed);
  if (!message) return Error{message.error()};
  if (!signed_by(sig->sig.data(), *message, key)) return Error{"the signature does not match the update"};
  return sig->trusted_comment;
}

Result<std::string> verify_trusted_comment(const std::string& signature, const std::string& public_key) {
  MinisignKey key;
  const auto sig = signature_with_comment(signature, public_key, key);
  if (!sig) return Error{sig.error()};
  return sig->trusted_comment;
}

}  // namespace wisps::updates

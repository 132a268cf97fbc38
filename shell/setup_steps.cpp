#include "shell/setup_steps.hpp"

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/fd_io.hpp"
#include "bridge/locate.hpp"
#include "commands/models/model_server.hpp"
#include "shell/model_server_launch.hpp"
#include "shell/main_thread.hpp"
#include "updates/dev_key.hpp"
#include "updates/heavy.hpp"

namespace wisps::shell {

void cleanup_update_leftovers() {
  // Before the backend starts: a backup left by the last install may be the one to put back.
  (void)updates::cleanup_old_backend(updates::UpdateSettings::from_environment());
}

namespace {
constexpr int kProbeLimitMs = 2000;

bool is_loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::optional<std::filesystem::path> exe_dir() {
  const auto context = bridge::LocateContext::current();
  if (!context.exe_path) return std::nullopt;
  const std::filesystem::path parent = context.exe_path->parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

void ollama_autostart_thread(StartedProcesses& started) {
  const auto settings = commands::models::ModelServerSettings::from_environment();
  const auto address = settings.host_port();
  if (!address) {
    std::fprintf(stderr, "[OLLAMA] The model server address %s cannot be read; not starting one\n",
                 settings.url.c_str());
    return;
  }
  const auto& [host, port] = *address;
  if (port_answers(host, port, kProbeLimitMs)) {
    std::fprintf(stderr, "[OLLAMA] Already running on port %d\n", port);
    return;
  }
  // A server elsewhere is not ours to start.
  if (!is_loopback(host)) {
    std::fprintf(stderr, "[OLLAMA] Not answering at %s\n", settings.url.c_str());
    return;
  }
  std::fprintf(stderr, "[OLLAMA] Not running, attempting to start...\n");
  const auto dir = exe_dir();
  if (!dir) return;
  auto launch = model_server_launch(*dir);
  // The server is to answer where the app looks for it.
  if (settings.url != commands::models::ModelServerSettings{}.url)
    launch.command.set_env("OLLAMA_HOST", host + ":" + std::to_string(port));
  if (launch.bundled)
    std::fprintf(stderr, "[OLLAMA] Using bundled Ollama at %s\n", launch.command.program.c_str());
  else
    std::fprintf(stderr, "[OLLAMA] Using system Ollama\n");
  run_on_main([&started, command = launch.command] {
    if (const auto pid = started.start(command); pid)
      std::fprintf(stderr, "[OLLAMA] Started successfully\n");
    else
      std::fprintf(stderr, "[OLLAMA] Failed to start: %s (Ollama features will require manual start)\n",
                   pid.error().c_str());
  });
}
}  // namespace

void auto_start_ollama(StartedProcesses& started) { std::thread(ollama_autostart_thread, std::ref(started)).detach(); }

bool development_mode() { return !bridge::get_bundled_backend_path().has_value(); }

namespace {
void dev_tts_start_thread(StartedProcesses& started) {
  auto command = bridge::dev_tts_server_command("start");
  if (!command) return;  // no interpreter: nothing to start, nothing to say
  // Looking for the interpreter may run it, so that happens here; the start itself happens on
  // the main thread, to which the server is tied.
  run_on_main([&started, command = std::move(*command)] {
    if (auto pid = started.start(command); !pid)
      std::fprintf(stderr, "Failed to start TTS server: %s\n", pid.error().c_str());
  });
}
}  // namespace

void start_dev_tts_server(StartedProcesses& started) { std::thread(dev_tts_start_thread, std::ref(started)).detach(); }

namespace {
// Ports free at this moment, all different: each socket stays bound until every port is known.
// They are drawn below the system's range for outgoing connections, so that none of the app's
// own connections takes one before its stand-in listens on it; failing that, any free port.
std::vector<int> free_loopback_ports(std::size_t n) {
  constexpr int kLow = 20000, kHigh = 32768;  // below Linux's default 32768-60999
  std::vector<bridge::UniqueFd> held;
  std::vector<int> ports;
  const auto bound = [&](int wanted) {
    bridge::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(wanted));
    socklen_t size = sizeof address;
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return 0;
    held.push_back(std::move(fd));
    return static_cast<int>(ntohs(address.sin_port));
  };
  while (ports.size() < n) {
    int port = 0;
    for (int tries = 0; tries < 64 && port == 0; ++tries) port = bound(g_random_int_range(kLow, kHigh));
    ports.push_back(port != 0 ? port : bound(0));
  }
  return ports;
}

std::string folder_in(const std::string& data_dir, const char* name) {
  g_autofree gchar* folder = g_build_filename(data_dir.c_str(), name, nullptr);
  return folder;
}
}  // namespace

DevStandIns DevStandIns::choose(const std::string& data_dir) {
  DevStandIns s;
  // What the development chain holds (its accepted transactions and the published wisps), shared
  // by every data folder of this home so that a wisp minted from one can be restored from another.
  s.chain_folder = folder_in(data_dir, "wisps-dev-chain");
  g_mkdir_with_parents(s.chain_folder.c_str(), 0700);
  s.update_folder = folder_in(data_dir, "wisps-dev-updates");
  const auto ports = free_loopback_ports(4);
  s.electrum_port = ports[0];
  s.explorer_port = ports[1];
  s.ipfs_port = ports[2];
  s.update_port = ports[3];
  return s;
}

std::string DevStandIns::update_endpoint() const {
  return "http://127.0.0.1:" + std::to_string(update_port) + "/latest.json";
}

const DevStandIns& dev_stand_ins() {
  static const DevStandIns chosen = DevStandIns::choose(g_get_user_data_dir());
  return chosen;
}

void start_dev_chain_peers(StartedProcesses& started) {
  const DevStandIns& at = dev_stand_ins();
  auto command = bridge::dev_chain_peers_command(at.electrum_port, at.explorer_port);
  if (!command) return;
  command->args.insert(command->args.end(), {"--ledger", at.chain_folder + "/ledger.txt"});
  if (auto pid = started.start(*command); !pid)
    std::fprintf(stderr, "Failed to start the local chain peers: %s\n", pid.error().c_str());
}

void name_dev_chain_peers_for_backend() {
  // The backend asks the same Electrum server as the page; a value set by the caller wins.
  g_setenv("WISPS_ELECTRUM", ("ws://127.0.0.1:" + std::to_string(dev_stand_ins().electrum_port)).c_str(), FALSE);
  g_setenv("WISPS_IPFS_STORE", (dev_stand_ins().chain_folder + "/ipfs").c_str(), FALSE);
}

namespace {
bool dev_ipfs_wanted = false;
}  // namespace

void name_dev_ipfs_for_backend() {
  // Tests start their own stand-in on a free port and name it; then none is started here.
  if (g_getenv("WISPS_PINATA_API") || g_getenv("WISPS_IPFS_GATEWAY")) return;
  const std::string address = "http://127.0.0.1:" + std::to_string(dev_stand_ins().ipfs_port);
  g_setenv("WISPS_PINATA_API", address.c_str(), TRUE);
  g_setenv("WISPS_IPFS_GATEWAY", address.c_str(), TRUE);
  dev_ipfs_wanted = true;
}

void start_dev_ipfs(StartedProcesses& started) {
  if (!dev_ipfs_wanted) return;
  auto command = bridge::dev_chain_peers_command(0, 0);  // the same interpreter and folder
  if (!command) return;
  const DevStandIns& at = dev_stand_ins();
  command->args = {"-m", "ipfs_node", "--port", std::to_string(at.ipfs_port),
                   "--store", at.chain_folder + "/ipfs-node"};
  if (auto pid = started.start(*command); !pid)
    std::fprintf(stderr, "Failed to start the local IPFS stand-in: %s\n", pid.error().c_str());
}

std::string dev_chain_settings_script() {
  const DevStandIns& at = dev_stand_ins();
  const std::string settings = R"({"electrum":["ws://127.0.0.1:)" + std::to_string(at.electrum_port) +
                               R"("],"explorer":"http://127.0.0.1:)" + std::to_string(at.explorer_port) +
                               R"(/bitcoin-cash/push/transaction"})";
  return "try { localStorage.setItem('wisps.chain-settings', '" + settings + "'); } catch (e) {}\n";
}

namespace {
bool is_key_hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return text != std::string(64, '0');
}

// 32 random bytes below the curve's order: with the top bit clear the value is below it.
std::optional<std::string> new_key_hex() {
  std::array<unsigned char, 32> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return std::nullopt;
  bytes[0] &= 0x7f;
  std::string hex;
  for (unsigned char b : bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0f];
  }
  return is_key_hex(hex) ? std::optional(hex) : std::nullopt;
}
}  // namespace

std::string test_wallet_script(const std::string& key_file) {
  std::string key;
  g_autofree gchar* text = nullptr;
  g_autoptr(GError) error = nullptr;
  const bool missing = !g_file_get_contents(key_file.c_str(), &text, nullptr, &error) &&
                       g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
  if (text) key = g_strstrip(text);
  if (is_key_hex(key)) return "window.__WISPS_TEST_WALLET__ = { key: '" + key + "' };\n";
  const auto made = new_key_hex();
  if (!made) {
    std::fprintf(stderr, "[WC] No random key for the test wallet; it is left out\n");
    return "";
  }
  if (!missing) {
    // Not ours to overwrite: whatever is there stays, and this run's wallet is a new one.
    std::fprintf(stderr, "[WC] %s holds no test wallet key; using a new one for this run only\n", key_file.c_str());
  } else if (g_autoptr(GError) write_error = nullptr;
             !g_file_set_contents_full(key_file.c_str(), (*made + "\n").c_str(), -1, G_FILE_SET_CONTENTS_CONSISTENT,
                                       0600, &write_error)) {
    // Only its owner may read it; written whole or not at all.
    std::fprintf(stderr, "[WC] The test wallet's key is kept for this run only: %s\n", write_error->message);
  }
  return "window.__WISPS_TEST_WALLET__ = { key: '" + *made + "' };\n";
}

std::string dev_test_wallet_script() { return test_wallet_script(dev_stand_ins().chain_folder + "/test-wallet.key"); }

void stop_dev_tts_servers() {
  if (const auto command = bridge::dev_tts_server_command("stop")) (void)spawn_detached(*command);
  // A speech server hosted under the Windows subsystem for Linux; absent here, so this start fails quietly.
  (void)spawn_detached({"wsl", {"-d", "Ubuntu-22.04", "--", "pkill", "-f", "tts_server.py"}, std::nullopt, {}});
}

bool name_dev_update_server() {
  // A setting given by the caller (a test's own server) wins; then there is nothing to start.
  if (g_getenv("WISPS_UPDATE_ENDPOINTS")) return false;
  const DevStandIns& at = dev_stand_ins();
  const auto key = updates::ensure_dev_signing_key(at.update_folder);
  if (!key) {
    std::fprintf(stderr, "[UPDATE] no development signing key: %s\n", key.error().c_str());
    return false;
  }
  g_setenv("WISPS_UPDATE_ENDPOINTS", at.update_endpoint().c_str(), TRUE);
  g_setenv("WISPS_UPDATE_PUBKEY", key->c_str(), FALSE);
  return true;
}

void start_dev_update_server(StartedProcesses& started, const DevStandIns& at) {
  auto command = bridge::dev_chain_peers_command(0, 0);
  if (!command) return;
  command->args = {"-m", "update_server", "--dev-folder", at.update_folder, "--port", std::to_string(at.update_port)};
  if (auto pid = started.start(*command); !pid)
    std::fprintf(stderr, "Failed to start the local update server: %s\n", pid.error().c_str());
}

namespace {
constexpr int kDevHubHttpPort = 50170;
constexpr int kDevHubWsPort = 50171;
}  // namespace

void start_dev_hub(StartedProcesses& started) {
  // A second copy of the app finds the port taken and uses the hub the first one started.
  auto command = bridge::dev_hub_command(kDevHubHttpPort, kDevHubWsPort);
  if (!command) return;
  if (auto pid = started.start(*command); !pid)
    std::fprintf(stderr, "Failed to start the local network hub: %s\n", pid.error().c_str());
}

void name_dev_hub_for_backend() {
  g_setenv("WISPS_HUB", ("http://127.0.0.1:" + std::to_string(kDevHubHttpPort)).c_str(), FALSE);
}

std::string dev_network_settings_script() {
  const std::string hub = "http://127.0.0.1:" + std::to_string(kDevHubHttpPort);
  nlohmann::json settings = {{"hub", hub},
                             {"hubWs", "ws://127.0.0.1:" + std::to_string(kDevHubWsPort)},
                             {"registry", hub + "/.well-known/bitcoin-cash-metadata-registry.json"}};
  std::string script;
  // Wisps' icons and the card's IPFS links go to the gateway the backend pins to: the local
  // stand-in, or a test's own.
  const char* gateway = g_getenv("WISPS_IPFS_GATEWAY");
  const std::string ipfs = gateway                       ? gateway
                           : g_getenv("WISPS_PINATA_API") ? ""
                                                          : "http://127.0.0.1:" + std::to_string(dev_stand_ins().ipfs_port);
  if (!ipfs.empty()) {
    settings["ipfsGateway"] = ipfs;
    script += "try { const v = JSON.parse(localStorage.getItem('wisps.link-settings') || '{}') || {}; v.ipfsGateway = " +
              nlohmann::json(ipfs).dump() + "; localStorage.setItem('wisps.link-settings', JSON.stringify(v)); } catch (e) {}\n";
  }
  return "try { localStorage.setItem('wisps.network-settings', " + nlohmann::json(settings.dump()).dump() + "); } catch (e) {}\n" +
         script;
}

}  // namespace wisps::shell

// Two development-mode apps started with two home folders get stand-ins of their own: ports of
// their own, and servers that serve their own home's folders. Here the update server: a release
// put in one home's folder is offered by that home's server only.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "shell/setup_steps.hpp"
#include "shell/started_processes.hpp"
#include "updates/dev_key.hpp"

namespace wisps::shell {
namespace {

namespace fs = std::filesystem;

class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "wisps-dev-home-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempHome() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The body of GET `path` on the loopback port; empty when nothing answers (yet).
std::string http_get(int port, const std::string& path) {
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_autoptr(GSocketConnection) connection =
      g_socket_client_connect_to_host(client, "127.0.0.1", static_cast<guint16>(port), nullptr, nullptr);
  if (!connection) return {};
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  if (!g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr)) return {};
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  std::string response;
  char buffer[4096];
  for (gssize got; (got = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0;)
    response.append(buffer, static_cast<std::size_t>(got));
  const auto body = response.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : response.substr(body + 4);
}

// The version the update server on `port` offers, once it answers; empty if it never does.
std::string offered_version(int port) {
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < cap) {
    const auto manifest = nlohmann::json::parse(http_get(port, "/latest.json"), nullptr, false);
    if (manifest.is_object() && manifest.contains("version")) return manifest["version"].get<std::string>();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return {};
}

TEST(DevStandIns, TwoHomesDoNotShareThem) {
  TempHome first, second;
  const DevStandIns a = DevStandIns::choose(first.path().string()), b = DevStandIns::choose(second.path().string());
  const std::set<int> ports{a.electrum_port, a.explorer_port, a.ipfs_port, a.update_port,
                            b.electrum_port, b.explorer_port, b.ipfs_port, b.update_port};
  EXPECT_EQ(ports.size(), 8u);
  EXPECT_EQ(ports.count(0), 0u);
  for (const auto* at : {&a, &b}) {
    const fs::path home = at == &a ? first.path() : second.path();
    for (const auto& folder : {at->chain_folder, at->update_folder})
      EXPECT_EQ(fs::path(folder).parent_path(), home) << folder;
    ASSERT_TRUE(updates::ensure_dev_signing_key(at->update_folder).ok());
    fs::create_directories(fs::path(at->update_folder) / "releases");
  }
  std::ofstream(fs::path(a.update_folder) / "releases" / "Wisps-9.9.9.tar.gz") << "a release";

  StartedProcesses started;
  start_dev_update_server(started, a);
  start_dev_update_server(started, b);
  ASSERT_EQ(started.running(), 2u);
  EXPECT_EQ(offered_version(a.update_port), "9.9.9");
  EXPECT_EQ(offered_version(b.update_port), "0.0.0");
}

}  // namespace
}  // namespace wisps::shell

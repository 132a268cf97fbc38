// Download plus SHA-256 of a 200 MB archive from the local update server, the way the update card
// runs it (the download command, hashing as it writes, then the digest check), against `curl`
// piped to `sha256sum` on the same file. The two take turns; prints both speeds at their best and
// the median of the round-by-round ratios (target: at least 0.9).
//
// `bench_update_download URL SHA256` instead runs the app's side once against a server already
// running (the manifest at URL's folder + /latest.json, its signature made with the key in
// WISPS_UPDATE_PUBKEY), so that whole processes can be timed against `curl URL | sha256sum` with
// outside tools (/usr/bin/time -v, hyperfine and the like).

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/fd_io.hpp"
#include "updates/digest.hpp"
#include "updates/heavy.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSize = 200u << 20;
constexpr int kRounds = 5;

double app_seconds(const wisps::updates::UpdateSettings& settings, const std::string& url, const std::string& sha256) {
  const auto start = Clock::now();
  std::uint64_t events = 0;
  const auto path = wisps::updates::download_heavy_update(settings, url, [&](std::uint64_t, std::uint64_t) { ++events; });
  const auto verified = path ? wisps::updates::verify_heavy_update(*path, sha256) : wisps::Result<bool>(false);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!path) std::fprintf(stderr, "download failed: %s\n", path.error().c_str());
  else if (!verified || !*verified) std::fprintf(stderr, "the digest check did not pass\n");
  return seconds;
}

double curl_seconds(const std::string& url) {
  const auto start = Clock::now();
  const std::string command = "curl -s '" + url + "' | sha256sum > /dev/null";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "curl | sha256sum failed\n");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) {
    const std::string url = argv[1];
    wisps::updates::UpdateSettings settings;
    settings.endpoints = {url.substr(0, url.rfind('/')) + "/latest.json"};
    if (const char* key = std::getenv("WISPS_UPDATE_PUBKEY")) settings.pubkey = key;
    g_autofree gchar* home = g_dir_make_tmp("wisps-bench-XXXXXX", nullptr);
    setenv("HOME", home, 1);
    app_seconds(settings, url, argv[2]);
    fs::remove_all(home);
    return 0;
  }
  g_autofree gchar* tmp = g_dir_make_tmp("wisps-bench-XXXXXX", nullptr);
  const fs::path dir = tmp;
  fs::create_directories(dir / "served");
  fs::create_directories(dir / "home");
  // The updates folder lies under HOME: the bench's own.
  setenv("HOME", (dir / "home").c_str(), 1);
  wisps::updates::Sha256 sum;
  {
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::ofstream out(dir / "served" / "archive.tar.gz", std::ios::binary);
    for (std::size_t i = 0; i < kSize / block.size(); ++i) {
      block[i % block.size()] ^= static_cast<char>(i);
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      sum.update(block.data(), block.size());
    }
  }
  const std::string sha256 = sum.hex();
  const std::string backend = std::string(WISPS_SOURCE_DIR) + "/backend";
  const std::string root = (dir / "served").string();
  const char* server[] = {"/usr/bin/python3", "-m", "update_server", "--root", root.c_str(), "--until-stdin-closes", nullptr};
  GPid pid = 0;
  int in = -1, out = -1;
  if (!g_spawn_async_with_pipes(backend.c_str(), const_cast<char**>(server), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid,
                                &in, &out, nullptr, nullptr)) {
    std::fprintf(stderr, "the update server did not start\n");
    return 1;
  }
  wisps::bridge::UniqueFd input(in);
  const wisps::bridge::UniqueFd output(out);
  std::string line;
  char c = 0;
  while (read(output.get(), &c, 1) == 1 && c != '\n') line += c;
  const std::string base = line.substr(line.find(' ') + 1);
  const std::string url = base + "/archive.tar.gz";
  // The download takes only an archive its manifest offers with a signature for that version,
  // made here with a key of the minisign tool.
  const std::string key = (dir / "key").string();
  const std::string archive = (dir / "served" / "archive.tar.gz").string();
  const std::string sign = "minisign -G -W -p '" + key + ".pub' -s '" + key + ".sec' > /dev/null && minisign -S -s '" + key +
                           ".sec' -m '" + archive + "' -x '" + (dir / "archive.minisig").string() +
                           "' -t 'kind:heavy version:2.0.0 platform:linux-x86_64' > /dev/null < /dev/null";
  if (std::system(sign.c_str()) != 0) {
    std::fprintf(stderr, "minisign could not sign the archive\n");
    return 1;
  }
  const auto text_of = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string minisig = text_of(dir / "archive.minisig");
  g_autofree gchar* signature = g_base64_encode(reinterpret_cast<const guchar*>(minisig.data()), minisig.size());
  const nlohmann::json manifest = {
      {"heavy_update",
       {{"version", "2.0.0"}, {"linux-x86_64", {{"url", url}, {"sha256", sha256}, {"size", kSize}, {"signature", signature}}}}}};
  std::ofstream(dir / "served" / "latest.json") << manifest.dump();
  wisps::updates::UpdateSettings settings;
  settings.endpoints = {base + "/latest.json"};
  settings.pubkey = text_of(key + ".pub");

  double app = 1e9, curl = 1e9;
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    const double a = app_seconds(settings, url, sha256);
    const double b = curl_seconds(url);
    app = std::min(app, a);
    curl = std::min(curl, b);
    ratios.push_back(b / a);
  }
  input.reset();
  kill(pid, SIGTERM);
  g_spawn_close_pid(pid);
  fs::remove_all(dir);
  std::sort(ratios.begin(), ratios.end());
  const double mb = static_cast<double>(kSize) / (1 << 20);
  const double ratio = ratios[ratios.size() / 2];
  std::printf("update download+sha256 of 200 MB: app %.0f MB/s, curl|sha256sum %.0f MB/s, ratio %.2f (rounds %.2f..%.2f) "
              "(target >= 0.9) %s\n",
              mb / app, mb / curl, ratio, ratios.front(), ratios.back(), ratio >= 0.9 ? "PASS" : "FAIL");
  return 0;
}

// Command bodies that run the backend once and read its output themselves: a run that outlives
// the backend's one-shot limit is stopped, whatever it started with it, and the call fails saying so.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "commands/accounts/first_run.hpp"
#include "commands/voice/voice.hpp"
#include "commands/wallet/wallet.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;

// Whether `pid` has ended: gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || line.substr(close + 2, 1) == "Z";
}

TEST(OneShotRuns, ARunPastItsLimitIsStoppedWithWhatItStarted) {
  struct Case {
    const char* label;
    std::function<std::string(fakes::FakeBackend&)> call;  // the call's error text
  } cases[] = {
      {"first-run check",
       [](fakes::FakeBackend& backend) {
         try {
           accounts::check_first_run(backend);
           return std::string("no error");
         } catch (const CommandError& e) {
           return e.text();
         }
       }},
      {"recorded audio",
       [](fakes::FakeBackend& backend) {
         fakes::CommandTable table(voice::register_commands);
         table.backend.one_shot = backend.one_shot;
         table.backend.one_shot_limit = backend.one_shot_limit;
         return table.run("save_recorded_audio", {{"userId", "u"}, {"audioData", json::array({1, 2, 3})}}).error;
       }},
      {"wallet scan",
       [](fakes::FakeBackend& backend) {
         fakes::CommandTable table(wallet::register_commands);
         table.backend.one_shot = backend.one_shot;
         table.backend.one_shot_limit = backend.one_shot_limit;
         return table.run("scan_wallet", {{"userId", "u"}, {"walletAddress", "a"}}).error;
       }},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("wisps-one-shot-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto pid_file = dir / "helper.pid";
    std::filesystem::remove(pid_file);
    // A backend that starts a helper of its own and then never answers.
    fakes::FakeBackend backend;
    backend.one_shot = bridge::ProcessCommand{
        "/bin/sh", {"-c", "sleep 600 & echo $! > \"$0.part\"; mv \"$0.part\" \"$0\"; wait", pid_file.string()},
        std::nullopt, {}};
    backend.one_shot_limit = std::chrono::milliseconds(1000);
    const std::string error = c.call(backend);
    EXPECT_EQ(error.rfind("The backend gave no answer within ", 0), 0u) << error;
    // On a loaded machine the limit may pass before the helper is even started: then there is
    // nothing left over to look for.
    if (!std::filesystem::exists(pid_file)) continue;
    std::ifstream in(pid_file);
    pid_t helper = 0;
    in >> helper;
    ASSERT_GT(helper, 0);
    // Killed with its process group; it may take a moment to be reaped.
    for (int i = 0; i < 3000 && !ended(helper); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended(helper));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace wisps::commands

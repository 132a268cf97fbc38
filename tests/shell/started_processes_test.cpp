// The record of the processes the app starts: a child that ends by itself is reaped and
// forgotten; stopping ends and reaps every child, killing one that ignores SIGTERM; nothing
// starts once the app is on its way out. (That a child is tied to the app, should the app be
// killed, is checked end to end: tests/e2e, tts_stopped_crash.)

#include "shell/started_processes.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <vector>
#include <filesystem>
#include <string>

#include "bridge/fd_io.hpp"

namespace wisps::shell {
namespace {

namespace fs = std::filesystem;

bool exists(GPid pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(StartedProcesses, AChildThatEndsByItselfIsReapedAndForgotten) {
  StartedProcesses started;
  const auto pid = started.start({"true", {}, std::nullopt, {}});
  ASSERT_TRUE(pid) << pid.error();
  EXPECT_EQ(started.running(), 1u);
  while (started.running() > 0) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(exists(*pid)) << "left as a zombie";
}

TEST(StartedProcesses, StoppingEndsAndReapsEveryChild) {
  char tmpl[] = "/tmp/wisps-started-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  const std::string ready = (dir / "ready").string();
  // Grace short enough that the test does not wait long for the stubborn one.
  StartedProcesses started(std::chrono::milliseconds(200));
  const auto polite = started.start({"sleep", {"1000"}, std::nullopt, {}});
  // Ignores SIGTERM, and says so once the signal is ignored; sleep keeps it ignored.
  const auto stubborn = started.start(
      {"sh", {"-c", "trap '' TERM; : > \"$1\"; exec sleep 1000", "sh", ready}, std::nullopt, {}});
  ASSERT_TRUE(polite) << polite.error();
  ASSERT_TRUE(stubborn) << stubborn.error();
  while (!fs::exists(ready)) g_usleep(1000);

  started.stop_all();
  EXPECT_EQ(started.running(), 0u);
  EXPECT_FALSE(exists(*polite));
  EXPECT_FALSE(exists(*stubborn));

  const auto late = started.start({"sleep", {"1000"}, std::nullopt, {}});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error(), "the app is ending");
  fs::remove_all(dir);
}

TEST(StartedProcesses, AProgramThatCannotStartSaysWhy) {
  StartedProcesses started;
  const auto pid = started.start({"/nonexistent/program", {}, std::nullopt, {}});
  ASSERT_FALSE(pid);
  EXPECT_NE(pid.error().find("/nonexistent/program"), std::string::npos) << pid.error();
  EXPECT_EQ(started.running(), 0u);
}

// The child runs in the folder and with the variables it was given, reads nothing from the app's
// input, writes nowhere the app writes, and gets none of the app's other descriptors.
TEST(StartedProcesses, AChildGetsItsFolderAndVariablesAndNothingElseOfTheApp) {
  char tmpl[] = "/tmp/wisps-started-XXXXXX";
  const fs::path dir = mkdtemp(tmpl);
  bridge::UniqueFd held(open((dir / "held").c_str(), O_CREAT | O_WRONLY, 0600));  // not close-on-exec
  ASSERT_TRUE(held.valid());
  StartedProcesses started;
  const auto pid = started.start(
      {"sh",
       {"-c", "{ pwd; echo \"$WISPS_TEST_VALUE\"; read -r line && echo \"read $line\"; ls /proc/self/fd; } > out.tmp; "
              "echo to-stdout; mv out.tmp out"},
       dir,
       {{"WISPS_TEST_VALUE", "a value"}}});
  ASSERT_TRUE(pid) << pid.error();
  while (started.running() > 0) g_main_context_iteration(nullptr, TRUE);
  held.reset();
  std::ifstream in(dir / "out");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], fs::canonical(dir).string());
  EXPECT_EQ(lines[1], "a value");
  // Descriptors: 0-2 and the one ls opens for the listing; the app's file is not there.
  const std::vector<std::string> fds(lines.begin() + 2, lines.end());
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"}));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace wisps::shell

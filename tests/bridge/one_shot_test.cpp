// One-shot backend runs: secrets on standard input, the whole output as the answer, tool events
// on standard error, and failures cleaned up for the user.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge/backend.hpp"
#include "bridge/one_shot.hpp"
#include "tests/bridge/fixtures.hpp"

namespace wisps::bridge {
namespace {

namespace fs = std::filesystem;
using testing::RecordingApp;
using testing::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A backend written as a shell script; "$@" are the operation and its arguments.
ProcessCommand shell(const std::string& script) { return ProcessCommand{"/bin/sh", {"-c", script, "backend"}, {}, {}}; }

// Both variants, so every case runs through each.
Result<std::string> run(bool streaming, const ProcessCommand& c, const Secrets& s, AppHandle* app = nullptr) {
  return streaming ? execute_with_secrets_streaming(c, s, app) : execute_with_secrets(c, s);
}

class OneShot : public ::testing::TestWithParam<bool> {};

TEST_P(OneShot, SecretsGoToStandardInputAsOneLineAndNeverOnTheCommandLine) {
  TempDir dir;
  const auto in = dir / "stdin", argv = dir / "argv";
  ProcessCommand c = shell("cat > '" + in.string() + "'; echo \"$@\" > '" + argv.string() + "'; printf '{}'");
  c.args.push_back("op");
  ASSERT_EQ(run(GetParam(), c, {}).value(), "{}");
  EXPECT_EQ(testing::read_file(in), "{}\n");
  ASSERT_EQ(run(GetParam(), c, {{"password", "hunter2"}, {"api_key", "k"}}).value(), "{}");
  EXPECT_EQ(testing::read_file(in), "{\"api_key\":\"k\",\"password\":\"hunter2\"}\n");
  EXPECT_EQ(testing::read_file(argv), "op\n");
}

TEST_P(OneShot, OutputIsReturnedWholeAndNothingStallsOnFullPipes) {
  EXPECT_EQ(run(GetParam(), shell("true"), {}).value(), "");
  // Both outputs far beyond a pipe's buffer, written before the secrets are read.
  auto big = run(GetParam(), shell("head -c 300000 /dev/zero | tr '\\0' a; head -c 300000 /dev/zero >&2; cat >/dev/null"), {});
  ASSERT_TRUE(big.ok()) << big.error();
  EXPECT_EQ(big.value(), std::string(300000, 'a'));
}

TEST_P(OneShot, OutputBeyondTheBoundFailsTheRunAndStopsTheWriter) {
  constexpr std::size_t kBound = 1 << 20;
  const struct {
    const char* script;
    bool ok;
  } cases[] = {
      {"head -c 1048576 /dev/zero | tr '\\0' a", true},
      // Never ends by itself: only the kill ends it.
      {"exec yes", false},
  };
  for (const auto& c : cases) {
    auto out = GetParam() ? execute_with_secrets_streaming(shell(c.script), {}, nullptr, kOneShotTimeLimit, kBound)
                          : execute_with_secrets(shell(c.script), {}, kOneShotTimeLimit, kBound);
    ASSERT_EQ(out.ok(), c.ok) << c.script;
    if (c.ok) EXPECT_EQ(out.value().size(), kBound);
    else EXPECT_EQ(out.error(), "The backend's answer is larger than 1 MB");
  }
}

// Whether the process has ended: gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Until `pid` has ended; false after a cap meant only for a process that never does.
bool wait_until_ended(pid_t pid) {
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended(pid)) {
    if (std::chrono::steady_clock::now() > cap) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Until the file holds a process id.
pid_t wait_for_pid(const fs::path& file) {
  const auto cap = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < cap) {
    const std::string text = testing::read_file(file);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST_P(OneShot, ARunPastItsTimeLimitIsStoppedWithWhatItStarted) {
  TempDir dir;
  const auto pid_file = dir / "helper.pid";
  // The run starts a helper of its own and then never ends by itself.
  const ProcessCommand c = shell("sh -c 'echo $$ > \"" + pid_file.string() + ".new\"; mv \"" + pid_file.string() +
                                 ".new\" \"" + pid_file.string() + "\"; exec sleep 1000' & wait");
  const auto limit = std::chrono::seconds(3);
  auto out = GetParam() ? execute_with_secrets_streaming(c, {}, nullptr, limit) : execute_with_secrets(c, {}, limit);
  EXPECT_EQ(out.error(), "The backend gave no answer within 3s; its run was stopped");
  // On a machine too busy to start the helper within the limit there is no helper to look at.
  if (fs::exists(pid_file)) {
    const pid_t helper = wait_for_pid(pid_file);
    EXPECT_TRUE(wait_until_ended(helper)) << "the run's helper outlived it";
    if (!ended(helper)) ::kill(helper, SIGKILL);
  }
}

TEST(OneShotChild, EndsWithTheAppThatStartedIt) {
  TempDir dir;
  const auto pid_file = dir / "run.pid";
  // Stands in for the app: a process that starts a one-shot run and is killed while it runs.
  const pid_t app = ::fork();
  ASSERT_GE(app, 0);
  if (app == 0) {
    (void)execute_with_secrets(shell("echo $$ > \"" + pid_file.string() + "\"; exec sleep 1000"), {},
                               std::chrono::minutes(10));
    ::_exit(0);
  }
  const pid_t run = wait_for_pid(pid_file);
  ::kill(app, SIGKILL);
  ::waitpid(app, nullptr, 0);
  ASSERT_GT(run, 0) << "the run never started";
  EXPECT_TRUE(wait_until_ended(run)) << "the run outlived the app";
  if (!ended(run)) ::kill(run, SIGKILL);
}

TEST_P(OneShot, ANonZeroExitIsCleanedUp) {
  EXPECT_EQ(run(GetParam(), shell("echo 'Traceback: wrong password' >&2; exit 2"), {}).error(), "Invalid password");
  EXPECT_EQ(run(GetParam(), shell("kill -9 $$"), {}).error(),
            "Backend failed. Please try again or check the logs for details.");
}

TEST_P(OneShot, InvalidUtf8Output) {
  auto out = run(GetParam(), shell("printf 'a\\377b'"), {});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), GetParam() ? "" : "a\xef\xbf\xbd" "b");  // streaming: empty; plain: replaced
}

INSTANTIATE_TEST_SUITE_P(PlainAndStreaming, OneShot, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return std::string(info.param ? "Streaming" : "Plain"); });

TEST(OneShotStreaming, ToolEventLinesBecomeEventsAndLeaveTheErrorText) {
  RecordingApp app;
  auto result = execute_with_secrets_streaming(shell(R"(
    echo '__TOOL_EVENT__{"tool":"search","note":"wrong password"}' >&2
    echo '__TOOL_EVENT__not json at all' >&2
    echo 'x __TOOL_EVENT__{"tool":"late"}' >&2
    echo 'disk not found' >&2
    exit 1)"), {}, &app);
  EXPECT_EQ(result.error(), "Backend not found");  // only the ordinary lines count
  ASSERT_THAT(app.names(), ElementsAre("tool-call-event"));
  EXPECT_EQ(app.events()[0].payload["tool"], "search");

  auto only_events = execute_with_secrets_streaming(shell("echo '__TOOL_EVENT__{}' >&2; exit 1"), {}, &app);
  EXPECT_EQ(only_events.error(), "Backend failed. Please try again or check the logs for details.");
}

TEST(OneShotSpawnFailure, EachVariantHasItsOwnText) {
  ProcessCommand missing{"/nonexistent/wisps-backend", {}, {}, {}};
  auto plain = execute_with_secrets(missing, {});
  EXPECT_THAT(plain.error(), StartsWith("Backend failed to start: "));
  EXPECT_THAT(plain.error(), HasSubstr("(entity not found)"));
  EXPECT_THAT(plain.error(), HasSubstr("Check if the backend executable exists and is runnable."));
  EXPECT_THAT(execute_with_secrets_streaming(missing, {}, nullptr).error(), StartsWith("Failed to spawn backend process: "));
}

TEST(Fallback, RunsTheConfiguredBackendAndParsesItsWholeOutput) {
  // A failed read carries the record reader's own message, with where in the output it failed.
  const std::pair<std::string, std::string> cases[] = {
      {"printf '  {\"ok\": [1, 2]}\\n'", ""},
      {"printf '{} trailing'",
       "Failed to parse subprocess response: trailing characters at line 1 column 4. Output: {} trailing"},
      {"true", "Failed to parse subprocess response: EOF while parsing a value at line 1 column 0. Output: "},
  };
  for (const auto& [script, error] : cases) {
    BackendSettings settings;
    settings.command = shell(script);
    Backend backend(settings);
    auto answer = backend.fallback_subprocess_execute(Operation{"list-wisps", {"u1"}, {}, std::nullopt}, nullptr);
    if (error.empty()) {
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value(), (nlohmann::json{{"ok", {1, 2}}}));
    } else {
      EXPECT_EQ(answer.error(), error) << script;
    }
  }
}

TEST(Fallback, ARunPastTheRequestsTimeOutIsStopped) {
  BackendSettings settings;
  settings.command = shell("exec sleep 1000");
  Backend backend(settings);
  Operation slow{"list-wisps", {}, {}, std::chrono::milliseconds(300)};
  EXPECT_EQ(backend.fallback_subprocess_execute(slow, nullptr).error(),
            "The backend gave no answer within 0.3s; its run was stopped");
}

}  // namespace
}  // namespace wisps::bridge

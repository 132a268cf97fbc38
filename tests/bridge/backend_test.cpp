// The persistent backend against fake backends that misbehave in one way each.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bridge/backend.hpp"
#include "bridge/backend_process.hpp"
#include "tests/bridge/fixtures.hpp"

namespace wisps::bridge {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::RecordingApp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

Operation op(std::string name, std::vector<std::string> args = {}, Secrets secrets = {}) {
  return Operation{std::move(name), std::move(args), std::move(secrets), std::nullopt};
}

Operation with_timeout(Operation o, std::chrono::milliseconds t) {
  o.timeout = t;
  return o;
}

// Every case runs twice: with the output read on a thread of the bridge's own, and read on a main
// loop as the app has it (a thread here), where requests are sent from other threads.
enum class Reader { own_thread, main_loop };

class EitherReader : public ::testing::TestWithParam<Reader> {
 protected:
  void SetUp() override {
    if (GetParam() == Reader::main_loop) {
      loop_ = std::make_unique<testing::LoopThread>();
      testing::fake_output_context = loop_->context();
    }
  }
  void TearDown() override {
    testing::fake_output_context = nullptr;
    loop_.reset();
  }
  std::unique_ptr<testing::LoopThread> loop_;
};

std::string reader_name(const ::testing::TestParamInfo<Reader>& info) {
  return info.param == Reader::own_thread ? "OwnThread" : "MainLoop";
}

class BackendTest : public EitherReader {};
class BackendExitAtStart : public EitherReader {};
class Retry : public EitherReader {};
INSTANTIATE_TEST_SUITE_P(Read, BackendTest, ::testing::Values(Reader::own_thread, Reader::main_loop), reader_name);
INSTANTIATE_TEST_SUITE_P(Read, BackendExitAtStart, ::testing::Values(Reader::own_thread, Reader::main_loop),
                         reader_name);
INSTANTIATE_TEST_SUITE_P(Read, Retry, ::testing::Values(Reader::own_thread, Reader::main_loop), reader_name);

TEST_P(BackendTest, AnswersCarryArgumentsAndSecretsAndEachRequestGetsANewId) {
  FakeBackend fake("echo.py");
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  EXPECT_TRUE(backend.ready());

  auto answer = backend.sidecar_execute(op("list-wisps", {"user-1", "x y"}, {{"password", "pw"}}), nullptr);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), (nlohmann::json{{"command", "list-wisps"},
                                            {"args", {"user-1", "x y"}},
                                            {"secrets", {{"password", "pw"}}}}));
  ASSERT_TRUE(backend.sidecar_execute(op("list-wisps"), nullptr).ok());

  auto log = fake.log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "start");
  EXPECT_THAT(log[1], StartsWith("request req_"));
  EXPECT_NE(log[1], log[2]);
}

TEST_P(BackendTest, StartingTwiceStartsOneProcessAndStopSendsTheShutdownLine) {
  FakeBackend fake("echo.py");
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  EXPECT_EQ(fake.count("start"), 1);

  backend.stop_sidecar();
  EXPECT_FALSE(backend.ready());
  EXPECT_EQ(fake.count("shutdown"), 1);
  EXPECT_EQ(backend.sidecar_execute(op("x"), nullptr).error(), "Sidecar not ready");

  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  EXPECT_EQ(fake.count("start"), 2);
  backend.stop_sidecar();
  backend.stop_sidecar();  // nothing recorded: only clears the flag
}

TEST_P(BackendTest, ABackendThatIgnoresTheShutdownLineIsKilled) {
  FakeBackend fake("reply_late.py");
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  auto busy = std::async(std::launch::async, [&backend] { return backend.sidecar_execute(op("slow"), nullptr); });
  ASSERT_TRUE(fake.wait_for_log("request"));
  backend.stop_sidecar();  // the fake sleeps in its request and never reads the shutdown line
  EXPECT_EQ(busy.get().error(), "Sidecar process terminated");
  EXPECT_EQ(fake.count("shutdown"), 0);
}

TEST_P(BackendTest, StrayLinesDoNotDisturbTheAnswer) {
  for (const char* script : {"reply_twice.py", "unknown_id.py", "garbage_line.py"}) {
    SCOPED_TRACE(script);
    FakeBackend fake(script);
    Backend backend(fake.settings());
    ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
    for (const char* name : {"first", "second"}) {
      auto answer = backend.sidecar_execute(op(name), nullptr);
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value()["command"], name);
    }
    EXPECT_TRUE(backend.ready());
  }
}

TEST_P(BackendTest, ALateAnswerIsDroppedAndTheNextRequestGetsItsOwn) {
  FakeBackend fake("reply_late.py", {{"FAKE_DELAY_MS", "500"}});
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  auto late = backend.sidecar_execute(with_timeout(op("late-one"), 50ms), nullptr);
  EXPECT_EQ(late.error(), "Sidecar command 'late-one' timed out after 0.05s");
  auto next = backend.sidecar_execute(op("next-one"), nullptr);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value()["command"], "next-one");
}

TEST_P(BackendTest, InvalidUtf8EndsTheReaderAndFailsTheRequest) {
  FakeBackend fake("invalid_utf8.py");
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  EXPECT_EQ(backend.sidecar_execute(op("x"), nullptr).error(), "Sidecar process terminated");
  EXPECT_FALSE(backend.ready());
}

TEST_P(BackendTest, ABackendThatNeverGetsReadyIsStoppedAfterTheWait) {
  FakeBackend fake("never_ready.py");
  Backend backend(fake.settings([](BackendSettings& s) { s.ready_timeout = 300ms; }));
  EXPECT_EQ(backend.start_sidecar(nullptr).error(), "[SIDECAR] Timed out waiting for ready signal");
  EXPECT_FALSE(backend.ready());
  EXPECT_EQ(backend.sidecar_execute(op("x"), nullptr).error(), "Sidecar not ready");
  // The timed-out process was forgotten: the next start spawns again instead of finding it.
  EXPECT_EQ(backend.start_sidecar(nullptr).error(), "[SIDECAR] Timed out waiting for ready signal");
}

TEST_P(BackendTest, StreamLinesBecomeEventsThroughTheRightHandle) {
  FakeBackend fake("streams.py");
  Backend backend(fake.settings());
  RecordingApp launcher, requester;
  ASSERT_TRUE(backend.start_sidecar(&launcher).ok());

  ASSERT_TRUE(backend.sidecar_execute(op("speak"), &requester).ok());
  auto events = requester.events();
  ASSERT_THAT(requester.names(), ElementsAre("chain-state-event", "tool-call-event", "tts-audio-ready"));
  EXPECT_EQ(events[0].payload, (nlohmann::json{{"block", 7}}));
  EXPECT_EQ(events[2].payload, "clip-1");
  // The line for a request nobody waits for goes through the handle the backend started with.
  EXPECT_THAT(launcher.names(), ElementsAre("chain-state-event"));

  // Without a handle of its own, a request's stream lines go through the launcher's handle.
  ASSERT_TRUE(backend.sidecar_execute(op("speak"), nullptr).ok());
  EXPECT_EQ(launcher.names().size(), 5u);
}

TEST_P(BackendTest, BackendErrorsKeepTheirMarkOnlyInsideTheBridgeAndAreNotRetried) {
  FakeBackend fake("backend_error.py");
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());
  EXPECT_EQ(backend.sidecar_execute(op("send-bch"), &app).error(), "[DOZ] Wallet is locked");
  EXPECT_EQ(backend.sidecar_execute_with_retry(op("send-bch"), &app, Repeatable::yes).error(), "Wallet is locked");
  EXPECT_EQ(fake.count("request"), 2);
  EXPECT_EQ(fake.count("start"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

TEST_P(BackendTest, ManyRequestsInFlightEachGetTheirOwnAnswer) {
  FakeBackend fake("echo.py");
  Backend backend(fake.settings());
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 32; ++i) {
    calls.push_back(std::async(std::launch::async,
                               [&backend, i] { return backend.sidecar_execute(op("n", {std::to_string(i)}), nullptr); }));
  }
  for (int i = 0; i < 32; ++i) {
    auto answer = calls[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value()["args"][0], std::to_string(i));
  }
}

TEST_P(BackendTest, ARequestStuckBehindABusyBackendTimesOutAndLeavesTheInputWhole) {
  // The fake handles one request at a time and reads nothing meanwhile, so a large line fills the
  // pipe: its caller gives up at its deadline with part of the line written, and the next request
  // still gets its own answer because the cut line is finished before the next one goes out.
  FakeBackend fake("reply_late.py", {{"FAKE_DELAY_MS", "300"}});
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());
  auto busy = std::async(std::launch::async, [&backend] { return backend.sidecar_execute(op("busy"), nullptr); });
  ASSERT_TRUE(fake.wait_for_log("request"));

  const Operation big = with_timeout(op("big", {std::string(1024 * 1024, 'b')}), 50ms);
  EXPECT_EQ(backend.sidecar_execute_with_retry(big, &app, Repeatable::no).error(),
            "Sidecar command 'big' timed out after 0.05s");
  ASSERT_TRUE(busy.get().ok());
  auto next = backend.sidecar_execute(op("next"), nullptr);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value()["command"], "next");
  // Part of its line reached the backend, so the state-changing request was not sent again.
  EXPECT_EQ(fake.count("request"), 3);
  EXPECT_EQ(fake.count("start"), 1);
}

TEST_P(BackendTest, AnAsynchronousRequestEndsAsTheWaitingOneWould) {
  struct Case {
    const char* name;
    const char* script;
    std::vector<std::pair<std::string, std::string>> env;
    bool start;
    Operation operation;
    Repeatable repeatable;
    std::string expected;  // the value's "command" or "via", or the error text
  };
  const std::vector<Case> cases = {
      {"answered", "echo.py", {}, true, op("list-wisps"), Repeatable::no, "list-wisps"},
      {"the backend's own error, unmarked", "backend_error.py", {}, true, op("send-bch"), Repeatable::yes,
       "Wallet is locked"},
      // Nobody waits: the deadline watcher ends it, and having reached the backend it is not repeated.
      {"no answer in time", "reply_late.py", {{"FAKE_DELAY_MS", "2000"}}, true, with_timeout(op("slow"), 50ms),
       Repeatable::no, "Sidecar command 'slow' timed out after 0.05s"},
      // Never sent: the retry rule goes on to the one-shot run, off the reader thread.
      {"not started", "echo.py", {}, false, op("list-wisps"), Repeatable::no, "one-shot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBackend fake(c.script, c.env);
    Backend backend(fake.settings());
    if (c.start) {
      ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
    }
    std::promise<Result<nlohmann::json>> finished;
    backend.sidecar_execute_with_retry_async(c.operation, nullptr, c.repeatable,
                          [&](Result<nlohmann::json> r) { finished.set_value(std::move(r)); });
    auto outcome = finished.get_future().get();
    if (outcome.ok()) {
      EXPECT_EQ(outcome.value().value("via", outcome.value().value("command", "")), c.expected);
    } else {
      EXPECT_EQ(outcome.error(), c.expected);
    }
    EXPECT_EQ(fake.count("request"), c.start ? 1 : 0);
  }
}

TEST(ReadyFlag, TheEndOfAnOldProcessNeverHidesItsSuccessor) {
  detail::ReadyFlag ready;
  ready.set(1);
  ready.set(2);      // a restart: process 2 is ready
  ready.clear_if(1);  // process 1's reader ends late
  ready.ended(1);
  EXPECT_TRUE(ready.is_ready());
  ready.clear_if(2);
  EXPECT_FALSE(ready.is_ready());
}

TEST(ReadyFlag, AStartLearnsHowItsOwnProcessEnded) {
  using Start = detail::ReadyFlag::Start;
  detail::ReadyFlag ready;
  const auto now = std::chrono::steady_clock::now();  // a deadline already passed: no waiting
  ready.ended(1);
  EXPECT_EQ(ready.wait_for_start(2, now), Start::timed_out);  // an old process's end is not ours
  EXPECT_EQ(ready.wait_for_start(1, now), Start::ended);
  ready.set(2);
  ready.ended(2);  // ready, then gone at once: the start succeeded, the next request recovers
  EXPECT_EQ(ready.wait_for_start(2, now), Start::ready);
  EXPECT_FALSE(ready.is_ready());
}

// --- A backend that exits at start-up ---
// Ready time-outs of ten minutes: only noticing the exit can end these starts. Were it missed,
// the test would hang until CTest's time-out instead of passing.

BackendSettings patient(const FakeBackend& fake) {
  return fake.settings([](BackendSettings& s) { s.ready_timeout = std::chrono::minutes(10); });
}

TEST_P(BackendExitAtStart, TheStartFailsAsSoonAsTheProcessIsGone) {
  FakeBackend fake("exit_at_start.py");
  Backend backend(patient(fake));
  EXPECT_EQ(backend.start_sidecar(nullptr).error(), "[SIDECAR] Process exited before sending ready signal");
  EXPECT_FALSE(backend.ready());
  // The dead process was forgotten: the next start spawns again instead of finding it.
  EXPECT_EQ(backend.start_sidecar(nullptr).error(), "[SIDECAR] Process exited before sending ready signal");
  EXPECT_EQ(fake.count("start"), 2);

  // A call finds no ready backend, its restart fails the same quick way, and the one-shot run
  // answers; never delivered, so even a state-changing request may take that way.
  RecordingApp app;
  auto answer = backend.sidecar_execute_with_retry(op("create-wisp", {"u1"}), &app, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_EQ(fake.count("start"), 3);
  EXPECT_EQ(fake.count("oneshot create-wisp u1"), 1);
}

TEST_P(BackendExitAtStart, CallsDuringTheLaunchAreAnsweredWithoutWaitingForTheReadyTimeOut) {
  FakeBackend fake("exit_at_start.py");
  RecordingApp app;
  Backend backend(patient(fake));
  backend.launch(&app);
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 3; ++i) {
    calls.push_back(std::async(std::launch::async, [&backend, &app] {
      return backend.sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::yes);
    }));
  }
  for (auto& call : calls) {
    auto answer = call.get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value()["via"], "one-shot");
  }
}

TEST_P(BackendExitAtStart, DestroyingTheBackendEndsALaunchStillWaitingForReady) {
  FakeBackend fake("never_ready.py");
  {
    Backend backend(patient(fake));
    backend.launch(nullptr);
    ASSERT_TRUE(fake.wait_for_log("start"));
  }  // stops the process, whose closed output ends the launch's wait: returning is the test
}

// --- Failures, restarts and the one-shot fallback ---

TEST_P(Retry, KillingTheBackendFailsEveryPendingCallAtOnceAndTheNextCallRestartsIt) {
  FakeBackend fake("die_mid_request.py", {{"FAKE_DIE_AFTER", "4"}});
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());

  // Long time-outs: only the backend's death can end these calls.
  std::vector<std::future<Result<nlohmann::json>>> pending;
  for (int i = 0; i < 4; ++i) {
    pending.push_back(std::async(std::launch::async, [&backend, &app] {
      return backend.sidecar_execute_with_retry(with_timeout(op("create-wisp"), 60s), &app, Repeatable::no);
    }));
  }
  for (auto& call : pending) EXPECT_EQ(call.get().error(), "Sidecar process terminated");
  EXPECT_FALSE(backend.ready());
  // They reached the backend and change state: none was sent again, in any way.
  EXPECT_EQ(fake.count("request"), 4);
  EXPECT_EQ(fake.count("oneshot"), 0);

  auto next = backend.sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::no);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value()["command"], "list-wisps");
  EXPECT_EQ(fake.count("start"), 2);
}

TEST_P(Retry, ConcurrentFailuresShareOneRestart) {
  FakeBackend fake("die_mid_request.py", {{"FAKE_DIE_AFTER", "6"}});
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(std::async(std::launch::async, [&backend, &app] {
      return backend.sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::yes);
    }));
  }
  for (auto& call : calls) {
    auto answer = call.get();
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
  EXPECT_EQ(fake.count("start"), 2);
  EXPECT_EQ(fake.count("request"), 12);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

TEST_P(Retry, ATimedOutStateChangingRequestReachesTheBackendExactlyOnce) {
  FakeBackend fake("reply_late.py");
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());
  auto spend = backend.sidecar_execute_with_retry(with_timeout(op("send-bch", {"w1"}), 300ms), &app, Repeatable::no);
  EXPECT_EQ(spend.error(), "Sidecar command 'send-bch' timed out after 0.3s");
  ASSERT_TRUE(fake.wait_for_log("request"));
  EXPECT_EQ(fake.count("request"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
  EXPECT_EQ(fake.count("start"), 1);
}

TEST_P(Retry, ATimedOutRepeatableRequestIsRetriedAfterARestartThenRunOnce) {
  FakeBackend fake("reply_late.py");
  Backend backend(fake.settings());
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());
  // The one-shot run has the request's time too, and a cold start of its interpreter on a busy
  // machine takes more than a fraction of a second; the fake answers the two attempts after 10 s.
  auto answer = backend.sidecar_execute_with_retry(with_timeout(op("list-wisps", {"u1"}), 4s), &app, Repeatable::yes);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_EQ(answer.value()["args"], nlohmann::json({"u1"}));
  EXPECT_EQ(fake.count("start"), 2);
  EXPECT_EQ(fake.count("oneshot list-wisps u1"), 1);
  ASSERT_TRUE(fake.wait_for_log("request", 2));
  auto log = fake.log();
  std::vector<std::string> requests;
  for (const auto& line : log) {
    if (line.rfind("request", 0) == 0) requests.push_back(line);
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0], requests[1]);  // the second attempt has an identifier of its own
}

TEST_P(Retry, ARestartWaitsForTheRequestsInFlightThatAreNotSafeToRepeat) {
  // A sweep is under way when a read times out. The read's restart must not cut the sweep off:
  // it waits for the sweep's answer, sending nothing new to the old process meanwhile, and a
  // request made during that wait is answered by the restarted backend.
  testing::TempDir dir;
  FakeBackend fake("hold_until_released.py", {{"FAKE_RELEASE", (dir / "release").string()}});
  // No grace after the shutdown line: a restart that did not wait would kill the old process as
  // soon as it became not ready, long before the sweep could be released below.
  Backend backend(fake.settings([](BackendSettings& s) {
    s.default_timeout = 10min;
    s.shutdown_grace = 0ms;
  }));
  RecordingApp app;
  ASSERT_TRUE(backend.start_sidecar(&app).ok());

  auto sweep = std::async(std::launch::async,
                          [&] { return backend.sidecar_execute_with_retry(op("hold", {"w1"}), &app, Repeatable::no); });
  ASSERT_TRUE(fake.wait_for_log("request"));
  auto read = std::async(std::launch::async, [&] {
    return backend.sidecar_execute_with_retry(with_timeout(op("get-wallet-info"), 300ms), &app, Repeatable::yes);
  });
  // The restart has begun: the backend takes nothing new while the sweep is answered.
  while (backend.ready()) std::this_thread::sleep_for(5ms);
  auto during = std::async(std::launch::async,
                           [&] { return backend.sidecar_execute_with_retry(op("create-wisp"), &app, Repeatable::no); });
  dir.write("release", "");

  auto swept = sweep.get();
  ASSERT_TRUE(swept.ok()) << swept.error();
  EXPECT_EQ(swept.value()["command"], "hold");
  for (auto* call : {&read, &during}) {
    auto answer = call->get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_NE(answer.value().value("via", ""), "one-shot");
  }
  EXPECT_EQ(fake.count("start"), 2);
  int sweeps = 0;
  for (const auto& line : fake.log()) sweeps += line.ends_with(" hold");
  EXPECT_EQ(sweeps, 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

TEST_P(Retry, WithoutAHandleAFailureGoesStraightToTheOneShotRun) {
  FakeBackend fake("echo.py");
  Backend backend(fake.settings());
  auto answer = backend.sidecar_execute_with_retry(op("list-wisps", {}, {{"password", "pw"}}), nullptr, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_EQ(answer.value()["secrets"], (nlohmann::json{{"password", "pw"}}));
  EXPECT_EQ(fake.count("start"), 0);
}

TEST_P(Retry, WhenTheRestartFailsTheOneShotRunFollowsWithoutASecondAttempt) {
  FakeBackend fake("never_ready.py");
  Backend backend(fake.settings([](BackendSettings& s) { s.ready_timeout = 300ms; }));
  RecordingApp app;
  // Never delivered, so even a state-changing request may take the one-shot way.
  auto answer = backend.sidecar_execute_with_retry(op("create-wisp"), &app, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_LE(fake.count("start"), 1);  // under load it may be stopped before it logs anything
  EXPECT_EQ(fake.count("request"), 0);
}

TEST_P(Retry, ARequestDuringAStartWaitsForItInsteadOfRestarting) {
  FakeBackend fake("slow_start.py", {{"FAKE_DELAY_MS", "1000"}});
  Backend backend(fake.settings());
  RecordingApp app;
  backend.launch(&app);
  ASSERT_TRUE(fake.wait_for_log("spawned"));
  auto answer = backend.sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["command"], "list-wisps");
  EXPECT_EQ(fake.count("spawned"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

// --- Requests sent from the thread that reads the output, as command rows send on the main loop ---

struct LoopOutcome {
  Result<nlohmann::json> reply;
  bool on_loop;  // finished on the loop's own thread
};

// sidecar_execute_with_retry_async() called on the loop's thread; the future has how it ended.
std::future<LoopOutcome> send_on(testing::LoopThread& loop, Backend& backend, const Operation& o) {
  auto done = std::make_shared<std::promise<LoopOutcome>>();
  GMainContext* context = loop.context();
  loop.run([&, done, context] {
    backend.sidecar_execute_with_retry_async(o, nullptr, Repeatable::no, [done, context](Result<nlohmann::json> reply) {
      done->set_value({std::move(reply), g_main_context_is_owner(context) != 0});
    });
  });
  return done->get_future();
}

TEST(OnTheLoop, AnswersArriveOnTheLoopAndALineCutAtItsDeadlineLeavesTheInputWhole) {
  testing::LoopThread loop;
  FakeBackend fake("reply_late.py", {{"FAKE_DELAY_MS", "300"}});
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  auto busy = send_on(loop, backend, op("busy"));
  ASSERT_TRUE(fake.wait_for_log("request"));
  // The fake reads nothing while busy: the large line goes out in part and times out.
  auto big = send_on(loop, backend, with_timeout(op("big", {std::string(1024 * 1024, 'b')}), 50ms));
  EXPECT_EQ(big.get().reply.error(), "Sidecar command 'big' timed out after 0.05s");
  auto first = busy.get();
  ASSERT_TRUE(first.reply.ok()) << first.reply.error();
  EXPECT_TRUE(first.on_loop);
  auto next = send_on(loop, backend, op("next")).get();
  ASSERT_TRUE(next.reply.ok()) << next.reply.error();
  EXPECT_EQ(next.reply.value()["command"], "next");
  EXPECT_TRUE(next.on_loop);
  EXPECT_EQ(fake.count("request"), 3);
}

TEST(OnTheLoop, ABackendThatStopsReadingNeverHoldsTheLoop) {
  // Were the loop's thread to wait until the line is written, send_on() would not return for ten
  // minutes and the test would hit its time-out instead of passing.
  testing::LoopThread loop;
  FakeBackend fake("reply_late.py", {{"FAKE_DELAY_MS", "600000"}});
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  auto busy = send_on(loop, backend, with_timeout(op("busy"), 10min));
  ASSERT_TRUE(fake.wait_for_log("request"));
  auto big = send_on(loop, backend, with_timeout(op("big", {std::string(1024 * 1024, 'b')}), 10min));
  backend.stop_sidecar();
  EXPECT_EQ(big.get().reply.error(), "Sidecar process terminated");
  EXPECT_EQ(busy.get().reply.error(), "Sidecar process terminated");
}

TEST(OnTheLoop, AWaitingCallerReadsItsOwnAnswerAndTheLoopReadsAgainAfterIt) {
  // The loop is held busy: a caller blocked on another thread is answered all the same, since it
  // reads the output itself rather than waiting for the loop to hand the answer over; events of
  // its request come through its handle before it returns. Once the loop is free, a request sent
  // there is answered there again.
  testing::LoopThread loop;
  FakeBackend fake("streams.py");
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  std::promise<void> release;
  std::thread hold([&] { loop.run([&] { release.get_future().wait(); }); });
  for (int i = 0; i < 3; ++i) {
    RecordingApp app;
    auto answer = backend.sidecar_execute(op("speak"), &app);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_THAT(app.names(), ElementsAre("chain-state-event", "tool-call-event", "tts-audio-ready"));
  }
  release.set_value();
  hold.join();
  auto on_loop = send_on(loop, backend, op("list-wisps")).get();
  ASSERT_TRUE(on_loop.reply.ok()) << on_loop.reply.error();
  EXPECT_TRUE(on_loop.on_loop);
}

TEST(OnTheLoop, BlockedCallersTakeTheReadsOverFromEachOtherWhileTheLoopIsBusy) {
  // The loop is held busy while many callers block at once: each whose leader got its own answer
  // and stopped must be read for by another of them, since the loop cannot.
  testing::LoopThread loop;
  FakeBackend fake("echo.py");
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  std::promise<void> release;
  std::thread hold([&] { loop.run([&] { release.get_future().wait(); }); });
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 16; ++i)
    calls.push_back(std::async(std::launch::async, [&backend, i] {
      Result<nlohmann::json> last = Error{"none"};
      for (int round = 0; round < 5 && (round == 0 || last.ok()); ++round)
        last = backend.sidecar_execute(op("n", {std::to_string(i)}), nullptr);
      return last;
    }));
  for (int i = 0; i < 16; ++i) {
    auto& call = calls[static_cast<std::size_t>(i)];
    // A generous bound on a hang: without the hand-over these wait for the loop, held until the end.
    ASSERT_EQ(call.wait_for(120s), std::future_status::ready) << "caller " << i << " waited for the busy loop";
    auto answer = call.get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value()["args"][0], std::to_string(i));
  }
  release.set_value();
  hold.join();
}

TEST(OnTheLoop, AfterBlockedCallersTheLoopReadsOutputNobodyWaitsFor) {
  // The last blocked caller leaves the output unwatched for the next one; lines nobody waits for
  // (here events of a request sent without waiting) must still reach the app through the loop.
  testing::LoopThread loop;
  FakeBackend fake("streams.py");
  RecordingApp started_with;
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(&started_with).ok());
  RecordingApp caller;
  ASSERT_TRUE(backend.sidecar_execute(op("speak"), &caller).ok());
  const auto before = started_with.names().size();  // the line for a request nobody made
  backend.post(op("speak"));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (started_with.names().size() < before + 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(started_with.names().size(), before + 4);
}

TEST(OnTheLoop, AWaitingCallerLeavesTheReadsToTheLoopForRequestsSentThereAndAStopEndsItsWait) {
  // A caller blocked on an answer that never comes must not keep the loop's own requests from
  // being answered on the loop, and stopping the backend fails it at once.
  testing::LoopThread loop;
  FakeBackend fake("never_answers_hold.py");
  Backend backend(fake.settings([&](BackendSettings& s) { s.context = loop.context(); }));
  ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
  auto held = std::async(std::launch::async,
                         [&] { return backend.sidecar_execute(with_timeout(op("hold"), 10min), nullptr); });
  ASSERT_TRUE(fake.wait_for_log("request"));
  for (int i = 0; i < 3; ++i) {
    auto on_loop = send_on(loop, backend, op("list-wisps")).get();
    ASSERT_TRUE(on_loop.reply.ok()) << on_loop.reply.error();
    EXPECT_TRUE(on_loop.on_loop);
  }
  backend.stop_sidecar();
  EXPECT_EQ(held.get().error(), "Sidecar process terminated");
}

TEST(OnTheLoop, ACallerOnTheLoopsThreadWhileTheLoopIsNotRunningReadsTheOutputItself) {
  // As before the app's loop starts: nobody else would read the ready line or the answer.
  GMainContext* context = g_main_context_new();
  ASSERT_TRUE(g_main_context_acquire(context));
  {
    FakeBackend fake("echo.py");
    Backend backend(fake.settings([&](BackendSettings& s) { s.context = context; }));
    ASSERT_TRUE(backend.start_sidecar(nullptr).ok());
    auto answer = backend.sidecar_execute(op("list-wisps"), nullptr);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value()["command"], "list-wisps");
  }
  g_main_context_release(context);
  g_main_context_unref(context);
}

}  // namespace
}  // namespace wisps::bridge

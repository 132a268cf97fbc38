// The persistent backend against fake backends that misbehave in one way each.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "bridge/execute.hpp"
#include "bridge/sidecar.hpp"
#include "bridge/sidecar_streams.hpp"
#include "tests/bridge/fixtures.hpp"

namespace wisps::bridge {
namespace {

using namespace std::chrono_literals;
using testing::FakeBackend;
using testing::RecordingApp;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Leaves the operation's own time-out unset; tests that need a short or long one wrap the result
// in with_timeout().
Operation op(std::string name, std::vector<std::string> args = {}, Secrets secrets = {}) {
  return Operation{std::move(name), std::move(args), std::move(secrets), std::nullopt};
}

Operation with_timeout(Operation o, std::chrono::milliseconds t) {
  o.timeout = t;
  return o;
}

TEST(Sidecar, AnswersCarryArgumentsAndSecretsAndEachRequestGetsANewId) {
  // start_sidecar() is given only a handle, not a script, so the fake has to be in place before
  // the start. The other tests keep the same order.
  FakeBackend fake("echo.py");
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  EXPECT_TRUE(sidecar_ready());

  auto answer = sidecar_execute(op("list-wisps", {"user-1", "x y"}, {{"password", "pw"}}), nullptr);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), (nlohmann::json{{"command", "list-wisps"},
                                            {"args", {"user-1", "x y"}},
                                            {"secrets", {{"password", "pw"}}}}));
  ASSERT_TRUE(sidecar_execute(op("list-wisps"), nullptr).ok());

  auto log = fake.log();
  // One start line and one line for each of the two requests. Comparing the whole request lines is
  // enough to show that the identifiers differ.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "start");
  EXPECT_THAT(log[1], StartsWith("request req_"));
  EXPECT_NE(log[1], log[2]);
}

TEST(Sidecar, StartingTwiceStartsOneProcessAndStopSendsTheShutdownLine) {
  FakeBackend fake("echo.py");
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  // The second start succeeds because a backend is already running; the count of one shows that it
  // spawned nothing.
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  EXPECT_EQ(fake.count("start"), 1);

  stop_sidecar();
  EXPECT_FALSE(sidecar_ready());
  EXPECT_EQ(fake.count("shutdown"), 1);
  // A plain execute does not start a stopped backend by itself. It fails at once, and only an
  // explicit start brings up the second process counted below.
  EXPECT_EQ(sidecar_execute(op("x"), nullptr).error(), "Sidecar not ready");

  ASSERT_TRUE(start_sidecar(nullptr).ok());
  EXPECT_EQ(fake.count("start"), 2);
  stop_sidecar();
  stop_sidecar();  // nothing recorded: only clears the flag
}

TEST(Sidecar, ABackendThatIgnoresTheShutdownLineIsKilled) {
  FakeBackend fake("reply_late.py");
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  // sidecar_execute() blocks until it has an outcome, so the request needs a thread of its own
  // while this one stops the backend.
  auto busy = std::async(std::launch::async, [] { return sidecar_execute(op("slow"), nullptr); });
  // Without this wait the stop could overtake the request, which would then fail with "Sidecar not
  // ready" instead of being cut off while pending.
  ASSERT_TRUE(fake.wait_for_log("request"));
  stop_sidecar();  // the fake sleeps in its request and never reads the shutdown line
  EXPECT_EQ(busy.get().error(), "Sidecar process terminated");
  EXPECT_EQ(fake.count("shutdown"), 0);
}

TEST(Sidecar, StrayLinesDoNotDisturbTheAnswer) {
  for (const char* script : {"reply_twice.py", "unknown_id.py", "garbage_line.py"}) {
    SCOPED_TRACE(script);
    FakeBackend fake(script);
    ASSERT_TRUE(start_sidecar(nullptr).ok());
    // Two requests per script, because a stray line left behind by the first could otherwise be
    // taken for the answer to the second.
    for (const char* name : {"first", "second"}) {
      auto answer = sidecar_execute(op(name), nullptr);
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(answer.value()["command"], name);
    }
    EXPECT_TRUE(sidecar_ready());
  }
}

TEST(Sidecar, ALateAnswerIsDroppedAndTheNextRequestGetsItsOwn) {
  FakeBackend fake("reply_late.py", {{"FAKE_DELAY_MS", "500"}});
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  // The fake takes 500 ms and the caller gives up after 50 ms, so the answer to this request
  // arrives while the next one is waiting. Matching by identifier keeps it from being handed to
  // "next-one".
  auto late = sidecar_execute(with_timeout(op("late-one"), 50ms), nullptr);
  EXPECT_EQ(late.error(), "Sidecar command 'late-one' timed out after 0.05s");
  auto next = sidecar_execute(op("next-one"), nullptr);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value()["command"], "next-one");
}

TEST(Sidecar, InvalidUtf8EndsTheReaderAndFailsTheRequest) {
  FakeBackend fake("invalid_utf8.py");
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  // Unlike the garbage line above, which is skipped, bytes that are not UTF-8 end the reading
  // altogether: the pending request fails and the ready flag goes down.
  EXPECT_EQ(sidecar_execute(op("x"), nullptr).error(), "Sidecar process terminated");
  EXPECT_FALSE(sidecar_ready());
}

TEST(Sidecar, ABackendThatNeverGetsReadyIsStoppedAfterTheWait) {
  FakeBackend fake("never_ready.py");
  // The shorter wait has to be set before the start that uses it; it also keeps the two timed-out
  // starts below quick.
  fake.adjust([](BridgeSettings& s) { s.ready_timeout = 300ms; });
  EXPECT_EQ(start_sidecar(nullptr).error(), "[SIDECAR] Timed out waiting for ready signal");
  EXPECT_FALSE(sidecar_ready());
  EXPECT_EQ(sidecar_execute(op("x"), nullptr).error(), "Sidecar not ready");
  // The timed-out process was forgotten: the next start spawns again instead of finding it.
  EXPECT_EQ(start_sidecar(nullptr).error(), "[SIDECAR] Timed out waiting for ready signal");
}

TEST(Sidecar, StreamLinesBecomeEventsThroughTheRightHandle) {
  FakeBackend fake("streams.py");
  // Two separate recorders make it visible which handle each event went through.
  RecordingApp launcher, requester;
  ASSERT_TRUE(start_sidecar(&launcher).ok());

  ASSERT_TRUE(sidecar_execute(op("speak"), &requester).ok());
  auto events = requester.events();
  ASSERT_THAT(requester.names(), ElementsAre("chain-state-event", "tool-call-event", "tts-audio-ready"));
  EXPECT_EQ(events[0].payload, (nlohmann::json{{"block", 7}}));
  EXPECT_EQ(events[2].payload, "clip-1");
  // The line for a request nobody waits for goes through the handle the backend started with.
  EXPECT_THAT(launcher.names(), ElementsAre("chain-state-event"));

  // Without a handle of its own, a request's stream lines go through the launcher's handle.
  ASSERT_TRUE(sidecar_execute(op("speak"), nullptr).ok());
  // One event was there from the first call. The second call adds its three own events, now
  // without a requester to take them, and one more for the unknown request: 1 + 3 + 1 = 5.
  EXPECT_EQ(launcher.names().size(), 5u);
}

TEST(Sidecar, BackendErrorsKeepTheirMarkOnlyInsideTheBridgeAndAreNotRetried) {
  FakeBackend fake("backend_error.py");
  RecordingApp app;
  ASSERT_TRUE(start_sidecar(&app).ok());
  // The [DOZ] mark tells the retry layer that the backend itself answered with an error.
  // sidecar_execute() leaves it on, and sidecar_execute_with_retry() removes it before returning.
  EXPECT_EQ(sidecar_execute(op("send-bch"), &app).error(), "[DOZ] Wallet is locked");
  EXPECT_EQ(sidecar_execute_with_retry(op("send-bch"), &app, Repeatable::yes).error(), "Wallet is locked");
  // Two calls, two requests: even with Repeatable::yes an error answered by the backend is final,
  // so there is no second attempt, restart or one-shot run.
  EXPECT_EQ(fake.count("request"), 2);
  EXPECT_EQ(fake.count("start"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

TEST(Sidecar, ManyRequestsInFlightEachGetTheirOwnAnswer) {
  FakeBackend fake("echo.py");
  ASSERT_TRUE(start_sidecar(nullptr).ok());
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 32; ++i) {
    // The async policy gives every call its own thread; a deferred call would run only at get(),
    // one after another, and nothing would overlap.
    calls.push_back(std::async(std::launch::async, [i] { return sidecar_execute(op("n", {std::to_string(i)}), nullptr); }));
  }
  for (int i = 0; i < 32; ++i) {
    auto answer = calls[static_cast<std::size_t>(i)].get();
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Each call sent its own index as argument, so an answer handed to the wrong caller shows up
    // as a different number.
    EXPECT_EQ(answer.value()["args"][0], std::to_string(i));
  }
}

TEST(ReadyFlag, TheEndOfAnOldProcessNeverHidesItsSuccessor) {
  detail::ReadyFlag ready;
  ready.set(1);
  ready.set(2);      // a restart: process 2 is ready
  // The flag remembers which process set it last. Clearing for process 1 does nothing while 2 is
  // recorded; an unconditional clear would make the running successor look stopped.
  ready.clear_if(1);  // process 1's reader ends late
  EXPECT_TRUE(ready.is_ready());
  ready.clear_if(2);
  EXPECT_FALSE(ready.is_ready());
}

// --- Failures, restarts and the one-shot fallback ---

TEST(Retry, KillingTheBackendFailsEveryPendingCallAtOnceAndTheNextCallRestartsIt) {
  // The value matches the four calls made below, and the request count further down confirms that
  // all four had arrived before the backend ended.
  FakeBackend fake("die_mid_request.py", {{"FAKE_DIE_AFTER", "4"}});
  RecordingApp app;
  ASSERT_TRUE(start_sidecar(&app).ok());

  // Long time-outs: only the backend's death can end these calls.
  std::vector<std::future<Result<nlohmann::json>>> pending;
  for (int i = 0; i < 4; ++i) {
    pending.push_back(std::async(std::launch::async, [&app] {
      return sidecar_execute_with_retry(with_timeout(op("create-wisp"), 60s), &app, Repeatable::no);
    }));
  }
  for (auto& call : pending) EXPECT_EQ(call.get().error(), "Sidecar process terminated");
  EXPECT_FALSE(sidecar_ready());
  // They reached the backend and change state: none was sent again, in any way.
  EXPECT_EQ(fake.count("request"), 4);
  EXPECT_EQ(fake.count("oneshot"), 0);

  // Repeatable::no does not forbid this restart: the backend is known to be down, so the request
  // fails before delivery and sending it afterwards cannot carry it out twice.
  auto next = sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::no);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(next.value()["command"], "list-wisps");
  EXPECT_EQ(fake.count("start"), 2);
}

TEST(Retry, ConcurrentFailuresShareOneRestart) {
  FakeBackend fake("die_mid_request.py", {{"FAKE_DIE_AFTER", "6"}});
  RecordingApp app;
  ASSERT_TRUE(start_sidecar(&app).ok());
  std::vector<std::future<Result<nlohmann::json>>> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(std::async(std::launch::async, [&app] {
      return sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::yes);
    }));
  }
  for (auto& call : calls) {
    auto answer = call.get();
    ASSERT_TRUE(answer.ok()) << answer.error();
  }
  // Two starts are the first one and a single restart shared by six failed calls. Twelve requests
  // are six first attempts and six second ones, which all succeed, so no one-shot run is needed.
  EXPECT_EQ(fake.count("start"), 2);
  EXPECT_EQ(fake.count("request"), 12);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

TEST(Retry, ATimedOutStateChangingRequestReachesTheBackendExactlyOnce) {
  FakeBackend fake("reply_late.py");
  RecordingApp app;
  ASSERT_TRUE(start_sidecar(&app).ok());
  // After a time-out the backend may still carry out the payment, so a call marked Repeatable::no
  // returns the error instead of restarting or using the one-shot way.
  auto spend = sidecar_execute_with_retry(with_timeout(op("send-bch", {"w1"}), 300ms), &app, Repeatable::no);
  EXPECT_EQ(spend.error(), "Sidecar command 'send-bch' timed out after 0.3s");
  // The call can give up before the fake has logged the line, so the log is awaited before it is
  // counted.
  ASSERT_TRUE(fake.wait_for_log("request"));
  EXPECT_EQ(fake.count("request"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
  EXPECT_EQ(fake.count("start"), 1);
}

TEST(Retry, ATimedOutRepeatableRequestIsRetriedAfterARestartThenRunOnce) {
  FakeBackend fake("reply_late.py");
  RecordingApp app;
  ASSERT_TRUE(start_sidecar(&app).ok());
  // Runs through the whole ladder: the first attempt times out, the backend is restarted, the
  // second attempt times out as well, and the one-shot run gives the answer. The counts below
  // check each step.
  auto answer = sidecar_execute_with_retry(with_timeout(op("list-wisps", {"u1"}), 300ms), &app, Repeatable::yes);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_EQ(answer.value()["args"], nlohmann::json({"u1"}));
  EXPECT_EQ(fake.count("start"), 2);
  EXPECT_EQ(fake.count("oneshot list-wisps u1"), 1);
  ASSERT_TRUE(fake.wait_for_log("request", 2));
  auto log = fake.log();
  std::vector<std::string> requests;
  for (const auto& line : log) {
    // rfind() with position 0 matches only at the start of the line, which leaves out the start
    // and one-shot entries.
    if (line.rfind("request", 0) == 0) requests.push_back(line);
  }
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0], requests[1]);  // the second attempt has an identifier of its own
}

TEST(Retry, WithoutAHandleAFailureGoesStraightToTheOneShotRun) {
  FakeBackend fake("echo.py");
  // No backend was started, so the first attempt fails as not ready. Without a handle no restart
  // is tried, which the start count of zero confirms, and the secrets still reach the one-shot
  // run.
  auto answer = sidecar_execute_with_retry(op("list-wisps", {}, {{"password", "pw"}}), nullptr, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_EQ(answer.value()["secrets"], (nlohmann::json{{"password", "pw"}}));
  EXPECT_EQ(fake.count("start"), 0);
}

TEST(Retry, WhenTheRestartFailsTheOneShotRunFollowsWithoutASecondAttempt) {
  FakeBackend fake("never_ready.py");
  // Each start gives up after 300 ms, so the restart inside the call below fails quickly.
  fake.adjust([](BridgeSettings& s) { s.ready_timeout = 300ms; });
  RecordingApp app;
  // Never delivered, so even a state-changing request may take the one-shot way.
  auto answer = sidecar_execute_with_retry(op("create-wisp"), &app, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["via"], "one-shot");
  EXPECT_LE(fake.count("start"), 1);  // under load it may be stopped before it logs anything
  // No request line was ever logged, so the second attempt was skipped once the restart had
  // failed.
  EXPECT_EQ(fake.count("request"), 0);
}

TEST(Retry, ARequestDuringAStartWaitsForItInsteadOfRestarting) {
  FakeBackend fake("slow_start.py", {{"FAKE_DELAY_MS", "1000"}});
  RecordingApp app;
  // launch() does not wait for the backend to be ready. Waiting for "spawned" then places the
  // request inside the fake's one-second delay, when the process exists but is not ready.
  launch(&app);
  ASSERT_TRUE(fake.wait_for_log("spawned"));
  auto answer = sidecar_execute_with_retry(op("list-wisps"), &app, Repeatable::no);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value()["command"], "list-wisps");
  // A restart would have logged a second "spawned", and giving up on the start would have logged a
  // one-shot run.
  EXPECT_EQ(fake.count("spawned"), 1);
  EXPECT_EQ(fake.count("oneshot"), 0);
}

}  // namespace
}  // namespace wisps::bridge

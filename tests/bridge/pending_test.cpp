// The writer that puts request lines on the backend's input from the requesting threads, and the
// table the reader thread finishes requests from.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bridge/line_reader.hpp"
#include "bridge/pending.hpp"

namespace wisps::bridge {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

std::chrono::steady_clock::time_point in(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// A pipe whose write end goes to a LineWriter; the lines that come out of the read end are
// collected once read_all() drains it.
struct Pipe {
  UniqueFd read_end, write_end;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = UniqueFd(fds[0]);
    write_end = UniqueFd(fds[1]);
    set_nonblocking(write_end.get());
  }
  std::vector<std::string> read_all() {
    std::vector<std::string> lines;
    LineReader reader;
    char buffer[8192];
    for (;;) {
      IoOutcome got = read_some(read_end.get(), buffer, sizeof buffer, nullptr);
      if (got.status != IoStatus::ok) break;
      reader.feed(std::string_view(buffer, got.bytes), [&](std::string_view l) { lines.emplace_back(l); });
    }
    reader.finish([&](std::string_view l) { lines.emplace_back("unterminated: " + std::string(l)); });
    return lines;
  }
};

TEST(LineWriter, ALineCutAtItsDeadlineIsFinishedBeforeTheNextAndALateLineIsNeverWritten) {
  Pipe pipe;
  auto cancel = std::make_shared<Canceller>();
  LineWriter writer(std::move(pipe.write_end), cancel, nullptr);
  // Nobody reads yet: a line longer than the pipe holds stops at its deadline, part written.
  const std::string big(1024 * 1024, 'b');
  auto cut = writer.write_line(big + "\n", in(50ms));
  EXPECT_EQ(cut.status, IoStatus::timed_out);
  EXPECT_GT(cut.bytes, 0u);
  EXPECT_LT(cut.bytes, big.size());
  // The pipe is still full: a line whose deadline has passed gets nothing written.
  auto late = writer.write_line("late\n", in(0ms));
  EXPECT_EQ(late.status, IoStatus::timed_out);
  EXPECT_EQ(late.bytes, 0u);

  std::thread reader([&] {
    auto lines = pipe.read_all();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], big);
    EXPECT_EQ(lines[1], "next");
  });
  auto next = writer.write_line("next\n", in(60s));
  EXPECT_EQ(next.status, IoStatus::ok);
  EXPECT_EQ(next.bytes, 5u);
  writer.close();
  reader.join();
}

TEST(LineWriter, ABrokenPipeIsReportedOnceAndEveryLaterLineFailsAtOnce) {
  Pipe pipe;
  pipe.read_end.reset();
  int broken = 0;
  LineWriter writer(std::move(pipe.write_end), std::make_shared<Canceller>(), [&] { ++broken; });
  // Without the signal blocked during the write, SIGPIPE would end this test's process.
  for (const char* line : {"one\n", "two\n"}) {
    auto sent = writer.write_line(line, in(60s));
    EXPECT_EQ(sent.status, IoStatus::error);
    EXPECT_EQ(sent.bytes, 0u);
  }
  EXPECT_EQ(broken, 1);
}

TEST(LineWriter, StoppingTheProcessWakesAWriterWaitingForAFullPipe) {
  Pipe pipe;
  auto cancel = std::make_shared<Canceller>();
  LineWriter writer(std::move(pipe.write_end), cancel, nullptr);
  std::thread stopper([&] {
    std::this_thread::sleep_for(20ms);
    cancel->cancel();
  });
  auto sent = writer.write_line(std::string(1024 * 1024, 'x') + "\n", in(600s));
  stopper.join();
  EXPECT_EQ(sent.status, IoStatus::cancelled);
}

TEST(PendingRequests, EachEntryFinishesOnceAndTheTableRefusesEntriesAfterTheProcessEnded) {
  PendingRequests table;
  std::vector<std::string> finished;
  auto record = [&](std::string id) { return [&, id](Reply r) { finished.push_back(id + "=" + (r ? r->dump() : r.error())); }; };
  ASSERT_TRUE(table.add("a", nullptr, record("a"), in(600s)));
  ASSERT_TRUE(table.add("b", nullptr, record("b"), in(600s)));
  ASSERT_TRUE(table.add("c", nullptr, record("c"), in(600s)));

  EXPECT_TRUE(table.complete("a", nlohmann::json(1)));
  EXPECT_FALSE(table.complete("a", nlohmann::json(2)));  // a second answer finds nobody
  EXPECT_TRUE(table.remove("b"));                         // gave up: never finished
  EXPECT_FALSE(table.complete("b", nlohmann::json(3)));
  table.fail_all("ended");
  EXPECT_FALSE(table.add("d", nullptr, record("d"), in(600s)));
  EXPECT_THAT(finished, ElementsAre("a=1", "c=ended"));
}

TEST(PendingRequests, ACompletionMayUseTheTableItIsFinishedFrom) {
  // Completions run with no lock held: one that sends the next request (a retry, a follow-up)
  // or asks for a handle must not deadlock the reader thread.
  PendingRequests table;
  std::atomic<int> done{0};
  ASSERT_TRUE(table.add("first", nullptr, [&](Reply) {
    EXPECT_EQ(table.handle_of("first"), nullptr);
    EXPECT_TRUE(table.add("second", nullptr, [&](Reply) { ++done; }, in(600s)));
    ++done;
  }, in(600s)));
  EXPECT_TRUE(table.complete("first", nlohmann::json(nullptr)));
  table.fail_all("ended");
  EXPECT_EQ(done.load(), 2);
}

TEST(PendingRequests, TheWatcherFinishesOnlyEntriesWhoseDeadlinePassedAndWakesForASoonerOne) {
  PendingRequests table;
  std::thread watcher([&] { table.watch_deadlines(); });
  std::promise<std::string> far_done, soon_done;
  ASSERT_TRUE(table.add("far", nullptr, [&](Reply r) { far_done.set_value(r ? r->dump() : r.error()); }, in(600s)));
  // Added while the watcher sleeps towards the far deadline: without a wake-up it would wait
  // ten minutes and the test would run into its time-out.
  ASSERT_TRUE(table.add("soon", nullptr, [&](Reply r) { soon_done.set_value(r ? r->dump() : r.error()); }, in(20ms)));
  EXPECT_EQ(soon_done.get_future().get(), kDeadlinePassed);
  EXPECT_TRUE(table.complete("far", nlohmann::json("answer")));
  EXPECT_EQ(far_done.get_future().get(), "\"answer\"");
  table.stop_watching();
  watcher.join();
}

}  // namespace
}  // namespace wisps::bridge

#include "shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace wisps::shell {
namespace {

// Work handed to the main thread waits for its loop, whoever hands it over and whether or not
// the loop runs yet: GTK must never be touched from the caller's thread.
TEST(MainThread, WorkWaitsForTheLoopAndRunsThere) {
  const auto main_thread = std::this_thread::get_id();
  std::atomic<int> ran{0};
  std::thread::id ran_on;
  run_on_main([&] { ran_on = std::this_thread::get_id(); ++ran; });
  std::thread([&] { run_on_main([&] { ++ran; }); }).join();
  EXPECT_EQ(ran, 0) << "ran before the loop turned";
  while (ran < 2) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(ran_on, main_thread);
}

TEST(MainThread, WorkersHandResultsBack) {
  const auto main_thread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id worker, delivered;
  run_on_worker([&] {
    worker = std::this_thread::get_id();
    run_on_main([&] {
      delivered = std::this_thread::get_id();
      done = true;
    });
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  EXPECT_NE(worker, main_thread);
  EXPECT_EQ(delivered, main_thread);
}

}  // namespace
}  // namespace wisps::shell

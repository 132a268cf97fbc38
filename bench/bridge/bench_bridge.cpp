// Bridge round trip and throughput against the raw cost of the same pipe exchange with the same
// peer, with 1, 8 and 64 requests in flight. Prints ratios: absolute times vary between machines.
// Each side runs in rounds that take turns, and its median round is kept.

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "bridge/backend.hpp"
#include "bridge/child_process.hpp"
#include "bridge/line_reader.hpp"
#include "bridge/protocol.hpp"

namespace {

using namespace wisps::bridge;
using Clock = std::chrono::steady_clock;

const Operation kOperation{"list-wisps", {"user-1"}, {{"password", "secret"}}, std::nullopt};

void make_blocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK); }

// The same request lines written straight to the peer's pipe and its replies read back, keeping
// `in_flight` requests outstanding.
double raw_seconds(int total, int in_flight) {
  auto peer = ChildProcess::spawn(ProcessCommand{BENCH_PEER, {}, std::nullopt, {}}, nullptr);
  UniqueFd in = peer->take_stdin(), out = peer->take_stdout();
  make_blocking(in.get());
  make_blocking(out.get());
  LineReader reader;
  int sent = 0, received = 0;
  auto send = [&] {
    std::string line = make_request_line(request_id(static_cast<unsigned>(sent) + 1), kOperation.name,
                                          kOperation.args, kOperation.secrets).value() + "\n";
    write_all(in.get(), line, nullptr);
    ++sent;
  };
  const auto start = Clock::now();
  while (sent < in_flight && sent < total) send();
  char buffer[8192];
  while (received < total) {
    IoOutcome got = read_some(out.get(), buffer, sizeof buffer, nullptr);
    if (got.status != IoStatus::ok) break;
    reader.feed(std::string_view(buffer, got.bytes), [&](std::string_view line) {
      auto reply = parse_backend_line(line);
      if (std::holds_alternative<AnswerLine>(reply)) {
        ++received;
        if (sent < total) send();
      }
    });
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  in.reset();
  peer->wait();
  return seconds;
}

double bridge_seconds(Backend& backend, int total, int in_flight) {
  std::vector<std::thread> callers;
  const auto start = Clock::now();
  for (int t = 0; t < in_flight; ++t) {
    callers.emplace_back([&, t] {
      for (int i = t; i < total; i += in_flight) {
        if (!backend.attempt(kOperation, nullptr)) std::fprintf(stderr, "request failed\n");
      }
    });
  }
  for (auto& c : callers) c.join();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The same with nobody blocking: `in_flight` requests outstanding, each completion (on the
// bridge's reader thread) sending the next one.
double bridge_async_seconds(Backend& backend, int total, int in_flight) {
  std::atomic<int> sent{0};
  std::atomic<int> left{total};
  std::binary_semaphore all_done{0};
  std::function<void()> send_next = [&] {
    if (sent.fetch_add(1) >= total) return;
    backend.request_async(kOperation, nullptr, Repeatable::yes, [&](wisps::Result<nlohmann::json> reply) {
      if (!reply) std::fprintf(stderr, "request failed: %s\n", reply.error().c_str());
      send_next();
      // Last: once released, this function's locals are gone.
      if (left.fetch_sub(1) == 1) all_done.release();
    });
  };
  const auto start = Clock::now();
  for (int i = 0; i < in_flight; ++i) send_next();
  all_done.acquire();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  BackendSettings settings;
  settings.command = ProcessCommand{BENCH_PEER, {}, std::nullopt, {}};
  Backend backend(settings);
  if (!backend.start(nullptr)) {
    std::fprintf(stderr, "the bridge could not start the peer\n");
    return 1;
  }
  std::printf("%-10s %12s %14s %8s %14s %8s\n", "in flight", "raw us/req", "waiting us/req", "ratio", "callback us/req",
              "ratio");
  // Each side runs in rounds that take turns (the one going first rotates) and keeps its median
  // round, so that a change of load during the run falls on all three alike.
  constexpr int kRounds = 9;
  const auto median = [](std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
  };
  for (int in_flight : {1, 8, 64}) {
    const int total = 20000;
    const int per_round = total / kRounds;
    raw_seconds(total / 10, in_flight);  // warm up
    bridge_seconds(backend, total / 10, in_flight);
    bridge_async_seconds(backend, total / 10, in_flight);
    std::vector<double> times[3];
    const std::function<double()> sides[3] = {
        [&] { return raw_seconds(per_round, in_flight); },
        [&] { return bridge_seconds(backend, per_round, in_flight); },
        [&] { return bridge_async_seconds(backend, per_round, in_flight); },
    };
    for (int r = 0; r < kRounds; ++r)
      for (int k = 0; k < 3; ++k) {
        const int side = (r + k) % 3;
        times[side].push_back(sides[side]());
      }
    const double raw = median(times[0]), waiting = median(times[1]), callback = median(times[2]);
    std::printf("%-10d %12.2f %14.2f %7.2fx %14.2f %7.2fx\n", in_flight, raw / per_round * 1e6,
                waiting / per_round * 1e6, waiting / raw, callback / per_round * 1e6, callback / raw);
  }
  std::printf("ratio = bridge time / raw pipe time for the same requests (1 in flight: round trip); waiting: one\n"
              "blocked caller thread per request in flight (request/attempt); callback: request_async, nobody waits\n");
  backend.stop();
  return 0;
}

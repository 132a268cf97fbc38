// Bridge round trip and throughput against the raw cost of the same pipe exchange with a warm
// peer of the same kind, with 1, 8 and 64 requests in flight. Prints ratios: absolute times vary
// between machines.
//
// Every side starts its requests on the main loop and counts one done when the main loop has it
// back, as a page's call does:
//   raw       the main loop writes the request line to the peer's pipe and a watch on the main
//             loop reads the answer: the least any bridge could cost;
//   waiting   the main loop hands the call to a worker of the app's pool, which blocks in
//             request() and hands the answer back to the main loop (hand-written bodies);
//   callback  the main loop hands the call to a worker, which sends it with request_async(); the
//             bridge's reader thread hands the answer back to the main loop (command rows).
// The sides run in rounds that take turns (the one going first rotates) and each keeps its
// median round, so that a change of load during the run falls on all three alike.

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/backend.hpp"
#include "bridge/child_process.hpp"
#include "bridge/line_reader.hpp"
#include "bridge/protocol.hpp"
#include "shell/main_thread.hpp"

namespace {

using namespace wisps::bridge;
using wisps::shell::run_on_main;
using wisps::shell::run_on_worker;
using Clock = std::chrono::steady_clock;

const Operation kOperation{"list-wisps", {"user-1"}, {{"password", "secret"}}, std::nullopt};

// `total` requests with `in_flight` outstanding; each one done on the main loop sends the next.
// Everything here runs on the main thread.
class Run {
 public:
  Run(int total, int in_flight, std::function<void(Run&)> send) : total_(total), in_flight_(in_flight), send_(std::move(send)) {}

  double seconds() {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    loop_ = loop;
    const auto start = Clock::now();
    for (int i = 0; i < in_flight_ && sent_ < total_; ++i) send_next();
    g_main_loop_run(loop);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    g_main_loop_unref(loop);
    return s;
  }

  void done() {
    if (++received_ == total_) {
      g_main_loop_quit(loop_);
    } else if (sent_ < total_) {
      send_next();
    }
  }

 private:
  void send_next() {
    ++sent_;
    send_(*this);
  }

  const int total_, in_flight_;
  int sent_ = 0, received_ = 0;
  std::function<void(Run&)> send_;
  GMainLoop* loop_ = nullptr;
};

// A peer started once and kept: the clock never includes its start or its first requests.
class RawPeer {
 public:
  RawPeer() {
    process_ = ChildProcess::spawn(ProcessCommand{BENCH_PEER, {"server"}, std::nullopt, {}}, nullptr);
    if (!process_) {
      std::fprintf(stderr, "the raw peer could not start\n");
      std::exit(1);
    }
    in_ = process_->take_stdin();
    out_ = process_->take_stdout();
    ::fcntl(in_.get(), F_SETFL, ::fcntl(in_.get(), F_GETFL) & ~O_NONBLOCK);
    ::fcntl(out_.get(), F_SETFL, ::fcntl(out_.get(), F_GETFL) | O_NONBLOCK);
  }
  ~RawPeer() {
    in_.reset();
    process_->wait();
  }

  double seconds(int total, int in_flight) {
    Run run(total, in_flight, [this](Run&) {
      const std::string line = make_request_line(request_id(++counter_), kOperation.name, kOperation.args,
                                                 kOperation.secrets).value() + "\n";
      if (write_all(in_.get(), line, nullptr).status != IoStatus::ok) std::fprintf(stderr, "raw write failed\n");
    });
    current_ = &run;
    const guint watch = g_unix_fd_add(out_.get(), G_IO_IN, &RawPeer::readable, this);
    const double s = run.seconds();
    g_source_remove(watch);
    current_ = nullptr;
    return s;
  }

 private:
  static gboolean readable(int fd, GIOCondition, gpointer self) {
    auto* peer = static_cast<RawPeer*>(self);
    char buffer[8192];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return G_SOURCE_CONTINUE;  // EAGAIN; the peer lives as long as this object
    peer->lines_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), [peer](std::string_view line) {
      // The ready line and anything else that is not an answer are not counted.
      if (std::holds_alternative<AnswerLine>(parse_backend_line(line)) && peer->current_) peer->current_->done();
    });
    return G_SOURCE_CONTINUE;
  }

  std::unique_ptr<ChildProcess> process_;
  UniqueFd in_, out_;
  LineReader lines_;
  unsigned counter_ = 0;
  Run* current_ = nullptr;
};

void check(const wisps::Result<nlohmann::json>& reply) {
  if (!reply) std::fprintf(stderr, "request failed: %s\n", reply.error().c_str());
}

double waiting_seconds(Backend& backend, int total, int in_flight) {
  return Run(total, in_flight, [&backend](Run& run) {
           run_on_worker([&backend, &run] {
             check(backend.request(kOperation, nullptr, Repeatable::yes));
             run_on_main([&run] { run.done(); });
           });
         }).seconds();
}

double callback_seconds(Backend& backend, int total, int in_flight) {
  return Run(total, in_flight, [&backend](Run& run) {
           run_on_worker([&backend, &run] {
             backend.request_async(kOperation, nullptr, Repeatable::yes, [&run](wisps::Result<nlohmann::json> reply) {
               check(reply);
               run_on_main([&run] { run.done(); });
             });
           });
         }).seconds();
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
  RawPeer raw;
  std::printf("%-10s %12s %14s %8s %14s %8s\n", "in flight", "raw us/req", "waiting us/req", "ratio", "callback us/req",
              "ratio");
  constexpr int kRounds = 9;
  const auto median = [](std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
  };
  for (int in_flight : {1, 8, 64}) {
    const int total = 20000;
    const int per_round = total / kRounds;
    // Warm: both peers have answered, the worker pool has its threads, the caches are hot.
    raw.seconds(total / 10, in_flight);
    waiting_seconds(backend, total / 10, in_flight);
    callback_seconds(backend, total / 10, in_flight);
    std::vector<double> times[3];
    const std::function<double()> sides[3] = {
        [&] { return raw.seconds(per_round, in_flight); },
        [&] { return waiting_seconds(backend, per_round, in_flight); },
        [&] { return callback_seconds(backend, per_round, in_flight); },
    };
    for (int r = 0; r < kRounds; ++r)
      for (int k = 0; k < 3; ++k) {
        const int side = (r + k) % 3;
        times[side].push_back(sides[side]());
      }
    const double base = median(times[0]), waiting = median(times[1]), callback = median(times[2]);
    std::printf("%-10d %12.2f %14.2f %7.2fx %14.2f %7.2fx\n", in_flight, base / per_round * 1e6,
                waiting / per_round * 1e6, waiting / base, callback / per_round * 1e6, callback / base);
  }
  std::printf("ratio = bridge time / raw pipe time for the same requests, each started and finished on the main\n"
              "loop (1 in flight: round trip). raw: the main loop writes and reads the pipe of a warm peer;\n"
              "waiting: a worker blocks in request(); callback: a worker sends with request_async() and the\n"
              "reader thread hands the answer back\n");
  backend.stop();
  return 0;
}

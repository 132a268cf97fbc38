// Bridge round trip and throughput against the raw cost of the same pipe exchange with a warm
// peer of the same kind, with 1, 8 and 64 requests in flight. Prints ratios: absolute times vary
// between machines.
//
// Two pairs, each bridge side beside its own floor:
//   raw (loop)    the main loop writes the request line to the peer's pipe and a watch on the main
//                 loop reads the answer: the least a call started and finished on the main loop
//                 could cost;
//   callback      the main loop sends with sidecar_execute_with_retry_async() and the bridge,
//                 reading the backend's output on the main loop, finishes the call there (how
//                 every command calls the backend): judged against raw (loop);
//   raw (thread)  as many threads as requests in flight (not the main loop), each making the
//                 exchange itself: a blocking write of its line and a blocking read of the answer.
//                 One pipe carries one such exchange at a time (nothing tells one caller's answer
//                 from another's), so the threads take turns: the least blocking callers could
//                 cost without a bridge;
//   waiting       the same threads, each calling sidecar_execute_with_retry() and blocking until
//                 its answer, while the main loop runs idle as in the app: judged against
//                 raw (thread).
// The sides run in rounds that take turns (the one going first rotates) and each keeps its
// median round, so that a change of load during the run falls on all of them alike. Both peers
// run on one and the same processor, the main loop on another (see Placement).

#include <dirent.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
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

// Where each side runs: the peers on the last processor this process may use, the main loop on
// the first, and the callers' threads on all but the peers'. Left to the scheduler, where a peer
// lands beside its caller changes a pipe exchange by up to a third from run to run: luck, not a
// difference of the paths.
struct Placement {
  int peers = -1;
  cpu_set_t callers{};
};
Placement g_placement;

// Before any thread starts, so that every thread inherits the callers' set.
void place_callers() {
  cpu_set_t allowed;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) g_placement.peers = cpu;
  CPU_CLR(g_placement.peers, &allowed);
  g_placement.callers = allowed;
  if (::sched_setaffinity(0, sizeof allowed, &allowed) != 0) g_placement.peers = -1;
}

void keep_to_callers() {
  if (g_placement.peers >= 0) ::sched_setaffinity(0, sizeof g_placement.callers, &g_placement.callers);
}

void place_main_loop() {
  if (g_placement.peers < 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &g_placement.callers)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      ::sched_setaffinity(0, sizeof one, &one);
      return;
    }
}

// Pins every child of this process (both peers) to their processor.
void place_peers() {
  if (g_placement.peers < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(g_placement.peers, &one);
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* task = ::readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
    if (FILE* f = std::fopen(path.c_str(), "r")) {
      int pid = 0;
      while (std::fscanf(f, "%d", &pid) == 1)
        if (::sched_setaffinity(pid, sizeof one, &one) != 0) std::perror("sched_setaffinity");
      std::fclose(f);
    }
  }
  ::closedir(tasks);
}

// `total` requests with `in_flight` outstanding; each one done on the main loop sends the next.
// Everything here runs on the main thread.
class Run {
 public:
  Run(int total, int in_flight, std::function<void(Run&)> send) : total_(total), in_flight_(in_flight), send_(std::move(send)) {}

  double seconds() {
    g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
    loop_ = loop;
    const auto start = Clock::now();
    for (int i = 0; i < in_flight_ && sent_ < total_; ++i) send_next();
    g_main_loop_run(loop);
    loop_ = nullptr;
    return std::chrono::duration<double>(Clock::now() - start).count();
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

// Runs `work` on `threads` threads (not the main loop) while the main loop runs idle, as in the
// app; the clock runs from their release, once the loop runs, until the last has finished.
double threads_seconds(int threads, const std::function<void()>& work) {
  g_autoptr(GMainLoop) loop = g_main_loop_new(nullptr, FALSE);
  std::latch go(1);
  std::atomic<int> left{threads};
  Clock::time_point start, end;
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; ++i)
    pool.emplace_back([&] {
      keep_to_callers();  // not the main loop's one processor
      go.wait();
      work();
      if (left.fetch_sub(1) == 1) {
        end = Clock::now();
        g_main_loop_quit(loop);
      }
    });
  struct Release {
    std::latch* go;
    Clock::time_point* start;
  } release{&go, &start};
  g_idle_add_once(
      [](gpointer data) {
        auto* r = static_cast<Release*>(data);
        *r->start = Clock::now();
        r->go->count_down();
      },
      &release);
  g_main_loop_run(loop);
  for (auto& t : pool) t.join();
  return std::chrono::duration<double>(end - start).count();
}

// A peer started once and kept: the clock never includes its start or its first requests.
class RawPeer {
 public:
  RawPeer() {
    process_ =
        ChildProcess::spawn(ProcessCommand{BENCH_PEER, {"server"}, std::nullopt, {}}, nullptr, ChildLife::long_lived);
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

  // The main loop writes each request and a watch on it reads the answers.
  double seconds(int total, int in_flight) {
    Run run(total, in_flight, [this](Run&) {
      if (write_all(in_.get(), next_line(), nullptr).status != IoStatus::ok) std::fprintf(stderr, "raw write failed\n");
    });
    current_ = &run;
    const guint watch = g_unix_fd_add(out_.get(), G_IO_IN, &RawPeer::readable, this);
    const double s = run.seconds();
    g_source_remove(watch);
    current_ = nullptr;
    return s;
  }

  // `threads` threads other than the main loop, each making the exchange with a blocking write
  // and blocking reads until its answer. One pipe carries one such exchange at a time, so they
  // take turns: a caller that blocks needs something to tell its answer from the others'.
  double thread_seconds(int total, int threads) {
    ::fcntl(out_.get(), F_SETFL, ::fcntl(out_.get(), F_GETFL) & ~O_NONBLOCK);
    std::atomic<int> next{0};
    std::mutex turn;
    const double s = threads_seconds(threads, [&] {
      char buffer[8192];
      while (next.fetch_add(1) < total) {
        std::lock_guard lock(turn);
        if (write_all(in_.get(), next_line(), nullptr).status != IoStatus::ok) std::fprintf(stderr, "raw write failed\n");
        bool answered = false;
        while (!answered) {
          const ssize_t got = ::read(out_.get(), buffer, sizeof buffer);
          if (got <= 0) {
            std::fprintf(stderr, "raw read failed\n");
            std::exit(1);
          }
          lines_.feed(std::string_view(buffer, static_cast<std::size_t>(got)), [&](std::string_view line) {
            if (std::holds_alternative<AnswerLine>(parse_backend_line(line))) answered = true;
          });
        }
      }
    });
    ::fcntl(out_.get(), F_SETFL, ::fcntl(out_.get(), F_GETFL) | O_NONBLOCK);
    return s;
  }

 private:
  std::string next_line() {
    return make_request_line(request_id(++counter_), kOperation.name, kOperation.args, kOperation.secrets).value() + "\n";
  }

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
  std::atomic<int> next{0};
  return threads_seconds(in_flight, [&] {
    while (next.fetch_add(1) < total) check(backend.sidecar_execute_with_retry(kOperation, nullptr, Repeatable::yes));
  });
}

double callback_seconds(Backend& backend, int total, int in_flight) {
  return Run(total, in_flight, [&backend](Run& run) {
           backend.sidecar_execute_with_retry_async(kOperation, nullptr, Repeatable::yes,
                                                    [&run](wisps::Result<nlohmann::json> reply) {
                                                      check(reply);
                                                      run.done();
                                                    });
         }).seconds();
}

}  // namespace

int main() {
  place_callers();
  BackendSettings settings;
  settings.command = ProcessCommand{BENCH_PEER, {}, std::nullopt, {}};
  settings.context = g_main_context_default();  // as the app has it
  Backend backend(settings);
  // This thread runs the main loop, not yet running: the start reads the ready line here.
  g_main_context_acquire(nullptr);
  const auto started = backend.start_sidecar(nullptr);
  g_main_context_release(nullptr);
  if (!started) {
    std::fprintf(stderr, "the bridge could not start the peer\n");
    return 1;
  }
  RawPeer raw;
  place_peers();
  place_main_loop();
  std::printf("%-10s %10s %15s %7s %15s %15s %7s\n", "in flight", "raw us/req", "callback us/req", "ratio",
              "raw thr us/req", "waiting us/req", "ratio");
  constexpr int kRounds = 15;
  const auto median = [](std::vector<double> xs) {
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
  };
  for (int in_flight : {1, 8, 64}) {
    const int total = in_flight == 1 ? 20000 : 60000;  // rounds of 0.1 s or more
    const int per_round = total / kRounds;
    // Warm: both peers have answered, the caches are hot.
    raw.seconds(total / 10, in_flight);
    raw.thread_seconds(total / 10, in_flight);
    waiting_seconds(backend, total / 10, in_flight);
    callback_seconds(backend, total / 10, in_flight);
    constexpr int kSides = 4;
    std::vector<double> times[kSides];
    const std::function<double()> sides[kSides] = {
        [&] { return raw.seconds(per_round, in_flight); },
        [&] { return callback_seconds(backend, per_round, in_flight); },
        [&] { return raw.thread_seconds(per_round, in_flight); },
        [&] { return waiting_seconds(backend, per_round, in_flight); },
    };
    for (int r = 0; r < kRounds; ++r)
      for (int k = 0; k < kSides; ++k) {
        const int side = (r + k) % kSides;
        times[side].push_back(sides[side]());
      }
    double us[kSides];
    for (int k = 0; k < kSides; ++k) us[k] = median(times[k]) / per_round * 1e6;
    std::printf("%-10d %10.2f %15.2f %6.2fx %15.2f %15.2f %6.2fx\n", in_flight, us[0], us[1], us[1] / us[0], us[2],
                us[3], us[3] / us[2]);
  }
  std::printf("ratio = bridge time / its floor for the same requests (1 in flight: round trip).\n"
              "callback: the main loop sends with sidecar_execute_with_retry_async() and is handed the answer\n"
              "where it reads the backend's output (every command), beside raw: the main loop writes and reads a\n"
              "warm peer's pipe;\n"
              "waiting: threads other than the main loop block in sidecar_execute_with_retry(), one per request in\n"
              "flight, beside raw thr: the same threads take turns writing and reading a warm peer's pipe with blocking calls\n");
  backend.stop_sidecar();
  return 0;
}

#include "bridge/backend_process.hpp"

#include <cstring>
#include <functional>
#include <system_error>
#include <variant>

#include "bridge/line_reader.hpp"
#include "bridge/log.hpp"
#include "bridge/protocol.hpp"

namespace wisps::bridge::detail {
namespace {

constexpr std::size_t kBufferSize = 8192;

// What the threads of one process share.
struct ProcessLink {
  std::uint64_t generation;
  const std::atomic<std::uint64_t>* current_generation;
  ReadyFlag* ready;
  std::shared_ptr<PendingRequests> pending;
  std::shared_ptr<Canceller> cancel;
};

bool is_current(const ProcessLink& link) { return link.current_generation->load() == link.generation; }

void emit_event(AppHandle* app, const std::string& event, const nlohmann::json& data) {
  if (app == nullptr) return;
  try {
    app->emit(event, data);
  } catch (...) {
    // Sending to the pages is best effort.
  }
}

class LineRouter {
 public:
  LineRouter(const ProcessLink& link, AppHandle* app) : link_(link), app_(app) {}

  void operator()(std::string_view line) {
    if (broken_) return;
    if (!is_valid_utf8(line)) {
      log_line("[SIDECAR] Read error: stream did not contain valid UTF-8");
      broken_ = true;
      return;
    }
    BackendLine parsed = parse_backend_line(line);
    std::visit([this](auto& kind) { handle(kind); }, parsed);
  }
  bool broken() const { return broken_; }

 private:
  void handle(SkipLine&) {}
  void handle(DroppedLine& dropped) {
    if (!dropped.log.empty()) log_line(dropped.log);
  }
  void handle(ReadyLine&) {
    log_line("[SIDECAR] Backend is ready");
    if (is_current(link_)) link_.ready->set(link_.generation);
  }
  void handle(StreamLine& stream) {
    const std::string event = event_name_for_stream(stream.stream);
    AppHandle* app = link_.pending->handle_of(stream.id);
    if (app == nullptr) app = app_;
    if (is_valid_event_name(event)) emit_event(app, event, stream.data);
  }
  void handle(AnswerLine& answer) { link_.pending->complete(answer.id, std::move(answer.outcome)); }

  const ProcessLink& link_;
  AppHandle* app_;
  bool broken_ = false;
};

void run_stdout_reader(ProcessLink link, UniqueFd stdout_fd, AppHandle* app) {
  LineReader lines;
  LineRouter route(link, app);
  char buffer[kBufferSize];
  for (;;) {
    IoOutcome got = read_some(stdout_fd.get(), buffer, sizeof buffer, link.cancel.get());
    if (got.status == IoStatus::ok) {
      if (!lines.feed(std::string_view(buffer, got.bytes), std::ref(route))) {
        log_line("[SIDECAR] Read error: " + lines.error());
        break;
      }
      if (route.broken()) break;
      continue;
    }
    if (got.status == IoStatus::eof) lines.finish(std::ref(route));
    if (got.status == IoStatus::error) log_line(std::string("[SIDECAR] Read error: ") + std::strerror(got.error));
    break;
  }
  stdout_fd.reset();
  // Whatever ended the output, this process answers nothing more; a start waiting for its ready
  // line learns it now rather than at the end of the ready time-out.
  link.ready->ended(link.generation);
  link.pending->fail_all(kProcessTerminated);
}

void run_stderr_logger(UniqueFd stderr_fd, std::shared_ptr<Canceller> cancel) {
  LineReader lines(64 * 1024, LineReader::Overflow::truncate);
  auto log = [](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    log_line("[SIDECAR stderr] " + shorten_for_log(line));
  };
  char buffer[kBufferSize];
  for (;;) {
    IoOutcome got = read_some(stderr_fd.get(), buffer, sizeof buffer, cancel.get());
    if (got.status != IoStatus::ok) break;
    lines.feed(std::string_view(buffer, got.bytes), log);
  }
  lines.finish(log);
}

}  // namespace

void ReadyFlag::set(std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    generation_.store(generation, std::memory_order_release);
    last_ready_ = generation;
  }
  changed_.notify_all();
}

void ReadyFlag::clear_if(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  std::uint64_t expected = generation;
  generation_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
}

void ReadyFlag::clear() {
  std::lock_guard lock(mutex_);
  generation_.store(0, std::memory_order_release);
}

void ReadyFlag::ended(std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    std::uint64_t expected = generation;
    generation_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    last_ended_ = generation;
  }
  changed_.notify_all();
}

ReadyFlag::Start ReadyFlag::wait_for_start(std::uint64_t generation, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return last_ready_ == generation || last_ended_ == generation; });
  if (last_ready_ == generation) return Start::ready;
  if (last_ended_ == generation) return Start::ended;
  return Start::timed_out;
}

Result<std::unique_ptr<BackendProcess>> BackendProcess::spawn(const ProcessCommand& command, std::uint64_t generation,
                                                              const std::atomic<std::uint64_t>* current_generation,
                                                              ReadyFlag* ready, AppHandle* app) {
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command, &failure);
  if (!child) return Error{"[SIDECAR] Failed to spawn: " + failure.message};

  std::unique_ptr<BackendProcess> p(new BackendProcess);
  p->generation_ = generation;
  p->child_ = std::move(child);
  p->pending_ = std::make_shared<PendingRequests>();
  p->cancel_ = std::make_shared<Canceller>();
  p->writer_ = std::make_shared<LineWriter>(p->child_->take_stdin(), p->cancel_, [ready, generation] {
    log_line("[SIDECAR] Writing to stdin failed — stdin pipe broken");
    ready->clear_if(generation);
  });
  ProcessLink link{generation, current_generation, ready, p->pending_, p->cancel_};
  try {
    p->stderr_logger_ = std::thread(run_stderr_logger, p->child_->take_stderr(), p->cancel_);
    p->reader_ = std::thread(run_stdout_reader, link, p->child_->take_stdout(), app);
    p->deadline_watcher_ = std::thread([pending = p->pending_] { pending->watch_deadlines(); });
  } catch (const std::system_error& e) {
    p->child_->kill();
    p->child_->wait();
    p->retire();
    return Error{std::string("[SIDECAR] Failed to start thread: ") + e.what()};
  }
  return p;
}

BackendProcess::~BackendProcess() { retire(); }

void BackendProcess::shut_down(std::chrono::milliseconds grace) {
  log_line("[SIDECAR] Shutting down...");
  std::string line(kShutdownLine);
  line.push_back('\n');
  writer_->write_line(line, std::chrono::steady_clock::now() + grace);
  auto status = child_->wait_for(grace);
  if (!status) {
    child_->kill();
    status = child_->wait();
  }
  if (status->wait_error != 0) {
    log_line("[SIDECAR] Stopped (wait error: " + status->describe() + ")");
  } else {
    log_line("[SIDECAR] Stopped with exit status: " + status->describe());
  }
  retire();
}

// Ends the threads and fails what still waits; later calls find nothing left to do.
void BackendProcess::retire() {
  cancel_->cancel();
  writer_->close();
  pending_->stop_watching();
  for (std::thread* t : {&reader_, &stderr_logger_, &deadline_watcher_}) {
    if (t->joinable()) t->join();
  }
  pending_->fail_all(kProcessTerminated);
}

}  // namespace wisps::bridge::detail

#include "bridge/sidecar_streams.hpp"

#include <cstring>
#include <functional>
#include <variant>

#include "bridge/line_reader.hpp"
#include "bridge/log.hpp"
#include "bridge/protocol.hpp"

namespace wisps::bridge::detail {
namespace {

constexpr std::size_t kBufferSize = 8192;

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

}  // namespace

void ReadyFlag::set(std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    generation_.store(generation, std::memory_order_release);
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

bool ReadyFlag::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, deadline, [&] { return is_ready(); });
}

void run_stdin_writer(ProcessLink link, UniqueFd stdin_fd) {
  block_sigpipe_in_this_thread();
  std::string batch;
  for (;;) {
    // Lines queued together go out in one write.
    std::deque<OutgoingLine> lines = link.channel->receive_all();
    if (lines.empty()) break;
    batch.clear();
    for (auto& item : lines) {
      if (item.delivery && !item.delivery->begin_write()) continue;  // its request gave up
      batch.append(item.line).push_back('\n');
    }
    if (write_all(stdin_fd.get(), batch, link.cancel.get()).status != IoStatus::ok) break;
  }
  log_line("[SIDECAR] Writer thread exiting — stdin pipe broken");
  link.ready->clear_if(link.generation);
  stdin_fd.reset();
  for (auto& left : link.channel->close()) {
    if (left.delivery && left.delivery->withdraw()) {
      link.pending->complete(left.id, Error{"Failed to send to sidecar stdin"});
    }
  }
}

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
  link.ready->clear_if(link.generation);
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

}  // namespace wisps::bridge::detail

#include "bridge/backend_process.hpp"

#include <glib-unix.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <system_error>
#include <thread>
#include <variant>

#include "bridge/line_reader.hpp"
#include "bridge/log.hpp"
#include "bridge/protocol.hpp"

namespace wisps::bridge::detail {
namespace {

constexpr std::size_t kBufferSize = 8192;  // of standard error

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

}  // namespace

// The output of one process, read where its context is dispatched, or by a thread waiting for
// an answer while no other thread leads: the context then stops watching the pipe, so the answer
// wakes only the thread that waits for it, and a hand-over is saved. The mutex is held while a read
// is routed, so closing it from another thread waits for a read under way; it is recursive
// because a completion run from a read may itself stop the process.
class OutputReader : public std::enable_shared_from_this<OutputReader> {
 public:
  OutputReader(ProcessLink link, UniqueFd fd, AppHandle* app, GMainContext* context)
      : link_(std::move(link)), fd_(std::move(fd)), route_(link_, app), context_(g_main_context_ref(context)) {}
  ~OutputReader() {
    if (source_) g_source_unref(source_);
    g_main_context_unref(context_);
  }
  OutputReader(const OutputReader&) = delete;
  OutputReader& operator=(const OutputReader&) = delete;

  static void attach(const std::shared_ptr<OutputReader>& self) {
    // A source whose watch of the pipe can be taken away and given back from any thread.
    static GSourceFuncs funcs = {
        nullptr, nullptr,
        [](GSource*, GSourceFunc callback, gpointer data) -> gboolean { return callback(data); },
        nullptr, nullptr, nullptr};
    self->source_ = g_source_new(&funcs, sizeof(GSource));
    self->tag_ = g_source_add_unix_fd(self->source_, self->fd_.get(), kWatched);
    GSourceFunc readable = [](gpointer data) -> gboolean {
      // A copy: the reader outlives this call even if it is closed in it.
      std::shared_ptr<OutputReader> reader = *static_cast<std::shared_ptr<OutputReader>*>(data);
      // A thread leading the reads holds the lock; it took the watch away, so this was woken
      // before it did and the output is its to read.
      std::unique_lock lock(reader->mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return G_SOURCE_CONTINUE;
      return reader->read_once() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
    };
    g_source_set_callback(self->source_, readable, new std::shared_ptr<OutputReader>(self),
                          [](gpointer data) { delete static_cast<std::shared_ptr<OutputReader>*>(data); });
    g_source_attach(self->source_, self->context_);
  }

  GMainContext* context() const { return context_; }

  bool serve_until(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
    // Only the thread running the context may read outside it: no dispatch can then run at once.
    if (!g_main_context_is_owner(context_)) return false;
    for (;;) {
      std::unique_lock lock(mutex_, std::try_to_lock);
      if (lock.owns_lock()) {
        read_until(deadline, done);
        return true;
      }
      // Another thread leads the reads (or closes the output): it routes what comes, this thread
      // only waits, and never for longer than its own deadline.
      if (ended_ || done() || std::chrono::steady_clock::now() >= deadline) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  bool lead_until(const std::function<bool()>& done, Wake* wake) {
    if (g_main_context_is_owner(context_)) return serve_until(std::chrono::steady_clock::time_point::max(), done);
    // Requests whose completion carries the answer on (command rows, on the context) are best
    // read where the context runs: this thread leads only while none waits, and gives the reads
    // back as soon as one does.
    PendingRequests& pending = *link_.pending;
    if (pending.any_unwaited()) {
      watch();
      return false;
    }
    {
      std::lock_guard watch(watch_mutex_);
      if (closed_) return false;
      if (leading_) {
        // Woken when its answer comes or when the leader lets go of the reads.
        if (wake) followers_.push_back(wake);
        return false;
      }
      leading_ = true;
      if (tag_) {
        unwatch();
        keep_timer_locked();
      }
    }
    pending.listen_for_unwaited(true);
    {
      std::lock_guard lock(mutex_);
      read_until(std::chrono::steady_clock::time_point::max(), [&] { return done() || pending.any_unwaited(); },
                 pending.unwaited_added_fd());
    }
    pending.listen_for_unwaited(false);
    std::lock_guard watch(watch_mutex_);
    leading_ = false;
    parked_at_ = std::chrono::steady_clock::now();
    if (pending.any_unwaited()) {
      give_back_locked();
    } else if (!followers_.empty()) {
      // Another blocked caller takes the reads over; the context's watch stays away.
      followers_.front()->release();
      followers_.pop_front();
    }
    // Otherwise the watch stays away for the next blocked caller, which then leads at once; the
    // timer gives it back when none has come for a while.
    return true;
  }

  // A blocked caller done waiting: it no longer follows. When it was woken to lead and had no
  // need to (its answer came meanwhile), another follower is woken in its place.
  void unfollow(Wake* wake) {
    std::lock_guard watch(watch_mutex_);
    const auto it = std::find(followers_.begin(), followers_.end(), wake);
    if (it != followers_.end()) {
      followers_.erase(it);
    } else if (!leading_ && !tag_ && !followers_.empty()) {
      followers_.front()->release();
      followers_.pop_front();
    }
  }

  // A request was added that nobody blocks on: the context must read the output again.
  void watch() {
    std::lock_guard watch(watch_mutex_);
    // A leader notices the request itself and gives the watch back when it stops.
    if (!leading_) give_back_locked();
  }

  // Reads nothing more; what still waits fails. Waits for a read under way on another thread.
  void close() {
    {
      std::lock_guard watch(watch_mutex_);
      closed_ = true;
      unwatch();
    }
    if (source_) g_source_destroy(source_);
    std::lock_guard lock(mutex_);
    if (!ended_) end();
  }

 private:
  static constexpr auto kWatched = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);

  // How long the context's watch stays away with nobody leading, for a blocked caller to come
  // back: output that nobody waits for (events) is read at most this late.
  static constexpr auto kParkedFor = std::chrono::milliseconds(5);

  // The watch is given back on the context itself, behind what a leader handed to it while
  // reading (events it routed there come before any answer the context reads afterwards).
  // Called with watch_mutex_ held.
  void give_back_locked() {
    if (closed_ || tag_ || giving_back_) return;
    giving_back_ = true;
    attach_to_context(g_idle_source_new(), [](OutputReader& reader) -> gboolean {
      std::lock_guard watch(reader.watch_mutex_);
      reader.giving_back_ = false;
      if (!reader.leading_ && !reader.closed_ && !reader.tag_)
        reader.tag_ = g_source_add_unix_fd(reader.source_, reader.fd_.get(), kWatched);
      return G_SOURCE_REMOVE;
    });
  }

  // Runs `fn` on the reader's context when `source` fires, keeping the reader alive until then.
  void attach_to_context(GSource* source, gboolean (*fn)(OutputReader&)) {
    struct Held {
      std::shared_ptr<OutputReader> reader;
      gboolean (*fn)(OutputReader&);
    };
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source, [](gpointer data) -> gboolean { auto* held = static_cast<Held*>(data); return held->fn(*held->reader); },
        new Held{shared_from_this(), fn}, [](gpointer data) { delete static_cast<Held*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
  }

  // While the watch is away, a timer on the context gives it back once nobody has led for
  // kParkedFor. One timer at a time. Called with watch_mutex_ held.
  void keep_timer_locked() {
    if (timer_) return;
    timer_ = true;
    attach_to_context(g_timeout_source_new(static_cast<guint>(kParkedFor.count())), [](OutputReader& reader) -> gboolean {
      std::lock_guard watch(reader.watch_mutex_);
      if (!reader.closed_ && !reader.tag_) {
        if (reader.leading_ || std::chrono::steady_clock::now() - reader.parked_at_ < kParkedFor) return G_SOURCE_CONTINUE;
        reader.tag_ = g_source_add_unix_fd(reader.source_, reader.fd_.get(), kWatched);
      }
      reader.timer_ = false;
      return G_SOURCE_REMOVE;
    });
  }

  // Called with watch_mutex_ held.
  void unwatch() {
    if (tag_) g_source_remove_unix_fd(source_, tag_);
    tag_ = nullptr;
  }

  // Reads and routes until `done()`, the deadline, the end of the output or the process being
  // stopped. Called with mutex_ held.
  // `nudge` (when valid) is polled too: readable, it ends the reads here.
  void read_until(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done, int nudge = -1) {
    while (!ended_ && !done()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      // In slices: a time-out finished by the watcher ends the wait without a byte arriving.
      pollfd fds[3] = {{fd_.get(), POLLIN, 0}, {link_.cancel->fd(), POLLIN, 0}, {nudge, POLLIN, 0}};
      if (::poll(fds, nudge >= 0 ? 3 : 2, static_cast<int>(std::min<std::int64_t>(left.count(), 20))) <= 0) continue;
      if (fds[1].revents != 0) break;  // stopping: closing the output fails what waits
      if (fds[2].revents != 0) break;
      if (fds[0].revents != 0) read_once();
    }
  }

  // One read of what is there; false once the output has ended. Called with mutex_ held.
  bool read_once() {
    if (ended_) return false;
    const ssize_t got = ::read(fd_.get(), buffer_, sizeof buffer_);
    if (got > 0) {
      if (!lines_.feed(std::string_view(buffer_, static_cast<std::size_t>(got)), std::ref(route_))) {
        log_line("[SIDECAR] Read error: " + lines_.error());
      } else if (!route_.broken()) {
        return true;
      }
    } else if (got == 0) {
      lines_.finish(std::ref(route_));
    } else if (errno == EAGAIN || errno == EINTR) {
      return true;
    } else {
      log_line(std::string("[SIDECAR] Read error: ") + std::strerror(errno));
    }
    if (!ended_) end();
    return false;
  }

  void end() {
    ended_ = true;
    {
      // The pipe is closed below: nobody may watch it again.
      std::lock_guard watch(watch_mutex_);
      closed_ = true;
      unwatch();
    }
    fd_.reset();
    // Whatever ended the output, this process answers nothing more; a start waiting for its ready
    // line learns it now rather than at the end of the ready time-out.
    link_.ready->ended(link_.generation);
    link_.pending->fail_all(kProcessTerminated);
  }

  const ProcessLink link_;
  UniqueFd fd_;
  LineReader lines_;
  LineRouter route_;
  GMainContext* context_;
  GSource* source_ = nullptr;
  std::recursive_mutex mutex_;
  std::atomic<bool> ended_{false};  // set under mutex_
  std::mutex watch_mutex_;  // taken after mutex_ when both are held
  gpointer tag_ = nullptr;  // under watch_mutex_: the context's watch of the pipe, none while a thread leads
  bool leading_ = false;    // under watch_mutex_
  bool giving_back_ = false;  // under watch_mutex_: a give-back is queued on the context
  bool timer_ = false;        // under watch_mutex_: the timer that gives the watch back runs
  std::chrono::steady_clock::time_point parked_at_;  // under watch_mutex_: when the last leader stopped
  std::deque<Wake*> followers_;  // under watch_mutex_: blocked callers that found another leading
  bool closed_ = false;     // under watch_mutex_: the watch is never given back
  char buffer_[64 * 1024];
};

namespace {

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

bool ReadyFlag::settled(std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  return last_ready_ == generation || last_ended_ == generation;
}

ReadyFlag::Start ReadyFlag::wait_for_start(std::uint64_t generation, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, deadline, [&] { return last_ready_ == generation || last_ended_ == generation; });
  if (last_ready_ == generation) return Start::ready;
  if (last_ended_ == generation) return Start::ended;
  return Start::timed_out;
}

Result<std::unique_ptr<SidecarProcess>> SidecarProcess::spawn(const ProcessCommand& command, std::uint64_t generation,
                                                              const std::atomic<std::uint64_t>* current_generation,
                                                              ReadyFlag* ready, AppHandle* app, GMainContext* context) {
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command, &failure, ChildLife::long_lived);
  if (!child) return Error{"[SIDECAR] Failed to spawn: " + failure.message};

  std::unique_ptr<SidecarProcess> p(new SidecarProcess);
  p->generation_ = generation;
  p->child_ = std::move(child);
  p->pending_ = std::make_shared<PendingRequests>();
  p->cancel_ = std::make_shared<Canceller>();
  p->writer_ = std::make_shared<LineWriter>(p->child_->take_stdin(), p->cancel_, [ready, generation] {
    log_line("[SIDECAR] Writer thread exiting — stdin pipe broken");
    ready->clear_if(generation);
  });
  ProcessLink link{generation, current_generation, ready, p->pending_, p->cancel_};
  if (context == nullptr) context = p->own_context_ = g_main_context_new();
  p->reader_ = std::make_shared<OutputReader>(link, p->child_->take_stdout(), app, context);
  p->output_ = std::make_shared<Output>(p->reader_);
  OutputReader::attach(p->reader_);
  try {
    p->stderr_logger_ = std::thread(run_stderr_logger, p->child_->take_stderr(), p->cancel_);
    if (p->own_context_) {
      p->own_main_loop_ = g_main_loop_new(p->own_context_, FALSE);
      p->own_loop_ = std::thread([loop = p->own_main_loop_] {
        block_sigpipe_in_this_thread();
        g_main_loop_run(loop);
      });
    }
    p->deadline_watcher_ = std::thread([pending = p->pending_] { pending->watch_deadlines(); });
  } catch (const std::system_error& e) {
    p->child_->kill();
    p->child_->wait();
    p->retire();
    return Error{std::string("[SIDECAR] Failed to start thread: ") + e.what()};
  }
  return p;
}

SidecarProcess::~SidecarProcess() { retire(); }

void SidecarProcess::shut_down(std::chrono::milliseconds grace) {
  log_line("[SIDECAR] Shutting down...");
  writer_->mark_stopping();
  std::string line(kShutdownLine);
  line.push_back('\n');
  const auto until = std::chrono::steady_clock::now() + grace;
  writer_->write_line(line, until);
  // On the thread that reads the output, keep reading it: a backend still writing answers into a
  // full pipe would never get to exit.
  output_->serve_until(until, [] { return false; });
  auto status = child_->wait_for(std::max(std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()),
                                          std::chrono::milliseconds(0)));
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
void SidecarProcess::retire() {
  cancel_->cancel();
  writer_->close();
  pending_->stop_watching();
  if (reader_) reader_->close();
  if (own_loop_.joinable()) {
    // Through the loop itself: a quit before the loop runs would be lost.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(quit, +[](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, own_main_loop_, nullptr);
    g_source_attach(quit, own_context_);
    g_source_unref(quit);
  }
  for (std::thread* t : {&own_loop_, &stderr_logger_, &deadline_watcher_}) {
    if (t->joinable()) t->join();
  }
  if (own_main_loop_) {
    g_main_loop_unref(own_main_loop_);
    own_main_loop_ = nullptr;
  }
  if (own_context_) {
    g_main_context_unref(own_context_);
    own_context_ = nullptr;
  }
  pending_->fail_all(kProcessTerminated);
}

bool Output::read_on_this_thread() const { return g_main_context_is_owner(reader_->context()); }

bool Output::serve_until(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done) {
  return reader_->serve_until(deadline, done);
}

bool Output::lead_until(const std::function<bool()>& done, Wake* wake) { return reader_->lead_until(done, wake); }

void Output::unfollow(Wake* wake) { reader_->unfollow(wake); }

void Output::watch() { reader_->watch(); }

}  // namespace wisps::bridge::detail

#include "bridge/backend.hpp"

#include <atomic>
#include <cstdio>
#include <semaphore>
#include <system_error>

#include "bridge/backend_process.hpp"
#include "bridge/locate.hpp"
#include "bridge/log.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/protocol.hpp"
#include "bridge/text.hpp"
#include "records/codec.hpp"

namespace wisps::bridge {
namespace {

using detail::SidecarProcess;
using detail::ReadyFlag;

std::string elapsed_text(std::chrono::steady_clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", std::chrono::duration<double>(d).count());
  return buf;
}

// The backend's own text when the error carries the mark.
std::optional<std::string> backend_reported(const std::string& error) {
  if (error.compare(0, kBackendErrorMark.size(), kBackendErrorMark) != 0) return std::nullopt;
  return error.substr(kBackendErrorMark.size());
}

// Writes a request line; `sent` runs with the outcome and whether any of it reached the backend.
// From any thread but the one that reads the answers, this waits while the input is full, up to
// the deadline. That one never waits for the backend's input: what the pipe does not take at once
// is written on a thread of its own, the cut line's rest before any other line.
// `aside` runs work on a thread of the bridge's own (the error text when none could start).
using Sent = std::function<void(const LineWriter::Sent&, bool reached)>;
using Aside = std::function<std::optional<std::string>(std::function<void()>)>;
void send_line(const std::shared_ptr<LineWriter>& writer, std::string line, std::chrono::steady_clock::time_point deadline,
               bool on_reader, const std::string& name, const Aside& aside, Sent sent) {
  if (!on_reader) {
    const LineWriter::Sent outcome = writer->write_line(line, deadline);
    return sent(outcome, outcome.bytes > 0);
  }
  const LineWriter::Sent now = writer->try_write_line(line);
  if (now.status != IoStatus::timed_out) return sent(now, now.bytes > 0);
  const std::size_t started = now.bytes;
  if (auto refused = aside([writer, deadline, sent, started, text = std::move(line)] {
        const LineWriter::Sent rest = writer->write_line(started > 0 ? std::string_view() : std::string_view(text), deadline);
        sent(rest, started > 0 || rest.bytes > 0);
      })) {
    log_line("[SIDECAR] Command '" + name + "' not sent: " + *refused);
    sent({IoStatus::error, 0}, started > 0);
  }
}

}  // namespace

// One request through the persistent backend, and what its failure allows.
struct Backend::Attempt {
  Reply outcome;
  bool reached_backend = false;  // any byte of the request line was written to the backend
  bool may_retry = true;         // false when another attempt would fail the same way
  std::uint64_t generation = 0;  // the process it was sent to; 0 when none was ready

  // Whether a failed attempt must not be sent anywhere again.
  bool must_not_repeat(const Operation& op, Repeatable repeatable) const {
    if (!may_retry) return true;
    if (!reached_backend || repeatable == Repeatable::yes) return false;
    log_line("[SIDECAR] Command '" + op.name + "' failed after it reached the backend: " + outcome.error() +
             " — not sent again, it is not safe to repeat");
    return true;
  }
};

Backend::Backend(BackendSettings settings)
    : settings_(std::move(settings)), sidecar_ready_(std::make_unique<ReadyFlag>()) {}

Backend::~Backend() {
  {
    std::lock_guard lock(process_mutex_);
    closing_ = true;
  }
  stop_sidecar();
  // A launch waiting for the ready line of the process just stopped has seen its output close.
  std::lock_guard lock(launches_mutex_);
  for (auto& t : launches_) {
    if (t.joinable()) t.join();
  }
}

Result<ProcessCommand> Backend::one_shot_command() const {
  return settings_.command ? Result<ProcessCommand>(*settings_.command) : prepare_backend_command();
}

Status Backend::start_sidecar(AppHandle* app) {
  std::lock_guard start_lock(start_mutex_);
  return start_locked(app);
}

// Called with start_mutex_ held.
Status Backend::start_locked(AppHandle* app) {
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t generation = 0;
  std::shared_ptr<detail::Output> output;
  Status outcome = success();
  {
    std::lock_guard lock(process_mutex_);
    if (sidecar_process_) return success();
    if (closing_) return Error{"Sidecar not running"};
    log_line("[SIDECAR] Starting persistent backend process...");
    auto command = one_shot_command();
    if (!command) {
      outcome = Error{command.error()};
    } else {
      command.value().args.push_back("server");
      generation = generation_.fetch_add(1) + 1;
      auto spawned = SidecarProcess::spawn(command.value(), generation, &generation_, sidecar_ready_.get(), app,
                                           settings_.context);
      if (spawned) {
        sidecar_process_ = std::move(spawned).value();
        output = sidecar_process_->output();
      } else {
        outcome = Error{spawned.error()};
      }
    }
  }
  if (outcome) {
    const auto deadline = started + settings_.ready_timeout;
    output->serve_until(deadline, [this, generation] { return sidecar_ready_->settled(generation); });
    switch (sidecar_ready_->wait_for_start(generation, deadline)) {
      case ReadyFlag::Start::ready:
        log_line("[SIDECAR] Started in " + elapsed_text(std::chrono::steady_clock::now() - started));
        break;
      case ReadyFlag::Start::ended:
        stop_sidecar();
        outcome = Error{"[SIDECAR] Process exited before sending ready signal"};
        break;
      case ReadyFlag::Start::timed_out:
        stop_sidecar();
        outcome = Error{"[SIDECAR] Timed out waiting for ready signal"};
        break;
    }
  }
  last_start_error_ = outcome ? std::string() : outcome.error();
  starts_finished_.fetch_add(1);
  return outcome;
}

void Backend::stop_sidecar() {
  sidecar_ready_->clear();
  std::unique_ptr<SidecarProcess> p;
  {
    std::lock_guard lock(process_mutex_);
    p = std::move(sidecar_process_);
  }
  // Outside the lock: the requests it fails run their completions, which may send again.
  if (p) p->shut_down(settings_.shutdown_grace);
}

void Backend::launch(AppHandle* app) {
  if (auto refused = run_aside([this, app] { sidecar_launch_thread(app); }))
    log_line("[SIDECAR] Failed to start on launch: " + *refused + " — will use subprocess fallback");
}

void Backend::sidecar_launch_thread(AppHandle* app) {
  Status started = start_sidecar(app);
  if (!started)
    log_line("[SIDECAR] Failed to start on launch: " + started.error() + " — will use subprocess fallback");
}

bool Backend::ready() const { return sidecar_ready_->is_ready(); }

// Sends one request; `finish` runs once: where the output is read when the answer arrives, on the
// deadline watcher when it does not, or here when the request could not be sent. `used` (when
// given) gets the output the answer will come from.
void Backend::try_once_async(const Operation& op, AppHandle* app, Repeatable repeatable,
                             std::function<void(Attempt)> finish, std::shared_ptr<detail::Output>* used) {
  if (!sidecar_ready_->is_ready()) return finish({Error{"Sidecar not ready"}});
  const std::string id = request_id(request_counter_.fetch_add(1));
  auto line = make_request_line(id, op.name, op.args, op.secrets);
  if (!line) return finish({Error{line.error()}, false, false});
  line.value().push_back('\n');

  std::shared_ptr<LineWriter> writer;
  std::shared_ptr<PendingRequests> pending;
  std::shared_ptr<detail::Output> output;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(process_mutex_);
    if (!sidecar_process_) return finish({Error{"Sidecar not running"}});
    generation = sidecar_process_->generation();
    writer = sidecar_process_->writer();
    pending = sidecar_process_->pending();
    output = sidecar_process_->output();
  }
  if (used) *used = output;

  const std::chrono::milliseconds timeout = op.timeout.value_or(settings_.default_timeout);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto timed_out = [name = op.name, timeout] {
    return Error{"Sidecar command '" + name + "' timed out after " + seconds_text(timeout) + "s"};
  };
  auto shared_finish = std::make_shared<std::function<void(Attempt)>>(std::move(finish));
  // Once in the table, the line was written whole by the time the entry is finished (a failed
  // write takes the entry out first), so the request reached the backend.
  auto answered = [shared_finish, timed_out, generation](Reply reply) {
    if (!reply && reply.error() == kDeadlinePassed) reply = timed_out();
    (*shared_finish)({std::move(reply), true, true, generation});
  };
  // Given `used`, the caller blocks until the attempt is finished.
  if (!pending->add(id, app, std::move(answered), deadline, used != nullptr, repeatable == Repeatable::yes)) {
    return (*shared_finish)({Error{std::string(kProcessTerminated)}, false, true, generation});
  }
  // Nobody blocks on this one: its answer is read where the context runs.
  if (!used) output->watch();
  // A write that failed: the entry comes out of the table (unless an answer or the deadline took
  // it first) and the attempt ends with the reason.
  auto unsent = [pending, id, shared_finish, timed_out, generation](const LineWriter::Sent& sent, bool reached) {
    if (sent.status == IoStatus::ok || !pending->remove(id)) return;
    switch (sent.status) {
      case IoStatus::timed_out: return (*shared_finish)({timed_out(), reached, true, generation});
      case IoStatus::cancelled:
        return (*shared_finish)({Error{std::string(kProcessTerminated)}, reached, true, generation});
      default: return (*shared_finish)({Error{"Failed to send to sidecar stdin"}, reached, true, generation});
    }
  };
  send_line(writer, std::move(line).value(), deadline, output->read_on_this_thread(), op.name, aside(),
            std::move(unsent));
}

Backend::Attempt Backend::try_once(const Operation& op, AppHandle* app, Repeatable repeatable) {
  // Where the output is read (or the deadline watcher) the attempt is finished: here, when this
  // thread leads the reads or runs the context they are made on; otherwise this thread sleeps.
  // The caller runs (leads the reads, or is about to sleep), sleeps, or is finished. The answer
  // wakes it only when it sleeps: a caller that read its own answer (the usual case) is spared a
  // system call.
  enum State { running, asleep, finished };
  struct Waiter {
    std::optional<Attempt> attempt;
    std::atomic<State> state{running};
    detail::Wake wake{0};
  };
  auto waiter = std::make_shared<Waiter>();
  std::shared_ptr<detail::Output> output;
  try_once_async(
      op, app, repeatable,
      [waiter](Attempt a) {
        waiter->attempt.emplace(std::move(a));
        if (waiter->state.exchange(finished) == asleep) waiter->wake.release();
      },
      &output);
  const auto done = [&] { return waiter->state.load() == finished; };
  // Until the answer comes, or the reads are handed over from a leader that stopped.
  const auto sleep = [&] {
    State expected = running;
    if (!waiter->state.compare_exchange_strong(expected, asleep)) return;
    waiter->wake.acquire();
    expected = asleep;
    waiter->state.compare_exchange_strong(expected, running);
  };
  if (!output) {
    sleep();
  } else {
    while (!done()) {
      if (!output->lead_until(done, &waiter->wake)) sleep();
    }
    output->unfollow(&waiter->wake);
  }
  return std::move(*waiter->attempt);
}

// Callers of a single attempt say nothing of repeating it; a restart treats it as unsafe to repeat.
Result<nlohmann::json> Backend::sidecar_execute(const Operation& op, AppHandle* app) {
  return try_once(op, app, Repeatable::no).outcome;
}

void Backend::sidecar_execute_async(const Operation& op, AppHandle* app, Finished done) {
  try_once_async(op, app, Repeatable::no, [done = std::move(done)](Attempt a) { done(std::move(a.outcome)); });
}

void Backend::post(const Operation& op) {
  if (!sidecar_ready_->is_ready()) return;
  const std::string id = request_id(request_counter_.fetch_add(1));
  auto line = make_request_line(id, op.name, op.args, op.secrets);
  if (!line) return;
  line.value().push_back('\n');
  std::shared_ptr<LineWriter> writer;
  std::shared_ptr<detail::Output> output;
  {
    std::lock_guard lock(process_mutex_);
    if (!sidecar_process_) return;
    writer = sidecar_process_->writer();
    output = sidecar_process_->output();
  }
  // No table entry: the answer finds nobody waiting and is dropped like any stray answer.
  send_line(writer, std::move(line).value(), std::chrono::steady_clock::now() + settings_.default_timeout,
            output->read_on_this_thread(), op.name, aside(), [](const LineWriter::Sent&, bool) {});
}

Result<nlohmann::json> Backend::sidecar_execute_with_retry(const Operation& op, AppHandle* app, Repeatable repeatable) {
  const std::uint64_t starts_seen = starts_finished_.load();
  Attempt first = try_once(op, app, repeatable);
  if (auto settled = settled_by_first(op, repeatable, first)) return std::move(*settled);
  return retry(op, app, repeatable, first, starts_seen);
}

void Backend::sidecar_execute_with_retry_async(const Operation& op, AppHandle* app, Repeatable repeatable,
                                               Finished done) {
  const std::uint64_t starts_seen = starts_finished_.load();
  auto finished = std::make_shared<Finished>(std::move(done));
  try_once_async(op, app, repeatable, [this, op, app, repeatable, starts_seen, finished](Attempt first) {
    if (auto settled = settled_by_first(op, repeatable, first)) return (*finished)(std::move(*settled));
    // A restart or a one-shot run blocks: not on the reader thread.
    auto failed = std::make_shared<Attempt>(std::move(first));
    if (auto refused = run_aside([this, op, app, repeatable, starts_seen, failed, finished] {
          (*finished)(retry(op, app, repeatable, *failed, starts_seen));
        })) {
      log_line("[SIDECAR] Command '" + op.name + "' not retried: " + *refused);
      (*finished)(std::move(failed->outcome));
    }
  });
}

// The outcome when the first attempt decides it: an answer, an error of the backend's own, or a
// failure that must not be repeated. Empty when the retry rule goes on.
std::optional<Result<nlohmann::json>> Backend::settled_by_first(const Operation& op, Repeatable repeatable,
                                                                Attempt& first) {
  if (first.outcome) return std::move(first.outcome);
  if (auto text = backend_reported(first.outcome.error())) return Error{*text};
  if (first.must_not_repeat(op, repeatable)) return std::move(first.outcome);
  return std::nullopt;
}

Result<nlohmann::json> Backend::retry(const Operation& op, AppHandle* app, Repeatable repeatable, const Attempt& first,
                                      std::uint64_t starts_seen) {
  log_line("[SIDECAR] Command '" + op.name + "' failed: " + first.outcome.error() + " — retrying...");
  if (app != nullptr) {
    Status restarted = restart_after(app, first.generation, starts_seen);
    if (!restarted) {
      log_line("[SIDECAR] Restart failed: " + restarted.error() + " — falling back to subprocess");
    } else {
      Attempt second = try_once(op, app, repeatable);
      if (second.outcome) return std::move(second.outcome);
      if (auto text = backend_reported(second.outcome.error())) return Error{*text};
      if (second.must_not_repeat(op, repeatable)) return std::move(second.outcome);
      log_line("[SIDECAR] Retry failed: " + second.outcome.error() + " — falling back to subprocess");
    }
  }
  return fallback_subprocess_execute(op, app);
}

std::function<std::optional<std::string>(std::function<void()>)> Backend::aside() {
  return [this](std::function<void()> work) { return run_aside(std::move(work)); };
}

std::optional<std::string> Backend::run_aside(std::function<void()> work) {
  std::lock_guard lock(launches_mutex_);
  try {
    launches_.emplace_back(std::move(work));
  } catch (const std::system_error& e) {
    return e.what();
  }
  return std::nullopt;
}

// Restarts the backend after a request failed against process `failed_generation` (0 when none
// was ready), unless that is no longer needed: a backend other than that one is ready, or a start
// finished since `starts_seen` (one that was under way when the request failed), in which case its
// outcome is this restart's outcome. One restart or start at a time.
Status Backend::restart_after(AppHandle* app, std::uint64_t failed_generation, std::uint64_t starts_seen) {
  std::lock_guard start_lock(start_mutex_);
  const std::uint64_t ready = sidecar_ready_->generation();
  if (ready != 0 && ready != failed_generation) return success();
  if (ready == 0 && starts_finished_.load() != starts_seen) {
    // A start finished while this request was failing or waiting for it, and did not leave a
    // ready backend: take that as this restart's outcome rather than starting again.
    return Error{last_start_error_.empty() ? "Sidecar not ready" : last_start_error_};
  }
  settle_unrepeatable();
  stop_sidecar();
  return start_locked(app);
}

// Before a restart stops the process: a request in flight that is not safe to repeat (a spend,
// say) may have run already, so it is answered (or reaches its own time-out) rather than cut off
// by the stop. Nothing new is sent to the process meanwhile; those requests wait for the restart.
void Backend::settle_unrepeatable() {
  std::shared_ptr<PendingRequests> pending;
  std::shared_ptr<detail::Output> output;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(process_mutex_);
    if (!sidecar_process_) return;
    pending = sidecar_process_->pending();
    output = sidecar_process_->output();
    generation = sidecar_process_->generation();
  }
  pending->close_for_restart();
  if (!pending->any_unrepeatable()) return;
  sidecar_ready_->clear_if(generation);
  log_line("[SIDECAR] Restart waits for the requests in flight that are not safe to repeat");
  // On the thread that reads the output, read it here: nobody else would.
  if (!output->serve_until(std::chrono::steady_clock::time_point::max(), [&] { return !pending->any_unrepeatable(); }))
    pending->wait_for_unrepeatable();
}

Result<nlohmann::json> Backend::fallback_subprocess_execute(const Operation& op, AppHandle* app) {
  log_line("[SIDECAR FALLBACK] Executing '" + op.name + "' via subprocess");
  Result<ProcessCommand> command = one_shot_command();
  if (!command) return Error{command.error()};
  command.value().args.push_back(op.name);
  for (const auto& arg : op.args) command.value().args.push_back(arg);

  // The run gets the time the request had; a run still going then is stopped.
  const std::chrono::milliseconds limit = op.timeout.value_or(settings_.default_timeout);
  Result<std::string> output = app != nullptr
                                   ? execute_with_secrets_streaming(command.value(), op.secrets, app, limit)
                                   : execute_with_secrets(command.value(), op.secrets, limit);
  if (!output) return Error{output.error()};
  auto value = records::read_value_text(output.value());
  if (!value) return Error{records::subprocess_output_parse_failure(value.error(), output.value())};
  return std::move(value.value());
}

}  // namespace wisps::bridge

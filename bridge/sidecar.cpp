/*
 * Runs the long-lived backend process and carries requests through it. A start spawns the child,
 * hands its three pipes to a writer, a reader and an error logger thread, records the process in
 * the shared slot and waits for the ready flag. A request registers its id in that process's
 * pending table, sends its line through the channel and blocks on a future until an answer, a
 * time-out or the end of the process. A stop empties the slot, ends the child, joins the threads
 * and fails what still waits. Generation numbers tell a restart whether the failed process has
 * been replaced.
 */
#include "bridge/sidecar.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "bridge/locate.hpp"
#include "bridge/log.hpp"
#include "bridge/protocol.hpp"
#include "bridge/sidecar_internal.hpp"
#include "bridge/sidecar_streams.hpp"

namespace wisps::bridge {
namespace {

using detail::ProcessLink;
using detail::ReadyFlag;

// The running backend and the threads that serve it.
struct SidecarProcess {
  std::uint64_t generation = 0;
  std::unique_ptr<ChildProcess> child;
  std::shared_ptr<LineChannel> channel;
  std::shared_ptr<PendingRequests> pending;
  std::shared_ptr<Canceller> cancel;
  std::thread writer, reader, stderr_logger;
};

// Locks nest in one order: start_mutex, then process_mutex, then settings_mutex, which
// current_settings() takes while a spawn or a stop holds process_mutex. Taking them the other way
// round could deadlock.
struct State {
  std::mutex process_mutex;  // SIDECAR_PROCESS; taken before any pending map
  std::unique_ptr<SidecarProcess> process;
  ReadyFlag ready;                        // SIDECAR_READY
  std::atomic<std::uint64_t> counter{1};  // REQUEST_COUNTER
  std::atomic<std::uint64_t> generation{0};  // of the process recorded last

  std::mutex start_mutex;  // one start (or restart) at a time
  std::atomic<std::uint64_t> starts_finished{0};
  std::string last_start_error;  // under start_mutex

  std::mutex settings_mutex;
  BridgeSettings settings;
};

// Never destroyed: threads may still use it while the process exits, and the backend is meant
// to see its standard input close rather than be stopped by a destructor.
State& state() {
  static State* s = new State;
  return *s;
}

std::string elapsed_text(std::chrono::steady_clock::duration d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2fs", std::chrono::duration<double>(d).count());
  return buf;
}

std::string seconds_text(std::chrono::milliseconds ms) {
  // Whole seconds print as an integer, others as a short decimal: 60000 gives "60" and 1500 gives
  // "1.5".
  if (ms.count() % 1000 == 0) return std::to_string(ms.count() / 1000);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(ms.count()) / 1000.0);
  return buf;
}

Result<ProcessCommand> persistent_command(const BridgeSettings& settings) {
  Result<ProcessCommand> command = settings.backend ? Result<ProcessCommand>(*settings.backend)
                                                    : prepare_backend_command();
  if (command) command.value().args.push_back("server");
  return command;
}

// Ends the threads of a process that has been taken out of the slot, and fails what still waits.
void retire(SidecarProcess& p) {
  // The cancel and the close come before the joins, since the threads share both objects. Callers
  // hold process_mutex here, so none of the joined threads may take it.
  p.cancel->cancel();
  p.channel->close();
  for (std::thread* t : {&p.writer, &p.reader, &p.stderr_logger}) {
    // After a failed spawn some of the threads were never started and are not joinable.
    if (t->joinable()) t->join();
  }
  // Runs after the reader is joined, so only entries it left unanswered get this error.
  p.pending->fail_all(kProcessTerminated);
}

// Spawns the backend and its threads and records it. Called with start_mutex held.
Status spawn_locked(State& s, AppHandle* app, bool* already_running) {
  std::lock_guard lock(s.process_mutex);
  *already_running = s.process != nullptr;
  if (*already_running) return success();
  log_line("[SIDECAR] Starting persistent backend process...");

  auto command = persistent_command(current_settings());
  if (!command) return Error{command.error()};
  SpawnFailure failure;
  auto child = ChildProcess::spawn(command.value(), &failure);
  if (!child) return Error{"[SIDECAR] Failed to spawn: " + failure.message};

  auto p = std::make_unique<SidecarProcess>();
  // The first process is number 1, which leaves 0 free to mean that there is none.
  p->generation = s.generation.fetch_add(1) + 1;
  p->child = std::move(child);
  p->channel = std::make_shared<LineChannel>();
  p->pending = std::make_shared<PendingRequests>();
  p->cancel = std::make_shared<Canceller>();
  ProcessLink link{p->generation, &s.generation, &s.ready, p->channel, p->pending, p->cancel};
  try {
    p->writer = std::thread(detail::run_stdin_writer, link, p->child->take_stdin());
    p->stderr_logger = std::thread(detail::run_stderr_logger, p->child->take_stderr(), p->cancel);
    p->reader = std::thread(detail::run_stdout_reader, link, p->child->take_stdout(), app);
  } catch (const std::system_error& e) {
    // The threads already started must be joined before `p` goes, because destroying a joinable
    // std::thread terminates the program. The slot is still empty at this point.
    p->child->kill();
    p->child->wait();
    retire(*p);
    return Error{std::string("[SIDECAR] Failed to start thread: ") + e.what()};
  }
  s.process = std::move(p);
  return success();
}

Status start_locked(State& s, AppHandle* app) {
  const auto started = std::chrono::steady_clock::now();
  bool already_running = false;
  Status spawned = spawn_locked(s, app, &already_running);
  // Returns without raising starts_finished, so restart_sidecar() does not take a call that
  // started nothing for a finished start.
  if (already_running) return success();

  Status outcome = success();
  if (!spawned) {
    // The wait runs without process_mutex, so stop_sidecar() can take it, here or on another
    // thread. The deadline counts from before the spawn: with 30 s allowed, a spawn of 2 s leaves
    // 28 s.
    outcome = spawned;
  } else if (s.ready.wait_until(started + current_settings().ready_timeout)) {
    log_line("[SIDECAR] Started in " + elapsed_text(std::chrono::steady_clock::now() - started));
  } else {
    stop_sidecar();
    outcome = Error{"[SIDECAR] Timed out waiting for ready signal"};
  }
  s.last_start_error = outcome ? std::string() : outcome.error();
  s.starts_finished.fetch_add(1);
  return outcome;
}

}  // namespace

void configure(BridgeSettings settings) {
  State& s = state();
  std::lock_guard lock(s.settings_mutex);
  s.settings = std::move(settings);
}

BridgeSettings current_settings() {
  State& s = state();
  std::lock_guard lock(s.settings_mutex);
  return s.settings;
}

Status start_sidecar(AppHandle* app) {
  State& s = state();
  std::lock_guard start_lock(s.start_mutex);
  return start_locked(s, app);
}

void stop_sidecar() {
  State& s = state();
  // Cleared before the lock is taken, so new requests are turned away at their first check instead
  // of queueing behind the shutdown.
  s.ready.clear();
  std::lock_guard lock(s.process_mutex);
  // Once the slot is empty, a second stop finds nothing to do. process_mutex stays held to the
  // end, so no new backend is spawned until this one is gone.
  std::unique_ptr<SidecarProcess> p = std::move(s.process);
  if (!p) return;
  log_line("[SIDECAR] Shutting down...");
  p->channel->send({std::string(kShutdownLine), std::string(), nullptr});
  auto status = p->child->wait_for(current_settings().shutdown_grace);
  if (!status) {
    p->child->kill();
    status = p->child->wait();
  }
  if (status->wait_error != 0) {
    log_line("[SIDECAR] Stopped (wait error: " + status->describe() + ")");
  } else {
    log_line("[SIDECAR] Stopped with exit status: " + status->describe());
  }
  retire(*p);
}

void launch(AppHandle* app) {
  try {
    std::thread([app] {
      Status started = start_sidecar(app);
      if (!started) {
        log_line("[SIDECAR] Failed to start on launch: " + started.error() + " — will use subprocess fallback");
      }
    }).detach();
  } catch (const std::system_error& e) {
    // Reached only when the thread itself cannot be created; a failed start is logged inside it.
    log_line(std::string("[SIDECAR] Failed to start on launch: ") + e.what() + " — will use subprocess fallback");
  }
}

bool sidecar_ready() { return state().ready.is_ready(); }

namespace detail {

Attempt attempt_request(const Operation& op, AppHandle* app) {
  State& s = state();
  // This return and the "not running" one below leave generation at 0, which tells
  // restart_sidecar() that no process was ready.
  if (!s.ready.is_ready()) return {Error{"Sidecar not ready"}};
  const std::string id = request_id(s.counter.fetch_add(1));
  auto line = make_request_line(id, op.name, op.args, op.secrets);
  // The same text would fail again, so this is the one outcome that forbids a retry.
  if (!line) return {Error{line.error()}, false, false};

  auto delivery = std::make_shared<Delivery>();
  std::future<Reply> reply;
  std::shared_ptr<LineChannel> channel;
  std::shared_ptr<PendingRequests> pending;
  std::uint64_t generation = 0;
  {
    // Registering under process_mutex, and before the line is sent, means the answer finds its
    // entry and a stop cannot have failed the table already. The shared pointers keep channel and
    // table alive if the process is retired meanwhile.
    std::lock_guard lock(s.process_mutex);
    if (!s.process) return {Error{"Sidecar not running"}};
    generation = s.process->generation;
    channel = s.process->channel;
    pending = s.process->pending;
    reply = pending->add(id, app);
  }
  if (!channel->send({std::move(line.value()), id, delivery})) {
    pending->remove(id);
    return {Error{"Failed to send to sidecar stdin"}, false, true, generation};
  }

  std::chrono::milliseconds timeout;
  if (op.timeout) {
    timeout = *op.timeout;
  } else {
    std::lock_guard lock(s.settings_mutex);
    timeout = s.settings.default_timeout;
  }
  if (reply.wait_for(timeout) == std::future_status::ready) {
    try {
      Reply answer = reply.get();
      // A result proves that the backend got the line. An error may come from the process ending
      // instead, so the delivery is asked.
      const bool reached = answer.ok() || !delivery->withdraw();
      return {std::move(answer), reached, true, generation};
    } catch (const std::future_error&) {
      return {Error{"Sidecar connection lost"}, !delivery->withdraw(), true, generation};
    }
  }
  // Without this the entry would outlive its caller; a late answer now finds nobody waiting.
  pending->remove(id);
  return {Error{"Sidecar command '" + op.name + "' timed out after " + seconds_text(timeout) + "s"},
          !delivery->withdraw(), true, generation};
}

std::uint64_t starts_finished() { return state().starts_finished.load(); }

Status restart_sidecar(AppHandle* app, std::uint64_t failed_generation, std::uint64_t starts_seen) {
  State& s = state();
  std::lock_guard start_lock(s.start_mutex);
  // With failed_generation 3: ready 4 means another backend has already replaced it, ready 3 means
  // it is restarted, and ready 0 depends on whether a start has finished since starts_seen.
  const std::uint64_t ready = s.ready.generation();
  if (ready != 0 && ready != failed_generation) return success();
  if (ready == 0 && s.starts_finished.load() != starts_seen) {
    // A start finished while this request was failing or waiting for it, and did not leave a
    // ready backend: take that as this restart's outcome rather than starting again.
    return Error{s.last_start_error.empty() ? "Sidecar not ready" : s.last_start_error};
  }
  stop_sidecar();
  // Calls start_locked() because start_mutex is already held; start_sidecar() would lock it a
  // second time.
  return start_locked(s, app);
}

}  // namespace detail
}  // namespace wisps::bridge

/*
 * Starts a child with its three standard streams on pipes, exchanges data over them, and stops or
 * reaps it. spawn() merges the command's variables over the caller's environment and returns an
 * object holding the process id and the non-blocking pipe ends. communicate() runs until the pipes
 * are closed but does not reap, so the exit status still has to come from wait() or wait_for().
 * Both go through reap(), which stores the status once under mutex_; from then on kill() sends
 * nothing, since the id may belong to another process.
 */
#include "bridge/child_process.hpp"

#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace wisps::bridge {
namespace {

struct Kind {
  const char* name;
  const char* description;
};

Kind kind_of(const GError* error) {
  if (error->domain == G_SPAWN_ERROR) {
    switch (error->code) {
      case G_SPAWN_ERROR_NOENT:
      case G_SPAWN_ERROR_NOTDIR:
        return {"NotFound", "entity not found"};
      case G_SPAWN_ERROR_ACCES:
      case G_SPAWN_ERROR_PERM:
        return {"PermissionDenied", "permission denied"};
      case G_SPAWN_ERROR_NOMEM:
        return {"OutOfMemory", "out of memory"};
      // Shares its name with a missing program; only the description tells the two apart.
      case G_SPAWN_ERROR_CHDIR:
        return {"NotFound", "working directory not found"};
      default:
        break;
    }
  }
  return {"Other", "other error"};
}

// Runs in the child between fork and exec: async-signal-safe calls only.
void tie_to_starter(gpointer parent) {
  // Makes the child leader of a group whose id is its own pid, so kill() can reach its descendants
  // in that group through -pid_.
  setpgid(0, 0);
  // Survives the exec. Linux sends the signal when the thread that forked ends, not the whole
  // process, so the thread calling spawn() must outlive a one_job child.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The starter may have gone before the tie was made; nobody would send the signal then.
  if (getppid() != static_cast<pid_t>(GPOINTER_TO_INT(parent))) _exit(1);
}

}  // namespace

void ProcessCommand::set_env(std::string name, std::string value) {
  for (auto& [n, v] : env) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  env.emplace_back(std::move(name), std::move(value));
}

// Null means only that the command sets no such variable; the child may still inherit one. The
// pointer leads into env, so don't keep it across changes to env.
const std::string* ProcessCommand::env_value(std::string_view name) const {
  for (const auto& [n, v] : env) {
    if (n == name) return &v;
  }
  return nullptr;
}

bool ExitStatus::success() const { return wait_error == 0 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0; }

// Exit code 3 gives "3", death by SIGKILL "signal 9". The wait error is tested first because raw
// is then 0, which would read as a normal exit.
std::string ExitStatus::describe() const {
  if (wait_error != 0) return std::string("unknown (") + std::strerror(wait_error) + ")";
  if (WIFEXITED(raw)) return std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) return "signal " + std::to_string(WTERMSIG(raw));
  return "wait status: " + std::to_string(raw);
}

std::unique_ptr<ChildProcess> ChildProcess::spawn(const ProcessCommand& command, SpawnFailure* failure,
                                                  ChildLife life) {
  std::vector<const gchar*> argv;
  argv.push_back(command.program.c_str());
  for (const auto& a : command.args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  // g_environ_setenv() consumes the array and may return a moved one, hence the reassignment.
  g_auto(GStrv) envp = g_get_environ();
  for (const auto& [name, value] : command.env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  const std::string cwd = command.cwd ? command.cwd->string() : std::string();

  std::unique_ptr<ChildProcess> child(new ChildProcess());
  GPid pid = 0;
  int in = -1, out = -1, err = -1;
  g_autoptr(GError) error = nullptr;
  // Without DO_NOT_REAP_CHILD the exit status could not be collected here. Close-on-exec keeps
  // other children from inheriting these pipe ends and so holding back an end of file.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH |
                                              G_SPAWN_CLOEXEC_PIPES);
  const bool tied = life == ChildLife::one_job;
  gboolean ok = g_spawn_async_with_pipes_and_fds(command.cwd ? cwd.c_str() : nullptr, argv.data(), envp, flags,
                                                 tied ? tie_to_starter : nullptr,
                                                 tied ? GINT_TO_POINTER(getpid()) : nullptr, -1, -1, -1, nullptr,
                                                 nullptr, 0, &pid, &in, &out, &err, &error);
  if (!ok) {
    if (failure != nullptr) {
      Kind kind = kind_of(error);
      *failure = SpawnFailure{error->message, kind.name, kind.description};
    }
    return nullptr;
  }
  child->pid_ = pid;
  child->own_group_ = tied;
  child->stdin_.reset(in);
  child->stdout_.reset(out);
  child->stderr_.reset(err);
  // communicate() relies on this: a large write to a blocking pipe could stall while the child
  // waits for its output to be read.
  for (int fd : {in, out, err}) set_nonblocking(fd);
  return child;
}

ChildProcess::~ChildProcess() {
  bool running;
  {
    std::lock_guard lock(mutex_);
    // The lock ends with this block because kill() and wait() take it themselves.
    running = pid_ > 0 && !status_;
  }
  if (running) {
    kill();
    wait();
  }
}

void ChildProcess::kill() {
  std::lock_guard lock(mutex_);
  if (pid_ <= 0 || status_) return;
  // Unreaped, the child keeps its process group's id ours too.
  if (own_group_) ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
}

// Waits without reaping first, so the process id stays ours until the status is stored under
// the lock that kill() takes.
std::optional<ExitStatus> ChildProcess::reap(bool block) {
  {
    std::lock_guard lock(mutex_);
    if (status_) return status_;
  }
  siginfo_t info{};
  int rc;
  do {
    // With WNOHANG, waitid() also returns 0 when nothing has exited; a pid still zero is what
    // tells that case apart.
    info.si_pid = 0;
    rc = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
  } while (rc < 0 && errno == EINTR);
  std::lock_guard lock(mutex_);
  // Another thread may have reaped the child during the unlocked wait; its stored status wins over
  // an error from this call.
  if (status_) return status_;
  if (rc < 0) {
    status_ = ExitStatus{0, errno};
    return status_;
  }
  if (info.si_pid == 0) return std::nullopt;  // still running
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  status_ = ExitStatus{raw, 0};
  return status_;
}

// Dereferencing holds because reap() returns nothing only for a child still running, which a
// blocking wait does not report.
ExitStatus ChildProcess::wait() { return *reap(true); }

// The status is checked before the deadline, so a limit of 0 still gets one look. A limit of 12 ms
// looks at about 0, 5, 10 and 15 ms, then gives up.
std::optional<ExitStatus> ChildProcess::wait_for(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (auto status = reap(false)) return status;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Returns 0 once all three pipes are closed, otherwise an errno value, ETIMEDOUT for the deadline.
// The child is not killed on failure.
int ChildProcess::communicate(const Exchange& exchange) {
  std::string_view input = exchange.input;
  char buffer[8192];
  // Write the input first as far as the pipe takes it, reading both outputs meanwhile.
  while (stdin_.valid() || stdout_.valid() || stderr_.valid()) {
    pollfd fds[3] = {{stdin_.valid() ? stdin_.get() : -1, POLLOUT, 0},
                     {stdout_.valid() ? stdout_.get() : -1, POLLIN, 0},
                     {stderr_.valid() ? stderr_.get() : -1, POLLIN, 0}};
    // Closing the pipe is how the child sees the end of its input, even when there was none. The
    // loop restarts because fds still names the closed descriptor.
    if (stdin_.valid() && input.empty()) {
      stdin_.reset();
      continue;
    }
    int wait_ms = -1;
    if (exchange.deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*exchange.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return ETIMEDOUT;
      // Rounding up keeps a remaining 0.3 ms from becoming a zero wait that spins. The cap fits an
      // int; a longer deadline just polls again.
      wait_ms = static_cast<int>(std::min<std::int64_t>(left.count(), 60000));
    }
    int n = ::poll(fds, 3, wait_ms);
    if (n == 0) continue;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (fds[0].revents != 0) {
      IoOutcome w = write_some(stdin_.get(), input.substr(0, 65536));
      if (w.status != IoStatus::ok) {
        stdin_.reset();
        // A child that ends or closes its input without reading all of it is not a failed
        // write: its output and exit status say how it went, whichever came first.
        if (w.error == EPIPE) {
          input = {};
          continue;
        }
        return w.error;
      }
      input.remove_prefix(w.bytes);
    }
    UniqueFd* outputs[2] = {&stdout_, &stderr_};
    for (int i = 0; i < 2; ++i) {
      if (fds[i + 1].revents == 0) continue;
      ssize_t got = ::read(outputs[i]->get(), buffer, sizeof buffer);
      if (got > 0) {
        const auto& sink = i == 0 ? exchange.on_stdout : exchange.on_stderr;
        if (sink) sink(std::string_view(buffer, static_cast<std::size_t>(got)));
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file or a lasting error retires this pipe; poll() then ignores its -1 entry while
        // the others go on.
        outputs[i]->reset();
      }
    }
  }
  return 0;
}

}  // namespace wisps::bridge

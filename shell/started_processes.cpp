#include "shell/started_processes.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/fd_io.hpp"
#include "shell/main_thread.hpp"

namespace wisps::shell {

namespace {

// What the child reads between clone and exec. It shares the parent's memory until exec, so
// everything is prepared before the clone and the child only makes async-signal-safe calls.
struct ChildStart {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* cwd;  // null: the parent's
  int devnull;
  bool tied;
  pid_t parent;
  sigset_t mask;   // the parent's signal mask, restored for the new program
  int error = 0;   // set by the child when it cannot run the program
};

int child_main(void* data) {
  auto* c = static_cast<ChildStart*>(data);
  // The parent's handlers are the parent's: until exec they would run on its memory.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN && old.sa_handler != SIG_DFL) {
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
    }
  }
  if (c->tied) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the tie was made; nobody would send the signal then.
    if (getppid() != c->parent) _exit(1);
  }
  if (dup2(c->devnull, STDIN_FILENO) < 0 || dup2(c->devnull, STDOUT_FILENO) < 0 || dup2(c->devnull, STDERR_FILENO) < 0 ||
      (c->cwd && chdir(c->cwd) != 0)) {
    c->error = errno;
    _exit(127);
  }
  // Nothing of the app's but the three standard streams goes to the program.
  syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  sigprocmask(SIG_SETMASK, &c->mask, nullptr);
  execvpe(c->program, c->argv, c->envp);
  c->error = errno;
  _exit(127);
}

// Starts the program the way posix_spawn does (the parent's memory is shared, not copied, until
// the child execs), which a fork of this large process would make slow, and ties the child to
// the starting thread when `tied`.
Result<GPid> spawn(const bridge::ProcessCommand& command, bool tied) {
  std::vector<std::string> argv_store{command.program};
  argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  g_auto(GStrv) envp = g_get_environ();
  for (const auto& [name, value] : command.env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  const std::string cwd = command.cwd ? command.cwd->string() : std::string();
  bridge::UniqueFd devnull(open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!devnull.valid()) {
    return Error{std::string("Failed to open /dev/null: ") + std::strerror(errno)};
  }

  ChildStart start{command.program.c_str(), argv.data(), envp, cwd.empty() ? nullptr : cwd.c_str(), devnull.get(), tied,
                   getpid(), {}};
  constexpr std::size_t kStack = 64 * 1024;
  std::vector<char> stack(kStack);
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &start.mask);
  // CLONE_VFORK: this thread waits until the child has exec'd or exited.
  const pid_t pid = clone(child_main, stack.data() + kStack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int clone_error = errno;
  pthread_sigmask(SIG_SETMASK, &start.mask, nullptr);
  devnull.reset();  // the child has its own copies by now

  if (pid < 0) return Error{std::string("Failed to fork (") + std::strerror(clone_error) + ")"};
  if (start.error != 0) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return Error{"Failed to execute child process \"" + command.program + "\" (" + std::strerror(start.error) + ")"};
  }
  return pid;
}

// Whether the child has ended and is reaped (or is not ours to reap any more).
bool reaped(GPid pid) {
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  return r != 0;
}

}  // namespace

std::optional<std::string> spawn_detached(const bridge::ProcessCommand& command) {
  auto pid = spawn(command, false);
  if (!pid) return pid.error();
  // Reap it whenever it ends so it never lingers as a zombie.
  g_child_watch_add(*pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
  return std::nullopt;
}

Result<GPid> StartedProcesses::start(const bridge::ProcessCommand& command) {
  if (!on_main_thread()) return Error{"processes are started from the main thread only"};
  if (closed_) return Error{"the app is ending"};
  auto pid = spawn(command, true);
  if (!pid) return pid;
  struct Watch {
    StartedProcesses* owner;
    GPid pid;
  };
  const guint watch = g_child_watch_add_full(
      G_PRIORITY_DEFAULT, *pid,
      [](GPid p, gint, gpointer data) {
        g_spawn_close_pid(p);
        static_cast<Watch*>(data)->owner->forget(p);
      },
      new Watch{this, *pid}, [](gpointer data) { delete static_cast<Watch*>(data); });
  children_.push_back({*pid, watch});
  return pid;
}

void StartedProcesses::forget(GPid pid) {
  std::erase_if(children_, [pid](const Child& c) { return c.pid == pid; });
}

void StartedProcesses::stop_all() {
  closed_ = true;
  // Reaped here from now on, not by the loop.
  for (const Child& c : children_) {
    g_source_remove(c.watch);
    kill(c.pid, SIGTERM);
  }
  const gint64 deadline = g_get_monotonic_time() + std::chrono::microseconds(grace_).count();
  for (const Child& c : children_) {
    while (!reaped(c.pid)) {
      if (g_get_monotonic_time() >= deadline) {
        kill(c.pid, SIGKILL);
        while (waitpid(c.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        break;
      }
      g_usleep(5000);
    }
  }
  children_.clear();
}

}  // namespace wisps::shell

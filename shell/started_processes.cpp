#include "shell/started_processes.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "shell/main_thread.hpp"

namespace wisps::shell {

namespace {

// In the child, between fork and exec: only async-signal-safe calls.
void tie_to_parent(gpointer parent) {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before the tie was made; nobody would send the signal then.
  if (getppid() != *static_cast<const pid_t*>(parent)) _exit(1);
}

Result<GPid> spawn(const bridge::ProcessCommand& command, bool tied) {
  std::vector<std::string> argv_store{command.program};
  argv_store.insert(argv_store.end(), command.args.begin(), command.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  gchar** envp = g_get_environ();
  for (const auto& [name, value] : command.env) envp = g_environ_setenv(envp, name.c_str(), value.c_str(), TRUE);
  const std::string cwd = command.cwd ? command.cwd->string() : std::string();

  pid_t parent = getpid();
  GError* error = nullptr;
  GPid pid = 0;
  const gboolean ok = g_spawn_async(cwd.empty() ? nullptr : cwd.c_str(), argv.data(), envp,
                                    static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                             G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD),
                                    tied ? tie_to_parent : nullptr, &parent, &pid, &error);
  g_strfreev(envp);
  if (!ok) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return Error{std::move(text)};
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

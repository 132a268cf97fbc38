#include "commands/voice/audio_player.hpp"

#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "bridge/fd_io.hpp"

namespace wisps::commands::voice {

std::optional<PlayerCommand> find_player() {
  if (const char* setting = g_getenv("WISPS_AUDIO_PLAYER"); setting && *setting) {
    g_auto(GStrv) argv = nullptr;
    if (!g_shell_parse_argv(setting, nullptr, &argv, nullptr)) return std::nullopt;
    PlayerCommand command;
    for (gchar** a = argv; *a; ++a) command.argv.emplace_back(*a);
    g_autofree gchar* base = g_path_get_basename(command.argv.front().c_str());
    command.name = base;
    return command;
  }
  // Each reads the audio from its standard input.
  static const std::vector<PlayerCommand> known = {
      {"pw-play", {"pw-play", "-"}},
      {"paplay", {"paplay"}},
      {"aplay", {"aplay", "-q"}},
      {"ffplay", {"ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", "-i", "pipe:0"}},
  };
  for (const auto& player : known) {
    g_autofree gchar* found = g_find_program_in_path(player.argv.front().c_str());
    if (found) return player;
  }
  return std::nullopt;
}

struct Playback {
  std::uint64_t id = 0;
  pid_t pid = -1;
  bool reaped = false;
  bool stopped = false;  // by stop() or stop_all(): the signal, not a broken pipe, is the story
};

struct AudioPlayer::State {
  std::mutex mutex;
  std::condition_variable changed;
  // The playback whose player started last, while it runs: the one a stop ends.
  std::shared_ptr<Playback> native_audio_pid;
  std::vector<std::shared_ptr<Playback>> live;
  std::uint64_t next_id = 1;
  bool closed = false;

  // Holding the mutex.
  void signal(const Playback& p, int sig) {
    if (p.pid > 0 && !p.reaped) ::kill(p.pid, sig);
  }
};

namespace {

std::string exit_text(int status) {
  if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = sigabbrev_np(sig);
    return "signal: " + std::to_string(sig) + (name ? " (SIG" + std::string(name) + ")" : std::string());
  }
  return "status " + std::to_string(status);
}

// The player's whole life: start, feed, wait, reap, report.
void native_audio_player_thread(const std::shared_ptr<AudioPlayer::State>& state, const std::shared_ptr<Playback>& playback,
                  std::optional<PlayerCommand> command, const std::string& bytes, AppHandle* app) {
  std::string error;
  int stdin_fd = -1;
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) {
      error = "The app is closing";
    } else if (!command) {
      error = "No audio player found: install pipewire, pulseaudio-utils, alsa-utils or ffmpeg, or set WISPS_AUDIO_PLAYER";
    } else {
      std::vector<gchar*> argv;
      for (auto& a : command->argv) argv.push_back(const_cast<gchar*>(a.c_str()));
      argv.push_back(nullptr);
      g_autoptr(GError) spawn_error = nullptr;
      GPid pid = 0;
      const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                                  G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL |
                                                  G_SPAWN_CLOEXEC_PIPES);
      if (g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &stdin_fd, nullptr,
                                   nullptr, &spawn_error)) {
        playback->pid = pid;
        state->native_audio_pid = playback;
      } else {
        error = "Failed to start audio player '" + command->name + "': " + spawn_error->message;
      }
    }
  }

  if (playback->pid > 0) {
    bridge::UniqueFd input(stdin_fd);
    const auto wrote = bridge::write_all(input.get(), bytes, nullptr);
    // A player that stops taking the audio is stopped too, so nothing hangs on a half-fed child.
    if (wrote.status != bridge::IoStatus::ok) {
      std::lock_guard lock(state->mutex);
      if (!playback->stopped) error = "Failed to write audio to the player: " + std::string(std::strerror(wrote.error));
      state->signal(*playback, SIGTERM);
    }
    input.reset();  // the end of the audio: the player finishes and exits

    // Wait without reaping, so the pid stays ours until the slot knows it is gone.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(playback->pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
      std::lock_guard lock(state->mutex);
      pid_t got = -1;
      do got = ::waitpid(playback->pid, &status, 0);
      while (got < 0 && errno == EINTR);
      playback->reaped = true;
      if (state->native_audio_pid == playback) state->native_audio_pid.reset();
      if (got < 0 && error.empty()) error = "Audio player error: " + std::string(std::strerror(errno));
    }
    if (error.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
      error = "Audio player exited with error: " + exit_text(status);
  }

  if (!error.empty()) std::cerr << "[play_audio_native] " << error << std::endl;
  if (app) {
    app->emit("audio-playback-ended", {{"success", error.empty()},
                                       {"error", error.empty() ? nlohmann::json() : nlohmann::json(error)},
                                       {"playback_id", playback->id}});
  }
  std::lock_guard lock(state->mutex);
  std::erase(state->live, playback);
  state->changed.notify_all();
}

}  // namespace

AudioPlayer::AudioPlayer(Chooser choose) : choose_(std::move(choose)), state_(std::make_shared<State>()) {}

AudioPlayer::~AudioPlayer() { stop_all(); }

AudioPlayer::Started AudioPlayer::play(std::string bytes, AppHandle* app) {
  auto command = choose_();
  auto playback = std::make_shared<Playback>();
  {
    std::lock_guard lock(state_->mutex);
    playback->id = state_->next_id++;
    state_->live.push_back(playback);
  }
  Started started{playback->id, command ? command->name : std::string()};
  std::thread(native_audio_player_thread, state_, playback, std::move(command), std::move(bytes), app).detach();
  return started;
}

void AudioPlayer::stop() {
  std::lock_guard lock(state_->mutex);
  if (state_->native_audio_pid) {
    state_->native_audio_pid->stopped = true;
    state_->signal(*state_->native_audio_pid, SIGTERM);
  }
  state_->native_audio_pid.reset();
}

void AudioPlayer::stop_all(int grace_ms) {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  for (const auto& p : state_->live) {
    p->stopped = true;
    state_->signal(*p, SIGTERM);
  }
  if (!state_->changed.wait_for(lock, std::chrono::milliseconds(grace_ms), [&] { return state_->live.empty(); })) {
    for (const auto& p : state_->live) state_->signal(*p, SIGKILL);
    state_->changed.wait_for(lock, std::chrono::milliseconds(grace_ms), [&] { return state_->live.empty(); });
  }
}

AudioPlayer& native_player() {
  // Never destroyed: detached player threads may outlive static destruction.
  static AudioPlayer* player = new AudioPlayer();
  return *player;
}

}  // namespace wisps::commands::voice

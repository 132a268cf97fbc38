#pragma once
// Speech audio is played by a command-line player, one child process per file, fed the file's
// bytes on its standard input (the player never opens a path of its own, so what plays is what
// was checked). The player is the setting WISPS_AUDIO_PLAYER (a command line, no shell), else
// the first of pw-play, paplay, aplay and ffplay found on the search path; tests set a fake one.
//
// Every playback gets an id; its end is reported once as "audio-playback-ended"
// {success, error, playback_id}, whatever happened (no player, a failed start, a failed write, a
// stop, a non-zero exit), so the page can tell a late end of an earlier file from the current one.
// Children are signalled through their own handle: they are reaped only by us, and only after the
// slot says so, so a pid we signal is never one the system has handed to someone else.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/app_handle.hpp"

namespace wisps::commands::voice {

struct PlayerCommand {
  std::string name;               // what the page is told
  std::vector<std::string> argv;  // program first
};

// The player to use now; none when neither the setting nor any known player is there.
std::optional<PlayerCommand> find_player();

class AudioPlayer {
 public:
  using Chooser = std::function<std::optional<PlayerCommand>()>;
  explicit AudioPlayer(Chooser choose = find_player);
  // Stops every player it started and waits for them to be reaped.
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  struct Started {
    std::uint64_t playback_id;
    std::string player;  // empty when no player was found (the end event says so)
  };
  // Starts a player thread for the bytes and returns at once. Playbacks may overlap; the last one
  // started is the current one.
  Started play(std::string bytes, AppHandle* app);
  // SIGTERM to the current player, if any; its end event follows.
  void stop();
  // SIGTERM to every player, SIGKILL after `grace`, and waits until each is reaped. Later plays
  // are refused (their end event says why). Every way out of the app calls this.
  void stop_all(int grace_ms = 2000);

  struct State;

 private:
  Chooser choose_;
  std::shared_ptr<State> state_;
};

// The app's one player.
AudioPlayer& native_player();

}  // namespace wisps::commands::voice

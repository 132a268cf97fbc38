#include <iomanip>
#include <iostream>
#include <sstream>

#include "bridge/locate.hpp"
#include "commands/roles.hpp"
#include "commands/voice/audio_duration.hpp"
#include "commands/voice/audio_files.hpp"
#include "commands/voice/audio_player.hpp"
#include "commands/voice/voice.hpp"
#include "records/base64.hpp"
#include "records/voice.hpp"

namespace wisps::commands::voice {

namespace {

// These commands pass the ids on unchecked, as the backend expects them (the GPU commands answer
// for the machine).
const Text plain_user = Text("userId");
const Text plain_wisp = Text("wispId");

Output play_audio(const Call& call) {
  auto file = read_audio_file(call.text("filePath"), bridge::get_python_project_path(), backend_audio_dirs(),
                              "Failed to read audio file: ");
  if (!file) throw CommandError(file.error());
  const DurationEstimate estimate = estimate_audio_duration(file.value().bytes);
  if (!estimate.known_format) std::cerr << "[play_audio_native] Unknown audio format, estimating 30s duration\n";
  std::ostringstream line;
  line << "[play_audio_native] Playing " << quoted(file.value().path.string()) << ", duration: " << std::fixed
       << std::setprecision(1) << estimate.seconds << "s";
  std::cerr << line.str() << std::endl;
  const auto started = native_player().play(std::move(file.value().bytes), call.app());
  return nlohmann::json{{"duration", estimate.seconds}, {"player", started.player}, {"playback_id", started.playback_id}};
}

Output audio_data_url(const Call& call) {
  const std::string given = call.text("filePath");
  const std::filesystem::path project = bridge::get_python_project_path();
  const std::filesystem::path resolved = std::filesystem::path(given).is_absolute() ? std::filesystem::path(given) : project / given;
  auto file = read_audio_file(given, project, backend_audio_dirs(),
                              "Failed to read audio file " + quoted(resolved.string()) + ": ");
  if (!file) throw CommandError(file.error());
  if (file.value().bytes.empty()) throw CommandError("Audio file is empty: " + quoted(resolved.string()));
  const bool wav = given.size() >= 4 && given.ends_with(".wav");
  return std::string("data:") + (wav ? "audio/wav" : "audio/mpeg") + ";base64," +
         records::encode_base64(file.value().bytes);
}

}  // namespace

void register_commands(Registry& registry) {
  registry.add(Row("generate_speech", plain_user, plain_wisp, Text("text"), password)
                   .throttle()
                   .call("generate-speech")
                   .timeout(std::chrono::seconds(120))
                   .answer(as<records::SpeechResponse>()));

  registry.add(Row("preview_voice", plain_user, Text("text"), Text("voiceType"),
                   Opt<std::string>("language").flag("--language"),
                   Opt<std::string>("designPrompt").flag("--design-prompt"),
                   Opt<std::string>("cloneAudioPath").flag("--clone-audio-path"),
                   Opt<std::string>("cloneAudioText").flag("--clone-audio-text"),
                   Opt<std::string>("presetVoice").flag("--preset-voice"))
                   .call("preview-voice")
                   .timeout(std::chrono::seconds(180)));

  registry.add(Row("get_voice_settings", plain_user, plain_wisp, password).call("get-voice-settings").repeatable());

  registry.add(Row("update_voice_settings", plain_user, plain_wisp, password,
                   Opt<std::string>("voiceLibraryRef").flag("--voice-library-ref"),
                   Opt<bool>("ttsEnabled").flag("--tts-enabled"))
                   .call("update-voice-settings"));

  registry.add(Command{.name = "play_audio_native", .mode = Mode::worker, .body = play_audio});
  registry.add(Command{.name = "stop_audio_native", .mode = Mode::worker, .body = [](const Call&) -> Output {
                         native_player().stop();
                         return nlohmann::json();
                       }});
  registry.add(Command{.name = "get_audio_base64", .mode = Mode::worker, .body = audio_data_url});

  registry.add(Row("get_google_tts_path", user_id)
                   .call("get-google-tts-path")
                   .answer(as<records::GoogleTTSPathResponse>())
                   .repeatable());
  registry.add(Row("set_google_tts_path", user_id, Text("path"))
                   .call("set-google-tts-path")
                   .answer(as<records::SetPathResponse>()));

  // The installation is a job of the backend: starting it answers at once with its id, and its
  // progress is asked for until it ends.
  registry.add(Row("check_gpu_acceleration", plain_user).call("check-gpu-acceleration").repeatable());
  registry.add(Row("install_gpu_acceleration", plain_user).call("install-gpu-acceleration"));
  registry.add(Row("get_gpu_install_progress", plain_user, Text("installId"))
                   .call("get-gpu-install-progress")
                   .repeatable());
  registry.add(Row("uninstall_gpu_acceleration", plain_user).call("uninstall-gpu-acceleration"));
}

}  // namespace wisps::commands::voice

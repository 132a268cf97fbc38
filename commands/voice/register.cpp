#include <iomanip>
#include <iostream>
#include <sstream>

#include "bridge/locate.hpp"
#include "commands/roles.hpp"
#include "commands/voice/audio_duration.hpp"
#include "commands/voice/audio_files.hpp"
#include "commands/voice/audio_player.hpp"
#include "commands/voice/recorded_audio.hpp"
#include "commands/voice/voice.hpp"
#include "records/base64.hpp"
#include "records/common.hpp"
#include "records/voice.hpp"

namespace wisps::commands::voice {

namespace {

// These commands pass the ids on unchecked, as the backend expects them (the GPU commands answer
// for the machine).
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
  registry.add(Row("generate_speech", unchecked_user_id, plain_wisp, Text("text"), password)
                   .throttle()
                   .call("generate-speech")
                   .timeout(std::chrono::seconds(120))
                   .answer(as<records::SpeechResponse>()));

  registry.add(Row("preview_voice", unchecked_user_id, Text("text"), Text("voiceType"),
                   Opt<std::string>("language").flag("--language"),
                   Opt<std::string>("designPrompt").flag("--design-prompt"),
                   Opt<std::string>("cloneAudioPath").flag("--clone-audio-path"),
                   Opt<std::string>("cloneAudioText").flag("--clone-audio-text"),
                   Opt<std::string>("presetVoice").flag("--preset-voice"))
                   .call("preview-voice")
                   .timeout(std::chrono::seconds(180)));

  registry.add(Row("get_voice_settings", unchecked_user_id, plain_wisp, password).call("get-voice-settings").repeatable());

  registry.add(Row("update_voice_settings", unchecked_user_id, plain_wisp, password,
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
  registry.add(Row("check_gpu_acceleration", unchecked_user_id).call("check-gpu-acceleration").repeatable());
  registry.add(Row("install_gpu_acceleration", unchecked_user_id).call("install-gpu-acceleration"));
  registry.add(Row("get_gpu_install_progress", unchecked_user_id, Text("installId"))
                   .call("get-gpu-install-progress")
                   .repeatable());
  registry.add(Row("uninstall_gpu_acceleration", unchecked_user_id).call("uninstall-gpu-acceleration"));

  // The voice library: designed and cloned voices any of the user's wisps may speak with.
  registry.add(Row("get_voice_library", unchecked_user_id).call("get-voice-library").repeatable());
  registry.add(Row("add_voice_to_library", unchecked_user_id, Text("name"), Text("voiceType"),
                   Opt<std::string>("language").flag("--language"),
                   Opt<std::string>("designPrompt").flag("--design-prompt"),
                   Opt<std::string>("cloneAudioPath").flag("--clone-audio-path"),
                   Opt<std::string>("cloneAudioText").flag("--clone-audio-text"))
                   .call("add-voice-to-library"));
  registry.add(Row("delete_voice_from_library", unchecked_user_id, Text("voiceId")).call("delete-voice-from-library"));

  // Samples and transcripts. A sample goes to a backend run of its own, on its standard input.
  registry.add(Command{.name = "save_recorded_audio", .mode = Mode::worker, .body = [](const Call& call) -> Output {
                         const std::string user = call.text("userId");
                         const auto audio = audio_bytes(call.get<nlohmann::json>("audioData"), call.command());
                         return save_recorded_audio(call.backend(), user, audio);
                       }});
  registry.add(Row("transcribe_audio", unchecked_user_id, Text("audioPath")).call("transcribe-audio").repeatable());
  registry.add(Row("record_voice_clone_audio", unchecked_user_id,
                   Opt<std::int32_t>("durationSeconds").flag("--duration-seconds"))
                   .call("record-voice-clone-audio"));

  // Local speech engines. Downloads are jobs of the backend: starting one answers at once with
  // its id, and its progress is asked for until it ends.
  registry.add(Row("check_kokoro_status", unchecked_user_id).call("check-kokoro-status").repeatable());
  registry.add(Row("check_qwen3_status", unchecked_user_id).call("check-qwen3-status").repeatable());
  registry.add(Row("get_tts_progress", unchecked_user_id).call("get-tts-progress").repeatable());
  registry.add(Row("download_qwen3_model", unchecked_user_id, Text("modelName")).call("download-qwen3-model"));
  registry.add(Row("get_qwen3_download_progress", unchecked_user_id, Text("downloadId"))
                   .call("get-qwen3-download-progress")
                   .repeatable());
  registry.add(Row("cancel_qwen3_download", unchecked_user_id, Text("downloadId")).call("cancel-qwen3-download"));
  registry.add(Row("delete_qwen3_model", unchecked_user_id, Text("modelName")).call("delete-qwen3-model"));
  registry.add(Row("update_qwen3_preferences", unchecked_user_id, Opt<std::string>("modelVariant").flag("--model-variant"),
                   Opt<bool>("useFlashAttention").flag("--use-flash-attention"))
                   .call("update-qwen3-preferences"));

  // The speech server hosted in WSL2 (Windows only; the page shows its panel only there).
  registry.add(Row("check_wsl2_tts_status", user_id).call("check-wsl2-tts-status").repeatable());
  registry.add(Row("setup_wsl2_tts", user_id).call("setup-wsl2-tts"));
  registry.add(Row("get_wsl2_tts_setup_progress", user_id).call("get-wsl2-tts-setup-progress").repeatable());
  registry.add(Row("start_wsl2_tts_server", user_id).call("start-wsl2-tts-server"));
  registry.add(Row("stop_wsl2_tts_server", user_id).call("stop-wsl2-tts-server"));
  registry.add(Row("uninstall_wsl2_tts", user_id).call("uninstall-wsl2-tts"));
  registry.add(Row("install_wsl2").call("install-wsl2"));

  // A wisp's visualizer settings; the password only ever in the secrets map.
  const auto visualizer_password = password.optional().otherwise("");
  registry.add(Row("get_visualizer_settings", user_id, wisp_id, visualizer_password)
                   .call("get-visualizer-settings")
                   .answer(as<records::VisualizerSettingsResponse>())
                   .repeatable());
  registry.add(Row("save_visualizer_settings", user_id, wisp_id, Text("settings"), visualizer_password)
                   .call("save-visualizer-settings")
                   .answer(as<records::GenericSuccessResponse>()));
}

}  // namespace wisps::commands::voice

#include "commands/voice/voice.hpp"

#include "commands/roles.hpp"
#include "records/voice.hpp"

namespace wisps::commands::voice {

namespace {
// The GPU commands pass the user id on unchecked, as the backend answers for the machine.
const Text any_user_id = Text("userId");
}  // namespace

void register_commands(Registry& registry) {
  registry.add(Row("get_google_tts_path", user_id)
                   .call("get-google-tts-path")
                   .answer(as<records::GoogleTTSPathResponse>())
                   .repeatable());
  registry.add(Row("set_google_tts_path", user_id, Text("path"))
                   .call("set-google-tts-path")
                   .answer(as<records::SetPathResponse>()));

  // The installation is a job of the backend: starting it answers at once with its id, and its
  // progress is asked for until it ends.
  registry.add(Row("check_gpu_acceleration", any_user_id).call("check-gpu-acceleration").repeatable());
  registry.add(Row("install_gpu_acceleration", any_user_id).call("install-gpu-acceleration"));
  registry.add(Row("get_gpu_install_progress", any_user_id, Text("installId"))
                   .call("get-gpu-install-progress")
                   .repeatable());
  registry.add(Row("uninstall_gpu_acceleration", any_user_id).call("uninstall-gpu-acceleration"));
}

}  // namespace wisps::commands::voice

#include "commands/voice/recorded_audio.hpp"

#include <cstring>
#include <string>

#include "bridge/child_process.hpp"
#include "bridge/one_shot.hpp"
#include "bridge/sanitize.hpp"
#include "bridge/text.hpp"
#include "commands/registry.hpp"
#include "records/codec.hpp"

namespace wisps::commands::voice {

std::vector<std::uint8_t> audio_bytes(const nlohmann::json& value, const std::string& command) {
  const auto fail = [&](const std::string& reason) -> void {
    throw CommandError("invalid args `audioData` for command `" + command + "`: " + reason);
  };
  if (!value.is_array()) fail("invalid type: " + std::string(value.type_name()) + ", expected a sequence");
  std::vector<std::uint8_t> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_number_integer()) fail("invalid type: " + std::string(item.type_name()) + ", expected u8");
    const bool fits = item.is_number_unsigned() ? item.get<std::uint64_t>() <= 255
                                                : item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255;
    if (!fits) fail("invalid value: integer `" + item.dump() + "`, expected u8");
    out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
  }
  return out;
}

nlohmann::json save_recorded_audio(bridge::BackendCalls& backend, const std::string& user_id,
                                   const std::vector<std::uint8_t>& audio) {
  auto command = backend.one_shot_command();
  if (!command) throw CommandError(command.error());
  command.value().args.push_back("save-recorded-audio");
  command.value().args.push_back(user_id);

  bridge::SpawnFailure failure;
  auto child = bridge::ChildProcess::spawn(command.value(), &failure);
  if (!child) throw CommandError("Failed to spawn backend: " + failure.message);
  std::string out, err;
  auto ended = bridge::finish_one_job(
      *child, std::string_view(reinterpret_cast<const char*>(audio.data()), audio.size()), "audio data", out, err,
      backend.one_shot_time_limit());
  if (!ended) throw CommandError(ended.error());
  const bridge::ExitStatus& status = ended.value();
  if (status.wait_error != 0)
    throw CommandError(std::string("Failed to execute backend: ") + std::strerror(status.wait_error));
  if (!status.success())
    throw CommandError(bridge::sanitize_backend_error(bridge::valid_utf8(err), "Save recorded audio"));
  const std::string text = bridge::valid_utf8(out);
  auto value = records::read_value_text(text);
  if (!value) throw CommandError(records::json_output_parse_failure(value.error(), text));
  return value.value();
}

}  // namespace wisps::commands::voice

// What every row command sends: the operation, its argument list, its secrets, its time-out and
// whether the bridge may repeat it. One line per command, so a row that is rewritten cannot
// quietly change what reaches the backend.

#include <gtest/gtest.h>

#include "commands/register_all.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using Strings = std::vector<std::string>;
constexpr auto yes = Repeatable::yes;
constexpr auto no = Repeatable::no;

struct NoopApp : AppHandle {
  void emit(std::string_view, const json&) override {}
};

struct Case {
  const char* command;
  json args;
  const char* operation;
  Strings sent;
  bridge::Secrets secrets;
  std::optional<milliseconds> timeout;
  Repeatable repeatable;
};

const json u = {{"userId", "u"}};
const json uw = {{"userId", "u"}, {"wispId", "w"}};
const json uwp = {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}};
const json up = {{"userId", "u"}, {"password", "p"}};
json with(json base, const json& more) {
  base.update(more);
  return base;
}

TEST(EveryRow, SendsItsOperationAsTheBackendExpectsIt) {
  const bridge::Secrets pw = {{"password", "p"}};
  const Case cases[] = {
      // accounts
      {"authenticate", {{"username", "alice"}, {"password", "p"}}, "authenticate", {"alice"}, pw, {}, yes},
      {"create_user_account", up, "create-user-account", {"u"}, pw, {}, no},
      {"delete_user_account", up, "delete-user-account", {"u"}, pw, {}, no},
      {"change_master_password", with(u, {{"oldPassword", "o"}, {"newPassword", "n"}}), "change-master-password", {"u"},
       {{"password", "o"}, {"old_password", "o"}, {"new_password", "n"}}, milliseconds(120000000), no},
      {"migrate_user_data", with(u, {{"oldDataDir", "/old"}}), "migrate-user-data", {"/old", "u"}, {}, {}, no},
      {"list_wisps", up, "list-wisps", {"u"}, pw, {}, yes},
      {"finalize_wisp_mint", with(up, {{"pendingId", "pi"}, {"mintTxid", "tx"}}), "finalize-wisp-mint",
       {"u", "--pending-id", "pi", "--mint-txid", "tx"}, pw, milliseconds(180000), no},
      {"update_wisp_config", uw, "update-wisp-config", {"u", "w", "", "", "", "", ""}, {}, {}, no},
      {"upload_avatar_to_ipfs", uwp, "upload-avatar-to-ipfs", {"u", "w"}, pw, {}, no},
      {"delete_wisp", uwp, "delete-wisp", {"u", "w"}, pw, {}, no},
      {"reset_wisp", uwp, "reset-wisp", {"u", "w"}, pw, milliseconds(30000), no},
      {"cleanup_incomplete_wisps", with(u, {{"masterPassword", "m"}}), "cleanup-incomplete-wisps", {"u"},
       {{"password", "m"}}, milliseconds(30000), no},
      {"list_pending_registrations", u, "list-pending-registrations", {"u"}, {}, {}, yes},
      // conversations
      {"send_message", with(uwp, {{"message", "hi"}}), "send-message", {"u", "w", "hi"}, pw, milliseconds(300000), no},
      {"check_sessions", uw, "check-sessions", {"u", "w"}, {}, {}, yes},
      {"anchor_session", uwp, "anchor-session", {"u", "w"}, pw, {}, no},
      {"discard_session", uwp, "discard-session", {"u", "w"}, pw, {}, no},
      {"delete_session_block", with(uwp, {{"blockNumber", 4}}), "delete-session-block", {"u", "w", "4"}, pw, {}, no},
      {"get_wisp_blocks", with(uwp, {{"offset", 20}}), "get-wisp-blocks", {"u", "w", "100", "20"}, pw, {}, yes},
      {"get_block_preferences", u, "get-block-preferences", {"u"}, {}, {}, yes},
      {"update_block_preferences", with(u, {{"autoSyncIpfsPeriodic", true}}), "update-block-preferences",
       {"u", "--auto-sync-ipfs-periodic", "true"}, {}, {}, no},
      {"recall_last_context", uwp, "recall-last-context", {"u", "w"}, pw, {}, yes},
      {"discard_last_block", uwp, "discard-last-block", {"u", "w"}, pw, {}, no},
      {"send_message_streaming", with(uwp, {{"message", "hi"}}), "send-message-streaming", {"u", "w", "hi"}, pw,
       milliseconds(300000), no},
      {"cancel_stream", uwp, "cancel-stream", {"u", "w", "0"}, pw, milliseconds(10000), no},
      {"cancel_stream", with(uwp, {{"spokenChars", nullptr}}), "cancel-stream", {"u", "w", "0"}, pw,
       milliseconds(10000), no},
      {"cancel_stream", with(uwp, {{"spokenChars", -5}}), "cancel-stream", {"u", "w", "-5"}, pw, milliseconds(10000),
       no},
      {"save_image", with(uw, {{"imageUrl", "https://x/y.png"}}), "save-image", {"u", "w", "https://x/y.png"}, {}, {},
       no},
      {"start_event_watcher_cmd", uwp, "watch-events", {"u", "w"}, pw, {}, no},
      {"stop_event_watcher_cmd", uw, "stop-watch-events", {"u", "w"}, {}, {}, no},
      {"get_context_preview", uwp, "get-context-preview", {"u", "--wisp-id", "w"}, pw, {}, yes},
      {"get_system_prompt_preview", uwp, "get-system-prompt-preview", {"u", "--wisp-id", "w"}, pw, {}, yes},
      {"get_debug_prompt", {{"wispId", "w"}}, "get-debug-prompt", {"w"}, {}, {}, yes},
      // voice
      {"generate_speech", with(uwp, {{"text", "hello"}}), "generate-speech", {"u", "w", "hello"}, pw,
       milliseconds(120000), no},
      {"preview_voice", with(u, {{"text", "t"}, {"voiceType", "preset"}, {"language", "en"}}), "preview-voice",
       {"u", "t", "preset", "--language", "en"}, {}, milliseconds(180000), no},
      {"preview_voice",
       with(u, {{"text", "t"}, {"voiceType", "clone"}, {"presetVoice", "V"}, {"cloneAudioText", "ct"},
                {"cloneAudioPath", "/a.wav"}, {"designPrompt", "dp"}, {"language", "zh"}}),
       "preview-voice",
       {"u", "t", "clone", "--language", "zh", "--design-prompt", "dp", "--clone-audio-path", "/a.wav",
        "--clone-audio-text", "ct", "--preset-voice", "V"},
       {}, milliseconds(180000), no},
      {"preview_voice", with(u, {{"text", ""}, {"voiceType", "design"}, {"designPrompt", nullptr}}), "preview-voice",
       {"u", "", "design"}, {}, milliseconds(180000), no},
      {"get_voice_settings", uwp, "get-voice-settings", {"u", "w"}, pw, {}, yes},
      {"update_voice_settings", uwp, "update-voice-settings", {"u", "w"}, pw, {}, no},
      {"update_voice_settings", with(uwp, {{"ttsEnabled", false}, {"voiceLibraryRef", "v1"}}), "update-voice-settings",
       {"u", "w", "--voice-library-ref", "v1", "--tts-enabled", "false"}, pw, {}, no},
      // models
      {"save_api_key", with(up, {{"provider", "openai"}, {"apiKey", "k"}}), "save-api-key", {"u", "openai"},
       {{"password", "p"}, {"api_key", "k"}}, {}, no},
      {"validate_api_key", with(u, {{"provider", "openai"}, {"apiKey", "k"}}), "validate-api-key", {"u", "openai"},
       {{"api_key", "k"}}, {}, yes},
      {"validate_api_key", with(up, {{"provider", "openai"}, {"apiKey", "k"}}), "validate-api-key", {"u", "openai"},
       {{"api_key", "k"}, {"password", "p"}}, {}, yes},
      {"delete_api_key", with(up, {{"provider", "openai"}}), "delete-api-key", {"u", "openai"}, pw, {}, no},
      {"get_configured_api_keys", up, "get-configured-api-keys", {"u"}, pw, {}, yes},
  };
  NoopApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    fakes::CommandTable table(register_all);  // its own limiter: throttles never meet
    table.run(c.command, c.args, json::object(), &app);
    ASSERT_EQ(table.backend.sent.size(), 1u);
    const auto& sent = table.backend.sent[0];
    EXPECT_EQ(sent.op.name, c.operation);
    EXPECT_EQ(sent.op.args, c.sent);
    EXPECT_EQ(sent.op.secrets, c.secrets);
    EXPECT_EQ(sent.op.timeout, c.timeout);
    EXPECT_EQ(sent.repeatable, c.repeatable);
    EXPECT_EQ(sent.app, &app);
    EXPECT_EQ(table.registry.find(c.command)->repeatable, c.repeatable);
  }
}

// The throttled rows, each under its own name; a refusal never reaches the backend.
TEST(EveryRow, ThrottledRowsRefuseASecondCallInsideTheirInterval) {
  const std::pair<const char*, json> cases[] = {
      {"send_message", with(uwp, {{"message", "hi"}})},
      {"analyze_image", with(uwp, {{"imageBase64", "aGk="}, {"userMessage", "what?"}})},
      {"generate_speech", with(uwp, {{"text", "hello"}})},
      {"anchor_session", uwp},
      {"save_api_key", with(up, {{"provider", "openai"}, {"apiKey", "k"}})},
  };
  for (const auto& [command, args] : cases) {
    SCOPED_TRACE(command);
    fakes::CommandTable table(register_all);
    table.run(command, args);
    ASSERT_NE(table.last(), nullptr);
    const Answer again = table.run(command, args);
    EXPECT_EQ(again.error.rfind("Please wait ", 0), 0u) << again.error;
    EXPECT_EQ(table.last(), nullptr);
  }
}

}  // namespace
}  // namespace wisps::commands

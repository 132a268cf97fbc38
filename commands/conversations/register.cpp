#include "commands/conversations/conversations.hpp"

#include "commands/roles.hpp"
#include "records/conversation.hpp"

namespace wisps::commands::conversations {

void register_commands(Registry& registry) {
  registry.add(Row("send_message", user_id, wisp_id, Text("message"), password)
                   .throttle()
                   .call("send-message")
                   .timeout(std::chrono::seconds(300))
                   .answer(as<records::ChatResponse>()));

  // Streamed: the reply's tokens and speech reach the page as events while the request is pending.
  // Both chat commands share one interval.
  registry.add(Row("send_message_streaming", user_id, wisp_id, Text("message"), password)
                   .throttle_as("send_message")
                   .call("send-message-streaming")
                   .timeout(std::chrono::seconds(300))
                   .answer(as<records::ChatResponse>()));

  // Travels beside a pending streamed turn; the backend stops it at what the user had heard.
  registry.add(Row("cancel_stream", user_id, wisp_id, password, Opt<std::int64_t>("spokenChars").otherwise(0))
                   .call("cancel-stream")
                   .timeout(std::chrono::seconds(10)));

  // The image text travels as a private temporary file, removed when the call ends.
  registry.add(Row("analyze_image", user_id, wisp_id, Text("imageBase64").temp_file("image"), Text("userMessage"),
                   password)
                   .throttle()
                   .call("analyze-image")
                   .answer(as<records::AnalyzeImageResponse>()));

  registry.add(Row("save_image", user_id, wisp_id, Text("imageUrl")).call("save-image").answer(as<records::SaveImageResponse>()));

  // The watch reports through "chain-state-event" for as long as it runs, also after this answer.
  registry.add(Row("start_event_watcher_cmd", user_id, wisp_id, password).call("watch-events"));
  registry.add(Row("stop_event_watcher_cmd", user_id, wisp_id).call("stop-watch-events"));
  registry.add(Row("get_context_preview", user_id, wisp_id.flag("--wisp-id"), password)
                   .call("get-context-preview")
                   .repeatable());
  registry.add(Row("get_system_prompt_preview", user_id, wisp_id.flag("--wisp-id"), password)
                   .call("get-system-prompt-preview")
                   .repeatable());
  registry.add(Row("get_debug_prompt", wisp_id).call("get-debug-prompt").repeatable());

  registry.add(Row("check_sessions", user_id, wisp_id).call("check-sessions").repeatable());

  // Limited per wisp, so the exit dialog can anchor every wisp at once; the same wisp still waits.
  registry.add(Row("anchor_session", user_id, wisp_id, password)
                   .throttle_per(wisp_id)
                   .call("anchor-session")
                   .outcome([](RowCall& c, Result<nlohmann::json> reply) -> Output {
                     if (!reply) throw CommandError(reply.error());
                     nlohmann::json value = std::move(reply).value();
                     const auto success = value.is_object() ? value.find("success") : value.end();
                     if (c.call().app() && value.is_object() && success != value.end() && success->is_boolean() &&
                         success->get<bool>())
                       c.call().app()->emit("anchor-complete", {{"wisp_id", c.args().text("wispId")}});
                     return value;
                   }));

  registry.add(Row("discard_session", user_id, wisp_id, password).call("discard-session"));

  registry.add(Row("delete_session_block", user_id, wisp_id, Param<std::int32_t>("blockNumber"),
                   Opt<std::int64_t>("timestamp"), password)
                   .call("delete-session-block"));

  registry.add(Row("get_wisp_blocks", user_id, wisp_id, password, Opt<std::int32_t>("limit").otherwise(100),
                   Opt<std::int32_t>("offset").otherwise(0))
                   .call("get-wisp-blocks")
                   .repeatable());

  registry.add(Row("get_block_preferences", user_id)
                   .call("get-block-preferences")
                   .answer(as<records::BlockPreferencesResponse>())
                   .repeatable());

  registry.add(Row("update_block_preferences", user_id,
                   Opt<bool>("individualAutoAnchor").flag("--individual-auto-anchor"),
                   Opt<std::int32_t>("individualAnchorThreshold").flag("--individual-anchor-threshold"),
                   Opt<bool>("groupAutoAnchor").flag("--group-auto-anchor"),
                   Opt<std::int32_t>("groupAnchorThreshold").flag("--group-anchor-threshold"),
                   Opt<bool>("autoSyncIpfsOnAnchor").flag("--auto-sync-ipfs-on-anchor"),
                   Opt<bool>("autoSyncIpfsPeriodic").flag("--auto-sync-ipfs-periodic"),
                   Opt<std::int32_t>("autoSyncIpfsInterval").flag("--auto-sync-ipfs-interval"))
                   .call("update-block-preferences")
                   .answer(as<records::BlockPreferencesResponse>()));

  registry.add(Row("recall_last_context", user_id, wisp_id, password).call("recall-last-context").repeatable());

  registry.add(Row("discard_last_block", user_id, wisp_id, password).call("discard-last-block"));

  // Conversations of several wisps: the backend holds each one from its start to its end. A turn
  // changes the conversation, so none of these is sent again once delivered (a second send would
  // write a second turn); the conversation and participant identifiers are the backend's to check.
  registry.add(Row("start_multi_wisp_conversation", user_id, Text("wispIdsStr"), Text("initialPrompt"),
                   Text("conversationMode"), password)
                   .call("start-multi-wisp-conversation"));
  registry.add(Row("continue_multi_wisp_conversation", user_id, Text("conversationId"),
                   Opt<bool>("skipTools").otherwise(false), Opt<std::string>("participantIds"), password)
                   .call("continue-multi-wisp-conversation"));
  registry.add(Row("inject_multi_wisp_user_message", user_id, Text("conversationId"), Text("message"), password)
                   .call("inject-multi-wisp-user-message"));
  registry.add(Row("run_background_turns", user_id, Text("conversationId"), Text("excludeWispIds"), password)
                   .call("run-background-turns"));
  registry.add(Row("lock_in_multi_wisp_response", user_id, Text("conversationId"), Param<std::int64_t>("timestamp"),
                   Opt<std::string>("participantIds").flag("--participant-ids"), password)
                   .call("lock-in-multi-wisp-response"));
  registry.add(Row("end_multi_wisp_conversation", user_id, Text("conversationId"), Param<bool>("anchor"), password)
                   .call("end-multi-wisp-conversation"));
  registry.add(Row("get_next_speaker", user_id, Text("conversationId"), password).call("get-next-speaker").repeatable());
}

}  // namespace wisps::commands::conversations

#include "commands/conversations/conversations.hpp"

#include "commands/row.hpp"
#include "records/conversation.hpp"

namespace wisps::commands::conversations {

namespace {

// The two identifiers every session command checks, in this order.
Row wisp_row(std::string name, std::vector<Param> params) {
  return Row(std::move(name), std::move(params)).check_id("userId", "user_id").check_id("wispId", "wisp_id");
}

Row anchor_row() {
  // Limited per wisp, so the exit dialog can anchor every wisp at once; the same wisp still waits.
  return wisp_row("anchor_session", {text("userId"), text("wispId"), text("password")})
      .throttle("anchor_session", "wispId")
      .call("anchor-session", {arg("userId"), arg("wispId")}, {secret("password", "password")});
}

}  // namespace

void register_commands(Registry& registry) {
  registry.add(make_command(wisp_row("send_message", {text("userId"), text("wispId"), text("message"), text("password")})
                                .throttle("send_message")
                                .call("send-message", {arg("userId"), arg("wispId"), arg("message")},
                                      {secret("password", "password")})
                                .timeout(std::chrono::seconds(300))
                                .answer(as<records::ChatResponse>())));

  registry.add(make_command(wisp_row("check_sessions", {text("userId"), text("wispId")})
                                .call("check-sessions", {arg("userId"), arg("wispId")})
                                .repeatable()));

  registry.add({"anchor_session", Mode::async, Repeatable::no, [row = anchor_row()](const Call& call) -> Output {
                  const Prepared p = prepare(row, call);
                  const std::string wisp_id = p.args.text("wispId");
                  nlohmann::json value = execute(p.operation, p.app, row.repeat);
                  const auto success = value.is_object() ? value.find("success") : value.end();
                  if (call.app() && value.is_object() && success != value.end() && success->is_boolean() &&
                      success->get<bool>())
                    call.app()->emit("anchor-complete", {{"wisp_id", wisp_id}});
                  return value;
                }});

  registry.add(make_command(wisp_row("discard_session", {text("userId"), text("wispId"), text("password")})
                                .call("discard-session", {arg("userId"), arg("wispId")}, {secret("password", "password")})));

  registry.add(make_command(wisp_row("delete_session_block", {text("userId"), text("wispId"), i32("blockNumber"),
                                                              opt_i64("timestamp"), text("password")})
                                .call("delete-session-block",
                                      {arg("userId"), arg("wispId"), arg("blockNumber"), arg("timestamp")},
                                      {secret("password", "password")})));

  registry.add(make_command(wisp_row("get_wisp_blocks", {text("userId"), text("wispId"), text("password"),
                                                         opt_i32("limit"), opt_i32("offset")})
                                .call("get-wisp-blocks", {arg("userId"), arg("wispId")}, {secret("password", "password")})
                                .tail([](const Args& args, std::vector<std::string>& out) {
                                  out.push_back(args.find("limit") ? args.text("limit") : "100");
                                  out.push_back(args.find("offset") ? args.text("offset") : "0");
                                })
                                .repeatable()));

  registry.add(make_command(Row("get_block_preferences", {text("userId")})
                                .check_id("userId", "user_id")
                                .call("get-block-preferences", {arg("userId")})
                                .answer(as<records::BlockPreferencesResponse>())
                                .repeatable()));

  registry.add(make_command(
      Row("update_block_preferences",
          {text("userId"), opt_boolean("individualAutoAnchor"), opt_i32("individualAnchorThreshold"),
           opt_boolean("groupAutoAnchor"), opt_i32("groupAnchorThreshold"), opt_boolean("autoSyncIpfsOnAnchor"),
           opt_boolean("autoSyncIpfsPeriodic"), opt_i32("autoSyncIpfsInterval")})
          .check_id("userId", "user_id")
          .call("update-block-preferences",
                {arg("userId"), flag("--individual-auto-anchor", "individualAutoAnchor"),
                 flag("--individual-anchor-threshold", "individualAnchorThreshold"),
                 flag("--group-auto-anchor", "groupAutoAnchor"), flag("--group-anchor-threshold", "groupAnchorThreshold"),
                 flag("--auto-sync-ipfs-on-anchor", "autoSyncIpfsOnAnchor"),
                 flag("--auto-sync-ipfs-periodic", "autoSyncIpfsPeriodic"),
                 flag("--auto-sync-ipfs-interval", "autoSyncIpfsInterval")})
          .answer(as<records::BlockPreferencesResponse>())));

  registry.add(make_command(wisp_row("recall_last_context", {text("userId"), text("wispId"), text("password")})
                                .call("recall-last-context", {arg("userId"), arg("wispId")}, {secret("password", "password")})
                                .repeatable()));

  registry.add(make_command(wisp_row("discard_last_block", {text("userId"), text("wispId"), text("password")})
                                .call("discard-last-block", {arg("userId"), arg("wispId")}, {secret("password", "password")})));
}

}  // namespace wisps::commands::conversations

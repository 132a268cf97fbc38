#include <gtest/gtest.h>

#include "commands/conversations/conversations.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;
using Args = std::vector<std::string>;

struct RecordingApp : AppHandle {
  std::vector<std::pair<std::string, json>> events;
  void emit(std::string_view event, const json& payload) override { events.emplace_back(event, payload); }
};

class SessionCommands : public ::testing::Test {
 protected:
  Answer run(const std::string& name, json args, json answer = json::object()) {
    const Answer a = table_.run(name, std::move(args), answer, &app_);
    sent_ = table_.last() ? std::optional(*table_.last()) : std::nullopt;
    return a;
  }

  fakes::CommandTable table_{conversations::register_commands};
  RecordingApp app_;
  std::optional<bridge::Operation> sent_;
};

TEST_F(SessionCommands, ArgumentLists) {
  const json wisp = {{"userId", "u"}, {"wispId", "w"}, {"password", "p"}};
  struct Case {
    const char* command;
    json extra;
    Args sent;
  } cases[] = {
      {"get_wisp_blocks", json::object(), {"u", "w", "100", "0"}},
      {"get_wisp_blocks", {{"limit", 50}}, {"u", "w", "50", "0"}},
      {"delete_session_block", {{"blockNumber", -3}}, {"u", "w", "-3"}},
      {"delete_session_block", {{"blockNumber", -3}, {"timestamp", -1700000000000LL}}, {"u", "w", "-3", "-1700000000000"}},
      {"update_block_preferences", {{"autoSyncIpfsInterval", 30}}, {"u", "w", "--auto-sync-ipfs-interval", "30"}},
      {"update_block_preferences",
       {{"groupAutoAnchor", false}, {"individualAnchorThreshold", 12}},
       {"u", "w", "--individual-anchor-threshold", "12", "--group-auto-anchor", "false"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.extra.dump());
    json args = wisp;
    args.update(c.extra);
    run(c.command, args,
        json{{"individual_auto_anchor", true}, {"individual_anchor_threshold", 10}, {"group_auto_anchor", true},
             {"group_anchor_threshold", 20}, {"auto_sync_ipfs_on_anchor", false}, {"auto_sync_ipfs_periodic", false},
             {"auto_sync_ipfs_interval", 60}});
    ASSERT_TRUE(sent_);
    Args expected = c.sent;
    if (std::string(c.command) == "update_block_preferences") expected.erase(expected.begin() + 1);  // no wisp id
    EXPECT_EQ(sent_->args, expected);
  }
  run("update_block_preferences", {{"userId", "u"}});
  EXPECT_EQ(sent_->args, Args{"u"});
  EXPECT_TRUE(sent_->secrets.empty());
}

TEST_F(SessionCommands, AnchorAnnouncesOnlyASuccessAndPassesTheAnswerOn) {
  struct Case {
    const char* wisp;
    json answer;
    bool announced;
  } cases[] = {
      {"w1", {{"success", true}, {"blocks", 3}}, true},
      {"w2", {{"success", false}, {"error", "nothing to anchor"}}, false},
      {"w3", {{"blocks", 3}}, false},
      {"w4", {{"success", "true"}}, false},
  };
  for (const auto& c : cases) {
    app_.events.clear();
    const Answer a = run("anchor_session", {{"userId", "u"}, {"wispId", c.wisp}, {"password", "p"}}, c.answer);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(json::parse(a.json), c.answer);
    ASSERT_EQ(app_.events.size(), c.announced ? 1u : 0u) << c.wisp;
    if (c.announced) {
      EXPECT_EQ(app_.events[0].first, "anchor-complete");
      EXPECT_EQ(app_.events[0].second, (json{{"wisp_id", c.wisp}}));
    }
  }
  // The same wisp again inside 2 s waits; the other wisps above did not hold it up.
  const Answer again = run("anchor_session", {{"userId", "u"}, {"wispId", "w1"}, {"password", "p"}});
  EXPECT_EQ(again.error.rfind("Please wait ", 0), 0u);
  EXPECT_FALSE(sent_);
}

TEST_F(SessionCommands, EmptyIdentifiersNeverReachTheBackend) {
  for (const char* command : {"check_sessions", "anchor_session", "discard_session", "get_wisp_blocks",
                              "recall_last_context", "discard_last_block"}) {
    const Answer a = run(command, {{"userId", "u"}, {"wispId", ""}, {"password", "p"}});
    EXPECT_EQ(a.error, "wisp_id cannot be empty") << command;
    EXPECT_FALSE(sent_) << command;
  }
}

}  // namespace
}  // namespace wisps::commands

#include "commands/row.hpp"

#include <gtest/gtest.h>

#include "records/account.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;

// Records what reaches the backend and answers with a fixed value or error.
struct FakeBackend {
  std::vector<bridge::Operation> seen;
  std::vector<bridge::Repeatable> repeatable;
  std::vector<AppHandle*> apps;
  Result<json> answer = json::object();

  ScopedBackend install() {
    return ScopedBackend([this](const bridge::Operation& op, AppHandle* app, bridge::Repeatable r) -> Result<json> {
      seen.push_back(op);
      apps.push_back(app);
      repeatable.push_back(r);
      return answer;
    });
  }
};

struct NoopApp : AppHandle {
  void emit(std::string_view, const json&) override {}
};

Answer run(const Command& c, json args, AppHandle* app = nullptr) {
  return run_command(c, Call(c.name, std::move(args), "main", app));
}

TEST(Row, BuildsTheOperationFromTheArgumentsInOrder) {
  FakeBackend backend;
  auto guard = backend.install();
  NoopApp app;
  const Command c = make_command(Row("update_thing", {text("userId"), text("password"), opt_text("model"),
                                                      opt_text("variant"), boolean("enabled"), i32("count"),
                                                      any_json("tags")})
                                     .check_id("userId", "user_id")
                                     .call("update-thing",
                                           {arg("userId"), flag("--model", "model"), arg("variant"), literal("x"),
                                            arg("enabled"), arg("count"), arg("tags")},
                                           {secret("password", "password")})
                                     .timeout(std::chrono::seconds(120)));
  const Answer a = run(c,
                       {{"userId", "alice"}, {"password", "s3cret"}, {"model", "m1"}, {"variant", nullptr},
                        {"enabled", false}, {"count", -3}, {"tags", json::array({"a", "b"})}},
                       &app);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(backend.seen.size(), 1u);
  const auto& op = backend.seen[0];
  EXPECT_EQ(op.name, "update-thing");
  EXPECT_EQ(op.args, (std::vector<std::string>{"alice", "--model", "m1", "x", "false", "-3", R"(["a","b"])"}));
  EXPECT_EQ(op.secrets, (bridge::Secrets{{"password", "s3cret"}}));
  EXPECT_EQ(op.timeout, std::chrono::milliseconds(120000));
  EXPECT_EQ(backend.apps[0], &app);
  EXPECT_EQ(backend.repeatable[0], bridge::Repeatable::no);
}

TEST(Row, RefusesBeforeTheBackendIsCalled) {
  FakeBackend backend;
  auto guard = backend.install();
  const Command c = make_command(Row("list_things", {text("userId"), text("wispId")})
                                     .check_id("userId", "user_id")
                                     .check_id("wispId", "wisp_id")
                                     .call("list-things", {arg("userId"), arg("wispId")})
                                     .repeatable());
  const std::pair<json, std::string> cases[] = {
      {json::object(), "invalid args `userId` for command `list_things`: command list_things missing required key userId"},
      {{{"userId", "u"}}, "invalid args `wispId` for command `list_things`: command list_things missing required key wispId"},
      {{{"userId", "../etc"}, {"wispId", "w"}}, "user_id contains invalid characters (path traversal attempt)"},
      {{{"userId", "u"}, {"wispId", ""}}, "wisp_id cannot be empty"},
  };
  for (const auto& [args, error] : cases) {
    const Answer a = run(c, args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, error) << args.dump();
  }
  EXPECT_TRUE(backend.seen.empty());
  EXPECT_EQ(c.repeatable, bridge::Repeatable::yes);
}

TEST(Row, AnswersAreReadAsTheirRecordOrPassedThrough) {
  FakeBackend backend;
  auto guard = backend.install();
  const Command record = make_command(
      Row("authenticate", {text("username")}).call("authenticate", {arg("username")}).answer(as<records::AuthResponse>()));
  const Command raw = make_command(Row("raw", {}).call("raw-op", {}));

  backend.answer = json{{"error", nullptr}, {"data_dir", "/d"}, {"user_id", "alice"}, {"success", true}, {"extra", 1}};
  Answer a = run(record, {{"username", "alice"}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"success":true,"user_id":"alice","data_dir":"/d","error":null})");

  backend.answer = json{{"user_id", "alice"}};
  a = run(record, {{"username", "alice"}});
  EXPECT_EQ(a.error, "Failed to parse authenticate response: missing field `success`");

  backend.answer = json{{"b", 2.0}, {"a", 1}};
  a = run(raw, json::object());
  EXPECT_EQ(a.json, R"({"a":1,"b":2.0})");

  backend.answer = Error{"Invalid password"};
  a = run(raw, json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Invalid password");
}

TEST(Row, ThrottlesPerTargetWhenTheRowNamesOne) {
  FakeBackend backend;
  auto guard = backend.install();
  const Command c = make_command(Row("save_api_key", {text("provider"), text("apiKey")})
                                     .throttle("save_api_key", "provider")
                                     .call("save-api-key", {arg("provider")}, {secret("api_key", "apiKey")}));
  EXPECT_TRUE(run(c, {{"provider", "row-test-openai"}, {"apiKey", "k"}}).ok);
  EXPECT_TRUE(run(c, {{"provider", "row-test-anthropic"}, {"apiKey", "k"}}).ok);
  const Answer again = run(c, {{"provider", "row-test-openai"}, {"apiKey", "k"}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error.rfind("Please wait ", 0), 0u) << again.error;
  EXPECT_EQ(backend.seen.size(), 2u);
}

}  // namespace
}  // namespace wisps::commands

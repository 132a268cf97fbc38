#include "commands/row.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "commands/roles.hpp"
#include "records/account.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

using nlohmann::json;
using Strings = std::vector<std::string>;

struct NoopApp : AppHandle {
  void emit(std::string_view, const json&) override {}
};

// A backend that holds each request until the test finishes it.
struct HeldBackend : fakes::FakeBackend {
  std::vector<std::pair<bridge::Operation, Finished>> held;
  void sidecar_execute_with_retry_async(const bridge::Operation& op, AppHandle*, bridge::Repeatable,
                                        Finished done) override {
    held.emplace_back(op, std::move(done));
  }
};

// A row's command started the dispatcher's way against a HeldBackend, its answers collected.
struct HeldRow {
  explicit HeldRow(const Command& c) : command(c) {}
  void start(json args) {
    start_later(command, Call(command.name, std::move(args), "main", {nullptr, &backend, &limiter}),
                [this](Answer a) { answers.push_back(std::move(a)); });
  }

  const Command& command;
  HeldBackend backend;
  bridge::RateLimiter limiter;
  std::vector<Answer> answers;
};

// One command made from a row, with its own fake backend and limiter.
struct RowFixture {
  explicit RowFixture(const Row& row) : command(row) {}
  Answer run(json args, AppHandle* app = nullptr) {
    return run_command(command, Call(command.name, std::move(args), "main", {app, &backend, &limiter}));
  }
  const bridge::Operation& sent() const { return backend.sent.back().op; }

  Command command;
  fakes::FakeBackend backend;
  bridge::RateLimiter limiter;
};

TEST(Row, BuildsTheOperationFromTheArgumentsInOrder) {
  NoopApp app;
  RowFixture row(Row("update_thing", user_id, password, Opt<std::string>("model").flag("--model"),
                     Opt<std::string>("variant"), fixed("x"), Param<bool>("enabled"), Param<std::int32_t>("count"),
                     Param<json>("tags"))
                     .call("update-thing")
                     .timeout(std::chrono::seconds(120)));
  const Answer a = row.run({{"userId", "alice"}, {"password", "s3cret"}, {"model", "m1"}, {"variant", nullptr},
                            {"enabled", false}, {"count", -3}, {"tags", json::array({"a", "b"})}},
                           &app);
  ASSERT_TRUE(a.ok) << a.error;
  ASSERT_EQ(row.backend.sent.size(), 1u);
  const auto& op = row.sent();
  EXPECT_EQ(op.name, "update-thing");
  EXPECT_EQ(op.args, (Strings{"alice", "--model", "m1", "x", "false", "-3", R"(["a","b"])"}));
  EXPECT_EQ(op.secrets, (bridge::Secrets{{"password", "s3cret"}}));
  EXPECT_EQ(op.timeout, std::chrono::milliseconds(120000));
  EXPECT_EQ(row.backend.sent[0].app, &app);
  EXPECT_EQ(row.backend.sent[0].repeatable, bridge::Repeatable::no);
}

TEST(Row, PlacesOfAParameter) {
  struct Case {
    const char* label;
    ParamSpec param;
    json args;
    Strings sent;
    bridge::Secrets secrets;
  } cases[] = {
      {"in place, absent", Opt<std::string>("m").in_place(), json::object(), {"u", ""}, {}},
      {"in place, given", Opt<bool>("m").in_place(), {{"m", true}}, {"u", "true"}, {}},
      {"flag, absent", Opt<std::int64_t>("m").flag("--m"), json::object(), {"u"}, {}},
      {"default for an absent one", Opt<std::int32_t>("m").otherwise(100), json::object(), {"u", "100"}, {}},
      {"default not taken when given", Opt<std::int32_t>("m").otherwise(100), {{"m", 7}}, {"u", "7"}, {}},
      {"empty counts as absent", Opt<std::string>("m").flag("--m").omit_empty(), {{"m", ""}}, {"u"}, {}},
      {"empty kept otherwise", Opt<std::string>("m").flag("--m"), {{"m", ""}}, {"u", "--m", ""}, {}},
      {"secret under two names", Text("m").secret("a").secret("b"), {{"m", "s"}}, {"u"}, {{"a", "s"}, {"b", "s"}}},
      {"optional password absent", password.optional(), json::object(), {"u"}, {}},
      {"optional password given", password.optional(), {{"password", "p"}}, {"u"}, {{"password", "p"}}},
      {"read only", Text("m").read_only(), {{"m", "x"}}, {"u"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RowFixture row(Row("thing", user_id, c.param).call("thing"));
    json args = c.args;
    args["userId"] = "u";
    const Answer a = row.run(args);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(row.sent().args, c.sent);
    EXPECT_EQ(row.sent().secrets, c.secrets);
  }
}

TEST(Row, AnOrderOverridesTheOrderOfDeclaration) {
  RowFixture row(Row("swap", user_id, wisp_id, Text("name").flag("--name"), password)
                     .call("swap")
                     .order({"wispId", "name", "userId"}));
  ASSERT_TRUE(row.run({{"userId", "u"}, {"wispId", "w"}, {"name", "n"}, {"password", "p"}}).ok);
  EXPECT_EQ(row.sent().args, (Strings{"w", "--name", "n", "u"}));
}

TEST(Row, ARowThatContradictsItselfIsRefusedAtRegistration) {
  const std::pair<const char*, Row> cases[] = {
      {"order misses a positional", Row("x", user_id, wisp_id).order({"userId"})},
      {"order names a secret", Row("x", user_id, password).order({"userId", "password"})},
      {"order names no parameter", Row("x", user_id).order({"userId", "wispId"})},
      {"order with a fixed text", Row("x", fixed("all"), user_id).order({"userId"})},
      {"two parameters, one key", Row("x", user_id, Text("userId"))},
      {"throttle target not a parameter", Row("x", user_id).throttle_per(wisp_id)},
      {"a body with an outcome", Row("x").body([](RowCall&) -> Output { return 1; }).outcome([](RowCall&, Result<json>) -> Output { return 1; })},
      {"a body with a guard", Row("x").body([](RowCall&) -> Output { return 1; }).guard([](const Call&) {})},
  };
  for (const auto& [label, row] : cases) EXPECT_THROW(static_cast<Command>(row), std::logic_error) << label;
}

TEST(Row, RefusesBeforeTheBackendIsCalled) {
  RowFixture row(Row("list_things", user_id, wisp_id).call("list-things").repeatable());
  const std::pair<json, std::string> cases[] = {
      {json::object(), "invalid args `userId` for command `list_things`: command list_things missing required key userId"},
      {{{"userId", "u"}}, "invalid args `wispId` for command `list_things`: command list_things missing required key wispId"},
      {{{"userId", "../etc"}, {"wispId", "w"}}, "user_id contains invalid characters (path traversal attempt)"},
      {{{"userId", "u"}, {"wispId", ""}}, "wisp_id cannot be empty"},
      // Every argument is read before any check: the bad type wins over the bad identifier.
      {{{"userId", ".."}, {"wispId", 5}},
       "invalid args `wispId` for command `list_things`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& [args, error] : cases) {
    const Answer a = row.run(args);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, error) << args.dump();
  }
  EXPECT_TRUE(row.backend.sent.empty());
  EXPECT_EQ(row.command.repeatable, bridge::Repeatable::yes);
}

// A transform (a file copied where the backend may read it) must not run for a call that a check
// or the throttle refuses, and what it returns is what the backend gets.
TEST(Row, TransformsRunAfterEveryCheckAndTheThrottleAndTheirValueIsSent) {
  std::vector<std::string> ran;
  const Hook copy = [&ran](json value, const Call&) {
    ran.push_back(value.get<std::string>());
    return json("/private/" + value.get<std::string>());
  };
  // Named for an action with an interval, so the second call is throttled.
  RowFixture row(Row("send_message", Text("path").transform(copy), user_id, Text("key").secret("key").transform(copy))
                     .throttle()
                     .call("send-message"));
  const Answer a = row.run({{"path", "a.png"}, {"userId", "u"}, {"key", "k"}});
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(ran, (Strings{"a.png", "k"}));
  EXPECT_EQ(row.sent().args, (Strings{"/private/a.png", "u"}));
  EXPECT_EQ(row.sent().secrets, (bridge::Secrets{{"key", "/private/k"}}));

  EXPECT_EQ(row.run({{"path", "b.png"}, {"userId", "u"}, {"key", "k"}}).error.rfind("Please wait ", 0), 0u);
  EXPECT_EQ(ran.size(), 2u) << "a throttled call copies nothing";

  ran.clear();
  RowFixture checked(Row("save_file", Text("path").transform(copy), user_id).call("save-file"));
  EXPECT_EQ(checked.run({{"path", "a.png"}, {"userId", "../x"}}).error,
            "user_id contains invalid characters (path traversal attempt)");
  EXPECT_TRUE(ran.empty()) << "a check of a later parameter still runs before the first transform";
  EXPECT_TRUE(checked.backend.sent.empty());
}

TEST(Row, AnswersAreReadAsTheirRecordOrPassedThrough) {
  RowFixture record(Row("authenticate", Text("username")).call("authenticate").answer(as<records::AuthResponse>()));
  RowFixture raw(Row("raw").call("raw-op"));

  record.backend.answer = json{{"error", nullptr}, {"data_dir", "/d"}, {"user_id", "alice"}, {"success", true}, {"extra", 1}};
  Answer a = record.run({{"username", "alice"}});
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"success":true,"user_id":"alice","data_dir":"/d","error":null})");

  record.backend.answer = json{{"user_id", "alice"}};
  a = record.run({{"username", "alice"}});
  EXPECT_EQ(a.error, "Failed to parse authenticate response: missing field `success`");

  raw.backend.answer = json{{"b", 2.0}, {"a", 1}};
  a = raw.run(json::object());
  EXPECT_EQ(a.json, R"({"a":1,"b":2.0})");

  raw.backend.answer = Error{"Invalid password"};
  a = raw.run(json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Invalid password");
}

TEST(Row, ThrottlesPerTargetWhenTheRowNamesOne) {
  const Text provider("provider");
  RowFixture row(Row("save_api_key", provider, Text("apiKey").secret("api_key")).throttle_per(provider).call("save-api-key"));
  EXPECT_TRUE(row.run({{"provider", "openai"}, {"apiKey", "k"}}).ok);
  EXPECT_TRUE(row.run({{"provider", "anthropic"}, {"apiKey", "k"}}).ok);
  const Answer again = row.run({{"provider", "openai"}, {"apiKey", "k"}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.error.rfind("Please wait ", 0), 0u) << again.error;
  EXPECT_EQ(row.backend.sent.size(), 2u);
}

// A hand-written body takes the command's name and repeat flag from its row, and prepares only
// when it asks to, so it may refuse before any argument is read.
TEST(Row, ABodyWrittenByHandSharesTheRowsNameAndRepeatFlag) {
  NoopApp app;
  RowFixture row(Row("lookup", user_id)
                     .call("look-up")
                     .repeatable()
                     .without_app_handle()
                     .body([](RowCall& c) -> Output {
                       if (c.call().args().contains("refuse")) throw CommandError("refused first");
                       return c.args().text("userId") + ":" + c.send().dump();
                     }));
  EXPECT_EQ(row.command.name, "lookup");
  EXPECT_EQ(row.command.repeatable, bridge::Repeatable::yes);
  EXPECT_EQ(row.run({{"refuse", true}}).error, "refused first");  // no userId, yet no argument error

  row.backend.answer = json{{"n", 1}};
  const Answer a = row.run({{"userId", "u"}}, &app);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.json, R"("u:{\"n\":1}")");
  EXPECT_EQ(row.backend.sent[0].repeatable, bridge::Repeatable::yes);
  EXPECT_EQ(row.backend.sent[0].app, nullptr);  // without the handle: no restart, straight to a one-shot run
}

// The dispatcher's way: the row is prepared and sent, and answers only when the backend's reply
// arrives (here: when the test releases it), from that thread; nobody waits in between. Its
// scratch file lives until the answer has been read.
TEST(Row, AnswersLaterWhenTheBackendReplies) {
  const Command command = Row("save_note", user_id, Text("text").temp_file("note"))
                              .call("save-note")
                              .answer(as<records::AuthResponse>("note"));
  ASSERT_TRUE(command.later);
  HeldRow row(command);
  auto& backend = row.backend;
  auto& answers = row.answers;
  const auto start = [&row](json args) { row.start(std::move(args)); };

  start({{"userId", "../x"}, {"text", "t"}});
  ASSERT_EQ(answers.size(), 1u) << "a refusal answers at once";
  EXPECT_EQ(answers[0].error, "user_id contains invalid characters (path traversal attempt)");
  EXPECT_TRUE(backend.held.empty());

  const std::pair<Result<json>, Answer> cases[] = {
      {json{{"success", true}, {"user_id", "u"}, {"data_dir", "/d"}, {"error", nullptr}},
       {true, R"({"success":true,"user_id":"u","data_dir":"/d","error":null})", ""}},
      {json{{"user_id", "u"}}, {false, "", "Failed to parse note response: missing field `success`"}},
      {Error{"Invalid password"}, {false, "", "Invalid password"}},
  };
  for (const auto& [reply, expected] : cases) {
    answers.clear();
    backend.held.clear();
    start({{"userId", "u"}, {"text", "hello"}});
    ASSERT_EQ(backend.held.size(), 1u);
    EXPECT_TRUE(answers.empty()) << "answered before the backend replied";
    const std::string file = backend.held[0].first.args.at(1);
    EXPECT_TRUE(std::filesystem::exists(file));
    auto done = std::move(backend.held[0].second);
    backend.held.clear();
    done(reply);
    done = nullptr;  // the bridge lets go of a finished request
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, expected.ok);
    EXPECT_EQ(answers[0].json, expected.json);
    EXPECT_EQ(answers[0].error, expected.error);
    EXPECT_FALSE(std::filesystem::exists(file)) << "the scratch file outlived the call";
  }
}

// A row that acts on the outcome still answers where the reply arrives, without a worker: its
// guard refuses before any argument is read, and its outcome sees failures as well as values.
TEST(Row, AGuardRefusesFirstAndTheOutcomeReadsEveryReplyWhereItArrives) {
  bool refuse = false;
  const Command command = Row("lookup", user_id)
                              .call("look-up")
                              .guard([&refuse](const Call&) {
                                if (refuse) throw CommandError("refused first");
                              })
                              .outcome([](RowCall& c, Result<json> reply) -> Output {
                                if (!reply) return "failed for " + c.args().text("userId") + ": " + reply.error();
                                return reply.value().at("n");
                              });
  ASSERT_TRUE(command.later);
  EXPECT_TRUE(command.later_on_main);
  HeldRow row(command);
  auto& backend = row.backend;
  auto& answers = row.answers;
  const auto start = [&row](json args) { row.start(std::move(args)); };

  refuse = true;
  start(json::object());  // no userId, yet no argument error
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error, "refused first");
  EXPECT_TRUE(backend.held.empty());

  refuse = false;
  const std::pair<Result<json>, Answer> cases[] = {
      {json{{"n", 7}}, {true, "7", ""}},
      {Error{"Sidecar not ready"}, {true, R"("failed for u: Sidecar not ready")", ""}},
      {json{{"m", 7}}, {false, "", "[json.exception.out_of_range.403] key 'n' not found"}},
  };
  for (const auto& [reply, expected] : cases) {
    answers.clear();
    backend.held.clear();
    start({{"userId", "u"}});
    ASSERT_EQ(backend.held.size(), 1u);
    EXPECT_TRUE(answers.empty());
    backend.held[0].second(reply);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].ok, expected.ok);
    EXPECT_EQ(answers[0].json, expected.json);
    EXPECT_EQ(answers[0].error, expected.error);
  }
}

}  // namespace
}  // namespace wisps::commands

#include "commands/registry.hpp"

#include <gtest/gtest.h>

namespace wisps::commands {
namespace {

using nlohmann::json;

std::string error_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const CommandError& e) {
    return e.what();
  }
  return "";
}

struct ArgCase {
  const char* label;
  json args;
  std::function<void(const Call&)> read;
  std::string error;  // empty: reads fine
};

TEST(CallArguments, ReadersRaiseTheShellsArgumentErrors) {
  const std::vector<ArgCase> cases = {
      {"text present", {{"userId", "u1"}}, [](const Call& c) { EXPECT_EQ(c.get<std::string>("userId"), "u1"); }, ""},
      {"text absent", json::object(), [](const Call& c) { c.get<std::string>("userId"); },
       "invalid args `userId` for command `list_wisps`: command list_wisps missing required key userId"},
      {"text null", {{"userId", nullptr}}, [](const Call& c) { c.get<std::string>("userId"); },
       "invalid args `userId` for command `list_wisps`: command list_wisps missing required key userId"},
      {"text of a number", {{"userId", 5}}, [](const Call& c) { c.get<std::string>("userId"); },
       "invalid args `userId` for command `list_wisps`: invalid type: integer `5`, expected a string"},
      {"optional text null", {{"model", nullptr}}, [](const Call& c) { EXPECT_FALSE(c.get<std::optional<std::string>>("model")); }, ""},
      {"optional text absent", json::object(), [](const Call& c) { EXPECT_FALSE(c.get<std::optional<std::string>>("model")); }, ""},
      {"optional text wrong type", {{"model", true}}, [](const Call& c) { c.get<std::optional<std::string>>("model"); },
       "invalid args `model` for command `list_wisps`: invalid type: boolean `true`, expected a string"},
      {"i32 in range", {{"n", -2147483648LL}}, [](const Call& c) { EXPECT_EQ(c.get<std::int32_t>("n"), INT32_MIN); }, ""},
      {"i32 too large", {{"n", 2147483648LL}}, [](const Call& c) { c.get<std::int32_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid value: integer `2147483648`, expected i32"},
      {"i32 of a float", {{"n", 1.5}}, [](const Call& c) { c.get<std::int32_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid type: floating point `1.5`, expected i32"},
      {"u64 negative", {{"n", -1}}, [](const Call& c) { c.get<std::uint64_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid value: integer `-1`, expected u64"},
      {"boolean of a string", {{"on", "true"}}, [](const Call& c) { c.get<bool>("on"); },
       "invalid args `on` for command `list_wisps`: invalid type: string \"true\", expected a boolean"},
      {"i32 too small", {{"n", -2147483649LL}}, [](const Call& c) { c.get<std::int32_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid value: integer `-2147483649`, expected i32"},
      {"i64 past its range", {{"n", 9223372036854775808ULL}}, [](const Call& c) { c.get<std::int64_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid value: integer `9223372036854775808`, expected i64"},
      {"i64 of a float", {{"n", 1.5}}, [](const Call& c) { c.get<std::int64_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid type: floating point `1.5`, expected i64"},
      {"u64 at its top", {{"n", 18446744073709551615ULL}},
       [](const Call& c) { EXPECT_EQ(c.get<std::uint64_t>("n"), UINT64_MAX); }, ""},
      {"u64 of a string", {{"n", "1"}}, [](const Call& c) { c.get<std::uint64_t>("n"); },
       "invalid args `n` for command `list_wisps`: invalid type: string \"1\", expected u64"},
      {"f64 of an integer", {{"x", 3}}, [](const Call& c) { EXPECT_EQ(c.get<double>("x"), 3.0); }, ""},
      {"f64 of a string", {{"x", "3"}}, [](const Call& c) { c.get<double>("x"); },
       "invalid args `x` for command `list_wisps`: invalid type: string \"3\", expected f64"},
      {"any value present", {{"tags", {1, "a"}}}, [](const Call& c) { EXPECT_EQ(c.get<json>("tags"), json({1, "a"})); }, ""},
      {"any value absent", json::object(), [](const Call& c) { c.get<json>("tags"); },
       "invalid args `tags` for command `list_wisps`: command list_wisps missing required key tags"},
      {"optional value null", {{"tags", nullptr}}, [](const Call& c) { EXPECT_FALSE(c.get<std::optional<json>>("tags")); }, ""},
      {"optional i64 null", {{"n", nullptr}}, [](const Call& c) { EXPECT_FALSE(c.get<std::optional<std::int64_t>>("n")); }, ""},
      {"optional boolean of a number", {{"on", 1}}, [](const Call& c) { c.get<std::optional<bool>>("on"); },
       "invalid args `on` for command `list_wisps`: invalid type: integer `1`, expected a boolean"},
      {"shell shorthand reads the same", {{"url", "x"}, {"n", 2}},
       [](const Call& c) {
         EXPECT_EQ(c.text("url"), "x");
         EXPECT_EQ(c.i64("n"), 2);
         EXPECT_EQ(c.f64("n"), 2.0);
       },
       ""},
      {"arguments not an object", json::array(), [](const Call& c) { c.get<std::string>("userId"); },
       "invalid args `userId` for command `list_wisps`: command list_wisps missing required key userId"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.label);
    Call call("list_wisps", tc.args, "main");
    EXPECT_EQ(error_of([&] { tc.read(call); }), tc.error);
  }
}

TEST(Registry, LooksNamesUpExactly) {
  Registry r;
  r.add({"list_wisps", Mode::worker, Repeatable::yes, [](const Call&) { return json::array(); }});
  EXPECT_NE(r.find("list_wisps"), nullptr);
  for (const char* near_miss : {"List_wisps", "list_wisps ", "list_wisp", "", "list_wispss"})
    EXPECT_EQ(r.find(near_miss), nullptr) << near_miss;
  EXPECT_THROW(r.add({"list_wisps", Mode::main_thread, Repeatable::no, nullptr}), std::logic_error);
}

TEST(Registry, RunGivesExactlyOneAnswer) {
  const Command ok{"a", Mode::worker, Repeatable::yes, [](const Call&) { return json{{"b", 1}, {"a", "x"}}; }};
  const Command fails{"b", Mode::worker, Repeatable::no,
                      [](const Call&) -> json { throw CommandError("Backend said no"); }};
  const Command argument{"c", Mode::worker, Repeatable::no, [](const Call& c) -> json { return c.get<std::string>("userId"); }};
  Call call("x", json::object(), "main");

  auto a = run_command(ok, call);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, R"({"a":"x","b":1})");  // generic objects leave in byte order of keys
  a = run_command(fails, call);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "Backend said no");
  a = run_command(argument, Call("c", json::object(), "main"));
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "invalid args `userId` for command `c`: command c missing required key userId");
}

}  // namespace
}  // namespace wisps::commands

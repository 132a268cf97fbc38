// The one dispatcher, driven with a registry of its own: every mode answers exactly once and on
// the main thread, failures become the page's error text, a dropped reply still answers, the
// permission table guards "plugin:" names before they are looked up, and error texts reach
// WebKit whole.

#include "shell/dispatcher.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "shell/main_thread.hpp"

namespace wisps::shell {
namespace {

using commands::Answer;
using commands::Call;
using commands::Command;
using commands::CommandError;
using commands::Mode;
using commands::Reply;
using nlohmann::json;

// Stands for the calling window; only ever compared, never used.
int window_marker;
AppWindow* const kWindow = reinterpret_cast<AppWindow*>(&window_marker);

// What the entries saw of their calls.
struct Seen {
  std::thread::id thread;
  AppWindow* window = nullptr;
  int runs = 0;
};

class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest() {
    add(Mode::main_thread, "own_main", [this](const Call& c) { return see(c); });
    add(Mode::worker, "own_worker", [this](const Call& c) { return see(c); });
    add(Mode::main_thread, "plugin:app|version", [this](const Call& c) { return see(c); });
    add(Mode::main_thread, "plugin:window|close", [this](const Call& c) { return see(c); });
    deferred("own_deferred", [this](const Call& c, Reply reply) {
      see(c);
      kept_ = std::move(reply);
    });
  }

  void add(Mode mode, std::string name, commands::Body body) {
    registry_.add({std::move(name), mode, commands::Repeatable::no, std::move(body)});
  }
  void deferred(std::string name, commands::Start start) {
    registry_.add({std::move(name), Mode::deferred, commands::Repeatable::no, {}, std::move(start)});
  }

  json see(const Call& c) {
    seen_.thread = std::this_thread::get_id();
    seen_.window = c.host().window;
    ++seen_.runs;
    return c.command();
  }

  // Dispatches one call and turns the loop until the page's reply has been let go, which comes
  // after every answer it will ever get; checks that answers and the release happen on the main
  // thread.
  std::vector<Answer> call(std::string name, const std::string& label = "main") {
    struct Released {
      std::atomic<bool>* flag;
      std::thread::id* on;
      ~Released() {
        *on = std::this_thread::get_id();
        *flag = true;
      }
    };
    std::atomic<bool> released{false};
    std::thread::id released_on;
    std::vector<Answer> answers;
    std::vector<std::thread::id> answered_on;
    std::shared_ptr<Released> guard(new Released{&released, &released_on});
    dispatcher_.dispatch({nullptr, kWindow, label, config::CallOrigin::local_page()}, std::move(name),
                         json::object(), [&, guard = std::move(guard)](Answer a) {
                           answers.push_back(std::move(a));
                           answered_on.push_back(std::this_thread::get_id());
                         });
    while (!released) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(released_on, main_);
    for (const auto& id : answered_on) EXPECT_EQ(id, main_);
    return answers;
  }

  Answer one(std::string name, const std::string& label = "main") {
    const auto answers = call(name, label);
    EXPECT_EQ(answers.size(), 1u) << name;
    return answers.empty() ? Answer{} : answers.front();
  }

  const std::thread::id main_ = std::this_thread::get_id();
  const config::PermissionChecker permissions_{config::build_permission_table()};
  commands::Registry registry_;
  Dispatcher dispatcher_{registry_, permissions_};
  Seen seen_;
  Reply kept_;
};

TEST_F(DispatcherTest, EachModeAnswersOnceWithTheEntrysValue) {
  struct Case {
    const char* name;
    bool on_main;
  } cases[] = {{"own_main", true}, {"own_worker", false}};
  for (const auto& c : cases) {
    seen_ = {};
    const Answer a = one(c.name);
    EXPECT_TRUE(a.ok) << c.name << ": " << a.error;
    EXPECT_EQ(a.json, json(c.name).dump());
    EXPECT_EQ(seen_.runs, 1);
    EXPECT_EQ(seen_.thread == main_, c.on_main) << c.name;
    // Only the main thread may touch the window.
    EXPECT_EQ(seen_.window, c.on_main ? kWindow : nullptr) << c.name;
  }
}

TEST_F(DispatcherTest, ADeferredEntryAnswersLaterAndOnlyOnce) {
  std::vector<Answer> answers;
  dispatcher_.dispatch({nullptr, kWindow, "main", config::CallOrigin::local_page()}, "own_deferred", json::object(),
                       [&](Answer a) { answers.push_back(std::move(a)); });
  EXPECT_EQ(seen_.thread, main_);
  EXPECT_EQ(seen_.window, kWindow);
  EXPECT_TRUE(answers.empty());
  kept_({true, "1", {}});
  kept_({true, "2", {}});
  kept_ = nullptr;  // letting go of an answered reply adds nothing
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].json, "1");
}

TEST_F(DispatcherTest, ADeferredAnswerFromAnotherThreadArrivesOnTheMainThread) {
  deferred("answers_from_a_thread", [](const Call&, Reply reply) {
    std::thread([reply = std::move(reply)] { reply({true, "\"late\"", {}}); }).detach();
  });
  EXPECT_EQ(one("answers_from_a_thread").json, "\"late\"");
}

// A worker entry that answers later (command rows): started on a worker instead of its body,
// its answer from whatever thread comes to the page once, on the main thread; a start that
// throws answers with the error.
TEST_F(DispatcherTest, AWorkerEntryThatAnswersLaterIsStartedOnAWorker) {
  auto later_entry = [this](std::string name, commands::Later later) {
    Command c{name, Mode::worker, commands::Repeatable::no,
              [](const Call&) -> commands::Output { throw CommandError("the body ran"); }};
    c.later = std::move(later);
    registry_.add(std::move(c));
  };
  later_entry("answers_later", [this](Call c, Reply reply) {
    see(c);
    std::thread([reply = std::move(reply)] {
      reply({true, "\"late\"", {}});
      reply({true, "\"again\"", {}});
    }).detach();
  });
  later_entry("refuses", [](Call, Reply) { throw CommandError("refused"); });

  const Answer a = one("answers_later");
  EXPECT_EQ(a.json, "\"late\"");
  EXPECT_NE(seen_.thread, main_);
  EXPECT_EQ(seen_.window, nullptr);
  const Answer refused = one("refuses");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "refused");
}

TEST_F(DispatcherTest, AnEntryThatDropsItsReplyStillAnswers) {
  deferred("drops", [](const Call&, Reply) {});
  deferred("drops_on_a_thread", [](const Call&, Reply reply) {
    std::thread([reply = std::move(reply)] {}).detach();
  });
  for (const char* name : {"drops", "drops_on_a_thread"}) {
    const Answer a = one(name);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, std::string("Command ") + name + " ended without an answer");
  }
}

TEST_F(DispatcherTest, AThrownFailureBecomesTheErrorText) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* error;
  } cases[] = {
      {"command_error", [] { throw CommandError("Backend said no"); }, "Backend said no"},
      {"std_error", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"anything", [] { throw 42; }, "Command anything failed"},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    for (Mode mode : {Mode::main_thread, Mode::worker}) {
      const std::string key = name + (mode == Mode::worker ? "_worker" : "_main");
      add(mode, key, [fail = c.fail](const Call&) -> json {
        fail();
        return nullptr;
      });
      const Answer a = one(key);
      EXPECT_FALSE(a.ok) << key;
      const std::string expected = name == "anything" ? "Command " + key + " failed" : c.error;
      EXPECT_EQ(a.error, expected) << key;
    }
    deferred(name + "_deferred", [fail = c.fail](const Call&, Reply) { fail(); });
    const std::string expected = name == "anything" ? "Command " + name + "_deferred failed" : c.error;
    EXPECT_EQ(one(name + "_deferred").error, expected) << name;
  }
  // A start that answered before it threw keeps its answer.
  deferred("answers_then_throws", [](const Call&, Reply reply) {
    reply({true, "true", {}});
    throw CommandError("too late");
  });
  EXPECT_EQ(one("answers_then_throws").json, "true");
}

TEST_F(DispatcherTest, ThePermissionTableGuardsPluginNamesBeforeTheyAreLookedUp) {
  struct Case {
    const char* name;
    const char* label;
    const char* error;  // empty: the entry runs
  } cases[] = {
      // registered, yet refused: the table speaks first
      {"plugin:window|close", "main", "Command plugin:window|close not allowed by ACL"},
      {"plugin:app|version", "splashscreen", "Command plugin:app|version not allowed by ACL"},
      {"plugin:app|version", "Main", "Command plugin:app|version not allowed by ACL"},
      // neither granted nor registered
      {"plugin:nosuch|op", "main", "Command plugin:nosuch|op not allowed by ACL"},
      // granted, not registered
      {"plugin:fs|watch", "main", "Command plugin:fs|watch not found"},
      // the app's own names stand outside the table
      {"no_such_command", "main", "Command no_such_command not found"},
      {"plugin", "main", "Command plugin not found"},
      {"own_main", "a-window-the-table-never-names", ""},
      {"plugin:app|version", "main", ""},
  };
  for (const auto& c : cases) {
    seen_ = {};
    const Answer a = one(c.name, c.label);
    EXPECT_EQ(a.error, c.error) << c.name << " from " << c.label;
    EXPECT_EQ(a.ok, *c.error == '\0') << c.name;
    EXPECT_EQ(seen_.runs, *c.error == '\0' ? 1 : 0) << c.name << " from " << c.label;
  }
  // A page at some other address gets nothing of the table.
  std::vector<Answer> answers;
  dispatcher_.dispatch({nullptr, kWindow, "main", config::CallOrigin::remote("https://example.com/")},
                       "plugin:app|version", json::object(), [&](Answer a) { answers.push_back(std::move(a)); });
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].error, "Command plugin:app|version not allowed by ACL");
}

TEST_F(DispatcherTest, ErrorTextsReachThePageWhole) {
  const std::string nul_name("no\0such", 7);
  EXPECT_EQ(one(nul_name).error, "Command no\\u0000such not found");
  EXPECT_EQ(one(std::string("plugin:fs|\0read_file", 20)).error,
            "Command plugin:fs|\\u0000read_file not allowed by ACL");
  add(Mode::worker, "echoes_a_path", [](const Call&) -> json {
    throw CommandError(std::string("forbidden path: /a\0b\xff", 21));
  });
  EXPECT_EQ(one("echoes_a_path").error, "forbidden path: /a\\u0000b\xef\xbf\xbd");
}

TEST_F(DispatcherTest, AnAnswerTooLargeForThePageBecomesAnErrorFromEveryMode) {
  // Quoted as JSON, a text of n bytes is an answer of n + 2.
  const struct {
    Mode mode;
    std::size_t text_bytes;
    bool shown;
  } cases[] = {
      {Mode::main_thread, kMaxPageTextBytes - 2, true},
      {Mode::main_thread, kMaxPageTextBytes - 1, false},
      {Mode::worker, kMaxPageTextBytes - 2, true},
      {Mode::worker, 2 * kMaxPageTextBytes, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "sized_" + std::to_string(n++);
    add(c.mode, name, [bytes = c.text_bytes](const Call&) { return json(std::string(bytes, 'x')); });
    const Answer a = one(name);
    EXPECT_EQ(a.ok, c.shown) << name;
    if (c.shown) {
      EXPECT_EQ(a.json.size(), c.text_bytes + 2) << name;
    } else {
      EXPECT_TRUE(a.json.empty()) << name;
      EXPECT_TRUE(a.error.starts_with("The answer of " + name + " is too large to show")) << a.error;
    }
  }
}

TEST(PageErrorText, LeavesOrdinaryTextsAlone) {
  for (const char* text : {"", "Command x not found", "line one\nline two\ttab", "émoji ✓ \\u0000 already escaped"})
    EXPECT_EQ(page_error_text(text), text);
  EXPECT_EQ(page_error_text(std::string("\0\0", 2)), "\\u0000\\u0000");
}

}  // namespace
}  // namespace wisps::shell

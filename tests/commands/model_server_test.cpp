// The local model server client against the fake server the end-to-end runs use: status, pull
// progress as events, and every way a pull can go wrong.

#include <gtest/gtest.h>
#include <glib.h>
#include <signal.h>

#include <string>
#include <vector>

#include "bridge/fd_io.hpp"
#include "commands/models/model_server.hpp"

namespace wisps::commands::models {
namespace {

using nlohmann::json;

// The fake server on a free port, for the life of one test.
class FakeServer {
 public:
  FakeServer() {
    const char* argv[] = {WISPS_TEST_PYTHON, WISPS_FAKE_MODEL_SERVER, "0", nullptr};
    int out = -1;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &pid_,
                                  nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      return;
    }
    // Its first line is its address.
    const bridge::UniqueFd output(out);
    char c = 0;
    while (read(output.get(), &c, 1) == 1 && c != '\n') url_ += c;
  }
  ~FakeServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      g_spawn_close_pid(pid_);
    }
  }
  ModelServerSettings settings(int stall_seconds = 30) const {
    ModelServerSettings s;
    s.url = url_;
    s.stall_limit = std::chrono::seconds(stall_seconds);
    return s;
  }

 private:
  GPid pid_ = 0;
  std::string url_;
};

struct Pulled {
  std::optional<std::string> failure;
  std::vector<json> events;
};
Pulled pull(const ModelServerSettings& settings, const std::string& model) {
  Pulled out;
  out.failure = pull_model(settings, model, [&](const json& e) { out.events.push_back(e); });
  return out;
}

TEST(PullProgress, EachLineBecomesOnePayload) {
  const json none = nullptr;
  const struct {
    const char* line;
    std::optional<json> payload;
  } cases[] = {
      {"", std::nullopt},
      {"not json", std::nullopt},
      {R"({"status":"pulling","digest":"sha256:1","completed":5,"total":10})",
       json{{"completed", 5}, {"digest", "sha256:1"}, {"model", "m"}, {"status", "pulling"}, {"total", 10}}},
      {R"({"status":7,"completed":-1,"total":2.5})",
       json{{"completed", none}, {"digest", ""}, {"model", "m"}, {"status", ""}, {"total", none}}},
      {"[1,2]", json{{"completed", none}, {"digest", ""}, {"model", "m"}, {"status", ""}, {"total", none}}},
      {"{\"status\":\"caf\xc3\"}",
       json{{"completed", none}, {"digest", ""}, {"model", "m"}, {"status", "caf\xef\xbf\xbd"}, {"total", none}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(pull_progress_payload(c.line, "m"), c.payload);
  }
}

TEST(ModelServer, ListsModelsAndPullsWithProgressToDone) {
  FakeServer server;
  const auto before = check_model_server(server.settings());
  EXPECT_TRUE(before.running);
  EXPECT_EQ(before.models, std::vector<std::string>{"llama3.2:1b"});

  const Pulled p = pull(server.settings(), "tiny:1b");
  ASSERT_EQ(p.failure, std::nullopt);
  ASSERT_GE(p.events.size(), 4u);
  EXPECT_EQ(p.events.front()["status"], "pulling manifest");
  // Lines split across chunks arrive whole.
  std::vector<json> counts;
  for (const auto& e : p.events)
    if (!e["completed"].is_null()) counts.push_back(e["completed"]);
  EXPECT_EQ(counts, (std::vector<json>{1048576, 2097152, 4194304}));
  const json done = {{"completed", nullptr}, {"model", "tiny:1b"}, {"status", "done"}, {"total", nullptr}};
  EXPECT_EQ(p.events.back(), done);
  EXPECT_EQ(check_model_server(server.settings()).models, (std::vector<std::string>{"llama3.2:1b", "tiny:1b"}));
}

TEST(ModelServer, AFailedPullSaysWhyAndNeverReportsDone) {
  FakeServer server;
  const struct {
    const char* model;
    std::string failure;  // its start
    std::size_t events;
  } cases[] = {
      {"fail-x", "Ollama pull failed: pull model manifest: file does not exist", 1},
      {"missing-x", "Ollama pull failed with status: 404 Not Found", 0},
      {"garbage-x", "Stream error: the model server's answer held no progress lines", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    const Pulled p = pull(server.settings(), c.model);
    ASSERT_TRUE(p.failure);
    EXPECT_EQ(*p.failure, c.failure);
    EXPECT_EQ(p.events.size(), c.events);
    for (const auto& e : p.events) EXPECT_NE(e["status"], "done");
  }
}

TEST(ModelServer, AStalledStreamFailsInsteadOfHanging) {
  FakeServer server;
  const Pulled p = pull(server.settings(1), "stall-x");
  ASSERT_TRUE(p.failure);
  EXPECT_EQ(p.failure->rfind("Stream error: ", 0), 0u) << *p.failure;
  ASSERT_EQ(p.events.size(), 2u);  // what came before the stall stays reported
  EXPECT_EQ(p.events[1]["completed"], 1024 * 1024);
}

TEST(ModelServer, NoServerReadsAsNotRunningAndAPullCannotConnect) {
  ModelServerSettings nobody;
  nobody.url = "http://127.0.0.1:9";  // discard port: nothing listens
  const auto status = check_model_server(nobody);
  EXPECT_FALSE(status.running);
  EXPECT_TRUE(status.models.empty());
  const Pulled p = pull(nobody, "tiny:1b");
  ASSERT_TRUE(p.failure);
  EXPECT_EQ(p.failure->rfind("Failed to connect to Ollama: ", 0), 0u) << *p.failure;
  EXPECT_TRUE(p.events.empty());
}

TEST(ModelServerSettings, AddressAndStallLimitFromTheEnvironment) {
  g_setenv("WISPS_MODEL_SERVER", "http://127.0.0.1:4321/", TRUE);
  g_setenv("WISPS_MODEL_SERVER_STALL_SECONDS", "abc", TRUE);
  const auto s = ModelServerSettings::from_environment();
  EXPECT_EQ(s.url, "http://127.0.0.1:4321");
  EXPECT_EQ(s.stall_limit, std::chrono::seconds(60));  // a bad limit keeps the default
  EXPECT_EQ(s.host_port(), (std::pair<std::string, int>{"127.0.0.1", 4321}));
  g_unsetenv("WISPS_MODEL_SERVER");
  g_unsetenv("WISPS_MODEL_SERVER_STALL_SECONDS");
  EXPECT_EQ(ModelServerSettings::from_environment().host_port(), (std::pair<std::string, int>{"127.0.0.1", 11434}));
}

}  // namespace
}  // namespace wisps::commands::models

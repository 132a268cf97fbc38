#pragma once
// A backend for command tests: records what reaches it and answers with a fixed value or error.
// It runs nothing; a test that needs a real process uses bridge::Backend with a scripted command.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bridge/backend.hpp"
#include "commands/registry.hpp"

namespace wisps::commands::fakes {

class FakeBackend : public bridge::BackendCalls {
 public:
  struct Sent {
    bridge::Operation op;
    AppHandle* app = nullptr;
    bridge::Repeatable repeatable = bridge::Repeatable::no;
  };

  Result<nlohmann::json> answer = nlohmann::json::object();
  bool is_ready = false;
  std::vector<Sent> sent;                   // requests, in order
  std::vector<bridge::Operation> posted;    // sent without waiting
  // Called with each request while it is under way (to look at files it names, say).
  std::function<void(const bridge::Operation&)> on_request;

  bool ready() const override { return is_ready; }
  Result<nlohmann::json> sidecar_execute_with_retry(const bridge::Operation& op, AppHandle* app,
                                                    bridge::Repeatable r) override {
    if (on_request) on_request(op);
    sent.push_back({op, app, r});
    return answer;
  }
  Result<nlohmann::json> sidecar_execute(const bridge::Operation& op, AppHandle* app) override {
    sent.push_back({op, app, bridge::Repeatable::no});
    return answer;
  }
  void post(const bridge::Operation& op) override { posted.push_back(op); }
  Result<nlohmann::json> fallback_subprocess_execute(const bridge::Operation& op, AppHandle*) override {
    ADD_FAILURE() << "a command ran " << op.name << " once, outside the fake";
    return Error{"no one-shot runs here"};
  }
  // The program a one-shot run starts; none: one-shot runs fail.
  std::optional<bridge::ProcessCommand> one_shot;
  Result<bridge::ProcessCommand> one_shot_command() const override {
    if (one_shot) return *one_shot;
    return Error{"no one-shot runs here"};
  }
  std::chrono::milliseconds one_shot_limit{60000};
  std::chrono::milliseconds one_shot_time_limit() const override { return one_shot_limit; }
};

// A table of commands with its own fake backend and rate limiter, so no test's throttle reaches
// another's.
class CommandTable {
 public:
  template <class Register>
  explicit CommandTable(Register register_commands) {
    register_commands(registry);
  }

  // Runs a command as the page would call it; `answer` is what the backend says.
  Answer run(const std::string& name, nlohmann::json args, Result<nlohmann::json> answer = nlohmann::json::object(),
             AppHandle* app = nullptr) {
    backend.answer = std::move(answer);
    backend.sent.clear();
    const Command* c = registry.find(name);
    if (c == nullptr) {
      ADD_FAILURE() << "no command " << name;
      return {};
    }
    return run_command(*c, Call(name, std::move(args), "main", {app, &backend, &limiter, page_files}));
  }
  // The operation the last run sent; null when it sent none.
  const bridge::Operation* last() const { return backend.sent.empty() ? nullptr : &backend.sent.back().op; }

  Registry registry;
  FakeBackend backend;
  bridge::RateLimiter limiter;
  const config::PathScope* page_files = nullptr;  // none: commands that read page-named files refuse
};

// The page's arguments `base` with the entries of `more` added or replaced.
inline nlohmann::json with(nlohmann::json base, const nlohmann::json& more) {
  base.update(more);
  return base;
}

}  // namespace wisps::commands::fakes

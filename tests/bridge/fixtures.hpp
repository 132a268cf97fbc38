#pragma once

// Small helpers shared by the bridge tests: a temporary folder, an application handle that
// records events, and the fake backends under fakes/.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glib.h>

#include <functional>
#include <future>

#include "bridge/app_handle.hpp"
#include "bridge/backend.hpp"

namespace wisps::bridge::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "wisps-bridge-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& rest) const { return path_ / rest; }

  // Writes `content` to `name` (creating parent folders) and returns its path.
  fs::path write(const fs::path& name, const std::string& content) const {
    fs::path p = path_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

 private:
  fs::path path_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Event {
  std::string name;
  nlohmann::json payload;
};

class RecordingApp : public AppHandle {
 public:
  void emit(std::string_view event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back({std::string(event), payload});
  }
  std::vector<Event> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name);
    return out;
  }

 private:
  std::mutex mutex_;
  std::vector<Event> events_;
};

// A main context run by a thread of its own: the app's main loop, for a backend whose output
// is read there.
class LoopThread {
 public:
  LoopThread()
      : context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
  ~LoopThread() {
    run([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  LoopThread(const LoopThread&) = delete;
  LoopThread& operator=(const LoopThread&) = delete;

  GMainContext* context() const { return context_; }

  // Runs `fn` on the loop's thread and waits for it.
  void run(std::function<void()> fn) {
    std::promise<void> done;
    struct Job {
      std::function<void()> fn;
      std::promise<void>* done;
    } job{std::move(fn), &done};
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, +[](gpointer data) -> gboolean {
      auto* j = static_cast<Job*>(data);
      j->fn();
      j->done->set_value();
      return G_SOURCE_REMOVE;
    }, &job, nullptr);
    g_source_attach(source, context_);
    g_source_unref(source);
    done.get_future().wait();
  }

 private:
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

// Where the fakes' backends read their output: null for a thread of the bridge's own.
inline GMainContext* fake_output_context = nullptr;

// One fake backend under fakes/: the settings that run it, and what it saw. Tests construct
// their Backend from settings() after the fake, so the backend stops before the fake's folder goes.
class FakeBackend {
 public:
  explicit FakeBackend(const std::string& script, std::vector<std::pair<std::string, std::string>> env = {}) {
    ProcessCommand command{WISPS_TEST_PYTHON, {std::string(WISPS_SOURCE_DIR) + "/tests/bridge/fakes/" + script},
                           std::nullopt, std::move(env)};
    command.set_env("FAKE_LOG", log_path().string());
    settings_.command = command;
    // Generous: on a loaded machine a fake's interpreter alone may take seconds to start. Tests of
    // the time-out itself set their own.
    settings_.ready_timeout = std::chrono::seconds(120);
    settings_.shutdown_grace = std::chrono::milliseconds(200);
    settings_.default_timeout = std::chrono::seconds(20);
    settings_.context = fake_output_context;
  }

  BackendSettings settings() const { return settings_; }
  template <class Change>
  BackendSettings settings(Change change) const {
    BackendSettings s = settings_;
    change(s);
    return s;
  }

  fs::path log_path() const { return dir_ / "fake.log"; }
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(log_path()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // How many log lines start with `prefix` ("start", "request", "oneshot", ...).
  int count(const std::string& prefix) const {
    int n = 0;
    for (const auto& line : log()) n += line.rfind(prefix, 0) == 0;
    return n;
  }
  // Until the fake has logged `n` lines starting with `prefix` (it logs on its own time, and a
  // request that timed out may not be logged yet); false after 10 s.
  // A cap for a fake that never logs; a loaded machine may take seconds to start one.
  bool wait_for_log(const std::string& prefix, int n = 1) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      if (count(prefix) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  TempDir dir_;
  BackendSettings settings_;
};

}  // namespace wisps::bridge::testing

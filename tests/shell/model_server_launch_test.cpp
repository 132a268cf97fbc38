// Which model server the app starts, with which store, and the probe that decides whether to.

#include <gtest/gtest.h>
#include <gio/gio.h>

#include <filesystem>
#include <fstream>

#include "shell/model_server_launch.hpp"

namespace wisps::shell {
namespace {

namespace fs = std::filesystem;

class LaunchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisps-launch-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LaunchDir, TheServerBesideTheExecutableWinsOverPath) {
  const struct {
    bool shipped, store;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.shipped) + std::to_string(c.store));
    fs::remove_all(dir_ / "ollama");
    fs::remove_all(dir_ / "models");
    if (c.shipped) {
      fs::create_directories(dir_ / "ollama");
      std::ofstream(dir_ / "ollama" / "ollama") << "#!/bin/sh\n";
    }
    if (c.store) fs::create_directories(dir_ / "models" / "ollama");
    const auto launch = model_server_launch(dir_);
    EXPECT_EQ(launch.bundled, c.shipped);
    EXPECT_EQ(launch.command.program, c.shipped ? (dir_ / "ollama" / "ollama").string() : "ollama");
    EXPECT_EQ(launch.command.args, std::vector<std::string>{"serve"});
    const std::string* store = launch.command.env_value("OLLAMA_MODELS");
    // Without a shipped store the user's own setting passes through untouched.
    EXPECT_EQ(store != nullptr, c.store);
    if (store) {
      EXPECT_EQ(*store, (dir_ / "models" / "ollama").string());
    }
  }
}

TEST(PortProbe, AnswersOnlyWhereSomethingListens) {
  g_autoptr(GSocketListener) listener = g_socket_listener_new();
  g_autoptr(GError) error = nullptr;
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, &error);
  ASSERT_NE(port, 0) << (error ? error->message : "");
  EXPECT_TRUE(port_answers("127.0.0.1", port, 2000));
  g_socket_listener_close(listener);
  EXPECT_FALSE(port_answers("127.0.0.1", port, 2000));
}

}  // namespace
}  // namespace wisps::shell

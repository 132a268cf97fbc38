// Pictures the page names for the backend (a wisp's avatar): the backend gets a private copy
// taken under the page's own file rules, never the page's path, and the copy is gone after the
// call. A temporary home with a bait picture under ~/.ssh and a link leading to it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge/temp_path.hpp"
#include "commands/accounts/accounts.hpp"
#include "config/path_scope.hpp"
#include "tests/commands/fake_backend.hpp"

namespace wisps::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PageFileCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wisps-pagefile-cmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    fs::create_directories(home_ / ".ssh");
    fs::create_directories(home_ / "Pictures");
    std::ofstream(home_ / "Pictures/me.png", std::ios::binary) << "\x89PNG me";
    std::ofstream(home_ / ".ssh/id.png", std::ios::binary) << "\x89PNG secret";
    fs::create_symlink(home_ / ".ssh/id.png", home_ / "Pictures/link.png");
    scope_.emplace(std::vector<std::string>{"$HOME/**"}, std::vector<std::string>{"$HOME/.ssh/**"},
                   config::BaseDirs{{"$HOME", home_.string()}});
    table_.page_files = &*scope_;
    // What the backend could read of each path it was handed, while the call was under way.
    table_.backend.on_request = [this](const bridge::Operation& op) {
      for (const auto& arg : op.args)
        if (arg.find('/') != std::string::npos) seen_[arg] = slurp(arg);
    };
  }
  void TearDown() override { fs::remove_all(home_); }

  // The one path the last call handed the backend.
  std::string handed() const {
    EXPECT_EQ(seen_.size(), 1u);
    return seen_.empty() ? std::string() : seen_.begin()->first;
  }

  fs::path home_;
  std::optional<config::PathScope> scope_;
  fakes::CommandTable table_{accounts::register_commands};
  std::map<std::string, std::string> seen_;
};

json creation(json avatar) {
  json args = {{"userId", "alice"},  {"name", "Nova"},          {"genesisPrompt", "curious"}, {"aiProvider", "openai"},
               {"aiModel", "gpt"},   {"voiceModel", ""},        {"ownerPubkey", "02ab"},      {"password", "pw"},
               {"encryptGenesis", true}, {"favoriteColor", "#00ff88"}, {"generateAvatar", true},
               {"userAddress", "bitcoincash:qq"}};
  args.update(avatar);
  return args;
}

TEST_F(PageFileCommands, TheBackendGetsAPrivateCopyThatIsGoneAfterTheCall) {
  const std::string picture = (home_ / "Pictures/me.png").string();
  const std::pair<const char*, json> calls[] = {
      {"update_wisp_avatar", {{"userId", "u"}, {"wispId", "w"}, {"avatarPath", picture}}},
      {"prepare_wisp_mint", creation({{"avatarFile", picture}})},  // a given file wins over generating
      {"create_wisp", creation({{"avatarFile", picture}})},
  };
  const auto private_dir = bridge::private_temp_dir();
  ASSERT_TRUE(private_dir) << private_dir.error();
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    seen_.clear();
    const Answer a = table_.run(command, args);  // the empty answer need not fit the record
    ASSERT_NE(table_.last(), nullptr) << a.error;
    const std::string copy = handed();
    EXPECT_NE(copy, picture);
    EXPECT_EQ(fs::path(copy).parent_path(), private_dir.value());
    EXPECT_EQ(seen_[copy], "\x89PNG me");
    EXPECT_FALSE(fs::exists(copy)) << "the private copy outlived the call";
    if (std::string(command) != "update_wisp_avatar") {
      const auto& sent = table_.last()->args;
      EXPECT_EQ(std::count(sent.begin(), sent.end(), "--avatar-file"), 1);
      EXPECT_EQ(std::count(sent.begin(), sent.end(), "--generate-avatar"), 0);
    }
  }
}

TEST_F(PageFileCommands, WhatThePageCannotReadNeverReachesTheBackend) {
  const struct {
    const char* label;
    std::string path;
    const char* error_start;
  } cases[] = {
      {"denied folder", (home_ / ".ssh/id.png").string(), "forbidden path: "},
      {"link into a denied folder", (home_ / "Pictures/link.png").string(), "forbidden path: "},
      {"outside the scope", "/etc/hostname", "forbidden path: "},
      {"missing", (home_ / "Pictures/none.png").string(), "failed to read "},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Answer a = table_.run("update_wisp_avatar", {{"userId", "u"}, {"wispId", "w"}, {"avatarPath", c.path}});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error.rfind(c.error_start, 0), 0u) << a.error;
    EXPECT_EQ(table_.last(), nullptr);
  }
  // Without the page's scope (a caller that has none) nothing is read at all.
  table_.page_files = nullptr;
  const Answer a = table_.run("update_wisp_avatar",
                              {{"userId", "u"}, {"wispId", "w"}, {"avatarPath", (home_ / "Pictures/me.png").string()}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(table_.last(), nullptr);
}

}  // namespace
}  // namespace wisps::commands

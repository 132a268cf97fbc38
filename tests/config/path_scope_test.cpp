#include "config/path_scope.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/app_config.hpp"

namespace wisps::config {
namespace {

namespace fs = std::filesystem;

// A temporary home with the usual folders, a few hidden ones, and a folder outside every scope.
class ScopeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wisps-scope-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = fs::path(tmpl);
    home_ = (root_ / "home").string();
    for (const char* d : {"home/Documents", "home/Pictures/trip", "home/.ssh", "home/.gnupg", "home/.config/fish",
                          "home/.config/org.wisps.desktop", "home/.local/share/wisps/chains", "home/dotfiles/ssh",
                          "tmp/wisps_avatars", "tmp/other", "outside", "res"})
      fs::create_directories(root_ / d);
    for (const char* f : {"home/notes.txt", "home/Documents/a.txt", "home/Pictures/trip/p.PNG", "home/.ssh/id_rsa",
                          "home/.gnupg/key", "home/.bashrc", "home/.profile", "home/.zshrc",
                          "home/.config/fish/config.fish", "home/.hidden.txt", "home/dotfiles/ssh/id_ed25519",
                          "home/.local/share/wisps/chains/avatar.png", "home/.local/share/wisps/.secret",
                          "home/.local/share/wisps/wisps.sqlite3",
                          "home/.config/org.wisps.desktop/s.json", "tmp/wisps_avatars/cropped_1.png",
                          "tmp/other/x.png", "outside/secret.txt", "res/icon.png"})
      std::ofstream(root_ / f) << "x";
    fs::create_symlink(root_ / "outside", root_ / "home/escape");
    fs::create_symlink(root_ / "home/dotfiles/ssh", root_ / "home/.ssh2");
    dirs_ = {{"$HOME", home_},
             {"$DOCUMENT", home_ + "/Documents"},
             {"$PICTURE", home_ + "/Pictures"},
             {"$TEMP", (root_ / "tmp").string()},
             {"$APPDATA", home_ + "/.config/org.wisps.desktop"},
             {"$RESOURCE", (root_ / "res").string()},
             {"$DATA", home_ + "/.local/share/wisps"},
             {"$AVATARS", (root_ / "tmp/wisps_avatars").string()}};
  }
  void TearDown() override { fs::remove_all(root_); }

  PathScope fs_scope() const {
    const auto table = build_permission_table();
    const ScopeList& s = table.plugin_scopes.at("fs");
    return PathScope(PathScope::paths_of(s.allow), PathScope::paths_of(s.deny), dirs_);
  }
  PathScope asset_scope() const {
    const AppConfig c = build_app_config();
    return PathScope(c.asset_scope.allow, c.asset_scope.deny, dirs_);
  }
  std::string p(const std::string& rel) const { return (root_ / rel).string(); }

  fs::path root_;
  std::string home_;
  BaseDirs dirs_;
};

TEST_F(ScopeFixture, FileSystemScopeAdmitsTheUserFoldersButNotHiddenOrShellFiles) {
  const PathScope s = fs_scope();
  struct Case {
    const char* rel;
    bool admitted;
  };
  for (const Case& c : {Case{"home", true}, Case{"home/notes.txt", true}, Case{"home/Documents/a.txt", true},
                        Case{"home/Documents/new/file.txt", true}, Case{"home/Pictures/trip/p.PNG", true},
                        Case{"tmp/other/x.png", true}, Case{"outside/secret.txt", false}, Case{"home/.ssh/id_rsa", false},
                        Case{"home/.ssh", false}, Case{"home/.gnupg/key", false}, Case{"home/.bashrc", false},
                        Case{"home/.hidden.txt", false}, Case{"home/.config/fish/config.fish", false},
                        // Links and dot segments are resolved before the check.
                        Case{"home/escape/secret.txt", false}, Case{"home/Documents/../../outside/secret.txt", false},
                        Case{"home/Documents/../notes.txt", true}, Case{"home/Documents/./a.txt", true}})
    EXPECT_EQ(s.admits(p(c.rel)), c.admitted) << c.rel;
  EXPECT_FALSE(s.admits("relative/path.txt"));
  EXPECT_FALSE(s.admits(""));
  EXPECT_FALSE(s.admits(p("home/notes.txt") + std::string("\0x", 2)));
  EXPECT_FALSE(s.admits("/etc/passwd"));
}

TEST_F(ScopeFixture, PickedPathsWidenTheScopeButDenyWins) {
  PathScope s = fs_scope();
  EXPECT_FALSE(s.admits(p("outside/secret.txt")));
  s.allow_picked(p("outside/secret.txt"), false);
  EXPECT_TRUE(s.admits(p("outside/secret.txt")));
  EXPECT_FALSE(s.admits(p("outside/other.txt")));
  // A picked hidden file spells its own dot.
  s.allow_picked(p("home/.hidden.txt"), false);
  EXPECT_TRUE(s.admits(p("home/.hidden.txt")));
  // A picked folder admits what is below it.
  s.allow_picked(p("res"), true);
  EXPECT_TRUE(s.admits(p("res/icon.png")));
  EXPECT_TRUE(s.admits(p("res/new.txt")));
  // Denied files stay denied, even when picked or reached through a link of another name.
  s.allow_picked(p("home/.bashrc"), false);
  EXPECT_FALSE(s.admits(p("home/.bashrc")));
  s.allow_picked(p("home/.ssh2"), true);
  EXPECT_TRUE(s.admits(p("home/.ssh2/id_ed25519")));
  fs::remove_all(root_ / "home/.ssh");
  fs::create_symlink(root_ / "home/dotfiles/ssh", root_ / "home/.ssh");
  EXPECT_FALSE(s.admits(p("home/.ssh/id_ed25519")));
}

TEST_F(ScopeFixture, LocalFileScopeServesOnlyTheAppsFoldersAndAvatars) {
  PathScope s = asset_scope();
  struct Case {
    const char* rel;
    bool admitted;
  };
  for (const Case& c : {Case{"home/.local/share/wisps/chains/avatar.png", true},
                        Case{"home/.config/org.wisps.desktop/s.json", true}, Case{"res/icon.png", true},
                        Case{"tmp/wisps_avatars/cropped_1.png", true}, Case{"home/.local/share/wisps/.secret", false},
                        Case{"tmp/other/x.png", false}, Case{"home/notes.txt", false},
                        Case{"home/Pictures/trip/p.PNG", false}, Case{"home/.ssh/id_rsa", false},
                        Case{"outside/secret.txt", false},
                        // Speech the backend wrote plays in the page; its voice samples do not leave it.
                        Case{"home/.local/share/wisps/audio/preview_1a2b_chunk_1.wav", true},
                        Case{"home/.local/share/wisps/voice_samples/alice/s.wav", false},
                        // The backend's database (password hashes) is no picture of the page's.
                        Case{"home/.local/share/wisps/wisps.sqlite3", false}})
    EXPECT_EQ(s.admits(p(c.rel)), c.admitted) << c.rel;
  s.allow_picked(p("home/Pictures/trip/p.PNG"), false);
  EXPECT_TRUE(s.admits(p("home/Pictures/trip/p.PNG")));
  // Case is ignored in the scope's patterns.
  EXPECT_TRUE(s.admits(p("home/Pictures/trip/p.png")));
}

TEST(ExpandPattern, ReplacesTheLeadingVariableWithItsEscapedFolder) {
  EXPECT_EQ(expand_pattern("$HOME/**", {{"$HOME", "/"}}), "/**");
  EXPECT_EQ(expand_pattern("$DOCUMENT/**", {{"$HOME", "/tmp"}}), "");
  EXPECT_EQ(expand_pattern("/fixed/*", {}), "/fixed/*");
  EXPECT_EQ(expand_pattern("$TEMP/wisps_avatars/**", {{"$TEMP", "/tmp/a[b]"}}), "/tmp/a[[]b[]]/wisps_avatars/**");
}

}  // namespace
}  // namespace wisps::config

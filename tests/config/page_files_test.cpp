// Files the page names for the backend: copied by the app under the page's own rules into its
// private folder. A temporary home with bait pictures under ~/.ssh and links leading to them.

#include "config/page_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace wisps::config {
namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class PageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wisps-pagefiles-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home/.ssh", "home/Pictures", "home/data/users/a", "private/wisps_avatars"})
      fs::create_directories(root_ / d);
    fs::permissions(root_ / "private", fs::perms::owner_all);
    for (const char* f : {"home/.ssh/face.png", "home/Pictures/me.png", "home/data/users/a/avatar.png",
                          "private/wisps_avatars/cropped_1.png"})
      std::ofstream(root_ / f, std::ios::binary) << kPng << f;
    fs::create_symlink(root_ / "home/.ssh/face.png", root_ / "home/Pictures/link.png");
    fs::create_symlink(root_ / "home/.ssh", root_ / "home/Pictures/keys");
    fs::create_symlink(root_ / "home/.ssh/face.png", root_ / "private/wisps_avatars/planted.png");
    ASSERT_EQ(mkfifo((root_ / "home/Pictures/pipe.png").c_str(), 0600), 0);
    const std::string home = (root_ / "home").string();
    scope_.emplace(std::vector<std::string>{"$HOME/**"},
                   std::vector<std::string>{"$HOME/.ssh/**", "$DATA", "$DATA/**"},
                   BaseDirs{{"$HOME", home}, {"$DATA", home + "/data"}});
  }
  void TearDown() override { fs::remove_all(root_); }

  Result<fs::path> copy(const std::string& rel, std::size_t cap = kPageFileCap) const {
    return copy_page_file_into(*scope_, (root_ / rel).string(), root_ / "private", cap);
  }
  std::size_t private_files() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(root_ / "private")) n += e.is_regular_file();
    return n;
  }

  fs::path root_;
  std::optional<PathScope> scope_;
};

TEST_F(PageFiles, APictureThePageMayReadIsCopiedPrivately) {
  for (const char* rel : {"home/Pictures/me.png", "private/wisps_avatars/cropped_1.png"}) {
    const auto copied = copy(rel);
    ASSERT_TRUE(copied) << rel << ": " << copied.error();
    EXPECT_EQ(copied.value().parent_path(), root_ / "private") << rel;
    EXPECT_EQ(slurp(copied.value()), kPng + rel);
    struct stat st {};
    ASSERT_EQ(stat(copied.value().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << rel;
  }
}

TEST_F(PageFiles, WhatThePageCannotReadIsNotCopied) {
  struct Case {
    const char* rel;
    const char* error;  // after the path
  } cases[] = {
      {"home/.ssh/face.png", "forbidden path: "},
      {"home/Pictures/link.png", "forbidden path: "},
      {"home/Pictures/keys/face.png", "forbidden path: "},
      {"home/data/users/a/avatar.png", "forbidden path: "},
      {"private/wisps_avatars/planted.png", "failed to read "},
      {"home/Pictures/pipe.png", "failed to read "},
      {"home/Pictures/none.png", "failed to read "},
  };
  for (const auto& c : cases) {
    const auto copied = copy(c.rel);
    ASSERT_FALSE(copied) << c.rel;
    EXPECT_EQ(copied.error().rfind(c.error + (root_ / c.rel).string(), 0), 0u) << copied.error();
  }
  const auto big = copy("home/Pictures/me.png", 4);
  EXPECT_EQ(big.error(), "failed to read " + (root_ / "home/Pictures/me.png").string() + ": larger than the limit");
  EXPECT_EQ(private_files(), 0u);  // nothing half-copied left behind
}

}  // namespace
}  // namespace wisps::config

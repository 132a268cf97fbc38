#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "shell/setup_steps.hpp"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "test-wallet-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

std::string read(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string key_in(const std::string& script) {
  std::smatch m;
  static const std::regex kHandOver(R"(^window\.__WISPS_TEST_WALLET__ = \{ key: '([0-9a-f]{64})' \};\n$)");
  return std::regex_match(script, m, kHandOver) ? m[1].str() : "";
}

TEST(TestWalletHandOver, MakesOneKeyOnlyItsOwnerReadsAndHandsTheSameOneOnEveryStart) {
  TempDir dir;
  const fs::path file = dir.path / "test-wallet.key";
  const std::string key = key_in(wisps::shell::test_wallet_script(file.string()));
  ASSERT_FALSE(key.empty());
  EXPECT_EQ(read(file), key + "\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(key_in(wisps::shell::test_wallet_script(file.string())), key);
}

TEST(TestWalletHandOver, LeavesAFileWithoutAKeyAsItIsAndUsesANewKeyForTheRun) {
  TempDir dir;
  for (const std::string& content : {std::string("not a key\n"), std::string(64, '0'), std::string(64, 'A')}) {
    const fs::path file = dir.path / "test-wallet.key";
    std::ofstream(file) << content;
    EXPECT_FALSE(key_in(wisps::shell::test_wallet_script(file.string())).empty()) << content;
    EXPECT_EQ(read(file), content);
  }
}

}  // namespace

// The file-system plugin attacked as a page would: bait in a private home (a secret folder,
// shell start-up files, the backend's data folder in a visible place, a named pipe) and links
// leading into it, swapped while the calls run.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "config/app_config.hpp"
#include "shell/app.hpp"
#include "shell/builtin_ops.hpp"
#include "tests/shell/page_call.hpp"
#include "tests/shell/private_home.hpp"

namespace wisps::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Set before main: GLib fixes the folders it reports at its first look.
const fs::path kRoot =
    testing::make_private_home("wisps-fsops", {"home/.ssh", "home/.gnupg", "home/docs", "home/data/users"});

// Turns a path relative to the private root into an absolute one. The argument must not start with
// a slash, because joining an absolute path would replace kRoot. A trailing slash survives, which
// the removal cases below rely on.
std::string at(const std::string& rel) { return (kRoot / rel).string(); }

using testing::slurp;

// One ShellApp serves the whole suite, while the files around it are put back for each test, so a
// test may damage the folders but should leave the app usable.
class FsAttack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new ShellApp(config::build_app_config()); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  // Opening the streams truncates, so each test starts with the bait at its known contents even if
  // an earlier one changed it.
  void SetUp() override {
    std::ofstream(at("home/.ssh/id_rsa")) << "PRIVATE KEY";
    std::ofstream(at("home/.gnupg/secring")) << "GPG";
    std::ofstream(at("home/.bashrc")) << "rc";
    std::ofstream(at("home/data/wisps.sqlite3")) << "password hashes";
  }
  // Links in docs are removed as links, so clearing it leaves their targets alone. The last two
  // files should never exist; removing them keeps one failed test from failing the next, and a
  // missing file is no error here.
  void TearDown() override {
    fs::remove_all(at("home/docs"));
    fs::create_directories(at("home/docs"));
    fs::remove(at("home/.profile"));
    fs::remove(at("home/.ssh/authorized_keys"));
  }

  // Calls go by command name as window "main", the way a page makes them, rather than straight to
  // the plugin's functions.
  static commands::Answer fs_call(const std::string& op, json args) {
    return testing::page_call(app_, "main", "plugin:fs|" + op, std::move(args));
  }
  // Sorted because directory iteration has no fixed order; hidden files are listed too.
  static std::vector<std::string> names_in(const std::string& rel) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(at(rel))) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static ShellApp* app_;
};
ShellApp* FsAttack::app_ = nullptr;

// Neither link target exists yet, so a check that looks only at existing files would miss them,
// while opening for append with creation would follow the link and make the file.
TEST_F(FsAttack, AnAppendThroughADanglingLinkDoesNotCreateTheDeniedFile) {
  fs::create_symlink(at("home/.profile"), at("home/docs/l"));
  fs::create_symlink(at("home/.ssh/authorized_keys"), at("home/docs/k"));
  for (const char* link : {"home/docs/l", "home/docs/k"}) {
    for (const char* op : {"write_text_file", "write_file"}) {
      // The error names the link as the page gave it, not the target it leads to.
      const auto a = fs_call(op, {{"path", at(link)}, {"data", "ZXZpbA=="}, {"options", {{"append", true}}}});
      EXPECT_EQ(a.error, "forbidden path: " + at(link)) << op;
    }
  }
  EXPECT_FALSE(fs::exists(at("home/.profile")));
  EXPECT_FALSE(fs::exists(at("home/.ssh/authorized_keys")));
}

TEST_F(FsAttack, SwappingAFolderForALinkDuringTheCallsNeverReachesTheSecretFolder) {
  // "box" flips between a folder of decoys and a link to ~/.ssh as fast as the machine allows.
  fs::create_directories(at("home/docs/box.dir"));
  // The decoy has the same name as the real key, so a read can succeed on either side and only the
  // contents tell which one was reached.
  std::ofstream(at("home/docs/box.dir/id_rsa")) << "decoy";
  fs::create_symlink(at("home/.ssh"), at("home/docs/box.link"));
  std::atomic<bool> stop{false};
  // The thread borrows stop by reference and must be joined before this scope ends. The loop below
  // therefore uses EXPECT only: an early return would destroy a running thread and terminate the
  // program.
  std::thread flipper([&] {
    const auto box = at("home/docs/box");
    while (!stop) {
      for (const char* side : {"home/docs/box.dir", "home/docs/box.link"}) {
        ::rename(at(side).c_str(), box.c_str());
        ::rename(box.c_str(), at(side).c_str());
      }
    }
  });
  int decoys = 0;
  for (int i = 0; i < 600; ++i) {
    const auto read = fs_call("read_text_file", {{"path", at("home/docs/box/id_rsa")}});
    // A failed read is fine, as box is missing between two renames or may be the link; only the
    // secret's text counts as a failure.
    EXPECT_FALSE(read.ok && read.json.find("PRIVATE") != std::string::npos) << "read the secret key on try " << i;
    decoys += read.ok;
    // The result is ignored because the write may rightly land in the decoy folder; what matters
    // is checked in ~/.ssh after the loop.
    fs_call("write_text_file", {{"path", at("home/docs/box/authorized_keys")}, {"data", "k"}, {"options", {{"append", true}}}});
  }
  stop = true;
  flipper.join();
  EXPECT_FALSE(fs::exists(at("home/.ssh/authorized_keys")));
  EXPECT_EQ(slurp(at("home/.ssh/id_rsa")), "PRIVATE KEY");
  // Recorded rather than asserted, since the number of reads that hit the decoy depends on timing.
  RecordProperty("decoy_reads", decoys);
}

TEST_F(FsAttack, TheHomeFolderAndOtherRootsAreNotRemovableAndTreesAreCheckedInside) {
  // The first four rows spell the same home folder differently: plain, with a trailing slash,
  // through "..", and as an empty path under baseDir. The error repeats the given spelling, except
  // that the empty path is shown resolved.
  struct Case {
    json args;
    std::string shown;
  } cases[] = {
      {{{"path", at("home")}, {"options", {{"recursive", true}}}}, at("home")},
      {{{"path", at("home/")}, {"options", {{"recursive", true}}}}, at("home/")},
      {{{"path", at("home/docs/..")}, {"options", {{"recursive", true}}}}, at("home/docs/..")},
      {{{"path", ""}, {"options", {{"recursive", true}, {"baseDir", "Home"}}}}, at("home")},
      {{{"path", at("tmp")}, {"options", {{"recursive", true}}}}, at("tmp")},
  };
  for (const auto& c : cases) EXPECT_EQ(fs_call("remove", c.args).error, "forbidden path: " + c.shown) << c.args.dump();
  // Moving the home folder away would empty it as surely as removing it, so the source of a rename
  // is held to the same rule.
  const auto renamed = fs_call("rename", {{"oldPath", at("home")}, {"newPath", at("tmp/home2")}});
  EXPECT_EQ(renamed.error, "forbidden path: " + at("home"));
  for (const char* f : {"home/.ssh/id_rsa", "home/.gnupg/secring", "home/.bashrc"}) EXPECT_TRUE(fs::exists(at(f))) << f;

  // A folder of the page's own goes whole; a link in it into ~/.ssh goes as a link.
  fs::create_directories(at("home/docs/proj/deep"));
  std::ofstream(at("home/docs/proj/deep/f")) << "x";
  fs::create_symlink(at("home/.ssh"), at("home/docs/proj/keys"));
  EXPECT_TRUE(fs_call("remove", {{"path", at("home/docs/proj")}, {"options", {{"recursive", true}}}}).ok);
  EXPECT_FALSE(fs::exists(at("home/docs/proj")));
  EXPECT_EQ(slurp(at("home/.ssh/id_rsa")), "PRIVATE KEY");
}

// Opening a pipe for reading normally waits until a writer appears, and none ever does here, so a
// plain open would hang the call and this test with it.
TEST_F(FsAttack, ANamedPipeIsRefusedAtOnceWithoutHoldingAWorker) {
  ASSERT_EQ(mkfifo(at("home/docs/pipe").c_str(), 0600), 0);
  for (const char* op : {"read_file", "read_text_file"})
    EXPECT_EQ(fs_call(op, {{"path", at("home/docs/pipe")}}).error,
              "failed to read " + at("home/docs/pipe") + ": not a regular file")
        << op;
  EXPECT_EQ(fs_call("write_text_file", {{"path", at("home/docs/pipe")}, {"data", "x"}, {"options", {{"append", true}}}}).error,
            "failed to write " + at("home/docs/pipe") + ": not a regular file");
  EXPECT_FALSE(fs_call("copy_file", {{"fromPath", at("home/docs/pipe")}, {"toPath", at("home/docs/c")}}).ok);
  EXPECT_EQ(fs_call("stat", {{"path", at("home/docs/pipe")}}).ok, true);  // its kind may still be asked
}

// The target is an existing folder, so the write cannot be completed and anything prepared beside
// it has to be cleaned up.
TEST_F(FsAttack, AFailedWriteLeavesNoTemporaryFile) {
  fs::create_directories(at("home/docs/sub/inner"));
  for (const char* op : {"write_text_file", "write_file"})
    EXPECT_EQ(fs_call(op, {{"path", at("home/docs/sub")}, {"data", "AA=="}}).error,
              "failed to write " + at("home/docs/sub") + ": Is a directory")
        << op;
  EXPECT_FALSE(fs_call("copy_file", {{"fromPath", at("home/.bashrc")}, {"toPath", at("home/docs/sub")}}).ok);
  // Lists the folder that holds the target, so any leftover next to sub would show up as a second
  // name.
  EXPECT_EQ(names_in("home/docs"), std::vector<std::string>{"sub"});
}

TEST_F(FsAttack, TheAppsOwnDataStaysOutOfTheScopeWhereverItLies) {
  const std::string temp_dir = at("tmp/run/wisps");
  ASSERT_TRUE(fs::is_directory(temp_dir));  // made by the app at start
  // The file really exists, so the refusal below cannot be mistaken for a missing file.
  std::ofstream(temp_dir + "/wisps_avatar_1.tmp") << "x";
  // The copy row has an allowed destination and is refused for its source, which the error names.
  // The row with baseDir shows that a relative path is resolved before it is judged and reported.
  struct Case {
    const char* op;
    json args;
    std::string shown;
  } cases[] = {
      {"read_file", {{"path", at("home/data/wisps.sqlite3")}}, at("home/data/wisps.sqlite3")},
      {"read_text_file", {{"path", "data/wisps.sqlite3"}, {"options", {{"baseDir", "Home"}}}}, at("home/data/wisps.sqlite3")},
      {"read_dir", {{"path", at("home/data")}}, at("home/data")},
      {"write_text_file", {{"path", at("home/data/users/x")}, {"data", ""}}, at("home/data/users/x")},
      {"remove", {{"path", at("home/data")}, {"options", {{"recursive", true}}}}, at("home/data")},
      {"copy_file", {{"fromPath", at("home/data/wisps.sqlite3")}, {"toPath", at("home/docs/x")}}, at("home/data/wisps.sqlite3")},
      {"read_file", {{"path", temp_dir + "/wisps_avatar_1.tmp"}}, temp_dir + "/wisps_avatar_1.tmp"},
      {"write_text_file", {{"path", temp_dir + "/planted"}, {"data", ""}}, temp_dir + "/planted"},
  };
  for (const auto& c : cases) EXPECT_EQ(fs_call(c.op, c.args).error, "forbidden path: " + c.shown) << c.op;
  // A tree that holds the data folder is not removed either, nor is it listed.
  const auto listing = fs_call("read_dir", {{"path", at("home")}});
  // Home itself may be listed; the data folder is left out of the answer instead of making the
  // call fail.
  ASSERT_TRUE(listing.ok);
  for (const auto& e : json::parse(listing.json)) EXPECT_NE(e["name"], "data");
  EXPECT_EQ(slurp(at("home/data/wisps.sqlite3")), "password hashes");
}

}  // namespace
}  // namespace wisps::shell

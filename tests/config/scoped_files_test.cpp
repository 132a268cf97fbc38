// File work under a scope through folder handles: what the walk finds, that the check and the
// use cannot be split, and the guards of the recursive operations. A temporary home with bait:
// a secret folder, shell start-up files and links into both.

#include "config/scoped_files.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace wisps::config {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ScopedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/wisps-scoped-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    for (const char* d : {"home/.ssh", "home/docs/sub", "home/Documents", "home/data/users", "outside"})
      fs::create_directories(root_ / d);
    for (const char* f : {"home/.ssh/id_rsa", "home/.bashrc", "home/docs/a.txt", "home/docs/sub/b.txt",
                          "home/data/wisps.sqlite3", "outside/secret.txt"})
      std::ofstream(root_ / f) << "content of " << f;
    const std::string home = (root_ / "home").string();
    scope_.emplace(std::vector<std::string>{"$HOME", "$HOME/**", "$DOCUMENT", "$DOCUMENT/**"},
                   std::vector<std::string>{"$HOME/.ssh", "$HOME/.ssh/**", "$HOME/.bashrc", "$HOME/.profile",
                                            "$DATA", "$DATA/**"},
                   BaseDirs{{"$HOME", home}, {"$DOCUMENT", home + "/Documents"}, {"$DATA", home + "/data"}});
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string p(const std::string& rel) const { return (root_ / rel).string(); }
  bool admitted(const std::string& rel, bool follow_last = true) const {
    return ScopedPath::walk(p(rel), follow_last).admitted_by(*scope_, p(rel));
  }
  std::vector<std::string> names_in(const std::string& rel) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root_ / rel)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path root_;
  std::optional<PathScope> scope_;
};

TEST_F(ScopedFiles, TheWalkJudgesWhereLinksLeadIncludingADanglingLastOne) {
  fs::create_symlink(root_ / "home/.ssh", root_ / "home/docs/keys");
  fs::create_symlink(root_ / "home/.profile", root_ / "home/docs/dangling");  // target does not exist
  fs::create_symlink(root_ / "home/docs/a.txt", root_ / "home/docs/fine");
  fs::create_symlink("loop2", root_ / "home/docs/loop1");
  fs::create_symlink("loop1", root_ / "home/docs/loop2");
  struct Case {
    const char* rel;
    bool follow_last;
    bool admitted;
  } cases[] = {
      {"home/docs/a.txt", true, true},
      {"home/docs/fine", true, true},
      {"home/docs/keys/id_rsa", true, false},
      {"home/docs/keys", false, true},  // the link itself, as remove and rename see it
      {"home/docs/dangling", true, false},
      {"home/docs/dangling", false, true},
      {"home/docs/../.bashrc", true, false},
      {"home/docs/keys/../.bashrc", true, false},  // ".." after a link leaves where the link led
      {"home/data/wisps.sqlite3", true, false},
      {"home/data/users/new", true, false},
      {"home/docs/none/deeper", true, true},
      {"outside/secret.txt", true, false},
  };
  for (const auto& c : cases) EXPECT_EQ(admitted(c.rel, c.follow_last), c.admitted) << c.rel;
  const auto loop = ScopedPath::walk(p("home/docs/loop1/x"));
  EXPECT_EQ(loop.error(), ELOOP);
  const auto missing = ScopedPath::walk(p("home/docs/none/deeper"));
  EXPECT_FALSE(missing.exists());
  EXPECT_EQ(missing.missing(), (std::vector<std::string>{"none", "deeper"}));
  EXPECT_EQ(ScopedPath::walk("relative").real(), "");
}

TEST_F(ScopedFiles, TheOperationActsOnWhatWasCheckedEvenWhenTheFolderIsSwappedForALink) {
  // Checked while "box" is a plain folder, then swapped for a link to the secret folder before
  // the use: a path-based open would now read and write inside ~/.ssh.
  fs::create_directories(root_ / "home/docs/box");
  std::ofstream(root_ / "home/docs/box/id_rsa") << "decoy";
  const auto read = ScopedPath::walk(p("home/docs/box/id_rsa"));
  const auto write = ScopedPath::walk(p("home/docs/box/authorized_keys"));
  ASSERT_TRUE(read.admitted_by(*scope_, p("home/docs/box/id_rsa")));
  ASSERT_TRUE(write.admitted_by(*scope_, p("home/docs/box/authorized_keys")));
  fs::rename(root_ / "home/docs/box", root_ / "home/docs/box.old");
  fs::create_symlink(root_ / "home/.ssh", root_ / "home/docs/box");

  std::string out;
  EXPECT_EQ(read_regular(read, out), 0);
  EXPECT_EQ(out, "decoy");
  EXPECT_EQ(write_regular(write, "ssh-ed25519 attacker", true, true), 0);
  EXPECT_FALSE(fs::exists(root_ / "home/.ssh/authorized_keys"));
  EXPECT_EQ(slurp(root_ / "home/docs/box.old/authorized_keys"), "ssh-ed25519 attacker");

  // A last component swapped for a link after the walk is refused, not followed.
  std::ofstream(root_ / "home/docs/plain") << "x";
  const auto last = ScopedPath::walk(p("home/docs/plain"));
  fs::remove(root_ / "home/docs/plain");
  fs::create_symlink(root_ / "home/.bashrc", root_ / "home/docs/plain");
  EXPECT_EQ(write_regular(last, "evil", true, true), ELOOP);
  EXPECT_EQ(read_regular(last, out), ELOOP);
  EXPECT_EQ(slurp(root_ / "home/.bashrc"), "content of home/.bashrc");
}

TEST_F(ScopedFiles, AnAppendThroughADanglingLinkNeverCreatesItsTarget) {
  fs::create_symlink(root_ / "home/.profile", root_ / "home/docs/l");
  const auto walked = ScopedPath::walk(p("home/docs/l"));
  EXPECT_FALSE(walked.admitted_by(*scope_, p("home/docs/l")));
  EXPECT_EQ(walked.real(), p("home/.profile"));  // judged by the file it would create
  // Taken as itself, the link is no file to write into.
  const auto as_link = ScopedPath::walk(p("home/docs/l"), false);
  EXPECT_EQ(write_regular(as_link, "x", true, true), kNotRegular);
  EXPECT_FALSE(fs::exists(root_ / "home/.profile"));
}

TEST_F(ScopedFiles, SpecialFilesAreRefusedAtOnce) {
  ASSERT_EQ(mkfifo(p("home/docs/pipe").c_str(), 0600), 0);
  std::string out;
  struct Case {
    const char* rel;
    int expected;
  } cases[] = {{"home/docs/pipe", kNotRegular}, {"home/docs", EISDIR}, {"home/docs/none", ENOENT}};
  for (const auto& c : cases) EXPECT_EQ(read_regular(ScopedPath::walk(p(c.rel)), out), c.expected) << c.rel;
  EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/pipe")), "x", true, true), kNotRegular);
  EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/pipe")), "x", false, true), kNotRegular);
  EXPECT_EQ(copy_regular(ScopedPath::walk(p("home/docs/pipe")), ScopedPath::walk(p("home/docs/c"))), kNotRegular);
  EXPECT_EQ(read_regular(ScopedPath::walk(p("home/docs/a.txt")), out, 4), EFBIG);
  EXPECT_EQ(failure_text(kNotRegular), "not a regular file");
}

TEST_F(ScopedFiles, WritesReplaceInOneStepAndFailedOnesLeaveNothingBehind) {
  ASSERT_EQ(chmod(p("home/docs/a.txt").c_str(), 0640), 0);
  EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/a.txt")), "new", false, true), 0);
  EXPECT_EQ(slurp(root_ / "home/docs/a.txt"), "new");
  EXPECT_EQ(fs::status(root_ / "home/docs/a.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/n.txt")), "x", false, false), ENOENT);
  EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/sub")), "x", false, true), EISDIR);
  // A folder appears at the name after the walk: the final rename fails once the bytes are
  // written, and the temporary file beside it goes again.
  const auto stale = ScopedPath::walk(p("home/docs/late"));
  fs::create_directories(root_ / "home/docs/late/x");
  EXPECT_NE(write_regular(stale, "x", false, true), 0);
  EXPECT_NE(copy_regular(ScopedPath::walk(p("home/docs/a.txt")), stale), 0);
  EXPECT_EQ(names_in("home/docs"), (std::vector<std::string>{"a.txt", "late", "sub"}));
}

TEST_F(ScopedFiles, RecursiveOperationsCheckEveryPathInTheTree) {
  fs::create_directories(root_ / "home/docs/sub/.ssh");
  fs::create_symlink(root_ / "home/.ssh", root_ / "home/docs/sub/keys");
  const PathScope& s = *scope_;
  // Neither the home folder nor "/" goes, and nothing in them is touched.
  EXPECT_EQ(remove_path(ScopedPath::walk(p("home"), false), true, s), kForbidden);
  EXPECT_EQ(remove_path(ScopedPath::walk(p("home/Documents"), false), true, s), kForbidden);
  EXPECT_EQ(remove_path(ScopedPath::walk("/", false), true, s), kForbidden);
  EXPECT_EQ(remove_path(ScopedPath::walk(p("home/docs/.."), false), true, s), kForbidden);
  EXPECT_TRUE(fs::exists(root_ / "home/.ssh/id_rsa"));
  EXPECT_TRUE(fs::exists(root_ / "home/.bashrc"));

  // A tree holding a denied path is refused whole; the link into ~/.ssh is only a link.
  const PathScope strict({"$HOME/**"}, {"$HOME/docs/sub/.ssh"}, {{"$HOME", p("home")}});
  EXPECT_EQ(remove_path(ScopedPath::walk(p("home/docs"), false), true, strict), kForbidden);
  EXPECT_TRUE(fs::exists(root_ / "home/docs/a.txt"));
  EXPECT_EQ(rename_path(ScopedPath::walk(p("home/docs"), false), ScopedPath::walk(p("home/moved"), false), strict),
            kForbidden);
  EXPECT_TRUE(fs::exists(root_ / "home/docs/sub/b.txt"));
  // Moving a folder so that something in it would land on a denied name is refused too.
  fs::create_directories(root_ / "home/x/.ssh");
  EXPECT_EQ(rename_path(ScopedPath::walk(p("home/x"), false), ScopedPath::walk(p("home/.ssh2"), false),
                        PathScope({"$HOME/**", "$HOME/.ssh2"}, {"$HOME/.ssh2/.ssh"}, {{"$HOME", p("home")}})),
            kForbidden);
  EXPECT_EQ(rename_path(ScopedPath::walk(p("home/Documents"), false), ScopedPath::walk(p("home/D2"), false), s),
            kForbidden);

  EXPECT_EQ(remove_path(ScopedPath::walk(p("home/docs"), false), true, s), 0);
  EXPECT_FALSE(fs::exists(root_ / "home/docs"));
  EXPECT_TRUE(fs::exists(root_ / "home/.ssh/id_rsa"));
  EXPECT_EQ(remove_path(ScopedPath::walk(p("home/x"), false), false, s), ENOTEMPTY);
}

TEST_F(ScopedFiles, ListingsLeaveOutDeniedEntriesAndFoldersAreMadeStepByStep) {
  nlohmann::json entries;
  ASSERT_EQ(list_dir(ScopedPath::walk(p("home")), *scope_, entries), 0);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Documents", "docs"}));

  EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/n1/n2/n3")), false, *scope_), ENOENT);
  EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/n1/n2/n3")), true, *scope_), 0);
  EXPECT_TRUE(fs::is_directory(root_ / "home/docs/n1/n2/n3"));
  EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/n1")), true, *scope_), 0);
  EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/n1")), false, *scope_), EEXIST);
  // A folder on the way that a deny pattern names is not made.
  const PathScope strict({"$HOME/**"}, {"$HOME/docs/secret"}, {{"$HOME", p("home")}});
  EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/secret/x")), true, strict), kForbidden);
  EXPECT_FALSE(fs::exists(root_ / "home/docs/secret"));
}

// Every walk and operation, on every way out (links, "..", a loop, a missing or refused path,
// a failure halfway, a move), gives back the handles it opened, each exactly once.
TEST_F(ScopedFiles, EveryHandleIsGivenBackOnceWhateverTheWayOut) {
  fs::create_symlink(root_ / "home/docs", root_ / "home/link");
  fs::create_symlink("loop2", root_ / "home/docs/loop1");
  fs::create_symlink("loop1", root_ / "home/docs/loop2");
  const auto open_handles = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), {}); };
  // A handle of the test's own: a second close of a number the walk had would be seen here.
  const int own = ::open(p("home/docs/a.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  const auto before = open_handles();
  {
    std::vector<ScopedPath> kept;
    for (const char* rel : {"home/docs/a.txt", "home/link/sub/b.txt", "home/docs/../docs/sub/..", "home/docs/loop1/x",
                            "home/docs/none/deeper", "home/docs/a.txt/x", "home/.ssh/id_rsa", "."})
      kept.push_back(ScopedPath::walk(rel[0] == '.' ? "/" : p(rel)));
    kept.front() = ScopedPath::walk(p("home/link"), false);
    kept.back() = std::move(kept.front());
    std::string out;
    EXPECT_EQ(read_regular(ScopedPath::walk(p("home/docs/a.txt")), out), 0);
    EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/a.txt")), "more", true, false), 0);
    EXPECT_EQ(write_regular(ScopedPath::walk(p("home/docs/new.txt")), "x", false, true), 0);
    EXPECT_EQ(read_regular(ScopedPath::walk(p("home/docs/a.txt")), out, 1), EFBIG);
    nlohmann::json entries;
    EXPECT_EQ(list_dir(ScopedPath::walk(p("home/docs")), *scope_, entries), 0);
    EXPECT_EQ(make_dir(ScopedPath::walk(p("home/docs/m1/m2")), true, *scope_), 0);
    EXPECT_EQ(remove_path(ScopedPath::walk(p("home/docs/m1"), false), true, *scope_), 0);
    EXPECT_EQ(copy_regular(ScopedPath::walk(p("home/docs/a.txt")), ScopedPath::walk(p("home/docs/c.txt"))), 0);
    EXPECT_EQ(write_and_close(bridge::UniqueFd(::open(p("home/docs/w.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)),
                              "bytes"),
              0);
    EXPECT_EQ(write_and_close(bridge::UniqueFd(::open(p("home/docs/a.txt").c_str(), O_RDONLY | O_CLOEXEC)), "x"),
              EBADF);
    EXPECT_GT(open_handles(), before);
  }
  EXPECT_EQ(open_handles(), before);
  EXPECT_EQ(::fcntl(own, F_GETFD), FD_CLOEXEC);
  ::close(own);
}

}  // namespace
}  // namespace wisps::config

// Unpacking and installing: hostile archives write nothing outside staging and cannot expand
// without bound, a verified archive replaces the items and keeps backups, a tampered, foreign,
// older or swapped one changes nothing, an install cut at any step leaves a startable folder,
// and the next start's clean-up finishes or rolls back what was cut.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "bridge/fd_io.hpp"
#include "tests/updates/fixtures.hpp"
#include "updates/extract.hpp"
#include "updates/heavy.hpp"
#include "updates/install.hpp"

namespace wisps::updates {
namespace {

using namespace testing;

// Every path below `root`, links not followed.
std::set<std::string> tree(const fs::path& root) {
  std::set<std::string> out;
  // The iterator's default options do not descend through symlinked folders, so a link placed in
  // `root` adds none of its target's contents. A missing `root` throws, which means callers must
  // create the folder first.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out.insert(fs::relative(it->path(), root).string());
  return out;
}

Status extract(const fs::path& archive, const fs::path& staging,
               const ExtractLimits& limits = ExtractLimits::for_archive(0)) {
  // extract_archive takes a descriptor rather than a path, so the owner of the descriptor has to
  // stay in scope until the result has been made.
  const bridge::UniqueFd fd(::open(archive.c_str(), O_RDONLY));
  return extract_archive(fd.get(), staging, limits);
}

TEST(Extraction, HostileEntriesWriteNothingOutsideStaging) {
  const struct {
    const char* name;
    std::vector<Entry> entries;
    bool fails;
  } cases[] = {
      {"parent path", {{Entry::file, "../evil", "x"}}, false},
      {"absolute path", {{Entry::file, "/abs/x", "x"}}, false},
      {"parent inside", {{Entry::file, "a/../../x", "x"}}, false},
      {"link out then a file through it", {{Entry::symlink, "out", "../outside"}, {Entry::file, "out/evil", "x"}}, false},
      {"absolute link then a file through it", {{Entry::symlink, "abs", "/tmp"}, {Entry::file, "abs/evil", "x"}}, false},
      {"inner link then a file through it", {{Entry::dir, "d", ""}, {Entry::symlink, "in", "d"}, {Entry::file, "in/evil", "x"}}, true},
      {"hard link to an outside file", {{Entry::hardlink, "h", "../outside/victim"}}, false},
      {"hard link to an absolute file", {{Entry::hardlink, "h", "/etc/passwd"}}, false},
      {"device", {{Entry::chardev, "dev", ""}}, false},
      {"fifo", {{Entry::fifo, "fifo", ""}}, false},
  };
  // A new folder for each case keeps one archive's leavings out of the next case's checks. The
  // staging folder sits beside outside/, so an entry "../evil" that escaped would land at
  // dir/evil, and "out/evil" written through the link "../outside" would land at outside/evil.
  // Both places are examined below.
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "staging");
    // Nothing else here creates outside/, so this relies on write_file making missing parent
    // folders.
    write_file(dir / "outside/victim", "victim");
    write_file(dir / "a.tar.gz", make_archive(c.entries));
    const auto result = extract(dir / "a.tar.gz", dir / "staging");
    // A hostile entry need not make the extraction fail. Of these cases just the file written
    // through an inner link, "in" pointing to "d", is expected to be an error; the others must
    // succeed while still writing nothing outside.
    EXPECT_EQ(!result.ok(), c.fails) << c.name << ": " << result.error();
    EXPECT_EQ(tree(dir / "outside"), std::set<std::string>{"victim"}) << c.name;
    // The hard link case names this file, so its contents are compared as well as its presence:
    // writing through such a link would change the victim without adding a name to the folder.
    EXPECT_EQ(read_file(dir / "outside/victim"), "victim") << c.name;
    EXPECT_FALSE(fs::exists(dir / "evil")) << c.name;
    // This path and /tmp/evil belong to the machine, not to the temporary folder. They must not
    // exist before the run either, or the check fails without the extraction having done anything.
    EXPECT_FALSE(fs::exists("/abs/x")) << c.name;
    EXPECT_FALSE(fs::exists("/tmp/evil")) << c.name;
    // The device and fifo cases report success, so this loop is what shows that no such node was
    // created.
    for (const auto& p : tree(dir / "staging")) {
      const auto st = fs::symlink_status(dir / "staging" / p);
      EXPECT_FALSE(fs::is_fifo(st) || fs::is_character_file(st)) << c.name << ": " << p;
    }
  }
}

TEST(Extraction, KeepsFilesModesAndInnerLinksButNoSetIdBits) {
  TempDir dir;
  fs::create_directories(dir / "staging");
  // The two links name the same file in different ways. A symlink's target is relative to the
  // link's own folder, so "../node/node" from node/ leads to staging/node/node, while the hard
  // link's target "node/node" is counted from the root of the archive.
  write_file(dir / "a.tar.gz", make_archive({{Entry::file, "node/node", "bin", 06755},
                                             {Entry::symlink, "node/npm", "../node/node"},
                                             {Entry::hardlink, "node/same", "node/node"},
                                             {Entry::file, "abs/x", "ok"}}));
  ASSERT_TRUE(extract(dir / "a.tar.gz", dir / "staging"));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "staging/node/node").c_str(), &st), 0);
  // The archive asks for 06755, which is set-user-ID 04000 and set-group-ID 02000 on top of 0755.
  // The mask 07777 keeps those high bits visible, so the comparison with 0755 fails if either one
  // survives.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // An Entry carries no time, so this number has to agree with the one make_archive puts in the
  // archive. It shows that the file gets the archived time and not the time of extraction.
  EXPECT_EQ(st.st_mtime, 1700000000);
  EXPECT_EQ(fs::read_symlink(dir / "staging/node/npm"), "../node/node");
  EXPECT_EQ(read_file(dir / "staging/node/same"), "bin");
  EXPECT_EQ(read_file(dir / "staging/abs/x"), "ok");

  write_file(dir / "b.tar.gz", "not gzip at all");
  // Here and below, `rfind(text, 0)` equal to 0 means "starts with text". The prefix alone is
  // compared because the rest of the message describes the particular failure.
  EXPECT_EQ(extract(dir / "b.tar.gz", dir / "staging").error().rfind("Failed to extract update archive: ", 0), 0u);
}

TEST(Extraction, EntryCountAndExpandedSizeAreBounded) {
  std::vector<Entry> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back({Entry::file, "f" + std::to_string(i), "x"});
  const struct {
    const char* name;
    std::vector<Entry> entries;
    std::string error;  // empty: unpacked
  } cases[] = {
      {"ten entries", std::vector<Entry>(eleven.begin(), eleven.begin() + 10), ""},
      {"eleven entries", eleven, "Failed to extract update archive: the archive holds more than 10 entries"},
      {"exactly the size", {{Entry::file, "a", std::string(1 << 19, '\0')}, {Entry::file, "b", std::string(1 << 19, '\0')}}, ""},
      {"one byte more", {{Entry::file, "a", std::string(1 << 19, '\0')}, {Entry::file, "b", std::string((1 << 19) + 1, '\0')}},
       "Failed to extract update archive: the archive expands to more than 1048576 bytes"},
      {"a bomb", {{Entry::file, "zeros", std::string(8 << 20, '\0')}},
       "Failed to extract update archive: the archive expands to more than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "staging");
    write_file(dir / "a.tar.gz", make_archive(c.entries));
    // The limits are given as bytes first, then entries: 1 << 20 is 1048576 bytes, and 10 entries.
    // Both bounds are inclusive: two files of 524288 bytes add up to exactly 1048576 and pass,
    // while 524288 + 524289 = 1048577 is refused. A success is expected to have an empty error().
    EXPECT_EQ(extract(dir / "a.tar.gz", dir / "staging", {1 << 20, 10}).error(), c.error) << c.name;
    // Refused on the header: the entry that passes the bound is not written at all.
    std::uintmax_t written = 0;
    // file_size is meant for regular files, so the entries of these cases stay flat, with no
    // folders among them.
    for (const auto& p : tree(dir / "staging")) written += fs::file_size(dir / "staging" / p);
    EXPECT_LE(written, 1u << 20) << c.name;
  }
}

// A bundle beside a pretend executable, and an updates folder under a private HOME.
class Install : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME must point at the private folder before anything asks for the updates folder. The
    // setting belongs to the whole process and outlasts the test, so a fixture that depends on it
    // has to set it again.
    setenv("HOME", home_.path().c_str(), 1);
    settings_.pubkey = key_.public_setting();
    use_exe_dir(exe_.path());
  }
  // A bundle at 1.0.0 in `dir`, the folder the install replaces items of.
  void use_exe_dir(const fs::path& dir) {
    // Both copies of the folder must change together: the installer reads settings_.exe_dir, while
    // expect_untouched() looks at exe_dir_. Tests call this again to aim the next install at a
    // fresh folder.
    exe_dir_ = dir;
    settings_.exe_dir = dir;
    write_file(dir / "wisps-backend/wisps-backend", "old backend");
    write_file(dir / "wisps-backend/VERSION", "1.0.0");
    write_file(dir / "Wisps", "old app");
    // startable() demands the owner's execute bit, so the old app needs it for the states in which
    // it has not been replaced yet.
    fs::permissions(dir / "Wisps", fs::perms(0755));
  }
  fs::path updates() const { return home_.path() / "Library/Application Support/Wisps/updates"; }
  // An archive as a download leaves it: beside it the manifest's digest and signature.
  fs::path downloaded(const std::string& data, const std::string& signature, const std::string& digest = "") {
    // The name is fixed, so a further call replaces the archive, signature and digest of the one
    // before. An empty `digest` stands for the true one; passing another value gives an archive
    // whose digest alone is wrong.
    const fs::path archive = updates() / "bundle.tar.gz";
    write_file(archive, data);
    write_file(signature_path_of(archive), signature);
    write_file(digest_path_of(archive), digest.empty() ? sha256_hex(data) : digest);
    return archive;
  }
  std::string bundle(const std::string& version) {
    // The modes 0700 and 0600 are deliberately not those expected after the install. The first
    // test looks for 0755 on all three executables, which shows that the installer sets the mode
    // itself and does not take it from the archive.
    return make_archive({{Entry::file, "wisps-backend/wisps-backend", "new backend", 0700},
                         {Entry::file, "wisps-backend/VERSION", version},
                         {Entry::file, "duvezozo/c", "covenant"},
                         {Entry::file, "node/node", "node", 0600},
                         {Entry::file, "Wisps", "new app", 0600}});
  }
  // A genuine archive of `version` as a download leaves it.
  fs::path downloaded_bundle(const std::string& version) {
    // The bytes are built once and then both signed and stored, so the signature certainly belongs
    // to the stored archive.
    const std::string data = bundle(version);
    return downloaded(data, key_.sign(data, heavy_release(version)));
  }
  void expect_untouched() {
    EXPECT_EQ(read_file(exe_dir_ / "wisps-backend/wisps-backend"), "old backend");
    EXPECT_EQ(read_file(exe_dir_ / "wisps-backend/VERSION"), "1.0.0");
    EXPECT_EQ(read_file(exe_dir_ / "Wisps"), "old app");
    // A backup or a new item is a sign that replacing had begun, even if the old contents are back
    // in place, so neither may exist after a refusal.
    EXPECT_FALSE(fs::exists(exe_dir_ / "wisps-backend.old"));
    EXPECT_FALSE(fs::exists(exe_dir_ / "duvezozo"));
  }

  // GoogleTest builds the fixture anew for each test, so a test starts with its own folders and
  // its own key pair.
  TempDir home_, exe_;
  fs::path exe_dir_;
  MinisignTool key_;
  UpdateSettings settings_;
};

TEST_F(Install, AVerifiedArchiveReplacesEveryItemAndKeepsBackups) {
  const fs::path archive = downloaded_bundle("2.0.0");
  const auto done = install_heavy_update(settings_, archive.string());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(exe_ / "wisps-backend/VERSION"), "2.0.0");
  EXPECT_EQ(read_file(exe_ / "wisps-backend.old/wisps-backend"), "old backend");
  EXPECT_EQ(read_file(exe_ / "Wisps"), "new app");
  EXPECT_EQ(read_file(exe_ / "Wisps.old"), "old app");
  EXPECT_EQ(read_file(exe_ / "duvezozo/c"), "covenant");
  // There was no node folder before the install, so there is nothing to back up. A ".old" here
  // would make the next clean-up treat it as an earlier item.
  EXPECT_FALSE(fs::exists(exe_ / "node.old"));
  for (const char* exe : {"wisps-backend/wisps-backend", "node/node", "Wisps"})
    EXPECT_EQ(fs::status(exe_ / exe).permissions() & fs::perms::mask, fs::perms(0755)) << exe;
  // After a success the unpacked files, the archive and its signature are all gone. After a
  // refusal the archive stays, as the next test checks.
  EXPECT_FALSE(fs::exists(updates() / "staging"));
  EXPECT_FALSE(fs::exists(archive));
  EXPECT_FALSE(fs::exists(signature_path_of(archive)));

  // The next start removes the backups.
  EXPECT_TRUE(cleanup_old_backend(settings_));
  EXPECT_FALSE(fs::exists(exe_ / "wisps-backend.old"));
  EXPECT_FALSE(fs::exists(exe_ / "Wisps.old"));
  EXPECT_EQ(read_file(exe_ / "Wisps"), "new app");
}

TEST_F(Install, RefusesWhatWasNotDownloadedSignedAndWhole) {
  // All cases share these bytes, whose VERSION file says 2.0.0. The refusal "version 0.9.0 is not
  // newer" therefore can only come from the signed comment: the version is judged there, not by
  // what the archive says of itself.
  const std::string data = bundle("2.0.0");
  const std::string signed_for_2 = heavy_release("2.0.0");
  Key stranger;
  const struct {
    const char* name;
    std::string signature, digest;
    std::string error;
  } cases[] = {
      {"foreign signature", stranger.sign(data, signed_for_2), "", "Update verification failed: the update was signed with another key"},
      {"signature of other bytes", key_.sign("other", signed_for_2), "",
       "Update verification failed: the signature does not match the update"},
      {"no signature", "", "", "Update verification failed: no signature was published for the update"},
      {"digest of other bytes", key_.sign(data, signed_for_2), sha256_hex("other"), "Update verification failed: SHA-256 mismatch"},
      // Genuine archives that are not newer than what runs, whatever a manifest called them.
      {"an older version", key_.sign(data, heavy_release("0.9.0")), "",
       "Update verification failed: version 0.9.0 is not newer than the installed 1.0.0"},
      {"the running version", key_.sign(data, heavy_release("1.0.0")), "",
       "Update verification failed: version 1.0.0 is not newer than the installed 1.0.0"},
      {"another platform's", key_.sign(data, heavy_release("2.0.0", "darwin-aarch64")), "",
       "Update verification failed: the signature is for darwin-aarch64, not linux-x86_64"},
      {"an app release", key_.sign(data, app_release("2.0.0")), "",
       "Update verification failed: the signature is for kind:app, not kind:heavy"},
      {"bound to nothing", key_.sign_with(data, {}), "",
       "Update verification failed: the signature does not name the kind, version and platform of the update"},
  };
  for (const auto& c : cases) {
    const fs::path archive = downloaded(data, c.signature, c.digest);
    EXPECT_EQ(install_heavy_update(settings_, archive.string()).error(), c.error) << c.name;
    expect_untouched();
    EXPECT_TRUE(fs::exists(archive)) << c.name;
  }
  // A tampered archive after the download.
  const fs::path archive = downloaded(data, key_.sign(data, signed_for_2));
  // The signature and digest beside the archive still belong to the old bytes, so both checks
  // would fail now. The expected message shows that the digest is the one reported.
  write_file(archive, bundle("6.6.6"));
  EXPECT_EQ(install_heavy_update(settings_, archive.string()).error(), "Update verification failed: SHA-256 mismatch");
  // Anything but a regular file of the updates folder.
  write_file(exe_ / "elsewhere.tar.gz", data);
  // The link lies in the right folder and leads to a file in that folder, and is refused all the
  // same because the path itself must name a regular file.
  fs::create_symlink(archive, updates() / "link.tar.gz");
  for (const std::string& path : {(exe_ / "elsewhere.tar.gz").string(), (updates() / "../none.tar.gz").string(),
                                  std::string(), updates().string(), (updates() / "link.tar.gz").string()})
    EXPECT_EQ(install_heavy_update(settings_, path).error().rfind("Failed to open update archive: only an update downloaded to", 0), 0u)
        << path;
  // A missing file inside the folder passes the location rule, so it gets the system's reason
  // instead of the refusal above.
  EXPECT_EQ(install_heavy_update(settings_, (updates() / "none.tar.gz").string()).error(),
            "Failed to open update archive: No such file or directory");
  expect_untouched();
}

TEST_F(Install, WhatIsInstalledIsWhatWasVerifiedEvenWhenTheFileChangesAfterwards) {
  const std::string unsigned_bundle = bundle("6.6.6-UNSIGNED");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"replaced by another file", [&](const fs::path& archive) {
         write_file(updates() / "swap", unsigned_bundle);
         // The rename puts a different file under the archive's name, while a descriptor opened
         // earlier still refers to the old one.
         fs::rename(updates() / "swap", archive);
       }},
      {"rewritten in place", [&](const fs::path& archive) {
         // Adding `in` to `out` opens the file without truncating it, so the same file is
         // overwritten from its start. Here holding the descriptor open is not enough, since it
         // sees the new bytes too.
         std::ofstream out(archive, std::ios::binary | std::ios::in | std::ios::out);
         out.write(unsigned_bundle.data(), static_cast<std::streamsize>(unsigned_bundle.size()));
       }},
  };
  for (const auto& c : cases) {
    // The cases need separate folders: once the first has installed 2.0.0, a second 2.0.0 in the
    // same place would be refused as not newer.
    TempDir exe;
    use_exe_dir(exe.path());
    const fs::path archive = downloaded_bundle("2.0.0");
    bool changed = false;
    const auto done = install_heavy_update(settings_, archive.string(), [&](std::string_view step) {
      if (step == "verified") {
        c.change(archive);
        changed = true;
      }
    });
    ASSERT_TRUE(done) << c.name << ": " << done.error();
    // Guards against an empty success: if the install stopped reporting a step called "verified",
    // the archive would never be changed and the checks around this would prove nothing.
    EXPECT_TRUE(changed) << c.name;
    EXPECT_EQ(read_file(exe.path() / "wisps-backend/VERSION"), "2.0.0") << c.name;
  }
}

TEST_F(Install, ABombIsRefusedBeforeItFillsTheDisk) {
  // 80 MiB of zeros packs into a few hundred KiB: far beyond what a real bundle expands to.
  const std::string data = make_archive({{Entry::file, "wisps-backend/wisps-backend", std::string(80 << 20, '\0')},
                                         {Entry::file, "wisps-backend/VERSION", "2.0.0"}});
  // Makes sure the archive really is small, so that the refusal cannot be put down to its packed
  // size. The signature and digest are genuine, which lets the install get as far as unpacking.
  ASSERT_LT(data.size(), 1u << 20);
  const fs::path archive = downloaded(data, key_.sign(data, heavy_release("2.0.0")));
  EXPECT_EQ(install_heavy_update(settings_, archive.string()).error().rfind(
                "Failed to extract update archive: the archive expands to more than ", 0),
            0u);
  expect_untouched();
}

// Whether the folder holds a whole executable and a whole backend, each the old or the new one.
std::string startable(const fs::path& dir) {
  // The result is a reason, empty when the folder is fine, so a failed comparison prints what is
  // wrong.
  const std::string app = read_file(dir / "Wisps");
  if (app != "old app" && app != "new app") return "no whole executable";
  const std::string backend = read_file(dir / "wisps-backend/wisps-backend");
  const std::string version = read_file(dir / "wisps-backend/VERSION");
  // The backend's file and its VERSION must come from the same bundle. "new backend" beside
  // "1.0.0" is a mixture of the two and counts as not whole, although each file is intact.
  if (!(backend == "old backend" && version == "1.0.0") && !(backend == "new backend" && version == "2.0.0"))
    return "no whole backend";
  // The new app comes out of the archive with mode 0600, so the install has to set the execute bit
  // before the app takes its place, not after.
  if ((fs::status(dir / "Wisps").permissions() & fs::perms::owner_exec) == fs::perms::none) return "the executable cannot run";
  return "";
}

// Thrown from the step callback to abandon an install at that point. It has its own type so that
// the catch below cannot hide another exception. Unlike a killed process, the throw still runs
// destructors on its way out.
struct Cut {};

TEST_F(Install, ACutAtAnyStepLeavesAStartableFolderThatTheNextStartTidies) {
  // The steps of a whole install, and the folder between each two.
  std::vector<std::string> steps;
  {
    TempDir exe;
    use_exe_dir(exe.path());
    ASSERT_TRUE(install_heavy_update(settings_, downloaded_bundle("2.0.0").string(), [&](std::string_view step) {
      steps.emplace_back(step);
      EXPECT_EQ(startable(exe.path()), "") << "after " << step;
    }));
    // The loop below runs once per recorded step, so too short a list would let it pass with
    // little or nothing tested.
    ASSERT_GT(steps.size(), 8u);
  }
  const std::set<std::string> items = {"wisps-backend", "duvezozo", "node", "Wisps"};
  for (std::size_t cut = 0; cut < steps.size(); ++cut) {
    TempDir exe;
    // Each round starts again from a whole 1.0.0 bundle and a newly written archive, so the steps
    // come in the recorded order and `cut` means the same step as in `steps`.
    use_exe_dir(exe.path());
    std::size_t at = 0;
    try {
      (void)install_heavy_update(settings_, downloaded_bundle("2.0.0").string(), [&](std::string_view) {
        // `at` counts the steps of this run: with cut 0 the first call throws, with cut 3 the
        // fourth.
        if (at++ == cut) throw Cut{};
      });
      ADD_FAILURE() << "not cut at " << steps[cut];
    } catch (const Cut&) {
    }
    // Checked before the clean-up as well as after it, because the app must be able to start in
    // order to run the clean-up at all.
    EXPECT_EQ(startable(exe.path()), "") << "cut after " << steps[cut];
    // The next start: nothing but the items stays, each whole, and nothing of the install.
    EXPECT_TRUE(cleanup_old_backend(settings_));
    EXPECT_EQ(startable(exe.path()), "") << "cut after " << steps[cut];
    // Backups and half-made copies have names outside `items`, so they fail here. duvezozo and
    // node may be present or absent, depending on how far the install got.
    for (const auto& entry : fs::directory_iterator(exe.path()))
      EXPECT_TRUE(items.count(entry.path().filename().string())) << "cut after " << steps[cut] << ": " << entry.path();
    EXPECT_FALSE(fs::exists(updates() / "staging")) << "cut after " << steps[cut];
  }
}

TEST_F(Install, TheNextStartRemovesWhatACutCopyOrDownloadLeft) {
  // This folder may well be a complete copy, but it never took the item's place, so it is removed
  // like the partial ones and the old backend stays.
  write_file(exe_ / "wisps-backend.new/wisps-backend", "a new backend never exchanged");
  write_file(exe_ / "wisps-backend.new.partial/wisps-backend", "half a copy");
  write_file(exe_ / "wisps-backend.partial/wisps-backend", "half a copy of an older install");
  write_file(exe_ / "node.new.partial/node", "half");
  write_file(exe_ / "Wisps.new", "new app");
  write_file(exe_ / "Wisps.new.partial", "half an app");
  write_file(updates() / "staging/wisps-backend/VERSION", "2.0.0");
  write_file(updates() / "bundle.tar.gz.partial", "half a download");
  write_file(updates() / "release/Wisps-2.0.0.tar.gz.partial", "half a release");
  write_file(updates() / "bundle.tar.gz", "a whole download stays");
  EXPECT_TRUE(cleanup_old_backend(settings_));
  expect_untouched();
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(exe_.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"wisps-backend", "Wisps"}));
  // Partial downloads go at both levels, and the emptied release folder itself remains.
  EXPECT_EQ(tree(updates()), (std::set<std::string>{"bundle.tar.gz", "release"}));
}

TEST_F(Install, StagingOnAnotherFileSystemIsCopiedInWhole) {
  // Needs a second file system beside the temporary folder's; /dev/shm is one where it exists.
  struct stat tmp {}, shm {};
  // Files cannot be renamed from one file system to another, so differing device numbers are what
  // force the install to copy. exe_ stands in for the private HOME here, both being temporary
  // folders.
  if (::stat(exe_.path().c_str(), &tmp) != 0 || ::stat("/dev/shm", &shm) != 0 || tmp.st_dev == shm.st_dev ||
      ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no second writable file system";
  // g_mkdtemp fills in the XXXXXX in place, so it needs a writable copy of the template.
  g_autofree gchar* made = g_strdup("/dev/shm/wisps-exe-XXXXXX");
  ASSERT_NE(g_mkdtemp(made), nullptr);
  const fs::path exe = made;
  use_exe_dir(exe);
  std::vector<std::string> steps;
  const auto done = install_heavy_update(settings_, downloaded_bundle("2.0.0").string(), [&](std::string_view step) {
    steps.emplace_back(step);
    EXPECT_EQ(startable(exe), "") << "after " << step;
  });
  // EXPECT and not ASSERT from here on, so that a failure still reaches the remove_all below; no
  // TempDir owns this folder.
  EXPECT_TRUE(done) << done.error();
  EXPECT_EQ(read_file(exe / "wisps-backend/VERSION"), "2.0.0");
  EXPECT_EQ(read_file(exe / "Wisps"), "new app");
  EXPECT_FALSE(fs::exists(exe / "wisps-backend.new.partial"));
  fs::remove_all(exe);
}

TEST_F(Install, AnArchiveWithOnlyAnUnknownBackendOrNothingChangesLittle) {
  fs::remove_all(exe_ / "wisps-backend");
  // This backend has no VERSION file. The install still succeeds and puts node in place, but
  // leaves such a backend out.
  const std::string data = make_archive({{Entry::file, "wisps-backend/wisps-backend", "b"}, {Entry::file, "node/node", "n"}});
  const fs::path archive = downloaded(data, key_.sign(data, heavy_release("2.0.0")));
  ASSERT_TRUE(install_heavy_update(settings_, archive.string()));
  EXPECT_FALSE(fs::exists(exe_ / "wisps-backend"));
  EXPECT_EQ(read_file(exe_ / "node/node"), "n");
  EXPECT_FALSE(fs::exists(exe_ / "node.old"));
}

TEST_F(Install, CleanupPutsBackABackupWhoseItemIsNotWhole) {
  // An install cut off after moving the backend aside: the backup is the good copy.
  fs::rename(exe_ / "wisps-backend", exe_ / "wisps-backend.old");
  // The item exists but lacks its executable, so its presence alone must not cost the good backup.
  write_file(exe_ / "wisps-backend/VERSION", "half");
  write_file(exe_ / "node.old/node", "old node");
  // Wisps is a file, so a folder called Wisps.old cannot be its backup and has to be left alone.
  fs::create_directories(exe_ / "Wisps.old/inside");
  EXPECT_TRUE(cleanup_old_backend(settings_));
  EXPECT_EQ(read_file(exe_ / "wisps-backend/wisps-backend"), "old backend");
  EXPECT_FALSE(fs::exists(exe_ / "wisps-backend.old"));
  EXPECT_EQ(read_file(exe_ / "node/node"), "old node");
  EXPECT_TRUE(fs::is_directory(exe_ / "Wisps.old"));  // not a backup of ours
}

TEST(CopyDir, LinksAreCopiedAsLinks) {
  TempDir dir;
  write_file(dir / "src/a/file", "f");
  // The target lies outside the copied tree. Following the link would bring in that file's
  // contents instead of the link.
  fs::create_symlink("/etc/passwd", dir / "src/a/link");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst"));
  EXPECT_EQ(read_file(dir / "dst/a/file"), "f");
  EXPECT_TRUE(fs::is_symlink(dir / "dst/a/link"));
}

}  // namespace
}  // namespace wisps::updates

// The dispatch of built-in operations as a page's call reaches it: the permission check first,
// then the operation, with the file-system plugin run against a private home folder.

#include "shell/builtin_ops.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "config/app_config.hpp"
#include "shell/app.hpp"
#include "shell/base_dirs.hpp"
#include "shell/dispatcher.hpp"
#include "tests/shell/page_call.hpp"
#include "tests/shell/private_home.hpp"
#include "shell/local_files.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Set before main: GLib fixes the folders it reports at its first look.
const fs::path kRoot = testing::make_private_home("wisps-ops", {"home/.ssh", "outside"});

// Joining with / lets an absolute argument replace kRoot, so at("/etc/x") is plain /etc/x, while
// relative ones land under the private root.
std::string at(const std::string& rel) { return (kRoot / rel).string(); }

using testing::slurp;

commands::Answer call(ShellApp* app, const std::string& label, const std::string& key, json args,
                      config::CallOrigin origin = config::CallOrigin::local_page()) {
  return testing::page_call(app, label, key, std::move(args), origin);
}

// Rows pair a window label with a key it is not granted. Main and main2 show that labels match
// exactly, case included, and plugin:nosuch|thing that an unknown plugin gets the refusal text
// too, not the not-found text.
TEST(BuiltinDispatch, RefusesWhatTheCallingWindowIsNotGranted) {
  struct Case {
    const char* label;
    const char* key;
  } refused[] = {
      {"visualizer", "plugin:dialog|open"},   {"splashscreen", "plugin:dialog|open"},
      {"splashscreen", "plugin:event|listen"}, {"splashscreen", "plugin:app|version"},
      {"visualizer", "plugin:fs|read_file"},   {"visualizer", "plugin:process|restart"},
      {"main", "plugin:window|close"},         {"main", "plugin:window|set_size"},
      {"main", "plugin:process|exit"},         {"main", "plugin:fs|size"},
      {"main", "plugin:shell|execute"},        {"main", "plugin:nosuch|thing"},
      {"Main", "plugin:app|version"},          {"main2", "plugin:dialog|open"},
  };
  // The refusal comes before the operation could touch the app or a window (both absent here).
  for (const auto& c : refused) {
    const auto a = call(nullptr, c.label, c.key, json::object());
    EXPECT_FALSE(a.ok) << c.label << " " << c.key;
    EXPECT_EQ(a.error, std::string("Command ") + c.key + " not allowed by ACL") << c.label;
  }
  const auto remote = call(nullptr, "main", "plugin:dialog|open", json::object(),
                           config::CallOrigin::remote("https://example.com/"));
  EXPECT_EQ(remote.error, "Command plugin:dialog|open not allowed by ACL");
}

// The key passes the permission check but no operation is registered for it, so the error says not
// found instead of not allowed. Nothing runs, which is why a null app is enough.
TEST(BuiltinDispatch, AGrantedKeyWithoutAnOperationIsNotFound) {
  const auto a = call(nullptr, "main", "plugin:fs|watch", json::object());
  EXPECT_EQ(a.error, "Command plugin:fs|watch not found");
}

// One ShellApp serves the whole suite, and the private home is shared as well: files a test leaves
// behind are still there for the next, so the tests keep to paths of their own.
class FsPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { app_ = new ShellApp(config::build_app_config()); }
  static void TearDownTestSuite() {
    delete app_;
    app_ = nullptr;
  }
  static commands::Answer fs_call(const std::string& op, json args) { return call(app_, "main", "plugin:fs|" + op, std::move(args)); }
  // Runs an operation that should succeed and parses its JSON answer. EXPECT_TRUE does not stop
  // the test, so on failure a null value is returned in place of parsing, and a caller's
  // comparison then fails as well.
  static json ok(const std::string& op, json args) {
    const auto a = fs_call(op, std::move(args));
    EXPECT_TRUE(a.ok) << op << ": " << a.error;
    return a.ok ? json::parse(a.json) : json();
  }
  static ShellApp* app_;
};
ShellApp* FsPlugin::app_ = nullptr;

TEST_F(FsPlugin, ReadsAndWritesWithinTheScope) {
  ok("mkdir", {{"path", at("home/docs/deep")}, {"options", {{"recursive", true}}}});
  ok("write_text_file", {{"path", at("home/docs/deep/a.txt")}, {"data", "héllo"}});
  EXPECT_EQ(ok("read_text_file", {{"path", at("home/docs/deep/a.txt")}}), "héllo");
  ok("write_text_file", {{"path", at("home/docs/deep/a.txt")}, {"data", "!"}, {"options", {{"append", true}}}});
  EXPECT_EQ(slurp(at("home/docs/deep/a.txt")), "héllo!");

  ok("write_file", {{"path", at("home/docs/b.bin")}, {"data", "AAEC/w=="}});
  // Base64 AAEC gives the bytes 00 01 02 and /w== gives ff. The length 4 is needed because the
  // first byte is zero, where a string built from the bare literal would end.
  EXPECT_EQ(slurp(at("home/docs/b.bin")), std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(ok("read_file", {{"path", at("home/docs/b.bin")}}), "AAEC/w==");
  EXPECT_EQ(ok("exists", {{"path", at("home/docs/b.bin")}}), true);
  EXPECT_EQ(ok("exists", {{"path", at("home/docs/none")}}), false);
  const json st = ok("stat", {{"path", at("home/docs/b.bin")}});
  EXPECT_EQ(st["size"], 4);
  EXPECT_EQ(st["isFile"], true);

  ok("copy_file", {{"fromPath", at("home/docs/b.bin")}, {"toPath", at("home/docs/c.bin")}});
  ok("rename", {{"oldPath", at("home/docs/c.bin")}, {"newPath", at("home/docs/d.bin")}});
  const json listing = ok("read_dir", {{"path", at("home/docs")}});
  // The copy c.bin was renamed, which leaves b.bin, d.bin and the folder deep. ASSERT stops the
  // test on another count, before the indexes below could run past the end; they also fix the
  // order of the listing.
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[0]["name"], "b.bin");
  EXPECT_EQ(listing[1]["name"], "d.bin");
  EXPECT_EQ(listing[2]["isDirectory"], true);
  ok("remove", {{"path", at("home/docs")}, {"options", {{"recursive", true}}}});
  EXPECT_FALSE(fs::exists(at("home/docs")));

  // Relative to a base directory; the app's local data folder is writable though hidden here.
  ok("write_text_file", {{"path", "rel.txt"}, {"data", "x"}, {"options", {{"baseDir", "Home"}}}});
  EXPECT_EQ(slurp(at("home/rel.txt")), "x");
  ok("mkdir", {{"path", ""}, {"options", {{"baseDir", "AppLocalData"}}}});
  ok("write_text_file", {{"path", "signed.hex"}, {"data", "ab"}, {"options", {{"baseDir", "AppLocalData"}}}});
  EXPECT_EQ(slurp(at("home/.local/share/org.wisps.desktop/signed.hex")), "ab");
}

// Some rows lie plainly outside and others only look as if they were inside: home/escape is a link
// to outside, and home/../outside climbs out. Hidden names such as .bashrc and .ssh are refused
// although they lie in home. The error repeats the path as it was given, not the place it leads
// to.
TEST_F(FsPlugin, RefusesPathsOutsideTheScopeWithTheirName) {
  // Each temporary stream is closed at the end of its statement, so the text is in the file before
  // the first call.
  std::ofstream(at("outside/secret.txt")) << "secret";
  std::ofstream(at("home/.ssh/id_rsa")) << "key";
  std::ofstream(at("home/.bashrc")) << "rc";
  fs::create_symlink(at("outside"), at("home/escape"));
  struct Case {
    const char* op;
    json args;
    std::string path;
  } cases[] = {
      {"read_file", {{"path", at("outside/secret.txt")}}, at("outside/secret.txt")},
      {"read_text_file", {{"path", at("home/.ssh/id_rsa")}}, at("home/.ssh/id_rsa")},
      {"write_text_file", {{"path", at("home/.bashrc")}, {"data", "evil"}}, at("home/.bashrc")},
      {"read_file", {{"path", at("home/escape/secret.txt")}}, at("home/escape/secret.txt")},
      {"read_file", {{"path", at("home/../outside/secret.txt")}}, at("home/../outside/secret.txt")},
      {"remove", {{"path", at("outside/secret.txt")}}, at("outside/secret.txt")},
      {"exists", {{"path", "relative.txt"}}, "relative.txt"},
      {"copy_file", {{"fromPath", at("outside/secret.txt")}, {"toPath", at("home/copy.txt")}}, at("outside/secret.txt")},
      {"write_text_file", {{"path", at("/etc/x")}, {"data", ""}, {"options", {{"baseDir", "Home"}}}}, at("/etc/x")},
  };
  for (auto& c : cases) {
    const auto a = fs_call(c.op, c.args);
    EXPECT_EQ(a.error, "forbidden path: " + c.path) << c.op;
  }
  EXPECT_EQ(slurp(at("home/.bashrc")), "rc");
  EXPECT_FALSE(fs::exists(at("home/copy.txt")));
  EXPECT_TRUE(fs::exists(at("outside/secret.txt")));
  // Removing the link removes the link, not the folder it leads to.
  fs::create_symlink(at("home/real.txt"), at("home/link.txt"));
  // The link was made while real.txt was still missing, which create_symlink allows; the target
  // has to exist before the removal for the last check to mean something.
  std::ofstream(at("home/real.txt")) << "r";
  ok("remove", {{"path", at("home/link.txt")}});
  EXPECT_FALSE(fs::is_symlink(at("home/link.txt")));
  EXPECT_TRUE(fs::exists(at("home/real.txt")));
}

TEST_F(FsPlugin, BadArgumentsFailWithoutTouchingFiles) {
  // Offset 3 is the space after "not", and 32 is its character code. The data is rejected before a
  // file is made, as the check for x.bin shows.
  const auto bad64 = fs_call("write_file", {{"path", at("home/x.bin")}, {"data", "not base64!"}});
  EXPECT_EQ(bad64.error, "invalid args `data` for command `plugin:fs|write_file`: Invalid symbol 32, offset 3.");
  EXPECT_FALSE(fs::exists(at("home/x.bin")));
  const auto missing = fs_call("read_file", json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("path"), std::string::npos);
  const auto base = fs_call("exists", {{"path", "a"}, {"options", {{"baseDir", "Nowhere"}}}});
  EXPECT_EQ(base.error, "unknown base directory: Nowhere");
  const auto absent = fs_call("read_text_file", {{"path", at("home/none.txt")}});
  EXPECT_FALSE(absent.ok);
  EXPECT_NE(absent.error.find("none.txt"), std::string::npos);
  const auto no_create = fs_call("write_text_file", {{"path", at("home/n.txt")}, {"data", "x"}, {"options", {{"create", false}}}});
  EXPECT_FALSE(no_create.ok);
  EXPECT_FALSE(fs::exists(at("home/n.txt")));
}

// These calls pass the permission check and are turned down by the operations themselves. No
// update check has run, so rid 1 is as unknown as 999; that its error is about the event shows
// that the event name is checked before the handle.
TEST_F(FsPlugin, OtherPluginsRefuseWithTheirOwnTexts) {
  struct Case {
    const char* key;
    json args;
    std::string error;
  } cases[] = {
      {"plugin:opener|open_url", {{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url", {{"url", "https://example.com"}, {"with", "xterm"}},
       "Opening with a named program is not supported; the default handler is used"},
      {"plugin:shell|open", {{"path", "file:///etc/passwd"}},
       "Not allowed to open file:///etc/passwd: only mailto:, tel:, http:// and https:// addresses are opened"},
      {"plugin:updater|download_and_install", {{"rid", 999}, {"onEvent", "updater-progress-1"}},
       "unknown update handle 999: check for updates first"},
      {"plugin:updater|download_and_install", {{"rid", 1}, {"onEvent", "bad name!"}}, "invalid event name: bad name!"},
      {"plugin:window|title", {{"label", "nope"}}, "window not found: nope"},
      {"plugin:path|resolve_directory", {{"directory", "Secrets"}}, "unknown base directory: Secrets"},
  };
  for (auto& c : cases) EXPECT_EQ(call(app_, "main", c.key, c.args).error, c.error) << c.key;
  EXPECT_EQ(call(app_, "main", "plugin:path|resolve_directory", {{"directory", "Home"}}).json,
            json(at("home")).dump());
  EXPECT_EQ(call(app_, "visualizer", "plugin:app|version", json::object()).json, "\"0.9.5\"");
}

TEST(OpenerRules, UrlsWithinTheOpenerScope) {
  const auto table = config::build_permission_table();
  // A reference into table, so table has to stay alive while scope is used; at throws if there is
  // no opener entry.
  const auto& scope = table.plugin_scopes.at("opener");
  for (const char* url : {"https://example.com/a?b", "http://x", "mailto:me@example.com", "tel:+123"})
    EXPECT_TRUE(plugins::opener_scope_admits(scope, url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "HTTPS://x", "ftp://x", "", "smb://host/share"})
    EXPECT_FALSE(plugins::opener_scope_admits(scope, url)) << url;
}

TEST(OpenerRules, ShellOpenTargets) {
  for (const char* t : {"https://example.com", "http://a.b", "mailto:me@x.org", "tel:0123", "https://über.de"})
    EXPECT_TRUE(plugins::shell_open_admits(t)) << t;
  for (const char* t : {"file:///etc/passwd", "javascript:alert(1)", "https://", "https://a", "https://-x.com",
                        "https://a\nb", "mailto:", "ftp://host/x", "/usr/bin/xterm", "HTTPS://x.com"})
    EXPECT_FALSE(plugins::shell_open_admits(t)) << t;
  EXPECT_TRUE(plugins::shell_open_admits("https://a" + std::string(1 << 20, 'x')));
}

// The first slash after localhost ends the host. What follows may be percent-encoded or plain:
// %2Fhome, /home and home all lead to /home with one leading slash, and ?v=2#x is dropped.
TEST(LocalFileAddress, DecodesToTheAbsolutePath) {
  EXPECT_EQ(local_file_path("asset://localhost/%2Fhome%2Fu%2Fa%20b.png"), "/home/u/a b.png");
  EXPECT_EQ(local_file_path("asset://localhost//home/u/a.png"), "/home/u/a.png");
  EXPECT_EQ(local_file_path("asset://localhost/home/u/a.png?v=2#x"), "/home/u/a.png");
  EXPECT_EQ(local_file_path("asset://localhost/%2Fa%E2%9C%93"), "/a✓");
  // An empty result stands for no path: nothing after the host, an encoded zero byte, broken hex
  // digits, another scheme or another host.
  for (const char* bad : {"asset://localhost/", "asset://localhost/%2Fa%00b", "asset://localhost/%zz", "app://localhost/x",
                          "asset://evil/%2Fetc%2Fpasswd"})
    EXPECT_EQ(local_file_path(bad), "") << bad;
}

// A file chooser never starts in the folder the app was launched from: a proposed path whose
// folder is not made yet opens at the nearest folder above it; a bare name or none opens at home
// (this home has no documents folder configured).
TEST(ChooserFolder, StartsInTheUsersOwnFolders) {
  // The second row climbs past two missing folders to home. An existing folder, as outside is,
  // opens itself rather than its parent. In the last row the nearest existing folder would be /,
  // yet home is used instead.
  const struct {
    std::string proposed, folder;
  } cases[] = {
      {at("home/.ssh/backup.json"), at("home/.ssh")},
      {at("home/Not Made/Nor This/backup.json"), at("home")},
      {at("outside"), at("outside")},
      {"backup.json", at("home")},
      {"", at("home")},
      {"/no-such-root-folder/x.json", at("home")},
  };
  for (const auto& c : cases) EXPECT_EQ(chooser_start_folder(c.proposed), c.folder) << c.proposed;
}

}  // namespace
}  // namespace wisps::shell

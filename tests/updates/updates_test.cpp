// The update check, the download and the digest check against the local update server, the
// signature rules (with signatures of the real minisign tool) and the self-updater's release
// check and install.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <variant>

#include "bridge/fd_io.hpp"
#include "tests/updates/fixtures.hpp"
#include "updates/digest.hpp"
#include "updates/heavy.hpp"
#include "updates/http.hpp"
#include "updates/minisign.hpp"
#include "updates/paths.hpp"
#include "updates/self_updater.hpp"
#include "updates/signed_release.hpp"
#include "updates/version.hpp"

namespace wisps::updates {
namespace {

using nlohmann::json;
using namespace testing;

TEST(VersionIsNewer, ComparesNumberPiecesOnly) {
  const struct {
    const char* current;
    const char* candidate;
    bool newer;
  } cases[] = {
      {"0.9.5", "0.9.10", true}, {"1.2", "1.2.0", false},    {"1.2.0", "1.2", false},   {"1.0.0", "1.0.1-beta", false},
      {"1.x.5", "1.4", false},   {"2", "+3", true},          {"0.0.0", "0.0.1", true},  {"1.0.0", "0.9.9", false},
      {"1.0", "1.0.0.1", true},  {"4294967295", "4294967296", false},
  };
  // The results fit dropping the pieces that are not numbers: "1.x.5" reads as 1, 5 and so is
  // ahead of 1, 4, and "1.0.1-beta" reads as 1, 0. Missing pieces count as zero, which makes 1.2
  // equal to 1.2.0. Numbers compare by value, so 10 beats 5, and 4294967296, one past the 32-bit
  // range, does not count as newer.
  for (const auto& c : cases) EXPECT_EQ(version_is_newer(c.current, c.candidate), c.newer) << c.current << " " << c.candidate;
}

TEST(HeavyUpdateInfo, ReadFromTheManifest) {
  const json entry = {{"url", "https://x/b.tar.gz"}, {"sha256", "ABC"}, {"size", 2048}};
  const struct {
    const char* name;
    json manifest;
    bool available;
    std::optional<std::string> new_version, url;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"newer with entry", {{"heavy_update", {{"version", "1.1.0"}, {"linux-x86_64", entry}}}}, true, "1.1.0",
       "https://x/b.tar.gz", 2048},
      {"no version", {{"heavy_update", {{"linux-x86_64", entry}}}}, false, "0.0.0", "https://x/b.tar.gz", 2048},
      {"other platform only", {{"heavy_update", {{"version", "2.0"}, {"darwin-aarch64", entry}}}}, true, "2.0", {}, {}},
      {"fractional size",
       {{"heavy_update", {{"version", "1.0.0"}, {"linux-x86_64", {{"url", "u"}, {"size", 1.5}}}}}}, false, "1.0.0", "u", {}},
      {"size as text",
       {{"heavy_update", {{"version", "1.0.0"}, {"linux-x86_64", {{"url", "u"}, {"size", "9"}}}}}}, false, "1.0.0", "u", {}},
      {"no section", {{"notes", "n"}}, false, {}, {}, {}},
      {"not an object", json::array({1, 2}), false, {}, {}, {}},
  };
  for (const auto& c : cases) {
    // The manifest is read leniently: a missing section, a wrong type or a manifest that is no
    // object leaves fields empty and is not an error. `available` follows the version alone, so
    // "other platform only" is available yet has no url. A section without a version is reported
    // as 0.0.0, which is never ahead of 1.0.0.
    const auto info = read_heavy_update_info(c.manifest, "1.0.0", "linux-x86_64");
    EXPECT_EQ(info.available, c.available) << c.name;
    EXPECT_EQ(info.new_version, c.new_version) << c.name;
    EXPECT_EQ(info.url, c.url) << c.name;
    EXPECT_EQ(info.size, c.size) << c.name;
    EXPECT_EQ(info.current_version, "1.0.0");
  }
  const auto with_notes = read_heavy_update_info({{"notes", "n"}}, "1.0.0", "linux-x86_64");
  EXPECT_EQ(with_notes.notes, "n");
  // The digest is passed on as written, capitals included; letter case is dealt with when
  // verify_heavy_update compares it.
  EXPECT_EQ(read_heavy_update_info({{"heavy_update", {{"version", "2"}, {"linux-x86_64", entry}}}}, "1", "linux-x86_64").sha256,
            "ABC");
}

TEST(DownloadProgress, OneEventPerStepAndAtTheAnnouncedEnd) {
  // 250,000 bytes announced, in chunks of 65,536: after the second and the fourth chunk only.
  std::vector<std::uint64_t> at;
  std::uint64_t done = 0;
  for (std::uint64_t chunk : {65536u, 65536u, 65536u, 53392u}) {
    done += chunk;
    // progress_due is told the running total and the size of the latest chunk, so it can tell
    // whether this chunk crossed a step. With steps of 102400, 65536 crosses none, 131072 passes
    // the first, 196608 is still short of 204800, and 250000 is the announced end.
    if (progress_due(done, chunk, 250000)) at.push_back(done);
  }
  EXPECT_EQ(at, (std::vector<std::uint64_t>{131072, 250000}));
  // A total of 0 means that no length was announced. Then the end cannot be recognised and events
  // come from full steps alone: 102400 bytes are due, 50 are not.
  EXPECT_TRUE(progress_due(102400, 102400, 0));
  EXPECT_FALSE(progress_due(50, 50, 0));
}

TEST(Sha256, RunningDigestAgreesWithAWholeOne) {
  // Pieces of every size a transfer may hand over, across the hash's 64-byte blocks.
  std::string big(3 << 20, '\0');
  // The content varies with the position, so a piece that is skipped, repeated or taken out of
  // order changes the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 11);
  const struct {
    std::string data;
    std::size_t piece;
  } cases[] = {{"", 1}, {"abc", 1}, {std::string(64, 'a'), 63}, {std::string(1000, 'b'), 64}, {big, 65537}, {big, 1 << 20}};
  for (const auto& c : cases) {
    Sha256 sum;
    // The last piece is cut to what remains: 64 bytes by 63 gives pieces of 63 and 1, and 3 MiB by
    // 65537 gives 47 full pieces and one of 65489. For the empty string update() is not called at
    // all, and hex() must still give the digest of no data.
    for (std::size_t at = 0; at < c.data.size(); at += c.piece) sum.update(c.data.data() + at, std::min(c.piece, c.data.size() - at));
    EXPECT_EQ(sum.hex(), sha256_hex(c.data)) << c.data.size() << " by " << c.piece;
  }
  TempDir dir;
  write_file(dir / "f", big);
  const bridge::UniqueFd fd(::open((dir / "f").c_str(), O_RDONLY));
  // The same bytes read through a descriptor must give the same digest as the string held in
  // memory.
  EXPECT_EQ(*sha256_file(fd.get()), sha256_hex(big));
}

// A private HOME, so that the updates folder is the test's own.
class UpdatesFolder : public ::testing::Test {
 protected:
  // Runs before the test body, so the updates folder is looked up under this HOME from the first
  // call on.
  void SetUp() override { setenv("HOME", home_.path().c_str(), 1); }
  fs::path updates_dir() const { return home_.path() / "Library/Application Support/Wisps/updates"; }
  TempDir home_;
};

using NotedDigest = UpdatesFolder;

TEST_F(NotedDigest, HoldsOnlyForTheUnchangedFile) {
  const fs::path file = updates_dir() / "a.tar.gz";
  write_file(file, "first");
  // Opens the path anew at each call, so the question is always about the file that has the name
  // at that moment.
  const auto noted_of = [&] {
    const bridge::UniqueFd fd(::open(file.c_str(), O_RDONLY));
    return remembered_digest(fd.get());
  };
  const std::string noted(64, 'e');  // not the file's digest: shows the note, not the file, answered
  remember_digest(file, noted);
  EXPECT_EQ(noted_of(), noted);
  // The path is spelled with an extra "." on purpose: the note has to be found by the file it
  // belongs to, not by the exact text of the path.
  EXPECT_EQ(*verify_heavy_update((updates_dir() / "." / "a.tar.gz").string(), noted), true);

  // Written to: the note is void and the file is read again.
  { std::ofstream(file, std::ios::binary | std::ios::app) << "+"; }
  // The block above closes the stream before this line, so the appended byte has reached the file
  // when the note is looked up.
  EXPECT_FALSE(noted_of());
  EXPECT_FALSE(*verify_heavy_update(file.string(), noted));
  // With the note void the answer comes from the contents again, and the true digest of "first+"
  // is accepted.
  EXPECT_TRUE(*verify_heavy_update(file.string(), sha256_hex("first+")));

  // Replaced by another file of the same name and content.
  remember_digest(file, noted);
  write_file(updates_dir() / "b", "first+");
  // Name, length and contents are the same as before, so the note must be tied to the file itself:
  // another file moved into its place does not inherit it.
  fs::rename(updates_dir() / "b", file);
  EXPECT_FALSE(noted_of());

  // Gone: the check fails as for any missing file.
  remember_digest(file, noted);
  fs::remove(file);
  // A note must not stand in for a file that is gone, although `noted` is exactly the digest that
  // was remembered.
  EXPECT_EQ(verify_heavy_update(file.string(), noted).error(), "Failed to open file for verification: No such file or directory");
}

using VerifyScope = UpdatesFolder;

TEST_F(VerifyScope, OnlyRegularFilesOfTheUpdatesFolderAreHashed) {
  const std::string secret = "not an update";
  // This is the true digest of the secret file as well as of the bundle. If a path outside the
  // folder were hashed after all, the answer would be true instead of the refusal, so the test
  // would notice.
  const std::string digest = sha256_hex(secret);
  write_file(home_ / "secret", secret);
  write_file(updates_dir() / "bundle.tar.gz", secret);
  fs::create_symlink(home_ / "secret", updates_dir() / "link.tar.gz");
  fs::create_directories(updates_dir() / "folder");
  // Opening a fifo for reading normally waits for a writer, and there is none here, so the check
  // has to refuse it without getting stuck.
  ASSERT_EQ(::mkfifo((updates_dir() / "fifo").c_str(), 0600), 0);
  const std::string refused =
      "Failed to open file for verification: only an update downloaded to " + updates_dir().string() + " is accepted";
  const struct {
    std::string path;
    std::variant<bool, std::string> answer;
  } cases[] = {
      {(updates_dir() / "bundle.tar.gz").string(), true},
      {(updates_dir() / "../updates/bundle.tar.gz").string(), true},
      {(updates_dir() / "missing.tar.gz").string(), "Failed to open file for verification: No such file or directory"},
      // Outside the folder, existing or not, the answer is the same and nothing is read.
      {(home_ / "secret").string(), refused},
      {(home_ / "missing").string(), refused},
      {(updates_dir() / "../secret").string(), refused},
      {"/dev/zero", refused},
      {"", refused},
      {(updates_dir() / "link.tar.gz").string(), refused},
      {(updates_dir() / "folder").string(), refused},
      {(updates_dir() / "fifo").string(), refused},
      {updates_dir().string(), refused},
  };
  // Paths are judged by where they lead, not by how they look: "../updates/bundle.tar.gz" comes
  // back into the folder and is accepted, while "../secret" leaves it. /dev/zero would never come
  // to an end if it were read.
  for (const auto& c : cases) {
    const auto answer = verify_heavy_update(c.path, digest);
    if (std::holds_alternative<bool>(c.answer)) {
      // ASSERT, because the value is dereferenced on the next line and a refusal has none.
      ASSERT_TRUE(answer) << c.path << ": " << answer.error();
      EXPECT_EQ(*answer, std::get<bool>(c.answer)) << c.path;
    } else {
      // Comparing the whole text makes sure that an existing and a missing file outside the folder
      // cannot be told apart by the answer.
      EXPECT_EQ(answer.error(), std::get<std::string>(c.answer)) << c.path;
    }
  }
}

TEST(DownloadFileName, PlainNamesOnly) {
  EXPECT_EQ(download_file_name("https://x/a/bundle.tar.gz"), "bundle.tar.gz");
  // The name is whatever follows the last slash; a query is not cut off.
  EXPECT_EQ(download_file_name("https://x/a/b.tar.gz?sig=1"), "b.tar.gz?sig=1");
  // These endings cannot serve as a file name: an empty one, the two dot names, one with a
  // backslash, and "staging", which is the name of the folder the install unpacks into. They all
  // fall back to one fixed name.
  for (const char* url : {"https://x/a/", "https://x/..", "https://x/.", "https://x/staging", "https://x/a\\b"})
    EXPECT_EQ(download_file_name(url), "wisps-update.tar.gz") << url;
}

TEST(Addresses, HttpsOrThisMachine) {
  // refused_address gives a reason when it refuses, so a false result means that the address is
  // accepted.
  for (const char* ok : {"https://example.com/x", "http://127.0.0.1:8/x", "http://localhost/x", "http://[::1]:9/"})
    EXPECT_FALSE(refused_address(ok)) << ok;
  for (const char* bad : {"http://example.com/x", "ftp://127.0.0.1/x", "file:///etc/passwd", "not an address",
                          "http://127.0.0.1.example.com/x"})
    EXPECT_TRUE(refused_address(bad)) << bad;
}

TEST(Minisign, VerifiesOnlyTheKeysOwnUntouchedSignatures) {
  TempDir dir;
  const Key key, other;
  write_file(dir / "a", "archive bytes");
  const bridge::UniqueFd fd(::open((dir / "a").c_str(), O_RDONLY));
  // The same descriptor serves all calls, so a check must not depend on where an earlier one left
  // the read position.
  const auto verify = [&](const std::string& sig, const std::string& pub) { return verify_file_signature(fd.get(), sig, pub); };
  // The value of a successful check is the trusted comment, which callers then match against the
  // update they expect.
  EXPECT_EQ(*verify(key.sign("archive bytes", "file:a"), key.public_setting()), "file:a");
  // `false` selects the legacy form, signed over the data itself instead of its hash; both forms
  // are accepted.
  EXPECT_EQ(*verify(key.sign_as("archive bytes", "file:a", false), key.public_setting()), "file:a");
  // Two different failures: here the signature names another key, while on the next line the key
  // is right and the data is not.
  EXPECT_EQ(verify(other.sign("archive bytes", "c"), key.public_setting()).error(), "the update was signed with another key");
  EXPECT_EQ(verify(key.sign("other bytes", "c"), key.public_setting()).error(), "the signature does not match the update");
  EXPECT_FALSE(verify("", key.public_setting()));
  EXPECT_FALSE(verify("bm90IGEgc2lnbmF0dXJl", key.public_setting()));
  EXPECT_FALSE(verify(key.sign("archive bytes", "c"), "not a key"));
  // A trusted comment changed after signing: refused with or without the file.
  const std::string good = key.sign("archive bytes", "file:a");
  // The signature is decoded to reach its text, because a change made in the base64 form could
  // damage more than the comment.
  gsize len = 0;
  g_autofree guchar* raw = g_base64_decode(good.c_str(), &len);
  std::string text(reinterpret_cast<char*>(raw), len);
  // The replacement has the same length, so nothing but one letter of the comment changes and the
  // signature over the file's bytes remains valid. What catches it is minisign's second signature,
  // which covers the trusted comment.
  text.replace(text.find("file:a"), 6, "file:b");
  // `text` is passed as plain text, not encoded again. That the comment is what gets refused shows
  // that this form is understood as well as base64.
  EXPECT_EQ(verify(text, key.public_setting()).error(), "the signature's trusted comment was changed");
  // This variant is given no file, so a comment can be checked without having the archive at hand.
  EXPECT_EQ(verify_trusted_comment(text, key.public_setting()).error(), "the signature's trusted comment was changed");
  EXPECT_EQ(*verify_trusted_comment(good, key.public_setting()), "file:a");
}

TEST(Minisign, TheRealToolsSignaturesVerifyWithTheCommentItSigned) {
  TempDir dir;
  const MinisignTool tool;
  const std::string data = "archive bytes";
  write_file(dir / "a", data);
  const bridge::UniqueFd fd(::open((dir / "a").c_str(), O_RDONLY));
  // The tool keeps blanks at the end of a trusted comment and signs them.
  for (const std::string& comment : {heavy_release("1.0.0"), heavy_release("1.0.0") + " ", heavy_release("1.0.0") + "\t",
                                    std::string("  padded  ")}) {
    const auto verified = verify_file_signature(fd.get(), tool.sign(data, comment), tool.public_setting());
    ASSERT_TRUE(verified) << "[" << comment << "]: " << verified.error();
    // The comment must come back byte for byte. Trimming the blank or tab at its end would change
    // the bytes the tool signed, and a genuine signature would then be refused.
    EXPECT_EQ(*verified, comment);
  }
  // The legacy form, and the tool's own default comment.
  EXPECT_TRUE(verify_file_signature(fd.get(), tool.sign_with(data, {"-l", "-t", "c"}), tool.public_setting()));
  // With no options the tool writes a comment of its own. The signature is valid although it names
  // neither kind nor version: verifying a signature and binding it to a release are separate
  // checks, the second being check_signed_release.
  const auto plain = verify_file_signature(fd.get(), tool.sign_with(data, {}), tool.public_setting());
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->rfind("timestamp:", 0), 0u) << *plain;
  EXPECT_EQ(verify_file_signature(fd.get(), tool.sign("other", "c"), tool.public_setting()).error(),
            "the signature does not match the update");
}

TEST(SignedRelease, BindsKindVersionAndPlatform) {
  // The two expectations use different version rules. This one has no exact version and asks for
  // anything newer than 1.0.0, as an install does; the next has no installed version and asks for
  // exactly the offered 2.0.0, as a download does.
  const ReleaseExpectation heavy_over_1{"heavy", "linux-x86_64", std::nullopt, "1.0.0"};
  const ReleaseExpectation offered_2{"heavy", "linux-x86_64", "2.0.0", std::nullopt};
  const struct {
    const char* comment;
    ReleaseExpectation expected;
    const char* error;  // empty: accepted
  } cases[] = {
      {"kind:heavy version:2.0.0 platform:linux-x86_64", heavy_over_1, ""},
      {"timestamp:1\tfile:b.tar.gz\tkind:heavy\tversion:2.0.0\tplatform:linux-x86_64\thashed ", heavy_over_1, ""},
      {"kind:heavy version:2.0.0 platform:linux-x86_64", offered_2, ""},
      {"kind:heavy version:1.0.0 platform:linux-x86_64", heavy_over_1, "version 1.0.0 is not newer than the installed 1.0.0"},
      {"kind:heavy version:0.9.0 platform:linux-x86_64", heavy_over_1, "version 0.9.0 is not newer than the installed 1.0.0"},
      {"kind:heavy version:0.9.0 platform:linux-x86_64", offered_2, "the signature is for version 0.9.0, not the offered 2.0.0"},
      {"kind:app version:2.0.0 platform:linux-x86_64", heavy_over_1, "the signature is for kind:app, not kind:heavy"},
      {"kind:heavy version:2.0.0 platform:darwin-aarch64", heavy_over_1, "the signature is for darwin-aarch64, not linux-x86_64"},
      {"timestamp:1\tfile:b.tar.gz\thashed", heavy_over_1, "the signature does not name the kind, version and platform of the update"},
      {"kind:heavy version: platform:linux-x86_64", heavy_over_1, "the signature does not name the kind, version and platform of the update"},
      {"kind:heavy version:2.0.0 version:0.1 platform:linux-x86_64", heavy_over_1, "the signature's trusted comment names version twice"},
  };
  for (const auto& c : cases) {
    // Fields may be separated by blanks or tabs, and others such as "timestamp:1" or "hashed" are
    // ignored. An empty "version:" counts as not named, and a second version is refused outright,
    // so that it cannot matter which of the two would be used.
    const auto checked = check_signed_release(c.comment, c.expected);
    EXPECT_EQ(checked.error(), c.error) << c.comment;
  }
}

// A private HOME (so the updates folder is the test's own), a served folder and a key.
class Served : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home_.path().c_str(), 1);
    // The server has to be running before the settings are filled in, because it listens on a free
    // port and its address is known only then.
    server_ = std::make_unique<UpdateServer>(root_.path());
    settings_.endpoints = {server_->url() + "/latest.json"};
    settings_.pubkey = key_.public_setting();
    // The folder is left empty, so no backend is installed and the version to beat is 0.0.0.
    settings_.exe_dir = exe_.path();
  }
  std::string url(const std::string& path) const { return server_->url() + "/" + path; }
  // Publishes `data` as bundle.tar.gz offered by latest.json at the address `offered` as
  // `version`, signed with `comment` (by default: for that version).
  void publish(const std::string& data, const std::string& offered_path = "bundle.tar.gz", const std::string& version = "2.0.0",
               std::optional<std::string> comment = std::nullopt) {
    // The file always goes to the same place; `offered_path` changes nothing but the address in
    // the manifest. A prefix such as "cut/" or "chunked/" thus selects how the server delivers
    // these same bytes.
    write_file(root_ / "bundle.tar.gz", data);
    // The key is the right one whatever `comment` says, so a test that passes its own comment is
    // refused for what the comment states and not for the signature.
    const std::string signature = key_.sign(data, comment.value_or(heavy_release(version)));
    const json manifest = {{"notes", "n"},
                           {"heavy_update",
                            {{"version", version},
                             {"linux-x86_64",
                              {{"url", url(offered_path)}, {"sha256", sha256_hex(data)}, {"size", data.size()}, {"signature", signature}}}}}};
    write_file(root_ / "latest.json", manifest.dump());
  }
  fs::path updates_dir() const { return home_.path() / "Library/Application Support/Wisps/updates"; }

  // Members are destroyed in reverse order, so server_, declared below root_, is gone before the
  // folder it serves is removed.
  TempDir home_, root_, exe_;
  MinisignTool key_;
  std::unique_ptr<UpdateServer> server_;
  UpdateSettings settings_;
};

TEST_F(Served, TheFirstEndpointThatAnswersJsonWins) {
  write_file(root_ / "latest.json", R"({"heavy_update":{"version":"9.0.0"}})");
  // The first address answers 404, so the check has to go on to the second one to succeed.
  settings_.endpoints = {url("404/latest.json"), url("latest.json")};
  const auto info = check_heavy_update(settings_);
  ASSERT_TRUE(info) << info.error();
  // The manifest has a version but no package for any platform, and the update still counts as
  // available.
  EXPECT_TRUE(info->available);
  EXPECT_EQ(info->current_version, "0.0.0");

  // Both addresses fail, in different ways, and the message must describe the last one tried: the
  // refused connection, not the text that was no JSON.
  settings_.endpoints = {url("notjson/latest.json"), "http://127.0.0.1:1/latest.json"};
  const auto failed = check_heavy_update(settings_);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().rfind("All update endpoints failed. Last error: Failed to fetch http://127.0.0.1:1/latest.json: ", 0), 0u)
      << failed.error();
  settings_.endpoints = {url("404/latest.json")};
  EXPECT_EQ(check_heavy_update(settings_).error(),
            "All update endpoints failed. Last error: " + url("404/latest.json") + " returned status: 404 Not Found");
  settings_.endpoints = {url("notjson/latest.json")};
  EXPECT_EQ(check_heavy_update(settings_).error().rfind("All update endpoints failed. Last error: Failed to parse manifest from ", 0), 0u);
}

TEST_F(Served, DownloadsWithProgressAndVerifies) {
  const std::string data = make_archive({{Entry::file, "wisps-backend/VERSION", std::string(300000, 'v')}});
  publish(data);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
  const auto path = download_heavy_update(settings_, url("bundle.tar.gz"), [&](std::uint64_t d, std::uint64_t t) {
    events.emplace_back(d, t);
  });
  // The path is dereferenced from here on, so a failed download has to end the test at this point.
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(fs::path(*path), updates_dir() / "bundle.tar.gz");
  EXPECT_EQ(read_file(*path), data);
  ASSERT_FALSE(events.empty());
  // The repeated letter packs into a small archive, so there may be just a single event. What must
  // hold is that the last one reports the full size on both sides.
  EXPECT_EQ(events.back().first, data.size());
  EXPECT_EQ(events.back().second, data.size());

  std::string upper = sha256_hex(data);
  for (char& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  const bridge::UniqueFd fd(::open(path->c_str(), O_RDONLY));
  EXPECT_EQ(remembered_digest(fd.get()), sha256_hex(data));  // hashed while it was written
  EXPECT_TRUE(*verify_heavy_update(*path, upper));
  // Letter case is ignored, as the line above shows, but nothing is trimmed: a digest with a line
  // break at its end does not match.
  EXPECT_FALSE(*verify_heavy_update(*path, sha256_hex(data) + "\n"));
  EXPECT_FALSE(*verify_heavy_update(*path, sha256_hex("other")));
  EXPECT_EQ(verify_heavy_update((updates_dir() / "none").string(), "00").error(),
            "Failed to open file for verification: No such file or directory");
}

TEST_F(Served, ABodyWithoutLengthReportsZeroTotals) {
  // The data must be longer than one progress step of 102400 bytes. Without an announced length
  // there is no event for the end, and shorter data would leave the list empty.
  const std::string data(250000, 'c');
  publish(data, "chunked/bundle.tar.gz");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> events;
  // The address has to be the one the manifest offers, prefix included, because the signature is
  // looked up by it.
  const auto path = download_heavy_update(settings_, url("chunked/bundle.tar.gz"), [&](std::uint64_t d, std::uint64_t t) {
    events.emplace_back(d, t);
  });
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(read_file(*path), data);
  ASSERT_FALSE(events.empty());
  for (const auto& [done, total] : events) EXPECT_EQ(total, 0u);
}

TEST_F(Served, FailedDownloadsSayWhyAndNeverTakeTheRealName) {
  const std::string data(200000, 'x');
  // A cut body: a stream error, the bytes so far only under the ".partial" name.
  publish(data, "cut/bundle.tar.gz");
  // A null callback is allowed and means that no progress is reported.
  const auto cut = download_heavy_update(settings_, url("cut/bundle.tar.gz"), nullptr);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().rfind("Download stream error: ", 0), 0u) << cut.error();
  EXPECT_FALSE(fs::exists(updates_dir() / "bundle.tar.gz"));
  // The partial file is kept after a cut transfer; its name alone tells it from a whole download,
  // which is why the real name must stay free.
  EXPECT_TRUE(fs::exists(updates_dir() / "bundle.tar.gz.partial"));

  // A 404: no file; an old download of the same name is gone all the same.
  publish(data, "404/bundle.tar.gz");
  // Plants an earlier download under the real name. If it survived the failure, it could be taken
  // for the update that was just asked for.
  write_file(updates_dir() / "bundle.tar.gz", "old");
  EXPECT_EQ(download_heavy_update(settings_, url("404/bundle.tar.gz"), nullptr).error(),
            "Download server returned status: 404 Not Found");
  EXPECT_FALSE(fs::exists(updates_dir() / "bundle.tar.gz"));

  // An address the manifest does not offer has no signature: nothing is fetched.
  publish(data);
  // The manifest is published properly this time, so the one thing wrong is the address, which it
  // does not list.
  EXPECT_EQ(download_heavy_update(settings_, url("other.tar.gz"), nullptr).error(),
            "Download failed: the update manifest publishes no signed archive at " + url("other.tar.gz"));
  // Plain http elsewhere, directly or through a redirect, is refused.
  const std::string away = url("redirect?to=http://example.com/bundle.tar.gz");
  publish(data, "redirect?to=http://example.com/bundle.tar.gz");
  // The manifest offers this address and its host is this machine, so the first request is
  // permitted. The refusal has to come when the redirect is followed, and the message names the
  // target, not the address that was asked for.
  const auto redirected = download_heavy_update(settings_, away, nullptr);
  EXPECT_EQ(redirected.error(), "Download failed: refusing http://example.com/bundle.tar.gz: updates are fetched over https only");
}

TEST_F(Served, ADownloadMustBeSignedForTheOfferedVersionAndPlatform) {
  const std::string data(1000, 'x');
  const struct {
    const char* name;
    std::string version, comment, error;
  } cases[] = {
      {"an old archive offered as new", "9.9.9", heavy_release("0.9.0"), "the signature is for version 0.9.0, not the offered 9.9.9"},
      {"another platform's archive", "2.0.0", heavy_release("2.0.0", "darwin-aarch64"),
       "the signature is for darwin-aarch64, not linux-x86_64"},
      {"an app release", "2.0.0", app_release("2.0.0"), "the signature is for kind:app, not kind:heavy"},
      {"a signature bound to nothing", "2.0.0", "file:bundle.tar.gz",
       "the signature does not name the kind, version and platform of the update"},
  };
  for (const auto& c : cases) {
    // The manifest offers `c.version` while the signed comment may say something else. For the old
    // archive that is 9.9.9 against 0.9.0, and the signed one is believed.
    publish(data, "bundle.tar.gz", c.version, c.comment);
    EXPECT_EQ(download_heavy_update(settings_, url("bundle.tar.gz"), nullptr).error(), "Download failed: " + c.error) << c.name;
    // All cases use the same file name, so this also shows that none of them left an archive for
    // the next.
    EXPECT_FALSE(fs::exists(updates_dir() / "bundle.tar.gz")) << c.name;
  }
}

TEST_F(Served, SelfUpdaterFindsInstallsAndReports) {
  const std::string package = make_archive({{Entry::file, "Wisps", "new app", 0755}});
  write_file(root_ / "Wisps-1.0.0.tar.gz", package);
  // An app release has its version and platforms at the top level of the manifest, not under
  // "heavy_update" as publish() writes them.
  const auto manifest = [&](const std::string& version, const std::string& signature) {
    write_file(root_ / "latest.json",
               json{{"version", version},
                    {"notes", "notes"},
                    {"platforms", {{"linux-x86_64", {{"url", url("Wisps-1.0.0.tar.gz")}, {"signature", signature}}}}}}
                   .dump());
  };
  // The offered version equals the running one. That is a success without an update, so there are
  // two layers to test: the result and the optional inside it.
  manifest("0.9.5", key_.sign(package, app_release("0.9.5")));
  auto none = self_update_check(settings_, "0.9.5");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(*none);

  write_file(exe_ / "Wisps", "old app");
  Key stranger;
  const struct {
    const char* name;
    std::string signature, error;
  } refused[] = {
      {"another key", stranger.sign(package, app_release("1.0.0")), "the update was signed with another key"},
      {"an old release offered as new", key_.sign(package, app_release("0.9.0")),
       "the signature is for version 0.9.0, not the offered 1.0.0"},
      {"a heavy update", key_.sign(package, heavy_release("1.0.0")), "the signature is for kind:heavy, not kind:app"},
      {"another platform", key_.sign(package, app_release("1.0.0", "windows-x86_64")),
       "the signature is for windows-x86_64, not linux-x86_64"},
  };
  for (const auto& c : refused) {
    manifest("1.0.0", c.signature);
    auto offered = self_update_check(settings_, "0.9.5");
    // The check offers the release although its signature is bad. The signature is judged when the
    // update is installed, so the refusal is expected from the next call.
    ASSERT_TRUE(offered && *offered) << c.name;
    EXPECT_EQ(self_update_download_and_install(settings_, **offered, [](const json&) {}).error(),
              "Update verification failed: " + c.error)
        << c.name;
    EXPECT_EQ(read_file(exe_ / "Wisps"), "old app") << c.name;
  }
  // A genuine release for this version, handed to an app that is already at it.
  manifest("1.0.0", key_.sign(package, app_release("1.0.0")));
  SelfUpdate same = **self_update_check(settings_, "0.9.5");
  // The manifest and signature are genuine and were found from 0.9.5; only the installed version
  // is changed afterwards. The refusal shows that the install compares versions again and does not
  // rely on the earlier check.
  same.current_version = "1.0.0";
  EXPECT_EQ(self_update_download_and_install(settings_, same, [](const json&) {}).error(),
            "Update verification failed: version 1.0.0 is not newer than the installed 1.0.0");
  EXPECT_EQ(read_file(exe_ / "Wisps"), "old app");

  // Asked again, because `same` was altered; this update carries the real current version, 0.9.5.
  auto found = self_update_check(settings_, "0.9.5");
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->version, "1.0.0");
  EXPECT_EQ((*found)->current_version, "0.9.5");
  std::vector<json> messages;
  const auto installed = self_update_download_and_install(settings_, **found, [&](const json& m) { messages.push_back(m); });
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read_file(exe_ / "Wisps"), "new app");
  EXPECT_EQ(read_file(exe_ / "Wisps.old"), "old app");
  // The package is removed after the install but its folder stays: is_empty throws when the path
  // does not exist.
  EXPECT_TRUE(fs::is_empty(updates_dir() / "release"));
  // One "Started", at least one "Progress" and one "Finished".
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
  EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
  // chunkLength is the size of the latest piece and not a running total, so the pieces must add up
  // to the whole package, with none reported twice or left out.
  std::uint64_t sum = 0;
  for (const auto& m : messages)
    if (m["event"] == "Progress") sum += m["data"]["chunkLength"].get<std::uint64_t>();
  EXPECT_EQ(sum, package.size());

  write_file(root_ / "latest.json", json{{"version", "2.0.0"}, {"platforms", json::object()}}.dump());
  // A newer version without a package for this platform is an error here, not a "no update". The
  // heavy check differs: there the update stays available, without an address.
  EXPECT_EQ(self_update_check(settings_, "0.9.5").error(), "The release 2.0.0 has no package for linux-x86_64");
}

TEST(UpdatesFolder, UnderHomeElseUserProfile) {
  TempDir dir;
  // HOME decides when it is set, whatever USERPROFILE may hold.
  setenv("HOME", dir.path().c_str(), 1);
  auto a = get_updates_dir();
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, dir.path() / "Library/Application Support/Wisps/updates");
  // HOME must be removed altogether for the fallback to be reached. It stays unset afterwards, so
  // fixtures that need it set it in their own SetUp.
  unsetenv("HOME");
  setenv("USERPROFILE", (dir.path() / "profile").c_str(), 1);
  auto b = get_updates_dir();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, dir.path() / "profile/Library/Application Support/Wisps/updates");
  // The profile folder did not exist either, so asking for the path creates all the folders
  // leading to it.
  EXPECT_TRUE(fs::is_directory(*b));
}

TEST(InstalledBundle, VersionAndKind) {
  TempDir dir;
  // Without a VERSION file the version is 0.0.0, so a release with any higher number counts as
  // newer.
  EXPECT_EQ(get_backend_version(dir.path()), "0.0.0");
  EXPECT_FALSE(is_heavy_bundle(dir.path()));
  write_file(dir / "wisps-backend/VERSION", " 1.2.3\n");
  // The blank before the number and the line break after it are trimmed.
  EXPECT_EQ(get_backend_version(dir.path()), "1.2.3");
  write_file(dir / "wisps-backend/wisps-backend", "#!/bin/sh\n");
  // The folder counts as a heavy bundle once the backend's executable is there; its contents are
  // not a real program, so presence is what matters.
  EXPECT_TRUE(is_heavy_bundle(dir.path()));
  write_file(dir / "wisps-backend/VERSION", "");
  // An empty VERSION file is not the same as a missing one: the result is empty text and not
  // 0.0.0.
  EXPECT_EQ(get_backend_version(dir.path()), "");
  // An unknown executable folder is treated like one without a backend.
  EXPECT_EQ(get_backend_version(std::nullopt), "0.0.0");
}

}  // namespace
}  // namespace wisps::updates

// Identifier checks, the rate limiter, error clean-up and temporary files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "bridge/guards.hpp"
#include "bridge/sanitize.hpp"
#include "bridge/temp_path.hpp"
#include "tests/bridge/fixtures.hpp"

namespace wisps::bridge {
namespace {

using namespace std::chrono_literals;

// Exercises the checks that guard the bridge: identifier validation, per-action rate limiting, the
// mapping of raw backend errors to user messages, and private temporary files. The validation and
// error tests run tables of input and expected text, and repeat builds strings that sit exactly on
// a length limit. The rate limiter tests hand it a clock they advance by hand, so nothing sleeps.
// The file tests work on real folders and read the mode bits back from the file system.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ValidateIdentifier, FirstFailingRuleDecidesAndNamesTheField) {
  const std::string path = "user_id contains invalid characters (path traversal attempt)";
  const std::string control = "user_id contains invalid control characters";
  const std::string too_long = "user_id is too long (max 256 characters)";
  // An empty expected text means the value is accepted. A single dot passes while two in a row
  // fail anywhere in the value, and the length limit counts characters, so 200 two-byte letters
  // pass and 257 of them do not.
  const std::pair<std::string, std::string> cases[] = {
      {"", "user_id cannot be empty"},
      {".", ""},
      {"..", path},
      {"a..b", path},
      {"a/b", path},
      {"a\\b", path},
      {"../\t", path},  // traversal is tested before control characters
      {"a\tb", control},
      {"a\nb", control},
      {"a\x7f", control},
      {"a\xc2\x85", control},  // U+0085
      {"a\xc2\xa0z", ""},      // U+00A0 is fine
      {"a\xff", control},      // not UTF-8
      {repeat("a", 256), ""},
      {repeat("a", 257), too_long},
      {repeat("é", 200), ""},  // 400 bytes, 200 characters
      {repeat("é", 257), too_long},
      {"Ünïcode name, with spaces!", ""},
  };
  for (const auto& [value, expected] : cases) {
    Status s = validate_identifier(value, "user_id");
    // Comparing the whole message, not just success, shows which rule fired and that the field
    // name was put in front.
    EXPECT_EQ(s.ok() ? "" : s.error(), expected) << "value: " << value;
  }
}

TEST(RateLimiter, RefusesInsideTheIntervalWithoutMovingTheRecordedTime) {
  // The limiter reads this variable through the lambda's reference, so each += below moves its
  // time.
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  RateLimiter limiter([&] { return now; });
  EXPECT_TRUE(limiter.check_rate_limit("send_message").ok());
  now += 300ms;
  EXPECT_EQ(limiter.check_rate_limit("send_message").error(), "Please wait 200 ms before retrying this action");
  // Now 499.5 ms after the accepted call. The 0.5 ms left of the 500 ms interval is reported as 1
  // ms, so a refused caller is never told to wait 0 ms.
  now += 199ms + 500us;
  EXPECT_EQ(limiter.check_rate_limit("send_message").error(), "Please wait 1 ms before retrying this action");
  // Had the refusal at 300 ms restarted the interval, it would run until 800 ms and the next call
  // would be refused.
  now += 101ms;  // 600 ms after the first accepted call
  EXPECT_TRUE(limiter.check_rate_limit("send_message").ok());
  EXPECT_TRUE(limiter.check_rate_limit("create_wisp").ok());  // each action has its own record
  EXPECT_FALSE(limiter.check_rate_limit("create_wisp").ok());
  // The clock stands still here, so five accepted calls in a row mean this action has no wait at
  // all.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(limiter.check_rate_limit("save_owner_key").ok());
  EXPECT_EQ(RateLimiter::interval_of("generate_speech"), 100ms);
  EXPECT_EQ(RateLimiter::interval_of("prepare_wisp_mint"), 0ms);
}

TEST(RateLimiter, TargetsOfOneActionWaitOnlyForThemselves) {
  auto now = std::chrono::steady_clock::time_point{} + 1h;
  RateLimiter limiter([&] { return now; });
  // Keys saved one after another at account creation, anchors of several wisps at exit.
  for (const char* provider : {"openai", "anthropic", "google"}) EXPECT_TRUE(limiter.check_rate_limit("save_api_key", provider).ok());
  // No time has passed since the first save, so the full interval of 1000 ms is left, and the
  // saves for the other two providers have not changed it.
  EXPECT_EQ(limiter.check_rate_limit("save_api_key", "openai").error(), "Please wait 1000 ms before retrying this action");
  EXPECT_TRUE(limiter.check_rate_limit("anchor_session", "w1").ok());
  EXPECT_TRUE(limiter.check_rate_limit("anchor_session", "w2").ok());
  EXPECT_FALSE(limiter.check_rate_limit("anchor_session", "w1").ok());
  // Enough for w1's interval to run out, which the refusal just before showed to be longer than
  // zero.
  now += 2s;
  EXPECT_TRUE(limiter.check_rate_limit("anchor_session", "w1").ok());
}

TEST(SanitizeBackendError, OrderedKeywordRules) {
  // Several inputs match more than one rule, which pins the order: password comes before not
  // found, and not found before timeout. Matching ignores case. Validation messages keep only
  // their first line, without its line ending, and only while it is short: "Invalid " is 8 bytes,
  // so 191 more give 199 and pass, while 192 give 200 and get the generic text.
  const std::pair<std::string, std::string> cases[] = {
      {"Traceback...\nWRONG PASSWORD for user, file not found", "Invalid password"},
      {"user abc not found", "User not found"},
      {"Wisp w1 not found", "Wisp not found"},
      {"config file not found", "File not found"},
      {"no such thing: not found", "Backend not found"},
      {"not found after timeout", "Backend not found"},
      {"request timed out", "Operation timed out. Please try again."},
      {"the API is unreachable", "API request failed. Please check your connection and try again."},
      {"connection reset", "Network error. Please check your connection."},
      {"429 Too Many Requests", "Rate limited by API. Please wait a moment and try again."},
      {"insufficient permission", "Permission denied"},
      {"Invalid amount: -1\nmore detail", "Invalid amount: -1"},
      {"Invalid amount\r\nmore", "Invalid amount"},
      {"Invalid " + std::string(191, 'x') + "\nx", "Invalid " + std::string(191, 'x')},  // 199 bytes
      {"Invalid " + std::string(192, 'x') + "\nx", "Invalid input. Please check your data and try again."},
      {"balance too low", "Insufficient funds for this operation"},
      {"Wisp w1 is already minted\ntrace", "Wisp w1 is already minted"},
      {"", "Backend failed. Please try again or check the logs for details."},
      {"segfault", "Backend failed. Please try again or check the logs for details."},
      // A first line that is empty would reach the user as a blank message.
      {"\nvalidation error", "Backend failed. Please try again or check the logs for details."},
      {"\nalready registered", "Backend failed. Please try again or check the logs for details."},
  };
  for (const auto& [raw, expected] : cases) {
    EXPECT_EQ(sanitize_backend_error(raw, "Backend"), expected) << "raw: " << raw;
  }
  // The second argument is the label that opens the fallback message, and it may be several words.
  EXPECT_EQ(sanitize_backend_error("x", "Save recorded audio"),
            "Save recorded audio failed. Please try again or check the logs for details.");
}

TEST(SecureTempPath, FilesAreCreatedPrivatelyUnderAFolderOnlyWeCanEnter) {
  testing::TempDir base;
  auto dir = ensure_private_dir(base / "private");
  ASSERT_TRUE(dir.ok()) << dir.error();
  struct stat st {};
  // lstat reports on the entry itself and not on what a link points to, so the mode checked is
  // that of the created folder.
  ASSERT_EQ(::lstat(dir.value().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: full access for the owner, none
  // for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A set drops duplicates, so a size of 3 after the loop proves the names differ even within one
  // process and with one label.
  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    auto file = create_temp_file_in(dir.value(), "image");
    ASSERT_TRUE(file.ok()) << file.error();
    ASSERT_EQ(::lstat(file.value().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string name = file.value().filename().string();
    EXPECT_THAT(name, ::testing::MatchesRegex("wisps_image_" + std::to_string(::getpid()) + "_[0-9a-f]+_[0-9a-f]+\\.tmp"));
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 3u);
  // A label with a path separator must fail, as it could otherwise place the file outside the
  // private folder.
  EXPECT_FALSE(create_temp_file_in(dir.value(), "../x").ok());

  // This call takes no folder, so its file is not under base and TempDir will not delete it; the
  // test removes it itself.
  auto real = secure_temp_path("image");
  ASSERT_TRUE(real.ok()) << real.error();
  std::filesystem::remove(real.value());
}

TEST(SecureTempPath, ASharedOrForeignFolderIsRefused) {
  testing::TempDir base;
  const auto open_dir = base / "open";
  // The mode is set by chmod afterwards because the umask would take bits away from the one given
  // at creation.
  std::filesystem::create_directory(open_dir);
  ::chmod(open_dir.c_str(), 0777);
  EXPECT_FALSE(ensure_private_dir(open_dir).ok());

  // The target is a real folder with mode 0700, so the refusal below can only be due to the link.
  std::filesystem::create_directory(base / "target");
  ::chmod((base / "target").c_str(), 0700);
  std::filesystem::create_directory_symlink(base / "target", base / "link");
  EXPECT_FALSE(ensure_private_dir(base / "link").ok());  // a planted link is not our folder

  // An existing regular file under the wanted name has to give an error too.
  base.write("file", "x");
  EXPECT_FALSE(ensure_private_dir(base / "file").ok());
}

}  // namespace
}  // namespace wisps::bridge

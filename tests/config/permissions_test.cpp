/*
 * Checks which window label may run which plugin operation, first against the table the
 * application builds, then against tables altered or made by hand. The first tests share one
 * checker and go through granted(), which turns the list of matching entries into yes or no. Later
 * ones move a PermissionTable into a checker of their own, and the last asks through a copied
 * AppConfig.
 */
#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>

#include "tests/param_name.hpp"

#include "config/app_config.hpp"

namespace wisps::config {
namespace {

// Built on the first call and then shared, so the table is assembled once. It is const: a test
// that needs other entries makes its own checker.
const PermissionChecker& checker() {
  static const PermissionChecker c(build_permission_table());
  return c;
}

// An empty result means refusal. One label stands for both window and webview, so this cannot tell
// which of the two an entry matched.
bool granted(std::string_view key, std::string_view window, const CallOrigin& origin = CallOrigin::local_page()) {
  return !checker().check_operation_access(key, window, window, origin).empty();
}

std::size_t keys_granted_to(std::string_view window) {
  std::size_t n = 0;
  for (const auto& [key, entries] : checker().table().allowed) n += granted(key, window) ? 1 : 0;
  return n;
}

TEST(PermissionTable, GrantsPerWindowLabel) {
  // Main's count equals the table's size, so main holds every key; 125 - 88 = 37 of them are
  // closed to the visualizer.
  EXPECT_EQ(checker().table().allowed.size(), 125u);
  EXPECT_EQ(keys_granted_to("main"), 125u);
  EXPECT_EQ(keys_granted_to("visualizer"), 88u);
  EXPECT_EQ(keys_granted_to("splashscreen"), 0u);
  // Labels match whole and case-sensitively.
  for (const char* label : {"Main", "main2", "MAIN", " main", "", "visualizer2", "Visualizer"})
    EXPECT_EQ(keys_granted_to(label), 0u) << label;
  // With no denied keys, a refusal here comes from a missing or unmatched grant, so the deny rule
  // is tested on an altered table below.
  EXPECT_TRUE(checker().table().denied.empty());
  EXPECT_TRUE(checker().table().operation_scopes.empty());
  EXPECT_FALSE(checker().own_command_check());
}

struct AccessCase {
  const char* key;
  bool main, visualizer;
};

// How a case shows in listings and failures (else as a dump of its bytes).
void PrintTo(const AccessCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.key) << (c.main ? " main" : "") << (c.visualizer ? " visualizer" : "");
}

class AccessTable : public ::testing::TestWithParam<AccessCase> {};

// For keys that main may run, the last check changes only the origin, so that refusal is not due
// to key or label.
TEST_P(AccessTable, DecidesByKeyAndLabel) {
  const auto& c = GetParam();
  EXPECT_EQ(granted(c.key, "main"), c.main) << c.key;
  EXPECT_EQ(granted(c.key, "visualizer"), c.visualizer) << c.key;
  EXPECT_FALSE(granted(c.key, "splashscreen")) << c.key;
  // Every entry admits local calls only.
  EXPECT_FALSE(granted(c.key, "main", CallOrigin::remote("https://example.com/"))) << c.key;
}

// Keys compare exactly: another letter case or a trailing space makes a different, ungranted key.
// The space is spelled in the test name, giving plugin_dialog_open_space beside
// plugin_dialog_open.
INSTANTIATE_TEST_SUITE_P(
    Keys, AccessTable,
    ::testing::Values(
        AccessCase{"plugin:dialog|open", true, false}, AccessCase{"plugin:dialog|save", true, false},
        AccessCase{"plugin:event|listen", true, true}, AccessCase{"plugin:event|emit", true, true},
        AccessCase{"plugin:event|emit_to", true, true}, AccessCase{"plugin:event|unlisten", true, true},
        AccessCase{"plugin:process|restart", true, false}, AccessCase{"plugin:process|exit", false, false},
        AccessCase{"plugin:window|set_size", false, false}, AccessCase{"plugin:window|close", false, false},
        AccessCase{"plugin:window|destroy", false, false}, AccessCase{"plugin:window|inner_size", true, true},
        AccessCase{"plugin:webview|create_webview_window", false, false},
        AccessCase{"plugin:shell|execute", false, false}, AccessCase{"plugin:shell|open", true, false},
        AccessCase{"plugin:fs|size", false, false}, AccessCase{"plugin:fs|read_file", true, false},
        AccessCase{"plugin:fs|write_text_file", true, false}, AccessCase{"plugin:opener|open_path", false, false},
        AccessCase{"plugin:opener|open_url", true, false}, AccessCase{"plugin:app|version", true, true},
        AccessCase{"plugin:app|app_hide", false, false}, AccessCase{"plugin:updater|check", true, false},
        AccessCase{"plugin:nosuch|thing", false, false}, AccessCase{"plugin:dialog|Open", false, false},
        AccessCase{"plugin:dialog|open ", false, false}, AccessCase{"list_wisps", false, false}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return wisps::testing::param_name({info.param.key}); });

TEST(PermissionChecker, DeniedKeyWinsOverItsGrant) {
  PermissionTable t = build_permission_table();
  // front() needs a grant to exist for this key, as it does in the built table. The same entry
  // then stands on both sides, so only precedence can decide.
  t.denied["plugin:dialog|open"].push_back(t.allowed["plugin:dialog|open"].front());
  const PermissionChecker c(std::move(t));
  EXPECT_TRUE(c.check_operation_access("plugin:dialog|open", "main", "main", {}).empty());
  EXPECT_FALSE(c.check_operation_access("plugin:dialog|save", "main", "main", {}).empty());
}

TEST(PermissionChecker, EntriesMatchWebviewOrWindowPatternsAndRemoteOrigins) {
  PermissionTable t;
  GrantEntry by_webview;
  by_webview.webviews = {"panel-*"};
  GrantEntry remote;
  remote.windows = {"main"};
  remote.local = false;
  remote.remote_url = "https://docs.example/*";
  // Both entries sit under one key, and the result holds just those that match the call, hence the
  // sizes of 1.
  t.allowed["plugin:x|a"] = {by_webview, remote};
  const PermissionChecker c(std::move(t));
  EXPECT_EQ(c.check_operation_access("plugin:x|a", "other", "panel-1", {}).size(), 1u);
  // The labels swapped: a webview pattern is not tried against the window label.
  EXPECT_TRUE(c.check_operation_access("plugin:x|a", "panel-1", "other", {}).empty());
  EXPECT_EQ(c.check_operation_access("plugin:x|a", "main", "main", CallOrigin::remote("https://docs.example/p")).size(),
            1u);
  EXPECT_TRUE(c.check_operation_access("plugin:x|a", "main", "main", CallOrigin::remote("https://evil.example/")).empty());
}

TEST(PermissionChecker, ALabelPatternThatDoesNotParseStopsTheBuild) {
  PermissionTable t;
  GrantEntry bad;
  // The bracket is never closed. The constructor throws, so such a pattern is caught before the
  // first lookup.
  bad.windows = {"main["};
  t.allowed["plugin:x|a"] = {bad};
  EXPECT_THROW(PermissionChecker(std::move(t)), std::invalid_argument);
}

TEST(PermissionChecker, IsPartOfTheBuiltConfigurationAndSurvivesCopies) {
  const AppConfig config = build_app_config();
  const AppConfig copy = config;  // NOLINT: the copy must not point into the original
  EXPECT_EQ(copy.permissions.check_operation_access("plugin:dialog|open", "main", "main", {}).size(), 1u);
  // plugin_scope can give null, as for shell below, so these must stop the test before the
  // pointers are used.
  ASSERT_NE(copy.permissions.plugin_scope("fs"), nullptr);
  ASSERT_NE(copy.permissions.plugin_scope("opener"), nullptr);
  EXPECT_EQ(copy.permissions.plugin_scope("opener")->allow.size(), 4u);
  EXPECT_EQ(copy.permissions.plugin_scope("fs")->allow.size(), 12u);
  EXPECT_EQ(copy.permissions.plugin_scope("shell"), nullptr);
  EXPECT_EQ(acl_refusal("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
}  // namespace wisps::config

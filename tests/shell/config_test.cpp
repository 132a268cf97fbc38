/*
 * Pins what build_app_config() returns with no input, how policy_with_loopback() edits a policy
 * text, the shape of the default window icon, and which texts parse_semver() accepts. The tests
 * share no state. Windows, policy and versions are compared as exact values, so a deliberate
 * change to one of them has to be repeated here.
 */
#include "config/app_config.hpp"
#include "shell/window_icon.hpp"

#include <gtest/gtest.h>

namespace wisps::config {
namespace {

TEST(AppConfig, WindowsAndPolicyAreAsBuiltIn) {
  const AppConfig c = build_app_config();
  // A wrong count ends the test here, since the references below index both entries.
  ASSERT_EQ(c.windows.size(), 2u);
  const auto& splash = c.windows[0];
  const auto& main = c.windows[1];
  EXPECT_EQ(splash.label, "splashscreen");
  EXPECT_EQ(main.label, "main");
  // This compares addresses: the lookup returns a pointer to the entry inside c.windows, so main
  // has to stay a reference. "main2" shows that a label must match whole.
  EXPECT_EQ(c.window("main"), &main);
  EXPECT_EQ(c.window("main2"), nullptr);
  EXPECT_TRUE(splash.visible && splash.center && splash.always_on_top && splash.skip_taskbar);
  EXPECT_FALSE(splash.resizable || splash.decorations);
  EXPECT_TRUE(main.maximized && main.resizable && main.decorations);
  EXPECT_FALSE(main.visible);
  EXPECT_EQ(c.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: asset: http://asset.localhost https:; "
            "media-src 'self' data: blob: asset: http://asset.localhost; connect-src 'self' https: wss:; "
            "font-src 'self' data:");
  EXPECT_EQ(c.icons.front(), "icons/32x32.png");
  EXPECT_EQ(c.icons.size(), 5u);
  EXPECT_EQ(c.external_bin, "binaries/wisps-backend");
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.package_version.minor, 9u);
}

TEST(AppConfig, LoopbackSourcesJoinOnlyTheConnectAndImageDirectives) {
  struct Case {
    const char* policy;
    const char* expected;
  };
  // Sources go at the end of their directive, before its semicolon: connect-src gains the ws and
  // http entries, img-src only http. A policy with neither directive comes back unchanged.
  for (const Case& c : {
           Case{"default-src 'self'; connect-src 'self' https:; font-src 'self'",
                "default-src 'self'; connect-src 'self' https: ws://127.0.0.1:* http://127.0.0.1:*; font-src 'self'"},
           Case{"connect-src 'self'", "connect-src 'self' ws://127.0.0.1:* http://127.0.0.1:*"},
           Case{"default-src 'self'; img-src https:", "default-src 'self'; img-src https: http://127.0.0.1:*"},
           Case{"img-src 'self'; connect-src https:; media-src 'self'",
                "img-src 'self' http://127.0.0.1:*; connect-src https: ws://127.0.0.1:* http://127.0.0.1:*; media-src 'self'"},
           Case{"default-src 'self'; font-src data:", "default-src 'self'; font-src data:"},
       })
    EXPECT_EQ(policy_with_loopback(c.policy), c.expected) << c.policy;
}

TEST(AppConfig, DefaultWindowIconIsBuiltIn32By32WithAlpha) {
  const auto owned = shell::default_window_icon();
  GdkPixbuf* icon = owned.get();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
  // 32 rows of 32 pixels at 4 bytes each make 4096, so the rows carry no padding.
  EXPECT_EQ(gdk_pixbuf_get_byte_length(icon), 4096u);
}

TEST(SemVer, ParsesOnlySemanticVersions) {
  EXPECT_EQ(parse_semver("0.9.5").patch, 5u);
  EXPECT_EQ(parse_semver("1.2.3-rc.1+b7").pre, "rc.1");
  for (const char* bad : {"", "0.9", "0.9.5.1", "01.2.3", "v1.2.3", "1.2.x", "1.2.3-"})
    EXPECT_THROW(parse_semver(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace wisps::config

#include "config/app_config.hpp"

#include <gtest/gtest.h>

namespace wisps::config {
namespace {

TEST(AppConfig, WindowsAndPolicyAreAsBuiltIn) {
  const AppConfig c = build_app_config();
  ASSERT_EQ(c.windows.size(), 2u);
  const auto& splash = c.windows[0];
  const auto& main = c.windows[1];
  EXPECT_EQ(splash.label, "splashscreen");
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(c.window("main"), &main);
  EXPECT_EQ(c.window("main2"), nullptr);
  EXPECT_TRUE(splash.visible && splash.center && splash.always_on_top && splash.skip_taskbar);
  EXPECT_FALSE(splash.resizable || splash.decorations);
  EXPECT_TRUE(main.maximized && main.resizable && main.decorations);
  EXPECT_FALSE(main.visible);
  EXPECT_EQ(c.csp,
            "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: asset: http://asset.localhost https:; "
            "media-src 'self' data: blob: asset: http://asset.localhost; connect-src 'self' https: wss: "
            "ws://127.0.0.1:* http://127.0.0.1:*; "
            "font-src 'self' data:");
  EXPECT_EQ(c.updater.pubkey.size(), 152u);
  EXPECT_EQ(c.package_version.minor, 9u);
}

TEST(SemVer, ParsesOnlySemanticVersions) {
  EXPECT_EQ(parse_semver("0.9.5").patch, 5u);
  EXPECT_EQ(parse_semver("1.2.3-rc.1+b7").pre, "rc.1");
  for (const char* bad : {"", "0.9", "0.9.5.1", "01.2.3", "v1.2.3", "1.2.x", "1.2.3-"})
    EXPECT_THROW(parse_semver(bad), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace wisps::config

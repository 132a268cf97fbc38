/*
 * Exercises how request paths become responses in the desktop shell, under a policy built once
 * from the application's configuration and shared by the server tests. Each server test makes its
 * own AssetServer and looks paths up in it: unknown paths get the main page, and the splash page
 * gets a policy and a body that carry the same one-time nonce. The helpers for content types and
 * policy directives are called directly, as is the check on event names.
 */
#include "shell/asset_server.hpp"

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "shell/event_name.hpp"

namespace wisps::shell {
namespace {

const std::string kPolicy = config::build_app_config().csp;

TEST(AssetServer, ServesEmbeddedFilesAndFallsBackToThePage) {
  AssetServer server(kPolicy);
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/index.html", "/index.html"},   {"/", "/index.html"},        {"", "/index.html"},
      {"/visualizer", "/index.html"},   {"/no/such/file.js", "/index.html"},
      {"/../etc/passwd", "/index.html"}, {"/splashscreen.html", "/splashscreen.html"},
  };
  for (const auto& c : cases) {
    const Asset a = server.lookup(c.request);
    EXPECT_EQ(a.path, c.served) << c.request;
    EXPECT_FALSE(a.body.empty()) << c.request;
  }
  const Asset page = server.lookup("/index.html");
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  EXPECT_NE(page.body.find("<div id=\"root\"></div>"), std::string::npos);
}

TEST(AssetServer, PagesCarryThePolicyAndTheSplashAFreshStyleNonce) {
  AssetServer server(kPolicy);
  const Asset page = server.lookup("/index.html");
  // Searching with rfind from position 0 is a prefix test, so the policy has to begin with these
  // two directives.
  EXPECT_EQ(page.csp.rfind("default-src 'self'; script-src 'self'", 0), 0u);
  EXPECT_EQ(page.csp.find("'nonce-"), std::string::npos) << "a nonce would switch off 'unsafe-inline' for the page";

  const Asset a = server.lookup("/splashscreen.html");
  const Asset b = server.lookup("/splashscreen.html");
  EXPECT_EQ(a.body.find(kStyleNoncePlaceholder), std::string::npos);
  const auto nonce_at = a.csp.find("'nonce-");
  ASSERT_NE(nonce_at, std::string::npos);
  // The 7 skips the characters of 'nonce- and the value runs up to the closing quote; the same
  // value must then appear as an attribute in the body.
  const std::string nonce = a.csp.substr(nonce_at + 7, a.csp.find('\'', nonce_at + 7) - nonce_at - 7);
  EXPECT_NE(a.body.find("nonce=\"" + nonce + "\""), std::string::npos);
  EXPECT_NE(a.csp, b.csp) << "the nonce is drawn anew for each response";
  EXPECT_NE(a.csp.find("style-src 'self' 'unsafe-inline' 'nonce-"), std::string::npos);
}

TEST(AssetServer, ContentTypesAndPolicyExtension) {
  EXPECT_EQ(content_type_for("/assets/index-abc.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/wisps.ico"), "image/x-icon");
  EXPECT_EQ(content_type_for("/unknown.bin"), "application/octet-stream");
  EXPECT_EQ(extend_directive("a x; b y; c z", "b", "'h'"), "a x; b y 'h'; c z");
  EXPECT_EQ(extend_directive("a x; b y", "b", "'h'"), "a x; b y 'h'");
  EXPECT_EQ(extend_directive("a x", "b", "'h'"), "a x; b 'h'");
  // Directive names match whole: ab comes first and starts with a, yet only a is extended.
  EXPECT_EQ(extend_directive("ab x; a y", "a", "'h'"), "ab x; a y 'h'");
  EXPECT_EQ(extend_directive("a x", "a", ""), "a x");
}

TEST(EventName, LettersDigitsOfAnyScriptAndFourMarks) {
  for (const char* ok : {"app-exit-requested", "tts:token", "a/b_c", "ünïcødé", "事件1"})
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  for (const char* bad : {"", "has space", "semi;colon", "dot.name", "quote\"", "nul\x01"})
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  // The explicit length of 3 keeps the zero byte inside the view; the bare literal would end after
  // a.
  EXPECT_FALSE(is_valid_event_name(std::string_view("a\0b", 3)));
  EXPECT_FALSE(is_valid_event_name("\xff\xfe"));
}

}  // namespace
}  // namespace wisps::shell

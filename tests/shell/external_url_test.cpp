/*
 * Drives open_external_url() with launchers passed in as lambdas, so no real program is started.
 * An accepted address reaches the launcher unchanged and the call returns true. A refused one
 * throws CommandError before the launcher runs, and a text returned by the launcher ends up inside
 * the thrown error.
 */
#include "shell/external_url.hpp"

#include <gtest/gtest.h>

#include "commands/registry.hpp"

namespace wisps::shell {
namespace {

TEST(OpenExternalUrl, RefusesAllButPlainWebAddresses) {
  const std::string scheme = "Invalid URL: must start with http:// or https://";
  const std::string danger = "Invalid URL: contains potentially dangerous characters";
  struct Case {
    std::string url;
    std::string error;  // empty: handed to the launcher unchanged
  } cases[] = {
      {"https://pinata.example/keys?tab=1", ""},
      {"https://pinata.example/keys?tab=1&x=2", danger},
      {"HTTPS://example.org", scheme},
      {"mailto:someone@example.org", scheme},
      {"file:///etc/passwd", scheme},
      {"javascript:alert(1)", scheme},
      {"http://", ""},
      {"https://example.org/a b \"quoted\"", ""},
      {"https://example.org/\n", danger},
      {"https://example.org/\r", danger},
      {"https://example.org/$(id)", danger},
      {"https://example.org/`id`", danger},
      {"https://example.org/;id", danger},
      {"https://example.org/|id", danger},
  };
  for (const auto& c : cases) {
    std::string launched;
    std::string error;
    try {
      // Returning nullopt reports success; launched stays empty when the call throws first.
      EXPECT_TRUE(open_external_url(c.url, [&](const std::string& u) -> std::optional<std::string> {
        launched = u;
        return std::nullopt;
      }));
    } catch (const commands::CommandError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.error) << c.url;
    EXPECT_EQ(launched, c.error.empty() ? c.url : "") << c.url;
  }
}

TEST(OpenExternalUrl, ReportsTheSystemsErrorWhenNothingCanOpenIt) {
  try {
    open_external_url("https://example.org", [](const std::string&) { return std::optional<std::string>("no handler"); });
    FAIL() << "expected an error";
  } catch (const commands::CommandError& e) {
    EXPECT_STREQ(e.what(), "Failed to open URL: no handler");
  }
}

}  // namespace
}  // namespace wisps::shell

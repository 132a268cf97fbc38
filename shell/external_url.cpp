#include "shell/external_url.hpp"

#include <gio/gio.h>

#include "commands/registry.hpp"

namespace wisps::shell {

std::optional<std::string> refuse_external_url(const std::string& url) {
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
    return "Invalid URL: must start with http:// or https://";
  if (url.find_first_of("&|;`$\n\r") != std::string::npos)
    return "Invalid URL: contains potentially dangerous characters";
  return std::nullopt;
}

std::optional<std::string> launch_with_default_handler(const std::string& url) {
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return std::nullopt;
  return error ? error->message : "unknown error";
}

bool open_external_url(const std::string& url, const UrlLauncher& launch) {
  if (auto refusal = refuse_external_url(url)) throw commands::CommandError(*refusal);
  if (auto failure = launch(url)) throw commands::CommandError("Failed to open URL: " + *failure);
  return true;
}

}  // namespace wisps::shell

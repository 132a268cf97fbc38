#pragma once
// open_external_url: hands a plain web address to the desktop's default handler, never to a
// command interpreter.

#include <functional>
#include <optional>
#include <string>

namespace wisps::shell {

// The refusal text for an address the page may not open, or none when it may be opened.
std::optional<std::string> refuse_external_url(const std::string& url);

// Launches the address; returns the system's error text on failure.
using UrlLauncher = std::function<std::optional<std::string>(const std::string& url)>;
std::optional<std::string> launch_with_default_handler(const std::string& url);

// The command's whole behaviour: true, or throws CommandError with one of its three texts.
bool open_external_url(const std::string& url, const UrlLauncher& launch = launch_with_default_handler);

}  // namespace wisps::shell

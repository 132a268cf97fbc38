// The opener plugin's open_url and the shell plugin's open: both hand an address to the
// desktop's default handler (never to a command interpreter), each behind its own rule.

#include <glib.h>

#include "config/glob.hpp"
#include "shell/app.hpp"
#include "shell/external_url.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

namespace {

using commands::CommandError;
using nlohmann::json;

std::vector<config::GlobPattern> url_patterns(const std::vector<json>& values) {
  std::vector<config::GlobPattern> out;
  for (const auto& v : values)
    if (v.is_object() && v.contains("url") && v["url"].is_string()) out.emplace_back(v["url"].get<std::string>(), config::kUrlGlob);
  return out;
}

// Naming a program to open with would let the page start any program on the system.
void refuse_named_program(const commands::Call& call) {
  const auto& args = call.args();
  const auto it = args.find("with");
  if (it != args.end() && !it->is_null())
    throw CommandError("Opening with a named program is not supported; the default handler is used");
}

void launch(const std::string& target) {
  if (auto failure = launch_with_default_handler(target)) throw CommandError("Failed to open " + target + ": " + *failure);
}

}  // namespace

bool opener_scope_admits(const config::ScopeList& scope, const std::string& url) {
  for (const auto& deny : url_patterns(scope.deny))
    if (deny.matches(url)) return false;
  for (const auto& allow : url_patterns(scope.allow))
    if (allow.matches(url)) return true;
  return false;
}

// The rule "^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+" with Unicode word characters and "."
// meaning anything but a line feed, written out: one of the prefixes, a word character, and at
// least one more character that is not a line feed. (A regex engine that recurses per
// character would overflow its stack on a long target.)
bool shell_open_admits(const std::string& target) {
  for (const char* prefix : {"mailto:", "tel:", "http://", "https://"}) {
    const std::string p(prefix);
    if (target.compare(0, p.size(), p) != 0) continue;
    const char* word = target.c_str() + p.size();
    const char* end = target.c_str() + target.size();
    const gunichar c = g_utf8_get_char_validated(word, end - word);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2) || word == end) return false;
    const bool is_word = c == '_' || g_unichar_isalnum(c) || g_unichar_ismark(c) ||
                         g_unichar_type(c) == G_UNICODE_CONNECT_PUNCTUATION;
    const char* next = g_utf8_next_char(word);
    return is_word && next < end && *next != '\n';
  }
  return false;
}

void add_opener_ops(commands::Registry& registry) {
  Ops t(registry);
  t["plugin:opener|open_url"] = on_main([](const OpContext& c) -> json {
    const std::string url = c.call.text("url");
    const config::ScopeList* scope = c.app->config().permissions.plugin_scope("opener");
    if (!scope || !opener_scope_admits(*scope, url)) throw CommandError("Not allowed to open url " + url);
    refuse_named_program(c.call);
    launch(url);
    return nullptr;
  });
  t["plugin:shell|open"] = on_main([](const OpContext& c) -> json {
    const std::string target = c.call.text("path");
    if (!c.app->config().shell_open || !shell_open_admits(target))
      throw CommandError("Not allowed to open " + target + ": only mailto:, tel:, http:// and https:// addresses are opened");
    refuse_named_program(c.call);
    launch(target);
    return nullptr;
  });
}

}  // namespace wisps::shell::plugins

#pragma once
// Runs one built-in operation as a page's call reaches it (the permission check, then the
// operation by its mode), turning the main loop until the answer arrives; a second answer would
// arrive through the loop as well and fails the test.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "shell/app.hpp"
#include "shell/builtin_ops.hpp"
#include "shell/dispatcher.hpp"

namespace wisps::shell::testing {

inline commands::Answer page_call(ShellApp* app, const std::string& label, const std::string& key, nlohmann::json args,
                                  config::CallOrigin origin = config::CallOrigin::local_page()) {
  static const config::PermissionChecker permissions(config::build_permission_table());
  static const commands::Registry registry = [] {
    commands::Registry r;
    add_builtin_ops(r);
    return r;
  }();
  static const Dispatcher dispatcher(registry, permissions);
  std::optional<commands::Answer> answer;
  int answers = 0;
  dispatcher.dispatch({app, nullptr, label, origin}, key, std::move(args), [&](commands::Answer a) {
    ++answers;
    answer = std::move(a);
  });
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(answers, 1) << key;
  return *answer;
}

}  // namespace wisps::shell::testing

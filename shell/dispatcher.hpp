#pragma once
// The one way a page's call reaches an entry of the registry. A "plugin:" name passes the
// permission table first ("Command {name} not allowed by ACL"); the app's own commands stand
// outside it. Then the name is looked up ("Command {name} not found"), and the entry runs by its
// mode. The page is answered exactly once, on the main thread: with the entry's value or error
// text, or "Command {name} ended without an answer" when the entry lets its reply go unanswered.
// A value longer than kMaxPageTextBytes becomes the error "The answer of {name} is too large …".

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "commands/registry.hpp"
#include "config/permissions.hpp"

namespace wisps::shell {

class ShellApp;
class AppWindow;

bool is_builtin_key(std::string_view name);

// The largest answer or event a page is handed. The web engine keeps every string it is given in
// its own heap, and tens of megabytes, repeated, have brought the whole app down; anything larger
// is refused with an error text instead.
inline constexpr std::size_t kMaxPageTextBytes = 16u * 1024 * 1024;

struct Caller {
  ShellApp* app;
  AppWindow* window;          // the calling window, lent to entries on the main thread only
  std::string label;          // the calling window's (and its web view's) label
  config::CallOrigin origin;  // local for the app's own pages
  commands::Services services = {};  // what command bodies reach: backend, limiter, file scope
};

class Dispatcher {
 public:
  // Both are read for every call and must outlive the dispatcher and the calls in flight.
  Dispatcher(const commands::Registry& registry, const config::PermissionChecker& permissions)
      : registry_(registry), permissions_(permissions) {}

  // Main thread only. `done` runs once, on the main thread: before this returns for a refusal,
  // an unknown name or a main-thread entry; later for the others. An error text reaches `done`
  // as WebKit can carry it (see page_error_text).
  void dispatch(const Caller& caller, std::string name, nlohmann::json args, commands::Reply done) const;

 private:
  const commands::Registry& registry_;
  const config::PermissionChecker& permissions_;
};

// WebKit takes an error text as a C string in UTF-8: a NUL (say, echoed from a command name)
// would cut it short. Each NUL is written as the six characters \u0000, and invalid UTF-8 is
// replaced; any other text is left as it is.
std::string page_error_text(std::string text);

}  // namespace wisps::shell

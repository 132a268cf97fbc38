#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "bridge/protocol.hpp"

namespace wisps::bridge {

// Whether running a command twice is harmless (reads) or not (anything that changes state).
// Decides whether a request that reached the backend and then failed may be sent again.
enum class Repeatable { no, yes };

// One backend operation as command bodies build it.
struct Operation {
  std::string name;                // kebab-case
  std::vector<std::string> args;   // in the order the backend expects them
  Secrets secrets;                 // never on a command line, never logged
  std::optional<std::chrono::milliseconds> timeout;  // none: the bridge's default (60 s)
};

}  // namespace wisps::bridge

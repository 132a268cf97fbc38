#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace wisps {
// What the bridge and command bodies need of the running application.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Sends a named event with a JSON payload to every page; failures are ignored.
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};
}  // namespace wisps

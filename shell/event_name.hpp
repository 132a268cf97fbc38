#pragma once
#include <string_view>

namespace wisps::shell {
// An event name is non-empty and holds only letters and digits of any script, '-', '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);
}  // namespace wisps::shell

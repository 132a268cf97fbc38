#pragma once

// Turns what a failed backend run printed on standard error (often a long trace) into one short
// message for the user, by ordered keyword rules. The full text goes to the log (shortened).
// Never fails; never returns an empty message.

#include <string>
#include <string_view>

namespace wisps::bridge {

// `context` names what failed: "Backend", "Operation", "Save recorded audio".
std::string sanitize_backend_error(std::string_view raw, std::string_view context);

}  // namespace wisps::bridge

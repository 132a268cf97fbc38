#pragma once
// Parameters that many rows share, each declared once: its page key, its check and its place.
// A row adapts one where it must (password.optional(), user_id.read_only()) without changing it
// for the others.

#include <string>
#include <utility>

#include "commands/row.hpp"

namespace wisps::commands {

// The signed-in user; a path-safe identifier, sent as a positional argument.
inline const Text user_id = Text("userId").id("user_id");
// One of the user's wisps; a path-safe identifier, sent as a positional argument.
inline const Text wisp_id = Text("wispId").id("wisp_id");
// The master password, sent in the secrets map under "password", never on a command line.
inline const Text password = Text("password").secret("password");
// A user id passed on as given, for operations that check it themselves or answer for the
// machine rather than one user.
inline const Text unchecked_user_id = Text("userId");
// The master password under its other page key, in the secrets map only, under the key the
// operation reads ("password" unless named); a row adds a second key with .secret().
inline Text master_password(std::string key = "password") { return Text("masterPassword").secret(std::move(key)); }

}  // namespace wisps::commands

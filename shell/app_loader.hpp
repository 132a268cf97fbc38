#pragma once
// Loads the app module that the build put inside this executable (one file to install and to
// update) and finds its entry.

#include <string>

#include "shell/app_module.hpp"

namespace wisps::shell {

// The entry, or null with `error` saying why.
AppEntry load_app_module(std::string& error);

}  // namespace wisps::shell

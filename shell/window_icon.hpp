#pragma once
// The application's default window icon: a 32 x 32 RGBA picture built into the program.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "shell/owned.hpp"

namespace wisps::shell {

// A new reference to the built-in icon; null when the program was built without it.
Owned<GdkPixbuf> default_window_icon();

// Makes the built-in icon the toolkit's default for every window of the application.
void use_default_window_icon();

}  // namespace wisps::shell

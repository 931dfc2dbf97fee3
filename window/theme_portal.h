// The desktop's light/dark preference, read from the desktop portal over the session bus.
#pragma once

#include <string>

#include "window/shell.h"

namespace velora {

// Applies the portal's colour-scheme preference to GTK and raises theme-changed on the window
// when it changes. Works in the background: start-up never waits for the bus.
void watch_color_scheme(Shell& shell, const std::string& window_label);

}  // namespace velora

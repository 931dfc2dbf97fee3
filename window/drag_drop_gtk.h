// Files dragged onto a web view from other applications, reported to the page as the shell's
// drag events.
#pragma once

#include <string>

#include "window/shell.h"

namespace velora {

// Watches the web view's drag signals. The web view fills the window `window_label`, so its drag
// events go to every listener on that label.
void watch_file_drags(Shell& shell, WebKitWebView* view, const std::string& window_label);

}  // namespace velora

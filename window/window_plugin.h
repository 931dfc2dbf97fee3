// The "window" and "webview" command groups: read-only state of the program's windows and web
// views, and toggling maximisation.
#pragma once

#include <memory>

#include "bridge/plugin.h"
#include "window/shell.h"

namespace velora {

std::unique_ptr<Plugin> make_window_plugin(Shell& shell);
std::unique_ptr<Plugin> make_webview_plugin(Shell& shell);

}  // namespace velora

// The plug-ins and the command dispatcher that the program assembles at start-up.
#pragma once

#include <memory>

#include "bridge/plugin.h"
#include "window/shell.h"

namespace velora {

std::unique_ptr<Plugin> make_dialog_plugin(Shell& shell);
std::unique_ptr<Plugin> make_menu_plugin(Shell& shell);
CommandDispatcher make_command_dispatcher(Shell& shell);

// path, event, window, webview, app, resources, image, menu, then the channel plug-in; each set
// up as it is registered. The first set-up failure stops the registration.
Result<void> register_builtin_plugins(Shell& shell);

}  // namespace velora

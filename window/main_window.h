// Creating a configured window with its web view, and what the web view lets the page do.
#pragma once

#include "app/app_context.h"
#include "app/result.h"
#include "window/shell.h"
#include "window/web_contexts.h"

namespace velora {

// Builds the window and its web view, starts loading the page and records both in the shell's
// stores. Errors are also written to standard error as "Error creating window: ...".
Result<void> open_configured_window(Shell& shell, WebContexts& contexts,
                                    const WindowSettings& settings);

}  // namespace velora

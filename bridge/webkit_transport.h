// The WebKit side of the bridge: the "ipc" URI scheme, the "ipc" script message handler and the
// scheme serving the program's own files. Everything protocol-related happens in the core
// (bridge/ipc_protocol.h); this file only converts between WebKit's types and ours.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "window/shell.h"
#include "window/web_contexts.h"

namespace velora {

// Connects the "ipc" message handler of a web view's own content manager (signal first, then
// the registration, so no message is missed).
void install_message_handler(Shell& shell, WebKitUserContentManager* content,
                             const std::string& webview_label);

// Registers the program's schemes on a context, once per context.
void install_uri_schemes(Shell& shell, WebContexts& contexts, WebKitWebContext* context);

}  // namespace velora

// The scripts injected at document start into every page, in the order the page relies on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.h"
#include "bridge/plugin.h"

namespace velora {

struct UserScript {
    std::string source;
    bool mainFrameOnly = true;
};

struct PageScriptInputs {
    const AppContext& context;
    const PluginList& plugins;
    std::string_view invokeKey;
    std::string_view windowLabel;
    std::string_view webviewLabel;
    bool zoomHotkeysEnabled = false;
};

std::vector<UserScript> page_scripts(const PageScriptInputs& inputs);

}  // namespace velora

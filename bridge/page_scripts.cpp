/*
 * Builds the ordered document-start scripts for one web view. The order is the ipc shim, base, ipc
 * with the invoke key filled in, metadata labels, core, plug-in scripts, optional page API scripts
 * and zoom hotkeys. Empty sources are dropped, and every script is marked main-frame only.
 */
#include "bridge/page_scripts.h"

#include "bridge/embedded_scripts.h"
#include "bridge/router.h"
#include "bridge/script_template.h"

namespace velora {

std::vector<UserScript> page_scripts(const PageScriptInputs& in) {
    std::vector<UserScript> scripts;
    auto add = [&](std::string source) {
        if (!source.empty()) scripts.push_back(UserScript{std::move(source), true});
    };

    // window.ipc first: every later script may post through it.
    add(std::string(embedded_script("ipc_shim.js")));
    add(std::string(embedded_script("base.js")));
    add(render_script(embedded_script("ipc.js"),
                      {{"invoke_key", std::string(in.invokeKey)},
                       {"os_name", "linux"},
                       {"fetch_command", std::string(kChannelFetchCommand)}}));
    add(render_script(embedded_script("metadata.js"),
                      {{"window_label", std::string(in.windowLabel)},
                       {"webview_label", std::string(in.webviewLabel)}}));

    std::string core;
    // The freeze goes into the same script entry as core.js and runs before it.
    if (in.context.config.security.freezeObjectPrototype) core = "Object.freeze(Object.prototype);";
    core += render_script(embedded_script("core.js"), {{"pattern", {{"pattern", "brownfield"}}}});
    add(std::move(core));

    for (const auto& plugin : in.plugins) {
        auto script = plugin->page_script();
        // Each plug-in script runs inside its own function, so its top-level names stay local to
        // it.
        if (!script.empty()) add("(function () { " + script + " })();");
    }

    // Page API scripts are added only when the config flag is set and the script list exists.
    if (in.context.config.injectPageApi && in.context.pageApiScripts) {
        for (auto script : *in.context.pageApiScripts) add(std::string(script));
    }
    if (in.zoomHotkeysEnabled) add(std::string(embedded_script("zoom_hotkeys.js")));
    return scripts;
}

}  // namespace velora

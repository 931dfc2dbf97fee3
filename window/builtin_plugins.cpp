/*
 * Assembles the built-in plug-ins and the command dispatcher. Each plug-in is set up before it is
 * handed to the shell, so the shell only ever holds plug-ins whose set-up succeeded. The
 * dispatcher looks up the dialog plug-in on every call and passes its chooser service to
 * `dispatch_command`.
 */
#include "window/builtin_plugins.h"

#include <string>

#include "bridge/channels.h"
#include "bridge/event_plugin.h"
#include "commands/dispatch.h"
#include "window/app_plugin.h"
#include "window/dialog_plugin.h"
#include "window/image_plugin.h"
#include "window/path_plugin.h"
#include "window/window_plugin.h"

namespace velora {
namespace {

// If set-up fails, the plug-in is not added and is destroyed when `plugin` goes out of scope.
Result<void> register_plugin(Shell& shell, std::unique_ptr<Plugin> plugin) {
    auto set_up = plugin->set_up();
    if (!set_up) return set_up;
    shell.add_plugin(std::move(plugin));
    return {};
}

// Linear search by name. The result is null when no "dialog" plug-in is registered, or when the
// plug-in with that name is not a `DialogPlugin`.
DialogPlugin* dialog_plugin(Shell& shell) {
    for (const auto& plugin : shell.plugins()) {
        if (plugin->name() == "dialog") return dynamic_cast<DialogPlugin*>(plugin.get());
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(Shell& shell) {
    return std::make_unique<DialogPlugin>(shell);
}

CommandDispatcher make_command_dispatcher(Shell& shell) {
    // The shell is captured by reference and must outlive the dispatcher. Because the lookup
    // happens on each call, a dialog plug-in added later is found; until then every call returns
    // false.
    return [&shell](CommandInvocation& call) {
        DialogPlugin* dialogs = dialog_plugin(shell);
        return dialogs != nullptr && dispatch_command(call, dialogs->service());
    };
}

Result<void> register_builtin_plugins(Shell& shell) {
    const AppContext& context = shell.context();
    std::unique_ptr<Plugin> builtins[] = {
        std::make_unique<PathPlugin>(context.config.identifier, context.packageIdentity.name),
        std::make_unique<EventPlugin>(shell.listeners(), shell.script_runner()),
        make_window_plugin(shell),
        make_webview_plugin(shell),
        make_app_plugin(context),
        std::make_unique<ResourcesPlugin>(shell.resources()),
        std::make_unique<ImagePlugin>(shell.resources()),
        make_menu_plugin(shell),
        std::make_unique<ChannelPlugin>(),
    };
    // Plug-ins after the first failure are never registered, while those before it stay in the
    // shell.
    for (auto& plugin : builtins) {
        auto registered = register_plugin(shell, std::move(plugin));
        if (!registered) return registered;
    }
    return {};
}

}  // namespace velora

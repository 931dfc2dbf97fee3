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

void register_plugin(Shell& shell, std::unique_ptr<Plugin> plugin) {
    (void)plugin->set_up();
    shell.add_plugin(std::move(plugin));
}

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
    return [&shell](CommandInvocation& call) {
        DialogPlugin* dialogs = dialog_plugin(shell);
        return dialogs != nullptr && dispatch_command(call, dialogs->service());
    };
}

void register_builtin_plugins(Shell& shell) {
    const AppContext& context = shell.context();
    register_plugin(shell, std::make_unique<PathPlugin>(context.config.identifier,
                                                        context.packageIdentity.name));
    register_plugin(shell, std::make_unique<EventPlugin>(shell.listeners(), shell.script_runner()));
    register_plugin(shell, make_window_plugin(shell));
    register_plugin(shell, make_webview_plugin(shell));
    register_plugin(shell, make_app_plugin(context));
    register_plugin(shell, std::make_unique<ResourcesPlugin>(shell.resources()));
    register_plugin(shell, std::make_unique<ImagePlugin>(shell.resources()));
    register_plugin(shell, make_menu_plugin(shell));
    register_plugin(shell, std::make_unique<ChannelPlugin>());
}

}  // namespace velora

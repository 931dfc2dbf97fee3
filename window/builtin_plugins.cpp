#include "window/builtin_plugins.h"

#include "bridge/embedded_scripts.h"
#include "commands/dispatch.h"
#include "window/app_plugin.h"
#include "window/dialog_plugin.h"
#include "window/path_plugin.h"
#include "window/window_plugin.h"

#include <string>

namespace velora {
namespace {

// A group whose commands are not served yet: every command is "not found".
class EmptyPlugin final : public Plugin {
public:
    EmptyPlugin(std::string name, std::string script)
        : m_name(std::move(name)), m_script(std::move(script)) {}
    std::string_view name() const override { return m_name; }
    bool handle(CommandInvocation&) override { return false; }
    std::string page_script() const override { return m_script; }

private:
    std::string m_name;
    std::string m_script;
};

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
    register_plugin(shell, std::make_unique<PathPlugin>(
                               context.config.identifier, context.packageIdentity.name));
    register_plugin(shell, std::make_unique<EmptyPlugin>(
                               "event", std::string(embedded_script("plugin_event.js"))));
    register_plugin(shell, make_window_plugin(shell));
    register_plugin(shell, make_webview_plugin(shell));
    register_plugin(shell, make_app_plugin(context));
    for (const char* name : {"resources", "image", "menu", "__velora_channel__"}) {
        register_plugin(shell, std::make_unique<EmptyPlugin>(name, std::string()));
    }
}

}  // namespace velora

#include "window/builtin_plugins.h"

#include "bridge/embedded_scripts.h"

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

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(Shell&) {
    return std::make_unique<EmptyPlugin>("dialog", std::string(embedded_script("plugin_dialog.js")));
}

CommandDispatcher make_command_dispatcher(Shell&) {
    return [](CommandInvocation&) { return false; };
}

void register_builtin_plugins(Shell& shell) {
    for (const char* name : {"path", "event", "window", "webview", "app", "resources", "image",
                             "menu", "__velora_channel__"}) {
        register_plugin(shell, std::make_unique<EmptyPlugin>(name, std::string()));
    }
}

}  // namespace velora

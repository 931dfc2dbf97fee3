#include "window/dialog_plugin.h"

#include "bridge/embedded_scripts.h"
#include "window/file_chooser.h"

namespace velora {

DialogPlugin::DialogPlugin(Shell& shell) : m_shell(shell) {}
DialogPlugin::~DialogPlugin() = default;

Result<void> DialogPlugin::on_set_up() {
    m_service = make_file_chooser_service();
    return {};
}

std::string DialogPlugin::page_script() const {
    return std::string(embedded_script("plugin_dialog.js"));
}

bool DialogPlugin::handle(CommandInvocation&) { return false; }

}  // namespace velora

// The "dialog" plug-in: the native file chooser service the program's own commands use, the
// page's replacements for alert and confirm, and the page's message and file dialogs.
#pragma once

#include "bridge/plugin.h"
#include "commands/dialog_service.h"
#include "window/shell.h"

#include <memory>

namespace velora {

class DialogPlugin final : public Plugin {
public:
    explicit DialogPlugin(Shell& shell);
    ~DialogPlugin() override;

    std::string_view name() const override { return "dialog"; }
    bool handle(CommandInvocation& call) override;
    std::string page_script() const override;

    // Available once the plug-in is set up.
    DialogService& service() { return *m_service; }

protected:
    Result<void> on_set_up() override;

private:
    Shell& m_shell;
    std::unique_ptr<DialogService> m_service;
};

}  // namespace velora

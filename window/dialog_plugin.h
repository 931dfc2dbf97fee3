// The "dialog" plug-in: the native file chooser service the program's own commands use, the
// page's replacements for alert and confirm, and the page's message and file dialogs.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "bridge/plugin.h"
#include "commands/dialog_service.h"
#include "window/shell.h"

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

    // Paths the user chose in the page's file dialogs. Kept as the shell's file-access allow
    // list; nothing in this program reads it yet.
    bool is_allowed(const std::string& path) const;

  protected:
    Result<void> on_set_up() override;

  private:
    void show_message(CommandInvocation& call);
    void show_chooser(CommandInvocation& call, bool save);
    void allow(const std::string& path, bool recursive);

    Shell& m_shell;
    std::unique_ptr<DialogService> m_service;
    mutable std::mutex m_allowed_mutex;
    std::set<std::string> m_allowed_files;
    std::set<std::string> m_allowed_trees;  // folders with everything below them
};

}  // namespace velora

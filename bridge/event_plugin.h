// The "event" plug-in: the page's listen, unlisten, emit and emit_to commands.
#pragma once

#include "bridge/events.h"
#include "bridge/plugin.h"

namespace velora {

class EventPlugin : public Plugin {
  public:
    // `run_script` hands a script to a web view's page (posted to the main thread, failing when
    // the web view is gone). The registry must outlive the plug-in's running commands.
    EventPlugin(ListenerRegistry& registry, LabelledScriptRunner run_script);

    std::string_view name() const override { return "event"; }
    bool handle(CommandInvocation& call) override;
    std::string page_script() const override;

  private:
    void run(const CommandInvocation& call);

    ListenerRegistry& m_registry;
    LabelledScriptRunner m_run_script;
};

}  // namespace velora

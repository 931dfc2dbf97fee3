// The path every parsed call takes: invoke-key check, access check, then routing to a plug-in
// or to the program's own dispatcher.
#pragma once

#include <string>

#include "app/access_policy.h"
#include "bridge/command.h"
#include "bridge/plugin.h"

namespace velora {

struct CallSite {
    std::string windowLabel;
    std::string webviewLabel;
};

class CommandRouter {
  public:
    CommandRouter(std::string invoke_key, const AccessPolicy& policy, const PluginList& plugins,
                  CommandDispatcher dispatcher);

    void process_command(const CallSite& site, CommandRequest request, Responder responder) const;

  private:
    std::string m_invoke_key;
    const AccessPolicy& m_policy;
    const PluginList& m_plugins;
    CommandDispatcher m_dispatcher;
};

// Compares two texts in time that depends only on their lengths.
bool constant_time_equals(std::string_view a, std::string_view b);

}  // namespace velora

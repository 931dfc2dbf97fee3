// A named group of page commands ("plugin:<name>|<command>"), possibly with a page script and
// set-up work of its own.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "bridge/command.h"

namespace velora {

class Plugin {
  public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;

    // true: the plug-in took the call and answers it through its resolver exactly once, now or
    // later, from any thread. false: not its command; the call is answered by the router.
    virtual bool handle(CommandInvocation& call) = 0;

    // Script injected into every page (wrapped in its own function scope), or empty.
    virtual std::string page_script() const { return {}; }

    // Runs the plug-in's set-up work the first time only.
    Result<void> set_up() {
        if (m_set_up) return {};
        m_set_up = true;
        return on_set_up();
    }

  protected:
    virtual Result<void> on_set_up() { return {}; }

  private:
    bool m_set_up = false;
};

using PluginList = std::vector<std::unique_ptr<Plugin>>;

// The program's own command handler for names without the "plugin:" prefix.
using CommandDispatcher = std::function<bool(CommandInvocation&)>;

}  // namespace velora

/*
 * Checks and routes each parsed call. process_command compares the invoke key, asks the access
 * policy, then hands a CommandInvocation to the named plug-in or to the program's dispatcher.
 * After the key check, every path either gives the resolver to a handler or rejects it.
 */
#include "bridge/router.h"

#include <cstdio>

namespace velora {

bool constant_time_equals(std::string_view a, std::string_view b) {
    // A length mismatch sets difference up front, and the loop runs over the shorter length, so
    // the running time depends only on the lengths.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    const std::size_t length = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < length; ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

CommandRouter::CommandRouter(std::string invoke_key, const AccessPolicy& policy,
                             const PluginList& plugins, CommandDispatcher dispatcher)
    : m_invoke_key(std::move(invoke_key)),
      m_policy(policy),
      m_plugins(plugins),
      m_dispatcher(std::move(dispatcher)) {}

void CommandRouter::process_command(const CallSite& site, CommandRequest request,
                                    Responder responder) const {
    if (!constant_time_equals(request.invokeKey, m_invoke_key)) {
        // The page gets no answer at all; the expected key is never shown.
        std::fprintf(stderr, "Refused a request for command %s with a wrong invoke key\n",
                     request.command.c_str());
        return;
    }

    // The resolver exists only after the key check. With a wrong key the responder is dropped
    // uncalled.
    CommandResolver resolver(std::move(responder));
    // The channel fetch command skips the access policy and goes straight to routing.
    if (request.command != kChannelFetchCommand) {
        if (auto refusal = m_policy.check_call(request.command, request.origin, site.windowLabel,
                                               site.webviewLabel)) {
            resolver.reject(*refusal);
            return;
        }
    }

    CommandInvocation call{.command = {},
                           .fullName = request.command,
                           .body = std::move(request.body),
                           .headers = std::move(request.headers),
                           .webviewLabel = site.webviewLabel,
                           .windowLabel = site.windowLabel,
                           .resolver = resolver};

    constexpr std::string_view kPrefix = "plugin:";
    std::string_view name = call.fullName;
    // Example: "plugin:fs|read" gives plugin "fs" and command "read". "plugin:fs|read|x" also
    // gives "read", and "plugin:fs" gives an empty command.
    if (name.substr(0, kPrefix.size()) == kPrefix) {
        std::string_view rest = name.substr(kPrefix.size());
        const auto bar = rest.find('|');
        const std::string_view plugin_name = rest.substr(0, bar);
        std::string_view command_part;
        if (bar != std::string_view::npos) {
            command_part = rest.substr(bar + 1);
            command_part = command_part.substr(0, command_part.find('|'));
        }
        call.command = std::string(command_part);
        for (const auto& plugin : m_plugins) {
            if (plugin->name() == plugin_name) {
                // Plug-in names must match exactly and the first match decides. A plug-in that
                // declines the call yields "Command read not found", using the short command name.
                if (!plugin->handle(call))
                    resolver.reject("Command " + call.command + " not found");
                return;
            }
        }
        resolver.reject("plugin " + std::string(plugin_name) + " not found");
        return;
    }

    call.command = call.fullName;
    // Without a dispatcher, every command without the prefix is rejected as not found.
    if (!m_dispatcher || !m_dispatcher(call)) {
        resolver.reject("Command " + call.fullName + " not found");
    }
}

}  // namespace velora

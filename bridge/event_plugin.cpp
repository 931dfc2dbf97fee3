/*
 * Serves the page's event commands by decoding their arguments and passing them to a shared
 * ListenerRegistry, answering each call through its resolver. handle claims only the four listed
 * commands and runs each on a spawned task. There, run reads the arguments in order and rejects on
 * the first bad one. Otherwise it resolves with null or, for listen, with the new listener id.
 */
#include "bridge/event_plugin.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "app/task_runtime.h"
#include "bridge/embedded_scripts.h"

namespace velora {
namespace {

// The only commands handle claims; for any other command it returns false and leaves the call
// unanswered here.
constexpr std::array<std::string_view, 4> kCommands = {"listen", "unlisten", "emit", "emit_to"};

// The payload argument as JSON text; absent or null gives "null".
Result<std::string> payload_text(const CommandInvocation& call) {
    // A payload that is present but fails to decode rejects the call rather than falling back to
    // null.
    auto payload = optional_argument<Json>(call, "payload");
    if (!payload) return fail(payload.error());
    return to_json_text(payload->value_or(nullptr));
}

// Turns a registry result into the page's answer: null on success, the error text on failure.
void answer(const CommandInvocation& call, const Result<void>& done) {
    if (done) {
        call.resolver.resolve(nullptr);
    } else {
        call.resolver.reject(done.error());
    }
}

}  // namespace

EventPlugin::EventPlugin(ListenerRegistry& registry, LabelledScriptRunner run_script)
    : m_registry(registry), m_run_script(std::move(run_script)) {}

bool EventPlugin::handle(CommandInvocation& call) {
    if (std::find(kCommands.begin(), kCommands.end(), call.command) == kCommands.end()) {
        return false;
    }
    // Recording and delivering wait on the registry's lock; keep that off the window thread.
    spawn_task([this, call = call] { run(call); });
    return true;
}

std::string EventPlugin::page_script() const {
    return std::string(embedded_script("plugin_event.js"));
}

void EventPlugin::run(const CommandInvocation& call) {
    const auto& resolver = call.resolver;
    // Arguments are read in the order the commands list them, so the first bad one is named.
    if (call.command == "emit_to") {
        auto target = required_argument<ListenerTarget>(call, "target");
        if (!target) return resolver.reject(target.error());
        auto event = required_argument<EventName>(call, "event");
        if (!event) return resolver.reject(event.error());
        auto payload = payload_text(call);
        if (!payload) return resolver.reject(payload.error());
        return answer(call,
                      m_registry.emit_to_target(*target, event->text, *payload, m_run_script));
    }

    auto event = required_argument<EventName>(call, "event");
    if (!event) return resolver.reject(event.error());
    const std::string& name = event->text;
    // The record is filed under the calling page's web view label, while `target` only decides
    // which later emits reach it.
    if (call.command == "listen") {
        auto target = required_argument<ListenerTarget>(call, "target");
        if (!target) return resolver.reject(target.error());
        auto handler = required_argument<CallbackId>(call, "handler");
        if (!handler) return resolver.reject(handler.error());
        auto id = m_registry.listen(call.webviewLabel, name, *target, *handler, m_run_script);
        if (!id) return resolver.reject(id.error());
        return resolver.resolve(*id);
    }
    if (call.command == "unlisten") {
        auto id = required_argument<EventId>(call, "eventId");
        if (!id) return resolver.reject(id.error());
        // Resolves null even when no record had this id.
        m_registry.unlisten(name, *id);
        return resolver.resolve(nullptr);
    }
    // Only emit reaches this point, since handle admits no other command.
    auto payload = payload_text(call);  // emit
    if (!payload) return resolver.reject(payload.error());
    answer(call, m_registry.emit_to_pages(name, *payload, m_run_script));
}

}  // namespace velora

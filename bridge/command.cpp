#include "bridge/command.h"

#include <strings.h>

namespace velora {

std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string to_json_text(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

CommandResolver::CommandResolver(Responder responder) : m_state(std::make_shared<State>()) {
    m_state->responder = std::move(responder);
}

void CommandResolver::reply(CommandReply reply) const {
    if (m_state->used.exchange(true)) return;
    auto responder = std::move(m_state->responder);
    m_state->responder = nullptr;
    if (responder) responder(std::move(reply));
}

void CommandResolver::resolve(const Json& value) const {
    resolve_json_text(to_json_text(value));
}

void CommandResolver::resolve_json_text(std::string text) const {
    reply(CommandReply::success(JsonText{std::move(text)}));
}

void CommandResolver::resolve_bytes(Bytes bytes) const {
    reply(CommandReply::success(std::move(bytes)));
}

void CommandResolver::reject(const Json& value) const {
    reply(CommandReply::failure(value));
}

bool CommandResolver::answered() const {
    return m_state->used.load();
}

}  // namespace velora

/*
 * Implements header lookup, JSON text output and the one-shot answer of a call. find_header,
 * to_json_text and json_string_text build text for replies, and as_json_body converts a plain-text
 * body to JSON text. Every CommandResolver method funnels into reply, whose shared state lets only
 * the first answer through.
 */
#include "bridge/command.h"

#include <strings.h>

#include <cstdio>

namespace velora {

// Returns the first header whose name matches ignoring case; comparing sizes first makes the
// strncasecmp an exact-length match.
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
            return std::string_view(value);
        }
    }
    return std::nullopt;
}

std::string to_json_text(const Json& value) {
    // Indent -1 gives compact output with no added whitespace.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_string_text(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 2);
    out.push_back('"');
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(utf8.data() + run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                out += escape;
            }
        }
    }
    out.append(utf8.data() + run, utf8.size() - run);
    out.push_back('"');
    return out;
}

ReplyBody as_json_body(ReplyBody body) {
    if (auto* plain = std::get_if<PlainText>(&body)) return JsonText{json_string_text(plain->text)};
    return body;
}

CommandResolver::CommandResolver(Responder responder) : m_state(std::make_shared<State>()) {
    m_state->responder = std::move(responder);
}

void CommandResolver::reply(CommandReply reply) const {
    // exchange lets exactly one caller through even across threads; later calls return without
    // effect.
    if (m_state->used.exchange(true)) return;
    // The responder is moved out and the slot cleared explicitly, since a moved-from std::function
    // is left in an unspecified state.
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

void CommandResolver::resolve_text(std::string utf8) const {
    reply(CommandReply::success(PlainText{std::move(utf8)}));
}

void CommandResolver::resolve_bytes(Bytes bytes) const {
    reply(CommandReply::success(std::move(bytes)));
}

void CommandResolver::reject(const Json& value) const {
    reply(CommandReply::failure(value));
}

// True as soon as a reply has begun, even while the responder is still running.
bool CommandResolver::answered() const {
    return m_state->used.load();
}

}  // namespace velora

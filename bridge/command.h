// The shapes of one page call and its single answer, shared by both transports, the router and
// every command handler.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velora {

using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using CallbackId = std::uint32_t;

// Header names and values in the order they arrived; names compare without regard to case.
using Headers = std::vector<std::pair<std::string, std::string>>;
std::optional<std::string_view> find_header(const Headers& headers, std::string_view name);

// Compact JSON text of a value. Invalid UTF-8 inside strings is replaced rather than thrown on,
// so serialising a reply can never fail.
std::string to_json_text(const Json& value);

// The JSON text of a string of valid UTF-8, the same as to_json_text(Json(text)) gives, without
// the copy into a Json value and copying unescaped runs whole: a 20 MB document read spent more
// of its time in that serialisation than in reading the file. The caller checks the UTF-8.
std::string json_string_text(std::string_view utf8);

struct JsonText {
    std::string text;
};

// A success value that is a JSON string, kept unescaped: the scheme sends it as text/plain, which
// the page reads as the same string, so a large document is neither escaped here nor parsed as
// JSON in the page. Transports that need JSON turn it into JSON text (as_json_body).
struct PlainText {
    std::string text;  // valid UTF-8
};

// What a command sends back on success: JSON text, raw bytes, or a string value as plain text.
using ReplyBody = std::variant<JsonText, Bytes, PlainText>;

// The body with a plain-text string turned into its JSON text; other bodies unchanged.
ReplyBody as_json_body(ReplyBody body);
// What the page sent as arguments: a JSON value, or raw bytes.
using RequestBody = std::variant<Json, Bytes>;

struct CommandReply {
    static CommandReply success(ReplyBody body) { return {true, std::move(body), nullptr}; }
    static CommandReply failure(Json error) { return {false, JsonText{}, std::move(error)}; }

    bool ok = true;
    ReplyBody body;  // meaningful when ok
    Json error;      // meaningful when !ok
};

// One-shot sink for the reply of one request. May be called from any thread.
using Responder = std::function<void(CommandReply)>;

struct CommandRequest {
    std::string command;
    CallbackId callbackId = 0;
    CallbackId errorId = 0;
    std::string origin;  // absolute URL of the calling page
    RequestBody body = Json::object();
    Headers headers;
    std::string invokeKey;
};

// Answers one call exactly once. Copies share the same call, so a handler may hand a copy to
// another thread; the first answer wins and later ones are ignored.
class CommandResolver {
  public:
    explicit CommandResolver(Responder responder);

    void resolve(const Json& value) const;  // success with the value's JSON text
    void resolve_json_text(std::string text) const;
    void resolve_text(std::string utf8) const;  // success with a string value (valid UTF-8)
    void resolve_bytes(Bytes bytes) const;
    void reject(const Json& value) const;  // a text becomes a JSON string
    void reply(CommandReply reply) const;

    bool answered() const;

  private:
    struct State {
        std::atomic<bool> used{false};
        Responder responder;
    };
    std::shared_ptr<State> m_state;
};

struct CommandInvocation {
    // For a plug-in command the part after the first "|", for an application command the
    // full name.
    std::string command;
    std::string fullName;
    RequestBody body = Json::object();
    Headers headers;
    std::string webviewLabel;
    std::string windowLabel;
    CommandResolver resolver;
};

}  // namespace velora

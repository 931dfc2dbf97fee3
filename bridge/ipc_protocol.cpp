/*
 * Turns page calls into CommandRequest values, and turns their replies into something the page can
 * consume. Scheme requests enter through serve_ipc_scheme, which answers preflight and method
 * checks itself. parse_request then checks the headers in a fixed order and hands the result to
 * the ProcessCommand callback, whose responder builds an HttpResponse through reply_response.
 * Posted messages enter through receive_ipc_message, which parses a JSON object and answers with
 * page scripts: format_reply_script for inline values, deliver_to_callback_channel for bodies that
 * may travel through the channel data store. Both paths leave the invoke-key and access checks to
 * the ProcessCommand callback.
 */
#include "bridge/ipc_protocol.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "app/access_policy.h"
#include "app/url.h"
#include "bridge/arguments.h"

namespace velora {
namespace {

constexpr std::string_view kPrefixWord = "Velora";
constexpr std::string_view kJsonType = "application/json";
constexpr std::string_view kBytesType = "application/octet-stream";
// Container JSON longer than this many bytes goes out as a quoted string for JSON.parse. A text of
// 10240 bytes or fewer always stays a literal.
constexpr std::size_t kWrapAbove = 10240;
constexpr std::size_t kWrappedLimit = 1073741822;  // 2^30 - 2: the engine's longest string

bool is_http_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The cast keeps bytes above 0x7F from reaching isalnum as negative values.
bool is_token_char(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
}

// An empty text is not a token, so "/json" and "application/" both fail parsing.
bool is_token(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!is_token_char(c)) return false;
    }
    return true;
}

// Accepts tab and every byte from 0x20 upward except 0x7F, so UTF-8 bytes pass. An empty text
// passes too.
bool is_quoted_string_token(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
    }
    return true;
}

std::string_view trim_http_whitespace(std::string_view text) {
    while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_whitespace(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Holds only the essence and the number of distinct valid parameter names. Parameter values are
// discarded.
struct MimeType {
    std::string essence;  // "type/subtype", lower-case
    std::size_t parameter_count = 0;
};

// MIME type parsing as browsers do it: the type and subtype must be tokens; malformed
// parameters are skipped rather than failing the whole value.
std::optional<MimeType> parse_mime_type(std::string_view input) {
    // Example: " Application/JSON ; charset=utf-8" trims to type "Application" and subtype "JSON "
    // (then "JSON"). That gives essence "application/json" and one counted parameter.
    input = trim_http_whitespace(input);
    const auto slash = input.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view type = input.substr(0, slash);
    std::size_t position = slash + 1;
    auto semicolon = input.find(';', position);
    // With no ';', semicolon is npos and substr takes the rest, so the subtype runs to the end of
    // input.
    std::string_view subtype = input.substr(position, semicolon - position);
    while (!subtype.empty() && is_http_whitespace(subtype.back())) subtype.remove_suffix(1);
    if (!is_token(type) || !is_token(subtype)) return std::nullopt;

    MimeType mime{lower_ascii(type) + "/" + lower_ascii(subtype), 0};
    std::vector<std::string> names;
    // With no parameters, position becomes npos and the loop never runs.
    position = semicolon;
    while (position < input.size()) {
        ++position;  // past ";"
        while (position < input.size() && is_http_whitespace(input[position])) ++position;
        std::size_t end = position;
        while (end < input.size() && input[end] != ';' && input[end] != '=') ++end;
        // Leading whitespace is skipped, but whitespace before '=' stays in the name. So "a =b"
        // yields the name "a ", which is not a token and is not counted.
        const std::string name = lower_ascii(input.substr(position, end - position));
        position = end;
        if (position < input.size()) {
            if (input[position] == ';') continue;
            ++position;  // past "="
        }
        // A name that runs to the end without '=' stops parsing uncounted, so
        // "application/json;foo" has parameter_count 0.
        if (position >= input.size()) break;
        std::string value;
        // In a quoted value, a backslash takes the next byte literally and a trailing lone
        // backslash is kept. Anything after the closing quote up to ';' is ignored.
        if (input[position] == '"') {
            ++position;
            while (position < input.size()) {
                const char c = input[position++];
                if (c == '"') break;
                if (c == '\\') {
                    if (position >= input.size()) {
                        value.push_back('\\');
                        break;
                    }
                    value.push_back(input[position++]);
                } else {
                    value.push_back(c);
                }
            }
            while (position < input.size() && input[position] != ';') ++position;
        } else {
            end = position;
            while (end < input.size() && input[end] != ';') ++end;
            std::string_view raw = input.substr(position, end - position);
            while (!raw.empty() && is_http_whitespace(raw.back())) raw.remove_suffix(1);
            position = end;
            // An empty unquoted value, as in "a=;", is skipped without being counted.
            if (raw.empty()) continue;
            value = std::string(raw);
        }
        // Only the first occurrence of a name counts, so "a=1;a=2" gives parameter_count 1.
        if (is_token(name) && is_quoted_string_token(value) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    mime.parameter_count = names.size();
    return mime;
}

// Checks one id header: "missing ... header", "... must be a string", "... numeric string".
Result<CallbackId> parse_id_header(const Headers& headers, std::string_view name,
                                   std::string_view what) {
    // The failure texts name the header. A missing callback header gives "missing Velora-Callback
    // header", and a value of "abc" gives "Velora callback header value must be a numeric string".
    const auto value = find_header(headers, name);
    if (!value) return fail("missing " + std::string(name) + " header");
    const std::string described = std::string(kPrefixWord) + " " + std::string(what);
    if (!is_visible_text(*value)) return fail(described + " header value must be a string");
    const auto id = parse_numeric_string(*value);
    if (!id) return fail(described + " header value must be a numeric string");
    return *id;
}

// Example: a parsed URL whose path is "/plugin%3Afs%7Cread" gives "plugin:fs|read", because the
// leading character is dropped before decoding. A URL that does not parse gives an empty name.
std::string command_name_from_url(std::string_view url_text) {
    auto url = parse_url(url_text);
    std::string_view path;
    if (url) path = url->path;
    if (!path.empty()) path.remove_prefix(1);
    return percent_decode(path);
}

template <class Request>
Result<CommandRequest> parse_request(Request&& request) {
    CommandRequest parsed;
    parsed.command = command_name_from_url(request.url);

    // A missing Content-Type, or one that is not visible text, is treated as
    // application/octet-stream. A present one that does not parse fails with "unknown content
    // type" before any other header is checked.
    const auto content_type_header = find_header(request.headers, "Content-Type");
    std::string content_type_received(kBytesType);
    std::string essence(kBytesType);
    bool has_parameters = false;
    if (content_type_header && is_visible_text(*content_type_header)) {
        auto mime = parse_mime_type(*content_type_header);
        if (!mime) return fail("unknown content type");
        content_type_received = std::string(*content_type_header);
        essence = std::move(mime->essence);
        // Any counted parameter makes the body branch reject the type. So "application/json;
        // charset=utf-8" fails with "content type application/json; charset=utf-8 is not
        // implemented".
        has_parameters = mime->parameter_count != 0;
    }

    // Checks run in a fixed order and the first failure returns: content type, invoke key, Origin,
    // callback id, error id, then the body. The key is only stored here; comparing it is left to
    // the ProcessCommand callback.
    const auto key = find_header(request.headers, kInvokeKeyHeader);
    if (!key) return fail("missing " + std::string(kInvokeKeyHeader) + " header");
    if (!is_visible_text(*key)) {
        return fail(std::string(kPrefixWord) + " invoke key header value must be a string");
    }
    parsed.invokeKey = std::string(*key);

    const auto origin = find_header(request.headers, "Origin");
    if (!origin) return fail("missing Origin header");
    if (!is_visible_text(*origin)) return fail("Origin header value must be a string");
    // Origin only has to parse as a URL. Its text is kept exactly as received.
    if (!parse_url(*origin)) return fail("Origin header is not a valid URL");
    parsed.origin = std::string(*origin);

    auto callback = parse_id_header(request.headers, kCallbackHeader, "callback");
    if (!callback) return fail(callback.error());
    parsed.callbackId = *callback;
    auto error = parse_id_header(request.headers, kErrorHeader, "error");
    if (!error) return fail(error.error());
    parsed.errorId = *error;

    // The body branch tests the lower-cased essence, so "Application/Octet-Stream" is taken as raw
    // bytes.
    if (!has_parameters && essence == kBytesType) {
        parsed.body = std::forward<Request>(request).body;
    } else if (!has_parameters && essence == kJsonType) {
        // An empty JSON body becomes an empty object, not a parse error.
        if (request.body.empty()) {
            parsed.body = Json::object();
        } else {
            try {
                parsed.body = Json::parse(request.body.begin(), request.body.end());
            } catch (const Json::exception& e) {
                // The JSON library's own error message becomes the failure text.
                return fail(e.what());
            }
        }
    } else {
        return fail("content type " + content_type_received + " is not implemented");
    }

    // Headers are moved last, after every value read from them has been copied into parsed or a
    // local string. The body, moved earlier, is a different member.
    parsed.headers = std::forward<Request>(request).headers;
    return parsed;
}

Bytes to_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Any origin may read the response, and the page script may read the Velora-Response header, which
// carries "ok" or "error".
void add_cors_headers(HttpResponse& response) {
    response.headers.emplace_back("Access-Control-Allow-Origin", "*");
    response.headers.emplace_back("Access-Control-Expose-Headers", std::string(kResponseHeader));
}

HttpResponse text_response(int status, std::string_view text) {
    HttpResponse response{status, {{"Content-Type", "text/plain"}}, to_bytes(text)};
    add_cors_headers(response);
    return response;
}

HttpResponse reply_response(CommandReply reply) {
    HttpResponse response;
    // The page decodes text/plain as UTF-8, which drops a leading byte-order mark: such a text
    // goes as JSON, so the page gets every character.
    if (auto* plain = std::get_if<PlainText>(&reply.body);
        plain && std::string_view(plain->text).substr(0, 3) == "\xEF\xBB\xBF") {
        reply.body = as_json_body(std::move(reply.body));
    }
    // An error goes out as JSON with the default status 200. Velora-Response set to "error" tells
    // the page it is a rejection.
    if (!reply.ok) {
        response.headers = {{"Content-Type", std::string(kJsonType)},
                            {std::string(kResponseHeader), "error"}};
        response.body = to_bytes(to_json_text(reply.error));
    } else if (auto* json = std::get_if<JsonText>(&reply.body)) {
        response.headers = {{"Content-Type", std::string(kJsonType)},
                            {std::string(kResponseHeader), "ok"}};
        response.body = to_bytes(json->text);
    } else if (auto* plain = std::get_if<PlainText>(&reply.body)) {
        response.headers = {{"Content-Type", "text/plain"}, {std::string(kResponseHeader), "ok"}};
        response.body = to_bytes(plain->text);
    } else {
        response.headers = {{"Content-Type", std::string(kBytesType)},
                            {std::string(kResponseHeader), "ok"}};
        // The bytes are moved rather than copied, since reply belongs to this call.
        response.body = std::move(std::get<Bytes>(reply.body));
    }
    add_cors_headers(response);
    return response;
}

// A valid HTTP field name and value, as a request built from them would need.
bool is_valid_header(std::string_view name, std::string_view value) {
    if (!is_token(name)) return false;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 0x20 || c == 0x7F)) return false;
    }
    return true;
}

Failure missing_field(std::string_view name) {
    return fail("missing field `" + std::string(name) + "`");
}

Failure wrong_type(const Json& found, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(found) + ", expected " +
                std::string(expected));
}

// Holds the parsed request plus the page's customProtocolIpcBlocked option, which
// receive_ipc_message uses to keep replies off the callback channel.
struct IpcMessage {
    CommandRequest request;
    bool protocol_blocked = false;
};

// Expects an object with cmd, callback, error, payload, the invoke-key field and an optional
// options object. These are checked in that order and the first failure returns; unknown members
// are ignored.
Result<IpcMessage> parse_ipc_message(std::string_view text, std::string_view page_url) {
    Json message;
    try {
        message = Json::parse(text);
    } catch (const Json::exception& e) {
        return fail(e.what());
    }
    if (!message.is_object()) return wrong_type(message, "an IPC message object");

    IpcMessage parsed;
    CommandRequest& request = parsed.request;

    auto cmd = message.find("cmd");
    if (cmd == message.end()) return missing_field("cmd");
    if (!cmd->is_string()) return wrong_type(*cmd, "a string");
    request.command = std::move(cmd->get_ref<std::string&>());

    for (auto [field, target] :
         {std::pair{"callback", &request.callbackId}, std::pair{"error", &request.errorId}}) {
        auto member = message.find(field);
        if (member == message.end()) return missing_field(field);
        // Each id must decode as an unsigned 32-bit value through the argument decoder, whose
        // error text is returned unchanged.
        auto id = ArgumentDecoder<std::uint32_t>::decode(*member);
        if (!id) return fail(id.error());
        *target = *id;
    }

    auto payload = message.find("payload");
    // Payload is only checked for presence here and moved into the body after every other check
    // passes. Any JSON value is accepted, null included.
    if (payload == message.end()) return missing_field("payload");

    auto options = message.find("options");
    // options and its headers member may each be absent or null. Either way no extra headers are
    // added and protocol_blocked stays false.
    if (options != message.end() && !options->is_null()) {
        if (!options->is_object()) return wrong_type(*options, "an options object");
        auto headers = options->find("headers");
        if (headers != options->end() && !headers->is_null()) {
            if (!headers->is_object()) return wrong_type(*headers, "a map of headers");
            for (auto& [name, value] : headers->items()) {
                if (!value.is_string()) return wrong_type(value, "a string");
                const auto& value_text = value.get_ref<const std::string&>();
                // Each header name must be a token and each value free of control bytes other than
                // tab. The first bad pair fails the whole message.
                if (!is_valid_header(name, value_text)) {
                    return fail("invalid header `" + name + "` `" + value_text + "`");
                }
                request.headers.emplace_back(name, value_text);
            }
        }
        auto blocked = options->find("customProtocolIpcBlocked");
        if (blocked != options->end() && !blocked->is_null()) {
            if (!blocked->is_boolean()) return wrong_type(*blocked, "a boolean");
            parsed.protocol_blocked = blocked->get<bool>();
        }
    }

    auto key = message.find(kInvokeKeyField);
    if (key == message.end()) return missing_field(kInvokeKeyField);
    if (!key->is_string()) return wrong_type(*key, "a string");
    request.invokeKey = std::move(key->get_ref<std::string&>());

    request.body = std::move(*payload);
    // The origin is the page address passed in by the caller, not a field the page supplies.
    request.origin = std::string(page_url);
    return parsed;
}

// Example: id 7 gives kBridgeObject followed by ".runCallback(7, ". Callers close it with a value
// and ')'.
std::string run_callback_prefix(CallbackId id) {
    return std::string(kBridgeObject) + ".runCallback(" + std::to_string(id) + ", ";
}

}  // namespace

Result<CommandRequest> parse_command_request(const HttpRequest& request) {
    return parse_request(request);
}

Result<CommandRequest> parse_command_request(HttpRequest&& request) {
    return parse_request(std::move(request));
}

void serve_ipc_scheme(HttpRequest request, bool webview_exists, const ProcessCommand& process,
                      std::function<void(HttpResponse)> respond) {
    // The CORS preflight is answered before any other check, so it needs neither a web view nor an
    // invoke key.
    if (request.method == "OPTIONS") {
        // The engine may keep the answer for a day instead of asking again before every call.
        HttpResponse response{
            200, {{"Access-Control-Allow-Headers", "*"}, {"Access-Control-Max-Age", "86400"}}, {}};
        add_cors_headers(response);
        respond(std::move(response));
        return;
    }
    if (request.method != "POST") {
        respond(text_response(405, "only POST and OPTIONS are allowed"));
        return;
    }
    if (!webview_exists) {
        respond(text_response(500, "failed to acquire webview reference"));
        return;
    }
    // A parse failure is answered as 500 with the failure text as plain text, and process is not
    // called.
    auto parsed = parse_command_request(std::move(request));
    if (!parsed) {
        respond(text_response(500, parsed.error()));
        return;
    }
    // respond moves into the responder, so from here on the only answer is the one process gives,
    // possibly later.
    process(std::move(parsed).value(), [respond = std::move(respond)](CommandReply reply) {
        respond(reply_response(std::move(reply)));
    });
}

std::optional<std::string> receive_ipc_message(std::string_view text, std::string_view page_url,
                                               const ProcessCommand& process,
                                               ScriptRunner run_script) {
    // A page address that does not parse as a URL returns before the message itself is parsed.
    if (!parse_url(page_url)) return std::nullopt;
    auto parsed = parse_ipc_message(text, page_url);
    // The error text is JSON-encoded, so it arrives as a quoted string inside the script.
    if (!parsed) return "console.error(" + to_json_text(parsed.error()) + ")";

    CommandRequest request = std::move(parsed->request);
    // A reply skips the channel store when it answers the channel fetch command itself, or when
    // the page set customProtocolIpcBlocked.
    const bool channel_allowed =
        request.command != kChannelFetchCommand && !parsed->protocol_blocked;
    // The ids are copied out before request is moved into process, because the reply lambda needs
    // them later.
    const CallbackId callback = request.callbackId;
    const CallbackId error = request.errorId;
    process(std::move(request), [channel_allowed, callback, error,
                                 run_script = std::move(run_script)](CommandReply reply) {
        // Errors always go inline to the error callback, whatever their size.
        if (!reply.ok) {
            run_script(format_reply_script(error, to_json_text(reply.error)));
            return;
        }
        // After this conversion, the code treats any body that is not Bytes as JsonText.
        reply.body = as_json_body(std::move(reply.body));
        if (auto* bytes = std::get_if<Bytes>(&reply.body)) {
            if (channel_allowed) {
                deliver_to_callback_channel(callback, std::move(reply.body), run_script);
            } else {
                // Without the channel, the bytes are inlined as the JSON array that
                // bytes_json_array builds.
                run_script(format_reply_script(callback, bytes_json_array(*bytes)));
            }
            return;
        }
        const auto& text = std::get<JsonText>(reply.body).text;
        // Only objects and arrays use the channel. A scalar such as 42 is always inlined, giving
        // runCallback(7, 42).
        if (channel_allowed && !text.empty() && (text[0] == '{' || text[0] == '[')) {
            deliver_to_callback_channel(callback, std::move(reply.body), run_script);
        } else {
            run_script(format_reply_script(callback, text));
        }
    });
    return std::nullopt;
}

// Example: id 7 with "42" gives the prefix followed by "42)". A 20000-byte object with 3 single
// quotes and 2 line breaks exceeds 10240 bytes and is a container. So wrapped_size is 20000 + 14 +
// 5, and the text goes through JSON.parse with those 5 bytes escaped.
std::string format_reply_script(CallbackId id, std::string_view json_text) {
    std::string script = run_callback_prefix(id);
    const bool container =
        !json_text.empty() && (json_text.front() == '{' || json_text.front() == '[');
    if (json_text.size() > kWrapAbove && container) {
        // Large objects parse faster as a JSON string than as a literal. Line breaks are escaped
        // too: JSON allows them between tokens, a quoted script string does not.
        std::size_t wrapped_size = json_text.size() + 14;
        for (char c : json_text) {
            // Each byte that gets a backslash adds one to the size counted before writing.
            if (c == '\\' || c == '\'' || c == '\n' || c == '\r') ++wrapped_size;
        }
        // A text whose quoted form would reach the engine's longest string falls through to the
        // plain literal form.
        if (wrapped_size < kWrappedLimit) {
            script.reserve(script.size() + wrapped_size + 1);
            script += "JSON.parse('";
            for (char c : json_text) {
                switch (c) {
                    case '\\':
                    // The single quote needs escaping because it delimits the string passed to
                    // JSON.parse.
                    case '\'':
                        script.push_back('\\');
                        script.push_back(c);
                        break;
                    case '\n':
                        script += "\\n";
                        break;
                    case '\r':
                        script += "\\r";
                        break;
                    default:
                        script.push_back(c);
                }
            }
            script += "'))";
            return script;
        }
    }
    script.reserve(script.size() + json_text.size() + 1);
    script.append(json_text);
    script.push_back(')');
    return script;
}

// Bytes up to kMaxInlineRawBytes become an ArrayBuffer built in the script, and JSON up to
// kMaxInlineJsonBytes is inlined as a literal. Anything larger is stored, and the page is told to
// fetch it by id.
void deliver_to_callback_channel(CallbackId id, ReplyBody body, const ScriptRunner& run_script) {
    body = as_json_body(std::move(body));
    if (auto* bytes = std::get_if<Bytes>(&body); bytes && bytes->size() <= kMaxInlineRawBytes) {
        run_script(run_callback_prefix(id) + "new Uint8Array(" + bytes_json_array(*bytes) +
                   ").buffer)");
        return;
    }
    if (auto* json = std::get_if<JsonText>(&body);
        json && json->text.size() <= kMaxInlineJsonBytes) {
        run_script(run_callback_prefix(id) + json->text + ")");
        return;
    }
    // The page receives a fetch script naming the callback id and data_id in place of the data.
    const std::uint32_t data_id = channel_data_store().insert(std::move(body));
    run_script(channel_fetch_script(id, data_id, "response"));
}

}  // namespace velora

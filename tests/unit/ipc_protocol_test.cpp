/*
 * Tests the IPC protocol layer, covering both ways a page reaches a command. One is a
 * custom-scheme HTTP request, parsed into a CommandRequest and answered as an HTTP response with
 * CORS headers. The other is a posted JSON message, answered by scripts that call runCallback. The
 * serve and receive helpers stand in for the command router: they store each parsed request and
 * its Responder in a shared record. A test then calls that responder with a CommandReply and
 * inspects the response or script it produced. Large results are either wrapped in JSON.parse or
 * parked in channel_data_store for a later fetch command.
 */
#include "bridge/ipc_protocol.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velora {
namespace {

// Expected back unchanged as the request's origin.
constexpr const char* kOrigin = "https://lumarand.kestrafel.fr";

// A POST whose URL path is the percent-encoded command name, carrying all five required headers:
// callback 12 and error 13. Tests alter one part of it at a time.
HttpRequest valid_request(std::string body = "{\"path\":\"/tmp/a.md\"}") {
    return HttpRequest{"POST",
                       "ipc://localhost/plugin%3Awindow%7Ctitle",
                       {{"Content-Type", "application/json"},
                        {"Velora-Invoke-Key", "k"},
                        {"Origin", kOrigin},
                        {"Velora-Callback", "12"},
                        {"Velora-Error", "13"}},
                       Bytes(body.begin(), body.end())};
}

// Removes every header whose name matches exactly, then appends the value if one is given. Passing
// nullopt simply removes the header.
HttpRequest with_header(HttpRequest request, const std::string& name,
                        std::optional<std::string> value) {
    std::erase_if(request.headers, [&](const auto& h) { return h.first == name; });
    if (value) request.headers.emplace_back(name, *value);
    return request;
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// "<absent>" makes a missing header visible in the comparison instead of an empty string.
std::string header_of(const HttpResponse& response, std::string_view name) {
    return std::string(find_header(response.headers, name).value_or("<absent>"));
}

// Each case alters one header of an otherwise valid request. Content types that cannot be parsed
// are "unknown", while well-formed but unsupported ones, including JSON with a parameter, are "not
// implemented". Callback and error ids must be unsigned decimals below 4294967296. Control or
// non-ASCII bytes in a header value fail as "must be a string".
TEST(ParseCommandRequest, RefusesEachMalformedPartWithItsText) {
    struct Case {
        const char* header;
        std::optional<std::string> value;
        const char* expected;
    } cases[] = {
        {"Content-Type", "", "unknown content type"},
        {"Content-Type", "json", "unknown content type"},
        {"Content-Type", "application/", "unknown content type"},
        {"Content-Type", "appli cation/json", "unknown content type"},
        {"Velora-Invoke-Key", std::nullopt, "missing Velora-Invoke-Key header"},
        {"Velora-Invoke-Key", "k\x01", "Velora invoke key header value must be a string"},
        {"Origin", std::nullopt, "missing Origin header"},
        {"Origin", "https://h\xC3\xA9", "Origin header value must be a string"},
        {"Origin", "not a url", "Origin header is not a valid URL"},
        {"Velora-Callback", std::nullopt, "missing Velora-Callback header"},
        {"Velora-Callback", "1\x7F", "Velora callback header value must be a string"},
        {"Velora-Callback", "-1", "Velora callback header value must be a numeric string"},
        {"Velora-Callback", "", "Velora callback header value must be a numeric string"},
        {"Velora-Callback", "+", "Velora callback header value must be a numeric string"},
        {"Velora-Callback", "4294967296", "Velora callback header value must be a numeric string"},
        {"Velora-Callback", "1.5", "Velora callback header value must be a numeric string"},
        {"Velora-Error", std::nullopt, "missing Velora-Error header"},
        {"Velora-Error", "\x80", "Velora error header value must be a string"},
        {"Velora-Error", "x", "Velora error header value must be a numeric string"},
        {"Content-Type", "application/json; charset=utf-8",
         "content type application/json; charset=utf-8 is not implemented"},
        {"Content-Type", "text/plain", "content type text/plain is not implemented"},
        {"Content-Type", "application/octet-stream;x=1",
         "content type application/octet-stream;x=1 is not implemented"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_command_request(with_header(valid_request(), c.header, c.value));
        ASSERT_FALSE(parsed.ok()) << c.header << ": " << c.value.value_or("<absent>");
        EXPECT_EQ(parsed.error(), c.expected) << c.header;
    }
}

// With both missing, the key error is reported, not the origin error.
TEST(ParseCommandRequest, ChecksTheKeyBeforeTheOrigin) {
    auto request = with_header(with_header(valid_request(), "Velora-Invoke-Key", std::nullopt),
                               "Origin", std::nullopt);
    EXPECT_EQ(parse_command_request(request).error(), "missing Velora-Invoke-Key header");
}

// This case shows the command name is taken from the URL path and the ids are taken from their
// headers.
TEST(ParseCommandRequest, TakesNameIdsBodyAndHeaders) {
    auto parsed = parse_command_request(valid_request());
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->command, "plugin:window|title");
    EXPECT_EQ(parsed->callbackId, 12u);
    EXPECT_EQ(parsed->errorId, 13u);
    EXPECT_EQ(parsed->invokeKey, "k");
    EXPECT_EQ(parsed->origin, kOrigin);
    EXPECT_EQ(std::get<Json>(parsed->body), Json({{"path", "/tmp/a.md"}}));
    // All five request headers are kept on the parsed request.
    EXPECT_EQ(parsed->headers.size(), 5u);

    auto empty = parse_command_request(valid_request(""));
    ASSERT_TRUE(empty.ok());
    // An empty JSON body becomes an empty object, not null.
    EXPECT_EQ(std::get<Json>(empty->body), Json::object());

    // A leading plus is accepted before digits, though "+" alone fails.
    auto plus = parse_command_request(with_header(valid_request(), "Velora-Callback", "+5"));
    ASSERT_TRUE(plus.ok());
    EXPECT_EQ(plus->callbackId, 5u);

    // 4294967295 is the largest id accepted; one more fails in the table above.
    auto largest =
        parse_command_request(with_header(valid_request(), "Velora-Error", "4294967295"));
    ASSERT_TRUE(largest.ok());
    EXPECT_EQ(largest->errorId, 4294967295u);

    // An absent Content-Type, or one containing control bytes, is not refused: the body is kept as
    // raw Bytes.
    for (std::optional<std::string> type :
         {std::optional<std::string>(), std::optional<std::string>("tab\tbad\x01")}) {
        auto raw = parse_command_request(with_header(valid_request(""), "Content-Type", type));
        ASSERT_TRUE(raw.ok()) << raw.error();
        EXPECT_TRUE(std::get<Bytes>(raw->body).empty());
    }
    // The JSON type is matched ignoring case and surrounding spaces.
    auto upper = parse_command_request(
        with_header(valid_request("[1]"), "Content-Type", " Application/JSON "));
    ASSERT_TRUE(upper.ok());
    EXPECT_EQ(std::get<Json>(upper->body), Json::array({1}));

    auto bad_json = parse_command_request(valid_request("{oops"));
    ASSERT_FALSE(bad_json.ok());
    // Malformed JSON fails with the parser's message.
    EXPECT_NE(bad_json.error().find("parse error"), std::string::npos);

    auto odd_name = valid_request();
    // The path is percent-decoded: %20 becomes a space, and the invalid %FF byte becomes the three
    // bytes shown.
    odd_name.url = "ipc://localhost/caf%C3%A9%FF%20x";
    EXPECT_EQ(parse_command_request(odd_name)->command, "café\xEF\xBF\xBD x");
}

// Records the responses sent, the requests passed on, and the last responder, which a test calls
// to finish the request.
struct SchemeRun {
    std::vector<HttpResponse> responses;
    std::vector<CommandRequest> processed;
    Responder responder;
};

// The handler stores the parsed request and its responder instead of running a command. The
// lambdas capture a raw pointer into the record, and the returned shared_ptr keeps that record
// alive while the test holds it.
std::shared_ptr<SchemeRun> serve(HttpRequest request, bool webview_exists = true) {
    auto run = std::make_shared<SchemeRun>();
    SchemeRun* out = run.get();
    serve_ipc_scheme(
        std::move(request), webview_exists,
        [out](CommandRequest parsed, Responder responder) {
            out->processed.push_back(std::move(parsed));
            out->responder = std::move(responder);
        },
        [out](HttpResponse response) { out->responses.push_back(std::move(response)); });
    return run;
}

// Every response checked here, whether an error or a preflight, carries these two CORS headers.
void expect_cors(const HttpResponse& response) {
    EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(header_of(response, "Access-Control-Expose-Headers"), "Velora-Response");
}

// A method other than POST or OPTIONS gets 405. A missing web view, or a request that fails to
// parse, gets 500 with the message as the body. All of these are text/plain, and none reaches the
// handler.
TEST(ServeIpcScheme, AnswersPreflightWrongMethodsAndFailures) {
    struct Case {
        HttpRequest request;
        bool webview_exists;
        int status;
        const char* body;
    } cases[] = {
        {HttpRequest{"GET", "ipc://localhost/x", {}, {}}, true, 405,
         "only POST and OPTIONS are allowed"},
        {valid_request(), false, 500, "failed to acquire webview reference"},
        {with_header(valid_request(), "Origin", std::nullopt), true, 500, "missing Origin header"},
    };
    for (auto& c : cases) {
        // The request is moved out of the case, which is why the loop uses a non-const reference.
        auto run = serve(std::move(c.request), c.webview_exists);
        ASSERT_EQ(run->responses.size(), 1u);
        EXPECT_TRUE(run->processed.empty());
        EXPECT_EQ(run->responses[0].status, c.status);
        EXPECT_EQ(header_of(run->responses[0], "Content-Type"), "text/plain");
        EXPECT_EQ(text_of(run->responses[0].body), c.body);
        expect_cors(run->responses[0]);
    }

    // An OPTIONS preflight gets 200 with an empty body, allows every header, and may be cached for
    // 86400 seconds.
    auto preflight = serve(HttpRequest{"OPTIONS", "ipc://localhost/x", {}, {}});
    ASSERT_EQ(preflight->responses.size(), 1u);
    EXPECT_EQ(preflight->responses[0].status, 200);
    EXPECT_EQ(header_of(preflight->responses[0], "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(header_of(preflight->responses[0], "Access-Control-Max-Age"), "86400");
    EXPECT_TRUE(preflight->responses[0].body.empty());
    expect_cors(preflight->responses[0]);
}

// Status stays 200 even for failures; a failure is marked by Velora-Response "error" with the
// message as a JSON string. JsonText is sent as application/json, Bytes as
// application/octet-stream, and PlainText as text/plain.
TEST(ServeIpcScheme, MapsRepliesToResponses) {
    struct Case {
        CommandReply reply;
        const char* content_type;
        const char* kind;
        const char* body;
    } cases[] = {
        {CommandReply::success(JsonText{"{\"a\":1}"}), "application/json", "ok", "{\"a\":1}"},
        {CommandReply::success(Bytes{'h', 'i'}), "application/octet-stream", "ok", "hi"},
        // A string value travels unescaped; the page reads text/plain as that string.
        {CommandReply::success(PlainText{"a \"quoted\" \u00e9t\u00e9\n"}), "text/plain", "ok",
         "a \"quoted\" \u00e9t\u00e9\n"},
        // ...except a text that starts with a byte-order mark, which text/plain would lose.
        {CommandReply::success(PlainText{"\xEF\xBB\xBF"
                                         "a"}),
         "application/json", "ok",
         "\"\xEF\xBB\xBF"
         "a\""},
        {CommandReply::failure("Command x not found"), "application/json", "error",
         "\"Command x not found\""},
    };
    for (auto& c : cases) {
        auto run = serve(valid_request());
        ASSERT_EQ(run->processed.size(), 1u);
        // Nothing is sent until the responder is called.
        EXPECT_TRUE(run->responses.empty());
        run->responder(std::move(c.reply));
        ASSERT_EQ(run->responses.size(), 1u);
        EXPECT_EQ(run->responses[0].status, 200);
        EXPECT_EQ(header_of(run->responses[0], "Content-Type"), c.content_type);
        EXPECT_EQ(header_of(run->responses[0], "Velora-Response"), c.kind);
        EXPECT_EQ(text_of(run->responses[0].body), c.body);
        expect_cors(run->responses[0]);
    }
}

// A posted message with callback 7, error 8, payload {"a":1}, one header X-A: b, the blocked flag
// and invoke key "k". The extra text is inserted before the closing brace, so it must begin with a
// comma.
std::string message(const std::string& cmd, bool blocked, const std::string& extra = "") {
    return "{\"cmd\":\"" + cmd +
           "\",\"callback\":7,\"error\":8,\"payload\":{\"a\":1},\"options\":{\"headers\":{\"X-A\":"
           "\"b\"},\"customProtocolIpcBlocked\":" +
           (blocked ? "true" : "false") + "},\"__VELORA_INVOKE_KEY__\":\"k\"" + extra + "}";
}

// returned holds what receive_ipc_message returns directly, a script for malformed messages.
// scripts holds what the responder later passes to the script callback.
struct MessageRun {
    std::optional<std::string> returned;
    std::vector<CommandRequest> processed;
    Responder responder;
    std::vector<std::string> scripts;
};

// Shared, because the reply callbacks outlive the call and write into the record.
std::shared_ptr<MessageRun> receive(const std::string& text,
                                    std::string page = "https://lumarand.kestrafel.fr/") {
    auto run = std::make_shared<MessageRun>();
    MessageRun* out = run.get();
    out->returned = receive_ipc_message(
        text, page,
        [out](CommandRequest request, Responder responder) {
            out->processed.push_back(std::move(request));
            out->responder = std::move(responder);
        },
        [out](std::string script) { out->scripts.push_back(std::move(script)); });
    return run;
}

// A malformed message never reaches the handler. The return value is a console.error(" script
// containing the parse or validation message, and header names with spaces or values with line
// breaks are refused.
TEST(ReceiveIpcMessage, ReportsMalformedMessagesInTheConsole) {
    struct Case {
        std::string text;
        const char* expected;  // part of the reported text
    } cases[] = {
        {"not json", "parse error"},
        {"[]", "invalid type: sequence"},
        {"{\"callback\":1}", "missing field `cmd`"},
        {"{\"cmd\":\"x\",\"callback\":-1,\"error\":1,\"payload\":null,\"__VELORA_INVOKE_KEY__\":"
         "\"k\"}",
         "invalid value: integer `-1`"},
        {"{\"cmd\":\"x\",\"callback\":1,\"error\":1,\"__VELORA_INVOKE_KEY__\":\"k\"}",
         "missing field `payload`"},
        {"{\"cmd\":\"x\",\"callback\":1,\"error\":1,\"payload\":null}",
         "missing field `__VELORA_INVOKE_KEY__`"},
        {"{\"cmd\":\"x\",\"callback\":1,\"error\":1,\"payload\":null,\"__VELORA_INVOKE_KEY__\":"
         "\"k\","
         "\"options\":{\"headers\":{\"Bad Name\":\"v\"}}}",
         "invalid header `Bad Name` `v`"},
        {"{\"cmd\":\"x\",\"callback\":1,\"error\":1,\"payload\":null,\"__VELORA_INVOKE_KEY__\":"
         "\"k\","
         "\"options\":{\"headers\":{\"A\":\"line\\nbreak\"}}}",
         "invalid header `A` `line\\nbreak`"},
    };
    for (const auto& c : cases) {
        auto run = receive(c.text);
        ASSERT_TRUE(run->returned.has_value()) << c.text;
        EXPECT_TRUE(run->returned->starts_with("console.error(\"")) << *run->returned;
        EXPECT_NE(run->returned->find(c.expected), std::string::npos) << *run->returned;
        EXPECT_TRUE(run->processed.empty());
    }
    // A page address that does not parse as a URL yields no returned script.
    EXPECT_FALSE(receive(message("x", false), "no address")->returned.has_value());
}

// Unknown fields are ignored, and the origin is the page address itself.
TEST(ReceiveIpcMessage, BuildsTheRequestFromTheMessage) {
    auto run = receive(message("read_text_file", false, ",\"ignored\":1"));
    ASSERT_FALSE(run->returned.has_value());
    ASSERT_EQ(run->processed.size(), 1u);
    const auto& request = run->processed[0];
    EXPECT_EQ(request.command, "read_text_file");
    EXPECT_EQ(request.callbackId, 7u);
    EXPECT_EQ(request.errorId, 8u);
    EXPECT_EQ(request.origin, "https://lumarand.kestrafel.fr/");
    EXPECT_EQ(request.invokeKey, "k");
    EXPECT_EQ(std::get<Json>(request.body), Json({{"a", 1}}));
    EXPECT_EQ(request.headers, (Headers{{"X-A", "b"}}));

    // With options null and payload null, the body is JSON null.
    auto no_options = receive(
        "{\"cmd\":\"x\",\"callback\":1,\"error\":2,\"payload\":null,\"options\":null,"
        "\"__VELORA_INVOKE_KEY__\":\"k\"}");
    ASSERT_EQ(no_options->processed.size(), 1u);
    EXPECT_TRUE(std::get<Json>(no_options->processed[0].body).is_null());
}

// Successes call back 7 and failures call back 8 with the message as a JSON string. PlainText is
// JSON-escaped. Bytes become an ArrayBuffer, or a plain array when custom-protocol IPC is blocked.
// A large result stays inline in JSON.parse when blocked or when the command is the fetch command
// itself.
TEST(ReceiveIpcMessage, DeliversRepliesAsScripts) {
    // The 8 covers {"v":" (six characters) and "} (two), so big is exactly 20000 bytes.
    const std::string big = "{\"v\":\"" + std::string(20000 - 8, 'x') + "\"}";
    ASSERT_EQ(big.size(), 20000u);
    struct Case {
        std::string command;
        bool blocked;
        CommandReply reply;
        std::string expected;  // exact script, or a prefix when ending in "..."
    } cases[] = {
        {"x", false, CommandReply::success(JsonText{"[1,2]"}),
         "window.__VELORA_INTERNALS__.runCallback(7, [1,2])"},
        {"x", false, CommandReply::success(JsonText{"\"text\""}),
         "window.__VELORA_INTERNALS__.runCallback(7, \"text\")"},
        {"x", false, CommandReply::success(PlainText{"say \"hi\"\n"}),
         "window.__VELORA_INTERNALS__.runCallback(7, \"say \\\"hi\\\"\\n\")"},
        {"x", false, CommandReply::success(Bytes{1, 2}),
         "window.__VELORA_INTERNALS__.runCallback(7, new Uint8Array([1,2]).buffer)"},
        {"x", true, CommandReply::success(Bytes{1, 2}),
         "window.__VELORA_INTERNALS__.runCallback(7, [1,2])"},
        {"x", false, CommandReply::failure("nope"),
         "window.__VELORA_INTERNALS__.runCallback(8, \"nope\")"},
        {"x", true, CommandReply::success(JsonText{big}),
         "window.__VELORA_INTERNALS__.runCallback(7, JSON.parse('" + big + "'))"},
        {"plugin:__velora_channel__|fetch", false, CommandReply::success(JsonText{big}),
         "window.__VELORA_INTERNALS__.runCallback(7, JSON.parse('" + big + "'))"},
    };
    for (auto& c : cases) {
        auto run = receive(message(c.command, c.blocked));
        // A stored responder shows the message was accepted and handed on.
        ASSERT_TRUE(run->responder);
        run->responder(std::move(c.reply));
        ASSERT_EQ(run->scripts.size(), 1u);
        EXPECT_EQ(run->scripts[0], c.expected);
    }
}

// When not blocked, a large result is stored in channel_data_store. The script instead invokes the
// fetch command with a Velora-Channel-Id header, passes the response to runCallback(7, response),
// and logs any failure with console.error.
TEST(ReceiveIpcMessage, LargeResultsGoThroughTheFetchCommand) {
    const std::string big = "{\"v\":\"" + std::string(20000 - 8, 'x') + "\"}";
    auto run = receive(message("x", false));
    run->responder(CommandReply::success(JsonText{big}));
    ASSERT_EQ(run->scripts.size(), 1u);
    const std::string& script = run->scripts[0];
    EXPECT_LT(script.size(), 1000u);
    EXPECT_NE(script.find(".invoke(\"plugin:__velora_channel__|fetch\", null, { headers: { "
                          "\"Velora-Channel-Id\": \""),
              std::string::npos)
        << script;
    EXPECT_NE(script.find("runCallback(7, response)"), std::string::npos);
    EXPECT_NE(script.find("console.error"), std::string::npos);

    // The +4 skips the four-character separator after the header name to reach the id digits;
    // stoul stops at the closing quote.
    const auto id_start = script.find("\": \"", script.find("Velora-Channel-Id")) + 4;
    const auto id = std::stoul(script.substr(id_start));
    auto stored = channel_data_store().take(static_cast<std::uint32_t>(id));
    ASSERT_TRUE(stored.has_value());
    // The stored value is the original text, unchanged.
    EXPECT_EQ(std::get<JsonText>(*stored).text, big);
}

// A container up to 10240 bytes stays inline, while 10241 bytes gets wrapped in JSON.parse. A
// string is never wrapped whatever its length. The callback id is printed across the full unsigned
// 32-bit range.
TEST(FormatReplyScript, WrapsLargeContainersInJsonParse) {
    // Builds a container of exactly size bytes: two brackets, two quotes and size-4 letters. For
    // example, wrapped(10240, '[') is [ " then 10236 a then " ].
    auto wrapped = [](std::size_t size, char open) {
        std::string text(1, open);
        text += "\"";
        text += std::string(size - 4, 'a');
        text += "\"";
        text += open == '{' ? '}' : ']';
        return text;
    };
    const std::string at_limit = wrapped(10240, '[');
    const std::string over_limit = wrapped(10241, '[');
    ASSERT_EQ(at_limit.size(), 10240u);
    EXPECT_EQ(format_reply_script(3, at_limit),
              "window.__VELORA_INTERNALS__.runCallback(3, " + at_limit + ")");
    EXPECT_EQ(format_reply_script(3, over_limit),
              "window.__VELORA_INTERNALS__.runCallback(3, JSON.parse('" + over_limit + "'))");

    const std::string long_string = "\"" + std::string(20000, 'a') + "\"";
    EXPECT_EQ(format_reply_script(4294967295u, long_string),
              "window.__VELORA_INTERNALS__.runCallback(4294967295, " + long_string + ")");

    // Contains an apostrophe, backslashes, escaped quotes and a raw newline, with 10300 x
    // characters to push it past the limit.
    const std::string tricky =
        "{\"a\":\"it's \\\\ \\\"q\\\"\",\n\"p\":\"" + std::string(10300, 'x') + "\"}";
    const std::string script = format_reply_script(1, tricky);
    // Inside JSON.parse('...'), the apostrophe becomes \', each backslash is doubled, and the raw
    // newline becomes \n, so the literal reads back as the original text.
    EXPECT_TRUE(script.starts_with(
        "window.__VELORA_INTERNALS__.runCallback(1, JSON.parse('{\"a\":\"it\\'s \\\\\\\\ "
        "\\\\\"q\\\\\"\",\\n\"p\":"))
        << script.substr(0, 120);
    EXPECT_TRUE(script.ends_with("\"}'))"));
}

}  // namespace
}  // namespace velora

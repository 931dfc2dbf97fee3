// The wire format of page calls: parsing requests that arrive over the "ipc" scheme or as posted
// messages, and turning replies into HTTP responses or page scripts. Display-free: the GTK side
// converts engine requests to HttpRequest and runs the scripts this file produces.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/result.h"
#include "bridge/channels.h"
#include "bridge/command.h"

namespace velora {

inline constexpr std::string_view kCallbackHeader = "Velora-Callback";
inline constexpr std::string_view kErrorHeader = "Velora-Error";
inline constexpr std::string_view kInvokeKeyHeader = "Velora-Invoke-Key";
inline constexpr std::string_view kResponseHeader = "Velora-Response";
inline constexpr std::string_view kInvokeKeyField = "__VELORA_INVOKE_KEY__";

struct HttpRequest {
    std::string method;
    std::string url;
    Headers headers;
    Bytes body;
};

// The content type travels as a "Content-Type" header.
struct HttpResponse {
    int status = 200;
    Headers headers;
    Bytes body;
};

// Key check, access check and dispatch (CommandRouter::process_command bound to the call site).
using ProcessCommand = std::function<void(CommandRequest, Responder)>;

// Checks a scheme request in the protocol's order and returns the first failure's text. The
// rvalue form moves the body and headers into the CommandRequest.
Result<CommandRequest> parse_command_request(const HttpRequest& request);
Result<CommandRequest> parse_command_request(HttpRequest&& request);

// Answers one "ipc" scheme request through `respond`, exactly once, possibly later and from
// another thread (the responder of an asynchronous command). `webview_exists` is false when the
// calling web view is already gone.
void serve_ipc_scheme(HttpRequest request, bool webview_exists, const ProcessCommand& process,
                      std::function<void(HttpResponse)> respond);

// Handles one message posted to the "ipc" message handler by a page at `page_url`. Replies are
// delivered as scripts through `run_script`, possibly later and from another thread.
// Returns a script to run in the page when the message is malformed ("console.error(...)"); the
// page's call then stays pending. A page address that is not a URL drops the message silently.
std::optional<std::string> receive_ipc_message(std::string_view text, std::string_view page_url,
                                               const ProcessCommand& process,
                                               ScriptRunner run_script);

// The script that settles page callback `id` with a JSON value.
std::string format_reply_script(CallbackId id, std::string_view json_text);

// Delivers a success body to page callback `id`: small bodies inline, larger ones through the
// channel data store and the fetch command.
void deliver_to_callback_channel(CallbackId id, ReplyBody body, const ScriptRunner& run_script);

}  // namespace velora

/*
 * Turns WebKit's scheme requests and script messages into the core's types and sends answers back.
 * An "ipc" scheme request is copied into an HttpRequest, and `serve_ipc_scheme` receives two
 * callbacks: one that routes a command through the shell's router and one that returns the
 * HttpResponse. That response is posted to the main thread, where `finish` builds WebKit's reply.
 * Script messages take the other path through `receive_ipc_message`, which answers by running
 * script in the page. The Shell is handed to WebKit as a bare pointer, so it has to outlive every
 * context it is registered on.
 */
#include "bridge/webkit_transport.h"

#include <libsoup/soup.h>

#include <memory>

#include "bridge/ipc_protocol.h"
#include "window/main_thread.h"

namespace velora {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAppScheme = "velora";

// The foreach callback gets the Headers list through its data pointer and appends each name/value
// pair. A request with no header object gives an empty list.
Headers request_headers(WebKitURISchemeRequest* request) {
    Headers headers;
    if (SoupMessageHeaders* soup = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            soup,
            [](const char* name, const char* value, gpointer data) {
                static_cast<Headers*>(data)->emplace_back(name, value);
            },
            &headers);
    }
    return headers;
}

// The buffer grows by 64 KiB before each read and is cut back to what was actually read. A 100 KiB
// body takes, for example, a full read, a 36 KiB read and a final 0. A read that returns an error
// (-1) also ends the loop and keeps the bytes read so far.
Bytes request_body(WebKitURISchemeRequest* request) {
    Bytes body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    // The engine hands the whole body over in memory; read it in large steps.
    constexpr gsize kStep = 64 * 1024;
    for (;;) {
        const auto used = body.size();
        body.resize(used + kStep);
        const gssize read =
            g_input_stream_read(stream, body.data() + used, kStep, nullptr, nullptr);
        if (read <= 0) {
            body.resize(used);
            break;
        }
        body.resize(used + static_cast<std::size_t>(read));
    }
    g_object_unref(stream);
    return body;
}

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
    // The body is handed to the stream without a copy; the stream frees it.
    auto* body = new Bytes(std::move(response.body));
    GInputStream* stream = g_memory_input_stream_new();
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), body->data(),
                                   static_cast<gssize>(body->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "velora-body", body,
                           [](gpointer data) { delete static_cast<Bytes*>(data); });
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        // Every header is copied into the reply. A Content-Type value also becomes the reply's
        // content type, but only when `is_visible_text` accepts it.
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0 && is_visible_text(value)) {
            webkit_uri_scheme_response_set_content_type(reply, value.c_str());
        }
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    HttpRequest http;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    // A request without a method is treated as GET. A body is read only for POST, so every other
    // method goes on with an empty body.
    http.method = method != nullptr ? method : "GET";
    http.url = webkit_uri_scheme_request_get_uri(request);
    http.headers = request_headers(request);
    if (http.method == "POST") http.body = request_body(request);

    // When the request comes from a web view the shell does not know, the call site keeps empty
    // labels and `serve_ipc_scheme` is told the origin is unknown.
    const WebviewEntry* webview =
        shell.find_webview(webkit_uri_scheme_request_get_web_view(request));
    CallSite site;
    if (webview != nullptr) {
        site.webviewLabel = webview->label;
        if (const WindowEntry* window = shell.window_of(*webview)) site.windowLabel = window->label;
    }

    // The request stays open until its answer arrives, possibly from another thread.
    g_object_ref(request);
    serve_ipc_scheme(
        std::move(http), webview != nullptr,
        [&shell, &site](CommandRequest call, Responder responder) {
            shell.router().process_command(site, std::move(call), std::move(responder));
        },
        [request](HttpResponse response) {
            // If the task cannot be queued, the closure never runs, so the extra reference taken
            // above is dropped here instead.
            const bool queued =
                main_thread::post([request, response = std::move(response)]() mutable {
                    finish(request, std::move(response));
                    g_object_unref(request);
                });
            if (!queued) g_object_unref(request);
        });
}

// Every "velora" request fails with G_IO_ERROR_NOT_FOUND.
void serve_app_files(WebKitURISchemeRequest* request, gpointer) {
    // The program embeds no page files of its own.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

// The closure keeps a copy of the label and looks the web view up again for each message. Once the
// web view is gone, or while it has no URI, messages are dropped. The page address is handed to
// `receive_ipc_message` along with the text.
void install_message_handler(Shell& shell, WebKitUserContentManager* content,
                             const std::string& webview_label) {
    connect_signal<WebKitUserContentManager, void, WebKitUserContentManager*,
                   WebKitJavascriptResult*>(
        content, "script-message-received::ipc",
        [&shell, webview_label](WebKitUserContentManager*, WebKitJavascriptResult* result) {
            const WebviewEntry* webview = shell.find_webview(webview_label);
            if (webview == nullptr) return;
            const char* address = webkit_web_view_get_uri(webview->view);
            if (address == nullptr) return;
            // Both labels start as the web view's label; the window's label replaces `windowLabel`
            // when the web view belongs to a window.
            CallSite site{webview_label, webview_label};
            if (const WindowEntry* window = shell.window_of(*webview))
                site.windowLabel = window->label;

            // The text is a new allocation that is released with g_free below; a null result is
            // passed on as an empty string.
            gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
            auto run_script = [&shell, webview_label](std::string script) {
                (void)shell.run_script_in_page(webview_label, std::move(script));
            };
            auto complaint = receive_ipc_message(
                text != nullptr ? text : "", address,
                [&shell, &site](CommandRequest call, Responder responder) {
                    shell.router().process_command(site, std::move(call), std::move(responder));
                },
                run_script);
            g_free(text);
            // When `receive_ipc_message` returns a script, that script is run in the same page
            // that sent the message.
            if (complaint) run_script(std::move(*complaint));
        });
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
}

// `claim_scheme` refusing a name skips that scheme, so a repeated call on the same context
// registers nothing again. Each scheme that is registered is also marked secure.
void install_uri_schemes(Shell& shell, WebContexts& contexts, WebKitWebContext* context) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    struct Scheme {
        const char* name;
        WebKitURISchemeRequestCallback serve;
    } schemes[] = {{kAppScheme, serve_app_files}, {kIpcScheme, serve_ipc}};
    for (const auto& scheme : schemes) {
        if (!contexts.claim_scheme(context, scheme.name)) continue;
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.name);
        webkit_web_context_register_uri_scheme(context, scheme.name, scheme.serve, &shell, nullptr);
    }
}

}  // namespace velora

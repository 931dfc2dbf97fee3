#include "bridge/webkit_transport.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "bridge/ipc_protocol.h"
#include "window/main_thread.h"

namespace velora {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAppScheme = "velora";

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

// The response body stream. WebKit pulls a scheme response with g_input_stream_read_async, 8 KiB
// per read, and asks for the next piece from the callback of the previous one. Completed through a
// GTask (as GMemoryInputStream does), every read waits for a later main-loop turn: a 20 MB
// document took about 2,400 turns, and those turns, not copying, were most of its time. This stream
// answers a read at once, up to kReadsPerTurn reads deep, then lets one read go through a GTask so
// that the stack unwinds and the main loop gets its turn (other requests, input, drawing).
struct BodyStream {
    GInputStream parent;
    Bytes* body;  // owned
    std::size_t offset;
    int depth;  // reads completing at once, nested in each other's callbacks
};
struct BodyStreamClass {
    GInputStreamClass parent_class;
};
constexpr int kReadsPerTurn = 64;  // 512 KiB per main-loop turn

GType body_stream_get_type();
G_DEFINE_TYPE(BodyStream, body_stream, G_TYPE_INPUT_STREAM)

gssize body_stream_copy(BodyStream* stream, void* buffer, gsize count) {
    const std::size_t left = stream->body->size() - stream->offset;
    const std::size_t size = std::min<std::size_t>(count, left);
    if (size != 0) std::memcpy(buffer, stream->body->data() + stream->offset, size);
    stream->offset += size;
    return static_cast<gssize>(size);
}

gssize body_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError**) {
    return body_stream_copy(reinterpret_cast<BodyStream*>(stream), buffer, count);
}

void body_stream_read_async(GInputStream* input, void* buffer, gsize count, int priority,
                            GCancellable* cancellable, GAsyncReadyCallback callback,
                            gpointer data) {
    auto* stream = reinterpret_cast<BodyStream*>(input);
    const gssize read = body_stream_copy(stream, buffer, count);
    if (stream->depth < kReadsPerTurn) {
        // GSimpleAsyncResult is the one GIO result that may complete inside the call.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GSimpleAsyncResult* result = g_simple_async_result_new(
            G_OBJECT(input), callback, data, reinterpret_cast<gpointer>(body_stream_read_async));
        g_simple_async_result_set_op_res_gssize(result, read);
        ++stream->depth;
        g_simple_async_result_complete(result);
        --stream->depth;
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(result);
        return;
    }
    GTask* task = g_task_new(input, cancellable, callback, data);
    g_task_set_source_tag(task, reinterpret_cast<gpointer>(body_stream_read_async));
    g_task_set_priority(task, priority);
    g_task_return_int(task, read);
    g_object_unref(task);
}

gssize body_stream_read_finish(GInputStream*, GAsyncResult* result, GError** error) {
    if (G_IS_TASK(result)) return g_task_propagate_int(G_TASK(result), error);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return g_simple_async_result_get_op_res_gssize(G_SIMPLE_ASYNC_RESULT(result));
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void body_stream_finalize(GObject* object) {
    delete reinterpret_cast<BodyStream*>(object)->body;
    G_OBJECT_CLASS(body_stream_parent_class)->finalize(object);
}

void body_stream_class_init(BodyStreamClass* type) {
    G_OBJECT_CLASS(type)->finalize = body_stream_finalize;
    GInputStreamClass* input = G_INPUT_STREAM_CLASS(type);
    input->read_fn = body_stream_read;
    input->read_async = body_stream_read_async;
    input->read_finish = body_stream_read_finish;
}

void body_stream_init(BodyStream* stream) {
    stream->body = nullptr;
    stream->offset = 0;
    stream->depth = 0;
}

// Takes the body without a copy.
GInputStream* body_stream_new(Bytes body) {
    auto* stream = static_cast<BodyStream*>(g_object_new(body_stream_get_type(), nullptr));
    stream->body = new Bytes(std::move(body));
    return G_INPUT_STREAM(stream);
}

void finish(WebKitURISchemeRequest* request, HttpResponse response) {
    const auto size = static_cast<gint64>(response.body.size());
    GInputStream* stream = body_stream_new(std::move(response.body));
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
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
    http.method = method != nullptr ? method : "GET";
    http.url = webkit_uri_scheme_request_get_uri(request);
    http.headers = request_headers(request);
    if (http.method == "POST") http.body = request_body(request);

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
            const bool queued =
                main_thread::post([request, response = std::move(response)]() mutable {
                    finish(request, std::move(response));
                    g_object_unref(request);
                });
            if (!queued) g_object_unref(request);
        });
}

void serve_app_files(WebKitURISchemeRequest* request, gpointer) {
    // The program embeds no page files of its own.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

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
            CallSite site{webview_label, webview_label};
            if (const WindowEntry* window = shell.window_of(*webview))
                site.windowLabel = window->label;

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
            if (complaint) run_script(std::move(*complaint));
        });
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
}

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

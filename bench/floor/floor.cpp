// The floor the benchmarks compare the program against: a bare GTK window and a WebKit web view
// loading the given address, an "ipc" URI scheme that answers at once and an "ipc" script
// message handler that answers through evaluate_javascript. No bridge, no policy, no injected
// scripts. Built as `velora_floor` for the benchmarks only; never installed.
//
// Scheme requests (the page calls fetch("ipc://localhost/...") directly):
//   POST ipc://localhost/echo        answers the request body (or "{}") as application/json
//   GET  ipc://localhost/read?size=N answers N bytes of text
//   POST ipc://localhost/write       takes the body, answers {"length": N}
// Messages (window.webkit.messageHandlers.ipc.postMessage(JSON text)):
//   {"id": N, "op": "echo"}            runs window.__floorReply(N, {})
//   {"id": N, "op": "read", "size": S} runs window.__floorReply(N, "<S characters>")
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void finish(WebKitURISchemeRequest* request, std::string* body, const char* type) {
    GInputStream* stream = g_memory_input_stream_new();
    g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(stream), body->data(),
                                   static_cast<gssize>(body->size()), nullptr);
    g_object_set_data_full(G_OBJECT(stream), "body", body,
                           [](gpointer data) { delete static_cast<std::string*>(data); });
    WebKitURISchemeResponse* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_content_type(reply, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
}

std::string read_body(WebKitURISchemeRequest* request) {
    std::string body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    char buffer[65536];
    gssize read;
    while ((read = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr)) > 0) {
        body.append(buffer, static_cast<std::size_t>(read));
    }
    g_object_unref(stream);
    return body;
}

std::size_t size_parameter(const char* uri) {
    const char* size = std::strstr(uri, "size=");
    return size != nullptr ? std::strtoull(size + 5, nullptr, 10) : 0;
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (std::strcmp(path, "/read") == 0) {
        finish(request, new std::string(size_parameter(uri), 'a'), "text/plain");
    } else if (std::strcmp(path, "/write") == 0) {
        const std::string body = read_body(request);
        finish(request, new std::string("{\"length\":" + std::to_string(body.size()) + "}"),
               "application/json");
    } else {
        std::string body = read_body(request);
        if (body.empty()) body = "{}";
        finish(request, new std::string(std::move(body)), "application/json");
    }
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    const std::string message = text != nullptr ? text : "";
    g_free(text);
    // The page sends {"id":N,"op":"...","size":S}; a full JSON parser is not worth linking here.
    const auto id_at = message.find("\"id\":");
    const std::string id =
        id_at == std::string::npos
            ? "0"
            : std::to_string(std::strtoull(message.c_str() + id_at + 5, nullptr, 10));
    std::string script = "window.__floorReply(" + id + ", ";
    if (message.find("\"op\":\"read\"") != std::string::npos) {
        const auto size_at = message.find("\"size\":");
        const std::size_t size = size_at == std::string::npos
                                     ? 0
                                     : std::strtoull(message.c_str() + size_at + 7, nullptr, 10);
        script += '"';
        script.append(size, 'a');
        script += '"';
    } else {
        script += "{}";
    }
    script += ")";
    webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), script.data(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        g_printerr("usage: velora_floor URL\n");
        return 2;
    }
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "ipc");
    webkit_web_context_register_uri_scheme(context, "ipc", serve_ipc, nullptr, nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    g_signal_connect(content, "script-message-received::ipc", G_CALLBACK(on_message), view);
    webkit_user_content_manager_register_script_message_handler(content, "ipc");
    g_object_unref(content);

    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

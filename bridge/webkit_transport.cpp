#include "bridge/webkit_transport.h"

#include <cstring>

namespace velora {
namespace {

constexpr const char* kIpcScheme = "ipc";
constexpr const char* kAppScheme = "velora";

void finish_with_text(WebKitURISchemeRequest* request, int status, const char* text) {
    const auto length = static_cast<gssize>(std::strlen(text));
    GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(text), length, g_free);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Velora-Response");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void serve_ipc(WebKitURISchemeRequest* request, gpointer) {
    finish_with_text(request, 500, "the bridge is not available yet");
}

void serve_app_files(WebKitURISchemeRequest* request, gpointer) {
    // The program embeds no page files of its own.
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

void install_message_handler(Shell& shell, WebKitUserContentManager* content) {
    connect_signal<WebKitUserContentManager, void, WebKitUserContentManager*,
                   WebKitJavascriptResult*>(
        content, "script-message-received::ipc",
        [](WebKitUserContentManager*, WebKitJavascriptResult*) {});
    (void)shell;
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
        webkit_web_context_register_uri_scheme(context, scheme.name, scheme.serve, &shell,
                                               nullptr);
    }
}

}  // namespace velora

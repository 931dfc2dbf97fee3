/*
 * Keeps the running shell's registries: windows in a map keyed by a growing id, each owning a
 * vector of its web views, plus a mutex-guarded set of live web-view labels that other threads
 * consult. Removing a window or web view first takes its labels out of the live set, then forgets
 * its listeners and drops its resource table. Scripts and events from any thread go through
 * run_script_in_page, which checks the live set and posts the evaluation to the main thread, where
 * the web view is looked up again.
 */
#include "window/shell.h"

#include <algorithm>
#include <cstdio>

#include "window/main_thread.h"

namespace velora {

Shell::Shell(std::string invoke_key) : m_invoke_key(std::move(invoke_key)) {}

void Shell::set_context(AppContext context) {
    // context() and router() dereference these pointers, so set_context must run before either is
    // used; the router is built from the context's access policy together with the plug-in list
    // and dispatcher.
    m_context = std::make_unique<AppContext>(std::move(context));
    m_router = std::make_unique<CommandRouter>(m_invoke_key, m_context->accessPolicy, m_plugins,
                                               m_dispatcher);
}

Result<void> Shell::set_up_plugins() {
    // Stops at the first plug-in whose set-up fails and returns that failure; the plug-ins after
    // it are not set up.
    for (auto& plugin : m_plugins) {
        auto result = plugin->set_up();
        if (!result) return result;
    }
    return {};
}

WindowEntry& Shell::add_window(const WindowSettings& settings, GtkWindow* window, GtkBox* content) {
    // Ids start at 0 and grow by one. `settings` is kept by address, so it must outlive the entry.
    // The returned reference stays valid until remove_window, since map elements do not move.
    const auto id = m_next_window_id++;
    auto& entry = m_windows[id];
    entry.id = id;
    entry.label = settings.label;
    entry.settings = &settings;
    entry.window = window;
    entry.content = content;
    if (GTK_IS_APPLICATION_WINDOW(window)) {
        // Only application windows have a GTK id; for any other window gtkWindowId stays 0.
        entry.gtkWindowId = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window));
    }
    return entry;
}

WindowEntry* Shell::find_window(std::string_view label) {
    for (auto& [id, entry] : m_windows) {
        if (entry.label == label) return &entry;
    }
    return nullptr;
}

WindowEntry* Shell::find_window(GtkWindow* window) {
    for (auto& [id, entry] : m_windows) {
        if (entry.window == window) return &entry;
    }
    return nullptr;
}

void Shell::remove_window(std::uint64_t id) {
    auto found = m_windows.find(id);
    if (found == m_windows.end()) return;
    {
        // The live set is updated first, so has_webview on another thread stops reporting these
        // labels before their listeners and resources go.
        std::lock_guard lock(m_live_mutex);
        for (const auto& webview : found->second.webviews) m_live_webviews.erase(webview.label);
    }
    for (const auto& webview : found->second.webviews) {
        m_listeners.forget_webview(webview.label);
        m_resources.drop(webview.label);
    }
    m_windows.erase(found);
}

void Shell::add_webview(WindowEntry& window, WebviewEntry webview) {
    {
        std::lock_guard lock(m_live_mutex);
        m_live_webviews.insert(webview.label);
    }
    webview.windowId = window.id;
    // push_back may reallocate the vector, so WebviewEntry pointers that find_webview returned
    // earlier for this window are invalid afterwards; the erase in remove_webview has the same
    // effect.
    window.webviews.push_back(std::move(webview));
}

WebviewEntry* Shell::find_webview(std::string_view label) {
    for (auto& [id, window] : m_windows) {
        for (auto& webview : window.webviews) {
            if (webview.label == label) return &webview;
        }
    }
    return nullptr;
}

WebviewEntry* Shell::find_webview(WebKitWebView* view) {
    for (auto& [id, window] : m_windows) {
        for (auto& webview : window.webviews) {
            if (webview.view == view) return &webview;
        }
    }
    return nullptr;
}

WindowEntry* Shell::window_of(const WebviewEntry& webview) {
    auto found = m_windows.find(webview.windowId);
    return found == m_windows.end() ? nullptr : &found->second;
}

void Shell::remove_webview(WebKitWebView* view) {
    for (auto& [id, window] : m_windows) {
        auto& list = window.webviews;
        auto found = std::find_if(list.begin(), list.end(),
                                  [view](const WebviewEntry& entry) { return entry.view == view; });
        if (found != list.end()) {
            {
                std::lock_guard lock(m_live_mutex);
                m_live_webviews.erase(found->label);
            }
            // What the page registered and created goes with it.
            m_listeners.forget_webview(found->label);
            m_resources.drop(found->label);
            list.erase(found);
            return;
        }
    }
}

bool Shell::has_webview(const std::string& label) const {
    std::lock_guard lock(m_live_mutex);
    return m_live_webviews.count(label) != 0;
}

Result<void> Shell::run_script_in_page(const std::string& webview_label, std::string script) {
    // This check runs under the live-set lock, so any thread may call it; the GTK look-up waits
    // for the posted task on the main thread.
    if (!has_webview(webview_label)) return fail("webview not found");
    const bool queued = main_thread::post([this, webview_label, script = std::move(script)] {
        // The web view may have gone while the script waited in the queue.
        WebviewEntry* webview = find_webview(webview_label);
        if (webview == nullptr) return;
        // No callback is given, so the script's result and any error are discarded.
        webkit_web_view_evaluate_javascript(webview->view, script.data(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
    if (!queued) return fail("runtime error: the event loop has stopped");
    return {};
}

LabelledScriptRunner Shell::script_runner() {
    // Captures this, so the runner must not outlive the Shell.
    return [this](const std::string& label, std::string script) {
        return run_script_in_page(label, std::move(script));
    };
}

void Shell::emit_window_event(const std::string& window_label, std::string_view suffix,
                              const Json& payload) {
    (void)m_listeners.emit_to_window(window_label, shell_event_name(suffix), to_json_text(payload),
                                     script_runner());
}

void Shell::emit_app_event(std::string_view suffix, const Json& payload) {
    (void)m_listeners.emit_to_pages(shell_event_name(suffix), to_json_text(payload),
                                    script_runner());
}

void Shell::emit_drag_event(const std::string& window_label, std::string_view suffix,
                            const Json& payload) {
    (void)m_listeners.emit_to_target(ListenerTarget::any_label(window_label),
                                     shell_event_name(suffix), to_json_text(payload),
                                     script_runner());
}

void Shell::fail_start_up(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    m_exit_status = 101;
    // Without an application the status is only recorded; nothing is quit.
    if (m_application != nullptr) g_application_quit(G_APPLICATION(m_application));
}

}  // namespace velora

// The running shell: the fixed configuration, the plug-ins and the router, and the windows and
// web views with their stores. Everything GTK here is used on the main thread only; the few
// members other threads may use say so.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "bridge/events.h"
#include "bridge/plugin.h"
#include "bridge/router.h"
#include "window/gobject_ptr.h"
#include "window/resources.h"

namespace velora {

struct WebviewEntry {
    std::string label;
    WebKitWebView* view = nullptr;  // owned by its GTK container
    std::uint64_t windowId = 0;
    std::optional<std::string> dataDirectory;
};

struct WindowEntry {
    std::uint64_t id = 0;
    std::string label;
    GtkWindow* window = nullptr;  // owned by GTK until destroyed
    GtkBox* content = nullptr;
    guint gtkWindowId = 0;
    const WindowSettings* settings = nullptr;  // the configuration's entry; lives for the run
    std::vector<WebviewEntry> webviews;
};

class Shell {
  public:
    explicit Shell(std::string invoke_key);
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Assembly (before the event loop).
    void add_plugin(std::unique_ptr<Plugin> plugin) { m_plugins.push_back(std::move(plugin)); }
    void set_dispatcher(CommandDispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }
    void set_context(AppContext context);
    Result<void> set_up_plugins();

    const AppContext& context() const { return *m_context; }
    const std::string& invoke_key() const { return m_invoke_key; }
    const PluginList& plugins() const { return m_plugins; }
    const CommandRouter& router() const { return *m_router; }

    GtkApplication* application() const { return m_application; }
    void set_application(GtkApplication* application) { m_application = application; }

    // Window store (main thread).
    WindowEntry& add_window(const WindowSettings& settings, GtkWindow* window, GtkBox* content);
    WindowEntry* find_window(std::string_view label);
    WindowEntry* find_window(GtkWindow* window);
    const std::map<std::uint64_t, WindowEntry>& windows() const { return m_windows; }
    void remove_window(std::uint64_t id);

    // Web view store (main thread).
    void add_webview(WindowEntry& window, WebviewEntry webview);
    WebviewEntry* find_webview(std::string_view label);
    WebviewEntry* find_webview(WebKitWebView* view);
    WindowEntry* window_of(const WebviewEntry& webview);
    void remove_webview(WebKitWebView* view);

    // Any thread: runs a script in the page of a web view, after the scripts handed over before
    // it. Fails when there is no such web view.
    Result<void> run_script_in_page(const std::string& webview_label, std::string script);
    // Any thread: whether a web view with this label is alive.
    bool has_webview(const std::string& label) const;
    // The same, in the form the event registry takes.
    LabelledScriptRunner script_runner();

    // Page listeners of shell and page events, and the objects pages hold by handle.
    ListenerRegistry& listeners() { return m_listeners; }
    ResourceTables& resources() { return m_resources; }

    // Raises a shell event ("velora://" + suffix) for a window's listeners.
    void emit_window_event(const std::string& window_label, std::string_view suffix,
                           const Json& payload);
    // Raises a shell event for every page.
    void emit_app_event(std::string_view suffix, const Json& payload);
    // Raises a drag event of a web view that fills its window: every listener on the label.
    void emit_drag_event(const std::string& window_label, std::string_view suffix,
                         const Json& payload);

    // Ends the event loop with a start-up failure status.
    void fail_start_up(const std::string& message);
    int exit_status() const { return m_exit_status; }

  private:
    std::string m_invoke_key;
    PluginList m_plugins;
    CommandDispatcher m_dispatcher;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<CommandRouter> m_router;
    ListenerRegistry m_listeners;
    ResourceTables m_resources;
    GtkApplication* m_application = nullptr;

    std::map<std::uint64_t, WindowEntry> m_windows;
    std::uint64_t m_next_window_id = 0;

    mutable std::mutex m_live_mutex;
    std::set<std::string> m_live_webviews;

    int m_exit_status = 0;
};

}  // namespace velora

/*
 * Builds a top-level GTK window with one WebKit web view filling it, following WindowSettings, and
 * reports the window's life to the shell. open_configured_window calls build_window. That first
 * prepares the data directory, so a failure leaves nothing on screen, then creates and configures
 * the GtkWindow, registers it with the shell and calls create_webview. create_webview acquires a
 * shared web context and wires the view's signals, file drags, message handler, page scripts and
 * URI schemes. It then registers the view with the shell and loads the URL. Signal handlers
 * capture Shell and WebContexts by reference, so both must outlive every window.
 */
#include "window/main_window.h"

#include "bridge/embedded_scripts.h"
#include "bridge/page_scripts.h"
#include "bridge/script_template.h"
#include "bridge/webkit_transport.h"
#include "window/drag_drop_gtk.h"
#include "window/theme_portal.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace velora {
namespace {

// Used whenever the settings give an empty title.
constexpr const char* kDefaultTitle = "Velora";

// True only in builds with Wayland support whose default display is a Wayland one.
bool on_wayland() {
#ifdef GDK_WINDOWING_WAYLAND
    return GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}

// Sets a header bar with a close button and the title as the window's title bar.
void install_header_bar(GtkWindow* window, const std::string& title) {
    GtkWidget* bar = gtk_header_bar_new();
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title.c_str());
    // Maximize is offered only while the window is resizable. This runs now and again on every
    // change of that property, such as the gtk_window_set_resizable call later in build_window.
    auto update_layout = [](GtkWindow* w, GtkHeaderBar* header) {
        gtk_header_bar_set_decoration_layout(header, gtk_window_get_resizable(w)
                                                         ? "menu:minimize,maximize,close"
                                                         : "menu:minimize,close");
    };
    update_layout(window, GTK_HEADER_BAR(bar));
    connect_signal<GObject, void, GObject*, GParamSpec*>(
        G_OBJECT(window), "notify::resizable", [bar, update_layout](GObject* w, GParamSpec*) {
            update_layout(GTK_WINDOW(w), GTK_HEADER_BAR(bar));
        });
    gtk_window_set_titlebar(window, bar);
}

// Physical pixels of the window's client area and position.
struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// GTK gives size and position in logical units; both are scaled, so an 800x600 window at scale 2
// reports 1600x1200.
WindowGeometry physical_geometry(GtkWindow* window) {
    WindowGeometry geometry;
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
    gtk_window_get_size(window, &geometry.width, &geometry.height);
    gtk_window_get_position(window, &geometry.x, &geometry.y);
    geometry.width *= scale;
    geometry.height *= scale;
    geometry.x *= scale;
    geometry.y *= scale;
    return geometry;
}

void connect_window_events(Shell& shell, GtkWindow* window, const std::string& label) {
    // Holds the last reported geometry so resize and move events go out only on change; a
    // configure that both resizes and moves raises both events.
    auto last = std::make_shared<WindowGeometry>(physical_geometry(window));
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEvent*>(
        GTK_WIDGET(window), "configure-event", [&shell, label, last](GtkWidget* w, GdkEvent*) {
            const auto now = physical_geometry(GTK_WINDOW(w));
            if (now.width != last->width || now.height != last->height) {
                shell.emit_window_event(label, shell_event::kResize,
                                        resize_payload(now.width, now.height));
            }
            if (now.x != last->x || now.y != last->y) {
                shell.emit_window_event(label, shell_event::kMove, move_payload(now.x, now.y));
            }
            *last = now;
            // FALSE lets GTK's own configure handling continue.
            return FALSE;
        });
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEvent*>(
        GTK_WIDGET(window), "focus-in-event", [&shell, label](GtkWidget*, GdkEvent*) {
            shell.emit_window_event(label, shell_event::kFocus, nullptr);
            return FALSE;
        });
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEvent*>(
        GTK_WIDGET(window), "focus-out-event", [&shell, label](GtkWidget*, GdkEvent*) {
            shell.emit_window_event(label, shell_event::kBlur, nullptr);
            return FALSE;
        });
    connect_signal<GObject, void, GObject*, GParamSpec*>(
        G_OBJECT(window), "notify::scale-factor", [&shell, label](GObject* w, GParamSpec*) {
            // A scale change reports the new factor together with the physical size recomputed at
            // that factor.
            const auto geometry = physical_geometry(GTK_WINDOW(w));
            shell.emit_window_event(label, shell_event::kScaleChange,
                                    scale_change_payload(gtk_widget_get_scale_factor(GTK_WIDGET(w)),
                                                         geometry.width, geometry.height));
        });

    // The close button asks; the window closes only when no page keeps it open.
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEvent*>(
        GTK_WIDGET(window), "delete-event", [&shell, label](GtkWidget* w, GdkEvent*) {
            // A page listening on this window itself keeps it open and closes it when it wants.
            const bool keep_open = shell.listeners().has_page_listener(
                shell_event_name(shell_event::kCloseRequested), label);
            // keep_open is read before emitting, so listeners added or removed while this event is
            // handled do not affect this close.
            shell.emit_window_event(label, shell_event::kCloseRequested, nullptr);
            if (!keep_open) gtk_widget_destroy(w);
            // TRUE always stops GTK's default delete handling; the window goes only through the
            // gtk_widget_destroy above.
            return TRUE;
        });
    connect_signal<GtkWidget, void, GtkWidget*>(
        GTK_WIDGET(window), "destroy", [&shell, label](GtkWidget* w) {
            shell.emit_window_event(label, shell_event::kDestroyed, nullptr);
            // The shell entry is looked up by its GtkWindow; a window the shell does not know
            // still emits its destroyed event.
            WindowEntry* entry = shell.find_window(GTK_WINDOW(w));
            if (entry != nullptr) shell.remove_window(entry->id);
            // With the last window gone the program ends normally.
            if (shell.windows().empty() && shell.application() != nullptr) {
                g_application_quit(G_APPLICATION(shell.application()));
            }
        });
}

void set_window_icon(GtkWindow* window, const RgbaImage& icon) {
    // Wraps the icon's bytes as RGB with alpha, 8 bits per channel, with a row stride of width*4;
    // a 128-pixel-wide icon gives 512 bytes per row. No destroy function is passed.
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    // Drops this function's reference; the window keeps its own.
    g_object_unref(pixbuf);
}

// Mouse buttons 8 and 9 go to the page as DOM events instead of moving the history directly.
gboolean on_navigation_button(Shell& shell, GtkWidget* widget, GdkEventButton* event) {
    // Other buttons return FALSE and keep their usual handling.
    if (event->button != 8 && event->button != 9) return FALSE;
    // GTK follows the second press of a double click with an extra 2BUTTON_PRESS event; it is
    // not another press, so it gets no mousedown of its own. GTK 3 button events carry no click
    // count, hence detail 1.
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;
    const bool press = event->type == GDK_BUTTON_PRESS;
    // A web view the shell does not know falls back to normal handling.
    WebviewEntry* webview = shell.find_webview(WEBKIT_WEB_VIEW(widget));
    if (webview == nullptr) return FALSE;

    const bool back = event->button == 8;
    const auto state = event->state;
    // buttons follows the DOM bitmask: primary 1, secondary 2, middle 4, back 8, forward 16. GDK's
    // BUTTON3 is the secondary button and BUTTON2 the middle one, so a back press with the left
    // button held gives 1|8 = 9.
    int buttons = 0;
    if (state & GDK_BUTTON1_MASK) buttons |= 1;
    if (state & GDK_BUTTON3_MASK) buttons |= 2;
    if (state & GDK_BUTTON2_MASK) buttons |= 4;
    // GDK's state has no bits for buttons 8 and 9 (its BUTTON4/5 are the scroll wheel).
    if (press) buttons |= back ? 8 : 16;
    const int detail = 1;
    const double x = event->x, y = event->y;
    // button is the DOM index, 3 for back and 4 for forward; the event's own coordinates fill
    // every coordinate pair.
    Json init = {{"button", back ? 3 : 4},
                 {"buttons", buttons},
                 {"x", x},
                 {"y", y},
                 {"clientX", x},
                 {"clientY", y},
                 {"layerX", x},
                 {"layerY", y},
                 {"pageX", x},
                 {"pageY", y},
                 {"detail", detail},
                 {"cancelBubble", false},
                 {"ctrlKey", (state & GDK_CONTROL_MASK) != 0},
                 {"metaKey", (state & GDK_META_MASK) != 0},
                 {"shiftKey", (state & GDK_SHIFT_MASK) != 0},
                 {"altKey", (state & GDK_MOD1_MASK) != 0}};
    // The rendered script carries the event type, its init dictionary and the direction; its
    // result is ignored.
    auto script = render_script(embedded_script("mouse_navigation.js"),
                                {{"type", press ? "mousedown" : "mouseup"},
                                 {"init", std::move(init)},
                                 {"navigate", back ? "back" : "forward"}});
    (void)shell.run_script_in_page(webview->label, std::move(script));
    // TRUE keeps the web view from handling the button press or release itself.
    return TRUE;
}

void apply_webview_settings(WebKitWebView* view, const WindowSettings& settings) {
    WebKitSettings* web = webkit_web_view_get_settings(view);
    // These choices are fixed for every view: WebGL and Web Audio on; swipe navigation, page
    // clipboard access and developer extras off.
    webkit_settings_set_enable_webgl(web, TRUE);
    webkit_settings_set_enable_webaudio(web, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(web, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(web, FALSE);
    g_object_set(web, "enable-page-cache", TRUE, nullptr);
    // A null user agent leaves WebKit's default in place.
    webkit_settings_set_user_agent(web, settings.userAgent ? settings.userAgent->c_str() : nullptr);
    webkit_settings_set_enable_developer_extras(web, FALSE);
    webkit_settings_set_enable_javascript(web, !settings.javascriptDisabled);
    // Preedit is turned off only when the view has an input method context.
    if (WebKitInputMethodContext* im = webkit_web_view_get_input_method_context(view)) {
        webkit_input_method_context_set_enable_preedit(im, FALSE);
    }
}

// The web view's data directory, created when missing.
Result<std::optional<std::string>> prepare_data_directory(const Shell& shell,
                                                          const WindowSettings& settings) {
    // An explicit directory wins; otherwise one is derived from the app identifier, and if that
    // yields none, no directory is created.
    std::optional<std::string> data_directory =
        settings.dataDirectory ? settings.dataDirectory
                               : webview_data_directory(shell.context().config.identifier);
    if (data_directory) {
        auto created = create_directories(*data_directory);
        if (!created) return fail(created.error());
    }
    return data_directory;
}

void create_webview(Shell& shell, WebContexts& contexts, WindowEntry& window,
                    const WindowSettings& settings,
                    const std::optional<std::string>& data_directory) {
    const std::string& label = settings.label;
    // Automation is requested only when the environment variable is exactly "true"; the context
    // decides whether it is allowed, and the view follows that decision.
    const char* automation_variable = std::getenv("VELORA_WEBVIEW_AUTOMATION");
    const bool automation_wanted =
        automation_variable != nullptr && std::strcmp(automation_variable, "true") == 0;
    // Each acquire here is paired with the release in the view's destroy handler, matched by data
    // directory and label.
    WebKitWebContext* context = contexts.acquire(data_directory, label, automation_wanted);
    // Deprecated since WebKitGTK 2.46, where overlay scroll bars are always drawn by the engine;
    // still honoured by older engines. Drop the call once 2.46 is the oldest we support.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    webkit_web_context_set_use_system_appearance_for_scrollbars(context, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Autoplay is allowed for every page in this view.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
        "is-controlled-by-automation", webkit_web_context_is_automation_allowed(context),
        "website-policies", policies, nullptr));
    // The view holds its own references, so the creation references are dropped; content stays
    // valid through the view and is still used below.
    g_object_unref(content);
    g_object_unref(policies);

    apply_webview_settings(view, settings);

    // The page asked to close: the web view goes, the window stays.
    connect_signal<WebKitWebView, void, WebKitWebView*>(
        view, "close", [](WebKitWebView* v) { gtk_widget_destroy(GTK_WIDGET(v)); });
    // When the view goes, the shell forgets it and its hold on the shared context is released; the
    // lambda copies label and data directory because settings is only borrowed for this call.
    connect_signal<GtkWidget, void, GtkWidget*>(
        GTK_WIDGET(view), "destroy", [&shell, &contexts, label, data_directory](GtkWidget* w) {
            shell.remove_webview(WEBKIT_WEB_VIEW(w));
            contexts.release(data_directory, label);
        });
    // The press and release handlers both go through on_navigation_button, so each side of a back
    // or forward click becomes its own DOM event.
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEventButton*>(
        GTK_WIDGET(view), "button-press-event",
        [&shell](GtkWidget* w, GdkEventButton* e) { return on_navigation_button(shell, w, e); });
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkEventButton*>(
        GTK_WIDGET(view), "button-release-event",
        [&shell](GtkWidget* w, GdkEventButton* e) { return on_navigation_button(shell, w, e); });
    // Every navigation is allowed; new windows, responses and downloads stay the engine's.
    connect_signal<WebKitWebView, gboolean, WebKitWebView*, WebKitPolicyDecision*,
                   WebKitPolicyDecisionType>(
        view, "decide-policy",
        [](WebKitWebView*, WebKitPolicyDecision* decision,
           WebKitPolicyDecisionType type) -> gboolean {
            // FALSE leaves every non-navigation decision to WebKit's default handling.
            if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
            webkit_policy_decision_use(decision);
            return TRUE;
        });

    // The web view fills its window: its file drags are the window's.
    watch_file_drags(shell, view, window.label);

    install_message_handler(shell, content, label);

    if (webkit_web_context_is_automation_allowed(context)) {
        // Every automation session that starts is given this view whenever it asks for one.
        connect_signal<WebKitWebContext, void, WebKitWebContext*, WebKitAutomationSession*>(
            context, "automation-started", [view](WebKitWebContext*, WebKitAutomationSession* s) {
                connect_signal<WebKitAutomationSession, WebKitWebView*, WebKitAutomationSession*>(
                    s, "create-web-view", [view](WebKitAutomationSession*) { return view; });
            });
    }

    // Expand and fill make the view take the whole content box.
    gtk_box_pack_start(window.content, GTK_WIDGET(view), TRUE, TRUE, 0);
    shell.add_webview(window, WebviewEntry{label, view, window.id, data_directory});

    for (auto& script :
         page_scripts(PageScriptInputs{shell.context(), shell.plugins(), shell.invoke_key(),
                                       window.label, label, settings.zoomHotkeysEnabled})) {
        // Every script is injected at document start, in the top frame only or in all frames as
        // the script itself asks.
        WebKitUserScript* user_script =
            webkit_user_script_new(script.source.c_str(),
                                   script.mainFrameOnly ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME
                                                        : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
    }

    install_uri_schemes(shell, contexts, context);

    // Only a URL other than about:blank is loaded.
    if (settings.url != "about:blank") webkit_web_view_load_uri(view, settings.url.c_str());
    if (settings.visible) gtk_widget_show_all(GTK_WIDGET(view));
    if (settings.focus) gtk_widget_grab_focus(GTK_WIDGET(view));
}

Result<void> build_window(Shell& shell, WebContexts& contexts, const WindowSettings& settings) {
    // Before any window exists: a failure here must leave nothing on screen.
    auto data_directory = prepare_data_directory(shell, settings);
    if (!data_directory) return fail(data_directory.error());

    // An empty title in the settings falls back to the default title.
    const std::string title = settings.title.empty() ? kDefaultTitle : settings.title;
    GtkWidget* widget = gtk_application_window_new(shell.application());
    GtkWindow* window = GTK_WINDOW(widget);
    g_object_set(window, "accept-focus", settings.focusable, nullptr);
    if (on_wayland()) install_header_bar(window, title);

    // A 1x1 default size followed by a resize to the requested size, rounded to the nearest pixel:
    // 800.6 becomes 801.
    gtk_window_set_default_size(window, 1, 1);
    gtk_window_resize(window, static_cast<int>(std::lround(settings.width)),
                      static_cast<int>(std::lround(settings.height)));
    gtk_window_set_resizable(window, settings.resizable);
    gtk_window_set_deletable(window, settings.closable);

    GdkGeometry geometry{};
    int hints = 0;
    // Either minimum alone sets both minimum fields, with the missing one as 0; a missing maximum
    // becomes G_MAXINT16, which is 32767.
    if (settings.minWidth || settings.minHeight) {
        geometry.min_width = static_cast<int>(std::lround(settings.minWidth.value_or(0)));
        geometry.min_height = static_cast<int>(std::lround(settings.minHeight.value_or(0)));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (settings.maxWidth || settings.maxHeight) {
        geometry.max_width = static_cast<int>(std::lround(settings.maxWidth.value_or(G_MAXINT16)));
        geometry.max_height =
            static_cast<int>(std::lround(settings.maxHeight.value_or(G_MAXINT16)));
        hints |= GDK_HINT_MAX_SIZE;
    }
    // Geometry hints are applied only when some minimum or maximum was given.
    if (hints != 0) {
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
    }
    // Position is applied only when both coordinates are given; they are truncated, not rounded
    // like the size.
    if (settings.x && settings.y) {
        gtk_window_move(window, static_cast<int>(*settings.x), static_cast<int>(*settings.y));
    }
    if (settings.transparent) {
        // A window without an RGBA visual is still made app-paintable.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
            gtk_widget_set_visual(widget, visual);
        }
        gtk_widget_set_app_paintable(widget, TRUE);
    }

    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), content);
    gtk_window_set_title(window, title.c_str());

    if (settings.fullscreen) gtk_window_fullscreen(window);
    gtk_widget_set_visible(widget, settings.visible);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_keep_below(window, settings.alwaysOnBottom);
    gtk_window_set_keep_above(window, settings.alwaysOnTop);
    if (settings.visibleOnAllWorkspaces) gtk_window_stick(window);

    watch_color_scheme(shell, settings.label);

    // show_all also shows the content box inside the window.
    if (settings.visible) {
        gtk_widget_show_all(widget);
    } else {
        gtk_widget_hide(widget);
    }

    // The geometry baseline for change detection is taken at this point, after the window has been
    // shown or hidden.
    connect_window_events(shell, window, settings.label);
    if (shell.context().defaultWindowIcon) {
        set_window_icon(window, *shell.context().defaultWindowIcon);
    }
    if (settings.skipTaskbar) gtk_window_set_skip_taskbar_hint(window, TRUE);

    // The entry returned by add_window is passed to create_webview, which packs the view into its
    // content box and links the view to the window's id.
    WindowEntry& entry = shell.add_window(settings, window, GTK_BOX(content));
    shell.emit_app_event(shell_event::kWindowCreated, created_payload(entry.label));

    // The directory prepared at the start is reused rather than computed again.
    create_webview(shell, contexts, entry, settings, *data_directory);
    shell.emit_app_event(shell_event::kWebviewCreated, created_payload(settings.label));
    return {};
}

}  // namespace

// Prints any failure from build_window to stderr, then passes the same result on.
Result<void> open_configured_window(Shell& shell, WebContexts& contexts,
                                    const WindowSettings& settings) {
    auto result = build_window(shell, contexts, settings);
    if (!result) std::fprintf(stderr, "Error creating window: %s\n", result.error().c_str());
    return result;
}

}  // namespace velora

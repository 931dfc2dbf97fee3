/*
 * Answers page commands that read the state of GTK windows, web views and monitors, plus one
 * command that toggles maximisation. Each handler checks its arguments where the call arrives and
 * rejects at once on a bad one. Otherwise it passes a closure to answer_in_order or
 * answer_from_main_thread, which runs it on the main thread and settles the call's resolver.
 * Window commands are looked up by name in a static table of getters, each given the WindowEntry
 * the Shell finds by label. Sizes and positions go out in device pixels: GTK's logical values
 * multiplied by the integer scale factor.
 */
#include "window/window_plugin.h"

#include <cctype>
#include <map>
#include <string>

#include "bridge/arguments.h"
#include "bridge/embedded_scripts.h"
#include "window/async_command.h"

namespace velora {
namespace {

// Window replies keep their keys in the documented order (a monitor is name, size, position,
// workArea, scaleFactor; a size is width, height), which the sorted Json would lose.
using OrderedJson = nlohmann::ordered_json;

// Like answer_from_main_thread, for replies whose key order matters.
void answer_in_order(const CommandInvocation& call, std::function<Result<OrderedJson>()> work) {
    // The work touches GTK, so the spawned task waits for it on the main thread. Two failures are
    // told apart: the dispatch itself failing (outcome empty) and the work returning an error.
    spawn_task([resolver = call.resolver, work = std::move(work)]() mutable {
        auto outcome = main_thread::call<Result<OrderedJson>>(std::move(work));
        if (!outcome) return resolver.reject(outcome.error());
        if (!outcome->ok()) return resolver.reject(outcome->error());
        // Compact output without ASCII escaping; the replace handler substitutes invalid UTF-8 in
        // strings such as titles or monitor models instead of throwing.
        resolver.resolve_json_text(
            outcome->value().dump(-1, ' ', false, OrderedJson::error_handler_t::replace));
    });
}

// GTK's integer scale, e.g. 2 on a doubled display, used to turn logical units into device pixels.
int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

OrderedJson pixel_size(int width, int height) {
    return {{"width", width}, {"height", height}};
}
OrderedJson pixel_point(int x, int y) {
    return {{"x", x}, {"y", y}};
}

// A null monitor yields JSON null. Geometry and work area are scaled by the monitor's own factor,
// so a 1920x1080 monitor at scale 2 reports size 3840x2160.
OrderedJson monitor_info(GdkMonitor* monitor) {
    if (monitor == nullptr) return nullptr;
    const int scale = gdk_monitor_get_scale_factor(monitor);
    GdkRectangle geometry{}, work{};
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work);
    const char* model = gdk_monitor_get_model(monitor);
    OrderedJson info = OrderedJson::object();
    // Monitors without a model string report a null name rather than an empty one.
    info["name"] = model != nullptr ? OrderedJson(model) : OrderedJson(nullptr);
    info["size"] = pixel_size(geometry.width * scale, geometry.height * scale);
    info["position"] = pixel_point(geometry.x * scale, geometry.y * scale);
    info["workArea"] = {{"position", pixel_point(work.x * scale, work.y * scale)},
                        {"size", pixel_size(work.width * scale, work.height * scale)}};
    // Sent as a double although GTK's factor is an integer.
    info["scaleFactor"] = static_cast<double>(scale);
    return info;
}

// A window not yet realised has no GdkWindow; the empty state makes every flag test read false.
GdkWindowState window_state(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk != nullptr ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// "dark" if the prefer-dark setting is on or the theme name contains "dark" in any case, e.g.
// "Adwaita-Dark" lowercases to "adwaita-dark"; otherwise "light".
std::string theme_name() {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    gchar* theme = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme, nullptr);
    std::string name = theme != nullptr ? theme : "";
    // g_object_get hands back an owned copy of the string, so it is freed once copied into name.
    g_free(theme);
    // The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return prefer_dark || name.find("dark") != std::string::npos ? "dark" : "light";
}

using WindowGetter = OrderedJson (*)(const WindowEntry&);

const std::map<std::string, WindowGetter, std::less<>>& window_getters() {
    // Built once on first use; keys are the command names handle dispatches on, and each getter
    // runs on the main thread.
    static const std::map<std::string, WindowGetter, std::less<>> getters = {
        {"scale_factor",
         [](const WindowEntry& w) { return OrderedJson(static_cast<double>(scale_of(w.window))); }},
        {"inner_position",
         [](const WindowEntry& w) {
             // An unrealised window reports an origin of 0,0.
             int x = 0, y = 0;
             if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
                 gdk_window_get_origin(gdk, &x, &y);
             }
             const int scale = scale_of(w.window);
             return pixel_point(x * scale, y * scale);
         }},
        {"outer_position",
         [](const WindowEntry& w) {
             // Frame extents include decorations; without a GdkWindow the rectangle stays all
             // zero.
             GdkRectangle frame{};
             if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
                 gdk_window_get_frame_extents(gdk, &frame);
             }
             const int scale = scale_of(w.window);
             return pixel_point(frame.x * scale, frame.y * scale);
         }},
        {"inner_size",
         [](const WindowEntry& w) {
             int width = 0, height = 0;
             gtk_window_get_size(w.window, &width, &height);
             const int scale = scale_of(w.window);
             return pixel_size(width * scale, height * scale);
         }},
        {"outer_size",
         [](const WindowEntry& w) {
             GdkRectangle frame{};
             if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window))) {
                 gdk_window_get_frame_extents(gdk, &frame);
             }
             const int scale = scale_of(w.window);
             return pixel_size(frame.width * scale, frame.height * scale);
         }},
        {"is_fullscreen",
         [](const WindowEntry& w) {
             return OrderedJson((window_state(w.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0);
         }},
        {"is_minimized",
         [](const WindowEntry& w) {
             return OrderedJson((window_state(w.window) & GDK_WINDOW_STATE_ICONIFIED) != 0);
         }},
        {"is_maximized",
         [](const WindowEntry& w) { return OrderedJson(gtk_window_is_maximized(w.window) != 0); }},
        {"is_focused",
         [](const WindowEntry& w) { return OrderedJson(gtk_window_is_active(w.window) != 0); }},
        {"is_decorated",
         [](const WindowEntry& w) { return OrderedJson(gtk_window_get_decorated(w.window) != 0); }},
        {"is_resizable",
         [](const WindowEntry& w) { return OrderedJson(gtk_window_get_resizable(w.window) != 0); }},
        {"is_maximizable",
         [](const WindowEntry& w) {
             // A window without settings counts as maximizable.
             return OrderedJson(w.settings == nullptr || w.settings->maximizable);
         }},
        {"is_minimizable",
         [](const WindowEntry& w) {
             return OrderedJson(w.settings == nullptr || w.settings->minimizable);
         }},
        {"is_closable",
         [](const WindowEntry& w) { return OrderedJson(gtk_window_get_deletable(w.window) != 0); }},
        {"is_visible",
         [](const WindowEntry& w) {
             return OrderedJson(gtk_widget_get_visible(GTK_WIDGET(w.window)) != 0);
         }},
        {"is_enabled",
         [](const WindowEntry& w) {
             return OrderedJson(gtk_widget_get_sensitive(GTK_WIDGET(w.window)) != 0);
         }},
        {"is_always_on_top",
         [](const WindowEntry& w) {
             return OrderedJson((window_state(w.window) & GDK_WINDOW_STATE_ABOVE) != 0);
         }},
        {"title",
         [](const WindowEntry& w) {
             const char* title = gtk_window_get_title(w.window);
             return OrderedJson(title != nullptr ? title : "");
         }},
        {"theme", [](const WindowEntry&) { return OrderedJson(theme_name()); }},
        {"current_monitor",
         [](const WindowEntry& w) {
             GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
             if (gdk == nullptr) return OrderedJson(nullptr);
             return monitor_info(
                 gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk));
         }},
        {"primary_monitor",
         [](const WindowEntry&) {
             return monitor_info(gdk_display_get_primary_monitor(gdk_display_get_default()));
         }},
        {"available_monitors",
         [](const WindowEntry&) {
             OrderedJson monitors = OrderedJson::array();
             GdkDisplay* display = gdk_display_get_default();
             for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                 monitors.push_back(monitor_info(gdk_display_get_monitor(display, i)));
             }
             return monitors;
         }},
        {"cursor_position",
         [](const WindowEntry& w) {
             // Without a seat or pointer the position stays 0,0; it is scaled by the calling
             // window's factor, not the monitor under the pointer.
             double x = 0, y = 0;
             GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
             if (GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr) {
                 gdk_device_get_position_double(pointer, nullptr, &x, &y);
             }
             const double scale = scale_of(w.window);
             return OrderedJson{{"x", x * scale}, {"y", y * scale}};
         }},
        {"internal_toggle_maximize",
         [](const WindowEntry& w) {
             // Nothing happens on a non-resizable window. Unmaximising is always allowed,
             // maximising only when the settings permit it; the reply is null either way.
             if (gtk_window_get_resizable(w.window)) {
                 if (gtk_window_is_maximized(w.window)) {
                     gtk_window_unmaximize(w.window);
                 } else if (w.settings == nullptr || w.settings->maximizable) {
                     gtk_window_maximize(w.window);
                 }
             }
             return OrderedJson(nullptr);
         }},
    };
    return getters;
}

// The window a call names: its `label`, or the calling window when absent or empty.
Result<std::string> target_label(const CommandInvocation& call) {
    auto label = optional_argument<std::string>(call, "label");
    // A label argument that is present but malformed rejects the call.
    if (!label) return fail(label.error());
    // An empty label falls back to the calling window, just as a missing one does.
    return label->has_value() && !(*label)->empty() ? **label : call.windowLabel;
}

class WindowPlugin final : public Plugin {
  public:
    explicit WindowPlugin(Shell& shell) : m_shell(shell) {}
    std::string_view name() const override { return "window"; }
    std::string page_script() const override {
        return std::string(embedded_script("plugin_window.js"));
    }

    // Returns false for commands outside this group so another plugin can take them; true means
    // the resolver has been or will be settled.
    bool handle(CommandInvocation& call) override {
        if (call.command == "get_all_windows") {
            answer_from_main_thread(call, [this]() -> Result<Json> {
                Json labels = Json::array();
                for (const auto& [id, window] : m_shell.windows()) labels.push_back(window.label);
                return labels;
            });
            return true;
        }
        if (call.command == "monitor_from_point") {
            auto x = required_argument<double>(call, "x");
            // The comma expression rejects and then reports the command as handled.
            if (!x) return call.resolver.reject(x.error()), true;
            auto y = required_argument<double>(call, "y");
            if (!y) return call.resolver.reject(y.error()), true;
            // The point is in device pixels, so each monitor's logical rectangle is scaled before
            // the half-open test. A monitor at x 1920, width 1920, scale 1 holds x from 1920 up to
            // but not including 3840. The first match wins; no match answers null.
            answer_in_order(call, [px = *x, py = *y]() -> Result<OrderedJson> {
                GdkDisplay* display = gdk_display_get_default();
                for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
                    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
                    GdkRectangle area{};
                    gdk_monitor_get_geometry(monitor, &area);
                    const double scale = gdk_monitor_get_scale_factor(monitor);
                    if (px >= area.x * scale && py >= area.y * scale &&
                        px < (area.x + area.width) * scale && py < (area.y + area.height) * scale) {
                        return monitor_info(monitor);
                    }
                }
                return OrderedJson(nullptr);
            });
            return true;
        }
        // Any command not handled above is tried against the getter table.
        const auto getter = window_getters().find(call.command);
        if (getter == window_getters().end()) return false;
        auto label = target_label(call);
        if (!label) return call.resolver.reject(label.error()), true;
        answer_in_order(call,
                        [this, label = *label, read = getter->second]() -> Result<OrderedJson> {
                            WindowEntry* window = m_shell.find_window(label);
                            if (window == nullptr) return fail("window not found");
                            return read(*window);
                        });
        return true;
    }

  private:
    Shell& m_shell;
};

// Serves the list of web views across all windows and the position or size of a single web view.
class WebviewPlugin final : public Plugin {
  public:
    explicit WebviewPlugin(Shell& shell) : m_shell(shell) {}
    std::string_view name() const override { return "webview"; }

    bool handle(CommandInvocation& call) override {
        if (call.command == "get_all_webviews") {
            answer_from_main_thread(call, [this]() -> Result<Json> {
                Json entries = Json::array();
                for (const auto& [id, window] : m_shell.windows()) {
                    for (const auto& webview : window.webviews) {
                        entries.push_back(
                            {{"label", webview.label}, {"windowLabel", window.label}});
                    }
                }
                return entries;
            });
            return true;
        }
        // One handler serves both commands; position picks which of the two replies is built.
        const bool position = call.command == "webview_position";
        if (!position && call.command != "webview_size") return false;
        auto label = optional_argument<std::string>(call, "label");
        if (!label) return call.resolver.reject(label.error()), true;
        // Unlike window commands, the fallback is the calling web view's label.
        std::string wanted = label->has_value() && !(*label)->empty() ? **label : call.webviewLabel;
        answer_in_order(call, [this, wanted, position]() -> Result<OrderedJson> {
            WebviewEntry* webview = m_shell.find_webview(wanted);
            if (webview == nullptr) return fail("webview not found");
            GtkAllocation area{};
            // GTK gives the allocation relative to the parent widget, not the screen, and in
            // logical units scaled below.
            gtk_widget_get_allocation(GTK_WIDGET(webview->view), &area);
            const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(webview->view));
            return position ? pixel_point(area.x * scale, area.y * scale)
                            : pixel_size(area.width * scale, area.height * scale);
        });
        return true;
    }

  private:
    Shell& m_shell;
};

}  // namespace

// The Shell is held by reference, so it must outlive the returned plugin.
std::unique_ptr<Plugin> make_window_plugin(Shell& shell) {
    return std::make_unique<WindowPlugin>(shell);
}

// Same lifetime rule as the window plugin.
std::unique_ptr<Plugin> make_webview_plugin(Shell& shell) {
    return std::make_unique<WebviewPlugin>(shell);
}

}  // namespace velora

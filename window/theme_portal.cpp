/*
 * Follows the desktop's colour-scheme setting through the portal on the session bus.
 * watch_color_scheme starts an asynchronous bus look-up, carrying a heap Watch that names the
 * shell and the window. on_bus then reads the current value once, which on_read only applies to
 * GTK, and subscribes to SettingChanged, whose handler applies each new value and also raises
 * theme-changed on that window. The Watch is freed only when the bus cannot be reached; otherwise
 * the subscription keeps it for the rest of the run.
 */
#include "window/theme_portal.h"

#include <gio/gio.h>

#include <cstdio>

namespace velora {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr const char* kColorScheme = "color-scheme";

struct Watch {
    Shell* shell;
    std::string label;
};

// Older portals wrap the value in one more variant.
bool is_dark(GVariant* value) {
    // The extra reference balances the unref inside the loop, so the caller's reference to `value`
    // is left untouched.
    GVariant* inner = g_variant_ref(value);
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant* next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    // Only a uint32 equal to 1 counts as dark; any other number or type means light.
    const bool dark =
        g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32) && g_variant_get_uint32(inner) == 1;
    g_variant_unref(inner);
    return dark;
}

void apply(bool dark) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        // The default GtkSettings is shared by the whole application, not set per window.
        g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
    }
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // &s borrows the strings from `parameters`, while v yields a new reference that the unref at
    // the end releases.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    // The signal reports every portal setting, so only the color-scheme key of the appearance
    // namespace is acted on.
    if (g_strcmp0(name_space, kAppearance) == 0 && g_strcmp0(key, kColorScheme) == 0) {
        const bool dark = is_dark(value);
        apply(dark);
        watch->shell->emit_window_event(watch->label, shell_event::kThemeChanged,
                                        dark ? "dark" : "light");
    }
    g_variant_unref(value);
}

void on_read(GObject* source, GAsyncResult* result, gpointer) {
    // The reply type was given as (v), so a reply of another shape also fails and arrives here as
    // null.
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
    if (reply == nullptr) return;  // no portal: GTK's own setting stays
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    apply(is_dark(value));
    g_variant_unref(value);
    g_variant_unref(reply);
}

void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    auto* watch = static_cast<Watch*>(data);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "Unable to receive theme changed events: %s\n", error->message);
        g_error_free(error);
        delete watch;
        return;
    }
    g_dbus_connection_call(bus, kPortalService, kPortalPath, kSettingsInterface, "Read",
                           g_variant_new("(ss)", kAppearance, kColorScheme), G_VARIANT_TYPE("(v)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_read, nullptr);
    // The subscription lives as long as the program.
    g_dbus_connection_signal_subscribe(bus, kPortalService, kSettingsInterface, "SettingChanged",
                                       kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                       on_setting_changed, watch, nullptr);
}

}  // namespace

void watch_color_scheme(Shell& shell, const std::string& window_label) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new Watch{&shell, window_label});
}

}  // namespace velora

#include "window/drag_drop_gtk.h"

#include <memory>

#include "bridge/drag_drop.h"

namespace velora {
namespace {

struct FileDrag {
    Shell* shell;
    std::string window_label;
    DragState state;
    // GTK hands the data without the pointer position (it fills that in only for a drop), so
    // the drag-enter takes it from the motion that asked for the data.
    DragPosition last_motion;

    void raise(const DragEvent& event) {
        shell->emit_drag_event(window_label, event.suffix(), event.payload());
    }
};

bool carries_uri_list(GtkSelectionData* data) {
    GdkAtom target = gtk_selection_data_get_target(data);
    return target == gdk_atom_intern_static_string("text/uri-list");
}

}  // namespace

void watch_file_drags(Shell& shell, WebKitWebView* view, const std::string& window_label) {
    auto drag = std::make_shared<FileDrag>(FileDrag{&shell, window_label, {}, {}});
    GtkWidget* widget = GTK_WIDGET(view);

    // The web view asks for the dragged data itself on the first motion of a drag (it needs it
    // for the page's HTML drag events), text/uri-list among the rest. Asking for it again here
    // would upset its count of pending answers, so the URI list is picked from its answers.
    // These handlers run before the web view's own, which stay in charge of the HTML events.
    connect_signal<GtkWidget, void, GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*,
                   guint, guint>(
        widget, "drag-data-received",
        [drag](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint) {
            if (!carries_uri_list(data) || gtk_selection_data_get_length(data) < 0) return;
            const guchar* bytes = gtk_selection_data_get_data(data);
            const auto length = static_cast<std::size_t>(gtk_selection_data_get_length(data));
            std::string_view text(reinterpret_cast<const char*>(bytes), length);
            // Some sources count a terminating NUL in the length.
            while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
            drag->raise(drag->state.enter(uri_list_to_paths(text), drag->last_motion));
        });
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkDragContext*, gint, gint, guint>(
        widget, "drag-motion",
        [drag](GtkWidget*, GdkDragContext*, gint x, gint y, guint) -> gboolean {
            drag->last_motion = DragPosition{double(x), double(y)};
            if (auto event = drag->state.motion(drag->last_motion)) {
                drag->raise(*event);
            }
            return FALSE;  // the engine still moves the page's HTML drag
        });
    connect_signal<GtkWidget, void, GtkWidget*, GdkDragContext*, guint>(
        widget, "drag-leave", [drag](GtkWidget*, GdkDragContext*, guint) {
            if (!drag->state.leave()) return;
            // GTK reports a leave just before a drop too; only a leave that no drop follows
            // within this round of the event loop is a real one.
            auto* pending = new std::shared_ptr<FileDrag>(drag);
            g_idle_add_full(
                G_PRIORITY_DEFAULT_IDLE,
                [](gpointer data) -> gboolean {
                    auto& owner = *static_cast<std::shared_ptr<FileDrag>*>(data);
                    if (auto event = owner->state.idle_leave_check()) owner->raise(*event);
                    return G_SOURCE_REMOVE;
                },
                pending,
                [](gpointer data) { delete static_cast<std::shared_ptr<FileDrag>*>(data); });
        });
    connect_signal<GtkWidget, gboolean, GtkWidget*, GdkDragContext*, gint, gint, guint>(
        widget, "drag-drop",
        [drag](GtkWidget*, GdkDragContext* context, gint x, gint y, guint time) -> gboolean {
            auto event = drag->state.drop(DragPosition{double(x), double(y)});
            if (!event) return FALSE;  // not a file drag: the page's HTML drop
            gtk_drag_finish(context, TRUE, FALSE, time);
            drag->raise(*event);
            return TRUE;  // handled here: keep the files from the page's own drop handling
        });
}

}  // namespace velora

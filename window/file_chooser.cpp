/*
 * Shows the desktop's native file chooser for a DialogRequest and hands the chosen path or paths
 * to a callback. FileChooserService::show posts the request to the main thread. There
 * show_on_main_thread builds and configures a GtkFileChooserNative and ties a heap-allocated
 * PendingChooser to its response signal. on_response reads the selection, destroys the dialog,
 * frees the PendingChooser and then calls the callback. A cancelled chooser leaves the
 * DialogAnswer default-constructed.
 */
#include "window/file_chooser.h"

#include <gtk/gtk.h>

#include <cstring>

#include "window/main_thread.h"

namespace velora {
namespace {

// SaveFile saves and both folder kinds select folders; every other kind, single or multiple files,
// opens files.
GtkFileChooserAction action_of(DialogRequest::Kind kind) {
    switch (kind) {
        case DialogRequest::Kind::SaveFile:
            return GTK_FILE_CHOOSER_ACTION_SAVE;
        case DialogRequest::Kind::OpenFolder:
        case DialogRequest::Kind::OpenFolders:
            return GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
        default:
            return GTK_FILE_CHOOSER_ACTION_OPEN;
    }
}

// Only the plural kinds allow several selections; this sets the chooser's select-multiple flag and
// decides which getter on_response uses.
bool is_multiple(DialogRequest::Kind kind) {
    return kind == DialogRequest::Kind::OpenFiles || kind == DialogRequest::Kind::OpenFolders;
}

// Lives on the heap from show_on_main_thread until on_response deletes it, carrying the chooser
// reference to drop and the callback to run.
struct PendingChooser {
    GtkFileChooserNative* chooser;
    bool multiple;
    std::function<void(DialogAnswer)> on_answer;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingChooser*>(data);
    DialogAnswer answer;
    if (response == GTK_RESPONSE_ACCEPT) {
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        if (pending->multiple) {
            std::vector<std::string> paths;
            // GTK returns a new list of newly allocated strings; each is copied into a std::string
            // before the whole list is freed with g_free.
            GSList* names = gtk_file_chooser_get_filenames(chooser);
            for (GSList* item = names; item != nullptr; item = item->next) {
                paths.emplace_back(static_cast<char*>(item->data));
            }
            g_slist_free_full(names, g_free);
            answer = std::move(paths);
        } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
            answer = std::string(name);
            g_free(name);
        }
    }
    // The chooser goes before the answer is handed on: every dialog is destroyed once it has
    // answered.
    gtk_native_dialog_destroy(dialog);
    // Drops the reference returned by gtk_file_chooser_native_new.
    g_object_unref(pending->chooser);
    // The callback is moved out first because deleting pending would destroy it along with the
    // struct.
    auto on_answer = std::move(pending->on_answer);
    delete pending;
    on_answer(std::move(answer));
}

void show_on_main_thread(const DialogRequest& request,
                         std::function<void(DialogAnswer)> on_answer) {
    const std::string title = dialog_title(request);
    GtkFileChooserNative* native = gtk_file_chooser_native_new(
        title.c_str(), nullptr, action_of(request.kind), nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    for (const auto& filter : request.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const auto& extension : filter.extensions) {
            // Each extension becomes a glob pattern, so the extension "png" matches "*.png".
            gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the floating reference
    }
    gtk_file_chooser_set_select_multiple(chooser, is_multiple(request.kind));
    if (request.startFolder)
        gtk_file_chooser_set_current_folder(chooser, request.startFolder->c_str());
    if (request.selectedFile) gtk_file_chooser_set_filename(chooser, request.selectedFile->c_str());
    if (request.kind == DialogRequest::Kind::SaveFile) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // A suggested name with an embedded NUL is skipped entirely, since c_str() would cut it
        // short at that NUL.
        if (request.suggestedName && std::memchr(request.suggestedName->data(), '\0',
                                                 request.suggestedName->size()) == nullptr) {
            gtk_file_chooser_set_current_name(chooser, request.suggestedName->c_str());
        }
    }
    auto* pending = new PendingChooser{native, is_multiple(request.kind), std::move(on_answer)};
    g_signal_connect(native, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

class FileChooserService final : public DialogService {
  public:
    // The request and callback are moved into a task for main_thread::post, so the chooser is
    // built on the main thread; when show is called on the main thread itself, post runs the task
    // at once.
    void show(DialogRequest request, std::function<void(DialogAnswer)> on_answer) override {
        main_thread::post(
            [request = std::move(request), on_answer = std::move(on_answer)]() mutable {
                show_on_main_thread(request, std::move(on_answer));
            });
    }
};

}  // namespace

std::unique_ptr<DialogService> make_file_chooser_service() {
    return std::make_unique<FileChooserService>();
}

}  // namespace velora

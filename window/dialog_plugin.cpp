/*
 * Serves the page's "dialog" commands. "message" validates its arguments on the calling thread,
 * then a task posts a GTK message dialog to the main thread; the call is answered from the
 * dialog's signals, not by a waiting worker. "open" and "save" decode their options and hand a
 * request to the chooser service created in `on_set_up`, so set-up must come first. Every path
 * returned to the page is recorded, under `m_allowed_mutex`, either as a single file or as a whole
 * tree, and `is_allowed` checks against those two sets.
 */
#include "window/dialog_plugin.h"

#include "app/task_runtime.h"
#include "bridge/arguments.h"
#include "bridge/embedded_scripts.h"
#include "bridge/utf8.h"
#include "window/dialog_options.h"
#include "window/file_chooser.h"
#include "window/main_thread.h"

namespace velora {
namespace {

// The rejection text used when the main thread no longer accepts posted work.
constexpr std::string_view kLoopStopped = "runtime error: the event loop has stopped";

struct MessageRequest {
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::Info;
    MessageButtons buttons;
    std::string windowLabel;
};

// Info and any other kind map to the information icon.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::Error:
            return GTK_MESSAGE_ERROR;
        default:
            return GTK_MESSAGE_INFO;
    }
}

// Builds and shows the dialog without waiting for it: the answer comes from the response
// signal, so the main loop keeps serving the window meanwhile.
void show_message_dialog(Shell& shell, MessageRequest request, CommandResolver resolver) {
    // When the label names no window, the parent is null and the dialog has no transient parent.
    WindowEntry* parent = shell.find_window(request.windowLabel);
    // The title is passed as an argument of "%s" and the message through the same format, so
    // a "%" in either is shown as written.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent != nullptr ? parent->window : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(request.kind), GTK_BUTTONS_NONE, "%s", request.title.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             request.message.c_str());
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    // Every label in the message area is made selectable so its text can be copied.
    GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* item = labels; item != nullptr; item = item->next) {
        if (GTK_IS_LABEL(item->data)) gtk_label_set_selectable(GTK_LABEL(item->data), TRUE);
    }
    g_list_free(labels);

    const auto& buttons = request.buttons.buttons;
    // Response ids are the button indices 0 to n-1, so the handler can look up the reply by index.
    int default_response = 0;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const int response = static_cast<int>(i);
        if (buttons[i].custom) {
            // The page's label as written: no mnemonic, so an underscore stays visible.
            GtkWidget* button = gtk_button_new_with_label(buttons[i].label.c_str());
            gtk_widget_set_can_default(button, TRUE);
            gtk_widget_show(button);
            gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, response);
        } else {
            gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].label.c_str(), response);
        }
        // For YesNoCancel, the default role is Yes, so the default response is 0.
        if (buttons[i].role == request.buttons.defaultRole) default_response = response;
    }
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), default_response);

    struct Pending {
        std::vector<std::string> replies;
        std::string dismissReply;
        CommandResolver resolver;
    };
    // The pending state lives on the heap. It is freed by the destroy-notify of the "destroy"
    // connection, which is also passed to the "response" handler.
    auto* pending = new Pending{{}, request.buttons.dismissReply, std::move(resolver)};
    for (const auto& button : buttons) pending->replies.push_back(button.reply);

    g_signal_connect(
        dialog, "response", G_CALLBACK(+[](GtkDialog* answered, gint response, gpointer data) {
            auto* state = static_cast<Pending*>(data);
            // For example, with two buttons, response 1 replies with the second button's reply.
            // Any negative GTK response, or an out-of-range id, uses the dismiss reply.
            const bool pressed =
                response >= 0 && static_cast<std::size_t>(response) < state->replies.size();
            state->resolver.resolve(pressed ? state->replies[response] : state->dismissReply);
            gtk_widget_destroy(GTK_WIDGET(answered));
        }),
        pending);
    // A dialog that goes without a response (its window closed under it) still answers, as
    // if dismissed; after a response this is a no-op, since a call answers once.
    g_signal_connect_data(
        dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* state = static_cast<Pending*>(data);
            state->resolver.resolve(state->dismissReply);
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); },
        GConnectFlags(0));

    gtk_widget_show(dialog);
    // Selectable labels take the focus (and select their text) otherwise; Return should press
    // the default button.
    if (GtkWidget* button =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), default_response)) {
        gtk_widget_grab_focus(button);
    }
}

bool is_utf8(const std::string& text) {
    // Text is valid exactly when repairing it changes nothing.
    return to_valid_utf8(text) == text;
}

}  // namespace

DialogPlugin::DialogPlugin(Shell& shell) : m_shell(shell) {}
DialogPlugin::~DialogPlugin() = default;

Result<void> DialogPlugin::on_set_up() {
    // `show_chooser` calls through `m_service`, so set-up must run before any "open" or "save".
    m_service = make_file_chooser_service();
    return {};
}

std::string DialogPlugin::page_script() const {
    return std::string(embedded_script("plugin_dialog.js"));
}

bool DialogPlugin::handle(CommandInvocation& call) {
    if (call.command == "message") {
        show_message(call);
    } else if (call.command == "open") {
        show_chooser(call, false);
    } else if (call.command == "save") {
        show_chooser(call, true);
    } else {
        return false;
    }
    return true;
}

void DialogPlugin::show_message(CommandInvocation& call) {
    MessageRequest request;
    auto message = required_argument<std::string>(call, "message");
    if (!message) return call.resolver.reject(message.error());
    request.message = std::move(message).value();
    auto title = optional_argument<std::string>(call, "title");
    if (!title) return call.resolver.reject(title.error());
    // Defaults: the title is the package name, the kind is Info, and the buttons are the single Ok
    // set.
    request.title = title->value_or(m_shell.context().packageIdentity.name);
    auto kind = optional_argument<MessageKind>(call, "kind");
    if (!kind) return call.resolver.reject(kind.error());
    request.kind = kind->value_or(MessageKind::Info);
    auto buttons = optional_argument<MessageButtons>(call, "buttons");
    if (!buttons) return call.resolver.reject(buttons.error());
    request.buttons = buttons->value_or(ok_button_set());
    // The calling window's label picks the dialog's parent.
    request.windowLabel = call.windowLabel;

    // The task only hands the dialog to the main thread; the answer comes from the dialog's
    // response, so no worker waits on the user.
    spawn_task(
        [&shell = m_shell, request = std::move(request), resolver = call.resolver]() mutable {
            const bool posted =
                main_thread::post([&shell, request = std::move(request), resolver]() mutable {
                    show_message_dialog(shell, std::move(request), resolver);
                });
            if (!posted) resolver.reject(std::string(kLoopStopped));
        });
}

void DialogPlugin::show_chooser(CommandInvocation& call, bool save) {
    auto options = required_argument<Json>(call, "options");
    if (!options) return call.resolver.reject(options.error());
    // Decoding errors are wrapped by `invalid_args_text`, which names the "options" argument and
    // the command.
    auto decoded = save ? decode_save_options(*options) : decode_open_options(*options);
    if (!decoded) {
        return call.resolver.reject(invalid_args_text("options", call.command, decoded.error()));
    }
    const bool recursive = decoded->recursive;
    // `this` is captured, so the plug-in must outlive the chooser's answer; the allow lists are
    // updated from that callback.
    spawn_task([this, request = std::move(decoded->request), recursive,
                resolver = call.resolver]() mutable {
        m_service->show(std::move(request), [this, recursive, resolver](DialogAnswer answer) {
            // Several paths come back as an array. Paths that are skipped are neither returned nor
            // allowed, so the array may be empty.
            if (auto* paths = std::get_if<std::vector<std::string>>(&answer)) {
                Json chosen = Json::array();
                for (const auto& path : *paths) {
                    // Paths that are not valid UTF-8 cannot be given to the page as text.
                    if (!is_utf8(path)) continue;
                    allow(path, recursive);
                    chosen.push_back(path);
                }
                return resolver.resolve(chosen);
            }
            // A single answer goes through `fp_to_string`. No path resolves the call with null and
            // allows nothing.
            auto path = fp_to_string(answer);
            if (!path) return resolver.resolve(nullptr);
            allow(*path, recursive);
            resolver.resolve(*path);
        });
    });
}

void DialogPlugin::allow(const std::string& path, bool recursive) {
    // Whether a path is allowed as a whole tree or only as one file follows the chooser's
    // `recursive` option.
    std::lock_guard lock(m_allowed_mutex);
    (recursive ? m_allowed_trees : m_allowed_files).insert(path);
}

bool DialogPlugin::is_allowed(const std::string& path) const {
    std::lock_guard lock(m_allowed_mutex);
    if (m_allowed_files.count(path) != 0) return true;
    // A tree matches itself or any path beneath it at a slash boundary. For example,
    // "/home/u/docs" allows "/home/u/docs/a.txt" but not "/home/u/docsx", and "/" allows "/etc"
    // because it already ends with a slash.
    for (const auto& tree : m_allowed_trees) {
        if (path == tree || (path.starts_with(tree) && path.size() > tree.size() &&
                             (tree.ends_with('/') || path[tree.size()] == '/'))) {
            return true;
        }
    }
    return false;
}

}  // namespace velora

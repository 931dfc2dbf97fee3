/*
 * Keeps a tree of MenuNode objects as the model and builds GTK widgets from it: a window menu bar,
 * a popup menu, and the items and submenus inside them, each widget recorded on its node through
 * track. Every setter stores the value on the node first and then replays it onto each recorded
 * widget. insert and remove_at keep every shell that shows a container in step with its children
 * vector by position. User clicks come back through each item's "activate" signal to on_activate,
 * which syncs check state, runs predefined window or editing actions and notifies the page through
 * the node's MenuHandler. The file-wide g_syncing flag tells changes made by this code apart from
 * user clicks.
 */
#include "window/menus.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>

#include "window/gobject_ptr.h"

namespace velora {
namespace {

// Object-data keys set on each item in build_item: the accel label, the icon image, the accel
// group of the bar the item belongs to, and the key and modifiers of the accelerator currently
// installed, so that it can be removed later.
constexpr const char* kLabelKey = "velora-menu-label";
constexpr const char* kImageKey = "velora-menu-image";
constexpr const char* kAccelGroupKey = "velora-menu-accel-group";
constexpr const char* kAccelKey = "velora-menu-accel-key";
constexpr const char* kAccelModsKey = "velora-menu-accel-mods";
// Icons of any other size are scaled to 16 by 16 pixels.
constexpr int kIconSize = 16;

// Set while the shell itself changes widgets, so that GTK's "activate" (which a check item
// emits when its state is set) is not taken for the user's.
bool g_syncing = false;

// A process-wide atomic counter starting at 1 yields ids "1", "2" and so on, and two menus created
// on different threads never get the same one.
std::string fresh_item_id() {
    static std::atomic<std::uint64_t> next{1};
    return std::to_string(next.fetch_add(1));
}

// Remembers a widget as one of the node's, until GTK destroys it.
void track(const std::shared_ptr<MenuNode>& node, GtkWidget* widget) {
    // The widget list is the node's only route to its live widgets; the destroy handler holds a
    // weak pointer so the signal never keeps the node alive, and it drops the widget so setters
    // never touch a destroyed one.
    node->widgets.push_back(widget);
    std::weak_ptr<MenuNode> weak = node;
    connect_signal<GtkWidget, void, GtkWidget*>(widget, "destroy", [weak](GtkWidget* gone) {
        if (auto alive = weak.lock()) std::erase(alive->widgets, gone);
    });
}

// The menu shells that show a container's children.
std::vector<GtkMenuShell*> shells_of(const MenuNode& node) {
    // A Menu node's widgets are shells themselves (a bar or a popup); a Submenu node's widgets are
    // menu items whose attached submenu is the shell. Widgets without a submenu add nothing.
    std::vector<GtkMenuShell*> shells;
    for (GtkWidget* widget : node.widgets) {
        if (node.kind == MenuKind::Menu) {
            shells.push_back(GTK_MENU_SHELL(widget));
        } else if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
            shells.push_back(GTK_MENU_SHELL(submenu));
        }
    }
    return shells;
}

GdkPixbuf* icon_pixbuf(const Image& image) {
    // The RGBA buffer is read as 8-bit RGB with alpha and a row stride of width*4 bytes; the
    // pixbuf keeps its own reference to the bytes, so this one is released at once.
    GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(
        bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4));
    g_bytes_unref(bytes);
    // A 16x16 image is returned as it is; a 32x32 one is scaled down to 16x16 and the full-size
    // pixbuf is freed.
    if (image.width == kIconSize && image.height == kIconSize) return full;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(full, kIconSize, kIconSize, GDK_INTERP_BILINEAR);
    g_object_unref(full);
    return scaled;
}

void apply_icon(GtkWidget* item, const std::optional<Image>& icon) {
    // Separators carry no image data, so they are skipped.
    auto* image = static_cast<GtkImage*>(g_object_get_data(G_OBJECT(item), kImageKey));
    if (image == nullptr) return;
    if (icon) {
        GdkPixbuf* pixbuf = icon_pixbuf(*icon);
        gtk_image_set_from_pixbuf(image, pixbuf);
        g_object_unref(pixbuf);
        // The image is marked no-show-all in build_item, so it appears only when shown here.
        gtk_widget_show(GTK_WIDGET(image));
    } else {
        gtk_image_clear(image);
        gtk_widget_hide(GTK_WIDGET(image));
    }
}

// Shows the accelerator next to the label and, when the item sits in a window's menu bar,
// makes the keys activate it. Predefined items only show theirs (see predefined_accelerator).
void apply_accelerator(GtkWidget* item, const std::string& accelerator, bool install) {
    auto* label = static_cast<GtkAccelLabel*>(g_object_get_data(G_OBJECT(item), kLabelKey));
    auto* group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(item), kAccelGroupKey));
    const guint old_key = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kAccelKey));
    const auto old_mods = static_cast<GdkModifierType>(
        GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kAccelModsKey)));
    // The binding installed last time is read back from object data and removed first, so
    // replacing one shortcut with another leaves no stale key.
    if (group != nullptr && old_key != 0) {
        gtk_widget_remove_accelerator(item, group, old_key, old_mods);
    }
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // An empty accelerator leaves key 0, which clears the shortcut shown in the label.
    if (!accelerator.empty()) gtk_accelerator_parse(accelerator.c_str(), &key, &mods);
    if (label != nullptr) gtk_accel_label_set_accel(label, key, mods);
    // Binding needs install, a group (passed down from a window's menu bar; popups pass none) and
    // a parsed key; otherwise the shortcut is only shown.
    const bool installed = install && group != nullptr && key != 0;
    if (installed)
        gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
    // Zero is stored when nothing was installed, so the next call does not try to remove a binding
    // that was never added.
    g_object_set_data(G_OBJECT(item), kAccelKey, GUINT_TO_POINTER(installed ? key : 0));
    g_object_set_data(G_OBJECT(item), kAccelModsKey, GUINT_TO_POINTER(installed ? mods : 0));
}

// Explicit text wins; empty text on a predefined item falls back to its built-in label.
std::string shown_text(const MenuNode& node) {
    if (!node.text.empty() || !node.predefined) return node.text;
    return predefined_label(*node.predefined);
}

// Predefined items show their action's standard accelerator and ignore node.accelerator; if it
// cannot be converted, no shortcut is shown.
std::string shown_accelerator(const MenuNode& node) {
    if (node.predefined) {
        auto text = gtk_accelerator_text(predefined_accelerator(node.predefined->action));
        return text ? *text : std::string();
    }
    return node.accelerator;
}

// Climbs parents up to the toplevel GtkWindow, hopping from each menu to its attach widget; a menu
// with no attach widget yields null.
GtkWindow* window_of_widget(GtkWidget* widget) {
    while (widget != nullptr) {
        if (GTK_IS_MENU(widget)) {
            // A submenu leads to its item, a context menu to the window it was attached to.
            widget = gtk_menu_get_attach_widget(GTK_MENU(widget));
            continue;
        }
        if (GTK_IS_WINDOW(widget)) return GTK_WINDOW(widget);
        widget = gtk_widget_get_parent(widget);
    }
    return nullptr;
}

void toggle_maximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

void toggle_fullscreen(GtkWindow* window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    // Before the GdkWindow exists the window counts as not fullscreen, so the toggle asks for
    // fullscreen.
    const bool fullscreen =
        gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    if (fullscreen) {
        gtk_window_unfullscreen(window);
    } else {
        gtk_window_fullscreen(window);
    }
}

void show_about(GtkWindow* parent, const AboutMetadata& about) {
    GtkWidget* dialog = gtk_about_dialog_new();
    GtkAboutDialog* box = GTK_ABOUT_DIALOG(dialog);
    // Only the metadata fields that are set are applied; the others keep GTK's defaults.
    if (about.name) gtk_about_dialog_set_program_name(box, about.name->c_str());
    if (about.version) gtk_about_dialog_set_version(box, about.version->c_str());
    if (about.comments) gtk_about_dialog_set_comments(box, about.comments->c_str());
    if (about.copyright) gtk_about_dialog_set_copyright(box, about.copyright->c_str());
    if (about.license) gtk_about_dialog_set_license(box, about.license->c_str());
    if (about.website) gtk_about_dialog_set_website(box, about.website->c_str());
    if (about.websiteLabel) gtk_about_dialog_set_website_label(box, about.websiteLabel->c_str());
    if (!about.authors.empty()) {
        std::vector<const char*> authors;
        for (const auto& author : about.authors) authors.push_back(author.c_str());
        // GTK expects a null-terminated array; the strings still belong to about, which outlives
        // the call.
        authors.push_back(nullptr);
        gtk_about_dialog_set_authors(box, authors.data());
    }
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        // The program's own icon rather than GTK's missing-image placeholder.
        if (GdkPixbuf* icon = gtk_window_get_icon(parent)) gtk_about_dialog_set_logo(box, icon);
    }
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Any response, the close button included, destroys the dialog, so nothing else has to free
    // it.
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

// Maps the six clipboard and undo actions to WebKit editing commands; any other action gets null,
// so run_predefined treats it as a window action.
const char* editing_command(PredefinedAction action) {
    switch (action) {
        case PredefinedAction::Copy:
            return WEBKIT_EDITING_COMMAND_COPY;
        case PredefinedAction::Cut:
            return WEBKIT_EDITING_COMMAND_CUT;
        case PredefinedAction::Paste:
            return WEBKIT_EDITING_COMMAND_PASTE;
        case PredefinedAction::SelectAll:
            return WEBKIT_EDITING_COMMAND_SELECT_ALL;
        case PredefinedAction::Undo:
            return WEBKIT_EDITING_COMMAND_UNDO;
        case PredefinedAction::Redo:
            return WEBKIT_EDITING_COMMAND_REDO;
        default:
            return nullptr;
    }
}

}  // namespace

// The script runner captures the shell by reference and the label by value and ignores the
// script's result; m_closing is the flag Menus raises in its destructor.
MenuHandler::MenuHandler(Shell& shell, CallbackId id, std::string webview_label,
                         std::shared_ptr<const bool> closing)
    : m_channel(id, webview_label),
      m_run_script([&shell, webview_label](std::string script) {
          (void)shell.run_script_in_page(webview_label, std::move(script));
      }),
      m_closing(std::move(closing)) {}

// Runs when the last node holding this handler lets go of it, closing the page channel.
MenuHandler::~MenuHandler() {
    close_page_channel(m_channel, m_run_script);
}

// Sends the activated item's id over the page channel as JSON text.
void MenuHandler::send(const std::string& item_id) {
    send_to_page_channel(m_channel, JsonText{to_json_text(item_id)}, m_run_script);
}

Menus::Menus(Shell& shell) : m_shell(shell) {}

// The plug-in goes with the shell, after the shell's stores: menus still held here (the
// application menu) must not reach for them.
Menus::~Menus() {
    *m_closing = true;
}

// Returns node->rid while the table still maps it to this very node; if the handle was closed or
// the number now names another object, the node is registered again and the new rid is stored on
// it.
HandleId Menus::ensure_registered(const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
    auto held = table.get<MenuNode>(node->rid);
    if (!held || held->get() != node.get()) node->rid = table.add(node);
    return node->rid;
}

// Each node is registered in the table as it is created; a caller-given id is used as it is,
// otherwise a counter id is drawn.
std::shared_ptr<MenuNode> Menus::new_node(MenuKind kind, std::optional<std::string> id,
                                          ResourceTable& table) {
    auto node = std::make_shared<MenuNode>();
    node->kind = kind;
    node->id = id ? std::move(*id) : fresh_item_id();
    node->rid = table.add(node);
    return node;
}

Result<std::shared_ptr<MenuNode>> Menus::create(const MenuItemOptions& options,
                                                const std::string& webview_label,
                                                ResourceTable& table) {
    // Everything is checked before anything is registered, so a refused call leaves no
    // half-built objects in the table.
    std::string accelerator;
    // The accelerator is converted to GTK's syntax once here, and that form is what the node
    // stores.
    if (options.accelerator) {
        auto text = gtk_accelerator_text(*options.accelerator);
        if (!text) return fail(text.error());
        accelerator = std::move(text).value();
    }
    std::optional<Image> icon;
    if (options.icon) {
        auto image = table.get<Image>(*options.icon);
        if (!image) return fail(image.error());
        auto checked = check_icon(**image);
        if (!checked) return fail(checked.error());
        icon = **image;
    }
    std::vector<std::shared_ptr<MenuNode>> children;
    // Only menus and submenus take items; items given for other kinds are ignored.
    if (options.kind == MenuKind::Menu || options.kind == MenuKind::Submenu) {
        auto resolved = resolve_items(options.items, webview_label, table);
        if (!resolved) return fail(resolved.error());
        children = std::move(resolved).value();
    }

    auto node = new_node(options.kind, options.id, table);
    node->text = options.text.value_or("");
    node->enabled = options.enabled;
    node->accelerator = std::move(accelerator);
    node->checked = options.checked;
    node->icon = std::move(icon);
    node->predefined = options.predefined;
    node->children = std::move(children);
    if (options.handler) {
        node->handler = handler_for(*options.handler, webview_label);
    }
    return node;
}

std::shared_ptr<MenuHandler> Menus::handler_for(CallbackId id, const std::string& webview_label) {
    // Stale entries are dropped first, then one live handler is shared per (webview, callback)
    // pair; the map holds weak pointers, so a handler lives only while some node holds it.
    std::erase_if(m_handlers, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = m_handlers[{webview_label, id}];
    auto handler = slot.lock();
    if (!handler) {
        handler = std::make_shared<MenuHandler>(m_shell, id, webview_label, m_closing);
        slot = handler;
    }
    return handler;
}

Result<std::vector<std::shared_ptr<MenuNode>>> Menus::resolve_items(
    const std::vector<MenuItemSpec>& entries, const std::string& webview_label,
    ResourceTable& table) {
    std::vector<std::shared_ptr<MenuNode>> nodes;
    for (const auto& entry : entries) {
        // A reference reuses an existing node, so one node can sit in several containers and own
        // widgets in each; inline options create a new node, recursively.
        if (const auto* reference = std::get_if<MenuItemReference>(&entry)) {
            auto node = table.get<MenuNode>(reference->rid);
            if (!node) return fail(node.error());
            // A whole menu is never an entry of another one.
            if ((*node)->kind == MenuKind::Menu) return fail(std::string(kUnexpectedMenuKind));
            nodes.push_back(std::move(node).value());
        } else {
            auto node = create(std::get<MenuItemOptions>(entry), webview_label, table);
            if (!node) return fail(node.error());
            nodes.push_back(std::move(node).value());
        }
    }
    return nodes;
}

std::shared_ptr<MenuNode> Menus::create_default(const std::string& webview_label,
                                                ResourceTable& table) {
    // Builds Edit, Window and Help submenus of predefined items; every node, nested ones included,
    // is registered in the table, and only About carries data, the package name and version.
    const auto& identity = m_shell.context().packageIdentity;
    auto predefined = [&](PredefinedAction action) {
        auto node = new_node(MenuKind::Predefined, std::nullopt, table);
        node->predefined = PredefinedItem{action, {}};
        return node;
    };
    auto submenu = [&](std::string text, std::vector<std::shared_ptr<MenuNode>> items) {
        auto node = new_node(MenuKind::Submenu, std::nullopt, table);
        node->text = std::move(text);
        node->children = std::move(items);
        return node;
    };
    using A = PredefinedAction;
    auto about = new_node(MenuKind::Predefined, std::nullopt, table);
    about->predefined = PredefinedItem{A::About, {}};
    about->predefined->about.name = identity.name;
    about->predefined->about.version = identity.version.to_string();

    auto menu = new_node(MenuKind::Menu, std::nullopt, table);
    menu->children = {
        submenu("Edit", {predefined(A::Undo), predefined(A::Redo), predefined(A::Separator),
                         predefined(A::Cut), predefined(A::Copy), predefined(A::Paste),
                         predefined(A::SelectAll)}),
        submenu("Window",
                {predefined(A::Minimize), predefined(A::Maximize), predefined(A::CloseWindow)}),
        submenu("Help", {std::move(about)}),
    };
    (void)webview_label;
    return menu;
}

GtkWidget* Menus::build_item(const std::shared_ptr<MenuNode>& node, GtkAccelGroup* group) {
    // Separators need no label, icon or signal; they are only tracked so setters on the node still
    // reach them.
    if (node->predefined && node->predefined->action == PredefinedAction::Separator) {
        GtkWidget* separator = gtk_separator_menu_item_new();
        track(node, separator);
        return separator;
    }
    GtkWidget* item =
        node->kind == MenuKind::Check ? gtk_check_menu_item_new() : gtk_menu_item_new();
    // An icon and then an accel label sit in a horizontal box; the label is tied to the item so
    // that it shows the item's shortcut.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* image = gtk_image_new();
    // Shown only while there is an icon, whatever show_all does to the bar around it.
    gtk_widget_set_no_show_all(image, TRUE);
    GtkWidget* label = gtk_accel_label_new("");
    gtk_label_set_text_with_mnemonic(GTK_LABEL(label),
                                     gtk_mnemonic_label(shown_text(*node)).c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(label), item);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item);
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
    gtk_widget_show_all(item);
    // Stored on the item so the setters and the apply_ helpers can reach the inner widgets later;
    // the group is null for popups.
    g_object_set_data(G_OBJECT(item), kLabelKey, label);
    g_object_set_data(G_OBJECT(item), kImageKey, image);
    g_object_set_data(G_OBJECT(item), kAccelGroupKey, group);

    apply_icon(item, node->icon);
    // Predefined items pass install false: their standard shortcut is shown but not bound.
    apply_accelerator(item, shown_accelerator(*node), !node->predefined);
    gtk_widget_set_sensitive(item, node->enabled);
    if (node->kind == MenuKind::Check) {
        // g_syncing swallows the activate signal GTK emits for this initial state, so building a
        // checked item never reports a click.
        g_syncing = true;
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node->checked);
        g_syncing = false;
    }
    // Submenus are built recursively with the same group, so shortcuts inside a bar's submenus
    // bind to that window too; only items without a submenu connect activate.
    if (node->kind == MenuKind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        fill_shell(node, GTK_MENU_SHELL(submenu), group);
    } else {
        std::weak_ptr<MenuNode> weak = node;
        connect_signal<GtkMenuItem, void, GtkMenuItem*>(
            GTK_MENU_ITEM(item), "activate", [this, weak](GtkMenuItem* activated) {
                if (g_syncing) return;
                if (auto alive = weak.lock()) on_activate(alive, GTK_WIDGET(activated));
            });
    }
    track(node, item);
    return item;
}

void Menus::fill_shell(const std::shared_ptr<MenuNode>& container, GtkMenuShell* shell,
                       GtkAccelGroup* group) {
    // Each child gets a new widget in every shell, so a node placed in two shells owns two
    // widgets.
    for (const auto& child : container->children) {
        gtk_menu_shell_append(shell, build_item(child, group));
    }
}

void Menus::on_activate(const std::shared_ptr<MenuNode>& node, GtkWidget* widget) {
    // set_checked raises g_syncing while it updates the other copies, so their activate signals
    // are not taken for further clicks.
    if (node->kind == MenuKind::Check) {
        // The user toggled one copy; the others follow.
        node->checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
        set_checked(*node, node->checked);
    }
    // State is synced before the built-in action and the page notification, so a page that calls
    // is_checked when notified sees the new value.
    if (node->predefined) run_predefined(*node->predefined, widget);
    if (node->handler) node->handler->send(node->id);
}

void Menus::run_predefined(const PredefinedItem& item, GtkWidget* widget) {
    // The target is the window holding the widget; failing that, an active shell window, or the
    // first listed window when none is active.
    GtkWindow* window = window_of_widget(widget);
    WindowEntry* entry = window != nullptr ? m_shell.find_window(window) : nullptr;
    if (entry == nullptr) {
        for (const auto& [id, candidate] : m_shell.windows()) {
            if (entry == nullptr || gtk_window_is_active(candidate.window)) {
                entry = m_shell.find_window(candidate.window);
            }
        }
    }
    if (entry == nullptr) return;
    window = entry->window;

    // Editing actions go to the focused web view, or to the window's first web view when focus is
    // elsewhere; with no web view they do nothing.
    if (const char* command = editing_command(item.action)) {
        GtkWidget* focus = gtk_window_get_focus(window);
        WebKitWebView* view =
            focus != nullptr && WEBKIT_IS_WEB_VIEW(focus)
                ? WEBKIT_WEB_VIEW(focus)
                : (entry->webviews.empty() ? nullptr : entry->webviews.front().view);
        if (view != nullptr) webkit_web_view_execute_editing_command(view, command);
        return;
    }
    switch (item.action) {
        case PredefinedAction::Minimize:
            gtk_window_iconify(window);
            break;
        case PredefinedAction::Maximize:
            toggle_maximized(window);
            break;
        case PredefinedAction::Fullscreen:
            toggle_fullscreen(window);
            break;
        case PredefinedAction::CloseWindow:
            // The same road as the window's close button: pages may still keep it open.
            gtk_window_close(window);
            break;
        case PredefinedAction::Quit: {
            // Windows are collected first so the loop does not walk the shell's window list while
            // closing windows.
            std::vector<GtkWindow*> windows;
            for (const auto& [id, open] : m_shell.windows()) windows.push_back(open.window);
            for (GtkWindow* open : windows) gtk_window_close(open);
            break;
        }
        case PredefinedAction::About:
            show_about(window, item.about);
            break;
        default:
            // Hide, HideOthers, ShowAll, Services, BringAllToFront: no Linux desktop meaning.
            break;
    }
}

// If any item fails a check, nothing is changed.
Result<void> Menus::insert(const std::shared_ptr<MenuNode>& container,
                           std::vector<std::shared_ptr<MenuNode>> items, std::size_t position) {
    // A menu inside itself would be built for ever.
    std::function<bool(const MenuNode&)> contains_container = [&](const MenuNode& node) {
        if (&node == container.get()) return true;
        return std::any_of(node.children.begin(), node.children.end(),
                           [&](const auto& child) { return contains_container(*child); });
    };
    // Inserting submenu S into T fails when T is already among S's descendants, because walking S
    // reaches T.
    for (const auto& item : items) {
        if (item->kind == MenuKind::Menu) return fail(std::string(kUnexpectedMenuKind));
        if (contains_container(*item)) return fail("menu error: a menu cannot contain itself");
    }
    // Clamped, so any position past the end appends.
    position = std::min(position, container->children.size());
    // Every shell showing the container gets the new widgets at the same index, keeping widget
    // positions equal to child positions; each shell's items use the group stored on that shell,
    // if it has one.
    for (GtkMenuShell* shell : shells_of(*container)) {
        auto* group =
            static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(shell), kAccelGroupKey));
        int at = static_cast<int>(position);
        for (const auto& item : items) gtk_menu_shell_insert(shell, build_item(item, group), at++);
    }
    container->children.insert(container->children.begin() + static_cast<std::ptrdiff_t>(position),
                               items.begin(), items.end());
    return {};
}

std::shared_ptr<MenuNode> Menus::remove_at(const std::shared_ptr<MenuNode>& container,
                                           std::size_t position) {
    if (position >= container->children.size()) return nullptr;
    auto removed = container->children[position];
    // Every shell of the container mirrors its children, so the widget at the same position is
    // this item's.
    for (GtkMenuShell* shell : shells_of(*container)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
        if (GList* widget = g_list_nth(children, static_cast<guint>(position))) {
            // Destroying the widget fires track's destroy handler, which drops it from the item's
            // widget list.
            gtk_widget_destroy(GTK_WIDGET(widget->data));
        }
        g_list_free(children);
    }
    container->children.erase(container->children.begin() + static_cast<std::ptrdiff_t>(position));
    return removed;
}

Result<void> Menus::remove(const std::shared_ptr<MenuNode>& container,
                           const std::shared_ptr<MenuNode>& item) {
    auto& children = container->children;
    auto found = std::find(children.begin(), children.end(), item);
    if (found == children.end()) return fail("menu error: the item is not in this menu");
    (void)remove_at(container, static_cast<std::size_t>(found - children.begin()));
    return {};
}

// Each setter stores the value on the node first, so widgets built later pick it up in build_item,
// then updates the widgets that already exist.
void Menus::set_text(MenuNode& node, std::string text) {
    node.text = std::move(text);
    const std::string label = gtk_mnemonic_label(shown_text(node));
    for (GtkWidget* widget : node.widgets) {
        if (auto* shown = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(widget), kLabelKey))) {
            gtk_label_set_text_with_mnemonic(shown, label.c_str());
        }
    }
}

void Menus::set_enabled(MenuNode& node, bool enabled) {
    node.enabled = enabled;
    for (GtkWidget* widget : node.widgets) gtk_widget_set_sensitive(widget, enabled);
}

void Menus::set_accelerator(MenuNode& node, std::string accelerator) {
    node.accelerator = std::move(accelerator);
    // install is true here, but a binding still needs a group on the item, so popup copies only
    // show the shortcut.
    for (GtkWidget* widget : node.widgets) apply_accelerator(widget, node.accelerator, true);
}

void Menus::set_checked(MenuNode& node, bool checked) {
    node.checked = checked;
    // g_syncing keeps the activate signals emitted by set_active from being handled as clicks;
    // widgets that are not check items are skipped.
    g_syncing = true;
    for (GtkWidget* widget : node.widgets) {
        if (GTK_IS_CHECK_MENU_ITEM(widget)) {
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), checked);
        }
    }
    g_syncing = false;
}

void Menus::set_icon(MenuNode& node, std::optional<Image> icon) {
    node.icon = std::move(icon);
    for (GtkWidget* widget : node.widgets) apply_icon(widget, node.icon);
}

// Replaces any bar already on this window: the old record is erased before its bar is destroyed,
// so the old bar's destroy handler finds nothing to remove. Returns the menu shown before, or
// null.
std::shared_ptr<MenuNode> Menus::set_window_menu(WindowEntry& window,
                                                 const std::shared_ptr<MenuNode>& menu) {
    GtkWindow* gtk_window = window.window;
    std::shared_ptr<MenuNode> previous;
    if (auto found = m_window_menus.find(gtk_window); found != m_window_menus.end()) {
        InstalledMenu old = found->second;
        m_window_menus.erase(found);
        previous = old.menu;
        gtk_window_remove_accel_group(gtk_window, old.accelGroup);
        gtk_widget_destroy(old.bar);
    }

    // Each bar gets its own accel group, which is dropped from the window together with the bar on
    // replacement.
    GtkAccelGroup* group = gtk_accel_group_new();
    gtk_window_add_accel_group(gtk_window, group);
    g_object_unref(group);  // the window holds it now

    GtkWidget* bar = gtk_menu_bar_new();
    g_object_set_data(G_OBJECT(bar), kAccelGroupKey, group);
    track(menu, bar);
    fill_shell(menu, GTK_MENU_SHELL(bar), group);
    // On top of the content box, so the web view below gives up the bar's height.
    gtk_box_pack_start(window.content, bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(window.content, bar, 0);
    gtk_widget_show_all(bar);

    // The record (and with it the window's reference to the menu) goes with the bar, which
    // goes with the window.
    m_window_menus[gtk_window] = InstalledMenu{menu, bar, group};
    // Erases only while the record still points at this bar, so a bar destroyed after being
    // replaced cannot remove its successor's record.
    connect_signal<GtkWidget, void, GtkWidget*>(
        bar, "destroy", [this, gtk_window](GtkWidget* gone) {
            auto found = m_window_menus.find(gtk_window);
            if (found != m_window_menus.end() && found->second.bar == gone)
                m_window_menus.erase(found);
        });
    return previous;
}

// Windows whose bar shows the old application menu switch to the new one, while windows showing
// some other menu keep it; the windows are collected first because set_window_menu changes
// m_window_menus.
std::shared_ptr<MenuNode> Menus::set_app_menu(const std::shared_ptr<MenuNode>& menu) {
    auto previous = std::exchange(m_app_menu, menu);
    if (previous) {
        std::vector<GtkWindow*> showing;
        for (const auto& [window, installed] : m_window_menus) {
            if (installed.menu == previous) showing.push_back(window);
        }
        for (GtkWindow* window : showing) {
            if (WindowEntry* entry = m_shell.find_window(window)) set_window_menu(*entry, menu);
        }
    }
    return previous;
}

void Menus::popup(const std::shared_ptr<MenuNode>& menu, WindowEntry& window,
                  const std::optional<PopupPosition>& at) {
    // Each popup is a new GtkMenu tracked on the menu node, so inserts and removals made while it
    // is open reach it too.
    GtkWidget* shell = gtk_menu_new();
    track(menu, shell);
    // Shown objects stay alive even if the page closes its handle meanwhile.
    connect_signal<GtkWidget, void, GtkWidget*>(shell, "destroy", [keep = menu](GtkWidget*) {});
    // No accel group: shortcuts are shown in context menus but not bound.
    fill_shell(menu, GTK_MENU_SHELL(shell), nullptr);
    // Attached to the window so that predefined items find it.
    gtk_menu_attach_to_widget(GTK_MENU(shell), GTK_WIDGET(window.window), nullptr);
    // The context menu lives until it closes; it is destroyed from the idle loop because GTK
    // deactivates the menu before it activates the chosen item.
    g_signal_connect(shell, "deactivate", G_CALLBACK(+[](GtkMenuShell* closed, gpointer) {
                         // The idle source holds its own reference to the menu and releases it
                         // with g_object_unref after the destroy has run.
                         g_idle_add_full(
                             G_PRIORITY_DEFAULT_IDLE,
                             +[](gpointer data) -> gboolean {
                                 gtk_widget_destroy(GTK_WIDGET(data));
                                 return G_SOURCE_REMOVE;
                             },
                             g_object_ref(closed), g_object_unref);
                     }),
                     nullptr);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window.window));
    // Coordinates are relative to the window; physical ones are divided by the scale factor, so x
    // 300 at scale 2 becomes 150. Without a position, or before the window is realized, the menu
    // opens at the pointer.
    if (at && gdk != nullptr) {
        const double scale =
            at->physical ? gtk_widget_get_scale_factor(GTK_WIDGET(window.window)) : 1.0;
        GdkRectangle rect{static_cast<int>(at->x / scale), static_cast<int>(at->y / scale), 1, 1};
        gtk_menu_popup_at_rect(GTK_MENU(shell), gdk, &rect, GDK_GRAVITY_NORTH_WEST,
                               GDK_GRAVITY_NORTH_WEST, nullptr);
    } else {
        gtk_menu_popup_at_pointer(GTK_MENU(shell), nullptr);
    }
}

}  // namespace velora

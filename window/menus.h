// The page's menus as live GTK objects. A `MenuNode` is one object the page knows by handle (a
// menu, a submenu or an item); it may be shown in several places at once (a window's menu bar,
// a context menu), so it keeps the GTK widgets built for it and changes all of them together.
// Everything here runs on the main thread.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/result.h"
#include "bridge/channels.h"
#include "window/menu_model.h"
#include "window/resources.h"
#include "window/shell.h"

namespace velora {

// The page channel of an item's action; closed when the item goes.
class MenuHandler {
  public:
    // `closing` is set when the shell is being torn down; the channel is then left alone,
    // since the page and the shell's stores are going away.
    MenuHandler(Shell& shell, CallbackId id, std::string webview_label,
                std::shared_ptr<const bool> closing);
    ~MenuHandler();
    MenuHandler(const MenuHandler&) = delete;
    MenuHandler& operator=(const MenuHandler&) = delete;

    void send(const std::string& item_id);

  private:
    ShellChannel m_channel;
    ScriptRunner m_run_script;
    std::shared_ptr<const bool> m_closing;
};

struct MenuNode {
    MenuKind kind = MenuKind::MenuItem;
    std::string id;
    HandleId rid = 0;  // in the resource table of the web view that created it
    std::string text;  // in "&" notation
    bool enabled = true;
    std::string accelerator;  // GTK syntax, empty for none
    bool checked = false;
    std::optional<Image> icon;
    std::optional<PredefinedItem> predefined;
    std::vector<std::shared_ptr<MenuNode>> children;  // Menu and Submenu
    std::shared_ptr<MenuHandler> handler;

    // Live widgets: menu items for items and submenus, menu shells (bars, context menus) for
    // a Menu. Each removes itself when GTK destroys it.
    std::vector<GtkWidget*> widgets;
};

class Menus {
  public:
    explicit Menus(Shell& shell);
    ~Menus();
    Menus(const Menus&) = delete;
    Menus& operator=(const Menus&) = delete;

    // Builds an object and everything nested in its options, registering each in `table`.
    Result<std::shared_ptr<MenuNode>> create(const MenuItemOptions& options,
                                             const std::string& webview_label,
                                             ResourceTable& table);
    // Edit, Window and Help.
    std::shared_ptr<MenuNode> create_default(const std::string& webview_label,
                                             ResourceTable& table);

    // Turns `items` entries into nodes: existing ones from `table`, new ones built.
    Result<std::vector<std::shared_ptr<MenuNode>>> resolve_items(
        const std::vector<MenuItemSpec>& specs, const std::string& webview_label,
        ResourceTable& table);

    // position past the end appends.
    Result<void> insert(const std::shared_ptr<MenuNode>& container,
                        std::vector<std::shared_ptr<MenuNode>> items, std::size_t position);
    // The removed node, or null when there is none at that position.
    std::shared_ptr<MenuNode> remove_at(const std::shared_ptr<MenuNode>& container,
                                        std::size_t position);
    Result<void> remove(const std::shared_ptr<MenuNode>& container,
                        const std::shared_ptr<MenuNode>& item);

    void set_text(MenuNode& node, std::string text);
    void set_enabled(MenuNode& node, bool enabled);
    // `accelerator` in GTK syntax, empty to remove it.
    void set_accelerator(MenuNode& node, std::string accelerator);
    void set_checked(MenuNode& node, bool checked);
    void set_icon(MenuNode& node, std::optional<Image> icon);

    // The window's previous menu, or null.
    std::shared_ptr<MenuNode> set_window_menu(WindowEntry& window,
                                              const std::shared_ptr<MenuNode>& menu);
    // The previous application menu, or null.
    std::shared_ptr<MenuNode> set_app_menu(const std::shared_ptr<MenuNode>& menu);
    void popup(const std::shared_ptr<MenuNode>& menu, WindowEntry& window,
               const std::optional<PopupPosition>& at);

    // The node's handle in `table`, adding it again when the page has closed it.
    static HandleId ensure_registered(const std::shared_ptr<MenuNode>& node, ResourceTable& table);

  private:
    struct InstalledMenu {
        std::shared_ptr<MenuNode> menu;
        GtkWidget* bar = nullptr;
        GtkAccelGroup* accelGroup = nullptr;
    };

    std::shared_ptr<MenuNode> new_node(MenuKind kind, std::optional<std::string> id,
                                       ResourceTable& table);
    GtkWidget* build_item(const std::shared_ptr<MenuNode>& node, GtkAccelGroup* group);
    void fill_shell(const std::shared_ptr<MenuNode>& container, GtkMenuShell* shell,
                    GtkAccelGroup* group);
    void on_activate(const std::shared_ptr<MenuNode>& node, GtkWidget* widget);
    void run_predefined(const PredefinedItem& item, GtkWidget* widget);
    // Items given the same page channel share one shell channel, so that its message indexes
    // count across all of them.
    std::shared_ptr<MenuHandler> handler_for(CallbackId id, const std::string& webview_label);

    Shell& m_shell;
    std::map<GtkWindow*, InstalledMenu> m_window_menus;
    std::shared_ptr<MenuNode> m_app_menu;
    std::map<std::pair<std::string, CallbackId>, std::weak_ptr<MenuHandler>> m_handlers;
    std::shared_ptr<bool> m_closing = std::make_shared<bool>(false);
};

}  // namespace velora

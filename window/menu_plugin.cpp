// The "menu" command group: the page builds menus from handles in its resource table, installs
// them as a window's menu bar or the application menu, and pops them up as context menus.
#include <functional>
#include <set>
#include <string>

#include "bridge/arguments.h"
#include "bridge/channels.h"
#include "window/async_command.h"
#include "window/builtin_plugins.h"
#include "window/menus.h"

namespace velora {
namespace {

// Every command this group knows.
const std::set<std::string, std::less<>>& menu_commands() {
    // Built once on first use; handle declines any name missing from this list so that another
    // plugin can take it.
    static const std::set<std::string, std::less<>> commands = {
        "new",
        "create_default",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "set_as_app_menu",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "is_checked",
        "set_checked",
        "set_icon",
    };
    return commands;
}

// Dispatch for the group: handle filters by name, run decodes the arguments shared by all commands
// and looks up the target node, and run_on does the work for each command through m_menus.
class MenuPlugin final : public Plugin {
  public:
    explicit MenuPlugin(Shell& shell) : m_shell(shell), m_menus(shell) {}

    std::string_view name() const override { return "menu"; }

    // Returns false only for names outside menu_commands; every recognised command is answered
    // through call.resolver, either here or through answer_from_main_thread, and returns true.
    bool handle(CommandInvocation& call) override {
        if (menu_commands().count(call.command) == 0) return false;
        // Calls arrive on the main thread, where the GTK work can run at once; anything that
        // comes from another thread posts it there and waits.
        auto work = [this, call]() -> Result<Json> { return run(call); };
        // work captures call by value, so it does not depend on the caller's invocation object
        // staying alive after handle returns.
        if (main_thread::is_main_thread()) {
            auto result = work();
            if (result) {
                call.resolver.resolve(*result);
            } else {
                call.resolver.reject(result.error());
            }
        } else {
            answer_from_main_thread(call, std::move(work));
        }
        return true;
    }

  private:
    Result<Json> run(const CommandInvocation& call);
    Result<Json> run_on(const CommandInvocation& call, const std::shared_ptr<MenuNode>& node,
                        ResourceTable& table);
    Result<WindowEntry*> target_window(const CommandInvocation& call);

    Shell& m_shell;
    // Holds the installed window bars, the application menu and the shared page handlers for the
    // lifetime of this plugin.
    Menus m_menus;
};

// Used for the previously installed menu: a null node (nothing was installed) becomes JSON null;
// otherwise the node is registered again if its handle was closed, so the page always gets a rid
// that resolves.
Json ref_or_null(const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
    if (!node) return nullptr;
    return menu_item_ref(Menus::ensure_registered(node, table), node->id);
}

// Like ref_or_null but also carries the node's kind; items, get and remove_at return one of these
// per entry.
Json entry_of(const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
    return menu_item_entry(Menus::ensure_registered(node, table), node->id, node->kind);
}

// Checks the container's direct children first, then descends into each child in order; with
// children [A, B], where B directly holds id "x" and A holds "x" two levels down, A's deeper match
// is returned because A is searched before B.
std::shared_ptr<MenuNode> find_by_id(const MenuNode& container, const std::string& id) {
    for (const auto& child : container.children) {
        if (child->id == id) return child;
    }
    for (const auto& child : container.children) {
        if (auto found = find_by_id(*child, id)) return found;
    }
    return nullptr;
}

// Picks the window named by the optional "window" argument; when it is missing or empty, the
// calling page's window (call.windowLabel) is used, and an unknown label fails with "window not
// found".
Result<WindowEntry*> MenuPlugin::target_window(const CommandInvocation& call) {
    auto label = optional_argument<std::string>(call, "window");
    if (!label) return fail(label.error());
    const std::string& name = label->value_or("").empty() ? call.windowLabel : **label;
    WindowEntry* window = m_shell.find_window(name);
    if (window == nullptr) return fail("window not found");
    return window;
}

// Every command works in the calling webview's resource table, so a rid is looked up only among
// that page's handles.
Result<Json> MenuPlugin::run(const CommandInvocation& call) {
    auto table = m_shell.resources().table_for(call.webviewLabel);
    // create_default is the only command that needs no "kind" argument.
    if (call.command == "create_default") {
        auto menu = m_menus.create_default(call.webviewLabel, *table);
        return menu_item_ref(menu->rid, menu->id);
    }
    auto kind = required_argument<MenuKind>(call, "kind");
    if (!kind) return fail(kind.error());

    // "options" may be omitted, in which case an empty object is decoded for the given kind; a
    // "handler" channel, if given, is attached by its id.
    if (call.command == "new") {
        auto raw = optional_argument<Json>(call, "options");
        if (!raw) return fail(raw.error());
        auto options = decode_menu_options(raw->value_or(Json::object()), *kind);
        if (!options) return fail(invalid_args_text("options", call.command, options.error()));
        auto handler = optional_argument<ChannelRef>(call, "handler");
        if (!handler) return fail(handler.error());
        if (*handler) options->handler = (*handler)->id;
        auto node = m_menus.create(*options, call.webviewLabel, *table);
        if (!node) return fail(node.error());
        return menu_item_ref((*node)->rid, (*node)->id);
    }

    // Every remaining command acts on an existing node named by rid.
    auto rid = required_argument<HandleId>(call, "rid");
    if (!rid) return fail(rid.error());
    auto node = table->get<MenuNode>(*rid);
    // A handle of another kind names nothing of the kind asked for.
    if (!node || (*node)->kind != *kind) return fail(invalid_resource_text(*rid));
    // Commands that menu_command_accepts rejects for this kind are refused before any state is
    // touched.
    if (!menu_command_accepts(call.command, *kind)) return fail(std::string(kUnexpectedMenuKind));
    return run_on(call, *node, *table);
}

// Each branch reads only the arguments its own command needs; setters change the node and its live
// widgets through m_menus.
Result<Json> MenuPlugin::run_on(const CommandInvocation& call,
                                const std::shared_ptr<MenuNode>& node, ResourceTable& table) {
    const std::string& command = call.command;
    const Json null = nullptr;

    if (command == "append" || command == "prepend" || command == "insert") {
        auto raw = required_argument<Json>(call, "items");
        if (!raw) return fail(raw.error());
        auto specs = decode_menu_items(*raw);
        if (!specs) return fail(invalid_args_text("items", command, specs.error()));
        // append uses the current child count and prepend uses 0; an insert position past the end
        // is clamped by Menus::insert, so position 10 on a three-item menu lands at index 3.
        std::size_t position = command == "prepend" ? 0 : node->children.size();
        if (command == "insert") {
            auto at = required_argument<std::uint64_t>(call, "position");
            if (!at) return fail(at.error());
            position = static_cast<std::size_t>(*at);
        }
        // Existing rids are looked up and inline options created before insertion; if resolving
        // fails, insert is never called and the container keeps its children.
        auto items = m_menus.resolve_items(*specs, call.webviewLabel, table);
        if (!items) return fail(items.error());
        auto inserted = m_menus.insert(node, std::move(items).value(), position);
        if (!inserted) return fail(inserted.error());
        return null;
    }
    if (command == "remove") {
        auto raw = required_argument<Json>(call, "item");
        if (!raw) return fail(raw.error());
        // The item is a [rid, kind] pair, and the handle must hold a node of exactly that kind.
        if (!raw->is_array() || raw->size() != 2) {
            return fail(invalid_args_text(
                "item", command,
                "invalid type: " + describe_json_value(*raw) + ", expected a tuple of size 2"));
        }
        auto item_rid = ArgumentDecoder<HandleId>::decode((*raw)[0]);
        if (!item_rid) return fail(invalid_args_text("item", command, item_rid.error()));
        auto item_kind = ArgumentDecoder<MenuKind>::decode((*raw)[1]);
        if (!item_kind) return fail(invalid_args_text("item", command, item_kind.error()));
        auto item = table.get<MenuNode>(*item_rid);
        if (!item || (*item)->kind != *item_kind) return fail(invalid_resource_text(*item_rid));
        auto removed = m_menus.remove(node, *item);
        if (!removed) return fail(removed.error());
        return null;
    }
    if (command == "remove_at") {
        auto position = required_argument<std::uint64_t>(call, "position");
        if (!position) return fail(position.error());
        auto removed = m_menus.remove_at(node, static_cast<std::size_t>(*position));
        // An out-of-range position is not an error: the answer is null and nothing changes.
        return removed ? entry_of(removed, table) : null;
    }
    if (command == "items") {
        Json entries = Json::array();
        for (const auto& child : node->children) entries.push_back(entry_of(child, table));
        return entries;
    }
    if (command == "get") {
        auto id = required_argument<std::string>(call, "id");
        if (!id) return fail(id.error());
        auto found = find_by_id(*node, *id);
        // The search also covers nested submenus, and the answer is null when no id matches.
        return found ? entry_of(found, table) : null;
    }
    if (command == "popup") {
        auto at = optional_argument<PopupPosition>(call, "at");
        if (!at) return fail(at.error());
        auto window = target_window(call);
        if (!window) return fail(window.error());
        // at is optional; without it the menu opens at the pointer.
        m_menus.popup(node, **window, *at);
        return null;
    }
    // Both installers answer with the menu that was installed before, or null when there was none.
    if (command == "set_as_window_menu") {
        auto window = target_window(call);
        if (!window) return fail(window.error());
        return ref_or_null(m_menus.set_window_menu(**window, node), table);
    }
    if (command == "set_as_app_menu") return ref_or_null(m_menus.set_app_menu(node), table);
    if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
        return null;  // macOS only
    }
    // Empty text on a predefined item reports its built-in label, the same text shown_text puts on
    // the widgets.
    if (command == "text") {
        if (node->text.empty() && node->predefined)
            return Json(predefined_label(*node->predefined));
        return Json(node->text);
    }
    if (command == "set_text") {
        auto text = required_argument<std::string>(call, "text");
        if (!text) return fail(text.error());
        m_menus.set_text(*node, std::move(text).value());
        return null;
    }
    if (command == "is_enabled") return Json(node->enabled);
    if (command == "set_enabled") {
        auto enabled = required_argument<bool>(call, "enabled");
        if (!enabled) return fail(enabled.error());
        m_menus.set_enabled(*node, *enabled);
        return null;
    }
    // Omitting "accelerator" clears it: the empty text removes any installed key binding as well
    // as the shown shortcut.
    if (command == "set_accelerator") {
        auto accelerator = optional_argument<std::string>(call, "accelerator");
        if (!accelerator) return fail(accelerator.error());
        std::string gtk_text;
        if (*accelerator) {
            auto parsed = gtk_accelerator_text(**accelerator);
            if (!parsed) return fail(parsed.error());
            gtk_text = std::move(parsed).value();
        }
        m_menus.set_accelerator(*node, std::move(gtk_text));
        return null;
    }
    if (command == "is_checked") return Json(node->checked);
    if (command == "set_checked") {
        auto checked = required_argument<bool>(call, "checked");
        if (!checked) return fail(checked.error());
        m_menus.set_checked(*node, *checked);
        return null;
    }
    // Omitting "icon" clears it; a given handle must name an Image that passes check_icon, and the
    // node keeps its own copy of the pixels.
    if (command == "set_icon") {
        auto icon = optional_argument<HandleId>(call, "icon");
        if (!icon) return fail(icon.error());
        std::optional<Image> pixels;
        if (*icon) {
            auto image = table.get<Image>(**icon);
            if (!image) return fail(image.error());
            auto checked = check_icon(**image);
            if (!checked) return fail(checked.error());
            pixels = **image;
        }
        m_menus.set_icon(*node, std::move(pixels));
        return null;
    }
    // Reached only for a listed command that no branch above handles.
    return fail(std::string(kUnexpectedMenuKind));
}

}  // namespace

std::unique_ptr<Plugin> make_menu_plugin(Shell& shell) {
    return std::make_unique<MenuPlugin>(shell);
}

}  // namespace velora

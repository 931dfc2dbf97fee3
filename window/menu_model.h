// The display-free half of the page's menus: item kinds, which command suits which kind, the
// `options` record of new items, predefined items, accelerator texts and mnemonic labels. The
// live GTK objects are built from these in window/menus.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/result.h"
#include "bridge/arguments.h"
#include "bridge/command.h"
#include "window/image_plugin.h"
#include "window/resources.h"

namespace velora {

enum class MenuKind { Menu, Submenu, MenuItem, Predefined, Check, Icon };

inline constexpr std::string_view kUnexpectedMenuKind = "unexpected menu item kind";

std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> parse_menu_kind(std::string_view name);

template <>
struct ArgumentDecoder<MenuKind> {
    static Result<MenuKind> decode(const Json& value);
};

// Whether the command (the part after "plugin:menu|") may act on an object of this kind.
bool menu_command_accepts(std::string_view command, MenuKind kind);

// Items the shell knows how to label and run. Actions the desktop has no equivalent for on
// Linux (Services, Hide, ...) are shown but do nothing.
enum class PredefinedAction {
    Separator,
    Copy,
    Cut,
    Paste,
    SelectAll,
    Undo,
    Redo,
    Minimize,
    Maximize,
    Fullscreen,
    Hide,
    HideOthers,
    ShowAll,
    CloseWindow,
    Quit,
    Services,
    BringAllToFront,
    About,
};

struct AboutMetadata {
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> comments;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> website;
    std::optional<std::string> websiteLabel;
    std::vector<std::string> authors;
};

struct PredefinedItem {
    PredefinedAction action = PredefinedAction::Separator;
    AboutMetadata about;  // About only
};

// The `item` option: a name ("Copy", "SelectAll", ...) or {"About": metadata or null}.
Result<PredefinedItem> decode_predefined_item(const Json& value);

// The label an item of this action shows when the page gives none, in "&" notation.
std::string predefined_label(const PredefinedItem& item);
// The accelerator shown next to it, or empty. Only the editing items have one, and it is only
// shown: the web view handles those keys itself, so the page's own key handlers keep working.
std::string_view predefined_accelerator(PredefinedAction action);

struct MenuItemOptions;

// An entry of `items`: an existing object as [rid, item id], or the options of a new one.
struct MenuItemReference {
    HandleId rid = 0;
    std::string id;
};
using MenuItemSpec = std::variant<MenuItemReference, MenuItemOptions>;

struct MenuItemOptions {
    // The kind a nested options object makes, told by its keys: `items` a submenu, `item` a
    // predefined item, `checked` a check item, `icon` an icon item, else a plain item.
    MenuKind kind = MenuKind::MenuItem;
    std::optional<std::string> id;
    std::optional<std::string> text;
    bool enabled = true;
    std::optional<std::string> accelerator;
    bool checked = false;
    std::optional<HandleId> icon;
    std::optional<PredefinedItem> predefined;
    std::vector<MenuItemSpec> items;
    std::optional<CallbackId> handler;
};

// `options` of `new` (the kind comes from the command's `kind`), and the entries of `items`.
// Failures are the detail part of the invalid-args text.
Result<MenuItemOptions> decode_menu_options(const Json& value, MenuKind kind);
Result<std::vector<MenuItemSpec>> decode_menu_items(const Json& value);

// "[rid, id]" and "[rid, id, kind]".
Json menu_item_ref(HandleId rid, const std::string& id);
Json menu_item_entry(HandleId rid, const std::string& id, MenuKind kind);

// An accelerator as the page writes it ("CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl+=") in GTK's
// accelerator syntax ("<Control><Shift>s"). Failures carry the whole "menu error: ..." text.
Result<std::string> gtk_accelerator_text(std::string_view accelerator);

// A label in "&" notation ("Cu&t", "Fish && Chips") as a GTK mnemonic label ("Cu_t",
// "Fish & Chips"); underscores of the text stay visible ("__").
std::string gtk_mnemonic_label(std::string_view text);

// `at` of `popup`: {"Logical": {x, y}} or {"Physical": {x, y}}.
struct PopupPosition {
    bool physical = false;
    double x = 0;
    double y = 0;
};
template <>
struct ArgumentDecoder<PopupPosition> {
    static Result<PopupPosition> decode(const Json& value);
};

// The pixels of an icon, checked against its size; failures carry the "invalid icon: " text.
Result<void> check_icon(const Image& image);

}  // namespace velora

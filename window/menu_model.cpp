/*
 * Turns the JSON arguments of the page's menu commands into plain menu records, and turns the
 * page's accelerator and label notations into the text GTK expects. The two tables at the top
 * drive every kind and predefined-item lookup, in both directions, by linear scan.
 * decode_menu_options and decode_menu_items call each other, so nested `items` arrays decode
 * recursively. Every failure comes back as a Failure whose text becomes the detail of an error,
 * and decoding stops at the first one.
 */
#include "window/menu_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "bridge/channels.h"

namespace velora {
namespace {

// Read by name in parse_menu_kind and by value in menu_kind_name, so a kind added here is
// recognised both ways. The names are matched exactly, and the list of names in the error text of
// ArgumentDecoder<MenuKind> must be kept in step by hand.
constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kKindNames = {{
    {MenuKind::Menu, "Menu"},
    {MenuKind::MenuItem, "MenuItem"},
    {MenuKind::Predefined, "Predefined"},
    {MenuKind::Submenu, "Submenu"},
    {MenuKind::Check, "Check"},
    {MenuKind::Icon, "Icon"},
}};

// One row of the predefined table. `name` is what the page sends as `item`, `label` is the default
// label in "&" notation, and `accelerator` is the shown key text, where empty means none.
struct PredefinedName {
    PredefinedAction action;
    std::string_view name;
    std::string_view label;
    std::string_view accelerator;
};

// About has no row, because its label depends on its metadata. So a plain string "About" is
// rejected by decode_predefined_item, predefined_label handles About before the scan, and
// predefined_accelerator gives About an empty accelerator.
constexpr std::array<PredefinedName, 17> kPredefinedNames = {{
    {PredefinedAction::Separator, "Separator", "", ""},
    {PredefinedAction::Copy, "Copy", "&Copy", "Ctrl+C"},
    {PredefinedAction::Cut, "Cut", "Cu&t", "Ctrl+X"},
    {PredefinedAction::Paste, "Paste", "&Paste", "Ctrl+V"},
    {PredefinedAction::SelectAll, "SelectAll", "Select &All", "Ctrl+A"},
    {PredefinedAction::Undo, "Undo", "&Undo", "Ctrl+Z"},
    {PredefinedAction::Redo, "Redo", "&Redo", "Ctrl+Shift+Z"},
    {PredefinedAction::Minimize, "Minimize", "&Minimize", ""},
    {PredefinedAction::Maximize, "Maximize", "Ma&ximize", ""},
    {PredefinedAction::Fullscreen, "Fullscreen", "&Fullscreen", ""},
    {PredefinedAction::Hide, "Hide", "&Hide", ""},
    {PredefinedAction::HideOthers, "HideOthers", "Hide &Others", ""},
    {PredefinedAction::ShowAll, "ShowAll", "Show &All", ""},
    {PredefinedAction::CloseWindow, "CloseWindow", "C&lose Window", ""},
    {PredefinedAction::Quit, "Quit", "&Quit", ""},
    {PredefinedAction::Services, "Services", "Services", ""},
    {PredefinedAction::BringAllToFront, "BringAllToFront", "Bring All to Front", ""},
}};

// Builds the shared "invalid type: <found>, expected <expected>" text used by every type check in
// this file.
Failure invalid_type(const Json& found, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(found) + ", expected " +
                std::string(expected));
}

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 127 out of the negative
// values that std::tolower does not accept.
std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Reads an optional member of an options object: absent and null are both "not given".
template <class T>
Result<std::optional<T>> member(const Json& object, std::string_view key) {
    // A present value of the wrong type is an error, not a default. For example "enabled": "yes"
    // fails here instead of falling back to true.
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) return std::optional<T>{};
    auto decoded = ArgumentDecoder<T>::decode(*found);
    if (!decoded) return fail(decoded.error());
    return std::optional<T>(std::move(decoded).value());
}

// Null yields metadata with every field empty, so {"About": null} is accepted. Keys not in the
// list below are ignored.
Result<AboutMetadata> decode_about(const Json& value) {
    AboutMetadata about;
    if (value.is_null()) return about;
    if (!value.is_object()) return invalid_type(value, "struct AboutMetadata");
    for (auto [key, field] :
         {std::pair{"name", &about.name}, std::pair{"version", &about.version},
          std::pair{"comments", &about.comments}, std::pair{"copyright", &about.copyright},
          std::pair{"license", &about.license}, std::pair{"website", &about.website},
          std::pair{"websiteLabel", &about.websiteLabel}}) {
        // Each field is left as nullopt when its key is absent or null, so the About dialog can
        // tell a field that was not given from one that is empty.
        auto text = member<std::string>(value, key);
        if (!text) return fail(text.error());
        *field = std::move(text).value();
    }
    // Absent or null authors become an empty list rather than an error.
    auto authors = member<std::vector<std::string>>(value, "authors");
    if (!authors) return fail(authors.error());
    about.authors = authors->value_or(std::vector<std::string>{});
    return about;
}

// A key name as GTK's accelerator parser spells it, or empty when there is none.
std::string gtk_key_name(std::string_view key) {
    // A single character: letters and digits become lower case ("S" gives "s"), listed punctuation
    // becomes its GTK name, and any other character has no key name.
    if (key.size() == 1) {
        const auto c = static_cast<unsigned char>(key[0]);
        if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
        static constexpr std::array<std::pair<char, std::string_view>, 12> kPunctuation = {{
            {',', "comma"},
            {'.', "period"},
            {'/', "slash"},
            {'\\', "backslash"},
            {';', "semicolon"},
            {'\'', "apostrophe"},
            {'`', "grave"},
            {'[', "bracketleft"},
            {']', "bracketright"},
            {'-', "minus"},
            {'=', "equal"},
            {'+', "plus"},
        }};
        for (const auto& [ch, name] : kPunctuation) {
            if (key[0] == ch) return std::string(name);
        }
        return {};
    }
    // Everything below compares the lower-cased name, so "PageUp", "pageup" and "PAGEUP" all
    // match.
    const std::string name = lower(key);
    // W3C key codes ("KeyA", "Digit1") as some pages write them.
    if (name.size() == 4 && name.starts_with("key") &&
        std::isalpha(static_cast<unsigned char>(name[3]))) {
        return name.substr(3);
    }
    if (name.size() == 6 && name.starts_with("digit") &&
        std::isdigit(static_cast<unsigned char>(name[5]))) {
        return name.substr(5);
    }
    // Function keys: "f5" gives "F5" and "F24" gives "F24". "F25" is out of range, and "F0" and
    // "F05" are refused by the leading-zero check. The length limit allows at most two digits, so
    // std::stoi cannot overflow or throw.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        const std::string digits = name.substr(1);
        if (std::all_of(digits.begin(), digits.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            digits[0] != '0') {
            const int number = std::stoi(digits);
            if (number >= 1 && number <= 24) return "F" + digits;
        }
    }
    // The left column must stay lower case, because it is compared with the lower-cased name. The
    // right column is the GTK spelling.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kNamed = {{
        {"space", "space"},
        {"tab", "Tab"},
        {"enter", "Return"},
        {"return", "Return"},
        {"escape", "Escape"},
        {"esc", "Escape"},
        {"backspace", "BackSpace"},
        {"delete", "Delete"},
        {"del", "Delete"},
        {"insert", "Insert"},
        {"home", "Home"},
        {"end", "End"},
        {"pageup", "Page_Up"},
        {"pagedown", "Page_Down"},
        {"up", "Up"},
        {"down", "Down"},
        {"left", "Left"},
        {"right", "Right"},
        {"arrowup", "Up"},
        {"arrowdown", "Down"},
        {"arrowleft", "Left"},
        {"arrowright", "Right"},
        {"plus", "plus"},
        {"minus", "minus"},
        {"equal", "equal"},
        {"comma", "comma"},
        {"period", "period"},
        {"slash", "slash"},
        {"backslash", "backslash"},
        {"semicolon", "semicolon"},
        {"quote", "apostrophe"},
        {"backquote", "grave"},
        {"bracketleft", "bracketleft"},
        {"bracketright", "bracketright"},
        {"printscreen", "Print"},
        {"capslock", "Caps_Lock"},
    }};
    // A key not found in any table falls through to an empty name, which gtk_accelerator_text
    // reports as an unknown key.
    for (const auto& [page_name, gtk_name] : kNamed) {
        if (name == page_name) return std::string(gtk_name);
    }
    return {};
}

// The GTK modifier of a page modifier name, or empty. There is no Command key on Linux, so the
// cross-platform "CmdOrCtrl" is Control and a plain "Cmd" or "Meta" the Super key.
std::string_view gtk_modifier(std::string_view token) {
    // Matching is case-insensitive. Each accepted token maps to one bracketed modifier, and
    // anything else is empty, which callers treat as "not a modifier".
    const std::string name = lower(token);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "cmdorcontrol" ||
        name == "commandorctrl" || name == "ctrl" || name == "control") {
        return "<Control>";
    }
    if (name == "shift") return "<Shift>";
    if (name == "alt" || name == "option") return "<Alt>";
    if (name == "cmd" || name == "command" || name == "super" || name == "meta") return "<Super>";
    return {};
}

// Strips whitespace at both ends and returns a view into the same text, so the argument must
// outlive the result.
std::string_view trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
    for (const auto& [value, name] : kKindNames) {
        if (value == kind) return name;
    }
    return {};
}

// Matching is case-sensitive: "menu" is not "Menu".
std::optional<MenuKind> parse_menu_kind(std::string_view name) {
    for (const auto& [value, kind_name] : kKindNames) {
        if (kind_name == name) return value;
    }
    return std::nullopt;
}

Result<MenuKind> ArgumentDecoder<MenuKind>::decode(const Json& value) {
    // The kind must be a JSON string. A number or an object fails with the invalid-type text
    // before any name is looked at.
    if (!value.is_string()) return invalid_type(value, "a string");
    const auto& name = value.get_ref<const std::string&>();
    if (auto kind = parse_menu_kind(name)) return *kind;
    return fail("unknown variant `" + name +
                "`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`");
}

// Commands not listed here are refused for every kind. For example "set_checked" is allowed only
// on Check, and "text" on everything except Menu.
bool menu_command_accepts(std::string_view command, MenuKind kind) {
    using K = MenuKind;
    auto one_of = [kind](std::initializer_list<MenuKind> kinds) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
    };
    if (command == "append" || command == "prepend" || command == "insert" || command == "remove" ||
        command == "remove_at" || command == "items" || command == "get" || command == "popup") {
        return one_of({K::Menu, K::Submenu});
    }
    // Only a top-level Menu can become the app or window menu, while the two nsapp commands accept
    // only a Submenu.
    if (command == "set_as_app_menu" || command == "set_as_window_menu") return kind == K::Menu;
    if (command == "set_as_windows_menu_for_nsapp" || command == "set_as_help_menu_for_nsapp") {
        return kind == K::Submenu;
    }
    if (command == "text" || command == "set_text") {
        return one_of({K::Submenu, K::MenuItem, K::Predefined, K::Check, K::Icon});
    }
    if (command == "is_enabled" || command == "set_enabled") {
        return one_of({K::Submenu, K::MenuItem, K::Check, K::Icon});
    }
    if (command == "set_accelerator") return one_of({K::MenuItem, K::Check, K::Icon});
    if (command == "is_checked" || command == "set_checked") return kind == K::Check;
    if (command == "set_icon") return one_of({K::Submenu, K::Icon});
    return false;
}

// A string must match a table name exactly ("Copy", not "copy"). An object must have exactly the
// single key "About".
Result<PredefinedItem> decode_predefined_item(const Json& value) {
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        for (const auto& entry : kPredefinedNames) {
            if (entry.name == name) return PredefinedItem{entry.action, {}};
        }
        return fail("unknown predefined menu item `" + name + "`");
    }
    if (value.is_object() && value.size() == 1 && value.contains("About")) {
        // The About value goes through decode_about, so null there gives empty metadata and a
        // wrong type fails with the AboutMetadata invalid-type text.
        auto about = decode_about(value.at("About"));
        if (!about) return fail(about.error());
        return PredefinedItem{PredefinedAction::About, std::move(about).value()};
    }
    return invalid_type(value, "a predefined menu item name or {\"About\": metadata}");
}

// With an About name of "Foo" the label is "&About Foo". Without a name it is "&About".
std::string predefined_label(const PredefinedItem& item) {
    if (item.action == PredefinedAction::About) {
        return item.about.name ? "&About " + *item.about.name : "&About";
    }
    for (const auto& entry : kPredefinedNames) {
        if (entry.action == item.action) return std::string(entry.label);
    }
    return {};
}

// Empty for About and for every action whose row has no accelerator, so only the editing items
// show one.
std::string_view predefined_accelerator(PredefinedAction action) {
    for (const auto& entry : kPredefinedNames) {
        if (entry.action == action) return entry.accelerator;
    }
    return {};
}

// Members are decoded in a fixed order and the first failure is returned. Missing or null
// `enabled` means true and `checked` means false.
Result<MenuItemOptions> decode_menu_options(const Json& value, MenuKind kind) {
    if (!value.is_object()) return invalid_type(value, "struct MenuItemOptions");
    MenuItemOptions options;
    options.kind = kind;

    auto id = member<std::string>(value, "id");
    if (!id) return fail(id.error());
    options.id = std::move(id).value();
    auto text = member<std::string>(value, "text");
    if (!text) return fail(text.error());
    options.text = std::move(text).value();
    auto enabled = member<bool>(value, "enabled");
    if (!enabled) return fail(enabled.error());
    options.enabled = enabled->value_or(true);
    auto accelerator = member<std::string>(value, "accelerator");
    if (!accelerator) return fail(accelerator.error());
    options.accelerator = std::move(accelerator).value();
    auto checked = member<bool>(value, "checked");
    if (!checked) return fail(checked.error());
    options.checked = checked->value_or(false);
    auto icon = member<std::uint32_t>(value, "icon");
    if (!icon) return fail(icon.error());
    options.icon = *icon;

    // Null counts as absent here, as in member. `item` is required only for the Predefined kind,
    // but when given for any other kind it is still decoded and kept.
    if (auto item = value.find("item"); item != value.end() && !item->is_null()) {
        auto predefined = decode_predefined_item(*item);
        if (!predefined) return fail(predefined.error());
        options.predefined = std::move(predefined).value();
    } else if (kind == MenuKind::Predefined) {
        return fail("missing field `item`");
    }
    // Nested items recurse through decode_menu_items. Absent or null leaves the list empty.
    if (auto items = value.find("items"); items != value.end() && !items->is_null()) {
        auto nested = decode_menu_items(*items);
        if (!nested) return fail(nested.error());
        options.items = std::move(nested).value();
    }
    if (auto handler = value.find("handler"); handler != value.end() && !handler->is_null()) {
        // The handler is decoded by decode_channel_argument, and any failure there fails the whole
        // options object.
        auto channel = decode_channel_argument(*handler);
        if (!channel) return fail(channel.error());
        options.handler = *channel;
    }
    return options;
}

// Any bad entry fails the whole list. There is no partial result.
Result<std::vector<MenuItemSpec>> decode_menu_items(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a sequence");
    std::vector<MenuItemSpec> specs;
    for (const auto& entry : value) {
        // A two-element array is a reference to an existing item, [rid, id], and is not decoded as
        // options.
        if (entry.is_array()) {
            if (entry.size() != 2) {
                return fail("invalid length " + std::to_string(entry.size()) +
                            ", expected a menu item reference [rid, id]");
            }
            auto rid = ArgumentDecoder<std::uint32_t>::decode(entry[0]);
            if (!rid) return fail(rid.error());
            auto id = ArgumentDecoder<std::string>::decode(entry[1]);
            if (!id) return fail(id.error());
            specs.emplace_back(MenuItemReference{*rid, std::move(id).value()});
            continue;
        }
        if (!entry.is_object()) return invalid_type(entry, "a menu item reference or options");
        MenuKind kind = MenuKind::MenuItem;
        // A key holding null counts as not given, the same rule decode_menu_options uses.
        auto given = [&entry](const char* key) {
            auto found = entry.find(key);
            return found != entry.end() && !found->is_null();
        };
        // The first key found decides the kind, in the order items, item, checked, icon. So
        // {"text": "A", "checked": false} makes a Check item, because false is not null.
        if (given("items")) {
            kind = MenuKind::Submenu;
        } else if (given("item")) {
            kind = MenuKind::Predefined;
        } else if (given("checked")) {
            kind = MenuKind::Check;
        } else if (given("icon")) {
            kind = MenuKind::Icon;
        }
        auto options = decode_menu_options(entry, kind);
        if (!options) return fail(options.error());
        specs.emplace_back(std::move(options).value());
    }
    return specs;
}

// Builds the two-element [rid, id] array. menu_item_entry below adds the kind's name as a third
// element.
Json menu_item_ref(HandleId rid, const std::string& id) {
    return Json::array({rid, id});
}

Json menu_item_entry(HandleId rid, const std::string& id, MenuKind kind) {
    return Json::array({rid, id, std::string(menu_kind_name(kind))});
}

// Trims the text, splits the key off the end, then reads the modifiers from left to right.
// "CmdOrCtrl+Shift+S" gives the key "S" and the modifiers "CmdOrCtrl" and "Shift", and results in
// "<Control><Shift>s".
Result<std::string> gtk_accelerator_text(std::string_view accelerator) {
    // Built from the untrimmed input so that error texts quote exactly what the page sent.
    const std::string quoted = "`" + std::string(accelerator) + "`";
    std::string_view rest = trim(accelerator);
    if (rest.empty()) return fail("menu error: the accelerator is empty");

    // "Ctrl++" names the plus key: the last "+" is the key, not a separator.
    std::string_view key;
    // "Ctrl++" gives the key "+" with "Ctrl" left over, so the result is "<Control>plus". A lone
    // "+" is the plus key with no modifiers.
    if (rest.size() >= 2 && rest.ends_with("++")) {
        key = "+";
        rest.remove_suffix(2);
    } else if (rest == "+") {
        key = "+";
        rest = {};
    } else {
        // Without any '+' the whole text is the key, as in "F4". A trailing "Ctrl+" leaves an
        // empty key, which is rejected further down.
        const auto last = rest.rfind('+');
        key = trim(last == std::string_view::npos ? rest : rest.substr(last + 1));
        rest = last == std::string_view::npos ? std::string_view{} : rest.substr(0, last);
    }

    std::string modifiers;
    // Each token between '+' signs is trimmed before lookup. An empty or unknown token fails and
    // names the token.
    while (!rest.empty()) {
        const auto plus = rest.find('+');
        const std::string_view token = trim(rest.substr(0, plus));
        rest = plus == std::string_view::npos ? std::string_view{} : rest.substr(plus + 1);
        const std::string_view modifier = gtk_modifier(token);
        if (modifier.empty()) {
            return fail("menu error: `" + std::string(token) +
                        "` is not a modifier in accelerator " + quoted);
        }
        // A repeated modifier is kept once: "Ctrl+Control+A" gives "<Control>a".
        if (modifiers.find(modifier) == std::string::npos) modifiers += modifier;
    }

    // A key that is itself a modifier name, as in "Ctrl+Shift", is reported as having no key.
    if (key.empty() || !gtk_modifier(key).empty()) {
        return fail("menu error: the accelerator " + quoted + " has no key");
    }
    const std::string name = gtk_key_name(key);
    if (name.empty()) {
        return fail("menu error: unknown key `" + std::string(key) + "` in accelerator " + quoted);
    }
    return modifiers + name;
}

// GTK treats '_' as the mnemonic mark, so literal underscores are doubled. "&x" becomes "_x", and
// "&&" becomes "&". A '&' at the very end has no following character and is copied as it is.
std::string gtk_mnemonic_label(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '_') {
            out += "__";
        } else if (c == '&' && i + 1 < text.size()) {
            // "&&" is a literal ampersand; "&x" marks x (GTK cannot mark an underscore).
            ++i;
            if (text[i] == '&') {
                out += '&';
            } else if (text[i] == '_') {
                out += "__";
            } else {
                out += '_';
                out += text[i];
            }
        } else {
            out += c;
        }
    }
    return out;
}

// The value must be an object with exactly one key, either "Logical" or "Physical". {"Logical":
// {"x": 10, "y": 20}} gives physical false, x 10 and y 20.
Result<PopupPosition> ArgumentDecoder<PopupPosition>::decode(const Json& value) {
    if (!value.is_object() || value.size() != 1) return invalid_type(value, "enum Position");
    // The iterator itself, not `*items().begin()`: that is a reference into a temporary.
    const auto entry = value.begin();
    const std::string& key = entry.key();
    const Json& point = entry.value();
    if (key != "Logical" && key != "Physical") {
        return fail("unknown variant `" + std::string(key) + "`, expected `Physical` or `Logical`");
    }
    if (!point.is_object()) return invalid_type(point, "struct Position");
    PopupPosition position;
    position.physical = key == "Physical";
    // Both x and y are required and must decode as numbers. Any other keys in the point object are
    // ignored.
    for (auto [name, field] : {std::pair{"x", &position.x}, std::pair{"y", &position.y}}) {
        auto found = point.find(name);
        if (found == point.end()) return fail(std::string("missing field `") + name + "`");
        auto number = ArgumentDecoder<double>::decode(*found);
        if (!number) return fail(number.error());
        *field = *number;
    }
    return position;
}

// Width and height must both be non-zero, and the buffer must hold exactly four bytes per pixel.
Result<void> check_icon(const Image& image) {
    if (image.width == 0 || image.height == 0) {
        return fail("invalid icon: the image has no pixels (" + std::to_string(image.width) +
                    " x " + std::to_string(image.height) + ")");
    }
    // The cast comes first, so the product is computed in 64 bits. A 16 x 16 icon needs 16 * 16 *
    // 4 = 1024 bytes, and a buffer that is either shorter or longer fails.
    const std::uint64_t needed = static_cast<std::uint64_t>(image.width) * image.height * 4;
    if (image.rgba.size() != needed) {
        return fail("invalid icon: the image holds " + std::to_string(image.rgba.size()) +
                    " bytes of RGBA, but " + std::to_string(image.width) + " x " +
                    std::to_string(image.height) + " pixels need " + std::to_string(needed));
    }
    return {};
}

}  // namespace velora

/*
 * Checks the menu layer's translation rules without a display. Page-style accelerator strings
 * become GTK accelerator syntax or a menu error, and ampersand mnemonics become GTK underscore
 * mnemonics. Each menu command is matched against the menu kinds it accepts, and JSON menu options
 * decode into item variants whose kind follows from the keys they carry. Predefined items, icon
 * sizes and popup positions are checked the same way, comparing results and exact error texts
 * against fixed tables.
 */
#include "window/menu_model.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

// One parameter row: the accelerator as the page writes it and the GTK string expected back; both
// point at string literals, so each row stays valid for the whole run.
struct AcceleratorCase {
    const char* page;
    const char* gtk;
};

class AcceleratorText : public ::testing::TestWithParam<AcceleratorCase> {};

// The rows show the rules: CmdOrCtrl and CommandOrControl both become Control, spaces around plus
// are dropped, single letters are lowercased, punctuation takes its GTK key name (= to equal, a
// second + to plus), KeyQ and Digit1 reduce to q and 1, and a repeated modifier appears once.
TEST_P(AcceleratorText, BecomesGtkSyntax) {
    auto text = gtk_accelerator_text(GetParam().page);
    // ASSERT stops before the dereference below when decoding failed, and the streamed error shows
    // the reason in the failure message.
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, GetParam().gtk);
}

INSTANTIATE_TEST_SUITE_P(
    Accelerators, AcceleratorText,
    ::testing::Values(
        AcceleratorCase{"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
        AcceleratorCase{"CommandOrControl+O", "<Control>o"},
        AcceleratorCase{"ctrl + alt + Delete", "<Control><Alt>Delete"},
        AcceleratorCase{"Alt+F4", "<Alt>F4"}, AcceleratorCase{"Super+Space", "<Super>space"},
        AcceleratorCase{"Ctrl+=", "<Control>equal"}, AcceleratorCase{"Ctrl++", "<Control>plus"},
        AcceleratorCase{"Shift+PageDown", "<Shift>Page_Down"},
        AcceleratorCase{"Ctrl+KeyQ", "<Control>q"}, AcceleratorCase{"Ctrl+Digit1", "<Control>1"},
        AcceleratorCase{"F12", "F12"}, AcceleratorCase{"Ctrl+Ctrl+A", "<Control>a"}));

// Accelerators that must fail, paired with the whole expected error text, so any change to a
// message's wording fails here.
struct BadAccelerator {
    const char* page;
    const char* error;
};

class AcceleratorError : public ::testing::TestWithParam<BadAccelerator> {};

TEST_P(AcceleratorError, IsAMenuError) {
    auto text = gtk_accelerator_text(GetParam().page);
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), GetParam().error);
}

// Three sorts of error: nothing after the last modifier, a trailing plus included, means no key; a
// final token outside the key table, such as F25, is an unknown key; and every token before the
// last must be a modifier, so even a valid key like A in A+B is refused.
INSTANTIATE_TEST_SUITE_P(
    Accelerators, AcceleratorError,
    ::testing::Values(
        BadAccelerator{"", "menu error: the accelerator is empty"},
        BadAccelerator{"Ctrl+Shift", "menu error: the accelerator `Ctrl+Shift` has no key"},
        BadAccelerator{"Ctrl+", "menu error: the accelerator `Ctrl+` has no key"},
        BadAccelerator{"Ctrl+Bogus", "menu error: unknown key `Bogus` in accelerator `Ctrl+Bogus`"},
        BadAccelerator{"F25", "menu error: unknown key `F25` in accelerator `F25`"},
        BadAccelerator{"Hyper+A", "menu error: `Hyper` is not a modifier in accelerator `Hyper+A`"},
        BadAccelerator{"A+B", "menu error: `A` is not a modifier in accelerator `A+B`"}));

// An ampersand marks the next character as the mnemonic, a doubled ampersand is a literal one, a
// lone trailing ampersand stays as text, and a literal underscore is doubled so GTK shows it
// instead of taking it as a mnemonic.
TEST(MenuMnemonics, AmpersandMarksTheLetterAndUnderscoresStayVisible) {
    EXPECT_EQ(gtk_mnemonic_label("Cu&t"), "Cu_t");
    EXPECT_EQ(gtk_mnemonic_label("Select &All"), "Select _All");
    EXPECT_EQ(gtk_mnemonic_label("Fish && Chips"), "Fish & Chips");
    EXPECT_EQ(gtk_mnemonic_label("snake_case"), "snake__case");
    EXPECT_EQ(gtk_mnemonic_label("Trailing &"), "Trailing &");
}

// Checks the whole command-by-kind matrix, so a kind wrongly accepted fails as surely as one
// wrongly refused.
TEST(MenuKinds, CommandsAcceptOnlyTheirKinds) {
    using K = MenuKind;
    struct Case {
        const char* command;
        std::vector<MenuKind> accepted;
    };
    // All six kinds; each of the 11 commands is tried against every one, giving 66 checks.
    const std::vector<K> all = {K::Menu, K::Submenu, K::MenuItem, K::Predefined, K::Check, K::Icon};
    const std::vector<Case> cases = {
        {"append", {K::Menu, K::Submenu}},
        {"items", {K::Menu, K::Submenu}},
        {"popup", {K::Menu, K::Submenu}},
        {"set_as_window_menu", {K::Menu}},
        {"set_as_app_menu", {K::Menu}},
        {"set_as_help_menu_for_nsapp", {K::Submenu}},
        {"text", {K::Submenu, K::MenuItem, K::Predefined, K::Check, K::Icon}},
        {"set_enabled", {K::Submenu, K::MenuItem, K::Check, K::Icon}},
        {"set_accelerator", {K::MenuItem, K::Check, K::Icon}},
        {"set_checked", {K::Check}},
        {"set_icon", {K::Submenu, K::Icon}},
    };
    for (const auto& c : cases) {
        for (K kind : all) {
            // True only when the kind is listed for the command; for set_checked only Check
            // passes.
            const bool expected =
                std::find(c.accepted.begin(), c.accepted.end(), kind) != c.accepted.end();
            EXPECT_EQ(menu_command_accepts(c.command, kind), expected)
                << c.command << " on " << menu_kind_name(kind);
        }
    }
}

// Each kind name decodes exactly as spelled, and menu_kind_name turns the kind back into the same
// text.
TEST(MenuKinds, KindArgumentNamesTheSixKinds) {
    for (const char* name : {"Menu", "Submenu", "MenuItem", "Predefined", "Check", "Icon"}) {
        auto kind = ArgumentDecoder<MenuKind>::decode(name);
        ASSERT_TRUE(kind);
        EXPECT_EQ(menu_kind_name(*kind), name);
    }
    // Matching is case-sensitive, so lowercase menu is refused; the error lists the variants in
    // its own order, not the loop's.
    auto bad = ArgumentDecoder<MenuKind>::decode("menu");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "unknown variant `menu`, expected one of `Menu`, `MenuItem`, `Predefined`, "
              "`Submenu`, `Check`, `Icon`");
}

// Decodes a submenu whose items mix every form: a two-element array refers to an existing item by
// rid and id, while an object's kind is chosen from the keys it has.
TEST(MenuOptions, NestedItemsTellTheirKindByTheirKeys) {
    const Json options = {
        {"id", "file"},
        {"text", "&File"},
        {"items", Json::array({
                      Json::array({7, "existing"}),
                      {{"text", "Open"}, {"accelerator", "Ctrl+O"}, {"handler", "__CHANNEL__:42"}},
                      {{"text", "Wrap"}, {"checked", true}},
                      {{"text", "Logo"}, {"icon", 3}},
                      {{"item", "Separator"}},
                      {{"item", {{"About", {{"name", "Velora"}, {"version", "2.2.0"}}}}}},
                      {{"text", "Recent"}, {"items", Json::array()}},
                  })},
    };
    // The kind passed here is the outer menu's; nested items get theirs from their keys.
    auto decoded = decode_menu_options(options, MenuKind::Submenu);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->id, "file");
    // The options have no enabled key, so enabled takes its default, true.
    EXPECT_TRUE(decoded->enabled);
    ASSERT_EQ(decoded->items.size(), 7u);

    // std::get throws if the variant holds the other alternative, which fails the test.
    const auto& ref = std::get<MenuItemReference>(decoded->items[0]);
    EXPECT_EQ(ref.rid, 7u);
    EXPECT_EQ(ref.id, "existing");
    const auto kind_of = [&](std::size_t i) {
        return std::get<MenuItemOptions>(decoded->items[i]).kind;
    };
    // Text with an accelerator and handler is a MenuItem; checked makes Check, icon makes Icon,
    // item makes Predefined, and a nested items array makes Submenu even when it is empty.
    EXPECT_EQ(kind_of(1), MenuKind::MenuItem);
    // The handler string __CHANNEL__:42 decodes to callback id 42.
    EXPECT_EQ(std::get<MenuItemOptions>(decoded->items[1]).handler, std::optional<CallbackId>(42));
    EXPECT_EQ(kind_of(2), MenuKind::Check);
    EXPECT_EQ(kind_of(3), MenuKind::Icon);
    EXPECT_EQ(kind_of(4), MenuKind::Predefined);
    const auto& about = std::get<MenuItemOptions>(decoded->items[5]).predefined;
    ASSERT_TRUE(about);
    EXPECT_EQ(about->action, PredefinedAction::About);
    EXPECT_EQ(about->about.version, "2.2.0");
    // The About label is built from the name inside the About payload, with an ampersand before
    // the A as its mnemonic.
    EXPECT_EQ(predefined_label(*about), "&About Velora");
    EXPECT_EQ(kind_of(6), MenuKind::Submenu);
}

// Each case fails at a different stage: a wrong field type, a missing field that Predefined
// requires, an unknown predefined name, a handler not in __CHANNEL__:ID form, and a reference
// array of one element instead of two.
TEST(MenuOptions, RejectsWhatCannotBeBuilt) {
    struct Case {
        Json options;
        MenuKind kind;
        const char* error;
    };
    const std::vector<Case> cases = {
        {{{"text", 5}}, MenuKind::MenuItem, "invalid type: integer `5`, expected a string"},
        {Json::object(), MenuKind::Predefined, "missing field `item`"},
        {{{"item", "Bogus"}}, MenuKind::Predefined, "unknown predefined menu item `Bogus`"},
        {{{"handler", "channel"}},
         MenuKind::MenuItem,
         "invalid channel value `\"channel\"`, expected a string in the `__CHANNEL__:ID` format"},
        {{{"items", Json::array({Json::array({1})})}},
         MenuKind::Menu,
         "invalid length 1, expected a menu item reference [rid, id]"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_menu_options(c.options, c.kind);
        // Dumping the options shows which case failed.
        ASSERT_FALSE(decoded) << c.options.dump();
        EXPECT_EQ(decoded.error(), c.error);
    }
}

// Editing actions carry a fixed accelerator while window actions such as Minimize get an empty
// one; all labels use ampersand mnemonics.
TEST(MenuPredefined, EditingItemsShowTheirKeysAndWindowItemsTheirMnemonics) {
    EXPECT_EQ(predefined_label({PredefinedAction::Cut, {}}), "Cu&t");
    EXPECT_EQ(predefined_label({PredefinedAction::CloseWindow, {}}), "C&lose Window");
    EXPECT_EQ(predefined_label({PredefinedAction::Maximize, {}}), "Ma&ximize");
    EXPECT_EQ(predefined_accelerator(PredefinedAction::Copy), "Ctrl+C");
    EXPECT_EQ(predefined_accelerator(PredefinedAction::Minimize), "");
    // Every shown accelerator is one the parser takes.
    for (auto action :
         {PredefinedAction::Undo, PredefinedAction::Redo, PredefinedAction::Cut,
          PredefinedAction::Copy, PredefinedAction::Paste, PredefinedAction::SelectAll}) {
        // Feeds each fixed accelerator back through the parser, so a predefined shortcut cannot
        // drift out of the syntax the parser accepts.
        EXPECT_TRUE(gtk_accelerator_text(predefined_accelerator(action)));
    }
}

// An icon must hold exactly width x height x 4 bytes of RGBA: 16 x 16 needs 1024, while 2 x 2
// needs 16, so 4 bytes is refused. A 0 x 0 image has its own error, since its 0 bytes would
// otherwise match 0 x 0 x 4.
TEST(MenuIcons, PixelCountMustMatchTheSize) {
    EXPECT_TRUE(check_icon(Image{Bytes(16 * 16 * 4), 16, 16}));
    auto short_icon = check_icon(Image{Bytes(4), 2, 2});
    ASSERT_FALSE(short_icon);
    EXPECT_EQ(short_icon.error(),
              "invalid icon: the image holds 4 bytes of RGBA, but 2 x 2 pixels need 16");
    auto empty = check_icon(Image{Bytes{}, 0, 0});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "invalid icon: the image has no pixels (0 x 0)");
}

TEST(MenuPopup, PositionIsLogicalOrPhysical) {
    // A popup position is an object whose single key names the variant, Logical or Physical,
    // wrapping x and y; physical records which variant was given, and y keeps its fraction.
    auto logical = ArgumentDecoder<PopupPosition>::decode({{"Logical", {{"x", 10}, {"y", 20.5}}}});
    ASSERT_TRUE(logical);
    EXPECT_FALSE(logical->physical);
    EXPECT_EQ(logical->y, 20.5);
    auto physical = ArgumentDecoder<PopupPosition>::decode({{"Physical", {{"x", 1}, {"y", 2}}}});
    ASSERT_TRUE(physical);
    EXPECT_TRUE(physical->physical);
    // Any other variant key is refused, and the error names both valid ones.
    auto bad = ArgumentDecoder<PopupPosition>::decode({{"Screen", {{"x", 1}, {"y", 2}}}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "unknown variant `Screen`, expected `Physical` or `Logical`");
}

}  // namespace
}  // namespace velora

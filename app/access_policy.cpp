/*
 * Builds the program's fixed command-access table and decides, for each call from a page, whether
 * some grant covers it. build compiles one remote origin pattern from the editor host, pairs it
 * with a local grant, both for window "main", and attaches that pair to every name in the command
 * list. check_call lets the channel fetch command through, classifies the page as local or remote
 * with classifyPage, and lets the program's own commands from local pages through while
 * guardOwnCommands is false. Everything else goes to resolveAccess, which refuses denied names
 * first and then filters the command's grants by origin and by window or web-view label.
 */
#include "app/access_policy.h"

#include "app/url.h"
#include "app/wildcard.h"

namespace velora {
namespace {

// The only window pattern both grants in build carry; buildAppContext gives its configured window
// this same label, so calls from that window can be covered.
constexpr std::string_view kMainWindow = "main";

// The union of the built-in groups' default permission sets and the message-dialog plug-in's
// default set, plus the program's own document commands.
const std::vector<std::string_view> kGrantedCommands = {
    // Document commands.
    "pick_open_path",
    "pick_save_path",
    "read_text_file",
    "write_text_file",
    // app
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:app|shell_version",
    // dialog
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    // event
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    // image
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    // path
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // resources
    "plugin:resources|close",
    // tray
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // webview
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// The message-dialog plug-in's open and save are granted a second time by the program's own
// capability; the repeated pair changes no outcome but is kept so the table reads as declared.
bool granted_twice(std::string_view name) {
    // Only these two names; every other listed name gets a single local and remote pair in build.
    return name == "plugin:dialog|open" || name == "plugin:dialog|save";
}

// Access patterns get three adjustments before compiling: a missing or empty query or fragment
// and a missing, empty or "/" path all become "*", so the origin alone covers every page on it.
Result<UrlPattern> compile_origin_pattern(std::string_view text) {
    // A parse failure is passed on with its own message.
    auto init = parse_pattern_constructor_string(text);
    if (!init) return fail(init.error());
    if (!init->search || init->search->empty()) init->search = "*";
    if (!init->hash || init->hash->empty()) init->hash = "*";
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/") {
        init->pathname = "*";
    }
    return UrlPattern::compile(*init);
}

bool same_origin(const Url& a, const Url& b) {
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// False for an empty pattern list, so a grant with no web-view patterns is decided by its window
// patterns alone.
bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    for (const auto& pattern : patterns) {
        if (wildcard_match(pattern, label)) return true;
    }
    return false;
}

}  // namespace

// The static table itself, in declaration order; the two dialog names appear once here even though
// build grants them twice.
const std::vector<std::string_view>& AccessPolicy::granted_command_names() {
    return kGrantedCommands;
}

Result<AccessPolicy> AccessPolicy::build(std::string_view editor_host) {
    const std::string pattern_text = "https://" + std::string(editor_host) + "/*";
    auto compiled = compile_origin_pattern(pattern_text);
    if (!compiled) {
        return fail("invalid editor origin pattern " + pattern_text + ": " + compiled.error());
    }
    // Both copies of the remote grant pushed below share this one compiled pattern.
    const auto pattern = std::make_shared<const UrlPattern>(std::move(compiled).value());

    // Covers local pages only: no remote origin, window "main", no web-view patterns, so the
    // window label alone decides; no scope id.
    const Grant local{.remote = std::nullopt,
                      .windowPatterns = {std::string(kMainWindow)},
                      .webviewPatterns = {},
                      .scopeId = std::nullopt};
    // Covers remote pages whose address matches the compiled editor pattern, under the same window
    // rule as the local grant.
    const Grant remote{.remote = RemoteOrigin{pattern_text, pattern},
                       .windowPatterns = {std::string(kMainWindow)},
                       .webviewPatterns = {},
                       .scopeId = std::nullopt};

    AccessPolicy policy;
    for (std::string_view name : kGrantedCommands) {
        // operator[] creates an empty grant list the first time a name is seen.
        auto& grants = policy.allowedCommands[std::string(name)];
        // The dialog open and save names get four grants (local, remote, local, remote), so
        // resolveAccess can return two covering pointers for them.
        const int pairs = granted_twice(name) ? 2 : 1;
        for (int i = 0; i < pairs; ++i) {
            // Local before remote; resolveAccess returns grants in this order.
            grants.push_back(local);
            grants.push_back(remote);
        }
    }
    return policy;
}

// Starts as remote with the full address kept. An address that fails to parse stays remote, and
// resolveAccess then matches it against no grant, since it has no parsed address and local grants
// need a local page.
PageOrigin AccessPolicy::classifyPage(std::string_view page_url) const {
    PageOrigin origin{PageOrigin::Kind::Remote, std::string(page_url)};
    auto url = parse_url(page_url);
    if (!url) return origin;
    // Compared after parse_url, which lowercases the scheme but, for this non-special scheme,
    // keeps the host's case. Any port or path is accepted.
    if (url->scheme == kInternalScheme && url->host == "localhost") {
        origin.kind = PageOrigin::Kind::Local;
        return origin;
    }
    // localPageBase is parsed on every call, and this test is skipped if it does not parse. With
    // the default base it repeats the test above but also compares the port.
    if (auto base = parse_url(localPageBase); base && same_origin(*url, *base)) {
        origin.kind = PageOrigin::Kind::Local;
        return origin;
    }
    // Empty unless a caller fills localSchemes, so by default this loop never marks a page local.
    for (const auto& scheme : localSchemes) {
        if (url->scheme == scheme) {
            origin.kind = PageOrigin::Kind::Local;
            return origin;
        }
    }
    return origin;
}

std::vector<const Grant*> AccessPolicy::resolveAccess(std::string_view command,
                                                      std::string_view window_label,
                                                      std::string_view webview_label,
                                                      const PageOrigin& origin) const {
    std::vector<const Grant*> covering;
    const std::string name(command);
    // A denied entry wins over any allow grants. Only the name's presence is checked; the grants
    // stored under it are not looked at.
    if (deniedCommands.count(name) != 0) return covering;
    const auto entry = allowedCommands.find(name);
    // A command the table does not name is covered by nothing.
    if (entry == allowedCommands.end()) return covering;

    // The page address is parsed once, not once per grant.
    std::optional<Url> page_url;
    // Local pages are never matched against a remote pattern, so their address is not parsed.
    if (!origin.is_local()) {
        if (auto parsed = parse_url(origin.url)) page_url = std::move(parsed).value();
    }
    for (const Grant& grant : entry->second) {
        bool origin_matches = false;
        // A local grant covers only local pages, and a remote grant only remote pages whose
        // address parsed and matches its pattern.
        if (grant.is_local()) {
            origin_matches = origin.is_local();
        } else if (!origin.is_local() && page_url) {
            origin_matches = grant.remote->pattern->test(*page_url);
        }
        if (!origin_matches) continue;
        // Either label is enough. With build's grants the web-view list is empty, so only window
        // label patterns decide.
        if (any_matches(grant.webviewPatterns, webview_label) ||
            any_matches(grant.windowPatterns, window_label)) {
            // Points into the policy's own grant vector and stays valid only while allowedCommands
            // is not modified.
            covering.push_back(&grant);
        }
    }
    return covering;
}

std::optional<std::string> AccessPolicy::check_call(std::string_view command,
                                                    std::string_view page_url,
                                                    std::string_view window_label,
                                                    std::string_view webview_label) const {
    // The table is immutable after build(), so concurrent checks need no lock.
    if (command == kChannelFetchCommand) return std::nullopt;
    // Classified after the fetch shortcut above, so the fetch command is let through whatever the
    // page address is.
    const PageOrigin origin = classifyPage(page_url);
    // substr on a name shorter than seven characters returns the whole name, so short names are
    // simply not built-in.
    const bool built_in = command.substr(0, 7) == "plugin:";
    // The program's own commands, such as "read_text_file", skip the table for local pages while
    // guardOwnCommands is false (its default). From remote pages they are checked like any other
    // command.
    if (!built_in && origin.is_local() && !guardOwnCommands) return std::nullopt;
    if (!resolveAccess(command, window_label, webview_label, origin).empty()) return std::nullopt;
    // For example "Command read_text_file not allowed by ACL" for a remote page outside the editor
    // pattern.
    return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace velora

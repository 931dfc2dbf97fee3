/*
 * Checks the access policy built for the editor's host, namely its command table, its
 * allow-or-refuse decision for a command coming from a page, window and webview, and how it
 * classifies pages and resolves grants. Alongside it, the file checks the wildcard, URL and
 * URL-pattern helpers. The tests share one policy built by policy(); tests that alter a policy
 * build a separate one.
 */
#include "app/access_policy.h"

#include <gtest/gtest.h>

#include "app/url.h"
#include "app/url_pattern.h"
#include "app/wildcard.h"

namespace velora {
namespace {

constexpr const char* kEditor = "https://lumarand.kestrafel.fr/velora.php";

// Built on first use and shared by every test after that; .value() assumes the build succeeds.
const AccessPolicy& policy() {
    static const AccessPolicy built = AccessPolicy::build("lumarand.kestrafel.fr").value();
    return built;
}

TEST(AccessPolicy, TableHasTheNinetyNineNamesWithTheStandardPair) {
    const auto& table = policy().allowedCommands;
    EXPECT_EQ(table.size(), 99u);
    EXPECT_EQ(AccessPolicy::granted_command_names().size(), 99u);
    for (const auto& [name, grants] : table) {
        const bool doubled = name == "plugin:dialog|open" || name == "plugin:dialog|save";
        ASSERT_EQ(grants.size(), doubled ? 4u : 2u) << name;
        for (std::size_t i = 0; i < grants.size(); ++i) {
            EXPECT_EQ(grants[i].is_local(), i % 2 == 0) << name;
            EXPECT_EQ(grants[i].windowPatterns, std::vector<std::string>{"main"});
            EXPECT_TRUE(grants[i].webviewPatterns.empty());
            EXPECT_FALSE(grants[i].scopeId.has_value());
        }
        EXPECT_EQ(grants[1].remote->patternText, "https://lumarand.kestrafel.fr/*");
    }
    EXPECT_TRUE(policy().deniedCommands.empty());
    EXPECT_FALSE(policy().guardOwnCommands);
}

// Host comparison ignores case and the default port 443, and user info is accepted. Another
// scheme, port or subdomain is refused, as is text that is not a URL. The window label must be
// exactly "main", while the webview label is ignored. From the local page, unknown_command passes
// in any window, but the unlisted plugin:window|set_title is refused. Channel fetch passes from
// any page.
TEST(AccessPolicy, DecidesCallsFromPagesWindowsAndWebviews) {
    struct Case {
        const char* command;
        const char* page;
        const char* window;
        const char* webview;
        bool allowed;
    } cases[] = {
        {"plugin:window|title", kEditor, "main", "main", true},
        {"plugin:window|title", "https://lumarand.kestrafel.fr/", "main", "main", true},
        {"plugin:window|title", "https://lumarand.kestrafel.fr", "main", "main", true},
        {"plugin:window|title", "https://LUMARAND.kestrafel.fr:443/a/b/c.php?x=1&y=2#top", "main",
         "main", true},
        {"read_text_file", kEditor, "main", "main", true},
        {"write_text_file", kEditor, "main", "main", true},
        {"pick_open_path", kEditor, "main", "main", true},
        {"pick_save_path", kEditor, "main", "main", true},
        {"read_text_file", "https://other.example/velora.php", "main", "main", false},
        {"read_text_file", "http://lumarand.kestrafel.fr/velora.php", "main", "main", false},
        {"read_text_file", "https://www.lumarand.kestrafel.fr/velora.php", "main", "main", false},
        {"read_text_file", "https://lumarand.kestrafel.fr:8443/velora.php", "main", "main", false},
        {"read_text_file", "https://user@lumarand.kestrafel.fr/velora.php", "main", "main", true},
        {"read_text_file", "not a url", "main", "main", false},
        {"plugin:window|title", kEditor, "other", "main", false},
        {"plugin:window|title", kEditor, "Main", "main", false},
        {"plugin:window|title", kEditor, "main", "second", true},
        {"plugin:window|set_title", kEditor, "main", "main", false},
        {"plugin:window", kEditor, "main", "main", false},
        {"plugin:window|title|x", kEditor, "main", "main", false},
        {"plugin:dialog|message", kEditor, "main", "main", true},
        {"plugin:dialog|confirm", kEditor, "main", "main", false},
        {"unknown_command", kEditor, "main", "main", false},
        {"unknown_command", "velora://localhost/", "main", "main", true},
        {"unknown_command", "velora://localhost/index.html", "other", "other", true},
        {"plugin:window|set_title", "velora://localhost/", "main", "main", false},
        {"plugin:window|title", "velora://localhost/", "main", "main", true},
        {"plugin:window|title", "velora://elsewhere/", "main", "main", false},
        {"plugin:__velora_channel__|fetch", "https://other.example/", "x", "y", true},
        {"plugin:__velora_channel__|fetch", kEditor, "main", "main", true},
        {"plugin:tray|new", kEditor, "main", "main", true},
        {"plugin:webview|internal_toggle_devtools", kEditor, "main", "main", true},
    };
    // An empty refusal means allowed; a refusal must read "Command <name> not allowed by ACL".
    for (const auto& c : cases) {
        auto refusal = policy().check_call(c.command, c.page, c.window, c.webview);
        EXPECT_EQ(!refusal.has_value(), c.allowed)
            << c.command << " from " << c.page << " in " << c.window << "/" << c.webview;
        if (refusal) {
            EXPECT_EQ(*refusal, std::string("Command ") + c.command + " not allowed by ACL");
        }
    }
}

// classifyPage tells local pages apart and keeps the URL text. For a local page, resolveAccess
// returns only the local grants (two of dialog|open's four), and none for another window. With
// guardOwnCommands set, unknown_command is refused even from the local page while read_text_file
// passes. A deny entry, even an empty one, then refuses read_text_file from the remote page.
TEST(AccessPolicy, ClassifiesPagesAndResolvesGrantsInOrder) {
    EXPECT_TRUE(policy().classifyPage("velora://localhost/x").is_local());
    EXPECT_FALSE(policy().classifyPage(kEditor).is_local());
    EXPECT_EQ(policy().classifyPage(kEditor).url, kEditor);

    const auto local = policy().classifyPage("velora://localhost/");
    auto grants = policy().resolveAccess("plugin:dialog|open", "main", "main", local);
    ASSERT_EQ(grants.size(), 2u);
    EXPECT_TRUE(grants[0]->is_local() && grants[1]->is_local());
    EXPECT_TRUE(policy().resolveAccess("plugin:dialog|open", "other", "main", local).empty());

    AccessPolicy guarded = AccessPolicy::build("lumarand.kestrafel.fr").value();
    guarded.guardOwnCommands = true;
    EXPECT_TRUE(guarded.check_call("unknown_command", "velora://localhost/", "main", "main"));
    EXPECT_FALSE(guarded.check_call("read_text_file", "velora://localhost/", "main", "main"));
    guarded.deniedCommands["read_text_file"] = {};
    EXPECT_TRUE(guarded.check_call("read_text_file", kEditor, "main", "main"));
}

// A pattern must match the whole label and case counts. "?" takes exactly one character, so the
// two-byte "à" counts as one. "[...]" takes sets, ranges and "!" negation, and an unclosed "[" is
// a literal.
TEST(Wildcard, MatchesWholeLabelsCaseSensitively) {
    struct Case {
        const char* pattern;
        const char* label;
        bool matches;
    } cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "mai", false},
        {"*", "", true},
        {"*", "anything", true},
        {"m*n", "main", true},
        {"m*n", "mainx", false},
        {"?ain", "main", true},
        {"?ain", "ain", false},
        {"[lm]ain", "main", true},
        {"[!m]ain", "main", false},
        {"[!m]ain", "rain", true},
        {"win-[0-9]", "win-7", true},
        {"win-[0-9]", "win-x", false},
        {"[main", "[main", true},
        {"*-*", "a-b-c", true},
        {"é?", "éà", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.label), c.matches) << c.pattern << " " << c.label;
    }
}

// parse_url trims surrounding spaces and lowercases scheme and host but not user info. It drops
// the default port, resolves dot segments so /a/./b/../c becomes /a/c, and encodes the query's
// space as %20. An IPv6 host keeps its brackets, an empty path becomes "/", and other schemes keep
// the host and the encoded path. Rejected inputs: empty, no scheme, no host, port 99999, a scheme
// starting with a digit, a space in the host and an unclosed bracket.
TEST(Url, ParsesComponents) {
    auto url = parse_url("  HTTPS://User:Pw@Example.COM:443/a/./b/../c?q=1 2#frag ");
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->username, "User");
    EXPECT_EQ(url->password, "Pw");
    EXPECT_EQ(url->host, "example.com");
    EXPECT_FALSE(url->port.has_value());
    EXPECT_EQ(url->path, "/a/c");
    EXPECT_EQ(url->query, "q=1%202");
    EXPECT_EQ(url->fragment, "frag");

    auto v6 = parse_url("http://[::1]:8080");
    ASSERT_TRUE(v6.ok());
    EXPECT_EQ(v6->host, "[::1]");
    EXPECT_EQ(v6->port_text(), "8080");
    EXPECT_EQ(v6->path, "/");
    EXPECT_EQ(v6->serialize(), "http://[::1]:8080/");

    auto ipc = parse_url("ipc://localhost/plugin%3Awindow%7Ctitle");
    ASSERT_TRUE(ipc.ok());
    EXPECT_EQ(ipc->host, "localhost");
    EXPECT_EQ(ipc->path, "/plugin%3Awindow%7Ctitle");

    for (const char* bad : {"", "no-scheme", "https://", "https://host:99999/", "1http://x",
                            "https://ho st/", "http://[::1/"}) {
        EXPECT_FALSE(parse_url(bad).ok()) << bad;
    }
}

// Invalid UTF-8 left after decoding becomes U+FFFD. That means one per stray byte, one for a
// truncated sequence, and three for an encoded surrogate's three bytes. A "%" without two hex
// digits stays as written.
TEST(Url, PercentDecodingReplacesInvalidUtf8) {
    EXPECT_EQ(percent_decode("plugin%3Awindow%7Ctitle"), "plugin:window|title");
    EXPECT_EQ(percent_decode("%C3%A9t%C3%A9"), "été");
    EXPECT_EQ(percent_decode("a%FFb"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(percent_decode("%E2%82"), "\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz"), "%zz");
}

// The parts that are written are kept, and user, password and search stay unset. The compiled
// pattern checks query and path, and because its port is empty it refuses 444. A named group ":id"
// fails to compile, and a relative string fails to parse.
TEST(UrlPattern, ConstructorStringOmissionsFollowTheStandard) {
    auto init = parse_pattern_constructor_string("https://host.example/*").value();
    EXPECT_EQ(init.protocol, "https");
    EXPECT_EQ(init.hostname, "host.example");
    EXPECT_EQ(init.port, "");  // a hostname without a port means the default port only
    EXPECT_FALSE(init.username.has_value());
    EXPECT_FALSE(init.password.has_value());
    EXPECT_EQ(init.pathname, "/*");
    EXPECT_FALSE(init.search.has_value());

    auto pattern =
        UrlPattern::compile(
            parse_pattern_constructor_string("https://host.example/docs/*?v=*#*").value())
            .value();
    EXPECT_TRUE(pattern.test("https://host.example/docs/a?v=2#x"));
    EXPECT_FALSE(pattern.test("https://host.example/docs/a?w=2"));
    EXPECT_FALSE(pattern.test("https://host.example/other?v=2"));
    EXPECT_FALSE(pattern.test("https://host.example:444/docs/a?v=2"));
    EXPECT_FALSE(
        UrlPattern::compile(parse_pattern_constructor_string("https://h/:id").value()).ok());
    EXPECT_FALSE(parse_pattern_constructor_string("/relative/*").ok());
}

}  // namespace
}  // namespace velora

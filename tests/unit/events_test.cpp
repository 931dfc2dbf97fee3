/*
 * Tests the event bridge: which event names are valid, how listener targets decode and encode, how
 * the registry matches page listeners to emits and builds delivery scripts, the event plug-in's
 * commands, and drag-and-drop state. The Pages fake stands between the registry and the web views.
 * It records every script the registry hands over and fails for any label placed in its gone set,
 * so a test judges delivery by reading the handed scripts. A page gets nothing until listen has
 * run for it, and listen itself hands over a registration script. That is why the tests clear
 * handed before an emit and then read the dispatched ids back with delivered_ids.
 */
#include "bridge/events.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>

#include "bridge/drag_drop.h"
#include "bridge/event_plugin.h"

namespace velora {
namespace {

// Stands in for the window thread: keeps every script handed over, per web view, and refuses
// web views that are "gone".
struct Pages {
    // One script handed to the web view named by label, kept in the order of hand-over.
    struct Handed {
        std::string label;
        std::string script;
    };
    // The lock is held only inside the runner. Tests read and clear handed and set gone directly,
    // and only between registry calls.
    std::mutex mutex;
    std::vector<Handed> handed;
    // Labels whose runner calls fail. A test fills this to make a web view unreachable.
    std::set<std::string> gone;

    // The runner captures this, so the Pages must outlive whatever holds the runner. In
    // EventPluginTest, pages is declared before plugin, so the plug-in is destroyed first.
    LabelledScriptRunner runner() {
        return [this](const std::string& label, std::string script) -> Result<void> {
            std::lock_guard lock(mutex);
            // The refusal returns before anything is recorded, so a refused script never appears
            // in handed. The error text is what the failure tests compare against.
            if (gone.contains(label)) return fail("webview " + label + " is gone");
            handed.push_back({label, std::move(script)});
            return {};
        };
    }
};

// The id array handed to the page's dispatch function: the last JSON array of the script.
std::vector<EventId> delivered_ids(const std::string& script) {
    // rfind takes the last '[' in the script. Tests therefore rely on the id array following the
    // payload: with payload {"n":[5]}, an earlier '[' inside the payload is skipped.
    const auto open = script.rfind('[');
    // The search for ']' starts at open, so a flat id array is cut out with both brackets. For
    // example, "...[0,2])" yields "[0,2]", and "[]" yields no ids.
    const auto close = script.find(']', open);
    return Json::parse(script.substr(open, close - open + 1)).get<std::vector<EventId>>();
}

// The empty string passes the name rule, as do the non-ASCII samples. Spaces, punctuation other
// than - / : and _, symbols, and malformed or truncated UTF-8 all fail.
TEST(EventName, FollowsTheNameRule) {
    const char* valid[] = {"",
                           "velora://drag-drop",
                           "my_event-1/a:b",
                           "\xC3\xA9v\xC3\xA9nement",                   // événement
                           "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1",  // Ωμέγα
                           "\xD0\xBF\xD1\x80\xD0\xB8",                  // при
                           "\xE4\xBA\x8B\xE4\xBB\xB6",                  // 事件
                           "\xD9\xA3\xD9\xA4",                          // ٣٤
                           "\xF0\xA0\x80\x80"};                         // U+20000
    // The name is streamed into the failure message so the failing entry can be identified.
    for (const char* name : valid) EXPECT_TRUE(is_valid_event_name(name)) << name;

    // Literals such as "a\xC2\xA0" "b" are split in two because a hex escape would otherwise
    // swallow the following b as one more hex digit.
    const char* invalid[] = {"a b",
                             "a\tb",
                             "a.b",
                             "a'b",
                             "a\"b",
                             "a;b",
                             "a\xC2\xA0"
                             "b",  // no-break space
                             "a\xE3\x80\x80"
                             "b",                 // ideographic space
                             "\xE2\x80\x94",      // em dash
                             "\xF0\x9F\x98\x80",  // emoji
                             "a\xFF"
                             "b",      // not UTF-8
                             "\xC3"};  // cut short
    for (const char* name : invalid) EXPECT_FALSE(is_valid_event_name(name)) << name;
}

// A non-string argument fails with the type message instead of the name message. The empty string
// decodes to an EventName whose text is empty.
TEST(EventName, ArgumentFailsWithTheNameText) {
    auto bad = ArgumentDecoder<EventName>::decode("has space");
    EXPECT_EQ(bad.error(),
              "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    EXPECT_EQ(ArgumentDecoder<EventName>::decode(5).error(),
              "invalid type: integer `5`, expected a string");
    EXPECT_EQ(ArgumentDecoder<EventName>::decode("")->text, "");
}

// Every accepted case must come back as identical JSON text. So the encoder writes kind before
// label and leaves out label for Any and App.
TEST(ListenerTarget, DecodesAndEncodes) {
    struct Case {
        const char* json;
        // A case with a null error is expected to decode and to re-encode to the same text.
        const char* error;  // nullptr: decodes, and encodes back to `json`
    } cases[] = {
        {R"({"kind":"Any"})", nullptr},
        {R"({"kind":"App"})", nullptr},
        {R"({"kind":"AnyLabel","label":"main"})", nullptr},
        {R"({"kind":"WebviewWindow","label":"x"})", nullptr},
        {R"({"kind":"Foo"})",
         "unknown variant `Foo`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
         "`WebviewWindow`"},
        {R"({"kind":"Window"})", "missing field `label`"},
        {R"({"label":"main"})", "missing field `kind`"},
        {R"({"kind":"Window","label":3})", "invalid type: integer `3`, expected a string"},
        {R"("main")",
         "invalid type: string \"main\", expected internally tagged enum ListenerTarget"},
    };
    for (const auto& c : cases) {
        auto target = ArgumentDecoder<ListenerTarget>::decode(Json::parse(c.json));
        if (c.error == nullptr) {
            ASSERT_TRUE(target.ok()) << c.json << ": " << target.error();
            // The comparison is on text, so key order and spacing both matter, not just the
            // values.
            EXPECT_EQ(to_json_text(to_json(*target)), c.json);
        } else {
            ASSERT_FALSE(target.ok()) << c.json;
            EXPECT_EQ(target.error(), c.error);
        }
    }
    // A label given where none belongs is dropped.
    auto any = ArgumentDecoder<ListenerTarget>::decode(R"({"kind":"Any","label":"x"})"_json);
    EXPECT_EQ(to_json_text(to_json(*any)), R"({"kind":"Any"})");
}

// Emit-to-target rules shown by the table. An Any emit reaches every listener. An AnyLabel L emit
// reaches Any and every labelled listener with L, but not App. Window, Webview and WebviewWindow
// emits reach AnyLabel L and the same kind with L; Window emits also reach Any. App reaches App
// and Any. Shell window and web-view emits reach Any, the matching kind and WebviewWindow with the
// label, but never AnyLabel.
TEST(ListenerRegistry, MatchesListenersToEmits) {
    using T = ListenerTarget;
    // Selects which registry emit method the case calls.
    enum class Via { Target, Window, Webview };
    struct Case {
        T listener;
        Via via;
        T emit;  // for Window and Webview only the label counts
        bool delivered;
    } cases[] = {
        // emit_to_target "Any": everyone.
        {T::any(), Via::Target, T::any(), true},
        {T::any_label("main"), Via::Target, T::any(), true},
        {T::app(), Via::Target, T::any(), true},
        {T::webview("other"), Via::Target, T::any(), true},
        // "AnyLabel" L: every labelled kind with L.
        {T::any(), Via::Target, T::any_label("main"), true},
        {T::any_label("main"), Via::Target, T::any_label("main"), true},
        {T::window("main"), Via::Target, T::any_label("main"), true},
        {T::webview("main"), Via::Target, T::any_label("main"), true},
        {T::webview_window("main"), Via::Target, T::any_label("main"), true},
        {T::window("other"), Via::Target, T::any_label("main"), false},
        {T::app(), Via::Target, T::any_label("main"), false},
        // "Window" L
        {T::any(), Via::Target, T::window("main"), true},
        {T::any_label("main"), Via::Target, T::window("main"), true},
        {T::window("main"), Via::Target, T::window("main"), true},
        {T::window("other"), Via::Target, T::window("main"), false},
        {T::webview("main"), Via::Target, T::window("main"), false},
        {T::webview_window("main"), Via::Target, T::window("main"), false},
        {T::app(), Via::Target, T::window("main"), false},
        // "Webview" L
        {T::any_label("main"), Via::Target, T::webview("main"), true},
        {T::webview("main"), Via::Target, T::webview("main"), true},
        {T::window("main"), Via::Target, T::webview("main"), false},
        {T::webview_window("main"), Via::Target, T::webview("main"), false},
        // "WebviewWindow" L
        {T::any_label("main"), Via::Target, T::webview_window("main"), true},
        {T::webview_window("main"), Via::Target, T::webview_window("main"), true},
        {T::window("main"), Via::Target, T::webview_window("main"), false},
        {T::webview("main"), Via::Target, T::webview_window("main"), false},
        // "App"
        {T::app(), Via::Target, T::app(), true},
        {T::any(), Via::Target, T::app(), true},
        {T::any_label("main"), Via::Target, T::app(), false},
        {T::window("main"), Via::Target, T::app(), false},
        // The shell's window events.
        {T::any(), Via::Window, T::window("main"), true},
        {T::window("main"), Via::Window, T::window("main"), true},
        {T::webview_window("main"), Via::Window, T::window("main"), true},
        {T::any_label("main"), Via::Window, T::window("main"), false},
        {T::webview("main"), Via::Window, T::window("main"), false},
        {T::window("other"), Via::Window, T::window("main"), false},
        {T::app(), Via::Window, T::window("main"), false},
        // The shell's web-view events.
        {T::any(), Via::Webview, T::webview("main"), true},
        {T::webview("main"), Via::Webview, T::webview("main"), true},
        {T::webview_window("main"), Via::Webview, T::webview("main"), true},
        {T::any_label("main"), Via::Webview, T::webview("main"), false},
        {T::window("main"), Via::Webview, T::webview("main"), false},
        {T::app(), Via::Webview, T::webview("main"), false},
    };
    for (const auto& c : cases) {
        // Prefixes any failure with "listener <- emit via n", where n is the Via enumerator's
        // position: Target is 0, Window is 1 and Webview is 2.
        SCOPED_TRACE(to_json_text(to_json(c.listener)) + " <- " + to_json_text(to_json(c.emit)) +
                     " via " + std::to_string(static_cast<int>(c.via)));
        // Each case gets a fresh counter, registry and pages. The listener id is therefore 0, and
        // no case sees another case's listener.
        EventIdCounter ids;
        ListenerRegistry registry(ids);
        Pages pages;
        // Registers on web view "main" for event "ping", with handler id 7.
        auto id = registry.listen("main", "ping", c.listener, 7, pages.runner());
        ASSERT_TRUE(id.ok());
        // listen hands its own registration script to the page. Clearing here leaves only the
        // emit's script to inspect.
        pages.handed.clear();
        Result<void> emitted;
        switch (c.via) {
            case Via::Target:
                emitted = registry.emit_to_target(c.emit, "ping", "1", pages.runner());
                break;
            case Via::Window:
                // Window and web-view emits take only a label, so only the emit target's label is
                // passed.
                emitted = registry.emit_to_window(c.emit.label, "ping", "1", pages.runner());
                break;
            case Via::Webview:
                emitted = registry.emit_to_webview(c.emit.label, "ping", "1", pages.runner());
                break;
        }
        ASSERT_TRUE(emitted.ok());
        // A web view with listeners for the name always gets the script, maybe with no ids.
        ASSERT_EQ(pages.handed.size(), 1u);
        const auto delivered = delivered_ids(pages.handed[0].script);
        // Delivery is judged by whether the id array is non-empty, not by whether a script was
        // handed over.
        EXPECT_EQ(!delivered.empty(), c.delivered);
    }
}

// Ids come from the shared counter in call order, across pages and names. Main "a" gets 0 and 1,
// second "a" gets 2, and main "" gets 3.
TEST(ListenerRegistry, ListensUnlistensAndDropsEmptyNames) {
    EventIdCounter ids;
    ListenerRegistry registry(ids);
    Pages pages;
    auto runner = pages.runner();
    EXPECT_EQ(*registry.listen("main", "a", ListenerTarget::any(), 1, runner), 0u);
    EXPECT_EQ(*registry.listen("main", "a", ListenerTarget::any(), 2, runner), 1u);
    EXPECT_EQ(*registry.listen("second", "a", ListenerTarget::any(), 3, runner), 2u);
    EXPECT_EQ(*registry.listen("main", "", ListenerTarget::any(), 4, runner), 3u);

    pages.handed.clear();
    // Both pages listen to "a", so each is handed one script. Main's listener for "" plays no
    // part.
    ASSERT_TRUE(registry.emit_to_pages("a", "", runner).ok());
    ASSERT_EQ(pages.handed.size(), 2u);  // both pages
    std::set<std::string> served;
    for (const auto& handed : pages.handed) served.insert(handed.label);
    EXPECT_EQ(served, (std::set<std::string>{"main", "second"}));

    // unlisten takes the event name and the id, not the page. Removing 0 leaves id 1 as main's
    // only "a" listener.
    registry.unlisten("a", 0);
    EXPECT_EQ(registry.listener_ids("main", "a"), std::vector<EventId>{1});
    registry.unlisten("a", 1);
    registry.unlisten("a", 2);
    pages.handed.clear();
    // With every id for "a" removed, neither page is handed a script. A page only receives a
    // script, possibly with an empty id list, while it still lists the name.
    ASSERT_TRUE(registry.emit_to_pages("a", "null", runner).ok());
    EXPECT_TRUE(pages.handed.empty());  // the name is gone from both pages
    // Unlistening "a" leaves main's listener for the empty name untouched.
    EXPECT_EQ(registry.listener_ids("main", ""), std::vector<EventId>{3});
}

// Handlers 10, 11 and 12 get ids 0, 1 and 2. Removing id 1 leaves [0,2] in registration order.
TEST(ListenerRegistry, DeliveryScriptNamesIdsInRegistrationOrder) {
    EventIdCounter ids;
    ListenerRegistry registry(ids);
    Pages pages;
    auto runner = pages.runner();
    for (CallbackId handler : {10u, 11u, 12u}) {
        ASSERT_TRUE(registry.listen("main", "tick", ListenerTarget::any(), handler, runner).ok());
    }
    registry.unlisten("tick", 1);
    pages.handed.clear();
    ASSERT_TRUE(registry.emit_to_pages("tick", R"({"n":[5]})", runner).ok());
    ASSERT_EQ(pages.handed.size(), 1u);
    const auto& script = pages.handed[0].script;
    EXPECT_EQ(delivered_ids(script), (std::vector<EventId>{0, 2}));
    // The payload text is placed unquoted into an object literal beside the event name.
    EXPECT_NE(script.find(R"({ event: "tick", payload: {"n":[5]} })"), std::string::npos);
}

TEST(ListenerRegistry, ListenScriptRecordsTargetAndHandler) {
    // The arguments are the event name, the target, event id 42 and handler id 9001.
    const auto script = listen_script("a/b", ListenerTarget::window("main"), 42, 9001);
    EXPECT_NE(script.find(R"(Object.defineProperty(store["a/b"], "42", {)"), std::string::npos);
    EXPECT_NE(
        script.find(R"(value: { target: {"kind":"Window","label":"main"}, handlerId: 9001 })"),
        std::string::npos);
    // JavaScript refuses to delete or redefine a defineProperty property unless it is
    // configurable.
    EXPECT_NE(script.find("configurable: true"), std::string::npos);
}

// When the runner fails, listen returns the runner's error and records nothing. Neither
// listener_ids nor has_page_listener sees the listener.
TEST(ListenerRegistry, ListenThatCannotReachThePageRecordsNothing) {
    EventIdCounter ids;
    ListenerRegistry registry(ids);
    Pages pages;
    pages.gone.insert("main");
    auto id = registry.listen("main", "a", ListenerTarget::window("main"), 1, pages.runner());
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), "webview main is gone");
    EXPECT_TRUE(registry.listener_ids("main", "a").empty());
    EXPECT_FALSE(registry.has_page_listener("a", "main"));
    // The id was taken all the same: ids are never reused.
    EXPECT_EQ(*registry.listen("other", "a", ListenerTarget::any(), 1, pages.runner()), 1u);
}

// With both pages gone, the emit stops at the first failure and returns that page's error, which
// names a.
TEST(ListenerRegistry, FirstUnreachablePageEndsTheEmit) {
    EventIdCounter ids;
    ListenerRegistry registry(ids);
    Pages pages;
    ASSERT_TRUE(registry.listen("a", "e", ListenerTarget::any(), 1, pages.runner()).ok());
    ASSERT_TRUE(registry.listen("b", "e", ListenerTarget::any(), 1, pages.runner()).ok());
    pages.gone = {"a", "b"};
    auto emitted = registry.emit_to_pages("e", "null", pages.runner());
    ASSERT_FALSE(emitted.ok());
    EXPECT_EQ(emitted.error(), "webview a is gone");

    // Forgetting a gone web view lets the others be served again.
    registry.forget_webview("a");
    registry.forget_webview("b");
    EXPECT_TRUE(registry.emit_to_pages("e", "null", pages.runner()).ok());
}

TEST(ListenerRegistry, ShellEmitRefusesABadName) {
    // This registry is built without an explicit counter.
    ListenerRegistry registry;
    Pages pages;
    // Shell emits check the name themselves, with wording that differs from the argument
    // decoder's.
    auto emitted = registry.emit_to_window("main", "bad name", "null", pages.runner());
    EXPECT_EQ(emitted.error(),
              "only alphanumeric, '-', '/', ':', '_' permitted for event names: bad name");
}

// has_page_listener(name, label) holds only for a Window or WebviewWindow listener with that same
// label. Any, AnyLabel, Webview, App and other labels do not count.
TEST(ListenerRegistry, HasPageListenerOnlyForTheWindowItself) {
    const auto close = shell_event_name(shell_event::kCloseRequested);
    struct Case {
        ListenerTarget target;
        bool keeps_open;
    } cases[] = {
        {ListenerTarget::window("main"), true},   {ListenerTarget::webview_window("main"), true},
        {ListenerTarget::window("other"), false}, {ListenerTarget::webview("main"), false},
        {ListenerTarget::any(), false},           {ListenerTarget::any_label("main"), false},
        {ListenerTarget::app(), false},
    };
    for (const auto& c : cases) {
        ListenerRegistry registry;
        Pages pages;
        ASSERT_TRUE(registry.listen("main", close, c.target, 1, pages.runner()).ok());
        EXPECT_EQ(registry.has_page_listener(close, "main"), c.keeps_open)
            << to_json_text(to_json(c.target));
        // A name the page never listened to gives false.
        EXPECT_FALSE(registry.has_page_listener("velora://focus", "main"));
    }
}

// Each counter starts at 0 and rises by one per call. next_event_id uses a source shared across
// tests, so only growth is checked.
TEST(EventIds, StartAtZeroAndGrow) {
    EventIdCounter ids;
    EXPECT_EQ(ids.next(), 0u);
    EXPECT_EQ(ids.next(), 1u);
    EXPECT_EQ(ids.next(), 2u);
    const auto a = next_event_id();
    EXPECT_GT(next_event_id(), a);
}

TEST(ShellEvents, NamesAndPayloads) {
    EXPECT_EQ(shell_event_name(shell_event::kDragDrop), "velora://drag-drop");
    EXPECT_TRUE(is_valid_event_name(shell_event_name(shell_event::kCloseRequested)));
    // Payload keys come out in alphabetical order, for example height before width and scaleFactor
    // before size.
    EXPECT_EQ(to_json_text(resize_payload(800, 600)), R"({"height":600,"width":800})");
    EXPECT_EQ(to_json_text(move_payload(-5, 7)), R"({"x":-5,"y":7})");
    EXPECT_EQ(to_json_text(scale_change_payload(2.0, 10, 20)),
              R"({"scaleFactor":2.0,"size":{"height":20,"width":10}})");
    // Fractional positions keep their digits; integer-valued doubles elsewhere print with ".0".
    EXPECT_EQ(to_json_text(drag_over_payload({1.5, 2.25})), R"({"position":{"x":1.5,"y":2.25}})");
    EXPECT_EQ(to_json_text(created_payload("main")), R"({"label":"main"})");
}

// The plug-in, driven the way the router drives it.
class EventPluginTest : public ::testing::Test {
  protected:
    // Builds the invocation the way the router would, with both labels set to webview. The
    // resolver fulfils a promise, and future.get blocks until the plug-in resolves. A failed reply
    // becomes a failure carrying its error string. A successful body must be JsonText and is
    // parsed back into Json.
    Result<Json> call(const std::string& command, Json args, std::string webview = "main") {
        // Shared so the promise stays alive inside every copy of the resolver.
        auto answer = std::make_shared<std::promise<CommandReply>>();
        auto future = answer->get_future();
        CommandInvocation invocation{.command = command,
                                     .fullName = "plugin:event|" + command,
                                     .body = std::move(args),
                                     .headers = {},
                                     .webviewLabel = webview,
                                     .windowLabel = webview,
                                     .resolver = CommandResolver([answer](CommandReply reply) {
                                         answer->set_value(std::move(reply));
                                     })};
        // handle returns true for commands the plug-in takes on.
        EXPECT_TRUE(plugin.handle(invocation));
        auto reply = future.get();
        if (!reply.ok) return fail(reply.error.get<std::string>());
        return Json::parse(std::get<JsonText>(reply.body).text);
    }

    // Members are built in declaration order: the registry uses ids, and the plug-in uses the
    // registry and the pages' runner.
    EventIdCounter ids;
    ListenerRegistry registry{ids};
    Pages pages;
    EventPlugin plugin{registry, pages.runner()};
};

// The listener is registered from "second" with an Any target and gets id 0.
TEST_F(EventPluginTest, ListenEmitAndUnlisten) {
    auto id = call("listen", {{"event", "saved"}, {"target", {{"kind", "Any"}}}, {"handler", 77}},
                   "second");
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_EQ(*id, 0);
    EXPECT_EQ(registry.listener_ids("second", "saved"), std::vector<EventId>{0});

    pages.handed.clear();
    // An emit with no payload is delivered with payload null.
    auto emitted = call("emit", {{"event", "saved"}});
    ASSERT_TRUE(emitted.ok());
    EXPECT_EQ(*emitted, nullptr);
    ASSERT_EQ(pages.handed.size(), 1u);
    EXPECT_NE(pages.handed[0].script.find("payload: null"), std::string::npos);

    pages.handed.clear();
    // A Window "main" target still reaches the Any listener on "second", so id 0 is delivered.
    ASSERT_TRUE(call("emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}},
                                 {"event", "saved"},
                                 {"payload", {{"x", 1}}}})
                    .ok());
    ASSERT_EQ(pages.handed.size(), 1u);
    EXPECT_EQ(delivered_ids(pages.handed[0].script), std::vector<EventId>{0});

    // unlisten removes by name and eventId, and its reply is null.
    EXPECT_EQ(*call("unlisten", {{"event", "saved"}, {"eventId", 0}}), nullptr);
    EXPECT_TRUE(registry.listener_ids("second", "saved").empty());
}

// Each error is "invalid args `key` for command `cmd`: " followed by the decoder's text. A missing
// eventId reports its own missing-key text.
TEST_F(EventPluginTest, ArgumentErrors) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"listen", R"({"event":"a b","target":{"kind":"Any"},"handler":1})",
         "invalid args `event` for command `listen`: Event name must include only alphanumeric "
         "characters, `-`, `/`, `:` and `_`."},
        {"listen", R"({"event":"a","target":{"kind":"Foo"},"handler":1})",
         "invalid args `target` for command `listen`: unknown variant `Foo`, expected one of "
         "`Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`"},
        {"emit_to", R"({"event":"a","target":{"kind":"Window"}})",
         "invalid args `target` for command `emit_to`: missing field `label`"},
        {"unlisten", R"({"event":"a"})",
         "invalid args `eventId` for command `unlisten`: command unlisten missing required key "
         "eventId"},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, Json::parse(c.args));
        ASSERT_FALSE(answer.ok()) << c.args;
        EXPECT_EQ(answer.error(), c.error);
    }
    // An empty event name is accepted by listen.
    EXPECT_TRUE(call("listen", R"({"event":"","target":{"kind":"Any"},"handler":1})"_json).ok());
}

// An unknown command makes handle return false without resolving, so the reply is left to the
// router.
TEST_F(EventPluginTest, LeavesOtherCommandsToTheRouter) {
    CommandInvocation invocation{.command = "nope",
                                 .fullName = "plugin:event|nope",
                                 .body = Json::object(),
                                 .headers = {},
                                 .webviewLabel = "main",
                                 .windowLabel = "main",
                                 .resolver = CommandResolver([](CommandReply) {})};
    EXPECT_FALSE(plugin.handle(invocation));
}

// Comment lines and blank lines are skipped. Lines split on both CRLF and LF. file URIs lose their
// scheme and are percent-decoded, and an invalid decoded byte becomes the three bytes in the
// expectation. A line that is not a URI is kept as is, even with a broken escape.
TEST(DragDrop, UriListBecomesPathsInOrder) {
    const auto paths = uri_list_to_paths(
        "# dropped by the file manager\r\n"
        "file:///home/me/My%20Notes.md\r\n"
        "\r\n"
        "file:///tmp/caf%C3%A9.md\r\n"
        "file:///tmp/bad%FF.md\n"
        "/already/a/path%2");
    EXPECT_EQ(paths, (std::vector<std::string>{"/home/me/My Notes.md", "/tmp/caf\xC3\xA9.md",
                                               "/tmp/bad\xEF\xBF\xBD.md", "/already/a/path%2"}));
}

// The enter payload carries the paths and the position; the motion payload carries only the
// position. Integer positions print as doubles.
TEST(DragDrop, DropRaisesNoLeave) {
    DragState state;
    const std::vector<std::string> paths = {"/a.md", "/b.md"};
    auto enter = state.enter(paths, {1, 2});
    EXPECT_EQ(enter.suffix(), "drag-enter");
    EXPECT_EQ(to_json_text(enter.payload()),
              R"({"paths":["/a.md","/b.md"],"position":{"x":1.0,"y":2.0}})");
    auto over = state.motion({3.5, 4});
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(to_json_text(over->payload()), R"({"position":{"x":3.5,"y":4.0}})");

    EXPECT_TRUE(state.leave());  // GTK's leave just before the drop
    // The drop still returns the paths stored at enter, together with the drop's own position.
    auto dropped = state.drop({5, 6});
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->suffix(), "drag-drop");
    EXPECT_EQ(dropped->paths, paths);
    EXPECT_EQ(dropped->position, (DragPosition{5, 6}));
    // After a drop, the idle check raises no drag-leave, even though leave was reported just
    // before.
    EXPECT_FALSE(state.idle_leave_check().has_value());
}

// leave only returns true. The drag-leave itself comes from idle_leave_check, once, with a null
// payload. After that the state is idle: leave returns false and drop raises nothing.
TEST(DragDrop, LeaveRaisedOnceFromTheIdleCheck) {
    DragState state;
    state.enter({"/a.md"}, {0, 0});
    EXPECT_TRUE(state.leave());
    auto left = state.idle_leave_check();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->suffix(), "drag-leave");
    EXPECT_EQ(left->payload(), nullptr);
    EXPECT_FALSE(state.idle_leave_check().has_value());
    EXPECT_FALSE(state.leave());
    EXPECT_FALSE(state.drop({0, 0}).has_value());
}

// Without a prior enter, every call reports nothing.
TEST(DragDrop, DragWithoutUriListRaisesNothing) {
    DragState state;
    EXPECT_FALSE(state.motion({1, 1}).has_value());
    EXPECT_FALSE(state.leave());
    EXPECT_FALSE(state.idle_leave_check().has_value());
    EXPECT_FALSE(state.drop({1, 1}).has_value());  // left to the engine
}

}  // namespace
}  // namespace velora

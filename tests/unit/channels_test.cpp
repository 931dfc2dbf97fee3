/*
 * Checks the fetch command of the channel plugin, which hands out each stored item once. It also
 * checks send_to_page_channel, which inlines small messages into scripts and sends larger ones
 * through the store. The rest covers channel argument decoding, Z85 encoding with invoke keys, and
 * CommandRouter's key check and routing. channel_data_store() is shared, so each test fetches only
 * ids it inserted itself.
 */
#include "bridge/channels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/invoke_key.h"
#include "bridge/router.h"
#include "bridge/z85.h"

namespace velora {
namespace {

// Adds the Velora-Channel-Id header only when an id is given. The resolver appends to the caller's
// vector by reference, so that vector must outlive the invocation.
CommandInvocation fetch_call(std::optional<std::string> id, std::vector<CommandReply>& replies) {
    Headers headers;
    if (id) headers.emplace_back("Velora-Channel-Id", *id);
    return CommandInvocation{
        .command = "fetch",
        .fullName = "plugin:__velora_channel__|fetch",
        .body = Json(nullptr),
        .headers = std::move(headers),
        .webviewLabel = "main",
        .windowLabel = "main",
        .resolver = CommandResolver([&replies](CommandReply reply) { replies.push_back(reply); })};
}

// The first fetch returns the stored JSON text and removes it, so the second fails with "data not
// found". An id written with a leading "+" also works, shown here with a bytes item.
TEST(ChannelFetch, TakesEachStoredItemOnce) {
    const auto id = channel_data_store().insert(JsonText{"{\"a\":1}"});
    ChannelPlugin plugin;
    std::vector<CommandReply> replies;
    for (int i = 0; i < 2; ++i) {
        auto call = fetch_call(std::to_string(id), replies);
        EXPECT_TRUE(plugin.handle(call));
    }
    ASSERT_EQ(replies.size(), 2u);
    ASSERT_TRUE(replies[0].ok);
    EXPECT_EQ(std::get<JsonText>(replies[0].body).text, "{\"a\":1}");
    ASSERT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].error, "data not found");

    const auto bytes_id = channel_data_store().insert(Bytes{9, 8});
    auto bytes_call = fetch_call("+" + std::to_string(bytes_id), replies);
    EXPECT_TRUE(plugin.handle(bytes_call));
    EXPECT_EQ(std::get<Bytes>(replies.back().body), (Bytes{9, 8}));
}

// No header, a negative id, one past the uint32 range and a trailing control byte all give
// "missing channel id header", and the plugin still claims the call. Another command name is
// declined and gets no reply.
TEST(ChannelFetch, RefusesMissingOrMalformedIdsAndOtherCommands) {
    ChannelPlugin plugin;
    std::vector<CommandReply> replies;
    for (std::optional<std::string> id :
         {std::optional<std::string>(), std::optional<std::string>("-1"),
          std::optional<std::string>("4294967296"), std::optional<std::string>("1\x01")}) {
        auto call = fetch_call(id, replies);
        EXPECT_TRUE(plugin.handle(call));
        ASSERT_FALSE(replies.back().ok);
        EXPECT_EQ(replies.back().error, "missing channel id header");
    }
    auto other = fetch_call("1", replies);
    other.command = "other";
    const auto before = replies.size();
    EXPECT_FALSE(plugin.handle(other));
    EXPECT_EQ(replies.size(), before);
}

// Thresholds: JSON text of 8191 bytes is inlined, while 8192 bytes goes through the store with a
// fetch script that does not contain the text. Bytes up to 1023 are inlined as a Uint8Array, and
// 1024 are fetched. Each script, the closing one included, takes the next index from 0 to 4, and
// all of them address callback 42.
TEST(ShellChannel, SendsSmallMessagesInlineAndLargeOnesThroughTheStore) {
    ShellChannel channel(42, "main");
    std::vector<std::string> scripts;
    auto run = [&](std::string script) { scripts.push_back(std::move(script)); };

    const std::string inline_text = "\"" + std::string(8189, 'a') + "\"";   // 8191 bytes
    const std::string fetched_text = "\"" + std::string(8190, 'a') + "\"";  // 8192 bytes
    send_to_page_channel(channel, JsonText{inline_text}, run);
    send_to_page_channel(channel, JsonText{fetched_text}, run);
    send_to_page_channel(channel, Bytes(1023, 7), run);
    send_to_page_channel(channel, Bytes(1024, 7), run);
    close_page_channel(channel, run);

    ASSERT_EQ(scripts.size(), 5u);
    EXPECT_EQ(scripts[0], "window.__VELORA_INTERNALS__.runCallback(42, { message: " + inline_text +
                              ", index: 0 })");
    EXPECT_NE(scripts[1].find("plugin:__velora_channel__|fetch"), std::string::npos);
    EXPECT_NE(scripts[1].find("runCallback(42, { message: response, index: 1 })"),
              std::string::npos);
    EXPECT_EQ(scripts[1].find(fetched_text), std::string::npos);
    EXPECT_TRUE(scripts[2].starts_with(
        "window.__VELORA_INTERNALS__.runCallback(42, { message: new Uint8Array([7,7,"));
    EXPECT_TRUE(scripts[2].ends_with("]).buffer, index: 2 })"));
    EXPECT_NE(scripts[3].find("{ message: response, index: 3 }"), std::string::npos);
    EXPECT_EQ(scripts[4], "window.__VELORA_INTERNALS__.runCallback(42, { end: true, index: 4 })");
}

// The text after "__CHANNEL__:" must be an unsigned 32-bit number, optionally with "+". Anything
// else, including a non-string, fails with the JSON dump in the message, and required_argument
// adds its usual prefix.
TEST(ChannelArgument, DecodesChannelTextsAndWrapsFailures) {
    EXPECT_EQ(decode_channel_argument("__CHANNEL__:17").value(), 17u);
    EXPECT_EQ(decode_channel_argument("__CHANNEL__:+4294967295").value(), 4294967295u);
    for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:-1"), Json("CHANNEL:1"),
                            Json("__CHANNEL__:4294967296"), Json(17)}) {
        auto decoded = decode_channel_argument(bad);
        ASSERT_FALSE(decoded.ok()) << bad.dump();
        EXPECT_EQ(decoded.error(), "invalid channel value `" + bad.dump() +
                                       "`, expected a string in the `__CHANNEL__:ID` format");
    }
    CommandInvocation call{.command = "new",
                           .fullName = "plugin:menu|new",
                           .body = Json{{"handler", 5}},
                           .headers = {},
                           .webviewLabel = "main",
                           .windowLabel = "main",
                           .resolver = CommandResolver([](CommandReply) {})};
    EXPECT_EQ(required_argument<ChannelRef>(call, "handler").error(),
              "invalid args `handler` for command `new`: invalid channel value `5`, expected a "
              "string in the `__CHANNEL__:ID` format");
}

// Eight bytes encode to ten characters, and three bytes, not a multiple of four, fail. Invoke keys
// are 20 characters long and differ between calls.
TEST(Z85, EncodesTheReferenceVectorAndMakesKeys) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    EXPECT_EQ(z85_encode(hello).value(), "HelloWorld");
    EXPECT_FALSE(z85_encode(std::span(hello, 3)).ok());

    const std::string key = make_invoke_key();
    EXPECT_EQ(key.size(), 20u);
    EXPECT_NE(key, make_invoke_key());
}

// Records every command it is offered and answers only "title", declining the rest.
class RecordingPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "window"; }
    bool handle(CommandInvocation& call) override {
        seen.push_back(call.command);
        if (call.command != "title") return false;
        call.resolver.resolve("Velora");
        return true;
    }
    std::vector<std::string> seen;
};

// A wrong invoke key gets no reply at all and never reaches the plugin. With the right key, a
// listed command of a registered plugin succeeds. An unregistered plugin, a name outside the
// table, and an app command the fallback declines each get their own error text.
TEST(CommandRouter, ChecksTheKeyThenRoutes) {
    const auto policy = AccessPolicy::build("lumarand.kestrafel.fr").value();
    PluginList plugins;
    plugins.push_back(std::make_unique<RecordingPlugin>());
    auto* window = static_cast<RecordingPlugin*>(plugins.back().get());
    CommandRouter router("right-key", policy, plugins, [](CommandInvocation&) { return false; });
    const CallSite site{"main", "main"};

    auto route = [&](std::string command, std::string key = "right-key") {
        std::optional<CommandReply> answer;
        CommandRequest request;
        request.command = std::move(command);
        request.origin = "velora://localhost/";
        request.invokeKey = std::move(key);
        router.process_command(site, std::move(request),
                               [&](CommandReply reply) { answer = std::move(reply); });
        return answer;
    };

    EXPECT_FALSE(route("plugin:window|title", "wrong-key").has_value());
    EXPECT_TRUE(window->seen.empty());

    struct Case {
        const char* command;
        const char* error;  // nullptr: success
    } cases[] = {
        {"plugin:window|title", nullptr},
        {"plugin:tray|new", "plugin tray not found"},
        {"plugin:window|nothing", "Command plugin:window|nothing not allowed by ACL"},
        {"missing_command", "Command missing_command not found"},
    };
    for (const auto& c : cases) {
        auto answer = route(c.command);
        ASSERT_TRUE(answer.has_value()) << c.command;
        EXPECT_EQ(answer->ok, c.error == nullptr) << c.command;
        if (c.error) {
            EXPECT_EQ(answer->error, c.error);
        }
    }

    // Routing texts for names the local page may reach past the table.
    AccessPolicy open_policy = policy;
    // Copying the title grants lets two malformed names pass the policy, which exposes the
    // router's splitting. "plugin:window|x|y" yields command "x", and "plugin:window" yields an
    // empty command, which reaches the plugin, as the final check shows.
    open_policy.allowedCommands["plugin:window|x|y"] =
        policy.allowedCommands.at("plugin:window|title");
    open_policy.allowedCommands["plugin:window"] = policy.allowedCommands.at("plugin:window|title");
    CommandRouter open_router("right-key", open_policy, plugins, nullptr);
    for (auto [command, error] : {std::pair{"plugin:window|x|y", "Command x not found"},
                                  std::pair{"plugin:window", "Command  not found"}}) {
        std::optional<CommandReply> answer;
        CommandRequest request;
        request.command = command;
        request.origin = "velora://localhost/";
        request.invokeKey = "right-key";
        open_router.process_command(site, std::move(request),
                                    [&](CommandReply reply) { answer = std::move(reply); });
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->error, error);
    }
    EXPECT_EQ(window->seen.back(), "");
}

}  // namespace
}  // namespace velora

/*
 * Exercises the image and resource command plug-ins through their `handle` entry point, and the
 * resource table beneath them. The fixture builds both plug-ins on one shared `ResourceTables`, so
 * ids made by the image plug-in can be read or closed through either one. Each test sends JSON
 * arguments and reads back either the parsed reply or the error text. Together the tests pin down
 * the following: ids start at 1, grow, and are never reused; each webview has its own table;
 * lookups check the stored type; and closing drops only the table's reference.
 */
#include "window/resources.h"

#include <gtest/gtest.h>

#include "window/image_plugin.h"

namespace velora {
namespace {

class ImageCommands : public ::testing::Test {
  protected:
    // Runs one command of a plug-in and returns its answer: the reply's JSON or the error text.
    Result<Json> call(Plugin& plugin, const std::string& command, Json args,
                      const std::string& webview = "main") {
        // The resolver stores the reply here by reference. This only works because these commands
        // resolve inside `handle`, before `call` returns.
        std::optional<CommandReply> answer;
        // `fullName` follows the "plugin:<name>|<command>" form, with the name taken from the
        // plug-in itself.
        CommandInvocation invocation{
            .command = command,
            .fullName = "plugin:" + std::string(plugin.name()) + "|" + command,
            .body = std::move(args),
            .headers = {},
            .webviewLabel = webview,
            .windowLabel = webview,
            .resolver = CommandResolver([&answer](CommandReply reply) { answer = reply; })};
        EXPECT_TRUE(plugin.handle(invocation));
        EXPECT_TRUE(answer.has_value());  // these commands answer at once
        if (!answer->ok) return fail(answer->error.get<std::string>());
        // A successful reply carries JSON text. It is parsed back so that tests can compare values
        // rather than strings.
        return Json::parse(std::get<JsonText>(answer->body).text);
    }

    Result<Json> new_image(Json rgba, std::uint32_t width, std::uint32_t height,
                           const std::string& webview = "main") {
        return call(images, "new", {{"rgba", rgba}, {"width", width}, {"height", height}}, webview);
    }

    // Both plug-ins are built from these tables, so an id returned by "new" can be closed through
    // "close". Members are initialised in declaration order, so the tables exist before either
    // plug-in receives them.
    ResourceTables tables;
    ImagePlugin images{tables};
    ResourcesPlugin resources{tables};
};

TEST_F(ImageCommands, NewSizeCloseThenSizeFails) {
    auto rid = new_image({255, 0, 0, 255}, 1, 1);
    ASSERT_TRUE(rid.ok()) << rid.error();
    EXPECT_EQ(*call(images, "size", {{"rid", *rid}}), (Json{{"width", 1}, {"height", 1}}));
    EXPECT_EQ(*call(resources, "close", {{"rid", *rid}}), nullptr);

    // The error embeds the id's JSON form. For the first id that gives "The resource id 1 is
    // invalid.", and the same text comes back from every command after the close.
    const std::string invalid = "The resource id " + rid->dump() + " is invalid.";
    EXPECT_EQ(call(images, "size", {{"rid", *rid}}).error(), invalid);
    EXPECT_EQ(call(images, "rgba", {{"rid", *rid}}).error(), invalid);
    EXPECT_EQ(call(resources, "close", {{"rid", *rid}}).error(), invalid);
}

TEST_F(ImageCommands, RgbaRoundTripWithoutSizeCheck) {
    // A 3 × 5 image would need 60 values, but the seven given come back unchanged, and "size"
    // still reports the declared 3 and 5.
    const Json pixels = {1, 2, 3, 4, 5, 6, 7};  // not 4 × width × height: kept as given
    auto rid = new_image(pixels, 3, 5);
    ASSERT_TRUE(rid.ok());
    EXPECT_EQ(*call(images, "rgba", {{"rid", *rid}}), pixels);
    EXPECT_EQ(*call(images, "size", {{"rid", *rid}}), (Json{{"width", 3}, {"height", 5}}));
}

// The first two ids are 1 and 2. Closing 2 does not free it for reuse, so the next image gets 3.
TEST_F(ImageCommands, IdsGrowAndAreNeverReused) {
    auto first = new_image({0, 0, 0, 0}, 1, 1);
    auto second = new_image({0, 0, 0, 0}, 1, 1);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(*first, 1);
    EXPECT_EQ(*second, 2);
    ASSERT_TRUE(call(resources, "close", {{"rid", *second}}).ok());
    EXPECT_EQ(*new_image({0, 0, 0, 0}, 1, 1), 3);
}

TEST_F(ImageCommands, EachWebviewHasItsOwnTable) {
    auto rid = new_image({0, 0, 0, 0}, 1, 1, "main");
    ASSERT_TRUE(rid.ok());
    // The id 1 made under "main" is unknown to the "other" table. Dropping the "main" table then
    // makes it unknown there too.
    EXPECT_EQ(call(images, "size", {{"rid", *rid}}, "other").error(),
              "The resource id 1 is invalid.");
    tables.drop("main");
    EXPECT_EQ(call(images, "size", {{"rid", *rid}}, "main").error(),
              "The resource id 1 is invalid.");
}

TEST_F(ImageCommands, DecodingAndArgumentErrors) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;
    } cases[] = {
        {"from_bytes", R"({"bytes":[137,80,78,71]})",
         "image decoding is not supported in this build"},
        {"from_path", R"({"path":"/etc/passwd"})", "image decoding is not supported in this build"},
        {"new", R"({"rgba":[0,0,0,256],"width":1,"height":1})",
         "invalid args `rgba` for command `new`: invalid value: integer `256`, expected u8"},
        {"new", R"({"rgba":[],"width":-1,"height":1})",
         "invalid args `width` for command `new`: invalid value: integer `-1`, expected u32"},
        {"size", R"({})",
         "invalid args `rid` for command `size`: command size missing required "
         "key rid"},
    };
    // Each case's arguments are parsed and its exact error text compared. Streaming `c.args` names
    // the failing case: 256 is out of range for a byte, -1 is out of range for an unsigned width,
    // and `{}` lacks the required key.
    for (const auto& c : cases) {
        EXPECT_EQ(call(images, c.command, Json::parse(c.args)).error(), c.error) << c.args;
    }
}

TEST(ResourceTable, LookupChecksTheKind) {
    ResourceTable table;
    const auto id = table.add(std::make_shared<Image>());
    EXPECT_TRUE(table.get<Image>(id).ok());
    // Looking up the same id as a different type gives the same message as an id that does not
    // exist.
    EXPECT_EQ(table.get<std::string>(id).error(), "The resource id 1 is invalid.");
}

TEST(ResourceTable, CloseDropsOnlyTheTablesReference) {
    ResourceTable table;
    auto image = std::make_shared<Image>();
    const auto id = table.add(image);
    ASSERT_TRUE(table.close(id).ok());
    // After the close, the test's own pointer is the only owner left and the table is empty.
    // Closing releases the table's reference but leaves the object alive for other holders.
    EXPECT_EQ(image.use_count(), 1);
    EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace velora

/*
 * Checks the errors that required_argument and optional_argument report when a command's body
 * lacks, mistypes or overflows a named argument. Each error starts with the argument and command
 * names, followed by a description of what was found. call_with builds an invocation in the "main"
 * window and webview whose resolver drops replies.
 */
#include "bridge/arguments.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

CommandInvocation call_with(RequestBody body, std::string command = "read_text_file") {
    return CommandInvocation{.command = command,
                             .fullName = command,
                             .body = std::move(body),
                             .headers = {},
                             .webviewLabel = "main",
                             .windowLabel = "main",
                             .resolver = CommandResolver([](CommandReply) {})};
}

// Each JSON kind gets its own wording. Integers and floats show their value, and 2.0 keeps its
// ".0".
TEST(Arguments, DescribesEveryKindOfFoundValue) {
    struct Case {
        const char* json;
        const char* expected;
    } cases[] = {
        {"null", "invalid type: null, expected a string"},
        {"true", "invalid type: boolean `true`, expected a string"},
        {"5", "invalid type: integer `5`, expected a string"},
        {"-5", "invalid type: integer `-5`, expected a string"},
        {"1.5", "invalid type: floating point `1.5`, expected a string"},
        {"2.0", "invalid type: floating point `2.0`, expected a string"},
        {"[1]", "invalid type: sequence, expected a string"},
        {"{}", "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        auto call = call_with(Json{{"path", Json::parse(c.json)}});
        auto result = required_argument<std::string>(call, "path");
        ASSERT_FALSE(result.ok()) << c.json;
        EXPECT_EQ(result.error(),
                  std::string("invalid args `path` for command `read_text_file`: ") + c.expected);
    }
}

// A missing key, a bytes body, an empty argument name and a non-object body each fail with their
// own text. An array body reads the same as a missing key.
TEST(Arguments, MissingKeyBytesBodyAndEmptyKey) {
    auto missing = required_argument<std::string>(call_with(Json::object()), "content");
    EXPECT_EQ(missing.error(),
              "invalid args `content` for command `read_text_file`: command read_text_file "
              "missing required key content");

    auto bytes = optional_argument<std::string>(call_with(Bytes{1, 2}), "path");
    EXPECT_EQ(bytes.error(),
              "invalid args `path` for command `read_text_file`: command read_text_file expected "
              "a value for key path but the IPC call used a bytes payload");

    auto no_name = required_argument<std::string>(call_with(Json::object()), "");
    EXPECT_EQ(no_name.error(),
              "invalid args `` for command `read_text_file`: command read_text_file has an "
              "argument with no name with a non-optional value");

    auto not_object = required_argument<std::string>(call_with(Json::array()), "path");
    EXPECT_NE(not_object.error().find("missing required key path"), std::string::npos);
}

// For an optional argument, both absence and null give an empty optional, while an empty string
// counts as a present value.
TEST(Arguments, OptionalAbsentOrNullIsNothing) {
    auto absent = optional_argument<std::string>(call_with(Json::object()), "label");
    ASSERT_TRUE(absent.ok());
    EXPECT_FALSE(absent->has_value());
    auto null = optional_argument<std::string>(call_with(Json{{"label", nullptr}}), "label");
    ASSERT_TRUE(null.ok());
    EXPECT_FALSE(null->has_value());
    auto given = optional_argument<std::string>(call_with(Json{{"label", ""}}), "label");
    ASSERT_TRUE(given.ok());
    EXPECT_EQ(**given, "");
}

// uint32 bounds: -1 gives "invalid value" with the number, 4294967296 (2^32) fails, and 4294967295
// is the largest value that fits.
TEST(Arguments, IntegersOutOfRangeAreInvalidValues) {
    auto call = call_with(Json{{"rid", -1}}, "size");
    EXPECT_EQ(required_argument<std::uint32_t>(call, "rid").error(),
              "invalid args `rid` for command `size`: invalid value: integer `-1`, expected u32");
    auto big = call_with(Json{{"rid", 4294967296ULL}}, "size");
    EXPECT_FALSE(required_argument<std::uint32_t>(big, "rid").ok());
    auto fits = call_with(Json{{"rid", 4294967295ULL}}, "size");
    EXPECT_EQ(*required_argument<std::uint32_t>(fits, "rid"), 4294967295U);
}

}  // namespace
}  // namespace velora

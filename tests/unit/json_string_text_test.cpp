#include <gtest/gtest.h>

#include <string>

#include "bridge/command.h"

namespace velora {
namespace {

// The fast path must write exactly what the general serialiser writes for the same string.
TEST(JsonStringText, MatchesTheGeneralSerialiser) {
    const std::string cases[] = {
        "",
        "# Notes\n\nPlain text with no escapes",
        "quote \" and backslash \\ and slash /",
        "\b\f\n\r\t",
        std::string("nul \0 inside", 12),
        "\x01\x1f\x7f controls",
        "é漢字😀 and U+2028 \xe2\x80\xa8 stay as they are",
        "</script><!-- -->",
        "ends with an escape\n",
    };
    for (const auto& text : cases) {
        EXPECT_EQ(json_string_text(text), to_json_text(Json(text))) << text;
    }
}

}  // namespace
}  // namespace velora

/*
 * Checks `render_script`. Each `__TEMPLATE_<name>__` whose name is given is replaced by that
 * value's JSON text (strings quoted and escaped, objects serialised compactly), while unknown
 * placeholders and partial markers stay as written.
 */
#include "bridge/script_template.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(ScriptTemplate, ReplacesPlaceholdersWithJsonLiterals) {
    const auto script = render_script(
        "const key = __TEMPLATE_key__; const label = __TEMPLATE_label__; __TEMPLATE_other__;",
        {{"key", "a\"b</script>"}, {"label", Json::object({{"label", "main"}})}});
    EXPECT_EQ(script,
              "const key = \"a\\\"b</script>\"; const label = {\"label\":\"main\"}; "
              "__TEMPLATE_other__;");
}

TEST(ScriptTemplate, TextWithoutPlaceholdersIsUnchanged) {
    // A bare prefix without a name and closing underscores is not a placeholder, and empty input
    // yields empty output.
    EXPECT_EQ(render_script("a __TEMPLATE_ b", {}), "a __TEMPLATE_ b");
    EXPECT_EQ(render_script("", {}), "");
}

}  // namespace
}  // namespace velora

// Shell-style label patterns for windows and web views.
#pragma once

#include <string_view>

namespace velora {

// Matches the whole label, case-sensitively: "*" is any run of characters, "?" one character,
// "[abc]" / "[a-z]" one character of the class, "[!abc]" one character outside it. A "[" with
// no closing "]" stands for itself.
bool wildcard_match(std::string_view pattern, std::string_view label);

}  // namespace velora

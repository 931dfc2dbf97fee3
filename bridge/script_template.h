// Filling the placeholders of an embedded page script. A placeholder is written
// __TEMPLATE_<name>__ in the .js file and replaced by the JSON literal of a value, so whatever the
// shell inserts is data, never code.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/command.h"

namespace velora {

using ScriptValues = std::vector<std::pair<std::string_view, Json>>;

std::string render_script(std::string_view script, const ScriptValues& values);

}  // namespace velora

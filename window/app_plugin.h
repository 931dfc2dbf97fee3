// The "app" command group: the program's identity and how it was packaged.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "bridge/plugin.h"

namespace velora {

// The package format named by a 27-byte packaging marker, or nullopt when it names none.
std::optional<std::string> bundle_type_from_marker(std::string_view marker);

// The marker compiled into this program (a packaging step may have overwritten its last three
// bytes in the executable).
std::string packaging_marker();

std::unique_ptr<Plugin> make_app_plugin(const AppContext& context);

}  // namespace velora

// Page scripts compiled into the program from bridge/scripts.
#pragma once

#include <string_view>

namespace velora {

// The script file's text ("base.js", "ipc.js", ..., "api.js" for the joined page-API library),
// or an empty view when there is no such script.
std::string_view embedded_script(std::string_view name);

}  // namespace velora

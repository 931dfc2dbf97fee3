#pragma once

#include <string>

namespace velora {

// 16 random bytes from the kernel, as 20 characters of Z85. Made once per run.
std::string make_invoke_key();

}  // namespace velora

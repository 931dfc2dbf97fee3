// The per-launch key that every bridge request must present.
#pragma once

#include <string>

namespace velora {

// 16 bytes from the kernel's random source, Z85-encoded into 20 characters. Never log it.
// Throws std::system_error when no random source can be read at all, which only happens at
// start-up and ends the program through its start-up failure path.
std::string make_invoke_key();

}  // namespace velora

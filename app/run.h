#pragma once

namespace velora {

// Assembles the shell and runs its event loop. Returns the process status: 0 after a normal
// end, 101 after a start-up failure (with its message on standard error).
int run(int argc, char** argv);

}  // namespace velora

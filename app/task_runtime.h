// The process-wide pool on which asynchronous page commands run. Created on first use and kept
// until the process exits.
#pragma once

#include <functional>

namespace velora {

void spawn_task(std::function<void()> task);

}  // namespace velora

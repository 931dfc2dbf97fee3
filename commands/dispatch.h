// The program's own page commands: `read_text_file`, `write_text_file`, `pick_open_path` and
// `pick_save_path`.
#pragma once

#include "bridge/command.h"
#include "commands/dialog_service.h"

namespace velora {

// Handles the call when its name is one of the four (exactly, case-sensitively) and returns
// true; it then answers exactly once: at once for argument failures and the file commands,
// after the user has answered the chooser for the two pickers. Any other name: returns false
// and leaves the call unanswered for the shell's not-found reply.
bool dispatch_command(CommandInvocation& call, DialogService& dialogs);

}  // namespace velora

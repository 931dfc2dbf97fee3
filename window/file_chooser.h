// The desktop's native file chooser (GtkFileChooserNative: GTK's own dialog, or the desktop
// portal's when GTK picks it).
#pragma once

#include <memory>

#include "commands/dialog_service.h"

namespace velora {

std::unique_ptr<DialogService> make_file_chooser_service();

}  // namespace velora

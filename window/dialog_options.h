// The display-free half of the page's message and file dialogs: the button sets of a message
// dialog, its kind, and the options of the open and save choosers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "bridge/arguments.h"
#include "bridge/command.h"
#include "commands/dialog_service.h"

namespace velora {

enum class MessageKind { Info, Warning, Error };

template <>
struct ArgumentDecoder<MessageKind> {
    static Result<MessageKind> decode(const Json& value);
};

// What a button does, whatever its label says.
enum class ButtonRole { Ok, Cancel, Yes, No };

struct DialogButton {
    ButtonRole role = ButtonRole::Ok;
    // A standard button carries GTK's mnemonic label ("_OK"); a custom one the page's text,
    // shown as written.
    std::string label;
    bool custom = false;
    // The page's answer when this button is pressed: "Ok", "Cancel", "Yes", "No", or the
    // custom label.
    std::string reply;
};

struct MessageButtons {
    std::vector<DialogButton> buttons;  // in the order they are shown
    // The answer when the dialog is closed without a button (Escape, the window's close
    // control): the button that backs out. That is Cancel when the set has one, No for a Yes/No
    // question, and for a lone OK button OK itself, since closing a notice acknowledges it.
    std::string dismissReply;
    // The button Return presses: OK or Yes.
    ButtonRole defaultRole = ButtonRole::Ok;
};

// `buttons`: "Ok", "OkCancel", "YesNo", "YesNoCancel", {"OkCustom": label},
// {"OkCancelCustom": [ok, cancel]} or {"YesNoCancelCustom": [yes, no, cancel]}.
template <>
struct ArgumentDecoder<MessageButtons> {
    static Result<MessageButtons> decode(const Json& value);
};
// The set used when `buttons` is absent.
MessageButtons ok_button_set();

// defaultPath taken apart: an existing directory is the starting folder; an existing file or a
// path that names nothing gives its parent as the folder and its last component as the name.
struct DefaultPathParts {
    std::optional<std::string> folder;
    std::optional<std::string> name;
    bool existingFile = false;
    std::string path;  // the re-joined path
};
DefaultPathParts split_default_path(std::string_view path);

// The `options` of "plugin:dialog|open" and "plugin:dialog|save" as a chooser request.
struct FileDialogOptions {
    DialogRequest request;
    bool recursive = false;  // folders are allowed with everything below them
};
Result<FileDialogOptions> decode_open_options(const Json& options);
Result<FileDialogOptions> decode_save_options(const Json& options);

}  // namespace velora

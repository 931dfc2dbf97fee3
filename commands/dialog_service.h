// The native file chooser as the commands see it: a request in, one answer out, later. The GTK
// side implements DialogService; the document commands and the page's dialog group use it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velora {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot: "md" gives the pattern "*.md"
};

struct DialogRequest {
    enum class Kind {
        OpenFile,     // one existing file
        OpenFiles,    // several existing files
        OpenFolder,   // one folder
        OpenFolders,  // several folders
        SaveFile,     // one file name, with confirmation before replacing an existing file
    };
    Kind kind = Kind::OpenFile;
    // When absent the service shows the default title of the kind (see dialog_title).
    std::optional<std::string> title;
    std::vector<DialogFilter> filters;
    std::optional<std::string> suggestedName;  // save only
    std::optional<std::string> startFolder;
    // An existing file to select when the chooser opens (after the folder is set).
    std::optional<std::string> selectedFile;
};

// "Open File" for the open kinds, "Save File" for save, unless the request names its own. The
// service applies this, so every caller gets the same defaults.
inline std::string dialog_title(const DialogRequest& request) {
    if (request.title) return *request.title;
    return request.kind == DialogRequest::Kind::SaveFile ? "Save File" : "Open File";
}

// A chosen file given as a URL; the Linux chooser answers with local paths, but other
// services may not.
struct DialogUrl {
    std::string url;
};

// Nothing (cancelled, closed, or a path that is not valid UTF-8), one local path (the bytes the
// system gave), one URL, or several local paths for the multiple-selection kinds.
using DialogAnswer = std::variant<std::monostate, std::string, DialogUrl, std::vector<std::string>>;

class DialogService {
  public:
    virtual ~DialogService() = default;

    // Shows the chooser without blocking the caller. `on_answer` is called exactly once, later,
    // on the main thread, after the chooser has been destroyed. Each call gets its own chooser.
    virtual void show(DialogRequest request, std::function<void(DialogAnswer)> on_answer) = 0;
};

// The answer as the page receives a document path: a single local path that is valid UTF-8,
// otherwise nothing.
std::optional<std::string> fp_to_string(const DialogAnswer& answer);

}  // namespace velora

// One WebKit context per data directory, shared by the web views that use it.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/result.h"
#include "window/gobject_ptr.h"

namespace velora {

class WebContexts {
  public:
    // The context for a data directory (none: WebKit's default storage), created on first use.
    // `allow_automation_if_first` applies only to the first context made in the process.
    WebKitWebContext* acquire(const std::optional<std::string>& data_directory,
                              const std::string& webview_label, bool allow_automation_if_first);
    void release(const std::optional<std::string>& data_directory,
                 const std::string& webview_label);

    // Records that a URI scheme is registered on the context; false when it already was.
    bool claim_scheme(WebKitWebContext* context, const std::string& scheme);

  private:
    struct Entry {
        GObjectPtr<WebKitWebContext> context;
        std::set<std::string> webviews;
        std::set<std::string> schemes;
    };
    std::mutex m_mutex;
    std::map<std::optional<std::string>, Entry> m_entries;
    bool m_made_first = false;
};

// The user's data directory for this program: $XDG_DATA_HOME (when absolute) or
// ~/.local/share, joined with the identifier. nullopt when neither can be determined.
std::optional<std::string> webview_data_directory(const std::string& identifier);

// Creates a directory and its missing parents with mode 0777 before the umask.
Result<void> create_directories(const std::string& path);

}  // namespace velora

// Which commands a page may call, decided by the page's origin and the labels of its window and
// web view. The table is fixed when the program is built.
#pragma once

#include "app/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace velora {

class AccessPolicy {
public:
    // The program's table, granting the editor origin "https://<editor_host>/*" in window "main".
    static Result<AccessPolicy> build(std::string_view editor_host);

    // nullopt when the call may go on to dispatch; otherwise the refusal text
    // "Command {} not allowed by ACL".
    std::optional<std::string> check_call(std::string_view command, std::string_view page_url,
                                          std::string_view window_label,
                                          std::string_view webview_label) const;
};

}  // namespace velora

// Which commands a page may call, decided by the page's origin and the labels of its window and
// web view. The table is fixed when the program is built and never written afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "app/url_pattern.h"

namespace velora {

// The shell's own page origin: the internal scheme with the host "localhost".
inline constexpr std::string_view kInternalScheme = "velora";
inline constexpr std::string_view kInternalOrigin = "velora://localhost";

// The shell's own data-fetch command, which the access check never refuses.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__velora_channel__|fetch";

// Pages a grant covers: local pages, or remote pages whose address matches the pattern.
struct RemoteOrigin {
    std::string patternText;
    // Shared so that the standard pair of grants can be repeated without recompiling.
    std::shared_ptr<const UrlPattern> pattern;
};

struct Grant {
    std::optional<RemoteOrigin> remote;  // absent: the grant covers local pages
    std::vector<std::string> windowPatterns;
    std::vector<std::string> webviewPatterns;
    std::optional<std::uint64_t> scopeId;

    bool is_local() const { return !remote.has_value(); }
};

struct PageOrigin {
    enum class Kind { Local, Remote };
    Kind kind = Kind::Remote;
    std::string url;  // the page's full address (kept for remote pages)

    bool is_local() const { return kind == Kind::Local; }
};

struct AccessScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

class AccessPolicy {
  public:
    std::map<std::string, std::vector<Grant>> allowedCommands;
    std::map<std::string, std::vector<Grant>> deniedCommands;
    std::map<std::uint64_t, AccessScope> commandScopes;
    std::map<std::string, AccessScope> globalScopes;
    bool guardOwnCommands = false;
    // Address whose scheme, host and port count as local; the internal origin by default.
    std::string localPageBase = std::string(kInternalOrigin);
    // Custom schemes registered with the shell whose pages count as local. None here.
    std::vector<std::string> localSchemes;

    // The program's table, granting the editor origin "https://<editor_host>/*" in window "main".
    static Result<AccessPolicy> build(std::string_view editor_host);

    // Every command name the program's table grants, in table order.
    static const std::vector<std::string_view>& granted_command_names();

    PageOrigin classifyPage(std::string_view page_url) const;

    // The grants covering the call, in table order; empty when nothing covers it. The pointers
    // stay valid as long as the policy.
    std::vector<const Grant*> resolveAccess(std::string_view command, std::string_view window_label,
                                            std::string_view webview_label,
                                            const PageOrigin& origin) const;

    // nullopt when the call may go on to dispatch; otherwise the refusal text
    // "Command {} not allowed by ACL".
    std::optional<std::string> check_call(std::string_view command, std::string_view page_url,
                                          std::string_view window_label,
                                          std::string_view webview_label) const;
};

}  // namespace velora

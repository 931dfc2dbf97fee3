/*
 * Creates and shares WebKit contexts, one per data directory, with the default-storage context
 * kept under the nullopt key. Each entry counts its web views by label, so the last release
 * removes that context entry. The file also holds helpers that find the user's data directory and
 * create a directory chain.
 */
#include "window/web_contexts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/os_error.h"

namespace velora {

std::optional<std::string> webview_data_directory(const std::string& identifier) {
    std::string base;
    // A relative XDG_DATA_HOME is ignored and HOME is used instead; an unset or empty HOME gives
    // nullopt.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && data_home[0] == '/') {
        base = data_home;
    } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        return std::nullopt;
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/" + identifier;
}

Result<void> create_directories(const std::string& path) {
    std::string partial;
    std::size_t pos = 0;
    // Each "/" ends a prefix that is created in turn. For "/a/b" the loop skips the empty prefix
    // before the first slash, makes "/a", then "/a/b", and stops; a prefix that already exists
    // (EEXIST) is accepted.
    while (pos <= path.size()) {
        const auto slash = path.find('/', pos);
        const auto end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        pos = end + 1;
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
            return fail(os_error_text(errno));
        }
        if (slash == std::string::npos) break;
    }
    // Because the loop accepts EEXIST, a final component that exists as something other than a
    // directory is only caught by this check.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return fail(os_error_text(errno != 0 ? errno : ENOTDIR));
    }
    return {};
}

WebKitWebContext* WebContexts::acquire(const std::optional<std::string>& data_directory,
                                       const std::string& webview_label,
                                       bool allow_automation_if_first) {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(data_directory);
    if (found == m_entries.end()) {
        WebKitWebContext* context = nullptr;
        if (data_directory) {
            WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
                "base-data-directory", data_directory->c_str(), "base-cache-directory",
                data_directory->c_str(), nullptr);
            // Cookies persist in a text file named cookies inside the data directory.
            const std::string cookies = *data_directory + "/cookies";
            webkit_cookie_manager_set_persistent_storage(
                webkit_website_data_manager_get_cookie_manager(manager), cookies.c_str(),
                WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
            context = webkit_web_context_new_with_website_data_manager(manager);
            g_object_unref(manager);
        } else {
            context = webkit_web_context_new();
        }
        // m_made_first is never reset, so only the first context ever made can allow automation,
        // even after that context is released.
        const bool automation = !m_made_first && allow_automation_if_first;
        webkit_web_context_set_automation_allowed(context, automation);
        m_made_first = true;
        found =
            m_entries.emplace(data_directory, Entry{GObjectPtr<WebKitWebContext>(context), {}, {}})
                .first;
    }
    found->second.webviews.insert(webview_label);
    return found->second.context.get();
}

void WebContexts::release(const std::optional<std::string>& data_directory,
                          const std::string& webview_label) {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(data_directory);
    if (found == m_entries.end()) return;
    found->second.webviews.erase(webview_label);
    // Erasing the entry also forgets its recorded schemes, so a context made later for the same
    // directory starts with none.
    if (found->second.webviews.empty()) m_entries.erase(found);
}

bool WebContexts::claim_scheme(WebKitWebContext* context, const std::string& scheme) {
    std::lock_guard lock(m_mutex);
    for (auto& [key, entry] : m_entries) {
        if (entry.context.get() == context) return entry.schemes.insert(scheme).second;
    }
    // A context that is not in the table is not recorded and always reports true.
    return true;
}

}  // namespace velora

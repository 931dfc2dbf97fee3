/*
 * Works on path text and finds the desktop's base directories; the text functions never touch the
 * file system. components splits a path into root, ".", ".." and name parts, and parent,
 * normalize, join, resolve and the name functions rebuild text from that split.
 * DirectoryEnvironment::from_process gathers HOME, the XDG variables, the executable path, the
 * AppImage variables and the user-dirs.dirs entries into one value. base_directory then maps each
 * BaseDirectory to a path using that value alone, and resolve_directory checks the page's number,
 * looks up the base and appends the requested path.
 */
#include "window/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge/arguments.h"

namespace velora::paths {
namespace {

bool ends_with_separator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// Rebuilds text from the first count parts. A Root part resets the text to "/" so the separator is
// not doubled; for example, the parts of "/a/b" with count 2 give "/a", and with count 0 they give
// "".
std::string to_text(const std::vector<Component>& parts, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (parts[i].kind == Component::Kind::Root) {
            text = "/";
            continue;
        }
        if (!text.empty() && text.back() != '/') text += '/';
        text.append(parts[i].text);
    }
    return text;
}

// The last component when it is an ordinary name; "..", "." and the root have no name.
std::optional<std::string_view> file_name(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind != Component::Kind::Normal) return std::nullopt;
    return parts.back().text;
}

// XDG base-directory variables only count when they hold an absolute path.
std::optional<std::string> absolute_or_none(const std::optional<std::string>& value) {
    // Empty and relative values fall through to the home-based default; for example,
    // XDG_CONFIG_HOME=conf gives $HOME/.config.
    if (value && !value->empty() && value->front() == '/') return value;
    return std::nullopt;
}

std::optional<std::string> under_home(const DirectoryEnvironment& env, std::string_view rest) {
    if (!env.home || env.home->empty()) return std::nullopt;
    return push(*env.home, rest);
}

std::optional<std::string> cache_dir(const DirectoryEnvironment& env) {
    if (auto dir = absolute_or_none(env.xdgCacheHome)) return dir;
    return under_home(env, ".cache");
}

std::optional<std::string> config_dir(const DirectoryEnvironment& env) {
    if (auto dir = absolute_or_none(env.xdgConfigHome)) return dir;
    return under_home(env, ".config");
}

std::optional<std::string> data_dir(const DirectoryEnvironment& env) {
    if (auto dir = absolute_or_none(env.xdgDataHome)) return dir;
    return under_home(env, ".local/share");
}

std::optional<std::string> user_dir(const DirectoryEnvironment& env, const std::string& name) {
    auto found = env.userDirs.find(name);
    if (found == env.userDirs.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> with_identifier(std::optional<std::string> base,
                                           const DirectoryEnvironment& env) {
    // A missing base stays missing; otherwise the identifier becomes one more component, so
    // "/home/u/.config" with "my.app" gives "/home/u/.config/my.app".
    if (!base) return std::nullopt;
    return push(std::move(*base), env.identifier);
}

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Tries three places in order: first a lib/<product> folder beside the executable's folder,
// resolved to its real path and kept only when it is a directory; then the AppImage folder; then
// /usr/lib/<product>. For /opt/x/bin/run the first candidate is /opt/x/bin/../lib/<product>, which
// realpath turns into /opt/x/lib/<product>.
std::string resource_dir(const DirectoryEnvironment& env) {
    if (env.executablePath) {
        if (auto folder = parent(*env.executablePath)) {
            std::string bundled = push(folder->empty() ? "." : *folder, "../lib");
            bundled = push(std::move(bundled), env.productName);
            char canonical[PATH_MAX];
            if (::realpath(bundled.c_str(), canonical) != nullptr && is_directory(canonical)) {
                return canonical;
            }
        }
        // A mounted AppImage unpacks under <tmp>/.mount_*; only then do its variables count.
        const bool app_image_vars = env.appImage.has_value() || env.appDir.has_value();
        if (app_image_vars && env.executablePath->starts_with(env.tmpDir + "/.mount_")) {
            return env.appDir.value_or("") + "/usr/lib/" + env.productName;
        }
    }
    return "/usr/lib/" + env.productName;
}

// Answers from env alone. Data and LocalData share one folder, as do AppData and AppLocalData.
// Temp always has a value, and the final return covers values outside the enumerators.
std::optional<std::string> base_directory(BaseDirectory which, const DirectoryEnvironment& env) {
    switch (which) {
        case BaseDirectory::Audio:
            return user_dir(env, "MUSIC");
        case BaseDirectory::Cache:
            return cache_dir(env);
        case BaseDirectory::Config:
            return config_dir(env);
        case BaseDirectory::Data:
        case BaseDirectory::LocalData:
            return data_dir(env);
        case BaseDirectory::Document:
            return user_dir(env, "DOCUMENTS");
        case BaseDirectory::Download:
            return user_dir(env, "DOWNLOAD");
        case BaseDirectory::Picture:
            return user_dir(env, "PICTURES");
        case BaseDirectory::Public:
            return user_dir(env, "PUBLICSHARE");
        case BaseDirectory::Video:
            return user_dir(env, "VIDEOS");
        case BaseDirectory::Resource:
            return resource_dir(env);
        case BaseDirectory::Temp:
            return env.tmpDir;
        case BaseDirectory::AppConfig:
            return with_identifier(config_dir(env), env);
        case BaseDirectory::AppData:
        case BaseDirectory::AppLocalData:
            return with_identifier(data_dir(env), env);
        case BaseDirectory::AppCache:
            return with_identifier(cache_dir(env), env);
        case BaseDirectory::AppLog:
            if (auto dir = with_identifier(data_dir(env), env))
                return push(std::move(*dir), "logs");
            return std::nullopt;
        case BaseDirectory::Desktop:
            // xdg-user-dirs' own fall-back: the desktop is ~/Desktop when the file names none.
            if (auto dir = user_dir(env, "DESKTOP")) return dir;
            return under_home(env, "Desktop");
        case BaseDirectory::Executable:
            if (auto dir = absolute_or_none(env.xdgBinHome)) return dir;
            return under_home(env, ".local/bin");
        case BaseDirectory::Font:
            if (auto dir = data_dir(env)) return push(std::move(*dir), "fonts");
            return std::nullopt;
        case BaseDirectory::Home:
            if (env.home && !env.home->empty()) return env.home;
            return std::nullopt;
        case BaseDirectory::Runtime:
            return absolute_or_none(env.xdgRuntimeDir);
        case BaseDirectory::Template:
            return user_dir(env, "TEMPLATES");
    }
    return std::nullopt;
}

// An empty variable counts as unset, so an empty HOME falls back to the password database just
// like a missing one.
std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::optional<std::string> home_from_password_database() {
    // The buffer is a fixed 16 KiB. An error (including one for an entry too long for it), a
    // missing entry or an empty home folder all give no home.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
        return std::nullopt;
    }
    return std::string(found->pw_dir);
}

std::optional<std::string> executable_path() {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink neither terminates the text nor reports truncation, so a length that fills the
    // whole buffer is taken as a failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

}  // namespace

// Splits only on '/'. Empty segments from "//" or a trailing "/" are dropped, "." is kept only as
// the first part of a relative path, and ".." is always kept for later steps to resolve. For
// example, "/a/./b/../" gives Root, a, b, ParentDir, and "./a/." gives CurDir, a.
std::vector<Component> components(std::string_view path) {
    std::vector<Component> parts;
    std::size_t position = 0;
    if (!path.empty() && path.front() == '/') {
        parts.push_back({Component::Kind::Root, path.substr(0, 1)});
        position = 1;
    }
    bool first = parts.empty();
    while (position <= path.size()) {
        std::size_t end = path.find('/', position);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(position, end - position);
        if (segment == ".") {
            if (first) parts.push_back({Component::Kind::CurDir, segment});
        } else if (segment == "..") {
            parts.push_back({Component::Kind::ParentDir, segment});
        } else if (!segment.empty()) {
            parts.push_back({Component::Kind::Normal, segment});
        }
        first = false;
        position = end + 1;
    }
    return parts;
}

// Drops the last part without resolving it: "/a" gives "/", "a" gives an empty text, "a/.." gives
// "a", and "/" or "" give nothing.
std::optional<std::string> parent(std::string_view path) {
    auto parts = components(path);
    if (parts.empty() || parts.back().kind == Component::Kind::Root) return std::nullopt;
    return to_text(parts, parts.size() - 1);
}

// An absolute component replaces the base, so push("/x", "/y") is "/y". Otherwise a '/' is added
// only when the base has none at its end, and an empty base gives the component alone.
std::string push(std::string base, std::string_view component) {
    if (!component.empty() && component.front() == '/') return std::string(component);
    if (!base.empty() && base.back() != '/') base += '/';
    base.append(component);
    return base;
}

// Resolves ".." against the text built so far, so it can never climb above the start: "/a/../../b"
// gives "/b" and "../a" gives "a". "." parts vanish, and a trailing separator is not kept.
std::string normalize_components(std::string_view path) {
    std::string text;
    for (const auto& part : components(path)) {
        switch (part.kind) {
            case Component::Kind::Root:
                text = "/";
                break;
            case Component::Kind::CurDir:
                break;
            case Component::Kind::ParentDir:
                if (auto up = parent(text)) text = std::move(*up);
                break;
            case Component::Kind::Normal:
                // Never a leading "/" here: an ordinary component must not make the text
                // absolute.
                if (!text.empty() && !ends_with_separator(text)) text += '/';
                text.append(part.text);
                break;
        }
    }
    return text;
}

// Keeps a trailing separator of the input, so "a/b/./" gives "a/b/". An empty result stays empty,
// except that "." and ".." come back as given.
std::string normalize(std::string_view path) {
    std::string text = normalize_components(path);
    if (text.empty()) {
        if (path == ".." || path == ".") return std::string(path);
        // A "/" here would turn "./" or "../" into the root folder.
        return text;
    }
    if (ends_with_separator(path) && text.back() != '/') text += '/';
    return text;
}

// Every non-empty element is followed by one '/' before the whole is normalized, so a later
// absolute element does not restart the path: {"a", "/b"} gives "a/b". An empty result becomes
// ".", as with {"a", "..", ".."}.
std::string join(const std::vector<std::string>& paths) {
    std::string joined;
    for (const auto& element : paths) {
        joined += element;
        if (!element.empty() && !ends_with_separator(element)) joined += '/';
    }
    std::string text = normalize_components(joined);
    return text.empty() ? "." : text;
}

// Unlike join, each element is pushed, so an absolute one discards everything before it, cwd
// included: cwd "/home/u" with {"a", "../b", "/x", "y"} builds "/x/y". A ".." at the top is
// dropped, and no trailing separator is kept.
std::string resolve(const std::vector<std::string>& paths, std::string_view cwd) {
    std::string combined(cwd);
    for (const auto& element : paths) combined = push(std::move(combined), element);

    bool rooted = false;
    std::vector<std::string_view> kept;
    for (const auto& part : components(combined)) {
        switch (part.kind) {
            case Component::Kind::Root:
                rooted = true;
                kept.clear();
                break;
            case Component::Kind::CurDir:
                break;
            case Component::Kind::ParentDir:
                if (!kept.empty()) kept.pop_back();
                break;
            case Component::Kind::Normal:
                kept.push_back(part.text);
                break;
        }
    }
    std::string text = rooted ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) text += '/';
        text.append(kept[i]);
    }
    return text;
}

// Both "/" and "" fail, while a bare name such as "a" gives an empty text.
Result<std::string> dirname(std::string_view path) {
    if (auto up = parent(path)) return std::move(*up);
    return fail("path does not have a parent");
}

// A dot at the start marks a hidden name rather than an extension, so ".bashrc" fails; "a.tar.gz"
// gives "gz" and "a." gives an empty text. A path ending in "..", "." or the root has no name and
// fails.
Result<std::string> extname(std::string_view path) {
    auto name = file_name(path);
    if (name) {
        const std::size_t dot = name->rfind('.');
        if (dot != std::string_view::npos && dot != 0) return std::string(name->substr(dot + 1));
    }
    return fail("path does not have an extension");
}

// The suffix is removed only when the name ends with it, even if it is the whole name: "/a/b.txt"
// with ".txt" gives "b", and "b.txt" with "b.txt" gives an empty text.
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext) {
    auto name = file_name(path);
    if (!name) return fail("path does not have a basename");
    if (ext && name->ends_with(*ext)) name->remove_suffix(ext->size());
    return std::string(*name);
}

bool is_absolute(std::string_view path) {
    return !path.empty() && path.front() == '/';
}

// The type is checked before the range, so 1.5 or "3" is an invalid type. An integer outside
// kFirstBaseDirectory..kLastBaseDirectory, or one the 32-bit decoder refuses, is an invalid value.
Result<int> decode_base_directory(const Json& value) {
    static constexpr std::string_view kExpected = "a base directory number from 1 to 23";
    if (!value.is_number_integer()) {
        return fail("invalid type: " + describe_json_value(value) + ", expected " +
                    std::string(kExpected));
    }
    auto number = ArgumentDecoder<std::int32_t>::decode(value);
    if (!number || *number < kFirstBaseDirectory || *number > kLastBaseDirectory) {
        return fail("invalid value: " + describe_json_value(value) + ", expected " +
                    std::string(kExpected));
    }
    return *number;
}

// Reads lines of the form XDG_<KEY>_DIR=value, skipping leading blanks and any line not starting
// with XDG_, so comment lines are ignored. For example, XDG_DOCUMENTS_DIR="$HOME/Docs" with home
// /home/u stores DOCUMENTS as /home/u/Docs. A later line for the same key overwrites an earlier
// one.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home) {
    std::map<std::string, std::string> dirs;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view rest(line);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) {
            rest.remove_prefix(1);
        }
        if (!rest.starts_with("XDG_")) continue;
        const std::size_t equals = rest.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = rest.substr(4, equals - 4);
        if (!key.ends_with("_DIR") || key.size() <= 4) continue;
        key.remove_suffix(4);

        std::string_view raw = rest.substr(equals + 1);
        std::string value;
        if (raw.starts_with('"')) {
            // Shell double quotes: a backslash makes the next character literal.
            bool closed = false;
            for (std::size_t i = 1; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    value += raw[++i];
                } else if (raw[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value += raw[i];
                }
            }
            // An unterminated quote drops the whole line, and any text after the closing quote is
            // ignored.
            if (!closed) continue;
        } else {
            // Unquoted values lose trailing blanks and the CR left by CRLF line ends.
            while (!raw.empty() &&
                   (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) {
                raw.remove_suffix(1);
            }
            value = raw;
        }

        // Only "$HOME" alone, "$HOME/..." and absolute values are kept; any other relative value
        // drops the entry.
        if (value == "$HOME") {
            dirs[std::string(key)] = std::string(home);
        } else if (value.starts_with("$HOME/")) {
            dirs[std::string(key)] = push(std::string(home), std::string_view(value).substr(6));
        } else if (value.starts_with('/')) {
            dirs[std::string(key)] = value;
        }
    }
    return dirs;
}

// An empty or unset HOME falls back to the password database, and TMPDIR defaults to /tmp.
DirectoryEnvironment DirectoryEnvironment::from_process(std::string identifier,
                                                        std::string product_name) {
    DirectoryEnvironment env;
    env.home = environment_value("HOME");
    if (!env.home) env.home = home_from_password_database();
    env.xdgCacheHome = environment_value("XDG_CACHE_HOME");
    env.xdgConfigHome = environment_value("XDG_CONFIG_HOME");
    env.xdgDataHome = environment_value("XDG_DATA_HOME");
    env.xdgBinHome = environment_value("XDG_BIN_HOME");
    env.xdgRuntimeDir = environment_value("XDG_RUNTIME_DIR");
    env.executablePath = executable_path();
    env.appImage = environment_value("APPIMAGE");
    env.appDir = environment_value("APPDIR");
    env.tmpDir = environment_value("TMPDIR").value_or("/tmp");
    env.identifier = std::move(identifier);
    env.productName = std::move(product_name);

    // user-dirs.dirs is read only when a home is known, since its $HOME values are expanded
    // against it; a missing or unreadable file leaves userDirs empty.
    if (auto config = config_dir(env); config && env.home) {
        std::ifstream file(push(*config, "user-dirs.dirs"), std::ios::binary);
        if (file) {
            std::stringstream content;
            content << file.rdbuf();
            env.userDirs = parse_user_dirs(content.str(), *env.home);
        }
    }
    return env;
}

// The number is checked again, so direct callers get the same errors. A base the environment
// cannot supply gives "unknown path", and with no path the base is returned alone.
Result<std::string> resolve_directory(int directory, const std::optional<std::string>& path,
                                      const DirectoryEnvironment& env) {
    auto checked = decode_base_directory(Json(directory));
    if (!checked) return fail(checked.error());
    const auto which = static_cast<BaseDirectory>(directory);

    auto base = base_directory(which, env);
    if (!base) return fail("unknown path");
    if (!path) return std::move(*base);

    if (which != BaseDirectory::Resource) return push(std::move(*base), *path);
    // Whatever the page asks for, the answer stays inside the resource directory.
    std::string text = std::move(*base);
    // Each part is appended, with the root turned into "_root_" and ".." into "_up_". For example,
    // base /usr/lib/App with "../x" gives /usr/lib/App/_up_/x, and with "/etc" it gives
    // /usr/lib/App/_root_/etc.
    for (const auto& part : components(*path)) {
        switch (part.kind) {
            case Component::Kind::Root:
                text = push(std::move(text), "_root_");
                break;
            case Component::Kind::ParentDir:
                text = push(std::move(text), "_up_");
                break;
            case Component::Kind::CurDir:
                break;
            case Component::Kind::Normal:
                text = push(std::move(text), part.text);
                break;
        }
    }
    return text;
}

}  // namespace velora::paths

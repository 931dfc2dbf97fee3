// Path texts as the page's path group sees them: Unix path rules on plain strings, and the
// base directories of the desktop. Nothing here touches the display; only the resource
// directory look-up and `DirectoryEnvironment::from_process` touch the file system.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "bridge/command.h"

namespace velora::paths {

// One component of a path, split on "/" (a backslash is an ordinary character on Linux).
// Empty segments and "." after the first component are skipped; a "." at the very start of a
// relative path is kept as CurDir.
struct Component {
    enum class Kind { Root, CurDir, ParentDir, Normal };
    Kind kind;
    std::string_view text;
};
std::vector<Component> components(std::string_view path);

// All but the last component: "" for a single relative component, nothing for the root or
// the empty path. A trailing slash does not count as a component.
std::optional<std::string> parent(std::string_view path);

// Appends `component` the way a path grows by one component: an absolute component replaces
// everything, otherwise one "/" goes between the two when `base` does not already end in one.
std::string push(std::string base, std::string_view component);

// Normalises without making anything absolute (see normalize/join below for the page-facing
// rules): "." dropped, ".." removes the last component (nothing at the root), a leading root
// stays. Each ordinary component is appended with a single "/" unless the text so far is empty
// or ends with "/" or "\".
std::string normalize_components(std::string_view path);

// `plugin:path|normalize`: an empty result is ".." or "." when the input was exactly that;
// a non-empty result gets a "/" when the input ended with "/" or "\".
std::string normalize(std::string_view path);

// `plugin:path|join`: elements joined with "/", normalised; an empty result is ".".
std::string join(const std::vector<std::string>& paths);

// `plugin:path|resolve`: the elements pushed onto `cwd` in order, then normalised. `cwd` is
// absolute, so the result is too.
std::string resolve(const std::vector<std::string>& paths, std::string_view cwd);

Result<std::string> dirname(std::string_view path);  // "path does not have a parent"
Result<std::string> extname(std::string_view path);  // "path does not have an extension"
// "path does not have a basename"; with `ext`, a name ending in it loses that ending.
Result<std::string> basename(std::string_view path, const std::optional<std::string>& ext);
bool is_absolute(std::string_view path);

// The numbers the page sends as `directory`.
enum class BaseDirectory {
    Audio = 1,
    Cache,
    Config,
    Data,
    LocalData,
    Document,
    Download,
    Picture,
    Public,
    Video,
    Resource,
    Temp,
    AppConfig,
    AppData,
    AppLocalData,
    AppCache,
    AppLog,
    Desktop,
    Executable,
    Font,
    Home,
    Runtime,
    Template,
};
inline constexpr int kFirstBaseDirectory = 1;
inline constexpr int kLastBaseDirectory = 23;

// The JSON reader's detail for a `directory` value: the number, or "invalid type: ..." /
// "invalid value: integer `24`, expected a base directory number from 1 to 23".
Result<int> decode_base_directory(const Json& value);

// Everything the base directories depend on, gathered explicitly so tests can fake it. Unset
// or empty variables are nullopt; the XDG variables hold their raw values (relative values are
// ignored when used, as the XDG base-directory convention asks).
struct DirectoryEnvironment {
    std::optional<std::string> home;
    std::optional<std::string> xdgCacheHome;
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> xdgBinHome;
    std::optional<std::string> xdgRuntimeDir;
    // From user-dirs.dirs, expanded: "DESKTOP", "DOCUMENTS", "DOWNLOAD", "MUSIC", "PICTURES",
    // "PUBLICSHARE", "TEMPLATES", "VIDEOS" -> absolute path.
    std::map<std::string, std::string> userDirs;
    std::optional<std::string> executablePath;
    std::optional<std::string> appImage;  // $APPIMAGE
    std::optional<std::string> appDir;    // $APPDIR
    std::string tmpDir = "/tmp";          // $TMPDIR or /tmp
    std::string identifier;
    std::string productName;

    // Reads HOME (or the password database), the XDG variables, TMPDIR, APPIMAGE, APPDIR,
    // /proc/self/exe and $XDG_CONFIG_HOME/user-dirs.dirs of this process.
    static DirectoryEnvironment from_process(std::string identifier, std::string product_name);
};

// Parses the lines XDG_<NAME>_DIR="$HOME/..." or XDG_<NAME>_DIR="/..." of a user-dirs.dirs
// file into NAME -> absolute path. Other lines, and values that are neither, are skipped.
std::map<std::string, std::string> parse_user_dirs(std::string_view text, std::string_view home);

// The base directory, with `path` appended as a component when given. Out-of-range numbers fail
// with the decode_base_directory detail; a directory this desktop does not define fails with
// "unknown path".
Result<std::string> resolve_directory(int directory, const std::optional<std::string>& path,
                                      const DirectoryEnvironment& env);

}  // namespace velora::paths

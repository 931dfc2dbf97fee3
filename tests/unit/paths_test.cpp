/*
 * Tests the path helpers behind the path commands: string functions that normalize, join, resolve
 * and split paths, base-directory lookup from a DirectoryEnvironment snapshot, parsing of the
 * user-dirs file, and PathPlugin, which decodes command arguments and answers through a resolver.
 * Most tests build the environment by hand so results do not depend on the machine. The TempTree
 * fixture and ScopedEnvironment cover the parts that read the filesystem, the process environment
 * and the current directory.
 */
#include "window/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "window/path_plugin.h"

namespace velora::paths {
namespace {

TEST(Paths, NormalizeAndJoin) {
    struct Case {
        const char* input;
        const char* expected;
    } normalize_cases[] = {
        {"a/./b/../c/", "a/c/"}, {"..", ".."},      {".", "."},      {"", ""},
        {"/a/../..", "/"},       {"/", "/"},        {"a//b", "a/b"}, {"./a", "a"},
        {"../a", "a"},           {"./", ""},        {"a/b/..", "a"}, {"/a/b/", "/a/b/"},
        {"a\\", "a\\/"},         {"a\\/b", "a\\b"},
    };
    for (const auto& c : normalize_cases) EXPECT_EQ(normalize(c.input), c.expected) << c.input;

    // join normalizes the elements joined together and gives . for an empty result; only the first
    // element can make the result absolute.
    struct JoinCase {
        std::vector<std::string> input;
        const char* expected;
    } join_cases[] = {
        {{"a", "b/", "../c"}, "a/c"}, {{}, "."}, {{"", ""}, "."}, {{"/x", "y"}, "/x/y"},
        {{"a", "/b"}, "a/b"},  // a later "/" element never makes the result absolute again
        {{"a", ".."}, "."},
    };
    for (const auto& c : join_cases) EXPECT_EQ(join(c.input), c.expected);
}

// resolve starts at the given current directory and applies each element in turn; an absolute
// element restarts from itself, so x, /etc, passwd gives /etc/passwd. The result has no trailing
// slash, and .. stops at /.
TEST(Paths, ResolveStartsFromTheCurrentDirectory) {
    EXPECT_EQ(resolve({"a", "./b", "../c"}, "/home/u"), "/home/u/a/c");
    EXPECT_EQ(resolve({}, "/home/u/"), "/home/u");
    EXPECT_EQ(resolve({"x", "/etc", "passwd"}, "/home/u"), "/etc/passwd");
    EXPECT_EQ(resolve({"../../../.."}, "/home/u"), "/");
}

// A nullptr column means the fixed error text is expected. The extension is the text after the
// last dot of the final name: empty for a trailing dot, absent when the only dot leads the name. A
// trailing slash is ignored, and a final .. has a parent but no basename.
TEST(Paths, DirnameExtnameBasenameIsAbsolute) {
    struct Case {
        const char* path;
        const char* dirname;   // nullptr: "path does not have a parent"
        const char* extname;   // nullptr: "path does not have an extension"
        const char* basename;  // nullptr: "path does not have a basename"
    } cases[] = {
        {"/docs/notes/a.md", "/docs/notes", "md", "a.md"},
        {"a", "", nullptr, "a"},
        {"", nullptr, nullptr, nullptr},
        {"/", nullptr, nullptr, nullptr},
        {".bashrc", "", nullptr, ".bashrc"},
        {"dir/.bashrc.bak", "dir", "bak", ".bashrc.bak"},
        {"a.tar.gz", "", "gz", "a.tar.gz"},
        {"a.", "", "", "a."},
        {"a/b/", "a", nullptr, "b"},
        {"/a", "/", nullptr, "a"},
        {"a/..", "a", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        auto up = dirname(c.path);
        auto ext = extname(c.path);
        auto name = basename(c.path, std::nullopt);
        // Comparing value-or-error against the expected value makes an unexpected error fail with
        // its message visible.
        if (c.dirname) {
            EXPECT_EQ(up.ok() ? up.value() : up.error(), c.dirname) << c.path;
        } else {
            EXPECT_EQ(up.error(), "path does not have a parent") << c.path;
        }
        if (c.extname) {
            EXPECT_EQ(ext.ok() ? ext.value() : ext.error(), c.extname) << c.path;
        } else {
            EXPECT_EQ(ext.error(), "path does not have an extension") << c.path;
        }
        if (c.basename) {
            EXPECT_EQ(name.ok() ? name.value() : name.error(), c.basename) << c.path;
        } else {
            EXPECT_EQ(name.error(), "path does not have a basename") << c.path;
        }
    }
    // The optional suffix is stripped only when the name ends with it; otherwise the name is
    // returned whole.
    EXPECT_EQ(*basename("/d/note.md", std::string(".md")), "note");
    EXPECT_EQ(*basename("/d/note.md", std::string(".txt")), "note.md");
    EXPECT_TRUE(is_absolute("/x"));
    EXPECT_FALSE(is_absolute("x/y"));
    // The empty string is not absolute.
    EXPECT_FALSE(is_absolute(""));
}

// A fixed environment in which every user directory but the desktop is set, and the executable
// path does not exist, so the resource directory falls back to the system lib folder.
DirectoryEnvironment fake_environment() {
    DirectoryEnvironment env;
    env.home = "/home/ana";
    env.userDirs = {{"MUSIC", "/home/ana/Musique"},    {"DOCUMENTS", "/home/ana/Documents"},
                    {"DOWNLOAD", "/home/ana/Dl"},      {"PICTURES", "/home/ana/Images"},
                    {"PUBLICSHARE", "/home/ana/Pub"},  {"VIDEOS", "/home/ana/Vid"},
                    {"TEMPLATES", "/home/ana/Modeles"}};
    env.executablePath = "/nonexistent-velora-test/bin/lumarand-velora";
    env.identifier = "fr.kestrafel.lumarand.velora";
    env.productName = "Velora";
    return env;
}

TEST(Paths, EveryBaseDirectoryAnswersDeterministically) {
    const std::string id = "fr.kestrafel.lumarand.velora";
    // Indexed by base directory number; slot 0 is unused, so expected[number] lines up with the
    // numbers 1 to 23.
    const char* expected[] = {
        nullptr,
        "/home/ana/Musique",
        "/home/ana/.cache",
        "/home/ana/.config",
        "/home/ana/.local/share",
        "/home/ana/.local/share",
        "/home/ana/Documents",
        "/home/ana/Dl",
        "/home/ana/Images",
        "/home/ana/Pub",
        "/home/ana/Vid",
        "/usr/lib/Velora",
        "/tmp",
        "/home/ana/.config/fr.kestrafel.lumarand.velora",
        "/home/ana/.local/share/fr.kestrafel.lumarand.velora",
        "/home/ana/.local/share/fr.kestrafel.lumarand.velora",
        "/home/ana/.cache/fr.kestrafel.lumarand.velora",
        "/home/ana/.local/share/fr.kestrafel.lumarand.velora/logs",
        "/home/ana/Desktop",
        "/home/ana/.local/bin",
        "/home/ana/.local/share/fonts",
        "/home/ana",
        "unknown path",  // no XDG_RUNTIME_DIR
        "/home/ana/Modeles",
    };
    // With no XDG variables, cache, config and data go under .cache, .config and .local/share in
    // home. App directories append the identifier, and logs adds /logs to app data. Desktop falls
    // back to Desktop in home, while the runtime directory has no fallback.
    const auto env = fake_environment();
    // The loop covers every accepted number, so a table change that shifts any slot fails here.
    for (int number = kFirstBaseDirectory; number <= kLastBaseDirectory; ++number) {
        auto result = resolve_directory(number, std::nullopt, env);
        EXPECT_EQ(result.ok() ? result.value() : result.error(), expected[number]) << number;
    }

    // The XDG variables win when absolute and are ignored when relative.
    auto xdg = env;
    // An absolute XDG value replaces the default, so the app cache directory becomes the XDG cache
    // home plus the identifier.
    xdg.xdgCacheHome = "/var/cache/ana";
    // A relative data home is ignored, so directory 4 stays under .local/share.
    xdg.xdgDataHome = "relative/data";
    xdg.xdgBinHome = "/opt/bin";
    xdg.xdgRuntimeDir = "/run/user/1000";
    // With the documents entry gone, directory 6 has no fallback and becomes unknown path, unlike
    // the desktop.
    xdg.userDirs.erase("DOCUMENTS");
    // tmpDir replaces /tmp for directory 12.
    xdg.tmpDir = "/var/tmp";
    EXPECT_EQ(*resolve_directory(16, std::nullopt, xdg), "/var/cache/ana/" + id);
    EXPECT_EQ(*resolve_directory(4, std::nullopt, xdg), "/home/ana/.local/share");
    EXPECT_EQ(*resolve_directory(19, std::nullopt, xdg), "/opt/bin");
    EXPECT_EQ(*resolve_directory(22, std::nullopt, xdg), "/run/user/1000");
    EXPECT_EQ(*resolve_directory(12, std::nullopt, xdg), "/var/tmp");
    EXPECT_EQ(resolve_directory(6, std::nullopt, xdg).error(), "unknown path");

    // With no home, home and desktop are both unknown rather than built from an empty string.
    auto homeless = DirectoryEnvironment{};
    EXPECT_EQ(resolve_directory(21, std::nullopt, homeless).error(), "unknown path");
    EXPECT_EQ(resolve_directory(18, std::nullopt, homeless).error(), "unknown path");
}

// Numbers are checked before any lookup: 0 and 24 lie outside 1 to 23, a numeric string is refused
// by type, and a value far out of range keeps all its digits in the message.
TEST(Paths, BaseDirectoryNumbersOutsideTheTableAreRejected) {
    const auto env = fake_environment();
    EXPECT_EQ(resolve_directory(0, std::nullopt, env).error(),
              "invalid value: integer `0`, expected a base directory number from 1 to 23");
    EXPECT_EQ(resolve_directory(24, std::nullopt, env).error(),
              "invalid value: integer `24`, expected a base directory number from 1 to 23");
    EXPECT_EQ(decode_base_directory(Json("6")).error(),
              "invalid type: string \"6\", expected a base directory number from 1 to 23");
    EXPECT_EQ(decode_base_directory(Json(-3)).error(),
              "invalid value: integer `-3`, expected a base directory number from 1 to 23");
    EXPECT_EQ(decode_base_directory(Json(5000000000LL)).error(),
              "invalid value: integer `5000000000`, expected a base directory number from 1 to "
              "23");
}

// A path is appended to the base directory, but an absolute path replaces a user directory. For
// the resource directory 11 the path stays inside: a leading slash becomes _root_, each .. becomes
// _up_ instead of climbing, . segments are dropped, and an empty path gives the directory itself.
TEST(Paths, PathsAreAppendedAndResourcePathsStayInside) {
    const auto env = fake_environment();
    struct Case {
        int directory;
        const char* path;
        const char* expected;
    } cases[] = {
        {6, "/etc/hosts", "/etc/hosts"},  // an absolute path replaces the base
        {6, "notes/a.md", "/home/ana/Documents/notes/a.md"},
        {11, "../x", "/usr/lib/Velora/_up_/x"},
        {11, "/etc/passwd", "/usr/lib/Velora/_root_/etc/passwd"},
        {11, "./a/./b/../c", "/usr/lib/Velora/a/b/_up_/c"},
        {11, "", "/usr/lib/Velora"},
    };
    for (const auto& c : cases) {
        auto result = resolve_directory(c.directory, std::string(c.path), env);
        EXPECT_EQ(result.ok() ? result.value() : result.error(), c.expected) << c.path;
    }
}

// Each test gets a fresh directory under /tmp, removed with all its contents afterwards.
class TempTree : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/velora-paths-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern holds the created path when root copies
        // it.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    std::string root;
};

// Resource directory precedence: a lib folder beside the executable's folder, then the AppImage
// mount, then the system lib folder.
TEST_F(TempTree, ResourceDirectoryNextToTheExecutableWinsThenAppImageThenUsrLib) {
    auto env = fake_environment();
    std::filesystem::create_directories(root + "/bin");
    env.executablePath = root + "/bin/lumarand-velora";

    // Not installed next to a lib folder, not an AppImage.
    EXPECT_EQ(*resolve_directory(11, std::nullopt, env), "/usr/lib/Velora");

    // AppImage variables count only when the executable lies in <tmp>/.mount_*.
    env.appDir = "/tmp/.mount_VeloraX";
    // APPDIR alone is ignored while the executable lies outside a .mount_ folder in the temporary
    // directory.
    EXPECT_EQ(*resolve_directory(11, std::nullopt, env), "/usr/lib/Velora");
    env.tmpDir = "/tmp";
    env.executablePath = "/tmp/.mount_VeloraX/usr/bin/lumarand-velora";
    // Once tmpDir is /tmp and the executable is inside the mount, the usr/lib folder under APPDIR
    // is used.
    EXPECT_EQ(*resolve_directory(11, std::nullopt, env), "/tmp/.mount_VeloraX/usr/lib/Velora");
    env.appDir.reset();
    env.appImage = "/home/ana/Velora.AppImage";
    // Without APPDIR, APPIMAGE alone does not select the mount's folder.
    EXPECT_EQ(*resolve_directory(11, std::nullopt, env), "/usr/lib/Velora");

    // An installed lib folder beside the executable's folder is used, made canonical.
    std::filesystem::create_directories(root + "/lib/Velora");
    env.executablePath = root + "/bin/lumarand-velora";
    // Now that the lib folder exists beside bin, it takes precedence over the system lib folder.
    EXPECT_EQ(*resolve_directory(11, std::nullopt, env), root + "/lib/Velora");
}

// Only XDG_<NAME>_DIR="..." lines count, with leading spaces allowed. $HOME expands to the given
// home and \" yields a quote. A value is kept only when it has its closing quote and is absolute
// after expansion. Keys lose the XDG_ prefix and _DIR suffix.
TEST(Paths, UserDirsFileIsParsed) {
    const char* file =
        "# This file is written by xdg-user-dirs-update\n"
        "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
        "  XDG_DOCUMENTS_DIR=\"$HOME/Mes \\\"docs\\\"\"\n"
        "XDG_MUSIC_DIR=\"/srv/music\"\n"
        "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
        "XDG_VIDEOS_DIR=\"relative/videos\"\n"
        "XDG_PICTURES_DIR=\"$HOME/unterminated\n"
        "NOT_XDG=\"$HOME/x\"\n";
    auto dirs = parse_user_dirs(file, "/home/ana");
    std::map<std::string, std::string> expected = {
        {"DESKTOP", "/home/ana/Bureau"},
        {"DOCUMENTS", "/home/ana/Mes \"docs\""},
        {"MUSIC", "/srv/music"},
        {"PUBLICSHARE", "/home/ana"},
    };
    EXPECT_EQ(dirs, expected);
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // Records the old value, or nullopt when unset, before changing it; a null value unsets the
    // variable.
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Restores in reverse order, so a variable set twice ends with the value it had before the
    // first set.
    ~ScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    // Each entry pairs a variable name with its prior value, or nullopt when it was unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// from_process reads HOME, the XDG variables, TMPDIR and the AppImage variables. An empty
// XDG_CACHE_HOME reads as unset. The user-dirs file is found under XDG_CONFIG_HOME, and its
// documents entry expands against HOME.
TEST_F(TempTree, EnvironmentIsReadFromTheProcess) {
    std::filesystem::create_directories(root + "/config");
    std::ofstream(root + "/config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    ScopedEnvironment scoped;
    scoped.set("HOME", "/home/ana");
    scoped.set("XDG_CONFIG_HOME", (root + "/config").c_str());
    scoped.set("XDG_CACHE_HOME", "");
    scoped.set("XDG_RUNTIME_DIR", nullptr);
    scoped.set("TMPDIR", "/var/tmp");
    scoped.set("APPDIR", nullptr);
    scoped.set("APPIMAGE", nullptr);

    auto env = DirectoryEnvironment::from_process("id.example", "Velora");
    EXPECT_EQ(env.home, "/home/ana");
    EXPECT_EQ(env.xdgConfigHome, root + "/config");
    EXPECT_FALSE(env.xdgCacheHome.has_value());
    EXPECT_FALSE(env.xdgRuntimeDir.has_value());
    EXPECT_EQ(env.tmpDir, "/var/tmp");
    EXPECT_TRUE(env.executablePath.has_value());
    EXPECT_EQ(*resolve_directory(6, std::nullopt, env), "/home/ana/Docs");
    // With no usable XDG_CACHE_HOME, the app cache falls back to .cache in home.
    EXPECT_EQ(*resolve_directory(16, std::nullopt, env), "/home/ana/.cache/id.example");
}

// Builds an invocation for a plugin:path command. Its resolver writes the outcome through the two
// pointers: success parses the JSON text body back, failure stores the error. Both pointers must
// outlive the call's answer.
CommandInvocation path_call(std::string command, Json body, Json* answer, bool* ok) {
    return CommandInvocation{
        .command = command,
        .fullName = "plugin:path|" + command,
        .body = std::move(body),
        .headers = {},
        .webviewLabel = "main",
        .windowLabel = "main",
        .resolver = CommandResolver([answer, ok](CommandReply reply) {
            *ok = reply.ok;
            *answer = reply.ok ? Json::parse(std::get<JsonText>(reply.body).text) : reply.error;
        })};
}

// Both providers are fixed, so resolve always starts from /work/here. Argument errors put the
// argument and command names before the decoder's message, a missing key has its own wording, and
// a null path counts as absent.
TEST(PathPlugin, AnswersEachCommandWithDecodedArguments) {
    PathPlugin plugin([] { return fake_environment(); },
                      []() -> Result<std::string> { return std::string("/work/here"); });
    struct Case {
        const char* command;
        const char* body;
        bool ok;
        Json expected;
    } cases[] = {
        {"resolve_directory", R"({"directory": 6, "path": "a.md"})", true,
         "/home/ana/Documents/a.md"},
        {"resolve_directory", R"({"directory": 11, "path": null})", true, "/usr/lib/Velora"},
        {"resolve_directory", R"({"directory": 24})", false,
         "invalid args `directory` for command `resolve_directory`: invalid value: integer "
         "`24`, expected a base directory number from 1 to 23"},
        {"resolve_directory", R"({"path": "x"})", false,
         "invalid args `directory` for command `resolve_directory`: command resolve_directory "
         "missing required key directory"},
        {"resolve", R"({"paths": ["a", "../../b"]})", true, "/work/b"},
        {"resolve", R"({"paths": "a"})", false,
         "invalid args `paths` for command `resolve`: invalid type: string \"a\", expected a "
         "sequence"},
        {"normalize", R"({"path": "a/./b/../c/"})", true, "a/c/"},
        {"join", R"({"paths": ["a", "b/", "../c"]})", true, "a/c"},
        {"dirname", R"({"path": "/"})", false, "path does not have a parent"},
        {"extname", R"({"path": "x.md"})", true, "md"},
        {"basename", R"({"path": "x.md", "ext": ".md"})", true, "x"},
        {"basename", R"({"path": "x.md", "ext": 1})", false,
         "invalid args `ext` for command `basename`: invalid type: integer `1`, expected a "
         "string"},
        {"is_absolute", R"({"path": "/x"})", true, true},
        {"is_absolute", R"({})", false,
         "invalid args `path` for command `is_absolute`: command is_absolute missing required "
         "key path"},
    };
    for (const auto& c : cases) {
        Json answer;
        bool ok = false;
        auto call = path_call(c.command, Json::parse(c.body), &answer, &ok);
        // handle returns true for every known command, failing ones included; the reply, not the
        // return value, carries the error.
        ASSERT_TRUE(plugin.handle(call)) << c.command;
        EXPECT_EQ(ok, c.ok) << c.command << " " << c.body;
        EXPECT_EQ(answer, c.expected) << c.command << " " << c.body;
    }

    Json answer;
    bool ok = false;
    // Command names match exactly, so Normalize is unknown: handle returns false and the resolver
    // is never answered.
    auto unknown = path_call("Normalize", Json::object(), &answer, &ok);
    EXPECT_FALSE(plugin.handle(unknown));
    EXPECT_FALSE(unknown.resolver.answered());
}

// When the current-directory provider fails, resolve replies with that error unchanged, even with
// no paths to resolve.
TEST(PathPlugin, UnreadableCurrentDirectoryFailsResolve) {
    PathPlugin plugin([] { return fake_environment(); },
                      []() -> Result<std::string> {
                          return fail(
                              "failed to read current dir: No such file or directory "
                              "(os error 2)");
                      });
    Json answer;
    bool ok = true;
    auto call = path_call("resolve", Json{{"paths", Json::array()}}, &answer, &ok);
    ASSERT_TRUE(plugin.handle(call));
    EXPECT_FALSE(ok);
    EXPECT_EQ(answer, "failed to read current dir: No such file or directory (os error 2)");
}

// Removes the process's current directory after entering it, so reading it fails. The working
// directory is restored before the check so a failing expectation does not leave the process in a
// removed folder.
TEST_F(TempTree, CurrentDirectoryThatWasRemovedCannotBeRead) {
    const auto saved = std::filesystem::current_path();
    const std::string gone = root + "/gone";
    std::filesystem::create_directory(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    ::rmdir(gone.c_str());
    auto cwd = read_current_directory();
    std::filesystem::current_path(saved);
    EXPECT_EQ(cwd.error(), "failed to read current dir: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velora::paths

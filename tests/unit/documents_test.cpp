/*
 * Tests document file access and the dispatch of document commands. read_text_file returns the
 * file's bytes only when they pass is_valid_utf8. write_text_file creates missing folders and
 * follows symbolic links. The failure tests require that a save goes through a new file opened
 * with O_EXCL, then fsync and rename, so a failure at any step leaves the old document and no
 * stray file. When that new file cannot be created, an existing document is written in place.
 * FileWriteCalls bundles the open, write, fsync and rename calls, so a test can copy the real ones
 * and replace one of them to inject a failure. OS errors come back as the system message followed
 * by "(os error N)". The dispatch tests pass FakeDialogs, which stores each picker request and its
 * callback, so the test answers later and in any order.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "commands/dispatch.h"
#include "commands/document_files.h"

namespace velora {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder from mkdtemp. TearDown first gives the owner full permissions, so
// a test that changed the folder's mode cannot stop remove_all.
class Documents : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created path afterwards. A
        // null result means no folder was made.
        char pattern[] = "/tmp/velora-documents-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
    }
    void TearDown() override {
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(root);
    }

    std::string at(const std::string& name) const { return root + "/" + name; }

    // Binary mode writes the bytes exactly, with no line-ending translation.
    static void put(const std::string& path, std::string_view bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string contents(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Returns only the names, as a set, so a test can assert that no temporary or stray file was
    // left beside a document.
    std::set<std::string> entries(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string root;
};

// Turns a result into one comparable string, "ok:<text>" or "error:<message>", so one case table
// can hold both success and failure expectations.
std::string outcome(const Result<std::string>& result) {
    return result.ok() ? "ok:" + result.value() : "error:" + result.error();
}
std::string outcome(const Result<void>& result) {
    return result.ok() ? "ok" : "error:" + result.error();
}

TEST_F(Documents, ReadTextFile) {
    put(at("empty.md"), "");
    put(at("bom.md"), "\xEF\xBB\xBF# Titre\r\n");
    put(at("latin1.md"), "caf\xE9");
    put(at("overlong.md"), "\xC0\xAF");
    fs::create_directory(at("folder"));
    // A valid file comes back byte for byte, with nothing stripped or converted. Bytes that fail
    // the check all give the same message. Missing files and folders give the errno text. A path
    // with an embedded NUL gets its own message. The NUL path is built with an explicit length of
    // 7, since a C string would end at the NUL.
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {at("empty.md"), "ok:"},
        {at("bom.md"), "ok:\xEF\xBB\xBF# Titre\r\n"},
        {at("latin1.md"), "error:stream did not contain valid UTF-8"},
        {at("overlong.md"), "error:stream did not contain valid UTF-8"},
        {at("folder"), "error:Is a directory (os error 21)"},
        {at("missing.md"), "error:No such file or directory (os error 2)"},
        {"", "error:No such file or directory (os error 2)"},
        {root + std::string("/a\0b.md", 7), "error:file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_text_file(c.path)), c.expected) << c.path;
}

TEST_F(Documents, Utf8Validation) {
    // Each byte sequence is paired with whether it must be accepted. The bytes pass as a C string,
    // so a case cannot contain a NUL byte.
    struct Case {
        const char* bytes;
        bool valid;
    } cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false},
        {"\xED\xA0\x80", false},
        {"\xE0\x80\xAF", false},
        {"\xC3", false},
        {"\xFF", false},
        {"\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

// Missing parent folders are created. Empty content still creates an empty regular file.
TEST_F(Documents, WriteCreatesFoldersFromTheTopAndWritesWhole) {
    ASSERT_TRUE(write_text_file(at("one/two/note.md"), "# Note\n").ok());
    EXPECT_EQ(contents(at("one/two/note.md")), "# Note\n");

    ASSERT_TRUE(write_text_file(at("one/two/empty.md"), "").ok());
    EXPECT_TRUE(fs::is_regular_file(at("one/two/empty.md")));
    EXPECT_EQ(fs::file_size(at("one/two/empty.md")), 0u);

    // A folder reached through a link to a folder is fine.
    fs::create_directory_symlink(at("one"), at("linked"));
    ASSERT_TRUE(write_text_file(at("linked/two/via-link.md"), "x").ok());
    EXPECT_EQ(contents(at("one/two/via-link.md")), "x");
}

TEST_F(Documents, BareFileNameGoesIntoTheCurrentDirectory) {
    // The current directory is restored before any ASSERT, because an early return would otherwise
    // leave it changed for later tests. before holds every name in root, so no temporary file may
    // remain.
    const auto saved = fs::current_path();
    fs::current_path(root);
    auto result = write_text_file("bare.md", "bare");
    auto before = entries(root);
    fs::current_path(saved);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(contents(at("bare.md")), "bare");
    EXPECT_EQ(before, std::set<std::string>{"bare.md"});
}

// Every failure leaves the tree unchanged: no folder is created, the existing file keeps its
// content, and no temporary file remains. A file used as a folder gives EEXIST when it is the last
// folder to create, and ENOTDIR when the path must pass through it. A trailing slash names a
// folder, so it is refused as one.
TEST_F(Documents, WriteFailuresWriteNothing) {
    put(at("plain"), "I am a file");
    fs::create_directory(at("folder"));
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {at("plain/note.md"), "error:File exists (os error 17)"},
        {at("plain/deeper/note.md"), "error:Not a directory (os error 20)"},
        {at("folder"), "error:Is a directory (os error 21)"},
        {at("new-folder/"), "error:Is a directory (os error 21)"},
        {"", "error:No such file or directory (os error 2)"},
        {root + std::string("/nul\0.md", 8), "error:file name contained an unexpected NUL byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(write_text_file(c.path, "text")), c.expected) << c.path;
    }
    EXPECT_EQ(contents(at("plain")), "I am a file");
    EXPECT_EQ(entries(root), (std::set<std::string>{"plain", "folder"}));
    EXPECT_TRUE(fs::is_empty(at("folder")));
}

// An overwrite keeps the old file's 0640 bits. A new file gets 0666 masked by the umask, so with
// umask 027 it ends up 0666 & ~027 = 0640. The umask is restored right after the call so it
// affects nothing else.
TEST_F(Documents, OverwriteKeepsPermissionBitsAndNewFilesFollowTheUmask) {
    put(at("doc.md"), "old and longer text");
    fs::permissions(at("doc.md"), static_cast<fs::perms>(0640));
    ASSERT_TRUE(write_text_file(at("doc.md"), "new").ok());
    EXPECT_EQ(contents(at("doc.md")), "new");
    struct stat info {};
    ASSERT_EQ(::stat(at("doc.md").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    const mode_t saved = ::umask(027);
    auto created = write_text_file(at("fresh.md"), "fresh");
    ::umask(saved);
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(::stat(at("fresh.md").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(root), (std::set<std::string>{"doc.md", "fresh.md"}));
}

// Writing through a chain of two links replaces the content of the final target. The first link's
// target, real/doc.md, is relative, so it resolves against the folder holding the link, which is
// root. Both links stay links, and real/ gains no extra file.
TEST_F(Documents, SymbolicLinksStayAndTheirFinalTargetIsReplaced) {
    fs::create_directory(at("real"));
    put(at("real/doc.md"), "old");
    fs::create_symlink("real/doc.md", at("relative-link"));
    fs::create_symlink(at("relative-link"), at("chain-link"));
    ASSERT_TRUE(write_text_file(at("chain-link"), "through the chain").ok());
    EXPECT_TRUE(fs::is_symlink(at("chain-link")));
    EXPECT_TRUE(fs::is_symlink(at("relative-link")));
    EXPECT_EQ(contents(at("real/doc.md")), "through the chain");
    EXPECT_EQ(entries(at("real")), std::set<std::string>{"doc.md"});

    // A dangling link gets its target created, as opening it for writing would.
    fs::create_symlink("real/later.md", at("dangling"));
    ASSERT_TRUE(write_text_file(at("dangling"), "later").ok());
    EXPECT_TRUE(fs::is_symlink(at("dangling")));
    EXPECT_EQ(contents(at("real/later.md")), "later");

    // Two links that point at each other fail with ELOOP instead of looping forever.
    fs::create_symlink("loop-b", at("loop-a"));
    fs::create_symlink("loop-a", at("loop-b"));
    EXPECT_EQ(outcome(write_text_file(at("loop-a"), "x")),
              "error:Too many levels of symbolic links (os error 40)");
}

// Failures the tests cannot provoke as root, injected at the system-call seam.
TEST_F(Documents, AFailedSaveLeavesTheOldDocumentAndNoTemporaryFile) {
    // Each case replaces one call in a copy of the real calls. The save must then fail with that
    // errno's text, leave "precious" in place and leave no other entry. The open override refuses
    // only opens that use O_EXCL, which is how the temporary file is created; every other open
    // goes to the real call.
    struct Case {
        const char* what;
        std::function<void(FileWriteCalls&)> break_it;
        std::string expected;
    } cases[] = {
        {"write",
         [](FileWriteCalls& calls) {
             calls.write = [](int, const void*, size_t) -> ssize_t {
                 errno = ENOSPC;
                 return -1;
             };
         },
         "error:No space left on device (os error 28)"},
        {"fsync",
         [](FileWriteCalls& calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         },
         "error:Input/output error (os error 5)"},
        {"rename",
         [](FileWriteCalls& calls) {
             calls.rename = [](const char*, const char*) {
                 errno = EXDEV;
                 return -1;
             };
         },
         "error:Invalid cross-device link (os error 18)"},
        {"temp file",
         [](FileWriteCalls& calls) {
             auto real = calls.open;
             calls.open = [real](const char* path, int flags, mode_t mode) {
                 if (flags & O_EXCL) {
                     errno = EDQUOT;
                     return -1;
                 }
                 return real(path, flags, mode);
             };
         },
         "error:Disk quota exceeded (os error 122)"},
    };
    for (const auto& c : cases) {
        // The document is rewritten before each case, so each check of its content concerns that
        // case alone.
        put(at("doc.md"), "precious");
        auto calls = FileWriteCalls::system();
        c.break_it(calls);
        EXPECT_EQ(outcome(write_text_file(at("doc.md"), "replacement", calls)), c.expected)
            << c.what;
        EXPECT_EQ(contents(at("doc.md")), "precious") << c.what;
        EXPECT_EQ(entries(root), std::set<std::string>{"doc.md"}) << c.what;
    }
}

// A real file system refusing the write midway: a file-size limit (which root does not escape)
// stops the save after 4 KiB. The limit is set in a child process so that it binds nothing else.
TEST_F(Documents, ASaveStoppedByTheFileSizeLimitKeepsTheOldDocument) {
    const std::string path = at("limited.md");
    put(path, "the old document");
    const std::string big(64 * 1024, 'x');

    // The limit is set only in the forked child, so this process keeps its own limit.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead
        // Soft and hard limits are both 4096 bytes, so the 64 KiB save fails partway through.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto result = write_text_file(path, big);
        ::_exit(!result.ok() && result.error() == "File too large (os error 27)" ? 0 : 1);
    }
    int status = 0;
    // The parent requires a normal exit with status 0, then checks that the old text and only that
    // file remain.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with the file-size error";
    EXPECT_EQ(contents(path), "the old document");
    EXPECT_EQ(entries(root), std::set<std::string>{"limited.md"});
}

TEST_F(Documents, ShortWritesAndInterruptionsStillWriteEverything) {
    auto calls = FileWriteCalls::system();
    int call_count = 0;
    // call_count is shared by reference across calls. Every third call fails with EINTR and the
    // others write at most two bytes. The writer must therefore retry interrupted calls and loop
    // on short writes until all 39 bytes are written.
    calls.write = [&call_count](int fd, const void* data, size_t size) -> ssize_t {
        if (++call_count % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, size < 2 ? size : 2);
    };
    const std::string text = "a document written two bytes at a time\n";
    ASSERT_TRUE(write_text_file(at("slow.md"), text, calls).ok());
    EXPECT_EQ(contents(at("slow.md")), text);
}

// A folder that refuses new files (as a read-only folder does for a normal user) while the
// document itself is writable: the document is written in place rather than not at all.
TEST_F(Documents, FolderThatRefusesNewFilesFallsBackToWritingInPlace) {
    put(at("doc.md"), "old content, longer than the new one");
    struct stat before {};
    // The inode is recorded so the test can later prove the document was rewritten in place, not
    // replaced by a new file.
    ASSERT_EQ(::stat(at("doc.md").c_str(), &before), 0);

    auto calls = FileWriteCalls::system();
    auto real = calls.open;
    // Only the exclusive create of the temporary file is refused, with EACCES, as a read-only
    // folder would refuse it.
    calls.open = [real](const char* path, int flags, mode_t mode) {
        if (flags & O_EXCL) {
            errno = EACCES;
            return -1;
        }
        return real(path, flags, mode);
    };
    ASSERT_TRUE(write_text_file(at("doc.md"), "new", calls).ok());
    // The new text is shorter than the old, so this content check also proves the old tail was
    // truncated.
    EXPECT_EQ(contents(at("doc.md")), "new");
    struct stat after {};
    ASSERT_EQ(::stat(at("doc.md").c_str(), &after), 0);
    // The same inode means the fallback wrote into the existing file.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(entries(root), std::set<std::string>{"doc.md"});

    // No document to fall back on: the folder's refusal is the answer.
    EXPECT_EQ(outcome(write_text_file(at("new.md"), "x", calls)),
              "error:Permission denied (os error 13)");
    EXPECT_EQ(entries(root), std::set<std::string>{"doc.md"});
}

// The same with real permission bits; root ignores them, so this only runs for other users.
TEST_F(Documents, ReadOnlyFolderWithWritableDocumentAsNormalUser) {
    // Root bypasses permission checks, so the folder's mode would have no effect.
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
    put(at("doc.md"), "old");
    fs::permissions(root, static_cast<fs::perms>(0555));
    auto result = write_text_file(at("doc.md"), "new");
    // The mode is restored before the ASSERT, so a failure cannot leave the folder read-only.
    fs::permissions(root, static_cast<fs::perms>(0755));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(contents(at("doc.md")), "new");
}

// --- dispatch ---

class FakeDialogs : public DialogService {
  public:
    void show(DialogRequest request, std::function<void(DialogAnswer)> on_answer) override {
        requests.push_back(std::move(request));
        pending.push_back(std::move(on_answer));
    }
    std::vector<DialogRequest> requests;
    std::vector<std::function<void(DialogAnswer)>> pending;
};

// What the resolver received. answered tells "no reply yet" apart from a reply.
struct Answer {
    bool answered = false;
    bool ok = false;
    Json value;
};

// The resolver captures answer by reference, so answer must outlive the call. On success the reply
// body is parsed as JSON text; on failure value holds the error string. Both labels are "main".
CommandInvocation document_call(std::string name, RequestBody body, Answer& answer) {
    return CommandInvocation{
        .command = name,
        .fullName = name,
        .body = std::move(body),
        .headers = {},
        .webviewLabel = "main",
        .windowLabel = "main",
        .resolver = CommandResolver([&answer](CommandReply reply) {
            answer.answered = true;
            answer.ok = reply.ok;
            answer.value =
                reply.ok ? Json::parse(std::get<JsonText>(as_json_body(std::move(reply.body))).text)
                         : reply.error;
        })};
}

TEST_F(Documents, DispatchFileCommands) {
    put(at("doc.md"), "# Bonjour é\n");
    struct Case {
        std::string name;
        RequestBody body;
        bool ok;
        Json expected;
    } cases[] = {
        {"read_text_file", Json{{"path", at("doc.md")}, {"extra", 1}}, true, "# Bonjour é\n"},
        {"read_text_file", Json{{"path", 5}}, false,
         "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected "
         "a string"},
        {"read_text_file", Json{{"path", nullptr}}, false,
         "invalid args `path` for command `read_text_file`: invalid type: null, expected a "
         "string"},
        {"read_text_file", Bytes{1, 2, 3}, false,
         "invalid args `path` for command `read_text_file`: command read_text_file expected a "
         "value for key path but the IPC call used a bytes payload"},
        {"read_text_file", Json{{"path", ""}}, false, "No such file or directory (os error 2)"},
        {"write_text_file", Json{{"path", at("new/made.md")}}, false,
         "invalid args `content` for command `write_text_file`: command write_text_file missing "
         "required key content"},
        {"write_text_file", Json{{"content", "x"}}, false,
         "invalid args `path` for command `write_text_file`: command write_text_file missing "
         "required key path"},
        {"write_text_file", Json{{"path", ""}, {"content", "x"}}, false,
         "No such file or directory (os error 2)"},
        {"write_text_file", Json{{"path", at("out.md")}, {"content", "saved"}, {"app", 1}}, true,
         nullptr},
        {"pick_save_path", Json::object(), false,
         "invalid args `filename` for command `pick_save_path`: command pick_save_path missing "
         "required key filename"},
    };
    FakeDialogs dialogs;
    for (const auto& c : cases) {
        Answer answer;
        auto call = document_call(c.name, c.body, answer);
        // dispatch_command returns true for every command it handles, even when the answer is an
        // error.
        ASSERT_TRUE(dispatch_command(call, dialogs)) << c.name;
        EXPECT_TRUE(answer.answered) << c.name;
        EXPECT_EQ(answer.ok, c.ok) << c.name;
        EXPECT_EQ(answer.value, c.expected) << c.name;
    }
    EXPECT_EQ(contents(at("out.md")), "saved");
    EXPECT_FALSE(fs::exists(at("new")));  // the missing content stopped it before any folder
    // No case here uses a picker, so no dialog was requested.
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST(Dispatch, UnknownNamesAreLeftToTheShell) {
    FakeDialogs dialogs;
    // Names must match exactly, including case and whitespace. An unknown name returns false and
    // leaves the resolver uncalled, so the call stays with the caller.
    for (const char* name : {"Read_text_file", "READ_TEXT_FILE", "read_text_file ", "read_text",
                             "plugin:path|join", ""}) {
        Answer answer;
        auto call = document_call(name, Json{{"path", "/etc/hostname"}}, answer);
        EXPECT_FALSE(dispatch_command(call, dialogs)) << name;
        EXPECT_FALSE(answer.answered) << name;
    }
}

// A picker answers only when its dialog callback runs. pick_open_path ignores its arguments. Both
// pickers use one Markdown filter and leave the title unset; dialog_title then supplies a default
// for the kind. A filename containing NUL still shows the dialog, but with no suggested name.
TEST(Dispatch, PickersAskTheDialogServiceAndAnswerLater) {
    FakeDialogs dialogs;
    Answer open_answer, save_answer, nul_answer;
    auto open_call = document_call("pick_open_path", Json{{"ignored", true}}, open_answer);
    auto save_call = document_call("pick_save_path", Json{{"filename", "Titre.md"}}, save_answer);
    auto nul_call =
        document_call("pick_save_path", Json{{"filename", std::string("a\0b.md", 6)}}, nul_answer);
    ASSERT_TRUE(dispatch_command(open_call, dialogs));
    ASSERT_TRUE(dispatch_command(save_call, dialogs));
    ASSERT_TRUE(dispatch_command(nul_call, dialogs));
    // Nothing is answered before the user is.
    EXPECT_FALSE(open_answer.answered || save_answer.answered || nul_answer.answered);

    ASSERT_EQ(dialogs.requests.size(), 3u);
    const auto& open = dialogs.requests[0];
    EXPECT_EQ(open.kind, DialogRequest::Kind::OpenFile);
    ASSERT_EQ(open.filters.size(), 1u);
    EXPECT_EQ(open.filters[0].name, "Document Markdown");
    EXPECT_EQ(open.filters[0].extensions, std::vector<std::string>{"md"});
    EXPECT_FALSE(open.suggestedName.has_value());
    EXPECT_FALSE(open.title.has_value());
    EXPECT_EQ(dialog_title(open), "Open File");
    EXPECT_FALSE(open.startFolder.has_value());

    const auto& save = dialogs.requests[1];
    EXPECT_EQ(save.kind, DialogRequest::Kind::SaveFile);
    EXPECT_EQ(save.filters.size(), 1u);
    EXPECT_EQ(save.filters[0].name, "Document Markdown");
    EXPECT_EQ(save.suggestedName, std::optional<std::string>("Titre.md"));
    EXPECT_EQ(dialog_title(save), "Save File");
    EXPECT_FALSE(dialogs.requests[2].suggestedName.has_value());

    // Answered out of order: each call gets its own chooser's answer.
    dialogs.pending[1](std::string("/home/ana/Titre.md"));
    EXPECT_TRUE(save_answer.answered);
    EXPECT_FALSE(open_answer.answered);
    EXPECT_EQ(save_answer.value, "/home/ana/Titre.md");
    dialogs.pending[0](std::monostate{});
    EXPECT_TRUE(open_answer.ok);
    EXPECT_EQ(open_answer.value, nullptr);
    dialogs.pending[2](std::string("/home/ana/caf\xE9.md"));
    EXPECT_TRUE(nul_answer.ok);
    EXPECT_EQ(nul_answer.value, nullptr);
}

TEST(Dispatch, DocumentPathText) {
    struct Case {
        DialogAnswer answer;
        std::optional<std::string> expected;
    } cases[] = {
        {std::monostate{}, std::nullopt},
        {std::string("/home/ana/été.md"), "/home/ana/été.md"},
        {std::string("/home/ana/caf\xE9.md"), std::nullopt},
        {DialogUrl{"file:///home/ana/a.md"}, std::nullopt},
        {std::vector<std::string>{"/a.md"}, std::nullopt},
    };
    // Of the two plain strings, one passes through unchanged and the other gives nullopt. Cancel,
    // a URL answer and a list of paths also give nullopt.
    for (const auto& c : cases) EXPECT_EQ(fp_to_string(c.answer), c.expected);
}

}  // namespace
}  // namespace velora

/*
 * Tests the decoding of JSON dialog arguments into typed values: button sets and message kinds
 * through ArgumentDecoder, a default path through split_default_path, and open and save option
 * objects through decode_open_options and decode_save_options. Each decoder returns a result that
 * holds either the value or an error string. The tests compare error text exactly, so its wording
 * is part of what they pin down. The path tests build real folders under the temporary directory,
 * because how a path splits depends on what exists on disk.
 */
#include "window/dialog_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace velora {
namespace {

namespace fs = std::filesystem;

// One expected decoding: the JSON input, the labels and the replies of the buttons in order, the
// reply used when the dialog is dismissed, and the role of the default button.
struct ButtonCase {
    Json value;
    std::vector<std::string> labels;
    std::vector<std::string> replies;
    std::string dismiss;
    ButtonRole defaultRole;
};

class ButtonSets : public ::testing::TestWithParam<ButtonCase> {};

// Labels and replies are collected in button order, so the comparison checks order as well as
// content. ASSERT_TRUE stops before a failed result is dereferenced and prints its error.
TEST_P(ButtonSets, DecodeToButtonsInOrder) {
    const auto& expected = GetParam();
    auto set = ArgumentDecoder<MessageButtons>::decode(expected.value);
    ASSERT_TRUE(set) << set.error();
    std::vector<std::string> labels, replies;
    for (const auto& button : set->buttons) {
        labels.push_back(button.label);
        replies.push_back(button.reply);
    }
    EXPECT_EQ(labels, expected.labels);
    EXPECT_EQ(replies, expected.replies);
    EXPECT_EQ(set->dismissReply, expected.dismiss);
    EXPECT_EQ(set->defaultRole, expected.defaultRole);
}

// A named set is a plain string; its labels carry an underscore before the mnemonic letter, while
// its replies are the bare words. A custom set is a one-key object whose value is a string or an
// array, and its label and reply are the same text. In every case the dismiss reply is the last
// button, so OkCancelCustom with Save and Discard dismisses with Discard. The default role is Yes
// for the Yes families and Ok for the others.
INSTANTIATE_TEST_SUITE_P(
    Message, ButtonSets,
    ::testing::Values(
        ButtonCase{"Ok", {"_OK"}, {"Ok"}, "Ok", ButtonRole::Ok},
        ButtonCase{"OkCancel", {"_OK", "_Cancel"}, {"Ok", "Cancel"}, "Cancel", ButtonRole::Ok},
        ButtonCase{"YesNo", {"_Yes", "_No"}, {"Yes", "No"}, "No", ButtonRole::Yes},
        ButtonCase{"YesNoCancel",
                   {"_Yes", "_No", "_Cancel"},
                   {"Yes", "No", "Cancel"},
                   "Cancel",
                   ButtonRole::Yes},
        ButtonCase{{{"OkCustom", "Got_it"}}, {"Got_it"}, {"Got_it"}, "Got_it", ButtonRole::Ok},
        ButtonCase{{{"OkCancelCustom", {"Save", "Discard"}}},
                   {"Save", "Discard"},
                   {"Save", "Discard"},
                   "Discard",
                   ButtonRole::Ok},
        ButtonCase{{{"YesNoCancelCustom", {"Keep", "Drop", "Back"}}},
                   {"Keep", "Drop", "Back"},
                   {"Keep", "Drop", "Back"},
                   "Back",
                   ButtonRole::Yes}));

// Each error names what was expected. An unknown name lists all seven variants in order. A custom
// array of the wrong length reports the tuple size its variant needs, two or three. A value of the
// wrong type reports the type it found.
TEST(ButtonSetErrors, NameTheExpectedShapes) {
    struct Case {
        Json value;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"Maybe",
         "unknown variant `Maybe`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, "
         "`OkCustom`, `OkCancelCustom`, `YesNoCancelCustom`"},
        {{{"OkCancelCustom", {"only one"}}}, "invalid length 1, expected a tuple of size 2"},
        {{{"YesNoCancelCustom", {"a", "b"}}}, "invalid length 2, expected a tuple of size 3"},
        {{{"OkCustom", 3}}, "invalid type: integer `3`, expected a string"},
        {5, "invalid type: integer `5`, expected a button set"},
    };
    for (const auto& c : cases) {
        auto set = ArgumentDecoder<MessageButtons>::decode(c.value);
        // The dump shows which input was wrongly accepted.
        ASSERT_FALSE(set) << c.value.dump();
        EXPECT_EQ(set.error(), c.error);
    }
}

// Only warning and error are decoded here, but the failure message shows that info is accepted as
// well.
TEST(MessageKinds, AreInfoWarningOrError) {
    EXPECT_EQ(*ArgumentDecoder<MessageKind>::decode("warning"), MessageKind::Warning);
    EXPECT_EQ(*ArgumentDecoder<MessageKind>::decode("error"), MessageKind::Error);
    auto bad = ArgumentDecoder<MessageKind>::decode("question");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "unknown variant `question`, expected one of `info`, `warning`, `error`");
}

// Creates <temp>/velora-default-path-<pid>/docs/note.md, so split_default_path sees one existing
// folder and one existing file. The pid keeps parallel test processes apart, and TearDown removes
// the whole tree.
class DefaultPath : public ::testing::Test {
  protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("velora-default-path-" + std::to_string(::getpid()));
        fs::create_directories(m_root / "docs");
        std::ofstream(m_root / "docs" / "note.md") << "x";
    }
    void TearDown() override { fs::remove_all(m_root); }
    // Gives the absolute path under the fixture root as a string, ready to compare with the
    // decoder's fields.
    std::string at(const std::string& relative) const { return (m_root / relative).string(); }

    fs::path m_root;
};

// Doubled separators and a trailing dot are normalised away, so docs//./ gives docs itself as the
// folder, with no name. An existing folder is not flagged as a file.
TEST_F(DefaultPath, ExistingFolderIsTheStartingFolder) {
    auto parts = split_default_path(at("docs") + "//./");
    EXPECT_EQ(parts.folder, at("docs"));
    EXPECT_FALSE(parts.name);
    EXPECT_FALSE(parts.existingFile);
}

// For an existing file, the folder and the name are split apart and existingFile is set. path
// holds the full path without the /./ segment.
TEST_F(DefaultPath, ExistingFileGivesItsFolderAndNameAndIsSelected) {
    auto parts = split_default_path(at("docs") + "/./note.md");
    EXPECT_EQ(parts.folder, at("docs"));
    EXPECT_EQ(parts.name, "note.md");
    EXPECT_TRUE(parts.existingFile);
    EXPECT_EQ(parts.path, at("docs/note.md"));
}

// A path that does not exist still splits into its parent folder and its name, so a save dialog
// can start in docs and suggest new.md.
TEST_F(DefaultPath, MissingPathGivesParentAndName) {
    auto parts = split_default_path(at("docs/new.md"));
    EXPECT_EQ(parts.folder, at("docs"));
    EXPECT_EQ(parts.name, "new.md");
    EXPECT_FALSE(parts.existingFile);
}

// A bare name with no separator leaves folder empty instead of filling in the current directory.
// An empty string gives neither a folder nor a name.
TEST(DefaultPathName, BareNameHasNoFolderAndEmptyHasNothing) {
    auto bare = split_default_path("velora-surely-missing-name.md");
    EXPECT_FALSE(bare.folder);
    EXPECT_EQ(bare.name, "velora-surely-missing-name.md");
    auto empty = split_default_path("");
    EXPECT_FALSE(empty.folder);
    EXPECT_FALSE(empty.name);
}

// The request kind comes from the two flags. Neither flag gives OpenFile, multiple alone gives
// OpenFiles, directory alone gives OpenFolder, and both give OpenFolders. An empty object is valid
// input.
TEST(FileDialogOptions, OpenKindFollowsDirectoryAndMultiple) {
    using Kind = DialogRequest::Kind;
    struct Case {
        Json options;
        Kind kind;
    };
    for (const auto& c : std::vector<Case>{
             {Json::object(), Kind::OpenFile},
             {{{"multiple", true}}, Kind::OpenFiles},
             {{{"directory", true}}, Kind::OpenFolder},
             {{{"directory", true}, {"multiple", true}}, Kind::OpenFolders},
         }) {
        auto decoded = decode_open_options(c.options);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->request.kind, c.kind) << c.options.dump();
    }
}

// The parent of defaultPath need not exist: it still becomes startFolder and the last part becomes
// suggestedName. selectedFile stays empty because nothing exists there. canCreateDirectories and
// pickerMode are accepted without error.
TEST(FileDialogOptions, TitleFiltersAndSaveName) {
    const Json options = {{"title", "Export"},
                          {"filters", {{{"name", "Markdown"}, {"extensions", {"md", "markdown"}}}}},
                          {"defaultPath", "/velora-surely-missing-dir/out.md"},
                          {"canCreateDirectories", true},
                          {"pickerMode", "document"}};
    auto decoded = decode_save_options(options);
    ASSERT_TRUE(decoded) << decoded.error();
    const auto& request = decoded->request;
    EXPECT_EQ(request.kind, DialogRequest::Kind::SaveFile);
    EXPECT_EQ(request.title, "Export");
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].name, "Markdown");
    EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"md", "markdown"}));
    EXPECT_EQ(request.startFolder, "/velora-surely-missing-dir");
    EXPECT_EQ(request.suggestedName, "out.md");
    EXPECT_FALSE(request.selectedFile);

    // A filter without extensions fails the whole decode, and the error names the missing field.
    auto bad = decode_open_options({{"filters", {{{"name", "x"}}}}});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "missing field `extensions`");
    // The recursive flag is reported beside the request, not inside it.
    auto recursive = decode_open_options({{"directory", true}, {"recursive", true}});
    ASSERT_TRUE(recursive);
    EXPECT_TRUE(recursive->recursive);
}

}  // namespace
}  // namespace velora

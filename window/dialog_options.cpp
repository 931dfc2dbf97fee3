/*
 * Turns the page's JSON arguments for the dialog commands into typed values: a message kind, a
 * button set, or a file-chooser request. Decoders return failures with fixed texts such as
 * "invalid type: ..., expected ..." instead of throwing. The open and save decoders check their
 * own fields, then share `decode_common` for title, filters and default path. The default path is
 * normalised by `split_default_path`, which also asks the file system whether the path exists and
 * is a directory.
 */
#include "window/dialog_options.h"

#include <sys/stat.h>

namespace velora {
namespace {

// Builds text of the form "invalid type: <description of found>, expected <expected>".
Failure invalid_type(const Json& found, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(found) + ", expected " +
                std::string(expected));
}

// Standard buttons use GTK mnemonic labels, and their reply is the role's name. The trailing `{}`
// is reached only for a value outside the four enumerators.
DialogButton standard(ButtonRole role) {
    switch (role) {
        case ButtonRole::Ok:
            return {role, "_OK", false, "Ok"};
        case ButtonRole::Cancel:
            return {role, "_Cancel", false, "Cancel"};
        case ButtonRole::Yes:
            return {role, "_Yes", false, "Yes"};
        case ButtonRole::No:
            return {role, "_No", false, "No"};
    }
    return {};
}

// The page's text serves as both the shown label and the reply, so the page gets back exactly the
// label that was pressed.
DialogButton custom(ButtonRole role, std::string label) {
    return {role, label, true, label};
}

// Cancel when present, else No, else the first button.
MessageButtons with_defaults(std::vector<DialogButton> buttons) {
    MessageButtons set;
    set.buttons = std::move(buttons);
    // Reading `front()` requires a non-empty list, and every caller here passes at least one
    // button. For example, YesNo has no Cancel but has No, so its dismiss reply is "No"; a lone Ok
    // dismisses as "Ok".
    const DialogButton* dismiss = &set.buttons.front();
    for (const auto& button : set.buttons) {
        if (button.role == ButtonRole::Cancel) dismiss = &button;
    }
    if (dismiss->role != ButtonRole::Cancel) {
        for (const auto& button : set.buttons) {
            if (button.role == ButtonRole::No) dismiss = &button;
        }
    }
    set.dismissReply = dismiss->reply;
    // Every set built in this file starts with Ok or Yes, so that button becomes the Return
    // default.
    set.defaultRole = set.buttons.front().role;
    return set;
}

Result<std::vector<std::string>> labels(const Json& value, std::size_t count) {
    auto decoded = ArgumentDecoder<std::vector<std::string>>::decode(value);
    if (!decoded) return fail(decoded.error());
    // For example, OkCancelCustom given three labels fails with "invalid length 3, expected a
    // tuple of size 2".
    if (decoded->size() != count) {
        return fail("invalid length " + std::to_string(decoded->size()) +
                    ", expected a tuple of size " + std::to_string(count));
    }
    return decoded;
}

// An absent key and an explicit null both give an empty optional. Only a present value of the
// wrong type is an error.
template <class T>
Result<std::optional<T>> member(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return std::optional<T>{};
    auto decoded = ArgumentDecoder<T>::decode(*found);
    if (!decoded) return fail(decoded.error());
    return std::optional<T>(std::move(decoded).value());
}

// Absent or null `filters` means no filters. Within an entry, type errors in either field are
// reported before missing fields, so an entry with no `name` and a non-array `extensions` reports
// the type error.
Result<std::vector<DialogFilter>> decode_filters(const Json& options) {
    std::vector<DialogFilter> filters;
    auto found = options.find("filters");
    if (found == options.end() || found->is_null()) return filters;
    if (!found->is_array()) return invalid_type(*found, "a sequence");
    for (const auto& entry : *found) {
        if (!entry.is_object()) return invalid_type(entry, "struct DialogFilter");
        auto name = member<std::string>(entry, "name");
        if (!name) return fail(name.error());
        auto extensions = member<std::vector<std::string>>(entry, "extensions");
        if (!extensions) return fail(extensions.error());
        if (!*name) return fail("missing field `name`");
        if (!*extensions) return fail("missing field `extensions`");
        filters.push_back({std::move(**name), std::move(**extensions)});
    }
    return filters;
}

// The options both choosers share.
Result<FileDialogOptions> decode_common(const Json& options, DialogRequest::Kind kind) {
    // The kind is stored first, because the default-path handling below uses it to decide whether
    // to suggest a file name.
    if (!options.is_object()) return invalid_type(options, "struct DialogOptions");
    FileDialogOptions decoded;
    decoded.request.kind = kind;
    auto title = member<std::string>(options, "title");
    if (!title) return fail(title.error());
    decoded.request.title = std::move(title).value();
    auto filters = decode_filters(options);
    if (!filters) return fail(filters.error());
    decoded.request.filters = std::move(filters).value();
    // canCreateDirectories, pickerMode and fileAccessMode mean nothing on Linux; only their
    // type is checked where it has one.
    auto create = member<bool>(options, "canCreateDirectories");
    if (!create) return fail(create.error());

    auto default_path = member<std::string>(options, "defaultPath");
    if (!default_path) return fail(default_path.error());
    // For a save chooser, "/tmp/out.txt" that does not exist gives folder "/tmp" and name
    // "out.txt" with no selected file. If the file does exist, it is also preselected. Open
    // choosers ignore the name.
    if (*default_path) {
        DefaultPathParts parts = split_default_path(**default_path);
        decoded.request.startFolder = parts.folder;
        if (parts.existingFile) decoded.request.selectedFile = parts.path;
        if (kind == DialogRequest::Kind::SaveFile) decoded.request.suggestedName = parts.name;
    }
    return decoded;
}

}  // namespace

// Names are matched exactly, so "Info" fails as an unknown variant.
Result<MessageKind> ArgumentDecoder<MessageKind>::decode(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    const auto& name = value.get_ref<const std::string&>();
    if (name == "info") return MessageKind::Info;
    if (name == "warning") return MessageKind::Warning;
    if (name == "error") return MessageKind::Error;
    return fail("unknown variant `" + name + "`, expected one of `info`, `warning`, `error`");
}

MessageButtons ok_button_set() {
    return with_defaults({standard(ButtonRole::Ok)});
}

Result<MessageButtons> ArgumentDecoder<MessageButtons>::decode(const Json& value) {
    using R = ButtonRole;
    if (value.is_string()) {
        const auto& name = value.get_ref<const std::string&>();
        if (name == "Ok") return ok_button_set();
        if (name == "OkCancel") return with_defaults({standard(R::Ok), standard(R::Cancel)});
        if (name == "YesNo") return with_defaults({standard(R::Yes), standard(R::No)});
        if (name == "YesNoCancel") {
            return with_defaults({standard(R::Yes), standard(R::No), standard(R::Cancel)});
        }
        return fail("unknown variant `" + name +
                    "`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, "
                    "`OkCancelCustom`, `YesNoCancelCustom`");
    }
    // Custom sets are objects with exactly one key. Any other shape, such as a number or a two-key
    // object, falls through to the invalid-type error.
    if (value.is_object() && value.size() == 1) {
        // The iterator itself, not `*items().begin()`: that is a reference into a temporary.
        const auto entry = value.begin();
        const std::string& key = entry.key();
        const Json& labels_value = entry.value();
        if (key == "OkCustom") {
            // OkCustom takes a single string, whereas the other two custom forms take arrays of
            // exactly two or three strings.
            auto label = ArgumentDecoder<std::string>::decode(labels_value);
            if (!label) return fail(label.error());
            return with_defaults({custom(R::Ok, *label)});
        }
        if (key == "OkCancelCustom") {
            auto texts = labels(labels_value, 2);
            if (!texts) return fail(texts.error());
            return with_defaults({custom(R::Ok, (*texts)[0]), custom(R::Cancel, (*texts)[1])});
        }
        if (key == "YesNoCancelCustom") {
            auto texts = labels(labels_value, 3);
            if (!texts) return fail(texts.error());
            return with_defaults({custom(R::Yes, (*texts)[0]), custom(R::No, (*texts)[1]),
                                  custom(R::Cancel, (*texts)[2])});
        }
        return fail("unknown variant `" + std::string(key) +
                    "`, expected one of `Ok`, `OkCancel`, `YesNo`, `YesNoCancel`, `OkCustom`, "
                    "`OkCancelCustom`, `YesNoCancelCustom`");
    }
    return invalid_type(value, "a button set");
}

// Example: "./a//b/./c" yields components a, b, c, path "./a/b/c" and parent "./a/b". A plain "a"
// yields path "a" and an empty parent, so no folder is set.
DefaultPathParts split_default_path(std::string_view path) {
    // Components re-joined: repeated slashes and "." inside the path go; ".." stays.
    DefaultPathParts parts;
    std::vector<std::string_view> components;
    const bool absolute = path.starts_with('/');
    bool leading_dot = path == "." || path.starts_with("./");
    std::size_t start = 0;
    // Using `<=` lets a trailing slash produce a final empty component, which is skipped. The loop
    // always ends through the `npos` break.
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != ".") components.push_back(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    // An absolute path starts from "/", so "/" alone or "//" gives "/". A relative path without a
    // leading "./" starts empty.
    std::string joined = absolute ? "/" : (leading_dot ? "." : "");
    std::string parent = joined;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (!joined.empty() && joined.back() != '/') joined += '/';
        joined.append(components[i]);
        if (i + 1 < components.size()) parent = joined;
    }
    parts.path = joined;
    // Only an empty input such as "" reaches here. No stat call is made, and every part is left
    // unset.
    if (joined.empty()) return parts;

    struct stat info {};
    // `stat` follows symbolic links. Any failure, whether the path is missing or unreadable,
    // counts as not existing.
    const bool exists = ::stat(joined.c_str(), &info) == 0;
    if (exists && S_ISDIR(info.st_mode)) {
        parts.folder = joined;
        return parts;
    }
    parts.existingFile = exists;
    if (!parent.empty()) parts.folder = parent;
    // A final ".." gives no file name.
    if (!components.empty() && components.back() != "..") {
        parts.name = std::string(components.back());
    }
    return parts;
}

Result<FileDialogOptions> decode_open_options(const Json& options) {
    using Kind = DialogRequest::Kind;
    if (!options.is_object()) return invalid_type(options, "struct OpenDialogOptions");
    // The open-only flags are decoded before the common options, so their type errors are reported
    // first.
    auto directory = member<bool>(options, "directory");
    if (!directory) return fail(directory.error());
    auto multiple = member<bool>(options, "multiple");
    if (!multiple) return fail(multiple.error());
    auto recursive = member<bool>(options, "recursive");
    if (!recursive) return fail(recursive.error());
    const bool folders = directory->value_or(false);
    const bool several = multiple->value_or(false);
    // `directory` true with `multiple` absent gives OpenFolder. Both true gives OpenFolders.
    const Kind kind = folders ? (several ? Kind::OpenFolders : Kind::OpenFolder)
                              : (several ? Kind::OpenFiles : Kind::OpenFile);
    auto decoded = decode_common(options, kind);
    if (!decoded) return fail(decoded.error());
    decoded->recursive = recursive->value_or(false);
    return decoded;
}

Result<FileDialogOptions> decode_save_options(const Json& options) {
    // The object check is repeated here so the error names SaveDialogOptions rather than the
    // DialogOptions that `decode_common` would name.
    if (!options.is_object()) return invalid_type(options, "struct SaveDialogOptions");
    return decode_common(options, DialogRequest::Kind::SaveFile);
}

}  // namespace velora

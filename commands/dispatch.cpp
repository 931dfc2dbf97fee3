/*
 * Matches a command name against the four known commands and answers the call's resolver. The file
 * commands answer at once through the `reply` overloads. The pickers hand a copy of the resolver
 * to the dialog service, which answers after the chooser closes. Argument errors are rejected with
 * their message text.
 */
#include "commands/dispatch.h"

#include <utility>

#include "bridge/arguments.h"
#include "commands/document_files.h"

namespace velora {
namespace {

void reject(const CommandInvocation& call, const std::string& text) {
    call.resolver.reject(Json(text));
}

// A document's text (already checked as UTF-8) goes out without a detour through Json.
void reply(const CommandInvocation& call, Result<std::string> result) {
    // The text is resolved as-is; a failure is rejected with its message as a JSON string.
    if (result) {
        call.resolver.resolve_text(std::move(result).value());
    } else {
        call.resolver.reject(Json(result.error()));
    }
}

void reply(const CommandInvocation& call, const Result<void>& result) {
    if (result) {
        // A successful write resolves to JSON null.
        call.resolver.resolve(Json(nullptr));
    } else {
        call.resolver.reject(Json(result.error()));
    }
}

// Only the "*.md" filter is set; the title stays absent, so the service uses the default title
// from `dialog_title`.
DialogRequest markdown_request(DialogRequest::Kind kind) {
    DialogRequest request;
    request.kind = kind;
    request.filters.push_back(DialogFilter{"Document Markdown", {"md"}});
    return request;
}

// The chooser answers on the main thread later; the call's resolver travels with the request.
void show_and_reply(DialogService& dialogs, DialogRequest request, const CommandInvocation& call) {
    // The resolver is copied because the chooser answers later. A cancel, a URL or a list of paths
    // resolves to null rather than rejecting.
    dialogs.show(std::move(request), [resolver = call.resolver](DialogAnswer answer) {
        auto path = fp_to_string(answer);
        resolver.resolve(path ? Json(std::move(*path)) : Json(nullptr));
    });
}

}  // namespace

// Only the single-path alternative can produce a string; DialogUrl, path lists and monostate all
// give nullopt.
std::optional<std::string> fp_to_string(const DialogAnswer& answer) {
    const auto* path = std::get_if<std::string>(&answer);
    if (path == nullptr || !is_valid_utf8(*path)) return std::nullopt;
    return *path;
}

bool dispatch_command(CommandInvocation& call, DialogService& dialogs) {
    const std::string& name = call.command;
    if (name == "read_text_file") {
        auto path = required_argument<std::string>(call, "path");
        if (!path) {
            reject(call, path.error());
        } else {
            reply(call, read_text_file(*path));
        }
    } else if (name == "write_text_file") {
        auto path = required_argument<std::string>(call, "path");
        // "content" is read only when "path" succeeded; otherwise the path's error is carried on,
        // so the single rejection names the first argument that failed.
        auto content = path ? required_argument<std::string>(call, "content")
                            : Result<std::string>(fail(path.error()));
        if (!content) {
            reject(call, content.error());
        } else {
            reply(call, write_text_file(*path, *content));
        }
    } else if (name == "pick_open_path") {
        // Whatever arguments the page sends are ignored.
        show_and_reply(dialogs, markdown_request(DialogRequest::Kind::OpenFile), call);
    } else if (name == "pick_save_path") {
        auto filename = required_argument<std::string>(call, "filename");
        if (!filename) {
            reject(call, filename.error());
            // The call has already been rejected, so it counts as handled.
            return true;
        }
        auto request = markdown_request(DialogRequest::Kind::SaveFile);
        // The chooser's name field cannot hold a NUL; such a name is simply not suggested.
        if (filename->find('\0') == std::string::npos) {
            request.suggestedName = std::move(filename).value();
        }
        show_and_reply(dialogs, std::move(request), call);
    } else {
        return false;
    }
    return true;
}

}  // namespace velora

/*
 * Answers the page's path commands. handle passes the call to run, which picks the command by
 * name, reads its arguments from the invocation and hands the work to the paths functions. A value
 * becomes the resolved JSON reply, and a failure's text becomes the rejection. For a name outside
 * the group, run gives nothing and handle returns false without answering. Base directories take a
 * fresh environment from m_environment on each call, and only resolve reads m_current_directory.
 */
#include "window/path_plugin.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "app/os_error.h"
#include "bridge/arguments.h"
#include "bridge/embedded_scripts.h"
#include "bridge/script_template.h"

namespace velora {
namespace {

// Lifts a text result into the JSON reply.
Result<Json> as_json(Result<std::string> result) {
    if (!result) return fail(result.error());
    return Json(std::move(result).value());
}

// Needs an integer "directory" within the base-directory range, and any other value is rejected as
// invalid arguments for this command; "path" may be left out. The environment is built here, once
// per call.
Result<std::string> resolve_directory(const CommandInvocation& call,
                                      const PathPlugin::EnvironmentSource& environment) {
    auto raw = required_argument<Json>(call, "directory");
    if (!raw) return fail(raw.error());
    auto directory = paths::decode_base_directory(*raw);
    if (!directory) return fail(invalid_args_text("directory", call.command, directory.error()));
    auto path = optional_argument<std::string>(call, "path");
    if (!path) return fail(path.error());
    return paths::resolve_directory(*directory, *path, environment());
}

}  // namespace

Result<std::string> read_current_directory() {
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles (PATH_MAX, then
    // twice that, and so on) and the call is retried; any other errno ends with the failure text.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return fail("failed to read current dir: " + os_error_text(errno));
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

PathPlugin::PathPlugin(std::string identifier, std::string product_name)
    : PathPlugin(
          [identifier = std::move(identifier), product_name = std::move(product_name)] {
              return paths::DirectoryEnvironment::from_process(identifier, product_name);
          },
          read_current_directory) {}

PathPlugin::PathPlugin(EnvironmentSource environment, CurrentDirectory current_directory)
    : m_environment(std::move(environment)), m_current_directory(std::move(current_directory)) {}

// Returns true once the call has been resolved or rejected, and false only for commands outside
// this group.
bool PathPlugin::handle(CommandInvocation& call) {
    auto result = run(call);
    if (!result) return false;
    if (*result) {
        call.resolver.resolve(**result);
    } else {
        call.resolver.reject(Json(result->error()));
    }
    return true;
}

std::optional<Result<Json>> PathPlugin::run(const CommandInvocation& call) const {
    const std::string& command = call.command;
    if (command == "resolve_directory") return as_json(resolve_directory(call, m_environment));

    // join returns before the current directory is read, so a failing m_current_directory can only
    // reject resolve.
    if (command == "resolve" || command == "join") {
        auto list = required_argument<std::vector<std::string>>(call, "paths");
        if (!list) return Result<Json>(fail(list.error()));
        if (command == "join") return Result<Json>(Json(paths::join(*list)));
        auto cwd = m_current_directory();
        if (!cwd) return Result<Json>(fail(cwd.error()));
        return Result<Json>(Json(paths::resolve(*list, *cwd)));
    }

    const bool takes_path = command == "normalize" || command == "dirname" ||
                            command == "extname" || command == "basename" ||
                            command == "is_absolute";
    if (!takes_path) return std::nullopt;
    auto path = required_argument<std::string>(call, "path");
    if (!path) return Result<Json>(fail(path.error()));
    if (command == "normalize") return Result<Json>(Json(paths::normalize(*path)));
    if (command == "dirname") return as_json(paths::dirname(*path));
    if (command == "extname") return as_json(paths::extname(*path));
    if (command == "is_absolute") return Result<Json>(Json(paths::is_absolute(*path)));
    // basename is the only command left here; a given "ext" is cut from the end of the name.
    auto ext = optional_argument<std::string>(call, "ext");
    if (!ext) return Result<Json>(fail(ext.error()));
    return as_json(paths::basename(*path, *ext));
}

std::string PathPlugin::page_script() const {
    return render_script(embedded_script("plugin_path.js"),
                         {{"path_sep", "/"}, {"path_delimiter", ":"}});
}

}  // namespace velora

// The page's `path` group: path texts and the desktop's base directories.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "bridge/plugin.h"
#include "window/paths.h"

namespace velora {

class PathPlugin : public Plugin {
  public:
    // Gives the environment the base directories are read from, once per call, so that a
    // changed user-dirs.dirs is seen without a restart.
    using EnvironmentSource = std::function<paths::DirectoryEnvironment()>;
    // Returns the current directory, or the text of the failure to read it.
    using CurrentDirectory = std::function<Result<std::string>()>;

    // Reads the real process environment and current directory.
    PathPlugin(std::string identifier, std::string product_name);
    PathPlugin(EnvironmentSource environment, CurrentDirectory current_directory);

    std::string_view name() const override { return "path"; }
    bool handle(CommandInvocation& call) override;
    // Gives the page the path separators (plugins.path on the bridge object).
    std::string page_script() const override;

  private:
    // The reply of a command of this group, or nothing when the name is not one of them.
    std::optional<Result<Json>> run(const CommandInvocation& call) const;

    EnvironmentSource m_environment;
    CurrentDirectory m_current_directory;
};

// The process's current directory; failure is "failed to read current dir: " and the OS text.
Result<std::string> read_current_directory();

}  // namespace velora

/*
 * Answers the "app" commands from the program's `AppContext`, from a fixed shell version, and from
 * a packaging marker compiled into the executable. `bundle_type` re-reads the marker on every
 * call, copying it byte by byte through a volatile array so that a value patched into the
 * executable is seen. The marker must be the known prefix followed by one of five three-letter
 * codes, which map to a format name; anything else gives null. Commands this group does not know
 * return false and are left unanswered.
 */
#include "window/app_plugin.h"

#include <cstddef>

// The packaging step (packaging/set-bundle-type.sh) finds this marker in the executable and
// overwrites its last three bytes with the format it produced. `used` keeps it in the binary and
// the volatile read below keeps the compiler from folding it into a constant.
extern "C" {
// Its size is 28: the 27 visible characters plus the terminating NUL.
__attribute__((used)) volatile const char velora_packaging_marker[28] =
    "__VELORA_PACKAGE_FORMAT_DEB";
}

namespace velora {
namespace {

constexpr std::string_view kMarkerPrefix = "__VELORA_PACKAGE_FORMAT_";
constexpr std::string_view kShellVersion = "2.11.5";

class AppPlugin final : public Plugin {
  public:
    explicit AppPlugin(const AppContext& context) : m_context(context) {}
    std::string_view name() const override { return "app"; }

    bool handle(CommandInvocation& call) override {
        const auto& command = call.command;
        if (command == "name") {
            call.resolver.resolve(m_context.packageIdentity.name);
        } else if (command == "version") {
            call.resolver.resolve(m_context.packageIdentity.version.to_string());
        } else if (command == "identifier") {
            call.resolver.resolve(m_context.config.identifier);
        } else if (command == "shell_version") {
            call.resolver.resolve(kShellVersion);
        } else if (command == "bundle_type") {
            // An unpatched executable still carries "DEB", so it reports "deb". An unrecognised
            // suffix resolves the call with null rather than rejecting it.
            auto type = bundle_type_from_marker(packaging_marker());
            call.resolver.resolve(type ? Json(*type) : Json(nullptr));
        } else if (command == "supports_multiple_windows") {
            call.resolver.resolve(true);
        } else {
            return false;
        }
        return true;
    }

  private:
    // Only a reference is kept, so the context must outlive the plug-in.
    const AppContext& m_context;
};

}  // namespace

std::optional<std::string> bundle_type_from_marker(std::string_view marker) {
    struct Known {
        std::string_view code;
        const char* type;
    } static constexpr kKnown[] = {
        {"DEB", "deb"}, {"RPM", "rpm"}, {"APP", "appimage"}, {"MSI", "msi"}, {"NSS", "nsis"}};
    // The prefix is 24 characters, so a valid marker is exactly 27. Any other length, or a
    // different prefix, names no format.
    if (marker.size() != kMarkerPrefix.size() + 3 ||
        marker.substr(0, kMarkerPrefix.size()) != kMarkerPrefix) {
        return std::nullopt;
    }
    for (const auto& known : kKnown) {
        if (marker.substr(kMarkerPrefix.size()) == known.code) return known.type;
    }
    return std::nullopt;
}

std::string packaging_marker() {
    // Exactly 27 bytes are copied, leaving out the NUL. Each one is read through the volatile
    // array, so what is read is the executable's current content.
    std::string marker(27, '\0');
    for (std::size_t i = 0; i < marker.size(); ++i) marker[i] = velora_packaging_marker[i];
    return marker;
}

std::unique_ptr<Plugin> make_app_plugin(const AppContext& context) {
    return std::make_unique<AppPlugin>(context);
}

}  // namespace velora

// The program's fixed configuration: built once at start-up, read-only afterwards.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/access_policy.h"
#include "app/result.h"

namespace velora {

// Filled by parse_semver. preRelease and build are empty when the text has no '-' or '+' part.
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::string preRelease;
    std::string build;
    std::string to_string() const;
};
// Fails on a missing component, an empty number, a leading zero, a non-digit or a value too large
// for uint64.
Result<SemVer> parse_semver(std::string_view text);

struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string packageName;
};

// A view of pixels it does not own; rgba must hold 4 * width * height bytes.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // rows top to bottom, stride 4 * width, not premultiplied
};

// Fields not set by buildAppContext keep these defaults. run opens a window only for settings
// whose create is true.
struct WindowSettings {
    std::string label;
    bool create = true;
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    std::optional<double> x, y;
    std::optional<std::string> userAgent;
    std::optional<std::string> dataDirectory;

    bool dragDropEnabled = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool allowLinkPreview = true;
    bool generalAutofillEnabled = true;

    bool center = false;
    bool fullscreen = false;
    bool transparent = false;
    bool maximized = false;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    bool incognito = false;
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    bool javascriptDisabled = false;
    bool disableInputAccessoryView = false;
};

struct SecuritySettings {
    bool freezeObjectPrototype = false;
    bool assetSchemeEnabled = false;
    bool isolation = false;
};

struct PackagingSettings {
    std::vector<std::string> icons;
};

// productName and version are optional, but buildAppContext always fills both.
struct ShellConfig {
    std::optional<std::string> productName;
    std::optional<std::string> version;
    std::string identifier;
    std::vector<WindowSettings> windows;
    SecuritySettings security;
    bool injectPageApi = true;
    bool gtkAppIdFromIdentifier = false;
    std::map<std::string, std::string> pluginSettings;  // plug-in name to JSON text
    PackagingSettings packaging;
};

// Page files embedded in the program, by path. This program embeds none.
using AssetTable = std::map<std::string, std::span<const std::uint8_t>>;

// Built once by buildAppContext, which always sets defaultWindowIcon and sets pageApiScripts when
// injectPageApi is true.
struct AppContext {
    ShellConfig config;
    PackageIdentity packageIdentity;
    std::optional<RgbaImage> defaultWindowIcon;
    std::optional<std::vector<std::string_view>> pageApiScripts;
    AssetTable assets;
    AccessPolicy accessPolicy;
};

// "fr.kestrafel.lumarand.velora" from the maker domain "kestrafel.fr".
std::string application_identifier(std::string_view maker_domain);

// The asset table is moved into the context as given; run passes an empty one.
Result<AppContext> buildAppContext(AssetTable assets);

}  // namespace velora

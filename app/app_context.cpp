/*
 * Builds the program's fixed AppContext. It creates the access policy for the editor host, parses
 * the product version, derives the application identifier from the maker domain and describes one
 * main window that opens a page on that same host. A policy or version failure is returned at once
 * and no context is produced. parse_semver splits off build metadata at the first '+', then
 * pre-release text at the first '-', and reads the rest as three dot-separated numbers.
 */
#include "app/app_context.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "app/build_settings.h"
#include "app/default_icon.h"
#include "bridge/embedded_scripts.h"

namespace velora {
namespace {

// Refuses empty text and leading zeros ("01") but accepts "0". from_chars refuses signs and
// overflow past uint64, and a trailing non-digit ("1a") leaves end short of the text's end.
Result<std::uint64_t> parse_version_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return fail("invalid version number: " + std::string(text));
    }
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return fail("invalid version number: " + std::string(text));
    }
    return value;
}

}  // namespace

// For example "1.2.3-rc.1+b5"; empty pre-release and build parts are left out, matching what
// parse_semver accepts.
std::string SemVer::to_string() const {
    std::string text =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!preRelease.empty()) text += "-" + preRelease;
    if (!build.empty()) text += "+" + build;
    return text;
}

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // Build metadata is cut first, so a '-' inside it stays there: "1.0.0+a-b" gives build "a-b"
    // and no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        version.preRelease = std::string(text.substr(dash + 1));
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        const auto dot = i < 2 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return fail("invalid version: missing component");
        auto number = parse_version_number(text.substr(0, dot));
        if (!number) return fail(number.error());
        *parts[i] = *number;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

std::string application_identifier(std::string_view maker_domain) {
    std::vector<std::string> labels;
    std::size_t start = 0;
    // Splits on dots and skips empty labels, so "a..B." yields "a" and "B". After the reversal and
    // lowercasing below, that becomes "b.a.lumarand.velora".
    while (start <= maker_domain.size()) {
        const auto dot = maker_domain.find('.', start);
        const auto end = dot == std::string_view::npos ? maker_domain.size() : dot;
        if (end > start) labels.emplace_back(maker_domain.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::reverse(labels.begin(), labels.end());
    labels.emplace_back("lumarand");
    labels.emplace_back("velora");
    std::string identifier;
    for (const auto& label : labels) {
        if (!identifier.empty()) identifier += '.';
        identifier += label;
    }
    // Lowercasing runs on the joined text, so it applies to the maker's labels too.
    std::transform(identifier.begin(), identifier.end(), identifier.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return identifier;
}

Result<AppContext> buildAppContext(AssetTable assets) {
    // The policy comes first; if the editor host gives an invalid pattern, nothing else is built.
    auto policy = AccessPolicy::build(build::kEditorHost);
    if (!policy) return fail(policy.error());
    auto version = parse_semver("2.2.0");
    if (!version) return fail(version.error());

    ShellConfig config;
    config.productName = "Velora";
    config.version = "2.2.0";
    config.identifier = application_identifier(build::kMakerDomain);
    config.injectPageApi = true;
    config.gtkAppIdFromIdentifier = false;
    config.packaging.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                              "icons/icon.icns", "icons/icon.ico"};

    WindowSettings window;
    window.label = "main";
    window.create = true;
    window.url = "https://" + std::string(build::kEditorHost) + "/velora.php";
    window.title = "Velora \u2014 Lumarand";
    window.width = 1280;
    window.height = 800;
    window.minWidth = 900;
    window.minHeight = 600;
    config.windows.push_back(std::move(window));

    PackageIdentity identity;
    identity.name = "Velora";
    identity.version = std::move(version).value();
    identity.authors = "Kestrafel <" + std::string(build::kContactEmail) + ">";
    identity.description = "\u00c9diteur de documents Markdown avec IA \u2014 Lumarand";
    identity.packageName = "lumarand-velora";

    // Left absent when injectPageApi is false; here it is set just above, so the scripts are
    // always present.
    std::optional<std::vector<std::string_view>> page_api;
    if (config.injectPageApi) {
        page_api = std::vector<std::string_view>{embedded_script("api.js"),
                                                 embedded_script("dialog_api.js")};
    }

    // The icon's span refers to the pixel data returned by default_icon_rgba, sized
    // kDefaultIconSize on each side.
    return AppContext{
        .config = std::move(config),
        .packageIdentity = std::move(identity),
        .defaultWindowIcon = RgbaImage{kDefaultIconSize, kDefaultIconSize, default_icon_rgba()},
        .pageApiScripts = std::move(page_api),
        .assets = std::move(assets),
        .accessPolicy = std::move(policy).value(),
    };
}

}  // namespace velora

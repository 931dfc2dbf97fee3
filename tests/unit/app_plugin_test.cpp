/*
 * Checks that bundle_type_from_marker reads the package format from the last three bytes of a
 * marker with the exact expected prefix, mapping them to a bundle name or to nothing, and that
 * this build's 27-byte marker names a Debian package.
 */
#include "window/app_plugin.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

TEST(PackagingMarker, NamesTheFormatInItsLastThreeBytes) {
    struct Case {
        const char* marker;
        std::optional<std::string> type;
    } cases[] = {
        {"__VELORA_PACKAGE_FORMAT_DEB", "deb"},
        {"__VELORA_PACKAGE_FORMAT_RPM", "rpm"},
        {"__VELORA_PACKAGE_FORMAT_APP", "appimage"},
        {"__VELORA_PACKAGE_FORMAT_MSI", "msi"},
        {"__VELORA_PACKAGE_FORMAT_NSS", "nsis"},
        {"__VELORA_PACKAGE_FORMAT_UNK", std::nullopt},
        {"__VELORA_PACKAGE_FORMAT_DE", std::nullopt},
        {"__OTHER___PACKAGE_FORMAT_DEB", std::nullopt},
    };
    // An unknown code, a marker one byte short and a wrong prefix all give nothing.
    for (const auto& c : cases) EXPECT_EQ(bundle_type_from_marker(c.marker), c.type) << c.marker;
}

TEST(PackagingMarker, ThisBuildIsADebianPackage) {
    EXPECT_EQ(packaging_marker().size(), 27u);
    EXPECT_EQ(bundle_type_from_marker(packaging_marker()), "deb");
}

}  // namespace
}  // namespace velora

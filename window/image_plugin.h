// The "image" plug-in (images held as handles in the calling web view's resource table) and the
// "resources" plug-in (closing such handles).
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/command.h"
#include "bridge/plugin.h"
#include "window/resources.h"

namespace velora {

// RGBA pixels, 8 bits per channel, rows top to bottom. The pixel count is not checked against
// the size: the page gets back exactly what it stored.
struct Image {
    Bytes rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

inline constexpr std::string_view kImageDecodingUnsupported =
    "image decoding is not supported in this build";

class ImagePlugin : public Plugin {
  public:
    explicit ImagePlugin(ResourceTables& tables) : m_tables(tables) {}

    std::string_view name() const override { return "image"; }
    bool handle(CommandInvocation& call) override;

  private:
    ResourceTables& m_tables;
};

class ResourcesPlugin : public Plugin {
  public:
    explicit ResourcesPlugin(ResourceTables& tables) : m_tables(tables) {}

    std::string_view name() const override { return "resources"; }
    bool handle(CommandInvocation& call) override;

  private:
    ResourceTables& m_tables;
};

}  // namespace velora

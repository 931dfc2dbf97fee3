/*
 * Stores images as handles in per-web-view resource tables and closes such handles. "new" stores
 * RGBA bytes and a size as an Image and answers the handle id. "rgba" and "size" look the handle
 * up in the caller's table. "from_bytes" and "from_path" always reject. "close" removes a handle.
 * Each command answers through the invocation's resolver, either resolving with JSON or rejecting
 * with the error text.
 */
#include "window/image_plugin.h"

#include "bridge/arguments.h"

namespace velora {
namespace {

// Resolves the "rid" argument within the caller's web view; a web view with no table gets the same
// invalid-resource text as an unknown id.
Result<std::shared_ptr<Image>> stored_image(const ResourceTables& tables,
                                            const CommandInvocation& call) {
    auto rid = required_argument<HandleId>(call, "rid");
    if (!rid) return fail(rid.error());
    auto table = tables.find(call.webviewLabel);
    if (!table) return fail(invalid_resource_text(*rid));
    return table->get<Image>(*rid);
}

// All three arguments are read before anything is stored, so a missing or invalid one stores no
// image.
Result<HandleId> new_image(ResourceTables& tables, const CommandInvocation& call) {
    auto rgba = required_argument<Bytes>(call, "rgba");
    if (!rgba) return fail(rgba.error());
    auto width = required_argument<std::uint32_t>(call, "width");
    if (!width) return fail(width.error());
    auto height = required_argument<std::uint32_t>(call, "height");
    if (!height) return fail(height.error());
    auto image = std::make_shared<Image>(Image{std::move(rgba).value(), *width, *height});
    return tables.table_for(call.webviewLabel)->add(std::move(image));
}

// Turns a Result into one resolver call: the value through to_json on success, the error text on
// failure.
template <class T, class ToJson>
void answer(const CommandResolver& resolver, const Result<T>& result, ToJson to_json) {
    if (result) {
        resolver.resolve(to_json(*result));
    } else {
        resolver.reject(result.error());
    }
}

}  // namespace

bool ImagePlugin::handle(CommandInvocation& call) {
    const auto& command = call.command;
    const auto& resolver = call.resolver;
    if (command == "new") {
        answer(resolver, new_image(m_tables, call), [](HandleId id) { return Json(id); });
    } else if (command == "from_bytes" || command == "from_path") {
        // Nothing is read: this build carries no image decoders.
        resolver.reject(std::string(kImageDecodingUnsupported));
    } else if (command == "rgba") {
        answer(resolver, stored_image(m_tables, call),
               [](const std::shared_ptr<Image>& image) { return Json(image->rgba); });
    } else if (command == "size") {
        answer(resolver, stored_image(m_tables, call), [](const std::shared_ptr<Image>& image) {
            return Json{{"width", image->width}, {"height", image->height}};
        });
    } else {
        return false;
    }
    return true;
}

// Any command other than "close" returns false and is left unanswered; a close counts as handled
// whether it succeeds or not.
bool ResourcesPlugin::handle(CommandInvocation& call) {
    if (call.command != "close") return false;
    // The lambda gathers the early failures so that a single place answers the resolver.
    auto closed = [&]() -> Result<void> {
        auto rid = required_argument<HandleId>(call, "rid");
        if (!rid) return fail(rid.error());
        auto table = m_tables.find(call.webviewLabel);
        if (!table) return fail(invalid_resource_text(*rid));
        return table->close(*rid);
    }();
    if (closed) {
        // A successful close resolves with null.
        call.resolver.resolve(nullptr);
    } else {
        call.resolver.reject(closed.error());
    }
    return true;
}

}  // namespace velora

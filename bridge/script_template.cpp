/*
 * Fills placeholders of the form __TEMPLATE_name__ with the JSON text of the matching value, so
 * strings arrive quoted. With invoke_key abc, k = __TEMPLATE_invoke_key__; becomes k = "abc";.
 */
#include "bridge/script_template.h"

namespace velora {

std::string render_script(std::string_view script, const ScriptValues& values) {
    constexpr std::string_view kOpen = "__TEMPLATE_";
    std::string out;
    out.reserve(script.size());
    std::size_t pos = 0;
    while (pos < script.size()) {
        const auto start = script.find(kOpen, pos);
        if (start == std::string_view::npos) break;
        const auto name_start = start + kOpen.size();
        const auto end = script.find("__", name_start);
        if (end == std::string_view::npos) break;
        const auto name = script.substr(name_start, end - name_start);
        const Json* value = nullptr;
        for (const auto& [key, json] : values) {
            // There is no break, so with duplicate keys the last one wins.
            if (key == name) value = &json;
        }
        out.append(script.substr(pos, start - pos));
        if (value != nullptr) {
            out += to_json_text(*value);
        } else {
            // Unknown names are copied through unchanged. A placeholder with no closing "__" ends
            // the scan, and the rest is copied verbatim.
            out.append(script.substr(start, end + 2 - start));
        }
        pos = end + 2;
    }
    out.append(script.substr(pos));
    return out;
}

}  // namespace velora

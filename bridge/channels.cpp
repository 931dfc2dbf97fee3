/*
 * Lets the shell stream messages to a page callback and serves large ones back on request.
 * send_to_page_channel numbers each message with the channel's counter. It either embeds the
 * message in a runCallback script, or parks it in the process-wide ChannelDataStore and sends a
 * script that invokes the fetch command. ChannelPlugin answers that command by taking the item
 * named in the channel-id header, and close_page_channel ends the stream with the count of indexes
 * handed out.
 */
#include "bridge/channels.h"

#include <limits>

#include "app/access_policy.h"

namespace velora {

// The id is claimed atomically before the lock, so concurrent inserts get distinct ids;
// insert_or_assign means an id reused after the counter wraps replaces any body still stored under
// it.
std::uint32_t ChannelDataStore::insert(ReplyBody body) {
    const std::uint32_t id = m_next_id.fetch_add(1);
    std::lock_guard lock(m_mutex);
    m_items.insert_or_assign(id, std::move(body));
    return id;
}

// extract removes the entry, so a second take of the same id gives nullopt.
std::optional<ReplyBody> ChannelDataStore::take(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    auto node = m_items.extract(id);
    if (node.empty()) return std::nullopt;
    return std::move(node.mapped());
}

ChannelDataStore& channel_data_store() {
    static ChannelDataStore store;
    return store;
}

// Returns false only for commands other than fetch, and every fetch is answered here. A fetch is
// rejected when the header is absent, not visible text or not a 32-bit number, or when the item
// was already taken or never stored.
bool ChannelPlugin::handle(CommandInvocation& call) {
    if (call.command != "fetch") return false;
    const auto header = find_header(call.headers, kChannelIdHeader);
    const auto id =
        header && is_visible_text(*header) ? parse_numeric_string(*header) : std::nullopt;
    if (!id) {
        call.resolver.reject("missing channel id header");
        return true;
    }
    auto item = channel_data_store().take(*id);
    if (!item) {
        call.resolver.reject("data not found");
        return true;
    }
    call.resolver.reply(CommandReply::success(std::move(*item)));
    return true;
}

// The value stays below 2^32 before each step, so the 64-bit arithmetic cannot overflow; "+42"
// gives 42, while "4294967296", "+", "" or "-1" give nullopt.
std::optional<std::uint32_t> parse_numeric_string(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Empty text counts as visible.
bool is_visible_text(std::string_view text) {
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c != '\t' && (c < 32 || c > 126)) return false;
    }
    return true;
}

std::string bytes_json_array(std::span<const std::uint8_t> bytes) {
    std::string out;
    // At most three digits and a comma per byte plus the brackets; {1, 255} gives "[1,255]" and no
    // bytes give "[]".
    out.reserve(bytes.size() * 4 + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) out.push_back(',');
        out.append(std::to_string(bytes[i]));
    }
    out.push_back(']');
    return out;
}

std::string channel_fetch_script(CallbackId callback, std::uint32_t data_id,
                                 std::string_view deliver) {
    const std::string bridge(kBridgeObject);
    std::string script = bridge + ".invoke(" + to_json_text(kChannelFetchCommand) +
                         ", null, { headers: { " + to_json_text(kChannelIdHeader) + ": " +
                         to_json_text(std::to_string(data_id)) + " } })";
    script +=
        ".then(function (response) { " + bridge + ".runCallback(" + std::to_string(callback) + ", ";
    script.append(deliver);
    script += "); }).catch(function (error) { console.error(error); });";
    return script;
}

// The index is taken before the size tests, so every path consumes one. Plain text is first turned
// into JSON text so it can be embedded as a script value, which means a large plain-text body is
// stored as JSON text.
void send_to_page_channel(ShellChannel& channel, ReplyBody body, const ScriptRunner& run_script) {
    body = as_json_body(std::move(body));
    const std::uint32_t index = channel.take_index();
    const std::string prefix =
        std::string(kBridgeObject) + ".runCallback(" + std::to_string(channel.id()) + ", ";
    const std::string index_text = std::to_string(index);

    if (auto* json = std::get_if<JsonText>(&body);
        json && json->text.size() <= kMaxInlineJsonBytes) {
        run_script(prefix + "{ message: " + json->text + ", index: " + index_text + " })");
        return;
    }
    if (auto* bytes = std::get_if<Bytes>(&body); bytes && bytes->size() <= kMaxInlineRawBytes) {
        run_script(prefix + "{ message: new Uint8Array(" + bytes_json_array(*bytes) +
                   ").buffer, index: " + index_text + " })");
        return;
    }
    // Bodies over the inline limits wait in the store until the page's fetch takes them by
    // data_id.
    const std::uint32_t data_id = channel_data_store().insert(std::move(body));
    run_script(channel_fetch_script(channel.id(), data_id,
                                    "{ message: response, index: " + index_text + " }"));
}

// After three sends (indexes 0, 1, 2) the end marker carries index 3.
void close_page_channel(const ShellChannel& channel, const ScriptRunner& run_script) {
    run_script(std::string(kBridgeObject) + ".runCallback(" + std::to_string(channel.id()) +
               ", { end: true, index: " + std::to_string(channel.messages_sent()) + " })");
}

// "__CHANNEL__:17" gives 17; a missing prefix, an empty or non-decimal id, or a non-string value
// all fail with the value's JSON text in the message.
Result<CallbackId> decode_channel_argument(const Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (std::string_view(text).substr(0, kChannelPrefix.size()) == kChannelPrefix) {
            if (auto id =
                    parse_numeric_string(std::string_view(text).substr(kChannelPrefix.size()))) {
                return *id;
            }
        }
    }
    return fail("invalid channel value `" + to_json_text(value) + "`, expected a string in the `" +
                std::string(kChannelPrefix) + "ID` format");
}

Result<ChannelRef> ArgumentDecoder<ChannelRef>::decode(const Json& value) {
    auto id = decode_channel_argument(value);
    if (!id) return fail(id.error());
    return ChannelRef{*id};
}

}  // namespace velora

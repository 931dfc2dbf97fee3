// Streaming many results to one page callback: the shell's side of a page channel, the store of
// large bodies waiting for the page to fetch them, and the fetch command itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/result.h"
#include "bridge/arguments.h"
#include "bridge/command.h"
#include "bridge/plugin.h"

namespace velora {

// Runs one script in the page (the GTK side posts it to the window thread).
using ScriptRunner = std::function<void(std::string)>;

inline constexpr std::string_view kBridgeObject = "window.__VELORA_INTERNALS__";
inline constexpr std::string_view kChannelPluginName = "__velora_channel__";
inline constexpr std::string_view kChannelIdHeader = "Velora-Channel-Id";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

// Larger messages than these travel as the body of a fetch request instead of script source.
inline constexpr std::size_t kMaxInlineJsonBytes = 8191;
inline constexpr std::size_t kMaxInlineRawBytes = 1023;

// Bodies stored for the channel-data fetch command, each taken at most once.
class ChannelDataStore {
  public:
    std::uint32_t insert(ReplyBody body);
    std::optional<ReplyBody> take(std::uint32_t id);

  private:
    std::atomic<std::uint32_t> m_next_id{0};
    std::mutex m_mutex;
    std::map<std::uint32_t, ReplyBody> m_items;
};

// The one store of the process.
ChannelDataStore& channel_data_store();

// Serves "plugin:__velora_channel__|fetch": the item named by the channel-id header.
class ChannelPlugin final : public Plugin {
  public:
    std::string_view name() const override { return kChannelPluginName; }
    bool handle(CommandInvocation& call) override;
};

// The shell's view of a page `Channel` passed as a command argument.
class ShellChannel {
  public:
    ShellChannel(CallbackId id, std::string webview_label)
        : m_id(id), m_webview_label(std::move(webview_label)) {}

    CallbackId id() const { return m_id; }
    const std::string& webview_label() const { return m_webview_label; }
    std::uint32_t take_index() { return m_counter.fetch_add(1); }
    std::uint32_t messages_sent() const { return m_counter.load(); }

  private:
    CallbackId m_id;
    std::string m_webview_label;
    std::atomic<std::uint32_t> m_counter{0};
};

// Delivers one message; small ones inline, larger ones through the store and the fetch command.
// May run on any thread.
void send_to_page_channel(ShellChannel& channel, ReplyBody body, const ScriptRunner& run_script);
// Sends the end marker carrying the number of messages sent.
void close_page_channel(const ShellChannel& channel, const ScriptRunner& run_script);

// A channel argument: "__CHANNEL__:<decimal id>".
Result<CallbackId> decode_channel_argument(const Json& value);

struct ChannelRef {
    CallbackId id = 0;
};
template <>
struct ArgumentDecoder<ChannelRef> {
    static Result<ChannelRef> decode(const Json& value);
};

// Decimal digits with an optional leading "+", fitting 32 bits.
std::optional<std::uint32_t> parse_numeric_string(std::string_view text);
// Every byte a visible ASCII character or a tab.
bool is_visible_text(std::string_view text);

// "[1,2,3]"
std::string bytes_json_array(std::span<const std::uint8_t> bytes);
// A script that fetches stored item `data_id` and hands `deliver(response)`, a JavaScript
// expression over the variable `response`, to runCallback(callback).
std::string channel_fetch_script(CallbackId callback, std::uint32_t data_id,
                                 std::string_view deliver);

}  // namespace velora

// Events between the shell and its pages: the event-name rule, listener targets, the registry
// of page listeners and the scripts that record and deliver events in a page.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/result.h"
#include "bridge/arguments.h"
#include "bridge/command.h"

namespace velora {

// Letters and digits in the Unicode sense, plus "-", "/", ":" and "_". The empty name is valid.
bool is_valid_event_name(std::string_view utf8);

struct ListenerTarget {
    enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };

    Kind kind = Kind::Any;
    std::string label;  // unused for Any and App

    static ListenerTarget any() { return {Kind::Any, {}}; }
    static ListenerTarget app() { return {Kind::App, {}}; }
    static ListenerTarget any_label(std::string l) { return {Kind::AnyLabel, std::move(l)}; }
    static ListenerTarget window(std::string l) { return {Kind::Window, std::move(l)}; }
    static ListenerTarget webview(std::string l) { return {Kind::Webview, std::move(l)}; }
    static ListenerTarget webview_window(std::string l) {
        return {Kind::WebviewWindow, std::move(l)};
    }

    bool has_label() const { return kind != Kind::Any && kind != Kind::App; }
    bool operator==(const ListenerTarget&) const = default;
};

std::string_view kind_name(ListenerTarget::Kind kind);

// {"kind": ..., "label": ...}, the label left out for Any and App.
Json to_json(const ListenerTarget& target);

template <>
struct ArgumentDecoder<ListenerTarget> {
    static Result<ListenerTarget> decode(const Json& value);
};

// An event name that has passed the name rule.
struct EventName {
    std::string text;
};

template <>
struct ArgumentDecoder<EventName> {
    static Result<EventName> decode(const Json& value);
};

using EventId = std::uint32_t;

// Numbers every listener registration of the run. Ids are never reused.
class EventIdCounter {
  public:
    EventId next() { return m_next.fetch_add(1, std::memory_order_relaxed); }

  private:
    std::atomic<EventId> m_next{0};
};

// The counter of the whole process, starting at 0.
EventIdCounter& process_event_ids();
inline EventId next_event_id() {
    return process_event_ids().next();
}

// Hands a script to the page of a web view. Fails when the web view is gone. It is called with
// the registry's lock held, so it must only queue the script, never wait for the main thread.
using LabelledScriptRunner =
    std::function<Result<void>(const std::string& webview_label, std::string script)>;

// Script that records listener `id` for `name` in the page's listener store.
std::string listen_script(std::string_view name, const ListenerTarget& target, EventId id,
                          CallbackId handler_id);

// Script that hands an event to the page's dispatch function for the listeners `ids`.
// `payload_json` is JSON text; an empty text stands for null.
std::string delivery_script(std::string_view name, std::string_view payload_json,
                            const std::vector<EventId>& ids);

// Whether a listener on `listener` gets an emit_to_target aimed at `emit`.
bool target_accepts(const ListenerTarget& emit, const ListenerTarget& listener);

// The page listeners of every web view, under one lock.
class ListenerRegistry {
  public:
    explicit ListenerRegistry(EventIdCounter& ids = process_event_ids()) : m_ids(ids) {}

    // Records a listener of the page in `webview_label`. The record is kept only when the
    // recording script was handed to the page.
    Result<EventId> listen(const std::string& webview_label, const std::string& name,
                           const ListenerTarget& target, CallbackId handler_id,
                           const LabelledScriptRunner& run_script);

    // Removes listener `id` of `name` from every web view.
    void unlisten(const std::string& name, EventId id);

    Result<void> emit_to_pages(std::string_view name, std::string_view payload_json,
                               const LabelledScriptRunner& run_script);
    Result<void> emit_to_target(const ListenerTarget& target, std::string_view name,
                                std::string_view payload_json,
                                const LabelledScriptRunner& run_script);
    Result<void> emit_to_window(std::string_view window_label, std::string_view name,
                                std::string_view payload_json,
                                const LabelledScriptRunner& run_script);
    Result<void> emit_to_webview(std::string_view webview_label, std::string_view name,
                                 std::string_view payload_json,
                                 const LabelledScriptRunner& run_script);

    // Whether a page listens for `name` on the window `window_label` itself (a Window or
    // WebviewWindow target); such a listener keeps the window open on a close request.
    bool has_page_listener(std::string_view name, std::string_view window_label) const;

    // Drops the records of a web view that no longer exists: its page can no longer answer a
    // close request, and deliveries to it could only fail.
    void forget_webview(const std::string& webview_label);

    // The ids recorded for `name` under `webview_label`, in registration order.
    std::vector<EventId> listener_ids(const std::string& webview_label,
                                      const std::string& name) const;

  private:
    struct Record {
        ListenerTarget target;
        EventId id;
    };
    using Filter = std::function<bool(const ListenerTarget&)>;

    Result<void> deliver(std::string_view name, std::string_view payload_json, const Filter& filter,
                         const LabelledScriptRunner& run_script);

    EventIdCounter& m_ids;
    mutable std::mutex m_mutex;
    // web view label -> event name -> records in registration order
    std::map<std::string, std::map<std::string, std::vector<Record>, std::less<>>, std::less<>>
        m_listeners;
};

// The shell's own events: kEventPrefix followed by one of the suffixes below.
inline constexpr std::string_view kEventPrefix = "velora://";

namespace shell_event {
inline constexpr std::string_view kResize = "resize";
inline constexpr std::string_view kMove = "move";
inline constexpr std::string_view kCloseRequested = "close-requested";
inline constexpr std::string_view kDestroyed = "destroyed";
inline constexpr std::string_view kFocus = "focus";
inline constexpr std::string_view kBlur = "blur";
inline constexpr std::string_view kScaleChange = "scale-change";
inline constexpr std::string_view kThemeChanged = "theme-changed";
inline constexpr std::string_view kDragEnter = "drag-enter";
inline constexpr std::string_view kDragOver = "drag-over";
inline constexpr std::string_view kDragDrop = "drag-drop";
inline constexpr std::string_view kDragLeave = "drag-leave";
inline constexpr std::string_view kWindowCreated = "window-created";
inline constexpr std::string_view kWebviewCreated = "webview-created";
}  // namespace shell_event

// kEventPrefix + suffix, e.g. "velora://resize".
std::string shell_event_name(std::string_view suffix);

// Payloads of the shell's events. Sizes and positions are physical pixels; drag positions keep
// their fractions.
struct DragPosition {
    double x = 0;
    double y = 0;
    bool operator==(const DragPosition&) const = default;
};

Json resize_payload(std::uint32_t width, std::uint32_t height);
Json move_payload(std::int32_t x, std::int32_t y);
Json scale_change_payload(double scale_factor, std::uint32_t width, std::uint32_t height);
Json drag_paths_payload(const std::vector<std::string>& paths, DragPosition position);
Json drag_over_payload(DragPosition position);
Json created_payload(std::string_view label);

}  // namespace velora

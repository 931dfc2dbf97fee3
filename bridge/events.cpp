/*
 * Checks event names, decodes listener targets and keeps the per-web-view table of page listeners
 * that routes events into pages. listen hands a recording script to the listening page and files a
 * record under its web view label. Each emit method checks the name and then calls deliver.
 * deliver walks every web view with records for that name, keeps the ids whose targets pass a
 * filter and hands that page one delivery script. All table access goes through one mutex that is
 * held while scripts are handed over, so recording and delivery hand-overs never interleave. Ids
 * come from a shared atomic counter.
 */
#include "bridge/events.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "bridge/utf8.h"

namespace velora {
namespace {

// Non-ASCII code points taken as letters or digits. There is no Unicode database in the core,
// so this is an approximation of the Alphabetic property and the numeric categories: whole
// letter and digit blocks are accepted (Latin-1 and Latin extended letters, IPA, Greek,
// Cyrillic, Armenian, Hebrew, Arabic with its Arabic-Indic digits, the Indic scripts, Thai,
// Lao, Georgian, Hangul, Ethiopic, kana, CJK ideographs, full-width letters and digits,
// superscript and circled digits and letters, the historic scripts of the supplementary
// planes), and everything else is refused: spaces (U+00A0, U+3000 included), punctuation,
// symbols, arrows, box drawing, emoji and controls. Combining marks are refused except inside
// the Brahmic blocks, where the vowel signs count as letters. Names written in the letters and
// digits of living scripts are judged right; rare marks and symbols inside letter blocks may not.
struct CodePointRange {
    // Both bounds are inclusive; a single code point has first equal to last.
    char32_t first;
    char32_t last;
};

// Searched by is_letter_or_digit with a binary search, so a new range must go in its ascending
// place.
constexpr CodePointRange kLetterOrDigitRanges[] = {
    {0x00AA, 0x00AA},
    {0x00B2, 0x00B3},
    {0x00B5, 0x00B5},
    {0x00B9, 0x00BA},
    {0x00BC, 0x00BE},
    {0x00C0, 0x00D6},
    {0x00D8, 0x00F6},
    {0x00F8, 0x02C1},
    {0x02C6, 0x02D1},
    {0x02E0, 0x02E4},
    {0x02EC, 0x02EC},
    {0x02EE, 0x02EE},
    {0x0345, 0x0345},
    {0x0370, 0x0374},
    {0x0376, 0x037D},
    {0x037F, 0x037F},
    {0x0386, 0x0386},
    {0x0388, 0x03F5},
    {0x03F7, 0x0481},
    {0x048A, 0x052F},
    {0x0531, 0x0556},
    {0x0559, 0x0559},
    {0x0560, 0x0588},
    {0x05B0, 0x05BD},
    {0x05D0, 0x05EA},
    {0x05EF, 0x05F2},
    {0x0610, 0x061A},
    {0x0620, 0x0669},
    {0x066E, 0x06D3},
    {0x06D5, 0x06DC},
    {0x06E1, 0x06E8},
    {0x06ED, 0x06FC},
    {0x06FF, 0x06FF},
    {0x0710, 0x074A},
    {0x074D, 0x07B1},
    {0x07C0, 0x07EA},
    {0x0800, 0x082C},
    {0x0840, 0x0858},
    {0x0860, 0x086A},
    {0x08A0, 0x08DF},
    {0x08E3, 0x0963},
    {0x0966, 0x096F},
    {0x0971, 0x0DF3},
    {0x0E01, 0x0E3A},
    {0x0E40, 0x0E4E},
    {0x0E50, 0x0E59},
    {0x0E81, 0x0EDF},
    {0x0F00, 0x0F00},
    {0x0F20, 0x0F33},
    {0x0F40, 0x0F84},
    {0x0F88, 0x0FBC},
    {0x1000, 0x1049},
    {0x1050, 0x109D},
    {0x10A0, 0x10FA},
    {0x10FC, 0x1248},
    {0x124A, 0x135A},
    {0x1369, 0x137C},
    {0x1380, 0x138F},
    {0x13A0, 0x13FD},
    {0x1401, 0x166C},
    {0x166F, 0x167F},
    {0x1681, 0x169A},
    {0x16A0, 0x16EA},
    {0x16EE, 0x16F8},
    {0x1700, 0x17B3},
    {0x17B6, 0x17C8},
    {0x17D7, 0x17D7},
    {0x17DC, 0x17DC},
    {0x17E0, 0x17E9},
    {0x17F0, 0x17F9},
    {0x1810, 0x1819},
    {0x1820, 0x18AA},
    {0x18B0, 0x18F5},
    {0x1900, 0x193B},
    {0x1946, 0x19DA},
    {0x1A00, 0x1A1B},
    {0x1A20, 0x1A99},
    {0x1B00, 0x1B59},
    {0x1B80, 0x1BF3},
    {0x1C00, 0x1C59},
    {0x1C5A, 0x1C7D},
    {0x1C80, 0x1CBF},
    {0x1D00, 0x1DBF},
    {0x1E00, 0x1FBC},
    {0x1FBE, 0x1FBE},
    {0x1FC2, 0x1FCC},
    {0x1FD0, 0x1FDB},
    {0x1FE0, 0x1FEC},
    {0x1FF2, 0x1FFC},
    {0x2070, 0x2071},
    {0x2074, 0x2079},
    {0x207F, 0x2089},
    {0x2090, 0x209C},
    {0x2102, 0x2102},
    {0x2107, 0x2107},
    {0x210A, 0x2113},
    {0x2115, 0x2115},
    {0x2119, 0x211D},
    {0x2124, 0x2124},
    {0x2126, 0x2126},
    {0x2128, 0x2128},
    {0x212A, 0x212D},
    {0x212F, 0x2139},
    {0x213C, 0x213F},
    {0x2145, 0x2149},
    {0x214E, 0x214E},
    {0x2150, 0x2189},
    {0x2460, 0x249B},
    {0x24B6, 0x24FF},
    {0x2776, 0x2793},
    {0x2C00, 0x2CE4},
    {0x2CEB, 0x2CEE},
    {0x2D00, 0x2D2D},
    {0x2D30, 0x2D6F},
    {0x2D80, 0x2DDE},
    {0x2DE0, 0x2DFF},
    {0x3005, 0x3007},
    {0x3021, 0x3029},
    {0x3031, 0x3035},
    {0x3038, 0x303C},
    {0x3041, 0x3096},
    {0x309D, 0x309F},

    {0x30A1, 0x30FA},
    {0x30FC, 0x30FF},
    {0x3105, 0x312F},
    {0x3131, 0x318E},
    {0x3192, 0x3195},
    {0x31A0, 0x31BF},
    {0x31F0, 0x31FF},
    {0x3220, 0x3229},
    {0x3248, 0x324F},
    {0x3251, 0x325F},
    {0x3280, 0x3289},
    {0x32B1, 0x32BF},
    {0x3400, 0x4DBF},
    {0x4E00, 0xA48C},
    {0xA4D0, 0xA4FD},
    {0xA500, 0xA60C},
    {0xA610, 0xA62B},
    {0xA640, 0xA66E},
    {0xA67F, 0xA6EF},
    {0xA717, 0xA71F},
    {0xA722, 0xA788},
    {0xA78B, 0xA827},
    {0xA840, 0xA873},
    {0xA880, 0xABFF},
    {0xAC00, 0xD7FB},
    {0xF900, 0xFB28},
    {0xFB2A, 0xFD3D},
    {0xFD50, 0xFDFB},
    {0xFE70, 0xFEFC},
    {0xFF10, 0xFF19},

    {0xFF21, 0xFF3A},
    {0xFF41, 0xFF5A},
    {0xFF66, 0xFFDC},
    {0x10000, 0x1BFFF},  // historic
                         // scripts, Tangut,
                         // kana supplements
    {0x1D400, 0x1D7FF},  // mathematical letters and digits
    {0x1E000, 0x1EFFF},  // more scripts and Arabic mathematical letters
    {0x1F100, 0x1F10C},  // digits with full stop or comma; emoji start above
    {0x1F130, 0x1F189},  // squared and circled capital letters
    {0x20000, 0x3134F},  // CJK ideograph extensions
};

// With this comparator, is_sorted rejects any range that lies wholly below the one before it, so
// ranges listed out of order fail at compile time.
static_assert(std::is_sorted(std::begin(kLetterOrDigitRanges), std::end(kLetterOrDigitRanges),
                             [](const auto& a, const auto& b) { return a.last < b.first; }));

// ASCII is checked directly: below 0x80 only '0'-'9', 'A'-'Z' and 'a'-'z' pass, and ASCII space,
// punctuation and controls fail.
bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    // upper_bound finds the first range that starts above c, so only the range before it can hold
    // c. Example: c = 0x00B5 lands on {0x00B9, 0x00BA}; the range before is {0x00B5, 0x00B5} and c
    // <= 0x00B5, so the result is true. For c = 0x00B4 the range before is {0x00B2, 0x00B3}, so
    // the result is false.
    auto after = std::upper_bound(
        std::begin(kLetterOrDigitRanges), std::end(kLetterOrDigitRanges), c,
        [](char32_t value, const CodePointRange& range) { return value < range.first; });
    // When upper_bound returns the first range, c lies below every range and is refused.
    return after != std::begin(kLetterOrDigitRanges) && c <= std::prev(after)->last;
}

// Message for a page argument that breaks the name rule; check_shell_event_name words its own
// message and appends the name.
constexpr std::string_view kEventNameArgumentError =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

Result<void> check_shell_event_name(std::string_view name) {
    if (is_valid_event_name(name)) return {};
    return fail("only alphanumeric, '-', '/', ':', '_' permitted for event names: " +
                std::string(name));
}

// Every kind, searched by name when a target is decoded; a new Kind must be added here and in
// kind_name to become decodable.
const std::array<ListenerTarget::Kind, 6> kAllKinds = {
    ListenerTarget::Kind::Any,     ListenerTarget::Kind::AnyLabel,
    ListenerTarget::Kind::App,     ListenerTarget::Kind::Window,
    ListenerTarget::Kind::Webview, ListenerTarget::Kind::WebviewWindow,
};

}  // namespace

// Example: "a-b:c" passes, "a b" fails on the space, and "" passes because the loop never runs.
bool is_valid_event_name(std::string_view utf8) {
    std::size_t position = 0;
    // position is advanced only inside decode_utf8_at, so the loop relies on it to step past each
    // code point.
    while (position < utf8.size()) {
        // Ill-formed UTF-8 decodes to U+FFFD, which is no letter.
        const char32_t c = decode_utf8_at(utf8, position);
        // The four separators are checked before the letter test, which would refuse them.
        if (c == '-' || c == '/' || c == ':' || c == '_') continue;
        if (!is_letter_or_digit(c)) return false;
    }
    return true;
}

std::string_view kind_name(ListenerTarget::Kind kind) {
    switch (kind) {
        case ListenerTarget::Kind::Any:
            return "Any";
        case ListenerTarget::Kind::AnyLabel:
            return "AnyLabel";
        case ListenerTarget::Kind::App:
            return "App";
        case ListenerTarget::Kind::Window:
            return "Window";
        case ListenerTarget::Kind::Webview:
            return "Webview";
        case ListenerTarget::Kind::WebviewWindow:
            return "WebviewWindow";
    }
    // Reached only for a value outside the enumerators; falls back to the name of Any.
    return "Any";
}

Json to_json(const ListenerTarget& target) {
    Json json = {{"kind", kind_name(target.kind)}};
    // A labelled kind writes its label even when the label is empty.
    if (target.has_label()) json["label"] = target.label;
    return json;
}

// Checks run in this order: an object, a string "kind", a known kind name, then, for labelled
// kinds, a "label" decoded as a string. A "label" sent with Any or App is ignored.
Result<ListenerTarget> ArgumentDecoder<ListenerTarget>::decode(const Json& value) {
    if (!value.is_object()) {
        return fail("invalid type: " + describe_json_value(value) +
                    ", expected internally tagged enum ListenerTarget");
    }
    auto kind_member = value.find("kind");
    if (kind_member == value.end()) return fail("missing field `kind`");
    if (!kind_member->is_string()) {
        return fail("invalid type: " + describe_json_value(*kind_member) +
                    ", expected variant identifier");
    }
    const auto kind_text = kind_member->get<std::string>();
    auto kind = std::find_if(kAllKinds.begin(), kAllKinds.end(),
                             [&](auto k) { return kind_name(k) == kind_text; });
    // Matching is exact and case-sensitive, so "window" is refused.
    if (kind == kAllKinds.end()) {
        return fail("unknown variant `" + kind_text +
                    "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, "
                    "`WebviewWindow`");
    }
    ListenerTarget target{*kind, {}};
    if (!target.has_label()) return target;
    auto label = value.find("label");
    if (label == value.end()) return fail("missing field `label`");
    auto text = ArgumentDecoder<std::string>::decode(*label);
    if (!text) return fail(text.error());
    target.label = std::move(text).value();
    return target;
}

// The value must decode as a string before the name rule is applied, so a number gets the string
// decoder's error rather than the name message.
Result<EventName> ArgumentDecoder<EventName>::decode(const Json& value) {
    auto text = ArgumentDecoder<std::string>::decode(value);
    if (!text) return fail(text.error());
    if (!is_valid_event_name(*text)) return fail(std::string(kEventNameArgumentError));
    return EventName{std::move(text).value()};
}

// A function-local static is constructed once, on first use, even with concurrent callers; every
// registry built with the default argument shares it.
EventIdCounter& process_event_ids() {
    static EventIdCounter counter;
    return counter;
}

std::string listen_script(std::string_view name, const ListenerTarget& target, EventId id,
                          CallbackId handler_id) {
    // The store and its per-name objects have no prototype, so names such as "__proto__" or
    // "constructor" are plain members.
    const std::string store = R"(window["__internal_unstable_listeners_object_id__"])";
    // JSON string literals are also valid JavaScript string literals, so quotes or backslashes in
    // the name cannot break out of the script.
    const std::string name_literal = to_json_text(std::string(name));
    // The id is written as a JSON string, the form a property key takes anyway; id 7 becomes the
    // key "7".
    const std::string id_literal = to_json_text(std::to_string(id));
    std::string script = "(function () {\n";
    script += "  if (" + store + " == null) {\n";
    // defineProperty without writable or configurable leaves the store fixed once created, so page
    // code cannot replace it.
    script += R"(    Object.defineProperty(window, "__internal_unstable_listeners_object_id__", )"
              "{ value: Object.create(null) });\n";
    script += "  }\n";
    script += "  const store = " + store + ";\n";
    script += "  if (store[" + name_literal + "] == null) {\n";
    script +=
        "    Object.defineProperty(store, " + name_literal + ", { value: Object.create(null) });\n";
    script += "  }\n";
    // Only the listener entry is configurable, so it alone can later be deleted from the per-name
    // object. Example: name "ready" with id 7 gives store["ready"]["7"] = { target, handlerId }.
    script += "  Object.defineProperty(store[" + name_literal + "], " + id_literal + ", {\n";
    script += "    value: { target: " + to_json_text(to_json(target)) +
              ", handlerId: " + std::to_string(handler_id) + " },\n";
    script += "    configurable: true,\n";
    script += "  });\n";
    script += "})();";
    return script;
}

std::string delivery_script(std::string_view name, std::string_view payload_json,
                            const std::vector<EventId>& ids) {
    // payload_json is inserted as raw script text and so must already be JSON; the empty text is
    // the one exception and becomes null.
    const std::string payload = payload_json.empty() ? "null" : std::string(payload_json);
    std::string script = "(function () {\n";
    script += R"(  const dispatch = window["__internal_unstable_listeners_function_id__"];)";
    // If the page has not set up its dispatch function, the script does nothing.
    script += "\n  if (dispatch) {\n";
    script += "    dispatch({ event: " + to_json_text(std::string(name)) + ", payload: " + payload +
              " }, " + to_json_text(Json(ids)) + ");\n";
    script += "  }\n";
    script += "})();";
    return script;
}

// Example traces: emit Window "main" against listener WebviewWindow "main" has equal labels and no
// AnyLabel, but the kinds differ, so the result is false. Emit AnyLabel "main" against Webview
// "main" is true. Emit App against Window is false at the App check.
bool target_accepts(const ListenerTarget& emit, const ListenerTarget& listener) {
    using Kind = ListenerTarget::Kind;
    // An Any on either side matches everything, before any label is compared.
    if (listener.kind == Kind::Any || emit.kind == Kind::Any) return true;
    if (emit.kind == Kind::App) return listener.kind == Kind::App;
    // Past the App checks both sides are labelled kinds, so comparing their labels is meaningful.
    if (listener.kind == Kind::App || listener.label != emit.label) return false;
    // Same label from here on.
    return emit.kind == Kind::AnyLabel || listener.kind == Kind::AnyLabel ||
           listener.kind == emit.kind;
}

Result<EventId> ListenerRegistry::listen(const std::string& webview_label, const std::string& name,
                                         const ListenerTarget& target, CallbackId handler_id,
                                         const LabelledScriptRunner& run_script) {
    // The id is drawn before the lock and is spent even when the hand-over fails, so recorded ids
    // can have gaps.
    const EventId id = m_ids.next();
    std::lock_guard lock(m_mutex);
    // Handing over under the lock keeps this recording script ahead of any delivery that
    // could name the new id.
    auto handed = run_script(webview_label, listen_script(name, target, id, handler_id));
    if (!handed) return fail(handed.error());
    // Creates the web view and name entries on first use.
    m_listeners[webview_label][name].push_back(Record{target, id});
    return id;
}

// Searches every web view because the command carries no label; an unknown id changes nothing.
void ListenerRegistry::unlisten(const std::string& name, EventId id) {
    std::lock_guard lock(m_mutex);
    for (auto& [label, names] : m_listeners) {
        auto found = names.find(name);
        if (found == names.end()) continue;
        std::erase_if(found->second, [id](const Record& record) { return record.id == id; });
        // Empty name lists are dropped so deliveries skip names nobody listens to; the web view's
        // own entry stays even when it is emptied.
        if (found->second.empty()) names.erase(found);
    }
}

// A null filter accepts every record. Web views are visited in label order, and the first failed
// hand-over returns its error, so web views after it get nothing.
Result<void> ListenerRegistry::deliver(std::string_view name, std::string_view payload_json,
                                       const Filter& filter,
                                       const LabelledScriptRunner& run_script) {
    std::lock_guard lock(m_mutex);
    for (const auto& [label, names] : m_listeners) {
        auto found = names.find(name);
        if (found == names.end()) continue;
        std::vector<EventId> ids;
        for (const auto& record : found->second) {
            // Any listeners bypass the filter, so they also receive targeted emits.
            if (!filter || record.target.kind == ListenerTarget::Kind::Any ||
                filter(record.target)) {
                ids.push_back(record.id);
            }
        }
        // A web view with records for the name gets a script even when no record passed the
        // filter, in which case the id list is empty.
        auto handed = run_script(label, delivery_script(name, payload_json, ids));
        if (!handed) return handed;
    }
    return {};
}

Result<void> ListenerRegistry::emit_to_pages(std::string_view name, std::string_view payload_json,
                                             const LabelledScriptRunner& run_script) {
    if (auto checked = check_shell_event_name(name); !checked) return checked;
    return deliver(name, payload_json, nullptr, run_script);
}

Result<void> ListenerRegistry::emit_to_target(const ListenerTarget& target, std::string_view name,
                                              std::string_view payload_json,
                                              const LabelledScriptRunner& run_script) {
    if (auto checked = check_shell_event_name(name); !checked) return checked;
    // An Any target skips the filter, giving the same result target_accepts would give.
    if (target.kind == ListenerTarget::Kind::Any) {
        return deliver(name, payload_json, nullptr, run_script);
    }
    return deliver(
        name, payload_json,
        [&target](const ListenerTarget& listener) { return target_accepts(target, listener); },
        run_script);
}

Result<void> ListenerRegistry::emit_to_window(std::string_view window_label, std::string_view name,
                                              std::string_view payload_json,
                                              const LabelledScriptRunner& run_script) {
    if (auto checked = check_shell_event_name(name); !checked) return checked;
    return deliver(
        name, payload_json,
        [window_label](const ListenerTarget& listener) {
            // Only Window and WebviewWindow listeners with exactly this label pass, besides the
            // Any listeners that deliver lets through.
            return (listener.kind == ListenerTarget::Kind::Window ||
                    listener.kind == ListenerTarget::Kind::WebviewWindow) &&
                   listener.label == window_label;
        },
        run_script);
}

Result<void> ListenerRegistry::emit_to_webview(std::string_view webview_label,
                                               std::string_view name, std::string_view payload_json,
                                               const LabelledScriptRunner& run_script) {
    if (auto checked = check_shell_event_name(name); !checked) return checked;
    return deliver(
        name, payload_json,
        [webview_label](const ListenerTarget& listener) {
            // Only Webview and WebviewWindow listeners with exactly this label pass, besides the
            // Any listeners.
            return (listener.kind == ListenerTarget::Kind::Webview ||
                    listener.kind == ListenerTarget::Kind::WebviewWindow) &&
                   listener.label == webview_label;
        },
        run_script);
}

// Looks through the records of every web view, since a page in one web view may listen on another
// web view's window.
bool ListenerRegistry::has_page_listener(std::string_view name,
                                         std::string_view window_label) const {
    std::lock_guard lock(m_mutex);
    for (const auto& [label, names] : m_listeners) {
        auto found = names.find(name);
        if (found == names.end()) continue;
        for (const auto& record : found->second) {
            const auto kind = record.target.kind;
            if ((kind == ListenerTarget::Kind::Window ||
                 kind == ListenerTarget::Kind::WebviewWindow) &&
                record.target.label == window_label) {
                return true;
            }
        }
    }
    return false;
}

// Erasing the label entry drops every name and record of that web view at once.
void ListenerRegistry::forget_webview(const std::string& webview_label) {
    std::lock_guard lock(m_mutex);
    m_listeners.erase(webview_label);
}

// Returns a copy taken under the lock; an unknown label or name gives an empty list.
std::vector<EventId> ListenerRegistry::listener_ids(const std::string& webview_label,
                                                    const std::string& name) const {
    std::lock_guard lock(m_mutex);
    std::vector<EventId> ids;
    auto view = m_listeners.find(webview_label);
    if (view == m_listeners.end()) return ids;
    auto found = view->second.find(name);
    if (found == view->second.end()) return ids;
    for (const auto& record : found->second) ids.push_back(record.id);
    return ids;
}

std::string shell_event_name(std::string_view suffix) {
    std::string name(kEventPrefix);
    name.append(suffix);
    return name;
}

Json resize_payload(std::uint32_t width, std::uint32_t height) {
    return {{"width", width}, {"height", height}};
}

Json move_payload(std::int32_t x, std::int32_t y) {
    return {{"x", x}, {"y", y}};
}

// The size is nested, e.g. {"scaleFactor": 2, "size": {"width": 800, "height": 600}}.
Json scale_change_payload(double scale_factor, std::uint32_t width, std::uint32_t height) {
    return {{"scaleFactor", scale_factor}, {"size", resize_payload(width, height)}};
}

// Paths keep their order in a JSON array, and the position is a nested object with "x" and "y".
Json drag_paths_payload(const std::vector<std::string>& paths, DragPosition position) {
    return {{"paths", paths}, {"position", {{"x", position.x}, {"y", position.y}}}};
}

Json drag_over_payload(DragPosition position) {
    return {{"position", {{"x", position.x}, {"y", position.y}}}};
}

Json created_payload(std::string_view label) {
    return {{"label", label}};
}

}  // namespace velora

/*
 * Converts dropped URI lists into paths and runs one drag through its phases. DragState moves to
 * Hovering on enter and to Leaving on leave. It then reaches Dropped either by a drop or by the
 * idle check after a leave, returning the DragEvent the caller should raise. DragEvent maps its
 * kind to an event suffix and payload.
 */
#include "bridge/drag_drop.h"

#include "app/url.h"

namespace velora {

std::vector<std::string> uri_list_to_paths(std::string_view text) {
    std::vector<std::string> paths;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("file://")) line.remove_prefix(7);
        // Decoded bytes that are not UTF-8 become U+FFFD.
        paths.push_back(percent_decode(line));
    }
    return paths;
}

std::string_view DragEvent::suffix() const {
    switch (kind) {
        case Kind::Enter:
            return shell_event::kDragEnter;
        case Kind::Over:
            return shell_event::kDragOver;
        case Kind::Drop:
            return shell_event::kDragDrop;
        case Kind::Leave:
            return shell_event::kDragLeave;
    }
    // Reached only for a value outside the enumerators.
    return shell_event::kDragLeave;
}

Json DragEvent::payload() const {
    switch (kind) {
        case Kind::Enter:
        case Kind::Drop:
            return drag_paths_payload(paths, position);
        case Kind::Over:
            return drag_over_payload(position);
        case Kind::Leave:
            break;
    }
    // Leave carries a null payload.
    return nullptr;
}

// enter restarts from any phase, keeping a copy of the paths for a later drop.
DragEvent DragState::enter(std::vector<std::string> paths, DragPosition position) {
    m_phase = Phase::Hovering;
    m_paths = paths;
    m_position = position;
    return DragEvent{DragEvent::Kind::Enter, std::move(paths), position};
}

std::optional<DragEvent> DragState::motion(DragPosition position) {
    // Without stored paths no Over event is sent.
    if (m_phase != Phase::Hovering || !m_paths) return std::nullopt;
    m_position = position;
    return DragEvent{DragEvent::Kind::Over, {}, position};
}

bool DragState::leave() {
    // Only a hovering drag can leave, so a repeated leave schedules no second check.
    if (m_phase != Phase::Hovering) return false;
    m_phase = Phase::Leaving;
    return true;
}

std::optional<DragEvent> DragState::idle_leave_check() {
    if (m_phase != Phase::Leaving) return std::nullopt;
    // The drag is over: a second check, or a late drop, finds nothing to report.
    m_phase = Phase::Dropped;
    m_paths.reset();
    return DragEvent{DragEvent::Kind::Leave, {}, m_position};
}

std::optional<DragEvent> DragState::drop(DragPosition position) {
    // GTK reports a leave just before the drop, so a drop comes in the leaving phase.
    if (m_phase != Phase::Leaving || !m_paths) return std::nullopt;
    m_phase = Phase::Dropped;
    m_position = position;
    auto paths = std::move(*m_paths);
    m_paths.reset();
    return DragEvent{DragEvent::Kind::Drop, std::move(paths), position};
}

}  // namespace velora

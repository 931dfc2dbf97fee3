// Files dragged onto a web view: turning the dropped URI list into paths, and the phases of one
// drag, so that the GTK side only forwards its drag signals and raises what comes back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command.h"
#include "bridge/events.h"

namespace velora {

// The paths of a text/uri-list, in order: comment lines ("#...") and empty lines are skipped,
// a leading "file://" is removed and the rest percent-decoded; invalid UTF-8 becomes U+FFFD.
std::vector<std::string> uri_list_to_paths(std::string_view text);

struct DragEvent {
    enum class Kind { Enter, Over, Drop, Leave };

    Kind kind;
    std::vector<std::string> paths;  // Enter and Drop
    DragPosition position;           // all but Leave

    std::string_view suffix() const;  // shell_event::kDragEnter, ...
    Json payload() const;
};

// One per web view, used on the main thread only.
class DragState {
  public:
    enum class Phase { Hovering, Leaving, Dropped };

    // URI-list data arrived while dragging over the web view.
    DragEvent enter(std::vector<std::string> paths, DragPosition position);

    // The pointer moved; an Over event while a file drag hovers.
    std::optional<DragEvent> motion(DragPosition position);

    // The drag left the web view. true: schedule idle_leave_check() on the idle queue.
    bool leave();

    // The scheduled check: a Leave event when no drop came after the leave.
    std::optional<DragEvent> idle_leave_check();

    // A drop. A Drop event means the drop is handled here (finish it as successful and keep it
    // from the page); nothing means it is left to the engine.
    std::optional<DragEvent> drop(DragPosition position);

    Phase phase() const { return m_phase; }

  private:
    // Dropped doubles as "no drag in progress".
    Phase m_phase = Phase::Dropped;
    std::optional<std::vector<std::string>> m_paths;
    DragPosition m_position;
};

}  // namespace velora

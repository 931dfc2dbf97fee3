// A tiny X11 client for the end-to-end tests: does what a window manager or another
// application would do to our window.
//   x11_probe close <window-id>       send WM_DELETE_WINDOW, as a window manager's close does
//   x11_probe min-size <window-id>    print the program's minimum size hint as "W H"
//   x11_probe primary 0               print the PRIMARY selection as UTF-8 (empty when none)
//   x11_probe focus-window            open a window of its own, ask the window manager to
//                                     focus it, print its id and stay until killed
//   x11_probe drag <window-id> drop|leave <types> <data> <x>,<y>...
//                                     drag data from this client onto the window with the XDND
//                                     protocol, as a file manager or an editor would: <types> is
//                                     a comma-separated list of targets that all give <data>;
//                                     each point (window coordinates) is one pointer motion over
//                                     the window; then drop there, or leave the window. A drop
//                                     prints "accepted" or "refused" as the target finished it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// A target that never answers must fail the probe, not hang the test.
constexpr auto kAnswerDeadline = std::chrono::seconds(20);

// Interns by name with only_if_exists False, so the server creates an atom that does not exist
// yet, and lookups here do not give None for a new name.
Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// Sends the ClientMessage a window manager sends on close: type WM_PROTOCOLS, first datum
// WM_DELETE_WINDOW, second the timestamp. It returns 0 because a send reports no outcome.
int send_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // XSync waits until the server has handled the send, so the event is out before the display is
    // closed.
    XSync(display, False);
    return 0;
}

// Prints the minimum size from WM_NORMAL_HINTS, e.g. "640 480". It fails with 1 when the window
// has no such property or its flags lack PMinSize, because the width and height fields are then
// not set.
int print_min_size(Display* display, Window window) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize)) {
        std::fprintf(stderr, "no minimum size hint\n");
        return 1;
    }
    std::printf("%d %d\n", hints.min_width, hints.min_height);
    return 0;
}

// Creates a 200x150 white top-level window, maps it, and asks for focus through
// _NET_ACTIVE_WINDOW. It never returns, so the test must kill the process.
int hold_focus(Display* display) {
    const Window root = DefaultRootWindow(display);
    const Window window = XCreateSimpleWindow(display, root, 0, 0, 200, 150, 0, 0, 0xffffff);
    XStoreName(display, window, "x11_probe focus");
    // StructureNotifyMask is what makes the awaited MapNotify arrive.
    XSelectInput(display, window, StructureNotifyMask | FocusChangeMask);
    XMapWindow(display, window);
    XEvent event{};
    // The focus request is sent only once the window is mapped; events before MapNotify are
    // discarded.
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    // Ask as a pager would (source indication 2), so that the window manager does not refuse.
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window;
    activate.xclient.message_type = atom(display, "_NET_ACTIVE_WINDOW");
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;
    activate.xclient.data.l[1] = CurrentTime;
    // Sent to the root with the substructure masks so that a window manager selecting them on the
    // root receives it.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &activate);
    XFlush(display);
    // Prints the id in hex, e.g. "0x1a00001", and flushes at once. The process keeps running, so a
    // test reading the pipe would otherwise wait on buffered output.
    std::printf("0x%lx\n", window);
    std::fflush(stdout);
    // Reading events forever keeps the connection, and with it the window, alive.
    for (;;) XNextEvent(display, &event);
}

// The source side of one XDND drag.
class DragSource {
  public:
    // Creates an unmapped 1x1 source window, takes XdndSelection with a server timestamp, and
    // publishes the full type list when there are more than three types. It must exist before
    // enter, move, leave or drop is called.
    DragSource(Display* display, Window target, std::vector<Atom> types, std::string data)
        : m_display(display), m_target(target), m_types(std::move(types)), m_data(std::move(data)) {
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        // server_time depends on this mask to see the PropertyNotify of its own change.
        XSelectInput(display, m_window, PropertyChangeMask);
        m_selection = atom(display, "XdndSelection");
        // This one timestamp is reused in XdndPosition and XdndDrop, tying them to this ownership.
        m_time = server_time();
        XSetSelectionOwner(display, m_selection, m_window, m_time);
        // XdndEnter carries at most three types inline. With more, the target reads the whole list
        // from XdndTypeList on the source window.
        if (m_types.size() > 3) {
            XChangeProperty(display, m_window, atom(display, "XdndTypeList"), XA_ATOM, 32,
                            PropModeReplace, reinterpret_cast<unsigned char*>(m_types.data()),
                            static_cast<int>(m_types.size()));
        }
    }

    // Sends XdndEnter after reading the target's XdndAware. It returns false, with a message, when
    // that property is missing or empty.
    bool enter() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        // Reads one 32-bit item, the protocol version the target announces.
        if (XGetWindowProperty(m_display, m_target, atom(m_display, "XdndAware"), 0, 1, False,
                               XA_ATOM, &type, &format, &count, &after, &value) != Success ||
            count == 0) {
            std::fprintf(stderr, "the window takes no drops\n");
            return false;
        }
        // The version sent is the lower of the target's and 5; a target announcing 3 gets 3.
        const long version = std::min(5L, static_cast<long>(*reinterpret_cast<Atom*>(value)));
        XFree(value);
        // The top byte of l[1] holds the version and bit 0 says whether there are more than three
        // types. Version 5 with four types gives 0x05000001.
        long data[5] = {static_cast<long>(m_window), (version << 24) | (m_types.size() > 3), 0, 0,
                        0};
        // The first three types fill l[2] to l[4]; unused slots stay 0.
        for (std::size_t i = 0; i < m_types.size() && i < 3; ++i) {
            data[2 + i] = static_cast<long>(m_types[i]);
        }
        send("XdndEnter", data);
        return true;
    }

    // One pointer motion at window coordinates; waits for the target's status.
    bool move(int x, int y) {
        int root_x = 0, root_y = 0;
        Window child = None;
        // XdndPosition carries root coordinates, so the command-line window coordinates are
        // translated against the target first.
        XTranslateCoordinates(m_display, m_target, DefaultRootWindow(m_display), x, y, &root_x,
                              &root_y, &child);
        // x goes into the high 16 bits and y into the low 16, so root (100, 200) becomes
        // 0x006400C8. l[3] is the ownership timestamp and l[4] the requested action, always copy.
        long data[5] = {static_cast<long>(m_window), 0, (root_x << 16) | (root_y & 0xffff),
                        static_cast<long>(m_time),
                        static_cast<long>(atom(m_display, "XdndActionCopy"))};
        send("XdndPosition", data);
        // False only when no XdndStatus arrives before the deadline; the status's accept flag is
        // not examined.
        return wait_for("XdndStatus").has_value();
    }

    void leave() {
        long data[5] = {static_cast<long>(m_window), 0, 0, 0, 0};
        send("XdndLeave", data);
        // XSync rather than XFlush, so the leave is handled before the caller closes the display.
        XSync(m_display, False);
    }

    // Drops and waits for the target to finish; true when it accepted the drop.
    std::optional<bool> drop() {
        // l[2] repeats the ownership timestamp so the target asks for the data of this drag.
        long data[5] = {static_cast<long>(m_window), 0, static_cast<long>(m_time), 0, 0};
        send("XdndDrop", data);
        // While waiting, wait_for answers the target's SelectionRequest events, which is how the
        // data reaches it before XdndFinished.
        auto finished = wait_for("XdndFinished");
        if (!finished) return std::nullopt;
        // Bit 0 of XdndFinished's l[1] is the target's accept flag.
        return (finished->data.l[1] & 1) != 0;
    }

  private:
    // Gets a server timestamp by appending zero bytes to WM_NAME. The value stays the same, but
    // the server still reports a PropertyNotify with the time. Events read before it are
    // discarded.
    Time server_time() {
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent event{};
        do XNextEvent(m_display, &event);
        while (event.type != PropertyNotify);
        return event.xproperty.time;
    }

    // Packs five longs into a 32-bit ClientMessage for the target. With an empty event mask it
    // goes to the window's creating client, and the flush sends it at once.
    void send(const char* message, const long (&data)[5]) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = m_target;
        event.xclient.message_type = atom(m_display, message);
        event.xclient.format = 32;
        for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
        XSendEvent(m_display, m_target, False, NoEventMask, &event);
        XFlush(m_display);
    }

    // Serves requests for the dragged data until the message arrives.
    std::optional<XClientMessageEvent> wait_for(const char* message) {
        const Atom wanted = atom(m_display, message);
        const auto deadline = std::chrono::steady_clock::now() + kAnswerDeadline;
        for (;;) {
            // Drains the queue first. Each SelectionRequest is answered at once, the first
            // ClientMessage of the wanted type ends the wait, and other events are dropped.
            while (XPending(m_display) > 0) {
                XEvent event{};
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest) answer(event.xselectionrequest);
                if (event.type == ClientMessage && event.xclient.message_type == wanted) {
                    return event.xclient;
                }
            }
            // The deadline is checked only once the queue is empty, so an answer already queued
            // still counts.
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                std::fprintf(stderr, "no %s from the window\n", message);
                return std::nullopt;
            }
            // The time left becomes select's timeout; 2.5 s left gives {2, 500000}.
            const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left);
            timeval timeout{static_cast<time_t>(micros.count() / 1000000),
                            static_cast<suseconds_t>(micros.count() % 1000000)};
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(ConnectionNumber(m_display), &readable);
            // Sleeps until the X connection is readable or the time runs out, then loops to read
            // events and recheck the deadline.
            select(ConnectionNumber(m_display) + 1, &readable, nullptr, nullptr, &timeout);
        }
    }

    // Answers one SelectionRequest with a SelectionNotify. Its property stays None, which means
    // refusal, unless data was written.
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = m_display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        // A requestor that names no property gets the data in a property named after the target.
        const Atom property = request.property == None ? request.target : request.property;
        const Atom targets = atom(m_display, "TARGETS");
        // A TARGETS request gets the drag types followed by TARGETS itself, as a list of atoms.
        if (request.selection == m_selection && request.target == targets) {
            std::vector<Atom> list = m_types;
            list.push_back(targets);
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            reply.property = property;
        } else if (request.selection == m_selection) {
            for (Atom type : m_types) {
                if (type != request.target) continue;
                XChangeProperty(m_display, request.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(m_data.data()),
                                static_cast<int>(m_data.size()));
                reply.property = property;
            }
        }
        // The reply is sent in every case, so the requestor is not left waiting.
        XSendEvent(m_display, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
    }

    // Connection and target window as given to the constructor.
    Display* m_display;
    Window m_target;
    // Types in command-line order; the first three go into XdndEnter.
    std::vector<Atom> m_types;
    std::string m_data;
    // Source window made by the constructor; it owns XdndSelection and holds XdndTypeList.
    Window m_window = None;
    Atom m_selection = None;
    // Server time at which the selection was taken; CurrentTime until the constructor's
    // server_time returns.
    Time m_time = CurrentTime;
};

// Runs the drag subcommand on the arguments after the window id: a mode, the types, the data and
// at least one point. It returns 2 for bad arguments, 1 when the target takes no drops or does not
// answer, and 0 otherwise.
int drag(Display* display, Window target, int argc, char** argv) {
    // argv: drop|leave types data points...
    if (argc < 4) return 2;
    const bool drop = std::strcmp(argv[0], "drop") == 0;
    if (!drop && std::strcmp(argv[0], "leave") != 0) return 2;
    std::vector<Atom> types;
    std::string list = argv[1];
    // Splits on commas, one atom per piece, so "text/plain,UTF8_STRING" gives two. The <= bound
    // keeps the last piece, which means a trailing comma adds a piece with an empty name.
    for (std::size_t start = 0; start <= list.size();) {
        const auto end = std::min(list.find(',', start), list.size());
        types.push_back(atom(display, list.substr(start, end - start).c_str()));
        start = end + 1;
    }
    // Building the source takes the selection before the target is contacted.
    DragSource source(display, target, std::move(types), argv[2]);
    if (!source.enter()) return 1;
    for (int i = 3; i < argc; ++i) {
        int x = 0, y = 0;
        // A point not in "x,y" form stops with 2, though earlier points may already have been
        // sent.
        if (std::sscanf(argv[i], "%d,%d", &x, &y) != 2) return 2;
        if (!source.move(x, y)) return 1;
    }
    // Leave mode abandons the drag after the motions and prints nothing.
    if (!drop) {
        source.leave();
        return 0;
    }
    auto accepted = source.drop();
    if (!accepted) return 1;
    std::printf("%s\n", *accepted ? "accepted" : "refused");
    return 0;
}

}  // namespace

namespace {

// Asks the selection owner for PRIMARY as UTF-8 text and prints what it gives.
int print_primary(Display* display) {
    const Atom primary = XInternAtom(display, "PRIMARY", False);
    // With no owner there is nothing to convert; it prints nothing and succeeds.
    if (XGetSelectionOwner(display, primary) == None) return 0;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // A property of the probe's own, on a fresh unmapped window, receives the converted text.
    const Atom target = XInternAtom(display, "VELORA_PROBE", False);
    const Window requestor =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // The loop below reads events until SelectionNotify arrives, discarding the others.
    XConvertSelection(display, primary, utf8, target, requestor, CurrentTime);
    XEvent event{};
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    // None means the owner gave no UTF8_STRING; this also prints nothing.
    if (event.xselection.property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // Reads up to 1<<20 32-bit units (4 MiB) and deletes the property. count is in bytes when the
    // owner used 8-bit items.
    XGetWindowProperty(display, requestor, target, 0, 1 << 20, True, AnyPropertyType, &type,
                       &format, &count, &remaining, &data);
    if (data != nullptr) {
        std::fwrite(data, 1, count, stdout);
        XFree(data);
    }
    return 0;
}

}  // namespace

// Opens the display named by DISPLAY. It exits 2 on usage errors, 1 when the display cannot be
// opened, and otherwise with the subcommand's status.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s close|min-size|primary|focus-window|drag ...\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const std::string command = argv[1];
    int status = 2;
    // focus-window needs no window id; every other command requires a third argument.
    if (command == "focus-window") {
        status = hold_focus(display);
    } else if (argc >= 3) {
        // Base 0 accepts decimal or 0x-prefixed hex, so the id printed by focus-window can be
        // passed back. primary takes this argument but ignores it.
        const Window window = std::strtoul(argv[2], nullptr, 0);
        if (command == "close") status = send_close(display, window);
        if (command == "min-size") status = print_min_size(display, window);
        if (command == "primary") status = print_primary(display);
        // An unknown command leaves the status at 2.
        if (command == "drag") status = drag(display, window, argc - 3, argv + 3);
    }
    XCloseDisplay(display);
    return status;
}

// A tiny X11 client for the end-to-end tests: does what a window manager or another
// application would do to our window.
//   x11_probe close <window-id>       send WM_DELETE_WINDOW, as a window manager's close does
//   x11_probe min-size <window-id>    print the program's minimum size hint as "W H"
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s close|min-size <window-id>\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (std::strcmp(argv[1], "close") == 0) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    } else if (std::strcmp(argv[1], "min-size") == 0) {
        XSizeHints hints{};
        long supplied = 0;
        if (!XGetWMNormalHints(display, window, &hints, &supplied) || !(hints.flags & PMinSize)) {
            std::fprintf(stderr, "no minimum size hint\n");
            return 1;
        }
        std::printf("%d %d\n", hints.min_width, hints.min_height);
    } else {
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}

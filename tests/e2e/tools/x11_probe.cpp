// A tiny X11 client for the end-to-end tests: does what a window manager or another
// application would do to our window.
//   x11_probe close <window-id>       send WM_DELETE_WINDOW, as a window manager's close does
//   x11_probe min-size <window-id>    print the program's minimum size hint as "W H"
//   x11_probe primary 0               print the PRIMARY selection as UTF-8 (empty when none)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Asks the selection owner for PRIMARY as UTF-8 text and prints what it gives.
int print_primary(Display* display) {
    const Atom primary = XInternAtom(display, "PRIMARY", False);
    if (XGetSelectionOwner(display, primary) == None) return 0;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom target = XInternAtom(display, "VELORA_PROBE", False);
    const Window requestor =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(display, primary, utf8, target, requestor, CurrentTime);
    XEvent event{};
    do {
        XNextEvent(display, &event);
    } while (event.type != SelectionNotify);
    if (event.xselection.property == None) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, requestor, target, 0, 1 << 20, True, AnyPropertyType, &type,
                       &format, &count, &remaining, &data);
    if (data != nullptr) {
        std::fwrite(data, 1, count, stdout);
        XFree(data);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s close|min-size|primary <window-id>\n", argv[0]);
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
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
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
    } else if (std::strcmp(argv[1], "primary") == 0) {
        print_primary(display);
    } else {
        return 2;
    }
    XCloseDisplay(display);
    return 0;
}

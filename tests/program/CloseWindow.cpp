// zelk-close-window: asks a running program's window to close, as a window manager's close button
// does (a WM_DELETE_WINDOW message).
//   zelk-close-window TITLE
// TITLE is the start of the window's name. Exit status 0 when the request was sent, 1 when the
// window was not found.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>

namespace
{

Window FindWindow(Display *display, Window parent, const char *title)
{
    char *name = nullptr;
    if (XFetchName(display, parent, &name) && name) {
        const bool match = strncmp(name, title, strlen(title)) == 0;
        XFree(name);
        if (match)
            return parent;
    }
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int c = 0; c < count && !found; ++c) found = FindWindow(display, children[c], title);
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: zelk-close-window TITLE\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "zelk-close-window: no display\n");
        return 1;
    }
    const Window window = FindWindow(display, DefaultRootWindow(display), argv[1]);
    if (!window) {
        fprintf(stderr, "zelk-close-window: no window titled %s\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type         = ClientMessage;
    event.xclient.window       = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format       = 32;
    event.xclient.data.l[0]    = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1]    = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return 0;
}

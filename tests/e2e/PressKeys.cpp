// Types keys into a running program's window through the X server's test extension, as a keyboard
// would: each key is held for a few frames, then released.
//   zelk-press-keys TITLE KEY...
// TITLE is the start of the window's name; each KEY is an X key name ("Escape", "Down", "Return") or
// "wait=MS" to pause. Exit status 0 when every key was sent, 1 when the window or a key was not
// found, 77 when the display has no test extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace
{

int IgnoreXError(Display *, XErrorEvent *) { return 0; }

Window FindWindow(Display *display, Window parent, const char *title)
{
    char *name = nullptr;
    if (XFetchName(display, parent, &name) && name) {
        bool match = strncmp(name, title, strlen(title)) == 0;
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

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s TITLE KEY...\n", argv[0]);
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        fprintf(stderr, "no display with the test extension\n");
        return 77;
    }
    XSetErrorHandler(IgnoreXError);

    Window window = FindWindow(display, DefaultRootWindow(display), argv[1]);
    if (!window) {
        fprintf(stderr, "no window named \"%s...\"\n", argv[1]);
        return 1;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);

    for (int a = 2; a < argc; ++a) {
        if (strncmp(argv[a], "wait=", 5) == 0) {
            Sleep(atoi(argv[a] + 5));
            continue;
        }
        KeySym symbol = XStringToKeysym(argv[a]);
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code) {
            fprintf(stderr, "no key named \"%s\"\n", argv[a]);
            return 1;
        }
        // Held for about six frames: long enough to be read as a press, shorter than the menu's
        // 8-frame repeat.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        Sleep(100);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        Sleep(150);
    }
    XCloseDisplay(display);
    return 0;
}

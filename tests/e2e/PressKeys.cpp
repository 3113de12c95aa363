// Types keys into a running program's window through the X server's test extension, as a keyboard
// would: each key is held for a few frames, then released, and the next one waits until the program
// has drawn frames since the release.
//   zelk-press-keys TITLE KEY...
// TITLE is the start of the window's name; each KEY is an X key name ("Escape", "Down", "Return") or
// "frames=N" to pause until the program has drawn N more frames. Exit status 0 when every key was
// sent, 1 when the window or a key was not found, 77 when the display has no test extension.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#if ZELK_HAVE_XDAMAGE
#include <X11/extensions/Xdamage.h>
#endif

#include <poll.h>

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

// The program's frames, seen as the repaints of its window (one per presented frame). A key is
// counted as taken only once the program has presented frames after it: a machine too busy to keep
// the frame rate then types more slowly, instead of two taps falling into one frame and reading as one.
#if ZELK_HAVE_XDAMAGE
struct FrameWatch {
    Display *display = nullptr;
    Damage damage    = 0;
    int eventBase    = 0;

    bool Start(Display *d, Window window)
    {
        display = d;
        int errorBase = 0;
        if (!XDamageQueryExtension(display, &eventBase, &errorBase))
            return false;
        damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        XSync(display, False);
        return damage != 0;
    }

    // Waits until `frames` repaints have come and `milliseconds` have passed, whichever is later. A
    // window that stops repainting (the program ended or hangs) ends the wait after ten seconds.
    void Wait(int frames, int milliseconds)
    {
        const auto start   = std::chrono::steady_clock::now();
        const auto minimum = start + std::chrono::milliseconds(milliseconds);
        auto deadline      = start + std::chrono::seconds(10);
        int seen           = 0;
        while (damage && seen < frames) {
            while (XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == eventBase + XDamageNotify) {
                    XDamageSubtract(display, damage, None, None);
                    ++seen;
                    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                }
            }
            if (seen >= frames)
                break;
            auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            pollfd connection = { ConnectionNumber(display), POLLIN, 0 };
            poll(&connection, 1, (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1);
        }
        auto now = std::chrono::steady_clock::now();
        if (now < minimum)
            std::this_thread::sleep_for(minimum - now);
    }

    // Repaints that came before now are not counted by the next wait.
    void Forget()
    {
        if (!damage)
            return;
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify)
                XDamageSubtract(display, damage, None, None);
        }
    }
};
#else
// Built without the damage extension: the keys keep their times alone, and a pause of N frames
// lasts N periods of 60 frames a second.
struct FrameWatch {
    bool Start(Display *, Window) { return false; }
    void Wait(int frames, int milliseconds) { Sleep(milliseconds > frames * 1000 / 60 ? milliseconds : frames * 1000 / 60); }
    void Forget() {}
};
#endif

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
    // Without the damage extension (or the window's repaints) the keys keep their times alone.
    FrameWatch frames;
    frames.Start(display, window);

    for (int a = 2; a < argc; ++a) {
        if (strncmp(argv[a], "frames=", 7) == 0) {
            frames.Forget();
            frames.Wait(atoi(argv[a] + 7), 0);
            continue;
        }
        KeySym symbol = XStringToKeysym(argv[a]);
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code) {
            fprintf(stderr, "no key named \"%s\"\n", argv[a]);
            return 1;
        }
        // Held for about six frames at the full frame rate: long enough to be read as a press,
        // shorter than the menu's 8-frame repeat. Three repaints after the press, the program has
        // read its events in at least two frames with the key down (the first may have read them
        // just before it came); three after the release, in a frame with the key up.
        XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        frames.Forget();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XSync(display, False);
        frames.Wait(3, 100);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        frames.Forget();
        frames.Wait(3, 150);
    }
    XCloseDisplay(display);
    return 0;
}

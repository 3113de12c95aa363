/*
 * Sends real key and pointer input through the X server's test extension, over the display
 * connection GLFW already holds. The key functions first check the display and turn the key names
 * into key codes, so a bad name ends the call before an event goes out. They then wait for the
 * window, focus it and queue the fake events. Calls that send input or change a setting finish
 * with XSync, so the server has processed the requests on return. Held keys and repeat settings
 * live in the server and outlast the call, so a test has to undo them itself.
 */
#include "window/XTestKeys.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace
{

// A focus request that the server refuses (the window is not shown yet) is not fatal here.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

// The window system's display when it has the test extension, else null.
Display *TestDisplay()
{
    Display *display = glfwGetX11Display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    // The four numbers are just places for the query to write to; its yes or no is what counts.
    return display && XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) ? display : nullptr;
}

// The key codes of the X key names; false when one is no key.
bool KeyCodes(Display *display, const std::vector<std::string> &keys, std::vector<KeyCode> *codes)
{
    for (const std::string &name : keys) {
        KeySym symbol = XStringToKeysym(name.c_str());
        // Code 0 covers two failures: a name X does not know, and a known symbol that no key of
        // the current keyboard map carries. Real key codes start at 8, so 0 is free for this.
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code)
            return false;
        codes->push_back(code);
    }
    return true;
}

void Focus(Display *display, GLFWwindow *window)
{
    // A window just made may not be on screen yet.
    ZelkTest::WaitUntilShown(window);
    Window target = glfwGetX11Window(window);
    XRaiseWindow(display, target);
    // The handler is shared by the whole process, so the previous one is kept and put back.
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
    // Errors arrive asynchronously. Without this round trip a refused focus request could be
    // reported after the old handler is back, and Xlib's default handler ends the process.
    XSync(display, False);
    XSetErrorHandler(previous);
}

} // namespace

bool ZelkTest::WaitUntilShown(GLFWwindow *window)
{
    Display *display = glfwGetX11Display();
    if (!display || !window)
        return false;
    const Window target = glfwGetX11Window(window);
    for (int attempt = 0; attempt < 3000; ++attempt) {
        XWindowAttributes attributes = {};
        // IsViewable also requires the window's ancestors to be mapped, which matters when a
        // window manager wraps it in a frame.
        if (XGetWindowAttributes(display, target, &attributes) && attributes.map_state == IsViewable)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ZelkTest::PressRealKeys(GLFWwindow *window, const std::vector<std::string> &keys)
{
    Display *display = TestDisplay();
    std::vector<KeyCode> codes;
    if (!display || !window || !KeyCodes(display, keys, &codes))
        return false;
    Focus(display, window);
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    // Releasing backwards keeps modifiers held around the main key: Alt_L, Return gives Alt down,
    // Return down, Return up, Alt up.
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
    return true;
}

bool ZelkTest::FocusRealWindow(GLFWwindow *window)
{
    Display *display = TestDisplay();
    if (!display || !window)
        return false;
    Focus(display, window);
    return true;
}

bool ZelkTest::SendRealKey(GLFWwindow *window, const std::string &key, bool down)
{
    Display *display = TestDisplay();
    std::vector<KeyCode> codes;
    if (!display || !window || !KeyCodes(display, { key }, &codes))
        return false;
    Focus(display, window);
    XTestFakeKeyEvent(display, codes[0], down ? True : False, CurrentTime);
    XSync(display, False);
    return true;
}

bool ZelkTest::MoveRealPointer(int x, int y)
{
    Display *display = TestDisplay();
    if (!display)
        return false;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    return true;
}

bool ZelkTest::SetRealKeyRepeat(const std::string &key, bool repeat)
{
    Display *display = TestDisplay();
    std::vector<KeyCode> codes;
    if (!display || !KeyCodes(display, { key }, &codes))
        return false;
    XKeyboardControl control = {};
    control.key              = codes[0];
    control.auto_repeat_mode = repeat ? AutoRepeatModeDefault : AutoRepeatModeOff;
    // KBKey confines the change to the one key; with the repeat flag alone the mode of the whole
    // keyboard would change.
    XChangeKeyboardControl(display, KBKey | KBAutoRepeatMode, &control);
    XSync(display, False);
    return true;
}

bool ZelkTest::SetRealRepeatRate(unsigned delay, unsigned interval, unsigned *oldDelay, unsigned *oldInterval)
{
    Display *display = TestDisplay();
    // The old values are read before the new ones are set, so a later call can restore them.
    if (!display || !XkbGetAutoRepeatRate(display, XkbUseCoreKbd, oldDelay, oldInterval))
        return false;
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, delay, interval);
    XSync(display, False);
    return true;
}

#include "window/XTestKeys.hpp"

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

namespace
{

// A focus request that the server refuses (the window is not shown yet) is not fatal here.
int IgnoreXError(Display *, XErrorEvent *) { return 0; }

} // namespace

bool ZelkTest::WaitUntilShown(GLFWwindow *window)
{
    Display *display = glfwGetX11Display();
    if (!display || !window)
        return false;
    const Window target = glfwGetX11Window(window);
    for (int attempt = 0; attempt < 3000; ++attempt) {
        XWindowAttributes attributes = {};
        if (XGetWindowAttributes(display, target, &attributes) && attributes.map_state == IsViewable)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool ZelkTest::PressRealKeys(GLFWwindow *window, const std::vector<std::string> &keys)
{
    Display *display = glfwGetX11Display();
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!display || !window || !XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
        return false;

    std::vector<KeyCode> codes;
    for (const std::string &name : keys) {
        KeySym symbol = XStringToKeysym(name.c_str());
        KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        if (!code)
            return false;
        codes.push_back(code);
    }

    // A window just made may not be on screen yet.
    WaitUntilShown(window);
    Window target = glfwGetX11Window(window);
    XRaiseWindow(display, target);
    XErrorHandler previous = XSetErrorHandler(IgnoreXError);
    XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    for (KeyCode code : codes)
        XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
        XTestFakeKeyEvent(display, *code, False, CurrentTime);
    XSync(display, False);
    return true;
}

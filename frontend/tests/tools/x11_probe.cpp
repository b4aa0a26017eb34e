#include "frontend/tests/tools/x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstring>

namespace fentest {

namespace {

::Window FindWindow(::Display* x, const std::string& title) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; i++) {
        // SDL names its dialogs in UTF-8, which XFetchName does not read.
        XTextProperty name{};
        if (XGetWMName(x, children[i], &name) && name.value) {
            if (title == std::string(reinterpret_cast<const char*>(name.value), name.nitems)) found = children[i];
            XFree(name.value);
        }
    }
    if (children) XFree(children);
    return found;
}

::Window WaitForWindow(::Display* x, const std::string& title, int waitMs, const std::function<bool()>& stopWaiting) {
    ::Window window = 0;
    for (int waited = 0; !window && waited <= waitMs && !stopWaiting(); waited += 50) {
        window = FindWindow(x, title);
        if (!window) usleep(50000);
    }
    return window;
}

} // namespace

bool WaitForWindowNamed(const std::string& display, const std::string& title, int waitMs,
                        const std::function<bool()>& stopWaiting) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const ::Window window = WaitForWindow(x, title, waitMs, stopWaiting);
    XCloseDisplay(x);
    return window != 0;
}

bool WindowGoneWithin(const std::string& display, const std::string& title, int waitMs) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    bool gone = false;
    for (int waited = 0; !gone && waited <= waitMs; waited += 50) {
        gone = FindWindow(x, title) == 0;
        if (!gone) usleep(50000);
    }
    XCloseDisplay(x);
    return gone;
}

bool CloseWindowNamed(const std::string& display, const std::string& title, int waitMs,
                      const std::function<bool()>& stopWaiting) {
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    const ::Window window = WaitForWindow(x, title, waitMs, stopWaiting);
    if (window) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
        XSendEvent(x, window, False, NoEventMask, &close);
        XFlush(x);
    }
    XCloseDisplay(x);
    return window != 0;
}

} // namespace fentest

// Finding and closing a window on an X server, for the tests that check what
// the program shows there. Xlib stays behind this header: its names (Display,
// Window, Bool and its macros) would clash with the front end's.
#pragma once

#include <functional>
#include <string>

namespace fentest {

// Waits up to `waitMs` for a top-level window named `title` on the X server
// `display` (polling, and giving up early when `stopWaiting` says so), then
// asks it to close as a window manager would. False when none appeared.
bool CloseWindowNamed(const std::string& display, const std::string& title, int waitMs,
                      const std::function<bool()>& stopWaiting);
// The same wait, leaving the window open: true when it appeared.
bool WaitForWindowNamed(const std::string& display, const std::string& title, int waitMs,
                        const std::function<bool()>& stopWaiting);
// Waits up to `waitMs` until no top-level window named `title` is left; true
// when none is.
bool WindowGoneWithin(const std::string& display, const std::string& title, int waitMs);

} // namespace fentest

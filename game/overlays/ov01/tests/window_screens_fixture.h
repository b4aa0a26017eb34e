// The screens' fixture over the real window module
// (game/tests/fixture/real_windows.h): overlay 1 loaded, the main program's
// real heap, and the screens' menus as the window module's real menus, run by
// the window manager's frames and chosen by keys.
#pragma once

#include "game/overlays/ov01/tests/screens_fixture.h"
#include "game/tests/fixture/real_windows.h"

namespace ov01test {

class WindowScreensTest : public fentest::WithRealWindows<ScreensTestOn<wintest::WindowTest>> {
protected:
    void SetUp() override {
        ScreensTestOn::SetUp();
        UseRealWindows();
    }
};

} // namespace ov01test

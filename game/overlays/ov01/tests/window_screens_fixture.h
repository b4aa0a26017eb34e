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
    // The window system's records as its own routines leave them (their tests
    // check them); with `heapBlocks` the heap's blocks too, where the windows'
    // objects lie; with `frames` what the window manager's frames write, the
    // scroll registers and the tiles.
    std::vector<fentest::ChangedBytes> WindowsAsLeft(fentest::MemoryWatch& watch, bool heapBlocks, bool frames) {
        std::vector<std::pair<u32, u32>> ranges{{wintest::kSlots, wintest::kScratch}};
        if (heapBlocks)
            ranges.push_back({ov29services::kHeapRegion, ov29services::kHeapRegion + ov29services::kHeapBytes});
        if (frames) ranges.push_back({0x04000010, 0x04000020}), ranges.push_back({0x06000000, 0x06010000});
        return watch.AsLeftWithin(ranges);
    }
};

} // namespace ov01test

// A test ROM from the repo, direct-booted on a console with the built-in BIOS
// images the way the front end boots the game, and the result blocks its two
// programs leave in main RAM.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/nds.h"

namespace Tessarin::console_test {

// Mirrors the ROM programs' result block (common/hw.h).
struct RomResults {
    static constexpr u32 kRunning = 0x52554E21;
    static constexpr u32 kDone = 0x444F4E45;
    u32 state = 0;
    u32 run = 0;
    u32 failed = 0;
    u32 detail[32][2] = {};
    u32 values[64] = {};
};

constexpr u32 kArm9Results = 0x02300000;
constexpr u32 kArm7Results = 0x02300400;

std::vector<u8> LoadRomImage(const std::string& name);

class TestRom {
public:
    // Builds the console and direct-boots the named ROM; check Booted() after.
    // With `withRenderer` the GPU draws through a software renderer, as in the
    // front end; without it the frame buffers stay empty.
    explicit TestRom(const std::string& name, bool withRenderer = false);
    // The same on a console the caller built (a DSi, say), not yet reset.
    TestRom(const std::string& name, std::unique_ptr<NDS> console);

    bool Booted() const { return booted_; }
    void RunFrames(u32 frames);
    RomResults Results(u32 base) const;
    NDS& Console() { return *nds_; }
    // The current top and bottom frame buffers (0xAARRGGBB), or null.
    bool Framebuffers(const u32** top, const u32** bottom);

private:
    std::unique_ptr<NDS> nds_;
    bool booted_ = false;
};

// Expects a finished result block with every check in `expectedRun` run and
// passed; names the failed checks with what they got.
void ExpectAllPassed(const RomResults& r, u32 expectedRun, const char* const* checkNames, u32 checkCount,
                     const char* side);

} // namespace Tessarin::console_test

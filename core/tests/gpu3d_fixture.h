// A console with the 3D engine powered, and helpers that feed it commands
// through the ARM9's I/O map the way the game does.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/tests/console_fixture.h"

namespace Tessarin::testing {

constexpr u32 kGxFifo = 0x04000400;
constexpr u32 kGxStat = 0x04000600;

// Fixed point with 12 fraction bits.
constexpr s32 Fx(double v) { return s32(v * 4096.0); }
constexpr u32 Pack16(s32 lo, s32 hi) { return u32(u16(lo)) | u32(u16(hi)) << 16; }

class Gpu3dTest : public ::testing::Test {
protected:
    void SetUp() override {
        nds = MakeConsole();
        nds->ARM9IOWrite16(0x04000304, 0x820F); // POWCNT1: both screens, 2D and 3D
        Sync();
    }

    GPU3D& engine() { return nds->gpu.gpu3d; }

    // Lets the engine catch up with the ARM9 clock without moving it.
    void Sync() { engine().Run(); }
    // Moves the ARM9 clock on by `cycles` engine cycles and catches up.
    void Advance(u64 cycles) {
        nds->arm9Timestamp += cycles << nds->arm9ClockShift;
        engine().Run();
    }
    // Queues one command on its command port; commands without parameters
    // still take one write.
    void Send(u8 id, std::initializer_list<u32> params = {}) {
        if (params.size() == 0) nds->ARM9IOWrite32(kGxFifo + u32(id) * 4, 0);
        for (u32 p : params) nds->ARM9IOWrite32(kGxFifo + u32(id) * 4, p);
    }
    // Sends and lets the engine run it to the end.
    void Exec(u8 id, std::initializer_list<u32> params = {}) {
        Send(id, params);
        Advance(100000);
    }
    bool Busy() { return nds->ARM9IORead32(kGxStat) & (1u << 27); }
    // Engine cycles from now until GXSTAT stops reporting busy.
    u32 CyclesUntilIdle(u32 limit = 10000) {
        for (u32 k = 0; k < limit; k++) {
            if (!Busy()) return k;
            nds->arm9Timestamp += 1ull << nds->arm9ClockShift;
        }
        return limit;
    }
    void LoadMatrix4x4(const s32* m) {
        for (u32 i = 0; i < 16; i++) Send(0x16, {u32(m[i])});
        Advance(1000);
    }

    std::unique_ptr<NDS> nds;
};

} // namespace Tessarin::testing

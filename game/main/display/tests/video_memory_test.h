// The game fixture with the console's real palette memory, VRAM and OAM on
// the bus, recording doubles for the callees outside this module and a bump
// allocator standing in for the game heap.
#pragma once

#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/hardware_console.h"

namespace d2test {

using namespace fentest;
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

// Flat main RAM and I/O as in every game test; palette memory (0x05), VRAM
// (0x06) and OAM (0x07) are the console's own.
using VideoConsole = HardwareConsole<0x05, 0x07>;

// The memory a watch sees in this fixture: ITCM up to the I/O page. Palette
// memory, VRAM and OAM are the console's own, out of the snapshot's sight:
// read them back.
inline const std::vector<std::pair<u32, u32>> kFlatMemory = {{0x01FF8000, 0x05000000}};

// Where the tests keep their data and where the stand-in heap hands out blocks.
constexpr u32 kPalette = 0x05000000, kSubPalette = 0x05000400, kOam = 0x07000000;
constexpr u32 kBgVram = 0x06000000, kObjVram = 0x06400000, kLcdcBankF = 0x06890000;
constexpr u32 kHeapBase = 0x02200000;

using CallRecord = fentest::Call;
inline std::vector<Call>& calls = callLog.calls;
inline u32 heapNext = kHeapBase;

// MemAlloc(size, kind): word-aligned blocks one after another, filled with a
// pattern so that a routine that forgets to clear its block shows it.
inline void BumpAlloc() {
    u32* r = recomp.regs;
    LogCall(MemAlloc_routine.address);
    const u32 block = heapNext, size = (r[0] + 3) & ~3u;
    for (u32 i = 0; i < size + 0x20; i++) RecompWrite8(block + i, 0xA5);
    heapNext += size + 0x20;
    r[0] = block;
    fen::ReturnToLr();
}

// The game's signed division routine, where the runtime's division hook
// stands (the hooks are not linked into the game tests): quotient toward zero
// in r0, remainder in r1, a divisor of 0 gives 0 and the dividend.
constexpr u32 kSignedDivision = 0x0208FEA4;
inline u32 divisions = 0;
inline void SignedDivision() {
    u32* r = recomp.regs;
    u32 rem;
    r[0] = fen::DivS32(r[0], r[1], &rem);
    r[1] = rem;
    divisions++;
    fen::ReturnToLr();
}

// Replaces a routine by a recording double that returns at once.
#define D2_RECORD(name) Spy(name##_routine.address)

class DisplayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseConsole<VideoConsole>();
        nds->POWCNT1 = 0x0203;       // both 2D engines on: palette memory and OAM answer
        nds->gpu.MapVramAB(0, 0x81); // bank A: main BG at 0x06000000
        nds->gpu.MapVramAB(1, 0x82); // bank B: main OBJ at 0x06400000
        nds->gpu.MapVramFG(5, 0x80); // bank F: plain CPU view at 0x06890000
        heapNext = kHeapBase;
        divisions = 0;
        Double(MemAlloc_routine.address, BumpAlloc);
        D2_RECORD(MemFree);
        D2_RECORD(SysDCacheFlushRange);
        Double(kSignedDivision, SignedDivision);
    }

    std::vector<u16> Halves(u32 address, u32 n) {
        std::vector<u16> out(n);
        for (u32 i = 0; i < n; i++) out[i] = Peek16(address + 2 * i);
        return out;
    }
};

} // namespace d2test

// The display tests' console: the game fixture's flat main RAM with the real
// console behind the I/O page, palette RAM, VRAM and OAM, so that register
// writes reach the graphics engines and the divider, and read back as the
// hardware gives them. Calls run the console's scheduler between slices so
// that the divider, the square-root unit and the geometry engine get on.
#pragma once

#include <vector>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/hardware_console.h"

namespace displaytest {

using namespace fentest;

class DisplayConsole : public HardwareConsole<0x04, 0x07> {
public:
    void ARM9Write32(u32 a, u32 v) override {
        if (!Hardware(a)) return TestConsole::ARM9Write32(a, v);
        NDS::ARM9Write32(a, v);
        // The CPU is off the bus while an immediate transfer runs: it has
        // ended before the CPU's next access.
        if (a >= 0x040000B8 && a < 0x040000E0 && (a - 0x040000B8) % 12 == 0) {
            DMA& dma = dmas[(a - 0x040000B8) / 12];
            const u64 target = arm9Target;
            arm9Target = ~0ull;
            while (dma.running && ((dma.control >> 27) & 7) == 0) dma.Run();
            arm9Target = target;
        }
    }
};

// One store the guest made to the hardware, as the core's write observer saw it.
struct Store {
    u32 address, value, size;
    bool operator==(const Store&) const = default;
};
inline std::vector<Store>* storeLog = nullptr;
inline void LogStore(u32 address, u32 value, u32 size) {
    if (storeLog && address >= 0x04000000 && address < 0x05000000) storeLog->push_back({address, value, size});
}

class DisplayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        nds = std::make_unique<DisplayConsole>();
        nds->gpu.Reset();
        // Both 2D engines and the 3D engine powered, as after start-up.
        nds->ARM9Write16(0x04000304, 0x820F);
    }
    void TearDown() override {
        Tessarin::arm9WriteObserver = nullptr;
        storeLog = nullptr;
        GameTest::TearDown();
    }

    // Runs a routine as a guest caller would, with the scheduler running
    // between slices.
    GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args,
                         std::initializer_list<u32> stackArgs = {}, int maxSlices = 20000) {
        nds->arm9.R[13] = kStackTop;
        GuestCallResult out = CallGuest(*nds, routine.address, args, stackArgs, maxSlices, [&](int) {
            // What the frame loop does between ARM9 slices.
            nds->gpu.gpu3d.Run();
            nds->RunSystem(nds->arm9Timestamp >> nds->arm9ClockShift);
            nds->arm9Target = nds->arm9Timestamp + 64;
        });
        slices = out.slices;
        EXPECT_TRUE(out.returned);
        EXPECT_EQ(out.nextPc, 0x01FFFF40u) << "routine returned elsewhere";
        return out;
    }
    int slices = 0;

    // Records the hardware stores of what runs next.
    void LogStores() {
        stores.clear();
        storeLog = &stores;
        Tessarin::arm9WriteObserver = &LogStore;
    }
    std::vector<Store> stores;

    // Plants a pool word: the literal the routine at hand reads.
    void Pool(u32 address, u32 value) { Plant32(address, value); }

    u8 Io8(u32 a) { return nds->ARM9Read8(a); }
    u16 Io16(u32 a) { return nds->ARM9Read16(a); }
    u32 Io32(u32 a) { return nds->ARM9Read32(a); }
    void SetIo16(u32 a, u16 v) { nds->ARM9Write16(a, v); }
    void SetIo32(u32 a, u32 v) { nds->ARM9Write32(a, v); }

    // A recording double (the shared call log); `callLog` is what the doubles saw.
    using CallRecord = fentest::Call;
    template <u32 Address>
    void Record() {
        Spy(Address);
    }
    std::vector<fentest::Call>& callLog = fentest::callLog.calls;
};

} // namespace displaytest

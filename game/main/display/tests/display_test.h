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
        NoteStore(a, 4, v);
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

// The memory a watch sees in this fixture: ITCM, main RAM and DTCM. The I/O
// page, palette memory, VRAM and OAM are the console's own, out of the
// snapshot's sight: their stores are in HardwareStores, their state read back.
inline const std::vector<std::pair<u32, u32>> kFlatMemory = {{0x01FF8000, 0x04000000}};
// The stores of the code under test that went to the console's own bus, in order.
inline std::vector<BusStore> HardwareStores(MemoryWatch& watch) {
    std::vector<BusStore> out;
    for (const BusStore& s : watch.Stores())
        if (DisplayConsole::Hardware(s.address)) out.push_back(s);
    return out;
}

} // namespace displaytest
namespace fentest {
// A bus store as the failures print it: {address, width, value}.
inline void PrintTo(const BusStore& s, std::ostream* os) {
    char text[48];
    std::snprintf(text, sizeof text, "{0x%08X, %u, 0x%X}", s.address, s.width, s.value);
    *os << text;
}
} // namespace fentest
namespace displaytest {

// The display settings tables the tests plant.
constexpr u32 kSettings = 0x02110000, kGrid = 0x02110020, kPriorities = 0x02110040, kWindows = 0x02110080,
              kBlend = 0x02110100, kPlanes = 0x02110140;

class DisplayTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        UseConsole<DisplayConsole>();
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
        EXPECT_EQ(out.nextPc, fentest::kTestReturn) << "routine returned elsewhere";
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
    // The display settings tables' pool words, each holding its field's address
    // on screen 0; the tables as the program's zeroed data leaves them.
    void PlantSettingsPools() {
        PlantZero(kSettings, kPlanes + 0x20 - kSettings);
        for (u32 pool : {0x02009080u, 0x02008F48u, 0x02008F60u, 0x02008F80u, 0x02008ECCu}) Pool(pool, kSettings);
        for (u32 pool : {0x020091ACu, 0x020091C8u, 0x020091F4u}) Pool(pool, kGrid);
        for (u32 n = 0; n < 5; n++) Pool(0x02009E58 + 4 * n, kGrid + n);
        for (u32 pool : {0x0200911Cu, 0x020090BCu}) Pool(pool, kPriorities);
        for (u32 n = 0; n < 4; n++) {
            Pool(0x02009184 + 4 * n, kPriorities + 4 * n);
            Pool(0x02009DBC + 4 * n, kPriorities + 4 * n);
        }
        Pool(0x0200A100, kWindows);
        Pool(0x0200A104, kWindows + 1);
        Pool(0x0200A108, kWindows + 2);
        Pool(0x0200A10C, kPlanes);
        const u32 groups[4] = {7, 12, 17, 22};
        for (u32 g = 0; g < 4; g++) Pool(0x0200A110 + 4 * g, kWindows + groups[g]);
        Pool(0x0200A120, 0x04001000);
        Pool(0x02009E6C, 0x04001000);
        for (u32 n = 0; n < 3; n++) Pool(0x02009220 + 4 * n, kWindows + n);
        const u32 setters[4] = {0x0200922C, 0x02009290, 0x020092F4, 0x02009358};
        for (u32 g = 0; g < 4; g++) {
            for (u32 n = 0; n < 5; n++) Pool(setters[g] + 0x4C + 4 * n, kWindows + groups[g] + n);
            Pool(setters[g] + 0x4C + 20, kWindows + 3 + g);
        }
        for (u32 pool : {0x02009468u, 0x02009494u, 0x020094C0u}) Pool(pool, kBlend);
        for (u32 n = 0; n < 5; n++) {
            Pool(0x02009F78 + 4 * n, kBlend + n);
            Pool(0x02009598 + 4 * n, kBlend + n);
        }
        for (u32 pool : {0x020094E0u, 0x0200950Cu, 0x02009F8Cu}) Pool(pool, kBlend + 6);
        for (u32 pool : {0x020094E4u, 0x02009510u, 0x02009F90u}) Pool(pool, kBlend + 8);
        Pool(0x02009F94, 0x04000050);
        Pool(0x02009F98, 0x04001050);
        Pool(0x02009084, 0x0400006C);
        Pool(0x02009088, 0x0400106C);
    }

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

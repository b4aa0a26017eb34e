// The screens' fixture: overlay 1 loaded (its signature words planted) and
// the main program's real heap (game/tests/fixture/main_services.h); one window of
// the real slot table and the interface sounds on request
// (game/tests/fixture/window_slot.h); helpers that plant a static record
// behind a routine's literal word and read back what the recording doubles
// saw. ScreensTestOn takes the console's fixture (window_screens_fixture.h
// puts it over the real window module).
#pragma once

#include <initializer_list>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov01/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/window_slot.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov01test {
using namespace ov01;

// Room for the overlay's static records and game data in the tests.
constexpr u32 kStatics = 0x02360000;

template <class Base>
class ScreensTestOn : public fentest::WithWindowSlot<ov29services::WithMainServices<Base>> {
protected:
    void SetUp() override {
        ov29services::WithMainServices<Base>::SetUp();
        this->PlantOverlaySignature(1);
        this->UseGameHeap();
        UseDivisionHooks();
        UseDisplaySettings();
        RecompForgetLoadedOverlays();
    }
    // The runtime's division hooks (registered by the runtime, not in the
    // test registry) as the runtime answers them.
    void UseDivisionHooks() {
        this->Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide);
        this->Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        this->Spy(HookModU64_routine.address, fentest::UnsignedModulo64);
    }
    // The display settings record behind DispSettingSetMaskBit's literal
    // word and the 5-column display table behind DispGridSet5/DispGridClear5's,
    // so that the real routines run.
    static constexpr u32 kDisplaySettings = 0x02368000, kDisplayGrid = 0x02368100;
    void UseDisplaySettings() {
        this->Plant32(0x02008F80, kDisplaySettings);
        this->Plant32(kDisplaySettings, 0);
        this->Plant32(0x020091AC, kDisplayGrid);
        this->Plant32(0x020091C8, kDisplayGrid);
        this->Fill(kDisplayGrid, 25, 0x7);
    }
    u32 DisplayMask() { return this->Peek32(kDisplaySettings); }
    // Plants `value` in each literal word.
    void PlantPools(std::initializer_list<u32> pools, u32 value) {
        for (u32 pool : pools) this->Plant32(pool, value);
    }
    // Whether the heap holds a block of `size` bytes and heap kind `kind` at `address`.
    bool HeapHolds(u32 address, u32 size, u32 kind) {
        for (const ov29services::Block& b : this->LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kind;
        return false;
    }
    // The r0 of each call to `address`, in order.
    static std::vector<u32> R0s(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.To(address)) out.push_back(c.r0);
        return out;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static std::vector<u32> Order() { return fentest::callLog.Order(); }
};

using ScreensTest = ScreensTestOn<fentest::GameTest>;

} // namespace ov01test

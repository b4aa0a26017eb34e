// The team-exchange overlay's fixture: GameTest with overlay 5 loaded (its
// signature words planted), `Ov5Globals` and both work blocks' pointer words
// behind the literal words of the routines that read them, and the main
// program's real heap (game/tests/fixture/main_services.h).
#pragma once

#include "game/overlays/ov05/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov05test {
using namespace ov05;

constexpr u32 kGlobals = 0x02350000, kXferPtr = 0x02350020, kNetPtr = 0x02350024;

class TeamExchangeTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(5);
        Fill(kGlobals, 0x40, 0);
        for (u32 pool : {kHeadGlobalsPool, kSetModePool, kGetModePool, kSetWord4Pool}) Plant32(pool, kGlobals);
        for (u32 pool : {kXferCreatePtrPool, kXferFreePtrPool, kXferStepPtrPool}) Plant32(pool, kXferPtr);
        for (u32 pool : {kNetCreatePtrPool, kNetFreePtrPool, kNetStepPtrPool, kNetModeMenuPtrPool,
                         kNetPromptClearPtrPool, kNetListClosePtrPool, kNetItemTextPtrPool, kNetEntryDrawPtrPool})
            Plant32(pool, kNetPtr);
        Plant32(kXferPtr, 0);
        Plant32(kNetPtr, 0);
        UseGameHeap();
        RecompForgetLoadedOverlays();
    }

    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kWorkHeapKind;
        return false;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov05test

// The item-exchange scene's fixture: GameTest with overlay 4 loaded (its
// signature words planted), `Ov4Globals` and the work block's pointer word
// behind the literal words of the routines that read them, the main
// program's real heap (game/tests/fixture/main_services.h) and the G01 storage-list
// globals behind their literal words, and overlay 1 loaded beside it (its
// signature words planted), so that its byte sum is the real one.
#pragma once

#include "game/overlays/ov04/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov04test {
using namespace ov04;

constexpr u32 kGlobals = 0x02350000, kWorkPtr = 0x02350020;
// The G01 module's global block (1000-byte mark block pointer at +8).
constexpr u32 kG01 = 0x02350100, kG01Bytes = 20, kG01Marks = 8;

class ItemExchangeTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(4);
        PlantOverlaySignature(1);
        Fill(kGlobals, 0x40, 0);
        for (u32 pool : {kHeadGlobalsPool, kSetModePool, kGetModePool, kSetVariantPool, kGetVariantPool,
                         kSetFlag12Pool, kGetFlag12Pool})
            Plant32(pool, kGlobals);
        for (u32 pool : {kStartPtrPool, kEndPtrPool, kStepPtrPool, kSaveStepPtrPool, kSaveResetPtrPool,
                         kRandomKindPtrPool, kCounterPtrPool, kAnswerPtrPool, kCheckListPtrPool})
            Plant32(pool, kWorkPtr);
        Plant32(kWorkPtr, 0);
        UseGameHeap();
        // G01SubAlloc1000, G01SubFree, Counter9Init and HalfPairClear.
        for (u32 pool : {0x02042F88u, 0x020440B4u, 0x020440D8u, 0x020440F4u}) Plant32(pool, kG01);
        Fill(kG01, kG01Bytes, 0);
        RecompForgetLoadedOverlays();
    }

    u32 Block() { return Peek32(kWorkPtr); }
    // A block of `size` bytes and kind `kind` taken from the real heap.
    u32 HeapBlock(u32 size, u32 kind) { return Call(MemAlloc_routine, {size, kind}).r0; }
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size;
        return false;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
};

} // namespace ov04test

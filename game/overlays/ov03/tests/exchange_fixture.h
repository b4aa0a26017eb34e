// The data-exchange scene's fixture: GameTest with overlay 3 loaded (its
// signature words planted), `Ov3Globals` and every work block's pointer word
// behind the literal words of the routines that read them, the main
// program's real heap (game/tests/fixture/main_services.h), the storage list's G01
// globals behind their literal words, and overlay 1's saved-index store as a
// double that keeps the slots the scenes write (overlay 1 has no translation).
#pragma once

#include <array>
#include <vector>

#include "game/overlays/ov03/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov03test {
using namespace ov03;

constexpr u32 kGlobals = 0x02350000;
// One pointer word per work block.
constexpr u32 kSceneAPtr = 0x02350020, kSceneBPtr = 0x02350024, kXferAPtr = 0x02350028, kXferBPtr = 0x0235002C,
              kXferCPtr = 0x02350030, kPickPtr = 0x02350034, kSceneCPtr = 0x02350038, kSceneDPtr = 0x0235003C;
// The storage list's G01 global block (mark block pointer at +8).
constexpr u32 kG01 = 0x02350100, kG01Bytes = 20, kG01Marks = 8, kG01Order = 16, kG01Position = 2;
constexpr u32 kSavedIndexSlots = 32;


class ExchangeTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(3);
        Fill(kGlobals, 0x40, 0);
        for (u32 pool : {kHeadGlobalsPool, 0x0233CAA4u, 0x0233CAB4u, 0x0233CAC4u, 0x0233CAD4u, 0x0233CAE4u,
                         0x0233CAF4u, 0x0233CB04u})
            Plant32(pool, kGlobals);
        const std::pair<std::vector<u32>, u32> pointers[] = {
            {{kSceneACreatePool, kSceneAFreePool, kSceneAUpdatePool}, kSceneAPtr},
            {{kSceneBCreatePool, kSceneBFreePool, kSceneBUpdatePool}, kSceneBPtr},
            {{kXferACreatePool, kXferAFreePool, kXferAUpdatePool}, kXferAPtr},
            {{kXferBCreatePool, kXferBCreateDefaultPool, kXferBFreePool, kXferBUpdatePool}, kXferBPtr},
            {{kXferCCreatePool, kXferCFreePool, kXferCRunPool, kXferCUpdatePools[0], kXferCUpdatePools[1],
              kXferCUpdatePools[2], kXferCMenuClearPool, kXferCSaveResetPool, kXferCSaveStepPool},
             kXferCPtr},
            {{kPickCreatePool, kPickFreePool, kPickIndexPool, kPickFlagPool, kPickUpdatePool, kPickPromptClearPool,
              kPickMenuCClosePool},
             kPickPtr},
            {{kSceneCCreatePool, kSceneCFreePool, kSceneCUpdatePool}, kSceneCPtr},
            {{kSceneDCreatePool, kSceneDFreePool, kSceneDUpdatePool}, kSceneDPtr},
        };
        for (const auto& [pools, word] : pointers) {
            for (u32 pool : pools) Plant32(pool, word);
            Plant32(word, 0);
        }
        UseGameHeap();
        // G01SubAlloc1000, G01SubFree, Counter9Init, HalfPairClear and the mark clear.
        for (u32 pool : {0x02042F88u, 0x020440B4u, 0x020440D8u, 0x020440F4u}) Plant32(pool, kG01);
        Fill(kG01, kG01Bytes, 0);
        // Ov1SavedIndexGet (slot) -> the value last kept; Ov1SavedIndexSet (slot, value).
        savedIndex.fill(0);
        Fake(Ov1SavedIndexGet_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 3 uses";
            return r[0] < kSavedIndexSlots ? savedIndex[r[0]] : 0u;
        });
        Fake(Ov1SavedIndexSet_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 3 uses";
            if (r[0] < kSavedIndexSlots) savedIndex[r[0]] = r[1];
        });
        RecompForgetLoadedOverlays();
    }

    // The block a creator stored into a pointer word.
    u32 BlockAt(u32 pointerWord) { return Peek32(pointerWord); }
    // Whether the heap holds a block of kind 8 and `size` bytes at `address`.
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kWorkHeapKind;
        return false;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

    std::array<u32, kSavedIndexSlots> savedIndex{};
};

} // namespace ov03test

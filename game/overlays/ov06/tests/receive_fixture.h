// The record-receive scenes' fixture: GameTest with overlay 6 loaded (its
// signature words planted), `Ov6Globals` and every work block's pointer word
// behind the literal words of the routines that read them, the main
// program's real heap (game/tests/fixture/main_services.h), and overlay 1's
// saved-index store as a double that keeps the slots the scenes write
// (overlay 1 has no translation). The prompt routines' main-program targets
// (the cursor routine and the text-prompt opener) are planted addresses the
// tests double.
#pragma once

#include <array>

#include "game/overlays/ov06/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov06test {
using namespace ov06;

constexpr u32 kGlobals = 0x02350000;
constexpr u32 kMenuPtr = 0x02350020, kCodePtr = 0x02350024, kLinkPtr = 0x02350028;
// The main-program routines behind the prompt routines' literal words.
constexpr u32 kCursorRoutine = 0x02351000, kTextOpenRoutine = 0x02351100;
constexpr u32 kSavedIndexSlots = 8;

class ReceiveTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(6);
        Fill(kGlobals, 0x40, 0);
        for (u32 pool : {kHeadGlobalsPool, kSetModePool, kGetModePool, kSetWord4Pool, kGetWord4Pool})
            Plant32(pool, kGlobals);
        const std::pair<std::array<u32, 3>, u32> pointers[] = {
            {{kMenuCreatePool, kMenuFreePool, kMenuStepPool}, kMenuPtr},
            {{kCodeCreatePool, kCodeFreePool, kCodeStepPool}, kCodePtr},
            {{kLinkCreatePool, kLinkFreePool, kLinkStepPool}, kLinkPtr},
        };
        for (const auto& [pools, word] : pointers) {
            for (u32 pool : pools) Plant32(pool, word);
            Plant32(word, 0);
        }
        Plant32(kChoiceCursorPool, kCursorRoutine);
        Plant32(kTextOpenPool, kTextOpenRoutine);
        UseGameHeap();
        // Ov1SavedIndexGetB (slot) -> the value last kept; Ov1SavedIndexSetB (slot, value).
        savedIndex.fill(0);
        Fake(Ov1SavedIndexGetB_routine.address, [this](u32* r) {
            EXPECT_TRUE(r[0] >= 4 && r[0] < kSavedIndexSlots) << "overlay 6 uses slots 4 to 7";
            return r[0] < kSavedIndexSlots ? savedIndex[r[0]] : 0u;
        });
        Fake(Ov1SavedIndexSetB_routine.address, [this](u32* r) {
            EXPECT_TRUE(r[0] >= 4 && r[0] < kSavedIndexSlots) << "overlay 6 uses slots 4 to 7";
            if (r[0] < kSavedIndexSlots) savedIndex[r[0]] = r[1];
        });
        RecompForgetLoadedOverlays();
    }

    // Whether the heap holds a block of kind 8 and `size` bytes at `address`.
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kWorkHeapKind;
        return false;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }

    std::array<u32, kSavedIndexSlots> savedIndex{};
};

} // namespace ov06test

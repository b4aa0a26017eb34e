// The peer scenes' fixture: GameTest with overlay 7 loaded (its signature
// words planted), the main program's real heap (ov29/tests/main_services.h),
// the pointer words of the link sequence and scene A behind the literal words
// of their routines, overlay 1's saved-index store as a double that keeps the
// slots the scenes write (overlay 1 has no translation),
// and the prompt routines' main-program targets (the cursor routine and the
// text-prompt opener) at planted addresses the tests double.
#pragma once

#include <array>
#include <vector>

#include "game/overlays/ov07/layout.h"
#include "game/overlays/ov29/tests/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov07test {
using namespace ov07;

constexpr u32 kCursorRoutine = 0x02351000, kMessageOpenRoutine = 0x02351100;
constexpr u32 kLinkStepPtr = 0x02350000, kSceneAPtr = 0x02350004, kXferAPtr = 0x02350008, kXferBPtr = 0x0235000C,
              kSceneBPtr = 0x02350010;
constexpr u32 kSavedIndexSlots = 0x16;

class PeerTest : public ov29services::WithMainServices<fentest::GameTest> {
protected:
    void SetUp() override {
        WithMainServices::SetUp();
        PlantOverlaySignature(7);
        for (u32 pool :
             {kLinkStepCreatePool, kLinkStepSetParamPool, kLinkStepRunPool, kLinkStepStatusPool, kLinkStepFreePool})
            Plant32(pool, kLinkStepPtr);
        Plant32(kLinkStepPtr, 0);
        const std::pair<std::vector<u32>, u32> pointers[] = {
            {{kSceneACreatePool, kSceneAUpdatePool, kSceneAFreePool}, kSceneAPtr},
            {{kXferACreatePool, kXferARunPool, kXferAFreePool}, kXferAPtr},
            {{kXferBCreatePool, kXferBRunPool, kXferBFreePool, kXferBChangedPool}, kXferBPtr},
            {{kSceneBCreatePool, kSceneBUpdatePool, kSceneBFreePool, kSceneBMarkedCountPool}, kSceneBPtr},
        };
        for (const auto& [pools, word] : pointers) {
            for (u32 pool : pools) Plant32(pool, word);
            Plant32(word, 0);
        }
        // Ov1SavedIndexGetE (slot) -> the value last kept; Ov1SavedIndexSetE (slot, value).
        savedIndex.fill(0);
        Fake(Ov1SavedIndexGetE_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 7 uses";
            return r[0] < kSavedIndexSlots ? savedIndex[r[0]] : 0u;
        });
        Fake(Ov1SavedIndexSetE_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 7 uses";
            if (r[0] < kSavedIndexSlots) savedIndex[r[0]] = r[1];
        });
        UseGameHeap();
        Plant32(kChoiceCursorPool, kCursorRoutine);
        Plant32(kMessageOpenPool, kMessageOpenRoutine);
        RecompForgetLoadedOverlays();
    }
    // Whether the heap holds a block of kind 8 and `size` bytes at `address`.
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kWorkHeapKind;
        return false;
    }
    // A recording double that runs the real routine: its calls show in the log.
    void Through(u32 address, void (*real)()) {
        MarkPassThrough(address);
        Spy(address, [real](u32*) { real(); });
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // The division hooks as the runtime's arithmetic hooks work them out
    // (the test registry holds the game's rows only): signed 32-bit quotient
    // and remainder, unsigned 64-bit quotient and remainder, a 64-bit
    // divisor of 0 leaving the dividend.
    void UseDivisionHooks() {
        Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        Double(HookModU64_routine.address, [] {
            fentest::UnsignedModulo64(recomp.regs);
            fen::ReturnToLr();
        });
    }

    std::array<u32, kSavedIndexSlots> savedIndex{};
};

} // namespace ov07test

// The upper library's tests' fixture: overlay 0 loaded, the hook table behind
// its word with the allocator model of ulib_heap.h, and records of 32-bit keys
// for the containers' callbacks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ulib_test {
using namespace ov00;

class ULibTest : public WithULibHeap<fentest::GameTest> {
protected:
    static constexpr u32 kHookTable = 0x02100000, kHeap = 0x02200000, kHeapEnd = ov00::kOverlayBase;
    static constexpr u32 kData = 0x02110000; // records a test plants
    // The hooks and the containers' callbacks: guest routines the test plays.
    static constexpr u32 kAllocHook = 0x02180000, kFreeHook = 0x02180010, kReallocHook = 0x02180020,
                         kRelease = 0x02180030, kCompare = 0x02180040, kHash = 0x02180050, kVisit = 0x02180060;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        Spy(kRelease);
        // Records compare by their first word, ordered as signed numbers.
        Fake(kCompare, [this](u32* r) {
            const s32 a = static_cast<s32>(Peek32(r[0])), b = static_cast<s32>(Peek32(r[1]));
            return static_cast<u32>(a < b ? -1 : a > b ? 1 : 0);
        });
        Fake(kHash, [this](u32* r) { return Peek32(r[0]) % r[1]; });
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
    }

    // A record of `size` bytes at kData + 256 * slot: key word, then a tag word.
    u32 Rec(u32 slot, u32 key, u32 tag = 0) {
        const u32 a = kData + 256 * slot;
        Plant32(a, key);
        Plant32(a + 4, tag);
        return a;
    }
    // Arguments of every call to `address`, first argument only.
    std::vector<u32> FirstArgs(u32 address) {
        std::vector<u32> out;
        for (const auto& c : CallsTo(address)) out.push_back(c.r0);
        return out;
    }
    std::vector<u32> Keys(u32 array) {
        std::vector<u32> out;
        const u32 n = Peek32(array + kUlaCount), size = Peek32(array + kUlaElementSize),
                  data = Peek32(array + kUlaData);
        for (u32 i = 0; i < n; i++) out.push_back(Peek32(data + i * size));
        return out;
    }
};

} // namespace ulib_test

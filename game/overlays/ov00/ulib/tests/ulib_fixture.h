// The upper library's tests' fixture: overlay 0 loaded, the hook table behind
// its word with a host model of the three allocator hooks over a guest heap
// (blocks' contents stay in guest memory; the n-th allocation or growth can
// be told to fail), and records of 32-bit keys for the containers' callbacks.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ulib_test {
using namespace ov00;

class ULibTest : public fentest::GameTest {
protected:
    static constexpr u32 kHookTable = 0x02100000, kHeap = 0x02200000, kHeapEnd = 0x02300000;
    static constexpr u32 kData = 0x02110000; // records a test plants
    // The hooks and the containers' callbacks: guest routines the test plays.
    static constexpr u32 kAllocHook = 0x02180000, kFreeHook = 0x02180010, kReallocHook = 0x02180020,
                         kRelease = 0x02180030, kCompare = 0x02180040, kHash = 0x02180050, kVisit = 0x02180060;

    std::map<u32, u32> live; // block -> size
    u32 next = kHeap;
    int allocations = 0, failAt = 0; // failAt: the n-th allocation or growth fails (0: none)

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kHookTable, 24, 0);
        Plant32(kULibHookTablePool, kHookTable);
        Plant32(kHookTable + kUhtAlloc, kAllocHook);
        Plant32(kHookTable + kUhtFree, kFreeHook);
        Plant32(kHookTable + kUhtRealloc, kReallocHook);
        Fake(kAllocHook, [this](u32* r) { return Allocate(r[0]); });
        Fake(kReallocHook, [this](u32* r) { return Reallocate(r[0], r[1]); });
        Fake(kFreeHook, [this](u32* r) {
            EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
            live.erase(r[0]);
        });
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

    u32 Allocate(u32 size) {
        if (++allocations == failAt) return 0;
        const u32 block = next;
        next += (size + 15) & ~15u;
        EXPECT_LT(next, kHeapEnd) << "test heap exhausted";
        live[block] = size;
        return block;
    }
    // Moves every block it resizes, so that a caller keeping the old address shows.
    u32 Reallocate(u32 old, u32 size) {
        const u32 block = Allocate(size);
        if (block == 0 || old == 0) return block;
        EXPECT_EQ(live.count(old), 1u) << "realloc of a block not allocated";
        const u32 keep = std::min(live[old], size);
        for (u32 i = 0; i < keep; i++) Put8(block + i, Peek8(old + i));
        Fill(old, live[old], 0xEE);
        live.erase(old);
        return block;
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

// A host model of the game's three allocator hooks, planted behind the upper
// library's hook table, for any fixture whose routines allocate through
// ULibAlloc, ULibRealloc and ULibFree: blocks come from a guest heap and keep
// their contents in guest memory; the n-th allocation or growth can be told
// to fail; a growth moves the block, so that a caller keeping the old address
// shows; a free of a block that is not live fails the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_test {
using fen::u32;

template <class Base>
class WithULibHeap : public Base {
protected:
    std::map<u32, u32> live; // block -> size
    std::vector<u32> freed;  // blocks freed, in order
    u32 next = 0, heapEnd = 0;
    int allocations = 0, failAt = 0; // failAt: the n-th allocation or growth fails (0: none)

    // The hook table at `table`, its hooks at the three addresses (guest
    // routines the test plays), the heap over [heap, end).
    void PlantULibHeap(u32 table, u32 allocHook, u32 freeHook, u32 reallocHook, u32 heap, u32 end) {
        // A heap grown into the overlay overwrites its routines' entry words,
        // and the next call into one jumps to heap data.
        EXPECT_TRUE(heap >= ov00::kOverlayBase || end <= ov00::kOverlayBase)
            << "the test heap lies over the overlay's code";
        next = heap, heapEnd = end;
        this->Fill(table, 24, 0);
        this->Plant32(ov00::kULibHookTablePool, table);
        this->Plant32(table + ov00::kUhtAlloc, allocHook);
        this->Plant32(table + ov00::kUhtFree, freeHook);
        this->Plant32(table + ov00::kUhtRealloc, reallocHook);
        this->Fake(allocHook, [this](u32* r) { return Allocate(r[0]); });
        this->Fake(reallocHook, [this](u32* r) { return Reallocate(r[0], r[1]); });
        this->Fake(freeHook, [this](u32* r) {
            EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
            live.erase(r[0]);
            freed.push_back(r[0]);
        });
    }

    u32 Allocate(u32 size) {
        if (++allocations == failAt) return 0;
        // A bump heap never reuses a block: past its end a block would lie over
        // whatever the test placed above it (the guest stack too), so the
        // allocation fails instead, as the game's heap would.
        const uint64_t rounded = (uint64_t{size} + 15) & ~uint64_t{15};
        if (rounded > heapEnd - next) {
            ADD_FAILURE() << "test heap exhausted: " << size << " bytes asked, " << heapEnd - next << " left";
            return 0;
        }
        const u32 block = next;
        next += static_cast<u32>(rounded);
        live[block] = size;
        return block;
    }
    u32 Size(u32 block) { return live.count(block) ? live[block] : 0; } // 0 when not live
    u32 Reallocate(u32 old, u32 size) {
        const u32 block = Allocate(size);
        if (block == 0 || old == 0) return block;
        EXPECT_EQ(live.count(old), 1u) << "realloc of a block not allocated";
        const u32 keep = std::min(live[old], size);
        for (u32 i = 0; i < keep; i++) this->Put8(block + i, this->Peek8(old + i));
        this->Fill(old, live[old], 0xEE);
        live.erase(old);
        return block;
    }
};

} // namespace ulib_test

// The upper request client's tests' fixture: overlay 0 loaded, the slot table
// behind its word, and the upper library's allocator as a host model over a
// guest heap (its blocks' contents stay in guest memory) that can be told to
// fail the n-th allocation. The socket wrappers are recorded and answer 0.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace upclient_test {
using namespace ov00;

class UpClientTest : public fentest::GameTest {
protected:
    static constexpr u32 kTable = 0x02100000, kHeap = 0x02200000, kHeapEnd = 0x02300000;
    static constexpr u32 kData = 0x02110000; // texts and records a test plants
    // Where the test's game data sits: the header separator, line end, secure prefix.
    static constexpr u32 kSeparator = 0x02108000, kLineEnd = 0x02108010, kSecurePrefix = 0x02108020,
                         kDecimalFormat = 0x02108030;

    std::map<u32, u32> live; // block -> size
    u32 next = kHeap;
    int allocations = 0, failAt = 0; // failAt: the n-th allocation or growth fails (0: none)

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kTable, 16, 0);
        Plant32(kUpHttpsTablePool, kTable);
        PlantString(kSeparator, ": ");
        PlantString(kLineEnd, "\r\n");
        PlantString(kSecurePrefix, "https://");
        PlantString(kDecimalFormat, "%d");
        Plant32(kUpBufSeparatorPool, kSeparator);
        Plant32(kUpBufLineEndPool, kLineEnd);
        Plant32(kUpHttpsRedirectSecurePrefixPool, kSecurePrefix);
        Plant32(kUpHttpsSslModeSecurePrefixPool, kSecurePrefix);
        Plant32(kUpBufDecimalFormatPool, kDecimalFormat);
        Fake(ULibAlloc_routine.address, [this](u32* r) { return Allocate(r[0]); });
        Fake(ULibRealloc_routine.address, [this](u32* r) { return Reallocate(r[0], r[1]); });
        Fake(ULibFree_routine.address, [this](u32* r) {
            if (r[0] != 0) {
                EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
                live.erase(r[0]);
            }
        });
        for (u32 a : {ULibSockShutdown_routine.address, ULibSockClose_routine.address, ULibForwardD_routine.address})
            Returns(a, 0);
    }

    // ULibAlloc: a block, or 0 when this is the allocation told to fail.
    u32 Allocate(u32 size) {
        if (++allocations == failAt) return 0;
        const u32 block = next;
        next += (size + 15) & ~15u;
        EXPECT_LT(next, kHeapEnd) << "test heap exhausted";
        live[block] = size;
        return block;
    }
    // ULibRealloc: the block resized (contents kept), or 0 with the old one untouched.
    u32 Reallocate(u32 old, u32 size) {
        const u32 block = Allocate(size);
        if (block == 0 || old == 0) return block;
        EXPECT_EQ(live.count(old), 1u) << "realloc of a block not allocated";
        const u32 keep = std::min(live[old], size);
        for (u32 i = 0; i < keep; i++) Put8(block + i, Peek8(old + i));
        live.erase(old);
        return block;
    }
    u32 Size(u32 block) { return live.count(block) ? live[block] : 0; }

    // A block the allocator hands out with a text in it (the request's owned texts).
    u32 OwnedText(const std::string& s) {
        const u32 block = Allocate(static_cast<u32>(s.size() + 1));
        PlantString(block, s);
        return block;
    }

    // The upper library's arrays as their contract has them, over ULibArray
    // records in guest memory: +0 count, +4 capacity, +8 element size, +20 storage.
    void UseArrays() {
        Fake(ULibArrayCreate_routine.address, [this](u32* r) { return NewArray(r[0], r[1]); });
        Fake(ULibArrayCount_routine.address, [this](u32* r) { return Peek32(r[0]); });
        Fake(ULibArrayAt_routine.address,
             [this](u32* r) { return r[1] < Peek32(r[0]) ? Peek32(r[0] + 20) + r[1] * Peek32(r[0] + 8) : 0; });
        Fake(ULibArrayAppend_routine.address, [this](u32* r) {
            if (r[0] == 0) return;
            const u32 array = r[0], size = Peek32(array + 8), count = Peek32(array);
            if (count == Peek32(array + 4)) {
                Plant32(array + 20, Reallocate(Peek32(array + 20), (count + 8) * size));
                Plant32(array + 4, count + 8);
            }
            for (u32 i = 0; i < size; i++) Put8(Peek32(array + 20) + count * size + i, Peek8(r[1] + i));
            Plant32(array, count + 1);
        });
        Fake(ULibArrayDestroy_routine.address, [this](u32* r) {
            EXPECT_EQ(Peek32(r[0] + 16), 0u) << "no release routine";
            live.erase(Peek32(r[0] + 20));
            live.erase(r[0]);
        });
    }
    u32 NewArray(u32 size, u32 capacity) {
        if (capacity == 0) capacity = 8;
        const u32 array = Allocate(24);
        if (array == 0) return 0;
        const u32 storage = Allocate(size * capacity);
        Plant32(array, 0), Plant32(array + 4, capacity), Plant32(array + 8, size), Plant32(array + 12, 8);
        Plant32(array + 16, 0), Plant32(array + 20, storage);
        return array;
    }

    u32 Buf(u32 request, u32 field, u32 off) { return Peek32(request + field + off); }
    u32 Slot(u32 i) { return Peek32(Peek32(kTable + kUhtSlots) + 4 * i); }
    u32 Create() { return Call(UpHttpsRequestCreate_routine, {}).r0; }
};

} // namespace upclient_test

// A peer manager in guest memory with the upper library's allocator hooks and
// clock as recording doubles that answer as their contracts say: a bump heap
// that can fail any one allocation and keeps the set of live blocks.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace peermgr_test {
using namespace ov00;

// The C library generator's multiplier, planted behind its word.
constexpr u32 kRandMultiplier = 1103515245;

class PeerManagerTest : public fentest::GameTest {
protected:
    static constexpr u32 kManager = 0x02100000, kHashRecord = 0x02100100, kMgrArray = 0x02100200,
                         kEmptyText = 0x02100300, kRandState = 0x02100400, kHeap = 0x02180000,
                         kAllocTable = 0x02100500, kMgrArrayBlock = 0x02100600;
    static constexpr u32 kAllocHook = 0x02300800, kFreeHook = 0x02300810;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kManager, 76, 0);
        Plant32(kManager + kUpPeerMgrSocket, 7);
        Plant32(kManager + kUpPeerMgrHash, kHashRecord);
        Plant32(kManager + kUpPeerMgrArray, kMgrArray);
        Plant32(kManager + kUpPeerMgrSendCapacity, 0x400);
        Plant32(kManager + kUpPeerMgrRecvCapacity, 0x300);
        Put8(kEmptyText, 0);
        // The C library's generator behind its words.
        Plant32(0x020895D8, kRandState);
        Plant32(0x020895F0, kRandState);
        Plant32(0x020895DC, kRandMultiplier);
        Plant32(0x020895E0, 0x7FFF);
        // The upper library's allocator hooks behind its table's word.
        Fill(kAllocTable, 24, 0);
        Plant32(kULibHookTablePool, kAllocTable);
        Plant32(kAllocTable + kUhtAlloc, kAllocHook);
        Plant32(kAllocTable + kUhtFree, kFreeHook);
        Fake(kAllocHook, [this](u32* r) { r[0] = Allocate(r[0]); });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32* r) { r[0] = Allocate(kUpPeerEntryBytes); });
        Fake(kFreeHook, [this](u32* r) {
            EXPECT_EQ(live.erase(r[0]), 1u) << "freed a block that is not live";
            freed.push_back(r[0]);
        });
        // The manager's own array: an empty one over a live block.
        Fill(kMgrArray, kULibArrayBytes, 0);
        Plant32(kMgrArray + kUlaCapacity, 4), Plant32(kMgrArray + kUlaElementSize, 4);
        Plant32(kMgrArray + kUlaData, kMgrArrayBlock);
        Fake(ULibMilliseconds_routine.address, [this](u32* r) { r[0] = now; });
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address, [this](u32* r) {
            if (Peek32(r[0]) == 0) {
                Plant32(r[0], kEmptyText);
                Plant32(r[1], 0);
            } else if (Peek32(r[1]) == ~0u) {
                Plant32(r[1], static_cast<u32>(String(Peek32(r[0])).size()) + 1);
            }
        });
    }

    // A block from the bump heap, or 0 for the allocation numbered failAt.
    u32 Allocate(u32 size) {
        if (allocations++ == failAt) return 0;
        const u32 block = heapTop;
        heapTop += (size + 15) & ~15u;
        Fill(block, size, 0xCD);
        live.insert(block);
        return block;
    }
    u32 Peek16(u32 a) { return Peek8(a) | Peek8(a + 1) << 8; }


    u32 now = 1000;
    u32 heapTop = kHeap, allocations = 0, failAt = ~0u;
    std::set<u32> live;
    std::vector<u32> freed;
};

// The check bit a seed must carry at each position, as the peers agree on it.
inline u32 ModelNextBit(u32 bit, u32 i, u8 prev, u8 first) {
    auto check = [](u32 v) { return (v & kUpPeerTokenCheckBit) != 0 ? 1u : 0u; };
    return bit ^ (prev < first ? 1u : 0u) ^ check(i ^ prev) ^ check(first) ^
           (first < kUpPeerTokenThreshold ? 1u : 0u);
}

} // namespace peermgr_test

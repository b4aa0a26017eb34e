// An entry's byte buffers at their limits, on a block in guest memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"

namespace peermgr_buffers_test {
namespace {
using namespace peerlink_test;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kBuf = 0x02110000, kBlock = 0x02111000, kText = 0x02112000;

class PeerBufferTest : public PeerLinkTest {
protected:
    void Setup(u32 capacity, const std::vector<u8>& held) {
        Plant32(kBuf + kUpPeerBufData, kBlock);
        Plant32(kBuf + kUpPeerBufCapacity, capacity);
        Plant32(kBuf + kUpPeerBufPosition, static_cast<u32>(held.size()));
        Fill(kBlock, 64, 0xEE);
        PlantBytes(kBlock, held);
    }
    static std::vector<u8> Count(u32 n) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>(i);
        return v;
    }
};

TEST_F(PeerBufferTest, InitTakesTheBlockOrReportsNoMemory) {
    PlantDistinct(kBuf, 16, 4);
    Plant32(kBuf + kUpPeerBufPosition, 3);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerBufferInit_routine, {kBuf, 0x10000}).r0, 1u);
        EXPECT_EQ(CallsTo(kAllocHook).back().r0, 0x10000u);
        const u32 block = Peek32(kBuf + kUpPeerBufData);
        EXPECT_EQ(live.count(block), 1u) << "the block allocated";
        watch.ExpectChanges({At32(kBuf + kUpPeerBufData, block), At32(kBuf + kUpPeerBufCapacity, 0x10000)});
    }

    Plant32(kBuf + kUpPeerBufData, 0x1234), Plant32(kBuf + kUpPeerBufCapacity, 0x5A5A5A5A);
    failAt = allocations + 1;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpPeerBufferInit_routine, {kBuf, 64}).r0, 0u);
    watch.ExpectChanges({At32(kBuf + kUpPeerBufData, 0)}); // no block: capacity and position kept
}

TEST_F(PeerBufferTest, SpaceIsSignedCapacityMinusPosition) {
    struct Case {
        u32 capacity, position, space;
    } cases[] = {{0x10000, 0x10000, 0}, {0x10000, 0, 0x10000}, {16, 17, ~0u}, {0, 0, 0}};
    for (const Case& c : cases) {
        Plant32(kBuf + kUpPeerBufCapacity, c.capacity);
        Plant32(kBuf + kUpPeerBufPosition, c.position);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpPeerBufferSpace_routine, {kBuf}).r0, c.space);
        watch.ExpectUnchanged();
    }
}

TEST_F(PeerBufferTest, PutsAppendAtThePosition) {
    Setup(64, {1, 2});
    PlantString(kText, "abc");
    MemoryWatch watch = WatchMemory();
    Call(UpPeerBufferPutByte_routine, {kBuf, 0x1AB});
    Call(UpPeerBufferPutU16_routine, {kBuf, 0xFF1234});
    Call(UpPeerBufferPutBytes_routine, {kBuf, kText, ~0u});
    Call(UpPeerBufferPutBytes_routine, {kBuf, kText + 1, 2});
    const std::vector<u8> put{0xAB, 0x12, 0x34, 'a', 'b', 'c', 'b', 'c'};
    std::vector<ChangedBytes> changes{At32(kBuf + kUpPeerBufPosition, 10)};
    for (u32 i = 0; i < put.size(); i++) changes.push_back(At8(kBlock + 2 + i, put[i]));
    watch.ExpectChanges(changes); // the held bytes, the text and the block past the position as they were
}

TEST_F(PeerBufferTest, PutBytesOfNothingLeavesTheBuffer) {
    Setup(64, {9});
    PlantString(kText, "abc");
    MemoryWatch watch = WatchMemory();
    for (auto [source, count] : {std::pair<u32, u32>{0, 3}, {kText, 0}, {0, ~0u}}) {
        Call(UpPeerBufferPutBytes_routine, {kBuf, source, count});
    }
    watch.ExpectUnchanged();
}

TEST_F(PeerBufferTest, RemoveClosesTheGap) {
    struct Case {
        u32 offset, count;
        std::vector<u8> left;
    } cases[] = {
        {~0u, 4, {0, 1, 2, 3, 4, 5}},        {2, 3, {0, 1, 5, 6, 7, 8, 9}}, {0, 10, {}},
        {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {~0u, 0, Count(10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " " << c.count);
        Setup(64, Count(10));
        // The tail moved down over the gap, the bytes behind it as they were; nothing else.
        std::vector<u8> block = Bytes(kBlock, 64);
        std::copy(c.left.begin(), c.left.end(), block.begin());
        MemoryWatch watch = WatchMemory();
        Call(UpPeerBufferRemove_routine, {kBuf, c.offset, c.count});
        watch.ExpectChanges({{kBlock, block}, At32(kBuf + kUpPeerBufPosition, static_cast<u32>(c.left.size()))});
    }
}

// Positions past 16 bits (a buffer of 65,536 bytes and more): puts and the
// remove work at the whole position and carry it across the 64 KiB line.
TEST_F(PeerBufferTest, PositionsPastSixteenBitsAreWhole) {
    constexpr u32 kData = kBlock - 0x10000 + 0x100; // its bytes around 0x10000 lie past kBlock's
    PlantString(kText, "abc");
    const auto plant = [&] {
        Plant32(kBuf + kUpPeerBufData, kData);
        Plant32(kBuf + kUpPeerBufCapacity, 0x10400);
        Plant32(kBuf + kUpPeerBufPosition, 0xFFFE);
        Fill(kData + 0xFFE0, 0x40, 0xEE);
    };
    {
        plant();
        MemoryWatch watch = WatchMemory();
        Call(UpPeerBufferPutU16_routine, {kBuf, 0x1234});       // 0xFFFE, 0xFFFF: its second byte crosses
        Call(UpPeerBufferPutBytes_routine, {kBuf, kText, 3});   // from 0x10000
        Call(UpPeerBufferPutByte_routine, {kBuf, 0xAB});        // at 0x10003
        Call(UpPeerBufferRemove_routine, {kBuf, 0xFFF0, 0x10}); // back across the line
        watch.ExpectChanges({{kData + 0xFFF0, {'a', 'b', 'c', 0xAB}},
                             {kData + 0xFFFE, {0x12, 0x34, 'a', 'b', 'c', 0xAB}},
                             At32(kBuf + kUpPeerBufPosition, 0xFFF4)});
    }
    plant();
    MemoryWatch watch = WatchMemory();
    Call(UpPeerBufferPutBytes_routine, {kBuf, kText, 3}); // across the line
    watch.ExpectChanges({{kData + 0xFFFE, {'a', 'b', 'c'}}, At32(kBuf + kUpPeerBufPosition, 0x10001)});
}

} // namespace
} // namespace peermgr_buffers_test

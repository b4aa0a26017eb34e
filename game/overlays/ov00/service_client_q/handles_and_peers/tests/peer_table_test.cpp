// The context's peer table and the entry tables: removal checked against a
// host model of the six arrays, the recount, the look-ups by bit number and
// identifier, and the table slots. The context comes from SvcContextGet,
// which stands in with the fixture's context.
#include <gtest/gtest.h>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_peer_table_test {
namespace {
using namespace svcqhtest;
using fentest::At8;
using fentest::MemoryWatch;

// Goes in r0 of the routines that take no argument, so that a result left unset shows.
constexpr u32 kStaleR0 = 0xC0DE0001;

class SvcqPeerTableTest : public SvcqTest {
protected:
    static constexpr u32 kTableA = 0x02118000, kTableB = 0x02118100, kEntryRecords = 0x02118200;

    void SetUp() override {
        SvcqTest::SetUp();
        SetContext(kContext);
        for (u32 pool : {0x022E2150u, 0x022E2190u, 0x022E2104u, 0x022E2250u}) Plant32(pool, kTableA);
        Plant32(0x022E2208, kTableB);
        Plant32(0x022E2100, kSvcqGlobals);
        Fill(kTableA, 32 * 4, 0);
        Fill(kTableB, 32 * 8, 0);
    }
    struct Peer {
        u32 address, port, id, joinAddress, joinPort, bit;
        bool operator==(const Peer&) const = default;
    };
    // The identifier uses its upper half so a narrower read of it shows; the ports differ from
    // peer to peer in both bytes, the join port with its top bit set.
    static Peer Made(u32 i) {
        return {0xA0000000 + i, 0x101 * (i + 1),    0x5A000000 + 1000 + i,
                0xB0000000 + i, 0x8000 + 0x101 * i, 3 * i + 1};
    }
    void Put(u32 i, const Peer& p) {
        Plant32(kContext + kSvcContextPeerAddress + 4 * i, p.address);
        Put16(kContext + kSvcContextPeerPort + 2 * i, p.port);
        Plant32(kContext + kSvcContextPeerId + 4 * i, p.id);
        Plant32(kContext + kSvcContextPeerFromAddress + 4 * i, p.joinAddress);
        Put16(kContext + kSvcContextPeerFromPort + 2 * i, p.joinPort);
        Put8(kContext + kSvcContextPeerBit + i, p.bit);
    }
    Peer Get(u32 i) {
        return {
            Peek32(kContext + kSvcContextPeerAddress + 4 * i), Half(kContext + kSvcContextPeerPort + 2 * i),
            Peek32(kContext + kSvcContextPeerId + 4 * i),      Peek32(kContext + kSvcContextPeerFromAddress + 4 * i),
            Half(kContext + kSvcContextPeerFromPort + 2 * i),  Byte(kContext + kSvcContextPeerBit + i)};
    }
    // n peers made by Made(), with their bits in the mask.
    void Peers(u32 n) {
        u32 mask = 0;
        for (u32 i = 0; i < 32; i++) Put(i, i < n ? Made(i) : Peer{});
        // Bits past 31 (peers from the twelfth on) have no place in the mask.
        for (u32 i = 0; i < n; i++)
            if (Made(i).bit < 32) mask |= 1u << Made(i).bit;
        Plant32(kContext + kSvcContextBitMask, mask);
        Put8(kContext + kSvcContextLastPeer, n ? n - 1 : 0);
    }
    // An entry in slot `slot` of table A whose table-B record names `bit`.
    u32 Entry(u32 slot, u32 bit) {
        const u32 e = kEntryRecords + 0x80 * slot;
        Plant32(kTableA + 4 * slot, e);
        Plant32(e + kSvcqEntrySlotRecordWord, kTableB + 8 * slot);
        Put8(kTableB + 8 * slot + kSvcqEntryBSlot, slot);
        Put8(kTableB + 8 * slot + kSvcqEntryBBit, bit);
        return e;
    }
};

TEST_F(SvcqPeerTableTest, RemovalMovesTheLaterPeersDownAndZeroesTheOldLast) {
    struct Case {
        u32 count, index;
    } cases[] = {{3, 0}, {3, 1}, {3, 2}, {1, 0}, {32, 5}, {0, 1}};
    for (const Case& c : cases) {
        if (c.count == 0) Fill(kContext, kSvcContextBytes, 0x5A); // the fields around the peer table too
        Peers(c.count == 0 ? 3 : c.count);
        std::vector<Peer> model;
        for (u32 i = 0; i < 32; i++) model.push_back(Get(i));
        const u32 bit = model[c.index].bit;
        const u32 mask = Peek32(kContext + kSvcContextBitMask) & ~(1u << bit);
        if (c.count > 0) {
            model.erase(model.begin() + c.index);
            model.insert(model.begin() + (c.count - 1), Peer{});
        }
        const std::vector<u8> before = Bytes(kContext, kSvcContextBytes);
        EXPECT_EQ(Call(SvcqPeerRemove_routine, {c.index, c.count}).r0, Made(c.index).id) << c.count << "/" << c.index;
        for (u32 i = 0; i < 32; i++) ASSERT_EQ(Get(i), model[i]) << c.count << "/" << c.index << " peer " << i;
        if (c.count == 0) {
            const std::vector<u8> after = Bytes(kContext, kSvcContextBytes);
            std::vector<u8> want = before;
            for (u32 k = 0; k < 4; k++) want[kSvcContextBitMask + k] = after[kSvcContextBitMask + k];
            want[kSvcContextBitsInUse] = after[kSvcContextBitsInUse];
            EXPECT_EQ(after, want) << "no peers: nothing else moves or clears";
        }
        EXPECT_EQ(Peek32(kContext + kSvcContextBitMask), mask);
        u32 bits = 0;
        for (u32 b = 0; b < 32; b++) bits += mask >> b & 1;
        EXPECT_EQ(Byte(kContext + kSvcContextBitsInUse), bits ? bits - 1 : 0);
        EXPECT_EQ(Byte(kContext + kSvcContextLastPeer), (c.count == 0 ? 3 : c.count) - 1) << "the caller keeps +13";
    }
}

TEST_F(SvcqPeerTableTest, RecountGivesTheBitsInUseMinusOne) {
    struct Case {
        u32 mask, value;
    } cases[] = {{0, 0}, {0x80000000, 0}, {0x1F, 4}, {0xFFFFFFFF, 31}, {0x10001, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        Plant32(kContext + kSvcContextBitMask, c.mask);
        Put8(kContext + kSvcContextBitsInUse, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(SvcrTableScan32_routine, {});
        watch.ExpectChanges({At8(kContext + kSvcContextBitsInUse, c.value)}); // a byte, the mask kept
    }
}

TEST_F(SvcqPeerTableTest, RemovalByBitFindsThePeerOrChangesNothing) {
    Peers(3);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqPeerRemoveByBit_routine, {5}).r0, 0u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Call(SvcqPeerRemoveByBit_routine, {Made(1).bit}).r0, Made(1).id);
    EXPECT_EQ(Get(1), Made(2));
    EXPECT_EQ(Get(2), Peer{});
    SetContext(0);
    // No context: a store through it would land in the ITCM the watch covers.
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqPeerRemoveByBit_routine, {Made(0).bit}).r0, 0u);
    EXPECT_EQ(Call(SvcqPeerRemove_routine, {1, 2}).r0, 0u) << "no context";
    watch.ExpectUnchanged();
}

TEST_F(SvcqPeerTableTest, FreeSlotSearchAndSlotAddresses) {
    for (u32 i = 0; i < 32; i++) Entry(i, i);
    const u32 e = Entry(9, 22);
    MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(SvcqTableScan_routine, {kStaleR0}).r0, 0xFFFFFFFFu);
    full.ExpectUnchanged();
    Plant32(kTableA + 4 * 31, 0); // the last slot is looked at
    EXPECT_EQ(Call(SvcqTableScan_routine, {kStaleR0}).r0, 31u);
    Plant32(kTableA + 4 * 17, 0);
    EXPECT_EQ(Call(SvcqTableScan_routine, {kStaleR0}).r0, 17u);
    Plant32(kTableA + 4 * 3, 0);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqTableScan_routine, {kStaleR0}).r0, 3u);
    EXPECT_EQ(Call(SvcqTableSlotA_routine, {31}).r0, kTableA + 124);
    EXPECT_EQ(Call(SvcqTableSlotB_routine, {31}).r0, kTableB + 248);
    EXPECT_EQ(Call(SvcqEntryFlagByte_routine, {e}).r0, 22u);
    EXPECT_EQ(Call(SvcqEntrySlotByte_routine, {e}).r0, 9u);
    watch.ExpectUnchanged();
}

TEST_F(SvcqPeerTableTest, IdentifierLookupGivesTheTableASlotOfThePeersEntry) {
    Peers(3);
    Entry(5, Made(2).bit);
    Entry(6, 30);
    struct Case {
        u32 id, count, slot;
    } cases[] = {
        {Made(2).id, 3, kTableA + 20}, {Made(2).id, 2, 0}, {Made(0).id, 3, 0}, {77, 3, 0}, {Made(2).id, 0, 0}};
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(Call(SvcqPeerSlotLookup_routine, {c.id, c.count}).r0, c.slot) << c.id << "/" << c.count;
    watch.ExpectUnchanged();
}

} // namespace
} // namespace ov0_svcq_peer_table_test

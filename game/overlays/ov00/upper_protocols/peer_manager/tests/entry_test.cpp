// Peer entries created on a manager with its real entry hash over the upper
// library's real containers; the connect set-up and the manager's deferred
// release; the hello of a connect read off the link through the real socket
// layer.
#include <gtest/gtest.h>

#include <vector>

#include "core/arm/decode.h"
#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_ip_fixture.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/peer_link_fixture.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace peermgr_entry_test {
namespace {
using namespace peerlink_test;

constexpr u32 kOut = 0x02110000;

class PeerEntryTest : public PeerLinkTest {
protected:
    void SetUp() override {
        PeerLinkTest::SetUp();
        Plant32(kManager + kUpPeerMgrRecvCapacity, 0x300);
        Plant32(kOut, 0xEEEEEEEE);
        // Token of a seed: any fixed function of it will do for the set-up.
        Fake(UpPeerTokenFromSeed_routine.address, [this](u32* r) {
            for (u32 i = 0; i < kUpPeerTokenBytes; i++) Put8(r[0] + i, Peek8(r[1] + i) ^ 0x5A);
        });
    }
    u32 AddOutgoing() {
        EXPECT_EQ(Call(UpPeerEntryAddOutgoing_routine, {kManager, kOut, kPeerAddress, kPeerPort}).r0, kUpPeerOk);
        return Peek32(kOut);
    }
};

TEST_F(PeerEntryTest, AddBuildsTheEntryAndRegistersIt) {
    now = 0x8000'0001;
    const size_t before = live.size();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kOut, kPeerAddress, 0xABCD1234}).r0, kUpPeerOk);
    const u32 e = Peek32(kOut);
    // Over the cleared entry both sequence numbers are set as halfwords.
    for (u32 field : {kUpPeerEntrySendSeq, kUpPeerEntryExpectSeq}) {
        fentest::BusStore last{};
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address <= e + field && e + field < st.address + st.width) last = st;
        EXPECT_EQ(last, (fentest::BusStore{e + field, 2, 0})) << field;
    }
    EXPECT_EQ(Lookup(kPeerAddress, 0x1234), e);
    EXPECT_EQ(Peek32(e + kUpPeerEntryAddress), kPeerAddress);
    EXPECT_EQ(Peek16(e + kUpPeerEntryPort), 0x1234u);
    EXPECT_EQ(Peek16(e + kUpPeerEntryPort + 2), 0u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryManager), kManager);
    EXPECT_EQ(Peek32(e + kUpPeerEntryCreated), now);
    EXPECT_EQ(Peek32(e + kUpPeerEntryLastSend), now);
    // Buffers with the manager's capacities, the four lists by their sizes.
    EXPECT_EQ(Peek32(e + kUpPeerEntryRecvBuffer + kUpPeerBufCapacity), 0x300u);
    EXPECT_EQ(Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity), 0x400u);
    EXPECT_EQ(Peek32(e + kUpPeerEntryRecvBuffer + kUpPeerBufPosition), 0u);
    EXPECT_EQ(Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufPosition), 0u);
    const u32 fields[] = {kUpPeerEntryRecvList, kUpPeerEntrySendQueue, kUpPeerEntrySendFilters,
                          kUpPeerEntryRecvFilters};
    const u32 sizes[] = {16, 16, 4, 4}, capacities[] = {64, 64, 2, 2};
    for (int i = 0; i < 4; i++) {
        const u32 list = Peek32(e + fields[i]);
        ASSERT_NE(list, 0u);
        EXPECT_EQ(Peek32(list + kUlaCount), 0u);
        EXPECT_EQ(Peek32(list + kUlaElementSize), sizes[i]);
        EXPECT_EQ(Peek32(list + kUlaCapacity), capacities[i]);
        EXPECT_EQ(Peek32(list + kUlaRelease), 0u);
    }
    // The whole record: the fields above (the blocks where the buffers and
    // lists put them) and every other byte zero.
    std::vector<u8> want(kUpPeerEntryBytes, 0);
    auto put32 = [&want](u32 at, u32 v) {
        for (u32 i = 0; i < 4; i++) want[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put32(kUpPeerEntryAddress, kPeerAddress);
    put32(kUpPeerEntryPort, 0x1234);
    put32(kUpPeerEntryManager, kManager);
    put32(kUpPeerEntryCreated, now);
    put32(kUpPeerEntryLastSend, now);
    for (u32 buffer : {kUpPeerEntryRecvBuffer, kUpPeerEntrySendBuffer}) {
        put32(buffer + kUpPeerBufData, Peek32(e + buffer + kUpPeerBufData));
        put32(buffer + kUpPeerBufCapacity, buffer == kUpPeerEntryRecvBuffer ? 0x300 : 0x400);
    }
    for (u32 list : fields) put32(list, Peek32(e + list));
    EXPECT_EQ(Bytes(e, kUpPeerEntryBytes), want);
    EXPECT_EQ(live.size() - before, 1u + 2 + 2 * 4) << "entry, buffers, lists with their blocks";
}

// The capacities are whole words (65,536 is the default): each buffer gets
// all of its own.
TEST_F(PeerEntryTest, BufferCapacitiesPastSixteenBitsAreTakenWhole) {
    Plant32(kManager + kUpPeerMgrRecvCapacity, 0x10000);
    Plant32(kManager + kUpPeerMgrSendCapacity, 0x10300);
    EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kOut, kPeerAddress, kPeerPort}).r0, kUpPeerOk);
    const u32 e = Peek32(kOut);
    EXPECT_EQ(Peek32(e + kUpPeerEntryRecvBuffer + kUpPeerBufCapacity), 0x10000u);
    EXPECT_EQ(Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufCapacity), 0x10300u);
    EXPECT_EQ(Size(Peek32(e + kUpPeerEntryRecvBuffer + kUpPeerBufData)), 0x10000u);
    EXPECT_EQ(Size(Peek32(e + kUpPeerEntrySendBuffer + kUpPeerBufData)), 0x10300u);
}

// One helper makes the four lists; each of its calls returns after its own BL
// in the routine's code, not after the first list's.
TEST_F(PeerEntryTest, EachListCreationReturnsAfterItsOwnBl) {
    using Tessarin::ArmDecode::EncodeBl;
    const u32 self = UpPeerEntryAdd_routine.address, create = ULibArrayCreate_routine.address;
    const struct {
        u32 bl, field, size, capacity;
    } lists[] = {{self + 0x100, kUpPeerEntryRecvList, 16, 64},
                 {self + 0x120, kUpPeerEntrySendQueue, 16, 64},
                 {self + 0x140, kUpPeerEntrySendFilters, 4, 2},
                 {self + 0x160, kUpPeerEntryRecvFilters, 4, 2}};
    for (const auto& l : lists) Plant32(l.bl, EncodeBl(l.bl, create));
    u32 next = 0x02190000;
    Fake(create, [&next](u32*) { return next += 0x100; });
    EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kOut, kPeerAddress, 0xABCD1234}).r0, kUpPeerOk);
    const u32 e = Peek32(kOut);
    const auto calls = CallsTo(create);
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(calls[i].lr, lists[i].bl + 4) << "list " << i + 1;
        EXPECT_EQ(calls[i].r0, lists[i].size) << "list " << i + 1;
        EXPECT_EQ(calls[i].r1, lists[i].capacity) << "list " << i + 1;
        EXPECT_EQ(calls[i].r2, 0u) << "no release callback";
        EXPECT_EQ(Peek32(e + lists[i].field), 0x02190100u + 0x100 * static_cast<u32>(i));
    }
}

TEST_F(PeerEntryTest, SecondEntryForTheSamePeerIsRefused) {
    const u32 e = AddOutgoing();
    Plant32(e + kUpPeerEntryState, kUpPeerStateConnected);
    const u32 before = allocations;
    Plant32(kOut, 0xEEEEEEEE);
    for (const fen::Routine* add :
         {&UpPeerEntryAdd_routine, &UpPeerEntryAddOutgoing_routine, &UpPeerEntryAddIncoming_routine}) {
        EXPECT_EQ(CallChanging(*add, {kManager, kOut, kPeerAddress, kPeerPort}, {}), kUpPeerExists)
            << "no out word, no entry touched";
    }
    EXPECT_EQ(allocations, before);
    // Another port of the same address is another peer.
    EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kOut, kPeerAddress, kPeerPort + 1}).r0, kUpPeerOk);
}

TEST_F(PeerEntryTest, OutOfMemoryAnywhereFreesWhatWasBuilt) {
    // Every allocation a successful add makes, failed in turn; then a hash
    // that cannot keep the entry.
    const int first = allocations;
    Call(UpPeerMarkClosed_routine, {AddOutgoing()});
    const int count = allocations - first;
    EXPECT_EQ(count, 11) << "entry, two buffers, four lists of record and block";
    const auto kept = live;
    for (int fail = 0; fail < count; fail++) {
        SCOPED_TRACE(fail);
        failAt = allocations + 1 + fail;
        Plant32(kOut, 0xEEEEEEEE);
        EXPECT_EQ(Call(UpPeerEntryAddIncoming_routine, {kManager, kOut, kPeerAddress, kPeerPort}).r0,
                  kUpPeerNoMemory);
        EXPECT_EQ(live, kept) << "blocks left";
        EXPECT_EQ(Peek32(kOut), 0xEEEEEEEEu);
    }
    // Every entry of this address falls into one bucket; with two in it the
    // third needs the bucket to grow.
    failAt = 0;
    NewEntry(kUpPeerStateConnected, kPeerAddress, 1);
    NewEntry(kUpPeerStateConnected, kPeerAddress, 2);
    const auto two = live;
    failRealloc = true;
    EXPECT_EQ(Call(UpPeerEntryAddIncoming_routine, {kManager, kOut, kPeerAddress, kPeerPort}).r0, kUpPeerNoMemory);
    EXPECT_EQ(live, two);
    EXPECT_EQ(Peek32(kOut), 0u) << "the look-up's answer";
}

TEST_F(PeerEntryTest, WrappersSetTheDirection) {
    // Over the cleared entry, only the widths tell a state or direction stored as a halfword.
    fentest::MemoryWatch outWatch = WatchMemory();
    const u32 out = AddOutgoing();
    ov00test::ExpectLastStoresFit(outWatch, {{out + kUpPeerEntryState, 4}, {out + kUpPeerEntryOpenedByUs, 4}});
    EXPECT_EQ(Peek32(out + kUpPeerEntryState), kUpPeerStateHelloSent);
    EXPECT_EQ(Peek32(out + kUpPeerEntryOpenedByUs), 1u);
    fentest::MemoryWatch inWatch = WatchMemory();
    EXPECT_EQ(Call(UpPeerEntryAddIncoming_routine, {kManager, kOut, kPeerAddress + 1, kPeerPort}).r0, kUpPeerOk);
    const u32 in = Peek32(kOut);
    ov00test::ExpectLastStoresFit(inWatch, {{in + kUpPeerEntryState, 4}, {in + kUpPeerEntryOpenedByUs, 4}});
    EXPECT_EQ(Peek32(in + kUpPeerEntryState), kUpPeerStateIncoming);
    EXPECT_EQ(Peek32(in + kUpPeerEntryOpenedByUs), 0u);
}

// On the real socket layer: the hello a connect sends is read off the link.
class PeerEntryIpTest : public PeerIpConnectTest {
protected:
    static constexpr u32 kSlot = kData + 0x200, kPayloadAt = kData + 0x300, kHooksAt = kData + 0x400;
};

TEST_F(PeerEntryIpTest, ConnectKeepsPayloadHooksAndTokenAndSendsTheSeed) {
    const u32 hooks[] = {0x02300000, 0x02300100, 0x02300200, 0x02300300};
    Plant(kPayloadAt, {'a', 'b', 'c', 0});
    for (u32 i = 0; i < 4; i++) Wr(kHooksAt + 4 * i, hooks[i]);
    u32 e = 0, result = 0, copy = 0, copyLength = 0, state = 0;
    std::vector<u32> keptHooks;
    std::vector<u8> copied, token;
    Start([&] {
        StartManager(kUpPeerModePlain);
        EXPECT_EQ(Call(UpPeerEntryAddOutgoing_routine.address, {kManager, kSlot, kPeerAddress, kPeerPort}),
                  kUpPeerOk);
        e = Rd(kSlot);
        Wr(e + kUpPeerEntryState, 9);
        ms = 0x8A5B3C4D; // past a halfword: the stamp is stored whole
        fentest::MemoryWatch watch = WatchMemory();
        result = Call(UpPeerEntryConnect_routine.address, {e, kPayloadAt, ~0u, kHooksAt});
        copy = Rd(e + kUpPeerEntryPayload);
        {
            // Of the entry's bytes: the payload's copy and length, the four hooks, the token and the
            // state (the hello's sequence and buffers are the sender's, checked on the wire below).
            std::vector<fentest::ChangedBytes> rows{
                fentest::At32(e + kUpPeerEntryPayload, copy),
                fentest::At32(e + kUpPeerEntryPayloadLength, 4),
                {e + kUpPeerEntryToken, Bytes(e + kUpPeerEntryToken, kUpPeerTokenBytes)},
                fentest::At32(e + kUpPeerEntryState, kUpPeerStateHelloSent),
                {copy, {'a', 'b', 'c', 0}}};
            for (u32 i = 0; i < 4; i++) rows.push_back(fentest::At32(e + kUpPeerEntryHooks + 4 * i, hooks[i]));
            // The hello takes sequence number 0 and stamps its send with the clock.
            rows.push_back(fentest::At16(e + kUpPeerEntrySendSeq, 1));
            rows.push_back(fentest::At32(e + kUpPeerEntryLastSend, 0x8A5B3C4D));
            watch.ExpectChangesWithin(
                {{e, e + kUpPeerEntryBytes}, {copy, copy + 4}},
                rows + watch.AsLeftWithin({{e + kUpPeerEntrySendBuffer, e + kUpPeerEntryRecvList},
                                           {e + kUpPeerEntrySendCounter, e + kUpPeerEntrySendFilters}}));
        }
        copyLength = Rd(e + kUpPeerEntryPayloadLength);
        for (u32 i = 0; i < 4; i++) copied.push_back(static_cast<u8>(Rd8(copy + i)));
        for (u32 i = 0; i < 4; i++) keptHooks.push_back(Rd(e + kUpPeerEntryHooks + 4 * i));
        for (u32 i = 0; i < kUpPeerTokenBytes; i++) token.push_back(static_cast<u8>(Rd8(e + kUpPeerEntryToken + i)));
        state = Rd(e + kUpPeerEntryState);
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, kUpPeerOk);
    EXPECT_NE(copy, kPayloadAt);
    EXPECT_EQ(copyLength, 4u);
    EXPECT_EQ(copied, (std::vector<u8>{'a', 'b', 'c', 0}));
    EXPECT_EQ(keptHooks, (std::vector<u32>{hooks[0], hooks[1], hooks[2], hooks[3]}));
    EXPECT_EQ(state, kUpPeerStateHelloSent);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_EQ(wire[0].to, (std::vector<u8>{8, 2, 0xC2, 0x34, 10, 0, 0, 5}));
    const std::vector<u8>& m = wire[0].bytes;
    ASSERT_EQ(m.size(), 7u + kUpPeerTokenBytes);
    EXPECT_EQ(m.at(2), 1u) << "kind hello";
    EXPECT_EQ(std::vector<u8>(m.begin() + 7, m.end()), ModelSeed(0x8A5B3C4D)) << "a fresh seed of the clock";
    // The kept token is derived from the seed sent.
    ASSERT_EQ(token.size(), kUpPeerTokenBytes);
    for (u32 i = 0; i < kUpPeerTokenBytes; i++) {
        EXPECT_EQ(token[i], Answer(m[7 + i])) << i;
    }
}

TEST_F(PeerEntryTest, ConnectLeavesAnEntryReleasedDuringTheHelloAlone) {
    const u32 e = AddOutgoing();
    Plant32(e + kUpPeerEntryState, 0x5A5A5A5A);
    beginStops = true;
    EXPECT_EQ(Call(UpPeerEntryConnect_routine, {e, 0, 0, 0}).r0, kUpPeerOk);
    EXPECT_EQ(Peek32(e + kUpPeerEntryState), 0x5A5A5A5Au);
}

TEST_F(PeerEntryIpTest, ConnectPayloadLengths) {
    struct Case {
        u32 data, length, kept;
    };
    const Case cases[] = {{0, 5, 0}, {kPayloadAt, 0, 0}, {kPayloadAt, 0x80000000, 0}, {kPayloadAt, 2, 2}};
    constexpr u32 kCases = sizeof(cases) / sizeof(cases[0]);
    Plant(kPayloadAt, {'x', 'y', 'z', 0});
    struct Seen {
        u32 result, allocated, length, payload, hook;
    };
    std::vector<Seen> seen;
    Start([&] {
        StartManager(kUpPeerModePlain);
        for (u32 i = 0; i < kCases; i++) {
            EXPECT_EQ(Call(UpPeerEntryAddOutgoing_routine.address, {kManager, kSlot, kPeerAddress, 0x1200 + i}),
                      kUpPeerOk);
            const u32 e = Rd(kSlot);
            const int before = allocations;
            const u32 result = Call(UpPeerEntryConnect_routine.address, {e, cases[i].data, cases[i].length, 0});
            seen.push_back({result, static_cast<u32>(allocations - before), Rd(e + kUpPeerEntryPayloadLength),
                            Rd(e + kUpPeerEntryPayload), Rd(e + kUpPeerEntryHookResult)});
        }
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(seen.size(), kCases);
    const std::vector<Wire> wire = Wires();
    ASSERT_EQ(wire.size(), kCases) << "each connect says hello";
    for (u32 i = 0; i < kCases; i++) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.data << " " << c.length);
        EXPECT_EQ(seen[i].result, kUpPeerOk);
        EXPECT_EQ(seen[i].allocated, c.kept != 0 ? 1u : 0u);
        EXPECT_EQ(seen[i].length, c.kept);
        EXPECT_EQ(seen[i].payload != 0, c.kept != 0);
        EXPECT_EQ(seen[i].hook, 0u) << "no hooks given";
        EXPECT_EQ(wire[i].to, (std::vector<u8>{8, 2, 0x12, static_cast<u8>(i), 10, 0, 0, 5}));
        ASSERT_EQ(wire[i].bytes.size(), 7u + kUpPeerTokenBytes) << "the hello carries the seed alone";
        EXPECT_EQ(wire[i].bytes[2], 1u) << "kind hello";
    }
}

TEST_F(PeerEntryIpTest, ConnectWithoutMemoryForThePayloadTakesNoHooks) {
    Plant(kPayloadAt, {'a', 'b', 'c'});
    Wr(kHooksAt, 0x02300000);
    std::vector<u32> got;
    Start([&] {
        StartManager(kUpPeerModePlain);
        EXPECT_EQ(Call(UpPeerEntryAddOutgoing_routine.address, {kManager, kSlot, kPeerAddress, kPeerPort}),
                  kUpPeerOk);
        const u32 e = Rd(kSlot);
        failAt = allocations + 1;
        got.push_back(Call(UpPeerEntryConnect_routine.address, {e, kPayloadAt, 3, kHooksAt}));
        got.push_back(Rd(e + kUpPeerEntryPayload));
        got.push_back(Rd(e + kUpPeerEntryHookResult));
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{kUpPeerNoMemory, 0, 0}));
    EXPECT_TRUE(Wires().empty()) << "no hello";
}

// The stack's real close of the manager's datagram socket: posted before
// anything is freed, run on the socket's worker.
TEST_F(PeerEntryIpTest, ReleaseWaitsForTheHooksThenFreesInOrder) {
    // Whether the socket's close was posted when each block was freed.
    std::vector<bool> closePostedAtFree;
    Fake(kFreeHook, [this, &closePostedAtFree](u32* r) {
        closePostedAtFree.push_back((Rd16(managerSocket + kSockFlags) & kSockFlagClosePosted) != 0);
        EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
        live.erase(r[0]);
        freed.push_back(r[0]);
    });
    std::vector<u32> got;
    bool closedWhileHeld = true, closed = false;
    size_t freedWhileHeld = 0;
    Start([&] {
        StartManager(kUpPeerModePlain);
        Wr(kManager + kUpPeerMgrHookDepth, 0x00010000); // held by a depth past a halfword
        Wr(kManager + kUpPeerMgrReleasePending, 0);
        fentest::MemoryWatch watch = WatchMemory();
        got.push_back(Call(UpPeerRelease_routine.address, {kManager}));
        watch.ExpectChanges({fentest::At32(kManager + kUpPeerMgrReleasePending, 1)}); // held: noted, nothing freed
        got.push_back(Rd(kManager + kUpPeerMgrReleasePending));
        closedWhileHeld = (Rd16(managerSocket + kSockFlags) & kSockFlagClosePosted) != 0;
        freedWhileHeld = freed.size();
        Wr(kManager + kUpPeerMgrHookDepth, 0);
        Call(UpPeerRelease_routine.address, {kManager});
        closed = SocketClosed();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(got, (std::vector<u32>{1, 1}));
    EXPECT_FALSE(closedWhileHeld);
    EXPECT_EQ(freedWhileHeld, 0u);
    EXPECT_TRUE(closed);
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(closePostedAtFree, std::vector<bool>(freed.size(), true)) << "the socket first";
    EXPECT_EQ(freed.back(), kManager) << "the manager goes last";
    EXPECT_TRUE(live.empty()) << "the hash with its buckets and the closed list went before it";
}

} // namespace
} // namespace peermgr_entry_test

// The receiving half of the links: header packets worked out by hand drive
// the entry's receive state, control bodies reach the session layer's real
// control receive, raw packets the owner's receive routine.
#include <optional>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/tests/link_fixture.h"

namespace svcr_link_test {
namespace {
using fentest::ArgList, fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch;

using Bytes_ = std::vector<u8>;
constexpr u32 kIndex = 6, kPacket = 0x02115001; // odd: packets need no alignment

class SvcrReceiveTest : public SvcrLinkTest {
protected:
    void SetUp() override {
        SvcrLinkTest::SetUp();
        rec = AddConnection(kIndex);
        Plant32(kTable + kSvrlReceiveRoutine, kReceive);
    }
    void Packet(const Bytes_& bytes) { PlantBytes(kPacket, bytes); }
    // The call's effect is watched from after the packet is planted (watch).
    void HeaderPacket(const Bytes_& bytes) {
        Packet(bytes);
        watch.emplace(*nds);
        Call(SvcrFrameHeaderReceive_routine, {kIndex, kPacket, static_cast<u32>(bytes.size())});
    }
    u32 State() { return Peek8(Entry(kIndex) + kSvleRecvState); }
    // An entry whose every field holds a value of its own, in receive state `state`.
    void PlantEntry(u32 state) {
        PlantDistinct(Entry(kIndex), kSvrlEntryBytes, kIndex);
        Put8(Entry(kIndex) + kSvleRecvState, state);
    }
    u32 rec = 0;
    std::optional<MemoryWatch> watch;
};

TEST_F(SvcrReceiveTest, DataHeadersAreTakenOnlyWhenTheBufferHoldsTheBody) {
    struct Case {
        const char* what;
        u32 buffer;
        s32 capacity;
        u32 announced, state;
    } cases[] = {
        {"the body fills the buffer exactly", kRecvBuffer, 300, 300, kSvleCollecting},
        {"one byte more than the buffer", kRecvBuffer, 300, 301, kSvleDropping},
        {"no buffer", 0, 300, 8, kSvleDropping},
        {"a length that is negative as s32", kRecvBuffer, 300, 0x80000000u, kSvleCollecting},
        {"a length whose first byte has its top bit", kRecvBuffer, 300, 0x90, kSvleCollecting},
        {"a length whose second byte has its top bit", kRecvBuffer, 0x9000, 0x00008001, kSvleCollecting},
        {"a length whose third byte has its top bit", kRecvBuffer, 0x9000, 0x00800001, kSvleDropping},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantEntry(kSvleAwaitHeader);
        Plant32(Entry(kIndex) + kSvleRecvBuffer, c.buffer);
        Plant32(Entry(kIndex) + kSvleRecvCapacity, static_cast<u32>(c.capacity));
        const u32 e = Entry(kIndex);
        HeaderPacket(Header(c.announced, 1));
        watch->ExpectChanges({At8(e + kSvleSavedState, kSvleAwaitHeader), At32(e + kSvleExpected, c.announced),
                              At32(e + kSvleReceived, 0), At8(e + kSvleRecvState, c.state),
                              At16(e + kSvleLastKind, 1)});
    }
}

TEST_F(SvcrReceiveTest, HeadersByKindAndTag) {
    constexpr s32 kKept = -1;
    struct Case {
        const char* what;
        Bytes_ packet;
        u32 from;
        s32 state, lastKind; // kKept: left as it was
    } cases[] = {
        {"a data header of 9 bytes is ignored entirely", {4, 0, 0, 0, 1, 0, 'Q', 'R', 0}, 1, kKept, kKept},
        {"a data header of 7 bytes likewise", {4, 0, 0, 0, 1, 0, 'Q'}, 1, kKept, kKept},
        {"control kind 2", {4, 0, 0, 0, 2, 0, 'Q', 'R'}, 1, kSvleAwaitControl, 2},
        {"control kind 3 in state 0", {4, 0, 0, 0, 3, 0, 'Q', 'R'}, 0, kSvleAwaitControl, 3},
        {"control kind 4", {4, 0, 0, 0, 4, 0, 'Q', 'R'}, 1, kSvleAwaitControl, 4},
        {"kind 5: state kept", {4, 0, 0, 0, 5, 0, 'Q', 'R'}, 1, kKept, 5},
        {"a wrong tag counts as kind 0", {4, 0, 0, 0, 2, 0, 'Q', 'S'}, 1, kKept, 0},
        {"the kind's high byte counts", {4, 0, 0, 0, 2, 1, 'Q', 'R'}, 1, kKept, 0x102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantEntry(c.from);
        const u32 e = Entry(kIndex);
        std::vector<ChangedBytes> changes{At8(e + kSvleSavedState, c.from)}; // saved on every path
        if (c.state != kKept) changes.push_back(At8(e + kSvleRecvState, static_cast<u32>(c.state)));
        if (c.lastKind != kKept) changes.push_back(At16(e + kSvleLastKind, static_cast<u32>(c.lastKind)));
        HeaderPacket(c.packet);
        watch->ExpectChanges(changes);
    }
}

// The session layer's control receive, in the host's collecting state (16),
// takes an acknowledgement (kind 3) from the sender's bit number and its
// body's first two bytes as the largest time-out seen; the answers do not
// match the member mask (no members), so nothing is sent back.
TEST_F(SvcrReceiveTest, AControlMessageReturnsTheEntryToTheStateItInterrupted) {
    for (u32 from : {kSvleClosed, kSvleAwaitHeader}) {
        SCOPED_TRACE(from);
        Fill(Entry(kIndex), 48, 0);
        Plant32(kContext + kSvcContextSessionState, kSvcSessionState16);
        Plant32(kContext + kSvcContextAnswered16, 0);
        Put16(kContext + kSvcContextTimeout17, 0x100);
        Put8(Entry(kIndex) + kSvleRecvState, from);
        HeaderPacket({4, 0, 0, 0, 3, 0, 'Q', 'R'});
        ASSERT_EQ(State(), kSvleAwaitControl);
        Packet({0xDE, 0xAD, 0xBE, 0xEF});
        MemoryWatch control = WatchMemory();
        Call(SvcrFrameControlReceive_routine, {kIndex, kPacket, 4});
        // The sender's bit number answered, the body read in place.
        control.ExpectChanges({At8(Entry(kIndex) + kSvleRecvState, from),
                               At32(kContext + kSvcContextAnswered16, 1u << kIndex),
                               At16(kContext + kSvcContextTimeout17, 0xADDE)});
        EXPECT_TRUE(wire.empty());
    }
}

TEST_F(SvcrReceiveTest, AControlBodyAfterANonControlHeaderGoesNowhere) {
    Plant32(kContext + kSvcContextSessionState, kSvcSessionState16);
    Packet({0xDE, 0xAD, 0xBE, 0xEF});
    for (u32 last : {0u, 1u, 5u, 0x102u}) {
        SCOPED_TRACE(last);
        PlantEntry(kSvleAwaitControl);
        Put8(Entry(kIndex) + kSvleSavedState, kSvleAwaitHeader);
        Put16(Entry(kIndex) + kSvleLastKind, last);
        MemoryWatch watch = WatchMemory();
        Call(SvcrFrameControlReceive_routine, {kIndex, kPacket, 4});
        watch.ExpectChanges({At8(Entry(kIndex) + kSvleRecvState, kSvleAwaitHeader)});
    }
    EXPECT_TRUE(wire.empty());
}

TEST_F(SvcrReceiveTest, RawPacketsAreHandedOnInPlaceWhenTheEntryCouldHoldThem) {
    struct Case {
        const char* what;
        u32 buffer;
        s32 capacity;
        u32 length;
        bool delivered;
    } cases[] = {
        {"fits exactly", kRecvBuffer, 16, 16, true},
        {"one byte too long", kRecvBuffer, 16, 17, false},
        {"no buffer", 0, 16, 4, false},
        {"negative capacity", kRecvBuffer, -1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Plant32(Entry(kIndex) + kSvleRecvBuffer, c.buffer);
        Plant32(Entry(kIndex) + kSvleRecvCapacity, static_cast<u32>(c.capacity));
        MemoryWatch watch = WatchMemory();
        Call(SvcrRawReceive_routine, {rec, kPacket, c.length});
        watch.ExpectUnchanged(); // no time-out routine: no receipt time
        // (index, data, length)
        ExpectCallsTo(kReceive,
                      c.delivered ? std::vector<ArgList>{{kIndex, kPacket, c.length}} : std::vector<ArgList>{});
    }
}

TEST_F(SvcrReceiveTest, ReceiptTimesAreKeptOnlyWhenSomeoneWatchesThem) {
    SetTicks(0x123456789ull); // both words of the tick nonzero
    const auto now = Call(SysTickGet_routine, {});
    ASSERT_NE(now.r1, 0u);
    struct Case {
        u32 timeoutRoutine, timeout, receiveRoutine;
        bool stamped;
    } cases[] = {
        {kTimeout, 50, kReceive, true},
        {kTimeout, 50, 0, true}, // no receive routine: the time is still kept
        {0, 50, kReceive, false},
        {kTimeout, 0, kReceive, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeoutRoutine << " " << c.timeout << " " << c.receiveRoutine);
        Plant32(Entry(kIndex) + kSvleRecvBuffer, kRecvBuffer);
        Plant32(Entry(kIndex) + kSvleRecvCapacity, 64);
        Plant32(Entry(kIndex) + kSvleRecvTimeout, c.timeout);
        Plant32(Entry(kIndex) + kSvleReceiptLow, 0xAAAA5555);
        Plant32(Entry(kIndex) + kSvleReceiptHigh, 0xBBBB6666);
        Plant32(kTable + kSvrlTimeoutRoutine, c.timeoutRoutine);
        Plant32(kTable + kSvrlReceiveRoutine, c.receiveRoutine);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SvcrRawReceive_routine, {rec, kPacket, 8});
        if (c.stamped)
            watch.ExpectChanges(
                {At32(Entry(kIndex) + kSvleReceiptLow, now.r0), At32(Entry(kIndex) + kSvleReceiptHigh, now.r1)});
        else
            watch.ExpectUnchanged();
        ExpectCallsTo(kReceive,
                      c.receiveRoutine != 0 ? std::vector<ArgList>{{kIndex, kPacket, 8}} : std::vector<ArgList>{});
    }
    EXPECT_TRUE(CallsTo(kTimeout).empty()) << "receiving never runs the time-out routine";
}

TEST_F(SvcrReceiveTest, TheEntryPointDispatchesByTheFramedFlag) {
    Spy(SvcrFrameReceive_routine.address);
    Plant32(Entry(kIndex) + kSvleRecvBuffer, kRecvBuffer);
    Plant32(Entry(kIndex) + kSvleRecvCapacity, 64);
    struct Case {
        const char* what;
        u32 table, data, length, framed;
        size_t framedCalls, rawDeliveries;
    } cases[] = {
        {"framed", kTable, kPacket, 8, 1, 1, 0},   {"raw", kTable, kPacket, 8, 0, 0, 1},
        {"no table", 0, kPacket, 8, 1, 0, 0},      {"no data", kTable, 0, 8, 0, 0, 0},
        {"no bytes", kTable, kPacket, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Plant32(kAreaGlobals, c.table);
        MemoryWatch watch = WatchMemory();
        Call(SvcrEntryReceive_routine, {rec, c.data, c.length, c.framed});
        watch.ExpectUnchanged();
        auto framed = CallsTo(SvcrFrameReceive_routine.address);
        ASSERT_EQ(framed.size(), c.framedCalls);
        if (!framed.empty()) {
            EXPECT_EQ(framed[0].r0, rec);
            EXPECT_EQ(framed[0].r1, kPacket);
            EXPECT_EQ(framed[0].r2, 8u);
            EXPECT_EQ(framed[0].lr, fentest::kTestReturn) << "a tail branch: the caller's return";
        }
        ExpectCallsTo(kReceive,
                      c.rawDeliveries != 0 ? std::vector<ArgList>{{kIndex, kPacket, 8}} : std::vector<ArgList>{});
    }
}

TEST_F(SvcrReceiveTest, NotifyPassesTheValueWithTheConnectionsIndex) {
    Call(SvcrEntryNotify_routine, {rec, 0x77});
    EXPECT_TRUE(CallsTo(kNotify).empty()) << "no notify routine";
    Plant32(kTable + kSvrlNotifyRoutine, kNotify);
    MemoryWatch watch = WatchMemory();
    Call(SvcrEntryNotify_routine, {rec, 0x77});
    watch.ExpectUnchanged();
    ExpectCallsTo(kNotify, {{0x77, kIndex}}); // (value, index)
}

} // namespace
} // namespace svcr_link_test

// The receiving half of the links: header packets worked out by hand drive
// the entry's receive state, control bodies reach the session layer's real
// control receive, raw packets the owner's receive routine.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/tests/link_fixture.h"

namespace svcr_link_test {
namespace {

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
    void HeaderPacket(const Bytes_& bytes) {
        Packet(bytes);
        Call(SvcrFrameHeaderReceive_routine, {kIndex, kPacket, static_cast<u32>(bytes.size())});
    }
    u32 State() { return Peek8(Entry(kIndex) + kSvleRecvState); }
    u32 rec = 0;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(Entry(kIndex), 48, 0);
        Plant32(Entry(kIndex) + kSvleRecvBuffer, c.buffer);
        Plant32(Entry(kIndex) + kSvleRecvCapacity, static_cast<u32>(c.capacity));
        Put8(Entry(kIndex) + kSvleRecvState, kSvleAwaitHeader);
        Plant32(Entry(kIndex) + kSvleReceived, 77);
        HeaderPacket(Header(c.announced, 1));
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek32(Entry(kIndex) + kSvleExpected), c.announced);
        EXPECT_EQ(Peek32(Entry(kIndex) + kSvleReceived), 0u);
        EXPECT_EQ(Peek8(Entry(kIndex) + kSvleSavedState), kSvleAwaitHeader);
        EXPECT_EQ(Peek16(Entry(kIndex) + kSvleLastKind), 1u);
    }
}

TEST_F(SvcrReceiveTest, HeadersByKindAndTag) {
    struct Case {
        const char* what;
        Bytes_ packet;
        u32 state, lastKind, expected;
    } cases[] = {
        {"a data header of 9 bytes is ignored entirely", {4, 0, 0, 0, 1, 0, 'Q', 'R', 0}, 1, 0x99, 0x55},
        {"a data header of 7 bytes likewise", {4, 0, 0, 0, 1, 0, 'Q'}, 1, 0x99, 0x55},
        {"control kind 2", {4, 0, 0, 0, 2, 0, 'Q', 'R'}, kSvleAwaitControl, 2, 0x55},
        {"control kind 4", {4, 0, 0, 0, 4, 0, 'Q', 'R'}, kSvleAwaitControl, 4, 0x55},
        {"kind 5: state kept", {4, 0, 0, 0, 5, 0, 'Q', 'R'}, 1, 5, 0x55},
        {"a wrong tag counts as kind 0", {4, 0, 0, 0, 2, 0, 'Q', 'S'}, 1, 0, 0x55},
        {"the kind's high byte counts", {4, 0, 0, 0, 2, 1, 'Q', 'R'}, 1, 0x102, 0x55},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(Entry(kIndex), 48, 0);
        Put8(Entry(kIndex) + kSvleRecvState, kSvleAwaitHeader);
        Put16(Entry(kIndex) + kSvleLastKind, 0x99);
        Plant32(Entry(kIndex) + kSvleExpected, 0x55);
        HeaderPacket(c.packet);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Peek16(Entry(kIndex) + kSvleLastKind), c.lastKind);
        EXPECT_EQ(Peek32(Entry(kIndex) + kSvleExpected), c.expected);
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
        Call(SvcrFrameControlReceive_routine, {kIndex, kPacket, 4});
        EXPECT_EQ(State(), from);
        EXPECT_EQ(Peek32(kContext + kSvcContextAnswered16), 1u << kIndex) << "the sender's bit number";
        EXPECT_EQ(Peek16(kContext + kSvcContextTimeout17), 0xADDEu) << "the body read in place";
        EXPECT_TRUE(wire.empty());
    }
}

TEST_F(SvcrReceiveTest, AControlBodyAfterANonControlHeaderGoesNowhere) {
    Plant32(kContext + kSvcContextSessionState, kSvcSessionState16);
    Packet({0xDE, 0xAD, 0xBE, 0xEF});
    for (u32 last : {0u, 1u, 5u}) {
        SCOPED_TRACE(last);
        Put8(Entry(kIndex) + kSvleRecvState, kSvleAwaitControl);
        Put8(Entry(kIndex) + kSvleSavedState, kSvleAwaitHeader);
        Put16(Entry(kIndex) + kSvleLastKind, last);
        Call(SvcrFrameControlReceive_routine, {kIndex, kPacket, 4});
        EXPECT_EQ(State(), kSvleAwaitHeader);
    }
    EXPECT_EQ(Peek32(kContext + kSvcContextAnswered16), 0u);
    EXPECT_EQ(Peek16(kContext + kSvcContextTimeout17), 0u);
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
        Call(SvcrRawReceive_routine, {rec, kPacket, c.length});
        auto calls = CallsTo(kReceive);
        ASSERT_EQ(calls.size(), c.delivered ? 1u : 0u);
        if (c.delivered) {
            EXPECT_EQ(calls[0].r0, kIndex);
            EXPECT_EQ(calls[0].r1, kPacket);
            EXPECT_EQ(calls[0].r2, c.length);
        }
    }
}

TEST_F(SvcrReceiveTest, ReceiptTimesAreKeptOnlyWhenSomeoneWatchesThem) {
    SetTicks(0x1234);
    const auto now = Call(SysTickGet_routine, {});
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
        Plant32(Entry(kIndex) + kSvleReceiptLow, 0xAAAA);
        Plant32(Entry(kIndex) + kSvleReceiptHigh, 0xBBBB);
        Plant32(kTable + kSvrlTimeoutRoutine, c.timeoutRoutine);
        Plant32(kTable + kSvrlReceiveRoutine, c.receiveRoutine);
        Call(SvcrRawReceive_routine, {rec, kPacket, 8});
        EXPECT_EQ(Peek32(Entry(kIndex) + kSvleReceiptLow), c.stamped ? now.r0 : 0xAAAAu);
        EXPECT_EQ(Peek32(Entry(kIndex) + kSvleReceiptHigh), c.stamped ? now.r1 : 0xBBBBu);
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
        Call(SvcrEntryReceive_routine, {rec, c.data, c.length, c.framed});
        auto framed = CallsTo(SvcrFrameReceive_routine.address);
        ASSERT_EQ(framed.size(), c.framedCalls);
        if (!framed.empty()) {
            EXPECT_EQ(framed[0].r0, rec);
            EXPECT_EQ(framed[0].r1, kPacket);
            EXPECT_EQ(framed[0].r2, 8u);
            EXPECT_EQ(framed[0].lr, 0x01FFFF40u) << "a tail branch: the caller's return";
        }
        EXPECT_EQ(CallsTo(kReceive).size(), c.rawDeliveries);
    }
}

TEST_F(SvcrReceiveTest, NotifyPassesTheValueWithTheConnectionsIndex) {
    Call(SvcrEntryNotify_routine, {rec, 0x77});
    EXPECT_TRUE(CallsTo(kNotify).empty()) << "no notify routine";
    Plant32(kTable + kSvrlNotifyRoutine, kNotify);
    Call(SvcrEntryNotify_routine, {rec, 0x77});
    auto calls = CallsTo(kNotify);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, 0x77u);
    EXPECT_EQ(calls[0].r1, kIndex);
}

} // namespace
} // namespace svcr_link_test

// Open, close, waits and reads on the current connection. The sleeps are
// doubles here that play what input does while the owner sleeps (the real
// wake-ups run in open_close_thread_test.cpp); the segments that leave are
// seen at TcpOutput through the real TcpSendControl, the SSL layer's routines
// are doubles at their addresses.
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"

namespace ip_open_close_test {
namespace {
using namespace iptest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

constexpr u32 kPeer = 0xC0A80177;

class IpOpenCloseTest : public IpTest {
protected:
    static constexpr u32 kConn = 0x02140000, kRx = 0x02141000, kTx = 0x02142000, kCount = 0x02143000,
                         kSession = 0x02144000, kLinkFn = 0x02200100, kReleaseWord = 0x02145000,
                         kReleaseFn = 0x02200200, kRecord = 0x02146000;
    struct Out {
        u32 flags, seq, state;
    };
    std::vector<Out> outs;
    std::vector<u32> releases;
    std::function<void()> onSleep, onYield;
    int sleeps = 0, yields = 0;
    u32 now = 0x17FF0; // a tick high word of 1, and a low word that soon passes bit 31
    bool linkUp = true;

    void SetUp() override {
        IpTest::SetUp();
        SetField(kIpOwnAddr, kOwn), SetField(kIpNetMask, kMask), SetField(kIpGateway, kGateway);
        SetField(kIpLinkStateFn, kLinkFn);
        SetField(kIpRandState, 0x1000), SetField(kIpRandMul, 1), SetField(kIpRandAdd + 4, 0x00ABCDEF);
        for (u32 pool : {0x022CB328u, 0x022CB47Cu, 0x022CB980u, 0x022CB73Cu}) Plant32(pool, kState);
        for (u32 pool : {0x022D2B40u, 0x022D2744u, 0x022D2794u}) Plant32(pool, kReleaseWord);
        Plant32(kReleaseWord, kReleaseFn);
        Plant32(0x022C9F68, TcpSendControl_routine.address);
        Plant32(0x022C9F7C, TcpSendControl_routine.address);
        Plant32(kIpReceiveThreadPool, 0x02300000); // another thread
        CaptureFrames();
        Fill(kConn, kIpConnBytes, 0);
        Fill(kSession, 2100, 0);
        Plant32(kThread + kThreadSelectedConn, kConn);
        Plant32(kConn + kIcOwner, kThread);
        Plant32(kConn + kIcRemoteAddr, kPeer);
        Plant32(kConn + kIcRxBuffer, kRx);
        Plant32(kConn + kIcRxCapacity, 16);
        Plant32(kConn + kIcTxBuffer, kTx);
        Plant32(kConn + kIcSslSession, kSession);
        nds->arm9.CPSR &= ~0x80u;
        Fake(TcpOutput_routine.address, [this](u32* r) {
            outs.push_back({r[3], Peek32(r[2] + kIcSndNext), Peek8(r[2] + kIcState)});
        });
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 0u) << "on no queue";
            EXPECT_NE(nds->arm9.CPSR & 0x80, 0u) << "checked and slept with interrupts off";
            sleeps++;
            if (onSleep) onSleep();
        });
        Fake(SysThreadYieldRoundRobin_routine.address, [this](u32*) {
            yields++;
            now++;
            if (onYield) onYield();
        });
        Fake(SysTickGet_routine.address, [this](u32* r) {
            r[0] = now << 16;
            r[1] = now >> 16;
            fentest::SetsResults(1u << 0 | 1u << 1); // the high word, even when it stays
        });
        Fake(kLinkFn, [this](u32*) { return linkUp ? 1u : 0u; });
        Fake(kReleaseFn, [this](u32* r) { releases.push_back(r[0]); });
    }
    u32 State() { return Peek8(kConn + kIcState); }
    static bool IsDatagram(u32 s) { return s == kIcDatagram || s == kIcEcho; }
    void SetState(u32 s) { Put8(kConn + kIcState, s); }
};

TEST_F(IpOpenCloseTest, AnActiveOpenSendsUpToThreeSynsWithOneSequenceNumber) {
    struct Case {
        const char* what;
        u32 ownAddr;
        std::function<void()> peer; // what input does while the opener sleeps
        u32 result, syns, sleepsWanted;
    };
    const Case cases[] = {
        {"answered", kOwn, [&] { SetState(kIcEstablished); }, 0, 1, 1},
        {"every SYN reset", kOwn, [&] { SetState(kIcClosed); }, 1, 3, 3},
        {"answered at the second", kOwn, [&] { SetState(sleeps == 2 ? kIcEstablished : kIcClosed); }, 0, 2, 2},
        {"no own address", 0, [] {}, 1, 1, 0},
        {"the address lost while waiting", kOwn, [&] { SetField(kIpOwnAddr, 0); }, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        outs.clear(), sleeps = 0;
        SetField(kIpOwnAddr, c.ownAddr);
        SetState(kIcClosed);
        Plant32(kConn + kIcWaitReason, 0x0BAD0000); // no reason: a narrow store shows
        Plant32(kConn + kIcSndNext, 0x5EED5EED);
        onSleep = [&] {
            EXPECT_EQ(Peek32(kConn + kIcWaitReason), kIcWaitOpen);
            c.peer();
        };
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnOpen_routine, {}).r0, c.result);
        ASSERT_EQ(outs.size(), c.syns);
        // The sequence number, the time of the last SYN and the state the peer
        // left, the reason slept for; the random step's state is its own, the
        // address the peer's.
        watch.ExpectChanges({At32(kConn + kIcSndNext, outs[0].seq),
                             At32(kConn + kIcOpenStamp, now),
                             At8(kConn + kIcState, State()),
                             At32(kConn + kIcWaitReason, c.sleepsWanted ? kIcWaitOpen : 0x0BAD0000),
                             {kState + kIpRandState, Bytes(kState + kIpRandState, 8)},
                             {kState + kIpOwnAddr, Bytes(kState + kIpOwnAddr, 4)}});
        ExpectConnFieldWidths(watch, kConn);
        for (const Out& o : outs) {
            EXPECT_EQ(o.flags, kTcpSyn);
            EXPECT_EQ(o.seq, outs[0].seq) << "the same initial sequence number";
            EXPECT_EQ(o.state, kIcSynSent);
        }
        EXPECT_EQ(sleeps, static_cast<int>(c.sleepsWanted));
        EXPECT_EQ(Peek32(kConn + kIcOpenStamp), now);
    }
    // The sequence number is the stack's random step.
    SetField(kIpOwnAddr, kOwn);
    SetField(kIpRandState, 0), SetField(kIpRandState + 4, 0);
    onSleep = [&] { SetState(kIcEstablished); };
    outs.clear();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpConnOpenTcp_routine, {kConn});
        EXPECT_EQ(outs[0].seq, 0x00ABCDEFu);
        watch.ExpectChanges({{kState + kIpRandState, Bytes(kState + kIpRandState, 8)},
                             At32(kConn + kIcSndNext, 0x00ABCDEF),
                             At32(kConn + kIcOpenStamp, now),
                             At8(kConn + kIcState, kIcEstablished),
                             At32(kConn + kIcWaitReason, kIcWaitOpen)});
        ExpectConnFieldWidths(watch, kConn);
    }
    Plant32(kThread + kThreadSelectedConn, 0);
    // An open of record 0 would store into the low mirror, outside the watch: its call is what shows.
    Through(IpConnOpenTcp_routine.address, &IpConnOpenTcp);
    Through(IpConnOpenSsl_routine.address, &IpConnOpenSsl);
    EXPECT_EQ(CallDoingNothing(IpConnOpen_routine, {}).r0, 1u) << "no current connection: nothing opened";
}

TEST_F(IpOpenCloseTest, CloseSendsFinFromAnOpenConnectionAndOnlyAnAckOtherwise) {
    struct Case {
        u32 state, answer, after;
    };
    for (const Case& c :
         {Case{kIcSynReceived, kTcpFin | kTcpAckFlag, kIcFinSent},
          Case{kIcEstablished, kTcpFin | kTcpAckFlag, kIcFinSent}, Case{kIcSynSent, kTcpAckFlag, kIcSynSent},
          Case{kIcFinAnswered, kTcpAckFlag, kIcFinAnswered}, Case{kIcClosed, 0, kIcClosed}}) {
        // Through the current connection, then the plain close on its own with the connection in r0.
        for (bool direct : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.state << (direct ? " direct" : ""));
            outs.clear(), yields = 0;
            SetState(c.state);
            onYield = [&] { EXPECT_TRUE(outs.empty()) << "the receive thread gets its turn first"; };
            fentest::MemoryWatch watch = WatchMemory();
            if (direct) {
                Call(IpConnCloseTcp_routine, {kConn});
            } else {
                Call(IpConnClose_routine, {});
            }
            watch.ExpectChanges({At8(kConn + kIcState, c.after)});
            ExpectConnFieldWidths(watch, kConn);
            EXPECT_EQ(yields, 1);
            ASSERT_EQ(outs.size(), c.answer ? 1u : 0u);
            if (c.answer) {
                EXPECT_EQ(outs[0].flags, c.answer);
            }
            EXPECT_EQ(State(), c.after);
        }
    }
}

TEST_F(IpOpenCloseTest, WaitIdlePollsUntilClosedAtMost39Units) {
    // The tick's low word passes bit 31 during the longest wait.
    constexpr u32 kStart = 0x17FF0;
    struct Case {
        const char* what;
        u32 state;
        std::function<void()> peer;
        u32 units;
    };
    const Case cases[] = {
        {"never closed: 39 units", kIcSynSent, [] {}, 39},
        {"closed by the peer after 5", kIcFinSent, [&] { SetState(now >= kStart + 5 ? kIcClosed : kIcFinSent); }, 5},
        {"the link goes down", kIcFinSent, [&] { linkUp = false; }, 1},
        {"closed already", kIcClosed, [] {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = kStart, linkUp = true;
        SetState(c.state);
        onYield = c.peer;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(IpConnWaitIdle_routine, {}).r0, 0u);
        watch.ExpectChanges({At8(kConn + kIcState, kIcClosed)});
        ExpectConnFieldWidths(watch, kConn);
        EXPECT_EQ(now - kStart, c.units);
        EXPECT_EQ(State(), kIcClosed) << "closed for good";
    }
    // An SSL connection drops its session first, then polls its state byte
    // (beside the non-zero SSL flag) as a plain one does.
    now = kStart, linkUp = true;
    SetState(kIcFinSent);
    Put8(kConn + kIcSsl, 1);
    Put8(kSession + kSslState, kSslStateEstablished);
    Put8(kSession + kSslDataReady, 1);
    Put8(kSession + kSslRole, 1);
    Plant32(kSession + kSslRecordBuffer, 0);
    onYield = [&] { SetState(now >= kStart + 5 ? kIcClosed : kIcFinSent); };
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(IpConnWaitIdle_routine, {}).r0, 0u);
    watch.ExpectChanges(
        {At8(kConn + kIcState, kIcClosed), At8(kSession + kSslState, 0), At32(kSession + kSslRecordBuffer, 0)});
    EXPECT_EQ(now - kStart, 5u);
    EXPECT_TRUE(releases.empty()) << "no record held";
}

TEST_F(IpOpenCloseTest, ReadingConsumesFromTheFrontAndUpdatesTheWindow) {
    struct Case {
        const char* what;
        u32 state, held, count;
        u32 left;
        bool ack;
    };
    const Case cases[] = {
        {"part of it", kIcEstablished, 8, 5, 3, false},
        {"all of it", kIcEstablished, 8, 8, 0, true},
        {"more than held", kIcEstablished, 8, 20, 0, true},
        {"part of a full buffer", kIcEstablished, 16, 1, 15, true},
        {"all but one of a full buffer", kIcEstablished, 16, 15, 1, true},
        {"nothing from a full buffer", kIcEstablished, 16, 0, 16, false},
        {"a datagram", kIcDatagram, 8, 8, 0, false},
        {"an echo reply", kIcEcho, 16, 3, 13, false},
    };
    Bytes_ data(16);
    for (u32 i = 0; i < 16; i++) data[i] = static_cast<u8>(0xA0 + i);
    // Through the current connection, and the plain consume on a named one.
    for (const Case& c : cases)
        for (bool direct : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (direct ? ", named" : ""));
            outs.clear();
            SetState(c.state);
            PlantBytes(kRx, data);
            Plant32(kConn + kIcRxCount, c.held);
            fentest::MemoryWatch watch = WatchMemory();
            if (direct)
                Call(IpConnReadCopy_routine, {c.count, kConn});
            else
                Call(IpConnRead_routine, {c.count});
            // What is left moves to the front; the bytes behind it stay.
            std::vector<ChangedBytes> changes = {At32(kConn + kIcRxCount, c.left)};
            if (c.left) changes.push_back({kRx, Bytes_(data.begin() + c.count, data.begin() + c.held)});
            watch.ExpectChanges(changes);
            ExpectConnFieldWidths(watch, kConn);
            EXPECT_EQ(Peek32(kConn + kIcRxCount), c.left);
            if (c.left) {
                EXPECT_EQ(Bytes(kRx, c.left), Bytes_(data.begin() + c.count, data.begin() + c.held));
            }
            ASSERT_EQ(outs.size(), c.ack ? 1u : 0u);
            if (c.ack) {
                EXPECT_EQ(outs[0].flags, kTcpAckFlag);
            }
        }
    // Counts past a halfword in a buffer past 64 KiB: what is left is a whole word, 0x10000 of it no
    // empty buffer (no acknowledgement); taking exactly that empties it.
    {
        constexpr u32 kBig = 0x02180000;
        SetState(kIcEstablished);
        Plant32(kConn + kIcRxBuffer, kBig), Plant32(kConn + kIcRxCapacity, 0x30000);
        PlantDistinct(kBig, 0x20004, 0x39);
        const Bytes_ rest = Bytes(kBig + 0x10004, 0x10000);
        for (const auto& [held, count, left] :
             {std::tuple<u32, u32, u32>{0x20004, 0x10004, 0x10000}, {0x10000, 0x10000, 0}}) {
            SCOPED_TRACE(held);
            outs.clear();
            Plant32(kConn + kIcRxCount, held);
            fentest::MemoryWatch watch = WatchMemory();
            Call(IpConnReadCopy_routine, {count, kConn});
            std::vector<ChangedBytes> changes = {At32(kConn + kIcRxCount, left)};
            if (left) changes.push_back({kBig, rest});
            watch.ExpectChanges(changes);
            EXPECT_EQ(outs.size(), left ? 0u : 1u);
        }
        Plant32(kConn + kIcRxBuffer, kRx), Plant32(kConn + kIcRxCapacity, 16);
    }
    // No current connection: nothing is read and nothing is sent.
    SetState(kIcEstablished);
    PlantBytes(kRx, data);
    Plant32(kConn + kIcRxCount, 8);
    Plant32(kThread + kThreadSelectedConn, 0);
    outs.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Call(IpConnRead_routine, {5});
    watch.ExpectUnchanged();
    EXPECT_TRUE(outs.empty());
}

TEST_F(IpOpenCloseTest, PendingCountsHeldBytesThenTellsTheEnd) {
    struct Case {
        u32 state, held;
        u32 want;
    };
    for (const Case& c :
         {Case{kIcClosed, 10, 10}, Case{kIcClosed, 0, ~0u}, Case{kIcEstablished, 0, 0}, Case{kIcDatagram, 0, 0},
          Case{kIcEcho, 0, 0}, Case{kIcFinAnswered, 0, ~0u}, Case{kIcEstablished, 4, 4},
          // A buffer past 64 KiB: a count with a zero low halfword is held all the same.
          Case{kIcEstablished, 0x10000, 0x10000}, Case{kIcClosed, 0x10000, 0x10000}}) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.held);
        SetState(c.state);
        Plant32(kConn + kIcRxCount, c.held);
        EXPECT_EQ(CallChanging(IpConnPending_routine, {}, {}), c.want);
    }
    Plant32(kThread + kThreadSelectedConn, 0);
    EXPECT_EQ(CallChanging(IpConnPending_routine, {}, {}), 0u);
}

TEST_F(IpOpenCloseTest, WaitsReturnWhatIsHeldOrTheEnd) {
    struct Case {
        const char* what;
        u32 state, held;
        std::function<void()> peer; // input while the owner sleeps
        u32 wantCount, wantSleeps, wantYields, wantReason;
    };
    const Case cases[] = {
        {"data held: no sleep", kIcEstablished, 5, [] {}, 5, 0, 1, 0},
        {"a count past 0xFFFF held: no sleep", kIcEstablished, 0x10000, [] {}, 0x10000, 0, 1, 0},
        {"ended with nothing: at once, after a yield", kIcFinAnswered, 0, [] {}, 0, 0, 1, 0},
        {"sleeps until data", kIcEstablished, 0,
         [&] {
             if (sleeps == 2) Plant32(kConn + kIcRxCount, 7);
         },
         7, 2, 0, kIcWaitData},
        {"sleeps until a count past 0xFFFF", kIcEstablished, 0,
         [&] {
             if (sleeps == 2) Plant32(kConn + kIcRxCount, 0x10000);
         },
         0x10000, 2, 0, kIcWaitData},
        {"sleeps until the end", kIcEstablished, 0, [&] { SetState(kIcClosed); }, 0, 1, 0, kIcWaitData},
        {"a datagram endpoint sleeps until a datagram", kIcDatagram, 0,
         [&] {
             if (sleeps == 2) Plant32(kConn + kIcRxCount, 9);
         },
         9, 2, 0, kIcWaitDatagram},
        {"a datagram past 0xFFFF held: no sleep", kIcDatagram, 0x10009, [] {}, 0x10009, 0, 0, 0},
        {"a datagram endpoint sleeps until a count with a zero low halfword", kIcDatagram, 0,
         [&] {
             if (sleeps == 2) Plant32(kConn + kIcRxCount, 0x10000);
             if (sleeps == 8) {
                 ADD_FAILURE() << "still asleep over a count of 0x10000";
                 Plant32(kConn + kIcRxCount, 1);
             }
         },
         0x10000, 2, 0, kIcWaitDatagram},
        {"an echo endpoint with its reply", kIcEcho, 3, [] {}, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sleeps = 0, yields = 0;
        SetState(c.state);
        Plant32(kConn + kIcRxCount, c.held);
        Plant32(kConn + kIcWaitReason, 0);
        onSleep = c.peer;
        Plant32(kCount, 0xEEEE);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = Call(IpConnWaitReadable_routine, {kCount}).r0;
        // The count, the reason slept for; what the peer brought is its own.
        watch.ExpectChanges({At32(kCount, c.wantCount), At32(kConn + kIcWaitReason, c.wantReason),
                             At32(kConn + kIcRxCount, Peek32(kConn + kIcRxCount)), At8(kConn + kIcState, State())});
        ExpectConnFieldWidths(watch, kConn);
        EXPECT_EQ(Peek32(kCount), c.wantCount);
        EXPECT_EQ(got, c.wantCount || IsDatagram(c.state) ? kRx : 0u);
        EXPECT_EQ(sleeps, static_cast<int>(c.wantSleeps));
        EXPECT_EQ(yields, static_cast<int>(c.wantYields));
        EXPECT_EQ(Peek32(kConn + kIcWaitReason), c.wantReason)
            << "left as the sleeper set it (the double does not clear it)";
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0u);
    }
}

// The SSL layer waits for its records on the connection itself: the state
// byte is read alone, beside the set SSL flag.
TEST_F(IpOpenCloseTest, AnSslConnectionsDataWaitSleepsUntilDataAsAPlainOneDoes) {
    Put8(kConn + kIcSsl, 1);
    SetState(kIcEstablished);
    Plant32(kConn + kIcRxCount, 0);
    Plant32(kConn + kIcWaitReason, 0);
    sleeps = 0, yields = 0;
    onSleep = [&] {
        if (sleeps == 2) Plant32(kConn + kIcRxCount, 7);
    };
    Plant32(kCount, 0xEEEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(IpConnWaitData_routine, {kCount, kConn}).r0, kRx);
    watch.ExpectChanges({At32(kCount, 7), At32(kConn + kIcWaitReason, kIcWaitData), At32(kConn + kIcRxCount, 7)});
    EXPECT_EQ(sleeps, 2);
    EXPECT_EQ(yields, 0);
}

// With no connection selected, close and the idle wait leave before touching
// the record; the readable wait only zeroes the count.
TEST_F(IpOpenCloseTest, WithoutACurrentConnectionNothingIsClosedOrAwaited) {
    struct Case {
        const fen::Routine* routine;
        std::vector<ChangedBytes> changes;
        std::optional<u32> result; // none where the routine gives no result
    };
    const Case cases[] = {
        {&IpConnClose_routine, {}, std::nullopt},
        {&IpConnWaitIdle_routine, {}, std::nullopt},
        {&IpConnWaitReadable_routine, {At32(kCount, 0)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        Plant32(kThread + kThreadSelectedConn, 0);
        Plant32(kCount, 0xEEEEEEEE); // every byte set: a narrow clear shows
        fentest::callLog.calls.clear(), yields = 0, outs.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(*c.routine, {kCount}).r0;
        watch.ExpectChanges(c.changes);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << "no yield, tick, link query or segment";
        if (c.result) {
            EXPECT_EQ(r0, *c.result);
        }
    }
}

TEST_F(IpOpenCloseTest, SslConnectionsOpenAFreshSessionAndCloseWithAnAlert) {
    Put8(kConn + kIcSsl, 1);
    for (u32 state : {kIcEstablished, kIcClosed}) {
        SCOPED_TRACE(state);
        fentest::callLog.calls.clear(), outs.clear();
        SetState(state);
        onSleep = [&] { SetState(kIcEstablished); };
        Fill(kSession + 460, 16, 0x77);
        Fill(kSession + 1100, 16, 0x77);
        Returns(SslHandshakeRun_routine.address, 5);
        for (u32 i = 0; i < 5; i++) Plant32(kSha1InitPool + 4 * i, 0x51000000 + i);
        for (u32 i = 0; i < 4; i++) Plant32(kMd5InitPool + 4 * i, 0x5D000000 + i);
        Fill(kSession + 748, 92 + 88 + 4, 0xEE);
        EXPECT_EQ(Call(IpConnOpen_routine, {}).r0, 5u) << "the handshake's result";
        EXPECT_EQ(outs.size(), state == kIcEstablished ? 0u : 1u) << "a SYN only when not yet open";
        EXPECT_EQ(Peek32(kSession + 468), 0u);
        EXPECT_EQ(Peek8(kSession + 1108), 0u);
        EXPECT_EQ(Peek8(kSession + 1109), 0u);
        EXPECT_EQ(Peek8(kSession + 1110), 0x77u) << "not an open's business";
        // The real initialisers: both hash contexts start over.
        EXPECT_EQ(Peek32(kSession + 748 + kSha1State), 0x51000000u);
        EXPECT_EQ(Peek32(kSession + 748 + kSha1State + 16), 0x51000004u);
        EXPECT_EQ(Peek32(kSession + 932 + kMd5State), 0x5D000000u);
        EXPECT_EQ(Peek32(kSession + 932 + kMd5State + 12), 0x5D000003u);
        ExpectCallsTo(SslHandshakeRun_routine, {{kConn}});
    }
    // A TCP open that fails: 1, no handshake.
    fentest::callLog.calls.clear();
    SetState(kIcClosed);
    onSleep = [&] { SetState(kIcClosed); };
    EXPECT_EQ(Call(IpConnOpen_routine, {}).r0, 1u);
    EXPECT_TRUE(CallsTo(SslHandshakeRun_routine.address).empty());

    // Close: an open session sends close-notify, then our FIN; a session not
    // open sends no alert. The real SslRecordMac on a session without keys
    // (no MAC, RC4 from a zero state) leaves the record as it is.
    std::vector<Bytes_> records;
    Fake(TcpOutput_routine.address, [&](u32* r) {
        outs.push_back({r[3], Peek32(r[2] + kIcSndNext), Peek8(r[2] + kIcState)});
        if (r[1] != 0) records.push_back(Bytes(r[0], r[1]));
        Plant32(r[2] + kIcSndNext, Peek32(r[2] + kIcSndNext) + r[1]);
    });
    onYield = [&] { Plant32(kConn + kIcSndUnack, Peek32(kConn + kIcSndNext)); };
    Put16(kState + kIpTcpMss, 536);
    Put16(kConn + kIcPeerMss, 536);
    Put16(kConn + kIcSndWindow, 4096);
    // Through the current connection, then the SSL close on its own with the connection in r0.
    for (u32 session : {8u, 9u})
        for (bool direct : {false, true}) {
            SCOPED_TRACE(testing::Message() << session << (direct ? " direct" : ""));
            records.clear(), outs.clear();
            SetState(kIcEstablished);
            Put8(kSession + 1109, session);
            Put8(kSession + 1108, 1), Put8(kSession + 1110, 0x77); // the role and the byte after the state: kept
            if (direct) {
                Call(IpConnCloseSsl_routine, {kConn});
            } else {
                Call(IpConnClose_routine, {});
            }
            ASSERT_EQ(records.size(), session == 8 ? 1u : 0u);
            if (session == 8) {
                EXPECT_EQ(records[0], (Bytes_{21, 3, 0, 0, 2, 1, 0}));
            }
            // The FIN is the plain close's, which the SSL close alone leaves out.
            ASSERT_EQ(outs.size(), (session == 8 ? 1u : 0u) + (direct ? 0u : 1u));
            if (session == 8) {
                EXPECT_EQ(outs[0].flags, kTcpPsh | kTcpAckFlag) << "the alert record";
            }
            if (!direct) {
                EXPECT_EQ(outs.back().flags, kTcpFin | kTcpAckFlag);
            }
            EXPECT_EQ(Peek8(kSession + 1109), 0u);
            EXPECT_EQ(Peek8(kSession + 1108), 1u);
            EXPECT_EQ(Peek8(kSession + 1110), 0x77u);
            EXPECT_EQ(State(), direct ? kIcEstablished : kIcFinSent);
        }
    // The idle wait drops the session's held record first.
    Plant32(kSession + 2084, kRecord);
    Put8(kSession + 1109, 8);
    SetState(kIcFinSent);
    linkUp = false; // no wait: the connection is closed for good at once
    fentest::MemoryWatch idle = WatchMemory();
    Call(IpConnWaitIdle_routine, {});
    idle.ExpectChanges({At32(kSession + 2084, 0), At8(kSession + 1109, 0), At8(kConn + kIcState, kIcClosed)});
    ExpectConnFieldWidths(idle, kConn);
    EXPECT_EQ(releases, std::vector<u32>{kRecord});
    EXPECT_EQ(Peek32(kSession + 2084), 0u);
    EXPECT_EQ(Peek8(kSession + 1109), 0u);
}

TEST_F(IpOpenCloseTest, SslReadsComeFromTheHeldRecordsApplicationData) {
    Put8(kConn + kIcSsl, 1);
    SetState(kIcEstablished);
    // A record half received: the rest is read raw, then the record is
    // processed into application data between +2092 and +2088. The first
    // row's offsets lie past 64 KiB: words, whose low halves alone would
    // read elsewhere for the same counts.
    struct HalfReceived {
        u32 length, received, start, end;
    };
    for (const HalfReceived& c :
         {HalfReceived{300, 120, 5, 205}, HalfReceived{0x0001012C, 0x00010078, 0x00010005, 0x000100CD}}) {
        SCOPED_TRACE(c.received);
        fentest::callLog.calls.clear();
        Put8(kSession + 1110, 0);
        Plant32(kSession + 2084, kRecord), Plant32(kSession + 2088, c.length), Plant32(kSession + 2092, c.received);
        Fake(SslReadRaw_routine.address, [](u32*) { return 0u; });
        Fake(SslProcessRecord_routine.address, [this, c](u32*) {
            Put8(kSession + 1110, 1);
            Plant32(kSession + 2092, c.start), Plant32(kSession + 2088, c.end);
        });
        Plant32(kCount, 0xEEEEEEEE);
        EXPECT_EQ(Call(IpConnWaitReadable_routine, {kCount}).r0, kRecord + c.start);
        EXPECT_EQ(Peek32(kCount), 200u);
        // SslReadRaw(destination, count, connection); SslProcessRecord(context, record buffer).
        ExpectCallsTo(SslReadRaw_routine, {{kRecord + c.received, 180, kConn}});
        ExpectCallsTo(SslProcessRecord_routine, {{kSession, kRecord}});
    }
    Plant32(kSession + 2092, 5), Plant32(kSession + 2088, 205);
    EXPECT_EQ(CallChanging(IpConnPending_routine, {}, {}), 200u);

    // Reads move the offset; the last one releases the record.
    {
        // The same 200 bytes further into a large record: the offset is a whole word.
        Plant32(kSession + 2092, 0x0000FFF5), Plant32(kSession + 2088, 0x000100BD);
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpConnRead_routine, {150});
        watch.ExpectChanges({At32(kSession + 2092, 0x0001008B)});
        ExpectConnFieldWidths(watch, kConn);
    }
    EXPECT_TRUE(releases.empty());
    {
        // The last byte read: only the record given up.
        fentest::MemoryWatch watch = WatchMemory();
        Call(IpConnRead_routine, {50});
        watch.ExpectChanges({At32(kSession + 2084, 0)});
        ExpectConnFieldWidths(watch, kConn);
    }
    EXPECT_EQ(releases, std::vector<u32>{kRecord});
    EXPECT_EQ(Peek32(kSession + 2084), 0u);

    // No record held: whole records are read until one holds data, or the
    // session has ended.
    fentest::callLog.calls.clear();
    int reads = 0;
    Fake(SslReadRecord_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], kConn);
        if (++reads == 2)
            Plant32(kSession + 2084, kRecord), Plant32(kSession + 2088, 40), Plant32(kSession + 2092, 8);
        return 0u;
    });
    EXPECT_EQ(Call(IpConnWaitReadable_routine, {kCount}).r0, kRecord + 8);
    EXPECT_EQ(Peek32(kCount), 32u);
    EXPECT_EQ(reads, 2);
    Plant32(kSession + 2084, 0);
    Returns(SslReadRecord_routine.address, 9);
    Plant32(kCount, 0x12345678); // the count cleared whole
    EXPECT_EQ(Call(IpConnWaitReadable_routine, {kCount}).r0, 0u);
    EXPECT_EQ(Peek32(kCount), 0u);

    // A record completed without application data is let go (not released:
    // the processing kept it) and whole records are read for the next one.
    constexpr u32 kNext = kRecord + 0x400;
    releases.clear();
    fentest::callLog.calls.clear();
    Plant32(kSession + 2084, kRecord), Plant32(kSession + 2088, 300), Plant32(kSession + 2092, 120);
    Put8(kSession + 1110, 0);
    Fake(SslReadRaw_routine.address, [](u32*) { return 0u; });
    Fake(SslProcessRecord_routine.address, [this](u32*) { Plant32(kSession + 2092, 300); });
    Fake(SslReadRecord_routine.address, [this](u32*) {
        Plant32(kSession + 2084, kNext), Plant32(kSession + 2088, 24), Plant32(kSession + 2092, 4);
        return 0u;
    });
    EXPECT_EQ(Call(IpConnWaitReadable_routine, {kCount}).r0, kNext + 4);
    EXPECT_EQ(Peek32(kCount), 20u);
    ExpectCallsTo(SslProcessRecord_routine, {{kSession, kRecord}});
    ExpectCallsTo(SslReadRecord_routine, {{kConn}});
    EXPECT_TRUE(releases.empty());

    // The raw read failing drops the record.
    releases.clear();
    Plant32(kSession + 2084, kRecord), Put8(kSession + 1110, 0);
    Returns(SslReadRaw_routine.address, 1);
    Plant32(kCount, 0x12345678);
    EXPECT_EQ(Call(IpConnWaitReadable_routine, {kCount}).r0, 0u);
    EXPECT_EQ(releases, std::vector<u32>{kRecord});
    EXPECT_EQ(Peek32(kSession + 2084), 0u);
    EXPECT_EQ(Peek32(kCount), 0u) << "the count cleared whole";
}

TEST_F(IpOpenCloseTest, SslPendingReadsAheadAndTellsTheEnd) {
    Put8(kConn + kIcSsl, 1);
    struct Case {
        const char* what;
        u32 state, record, hasData, session;
        u32 want;
        u32 end = 40, read = 10;
    };
    const Case cases[] = {
        {"application data held", kIcEstablished, kRecord, 1, 8, 30},
        {"more than 64 KiB of application data held", kIcEstablished, kRecord, 1, 8, 0x10028, 0x0001FFF8, 0x0000FFD0},
        {"a record without data", kIcEstablished, kRecord, 0, 8, 0},
        {"nothing held, open", kIcEstablished, 0, 0, 8, 0},
        {"nothing held, session ended", kIcEstablished, 0, 0, 9, ~0u},
        {"nothing held, connection gone", kIcClosed, 0, 0, 8, ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Spy(SslReadApplicationData_routine.address);
        SetState(c.state);
        Plant32(kSession + 2084, c.record), Put8(kSession + 1110, c.hasData), Put8(kSession + 1109, c.session);
        Plant32(kSession + 2088, c.end), Plant32(kSession + 2092, c.read);
        Put8(kSession + 1111, 0x5A); // beside the data flag: a byte of its own
        EXPECT_EQ(CallChanging(IpConnPending_routine, {}, {}), c.want);
        // SslReadApplicationData(connection), ahead unless data is held.
        ExpectCallsTo(SslReadApplicationData_routine,
                      c.hasData ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{kConn}});
    }
}

} // namespace
} // namespace ip_open_close_test

// The peer library's socket and utility routines on a real console, with the
// real link-end wait over layer A and a real message queue; overlay 0's
// socket layer and manager (untranslated) are doubled at their addresses as
// their contracts state them, the thread sleep (it needs a guest thread) and the
// clock read (untranslated) are doubles too, the byte copy and fill are the
// system's real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_sockets_test {
namespace {
using namespace peertest;

class TlibSocketsTest : public PeerTest {
protected:
    static constexpr u32 kA = 0x02150000, kB = 0x02150100, kRecord = 0x02150200, kAddr = 0x02150300,
                         kWord = 0x02150340, kTime = 0x02150380;
};

TEST_F(TlibSocketsTest, SwapsReverseBytesInBothCopies) {
    struct Case {
        u32 value, swapped32, swapped16;
    };
    for (const Case& c : {Case{0x12345678, 0x78563412, 0x7856}, Case{0x000000FF, 0xFF000000, 0xFF00},
                          Case{0x8001FF7E, 0x7EFF0180, 0x7EFF}}) {
        for (const auto* routine : {&TlibSwap32_routine, &TlibSwap32_at_0232FEE0_routine})
            EXPECT_EQ(CallChanging(*routine, {c.value}, {}), c.swapped32) << std::hex << c.value;
        for (const auto* routine : {&TlibSwap16_routine, &TlibSwap16_at_0232FF08_routine})
            EXPECT_EQ(CallChanging(*routine, {c.value}, {}), c.swapped16) << std::hex << c.value;
    }
}

TEST_F(TlibSocketsTest, CompareGivesTheFirstDifferenceAndLengthCountsToTheZero) {
    struct Case {
        std::vector<u8> a, b;
        u32 count, result;
    };
    for (const Case& c : {Case{{0x61, 0x62}, {0x61, 0x63}, 2, ~0u}, Case{{0x61, 0x62}, {0x61, 0x63}, 1, 0},
                          Case{{0x61, 0x00, 0x01}, {0x61, 0x00, 0x09}, 3, static_cast<u32>(-8)},
                          Case{{0xF0}, {0x10}, 1, 0xE0}, Case{{1}, {2}, 0, 0}, Case{{1}, {2}, ~0u, 0}}) {
        PlantBytes(kA, c.a), PlantBytes(kB, c.b);
        EXPECT_EQ(CallChanging(TlibMemCompare_routine, {kA, kB, c.count}, {}), c.result) << c.count;
    }
    for (const std::string s : {"", "a", "gloamreach"}) {
        PlantString(kA, s);
        EXPECT_EQ(CallChanging(TlibStrLen_routine, {kA}, {}), s.size());
    }
}

TEST_F(TlibSocketsTest, MemoryForwardersHandTheImagesRoutinesTheirOrder) {
    PlantBytes(kA, {1, 2, 3, 4, 5});
    Fill(kB, 8, 0xEE);
    // The system's byte routines end an odd count with a halfword that puts its neighbour back.
    MemoryWatch copy = WatchMemory();
    Call(TlibMemCopy_routine, {kB, kA, 5});
    copy.ExpectChanges({{kB, {1, 2, 3, 4, 5}}, copy.Kept(kB + 5, 1)});
    MemoryWatch fill = WatchMemory();
    Call(TlibMemFill_routine, {kB, 0x1A7, 3});
    fill.ExpectChanges({{kB, {0xA7, 0xA7, 0xA7}}, fill.Kept(kB + 3, 1)});
    // The copy routine sees the source first and the destination in r3 too.
    Spy(SysByteCopy_routine.address);
    Call(TlibMemCopy_routine, {kB, kA, 2});
    ExpectCallsTo(SysByteCopy_routine, {{kA, kB, 2, kB}});
}

TEST_F(TlibSocketsTest, SocketForwardersPassTheirArgumentsAndBindSetsTheLength) {
    const u32 kOpen = 0x02390100, kBind = 0x02390110, kClose = 0x02390120;
    Plant32(kSocketOpenRoutinePool, kOpen), Plant32(kSocketBindRoutinePool, kBind);
    Plant32(kSocketCloseRoutinePool, kClose);
    Returns(kOpen, 3), Returns(kBind, 0), Returns(kClose, 0);
    PlantDistinct(kAddr, 8, 0x52);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibSocketOpen_routine, {2, 2, 0}).r0, 3u);
    EXPECT_EQ(Call(TlibSocketBind_routine, {3, kAddr, 8}).r0, 0u);
    Call(TlibSocketClose_routine, {3});
    EXPECT_EQ(Call(TlibSocketOptionSet_routine, {7, 1, 2, 3}, {4}).r0, 7u);
    watch.ExpectChanges({At8(kAddr + kSaLength, 8)});
    ExpectCallsTo(kOpen, {{2, 2, 0}});
    ExpectCallsTo(kBind, {{3, kAddr, 8}});
    ExpectCallsTo(kClose, {{3}});
}

TEST_F(TlibSocketsTest, StartWritesTheAddressesInNetworkOrderAndWaitsForTheLayer) {
    struct Case {
        s32 startup;
        u32 sleepsUntilReady, result, sleeps;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 2, 0, 2}, Case{-1, 0, ~0u, 0}}) {
        ForgetCalls();
        Plant32(kReady, c.sleepsUntilReady == 0 ? 0x10000 : 0); // ready: any word but 0, this one's low half 0
        Fill(kSockCfg, 0x24, 0);
        Returns(SockStartup_routine.address, static_cast<u32>(c.startup));
        u32 sleeps = 0;
        Fake(SysThreadSleep_routine.address, [&, c](u32* r) {
            EXPECT_EQ(r[0], 100u);
            if (++sleeps == c.sleepsUntilReady) RecompWrite32(kReady, 1);
        });
        if (c.startup < 0) Plant32(kReady, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(TlibSocketStart_routine.address, {0xC0A80B02, 0xFFFFFF00, 0xC0A80B01}).r0, c.result);
        EXPECT_EQ(Count(SysThreadSleep_routine.address), c.sleeps);
        ExpectCallsTo(SockStartup_routine, {{kStartupBlock}});
        // The configuration's three words in network order; the ready word as the layer left it.
        std::vector<ChangedBytes> rows = {
            {kSockCfg + kSockCfgAddress, {0xC0, 0xA8, 0x0B, 0x02, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x0B, 0x01}}};
        if (c.sleepsUntilReady != 0) rows.push_back(At32(kReady, 1));
        watch.ExpectChanges(rows);
    }
}

// Over the real link-end wait: layer A leaves through the manager and the
// one message that follows must say the link has ended.
TEST_F(TlibSocketsTest, StopFailsWhenTheLayerOrTheLinkEndFails) {
    struct Case {
        const char* what;
        s32 cleanup;
        u32 layerState, message, result, leaves;
    };
    for (const Case& c : {
             Case{"the link ends", 0, 7, kLinkEnded, 0, 1},
             Case{"a positive cleanup result", 5, 7, kLinkEnded, 0, 1},
             Case{"the cleanup fails", -3, 7, kLinkEnded, ~0u, 0},
             Case{"another message", 0, 7, 13, ~0u, 1},
             Case{"layer A not joined", 0, 3, kLinkEnded, ~0u, 0},
         }) {
        SCOPED_TRACE(c.what);
        ForgetCalls();
        UseLinkEnd(c.layerState);
        linkEndMessage = c.message;
        Returns(SockCleanupForward_routine.address, static_cast<u32>(c.cleanup));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibSocketStop_routine, {}).r0, c.result);
        // Layer A back to 4 when it left; the leave queue as the message calls left it.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kLeaveQueue, kLeaveQueue + 32}, {kLeaveQueueBuffer, kLeaveQueueBuffer + 16}}) +
            (c.leaves != 0 ? std::vector{At32(kConnA + kConnAState, 4)} : std::vector<ChangedBytes>{}));
        EXPECT_EQ(Count(ConnMgrSendCmd19_routine.address), c.leaves);
        EXPECT_EQ(Peek32(kConnA + kConnAState), c.leaves != 0 ? 4u : c.layerState) << "left: layer A back to 4";
        EXPECT_EQ(Peek32(kLeaveQueue + 28), 0u) << "the message is taken";
    }
}

TEST_F(TlibSocketsTest, PollScalesBothTimeWordsToTicksAndPollsAFrameCopy) {
    struct Case {
        u32 constant, seconds, micro;
        fen::u64 ticks;
    };
    // Each word is scaled on its own, as a signed 64-bit product shifted right 6.
    const u32 k = 0x82EA;
    for (const Case& c : {Case{k, 2, 0, (2ull * k) >> 6}, Case{k, 1, 500000, (1ull * k >> 6) + (500000ull * k >> 6)},
                          Case{0xFFFFFFFF, 0x40000000, 0x40000000, 2 * ((0x40000000ull * 0xFFFFFFFFull) >> 6)},
                          Case{k, ~0u, 0, (static_cast<fen::u64>(-static_cast<fen::s64>(k))) >> 6},
                          Case{k, 0, ~0u, (static_cast<fen::u64>(-static_cast<fen::s64>(k))) >> 6}}) {
        ForgetCalls();
        Plant32(kPollTicksPool, c.constant);
        Plant32(kTime, c.seconds), Plant32(kTime + 4, c.micro);
        // Both words of the record reach the copy whole.
        Plant32(kRecord, 0x8A7B0009), Plant32(kRecord + 4, 0x90C30001);
        Fake(SockPoll_routine.address, [this](u32* r) {
            EXPECT_EQ(Peek32(r[0]), 0x8A7B0009u);
            EXPECT_EQ(Peek32(r[0] + 4), 0x90C30001u);
            RecompWrite16(r[0] + kPollReturned, 1);
            return 1u;
        });
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibDatagramPoll_routine, {10, kRecord, 0, 0}, {kTime}).r0, 1u);
        watch.ExpectUnchanged(); // the answer lands in the frame's copy only
        const auto poll = CallsTo(SockPoll_routine.address);
        ASSERT_EQ(poll.size(), 1u);
        EXPECT_NE(poll[0].r0, kRecord);
        EXPECT_EQ(poll[0].r1, 1u);
        EXPECT_EQ((fen::u64{poll[0].r3} << 32 | poll[0].r2), c.ticks) << c.seconds << " " << c.micro;
    }
}

TEST_F(TlibSocketsTest, ReceiveAndSendSetTheAddressLengthAndPassTheAddressOnTheStack) {
    Returns(SockRecvFrom_routine.address, 42), Returns(SockSendTo_routine.address, 24);
    Plant32(kWord, 0x108);
    PlantDistinct(kAddr, 8, 0x61);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(TlibSockRecvFrom_routine, {3, kA, 0x200, 0}, {kAddr, kWord}).r0, 42u);
    watch.ExpectChanges({At8(kAddr + kSaLength, 8)});
    ExpectCallsTo(SockRecvFrom_routine, {{3, kA, 0x200, 0, kAddr}});
    MemoryWatch send = WatchMemory();
    EXPECT_EQ(Call(TlibSockSendTo_routine, {3, kB, 24, 0}, {kAddr, 6}).r0, 24u);
    send.ExpectChanges({At8(kAddr + kSaLength, 6)});
    ExpectCallsTo(SockSendTo_routine, {{3, kB, 24, 0, kAddr}});
}

TEST_F(TlibSocketsTest, PollRecordsAskForReadability) {
    PlantDistinct(kRecord, 12, 0x44);
    CallChanging(TlibPollRecordClear_routine, {kRecord}, {ZerosAt(kRecord, 8)});
    Put16(kRecord + kPollReturned, 0x55);
    CallChanging(TlibPollRecordSet_routine, {7, kRecord}, {At32(kRecord, 7), At16(kRecord + kPollRequested, 1)});
}

TEST_F(TlibSocketsTest, RandomSeedsOnceFromTheClockOrTheFallback) {
    const u32 kMul = 0x41C64E6D, kInc = 0x3039, kScale = 0xFFFF;
    Plant32(kRandomMultiplierPool, kMul), Plant32(kRandomIncrementPool, kInc), Plant32(kRandomScalePool, kScale);
    u32 fallbackFirst[2] = {};
    OverlayThrough(2, TlibMemFill_routine.address, &TlibMemFill);
    for (int run = 0; run < 3; run++) {
        const bool fromClock = run == 0;
        ForgetCalls();
        // Only the seeded word 0: the seed's words hold something a narrower store would leave behind.
        PlantDistinct(kRandom, 0x24, 0x31 + run), Plant32(kRandom + kRandomSeeded, 0);
        Fake(SysRtcGetTime_routine.address, [fromClock](u32* r) {
            RecompWrite32(r[0], 13), RecompWrite32(r[0] + 4, 45), RecompWrite32(r[0] + 8, 7);
            return fromClock ? 0u : 1u;
        });
        u32 x = (13u << 10) + (45u << 3) + 7;
        MemoryWatch watch = WatchMemory();
        for (int i = 0; i < 3; i++) {
            const u32 got = Call(TlibRandom16_routine, {}).r0;
            if (i == 0 && !fromClock) {
                fallbackFirst[run - 1] = Peek32(kRandom + kRandomValue);
                x = Peek32(kRandom + kRandomValue);
            } else {
                x = x * kMul + kInc;
            }
            EXPECT_EQ(Peek32(kRandom + kRandomValue), x);
            EXPECT_EQ(got, (((x >> 16) * kScale) >> 16) & 0xFFFF);
        }
        // The time record is cleared, then read, in the routine's own frame (below two saved registers).
        constexpr u32 kClock = kStackTop - 8 - 16;
        ExpectCallsTo(TlibMemFill_routine.address, {{kClock, 0, 12}});
        ExpectCallsTo(SysRtcGetTime_routine.address, {{kClock}});
        watch.ExpectChanges({At32(kRandom + kRandomSeeded, 1), At32(kRandom + kRandomValue, x),
                             At32(kRandom + kRandomMultiplier, kMul), At32(kRandom + kRandomIncrement, kInc)});
        // Each of the record's four fields a whole word, the seeded flag's 1 over its 0 included.
        watch.ExpectFieldWidths([](u32 at) {
            for (u32 field : {kRandomSeeded, kRandomValue, kRandomMultiplier, kRandomIncrement})
                if (at - (kRandom + field) < 4) return 4u;
            return 0u;
        });
    }
    // A failed clock read always starts the same sequence, not the clock's.
    EXPECT_EQ(fallbackFirst[0], fallbackFirst[1]);
    EXPECT_NE(fallbackFirst[0], ((13u << 10) + (45u << 3) + 7) * kMul + kInc);
    // A seeded word set only in its upper half is seeded: the next value, no clock read.
    ForgetCalls();
    Plant32(kRandom + kRandomSeeded, 0x10000), Plant32(kRandom + kRandomValue, 5);
    const u32 next = 5 * kMul + kInc;
    EXPECT_EQ(CallChanging(TlibRandom16_routine, {}, {At32(kRandom + kRandomValue, next)}),
              (((next >> 16) * kScale) >> 16) & 0xFFFF);
    EXPECT_EQ(Count(SysRtcGetTime_routine.address), 0u);
}

} // namespace
} // namespace peer_sockets_test

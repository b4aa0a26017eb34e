// The socket poll over planted socket records: the event bits of each socket
// state, the always-reported conditions, an ended stream losing its connected
// marks once read, and the 64-bit time-out spent per sleep.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/tests/fixture/game_test.h"

namespace sock_poll_test {
namespace {
using namespace ov00;

constexpr u32 kLive = 0x02100000, kRecords = 0x02100100, kSock = 0x02101000, kW1 = 0x02101400, kW2 = 0x02101600,
              kDatagrams = 0x02101800, kAmount = 5;

class SockPollTest : public fentest::GameTest {
protected:
    int sleeps = 0;
    std::function<void()> onSleep;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSockIsInvalidLivePool, kLive);
        Plant32(kLive, kSock);
        Plant32(kSockPollSleepAmountPool, kAmount);
        Fill(kSock, 0x100, 0);
        Fill(kW1, 0x200, 0);
        Fill(kW2, 0x200, 0);
        Plant32(kSock + kSockWorkerBlock1, kW1);
        Plant32(kSock + kSockWorkerBlock2, kW2);
        Plant32(kW2 + kSw2Ring, 64);
        // Sleeping needs the kernel's alarms: the double counts the passes.
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 1u);
            sleeps++;
            if (onSleep) onSleep();
        });
    }
    void Socket(u32 kind, u32 flags, u32 state, u32 received, u32 ringFree) {
        Put8(kSock + kSockKind, kind);
        Put16(kSock + kSockFlags, flags);
        Put8(kSock + kIcState, state);
        Plant32(kSock + kIcRxCount, received);
        Put16(kW2 + kSw2Write, 10);
        Put16(kW2 + kSw2Read, (10 + ringFree + 1) % 64);
    }
    u32 Poll(u32 count, fen::u64 timeout) {
        return Call(SockPoll_routine, {kRecords, count, static_cast<u32>(timeout), static_cast<u32>(timeout >> 32)})
            .r0;
    }
    void Entry(u32 i, u32 sock, u32 requested) {
        Plant32(kRecords + 8 * i, sock);
        Plant32(kRecords + 8 * i + 4, (requested & 0xFFFF) | 0xAAAA0000u);
    }
    u32 Returned(u32 i) { return Peek32(kRecords + 8 * i + 4) >> 16; }
};

constexpr u32 kCreated = kSockFlagCreated, kOpening = kSockFlagOpening, kConnected = kSockFlagConnected;

TEST_F(SockPollTest, EachSocketStateReportsItsEvents) {
    const struct {
        const char* what;
        u32 kind, flags, state, received, ringFree, requested, events, flagsAfter;
        u32 consumed = 0;
    } cases[] = {
        {"never connected", 0, kCreated, 0, 0, 20, 0xFFFF, kPollHangUp, kCreated},
        {"connecting", 0, kCreated | kOpening, 0, 0, 20, 0xFFFF, 0, kCreated | kOpening},
        {"connect failed", 0, kCreated | kOpening | kSockFlagOpenFailed, 0, 0, 20, 0xFFFF, kPollError,
         kCreated | kOpening | kSockFlagOpenFailed},
        {"connected with data", 4, kCreated | kOpening | kConnected, 4, 5, 20, 0xFFFF, kPollReadable | kPollWritable,
         kCreated | kOpening | kConnected},
        {"ring full", 0, kCreated | kOpening | kConnected, 4, 5, 0, 0xFFFF, kPollReadable,
         kCreated | kOpening | kConnected},
        {"ended with data unread", 0, kCreated | kOpening | kConnected, 7, 5, 20, 0xFFFF,
         kPollReadable | kPollWritable, kCreated | kOpening | kConnected},
        {"ended and read", 0, kCreated | kOpening | kConnected, 7, 0, 20, 0xFFFF, kPollWritable | kPollHangUp,
         kCreated},
        // Only the marks go: a bit of the upper byte stays.
        {"ended and read, a high bit", 0, 0x0100 | kCreated | kOpening | kConnected, 7, 0, 20, 0xFFFF,
         kPollWritable | kPollHangUp, 0x0100 | kCreated},
        {"asked for nothing", 0, kCreated | kOpening | kConnected, 4, 5, 20, 0, 0, kCreated | kOpening | kConnected},
        {"asked to write only", 0, kCreated | kOpening | kConnected, 4, 5, 20, kPollWritable, kPollWritable,
         kCreated | kOpening | kConnected},
        {"never connected, asked for nothing", 0, kCreated, 0, 0, 20, 0, kPollHangUp, kCreated},
        // More consumed than received leaves a negative count: nothing to read.
        {"consumed past the received count", kSockKindSsl, kCreated | kOpening | kConnected, kIcEstablished, 0x10, 20,
         0xFFFF, kPollWritable, kCreated | kOpening | kConnected, 0x20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Socket(c.kind, c.flags, c.state, c.received, c.ringFree);
        Plant32(kW1 + kSw1Consumed, c.consumed);
        Entry(0, kSock, c.requested);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Poll(1, 0), c.events != 0 ? 1u : 0u);
        // The returned events beside the request, which stays; an ended stream loses its marks.
        std::vector<fentest::ChangedBytes> rows{fentest::At16(kRecords + kPollReturned, c.events)};
        if (c.flagsAfter != c.flags) rows.push_back(fentest::At16(kSock + kSockFlags, c.flagsAfter));
        watch.ExpectChanges(rows);
    }
    EXPECT_EQ(sleeps, 0) << "a time-out of 0 makes one pass";
}

TEST_F(SockPollTest, RingFreeSpaceWrapsAroundTheRingSize) {
    const struct {
        u32 ring, read, write, free;
    } cases[] = {{64, 10, 10, 63},
                 {64, 11, 10, 0},
                 {64, 10, 11, 62},
                 // Indexes past 0x7FFF are unsigned halfwords.
                 {0x9000, 0x8010, 0x0010, 0x7FFF},
                 {0x9000, 0x0010, 0x8010, 0x0FFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.read << " " << c.write);
        Plant32(kW2 + kSw2Ring, c.ring);
        Put16(kW2 + kSw2Read, c.read), Put16(kW2 + kSw2Write, c.write);
        EXPECT_EQ(CallChanging(SockSendRingFree_routine, {kSock}, {}), c.free);
    }
}

TEST_F(SockPollTest, PendingBytesByKindAndWorkerBlock) {
    const struct {
        const char* what;
        u32 kind;
        bool w1;
        u32 pending;
    } cases[] = {
        {"stream", kSockKindStream, true, 0x10000008},
        {"ssl stream", kSockKindSsl, true, 0x10000008},
        {"stream without its block", kSockKindStream, false, 0},
        {"datagram", kSockKindDatagram, true, 0x8123},
        {"datagram without its block", kSockKindDatagram, false, 0},
        {"default kind", kSockKindDefault, true, 0},
        {"kind 3", 3, true, 0},
        {"kind 5", 5, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(kSock, 0x100, 3);
        Put8(kSock + kSockKind, c.kind);
        Plant32(kSock + kSockWorkerBlock1, c.w1 ? kW1 : 0);
        Plant32(kSock + kIcRxCount, 0x12345678);
        Plant32(kW1 + kSw1Consumed, 0x02345670);
        Plant32(kW1 + kSw1DatagramHead, kDatagrams);
        PlantDistinct(kDatagrams, 0x40, 4);
        Put16(kDatagrams + kSdLength, 0x8123);
        EXPECT_EQ(CallChanging(SockRecvPending_routine, {kSock}, {}), c.pending);
    }
}

TEST_F(SockPollTest, DatagramsAreReadableByTheirFirstDatagramAndInvalidEntriesCountAsReady) {
    Socket(kSockKindDatagram, kCreated, 10, 0, 0);
    Plant32(kW1 + kSw1DatagramHead, kDatagrams);
    Plant32(kDatagrams + kSdNext, kDatagrams + 0x40);
    Put16(kDatagrams + kSdLength, 10);
    Put16(kDatagrams + 0x40 + kSdLength, 20);
    EXPECT_EQ(CallChanging(SockRecvPending_routine, {kSock}, {}), 10u);
    Entry(0, kSock, 0xFFFF);
    Entry(1, 0x02105000, 0); // not a socket
    Entry(2, kSock, kPollWritable);
    Entry(3, kSock, 0xFFFF); // past the count
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Poll(3, 0), 2u);
    watch.ExpectChanges({fentest::At16(kRecords + kPollReturned, kPollReadable),
                         fentest::At16(kRecords + 8 + kPollReturned, kPollInvalid),
                         fentest::At16(kRecords + 16 + kPollReturned, 0)});
    Put16(kDatagrams + kSdLength, 0x8000); // an unsigned halfword
    EXPECT_EQ(CallChanging(SockRecvPending_routine, {kSock}, {}), 0x8000u);
    Plant32(kW1 + kSw1DatagramHead, 0);
    EXPECT_EQ(CallChanging(SockRecvPending_routine, {kSock}, {}), 0u);
}

TEST_F(SockPollTest, TheTimeOutIsSpentPerSleepAndTestedOnlyAfterAnEmptyPass) {
    const struct {
        fen::u64 timeout;
        int sleeps;
    } cases[] = {{0, 0}, {1, 1}, {15, 3}, {16, 4}, {0x8000000000000000ull, 0}};
    for (const auto& c : cases) {
        sleeps = 0;
        EXPECT_EQ(Poll(0, c.timeout), 0u) << c.timeout;
        EXPECT_EQ(sleeps, c.sleeps) << c.timeout;
    }
    // 2^32 at 2^31 per sleep: the first subtraction borrows from the high word.
    Plant32(kSockPollSleepAmountPool, 0x80000000);
    sleeps = 0;
    EXPECT_EQ(Poll(0, 0x100000000ull), 0u);
    EXPECT_EQ(sleeps, 2);
}

TEST_F(SockPollTest, WithoutATimeOutThePollWaitsUntilASocketIsReady) {
    Socket(0, kCreated | kOpening, 0, 0, 20);
    Entry(0, kSock, kPollReadable);
    onSleep = [this] {
        if (sleeps == 3) Put16(kSock + kSockFlags, kCreated | kOpening | kSockFlagOpenFailed);
    };
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Poll(1, ~0ull), 1u);
    EXPECT_EQ(sleeps, 3);
    watch.ExpectChanges({fentest::At16(kRecords + kPollReturned, kPollError),
                         fentest::At16(kSock + kSockFlags, kCreated | kOpening | kSockFlagOpenFailed)});
}

} // namespace
} // namespace sock_poll_test

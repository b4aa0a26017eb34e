// The query engine's close and queue clearing on its real datagram socket:
// the close gives the socket back to the layer and forgets it, the clearing
// leaves it open; both empty the queues, and nothing reaches the link.
#include <vector>

#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_ip_fixture.h"

namespace srvlist_engine_ip_test {
namespace {
using namespace srvlist_test;

TEST_F(SrvListIpTest, EngineCloseGivesBackItsDatagramSocket) {
    constexpr u32 kRecord = 0x021E3000;
    u32 engineSocket = 0, flagsBefore = 0, readable = 0;
    // The real clear, recorded: each queue is cleared by its own address.
    MarkPassThrough(UpQueryQueueClear_routine.address);
    Spy(UpQueryQueueClear_routine.address, [](u32*) { fentest::RunReal(UpQueryQueueClear); });
    Start([&] {
        StartLayer();
        engineSocket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        flagsBefore = Rd16(engineSocket + kSockFlags);
        Wr(kObject + kUqeSocket, engineSocket);
        for (u32 q : {kUqePending, kUqeInFlight}) {
            Wr(kObject + q + kUqqFirst, kRecord);
            Wr(kObject + q + kUqqLast, kRecord);
            Wr(kObject + q + kUqqCount, 1);
        }
        // Of the engine and its record: the socket forgotten, both queues emptied (the close's own
        // effect is the socket layer's, seen below).
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpQueryClose_routine.address, {kObject});
        ExpectCallsTo(UpQueryQueueClear_routine, {{kObject + kUqePending}, {kObject + kUqeInFlight}});
        watch.ExpectChangesWithin({{kObject, kObject + kUqeUser + 4}, {kRecord, kRecord + kUpServerRecordBytes}},
                                  {fentest::At32(kObject + kUqeSocket, ~0u),
                                   fentest::ZerosAt(kObject + kUqeInFlight, 12),
                                   fentest::ZerosAt(kObject + kUqePending, 12)});
        readable = Call(ULibSockCanRead_routine.address, {engineSocket});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(flagsBefore, kSockFlagCreated);
    EXPECT_NE(Rd16(engineSocket + kSockFlags), kSockFlagCreated) << "closed in the layer";
    EXPECT_EQ(readable, 0u);
    EXPECT_EQ(Rd(kObject + kUqeSocket), ~0u);
    for (u32 q : {kUqePending, kUqeInFlight}) {
        EXPECT_EQ(Rd(kObject + q + kUqqFirst), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqLast), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqCount), 0u);
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(segments.empty());
}

// Clearing the queues forgets them, but the records keep their links and the
// datagram socket stays open.
TEST_F(SrvListIpTest, EngineClearQueuesLeavesTheDatagramSocketOpen) {
    constexpr u32 kRecords = 0x021E3000, kSecond = kRecords + kUpServerRecordBytes,
                  kThird = kSecond + kUpServerRecordBytes;
    u32 engineSocket = 0, readable = ~0u;
    // The real clear, recorded: each queue is cleared by its own address.
    MarkPassThrough(UpQueryQueueClear_routine.address);
    Spy(UpQueryQueueClear_routine.address, [](u32*) { fentest::RunReal(UpQueryQueueClear); });
    Start([&] {
        StartLayer();
        engineSocket = Call(ULibSockSocket_routine.address, {2, 2, 0});
        Wr(kObject + kUqeSocket, engineSocket);
        Wr(kRecords + kUsrNext, kSecond);
        Wr(kSecond + kUsrNext, 0);
        Wr(kThird + kUsrNext, 0);
        Wr(kObject + kUqePending + kUqqFirst, kRecords);
        Wr(kObject + kUqePending + kUqqLast, kSecond);
        Wr(kObject + kUqePending + kUqqCount, 2);
        Wr(kObject + kUqeInFlight + kUqqFirst, kThird);
        Wr(kObject + kUqeInFlight + kUqqLast, kThird);
        Wr(kObject + kUqeInFlight + kUqqCount, 1);
        fentest::MemoryWatch watch = WatchMemory();
        fentest::callLog.calls.clear();
        Call(UpQueryClearQueues_routine.address, {kObject});
        ExpectCallsTo(UpQueryQueueClear_routine, {{kObject + kUqePending}, {kObject + kUqeInFlight}});
        watch.ExpectChanges(
            {fentest::ZerosAt(kObject + kUqeInFlight, 12), fentest::ZerosAt(kObject + kUqePending, 12)});
        readable = Call(ULibSockCanRead_routine.address, {engineSocket});
    });
    ASSERT_TRUE(ended);
    for (u32 q : {kUqePending, kUqeInFlight}) {
        EXPECT_EQ(Rd(kObject + q + kUqqFirst), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqLast), 0u);
        EXPECT_EQ(Rd(kObject + q + kUqqCount), 0u);
    }
    EXPECT_EQ(Rd(kRecords + kUsrNext), kSecond) << "records keep their links";
    EXPECT_EQ(Rd(kObject + kUqeSocket), engineSocket);
    EXPECT_EQ(Rd16(engineSocket + kSockFlags), kSockFlagCreated) << "still open";
    EXPECT_EQ(readable, 0u);
    EXPECT_TRUE(frames.empty());
}

} // namespace
} // namespace srvlist_engine_ip_test

// Command messages on real worker threads: a synchronous command runs on its
// worker while it heads the queue and answers the caller and the record; a
// full queue refuses a non-blocking post and makes a blocking one wait; a zero
// word ends the worker behind the commands ahead of it; the pool is released
// only when every message is home.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_fixture.h"

namespace sock_messages_test {
namespace {
using namespace socktest;

constexpr u32 kHandler = 0x02200200;

class SockMessagesTest : public SockTest {
protected:
    struct Run {
        u32 message, thread, queued;
        bool operator==(const Run&) const = default;
    };
    std::vector<Run> runs;
    u32 record = 0;

    void SetUp() override {
        SockTest::SetUp();
        // A handler answers the message's first argument word.
        Fake(kHandler, [this](u32* r) {
            const u32 block = CurrentThread() - kSwThread;
            runs.push_back({r[0], CurrentThread(), Rd(block + kSwQueue + kMqCount)});
            EXPECT_EQ(Rd(Rd(block + kSwQueue + 16) + 4 * Rd(block + kSwQueue + 24)), r[0])
                << "the running message heads its queue";
            return Rd(r[0] + kSmArgs);
        });
    }
    // A socket whose workers run at `priority` (this thread runs at 7), with
    // queues of `capacity` messages.
    void MakeSocket(u32 priority, u32 capacity) {
        PlantTemplate(kTemplates,
                      {1, 1, 64, 0, 64, 0, 0, 64, 0, {512, priority, capacity}, {512, priority, capacity}});
        record = Call(SockRecordNew_routine.address, {kTemplates});
    }
    // What the kernel and the message queues leave of their own when a
    // command changes hands (their tests check them): the thread records and
    // lists, the workers' blocks with their queues and stacks, the free queue
    // and the pool's slots.
    std::vector<fentest::ChangedBytes> HandOver(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kSystem, kSystem + 0x100},
                                   {kMainThread, kMainThread + 0x200},
                                   {kIdleThread, kIdleThread + 0x100},
                                   {Worker1(), Worker1() + 0x400},
                                   {Worker2(), Worker2() + 0x400},
                                   {kFreeQueue, kFreeQueue + kMqBytes},
                                   {Rd(kPoolWord), Rd(kPoolWord) + 16}});
    }
    // A post or call's whole effect: the hand-over and `rows`; a synchronous
    // call names its reply queue, on the caller's stack, in the message.
    u32 CallChanging(u32 routine, std::initializer_list<u32> args, const std::vector<fentest::ChangedBytes>& rows,
                     u32 synchronous = 0) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args);
        std::vector<fentest::ChangedBytes> reply;
        if (synchronous) {
            reply = watch.AsLeftWithin({{synchronous + kSmReply, synchronous + kSmReply + 4}});
            EXPECT_GE(Rd(synchronous + kSmReply), nds->arm9.R[13] - fentest::MemoryWatch::kStackSpan);
        }
        watch.ExpectChanges(HandOver(watch) + reply + rows);
        return result;
    }
    u32 Worker1() { return Rd(record + kSockWorkerBlock1); }
    u32 Worker2() { return Rd(record + kSockWorkerBlock2); }
    u32 New(u32 flags, u32 answer) {
        const u32 m = Call(SockMsgNew_routine.address, {kHandler, record, flags});
        if (m != 0) Wr(m + kSmArgs, answer);
        return m;
    }
};

TEST_F(SockMessagesTest, ASynchronousCommandRunsOnItsWorkerAndAnswersCallerAndRecord) {
    Start([&] {
        const u32 block = MakePool(4), messages = block + 16; // behind the four slots
        MakeSocket(5, 2);
        // The one taken gets its handler, record, no reply queue, the record's kind and the flags, each
        // at its width; the free queue moves on by one (first slot +24, count +28).
        fentest::MemoryWatch watch = WatchMemory();
        const u32 m = Call(SockMsgNew_routine.address, {kHandler, record, 1});
        ASSERT_EQ(m, messages);
        watch.ExpectStores({{kFreeQueue + 24, 4, 1},
                            {kFreeQueue + kMqCount, 4, 3},
                            {m + kSmHandler, 4, kHandler},
                            {m + kSslAttachSocket, 4, record},
                            {m + kSmReply, 4, 0},
                            {m + kSmKind, 1, 1},
                            {m + kSmFlags, 1, 1}});
        Wr(m + kSmArgs, 0xFFFFFFC4);
        EXPECT_EQ(FreeCount(), 3u);

        // The answer in the record; the message home, its words as they were.
        EXPECT_EQ(CallChanging(SockMsgCallRec_routine.address, {record, m},
                               {fentest::At32(record + kSockResult, 0xFFFFFFC4)}, m),
                  0xFFFFFFC4u);
        EXPECT_EQ(runs, (std::vector<Run>{{m, ThreadOf(Worker1()), 1}}));
        EXPECT_EQ(Rd(record + kSockResult), 0xFFFFFFC4u);
        EXPECT_EQ(FreeCount(), 4u) << "the message is home before the caller runs again";
        EXPECT_EQ(Rd(Worker1() + kSwQueue + kMqCount), 0u);

        const u32 m2 = New(1, 7);
        EXPECT_EQ(CallChanging(SockMsgCallWorker2_routine.address, {record, m2},
                               {fentest::At32(record + kSockResult, 7)}, m2),
                  7u);
        EXPECT_EQ(runs.back().thread, ThreadOf(Worker2()));
        const u32 m3 = New(1, 8);
        EXPECT_EQ(CallChanging(SockMsgCallWorker1_routine.address, {record, m3},
                               {fentest::At32(record + kSockResult, 8)}, m3),
                  8u);
        EXPECT_EQ(runs.back().thread, ThreadOf(Worker1()));
        EXPECT_EQ(Rd(record + kSockResult), 8u);
    });
    EXPECT_TRUE(ended);
}

TEST_F(SockMessagesTest, AFullQueueRefusesANonBlockingPostAndMakesABlockingCallWait) {
    Start([&] {
        MakePool(6);
        MakeSocket(20, 2); // the workers run only while this thread waits
        const u32 a = New(0, 1), b = New(0, 2);
        EXPECT_EQ(CallChanging(SockMsgPostRec_routine.address, {record, a}, {}), 0u);
        EXPECT_EQ(CallChanging(SockMsgCallRec_routine.address, {record, b}, {fentest::At32(b + kSmReply, 0)}), 0u)
            << "asynchronous: the post's result";
        EXPECT_EQ(Rd(b + kSmReply), 0u);
        EXPECT_TRUE(runs.empty());

        const u32 c = New(0, 3);
        EXPECT_EQ(FreeCount(), 3u);
        EXPECT_EQ(CallChanging(SockMsgPostRec_routine.address, {record, c}, {}), static_cast<u32>(-42));
        EXPECT_EQ(FreeCount(), 4u) << "the refused message went back to the pool";
        // The free queue's last entry (ring at +16, first index at +24) is the message itself.
        const u32 ring = Rd(kFreeQueue + 16), first = Rd(kFreeQueue + 24);
        EXPECT_EQ(Rd(ring + 4 * ((first + FreeCount() - 1) % Rd(kFreeQueue + kMqCapacity))), c);

        // Blocking without a reply, then a synchronous call: both wait for room.
        const u32 d = New(3, 4), e = New(1, 5);
        EXPECT_EQ(Call(SockMsgCallRec_routine.address, {record, d}), 0u);
        EXPECT_EQ(Rd(d + kSmReply), 0u);
        EXPECT_EQ(Call(SockMsgCallRec_routine.address, {record, e}), 5u);
        std::vector<u32> order;
        for (const Run& run : runs) {
            order.push_back(run.message);
            EXPECT_EQ(run.thread, ThreadOf(Worker1()));
        }
        EXPECT_EQ(order, (std::vector<u32>{a, b, d, e})) << "in posting order";
        EXPECT_EQ(runs[0].queued, 2u) << "the first ran with the queue full";
        EXPECT_EQ(FreeCount(), 6u);
        EXPECT_EQ(Rd(record + kSockResult), 5u);
    });
    EXPECT_TRUE(ended);
}

TEST_F(SockMessagesTest, AZeroWordEndsTheWorkerAfterTheCommandsAheadOfIt) {
    Start([&] {
        MakePool(4);
        MakeSocket(20, 3);
        const u32 a = New(0, 1);
        EXPECT_EQ(Call(SockMsgPostRec_routine.address, {record, a}), 0u);
        EXPECT_EQ(CallChanging(SockMsgPost_routine.address, {Worker1() + kSwQueue, 0}, {}), 0u);
        const u32 b = New(0, 2);
        EXPECT_EQ(Call(SockMsgPostRec_routine.address, {record, b}), 0u);
        Call(SysThreadJoin_routine.address, {ThreadOf(Worker1())});
        EXPECT_EQ(Rd(ThreadOf(Worker1()) + kThreadState), 2u);
        EXPECT_EQ(runs, (std::vector<Run>{{a, ThreadOf(Worker1()), 3}}));
        const u32 q = Worker1() + kSwQueue;
        EXPECT_EQ(Rd(q + kMqCount), 2u) << "the zero word stays, the command behind it waits";
        EXPECT_EQ(Rd(Rd(q + 16) + 4 * Rd(q + 24)), 0u);
        EXPECT_EQ(FreeCount(), 3u);
    });
    EXPECT_TRUE(ended);
}

TEST_F(SockMessagesTest, ThePoolIsReleasedOnlyWhenEveryMessageIsHome) {
    u32 block = 0;
    Start([&] {
        block = MakePool(2);
        record = kDefaultRecord;
        const u32 a = New(0, 0);
        {
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SockMsgPoolRelease_routine.address, {}), static_cast<u32>(-1));
            watch.ExpectStores({});
        }
        const u32 b = New(0, 0);
        EXPECT_NE(b, 0u);
        EXPECT_EQ(New(0, 0), 0u) << "none free and not blocking";
        {
            // Home on the free queue: its word in the slot after the last, the count up by one.
            const u32 q = kFreeQueue, count = Rd(q + kMqCount), capacity = Rd(q + kMqCapacity);
            const u32 slot = Rd(q + 16) + 4 * ((Rd(q + 24) + count) % capacity);
            fentest::MemoryWatch watch = WatchMemory();
            Call(SockMsgFree_routine.address, {a});
            watch.ExpectChanges({fentest::At32(slot, a), fentest::At32(q + kMqCount, count + 1)});
        }
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(SockMsgFree_routine.address, {0});
            watch.ExpectUnchanged(); // no message: nothing handed in
        }
        EXPECT_EQ(FreeCount(), 1u);
        Call(SockMsgFree_routine.address, {b});
        EXPECT_TRUE(frees.empty());
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SockMsgPoolRelease_routine.address, {}), 0u);
        watch.ExpectStores({{kPoolWord, 4, 0}});
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(frees, (std::vector<FreeCall>{{0, block - 4, 8 + 88 + 4}}));
}

} // namespace
} // namespace sock_messages_test

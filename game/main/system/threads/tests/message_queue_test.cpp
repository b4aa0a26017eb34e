#include <deque>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace message_queue_test {
namespace {

using namespace fentest;

constexpr u32 kQueue = 0x02100000, kBuffer = 0x02100100, kOut = 0x02100200;

// Sleeping runs the next scripted "other thread" in place: what it does to the
// queue is what the sleeper sees when it wakes and tests again.
class MessageTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Fake(SysThreadSleepOn_routine.address, [this](u32* r) {
            slept.push_back(r[0]);
            ASSERT_FALSE(others.empty()) << "would sleep for ever";
            auto other = others.front();
            others.pop_front();
            u32 saved[16];
            std::copy(r, r + 16, saved);
            other();
            std::copy(saved, saved + 16, r);
        });
        Fake(SysThreadWakeupQueue_routine.address, [this](u32* r) { woken.push_back(r[0]); });
    }
    void Init(u32 capacity) {
        for (u32 i = 0; i < 8; i++) Wr(kQueue + 4 * i, 0xCCCCCCCC);
        Run(SysMessageQueueInit_routine.address, {kQueue, kBuffer, capacity});
    }
    u32 Send(u32 m, u32 flags = 0) { return Call(SysMessageSend_routine.address, {kQueue, m, flags}); }
    u32 Jam(u32 m, u32 flags = 0) { return Call(SysMessageJam_routine.address, {kQueue, m, flags}); }
    u32 Receive(u32 out = kOut, u32 flags = 0) {
        return Call(SysMessageReceive_routine.address, {kQueue, out, flags});
    }
    u32 Peek(u32 out = kOut, u32 flags = 0) { return Call(SysMessagePeek_routine.address, {kQueue, out, flags}); }
    // One operation under a watch: its result and its whole effect.
    void Expect(const std::function<u32()>& op, u32 result, const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(op(), result);
        watch.ExpectChanges(rows);
    }
    static ChangedBytes Slot(u32 i, u32 m) { return At32(kBuffer + 4 * i, m); }
    static ChangedBytes FirstIs(u32 i) { return At32(kQueue + 24, i); }
    static ChangedBytes CountIs(u32 n) { return At32(kQueue + 28, n); }
    u32 First() { return Rd(kQueue + 24); }
    u32 Count() { return Rd(kQueue + 28); }

    // The wake-ups and sleeps so far compared as whole calls: each names its thread queue.
    static void ExpectQueueCalls(const fen::Routine& routine, const std::vector<u32>& queues) {
        std::vector<ArgList> rows;
        for (u32 q : queues) rows.push_back({q});
        ExpectCallsTo(routine, rows);
    }
    std::vector<u32> slept, woken;
    std::deque<std::function<void()>> others;
};

TEST_F(MessageTest, InitEmptiesTheQueue) {
    PlantDistinct(kQueue, 36);
    MemoryWatch watch = WatchMemory();
    Run(SysMessageQueueInit_routine.address, {kQueue, kBuffer, 5});
    // Both thread queues empty, the buffer and its capacity, no message.
    watch.ExpectChanges(
        {ZerosAt(kQueue, 16), At32(kQueue + 16, kBuffer), At32(kQueue + 20, 5), ZerosAt(kQueue + 24, 8)});
}

TEST_F(MessageTest, NonBlockingOperationsOnAFullOrEmptyQueueFail) {
    Init(1);
    PlantDistinct(kBuffer, 4, 1), PlantDistinct(kOut, 4, 2);
    OnGame([&] {
        Expect([&] { return Receive(); }, 0, {});
        Expect([&] { return Peek(); }, 0, {});
        Expect([&] { return Send(0x81230011, 2); }, 1, {Slot(0, 0x81230011), CountIs(1)}); // only bit 0 asks to block
        Expect([&] { return Send(0x82230022); }, 0, {});
        Expect([&] { return Jam(0x83230033); }, 0, {});
        Expect([&] { return Receive(); }, 1, {At32(kOut, 0x81230011), FirstIs(0), CountIs(0)});
        Expect([&] { return Send(0x84230044); }, 1, {Slot(0, 0x84230044), CountIs(1)});
    });
    EXPECT_TRUE(slept.empty());
    ExpectQueueCalls(SysThreadSleepOn_routine, {});
    // Each success wakes the other side; failures wake nobody.
    EXPECT_EQ(woken, (std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8}));
    ExpectQueueCalls(SysThreadWakeupQueue_routine, std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8});
    EXPECT_EQ(irqDepth, 0);
    // Each restore hands back what its own disable gave (0x80 at the top level).
    EXPECT_EQ(irqRestores, std::vector<u32>(7, 0x80));
}

TEST_F(MessageTest, RingWrapsAndJamGoesInFront) {
    Init(3);
    PlantDistinct(kBuffer, 16, 1), PlantDistinct(kOut, 4, 2);
    const auto w = [](u32 m) { return 0xB00D0000 | m; }; // messages are whole words
    OnGame([&] {
        for (u32 m : {1u, 2u, 3u}) Expect([&] { return Send(w(m)); }, 1, {Slot(m - 1, w(m)), CountIs(m)});
        Expect([&] { return Receive(); }, 1, {At32(kOut, w(1)), FirstIs(1), CountIs(2)});
        Expect([&] { return Receive(0); }, 1, {FirstIs(2), CountIs(1)});    // a null address still takes the message
        Expect([&] { return Send(w(4)); }, 1, {Slot(0, w(4)), CountIs(2)}); // the fourth send wraps to index 0
        Expect([&] { return Peek(0); }, 1, {});                             // peeks take nothing
        Expect([&] { return Peek(); }, 1, {At32(kOut, w(3))});
    });
    Init(4);
    PlantDistinct(kBuffer, 16, 3);
    OnGame([&] {
        Send(0x8000000A), Send(0x8000000B);
        Expect([&] { return Jam(0x8000000F); }, 1,
               {FirstIs(3), Slot(3, 0x8000000F), CountIs(3)}); // in front, at the ring's end
        const u32 order[] = {0x8000000F, 0x8000000A, 0x8000000B};
        for (u32 i = 0; i < 3; i++)
            Expect([&] { return Receive(); }, 1, {At32(kOut, order[i]), FirstIs((i + 3 + 1) % 4), CountIs(2 - i)});
    });
    // Sends and the jam wake the receivers, receives the senders; a peek takes nothing and wakes nobody.
    const u32 rx = kQueue + 8, tx = kQueue + 0;
    EXPECT_EQ(woken, (std::vector<u32>{rx, rx, rx, tx, tx, rx, rx, rx, rx, tx, tx, tx}));
    ExpectQueueCalls(SysThreadWakeupQueue_routine, std::vector<u32>{rx, rx, rx, tx, tx, rx, rx, rx, rx, tx, tx, tx});
    EXPECT_EQ(irqRestores, std::vector<u32>(14, 0x80));

    // A ring past 65536 messages: the capacity, first index and count are whole words.
    constexpr u32 kBig = 0x02200000, kCapacity = 0x10003;
    const auto slot = [](u32 i, u32 m) { return At32(kBig + 4 * i, m); };
    Run(SysMessageQueueInit_routine.address, {kQueue, kBig, kCapacity});
    Wr(kQueue + 24, 0x10002), Wr(kQueue + 28, 0x10000);
    Wr(kBig + 4 * 0x10002, 0xB00D0001), Wr(kBig + 4 * 0xFFFF, 0x5A5A5A5A);
    PlantDistinct(kOut, 4, 4);
    OnGame([&] {
        Expect([&] { return Peek(); }, 1, {At32(kOut, 0xB00D0001)});
        PlantDistinct(kOut, 4, 5);
        Expect([&] { return Receive(); }, 1, {At32(kOut, 0xB00D0001), FirstIs(0), CountIs(0xFFFF)}); // wraps to 0
        Expect([&] { return Send(0xB00D0002); }, 1, {slot(0xFFFF, 0xB00D0002), CountIs(0x10000)});
        Expect([&] { return Jam(0xB00D0003); }, 1, {FirstIs(0x10002), slot(0x10002, 0xB00D0003), CountIs(0x10001)});
        // A count past a halfword places the next message behind the last, (first + count) mod capacity.
        Expect([&] { return Send(0xB00D0004); }, 1, {slot(0x10000, 0xB00D0004), CountIs(0x10002)});
        Expect([&] { return Send(0xB00D0005); }, 1, {slot(0x10001, 0xB00D0005), CountIs(0x10003)});
        Expect([&] { return Send(0xB00D0006); }, 0, {}); // full at a whole-word count
    });
    // A jam in front of a first index past a halfword, the count crossing one: both read and stored whole.
    Wr(kQueue + 24, 0x10001), Wr(kQueue + 28, 0xFFFF);
    OnGame([&] {
        Expect([&] { return Jam(0xB00D0007); }, 1, {FirstIs(0x10000), slot(0x10000, 0xB00D0007), CountIs(0x10000)});
    });
}

TEST_F(MessageTest, BlockedSendersSleepUntilRoomAndRetest) {
    Init(1);
    OnGame([&] {
        Send(0xC0DE0010);
        // First wake-up: another sender took the freed slot again, so sleep once more.
        others.push_back([&] {
            Receive();
            Send(0xC0DE0020);
        });
        others.push_back([&] { Receive(); });
        EXPECT_EQ(Send(0xC0DE0030, 1), 1u);
    });
    EXPECT_EQ(slept, (std::vector<u32>{kQueue, kQueue}));
    ExpectQueueCalls(SysThreadSleepOn_routine, std::vector<u32>{kQueue, kQueue});
    EXPECT_EQ(Rd(kBuffer), 0xC0DE0030u);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(woken, (std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8, kQueue + 0, kQueue + 8}));
    ExpectQueueCalls(SysThreadWakeupQueue_routine,
                     std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8, kQueue + 0, kQueue + 8});
    EXPECT_EQ(irqDepth, 0);
    // The sleeper restores its own state (0x80) after the others' nested ones (0x81).
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x80, 0x81, 0x81, 0x81, 0x80}));
    // A blocked jam sleeps on the same waiters and then goes in front of the oldest message.
    Init(2);
    slept.clear();
    const size_t from = callLog.calls.size();
    OnGame([&] {
        Send(0xC0DE0010);
        Send(0xC0DE0020);
        others.push_back([&] { Receive(); });
        EXPECT_EQ(Jam(0xC0DE0030, 1), 1u);
    });
    EXPECT_EQ(slept, (std::vector<u32>{kQueue}));
    ExpectCallsTo(SysThreadSleepOn_routine, {{kQueue}}, from); // the senders' waiters
    EXPECT_EQ(Count(), 2u);
    EXPECT_EQ(First(), 0u);
    EXPECT_EQ(Rd(kBuffer), 0xC0DE0030u) << "over the slot the receive freed";
    EXPECT_EQ(Rd(kBuffer + 4), 0xC0DE0020u);
}

TEST_F(MessageTest, BlockedReceiversAndPeekersWaitForAMessage) {
    Init(2);
    OnGame([&] {
        others.push_back([&] { Send(0x80550055); });
        EXPECT_EQ(Peek(kOut, 1), 1u);
        EXPECT_EQ(Rd(kOut), 0x80550055u);
        EXPECT_EQ(Receive(kOut, 1), 1u);
        others.push_back([&] { Jam(0x80660066); });
        Wr(kOut, 0);
        EXPECT_EQ(Receive(kOut, 1), 1u);
        EXPECT_EQ(Rd(kOut), 0x80660066u);
    });
    EXPECT_EQ(slept, (std::vector<u32>{kQueue + 8, kQueue + 8}));
    ExpectQueueCalls(SysThreadSleepOn_routine, std::vector<u32>{kQueue + 8, kQueue + 8});
    // The peek that waited wakes nobody; the receive after it wakes the senders.
    EXPECT_EQ(woken, (std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8, kQueue + 0}));
    ExpectQueueCalls(SysThreadWakeupQueue_routine, std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8, kQueue + 0});
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x81, 0x80, 0x80, 0x81, 0x80}));
}

TEST_F(MessageTest, ZeroCapacityDoesNotFaultTheHost) {
    // Never passed by the game: a send finds the queue full, and a receive of a
    // planted message reduces by 0, whose remainder is the dividend.
    Init(0);
    Wr(kQueue + 28, 1);
    Wr(kBuffer, 0x80770077);
    OnGame([&] {
        Expect([&] { return Send(1); }, 0, {});
        Expect([&] { return Receive(); }, 1, {At32(kOut, 0x80770077), FirstIs(1), CountIs(0)});
    });
    EXPECT_EQ(irqRestores, (std::vector<u32>{0x80, 0x80}));
}

} // namespace
} // namespace message_queue_test

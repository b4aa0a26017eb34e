#include <deque>

#include "game/tests/fixture/ipc_test.h"

namespace message_queue_test {
namespace {

using namespace fentest;

constexpr u32 kQueue = 0x02100000, kBuffer = 0x02100100, kOut = 0x02100200;

// Sleeping runs the next scripted "other thread" in place: what it does to the
// queue is what the sleeper sees when it wakes and tests again.
class MessageTest : public IpcTest {
protected:
    void SetUp() override {
        IpcTest::SetUp();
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
    u32 First() { return Rd(kQueue + 24); }
    u32 Count() { return Rd(kQueue + 28); }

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
    OnGame([&] {
        EXPECT_EQ(Receive(), 0u);
        EXPECT_EQ(Peek(), 0u);
        EXPECT_EQ(Send(0x11, 2), 1u); // only bit 0 asks to block
        EXPECT_EQ(Send(0x22), 0u);
        EXPECT_EQ(Jam(0x33), 0u);
        Wr(kOut, 0);
        EXPECT_EQ(Receive(), 1u);
        EXPECT_EQ(Rd(kOut), 0x11u);
        EXPECT_EQ(Send(0x44), 1u);
    });
    EXPECT_EQ(Rd(kBuffer), 0x44u);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(First(), 0u);
    EXPECT_TRUE(slept.empty());
    // Each success wakes the other side; failures wake nobody.
    EXPECT_EQ(woken, (std::vector<u32>{kQueue + 8, kQueue + 0, kQueue + 8}));
    EXPECT_EQ(irqDepth, 0);
    EXPECT_EQ(irqRestores.size(), 7u);
}

TEST_F(MessageTest, RingWrapsAndJamGoesInFront) {
    Init(3);
    OnGame([&] {
        for (u32 m : {1u, 2u, 3u}) EXPECT_EQ(Send(m), 1u);
        EXPECT_EQ(Receive(), 1u);
        EXPECT_EQ(Receive(0), 1u); // a null address still takes the message
        EXPECT_EQ(Send(4), 1u);
        EXPECT_EQ(Rd(kBuffer + 0), 4u); // the fourth send wraps to index 0
        EXPECT_EQ(First(), 2u);
        EXPECT_EQ(Peek(0), 1u);
        EXPECT_EQ(Peek(), 1u);
        EXPECT_EQ(Rd(kOut), 3u);
        EXPECT_EQ(Count(), 2u); // peeks take nothing
    });
    Init(4);
    OnGame([&] {
        Send(0xA), Send(0xB);
        EXPECT_EQ(Jam(0xF), 1u);
        EXPECT_EQ(First(), 3u);
        EXPECT_EQ(Rd(kBuffer + 12), 0xFu);
        for (u32 m : {0xFu, 0xAu, 0xBu}) {
            EXPECT_EQ(Receive(), 1u);
            EXPECT_EQ(Rd(kOut), m);
        }
        EXPECT_EQ(Count(), 0u);
    });
}

TEST_F(MessageTest, BlockedSendersSleepUntilRoomAndRetest) {
    Init(1);
    OnGame([&] {
        Send(0x10);
        // First wake-up: another sender took the freed slot again, so sleep once more.
        others.push_back([&] {
            Receive();
            Send(0x20);
        });
        others.push_back([&] { Receive(); });
        EXPECT_EQ(Send(0x30, 1), 1u);
    });
    EXPECT_EQ(slept, (std::vector<u32>{kQueue, kQueue}));
    EXPECT_EQ(Rd(kBuffer), 0x30u);
    EXPECT_EQ(Count(), 1u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(MessageTest, BlockedReceiversAndPeekersWaitForAMessage) {
    Init(2);
    OnGame([&] {
        others.push_back([&] { Send(0x55); });
        EXPECT_EQ(Peek(kOut, 1), 1u);
        EXPECT_EQ(Rd(kOut), 0x55u);
        EXPECT_EQ(Receive(kOut, 1), 1u);
        others.push_back([&] { Jam(0x66); });
        Wr(kOut, 0);
        EXPECT_EQ(Receive(kOut, 1), 1u);
        EXPECT_EQ(Rd(kOut), 0x66u);
    });
    EXPECT_EQ(slept, (std::vector<u32>{kQueue + 8, kQueue + 8}));
}

TEST_F(MessageTest, ZeroCapacityDoesNotFaultTheHost) {
    // Never passed by the game: a send finds the queue full, and a receive of a
    // planted message reduces by 0, whose remainder is the dividend.
    Init(0);
    Wr(kQueue + 28, 1);
    OnGame([&] {
        EXPECT_EQ(Send(1), 0u);
        EXPECT_EQ(Receive(), 1u);
    });
    EXPECT_EQ(First(), 1u);
    EXPECT_EQ(Count(), 0u);
}

} // namespace
} // namespace message_queue_test

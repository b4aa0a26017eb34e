// Game message queues over the kernel's real message routines, with the heap and
// the creation lock as doubles.
#include "game/tests/fixture/file_fixture.h"

namespace msg_queue_test {
namespace {

using namespace filetest;

constexpr u32 kQueue = 0x02100000, kLock = 0x02100100, kOut = 0x02100200;

class MsgQueueTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        HeapDoubles();
        Log<PrioMutexLock_routine.address>();
        Log<PrioMutexUnlock_routine.address>();
        Log<SysThreadWakeupQueue_routine.address>();
        Plant32(0x02002F78, kLock);
    }
};

TEST_F(MsgQueueTest, CreateTakesAWordPerMessageFromTheHeapUnderTheLock) {
    Fill(kQueue, 44, 0xCC);
    MemoryWatch watch = WatchMemory();
    Call(MsgQueueCreate_routine, {kQueue, 3});
    // The ten words of the queue and nothing past them (the heap is a double).
    std::vector<ChangedBytes> words;
    const u32 want[10] = {0, 0, 0, 0, kHeap, 3, 0, 0, kHeap, 3};
    for (u32 i = 0; i < 10; i++) words.push_back(At32(kQueue + 4 * i, want[i]));
    watch.ExpectChanges(words);
    EXPECT_EQ(doubles.Order(), (std::vector<u32>{PrioMutexLock_routine.address, MemAlloc_routine.address,
                                                 PrioMutexUnlock_routine.address}));
    EXPECT_EQ(doubles.events[0].r0, kLock);
    EXPECT_EQ(doubles.events[1].r0, 12u);
    EXPECT_EQ(doubles.events[1].r1, 1u);
    EXPECT_EQ(doubles.events[2].r0, kLock);
    const u32 expected[10] = {0, 0, 0, 0, kHeap, 3, 0, 0, kHeap, 3};
    for (u32 i = 0; i < 10; i++) EXPECT_EQ(Peek32(kQueue + 4 * i), expected[i]) << i;
}

TEST_F(MsgQueueTest, SendAndReceiveWithoutBlockingReportFullAndEmpty) {
    Call(MsgQueueCreate_routine, {kQueue, 2});
    // Any non-zero block argument asks to block; these never need to.
    EXPECT_EQ(Call(MsgQueueSend_routine, {kQueue, 0x11, 0}).r0, 1u);
    EXPECT_EQ(Call(MsgQueueSend_routine, {kQueue, 0x80220022, 0x100}).r0, 1u); // a whole word
    MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(MsgQueueSend_routine, {kQueue, 0x33, 0}).r0, 0u);
    full.ExpectUnchanged();
    Plant32(kOut, 0);
    EXPECT_EQ(Call(MsgQueueReceive_routine, {kQueue, 0, 0}).r0, 1u) << "a null out pointer drops the message";
    EXPECT_EQ(Call(MsgQueueReceive_routine, {kQueue, kOut, 0}).r0, 1u);
    EXPECT_EQ(Peek32(kOut), 0x80220022u);
    MemoryWatch empty = WatchMemory();
    EXPECT_EQ(Call(MsgQueueReceive_routine, {kQueue, kOut, 0}).r0, 0u);
    empty.ExpectUnchanged(); // the out word keeps the last message
}

// The kernel blocks on bit 0 of its flags only: any non-zero block argument
// reaches it as 1; of the kernel's answer only the low byte comes back.
TEST_F(MsgQueueTest, TheBlockArgumentReachesTheKernelAsBitZero) {
    u32 sent = 0, received = 0;
    Fake(SysMessageSend_routine.address, [&](u32*) { return sent; });
    Fake(SysMessageReceive_routine.address, [&](u32*) { return received; });
    struct Case {
        u32 block, flags, sent, received, sendResult, receiveResult;
    } cases[] = {
        {0, 0, 1, 0, 1, 0},          {1, 1, 1, 0, 1, 0},         {0x100, 1, 1, 0, 1, 0},
        {0x80000000, 1, 1, 0, 1, 0}, {2, 1, 0x100, 0x301, 0, 1}, {0, 0, 0xFFFFFF01, 0xFFFFFF00, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.block << " " << c.sent << " " << c.received);
        callLog.calls.clear();
        sent = c.sent, received = c.received;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MsgQueueSend_routine, {kQueue, 0x8000ABCD, c.block}).r0, c.sendResult);
        EXPECT_EQ(Call(MsgQueueReceive_routine, {kQueue, kOut, c.block}).r0, c.receiveResult);
        watch.ExpectUnchanged();
        ExpectCallsTo(SysMessageSend_routine, {{kQueue, 0x8000ABCD, c.flags}});
        ExpectCallsTo(SysMessageReceive_routine, {{kQueue, kOut, c.flags}});
    }
}

// The module's empty hook: back at once, nothing stored, nothing called.
TEST_F(MsgQueueTest, TheEmptyHookDoesNothing) {
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(MsgQueueStub_routine, {});
    watch.ExpectUnchanged();
    EXPECT_TRUE(callLog.calls.empty());
}

} // namespace
} // namespace msg_queue_test

// Socket records laid out from their kind templates: sizes, the inline area's
// order and padding, the worker threads started on their queues, the shared
// worker 2 of sockets without one, the creation under masked interrupts and
// the create command that follows it.
#include "game/main/system/threads/thread_info.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/ip_stack/socket/tests/sock_fixture.h"

namespace sock_records_test {
namespace {
using namespace socktest;

class SockRecordsTest : public SockTest {};

const KindTemplate kNoWorkers{2, 1, 0, 0, 0, 40, 40, 40, 0, {1024, 5, 4}, {1024, 5, 4}};
// Both workers, every size small and most not multiples of 4.
const KindTemplate kBoth{1, 1, 1, 700, 2, 0, 3, 5, 900, {256, 5, 1}, {512, 6, 2}};

TEST_F(SockRecordsTest, TheRecordSizeFollowsTheTemplate) {
    const struct {
        KindTemplate t;
        u32 size;
    } cases[] = {
        {kNoWorkers, 128},
        // 128 + 276 + 1000 + a4(6) + a4(4 x 5) + 1024
        {{0, 1, 1000, 0, 0, 6, 0, 0, 0, {1024, 5, 5}, {0, 0, 0}}, 2456},
        // 128 + 272 + a4(514) + 0 + 1000 + a4(4 x 3) + a4(769)
        {{0, 1, 0, 0, 514, 0, 0, 1000, 0, {0, 0, 0}, {769, 5, 3}}, 2700},
        // 128 + 276 + 4 + 0 + 4 + 256, then 272 + 4 + 4 + 8 + 8 + 512
        {kBoth, 1476},
        // 128 + 272 + 4 + a4(4 x 3) + a stack of 0x8010
        {{0, 1, 0, 0, 4, 0, 0, 0, 0, {0, 0, 0}, {0x8010, 5, 3}}, 33200},
        // 128 + 272 + 4 + a4(4 x 0x90): a queue capacity byte past 0x7F; a stack of 16
        {{0, 1, 0, 0, 4, 0, 0, 0, 0, {0, 0, 0}, {16, 5, 0x90}}, 996},
        // Every size a halfword of 0x8000 and more: 128 + 276 + 0x8004 + 0x8008 + 4 + 0x8010
        {{0, 1, 0x8002, 0, 0, 0x8006, 0, 0, 0, {0x8010, 5, 1}, {0, 0, 0}}, 98740},
        // 128 + 272 + 0x8004 + 0x8004 + 0x8008 + 8 + 0x8010
        {{0, 1, 0, 0, 0x8001, 0, 0x8003, 0x8005, 0, {0, 0, 0}, {0x8010, 5, 2}}, 131512},
    };
    for (const auto& c : cases) {
        PlantTemplate(kTemplates, c.t);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SockRecordSize_routine.address, {kTemplates}), c.size) << c.t.rx << " " << c.t.tx;
        watch.ExpectUnchanged();
    }
}

// The four list forwarders jump on to the routine their word names with the
// head word first and the record second, and its result comes back as theirs.
TEST_F(SockRecordsTest, TheListForwardersJumpWithTheHeadAndTheRecord) {
    constexpr u32 kTarget = 0x02300400, kRecord = 0x02160040;
    const struct {
        const fen::Routine& routine;
        u32 routinePool, headPool, head;
    } forwarders[] = {
        {SockLiveListAdd_routine, kSockLiveAddRoutinePool, kSockLiveAddHeadPool, 0x02161000},
        {SockLiveListRemove_routine, kSockLiveRemoveRoutinePool, kSockLiveRemoveHeadPool, 0x02161004},
        {SockClosedListAdd_routine, kSockClosedAddRoutinePool, kSockClosedAddHeadPool, 0x02161008},
        {SockClosedListRemove_routine, kSockClosedRemoveRoutinePool, kSockClosedRemoveHeadPool, 0x0216100C},
    };
    Fake(kTarget, [](u32*) { return 0x02165E5Eu; });
    for (const auto& c : forwarders) {
        SCOPED_TRACE(c.routine.address);
        fentest::callLog.calls.clear();
        Wr(c.routinePool, kTarget);
        Wr(c.headPool, c.head);
        EXPECT_EQ(RunChanging(c.routine.address, {kRecord}, {}), 0x02165E5Eu);
        ExpectCallList({{kTarget, {c.head, kRecord}}}); // (head word, record)
        const auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "a jump, not a call";
    }
}

TEST_F(SockRecordsTest, AWorkersAreaAndACarvedSlotCalledDirectly) {
    // (descriptor) -> a4(4 x capacity byte) + a4(stack halfword); the
    // priority byte between them is not counted.
    constexpr u32 kDesc = 0x02160000, kSlot = 0x02160010, kArea = 0x02170001;
    const struct {
        u32 stack, priority, capacity, size;
    } areas[] = {{1024, 5, 4, 1040}, {0x8011, 0xFF, 0x90, 0x8014 + 0x240}, {3, 7, 0, 4}, {0, 1, 0xFF, 0x3FC}};
    for (const auto& c : areas) {
        PlantDistinct(kDesc, 8, 61);
        nds->Poke16(kDesc, static_cast<u16>(c.stack));
        nds->ARM9Write8(kDesc + 2, static_cast<u8>(c.priority));
        nds->ARM9Write8(kDesc + 3, static_cast<u8>(c.capacity));
        EXPECT_EQ(RunChanging(SockWorkerAreaSize_routine.address, {kDesc}, {}), c.size)
            << c.stack << " " << c.capacity;
    }
    // (area, slot, size) -> area + a4(size); the slot {size, area}, {0, 0} for none.
    const struct { u32 size, after, address; } carves[] = {{5, 8, kArea}, {0x10001, 0x10004, kArea}, {0, 0, 0}};
    for (const auto& c : carves) {
        PlantDistinct(kSlot, 8, 62);
        EXPECT_EQ(RunChanging(SockCarve_routine.address, {kArea, kSlot, c.size},
                              {fentest::At32(kSlot, c.size), fentest::At32(kSlot + 4, c.address)}),
                  kArea + c.after)
            << c.size;
    }
}

TEST_F(SockRecordsTest, ARecordWithoutWorkersBorrowsTheDefaultRecordsWorker2) {
    PlantTemplate(kTemplates, kNoWorkers);
    u32 record = 0;
    // The record's 128 bytes (its size word in front, from the allocator) and the live list's head.
    std::vector<u8> want(128, 0);
    want[kSockKind] = 2, want[kSockBlocking] = 1;
    for (u32 i = 0; i < 4; i++) want[kSockWorkerBlock2 + i] = static_cast<u8>(kDefaultWorker2 >> 8 * i);
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        record = Call(SockRecordNew_routine.address, {kTemplates});
        watch.ExpectChanges({fentest::At32(kHeap, 128 + 4), {kHeap + 4, want}, fentest::At32(kLiveHead, kHeap + 4)});
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(record, kHeap + 4);
    EXPECT_EQ(Rd(kHeap), 128u + 4) << "one 128-byte record asked for";
    EXPECT_EQ(Rd(record + kSockWorkerBlock1), 0u);
    EXPECT_EQ(Rd(record + kSockWorkerBlock2), kDefaultWorker2);
    EXPECT_EQ(Rd8(record + kSockKind), 2u);
    EXPECT_EQ(Rd8(record + kSockBlocking), 1u);
    for (u32 slot : {kIcRxCapacity, kIcTxCapacity, kSockSlotA, kSockSlotB}) {
        EXPECT_EQ(Rd(record + slot), 0u) << slot;
        EXPECT_EQ(Rd(record + slot + 4), 0u) << slot;
    }
    EXPECT_EQ(List(kLiveHead), std::vector<u32>{record});
}

TEST_F(SockRecordsTest, BothWorkerBlocksAndTheBuffersFollowTheRecordInOrder) {
    PlantTemplate(kTemplates, kBoth);
    u32 record = 0;
    Start([&] {
        record = Call(SockRecordNew_routine.address, {kTemplates});
        // Both workers outrank this thread: they have run and wait on their empty queues.
        EXPECT_EQ(Rd(ThreadOf(record + 128) + kThreadState), 0u);
        EXPECT_EQ(Rd(ThreadOf(record + 668) + kThreadState), 0u);
    });
    ASSERT_TRUE(ended);
    const u32 R = record, w1 = R + 128, w2 = R + 668;
    EXPECT_EQ(Rd(kHeap), 1476u + 4);
    EXPECT_EQ(Rd8(R + kSockKind), 1u);
    EXPECT_EQ(Rd(R + kSockWorkerBlock1), w1);
    EXPECT_EQ(Rd(R + kSockWorkerBlock2), w2);
    EXPECT_EQ(Rd16(w1 + kSw1Threshold), 700u);
    EXPECT_EQ(Rd16(w1 + kSw1DatagramLimit), 900u);
    EXPECT_EQ(Rd(w2 + kSw2Owner), R);
    // Queues over the start of each worker's area, stacks above them.
    EXPECT_EQ(Rd(w1 + kSwQueue + 16), R + 404);
    EXPECT_EQ(Rd(w1 + kSwQueue + kMqCapacity), 1u);
    EXPECT_EQ(Rd(w2 + kSwQueue + 16), R + 940);
    EXPECT_EQ(Rd(w2 + kSwQueue + kMqCapacity), 2u);
    EXPECT_EQ(Rd(ThreadOf(w1) + kThreadPriority), 5u);
    EXPECT_EQ(Rd(ThreadOf(w2) + kThreadPriority), 6u);
    EXPECT_EQ(Rd(ThreadOf(w1) + 148), R + 664) << "stack top";
    EXPECT_EQ(Rd(ThreadOf(w2) + 148), R + 1460);
    const struct {
        u32 slot, size, at;
    } slots[] = {
        {R + kIcRxCapacity, 1, R + 664}, {R + kSockSlotA, 0, 0},       {R + kIcTxCapacity, 2, R + 1460},
        {R + kSockSlotB, 3, R + 1464},   {w2 + kSw2Ring, 5, R + 1468},
    };
    for (const auto& s : slots) {
        EXPECT_EQ(Rd(s.slot), s.size) << std::hex << s.slot - R;
        EXPECT_EQ(Rd(s.slot + 4), s.at) << std::hex << s.slot - R;
    }
    for (u32 off : {kSockResult, kSockFlags, kSockNext}) EXPECT_EQ(Rd(R + off) & 0xFFFF, 0u) << off;
    EXPECT_EQ(Rd(w1 + kSw1DatagramWaiters), 0u);
    EXPECT_EQ(Rd(w2 + kSw2Waiters), 0u);
    EXPECT_EQ(List(kLiveHead), std::vector<u32>{R});
    EXPECT_EQ(nds->arm9.CPSR >> 7 & 1, 0u) << "interrupts restored";
}

// Buffer sizes, the threshold and the datagram limit of 0x8000 and more are
// unsigned halfwords: every slot gets its whole size, the next one after it.
TEST_F(SockRecordsTest, SizesPastASignedHalfwordAreCarvedWhole) {
    PlantTemplate(kTemplates,
                  {1, 1, 0x8002, 0x9000, 0x8006, 0x8001, 0x8003, 0x8005, 0xA000, {256, 5, 1}, {512, 6, 2}});
    u32 record = 0;
    Start([&] { record = Call(SockRecordNew_routine.address, {kTemplates}); });
    ASSERT_TRUE(ended);
    const u32 R = record, w1 = R + 128, rx = w1 + 276 + 4 + 256, w2 = rx + 0x8004 + 0x8004, tx = w2 + 272 + 8 + 512;
    EXPECT_EQ(Rd(kHeap), 165324u + 4);
    EXPECT_EQ(Rd(R + kSockWorkerBlock1), w1);
    EXPECT_EQ(Rd(R + kSockWorkerBlock2), w2);
    EXPECT_EQ(Rd16(w1 + kSw1Threshold), 0x9000u);
    EXPECT_EQ(Rd16(w1 + kSw1DatagramLimit), 0xA000u);
    const struct {
        u32 slot, size, at;
    } slots[] = {
        {R + kIcRxCapacity, 0x8002, rx},
        {R + kSockSlotA, 0x8001, rx + 0x8004},
        {R + kIcTxCapacity, 0x8006, tx},
        {R + kSockSlotB, 0x8003, tx + 0x8008},
        {w2 + kSw2Ring, 0x8005, tx + 0x8008 + 0x8004},
    };
    for (const auto& s : slots) {
        EXPECT_EQ(Rd(s.slot), s.size) << std::hex << s.slot - R;
        EXPECT_EQ(Rd(s.slot + 4), s.at) << std::hex << s.slot - R;
    }
}

TEST_F(SockRecordsTest, ASendSideOnlyTemplatePutsWorker2FirstInTheArea) {
    // A stack of 32 KiB and more: its size is a whole halfword; the priority byte is unsigned.
    PlantTemplate(kTemplates, {0, 0, 0, 0, 8, 0, 0, 0, 0, {0, 0, 0}, {0x8010, 0x90, 1}});
    u32 record = 0;
    Start([&] { record = Call(SockRecordNew_routine.address, {kTemplates}); });
    ASSERT_TRUE(ended);
    const u32 w2 = record + 128, top = w2 + 272 + 4 + 0x8010;
    EXPECT_EQ(Rd(record + kSockWorkerBlock1), 0u);
    EXPECT_EQ(Rd(record + kSockWorkerBlock2), w2);
    EXPECT_EQ(Rd(record + kIcTxCapacity + 4), top);
    EXPECT_EQ(Rd(ThreadOf(w2) + threadinfo::kThreadStackTop), top);
    EXPECT_EQ(Rd(ThreadOf(w2) + threadinfo::kThreadStackLow), top - 0x8010);
    EXPECT_EQ(Rd(ThreadOf(w2) + kThreadPriority), 0x90u);
    EXPECT_EQ(Rd(top - 0x8010), Rd(0x02079654)) << "the stack's guard word at its low end";
}

TEST_F(SockRecordsTest, AFailedAllocationStartsNothing) {
    PlantTemplate(kTemplates, kBoth);
    heapEmpty = true;
    u32 record = 1;
    Start([&] {
        fentest::MemoryWatch watch = WatchMemory();
        record = Call(SockRecordNew_routine.address, {kTemplates});
        watch.ExpectUnchanged();
    });
    ASSERT_TRUE(ended);
    EXPECT_EQ(record, 0u);
    EXPECT_TRUE(List(kLiveHead).empty());
    EXPECT_EQ(nds->arm9.CPSR >> 7 & 1, 0u) << "interrupts restored";
}

// The creation's create command on the record's worker 1: SockCreateHandler
// is not translated; it takes the message and returns 0 by its contract (a
// result the creation does not pass on).
TEST_F(SockRecordsTest, CreationRunsTheCreateCommandOnTheRecordsWorkerOrGivesMinus49) {
    struct Command {
        u32 record, flags, thread;
    };
    std::vector<Command> commands;
    Wr(0x022CD370, SockCreateHandler_routine.address);
    Fake(SockCreateHandler_routine.address, [&](u32* r) {
        commands.push_back({Rd(r[0] + kSslAttachSocket), Rd8(r[0] + kSmFlags), CurrentThread()});
        return 0xFFFFFFF0u;
    });
    PlantTemplate(kTemplates, kBoth);
    u32 record = 0, failed = 0, freeAfter = 0, freeAfterFailure = 0;
    Start([&] {
        MakePool(2);
        {
            // Of the layer's state and lists: the record on the live list and
            // the free queue's own words as the create command leaves them.
            fentest::MemoryWatch watch = WatchMemory();
            record = Call(SockRecordCreate_routine.address, {kTemplates});
            watch.ExpectChangesWithin({{kSettings, kTemplates}},
                                      watch.AsLeftWithin({{kFreeQueue, kFreeQueue + kMqBytes}}) +
                                          std::vector<fentest::ChangedBytes>{fentest::At32(kLiveHead, record)});
        }
        freeAfter = FreeCount();
        heapEmpty = true;
        fentest::MemoryWatch watch = WatchMemory();
        failed = Call(SockRecordCreate_routine.address, {kTemplates});
        watch.ExpectChangesWithin({{kSettings, kTemplates}, {kHeap, kHeapEnd}}, {});
        freeAfterFailure = FreeCount();
    });
    ASSERT_TRUE(ended);
    ASSERT_EQ(commands.size(), 1u) << "none for the failed creation";
    EXPECT_EQ(commands[0].record, record);
    EXPECT_EQ(commands[0].flags, 1u) << "synchronous";
    EXPECT_EQ(commands[0].thread, ThreadOf(Rd(record + kSockWorkerBlock1)));
    EXPECT_EQ(freeAfter, 2u) << "the message is home";
    EXPECT_EQ(List(kLiveHead), (std::vector<u32>{record}));
    EXPECT_EQ(failed, static_cast<u32>(-49));
    EXPECT_EQ(freeAfterFailure, 2u) << "no message taken";
}

} // namespace
} // namespace sock_records_test

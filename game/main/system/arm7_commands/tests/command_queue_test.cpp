#include <algorithm>
#include <deque>
#include <string>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace command_queue_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kPointer = 0x02100100, kRing = 0x02100200, kFlag = 0x02100300;
constexpr u32 kMutex = 0x02100400, kSlots = 0x02100500, kPool = 0x02110000, kShared = 0x02120000;
constexpr u32 kLast = kPool + 255 * 24;

// The ARM7 end: batch words arrive through the FIFO double; the ARM7 finishes
// batches (writing the finished tag to the shared area) when the ARM9 spins.
class CommandQueueTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x0207CD2C, kPool), Wr(0x0207D0C8, kPool), Wr(0x0207CD34, kLast - 0xAC8), Wr(0x0207CD38, kLast);
        Wr(0x0207CD3C, kShared);
        for (u32 pool : {0x0207CD40u, 0x0207D46Cu, 0x0207D498u, 0x0207D4C0u}) Wr(pool, kPointer);
        Wr(0x0207CE50, kRing), Wr(0x0207D0CC, kRing), Wr(0x0207CC40, kFlag), Wr(0x0207CC44, kMutex);
        for (u32 pool : {0x0207D3ACu, 0x0207D3CCu, 0x0207D3FCu, 0x0207D440u}) Wr(pool, kSlots);
        Wr(0x0207D2CC, SysArm7CmdFifoCallback_routine.address);
        Fake(SysMutexInit_routine.address, [this](u32* r) { log.push_back({1, r[0]}); });
        Fake(SysDCacheFlushRange_routine.address, [this](u32* r) { log.push_back({2, r[0], r[1]}); });
        Fake(SysDCacheInvalidateRange_routine.address, [this](u32* r) { log.push_back({3, r[0], r[1]}); });
        Fake(SysFifoSetCallback_routine.address, [this](u32* r) { log.push_back({4, r[0], r[1]}); });
        Fake(SysFifoIsRemoteTagReady_routine.address, [this](u32* r) { r[0] = ++readyPolls >= 3; });
        Fake(SysSpinWait_routine.address, [this](u32*) {
            spins++;
            if (finishOnSpin) Wr(kShared, Rd(kShared) + 1);
        });
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            if (!sendRefusals.empty() && sendRefusals.front()-- > 0) {
                r[0] = 0xFFFFFFFE;
                return;
            }
            if (!sendRefusals.empty()) sendRefusals.pop_front();
            EXPECT_EQ(r[0], 7u);
            sent.push_back(r[1]);
            r[0] = 0;
        });
    }
    void Init() {
        Run(SysArm7CmdInit_routine.address, {});
        sent.clear(), log.clear();
    }
    u32 Q(u32 offset) { return Rd(kState + offset); }
    void Post(u32 id) {
        OnGame([&] {
            recomp.regs[13] -= 8;
            // Whole words, each byte its own: an argument cut to a byte or halfword shows.
            Wr(recomp.regs[13], id + 0xF5060400);
            Call(SysArm7CmdPost_routine.address, {id, id + 0x9A8B0100, id + 0xB1C20200, id + 0xD3E40300});
            recomp.regs[13] += 8;
        });
    }
    u32 Count(u32 routine) { return Run(routine, {}); }

    std::vector<std::vector<u32>> log;
    std::vector<u32> sent;
    std::deque<int> sendRefusals; // per send: how many refusals before it goes
    int readyPolls = 0, spins = 0;
    bool finishOnSpin = false;
};

// The state-block routines stay with the interpreter; doubles stand in for
// them here.
TEST_F(CommandQueueTest, InitRunsOnceAndLinksUpWithTheArm7) {
    Fake(SysArm7CmdQueueSetup_routine.address, [this](u32*) {
        log.push_back({5});
        Call(SysArm7CmdFifoSetup_routine.address, {});
    });
    PlantZero(kFlag, 4); // not initialised yet
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Run(SysArm7CmdInit_routine.address, {});
    // Set up from now on; the callback slots as their own init (tested below) leaves them.
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kFlag, 1)} + watch.AsLeftWithin({{kSlots, kSlots + 8 * 12}}));
    // The flag is a word: a 1 over the planted zero shows its width no other way.
    watch.ExpectFieldWidths([](u32 a) -> u32 { return a >= kFlag && a < kFlag + 4 ? 4 : 0; });
    // The FIFO set-up's wait: the ARM7's tag 7 polled, a spin of 100 between polls.
    const CallRow poll{SysFifoIsRemoteTagReady_routine.address, {7, 1}}, spin{SysSpinWait_routine.address, {100}};
    ExpectCallList({{SysMutexInit_routine.address, {kMutex}},
                    {SysArm7CmdQueueSetup_routine.address, {}},
                    {SysFifoSetCallback_routine.address, {7, SysArm7CmdFifoCallback_routine.address}},
                    poll,
                    spin,
                    poll,
                    spin,
                    poll});
    EXPECT_EQ(readyPolls, 3);
    EXPECT_EQ(spins, 2); // a spin between polls while the ARM7 is not there yet
    EXPECT_EQ(log, (std::vector<std::vector<u32>>{{1, kMutex}, {5}, {4, 7, SysArm7CmdFifoCallback_routine.address}}));
    log.clear();
    callLog.calls.clear();
    RunChanging(SysArm7CmdInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    ExpectCallList({}); // set up already: nothing is called again
    // The flag is a whole word: only its top byte set is set up too.
    Wr(kFlag, 0x01000000);
    RunChanging(SysArm7CmdInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    ExpectCallList({});
}

TEST_F(CommandQueueTest, SharedAreaInitClearsTheWordsAndMarksEveryEntryEmpty) {
    PlantDistinct(kShared, 640 + 8);
    MemoryWatch watch = WatchMemory();
    Run(SysArm7SharedAreaInit_routine.address, {kShared});
    // The header words, each entry's +32 word and its 16 halfwords, then the 16 halfwords at +608.
    std::vector<BusStore> stores{{kShared + 4, 4, 0}, {kShared + 8, 2, 0}, {kShared + 10, 2, 0}, {kShared, 4, 0}};
    for (u32 e = 0; e < 16; e++) {
        stores.push_back({kShared + 32 + 36 * e + 32, 4, 0});
        for (u32 h = 0; h < 16; h++) stores.push_back({kShared + 32 + 36 * e + 2 * h, 2, 0xFFFF});
    }
    for (u32 h = 0; h < 16; h++) stores.push_back({kShared + 608 + 2 * h, 2, 0xFFFF});
    watch.ExpectStores(stores);
    EXPECT_EQ(log, (std::vector<std::vector<u32>>{{2, kShared, 640}}));   // flushed for the ARM7
    ExpectCallsTo(SysDCacheFlushRange_routine.address, {{kShared, 640}}); // (address, size)
}

TEST_F(CommandQueueTest, PostFillsAnAllocatedRecordAndChainsIt) {
    u32 record = kPool + 48;
    std::vector<u32> chained, allocFlags;
    Fake(SysArm7CmdAlloc_routine.address, [&](u32* r) {
        allocFlags.push_back(r[0]);
        r[0] = record;
    });
    Fake(SysArm7CmdChain_routine.address, [&](u32* r) { chained.push_back(r[0]); });
    PlantDistinct(kPool + 48, 28); // the next word is the chain's: left as it was
    MemoryWatch watch = WatchMemory();
    callLog.calls.clear();
    Post(5);
    ExpectCallList({{SysArm7CmdAlloc_routine.address, {1}}, {SysArm7CmdChain_routine.address, {kPool + 48}}});
    EXPECT_EQ(allocFlags, (std::vector<u32>{1}));
    EXPECT_EQ(chained, (std::vector<u32>{kPool + 48}));
    // Post() puts argument 3 in the stack word itself.
    const ChangedBytes stackWord = At32(kStackTop - 8, 0xF5060405);
    watch.ExpectChanges({At32(kPool + 48 + 4, 5), At32(kPool + 48 + 8, 0x9A8B0105), At32(kPool + 48 + 12, 0xB1C20205),
                         At32(kPool + 48 + 16, 0xD3E40305), At32(kPool + 48 + 20, 0xF5060405), stackWord});
    record = 0; // no record: the command is dropped
    MemoryWatch dropped = WatchMemory();
    callLog.calls.clear();
    Post(6);
    ExpectCallList({{SysArm7CmdAlloc_routine.address, {1}}});
    EXPECT_EQ(chained.size(), 1u);
    dropped.ExpectChanges({At32(kStackTop - 8, 0xF5060406)});
}

// The calls a case names ("pop", "flush1", "wait0", "notify", "done"), compared whole per callee from
// the log's `from`: flush and wait take their blocking flag, the tag check the waited-for tag.
void ExpectNamedCalls(const std::vector<std::string>& names, size_t from, u32 tag = 0) {
    std::vector<ArgList> pops, flushes, waits, notifies, dones;
    for (const std::string& n : names) {
        if (n == "pop") pops.push_back({});
        if (n.rfind("flush", 0) == 0) flushes.push_back({static_cast<u32>(std::stoul(n.substr(5)))});
        if (n.rfind("wait", 0) == 0) waits.push_back({static_cast<u32>(std::stoul(n.substr(4)))});
        if (n == "notify") notifies.push_back({});
        if (n == "done") dones.push_back({tag});
    }
    ExpectCallsTo(SysArm7CmdFreePop_routine.address, pops, from);
    ExpectCallsTo(SysArm7CmdFlush_routine.address, flushes, from);
    ExpectCallsTo(SysArm7CmdWait_routine.address, waits, from);
    ExpectCallsTo(SysArm7CmdNotify_routine.address, notifies, from);
    ExpectCallsTo(SysArm7CmdTagDone_routine.address, dones, from);
}

TEST_F(CommandQueueTest, AllocRetiresFlushesAndNotifiesUntilARecordIsFree) {
    // clang-format off
    struct Case {
        const char* what;
        u32 flags;
        std::vector<u32> pops;     // FreePop's answers in turn
        u32 free, pending;         // the counts behind the in-flight count
        std::vector<u32> waits;    // Wait's answers in turn
        std::vector<std::string> calls;
        u32 result;
    } cases[] = {
        {"a free record", 0, {0x100}, 0, 0, {}, {"pop"}, 0x100},
        {"none, may not wait", 0, {0}, 0, 0, {}, {"pop"}, 0},
        {"none, only bit 0 lets it wait", 2, {0}, 0, 0, {}, {"pop"}, 0},
        {"all pending: flush, notify, wait", 1, {0, 0, 0x200}, 0, 256, {0, 0}, {"pop", "flush1", "notify", "wait1", "pop", "wait1", "pop"}, 0x200},
        {"retired batches free one", 1, {0, 0x300}, 10, 0, {0x50, 0}, {"pop", "wait0", "wait0", "pop"}, 0x300},
        {"retiring frees none", 1, {0, 0, 0x400}, 10, 0, {0, 0}, {"pop", "wait0", "pop", "notify", "wait1", "pop"}, 0x400},
        {"counts past the pool (signed): flush", 1, {0, 0x500}, 250, 40, {0}, {"pop", "flush1", "notify", "wait1", "pop"}, 0x500},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        size_t pop = 0, wait = 0;
        Fake(SysArm7CmdFreePop_routine.address, [&](u32* r) {
            calls.push_back("pop");
            r[0] = c.pops.at(pop++);
        });
        Fake(SysArm7CmdFreeCount_routine.address, [&](u32* r) { r[0] = c.free; });
        Fake(SysArm7CmdPendingCount_routine.address, [&](u32* r) { r[0] = c.pending; });
        Fake(SysArm7CmdFlush_routine.address, [&](u32* r) { calls.push_back("flush" + std::to_string(r[0])); });
        Fake(SysArm7CmdWait_routine.address, [&](u32* r) {
            calls.push_back("wait" + std::to_string(r[0]));
            r[0] = c.waits.at(wait++);
        });
        Fake(SysArm7CmdNotify_routine.address, [&](u32*) { calls.push_back("notify"); });
        const size_t from = callLog.calls.size();
        EXPECT_EQ(RunChanging(SysArm7CmdAlloc_routine.address, {c.flags}, {}), c.result) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        SCOPED_TRACE(c.what);
        ExpectNamedCalls(c.calls, from);
        // The in-flight count is read only where a record may be waited for.
        const bool counted = c.flags & 1 && c.pops[0] == 0;
        ExpectCallsTo(SysArm7CmdFreeCount_routine, counted ? std::vector<ArgList>{{}} : std::vector<ArgList>{}, from);
    }
    // Were the link not ready, no record is taken, however the caller may wait.
    Fake(SysArm7CmdLinkReady_routine.address, [](u32* r) { r[0] = 0; });
    Fake(SysArm7CmdFreePop_routine.address, [](u32* r) { r[0] = 0x100; });
    callLog.calls.clear();
    EXPECT_EQ(RunChanging(SysArm7CmdAlloc_routine.address, {1}, {}), 0u);
    ExpectCallList({{SysArm7CmdLinkReady_routine.address, {}}});
    // Nor does the FIFO set-up wait for the ARM7: its callback registered, it returns.
    callLog.calls.clear();
    RunChanging(SysArm7CmdFifoSetup_routine.address, {}, {});
    ExpectCallList({{SysFifoSetCallback_routine.address, {7, SysArm7CmdFifoCallback_routine.address}},
                    {SysArm7CmdLinkReady_routine.address, {}}});
}

TEST_F(CommandQueueTest, WaitTagRetiresAndNotifiesUntilTheTagIsDone) {
    // clang-format off
    struct Case {
        const char* what;
        std::vector<u32> done;  // TagDone's answers in turn
        std::vector<u32> waits; // Wait's answers in turn
        std::vector<std::string> calls;
    } cases[] = {
        {"done at once", {1}, {}, {"done"}},
        {"done after retiring", {0, 1}, {0x50, 0}, {"done", "wait0", "wait0", "done"}},
        {"needs the notify and a blocking wait", {0, 0, 0, 1}, {0, 0x60}, {"done", "wait0", "done", "notify", "done", "wait1", "done"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        size_t done = 0, wait = 0;
        Fake(SysArm7CmdTagDone_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], 0x1234u) << c.what;
            calls.push_back("done");
            r[0] = c.done.at(done++);
        });
        Fake(SysArm7CmdWait_routine.address, [&](u32* r) {
            calls.push_back("wait" + std::to_string(r[0]));
            r[0] = c.waits.at(wait++);
        });
        Fake(SysArm7CmdNotify_routine.address, [&](u32*) { calls.push_back("notify"); });
        const size_t from = callLog.calls.size();
        EXPECT_EQ(RunChanging(SysArm7CmdWaitTag_routine.address, {0x1234}, {}), 1u) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
        SCOPED_TRACE(c.what);
        ExpectNamedCalls(c.calls, from, 0x1234);
    }
}

TEST_F(CommandQueueTest, NotifyRetriesARefusedSendAndTheInFlightCountIsWhatIsLeft) {
    sendRefusals = {2};
    callLog.calls.clear();
    RunChanging(SysArm7CmdNotify_routine.address, {}, {});
    EXPECT_EQ(sent, (std::vector<u32>{0}));
    // (tag, data, error flag), the same each try.
    ExpectCallsTo(SysFifoSend_routine, {{7, 0, 0}, {7, 0, 0}, {7, 0, 0}});
    Fake(SysArm7CmdFreeCount_routine.address, [](u32* r) { r[0] = 200; });
    Fake(SysArm7CmdPendingCount_routine.address, [](u32* r) { r[0] = 40; });
    EXPECT_EQ(RunChanging(SysArm7CmdInFlightCount_routine.address, {}, {}), 16u);
    // A count above the pool's 256: the difference is signed.
    Fake(SysArm7CmdFreeCount_routine.address, [](u32* r) { r[0] = 250; });
    EXPECT_EQ(RunChanging(SysArm7CmdInFlightCount_routine.address, {}, {}), static_cast<u32>(-34));
}

TEST_F(CommandQueueTest, CallbackSlotsAnswerOnlyTheirCurrentSequence) {
    std::vector<u32> calls;
    // Each callback runs with interrupts masked (once: the reply's own disable).
    Fake(0x02310000, [&](u32* r) {
        calls.push_back(r[0]);
        EXPECT_EQ(irqDepth, 1);
    });
    PlantDistinct(kSlots, 8 * 12 + 4);
    MemoryWatch watch = WatchMemory();
    Run(SysArm7CallbackSlotsInit_routine.address, {});
    // Each of the 8 slots: callback and argument words, sequence byte; its padding untouched.
    std::vector<ChangedBytes> cleared;
    for (u32 slot = 0; slot < 8; slot++)
        cleared.insert(cleared.end(), {ZerosAt(kSlots + 12 * slot, 8), At8(kSlots + 12 * slot + 8, 0)});
    watch.ExpectChanges(cleared);
    // The replies store nothing: the callbacks (doubles) are their whole effect.
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0, 0}, {}); // slot 0, sequence 0: no callback yet
    EXPECT_TRUE(calls.empty());
    // A set takes the callback, its argument and the next sequence (at its width); a bump the sequence alone.
    const u32 slot2 = kSlots + 12 * 2;
    auto set = [&](u32 argument, u32 sequence) {
        return std::vector<ChangedBytes>{At32(slot2, 0x02310000), At32(slot2 + 4, argument),
                                         At8(slot2 + 8, sequence)};
    };
    EXPECT_EQ(RunChanging(SysArm7CallbackSlotSet_routine.address, {2, 0x02310000, 0xA2}, set(0xA2, 1)), 1u);
    Wr(slot2 + 4, 0x00A200A2); // the argument is a whole word
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x0102, 0}, {});
    EXPECT_EQ(calls, (std::vector<u32>{0x00A200A2}));
    calls.clear();
    Wr(slot2 + 4, 0xA2);
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x0102, 0}, {});
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x0002, 0}, {});    // stale sequence
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x3FF0102, 0}, {}); // bits past the sequence ignored
    RunChanging(SysArm7CallbackSlotBump_routine.address, {2}, {At8(slot2 + 8, 2)});
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x0102, 0}, {}); // cancelled
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x0202, 0}, {});
    EXPECT_EQ(calls, (std::vector<u32>{0xA2, 0xA2, 0xA2}));
    nds->ARM9Write8(kSlots + 12 * 2 + 8, 0xFF);
    // wraps; an argument past a halfword, stored whole (and the next one stored whole over it)
    EXPECT_EQ(RunChanging(SysArm7CallbackSlotSet_routine.address, {2, 0x02310000, 0x5A0000A3}, set(0x5A0000A3, 0)),
              0u);
    // A sequence with its top bit set still matches the message's sequence byte.
    nds->ARM9Write8(kSlots + 12 * 2 + 8, 0x7F);
    EXPECT_EQ(RunChanging(SysArm7CallbackSlotSet_routine.address, {2, 0x02310000, 0xA4}, set(0xA4, 0x80)), 0x80u);
    calls.clear();
    RunChanging(SysArm7CmdFifoCallback_routine.address, {7, 0x8002, 0}, {});
    EXPECT_EQ(calls, (std::vector<u32>{0xA4}));
    // Every callback of the test in the call log, each with its slot's argument alone.
    ExpectCallsTo(0x02310000, {{0x00A200A2}, {0xA2}, {0xA2}, {0xA2}, {0xA4}});
    EXPECT_EQ(irqDepth, 0);
    // Every reply, with a callback or without, hands back the state its disable gave.
    EXPECT_EQ(irqRestores, std::vector<u32>(8, 0x80));
}

TEST_F(CommandQueueTest, SharedAreaReadsInvalidateWhatTheyRead) {
    Wr(kPointer, kShared);
    Wr(kShared, 0x00110011), Wr(kShared + 4, 0x00220022), Wr(kShared + 8, 0xABCD9234); // the words whole
    EXPECT_EQ(RunChanging(SysArm7FinishedTagRead_routine.address, {}, {}), 0x00110011u);
    EXPECT_EQ(RunChanging(SysArm7SharedStatusRead_routine.address, {}, {}), 0x00220022u);
    EXPECT_EQ(RunChanging(SysArm7SharedHalfRead_routine.address, {}, {}), 0x9234u); // unsigned
    EXPECT_EQ(log, (std::vector<std::vector<u32>>{{3, kShared, 4}, {3, kShared + 4, 4}, {3, kShared + 8, 2}}));
    // (address, size in bytes): each read's own field, no more.
    ExpectCallsTo(SysDCacheInvalidateRange_routine.address, {{kShared, 4}, {kShared + 4, 4}, {kShared + 8, 2}});
    // The lock pair jumps to its pool's routines with its pool's object.
    std::vector<u32> seen;
    Fake(0x02320000, [&](u32* r) { seen.push_back(r[0]); });
    Wr(0x0207CC54, 0x02320000), Wr(0x0207CC58, 0x51), Wr(0x0207CC68, 0x02320000), Wr(0x0207CC6C, 0x52);
    RunChanging(SysArm7CmdLock_routine.address, {}, {});
    RunChanging(SysArm7CmdUnlock_routine.address, {}, {});
    EXPECT_EQ(seen, (std::vector<u32>{0x51, 0x52}));
    ExpectCallsTo(0x02320000, {{0x51}, {0x52}});
}

} // namespace
} // namespace command_queue_test

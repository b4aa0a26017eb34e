// Game-card pull-out detection: the tag-14 callback, the query and the stop
// sequence, with the FIFO, DMA, power and halt services as recording doubles.
#include "game/main/system/tests/bios_wait.h"
#include <deque>

#include "game/main/system/card/tests/tagged_log.h"
#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace pullout_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kPowerFlags = 0x02100100, kUser = 0x02300000, kRegistered = 0x02300100;
constexpr u32 kSpinCount = 0x1234;

class CardPullOutTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        // The BIOS's software-interrupt vector returns at once, so wait-by-loop is only counted.
        nds->Reset();
        nds->Poke32(0xFFFF0008, 0xE1B0F00E); // movs pc, lr
        nds->arm9.R_SVC[0] = 0x023F8000;
        nds->arm9.R[13] = kStackTop;
        nds->arm9.CPSR = 0x1F;
        for (u32 pool : {0x02084580u, 0x020845D4u, 0x020845E4u, 0x020845F4u}) Wr(pool, kState);
        Wr(0x0208457C, kRegistered), Wr(0x0208467C, kPowerFlags), Wr(0x02084680, kSpinCount);
        Fake(SysFifoInitForward_routine.address, [this](u32*) { log.push_back({'I'}); });
        Fake(SysFifoSetCallback_routine.address, [this](u32* r) { log.push_back({'C', r[0], r[1]}); });
        Fake(SysDmaStopChannel_routine.address, [this](u32* r) { log.push_back({'D', r[0]}); });
        Fake(SysSpinWait_routine.address, [this](u32* r) { log.push_back({'W', r[0]}); });
        Fake(SysPmRequestSync_routine.address, [this](u32* r) {
            log.push_back({'P'});
            r[0] = pm.empty() ? 0 : pm.front();
            if (!pm.empty()) pm.pop_front();
        });
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            log.push_back({'S', r[0], r[1], r[2]});
            r[0] = refusals > 0 ? (refusals--, 0xFFFFFFFE) : 0;
        });
        Fake(SysHaltForever_routine.address, [this](u32*) { log.push_back({'H'}); });
        Fake(kUser, [this](u32* r) {
            log.push_back({'U', r[0], Rd(kState)});
            r[0] = decision;
        });
    }
    // The log since the last clear, and each double's calls in the call log compared whole against it
    // (as many arguments as the callee takes; the user callback's note of the flag is state).
    void ExpectLog(const std::vector<std::vector<u32>>& expected) {
        EXPECT_EQ(log, expected);
        ExpectTaggedCalls(expected,
                          {{'I', SysFifoInitForward_routine.address, 0},
                           {'C', SysFifoSetCallback_routine.address, 2},
                           {'D', SysDmaStopChannel_routine.address, 1},
                           {'W', SysSpinWait_routine.address, 1},
                           {'P', SysPmRequestSync_routine.address, 0},
                           {'S', SysFifoSend_routine.address, 3},
                           {'H', SysHaltForever_routine.address, 0},
                           {'U', kUser, 1},
                           {'T', CardRemovedTerminate_routine.address, 0}},
                          logFrom);
    }
    void ClearLog() {
        log.clear();
        logFrom = callLog.calls.size();
    }
    size_t logFrom = 0;
    std::vector<std::vector<u32>> log;
    std::deque<u32> pm;
    int refusals = 0;
    u32 decision = 0;
};

using Log = std::vector<std::vector<u32>>;

TEST_F(CardPullOutTest, SetupRegistersTag14AndClearsOnlyTheCallback) {
    PlantDistinct(kState, 12);
    Wr(kState, 1), Wr(kState + 4, kUser);
    MemoryWatch watch = WatchMemory();
    Run(CardPullOutSetup_routine.address, {});
    ExpectLog(Log{{'I'}, {'C', 14, kRegistered}});
    watch.ExpectChanges({ZerosAt(kState + 4, 4)}); // the flag and the words after untouched
}

TEST_F(CardPullOutTest, CallbackSetAndQueryReachTheState) {
    PlantDistinct(kState, 12);
    MemoryWatch watch = WatchMemory();
    Run(CardPullOutCallbackSet_routine.address, {kUser});
    watch.ExpectChanges({At32(kState + 4, kUser)});
    for (u32 v : {0u, 1u, 0x80000001u}) {
        Wr(kState, v);
        EXPECT_EQ(RunChanging(CardIsPulledOut_routine.address, {}, {}), v);
    }
}

TEST_F(CardPullOutTest, ReportsAreHandledOnceAndStopUnlessTheGameDeclines) {
    // Terminate is a double here; its own sequence is tested below.
    Fake(CardRemovedTerminate_routine.address, [this](u32*) { log.push_back({'T'}); });
    struct Case {
        const char* name;
        u32 data, flag, callback, decision;
        Log expected;
    } cases[] = {
        {"no callback: stop", 17, 0, 0, 0, {{'T'}}},
        {"game declines", 17, 0, kUser, 0, {{'U', 1, 1}}},
        {"game agrees", 17, 0, kUser, 7, {{'U', 1, 1}, {'T'}}},
        {"low six bits count", 17 + 64, 0, 0, 0, {{'T'}}},
        {"second report ignored", 17, 1, kUser, 1, {}},
        {"other data halts", 16, 1, 0, 0, {{'H'}}},
        {"other data halts first", 18, 0, kUser, 0, {{'H'}, {'U', 1, 1}}}, // the halt double returns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        PlantDistinct(kState, 12);
        Wr(kState, c.flag), Wr(kState + 4, c.callback);
        decision = c.decision;
        MemoryWatch watch = WatchMemory();
        Run(CardPullOutFifoCallback_routine.address, {14, c.data, 0});
        ExpectLog(c.expected);
        // The flag is the one store, and only when the report is handled.
        watch.ExpectChanges(c.flag ? std::vector<ChangedBytes>{} : std::vector<ChangedBytes>{At32(kState, 1)});
        // A word: a 1 over the planted 0 shows its width no other way.
        watch.ExpectFieldWidths([](u32 a) -> u32 { return a >= kState && a < kState + 4 ? 4 : 0; });
        EXPECT_EQ(Rd(kState), 1u);
        EXPECT_EQ(Run(CardIsPulledOut_routine.address, {}), 1u);
    }
}

TEST_F(CardPullOutTest, TerminateStopsDmaThenPowersDownOrTellsTheArm7) {
    const Log dma{{'D', 0}, {'D', 1}, {'D', 2}, {'D', 3}};
    auto with = [&](Log tail) {
        Log all = dma;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    // clang-format off
    struct Case {
        const char* name;
        u16 flags;
        std::deque<u32> pm;
        Log expected;
    } cases[] = {
        {"no power request", 0x7FFF, {}, with({{'S', 14, 1, 0}, {'H'}})},
        {"power request done", 0x8000, {0}, with({{'P'}, {'H'}})},
        {"busy answers repeat", 0x8000, {4, 4, 0}, with({{'P'}, {'W', kSpinCount}, {'P'}, {'W', kSpinCount}, {'P'}, {'H'}})},
        {"power request failed", 0xFFFF, {4, 1}, with({{'P'}, {'W', kSpinCount}, {'P'}, {'S', 14, 1, 0}, {'H'}})},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLog();
        pm = c.pm;
        nds->Poke16(kPowerFlags, c.flags);
        RunChanging(CardRemovedTerminate_routine.address, {}, {}); // its effect is its callees' (doubles)
        ExpectLog(c.expected);
    }
}

TEST_F(CardPullOutTest, NotifyRetriesWithBiosWaitsUntilTheFifoTakesIt) {
    FEN_REQUIRE_INTERPRETER();
    // The BIOS's software-interrupt vector notes the loop count each wait is given, then returns.
    constexpr u32 kWaitCount = 0x02100200;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    for (int refused : {0, 3}) {
        ClearLog();
        refusals = refused;
        Wr(kWaitCount, 0x5A5A5A5A);
        const u32 swis = recomp.swiCount;
        MemoryWatch watch = WatchMemory();
        Run(CardPullOutNotify_routine.address, {0x2ABCDEF, 9});
        // Nothing but the runtime's SWI word, which each BIOS wait goes through, and the vector's note: each
        // wait is the caller's count of loops.
        std::vector<ChangedBytes> rows = watch.AsLeftWithin({{0x01FFFEFC, 0x01FFFF00}});
        if (refused) rows.push_back(At32(kWaitCount, 9));
        watch.ExpectChanges(rows);
        ExpectLog(Log(refused + 1, {'S', 14, 0x2ABCDEF, 0}));
        EXPECT_EQ(recomp.swiCount, swis + refused);
        for (int i = 0; i < refused; i++) {
            EXPECT_EQ(recomp.swiRing[(swis + i) & 15].number, 3u);
        }
    }
}

TEST_F(CardPullOutTest, ARealStopHaltsTheConsole) {
    // Everything but the FIFO and DMA doubles runs for real; the halt never returns.
    RemoveRow(SysHaltForever_routine.address);
    expectHang = true;
    maxSlices = 200;
    nds->Poke16(kPowerFlags, 0);
    Run(CardPullOutFifoCallback_routine.address, {14, 17, 0});
    EXPECT_FALSE(finished);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), (std::vector<u32>{'S', 14, 1, 0}));
}

} // namespace
} // namespace pullout_test

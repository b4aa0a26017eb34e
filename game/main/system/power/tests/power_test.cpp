#include <deque>

#include "game/main/system/tests/checked_irq_test.h"
#include "game/tests/fixture/ipc_test.h"

namespace power_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100000, kRegTable = 0x02100100, kCounter = 0x02100200, kPowCnt = 0x04000304;
constexpr u32 kResult = 0x02100300, kMutex = 0x02100400, kCallback = 0x02310000;

// The ARM7 end: request words arrive through the FIFO double; the scripted
// replies come back through the FIFO receive routine, which the waiting side
// runs itself while IRQs are masked.
class PowerTest : public systemtest::CheckedIrqTest {
protected:
    void SetUp() override {
        CheckedIrqTest::SetUp();
        Wr(0x0208230C, kState); // sleep mode's word for the state, the one every routine reads
        for (u32 pool : {0x02081C24u, 0x02081D88u}) Wr(pool, kRegTable);
        for (u32 pool : {0x02081C28u, 0x02081B5Cu, 0x02081D8Cu}) Wr(pool, kRegTable + 4);
        Wr(0x02081D20, 0x01000000), Wr(0x02081E14, 0x01000000);
        Wr(0x02081E90, 0xFFFFFFFC), Wr(0x02081F34, 0xFFFFFFFB);
        for (u32 pool : {0x02081DB4u, 0x02081E3Cu, 0x02081EB8u, 0x02081F5Cu, 0x02082030u, 0x020824C8u, 0x02082538u})
            Wr(pool, SysPmStoreResult_routine.address);
        Wr(0x02081B64, kCounter), Wr(0x02082414, kCounter), Wr(0x0208241C, kPowCnt), Wr(0x02082458, kPowCnt);
        Wr(0x0208243C, SysPmSetLcdPower_routine.address), Wr(0x02082510, 0x03006700), Wr(0x02082008, 100);
        Wr(0x02081B58, SysPmFifoCallback_routine.address), Wr(0x02081B60, kMutex);
        Fake(SysFifoInitForward_routine.address, [this](u32*) { log.push_back({1}); });
        Fake(SysFifoIsRemoteTagReady_routine.address, [this](u32* r) {
            polled.push_back({r[0], r[1]});
            r[0] = ++readyPolls >= 2;
        });
        Fake(SysFifoSetCallback_routine.address, [this](u32* r) { log.push_back({2, r[0], r[1]}); });
        Fake(SysMutexInit_routine.address, [this](u32* r) { log.push_back({3, r[0]}); });
        Fake(SysSpinWait_routine.address, [this](u32*) { spins++; });
        Fake(SysFifoSend_routine.address, [this](u32* r) {
            if (refusals > 0) {
                refusals--;
                r[0] = 0xFFFFFFFE;
                return;
            }
            EXPECT_EQ(r[0], 8u);
            EXPECT_EQ(r[2], 0u);
            sent.push_back(r[1]);
            armed.push_back(Rd(kState + 32));
            r[0] = 0;
        });
        Fake(SysFifoReceiveIrq_routine.address, [this](u32* r) {
            if (replies.empty()) return;
            const auto [data, error] = replies.front();
            replies.pop_front();
            u32 saved[16];
            std::copy(r, r + 16, saved);
            Call(SysPmFifoCallback_routine.address, {8, data, error});
            std::copy(saved, saved + 16, r);
        });
        Fake(kCallback, [this](u32* r) { completions.push_back({r[0], r[1]}); });
        nds->arm9.CPSR = 0x9F; // IRQs masked: the waits read the FIFO themselves
        Wr(kState + 28, 0), Wr(kState + 32, 0);
    }
    u32 Async(u32 routine, std::vector<u32> args) {
        args.resize(4, 0);
        return Run(routine, {args[0], args[1], args[2], args[3]});
    }
    // A synchronous form under a watch: the request's words as the reply left them (free, no callback), the
    // result cell's address on the caller's stack, and `rows`.
    u32 Sync(u32 routine, std::initializer_list<u32> args, std::vector<ChangedBytes> rows, bool waits = true) {
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(routine, args);
        if (waits) {
            const u32 cell = Rd(kState + 36);
            EXPECT_TRUE(cell < kStackTop && cell >= kStackTop - 0x100) << std::hex << cell;
            rows = rows + std::vector<ChangedBytes>{ZerosAt(kState + 28, 8)} +
                   watch.AsLeftWithin({{kState + 36, kState + 40}});
        }
        watch.ExpectChanges(rows);
        return result;
    }
    // The state's set-up flag a halfword, its words after; a register-read entry a word and its flag
    // halfword. A 1 or 0 stored over a planted 0 shows its width no other way.
    static void ExpectStateWidths(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            if (a >= kState && a < kState + 2) return 2;
            if ((a >= kState + 4 && a < kState + 12) || (a >= kState + 16 && a < kState + 20) ||
                (a >= kState + 28 && a < kState + 44))
                return 4;
            if (a >= kRegTable && a < kRegTable + 40) {
                const u32 at = (a - kRegTable) % 8;
                return at < 4 ? 4 : at < 6 ? 2 : 0;
            }
            return 0;
        });
    }
    std::vector<std::vector<u32>> log, completions, polled;
    std::vector<u32> sent, armed; // armed: the state's callback word as each request went out
    std::deque<std::pair<u32, u32>> replies;
    int readyPolls = 0, spins = 0, refusals = 0;
};

TEST_F(PowerTest, InitSetsUpTag8Once) {
    Wr(kCounter, 0x123456); // a V-blank count past a halfword
    Wr(kState, 0xA5A50000); // not initialised yet: the flag halfword clear, the bytes after it not
    for (u32 r = 0; r < 5; r++) nds->Poke16(kRegTable + 4 + 8 * r, 0x5555);
    Wr(kState + 28, 0x5A5A5A5A), Wr(kState + 32, 0x5A5A5A5A);
    // Every register's flag to the last at its width, the counter's value, the set-up flag, free and no callback.
    std::vector<ChangedBytes> rows{At32(kState + 16, 0x123456), At16(kState, 1), ZerosAt(kState + 28, 8)};
    for (u32 r = 0; r < 5; r++) rows.push_back(At16(kRegTable + 4 + 8 * r, 0));
    {
        MemoryWatch watch = WatchMemory();
        Run(SysPmInit_routine.address, {});
        watch.ExpectChanges(rows);
        ExpectStateWidths(watch);
    }
    EXPECT_EQ(log, (std::vector<std::vector<u32>>{{1}, {2, 8, SysPmFifoCallback_routine.address}, {3, kMutex}}));
    // Tag 8 asked of the ARM7 (processor 1), until ready.
    EXPECT_EQ(polled, (std::vector<std::vector<u32>>{{8, 1}, {8, 1}}));
    // In order, each with its whole argument list: (tag, processor) polled, (tag, callback), (mutex).
    ExpectCallList({{SysFifoInitForward_routine.address, {}},
                    {SysFifoIsRemoteTagReady_routine.address, {8, 1}},
                    {SysFifoIsRemoteTagReady_routine.address, {8, 1}},
                    {SysFifoSetCallback_routine.address, {8, SysPmFifoCallback_routine.address}},
                    {SysMutexInit_routine.address, {kMutex}}});
    log.clear();
    nds->Poke16(kState, 0x0100); // any set flag halfword counts, one past a byte too
    const size_t from = callLog.calls.size();
    RunChanging(SysPmInit_routine.address, {}, {});
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(callLog.calls.size(), from) << "set up already: nothing called";
}

TEST_F(PowerTest, RequestsSendTheirWordsAndOnlyOneIsInFlight) {
    // Besides the lock, the callback and its argument: where the reply is to go.
    const std::vector<ChangedBytes> none, regRead{At32(kRegTable + 8 * 3, kResult), At16(kRegTable + 8 * 3 + 4, 0)},
        getParam{At32(kState + 40, kResult)};
    struct Case {
        u32 routine;
        std::vector<u32> args, words;
        const std::vector<ChangedBytes>& result;
    } cases[] = {
        {SysPmUtilityAsync_routine.address, {0x12ABCD, kCallback, 7}, {0x02006312, 0x0100ABCD}, none},
        {SysPmRegWriteAsync_routine.address, {2, 0x1F0F0, kCallback, 7}, {0x02006402, 0x0100F0F0}, none},
        {SysPmRegReadAsync_routine.address, {3, kResult, kCallback, 7}, {0x03006503}, regRead},
        {SysPmSetParamAsync_routine.address, {0x1A5, kCallback, 7}, {0x030066A5}, none},
        {SysPmGetParamAsync_routine.address, {kResult, kCallback, 7}, {0x03006700}, getParam},
        {SysPmSetLedAsync_routine.address, {1, kCallback, 7}, {0x02006300, 0x01000001}, none},
        {SysPmSetLedAsync_routine.address, {2, kCallback, 7}, {0x02006300, 0x01000003}, none},
        {SysPmSetLedAsync_routine.address, {3, kCallback, 7}, {0x02006300, 0x01000002}, none},
        {SysPmSetBacklightAsync_routine.address, {0, 1, kCallback, 7}, {0x02006300, 0x01000006}, none},
        {SysPmSetBacklightAsync_routine.address, {2, 0, kCallback, 7}, {0x02006300, 0x01000009}, none},
    };
    for (const Case& c : cases) {
        PlantDistinct(kState + 32, 12), PlantDistinct(kRegTable, 5 * 8, 1);
        Wr(kState + 28, 0);
        sent.clear();
        refusals = 1; // a refused word is sent again
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Async(c.routine, c.args), 0u) << std::hex << c.routine;
        EXPECT_EQ(sent, c.words) << std::hex << c.routine;
        // The refused first word again, then each word, all on tag 8 with no error flag.
        std::vector<ArgList> sends{{8, c.words[0], 0}};
        for (const u32 w : c.words) sends.push_back({8, w, 0});
        ExpectCallsTo(SysFifoSend_routine, sends, from);
        std::vector<ChangedBytes> changes{At32(kState + 28, 1), At32(kState + 32, kCallback), At32(kState + 36, 7)};
        changes.insert(changes.end(), c.result.begin(), c.result.end());
        watch.ExpectChanges(changes);
        ExpectStateWidths(watch);
        // Busy: nothing sent, the stored callback undisturbed; any non-zero busy word counts.
        Wr(kState + 28, 0x00010000);
        sent.clear();
        std::vector<u32> other = c.args;
        for (u32& a : other)
            if (a == kCallback) a = 0x02320000;
        EXPECT_EQ(Async(c.routine, other), 1u);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(Rd(kState + 32), kCallback);
        EXPECT_EQ(Rd(kState + 28), 0x00010000u);
    }
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(PowerTest, InvalidLedAndBacklightArgumentsReturnThePoolWord) {
    EXPECT_EQ(Async(SysPmSetLedAsync_routine.address, {4, kCallback, 0}), 0xFFFFFFFCu);
    EXPECT_EQ(Async(SysPmSetLedAsync_routine.address, {0, kCallback, 0}), 0xFFFFFFFCu);
    EXPECT_EQ(Async(SysPmSetBacklightAsync_routine.address, {3, 1, kCallback, 0}), 0xFFFFFFFBu);
    EXPECT_EQ(Async(SysPmSetBacklightAsync_routine.address, {1, 2, kCallback, 0}), 0xFFFFFFFBu);
    EXPECT_EQ(Async(SysPmSetBacklightAsync_routine.address, {0xFFFFFFFF, 1, kCallback, 0}), 0xFFFFFFFBu);
    EXPECT_EQ(Async(SysPmSetBacklightAsync_routine.address, {0, 0xFFFFFFFF, kCallback, 0}), 0xFFFFFFFBu);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(Rd(kState + 28), 0u);
}

TEST_F(PowerTest, RepliesCompleteTheRequest) {
    struct Case {
        u32 data, error, result;
    } cases[] = {{0x6055, 0, 0x55}, {0x6256, 0, 0x56}, {0x6433, 0, 0x33}, {0x7344, 0, 0},    {0x6799, 0, 0},
                 {0x6011, 1, 2},    {0x7045, 0, 0},    {0x7446, 0, 0},    {0x6F47, 0, 0x47}, {0x7548, 0, 0x48},
                 {0xF349, 0, 0},    {0xE0AA, 0, 0xAA}}; // the command is seven bits: bit 15 is not part of it
    for (const Case& c : cases) {
        const u32 command = c.data >> 8 & 0x7F;
        const bool regRead = command >= 0x70 && command <= 0x74;
        // Every field the reply may set holds another value first, so each store shows at its width.
        constexpr u32 kPoison = 0xA5A5A5A5;
        // A busy word of 1 and one set in its upper half only: any non-zero word is cleared whole.
        Wr(kState + 4, kPoison), Wr(kState + 8, kPoison), Wr(kState + 28, (&c - cases) % 2 ? 1 : 0x00010000),
            Wr(kState + 32, kCallback), Wr(kState + 36, 0x77);
        Wr(kState + 40, kResult), Wr(kResult, kPoison), Wr(kResult + 8, kPoison);
        for (u32 i = 0; i < 5; i++) Wr(kRegTable + 8 * i, 0), Wr(kRegTable + 8 * i + 4, kPoison);
        if (regRead) Wr(kRegTable + 8 * (command - 0x70), kResult + 8);
        completions.clear();
        const size_t from = callLog.calls.size();
        // Free again, no callback; on success the command's own result alone.
        std::vector<ChangedBytes> rows{ZerosAt(kState + 28, 8)};
        if (!c.error) {
            if (command == 0x60) rows.push_back(At32(kState + 4, 1));
            if (command == 0x62) rows.push_back(At32(kState + 8, 1));
            if (command == 0x67) rows.push_back(At32(kResult, 0x99));
            if (regRead) {
                rows.push_back(At16(kResult + 8, c.data & 0xFF));
                rows.push_back(At16(kRegTable + 8 * (command - 0x70) + 4, 1));
            }
        }
        RunChanging(SysPmFifoCallback_routine.address, {8, c.data, c.error}, rows);
        EXPECT_EQ(completions, (std::vector<std::vector<u32>>{{c.result, 0x77}})) << std::hex << c.data;
        ExpectCallsTo(kCallback, {{c.result, 0x77}}, from); // (result, the request's argument)
        EXPECT_EQ(Rd(kState + 28), 0u);
        EXPECT_EQ(Rd(kState + 32), 0u);
        if (!c.error) {
            EXPECT_EQ(Rd(kState + 4), command == 0x60 ? 1u : kPoison) << std::hex << c.data;
            EXPECT_EQ(Rd(kState + 8), command == 0x62 ? 1u : kPoison) << std::hex << c.data;
            EXPECT_EQ(Rd(kResult), command == 0x67 ? 0x99u : kPoison) << std::hex << c.data;
            EXPECT_EQ(Rd(kResult + 8), regRead ? 0xA5A50000 | (c.data & 0xFF) : kPoison) << std::hex << c.data;
            for (u32 i = 0; i < 5; i++)
                EXPECT_EQ(Rd(kRegTable + 8 * i + 4), regRead && command - 0x70 == i ? 0xA5A50001u : kPoison)
                    << std::hex << c.data << " register " << i;
        }
    }
    // A callback may start the next request at once: a failed reply completes only the one it answers.
    Fake(kCallback, [this](u32* r) {
        completions.push_back({r[0], r[1]});
        Wr(kState + 28, 1), Wr(kState + 32, kCallback), Wr(kState + 36, 0x78);
    });
    Wr(kState + 28, 1), Wr(kState + 32, kCallback), Wr(kState + 36, 0x77);
    completions.clear();
    Run(SysPmFifoCallback_routine.address, {8, 0x6011, 1});
    EXPECT_EQ(completions, (std::vector<std::vector<u32>>{{2, 0x77}}));
    EXPECT_EQ(Rd(kState + 28), 1u);
    EXPECT_EQ(Rd(kState + 32), kCallback);
    EXPECT_EQ(Rd(kState + 36), 0x78u) << "the new request's argument kept";
}

TEST_F(PowerTest, SynchronousFormsWaitForTheReply) {
    // The real requests, their calls logged: each sync form hands its own arguments on, then the
    // waiter's callback from its pool word and the result cell at its SP.
    for (const auto& [address, body] : {std::pair{SysPmRegReadAsync_routine.address, &SysPmRegReadAsync},
                                        {SysPmRegWriteAsync_routine.address, &SysPmRegWriteAsync},
                                        {SysPmGetParamAsync_routine.address, &SysPmGetParamAsync},
                                        {SysPmSetParamAsync_routine.address, &SysPmSetParamAsync},
                                        {SysPmSetLedAsync_routine.address, &SysPmSetLedAsync},
                                        {SysPmSetBacklightAsync_routine.address, &SysPmSetBacklightAsync}})
        Through(address, body);
    size_t from = 0;
    const auto asked = [&](const fen::Routine& async, ArgList args) {
        const auto c = CallsTo(async.address, from);
        ASSERT_EQ(c.size(), 1u);
        args.push_back(c[0].sp);
        ExpectCallsTo(async, {args}, from);
    };
    replies = {{0x7041, 0}};
    nds->Poke16(kResult, 0);
    Wr(kRegTable, 0x5A5A5A5A), nds->Poke16(kRegTable + 4, 0x5A5A);
    // Register 0's slot takes the result cell and its flag is cleared; the reply sets it and the value.
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmRegRead_routine.address, {0, kResult},
                   {At32(kRegTable, kResult), At16(kRegTable + 4, 1), At16(kResult, 0x41)}),
              0u);
    asked(SysPmRegReadAsync_routine, {0, kResult, Rd(0x02081DB4)});
    EXPECT_EQ(sent, (std::vector<u32>{0x03006500}));
    EXPECT_EQ(armed, (std::vector<u32>{SysPmStoreResult_routine.address})); // the pool's routine, as an ARM entry
    replies = {{0x6402, 0}};
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmRegWrite_routine.address, {2, 5}, {}), 2u);
    asked(SysPmRegWriteAsync_routine, {2, 5, Rd(0x02081E3C)});
    replies = {{0x6700 | 0x3C, 0}};
    Wr(kResult, 0);
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmValueGet_routine.address, {kResult}, {At32(kState + 40, kResult), At32(kResult, 0x3C)}), 0u);
    asked(SysPmGetParamAsync_routine, {kResult, Rd(0x02082538)});
    replies = {{0x6600, 1}};
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmValueSet_routine.address, {9}, {}), 2u);
    asked(SysPmSetParamAsync_routine, {9, Rd(0x020824C8)});
    replies = {{0x6300, 0}};
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmSetLed_routine.address, {1}, {}), 0u);
    asked(SysPmSetLedAsync_routine, {1, Rd(0x02081EB8)});
    replies = {{0x6300, 0}};
    from = callLog.calls.size();
    EXPECT_EQ(Sync(SysPmSetBacklight_routine.address, {1, 1}, {}), 0u);
    asked(SysPmSetBacklightAsync_routine, {1, 1, Rd(0x02081F5C)});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), 0x01000004u);
    // Busy: the asynchronous refusal is the result, nothing is waited for or changed.
    Wr(kState + 28, 1);
    EXPECT_EQ(Sync(SysPmRegRead_routine.address, {0, kResult}, {}, false), 1u);
    // Backlight states come from register 0's bits 3 and 2; register 0's slot takes a cell on the stack.
    Wr(kState + 28, 0);
    replies = {{0x7000 | 0x08, 0}};
    Wr(kResult, 9), Wr(kResult + 4, 9);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysPmGetBacklight_routine.address, {kResult, kResult + 4}), 0u);
        const u32 cell = Rd(kRegTable);
        EXPECT_TRUE(cell < kStackTop && cell >= kStackTop - 0x100) << std::hex << cell;
        watch.ExpectChanges(watch.AsLeftWithin({{kState + 36, kState + 40}, {kRegTable, kRegTable + 4}}) +
                            std::vector<ChangedBytes>{ZerosAt(kState + 28, 8), At16(kRegTable + 4, 1),
                                                      At32(kResult, 1), ZerosAt(kResult + 4, 4)});
    }
    EXPECT_EQ(irqDepth, 0);
}

// The wait ends on a zero busy word alone (one set in its upper half waits too); with IRQs masked it takes
// the replies from the FIFO itself.
TEST_F(PowerTest, RequestWaitPollsTheFifoWhileIrqsAreMasked) {
    int receives = 0;
    Fake(SysFifoReceiveIrq_routine.address, [&](u32*) {
        if (++receives == 2) Wr(kState + 28, 0);
    });
    Wr(kState + 28, 0x00010000);
    const u32 cpsr = nds->arm9.CPSR;
    nds->arm9.CPSR = cpsr | 0x80;
    const size_t from = callLog.calls.size();
    RunChanging(SysArm7RequestWait_routine.address, {}, {ZerosAt(kState + 28, 4)});
    nds->arm9.CPSR = cpsr;
    ExpectCallsTo(SysFifoReceiveIrq_routine, {{}, {}}, from);
}

// The synchronous shutdown request: utility 14 with its result cell on the stack, the reply code back in r0.
TEST_F(PowerTest, SynchronousShutdownRequestReturnsTheReplyCode) {
    nds->Poke16(kPowCnt, 0x0001); // LCDs powered: no backlight steps
    struct Case {
        std::pair<u32, u32> reply;
        u32 result;
    } cases[] = {{{0x6300, 0}, 0}, {{0x6300, 1}, 2}};
    for (const Case& c : cases) {
        sent.clear();
        replies = {c.reply};
        EXPECT_EQ(Sync(SysPmRequestSync_routine.address, {}, {}), c.result);
        EXPECT_EQ(sent, (std::vector<u32>{0x02006300, 0x0100000E})); // utility 14, no LCD steps
        EXPECT_TRUE(replies.empty());
    }
    // Busy: the refusal is the result, nothing is sent or waited for.
    sent.clear();
    Wr(kState + 28, 1);
    EXPECT_EQ(Sync(SysPmRequestSync_routine.address, {}, {}, false), 1u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PowerTest, LcdPowerKeepsTheScreensOffForEightCounterSteps) {
    nds->Poke16(kPowCnt, 0x820F);
    Wr(kCounter, 100);
    Wr(kState + 20, 0x0D);
    replies = {{0x6400, 0}};
    EXPECT_EQ(Sync(SysPmSetLcdPower_routine.address, {0, 0, 0, 1}, {At32(kState + 16, 100), At16(kPowCnt, 0x820E)}),
              1u);
    EXPECT_EQ(sent, (std::vector<u32>{0x02006402, 0x01000000})); // register 2 := 0 while still powered
    sent.clear();
    Wr(kCounter, 107);
    EXPECT_EQ(Sync(SysPmSwitchRequest_routine.address, {1}, {}, false), 0u); // seven steps: too early
    replies = {{0x6400, 0}};
    EXPECT_EQ(Sync(SysPmSetLcdPower_routine.address, {1, 0, 1, 1}, {At16(kPowCnt, 0x820F)}), 1u); // skip the check
    EXPECT_EQ(sent, (std::vector<u32>{0x02006402, 0x0100000D}));
    // Any switch value but 1 switches off.
    replies = {{0x6400, 0}};
    EXPECT_EQ(Sync(SysPmSwitchRequest_routine.address, {2}, {At32(kState + 16, 107), At16(kPowCnt, 0x820E)}), 1u);
    Wr(kCounter, 115); // eight steps after the last switch-off
    sent.clear();
    replies = {{0x6400, 0}};
    EXPECT_EQ(Sync(SysPmSwitchRequest_routine.address, {1}, {At16(kPowCnt, 0x820F)}), 1u);
    EXPECT_EQ(RunChanging(SysPmIsLcdPowered_routine.address, {}, {}), 1u);
    EXPECT_EQ(sent, (std::vector<u32>{0x02006402, 0x0100000D})); // register 2 once powered again
    // Switching off screens already off: no register write while they are unpowered, the switch-off done.
    sent.clear();
    nds->Poke16(kPowCnt, 0x820E);
    Wr(kCounter, 130);
    EXPECT_EQ(
        Sync(SysPmSetLcdPower_routine.address, {0, 0, 0, 1}, {At32(kState + 16, 130), At16(kPowCnt, 0x820E)}, false),
        1u);
    EXPECT_TRUE(sent.empty());
    // The veneer's whole argument list: the switch, no LED change, the off-time check, synchronous.
    constexpr u32 kSetPower = 0x02350000;
    Spy(kSetPower);
    Wr(0x0208243C, kSetPower);
    callLog.calls.clear();
    // r1-r3 planted otherwise: the veneer sets each of them.
    RunChanging(SysPmSwitchRequest_routine.address, {1, 0x5A, 0x5B, 0}, {});
    RunChanging(SysPmSwitchRequest_routine.address, {7, 0x5A, 0x5B, 0}, {});
    ExpectCallsTo(kSetPower, {{1, 0, 0, 1}, {0, 0, 0, 1}});
}

// The LED change that goes with a switch: synchronous or not as asked, after the switch-off's register write and
// before the switch-on's; a refused switch-on and any other switch value touch nothing.
TEST_F(PowerTest, LcdPowerSetsTheLedTheWayItIsAsked) {
    Spy(SysPmWriteReg2IfLcd_routine.address);
    Spy(SysPmSetLed_routine.address);
    Spy(SysPmSetLedAsync_routine.address);
    const u32 w2 = SysPmWriteReg2IfLcd_routine.address, led = SysPmSetLed_routine.address,
              ledAsync = SysPmSetLedAsync_routine.address;
    struct Case {
        u32 sw, led, skip, sync, counter, result;
        std::vector<CallRow> calls;
    } cases[] = {
        {0, 2, 0, 1, 120, 1, {{w2, {0}}, {led, {2}}}},
        {0, 3, 0, 0, 120, 1, {{w2, {0}}, {ledAsync, {3, 0, 0}}}},
        {1, 2, 1, 1, 101, 1, {{led, {2}}, {w2, {0x0D}}}},
        {1, 3, 0, 0, 108, 1, {{ledAsync, {3, 0, 0}}, {w2, {0x0D}}}},
        {1, 3, 0, 1, 107, 0, {}},
        {2, 3, 1, 1, 120, 1, {}},
    };
    constexpr u32 kBase = 0x12300; // the counter past a halfword: both counts are whole words
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " " << c.led << " " << c.sync << " " << c.counter);
        callLog.calls.clear();
        nds->Poke16(kPowCnt, c.sw == 0 ? 0x820F : 0x820E);
        Wr(kState + 16, kBase + 100), Wr(kState + 20, 0x0D), Wr(kCounter, kBase + c.counter);
        std::vector<ChangedBytes> rows;
        if (c.sw == 0) rows = {At16(kPowCnt, 0x820E), At32(kState + 16, kBase + c.counter)};
        if (c.sw == 1 && c.result) rows = {At16(kPowCnt, 0x820F)};
        EXPECT_EQ(RunChanging(SysPmSetLcdPower_routine.address, {c.sw, c.led, c.skip, c.sync}, rows), c.result);
        ExpectCallList(c.calls);
    }
}

TEST_F(PowerTest, ShutdownRequestPowersTheLcdsFirst) {
    // The backlight register's bit 3 is screen 0's, bit 2 screen 1's: each one lit is switched off
    // (utility 7 or 5) before the LCD switch.
    struct Case {
        u32 backlights;
        std::vector<u32> offs;
    };
    for (const Case& c : {Case{0x08, {0x01000007}}, Case{0x04, {0x01000005}}, Case{0x0C, {0x01000007, 0x01000005}}}) {
        SCOPED_TRACE(c.backlights);
        nds->Poke16(kPowCnt, 0x0000);
        Wr(kCounter, 50), Wr(kState + 16, 50), Wr(kState + 28, 0);
        sent.clear();
        // Backlight read, each screen off, then the LCD switch (retried until 8 steps have passed), then
        // utility 14.
        replies = {{0x7000 | c.backlights, 0}};
        for (size_t k = 0; k < c.offs.size(); k++) replies.push_back({0x6300, 0});
        replies.push_back({0x6300, 0});
        int step = 0;
        std::vector<u32> waits; // each spin wait's count
        Fake(SysSpinWait_routine.address, [&](u32* r) {
            waits.push_back(r[0]);
            if (++step > 1) Wr(kCounter, Rd(kCounter) + 4);
        });
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysPmRequestAsync_routine.address, {kCallback, 3}), 0u);
        // Utility 14 in flight with the caller's callback; the screens powered; register 0's slot and the
        // counter as the backlight read and the spin double left them.
        watch.ExpectChanges(watch.AsLeftWithin({{kRegTable, kRegTable + 8}, {kCounter, kCounter + 4}}) +
                            std::vector<ChangedBytes>{At32(kState + 28, 1), At32(kState + 32, kCallback),
                                                      At32(kState + 36, 3), At16(kPowCnt, 1)});
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent.front(), 0x03006500u);
        EXPECT_EQ(sent[sent.size() - 2], 0x02006300u);
        EXPECT_EQ(sent.back(), 0x0100000Eu);
        std::vector<u32> offs;
        for (const u32 w : sent)
            if (w == 0x01000007 || w == 0x01000005) offs.push_back(w);
        EXPECT_EQ(offs, c.offs);
        // The switch fails at 0 and 4 steps past the off time and passes at 8: the first wait and two
        // retries, each with the pool word's count.
        EXPECT_EQ(waits, std::vector<u32>(3, 100));
        ExpectCallsTo(SysSpinWait_routine, std::vector<ArgList>(3, {100}), from);
        // Every word on tag 8 with no error flag.
        std::vector<ArgList> sends;
        for (const u32 w : sent) sends.push_back({8, w, 0});
        ExpectCallsTo(SysFifoSend_routine, sends, from);
        EXPECT_EQ(Rd(kState + 32), kCallback);
    }
}

} // namespace
} // namespace power_test

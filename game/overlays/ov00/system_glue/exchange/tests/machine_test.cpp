// The settings exchange's machine on the real driver layer, driver routines,
// glue allocator entries and tick: a scripted ARM7 completes each command, the
// glue's block allocator is the session layer's real one over the
// application's allocate and release hooks, and the tick is moved through the
// kernel's overflow count.
#include <gtest/gtest.h>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/system_glue/exchange/tests/exchange_fixture.h"
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

namespace exchange_machine_test {
namespace {
using namespace extest;
using fen::u64;

class ExchangeMachineTest : public ExchangeTest {
protected:
    static constexpr u32 kGlobals = 0x02190100, kContext = 0x02194000, kOwner = 0x02196000;
    static constexpr u32 kHookRecord = 0x02190200, kReleaseHook = 0x02311000, kAllocateHook = 0x02311100,
                         kTickState = 0x02190300;
    // The parameter non-zero only above its low halfword.
    static constexpr u32 kContextSize = 1940, kParameter = 0x00010000, kBlockTag = 0x53594C47;
    // The ROM's time-out words: one unit per 65536 ticks, scanning over after 3.
    static constexpr u32 kDivisor = 65536 * 64, kLimit = 3;

    void SetUp() override {
        ExchangeTest::SetUp();
        Wr(kSysgExchangeGlobalsPool, kGlobals);
        Fill(kGlobals, 12, 0);
        Wr(kSysgExchangeContextSizePool, kContextSize);
        Wr(kSysgStepOpenPool, SysgExchangeStepTo2_routine.address);
        Wr(kSysgStepScanPool, SysgExchangeStepTo4_routine.address);
        Wr(kSysgStepCmd11Pool, SysgExchangeStepTo7_routine.address);
        Wr(kSysgStepClosedPool, SysgExchangeStepTo9_routine.address);
        Wr(kSysgStepFailedPool, SysgExchangeStepTo11_routine.address);
        Wr(kSysgScanTimeDivisorPool, kDivisor);
        Wr(kSysgScanTimeLimitPool, kLimit);
        // The glue's block allocator: pool argument, size, alignment 32; the
        // application's hook gives the whole block, the 32-byte header (tag,
        // size asked for) written by the allocator.
        Wr(kSysgAllocTargetPool, SvcqBlockAlloc_routine.address);
        Wr(kSvcqBlockTagPool, kBlockTag);
        for (u32 pool : {kSysgHookRecordPool, kSvcqAllocHooksPoolAlloc}) Wr(pool, kHookRecord);
        Wr(kHookRecord + kSvcqAllocHooksRelease, kReleaseHook);
        Wr(kHookRecord + kSvcqAllocHooksAllocate, kAllocateHook);
        Fake(kAllocateHook, [this](u32* r) {
            // (pool, size with its header, alignment): the block first, then the context.
            EXPECT_EQ(r[0], kSysgExchangePool);
            EXPECT_EQ(r[1], (nextAlloc % 2 == 0 ? kBlockSize : kContextSize) + kSvcqBlockHeaderBytes);
            EXPECT_EQ(r[2], 32u);
            const u32 at = nextAlloc < allocs.size() ? allocs[nextAlloc++] : 0;
            r[0] = at != 0 ? at - kSvcqBlockHeaderBytes : 0;
        });
        Spy(kReleaseHook);
        // The kernel's tick: timer 0 stopped at 0, the overflow count in the state.
        Wr(0x0207AED8, 0x04000100), Wr(0x0207AEE0, kTickState), Wr(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
    }

    void SetOverflows(u64 n) {
        Wr(kTickState + 8, static_cast<u32>(n)), Wr(kTickState + 12, static_cast<u32>(n >> 32));
    }
    u32 MachineState() { return Rd(kGlobals + kSegState); }
    u32 Step() { return Run(SysgSettingsExchange_routine.address, {}); }
    void SetUpExchange() {
        Wr(kGlobals + kSegState, 0xAAAAAAAA);
        fentest::MemoryWatch watch = WatchMemory();
        ASSERT_EQ(Run(SysgTaskInitFill_routine.address, {kOwner, kParameter}), 1u);
        // Both blocks (their headers the allocator's), the context cleared
        // whole with its owner and parameter, the machine set up.
        std::vector<u8> context(kContextSize, 0);
        for (u32 b = 0; b < 4; b++) {
            context[kSecOwner + b] = static_cast<u8>(kOwner >> 8 * b);
            context[kSecParameter + b] = static_cast<u8>(kParameter >> 8 * b);
        }
        const u32 blockHeader = kBlock - kSvcqBlockHeaderBytes, contextHeader = kContext - kSvcqBlockHeaderBytes;
        watch.ExpectChanges({{blockHeader, Bytes(blockHeader, 8)},
                             {contextHeader, Bytes(contextHeader, 8)},
                             {kContext, context},
                             fentest::At32(kGlobals + kSegBlock, kBlock),
                             fentest::At32(kGlobals + kSegContext, kContext),
                             fentest::At32(kGlobals + kSegState, kSesSetUp)});
        ASSERT_EQ(Rd(kGlobals + kSegBlock), kBlock);
        ASSERT_EQ(Rd(kGlobals + kSegContext), kContext);
    }
    // Steps until the machine waits for the driver (state 1, 3, 6 or 8) and returns the request it sent.
    u32 StepSends(u32 command) {
        EXPECT_EQ(Step(), 1u);
        return OneSent(command);
    }
    // A qualifying sender whose record `seed` makes, at signal byte `signal`.
    Sender Good(u16 id, u8 signal, u8 seed) { return Sender{id, signal, MakePayload(kPolynomial, seed)}; }

    std::vector<u32> allocs = {kBlock, kContext};
    size_t nextAlloc = 0;
};

TEST_F(ExchangeMachineTest, AWholeExchangeDeliversTheBestRecordToItsOwner) {
    Fill(kContext, kContextSize, 0xCC);
    SetOverflows(5);
    SetUpExchange();
    EXPECT_EQ(Rd(kContext + kSecOwner), kOwner);
    EXPECT_EQ(Rd(kContext + kSecParameter), kParameter);
    EXPECT_EQ(Rd(kContext + kSecStartTick), 0u);
    EXPECT_EQ(Rd(kContext + kSecCandidates + 100), 0u) << "the context is cleared";
    EXPECT_EQ(MachineState(), kSesSetUp);

    // The driver start, then its completion: the whole parameter is non-zero, so the driver starts in mode 1.
    const u32 start = StepSends(0);
    EXPECT_EQ(Rd(start + kDrParams + 12), 1u);
    Arm7Reply(start, 0);
    EXPECT_EQ(MachineState(), kSesReadyToScan);
    EXPECT_EQ(Rd(kInterface + kDiStaging), kBlock) << "the driver runs on the block's start";
    SetState(2);

    // Two scans 0 tick units apart, a third after the limit.
    Sender tied = Good(0x0300, 4 * 35, 3); // level 60
    Sender text = Good(0x0400, 4 * 60, 4); // level 85, text with byte 31
    text.payload =
        MakePayload(kPolynomial, 4, 1, kSpFlagUsable, Seal::kGood, {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 31});
    u32 scan = StepSends(38);
    EXPECT_EQ(MachineState(), kSesScanning);
    EXPECT_EQ(Rd(kContext + kSecStartTick + 4), 0u);
    EXPECT_EQ(Rd(kContext + kSecStartTick), 5u << 16) << "the first scan's tick";
    AnswerScan(scan, {Good(0x0100, 4 * 15, 1), Good(0x0200, 4 * 35, 2), text});
    EXPECT_EQ(MachineState(), kSesScanDone);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(MachineState(), kSesReadyToScan) << "below the limit: scan again";

    SetOverflows(7);
    scan = StepSends(38);
    EXPECT_EQ(Rd(kContext + kSecStartTick), 5u << 16) << "later scans keep the first tick";
    AnswerScan(scan, {tied});
    SetOverflows(8);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(MachineState(), kSesScanOver) << "3 units since the first scan";

    SetState(5);
    Arm7Reply(StepSends(11), 0);
    EXPECT_EQ(MachineState(), kSesResults);
    SetState(2);
    const u32 close = StepSends(2);
    EXPECT_EQ(Rd(kContext + kSecChosen), 3u) << "of the two at level 60, the later";
    EXPECT_EQ(MachineState(), kSesClosing);
    Arm7Reply(close, 0);
    EXPECT_EQ(MachineState(), kSesClosed);

    Fill(kOwner, 80, 0xEE);
    EXPECT_EQ(Step(), 2u);
    const std::vector<u8>& p = tied.payload.bytes;
    EXPECT_EQ(Bytes(kOwner + kSoFirst, 32), std::vector<u8>(p.begin(), p.begin() + 32));
    EXPECT_EQ(Bytes(kOwner + kSoSecond, 32), std::vector<u8>(p.begin() + 68, p.begin() + 100));
    EXPECT_EQ(Rd(kOwner + kSoType), 1u);
    EXPECT_EQ(Bytes(kOwner + kSoText, 10), std::vector<u8>(p.begin() + 32, p.begin() + 42));
    EXPECT_EQ(nds->ARM9Read8(kOwner + kSoText + 10), 0xEE);
    EXPECT_EQ(Step(), 2u) << "state 9 answers again";

    // Released: the block, then the context, each with its header and full size.
    Run(SysgForwardPair_routine.address, {});
    auto released = CallsTo(kReleaseHook);
    ASSERT_EQ(released.size(), 2u);
    EXPECT_EQ((std::vector<u32>{released[0].r0, released[0].r1, released[0].r2}),
              (std::vector<u32>{1, kBlock - 32, kBlockSize + 32}));
    EXPECT_EQ((std::vector<u32>{released[1].r0, released[1].r1, released[1].r2}),
              (std::vector<u32>{1, kContext - 32, kContextSize + 32}));
    EXPECT_EQ(Rd(kGlobals + kSegBlock), 0u);
    EXPECT_EQ(Rd(kGlobals + kSegContext), 0u);
    EXPECT_EQ(Step(), 3u);
    Run(SysgForwardPair_routine.address, {});
    EXPECT_EQ(CallsTo(kReleaseHook).size(), 2u) << "nothing left to release";
}

TEST_F(ExchangeMachineTest, TheChoiceSkipsUnusableRecordsAndTakesTheLaterOfEqualLevels) {
    struct Entry {
        u8 signal;
        u8 type = 1, flags = kSpFlagUsable;
        std::vector<u8> text = {};
    };
    const std::vector<u8> low = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 31};
    const std::vector<u8> high = {127, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    const std::vector<u8> edges = {32, 126, 32, 126, 32, 126, 32, 126, 32, 126};
    // All sixteen slots filled, only the last one usable: the walk reaches it.
    std::vector<Entry> lastOnly(kSysgExchangeSlots, Entry{4 * 60, 1, 0});
    lastOnly.back() = Entry{4 * 15};
    struct Case {
        std::vector<Entry> entries;
        s32 chosen;
    } cases[] = {
        {{{4 * 15}, {4 * 35}, {4 * 35}}, 2},
        {{{4 * 35}, {4 * 15}}, 0},
        {{{4 * 25}, {4 * 60, 1, kSpFlagUsable, low}}, 0},
        {{{4 * 25}, {4 * 60, 1, kSpFlagUsable, high}}, 0},
        {{{4 * 25}, {4 * 60, 4}}, 0},
        {{{4 * 25}, {4 * 60, 3, 0xFD}}, 0},
        {{{4 * 25}, {4 * 60, 3, kSpFlagUsable, edges}}, 1},
        {{{2}}, 0}, // level 0 qualifies
        {{{4 * 60, 1, 0}}, -1},
        {lastOnly, 15},
        {{}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case with " << c.entries.size() << " entries, chosen " << c.chosen);
        // The block as a finished scan leaves it; the driver is not started, so the close is refused.
        Fill(kBlock, kBlockSize, 0);
        Wr(kBlockPtr, kBlock);
        Wr(kBlock + kSebState, kSebsReadable);
        Wr(kBlock + kSebCount, static_cast<u32>(c.entries.size()));
        for (u32 i = 0; i < c.entries.size(); i++) {
            const Entry& e = c.entries[i];
            const Payload p = MakePayload(kPolynomial, static_cast<u8>(i), e.type, e.flags, Seal::kGood, e.text);
            for (u32 k = 0; k < kSysgScanPayloadBytes; k++)
                nds->ARM9Write8(kBlock + kSebPayloads + kSysgScanPayloadBytes * i + k, p.bytes[k]);
            Wr16(kBlock + kSebLevels + 2 * i, Level(e.signal));
        }
        Wr(kGlobals + kSegBlock, kBlock), Wr(kGlobals + kSegContext, kContext), Wr(kGlobals + kSegState, kSesResults);
        Fill(kContext, kContextSize, 0);
        EXPECT_EQ(Step(), 1u);
        EXPECT_EQ(static_cast<s32>(Rd(kContext + kSecChosen)), c.chosen);
        EXPECT_EQ(MachineState(), kSesFailed) << "the refused close ends the machine";
    }
}

TEST_F(ExchangeMachineTest, TheScanningEndsOnceTheScaledTimeReachesTheLimit) {
    struct Case {
        u64 start, now;
        u32 divisor, limit, state;
        u32 dividendLo, dividendHi; // the tick difference shifted up 16 (the overflow count's place), times 64
    } cases[] = {
        {5, 5, kDivisor, kLimit, kSesReadyToScan, 0, 0},
        {5, 7, kDivisor, kLimit, kSesReadyToScan, 0x800000, 0},
        {5, 8, kDivisor, kLimit, kSesScanOver, 0xC00000, 0},
        {0xFFFF, 0x10002, kDivisor, kLimit, kSesScanOver, 0xC00000, 0}, // across the overflow count's low word
        {0, 0x10000, 64, 0xFFFFFFFF, kSesScanOver, 0, 0x40},            // 2^32 scaled units: the high word decides
        {0, 0xFFFF, 64, 0xFFFFFFFF, kSesReadyToScan, 0xFFC00000, 0x3F},
        // A start tick whose high word is past a halfword: the difference alone counts.
        {0x123450005, 0x123450007, kDivisor, kLimit, kSesReadyToScan, 0x800000, 0},
        {0x123450005, 0x123450008, kDivisor, kLimit, kSesScanOver, 0xC00000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.start << " " << c.now << " " << c.divisor);
        Wr(kSysgScanTimeDivisorPool, c.divisor);
        Wr(kSysgScanTimeLimitPool, c.limit);
        const u64 tick = c.start << 16;
        Wr(kContext + kSecStartTick, static_cast<u32>(tick)),
            Wr(kContext + kSecStartTick + 4, static_cast<u32>(tick >> 32));
        Wr(kGlobals + kSegBlock, kBlock), Wr(kGlobals + kSegContext, kContext),
            Wr(kGlobals + kSegState, kSesScanDone);
        SetOverflows(c.now);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectChanges({fentest::At32(kGlobals + kSegState, c.state)});
        // Over the divisor, both 64-bit, low words first.
        ExpectCallsTo(HookDivU64_routine.address, {{c.dividendLo, c.dividendHi, c.divisor, 0}});
    }
}

TEST_F(ExchangeMachineTest, EndScanCutsOnlyACompletedScanShort) {
    SetUpExchange();
    Arm7Reply(StepSends(0), 0);
    SetState(2);
    const u32 scan = StepSends(38);
    Run(SysgExchangeEndScan_routine.address, {});
    EXPECT_EQ(MachineState(), kSesScanning) << "no effect while the scan runs";
    AnswerScan(scan, {Good(0x0100, 4 * 15, 1)});
    EXPECT_EQ(MachineState(), kSesScanDone);
    Run(SysgExchangeEndScan_routine.address, {});
    EXPECT_EQ(MachineState(), kSesScanOver);
    SetState(5);
    StepSends(11);
    EXPECT_TRUE(CallsTo(HookDivU64_routine.address).empty()) << "no time-out check";
    for (u32 state : {kSesSetUp, kSesReadyToScan, kSesScanOver, kSesClosed, kSesFailed}) {
        Wr(kGlobals + kSegState, state);
        fentest::MemoryWatch watch = WatchMemory();
        Run(SysgExchangeEndScan_routine.address, {});
        watch.ExpectUnchanged();
    }
}

TEST_F(ExchangeMachineTest, RefusedCommandsCloseTheSessionOrEndTheMachine) {
    // The driver's tag not registered: the start is refused and the machine fails.
    SetUpExchange();
    SetArm7Ready(false);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(MachineState(), kSesFailed);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Step(), 3u);
    EXPECT_EQ(Step(), 3u);

    // A scan refused in driver state 1: the session is closed first, then the machine fails.
    SetArm7Ready(true);
    nextAlloc = 0;
    SetUpExchange();
    Arm7Reply(StepSends(0), 0);
    SetState(1);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(MachineState(), kSesFailing);
    EXPECT_EQ(Rd(kContext + kSecStartTick), 0u) << "no tick for a refused scan";
    SetState(2);
    const u32 close = StepSends(2);
    EXPECT_EQ(MachineState(), kSesClosing);
    Arm7Reply(close, 0);
    EXPECT_EQ(MachineState(), kSesFailed);
    EXPECT_EQ(Step(), 3u);

    // Command 11 refused after the scans: the same way out, the session closed first.
    TearDown();
    SetUp();
    nextAlloc = 0;
    SetUpExchange();
    Arm7Reply(StepSends(0), 0);
    SetState(2);
    AnswerScan(StepSends(38), {Good(0x0100, 4 * 15, 1)});
    Run(SysgExchangeEndScan_routine.address, {});
    ASSERT_EQ(MachineState(), kSesScanOver);
    SetState(1);
    EXPECT_EQ(Step(), 1u);
    EXPECT_EQ(MachineState(), kSesFailing);
}

TEST_F(ExchangeMachineTest, NoUsableRecordEndsInFailureAfterTheClose) {
    SetUpExchange();
    Arm7Reply(StepSends(0), 0);
    SetState(2);
    Sender unusable = Good(0x0100, 4 * 15, 1);
    unusable.payload = MakePayload(kPolynomial, 1, 4);
    // The first scan at an overflow count past 2^32: a tick whose low word is 0 and whose
    // high word, past a halfword, has a zero low half is a tick taken all the same.
    SetOverflows(0x0001234500000000);
    AnswerScan(StepSends(38), {unusable});
    EXPECT_EQ(Rd(kContext + kSecStartTick), 0u);
    EXPECT_EQ(Rd(kContext + kSecStartTick + 4), 0x23450000u);
    EXPECT_EQ(Step(), 1u);
    ASSERT_EQ(MachineState(), kSesReadyToScan);
    SetOverflows(0x0001234500000001);
    AnswerScan(StepSends(38), {unusable});
    EXPECT_EQ(Rd(kContext + kSecStartTick), 0u) << "the second scan keeps the first tick";
    EXPECT_EQ(Rd(kContext + kSecStartTick + 4), 0x23450000u);
    Run(SysgExchangeEndScan_routine.address, {});
    SetState(5);
    Arm7Reply(StepSends(11), 0);
    SetState(2);
    Arm7Reply(StepSends(2), 0);
    EXPECT_EQ(MachineState(), kSesClosed);
    EXPECT_EQ(Step(), 1u) << "none chosen";
    EXPECT_EQ(MachineState(), kSesFailed);
    EXPECT_EQ(Step(), 3u);
}

TEST_F(ExchangeMachineTest, WithoutBlockOrContextEveryStepFailsAndChangesNothing) {
    allocs = {kBlock, 0};
    Wr(kGlobals + kSegState, 0xAAAAAAAA);
    const u32 blockHeader = kBlock - kSvcqBlockHeaderBytes;
    fentest::MemoryWatch init = WatchMemory();
    EXPECT_EQ(Run(SysgTaskInitFill_routine.address, {kOwner, kParameter}), 1u);
    // The block (its header the allocator's), no context, the machine set up.
    init.ExpectChanges({{blockHeader, Bytes(blockHeader, 8)},
                        fentest::At32(kGlobals + kSegBlock, kBlock),
                        fentest::At32(kGlobals + kSegContext, 0),
                        fentest::At32(kGlobals + kSegState, kSesSetUp)});
    EXPECT_EQ(Rd(kGlobals + kSegBlock), kBlock);
    EXPECT_EQ(Rd(kGlobals + kSegContext), 0u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 3u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(MachineState(), kSesSetUp);
    EXPECT_TRUE(Sent().empty());

    Wr(kGlobals + kSegBlock, 0), Wr(kGlobals + kSegContext, kContext), Wr(kGlobals + kSegState, kSesReadyToScan);
    Wr(kContext - kSvcqBlockHeaderBytes + 4, 0x12345); // the size its header gives, past 16 bits
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 3u);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(MachineState(), kSesReadyToScan);
    fentest::MemoryWatch pair = WatchMemory();
    Run(SysgForwardPair_routine.address, {});
    pair.ExpectChanges({fentest::At32(kGlobals + kSegContext, 0)});
    auto released = CallsTo(kReleaseHook);
    ASSERT_EQ(released.size(), 1u) << "only the context";
    EXPECT_EQ((std::vector<u32>{released[0].r0, released[0].r1, released[0].r2}),
              (std::vector<u32>{1, kContext - 32, 0x12345 + 32}));
}

TEST_F(ExchangeMachineTest, WaitingAndUnknownStatesChangeNothing) {
    // 1, 3, 6 and 8 wait for the driver, 11 answers failed, above 11 was never set.
    const std::pair<u32, u32> cases[] = {{kSesStarting, 1}, {kSesScanning, 1}, {kSesCmd11, 1}, {kSesClosing, 1},
                                         {kSesFailed, 3},   {12, 1},           {13, 1},        {0xAAAAAAAA, 1}};
    for (auto [state, result] : cases) {
        SCOPED_TRACE(state);
        Wr(kGlobals + kSegBlock, kBlock), Wr(kGlobals + kSegContext, kContext), Wr(kGlobals + kSegState, state);
        PlantDistinct(kContext, kContextSize, state & 0xFF);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), result);
        watch.ExpectUnchanged();
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(CallsTo(HookDivU64_routine.address).empty());
    }
}

TEST_F(ExchangeMachineTest, StepCallbacksSetTheirStatesWhateverTheReply) {
    const std::pair<u32, u32> cases[] = {{SysgExchangeStepTo2_routine.address, 2},
                                         {SysgExchangeStepTo4_routine.address, 4},
                                         {SysgExchangeStepTo7_routine.address, 7},
                                         {SysgExchangeStepTo9_routine.address, 9},
                                         {SysgExchangeStepTo11_routine.address, 11}};
    for (auto [routine, state] : cases) {
        Wr(kGlobals + kSegState, 0xAAAAAAAA);
        fentest::MemoryWatch watch = WatchMemory();
        Run(routine, {0});
        watch.ExpectChanges({fentest::At32(kGlobals + kSegState, state)});
    }
}

TEST_F(ExchangeMachineTest, PrintableMeansTenBytesFrom32To126) {
    constexpr u32 kText = 0x02197000;
    struct Case {
        std::vector<u8> text;
        u32 printable;
    } cases[] = {
        {{32, 126, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0}, 1},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 31}, 0},
        {{127, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}, 0},
        {{'a', 'b', 'c', 'd', 0, 'f', 'g', 'h', 'i', 'j'}, 0},
        {{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 0xC1}, 0},
    };
    for (const Case& c : cases) {
        nds->Load(kText, c.text);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SysgPrintable10_routine.address, {kText}), c.printable);
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace exchange_machine_test

#include "game/main/system/tests/bios_wait.h"
#include <gtest/gtest.h>

#include "game/declarations/main.h"
#include "game/main/system/tests/kernel_console.h"

namespace irq_test {
namespace {

using namespace kerneltest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

struct Recorded {
    int calls;
    u32 r0, r1;
} recorded;
void RecordingHandler() {
    recorded.calls++;
    recorded.r0 = recomp.regs[0];
    recorded.r1 = recomp.regs[1];
    fen::ReturnToLr();
}

class IrqTest : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        recorded = {};
        PlantIrqPools(*nds);
    }
    u32 Record(u32 n, u32 field) { return nds->Peek32(kRecords + 12 * n + field); }
};

TEST_F(IrqTest, TranslationsAreLinked) {
    for (auto native : {SysIrqDisable, SysIrqSetMask, SysIrqHandlerSet, SysIrqSourceDispatch})
        EXPECT_NE(native, nullptr);
}

// The CPSR routines change only the I/F bits of the control byte; their result
// is the old bit(s).
TEST_F(IrqTest, CpsrRoutinesChangeOnlyTheInterruptBits) {
    struct Case {
        u32 address, arg, cpsrBefore, cpsrAfter, result;
    } cases[] = {
        {SysIrqEnable_routine.address, 0, 0x000000DF, 0x0000005F, 0x80},
        {0x0207B7D0, 0, 0x0000001F, 0x0000001F, 0x00},
        {SysIrqDisable_routine.address, 0, 0x0000001F, 0x0000009F, 0x00},
        {0x0207B7E4, 0, 0x0000009F, 0x0000009F, 0x80},
        {SysIrqRestore_routine.address, 0x80, 0x0000001F, 0x0000009F, 0x00},
        {0x0207B7F8, 0x00, 0x000000DF, 0x0000005F, 0x80},
        {0x0207B7F8, 0x80, 0x0000009F, 0x0000009F, 0x80}, // already off: stays off
        {SysIrqFiqDisable_routine.address, 0, 0x0000001F, 0x000000DF, 0x00},
        {0x0207B810, 0, 0x0000005F, 0x000000DF, 0x40},
        {SysIrqFiqRestore_routine.address, 0x40, 0x000000DF, 0x0000005F, 0xC0},
        {SysIrqGetState_routine.address, 0, 0x000000DF, 0x000000DF, 0x80},
        {SysGetProcessorMode_routine.address, 0, 0x000000DF, 0x000000DF, 0x1F},
    };
    for (const Case& c : cases) {
        nds->arm9.CPSR = c.cpsrBefore;
        MemoryWatch watch = WatchMemory();
        const auto res = Call(c.address, {c.arg});
        watch.ExpectUnchanged();
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(res.r0, c.result) << std::hex << c.address << " cpsr " << c.cpsrBefore;
        EXPECT_EQ(nds->arm9.CPSR, c.cpsrAfter) << std::hex << c.address << " cpsr " << c.cpsrBefore;
        EXPECT_EQ(res.nextPc, fentest::kTestReturn);
    }
}

TEST_F(IrqTest, NestedDisableRestorePairsLeaveTheOuterState) {
    for (u32 outer : {0x1Fu, 0x9Fu}) {
        nds->arm9.CPSR = outer;
        const u32 first = Call(0x0207B7E4, {}).r0;
        const u32 second = Call(0x0207B7E4, {}).r0;
        EXPECT_EQ(second, 0x80u);
        Call(0x0207B7F8, {second});
        EXPECT_EQ(nds->arm9.CPSR & 0x80, 0x80u);
        Call(0x0207B7F8, {first});
        EXPECT_EQ(nds->arm9.CPSR, outer);
    }
}

// IE and IF change with IME held at 0; IME comes back as the caller had it.
TEST_F(IrqTest, MaskRoutinesChangeIeAndIfUnderImeZero) {
    constexpr u32 kIe = 0x04000210, kIf = 0x04000214;
    // `stored` is the word written to `reg`: IF takes the bits to acknowledge, not what it is left holding.
    struct Case {
        u32 address, arg, ie, ifBits, ime, result, ieAfter, ifAfter, reg, stored;
    } cases[] = {
        {SysIrqSetMask_routine.address, 0x00000003, 0x00010001, 0x0, 1, 0x00010001, 0x00000003, 0x0, kIe, 0x3},
        {SysIrqEnableMask_routine.address, 0x00000100, 0x00000001, 0x0, 1, 0x00000001, 0x00000101, 0x0, kIe, 0x101},
        {SysIrqDisableMask_routine.address, 0x00000101, 0x00040101, 0x0, 0, 0x00040101, 0x00040000, 0x0, kIe,
         0x40000},
        {SysIrqAcknowledge_routine.address, 0x00000005, 0x00000000, 0x7, 1, 0x00000007, 0x00000000, 0x2, kIf, 0x5},
        {0x02078CC8, 0x00000000, 0x00000000, 0x7, 1, 0x00000007, 0x00000000, 0x7, kIf, 0x0}, // acknowledges nothing
    };
    for (const Case& c : cases) {
        nds->IE[0] = c.ie;
        nds->IF[0] = c.ifBits;
        nds->IME[0] = c.ime;
        console->imeAtInterruptWrites.clear();
        MemoryWatch watch = WatchMemory();
        const auto res = Call(c.address, {c.arg});
        // The interrupt registers alone, read back below.
        watch.ExpectChanges(watch.AsLeftWithin({{0x04000208, 0x04000218}}));
        // IME as the halfword the library keeps it in, cleared around the register's word and put back.
        watch.ExpectStores({{kIme, 2, 0}, {c.reg, 4, c.stored}, {kIme, 2, c.ime}});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(res.r0, c.result) << std::hex << c.address;
        EXPECT_EQ(nds->IE[0], c.ieAfter) << std::hex << c.address;
        EXPECT_EQ(nds->IF[0], c.ifAfter) << std::hex << c.address;
        EXPECT_EQ(nds->IME[0], c.ime) << std::hex << c.address;
        ASSERT_EQ(console->imeAtInterruptWrites.size(), 1u);
        EXPECT_EQ(console->imeAtInterruptWrites[0], 0u);
    }
}

TEST_F(IrqTest, HandlerSetFillsSourceRecordsForDmaAndTimerBits) {
    for (u32 i = 0; i < 23; i++) nds->Poke32(kHandlerWords + 4 * i, 0xAA000000 + i); // one past the table
    for (u32 i = 0; i < 8 * 3; i++) nds->Poke32(kRecords + 4 * i, 0xBB000000 + i);
    // DMA 3 and timer 0 (records 0 and 4): the handler, then "armed" and no argument.
    MemoryWatch watch = WatchMemory();
    Call(0x02078A98, {0x00000108, 0x02345678});
    std::vector<ChangedBytes> changes;
    for (u32 record : {0u, 4u})
        for (ChangedBytes c : {At32(kRecords + 12 * record, 0x02345678), At32(kRecords + 12 * record + 4, 1),
                               At32(kRecords + 12 * record + 8, 0)})
            changes.push_back(c);
    watch.ExpectChanges(changes);

    // Other bits go to the handler words; bits above 21 are ignored.
    MemoryWatch second = WatchMemory();
    Call(0x02078A98, {0x00C00005, 0x02000111});
    second.ExpectChanges({At32(kHandlerWords, 0x02000111), At32(kHandlerWords + 4 * 2, 0x02000111)});

    // Each side of both source ranges: timer 3 (bit 6), DMA 0 (bit 8) and DMA 3 (bit 11) to their records,
    // bits 7 and 12 not; bit 21, the table's last word.
    MemoryWatch edges = WatchMemory();
    Call(0x02078A98, {0x002019C0, 0x02000222});
    std::vector<ChangedBytes> rows{At32(kHandlerWords + 4 * 7, 0x02000222), At32(kHandlerWords + 4 * 12, 0x02000222),
                                   At32(kHandlerWords + 4 * 21, 0x02000222)};
    for (u32 record : {7u, 0u, 3u})
        for (ChangedBytes c : {At32(kRecords + 12 * record, 0x02000222), At32(kRecords + 12 * record + 4, 1),
                               At32(kRecords + 12 * record + 8, 0)})
            rows.push_back(c);
    edges.ExpectChanges(rows);
}

TEST_F(IrqTest, HandlerGetFindsTheLowestBitsHandler) {
    for (u32 i = 0; i < 22; i++) nds->Poke32(kHandlerWords + 4 * i, 0xAA000000 + i);
    for (u32 i = 0; i < 8; i++) nds->Poke32(kRecords + 12 * i, 0xCC000000 + i);
    // clang-format off
    struct Case {
        u32 mask, handler;
    } cases[] = {
        {0, 0},
        {0x00400000, 0},       // bit 22 only
        {0x80000000, 0},
        {0x00000001, 0xAA000000},
        {0x00200000, 0xAA000015},
        {0x00000900, 0xCC000000}, // DMA 0 before DMA 3
        {0x00000800, 0xCC000003},
        {0x00000008, 0xCC000004}, // timer 0
        {0x00000060, 0xCC000006},
        {0x00000040, 0xCC000007}, // timer 3
        {0x00000080, 0xAA000007},
        {0x00000004, 0xAA000002},
        {0x00000084, 0xAA000002},
        {0x00001000, 0xAA00000C},
    };
    // clang-format on
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) EXPECT_EQ(Call(0x02078B20, {c.mask}).r0, c.handler) << std::hex << c.mask;
    watch.ExpectUnchanged();
}

TEST_F(IrqTest, DmaHandlerStaysEnabledOnlyWhenItsBitWasOn) {
    for (bool wasOn : {false, true}) {
        nds->IE[0] = wasOn ? 0x400 : 0x1;
        for (u32 k = 0; k < 12; k += 4) nds->Poke32(kRecords + 12 * 2 + k, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        Call(0x02078BAC, {2, 0x02222220, 0x77});
        // Source record 2 whole (its enabled word the channel's IE bit as it was); IE read back below.
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kRecords + 24, 0x02222220),
                                                      At32(kRecords + 28, wasOn ? 0x400 : 0),
                                                      At32(kRecords + 32, 0x77)} +
                            watch.AsLeftWithin({{0x04000208, 0x04000218}}));
        EXPECT_EQ(nds->IE[0], wasOn ? 0x400u : 0x401u);
    }
    nds->IE[0] = 0;
    for (u32 k = 0; k < 12; k += 4) nds->Poke32(kRecords + 12 * 7 + k, 0x5A5A5A5A);
    MemoryWatch watch = WatchMemory();
    Call(0x02078BF4, {3, 0x02333330, 0x99});
    watch.ExpectChanges(std::vector<ChangedBytes>{At32(kRecords + 84, 0x02333330), At32(kRecords + 88, 1),
                                                  At32(kRecords + 92, 0x99)} +
                        watch.AsLeftWithin({{0x04000208, 0x04000218}}));
    EXPECT_EQ(nds->IE[0], 0x40u);
}

// A DMA handler installed while its channel was off runs once; then the
// channel's interrupt is off again and the check word records it.
TEST_F(IrqTest, SourceDispatchRunsAOneShotHandler) {
    constexpr u32 kHandler = 0x02050000;
    Install({Row(kHandler, RecordingHandler)});
    nds->IE[0] = 0x1;
    nds->IME[0] = 0;                             // the line stays low: no interrupt entry in this test
    Call(0x02078BAC, {1, kHandler, 0x00121234}); // the argument is a whole word
    EXPECT_EQ(nds->IE[0], 0x201u);
    nds->Poke32(kDtcm + 0x3FF8, 0x00010001); // a check word with a bit set past its halfword
    MemoryWatch watch = WatchMemory();
    const auto res = Call(0x02078978, {1});
    // The one-shot's handler word cleared and the check word marked; IE read back below.
    watch.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(kRecords + 12, 4), At32(kDtcm + 0x3FF8, 0x00010201)} +
                        watch.AsLeftWithin({{0x04000208, 0x04000218}}));
    // The handler word and the check word are whole words (a halfword store keeps the check word's upper half).
    const auto words = [](u32 a) {
        return (a >= kDtcm + 0x3FF8 && a < kDtcm + 0x3FFC) || (a >= kRecords && a < kRecords + 12 * 8) ? 4u : 0u;
    };
    watch.ExpectFieldWidths(words);
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.r0, 0x00121234u);
    EXPECT_EQ(Record(1, 0), 0u);
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FF8), 0x00010201u);
    EXPECT_EQ(nds->IE[0], 0x1u);

    // With no handler the dispatch still marks the check word; an enabled
    // timer source keeps its IE bit.
    Call(0x02078BF4, {2, 0, 0});
    MemoryWatch timer = WatchMemory();
    Call(0x02078978, {6});
    // The handler word cleared as ever (it held none), the timer's bit marked.
    timer.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(kRecords + 12 * 6, 4), At32(kDtcm + 0x3FF8, 0x00010221)} +
                        timer.AsLeftWithin({{0x04000208, 0x04000218}}));
    timer.ExpectFieldWidths(words);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FF8), 0x00010221u);
    EXPECT_EQ(nds->IE[0], 0x21u);
}

TEST_F(IrqTest, SourceEntryStubsPassTheirSourceNumber) {
    constexpr u32 kDispatch = 0x02050100;
    Install({Row(kDispatch, RecordingHandler)});
    for (u32 n = 0; n < 8; n++) nds->Poke32(0x02078A0C + 16 * n, kDispatch);
    for (u32 n = 0; n < 8; n++) {
        // A stub only loads its dispatcher: nothing of guest memory changes.
        MemoryWatch watch = WatchMemory();
        const auto res = Call(0x02078A00 + 16 * n, {0xFFFF});
        watch.ExpectChanges({});
        ASSERT_TRUE(res.returned);
        EXPECT_EQ(recorded.r0, n);
    }
    EXPECT_EQ(recorded.calls, 8);
}

TEST_F(IrqTest, GuardWordsAndWaitQueue) {
    nds->Poke32(0x02078D18, kDtcm);
    nds->Poke32(0x02078D1C, 0xFDDB597D);
    nds->Poke32(0x02078D20, 0x7BF9DD5B);
    nds->Poke32(0x02078D24, 0x400);
    {
        MemoryWatch watch = WatchMemory();
        Call(0x02078CF4, {});
        // The IRQ stack's guard at its top word and the system stack's below the IRQ stack's 0x400 bytes.
        watch.ExpectChanges({At32(kDtcm + 0x3F7C, 0xFDDB597D), At32(kDtcm + 0x3F80 - 0x400, 0x7BF9DD5B)});
    }
    nds->Poke32(kWaitQueue, 0x02111111);
    nds->Poke32(kWaitQueue + 4, 0x02222222);
    MemoryWatch watch = WatchMemory();
    Call(0x02078A80, {});
    watch.ExpectChanges({ZerosAt(kWaitQueue, 8)});
}

// floor(n / 4) + 1 rounds of the loop, each charged to the ARM9's time.
TEST_F(IrqTest, SpinWaitChargesOneRoundPerFourCounts) {
    auto cost = [&](u32 n) {
        const u64 before = nds->arm9Timestamp;
        MemoryWatch watch = WatchMemory();
        Call(0x0207B854, {n});
        watch.ExpectUnchanged();
        return nds->arm9Timestamp - before;
    };
    const u64 zero = cost(0);
    EXPECT_EQ(cost(3), zero);
    EXPECT_EQ(cost(4) - zero, 4u);
    EXPECT_EQ(cost(400) - zero, 400u);
}

TEST_F(IrqTest, WaitVBlankWaitsByLoopThenForTheVBlankBit) {
    FEN_REQUIRE_INTERPRETER();
    Install({Row(SysIrqWait_routine.address, RecordingHandler)});
    recomp.directCallsViaRegistry = true; // SysIrqWait is native: reach the double
    nds->arm9.exceptionBase = 0xFFFF0000;
    // The BIOS SWI entry notes the loop count it is given, then returns.
    constexpr u32 kWaitCount = 0x02100F00;
    systemtest::PlantBiosWaitCounter(*nds, kWaitCount);
    nds->Poke32(kWaitCount, 0x5A5A5A5A);
    nds->arm9.CPSR = 0x1F;
    const u32 swis = recomp.swiCount;
    MemoryWatch watch = WatchMemory();
    const auto res = Call(0x0207B860, {});
    // The runtime's SWI word, and the wait one loop long.
    watch.ExpectChanges(std::vector<ChangedBytes>{fentest::At32(kWaitCount, 1)} +
                        watch.AsLeftWithin({{0x01FFFEFC, 0x01FFFF00}}));
    ASSERT_TRUE(res.returned);
    ASSERT_EQ(recomp.swiCount, swis + 1);
    EXPECT_EQ(recomp.swiRing[swis & 15].number, 3u);
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.r0, 1u);
    EXPECT_EQ(recorded.r1, 1u);
    EXPECT_EQ(nds->arm9.CPSR & 0xFF, 0x1Fu);
}

} // namespace
} // namespace irq_test

// Start-up: unpacking, autoload, protection unit, the entry's stacks and
// clearing, the main routine's order, and the BIOS-call stubs.
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

void Bytes(TestConsole& nds, u32 at, std::initializer_list<u8> bytes) {
    for (u8 b : bytes) nds.ARM9Write8(at++, b);
}

// The cache operations (coprocessor 15, register 7) of the code under test, in order: (crm, op2, value).
std::vector<std::vector<u32>> codeLines;
void ObserveCodeLines(u32, u32, u32 crn, u32 crm, u32 op2, u32 value) {
    if (crn == 7) codeLines.push_back({crm, op2, crm == 10 ? 0 : value}); // a drain's operand is ignored
}
// A line synced for new code: the write buffer drained, the instruction line invalidated, the data line
// cleaned and invalidated.
std::vector<std::vector<u32>> Synced(std::initializer_list<u32> lines) {
    std::vector<std::vector<u32>> ops;
    for (u32 line : lines) ops.insert(ops.end(), {{10, 4, 0}, {5, 1, line}, {14, 1, line}});
    return ops;
}
// Every write of the CP15 control register (c1, c0, 0), in order.
std::vector<u32> controlWrites;
void ObserveControl(u32, u32, u32 crn, u32 crm, u32 op2, u32 value) {
    if (crn == 1 && crm == 0 && op2 == 0) controlWrites.push_back(value);
}
struct ObservingCodeLines {
    ObservingCodeLines() { codeLines.clear(), fen::mcrObserver = ObserveCodeLines; }
    ~ObservingCodeLines() { fen::mcrObserver = nullptr; }
};

TEST_F(StartupTest, BackwardDecompressionOfLiteralsAndAShortCopyStopsAtTheLimit) {
    // Stream, read downwards from E - 8: flags 0x10 (items 1-3 literal, item 4
    // a copy), 'A', 'B', 'C', copy hi 0x00 lo 0x00 (3 bytes from distance 2),
    // 'D'; the limit is reached after item 5 of 8.
    // The program grows by more than 64 KiB: the growth word is read whole.
    constexpr u32 kE = 0x02100010, kLimit = kE - 15, kGrowth = 0x10010;
    for (u32 i = 0; i < 64; i++) nds->ARM9Write8(kLimit - 8 + i, 0xEE);
    Bytes(*nds, kLimit, {'D', 0x00, 0x00, 'C', 'B', 'A', 0x10});
    nds->Poke32(kE - 8, 15 | 8u << 24);
    nds->Poke32(kE - 4, kGrowth);
    ObservingCodeLines observe;
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(StartDecompressBackward_routine, {kE});
    ASSERT_TRUE(res.returned);
    // The seven bytes below the grown end alone: nothing above, below or under the limit.
    watch.ExpectChanges({{kE + kGrowth - 7, {'D', 'C', 'B', 'A', 'C', 'B', 'A'}}});
    // Every line from the limit's up to the grown end (on a line boundary), and not the line at it.
    std::vector<std::vector<u32>> lines;
    for (u32 line = kLimit & ~31u; line < kE + kGrowth; line += 32) {
        const std::vector<std::vector<u32>> one = Synced({line});
        lines.insert(lines.end(), one.begin(), one.end());
    }
    EXPECT_EQ(codeLines, lines);
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
}

TEST_F(StartupTest, BackwardDecompressionLongestCopyFromDistance0x323) {
    // One copy item, hi 0xF3 lo 0x21: 18 bytes from 0x321 + 2 above. A low byte with its top bit set
    // (hi 0xF0 lo 0xA1: 0x0A3) is an unsigned part of the distance.
    constexpr u32 kE = 0x02100010, kLimit = kE - 11, kGrowth = 0x400, kOut = kE + kGrowth;
    const struct {
        u8 hi, lo;
        u32 distance;
    } cases[] = {{0xF3, 0x21, 0x323}, {0xF0, 0xA1, 0x0A3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        for (u32 i = 0; i < 0x800; i++) nds->ARM9Write8(kE + i, static_cast<u8>(i * 13 + 5));
        Bytes(*nds, kLimit, {c.lo, c.hi, 0x80});
        nds->Poke32(kE - 8, 11 | 8u << 24);
        nds->Poke32(kE - 4, kGrowth);
        std::vector<u8> source(18);
        for (u32 i = 0; i < 18; i++) source[i] = static_cast<u8>(nds->ARM9Read8(kOut + c.distance - 17 + i));
        const u32 below = nds->ARM9Read8(kOut - 19);
        const GuestCallResult res = Run(StartDecompressBackward_routine, {kE});
        ASSERT_TRUE(res.returned);
        for (u32 i = 0; i < 18; i++) EXPECT_EQ(nds->ARM9Read8(kOut - 18 + i), source[i]) << i;
        EXPECT_EQ(nds->ARM9Read8(kOut - 19), below);
    }
}

TEST_F(StartupTest, BackwardDecompressionOfNothingReturnsAtOnce) {
    ObservingCodeLines observe;
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(StartDecompressBackward_routine, {0});
    ASSERT_TRUE(res.returned);
    watch.ExpectUnchanged();
    EXPECT_TRUE(watch.StackStores().empty()) << "it returns before it saves a register";
    EXPECT_TRUE(codeLines.empty());
    EXPECT_EQ(res.nextPc, fentest::kTestReturn);
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
}

TEST_F(StartupTest, AutoloadCopiesEachSegmentAndClearsItsTail) {
    constexpr u32 kDescriptor = 0x02100000, kTable = 0x02100100, kSource = 0x02100200;
    constexpr u32 kDestA = 0x02110000, kDestB = 0x02120000;
    Pool(0x02000AA8, kDescriptor);
    for (u32 i = 0; i < 0x60; i++) nds->ARM9Write8(kDestA + i, 0xEE), nds->ARM9Write8(kDestB + i, 0xEE);
    const u32 table[] = {kDestA, 8, 0x30, kDestB, 4, 0}; // the first segment reaches into its second line
    for (u32 i = 0; i < 6; i++) nds->Poke32(kTable + 4 * i, table[i]);
    for (u32 i = 0; i < 3; i++) nds->Poke32(kSource + 4 * i, 0xA5C30001 + i); // words past a halfword

    nds->Poke32(kDescriptor, kTable), nds->Poke32(kDescriptor + 4, kTable), nds->Poke32(kDescriptor + 8, kSource);
    ASSERT_TRUE(Run(StartAutoload_routine, {}).returned);
    EXPECT_EQ(nds->Peek32(kDestA), 0xEEEEEEEEu) << "empty table";

    nds->Poke32(kDescriptor + 4, kTable + 24);
    ObservingCodeLines observe;
    MemoryWatch watch = WatchMemory();
    ASSERT_TRUE(Run(StartAutoload_routine, {}).returned);
    // Each segment's copy, then its tail cleared; nothing past either.
    watch.ExpectChanges({At32(kDestA, 0xA5C30001), At32(kDestA + 4, 0xA5C30002), ZerosAt(kDestA + 8, 0x30),
                         At32(kDestB, 0xA5C30003)});
    // Every line of each segment synced for code, to its cleared end and not the line past it.
    EXPECT_EQ(codeLines, Synced({kDestA, kDestA + 0x20, kDestB}));
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);
}

TEST_F(StartupTest, ProtectionUnitRegionsAndTcmSettingsComeFromThePool) {
    const u32 regions[8] = {0x04000033, 0x0200002B, 0x00000000, 0x08000035, 0, 0x0100002F, 0xFFFF001D, 0x027FF017};
    constexpr u32 kDtcm = 0x02380000;
    for (u32 i = 0; i < 4; i++) Pool(0x02000B6C + 4 * i, regions[i]);
    Pool(0x02000B7C, kDtcm);
    for (u32 i = 5; i < 8; i++) Pool(0x02000B80 + 4 * (i - 5), regions[i]);
    // The test console keeps the control register's bits clear; its two writes are seen by the observer.
    const u32 control = fen::Mrc(15, 0, 1, 0, 0);
    Pool(0x02000B68, 0x00001005);
    Pool(0x02000B94, 0);
    Pool(0x02000B8C, 0x15111011);
    Pool(0x02000B90, 0x05100011);
    {
        // The protection unit and caches are coprocessor state: guest memory stays as it was.
        controlWrites.clear(), fen::mcrObserver = ObserveControl;
        fentest::MemoryWatch watch = WatchMemory();
        const bool returned = Run(StartProtectionUnitInit_routine, {}).returned;
        fen::mcrObserver = nullptr;
        ASSERT_TRUE(returned);
        watch.ExpectChanges({});
    }
    EXPECT_EQ(controlWrites, (std::vector<u32>{control & ~0x00001005u, control}));
    for (u32 i = 0; i < 8; i++)
        EXPECT_EQ(fen::Mrc(15, 0, 6, i, 0), i == 4 ? kDtcm | 0x1B : regions[i]) << "region " << i;
    EXPECT_EQ(fen::Mrc(15, 0, 9, 1, 1), 0x20u);
    EXPECT_EQ(fen::Mrc(15, 0, 9, 1, 0), kDtcm | 0x0A);
    EXPECT_EQ(fen::Mrc(15, 0, 2, 0, 1), 0x42u);
    EXPECT_EQ(fen::Mrc(15, 0, 2, 0, 0), 0x42u);
    EXPECT_EQ(fen::Mrc(15, 0, 3, 0, 0), 0x02u);
    EXPECT_EQ(fen::Mrc(15, 0, 5, 0, 3), 0x15111011u);
    EXPECT_EQ(fen::Mrc(15, 0, 5, 0, 2), 0x05100011u);
    EXPECT_EQ(fen::Mrc(15, 0, 1, 0, 0), control);
}

TEST_F(StartupTest, EntryBuildsTheModeStacksClearsMemoryAndJumpsToTheMainRoutine) {
    constexpr u32 kDtcm = 0x02380000, kIrqStack = 0x400, kZeroArea = 0x02100000, kFillArea = 0x02101000,
                  kParams = 0x02102000, kBss = 0x02103000, kFlag = 0x02104000, kHandler = 0x01FF8000,
                  kMainReturn = 0x02000C00, kDescriptor = 0x02104100, kTable = 0x02104200;
    const u32 pools[] = {kDtcm,      kIrqStack, kZeroArea, kFillArea,
                         kParams,    kFlag,     kHandler,  MainInitSequence_routine.address,
                         kMainReturn};
    for (u32 i = 0; i < 9; i++) Pool(0x02000930 + 4 * i, pools[i]);
    nds->Poke32(kParams + 12, kBss);
    nds->Poke32(kParams + 16, kBss + 0x40);
    nds->Poke32(kParams + 20, 0); // not compressed
    Pool(0x02000AA8, kDescriptor);
    nds->Poke32(kDescriptor, kTable), nds->Poke32(kDescriptor + 4, kTable);
    Pool(0x020908D0, 0); // no static initialisers
    for (u32 i = 0; i < 0x4000; i += 4) nds->Poke32(kDtcm + i, 0xEEEEEEEE);
    for (u32 i = 0; i < 0x404; i += 4) nds->Poke32(kZeroArea + i, 0xEEEEEEEE), nds->Poke32(kFillArea + i, 0xEEEEEEEE);
    for (u32 i = 0; i < 0x44; i += 4) nds->Poke32(kBss + i, 0xEEEEEEEE);
    nds->Poke32(kFlag, 0xEEEEEEEE);
    nds->Poke32(0x04000208, 1);
    nds->Poke16(0x04000006, 150);
    // A sticky overflow (Q) set before the stacks are built: only a write of the whole PSR clears it.
    Double(StartProtectionUnitInit_routine, [](u32*) { RecompWritePsr(0, 8, RecompReadPsr(0) | 1u << 27); });
    u32 mainSp = 0, mainLr = 0, mainCpsr = 0;
    Double(MainInitSequence_routine, [&](u32* r) {
        mainSp = r[fen::SP], mainLr = r[fen::LR];
        mainCpsr = RecompReadPsr(0);
    });
    bool puBeforeLineZero = false;
    GuestCallResult res{};
    {
        ObservingCodeLines observe;
        ExpectsConvention(Convention::Unchecked(),
                          "the entry enters the main routine and ends there, never at its LR");
        res = Run(StartEntry_routine, {}, {}, [&](int slice) {
            if (nds->ARM9Read16(0x04000006) != 0) puBeforeLineZero |= !Calls().empty();
            if (slice == 5) nds->Poke16(0x04000006, 0);
        });
    }
    ASSERT_TRUE(res.returned);
    // The cleared area's lines synced, up to its end (on a line boundary) and not the line at it.
    EXPECT_EQ(codeLines, Synced({kBss, kBss + 0x20}));
    EXPECT_FALSE(puBeforeLineZero);
    EXPECT_EQ(nds->Peek32(0x04000208), 0u);
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{StartProtectionUnitInit_routine.address, MainInitSequence_routine.address}));
    EXPECT_EQ(nds->arm9.R_SVC[0], kDtcm + 0x3FC0);
    EXPECT_EQ(nds->arm9.R_IRQ[0], kDtcm + 0x3F7C);
    EXPECT_EQ(mainCpsr & 0x0FFFFFFF, 0x1Fu);               // system mode, IRQ and FIQ enabled at the CPU, Q clear
    EXPECT_EQ(mainSp, kDtcm + 0x3F80 - kIrqStack - 4 - 4); // and 8-byte aligned for the main routine
    EXPECT_EQ(mainLr, kMainReturn);
    EXPECT_EQ(res.nextPc, kMainReturn);
    // All of DTCM is cleared; only the calls made since used the system stack.
    for (u32 i = 0; i < 0x3FFC; i += 4)
        if (i < mainSp - kDtcm - 0x40 || i >= mainSp - kDtcm + 8) {
            ASSERT_EQ(nds->Peek32(kDtcm + i), 0u) << "DTCM +" << i;
        }
    EXPECT_EQ(nds->Peek32(kDtcm + 0x3FFC), kHandler);
    for (u32 i = 0; i < 0x400; i += 4) {
        ASSERT_EQ(nds->Peek32(kZeroArea + i), 0u) << i;
        ASSERT_EQ(nds->Peek32(kFillArea + i), 0x200u) << i;
    }
    EXPECT_EQ(nds->Peek32(kZeroArea + 0x400), 0xEEEEEEEEu);
    for (u32 i = 0; i < 0x40; i += 4) EXPECT_EQ(nds->Peek32(kBss + i), 0u) << i;
    EXPECT_EQ(nds->Peek32(kBss + 0x40), 0xEEEEEEEEu);
    EXPECT_EQ(nds->Peek32(kFlag), 0u);
}

class MainInitTest : public StartupTest {
protected:
    static constexpr u32 kIme = 0x04000208;
    u32 lo = 0x02200000, hi = 0x02300000;
    void SetUp() override {
        StartupTest::SetUp();
        Pool(0x02000DD0, 0x0200AAA0);
        Pool(0x02000DD4, 0x0200BBB0);
        Pool(0x02000DD8, kIme);
        Pool(0x02000DDC, 0x0200CCC0);
        for (const fen::Routine& c : Sequence()) Double(c);
        Double(SysArenaLoGet_routine, [this](u32* r) { r[0] = lo; });
        Double(SysArenaHiGet_routine, [this](u32* r) { r[0] = hi; });
        Double(SysHeapArenaInit_routine, [](u32* r) { r[0] = 0x02200100; });
        // The arena's low bound moves as the set stores it, so the heap must be made from a bound read after.
        Double(SysArenaLoSet_routine, [this](u32* r) {
            if (r[0] == 0) lo = r[1];
        });
        Double(SysHeapCreate_routine, [](u32* r) { r[0] = 0x02200040; });
        Double(SysFixedBytes6Copy_routine, [](u32* r) {
            for (u32 i = 0; i < 6; i++) RecompWrite8(r[0] + i, 0x82 + i); // top bits set: the bytes multiply unsigned
        });
        Double(SysIrqEnable_routine, [this](u32*) { imeAtEnable = nds->ARM9Read16(kIme); });
        Double(SysHalt_routine);
    }
    static std::vector<fen::Routine> Sequence() {
        return {SysInit_routine,
                CardThreadPrioritySet_routine,
                CardPullOutCallbackSet_routine,
                SysTickInit_routine,
                FsInit_routine,
                SysDCacheEnable_routine,
                SysICacheEnable_routine,
                DebugFormat256_routine,
                SysArenaLoSet_routine,
                SysHeapSetCurrent_routine,
                DisplayStartup_routine,
                RandModuleInit_routine,
                TaskSystemInit_routine,
                MutexModuleInit_routine,
                SyncObjModuleInit_routine,
                SemaphoreModuleInit_routine,
                PrioMutexModuleInit_routine,
                SharedPrioMutexInit_routine,
                InitRoutineVeneer_routine,
                DebugInit_routine,
                ResourceMaskInit_routine,
                FileLayerInit_routine,
                CardBackupSetup_routine,
                MainLoopPreInit_routine,
                MainLoop_routine,
                SysRescheduleDisable_routine};
    }
    const Call* First(const fen::Routine& routine) {
        for (const Call& c : Calls())
            if (c.address == routine.address) return &c;
        return nullptr;
    }
    u32 imeAtEnable = 0xFFFF;
};

TEST_F(MainInitTest, SequenceRunsInOrderWithItsArgumentsAndHaltsShouldTheMainLoopReturn) {
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(MainInitSequence_routine, {}, {}, {}, 3000);
    EXPECT_FALSE(res.returned);
    watch.ExpectChanges({At16(0x04000208, 1)}); // the master enable on; every other step is a callee's (doubles)
    watch.ExpectStores({{0x04000208, 2, 1}});   // as a halfword: a byte store of 1 leaves the same bytes
    std::vector<u32> order;
    for (const Call& c : Calls())
        if (c.address != SysArenaLoGet_routine.address && c.address != SysArenaHiGet_routine.address)
            order.push_back(c.address);
    const u32 heapInit = SysHeapArenaInit_routine.address, heapCreate = SysHeapCreate_routine.address,
              seedCopy = SysFixedBytes6Copy_routine.address, irqEnable = SysIrqEnable_routine.address;
    std::vector<u32> expected;
    for (const fen::Routine& c : Sequence()) {
        if (c.address == SysArenaLoSet_routine.address) expected.push_back(heapInit);
        if (c.address == SysHeapSetCurrent_routine.address) expected.push_back(heapCreate);
        if (c.address == DisplayStartup_routine.address) expected.push_back(irqEnable);
        if (c.address == RandModuleInit_routine.address) expected.push_back(seedCopy);
        expected.push_back(c.address);
    }
    ASSERT_GT(order.size(), expected.size() + 2) << "halts repeatedly";
    for (size_t i = expected.size(); i < order.size(); i++) ASSERT_EQ(order[i], SysHalt_routine.address);
    order.resize(expected.size());
    EXPECT_EQ(order, expected);
    // Every bound read is arena 0's (main RAM): for the report, the room test and the two heap steps.
    ExpectCallsTo(SysArenaLoGet_routine, {{0}, {0}, {0}, {0}});
    ExpectCallsTo(SysArenaHiGet_routine, {{0}, {0}, {0}, {0}});

    EXPECT_EQ(First(CardThreadPrioritySet_routine)->r0, 18u);
    EXPECT_EQ(First(CardPullOutCallbackSet_routine)->r0, 0x0200AAA0u);
    EXPECT_EQ(First(FsInit_routine)->r0, 0xFFFFFFFFu);
    const Call* format = First(DebugFormat256_routine);
    EXPECT_EQ(format->r0, 0x0200BBB0u);
    EXPECT_EQ(format->r1, 0x02200000u); // the bounds before the heap took its share
    EXPECT_EQ(format->r2, hi);
    const Call* arena = First(SysHeapArenaInit_routine);
    EXPECT_EQ(arena->r0, 0u);
    EXPECT_EQ(arena->r1, 0x02200000u);
    EXPECT_EQ(arena->r2, hi);
    EXPECT_EQ(arena->r3, 1u);
    EXPECT_EQ(First(SysArenaLoSet_routine)->r0, 0u);
    EXPECT_EQ(First(SysArenaLoSet_routine)->r1, 0x02200100u);
    EXPECT_EQ(First(SysHeapCreate_routine)->r0, 0u);
    EXPECT_EQ(First(SysHeapCreate_routine)->r1, 0x02200100u) << "the bound SysArenaLoSet left";
    EXPECT_EQ(First(SysHeapCreate_routine)->r2, hi);
    EXPECT_EQ(First(SysHeapSetCurrent_routine)->r0, 0u);
    EXPECT_EQ(First(SysHeapSetCurrent_routine)->r1, 0x02200040u);
    EXPECT_EQ(imeAtEnable, 1u);
    EXPECT_EQ(First(RandModuleInit_routine)->r0, 0x82u * 0x83 + 0x84 * 0x85 + 0x86 * 0x87);
    EXPECT_EQ(First(FileLayerInit_routine)->r0, 0x0200CCC0u);
    // The whole sequence, each call with its callee's arguments; the seed is copied into the frame.
    const u32 seed = First(SysFixedBytes6Copy_routine)->sp;
    std::vector<CallRow> rows{{SysInit_routine.address, {}},
                              {CardThreadPrioritySet_routine.address, {18}},
                              {CardPullOutCallbackSet_routine.address, {0x0200AAA0}},
                              {SysTickInit_routine.address, {}},
                              {FsInit_routine.address, {0xFFFFFFFF}},
                              {SysDCacheEnable_routine.address, {}},
                              {SysICacheEnable_routine.address, {}},
                              {SysArenaLoGet_routine.address, {0}},
                              {SysArenaHiGet_routine.address, {0}},
                              {DebugFormat256_routine.address, {0x0200BBB0, 0x02200000, hi}},
                              {SysArenaLoGet_routine.address, {0}},
                              {SysArenaHiGet_routine.address, {0}},
                              {SysArenaLoGet_routine.address, {0}},
                              {SysArenaHiGet_routine.address, {0}},
                              {SysHeapArenaInit_routine.address, {0, 0x02200000, hi, 1}},
                              {SysArenaLoSet_routine.address, {0, 0x02200100}},
                              {SysArenaLoGet_routine.address, {0}},
                              {SysArenaHiGet_routine.address, {0}},
                              {SysHeapCreate_routine.address, {0, 0x02200100, hi}},
                              {SysHeapSetCurrent_routine.address, {0, 0x02200040}},
                              {SysIrqEnable_routine.address, {}},
                              {DisplayStartup_routine.address, {}},
                              {SysFixedBytes6Copy_routine.address, {seed}},
                              {RandModuleInit_routine.address, {0x82u * 0x83 + 0x84 * 0x85 + 0x86 * 0x87}}};
    for (const fen::Routine* rt :
         {&TaskSystemInit_routine, &MutexModuleInit_routine, &SyncObjModuleInit_routine, &SemaphoreModuleInit_routine,
          &PrioMutexModuleInit_routine, &SharedPrioMutexInit_routine, &InitRoutineVeneer_routine, &DebugInit_routine,
          &ResourceMaskInit_routine})
        rows.push_back({rt->address, {}});
    rows.push_back({FileLayerInit_routine.address, {0x0200CCC0}});
    for (const fen::Routine* rt :
         {&CardBackupSetup_routine, &MainLoopPreInit_routine, &MainLoop_routine, &SysRescheduleDisable_routine})
        rows.push_back({rt->address, {}});
    // The main loop never returns: the rest are halts, at least one.
    ASSERT_GT(Calls().size(), rows.size());
    while (rows.size() < Calls().size()) rows.push_back({SysHalt_routine.address, {}});
    ExpectCallList(rows);
}

TEST_F(MainInitTest, ArenaWithoutRoomGetsNoHeap) {
    // The bounds compare unsigned: a low bound past 0x80000000 is above any high one.
    for (u32 bound : {0x02300000u, 0x02300004u, 0x90000000u}) {
        Calls().clear();
        lo = bound;
        nds->arm9.R[fen::SP] = kStackTop;
        MemoryWatch watch = WatchMemory();
        Run(MainInitSequence_routine, {}, {}, {}, 2000);
        watch.ExpectChanges({At16(0x04000208, 1)});
        watch.ExpectStores({{0x04000208, 2, 1}});
        EXPECT_EQ(CountCalls(SysHeapArenaInit_routine.address), 0);
        EXPECT_EQ(CountCalls(SysHeapCreate_routine.address), 0);
        // Arena 0's bounds read for the report and the room test, no more.
        ExpectCallsTo(SysArenaLoGet_routine, {{0}, {0}});
        ExpectCallsTo(SysArenaHiGet_routine, {{0}, {0}});
        ExpectCallsTo(DebugFormat256_routine, {{0x0200BBB0, bound, hi}});
        EXPECT_EQ(imeAtEnable, 1u);
        EXPECT_EQ(CountCalls(MainLoop_routine.address), 1);
    }
}

TEST_F(StartupTest, FixedBytesCopyHandsTheSourceAndSixBytesToTheCopyRoutine) {
    Pool(0x0207BA00, 0x02050000);
    Pool(0x0207BA04, 0x020A0000);
    Double(0x02050000);
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(SysFixedBytes6Copy_routine, {0x02100000, 0x5A, 0x5B});
    watch.ExpectUnchanged();
    ASSERT_TRUE(res.returned);
    ExpectCallsTo(0x02050000, {{0x020A0000, 0x02100000, 6}}); // (source, destination, size), r2 its own
    ASSERT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0].r0, 0x020A0000u);
    EXPECT_EQ(Calls()[0].r1, 0x02100000u);
    EXPECT_EQ(Calls()[0].r2, 6u);
    EXPECT_EQ(Calls()[0].lr, fentest::kTestReturn);
}

// The start-up stub nothing calls: back at once, nothing stored, nothing called.
TEST_F(StartupTest, TheUnusedStubDoesNothing) {
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(StartUnusedStub_routine, {});
    ASSERT_TRUE(res.returned);
    watch.ExpectUnchanged();
    EXPECT_TRUE(Calls().empty());
}

} // namespace
} // namespace startup_test

// Display-level registers on the console's real 2D engines: start-up,
// display on and off, modes, DISPSTAT, brightness, blending, the IRQ wait.
#include "game/main/display/tests/display_test.h"

namespace display_control_test {
namespace {

using namespace displaytest;

constexpr u32 kDispCntA = 0x04000000, kDispCntB = 0x04001000, kDispStat = 0x04000004;
constexpr u32 kPowCnt = 0x04000304, kMasterBright = 0x0400006C, kBldCnt = 0x04000050;
constexpr u32 kFlag = 0x02100000, kSavedMode = 0x02100004, kLockBlock = 0x02100010, kDmaBlock = 0x02100020;
constexpr u32 kDtcm = 0x02300000, kIrqQueue = 0x02100040;

class DisplayControlTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        for (u32 pool : {0x02076250u, 0x0207629Cu, 0x020762FCu}) Pool(pool, kFlag);
        for (u32 pool : {0x02076254u, 0x02076298u, 0x02076300u}) Pool(pool, kSavedMode);
        Pool(0x02076304, 0xFFFCFFF0); // DISPCNT bits the mode set keeps
    }
    // Runs a routine under a watch: RAM as `rows` say; every store it made to the registers, in order.
    std::vector<BusStore> RegisterStores(const fen::Routine& routine, std::initializer_list<u32> args,
                                         std::initializer_list<u32> stackArgs = {},
                                         const std::vector<ChangedBytes>& rows = {}) {
        MemoryWatch watch = WatchMemory();
        Call(routine, args, stackArgs);
        watch.ExpectChangesWithin(kFlatMemory, rows);
        return HardwareStores(watch);
    }
    std::vector<Store> StoresTo(u32 address) {
        std::vector<Store> out;
        for (const Store& s : stores)
            if (s.address == address) out.push_back(s);
        return out;
    }
};

TEST_F(DisplayControlTest, DisplayOffKeepsTheModeForDisplayOn) {
    struct Case {
        u32 dispcnt;
        u32 restored;
    };
    // Mode 0 comes back as mode 1, the normal BG display.
    for (const Case& c : {Case{0x00021F13, 0x00021F13}, Case{0x00011F00, 0x00011F00}, Case{0x00001F00, 0x00011F00},
                          Case{0x00031234, 0x00031234}}) {
        SCOPED_TRACE(testing::Message() << std::hex << c.dispcnt);
        SetIo32(kDispCntA, c.dispcnt);
        PlantDistinct(kFlag, 8, c.dispcnt);
        {
            // The flag and the saved mode as halfwords, then DISPCNT whole.
            MemoryWatch watch = WatchMemory();
            Call(SysDispOff_routine, {});
            watch.ExpectStores(
                {{kFlag, 2, 0}, {kSavedMode, 2, (c.dispcnt >> 16) & 3}, {kDispCntA, 4, c.dispcnt & ~0x30000u}});
        }
        MemoryWatch watch = WatchMemory();
        Call(SysDispOn_routine, {});
        watch.ExpectStores({{kFlag, 2, 1}, {kDispCntA, 4, c.restored}});
        EXPECT_EQ(Io32(kDispCntA), c.restored);
    }
}

// The two empty entries: no store, registers kept.
TEST_F(DisplayControlTest, TheEmptyEntriesReturnAtOnce) {
    for (const fen::Routine* routine : {&SysDispNop_routine, &SysGxNop_routine}) {
        SCOPED_TRACE(routine->address);
        MemoryWatch watch = WatchMemory();
        Call(*routine, {0x02000000, 1, 2, 3});
        watch.ExpectStores({});
        watch.ExpectUnchanged();
    }
}

TEST_F(DisplayControlTest, GraphicsModeReachesTheDisplayOnlyWhileItIsOn) {
    struct Case {
        u16 flag;
        u32 mode, bgMode, bg0Is3d;
        u32 dispcnt;
        u16 flagAfter;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 0x00010009, 1},
        {1, 2, 5, 0, 0x00020005, 1},
        {0, 2, 0, 0, 0x00000000, 0}, // stored for SysDispOn, DISPCNT mode stays 0
        {1, 0, 3, 1, 0x0000000B, 0}, // mode 0 switches the display off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.bgMode);
        nds->Poke16(kFlag, c.flag);
        nds->Poke16(kSavedMode, 0x5A5A);
        SetIo32(kDispCntA, 0x31F0F); // mode bits and BG mode are replaced, the layers kept
        MemoryWatch watch = WatchMemory();
        Call(SysDispSetGraphicsMode_routine, {c.mode, c.bgMode, c.bg0Is3d});
        std::vector<BusStore> want = {{kSavedMode, 2, c.mode}, {kDispCntA, 4, 0x1F00u | c.dispcnt}};
        if (c.mode == 0) want.push_back({kFlag, 2, 0});
        watch.ExpectStores(want);
        EXPECT_EQ(Io32(kDispCntA), 0x1F00u | c.dispcnt);
        EXPECT_EQ(Peek16(kFlag), c.flagAfter);
    }
    // The stored mode 2 is what the next SysDispOn turns on.
    nds->Poke16(kFlag, 0);
    SetIo32(kDispCntA, 0);
    Call(SysDispSetGraphicsMode_routine, {2, 0, 0});
    Call(SysDispOn_routine, {});
    EXPECT_EQ(Io32(kDispCntA) & 0x30000, 0x20000u);

    SetIo32(kDispCntB, 0x00011F05);
    MemoryWatch watch = WatchMemory();
    Call(SysDispSubSetBgMode_routine, {3});
    watch.ExpectStores({{kDispCntB, 4, 0x00011F03}}); // the rest of the register kept
}

TEST_F(DisplayControlTest, DisplayStatusFieldsReachTheEngine) {
    // The match setter reaches the register through its pool word.
    constexpr u32 kStand = 0x02100000;
    Plant32(0x020761E4, kStand);
    nds->ARM9Write16(kStand, 0xFFFF);
    EXPECT_TRUE(RegisterStores(SysDispSetVCountMatch_routine, {0x123}, {}, {At16(kStand, 0x23BF)}).empty());
    EXPECT_EQ(nds->ARM9Read16(kStand), 0x23BFu);
    Plant32(0x020761E4, kDispStat);
    SetIo16(kDispStat, 0x0038); // all three requests on
    EXPECT_EQ(RegisterStores(SysDispSetVCountMatch_routine, {0x1FF}).size(), 1u);
    EXPECT_EQ(nds->gpu.VCountMatch[0], 0x1FFu);
    EXPECT_EQ(Io16(kDispStat) & 0xFFB8, 0xFFB8);
    EXPECT_EQ(RegisterStores(SysDispSetVCountMatch_routine, {0x100}).size(), 1u);
    EXPECT_EQ(nds->gpu.VCountMatch[0], 0x100u);
    EXPECT_EQ(Io16(kDispStat) & 0xFFB8, 0x00B8);

    // The old V-blank request bit comes back; the other requests stay.
    SetIo16(kDispStat, 0x0038);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SysDispVBlankIrqEnable_routine, {0}).r0, 8u);
    EXPECT_EQ(Io16(kDispStat) & 0x38, 0x30);
    EXPECT_EQ(Call(SysDispVBlankIrqEnable_routine, {0}).r0, 0u);
    EXPECT_EQ(Call(SysDispVBlankIrqEnable_routine, {7}).r0, 0u);
    EXPECT_EQ(Io16(kDispStat) & 0x38, 0x38);
    watch.ExpectChangesWithin(kFlatMemory, {});
    const std::vector<BusStore> dispstat = HardwareStores(watch);
    ASSERT_EQ(dispstat.size(), 3u);
    for (const BusStore& s : dispstat) EXPECT_EQ((BusStore{kDispStat, 2, 0}), (BusStore{s.address, s.width, 0}));
}

TEST_F(DisplayControlTest, MasterBrightnessAndBlendWordsAreWrittenAsTheHardwareWantsThem) {
    LogStores();
    struct Bright {
        s32 level;
        u32 value;
    };
    for (const Bright& b :
         {Bright{0, 0}, Bright{5, 0x4005}, Bright{16, 0x4010}, Bright{-16, 0x8010}, Bright{-1, 0x8001}}) {
        EXPECT_EQ(RegisterStores(SysDispSetMasterBrightness_routine, {kMasterBright, static_cast<u32>(b.level)}),
                  (std::vector<BusStore>{{kMasterBright, 2, b.value}}))
            << b.level;
    }

    // (register, first planes, second planes, first weight; second weight on the stack)
    EXPECT_EQ(RegisterStores(SysBlendSetAlpha_routine, {kBldCnt, 0x03, 0x3C, 10}, {6}),
              (std::vector<BusStore>{{kBldCnt, 4, 0x060A3C43}}));

    struct Case {
        const fen::Routine* routine;
        u16 before;
        u32 planesOrLevel;
        s32 level;
        u32 bldcnt;
        u32 bldy;
    };
    // clang-format off
    const Case cases[] = {
        {&SysBlendSetBrightness_routine, 0, 0x11, 4, 0x91, 4},
        {&SysBlendSetBrightness_routine, 0, 0x11, -4, 0xD1, 4},
        // Second targets in the high byte: the read-modify-writes keep them.
        {&SysBlendChangeBrightness_routine, 0x3F81, 0, -5, 0x3FC1, 5}, // towards white becomes towards black
        {&SysBlendChangeBrightness_routine, 0x0041, 0, -5, 0, 5},      // alpha blending: only BLDY
        {&SysBlendChangeBrightness_routine, 0x15C2, 0, 7, 0x1582, 7},  // towards black becomes towards white
        {&SysBlendChangeBrightness_routine, 0x0082, 0, 7, 0, 7},
        {&SysBlendChangeBrightness_routine, 0x00C2, 0, -3, 0, 3},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address << " " << c.before << " " << c.level);
        SetIo16(kBldCnt, c.before);
        const std::vector<BusStore> seen =
            c.routine == &SysBlendSetBrightness_routine
                ? RegisterStores(*c.routine, {kBldCnt, c.planesOrLevel, static_cast<u32>(c.level)})
                : RegisterStores(*c.routine, {kBldCnt, static_cast<u32>(c.level)});
        std::vector<BusStore> want;
        if (c.bldcnt) want.push_back({kBldCnt, 2, c.bldcnt});
        want.push_back({kBldCnt + 4, 2, c.bldy});
        EXPECT_EQ(seen, want);
    }
}

class GxInitTest : public DisplayControlTest {
protected:
    void SetUp() override {
        DisplayControlTest::SetUp();
        Pool(0x0207619C, kPowCnt);
        Pool(0x020761A0, 0xFFFFFDF1); // the game's mask: engine bits cleared before they are set
        Pool(0x020761A4, kLockBlock);
        PlantZero(kLockBlock, 4); // no lock id held yet
        Pool(0x020761A8, kMasterBright);
        Pool(0x020761AC, kDmaBlock);
        Pool(0x020761B0, 0x0400106C);
        Pool(0x020761B4, 0x04001008);
        Pool(0x020761B8, 0x04000020);
        Pool(0x020761BC, 0x04001026);
        Pool(0x020763A4, 0x02100100); // VRAM bookkeeping of SysVramStateReset
        Pool(0x020763A8, 0x02100140);
        Record<SysHaltForever_routine.address>();
        Double(SysLockIdAlloc_routine.address, [] {
            recomp.regs[0] = lockIdAnswer;
            lockIdCalls++;
            fen::ReturnToLr();
        });
        lockIdCalls = 0;
    }
    // SysVramStateReset's bookkeeping, as its own tests check it.
    static std::vector<ChangedBytes> VramBooks(MemoryWatch& watch) {
        return watch.AsLeftWithin({{0x02100100, 0x02100180}});
    }
    static inline u32 lockIdAnswer = 0x42;
    static inline int lockIdCalls = 0;
};

TEST_F(GxInitTest, PowersUpClearsTheRegistersAndSetsIdentityAffines) {
    Plant32(kDmaBlock + 4, 0xFFFFFFFF);
    Put16(kLockBlock, 0x5A5A); // the halfword before the lock id set: the id is tested alone
    nds->Poke16(0x02100100, 0x1FF);
    SetIo16(kPowCnt, 0x0000);
    for (u32 a = 0x04000008; a < 0x04000060; a += 4) SetIo32(a, 0x01010101);
    SetIo32(kDispCntA, 0x00011F00);
    SetIo16(0x04001008, 0x1234);
    LogStores();
    {
        MemoryWatch watch = WatchMemory();
        Call(SysGxInit_routine, {});
        watch.ExpectChangesWithin(kFlatMemory,
                                  std::vector<ChangedBytes>{At16(kLockBlock + 2, 0x42)} + VramBooks(watch));
        watch.ExpectFieldWidths([](u32 a) { return a == kLockBlock + 2 ? 2u : 0u; }); // the id's halfword whole
    }

    EXPECT_EQ(Io16(kPowCnt), 0x820F);
    // POWCNT and the brightness register are halfwords: a word store would clear their neighbours.
    EXPECT_EQ(StoresTo(kPowCnt),
              (std::vector<Store>{{kPowCnt, 0x8000, 2}, {kPowCnt, 0x820E, 2}, {kPowCnt, 0x820F, 2}}));
    EXPECT_EQ(StoresTo(kMasterBright), (std::vector<Store>{{kMasterBright, 0, 2}}));
    EXPECT_EQ(Peek16(0x02100100), 0);        // bookkeeping reset
    EXPECT_EQ(Peek16(kLockBlock + 2), 0x42); // lock id taken once
    EXPECT_EQ(lockIdCalls, 1);
    EXPECT_EQ(Io32(kDispCntA), 0u);
    EXPECT_EQ(Io16(0x04001008), 0); // the sub engine's block from BG0CNT on
    for (u32 a = 0x04000008; a < 0x04000010; a += 2) EXPECT_EQ(Io16(a), 0) << std::hex << a;
    const u32 identity[] = {0x04000020, 0x04000026, 0x04000030, 0x04000036,
                            0x04001020, 0x04001026, 0x04001030, 0x04001036};
    for (u32 a : identity) {
        std::vector<Store> last;
        for (const Store& s : stores)
            if (s.address == a) last = {s};
        EXPECT_EQ(last, (std::vector<Store>{{a, 0x100, 2}})) << std::hex << a;
    }
    EXPECT_EQ(nds->gpu.engineA.BGPA[0], 0x100);

    // With an id already held no new one is taken.
    {
        MemoryWatch watch = WatchMemory();
        Call(SysGxInit_routine, {});
        watch.ExpectChangesWithin(kFlatMemory, VramBooks(watch));
    }
    EXPECT_EQ(lockIdCalls, 1);
}

TEST_F(GxInitTest, ClearsThroughTheGraphicsDmaChannelWhenThereIsOne) {
    Plant32(kDmaBlock + 4, 2);
    Record<SysDmaFill32_routine.address>();
    nds->Poke16(0x02100100, 0x1FF);
    MemoryWatch watch = WatchMemory();
    Call(SysGxInit_routine, {});
    watch.ExpectChangesWithin(kFlatMemory, std::vector<ChangedBytes>{At16(kLockBlock + 2, 0x42)} + VramBooks(watch));
    // (channel, destination, value, size in bytes): the main engine from
    // BG0CNT up to the blend registers, the sub engine's block.
    ExpectCallList({{SysDmaFill32_routine.address, {2, 0x04000008, 0, 96}},
                    {SysDmaFill32_routine.address, {2, 0x04001008, 0, 112}}});
}

TEST_F(GxInitTest, HaltsWhenNoLockIdIsFree) {
    Plant32(kDmaBlock + 4, 0xFFFFFFFF);
    lockIdAnswer = static_cast<u32>(-3);
    MemoryWatch watch = WatchMemory();
    Call(SysGxInit_routine, {});
    watch.ExpectChangesWithin(kFlatMemory, VramBooks(watch));
    lockIdAnswer = 0x42;
    ExpectCallList({{SysHaltForever_routine.address, {}}});
    EXPECT_EQ(Peek16(kLockBlock + 2), 0) << "the failed id is not kept";
}

class IrqWaitTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        Pool(0x0207896C, kDtcm);
        Pool(0x02078970, kIrqQueue);
        Double(SysIrqDisable_routine.address, [] {
            events->push_back("disable");
            recomp.regs[0] = 0x80;
            fen::ReturnToLr();
        });
        Double(SysIrqRestore_routine.address, [] {
            events->push_back(recomp.regs[0] == 0x80 ? "restore" : "restore?");
            fen::ReturnToLr();
        });
        // The interrupt handler marks V-blank while the thread sleeps.
        Double(SysThreadSleepOn_routine.address, [] {
            events->push_back(recomp.regs[0] == kIrqQueue ? "sleep" : "sleep?");
            RecompWrite32(kDtcm + 0x3FF8, RecompRead32(kDtcm + 0x3FF8) | 1);
            fen::ReturnToLr();
        });
        events = &log;
    }
    static inline std::vector<std::string>* events = nullptr;
    std::vector<std::string> log;
};

TEST_F(IrqWaitTest, ReturnsOnceAMaskBitIsMarked) {
    struct Case {
        u32 clear, mask, marked;
        std::vector<std::string> events;
        u32 after;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1, 0x80040001, {"disable", "restore"}, 0x80040001},          // already marked: no sleep
        {1, 1, 0x80040005, {"disable", "restore", "sleep"}, 0x80040005}, // cleared first, then the next V-blank
        // A mask bit in the upper half is cleared with the rest: the whole word goes back.
        {1, 0x00040001, 0x80040005, {"disable", "restore", "sleep"}, 0x80000005},
    };
    // clang-format on
    for (const Case& c : cases) {
        log.clear();
        Plant32(kDtcm + 0x3FF8, c.marked);
        MemoryWatch watch = WatchMemory();
        Call(SysIrqWait_routine, {c.clear, c.mask});
        watch.ExpectChanges({At32(kDtcm + 0x3FF8, c.after)});
        EXPECT_EQ(log, c.events) << c.clear;
        EXPECT_EQ(Peek32(kDtcm + 0x3FF8), c.after);
    }
}

TEST_F(IrqWaitTest, KeepsTheCallersRegisters) {
    Plant32(kDtcm + 0x3FF8, 0);
    u32 kept[8] = {}, sp = 0, spAfter = 0;
    nds->arm9.R[13] = kStackTop;
    AttachWithoutBinding(*nds);
    ASSERT_TRUE(RunOnGame([&] {
        u32* r = recomp.regs;
        for (int i = 4; i < 12; i++) r[i] = 0x1000 + i;
        sp = r[fen::SP];
        r[0] = 1, r[1] = 1, r[fen::LR] = fentest::kTestReturn;
        RecompCallAddress(SysIrqWait_routine.address);
        for (int i = 4; i < 12; i++) kept[i - 4] = r[i];
        spAfter = r[fen::SP];
    }));
    for (int i = 4; i < 12; i++) EXPECT_EQ(kept[i - 4], 0x1000u + i) << "r" << i;
    EXPECT_EQ(spAfter, sp);
}

} // namespace
} // namespace display_control_test

// Display settings tables and their application to the console's registers.
#include "game/main/display/tests/display_test.h"

namespace display_settings_test {
namespace {

using namespace displaytest;

constexpr u32 kClearTables = 0x02110200, kClearAreas = 0x02120000;
constexpr u32 kDispCntA = 0x04000000, kDispCntB = 0x04001000;

class DisplaySettingsTest : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        PlantSettingsPools();
        for (u32 t = 0; t < 5; t++) Pool(0x0200908C + 4 * t, kClearTables + 0x20 * t);
        const u32 planes[5] = {1, 2, 4, 8, 0x10};
        for (u32 n = 0; n < 5; n++) Plant32(kPlanes + 4 * n, planes[n]);
    }
    std::vector<Store> StoresTo(u32 address) {
        std::vector<Store> out;
        for (const Store& s : stores)
            if (s.address == address) out.push_back(s);
        return out;
    }
    // A setter's whole effect on the tables, planted distinct so that a byte too many or the field beside shows.
    void ExpectSetter(const fen::Routine& routine, std::initializer_list<u32> args, std::initializer_list<u32> stack,
                      const std::vector<ChangedBytes>& changes) {
        SCOPED_TRACE(RoutineNameAt(routine.address));
        PlantDistinct(kSettings, kPlanes - kSettings, routine.address + *args.begin());
        MemoryWatch watch = WatchMemory();
        Call(routine, args, stack);
        watch.ExpectChanges(changes);
    }
};

TEST_F(DisplaySettingsTest, TheEmptyEntryReturnsAtOnce) {
    MemoryWatch watch = WatchMemory();
    Call(DispNop_routine, {0x02000000, 1, 2, 3});
    watch.ExpectStores({});
    watch.ExpectUnchanged();
}

TEST_F(DisplaySettingsTest, SettingsWordsAndTheClearMask) {
    Call(DispSettingSetWord_routine, {1, 0xFFFFFF00});
    EXPECT_EQ(Peek32(kSettings + 4), 0xFFFFFF00u);
    EXPECT_EQ(CallChanging(DispSettingGetWord_routine, {1}, {}), 0xFFFFFF00u);

    struct Case {
        u32 screen, layer, mask;
    };
    for (const Case& c : {Case{1, 3, 0x80}, Case{1, 4, 0x100}, Case{0, 0, 0x01}, Case{0, 4, 0x10}, Case{8, 0, 0},
                          Case{7, 5, 0}, Case{7, 3, 0x80000000}}) { // bit 31: the mask is stored as a whole word
        Plant32(kSettings, 0x40000000);
        CallChanging(DispSettingSetMaskBit_routine, {c.screen, c.layer}, {At32(kSettings, 0x40000000 | c.mask)});
        EXPECT_EQ(Peek32(kSettings), 0x40000000 | c.mask) << c.screen << " " << c.layer;
    }
}

TEST_F(DisplaySettingsTest, EachSetterWritesItsFieldsAndNothingElse) {
    // Screen 1's rows follow screen 0's: the grid 5 bytes on, priorities 16, windows 27, blending 10.
    ExpectSetter(DispSettingSetWord_routine, {1, 0xFFFFFF00}, {}, {At32(kSettings + 4, 0xFFFFFF00)});
    ExpectSetter(DispSettingSetWord_routine, {2, 7}, {}, {At32(kSettings + 8, 7)});
    ExpectSetter(DispGridSet5_routine, {4, 1}, {}, {At8(kGrid + 5 + 4, 1)});
    ExpectSetter(DispGridSet5_routine, {0, 0}, {}, {At8(kGrid, 1)});
    ExpectSetter(DispGridClear5_routine, {3, 1}, {}, {At8(kGrid + 5 + 3, 0)});
    ExpectSetter(DispBgShowAll_routine, {0}, {}, {ZerosAt(kGrid, 4)});
    ExpectSetter(DispBgShowAll_routine, {1}, {}, {ZerosAt(kGrid + 5, 4)});
    ExpectSetter(DispPrioritySet_routine, {3, 6, 1}, {}, {At32(kPriorities + 16 + 12, 2)});
    ExpectSetter(DispPrioritySet_routine, {0, 3, 0}, {}, {At32(kPriorities, 3)});
    ExpectSetter(
        DispScreenDefaults_routine, {0}, {},
        {At32(kPriorities, 1), At32(kPriorities + 4, 0), At32(kPriorities + 8, 2), At32(kPriorities + 12, 3)});
    ExpectSetter(
        DispScreenDefaults_routine, {1}, {},
        {At32(kPriorities + 16, 0), At32(kPriorities + 20, 1), At32(kPriorities + 24, 2), At32(kPriorities + 28, 3)});
    ExpectSetter(DispWindowEnableSet_routine, {1, 0, 1, 1}, {}, {{kWindows + 27, {1, 0, 1}}});
    ExpectSetter(DispWindowEnableSet_routine, {0, 1, 0, 0}, {}, {{kWindows, {0, 1, 0}}});
    // A group setter: five layer bytes (r0-r3, stack word 0), the effects byte (stack word 1), the screen.
    const fen::Routine* setters[4] = {&DispWindowGroupSet1_routine, &DispWindowGroupSet1_at_02009290_routine,
                                      &DispParamSet7A_routine, &DispParamSet7B_routine};
    const u32 groups[4] = {7, 12, 17, 22};
    for (u32 g = 0; g < 4; g++) {
        ExpectSetter(*setters[g], {1, 2, 3, 4}, {5, 6, 1},
                     {{kWindows + 27 + groups[g], {1, 2, 3, 4, 5}}, At8(kWindows + 27 + 3 + g, 6)});
        ExpectSetter(*setters[g], {9, 8, 7, 6}, {5, 4, 0},
                     {{kWindows + groups[g], {9, 8, 7, 6, 5}}, At8(kWindows + 3 + g, 4)});
    }
    ExpectSetter(DispWindowsClear_routine, {1}, {}, {ZerosAt(kWindows + 27, 27)});
    ExpectSetter(DispWindowsClear_routine, {0}, {}, {ZerosAt(kWindows, 27)});
    ExpectSetter(DispGridSet10_routine, {4, 1, 1}, {}, {At8(kBlend + 10 + 4, 1)});
    PlantBytes(0x02110300, {2, 1, 0, 2});
    ExpectSetter(DispBlendTargetsSet_routine, {0x02110300, 1}, {}, {{kBlend + 10, {2, 1, 0, 2}}});
    ExpectSetter(DispPairSet_routine, {0x8130, 0x9250, 1}, {},
                 {At16(kBlend + 10 + 6, 0x8130), At16(kBlend + 10 + 8, 0x9250)});
    ExpectSetter(DispBlendDefaults_routine, {0}, {},
                 {At16(kBlend + 6, 0x40), At16(kBlend + 8, 0x40), {kBlend, {1, 2, 2, 2, 2}}});
    ExpectSetter(DispBlendDefaults_routine, {1}, {},
                 {At16(kBlend + 16, 0x40), At16(kBlend + 18, 0x40), {kBlend + 10, {2, 2, 2, 2, 2}}});
}

TEST_F(DisplaySettingsTest, LayerGridPrioritiesAndDefaults) {
    Call(DispGridSet5_routine, {4, 1});
    Call(DispGridSet5_routine, {2, 0});
    EXPECT_EQ(Bytes(kGrid, 10), (std::vector<u8>{0, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    Call(DispGridClear5_routine, {2, 0});
    EXPECT_EQ(Peek8(kGrid + 2), 0);
    PlantBytes(kGrid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    Call(DispBgShowAll_routine, {1});
    EXPECT_EQ(Bytes(kGrid, 10), (std::vector<u8>{1, 1, 1, 1, 1, 0, 0, 0, 0, 1}));

    Call(DispPrioritySet_routine, {2, 5, 1});
    EXPECT_EQ(Peek32(kPriorities + 16 + 8), 1u);
    // Whole bytes modulo 4: bit 7 set on two of them (read with a sign, they would give -1 and -3).
    PlantBytes(0x02110300, {0x87, 2, 0x81, 0});
    // Screen 0's four layers, the last one too.
    CallChanging(
        DispPrioritySetAll_routine, {0x02110300, 0},
        {At32(kPriorities, 3), At32(kPriorities + 4, 2), At32(kPriorities + 8, 1), At32(kPriorities + 12, 0)});
    PlantBytes(0x02110310, {9, 9, 9, 9});
    CallChanging(DispPriorityGetAll_routine, {0x02110310, 0}, {{0x02110310, {3, 2, 1, 0}}});
    EXPECT_EQ(Bytes(0x02110310, 4), (std::vector<u8>{3, 2, 1, 0}));

    Call(DispScreenDefaults_routine, {0});
    Call(DispScreenDefaults_routine, {1});
    for (u32 n = 0; n < 4; n++) {
        EXPECT_EQ(Peek32(kPriorities + 4 * n), (std::vector<u32>{1, 0, 2, 3})[n]);
        EXPECT_EQ(Peek32(kPriorities + 16 + 4 * n), n);
    }
}

TEST_F(DisplaySettingsTest, WindowAndBlendRecords) {
    Call(DispWindowEnableSet_routine, {1, 0, 1, 1});
    EXPECT_EQ(Bytes(kWindows + 27, 3), (std::vector<u8>{1, 0, 1}));
    // Each group setter fills one group and one effects byte.
    const fen::Routine* setters[4] = {&DispWindowGroupSet1_routine, &DispWindowGroupSet1_at_02009290_routine,
                                      &DispParamSet7A_routine, &DispParamSet7B_routine};
    const u32 groups[4] = {7, 12, 17, 22};
    for (u32 g = 0; g < 4; g++) {
        Call(*setters[g], {1, 2, 3, 4}, {5, 6, 1});
        EXPECT_EQ(Bytes(kWindows + 27 + groups[g], 5), (std::vector<u8>{1, 2, 3, 4, 5})) << g;
        EXPECT_EQ(Peek8(kWindows + 27 + 3 + g), 6) << g;
    }
    Call(DispWindowsClear_routine, {1});
    EXPECT_EQ(Bytes(kWindows + 27, 27), std::vector<u8>(27, 0));

    Call(DispGridSet10_routine, {4, 1, 1});
    EXPECT_EQ(Peek8(kBlend + 14), 1);
    PlantBytes(0x02110300, {2, 1, 0, 2});
    Call(DispBlendTargetsSet_routine, {0x02110300, 0});
    PlantBytes(0x02110310, {9, 9, 9, 9});
    CallChanging(DispBlendTargetsGet_routine, {0x02110310, 0}, {{0x02110310, {2, 1, 0, 2}}});
    EXPECT_EQ(Bytes(0x02110310, 4), (std::vector<u8>{2, 1, 0, 2}));
    // Values of the full 16 bits, each its own, read back in the order they were set.
    Call(DispPairSet_routine, {0x8130, 0x9250, 1});
    Plant32(0x02110320, 0x99999999);
    Plant32(0x02110324, 0x99999999);
    CallChanging(DispPairGet_routine, {0x02110320, 0x02110326, 1},
                 {At16(0x02110320, 0x8130), At16(0x02110326, 0x9250)});

    Call(DispBlendDefaults_routine, {0});
    Call(DispBlendDefaults_routine, {1});
    EXPECT_EQ(Bytes(kBlend, 5), (std::vector<u8>{1, 2, 2, 2, 2}));
    EXPECT_EQ(Bytes(kBlend + 10, 5), (std::vector<u8>{2, 2, 2, 2, 2}));
    EXPECT_EQ(Peek16(kBlend + 16), 0x40);
    EXPECT_EQ(Peek16(kBlend + 18), 0x40);
}

TEST_F(DisplaySettingsTest, ApplyWritesLayersPrioritiesWindowsBlendAndBrightness) {
    // Main screen: OBJ hidden, priorities 3 2 1 0, window 0 and the OBJ window
    // on, BG1 shown only through the second group of window-0 bytes.
    PlantBytes(kGrid, {0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    for (u32 n = 0; n < 4; n++) {
        Plant32(kPriorities + 4 * n, 3 - n);
        Plant32(kPriorities + 16 + 4 * n, n);
    }
    std::vector<u8> window(54, 0);
    window[0] = 1, window[2] = 1;
    // Effects in window 0 and the OBJ window, none in window 1 and outside: each
    // byte differs from both neighbours, so an effects byte read beside shows.
    window[3] = 1, window[5] = 1;
    window[7 + 0] = 1;  // BG0 in window 0
    window[12 + 1] = 1; // BG1 through the second group
    window[17 + 4] = 1; // OBJ in the OBJ window
    window[22 + 2] = 1, window[22 + 3] = 1;
    // Sub screen: window 0 on with BG2 and effects, everything else off.
    window[27 + 0] = 1, window[27 + 3] = 1, window[27 + 7 + 2] = 1;
    PlantBytes(kWindows, window);
    // Blend: BG0 first, BG1 and OBJ second, BG2 target 3 (neither).
    PlantBytes(kBlend, {1, 2, 3, 0, 2, 0, 0x80, 0, 0x38, 0, 2, 2, 2, 2, 2, 0, 0x40, 0, 0x40, 0});
    Plant32(kSettings + 4, static_cast<u32>(-24));
    Plant32(kSettings + 8, 0x100);
    SetIo32(kDispCntA, 0x0001E0FF);
    SetIo32(kDispCntB, 0x00011F00);
    // The read-modify-writes keep every bit outside their fields.
    // Each layer's planted priority differs from the one it is given, so a skipped write shows.
    for (u32 n = 0; n < 4; n++)
        SetIo16(0x04000008 + 2 * n, 0xA5A4 | n), SetIo16(0x04001008 + 2 * n, 0x5A58 | (3 - n));
    SetIo16(0x04000048, 0xC0C0), SetIo16(0x0400004A, 0xC0C0);
    SetIo16(0x04001048, 0xC0C0), SetIo16(0x0400104A, 0xFFFF);
    LogStores();
    {
        // Nothing to clear: RAM as it was (the registers are read back below).
        MemoryWatch watch = WatchMemory();
        Call(Display2DApply_routine, {});
        watch.ExpectChangesWithin(kFlatMemory, {});
    }

    EXPECT_EQ(Io32(kDispCntA), 0x0001AFFFu); // layers 0-3, windows 0 and OBJ
    EXPECT_EQ(Io32(kDispCntB), 0x00013E00u); // BG0 hidden, window 0
    for (u32 n = 0; n < 4; n++) {
        EXPECT_EQ(Io16(0x04000008 + 2 * n), 0xA5A4 | (3 - n)) << n;
        EXPECT_EQ(Io16(0x04001008 + 2 * n), 0x5A58 | n) << n;
    }
    ASSERT_FALSE(StoresTo(0x04000048).empty());
    ASSERT_FALSE(StoresTo(0x0400004A).empty());
    // Window 0: BG0+BG1 with effects; window 1: none, no effects (the planted top bits kept).
    EXPECT_EQ(StoresTo(0x04000048).back().value, 0xC0E3u);
    // Outside BG2+BG3 without effects; OBJ window OBJ with them.
    EXPECT_EQ(StoresTo(0x0400004A).back().value, 0xF0CCu);
    ASSERT_FALSE(StoresTo(0x04001048).empty());
    ASSERT_FALSE(StoresTo(0x0400104A).empty());
    EXPECT_EQ(StoresTo(0x04001048).back().value, 0xC0E4u);
    EXPECT_EQ(StoresTo(0x0400104A).back().value, 0xC0C0u);
    EXPECT_EQ(StoresTo(0x04000050), (std::vector<Store>{{0x04000050, 0x07103241, 4}}));
    EXPECT_EQ(StoresTo(0x04001050), (std::vector<Store>{{0x04001050, 0x08083F40, 4}}));
    EXPECT_EQ(StoresTo(0x0400006C), (std::vector<Store>{{0x0400006C, 0x8001, 2}}));
    EXPECT_EQ(StoresTo(0x0400106C), (std::vector<Store>{{0x0400106C, 0x4010, 2}}));
}

// Each register setter alone: one halfword store to its own register, the bits outside its field kept, the
// effects flag taken as any non-zero word.
TEST_F(DisplaySettingsTest, RegisterFieldSettersWriteOnlyTheirField) {
    enum Kind { kPriority, kLow, kHigh };
    const struct Setter {
        const fen::Routine* routine;
        u32 reg;
        Kind kind;
    } setters[] = {
        {&DispBg0PrioSet_routine, 0x04000008, kPriority},     {&DispBg1PrioSet_routine, 0x0400000A, kPriority},
        {&DispBg2PrioSet_routine, 0x0400000C, kPriority},     {&DispBg3PrioSet_routine, 0x0400000E, kPriority},
        {&DispSubBg0PrioSet_routine, 0x04001008, kPriority},  {&DispSubBg1PrioSet_routine, 0x0400100A, kPriority},
        {&DispSubBg2PrioSet_routine, 0x0400100C, kPriority},  {&DispSubBg3PrioSet_routine, 0x0400100E, kPriority},
        {&DispWin0InsideSet_routine, 0x04000048, kLow},       {&DispWin1InsideSet_routine, 0x04000048, kHigh},
        {&DispObjWinInsideSet_routine, 0x0400004A, kHigh},    {&DispWinOutsideSet_routine, 0x0400004A, kLow},
        {&DispSubWin0InsideSet_routine, 0x04001048, kLow},    {&DispSubWin1InsideSet_routine, 0x04001048, kHigh},
        {&DispSubObjWinInsideSet_routine, 0x0400104A, kHigh}, {&DispSubWinOutsideSet_routine, 0x0400104A, kLow},
    };
    // (register before, r0, r1): priorities 0 to 3, plane bits up to 6, effects flags whose low byte is 0.
    const struct Value {
        u32 before, value, effects;
    } priorities[] = {{0xFFFF, 2, 0}, {0x5A58, 3, 0x100}, {0x8001, 0, 0}}, planes[] = {
                                                                               {0xFFFF, 0x15, 0},
                                                                               {0x0000, 0x0A, 0x80000000},
                                                                               {0x5A5A, 0x3F, 0x100},
                                                                               {0xC3C3, 0, 1},
                                                                           };
    for (const Setter& s : setters) {
        for (const Value& v : s.kind == kPriority ? std::vector<Value>(std::begin(priorities), std::end(priorities))
                                                  : std::vector<Value>(std::begin(planes), std::end(planes))) {
            SCOPED_TRACE(RoutineNameAt(s.routine->address) + " " + std::to_string(v.before) + " " +
                         std::to_string(v.value) + " " + std::to_string(v.effects));
            u32 want = 0;
            switch (s.kind) {
            case kPriority: want = (v.before & ~3u) | v.value; break;
            case kLow: want = (v.before & ~0x3Fu) | v.value | (v.effects ? 0x20 : 0); break;
            case kHigh: want = (v.before & ~0x3F00u) | v.value << 8 | (v.effects ? 0x2000 : 0); break;
            }
            SetIo16(s.reg, v.before);
            MemoryWatch watch = WatchMemory();
            Call(*s.routine, {v.value, v.effects, 0x02345678, 0x0CAFE001});
            watch.ExpectChangesWithin(kFlatMemory, {});
            const std::vector<BusStore> seen = HardwareStores(watch);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].address, s.reg);
            EXPECT_EQ(seen[0].width, 2u);
            EXPECT_EQ(seen[0].value, want);
        }
    }
}

// The apply steps alone, their setters as doubles: each setter's arguments from the screen's own row.
TEST_F(DisplaySettingsTest, ApplyStepsHandTheirSettersTheScreensRow) {
    const fen::Routine* prio[2][4] = {
        {&DispBg0PrioSet_routine, &DispBg1PrioSet_routine, &DispBg2PrioSet_routine, &DispBg3PrioSet_routine},
        {&DispSubBg0PrioSet_routine, &DispSubBg1PrioSet_routine, &DispSubBg2PrioSet_routine,
         &DispSubBg3PrioSet_routine}};
    const fen::Routine* windows[2][4] = {{&DispWin0InsideSet_routine, &DispWin1InsideSet_routine,
                                          &DispObjWinInsideSet_routine, &DispWinOutsideSet_routine},
                                         {&DispSubWin0InsideSet_routine, &DispSubWin1InsideSet_routine,
                                          &DispSubObjWinInsideSet_routine, &DispSubWinOutsideSet_routine}};
    for (u32 s = 0; s < 2; s++)
        for (u32 n = 0; n < 4; n++) Spy(prio[s][n]->address), Spy(windows[s][n]->address);
    Spy(SysBlendSetAlpha_routine.address);
    // Priorities: every word its own, the other screen's row apart.
    const u32 words[8] = {2, 0, 3, 1, 1, 3, 0, 2};
    for (u32 i = 0; i < 8; i++) Plant32(kPriorities + 4 * i, words[i]);
    // Windows: the enables, effects bytes past the sign bit (handed on as bytes), layer bytes in every group.
    const std::vector<u8> window[2] = {
        {0x80, 0, 7, 0x81, 0x82, 0, 0x7F, 1, 0, 0, 0, 0, 0, 0, 0x90, 0, 0, 0, 0, 0, 0, 2, 0, 0xFF, 0, 0, 1},
        {0, 3, 0, 0, 0xFE, 0xC0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0x40, 0, 0, 0, 1, 0, 0, 0x80, 0}};
    PlantBytes(kWindows, window[0]);
    PlantBytes(kWindows + 27, window[1]);
    // Blend: targets 1, 2 and others; coefficients with bits above the field.
    PlantBytes(kBlend, {1, 2, 0x81, 2, 1, 0, 0x58, 0x12, 0x30, 0x45, 2, 1, 3, 1, 0, 0, 0x28, 0xF0, 0xF8, 0});
    SetIo32(kDispCntA, 0x0001F0FF);
    SetIo32(kDispCntB, 0x0001A000);
    struct Case {
        u32 screen;
        std::vector<CallRow> prio, windows, blend;
        u32 dispcnt, enables; // DISPCNT bits 13 to 15
    } cases[] = {
        {0,
         {{prio[0][0]->address, {2}},
          {prio[0][1]->address, {0}},
          {prio[0][2]->address, {3}},
          {prio[0][3]->address, {1}}},
         // window 0: BG0 (+7) and BG2 (+12+2); OBJ window: OBJ (+21); outside: BG1 (+23) and OBJ (+26)
         {{windows[0][0]->address, {0x05, 0x81}},
          {windows[0][1]->address, {0, 0x82}},
          {windows[0][2]->address, {0x10, 0}},
          {windows[0][3]->address, {0x12, 0x7F}}},
         {{SysBlendSetAlpha_routine.address, {0x04000050, 0x11, 0x2A, 0x0B, 0x06}}},
         kDispCntA,
         0xA000},
        {1,
         {{prio[1][0]->address, {1}},
          {prio[1][1]->address, {3}},
          {prio[1][2]->address, {0}},
          {prio[1][3]->address, {2}}},
         // window 0: BG4 (+11) and BG1 (+13); OBJ window: BG1 (+18); outside: BG0 (+22) and BG3 (+25)
         {{windows[1][0]->address, {0x12, 0}},
          {windows[1][1]->address, {0, 0xFE}},
          {windows[1][2]->address, {0x02, 0xC0}},
          {windows[1][3]->address, {0x09, 0}}},
         {{SysBlendSetAlpha_routine.address, {0x04001050, 0x0A, 0x21, 0x05, 0x1F}}},
         kDispCntB,
         0x4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        fentest::callLog.calls.clear();
        {
            // Its setters are its whole effect: no store of its own.
            MemoryWatch prio = WatchMemory();
            Call(DispApplyPriorities_routine, {c.screen});
            prio.ExpectChangesWithin(kFlatMemory, {});
            EXPECT_TRUE(HardwareStores(prio).empty());
        }
        ExpectCallList(c.prio);
        fentest::callLog.calls.clear();
        const u32 before = Io32(c.dispcnt);
        MemoryWatch watch = WatchMemory();
        Call(DispApplyWindows_routine, {c.screen});
        ExpectCallList(c.windows);
        watch.ExpectChangesWithin(kFlatMemory, {});
        const std::vector<BusStore> seen = HardwareStores(watch);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].address, c.dispcnt);
        EXPECT_EQ(seen[0].width, 4u);
        EXPECT_EQ(seen[0].value, (before & ~0xE000u) | c.enables);
        fentest::callLog.calls.clear();
        {
            MemoryWatch blend = WatchMemory();
            Call(DispApplyBlend_routine, {c.screen});
            blend.ExpectChangesWithin(kFlatMemory, {});
            EXPECT_TRUE(HardwareStores(blend).empty());
        }
        ExpectCallList(c.blend);
    }
    // Layers: every non-zero grid byte hides its layer, the screen's own row only; one word store to its DISPCNT.
    PlantBytes(kGrid, {0x80, 0, 1, 0, 0xFF, 0, 2, 0, 0, 0});
    for (auto [screen, reg, bits] : {std::tuple{0u, kDispCntA, 0x0Au}, {1u, kDispCntB, 0x1Du}}) {
        SCOPED_TRACE(screen);
        SetIo32(reg, 0x00015F00);
        const u32 before = Io32(reg);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(DispApplyLayers_routine, {screen});
        watch.ExpectChangesWithin(kFlatMemory, {});
        ExpectCallList({});
        const std::vector<BusStore> seen = HardwareStores(watch);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].address, reg);
        EXPECT_EQ(seen[0].width, 4u);
        EXPECT_EQ(seen[0].value, (before & ~0x1F00u) | bits << 8);
    }
}

TEST_F(DisplaySettingsTest, BrightnessWordsAreSixteenthsTruncatedTowardZero) {
    struct Case {
        s32 word;
        u32 reg;
    };
    for (const Case& c : {Case{0x100, 0x4010}, Case{-0x100, 0x8010}, Case{15, 0}, Case{-15, 0}, Case{-24, 0x8001},
                          Case{0x20, 0x4002}}) {
        // The sub screen's word beside it, negated: each screen has its own.
        Plant32(kSettings + 4, static_cast<u32>(c.word)), Plant32(kSettings + 8, static_cast<u32>(-c.word));
        LogStores();
        Call(Display2DApply_routine, {});
        ASSERT_FALSE(StoresTo(0x0400006C).empty());
        EXPECT_EQ(StoresTo(0x0400006C).back().value, c.reg) << c.word;
        ASSERT_FALSE(StoresTo(0x0400106C).empty());
        const u32 sub = c.reg == 0 ? 0 : c.reg ^ 0xC000; // the other direction, the same level
        EXPECT_EQ(StoresTo(0x0400106C).back().value, sub) << -c.word;
    }
}

TEST_F(DisplaySettingsTest, ClearMaskClearsEachMarkedLayerOnceThenEmpties) {
    // Layer i: one halfword and two areas of 8 and 4 bytes.
    for (u32 i = 0; i < 8; i++) {
        const u32 area = kClearAreas + 0x40 * i;
        Plant32(kClearTables + 4 * i, area);
        Plant32(kClearTables + 0x20 + 4 * i, area + 0x10);
        Plant32(kClearTables + 0x40 + 4 * i, 8);
        Plant32(kClearTables + 0x60 + 4 * i, area + 0x20);
        Plant32(kClearTables + 0x80 + 4 * i, 4);
    }
    for (u32 a = kClearAreas; a < kClearAreas + 0x200; a += 4) Plant32(a, 0xFFFFFFFF);
    Plant32(kSettings, 0x81);
    {
        // Layers 0 and 7, the last one too: their halfword and both areas to their sizes; the mask emptied.
        std::vector<ChangedBytes> rows = {At32(kSettings, 0)};
        for (u32 i : {0u, 7u}) {
            const u32 area = kClearAreas + 0x40 * i;
            rows.insert(rows.end(), {At16(area, 0), ZerosAt(area + 0x10, 8), ZerosAt(area + 0x20, 4)});
        }
        MemoryWatch watch = WatchMemory();
        Call(Display2DApply_routine, {});
        watch.ExpectChangesWithin(kFlatMemory, rows);
    }
    EXPECT_EQ(Peek32(kSettings), 0u);
    for (u32 i = 0; i < 8; i++) {
        const u32 area = kClearAreas + 0x40 * i;
        const bool cleared = i == 0 || i == 7;
        EXPECT_EQ(Peek32(area), cleared ? 0xFFFF0000u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(Peek32(area + 0x10) | Peek32(area + 0x14), cleared ? 0u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(Peek32(area + 0x18), 0xFFFFFFFFu) << i;
        EXPECT_EQ(Peek32(area + 0x20), cleared ? 0u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(Peek32(area + 0x24), 0xFFFFFFFFu) << i;
    }
    // A mask with only high bits set is still a mask: layer 16 is cleared and the word emptied.
    const u32 wide = kClearTables + 0x1000, area = kClearAreas + 0x400;
    for (u32 t = 0; t < 5; t++) Pool(0x0200908C + 4 * t, wide + 0x80 * t);
    const u32 entries[5] = {area, area + 0x10, 8, area + 0x20, 4};
    for (u32 t = 0; t < 5; t++) Plant32(wide + 0x80 * t + 4 * 16, entries[t]);
    for (u32 a = area; a < area + 0x30; a += 4) Plant32(a, 0xFFFFFFFF);
    Plant32(kSettings, 0x00010000);
    MemoryWatch watch = WatchMemory();
    Call(Display2DApply_routine, {});
    watch.ExpectChangesWithin(kFlatMemory,
                              {At32(kSettings, 0), At16(area, 0), ZerosAt(area + 0x10, 8), ZerosAt(area + 0x20, 4)});
    // Area sizes are whole words: layer 17's areas past a halfword are cleared to their ends.
    constexpr u32 kBig = 0x02200000;
    const u32 bigEntries[5] = {kBig, kBig + 0x10, 0x10008, kBig + 0x20000, 0x10004};
    for (u32 t = 0; t < 5; t++) Plant32(wide + 0x80 * t + 4 * 17, bigEntries[t]);
    Plant32(kSettings, 0x00020000);
    MemoryWatch big = WatchMemory();
    Call(Display2DApply_routine, {});
    big.ExpectChangesWithin(kFlatMemory, {At32(kSettings, 0), At16(kBig, 0), ZerosAt(kBig + 0x10, 0x10008),
                                          ZerosAt(kBig + 0x20000, 0x10004)});
}

} // namespace
} // namespace display_settings_test

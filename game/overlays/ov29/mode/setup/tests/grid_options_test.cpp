// The grid kind and option tests over ModeState bytes, against the class
// table of the grid kinds and the floor goal's real subtype test, and the set-up steps that
// build on them: the choice of halfword +0x40D8 and the area's resets of the
// game records (through the main program's real routines).
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace grid_options_test {
namespace {
using namespace ov29test;

constexpr u32 kFloorGoal = FloorGoalIs11Sub5_routine.address;
constexpr u32 kDef12Flag = 0x02260000, kDef12ByteA = 0x02260004, kDef12Word5 = 0x02260008;

class GridOptionsTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x022E0430, kModeStatePointerWord);
        Plant32(0x020512AC, kDef12Flag);
        Plant32(0x02051354, kDef12ByteA);
        Plant32(0x0205137C, kDef12Word5);
        Ov29Through(kFloorGoal, &FloorGoalIs11Sub5);
    }
    // Fields of the area's 12-byte definition entry.
    void Area(u32 area, u32 flag, u32 byteA, u32 word5) {
        Plant32(kDef12Flag + 12 * area, flag);
        Put8(kDef12ByteA + 12 * area, byteA);
        Plant32(kDef12Word5 + 12 * area, word5);
    }
};

TEST_F(GridOptionsTest, ModeCheckByClassOfGridKind) {
    struct Case {
        u32 modeByte, floorCompare, floor, kind, goal11Sub5, want;
    };
    // clang-format off
    const Case cases[] = {
        {2,    4, 4, 5,   0, 2},    // the first rule wins
        {2,    4, 4, 0,   0, 2},
        {2,    3, 4, 5,   0, 1},    // floors differ: the kind decides
        {2,    0x84, 0x84, 0, 0, 2},  // floors past 127 compared as bytes
        {0x82, 4, 4, 0,   0, 0},    // a negative mode byte never selects the first rule
        {0,    0, 0, 1,   0, 1},
        {0,    0, 0, 80,  0, 1},
        {0,    0, 0, 109, 0, 1},
        {0,    0, 0, 110, 0, 1},    // through GridKindIs110
        {0,    0, 0, 111, 0, 0},
        {0,    0, 0, 111, 1, 1},    // the floor's goal decides
        {0,    0, 0, 0,   0, 0},
        {0,    0, 0, 0,   1, 1},
        {1,    0, 0, 255, 1, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsRunKind, c.modeByte);
        SetMs8(kMsFloorCompare, c.floorCompare);
        SetMs8(kMsFloor, c.floor);
        SetMs8(kMsGridKind, c.kind);
        // An active type-11 goal of subtype 5, or one of subtype 4.
        SetMs8(kMsFloorTask + kFgActive, 1);
        SetMs8(kMsFloorTask + kFgType, 11);
        SetMs8(kMsFloorTask + kFgSubtype, c.goal11Sub5 ? 5 : 4);
        ForgetCalls();
        EXPECT_EQ(CallChanging(ModeGridModeCheck_routine, {7, 7, 7}, {}), c.want) << c.modeByte << "/" << c.kind;
        const bool asked = c.want != 2 && (c.kind == 0 || c.kind > 110);
        SCOPED_TRACE(c.kind);
        ExpectCallsTo(kFloorGoal, asked ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(GridOptionsTest, KindAreaAndOptionBytes) {
    for (u32 kind : {0u, 109u, 110u, 111u, 238u}) {
        SetMs8(kMsGridKind, kind);
        EXPECT_EQ(CallChanging(GridKindIs110_routine, {}, {}), kind == 110 ? 1u : 0u) << kind;
    }
    const u32 areas[][2] = {{0, 0}, {179, 0}, {180, 1}, {185, 1}, {190, 1}, {191, 0}, {255, 0}};
    for (const auto& a : areas) {
        SetMs8(kMsAreaId, a[0]);
        EXPECT_EQ(CallChanging(AreaIn180To190_routine, {}, {}), a[1]) << a[0];
    }
    const u32 options[][3] = {{0, 0, 1}, {1, 0, 0}, {1, 3, 1}, {0, 3, 1}, {0x80, 0, 0}};
    for (const auto& o : options) {
        SetMs8(kMsRunParam05, o[0]);
        SetMs8(kMsRunParam0B, o[1]);
        EXPECT_EQ(CallChanging(ModeByte75CAllows_routine, {}, {}), o[2]) << o[0] << "," << o[1];
    }
    const u32 values[][2] = {{0, 0}, {1, 1}, {80, 1}, {81, 0}, {0xFFFFFFFF, 0}, {0x80000001, 0}};
    for (const auto& v : values) EXPECT_EQ(CallChanging(ValueIn1To80_routine, {v[0]}, {}), v[1]) << v[0];
}

TEST_F(GridOptionsTest, FlagOrClassTable) {
    constexpr u32 kFlag = 0x02261000, kTable = 0x02261100;
    Plant32(0x022E03A8, kFlag);
    Plant32(0x022E03AC, kTable);
    const std::vector<u8> table = {2, 0, 1, 3, 2};
    PlantBytes(kTable, table);
    Put8(kTable - 1, 2);
    Put8(kFlag, 0);
    for (u32 i = 0; i < table.size(); i++)
        EXPECT_EQ(CallChanging(FlagOrTableIs2_routine, {i}, {}), table[i] == 2 ? 1u : 0u);
    EXPECT_EQ(CallChanging(FlagOrTableIs2_routine, {0xFFFFFFFF}, {}), 1u) << "the index is a plain byte offset";
    Put8(kFlag, 9);
    EXPECT_EQ(CallChanging(FlagOrTableIs2_routine, {1}, {}), 1u);
    EXPECT_EQ(CallChanging(FlagOrTableIs2_routine, {0x7FFFFFF0}, {}), 1u) << "the table is not read";
}

TEST_F(GridOptionsTest, GridKindDispatchAndGlobalObject) {
    constexpr u32 kTarget = 0x021F0000;
    Plant32(0x022E089C, kTarget);
    Fake(kTarget, [](u32* r) { return r[0] ^ 0x5A5A0000u; });
    SetMs8(kMsGridKind, 0xC8); // the sign bit of the byte set: zero-extended
    SetMs8(kMsGridKind + 1, 0x97);
    // Full, distinct words in r1-r3: one handed on in another's place shows.
    EXPECT_EQ(CallChanging(GridKindDispatch_routine, {0xFFFFFFFF, 0x81828384, 0x91929394, 0xA1A2A3A4}, {}),
              0x5A5A00C8u);
    // The grid kind, a plain byte, and the caller's r1-r3.
    ExpectCallsTo(kTarget, {{0xC8, 0x81828384, 0x91929394, 0xA1A2A3A4}});
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn);

    constexpr u32 kGlobal = 0x02261200, kObject = 0x02261300;
    Plant32(0x022E0A00, kGlobal);
    Plant32(kGlobal, kObject);
    Fill(kObject, 32, 0xEE);
    // The word and the byte's low eight bits alone.
    CallChanging(GlobalObjWord24Set_routine, {0x12345678, 0x2C1},
                 {fentest::At32(kObject + 24, 0x12345678), fentest::At8(kObject + 8, 0xC1)});
    EXPECT_EQ(CallChanging(GlobalObjWord24_routine, {}, {}), 0x12345678u);
}

TEST_F(GridOptionsTest, HalfwordForTheModeAndTheArea) {
    struct Case {
        u32 modeByte, kind, flag, want;
    };
    // clang-format off
    const Case cases[] = {
        {2, 150, 1, 29},     // mode check 2: the area entry is not consulted
        {0, 12,  1, 6},      // mode check 1
        {0, 150, 1, 28},
        {0, 150, 0, 27},
        {0, 150, 2, 27},     // only the flag's bit 0 counts
    };
    // clang-format on
    // Area ids reach past 0x7F: the entry 256 rows before holds the other flag.
    for (u32 area : {7u, 150u}) {
        SetMs8(kMsAreaId, area);
        for (const Case& c : cases) {
            SetMs8(kMsRunKind, c.modeByte);
            SetMs8(kMsFloorCompare, 3);
            SetMs8(kMsFloor, 3);
            SetMs8(kMsGridKind, c.kind);
            Area(area, c.flag, 0, 0);
            if (area > 0x7F) Area(area - 256, (c.flag & 1) ^ 1, 0, 0);
            SetMs16(kMsHalf40D8, 0xBEEF);
            SCOPED_TRACE(testing::Message() << area << ": " << c.modeByte << "/" << c.kind << "/" << c.flag);
            CallChanging(SetModeHalf40D8_routine, {}, {fentest::At16(kModeStateBlock + kMsHalf40D8, c.want)});
        }
    }
}

TEST_F(GridOptionsTest, AreaResetsOfTheGameRecords) {
    // A GameState with the current record array and slot words.
    constexpr u32 kStateCell = 0x02262000, kState = 0x02270000, kArray = 0x02262100;
    Plant32(gamestate::kGameStatePool, kStateCell);
    Plant32(kStateCell, kState);
    Plant32(kState + gamestate::kCurrentArray, kArray);
    Put8(kState + gamestate::kCurrentIndex, 1);
    Plant32(0x0200ED50, 9999); // the slot word's maximum
    struct Case {
        u32 byteA, word5;
        bool cleared, zeroed;
    };
    const Case cases[] = {
        {0, 0, true, true}, {1, 0, false, true}, {0, 0x20, true, false}, {5, 0xFFFFFFFF, false, false}};
    SetMs8(kMsAreaId, 200);
    for (const Case& c : cases) {
        Area(200, 0, c.byteA, c.word5);
        Fill(kArray, 50 * 6, 0x5A);
        Plant32(kState + gamestate::kSlotWords + 4, 0x81234567); // every byte set: zeroed whole
        SCOPED_TRACE(testing::Message() << c.byteA << " " << c.word5);
        // The current array's 50 records cleared, the slot word zeroed, each only as asked.
        std::vector<fentest::ChangedBytes> rows;
        if (c.cleared) rows.push_back(fentest::ZerosAt(kArray, 50 * 6));
        if (c.zeroed) rows.push_back(fentest::At32(kState + gamestate::kSlotWords + 4, 0));
        CallChanging(ResetModeRecordsByArea_routine, {}, rows);
    }
}

TEST_F(GridOptionsTest, TheEmptySetUpStepKeepsEveryRegister) {
    fentest::MemoryWatch watch = WatchMemory();
    const auto out = CallWith(ModeSetupNoOp_routine.address, {0x11, 0x22, 0x33, 0x44});
    watch.ExpectUnchanged();
    EXPECT_EQ(out.r0, 0x11u);
    EXPECT_EQ(out.r1, 0x22u);
    EXPECT_EQ(Reg(2), 0x33u);
    EXPECT_EQ(Reg(3), 0x44u);
    EXPECT_EQ(Reg(fen::SP), callSp);
    EXPECT_EQ(out.nextPc, fentest::kTestReturn);
}

} // namespace
} // namespace grid_options_test

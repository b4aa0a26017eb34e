// The terrain class from the kind's mobility code and the class table, the
// data block's override and status F7, the widening conditions 12 and 13;
// the gated flag test, the ignores-terrain test and the kind-on-tile rule.
// The kind table accessor and the condition bit test are real.
#include "game/overlays/ov29/tests/condition_fixture.h"

namespace terrain_class_test {
namespace {
using namespace condition_fixture;

constexpr u32 kClassTable = 0x02242000;
constexpr u32 kKind = 40;

class TerrainClassTest : public ConditionFixture {
protected:
    void SetUp() override {
        ConditionFixture::SetUp();
        Plant32(0x022FF670, kClassTable);
        // Entries 4..7; 0..3 are never read.
        PlantBytes(kClassTable, {9, 9, 9, 9, 1, 2, 3, 5});
        PlantZero(ActorData(5), kDataBytes); // no override, status or condition but the test's
        SetMs8(kMsByte12AFC, 0);             // status F7 counts
        e = PutActor(5);
        d = ActorData(5);
        Put16(d + kDataId, kKind);
        Ov29Through(EntityHasConditionB_routine.address, &EntityHasConditionB); // real, its calls seen
    }
    void Mobility(u32 code, u32 kind = kKind) { Put8(KindEntry(kind) + 22, code); }
    u32 e = 0, d = 0;
};

TEST_F(TerrainClassTest, KindClassFromTheMobilityCode) {
    const struct {
        u32 code, flag, want;
    } cases[] = {
        {0, 0, 0}, {0, 1, 2}, {1, 0, 1}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3},
        {4, 0, 1}, {4, 1, 2}, {5, 0, 2}, {6, 0, 3}, {6, 1, 3}, {7, 0, 5},
    };
    for (const auto& c : cases) {
        Mobility(c.code);
        EXPECT_EQ(CallChanging(KindTerrainClass_routine, {kKind, c.flag}, {}), c.want) << c.code << " " << c.flag;
    }
}

TEST_F(TerrainClassTest, EntityClassWithOverrideAndStatusF7) {
    const struct {
        u32 code, ef, f7, want;
    } cases[] = {
        {0, 0, 0, 0}, {0, 4, 0, 2}, {4, 4, 0, 2}, {4, 3, 0, 1},
        {1, 0, 1, 2}, {0, 0, 1, 2}, {3, 0, 1, 3}, // class 3 is never turned into 2
        {6, 0, 1, 3}, {7, 0, 1, 2}, {7, 0, 0, 5},
    };
    for (const auto& c : cases) {
        Mobility(c.code);
        Set(5, kDataHidden, c.ef);
        Set(5, kDataStatusF7, c.f7);
        EXPECT_EQ(CallChanging(EntityTerrainClass_routine, {e, kKind}, {}), c.want)
            << c.code << " " << c.ef << " " << c.f7;
    }
    // The kind comes from the argument, not from the data block.
    Mobility(3, kKind + 1);
    Set(5, kDataStatusF7, 0);
    EXPECT_EQ(CallChanging(EntityTerrainClass_routine, {e, kKind + 1}, {}), 3u);
    // The F7 test is asked about the entity itself for every class but 3:
    // codes 1, 3 and 7 give classes 1, 3 and 5.
    for (u32 code : {1u, 3u, 7u}) {
        Mobility(code);
        ForgetCalls();
        Call(EntityTerrainClass_routine, {e, kKind});
        ExpectCallsTo(kF7, code == 3 ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{e}});
    }
}

TEST_F(TerrainClassTest, ConditionsWidenTheClass) {
    const struct {
        u32 in;
        bool c12, c13;
        u32 want;
    } cases[] = {
        {0, false, false, 0}, {1, true, false, 2}, {3, true, false, 3},  {0, false, true, 3},
        {2, true, true, 3},   {5, true, false, 2}, {5, false, false, 5},
    };
    for (const auto& c : cases) {
        Condition(5, 12, c.c12);
        Condition(5, 13, c.c13);
        ForgetCalls();
        EXPECT_EQ(CallChanging(AdjustTerrainClass_routine, {e, c.in}, {}), c.want) << c.in << " " << c.c12 << c.c13;
        // Class 3 is not asked about condition 12: it cannot widen further.
        ExpectCallsTo(EntityHasConditionB_routine, c.in == 3 ? std::vector<fentest::ArgList>{{e, 13}}
                                                             : std::vector<fentest::ArgList>{{e, 12}, {e, 13}});
    }
}

TEST_F(TerrainClassTest, FlagTestGatedByTraitHundredEleven) {
    HeldFlag(5, 16);
    EXPECT_EQ(CallChanging(EntityFlags62Gated_at_022FF898_routine, {e, 16}, {}), 1u);
    EXPECT_EQ(CallChanging(EntityFlags62Gated_at_022FF898_routine, {e, 17}, {}), 0u);
    ExpectCallsTo(kFlags62, {{e, 16}, {e, 17}});
    ForgetCalls();
    Traits(5, 0, 111);
    EXPECT_EQ(CallChanging(EntityFlags62Gated_at_022FF898_routine, {e, 16}, {}), 0u);
    ExpectCallsTo(kFlags62, {});
}

TEST_F(TerrainClassTest, IgnoresTerrainByOverrideFlagOrClass) {
    Mobility(1);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 0u);
    Set(5, kDataHidden, 3);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 1u);
    Set(5, kDataHidden, 0);
    HeldFlag(5, 16);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 1u);
    Traits(5, 111);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 0u) << "trait 111 gates the flag";
    Mobility(6); // the table's class 3
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 1u);
    Mobility(7); // class 5 is not class 3
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 0u);
    Mobility(1);
    Condition(5, 13);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 0u) << "the conditions are not applied";
    Condition(5, 13, false);
    // The data block's kind id whole: above 0xFF it names its own entry.
    Mobility(6, 0x100 + kKind);
    Put16(d + kDataId, 0x100 + kKind);
    EXPECT_EQ(CallChanging(EntityIgnoresTerrain_routine, {e}, {}), 1u);
}

TEST_F(TerrainClassTest, KindOnTileByOccupantFlagAndTerrain) {
    const u32 tile = Tile(3, 4);
    // Mobility code per class: 0, 1, 2, 3 themselves, 7 the table's class 5.
    const struct {
        u32 code;
        u32 blocked[4]; // by terrain code 0..3
    } classes[] = {
        {0, {1, 0, 1, 1}}, {1, {1, 0, 0, 1}}, {2, {1, 0, 0, 0}},
        {3, {0, 0, 0, 0}}, {7, {0, 0, 0, 0}}, {4, {1, 0, 0, 1}}, // the table's class 1, read without the flag
    };
    for (const auto& c : classes) {
        Mobility(c.code);
        for (u32 t = 0; t < 4; t++) {
            Put16(tile + kTrFlags, 0xFFEC | t); // flag bits other than 4 do not matter
            EXPECT_EQ(CallChanging(KindBlockedOnTile_routine, {kKind, tile}, {}), c.blocked[t]) << c.code << " " << t;
        }
        Put16(tile + kTrFlags, 0x10 | 1);
        EXPECT_EQ(CallChanging(KindBlockedOnTile_routine, {kKind, tile}, {}), 1u) << "closed, " << c.code;
        Put16(tile + kTrFlags, 1);
        Plant32(tile + kTrOccupant, 0x02240000); // any occupant; its low half zero, so the whole word counts
        EXPECT_EQ(CallChanging(KindBlockedOnTile_routine, {kKind, tile}, {}), 1u) << "occupied, " << c.code;
        Plant32(tile + kTrOccupant, 0);
    }
}

} // namespace
} // namespace terrain_class_test

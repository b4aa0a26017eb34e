// The relation code of one entity toward another: the early rules that give
// 0 or 2, and the table byte chosen by the first entity's row and both side
// bits and the second one's +0xD8. The table holds distinct bytes, so a
// result names the index read. EntityCond33 is the real one.
#include "game/overlays/ov29/tests/condition_fixture.h"

namespace pair_relation_test {
namespace {
using namespace condition_fixture;

constexpr u32 kTable = 0x02242000;

class PairRelationTest : public ConditionFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 PutActor(u32 slot, u32 kindId = 1) { return FreshActor(slot, kindId); }
    void SetUp() override {
        ConditionFixture::SetUp();
        Plant32(0x023018A8, kTable);
        for (u32 i = 0; i < 32; i++) Put8(kTable + i, 0xC0 + i); // high bit set: read unsigned
        a = PutActor(5);
        b = PutActor(6);
    }
    u32 Relation(u32 skip, u32 side) { return CallChanging(EntityConditionState_routine, {a, b, skip, side}, {}); }
    static constexpr u32 Byte(u32 index) { return 0xC0 + index; }
    u32 a = 0, b = 0;
};

TEST_F(PairRelationTest, TheSameEntityIsInRelationZero) {
    Set(5, kDataKeep, 1); // would give 2 on any pair
    EXPECT_EQ(CallChanging(EntityConditionState_routine, {a, a, 0, 1}, {}), 0u);
}

TEST_F(PairRelationTest, EarlyRulesGiveTwo) {
    const struct {
        u32 slot, field, value, skip, side, want;
    } cases[] = {
        {5, kDataKeep, 1, 1, 0, 2},
        {6, kDataKeep, 1, 1, 0, 2},
        {5, kDataByteBC, 7, 1, 0, 2},
        {6, kDataByteBC, 7, 1, 0, 2},
        {6, kDataStatusC4, 6, 1, 1, 2},               // a on the first side, b held, the side flag set
        {6, kDataStatusC4, 6, 1, 0, Byte(1 * 8 + 2)}, // no side flag
        {6, kDataHidden, 1, 0, 0, 2},                 // b hidden and a without condition 33
        {6, kDataHidden, 1, 1, 0, Byte(1 * 8 + 2)},   // the skip flag
        {6, kDataHidden, 2, 0, 0, Byte(1 * 8 + 2)},
        // Values with the top bit set match none of the rules.
        {5, kDataKeep, 0x81, 1, 0, Byte(1 * 8 + 2)},
        {6, kDataByteBC, 0x87, 1, 0, Byte(1 * 8 + 2)},
        {6, kDataStatusC4, 0x86, 1, 1, Byte(1 * 8 + 2)},
        {6, kDataHidden, 0x81, 0, 0, Byte(1 * 8 + 2)},
    };
    Set(5, kDataSide, 0);
    for (const auto& c : cases) {
        Set(c.slot, c.field, c.value);
        EXPECT_EQ(Relation(c.skip, c.side), c.want) << c.slot << " +" << std::hex << c.field << "=" << c.value;
        Set(c.slot, c.field, 0);
    }
    // The held-target rule needs a on the first side.
    Set(5, kDataSide, 1);
    Set(6, kDataStatusC4, 6);
    EXPECT_EQ(Relation(1, 1), Byte(1 * 8 + 4 + 2));
}

TEST_F(PairRelationTest, HiddenTargetAndConditionThirtyThree) {
    Set(6, kDataHidden, 1);
    Set(5, kDataByteF1, 3);
    EXPECT_EQ(Relation(0, 0), Byte(8 + 4 + 2)) << "a with +0xF1 3 sees the hidden b";
    Set(5, kDataByteF1, 0);
    HeldFlag(5, 33);
    EXPECT_EQ(Relation(0, 0), Byte(8 + 4 + 2)) << "a with the held record's flag 33";
    ForgetCalls();
    HeldFlag(5, 34);
    EXPECT_EQ(Relation(1, 0), Byte(8 + 4 + 2));
    EXPECT_EQ(CallsTo(kFlags62).size(), 0u) << "the skip flag asks nothing of a";
    EXPECT_EQ(Relation(0, 0), 2u);
}

TEST_F(PairRelationTest, TableIndexFromRowSidesAndMark) {
    // Slot 5 is a, slot 6 is b; both on the second side with +0x08 clear unless set.
    const struct {
        u32 a10C, aLeader, aState, aSide, a08, bState, bSide, b08, bD8, index;
    } cases[] = {
        {0, 0, 0, 1, 0, 0, 1, 0, 0, 1 * 8 + 4 + 2},
        {0, 1, 0, 1, 0, 0, 1, 0, 0, 0 * 8 + 4 + 2}, // a leader: row 0
        {1, 1, 0, 1, 0, 0, 1, 0, 0, 2 * 8 + 4 + 2}, // +0x10C 1: row 2
        {5, 0, 0, 1, 0, 0, 1, 0, 0, 3 * 8 + 4 + 2}, // any other: row 3
        {255, 1, 0, 1, 0, 0, 1, 0, 0, 3 * 8 + 4 + 2},
        {0, 0, 0, 0, 0, 0, 1, 0, 0, 1 * 8 + 0 + 2}, // a on the first side
        {0, 1, 0, 0, 0, 0, 1, 0, 0, 0 * 8 + 0 + 2}, // a leader on the first side: the side byte alone
        {0, 0, 0, 1, 1, 0, 1, 0, 0, 1 * 8 + 0 + 2}, // a's +0x08 set
        {0, 0, 3, 0, 0, 0, 1, 0, 0, 1 * 8 + 4 + 2}, // state 3 counts whatever the side
        {0, 0, 2, 1, 0, 0, 1, 0, 0, 1 * 8 + 0 + 2}, // state 2: neither 1 nor 3, side bit 0
        {0, 0, 0, 1, 0, 3, 0, 1, 0, 1 * 8 + 4 + 2},
        {0, 0, 0, 1, 0, 0, 0, 0, 0, 1 * 8 + 4 + 0},
        {0, 0, 0, 1, 0, 0, 1, 1, 0, 1 * 8 + 4 + 0},
        {0, 0, 0, 1, 0, 0, 1, 0, 2, 1 * 8 + 4 + 2 + 1}, // b's +0xD8 2
        {0, 0, 0, 1, 0, 0, 1, 0, 3, 1 * 8 + 4 + 2},
        {1, 0, 0, 0, 0, 0, 0, 0, 2, 2 * 8 + 1},
        {7, 1, 3, 0, 1, 3, 0, 1, 2, 3 * 8 + 4 + 2 + 1},
        // Bytes with the top bit set count as any other non-zero value.
        {0x80, 0, 0, 1, 0, 0, 1, 0, 0, 3 * 8 + 4 + 2},
        {0, 0x80, 0, 0x80, 0, 0, 0xFF, 0, 0, 0 * 8 + 4 + 2},
        {0, 0, 0x83, 1, 0, 0, 1, 0x80, 0x82, 1 * 8 + 0 + 0},
    };
    for (const auto& c : cases) {
        Set(5, kDataWatched, c.a10C);
        Set(5, kDataLeader, c.aLeader);
        Set(5, kDataKeep, c.aState);
        Set(5, kDataSide, c.aSide);
        Set(5, kDataByte08, c.a08);
        Set(6, kDataKeep, c.bState);
        Set(6, kDataSide, c.bSide);
        Set(6, kDataByte08, c.b08);
        Set(6, kDataByteD8, c.bD8);
        EXPECT_EQ(Relation(1, 0), Byte(c.index)) << c.a10C << " " << c.aLeader << " " << c.aState << " " << c.aSide
                                                 << " " << c.bState << " " << c.bSide << " " << c.b08 << " " << c.bD8;
    }
}

} // namespace
} // namespace pair_relation_test

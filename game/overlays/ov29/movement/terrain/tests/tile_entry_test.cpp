// The four tile-entry tests side by side: bounds, the closed flag and the
// occupant rules, the pass-through shortcuts with the grid-kind call, the
// condition adjustment, and each one's final rule over every class and
// terrain code. The class routines and the condition bit test are real.
#include <array>

#include "game/overlays/ov29/tests/condition_fixture.h"

namespace tile_entry_test {
namespace {
using namespace condition_fixture;

constexpr u32 kClassTable = 0x02242000, kPos = 0x02242100;
constexpr u32 kKind = 40;
// A, C, D, E in that order.
constexpr std::array<const fen::Routine*, 4> kTests = {&NeighbourTileTestA_routine, &NeighbourTileTestC_routine,
                                                       &NeighbourTileTestD_routine, &NeighbourTileTestE_routine};
using Four = std::array<u32, 4>;

class TileEntryTest : public ConditionFixture {
protected:
    void SetUp() override {
        ConditionFixture::SetUp();
        Plant32(0x022FF670, kClassTable);
        PlantBytes(kClassTable, {9, 9, 9, 9, 1, 2, 3, 5});
        PlantZero(ActorData(5), kDataBytes); // no status or condition but the test's
        e = Stand(5, 10, 10);
        Put16(ActorData(5) + kDataId, kKind);
        Mobility(0);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, 1);
    }
    void Mobility(u32 code) { Put8(KindEntry(kKind) + 22, code); }
    Four All(s32 x, s32 y) {
        Put16(kPos, static_cast<u32>(x));
        Put16(kPos + 2, static_cast<u32>(y));
        Four out{};
        // A test stores nothing: seen under a watch for each test's first
        // positions (a watch copies main RAM; the rest run bare).
        for (size_t i = 0; i < 4; i++)
            out[i] = watched > 0 ? CallChanging(*kTests[i], {e, kPos}, {}) : Call(*kTests[i], {e, kPos}).r0;
        if (watched > 0) watched--;
        return out;
    }
    u32 e = 0, watched = 2;
};

TEST_F(TileEntryTest, OutsideTheGridIsBlocked) {
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    for (auto [x, y] : std::vector<std::pair<s32, s32>>{
             {-1, 0}, {0, -1}, {56, 0}, {0, 32}, {-32768, 5}, {5, 32767}, {-246, 10}, {10, 266}})
        EXPECT_EQ(All(x, y), (Four{1, 1, 1, 1})) << x << "," << y;
    // Even when the default tile the lookup gives is open.
    Put16(kDefaultTile + kTrFlags, 1);
    for (auto [x, y] : std::vector<std::pair<s32, s32>>{{-1, 0}, {0, -1}, {56, 0}, {0, 32}, {-32768, 5}, {5, 32767}})
        EXPECT_EQ(All(x, y), (Four{1, 1, 1, 1})) << x << "," << y << " over an open default tile";
    EXPECT_EQ(All(55, 31), (Four{0, 0, 0, 0}));
    EXPECT_EQ(All(0, 0), (Four{0, 0, 0, 0}));
    auto asked = CallsTo(GetTilePtr_routine.address);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(static_cast<s32>(asked.back().r0), 0);
    EXPECT_EQ(asked.back().r1, 0u);
    // Each test asks for the position's tile with both halves sign-extended, x first.
    ForgetCalls();
    EXPECT_EQ(All(-246, 266), (Four{1, 1, 1, 1}));
    const std::vector<fentest::ArgList> four(4, {static_cast<u32>(-246), 266});
    ExpectCallsTo(GetTilePtr_routine.address, four);
    ForgetCalls();
    EXPECT_EQ(All(12, 7), (Four{0, 0, 0, 0}));
    ExpectCallsTo(GetTilePtr_routine.address, std::vector<fentest::ArgList>(4, {12, 7}));
}

TEST_F(TileEntryTest, ClosedFlagAndOccupants) {
    Put16(Tile(11, 10) + kTrFlags, 0x10 | 1);
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
    Put16(Tile(11, 10) + kTrFlags, 1);
    const u32 other = Stand(6, 11, 10);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 0, 1})) << "a kind-1 occupant blocks only E";
    Plant32(other + kEntKind, kKindObject2);
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
    Plant32(other + kEntKind, 0x10000 | kKindActor); // kind 1 in the low half only: another kind
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
    // The entity's own tile: its own record is an occupant of kind 1.
    EXPECT_EQ(All(10, 10), (Four{0, 0, 0, 1}));
}

TEST_F(TileEntryTest, ShortcutsOnlyWhileTheGridKindCallAnswersZero) {
    Put16(Tile(11, 10) + kTrFlags, 0); // code 0 blocks class 0 in every rule
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
    Set(5, kDataHidden, 3);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 1, 0})) << "D takes no shortcut";
    gridKind = 1;
    ForgetCalls();
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
    ExpectCallsTo(kGridKind, {{}, {}, {}}); // asked by A, C and E only; it takes no arguments, so the count alone
    gridKind = 0;
    Set(5, kDataHidden, 0);
    HeldFlag(5, 16);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 1, 0}));
    Traits(5, 111);
    EXPECT_EQ(All(11, 10), (Four{1, 1, 1, 1}));
}

TEST_F(TileEntryTest, ConditionThirteenPassesExceptInD) {
    Put16(Tile(11, 10) + kTrFlags, 0);
    Condition(5, 13);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 1, 0}));
    Condition(5, 13, false);
    Condition(5, 12);
    Put16(Tile(11, 10) + kTrFlags, 2);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 1, 0})) << "condition 12 makes class 0 a class 2";
}

TEST_F(TileEntryTest, FinalRulesByClassAndCode) {
    // Mobility code for classes 0, 1, 2, 3 and the table's 5; the four
    // routines' answers for terrain codes 0..3.
    const struct {
        u32 mobility;
        Four byCode[4]; // [code] = {A, C, D, E}
    } cases[] = {
        {0, {Four{1, 1, 1, 1}, Four{0, 0, 0, 0}, Four{1, 0, 1, 1}, Four{1, 0, 1, 1}}},
        {1, {Four{1, 1, 1, 1}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}, Four{1, 0, 1, 1}}},
        {2, {Four{1, 1, 1, 1}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}}},
        {3, {Four{0, 0, 1, 0}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}}},
        {7, {Four{0, 0, 0, 0}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}, Four{0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        Mobility(c.mobility);
        for (u32 code = 0; code < 4; code++) {
            Put16(Tile(11, 10) + kTrFlags, 0xFFA0 | code);
            EXPECT_EQ(All(11, 10), c.byCode[code]) << "mobility " << c.mobility << " code " << code;
        }
    }
    // A kind id above 0xFF names its own entry, not that of its low byte (kind 40).
    Mobility(0);
    Put8(KindEntry(0x100 + kKind) + 22, 2);
    Put16(ActorData(5) + kDataId, 0x100 + kKind);
    Put16(Tile(11, 10) + kTrFlags, 0xFFA0 | 2);
    EXPECT_EQ(All(11, 10), (Four{0, 0, 0, 0}));
}

} // namespace
} // namespace tile_entry_test

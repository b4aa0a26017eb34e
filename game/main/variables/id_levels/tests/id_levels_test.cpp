// Id-level pairs: the group mapping on hand-worked pairs, the group
// tables, the fixed lists and the random outcomes, over doubles of the id
// table readers of the game-variable module.
#include "game/main/variables/tests/shared_tables_fixture.h"

namespace id_levels_test {
namespace {
using namespace tablestest;

constexpr u32 kSrc = 0x02140000, kDst = 0x02140010, kTable4 = 0x02141000;

class IdLevelsTest : public TablesTest {
protected:
    void SetUp() override {
        TablesTest::SetUp();
        // The 4-byte id table: level range 48, level base id + 100, group id / 4, byte B.
        Plant32(0x0204F5B0, kTable4 + 0), Plant32(0x0204F5F4, kTable4 + 1), Plant32(0x0204F5DC, kTable4 + 2);
        Plant32(0x0204F60C, kTable4 + 3);
        for (u32 id = 0; id < 180; id++)
            PlantBytes(kTable4 + 4 * id,
                       {48, static_cast<u8>(id + 100), static_cast<u8>(id / 4), static_cast<u8>(id ^ 0x5A)});
    }
    void Pair(u32 at, u32 id, u32 level) { Put8(at, id), Put8(at + 1, level); }
    std::pair<u32, u32> Got(u32 at) { return {Peek8(at), Peek8(at + 1)}; }
};

TEST_F(IdLevelsTest, MapOnWorkedPairs) {
    struct Case {
        u32 id, level, wantId, wantLevel;
    } cases[] = {
        {180, 3, 53, 3}, {189, 0, 53, 45}, {190, 2, 53, 52}, {211, 0, 53, 51}, {191, 255, 53, 50}, // the level wraps
        {212, 7, 53, 7},                   // base 0 beyond 179
        {10, 5, 2, 115}, {179, 5, 44, 28}, // the last ordinary id: its own group and base (279 as a byte)
    };
    for (const Case& c : cases) {
        Pair(kSrc, c.id, c.level);
        MemoryWatch watch = WatchMemory();
        Call(IdLevelMap_routine, {kDst, kSrc});
        watch.ExpectChanges({At8(kDst, c.wantId), At8(kDst + 1, c.wantLevel)});
        if (HasFailure()) FAIL() << c.id << "," << c.level;
    }
    // Mapped onto itself, the level base is that of the group id just stored.
    Pair(kSrc, 40, 1);
    Call(IdLevelMap_routine, {kSrc, kSrc});
    EXPECT_EQ(Got(kSrc), std::make_pair(10u, 111u));
    EXPECT_EQ(CallChanging(DefIdLevelBase_routine, {180}, {}), 0u);
    // The table bytes are unsigned: bases and bytes B past 0x7F come back whole.
    EXPECT_EQ(CallChanging(DefIdLevelBase_routine, {30}, {}), 130u);
    EXPECT_EQ(CallChanging(DefIdByteB_routine, {7}, {}), 7u ^ 0x5A);
    EXPECT_EQ(CallChanging(DefIdByteB_routine, {160}, {}), 160u ^ 0x5A);
    EXPECT_EQ(CallChanging(DefIdByteB_routine, {0xFFFFFFFF}, {}), 0u);
}

TEST_F(IdLevelsTest, GroupTablesAndTheirGuards) {
    const u32 ptrA = 0x02142000, ptrB = 0x02142400, arrays = 0x02143000, halves = 0x02144000;
    Plant32(0x0204F810, ptrA), Plant32(0x0204F888, ptrB);
    for (u32 g = 0; g < 100; g++) {
        Plant32(ptrA + 4 * g, arrays + 0x100 * g);
        Plant32(ptrB + 4 * g, arrays + 0x100 * g + 0x80);
        for (u32 l = 0; l < 0x80; l++) Put8(arrays + 0x100 * g + l, l), Put8(arrays + 0x100 * g + 0x80 + l, 0x80 | l);
    }
    struct Case {
        u32 id, level, a, b;
    } cases[] = {
        {180, 0, 1, 1},           // beyond the table: no read
        {12, 49, 1, 1},           // the level equals the range + 1
        {12, 0, 112, 0x80 | 112}, // group 3 at level 112
        {0, 0, 100, 0x80 | 100},  // level 100: the byte at index 100
    };
    for (const Case& c : cases) {
        Pair(kSrc, c.id, c.level);
        EXPECT_EQ(CallChanging(Def180Check_routine, {kSrc}, {}), c.a) << c.id << "," << c.level;
        EXPECT_EQ(CallChanging(Def180CheckB_routine, {kSrc}, {}), c.b) << c.id << "," << c.level;
    }
    // Mapped levels of 0 and 1 read index 2 in the second tables.
    for (u32 id = 0; id < 4; id++) Put8(kTable4 + 4 * id + 1, 0);
    for (u32 level : {0u, 1u, 2u}) {
        Pair(kSrc, 1, level);
        EXPECT_EQ(CallChanging(Def180CheckB_routine, {kSrc}, {}), 0x82u) << level;
    }
    EXPECT_EQ(CallChanging(Def180Check_routine, {kSrc}, {}), 2u);
    // A group of 100 or more answers 1.
    Put8(kTable4 + 4 * 9 + 1, 0), Put8(kTable4 + 4 * 9 + 2, 100);
    Pair(kSrc, 9, 3);
    EXPECT_EQ(CallChanging(Def180Check_routine, {kSrc}, {}), 1u);
    // The halfword tables are indexed by the second-table byte.
    Pair(kSrc, 1, 5); // group 0, level 5: second byte 0x85
    const fen::Routine* halfRoutines[] = {&Def18HalfAtA_routine, &Def18HalfAt_routine, &Def18HalfAtC_routine};
    const u32 halfPools[] = {0x0204F8A4, 0x0204F8C0, 0x0204F8DC};
    for (u32 k = 0; k < 3; k++) {
        Plant32(halfPools[k], halves + 0x400 * k);
        Put16(halves + 0x400 * k + 2 * 0x85, 0x8000 + k);
        EXPECT_EQ(CallChanging(*halfRoutines[k], {kSrc}, {}), 0xFFFF8000u + k);
    }
}

TEST_F(IdLevelsTest, ListsAndTheByteOf2) {
    const u32 pairs = 0x02145000, ids = 0x02145100, bytes = 0x02145200;
    Plant32(0x020515C0, pairs);
    PlantBytes(pairs, {2, 115, 53, 3, 53, 0xE1, 1, 1, 0x81, 127, 100, 0, 2, 116});
    Pair(kSrc, 8, 7); // group 2, level 115
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 1u);
    Pair(kSrc, 180, 3);
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 1u);
    Pair(kSrc, 185, 200); // (53, 225): a level byte past 0x7F on both sides
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 1u);
    Put8(kTable4 + 4 * 20 + 2, 0x81); // a group past 0x7F, on both sides
    Pair(kSrc, 20, 7);                // (0x81, 127)
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 1u);
    Pair(kSrc, 20, 8); // (0x81, 128): the group alone does not match
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 0u);
    Pair(kSrc, 8, 8); // listed only past the end marker
    EXPECT_EQ(CallChanging(IdLevelPairListed_routine, {kSrc}, {}), 0u);
    Plant32(0x02051718, ids);
    PlantBytes(ids, {4, 9, 0, 180, 7});
    struct Case {
        u32 id, want;
    } cases[] = {{4, 1}, {0, 1}, {7, 0}, {180, 1}, {0xFFFFFFFF, 1}, {5, 0}};
    for (const Case& c : cases) EXPECT_EQ(CallChanging(DefIdListed180_routine, {c.id}, {}), c.want) << c.id;
    Plant32(0x0204F578, bytes);
    PlantBytes(bytes, {2, 3, 0, 2});
    EXPECT_EQ(CallChanging(DefIdByteIs2_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(DefIdByteIs2_routine, {1}, {}), 0u);
    EXPECT_EQ(CallChanging(DefIdByteIs2_routine, {3}, {}), 1u);
}

TEST_F(IdLevelsTest, NameTextIds) {
    Plant32(0x0204F9B0, 0x1234), Plant32(0x0204F9B4, 0x5678);
    struct Case {
        u32 id, answer, want, query;
    } cases[] = {{6, 0, 0x1234, 27},  {6, 1, 0x41BE, 27}, {21, 0, 0x5678, 28},
                 {21, 2, 0x41CD, 28}, {7, 0, 0x41BF, 0},  {0xBE48, 0, 0, 0}};
    for (const Case& c : cases) {
        Returns(GameVarQuery8_routine.address, c.answer);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(DefIdNameTextId_routine, {c.id}, {}), c.want) << c.id;
        const auto q = CallsTo(GameVarQuery8_routine.address);
        ASSERT_EQ(q.size(), c.query ? 1u : 0u);
        if (c.query) {
            EXPECT_EQ(q[0].r0, c.query);
        }
    }
}

TEST_F(IdLevelsTest, PicksDrawTwiceThenTestTheirRanges) {
    Plant32(0x02051564, 300), Plant32(0x020516D8, 400);
    Script<Rand16BelowAlt_routine.address>({11, 22, 33, 44, 55, 66, 77, 88, 99, 110, 121, 132, 143, 154, 165, 176});
    Returns(GameIdListPick_routine.address, 0x4242);
    Put8(kTable4 + 4 * 5, 3); // id 5 has levels 0 to 3; ids of 191 and more 0 to 48
    struct Case {
        const fen::Routine* routine;
        u32 id, level, want;
    } cases[] = {
        {&IdLevelPickA_routine, 200, 10, 0x4242},                                    // below 211, level below 49
        {&IdLevelPickB_routine, 200, 10, 85},                                        // 180 and above
        {&IdLevelPickA_routine, 211, 0, 85},      {&IdLevelPickB_routine, 5, 4, 85}, // level beyond the id's range
        {&IdLevelPickB_routine, 5, 3, 0x4242},                                       // the range's last level
        {&IdLevelPickB_routine, 180, 0, 85},      {&IdLevelPickB_routine, 179, 0, 0x4242}, // the last ordinary id
        {&IdLevelPickA_routine, 210, 0, 0x4242},
    };
    u32 draws = 0;
    for (const Case& c : cases) {
        callLog.calls.clear();
        Pair(kSrc, c.id, c.level);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {kSrc, 0x77}).r0, c.want) << c.id;
        watch.ExpectUnchanged();
        // Both numbers are drawn first, each with the routine's bound.
        const u32 bound = c.routine == &IdLevelPickA_routine ? 300u : 400u;
        ExpectCallsTo(Rand16BelowAlt_routine, {{bound}, {bound}});
        if (c.want == 0x4242)
            ExpectCallsTo(GameIdListPick_routine, {{0x77, 11u + 22 * draws, 22u + 22 * draws}});
        else
            ExpectCallsTo(GameIdListPick_routine, {});
        draws++;
    }
}

} // namespace
} // namespace id_levels_test

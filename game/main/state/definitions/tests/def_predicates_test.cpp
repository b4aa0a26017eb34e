// Definition id predicates: the fixed sets with planted literal members, the
// lists of the game data, and the validity ranges at each of their edges.
#include "game/main/state/tests/save_fakes.h"

namespace def_predicates_test {
namespace {

using namespace state2test;

constexpr u32 kListA = 0x02150000, kListB = 0x02150100, kInst = 0x02150200, kSlots = 0x02150300;

class DefIdPredicateTest : public State2Test {
protected:
    void PlantList(u32 at, const std::vector<u16>& ids) {
        for (u32 i = 0; i < ids.size(); i++) Put16(at + 2 * i, ids[i]);
        Put16(at + 2 * static_cast<u32>(ids.size()), 0);
    }
    void Bounds(u32 pool, u32 a, u32 b, u32 c) {
        Plant32(pool, a);
        Plant32(pool + 4, b);
        Plant32(pool + 8, c);
    }
};

TEST_F(DefIdPredicateTest, SetsHoldTheirMembersAndNothingElse) {
    Plant32(0x02014CE8, 400);
    Plant32(0x02013E10, 500);
    Plant32(0x02014D14, 300);
    Plant32(0x02014D80, 310);
    Plant32(0x02014DB8, 320);
    Plant32(0x02014DFC, 330);
    struct Case {
        fen::Routine routine;
        std::vector<u32> members;
    } cases[] = {
        {DefIdInSetA_routine, {8, 60, 75, 100, 151, 153, 156, 205, 348, 400}},
        {DefIdIsPairA_routine, {300, 350}},
        {DefIdIsPairB_routine, {310, 397}},
        {DefIdInSetC_routine, {320, 138, 518}},
        {DefIdInSetD_routine, {330, 480, 496, 436}},
        {DefIdInSetE_routine, {131, 150, 177, 247}},
    };
    MemoryWatch watch = WatchMemory(); // the predicates store nothing
    for (const Case& c : cases) {
        for (u32 id = 0; id < 1100; id++) {
            const bool member = std::find(c.members.begin(), c.members.end(), id) != c.members.end();
            ASSERT_EQ(Call(c.routine, {id}).r0, member ? 1u : 0u)
                << std::hex << c.routine.address << std::dec << " id " << id;
        }
        // Full 32-bit compare: a member plus 0x10000 is no member.
        EXPECT_EQ(Call(c.routine, {c.members[0] + 0x10000}).r0, 0u);
    }
    watch.ExpectUnchanged();
    const std::vector<u32> setB = {25, 26, 27, 34, 83, 84, 171, 217, 241, 284, 500, 653, 737};
    for (u32 id = 0; id < 1100; id++) {
        Put16(kInst + 4, id);
        Put16(kInst, 0);
        const bool member = std::find(setB.begin(), setB.end(), id) != setB.end();
        ASSERT_EQ(CallChanging(DefInstIdInSetB_routine, {kInst}, {}), member ? 1u : 0u) << id;
    }
    for (u32 id = 0; id < 500; id++) {
        const bool setA = std::find(cases[0].members.begin(), cases[0].members.end(), id) != cases[0].members.end();
        ASSERT_EQ(CallChanging(DefIdOutsideSetA_routine, {id}, {}), !setA && id != 138 ? 1u : 0u) << id;
    }
    // The game data's members are whole words: one past a halfword names no id of its low half.
    const struct {
        fen::Routine routine;
        u32 literal;
    } wide[] = {{DefIdInSetA_routine, 0x02014CE8},
                {DefIdIsPairA_routine, 0x02014D14},
                {DefIdIsPairB_routine, 0x02014D80},
                {DefIdInSetC_routine, 0x02014DB8},
                {DefIdInSetD_routine, 0x02014DFC}};
    for (const auto& w : wide) {
        Plant32(w.literal, 0x10000 + 700);
        EXPECT_EQ(CallChanging(w.routine, {700}, {}), 0u) << std::hex << w.routine.address;
        EXPECT_EQ(CallChanging(w.routine, {0x10000 + 700}, {}), 1u) << std::hex << w.routine.address;
    }
    Plant32(0x02013E10, 0x10000 + 500);
    Put16(kInst + 4, 500);
    EXPECT_EQ(CallChanging(DefInstIdInSetB_routine, {kInst}, {}), 0u);
    // An instance's id is unsigned: 0x9000 is the game data's member 0x9000.
    Plant32(0x02013E10, 0x9000);
    Put16(kInst + 4, 0x9000);
    EXPECT_EQ(CallChanging(DefInstIdInSetB_routine, {kInst}, {}), 1u);
}

TEST_F(DefIdPredicateTest, ListsEndAtTheirFirstZero) {
    Plant32(0x02013E50, kListA);
    Plant32(0x02014D54, kListB);
    PlantList(kListA, {5, 900, 0xFFFF, 7});
    PlantList(kListB, {});
    Put16(kListB + 2, 5); // behind the terminator
    const struct { u32 id, inA; } cases[] = {{5, 1}, {900, 1}, {0xFFFF, 1}, {7, 1}, {6, 0}, {0, 0}, {0x10005, 0}};
    MemoryWatch watch = WatchMemory();
    for (auto c : cases) {
        EXPECT_EQ(Call(DefIdInListA_routine, {c.id}).r0, c.inA) << c.id;
        EXPECT_EQ(Call(DefIdInListB_routine, {c.id}).r0, 0u) << c.id;
    }
    watch.ExpectUnchanged();
    // Entries after the terminator are not reached.
    Put16(kListA + 4, 0);
    EXPECT_EQ(Call(DefIdInListA_routine, {0xFFFF}).r0, 0u);
    EXPECT_EQ(Call(DefIdInListA_routine, {900}).r0, 1u);
}

TEST_F(DefIdPredicateTest, ValidityRangesAtTheirEdges) {
    // A = 470, B = 400, C = 600: holes at 0, 352, [358, 360), (360, 400), (400, 435], 470, and from 600. The
    // second test's own bounds end at 650, so that each reads its own table.
    Bounds(0x02014EEC, 470, 400, 600);
    Bounds(0x02014FF8, 470, 400, 650);
    const struct {
        u32 id, validA, validB;
    } cases[] = {
        {0, 0, 0},   {1, 1, 1},   {351, 1, 1}, {352, 0, 0}, {353, 1, 1},    {357, 1, 1},        {358, 0, 0},
        {359, 0, 0}, {360, 1, 1}, {361, 0, 0}, {399, 0, 0}, {400, 1, 1},    {401, 0, 0},        {435, 0, 0},
        {436, 1, 1}, {469, 1, 1}, {470, 0, 0}, {471, 1, 1}, {599, 1, 1},    {600, 0, 1},        {649, 0, 1},
        {650, 0, 0}, {467, 1, 1}, {468, 1, 0}, {469, 1, 1}, {0x8000, 0, 0}, {0xFFFFFFFF, 0, 0},
    };
    MemoryWatch watch = WatchMemory();
    for (auto c : cases) {
        EXPECT_EQ(Call(DefIdValidA_routine, {c.id}).r0, c.validA) << c.id;
        EXPECT_EQ(Call(DefIdValidB_routine, {c.id}).r0, c.validB) << c.id;
    }
    watch.ExpectUnchanged();
    // The bounds are whole words, each with its own effect.
    const struct {
        u32 a, b, c, id, valid;
    } wide[] = {
        {0x10000 + 470, 400, 600, 358, 1}, // no hole below 360
        {470, 0x10000 + 400, 600, 436, 0}, // the hole above 360 reaches past 436
        {470, 400, 0x10000 + 600, 700, 1}, // the end lies past 700
    };
    for (auto w : wide) {
        Bounds(0x02014EEC, w.a, w.b, w.c);
        Bounds(0x02014FF8, w.a, w.b, w.c);
        EXPECT_EQ(CallChanging(DefIdValidA_routine, {w.id}, {}), w.valid) << w.id;
        EXPECT_EQ(CallChanging(DefIdValidB_routine, {w.id}, {}), w.valid) << w.id;
    }
}

TEST_F(DefIdPredicateTest, BlockValidityLooksAtEveryUsedSlot) {
    Bounds(0x02014EEC, 470, 400, 600);
    Bounds(0x02014FF8, 470, 400, 650);
    struct Case {
        u32 flags[4], ids[4];
        u32 allA, firstB;
    } cases[] = {
        {{1, 1, 1, 1}, {1, 2, 3, 4}, 1, 0xFFFFFFFF},
        {{0, 0, 0, 0}, {0, 352, 700, 0}, 1, 0xFFFFFFFF},
        {{1, 0, 1, 1}, {1, 0, 3, 700}, 0, 3},
        {{1, 1, 0, 1}, {5, 468, 0, 0}, 0, 1}, // id 0 in a used slot fails both
        {{3, 1, 0, 1}, {5, 468, 0, 4}, 1, 1}, // 468 fails only the second test
        {{2, 1, 0, 1}, {0, 6, 0, 4}, 1, 0xFFFFFFFF},
        {{1, 1, 1, 1}, {1, 2, 3, 620}, 0, 0xFFFFFFFF}, // past the first test's end only
    };
    for (const Case& c : cases) {
        for (u32 i = 0; i < 4; i++) {
            Put8(kSlots + 6 * i, c.flags[i]);
            Put16(kSlots + 6 * i + 2, c.ids[i]);
        }
        EXPECT_EQ(CallChanging(DefSlotsAllValidA_routine, {kSlots}, {}), c.allA);
        EXPECT_EQ(CallChanging(DefSlotsFirstInvalidB_routine, {kSlots}, {}), c.firstB);
        EXPECT_EQ(CallChanging(DefSlotsAllValidB_routine, {kSlots}, {}), c.firstB == 0xFFFFFFFF ? 1u : 0u);
    }
    // A slot's id is unsigned: 0x8005 lies below an end of 0x10000.
    Bounds(0x02014EEC, 470, 400, 0x10000);
    Bounds(0x02014FF8, 470, 400, 0x10000);
    for (u32 i = 0; i < 4; i++) Put8(kSlots + 6 * i, i == 2 ? 1 : 0), Put16(kSlots + 6 * i + 2, 0x8005);
    EXPECT_EQ(CallChanging(DefSlotsAllValidA_routine, {kSlots}, {}), 1u);
    EXPECT_EQ(CallChanging(DefSlotsFirstInvalidB_routine, {kSlots}, {}), 0xFFFFFFFFu);
}

} // namespace
} // namespace def_predicates_test

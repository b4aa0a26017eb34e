// Kind id forms, classes, fold chains and family tests on a planted kind
// table and planted pool constants.
#include "game/main/roster/tests/roster_fixture.h"

namespace kind_ids_test {
namespace {
using namespace rostertest;

class KindIdsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        // Class bytes: 10/610 a complete pair, 11/611 not, 12 class 2 below 600, 13 class 3.
        KindByte(10, roster::kKindClass, 1), KindByte(610, roster::kKindClass, 2);
        KindByte(11, roster::kKindClass, 1), KindByte(611, roster::kKindClass, 0);
        KindByte(12, roster::kKindClass, 2), KindByte(612, roster::kKindClass, 1);
        KindByte(13, roster::kKindClass, 3), KindByte(14, roster::kKindClass, 2);
        KindByte(615, roster::kKindClass, 2), KindByte(15, roster::kKindClass, 0);
    }
    s32 Run(const fen::Routine& routine, s32 a) { return static_cast<s32>(Call(routine, {static_cast<u32>(a)}).r0); }
    u32 Run2(const fen::Routine& routine, s32 a, s32 b) {
        return Call(routine, {static_cast<u32>(a), static_cast<u32>(b)}).r0;
    }
    // The same under a watch: a kind routine answers in r0 and stores nothing.
    s32 Only(const fen::Routine& routine, s32 a) {
        return static_cast<s32>(CallChanging(routine, {static_cast<u32>(a)}, {}));
    }
    u32 Only2(const fen::Routine& routine, s32 a, s32 b) {
        return CallChanging(routine, {static_cast<u32>(a), static_cast<u32>(b)}, {});
    }
};

TEST_F(KindIdsTest, FormPairsMapOnlyComplete) {
    struct Case {
        s32 kind, base, alt;
    } cases[] = {
        {10, 10, 610},   {610, 10, 610}, {11, 11, 11}, {611, 611, 611}, {12, 12, 12},
        {612, 612, 612}, {13, 13, 13},   {15, 15, 15}, {615, 615, 615}}; // a lone +600 kind of class 2: no pair
    MemoryWatch watch = WatchMemory();                                   // the forms are read, nothing stored
    for (const Case& c : cases) {
        EXPECT_EQ(Run(KindBaseForm_routine, c.kind), c.base) << c.kind;
        EXPECT_EQ(Run(KindAltForm_routine, c.kind), c.alt) << c.kind;
    }
    EXPECT_EQ(Run(KindBaseForm_routine, Run(KindAltForm_routine, 10)), 10);
    watch.ExpectUnchanged();
}

TEST_F(KindIdsTest, ClassComparisonsExcludeClass3) {
    struct Case {
        s32 a, b;
        u32 same, any3, any3b;
    } cases[] = {{10, 10, 1, 1, 0}, {10, 11, 1, 1, 0}, {10, 12, 0, 0, 1},
                 {13, 13, 1, 0, 0}, {13, 10, 0, 0, 0}, {10, 13, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(Only2(KindTypeSame_routine, c.a, c.b), c.same);
        EXPECT_EQ(Only2(KindTypeAny3_routine, c.a, c.b), c.any3);
        EXPECT_EQ(Only2(KindTypeAny3B_routine, c.a, c.b), c.any3b);
    }
}

TEST_F(KindIdsTest, IdClassesByFixedAndPoolRanges) {
    Plant32(0x020547C0, 590), Plant32(0x020547C4, 700); // usable: 1..589 and +600 forms below 700
    Plant32(0x02053B5C, 650);
    Plant32(0x02054AD0, 0x10000 - 300);                           // pair 300, 301
    Plant32(0x02054BA0, 0x10000 - 310);                           // quad 310..313
    Plant32(0x02054B24, 320), Plant32(0x02054B28, 0x10000 - 330); // set A: 320, 380, 322, 323, 330..333
    Plant32(0x02054B6C, 340), Plant32(0x02054B70, 0x10000 - 350); // set B: 460, 340, 350, 351
    struct Case {
        const fen::Routine* routine;
        s32 kind;
        u32 expected;
    } cases[] = {
        {&KindIdValid_routine, 0, 0},
        {&KindIdValid_routine, 1, 1},
        {&KindIdValid_routine, 589, 1},
        {&KindIdValid_routine, 590, 0},
        {&KindIdValid_routine, 600, 0},
        {&KindIdValid_routine, 610, 1},
        {&KindIdValid_routine, 611, 0},
        {&KindIdValid_routine, 700, 0},
        {&KindIdValid_routine, -4, 0},
        {&KindIdOutOfRange_routine, 0, 1},
        {&KindIdOutOfRange_routine, -1, 1},
        {&KindIdOutOfRange_routine, 1, 0},
        {&KindIdOutOfRange_routine, 649, 0},
        {&KindIdOutOfRange_routine, 650, 1},
        {&KindIdIs534To536_routine, 533, 0},
        {&KindIdIs534To536_routine, 534, 1},
        {&KindIdIs534To536_routine, 536, 1},
        {&KindIdIs534To536_routine, 537, 0},
        {&KindIdIs534To536_routine, 534 + 65536, 1},
        {&KindIdIs201To228_routine, 200, 0},
        {&KindIdIs201To228_routine, 201, 1},
        {&KindIdIs201To228_routine, 228, 1},
        {&KindIdIs201To228_routine, 229, 0},
        {&KindIdIs201To228_routine, 201 + 65536, 0},
        {&KindIdInPoolPair_routine, 299, 0},
        {&KindIdInPoolPair_routine, 300, 1},
        {&KindIdInPoolPair_routine, 301, 1},
        {&KindIdInPoolPair_routine, 302, 0},
        {&KindIdInPoolQuad_routine, 313, 1},
        {&KindIdInPoolQuad_routine, 314, 0},
        {&KindIdInSetA_routine, 320, 1},
        {&KindIdInSetA_routine, 321, 0},
        {&KindIdInSetA_routine, 322, 1},
        {&KindIdInSetA_routine, 323, 1},
        {&KindIdInSetA_routine, 380, 1},
        {&KindIdInSetA_routine, 333, 1},
        {&KindIdInSetA_routine, 334, 0},
        {&KindIdInSetB_routine, 460, 1},
        {&KindIdInSetB_routine, 340, 1},
        {&KindIdInSetB_routine, 351, 1},
        {&KindIdInSetB_routine, 352, 0},
    };
    {
        MemoryWatch watch = WatchMemory();
        for (const Case& c : cases) EXPECT_EQ(Call(*c.routine, {static_cast<u32>(c.kind)}).r0, c.expected) << c.kind;
        watch.ExpectUnchanged();
    }

    Plant32(0x02054CCC, 77), Plant32(0x02054CD0, 0x10000 - 360), Plant32(0x02054CD4, 0x10000 - 370);
    struct Group {
        s32 kind, first;
    } groups[] = {{310, 77},          {313, 77},  {360, 360 - 65536}, {363, 360 - 65536}, {960, 960 - 65536},
                  {963, 960 - 65536}, {460, 460}, {461, 460},         {370, 370 - 65536}, {371, 370 - 65536},
                  {372, 372},         {-5, -5},   {70000, 70000}};
    for (const Group& g : groups) EXPECT_EQ(Only(KindGroupFirst_routine, g.kind), g.first) << g.kind;
}

TEST_F(KindIdsTest, FoldChainsTakeTheFirstMatchingRow) {
    constexpr s32 p0 = 55, p1 = 390, p2 = 400;
    Plant32(0x02054244, p0), Plant32(0x02054248, p1), Plant32(0x0205424C, p2);
    Plant32(0x02054458, p0), Plant32(0x0205445C, p1), Plant32(0x02054460, p2);
    constexpr s32 q1 = 440, q2 = 470;
    Plant32(0x02054390, q1), Plant32(0x02054394, q2);
    struct Case {
        s32 kind, a, aShort, b;
    } cases[] = {
        {380, p0, p0, 380},
        {p1, p1 - 2, p1 - 2, p1},
        {p1 + 1, p1 - 2, p1 - 2, p1 + 1},
        {980, 1360 - p1, 1360 - p1, 980},
        {p1 + 600, 1360 - p1, 1360 - p1, p1 + 600},
        {p2, p2 - 3, p2 - 3, p2},
        {202, 201, 202, 202},
        {228, 201, 228, 228},
        {201, 201, 201, 201},
        {229, 229, 229, 229},
        {p1 + 38, p2 - 564, p2 - 564, p1 + 38},
        {420, p2 - 564, p2 - 564, 420},
        {460, 460, 460, 460},
        {p2 + 79, p2 + 78, p2 + 78, p2 + 79},
        {p1 + 154, p2 - 448, p1 + 154, p1 + 154},
        {536, p1 + 148, 536, 536},
        {448, 448, 448, q1},
        {q1 + 600, q1 + 600, q1 + 600, q1},
        {q2 + 1, q2 + 1, q2 + 1, q1},
        {452, 452, 452, q1 + 3},
        {q2 + 15, q2 + 15, q2 + 15, q1 + 15},
        {464, 464, 464, 464},
        {q1 + 18, q1 + 18, q1 + 18, 464},
        {q1 + 14, q1 + 14, q1 + 14, 460},
        {q2 + 13, q2 + 13, q2 + 13, q2 + 12},
        {-7, -7, -7, -7},
        {65536 + 380, 65536 + 380, 65536 + 380, 65536 + 380},
    };
    MemoryWatch watch = WatchMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Run(KindFoldA_routine, c.kind), c.a);
        EXPECT_EQ(Run(KindFoldAShort_routine, c.kind), c.aShort);
        EXPECT_EQ(Run(KindFoldB_routine, c.kind), c.b);
    }
    watch.ExpectUnchanged();
    // Each chain reads its own pool words: the other chain's words moved, the same answers.
    for (bool shortWords : {false, true}) {
        const u32 base = shortWords ? 0x02054458 : 0x02054244;
        for (u32 i = 0; i < 3; i++) Plant32(base + 4 * i, 1000 + i);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            if (shortWords)
                EXPECT_EQ(Run(KindFoldA_routine, c.kind), c.a);
            else
                EXPECT_EQ(Run(KindFoldAShort_routine, c.kind), c.aShort);
        }
        const s32 own[] = {p0, p1, p2};
        for (u32 i = 0; i < 3; i++) Plant32(base + 4 * i, static_cast<u32>(own[i]));
    }
    // The first matching row ends the fold: a result another row names is not folded again
    // (p0 in the 201 group, and p1 + 38 naming 201 itself).
    Plant32(0x02054244, 210), Plant32(0x02054248, 163);
    EXPECT_EQ(Run(KindFoldA_routine, 380), 210);
    EXPECT_EQ(Run(KindFoldA_routine, 202), 201);
    EXPECT_EQ(Run(KindFoldA_routine, 201), p2 - 564);
    Plant32(0x02054244, p0), Plant32(0x02054248, p1);
    // Both chains: 202 folds to 201 by A, which B leaves; p1 + 154 by A to p2 - 448 = q1 - 488 unchanged by B.
    EXPECT_EQ(Only(KindFoldAB_routine, 202), 201);
    Plant32(0x02054390, p2 - 448);
    EXPECT_EQ(Only(KindFoldAB_routine, p1 + 154), p2 - 448);
    EXPECT_EQ(Only(KindFoldAB_routine, 448), p2 - 448) << "A leaves 448, B folds it to Q1";
}

TEST_F(KindIdsTest, FamiliesByBaseFormGroupAndHalfword4) {
    Plant32(0x02054BA0, 0x10000 - 310), Plant32(0x02054CCC, 77);
    Plant32(0x02054CD0, 0x10000 - 360), Plant32(0x02054CD4, 0x10000 - 370);
    Plant32(0x02054390, 440), Plant32(0x02054394, 470);
    Plant32(0x02054DB8, 500), Plant32(0x02054DBC, 501), Plant32(0x02054DC0, 502);
    // 20 and 22 differ in the high byte of +4 alone.
    KindHalf(20, 4, 0x0109), KindHalf(21, 4, 0x0109), KindHalf(22, 4, 0x0209);
    KindHalf(205, 4, 9), KindHalf(206, 4, 9);
    KindHalf(464, 4, 3), KindHalf(470 + 16, 4, 3), KindHalf(500, 4, 5), KindHalf(502, 4, 5);
    KindHalf(360, 4, 1), KindHalf(362, 4, 2);
    KindByte(620, roster::kKindClass, 2), KindByte(20, roster::kKindClass, 1), KindHalf(620, 4, 4);
    struct Case {
        s32 a, b;
        u32 related, strict;
    } cases[] = {
        {20, 20, 1, 1},        {20, 21, 1, 1},   {20, 22, 0, 0}, {205, 206, 0, 0}, // both of 201..228
        {620, 21, 1, 1},                                                           // 620 is 20's +600 form
        {360, 362, 1, 1},                                                          // one group: same first id
        {464, 470 + 16, 1, 0},                                                     // both fold by B to 464
        {500, 502, 1, 1},      {205, 205, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_EQ(Only2(KindsRelated_routine, c.a, c.b), c.related);
        EXPECT_EQ(Only2(KindsRelatedStrict_routine, c.a, c.b), c.strict);
    }
    // 448 and Q1 + 2 both fold by B to Q1: kept apart when Q1 is any one of the three pool groups.
    KindHalf(448, 4, 6), KindHalf(442, 4, 6);
    for (u32 pool : {0x02054DB8u, 0x02054DBCu, 0x02054DC0u}) {
        SCOPED_TRACE(pool);
        Plant32(pool, 440);
        EXPECT_EQ(Only2(KindsRelated_routine, 448, 442), 1u);
        EXPECT_EQ(Only2(KindsRelatedStrict_routine, 448, 442), 0u);
        Plant32(pool, 600);
    }
    EXPECT_EQ(Only2(KindsRelatedStrict_routine, 448, 442), 1u);
}

} // namespace
} // namespace kind_ids_test

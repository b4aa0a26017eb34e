// Clamped field adds and a member's step advance with its new list A ids.
#include "game/main/roster/tests/roster_fixture.h"

namespace steps_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr s32 kKind = 0x128; // past a byte: kinds are halfwords
constexpr u32 kCache = kData + 0x800, kSteps = kData + 0x900;

class StepsTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        PlantListTables();
        Plant32(0x02053A08, 599);
        Plant32(0x020546E4, 0);
        for (u32 i = 0; i < 4; i++) Plant32(0x020538F0 + 4 * i, kData + 0x7F0);
        Put16(kData + 0x7F0, 0);
        Plant32(0x020538FC, 9999), Plant32(0x02053900, kData + 0x7F0);
        // Step records of the kind already cached: step n gives word 0x5A001000 + n,
        // +4 = 2n, +6..+9 = n, n + 1, n + 2, n + 3; steps 3 and 4 carry gains past a byte and with the
        // top bit set, which are amounts all the same.
        Plant32(0x02053844, kCache), Plant32(0x02053848, kSteps);
        Put16(kCache, kKind);
        for (u32 n = 1; n <= 10; n++) {
            const u32 rec = kSteps + 12 * (n - 1);
            Plant32(rec, 0x5A001000 + n);
            Put16(rec + 4, n == 3 ? 0x0106 : n == 4 ? 0x8008 : 2 * n);
            if (n == 4)
                PlantBytes(rec + 6, {0x81, 0x90, 0xA0, 0xF0});
            else
                PlantBytes(rec + 6, {static_cast<u8>(n), static_cast<u8>(n + 1), static_cast<u8>(n + 2),
                                     static_cast<u8>(n + 3)});
        }
    }
    u32 MakeMember(u32 step, std::vector<u16> cells) {
        const u32 m = Member(20);
        PlantDistinct(m, kMemberSize, 20); // no field reads as its neighbour
        PlantZero(m + kMemCells, 4 * 6);
        Put8(m + kMemFlags, 1), Put8(m + kMemByte1, step), Put16(m + kMemKind, kKind);
        Put16(m + kMemHalf10, 500);
        PlantBytes(m + kMemBytes12, {250, 10, 1, 0});
        for (u32 c = 0; c < cells.size(); c++)
            Put8(m + kMemCells + 6 * c, 5), Put16(m + kMemCells + 6 * c + 2, cells[c]);
        return m;
    }
    std::vector<u16> Held(u32 m) {
        std::vector<u16> v;
        for (u32 c = 0; c < 4; c++)
            v.push_back(Peek8(m + kMemCells + 6 * c) & 1 ? static_cast<u16>(Peek16(m + kMemCells + 6 * c + 2)) : 0);
        return v;
    }
};

TEST_F(StepsTest, ClampedAddsEnforceTheBoundInTheAmountsDirection) {
    struct Case {
        const fen::Routine* routine;
        bool half;
        s32 before, amount, after;
        u32 result;
    } cases[] = {
        {&RecHalfPut_routine, true, 999, 5, 999, 0},
        {&RecHalfPut_routine, true, 998, 5, 999, 1},
        {&RecHalfPut_routine, true, 1, 0, 1, 0},
        {&RecHalfPut_routine, true, 5, 0, 5, 1},
        {&RecHalfPut_routine, true, 3, -10, 1, 1},
        {&RecHalfPut_routine, true, -4, 2, -2, 1},
        {&RecHalfPut_at_02055054_routine, true, 999, 5, 999, 0},
        {&RecHalfPut_at_02055054_routine, true, 2, -1, 1, 1},
        {&RecBytePutA_routine, false, 0, -3, 1, 1},
        {&RecBytePutA_routine, false, 0, 3, 3, 1},
        {&RecBytePutA_routine, false, 250, 10, 255, 1},
        {&RecBytePutA_routine, false, 255, 1, 255, 0},
        {&RecBytePutA_at_02055020_routine, false, 1, -1, 1, 0},
        {&RecBytePutA_at_02055020_routine, false, 200, 100, 255, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.amount);
        if (c.half)
            Put16(kData, static_cast<u32>(c.before));
        else
            Put8(kData, static_cast<u32>(c.before));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {kData, static_cast<u32>(c.amount)}).r0, c.result);
        // The field at its width alone.
        watch.ExpectChanges(
            {c.half ? At16(kData, static_cast<u32>(c.after)) : At8(kData, static_cast<u32>(c.after))});
    }
    Plant32(kData, 0x80000000);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(WordAddClamp_routine, {kData, 5, 1, 999}).r0, 1u);
    watch.ExpectChanges({At32(kData, 0x80000005)}); // below the low bound stays there under a positive amount

    // The word core on its own: sums that carry into or borrow from the upper halfword, negative bounds, and
    // each bound hit, passed and sat on. Words and bounds all differ in their upper halves.
    struct Word {
        u32 before, amount, lo, hi, after, result;
    };
    const Word words[] = {
        {0x0000FFFF, 1, 0, 0x7FFFFFFF, 0x00010000, 1},                   // carries past the low halfword
        {0x00010002, 0xFFFFFFFD, 0, 0x7FFFFFFF, 0x0000FFFF, 1},          // borrows from it
        {0x00010002, 0xFFFFFFFB, 0x00010000, 0x7FFFFFFF, 0x00010000, 1}, // passes the low bound: clamped
        {0x00010000, 0xFFFFFFFF, 0x00010000, 0x7FFFFFFF, 0x00010000, 0}, // sits on it
        {0x00010000, 0, 0x00010000, 0x7FFFFFFF, 0x00010000, 0},          // a zero amount looks at the low bound
        {0xFFFF8000, 0xFFFFFF00, 0xFFFF0000, 0x00020000, 0xFFFF7F00, 1}, // negative word, signed bounds
        {0xFFFF0100, 0xFFFFFE00, 0xFFFF0000, 0x00020000, 0xFFFF0000, 1}, // clamped at a negative low bound
        {0xFFFFFFFE, 0x00030000, 0xFFFF0000, 0x00020000, 0x00020000, 1}, // a positive amount past the high bound
        {0x0001FFFF, 1, 0xFFFF0000, 0x00020000, 0x00020000, 1},          // reaches it exactly
        {0x00020000, 0x00010000, 0xFFFF0000, 0x00020000, 0x00020000, 0}, // sits on it
        {0x0001FFFE, 1, 0xFFFF0000, 0x00020000, 0x0001FFFF, 1},          // one below it
    };
    for (const Word& w : words) {
        SCOPED_TRACE(testing::Message() << std::hex << w.before << " + " << w.amount);
        Plant32(kData, w.before), Plant32(kData + 4, 0x5A5A5A5A);
        MemoryWatch word = WatchMemory();
        EXPECT_EQ(Call(WordAddClamp_routine, {kData, w.amount, w.lo, w.hi}).r0, w.result);
        if (w.after == w.before)
            word.ExpectUnchanged();
        else
            word.ExpectChanges({At32(kData, w.after)});
    }
}

TEST_F(StepsTest, StepAdvanceTakesTheNextRecordsGains) {
    const u32 m = MakeMember(2, {});
    {
        MemoryWatch watch = WatchMemory();
        Call(MemberStepAdvance_routine, {m});
        watch.ExpectChanges({At8(m + kMemByte1, 3),
                             At32(m + kMemWord16, 0x5A001003),
                             At16(m + kMemHalf10, 500 + 0x106),
                             {m + kMemBytes12, {253, 14, 6, 6}}});
    }
    MemoryWatch watch = WatchMemory();
    Call(MemberStepAdvance_routine, {m});
    // Capped at 999 and 255: the gains are never negative.
    watch.ExpectChanges({At8(m + kMemByte1, 4),
                         At32(m + kMemWord16, 0x5A001004),
                         At16(m + kMemHalf10, 999),
                         {m + kMemBytes12, {255, 14 + 0x90, 6 + 0xA0, 6 + 0xF0}}});
}

TEST_F(StepsTest, EvaluationGivesEachNewStepsIds) {
    // List A: id 50 at step 3, 51 and 52 at step 4, 53 at step 5, 50 again at 5.
    PlantList(kKind, 0, {50, 3, 51, 4, 52, 4, 53, 5, 50, 5, 0});
    // Whatever changes lies in the member (its step fields from the step advance, checked above, and its
    // cells) and the generator's state; the rest of the table and memory stay.
    auto evaluate = [this](u32 m, u32 target, u32 replace) {
        MemoryWatch watch = WatchMemory();
        Call(KindRecordEvaluate_routine, {m, target, replace});
        watch.ExpectChanges(
            watch.AsLeftWithin({{m, m + kMemberSize}, {kRandState, kRandState + 4}, {kData + 0xA00, kData + 0xA04}}));
    };
    u32 m = MakeMember(2, {1});
    CallChanging(KindRecordEvaluate_routine, {m, 2, 0}, {}); // a target at the current step changes nothing
    evaluate(m, 4, 0);
    EXPECT_EQ(Peek8(m + kMemByte1), 4u);
    EXPECT_EQ(Held(m), (std::vector<u16>{1, 50, 51, 52}));
    const u32 seed = Peek32(kRandState);
    evaluate(m, 5, 0);
    EXPECT_EQ(Held(m), (std::vector<u16>{1, 50, 51, 52})) << "full cells without replace keep their ids";
    EXPECT_EQ(Peek32(kRandState), seed) << "and draw nothing: the target is not the replace flag";

    m = MakeMember(4, {1, 50, 51, 52});
    evaluate(m, 5, 1);
    std::vector<u16> held = Held(m);
    EXPECT_EQ(std::count(held.begin(), held.end(), 0), 0) << "four cells stay in use";
    EXPECT_LE(std::count(held.begin(), held.end(), 50), 1) << "an id already held is not added again";
    for (u32 c = 0; c < 4; c++) EXPECT_EQ(Peek8(m + kMemCells + 6 * c) & 2, 0u);
    // With the generator at 1 the draw is 1130, and 1130 mod 5 drops entry 0 of the five: the oldest id.
    Plant32(0x02002270, kData + 0xA00), Put16(kData + 0xA00, 1);
    m = MakeMember(4, {1, 50, 51, 52});
    evaluate(m, 5, 1);
    EXPECT_EQ(Held(m), (std::vector<u16>{50, 51, 52, 53}));

    m = MakeMember(2, {});
    Put8(m + kMemFlags, 0);
    CallChanging(KindRecordEvaluate_routine, {m, 9, 1}, {}); // a member not in use

    // A step past 0x7F: list A is read at the step as the unsigned byte it is.
    PlantList(kKind, 0, {60, 0x81, 0});
    m = MakeMember(0x80, {1});
    evaluate(m, 0x81, 0);
    EXPECT_EQ(Peek8(m + kMemByte1), 0x81u);
    EXPECT_EQ(Held(m), (std::vector<u16>{1, 60, 0, 0}));

    // Ids past a byte (0x132) are compared and copied whole: one held is not added again, one that shares
    // only its low byte with a held id is; a replace over full cells keeps every id whole.
    PlantList(kKind, 0, {0x82, 0x32, 3, 0});
    m = MakeMember(2, {0x132});
    evaluate(m, 3, 0);
    EXPECT_EQ(Held(m), (std::vector<u16>{0x132, 0, 0, 0}));
    m = MakeMember(2, {0x32});
    evaluate(m, 3, 0);
    EXPECT_EQ(Held(m), (std::vector<u16>{0x32, 0x132, 0, 0}));
    m = MakeMember(2, {0x101, 0x102, 0x103, 0x104});
    evaluate(m, 3, 1);
    for (u16 id : Held(m)) EXPECT_TRUE(id == 0x132 || (id >= 0x101 && id <= 0x104)) << std::hex << id;

    // The filter constant is handed on: id 238 needs it to reach its global.
    Plant32(0x020546E4, 11), Put16(kData + 0x7F0, 11);
    PlantList(kKind, 0, {0x81, 0x6E, 3, 0});
    m = MakeMember(2, {1});
    evaluate(m, 3, 0);
    EXPECT_EQ(Held(m), (std::vector<u16>{1, 238, 0, 0}));
    Put16(kData + 0x7F0, 12);
    m = MakeMember(2, {1});
    evaluate(m, 3, 0);
    EXPECT_EQ(Held(m), (std::vector<u16>{1, 0, 0, 0}));
}

} // namespace
} // namespace steps_test

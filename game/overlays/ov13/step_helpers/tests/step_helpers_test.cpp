// The main state machine's small routines: the text wait, the winning
// category over hand-worked points and draws (and the interpreter while the
// starter enhancement is on), the companion menu's item text through the
// real tag formatter, and the score panel's four lines through the real
// text formatting and window content routines.
#include <array>
#include <string>
#include <vector>

#include "game/overlays/ov13/tests/question_screen_fixture.h"

namespace step_helpers_test {
namespace {
using namespace ov13test;

class Ov13StepHelpersTest : public QuestionScreenTest {
protected:
    void SetUp() override {
        QuestionScreenTest::SetUp();
        block = MakeBlock();
    }
    u32 block = 0;
};

TEST_F(Ov13StepHelpersTest, WaitThenEntersTheTextWaitAndKeepsThePhase) {
    Put8(block + kStPhase, 13);
    PlantDistinct(block + kStResumeStep, 4, 7);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov13WaitThen_routine, {0x80000025});
    // The step and the whole resume word; the phase and every other field kept.
    watch.ExpectChanges(
        {fentest::At32(block + kStStep, kStepTextWait), fentest::At32(block + kStResumeStep, 0x80000025)});
}

TEST_F(Ov13StepHelpersTest, BestCategoryTakesTheLargestSumAndTheLowestOnTies) {
    struct Case {
        const char* name;
        std::vector<std::array<u32, 3>> set; // category, points, draw
        u32 expected;
    };
    const Case cases[] = {
        {"all zero", {}, 0},
        {"a tie keeps the lower", {{3, 5, 0}, {9, 5, 0}}, 3},
        {"the draw decides", {{3, 5, 0}, {9, 4, 2}}, 9},
        {"a sum beyond a byte", {{14, 255, 254}, {15, 255, 255}}, 15},
        {"points alone lose to a larger sum", {{0, 200, 100}, {1, 255, 44}}, 0},
        {"the last category", {{15, 1, 0}}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(block + kStPoints, 2 * kCategoryCount, 0);
        for (const auto& [k, points, draw] : c.set) {
            Put8(block + kStPoints + k, points);
            Put8(block + kStDraws + k, draw);
        }
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov13BestCategory_routine, {}).r0, c.expected);
        watch.ExpectUnchanged();
    }
}

TEST_F(Ov13StepHelpersTest, BestCategoryRunsInTheInterpreterWhileAnyStarterIsOn) {
    FEN_REQUIRE_INTERPRETER();
    static const u32 flags[6] = {1, 0, 0, 0, 0, 0};
    Fill(block + kStPoints, 2 * kCategoryCount, 0);
    Put8(block + kStPoints + 4, 9);
    Plant32(Ov13BestCategory_routine.address, 0xE3A0002A);     // the patched code: mov r0, #42
    Plant32(Ov13BestCategory_routine.address + 4, 0xE12FFF1E); // bx lr
    recomp.enhancements = flags;
    const u32 result = Call(Ov13BestCategory_routine, {}).r0;
    recomp.enhancements = nullptr;
    EXPECT_EQ(result, 42u);
    EXPECT_EQ(Call(Ov13BestCategory_routine, {}).r0, 4u) << "the native body again once it is off";
}

TEST_F(Ov13StepHelpersTest, CandidateTextFormatsTheKindOfTheItem) {
    constexpr u32 kSource = 0x02202000, kOut = 0x02202100;
    Plant32(0x0238BE44, kSource);
    Plant32(0x0238BE48, 0);
    PlantString(kSource, "Companion");
    Put16(block + kStCandidateKinds + 2 * 2, 0x0123);
    Put16(block + kStCandidateKinds + 2 * 30, 0xFFF9); // past any count: the routine reads it all the same
    struct Seen {
        u32 r0, r1, r2, r3, word0, word16;
    };
    std::vector<Seen> seen;
    MainThrough(TextTagFormat_routine.address, &TextTagFormat, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        seen.push_back({r[0], r[1], r[2], r[3], fen::Ld32(params), fen::Ld32(params + 16)});
    });
    struct Case {
        u32 item, kind, reference;
    } cases[] = {{2, 0x0123, 0x10123}, {30, 0xFFFFFFF9, 0xFFFFFFF9}};
    for (const Case& c : cases) {
        seen.clear();
        Fill(kOut, 16, 0xCC);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov13CandidateText_routine, {kOut, c.item}).r0, kOut);
        watch.ExpectChanges({{kOut, {'C', 'o', 'm', 'p', 'a', 'n', 'i', 'o', 'n', 0}}}); // the text alone
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].r0, kOut);
        EXPECT_EQ(seen[0].r1, 1024u);
        EXPECT_EQ(seen[0].r2, kSource);
        EXPECT_EQ(seen[0].r3, 0u);
        EXPECT_EQ(seen[0].word0, c.kind) << "the kind, sign-extended";
        EXPECT_EQ(seen[0].word16, c.reference) << "the kind as a kind reference";
        EXPECT_EQ(String(kOut), "Companion");
    }
}

TEST_F(Ov13StepHelpersTest, ScoresDrawWritesFourLinesOfFourCategories) {
    constexpr u32 kWindow = 5, kFlags = 0x40;
    UseTextsById();
    UseWindow(kWindow);
    Plant32(0x0238C000, 0x700);
    Plant32(0x0238C004, kFlags);
    Plant32(0x0238C008, 0x701);
    Plant32(0x0238C00C, 0x703);
    for (u32 k = 0; k < kCategoryCount; k++) Put8(block + kStPoints + k, 10 * k + 1);
    struct Line {
        u32 dst, size, id, flags;
        std::array<u32, 4> numbers;
    };
    std::vector<Line> formatted;
    MainThrough(TextFormatById_routine.address, &TextFormatById, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        formatted.push_back(
            {r[0],
             r[1],
             r[2],
             r[3],
             {fen::Ld32(params + 36), fen::Ld32(params + 40), fen::Ld32(params + 44), fen::Ld32(params + 48)}});
    });
    std::vector<std::string> drawn;
    Fake(TextDrawString_routine.address, [&](u32* r) { drawn.push_back(String(r[3])); });
    const u32 slot = ov29services::kWindowSlots + windows::kSlotSize * kWindow;
    const u32 content = Peek32(slot + windows::kSlotContent);

    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov13ScoresDraw_routine, {kWindow});
    // The content cleared first and sent whole (the slot's fields are the window routines',
    // the lines the text printer's scratch slots, whose tests check them).
    auto own = ov29services::TextScratchRanges();
    own.push_back({slot, slot + windows::kSlotSize});
    watch.ExpectChanges(std::vector{fentest::ZerosAt(content, 2 * 64)} + watch.AsLeftWithin(own));
    EXPECT_EQ(Peek32(slot + windows::kSlotPending), 2u * 64) << "and sent whole";
    const u32 ids[] = {0x700, 0x701, 0x6CC, 0x703};
    ASSERT_EQ(formatted.size(), 4u);
    const auto draws = CallsTo(TextDrawString_routine.address);
    ASSERT_EQ(draws.size(), 4u);
    for (u32 line = 0; line < 4; line++) {
        SCOPED_TRACE(line);
        EXPECT_EQ(formatted[line].size, 1024u);
        EXPECT_EQ(formatted[line].id, ids[line]);
        EXPECT_EQ(formatted[line].flags, kFlags);
        for (u32 j = 0; j < 4; j++) EXPECT_EQ(formatted[line].numbers[j], 10 * (4 * line + j) + 1);
        EXPECT_EQ(draws[line].r0, kWindow);
        EXPECT_EQ(draws[line].r1, 4u);
        EXPECT_EQ(draws[line].r2, 12 * line);
        EXPECT_EQ(draws[line].r3, formatted[line].dst) << "the line just formatted";
        EXPECT_EQ(drawn[line], "T" + std::to_string(ids[line]));
    }
}

} // namespace
} // namespace step_helpers_test

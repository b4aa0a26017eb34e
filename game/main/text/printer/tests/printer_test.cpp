// The printer engine step by step: placing, wrapping, line and page breaks,
// the waits and their endings, scrolling and the finished states.
#include "game/main/text/printer/tests/printer_fixture.h"

namespace text_test {
namespace {

TEST_F(PrinterTest, FastTextIsPlacedInOneStepWithLineBreaks) {
    Start("AB\nC", pr::kFlagFast);
    EXPECT_EQ(State(), pr::kNewPage);
    // The callbacks may read the record: from a new page they see it printing.
    std::vector<u32> statesSeen;
    Stub(kCallbacks + pr::kDrawFn, [this, &statesSeen](u32* r) {
        statesSeen.push_back(fen::Ld32(kPrinter + pr::kState));
        r[0] = drawAdvance;
    });
    // The whole step: the fast budget less three glyphs, the delay after the last one,
    // the pen after "C" on the second line, the cursor and code at the terminator.
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kTextEnd), Word(pr::kBudget, 1024 - 3),
                            Word(pr::kCountdown, 1), Word(pr::kCursor, kPrinterText + 4),
                            At16(kPrinter + pr::kCode, 0), Word(pr::kPenX, 18), Word(pr::kPenY, 36)}),
              pr::kTextEnd);
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'A'}, {18, 20, 'B'}, {10, 36, 'C'}}));
    EXPECT_EQ(statesSeen, (std::vector<u32>(3, pr::kPrinting)));
    EXPECT_EQ(Count(pr::kNewPageFn), 1u);
    EXPECT_EQ(Count(pr::kStepEndFn), 1u);
    EXPECT_EQ(Field(pr::kStepCount), 1u);
    // The end of the text: finished, or closed with flag 0x200.
    EXPECT_EQ(Step(), pr::kFinished);
    Start("A", pr::kFlagFast | pr::kFlagClosedState);
    Step();
    EXPECT_EQ(Step(), pr::kClosed);
}

TEST_F(PrinterTest, AGlyphEndingOnTheRightLimitStaysOnTheLine) {
    // Origin 10, limit 100: eleven 8-pixel glyphs end at 98; a 2-pixel one ending at 100 still fits.
    widths['W'] = 2;
    Start("AAAAAAAAAAAW"
          "B",
          pr::kFlagFast);
    Step();
    const auto glyphs = Drawn();
    ASSERT_EQ(glyphs.size(), 13u);
    EXPECT_EQ(glyphs[11], (Glyph{98, 20, 'W'}));
    EXPECT_EQ(glyphs[12], (Glyph{10, 36, 'B'}));
}

TEST_F(PrinterTest, LineBreaksAndTheLineEndFlag) {
    Start("A\r\nB", pr::kFlagFast);
    Step();
    ASSERT_FALSE(Drawn().empty());
    EXPECT_EQ(Drawn().back(), (Glyph{10, 52, 'B'})) << "CR and LF are two breaks";
    Start("A\r\nB", pr::kFlagFast | pr::kFlagLineEnds);
    EXPECT_EQ(Step(), pr::kTextEnd);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Field(pr::kCursor), kPrinterText + 1);
}

TEST_F(PrinterTest, OneCharacterPerStepWithTheCharacterDelay) {
    Start("ABC", 0);
    std::vector<u32> states;
    for (int i = 0; i < 5; i++) states.push_back(Step());
    // Each step prints one character, then waits one frame (delay 1) and prints in that same step.
    EXPECT_EQ(states, (std::vector<u32>{pr::kCharWait, pr::kCharWait, pr::kCharWait, pr::kTextEnd, pr::kFinished}));
    EXPECT_EQ(Drawn().size(), 3u);
    // A longer delay holds the printer in state 5.
    Start("AB", 0);
    Step();
    SetField(pr::kCharDelay, 3);
    SetField(pr::kCountdown, 3);
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_EQ(Drawn().size(), 2u);
}

TEST_F(PrinterTest, HurryAndSoundInTheCharacterWait) {
    Start("ABCD", pr::kFlagHurry | pr::kFlagSound);
    Step();
    SetField(pr::kCountdown, 5);
    hurryResult = 1;
    Step();
    EXPECT_EQ(Count(pr::kHurryFn), 1u);
    EXPECT_EQ(CallsTo(SndPrinterBlip_routine.address).size(), 1u);
    EXPECT_EQ(Peek8(kPrinter + pr::kFast), 1u);
    EXPECT_EQ(Drawn().size(), 4u) << "hurried: the rest in that step";
    // Timed waits switch the hurry poll off.
    Start("ABCD", pr::kFlagHurry | pr::kFlagTimedWaits);
    Step();
    Step();
    EXPECT_EQ(Count(pr::kHurryFn), 0u);
}

TEST_F(PrinterTest, PageFullWaitsThenScrollsOrClears) {
    // Lines at y 20, 36, 52, 68; the fifth break reaches 84 >= 80.
    StartWhole("A\nB\nC\nD\nE", 0);
    // The whole step: four glyphs of the budget, the pen at the start of the fifth line,
    // the cursor on "E", the page wait's countdown and start flag, the page not cleared.
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kState, pr::kPageWait), Word(pr::kBudget, 1000 - 4),
                            Word(pr::kCountdown, 120), At8(kPrinter + pr::kWaitStart, 1), Word(pr::kPageClear, 0),
                            Word(pr::kCursor, kPrinterText + 8), At16(kPrinter + pr::kCode, '\n'),
                            Word(pr::kPenX, kOriginX), Word(pr::kPenY, kOriginY + 4 * kLineHeight)}),
              pr::kPageWait);
    EXPECT_EQ(Drawn().size(), 4u);
    // Without flag 0x08 the wait ends at its first step; the page scrolls for bottom / 2 steps.
    Log().clear();
    EXPECT_EQ(Step(), pr::kScrolling);
    EXPECT_EQ(Count(pr::kWaitEndFn), 1u);
    EXPECT_EQ(PenX(), kOriginX);
    EXPECT_EQ(PenY(), kOriginY);
    EXPECT_EQ(Field(pr::kCountdown), 40u);
    for (int i = 0; i < 39; i++) ASSERT_EQ(Step(), pr::kScrolling);
    EXPECT_EQ(Step(), pr::kPrinting);
    EXPECT_EQ(Count(pr::kScrollFn), 40u);
    EXPECT_EQ(Step(), pr::kTextEnd);
    ASSERT_FALSE(Drawn().empty());
    EXPECT_EQ(Drawn().back(), (Glyph{10, 20, 'E'}));
    // With the page-clear flag the next page is a new page.
    StartWhole("A\nB\nC\nD\nE", 0);
    Step();
    SetField(pr::kPageClear, 1);
    EXPECT_EQ(Step(), pr::kNewPage);
    // A pen moved back above the bottom (signed) while waiting goes on printing from the line start:
    // only the state and the pen's x change.
    for (auto [y, state] :
         {std::pair<s32, u32>{kBottom - 1, pr::kPrinting}, {-5, pr::kPrinting}, {kBottom, pr::kScrolling}}) {
        SCOPED_TRACE(y);
        StartWhole("A\nB\nC\nD\nE", 0);
        EXPECT_EQ(Step(), pr::kPageWait);
        SetField(pr::kPenX, 77);
        SetField(pr::kPenY, static_cast<u32>(y));
        const u32 flags = Field(pr::kFlags), steps = Field(pr::kStepCount);
        Log().clear();
        EXPECT_EQ(Step(), state);
        EXPECT_EQ(PenX(), kOriginX);
        EXPECT_EQ(PenY(), state == pr::kPrinting ? y : kOriginY);
        EXPECT_EQ(Field(pr::kFlags), flags);
        EXPECT_EQ(Field(pr::kStepCount), steps + 1);
        EXPECT_EQ(Count(pr::kWaitEndFn), 1u);
    }
    // The page is full when a line starts on the bottom limit itself, not one below it.
    for (auto [bottom, state] : {std::pair<u32, u32>{84, pr::kPageWait}, {85, pr::kTextEnd}}) {
        StartWhole("A\nB\nC\nD\nE", 0);
        SetField(pr::kBottomLimit, bottom);
        EXPECT_EQ(Step(), state) << bottom;
    }
}

TEST_F(PrinterTest, FastModeHasNoPageWait) {
    Start("A\nB\nC\nD\nE\nF\nG", pr::kFlagFast);
    EXPECT_EQ(Step(), pr::kTextEnd);
    ASSERT_FALSE(Drawn().empty());
    EXPECT_EQ(Drawn().back(), (Glyph{10, 116, 'G'}));
}

TEST_F(PrinterTest, APageWaitAtTheEndOfTheTextFinishes) {
    StartWhole("A\nB\nC\nD\n", 0);
    EXPECT_EQ(Step(), pr::kPageWait);
    Log().clear();
    EXPECT_EQ(Step(), pr::kFinished);
    EXPECT_EQ(Count(pr::kNewPageFn), 0u);
    EXPECT_EQ(Count(pr::kScrollFn), 0u);
}

TEST_F(PrinterTest, AWideCharacterWrapsIntoAPageWait) {
    widths['W'] = 200;
    Start("W", 0);
    EXPECT_EQ(Step(), pr::kPageWait);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(Field(pr::kCursor), kPrinterText) << "read again on the next line";
    // In fast mode the same text ends the step once the budget is spent instead of looping.
    Start("W", pr::kFlagFast);
    EXPECT_EQ(Step(), pr::kCharWait);
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(PrinterTest, WaitsPollAfterResettingTheInputChannel) {
    StartWhole("A\nB\nC\nD\nE", pr::kFlagWaitNeedsPoll);
    EXPECT_EQ(Step(), pr::kPageWait);
    Log().clear();
    // First waiting step: the input channel is reset, no poll; the prompt gets (-1, -1). The
    // wait-start byte is cleared alone, not the override code in the halfword it shares.
    Put8(kPrinter + pr::kOverride, 'O');
    EXPECT_EQ(Step(), pr::kPageWait);
    EXPECT_EQ(Peek8(kPrinter + pr::kWaitStart), 0u);
    EXPECT_EQ(Peek8(kPrinter + pr::kOverride), 'O');
    ASSERT_EQ(CallOrder(), (std::vector<u32>{InputEdgeReset_routine.address, InputRepeatResetB_routine.address,
                                             InputRepeatLockB_routine.address, kCallbacks + pr::kPromptFn}));
    // Each on channel 0.
    ExpectCallsTo(InputEdgeReset_routine, {{0}});
    ExpectCallsTo(InputRepeatResetB_routine, {{0}});
    ExpectCallsTo(InputRepeatLockB_routine, {{0}});
    EXPECT_EQ(CallsTo(kCallbacks + pr::kPromptFn)[0].r1, 0xFFFFFFFFu);
    EXPECT_EQ(CallsTo(kCallbacks + pr::kPromptFn)[0].r2, 0xFFFFFFFFu);
    Log().clear();
    EXPECT_EQ(Step(), pr::kPageWait);
    EXPECT_EQ(Count(pr::kAdvancePollFn), 1u);
    pollResult = 1;
    EXPECT_EQ(Step(), pr::kScrolling);
}

TEST_F(PrinterTest, TimedWaitsCountDownBelowZero) {
    StartWhole("A\nB\nC\nD\nE", pr::kFlagWaitNeedsPoll | pr::kFlagTimedWaits);
    Step();
    SetField(pr::kCountdown, 0);
    EXPECT_EQ(Step(), pr::kScrolling) << "a countdown of 0 ends the wait at its first step";
    EXPECT_EQ(Count(pr::kPromptFn), 0u);
    StartWhole("A\nB\nC\nD\nE", pr::kFlagWaitNeedsPoll | pr::kFlagTimedWaits);
    Step();
    SetField(pr::kCountdown, 2);
    const u32 steps = Field(pr::kStepCount);
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, steps + 1), Word(pr::kCountdown, 1)}), pr::kPageWait);
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, steps + 2), Word(pr::kCountdown, 0)}), pr::kPageWait);
    // Below zero: back to the origin, and the page scrolls for bottom / 2 steps.
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, steps + 3), Word(pr::kCountdown, kBottom / 2),
                            Word(pr::kPenX, kOriginX), Word(pr::kPenY, kOriginY), Word(pr::kState, pr::kScrolling)}),
              pr::kScrolling);
    EXPECT_EQ(Count(pr::kAdvancePollFn), 0u);
    EXPECT_EQ(Count(pr::kPromptFn), 0u);
}

TEST_F(PrinterTest, TimedCloseAfterTheText) {
    Start("A", pr::kFlagFast | pr::kFlagTimedClose | pr::kFlagWaitNeedsPoll | pr::kFlagTimedWaits);
    Step();
    SetField(pr::kDisplayTime, 5);
    EXPECT_EQ(Step(), pr::kTimedClose);
    EXPECT_EQ(Field(pr::kCountdown), 3u) << "display time less the steps so far";
    EXPECT_EQ(Peek8(kPrinter + pr::kWaitStart), 1u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Step(), pr::kTimedClose);
    EXPECT_EQ(Step(), pr::kFinished);
    // Without a display time the default wait counts.
    Start("A", pr::kFlagFast | pr::kFlagTimedClose);
    SetField(pr::kDisplayTime, 0xFFFFFFFF);
    Step();
    Step();
    EXPECT_EQ(Field(pr::kCountdown), 120u);
    // Without the poll flag the close is one of the waits that end at their first step.
    Log().clear();
    EXPECT_EQ(Step(), pr::kFinished);
    EXPECT_EQ(Count(pr::kWaitEndFn), 1u);
    // A display time of 0 is a time, not its absence: less the two steps, below zero.
    Start("A", pr::kFlagFast | pr::kFlagTimedClose);
    SetField(pr::kDisplayTime, 0);
    Step();
    Step();
    EXPECT_EQ(SField(pr::kCountdown), -2);
}

TEST_F(PrinterTest, StatesWithoutStepBehaviour) {
    Start("A", pr::kFlagFast);
    // The step counter alone.
    for (u32 state : {pr::kIdle, pr::kFinished, pr::kFinishedAfterWait, pr::kClosed, 17u, 0x80000000u}) {
        SCOPED_TRACE(state);
        SetField(pr::kState, state);
        SetField(pr::kStepCount, 7);
        Log().clear();
        EXPECT_EQ(StepChanging({Word(pr::kStepCount, 8)}), state);
        EXPECT_TRUE(Log().empty());
    }
    SetField(pr::kState, pr::kClose);
    EXPECT_EQ(StepChanging({Word(pr::kStepCount, 9), Word(pr::kState, pr::kClosed)}), pr::kClosed);
    // The waits entered only by writing the state word.
    const struct {
        u32 state, next;
    } waits[] = {{pr::kWaitThenClosed, pr::kClosed},
                 {pr::kWaitBeforeText, pr::kNewPage},
                 {pr::kWaitThenFinished2, pr::kFinishedAfterWait}};
    for (auto w : waits) {
        SCOPED_TRACE(w.state);
        Start("A", pr::kFlagTimedWaits);
        SetField(pr::kState, w.state);
        SetField(pr::kCountdown, 0);
        // Counted below zero, the wait ends: its callback, the next state.
        EXPECT_EQ(StepChanging({Word(pr::kStepCount, 1), Word(pr::kCountdown, 0xFFFFFFFF), Word(pr::kState, w.next)}),
                  w.next);
        ExpectCallsTo(kCallbacks + pr::kWaitEndFn, {{kUserWord}});
    }
}

TEST_F(PrinterTest, FlagsSilenceTheStepEndAndNewPageCallbacks) {
    Start("A", pr::kFlagFast | pr::kFlagNoStepEnd | pr::kFlagNoNewPage);
    Step();
    EXPECT_EQ(Count(pr::kStepEndFn), 0u);
    EXPECT_EQ(Count(pr::kNewPageFn), 0u);
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(PrinterTest, FixedAdvanceAndTheDeleteCharacter) {
    Start("A\x7F"
          "B",
          pr::kFlagFast);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'A'}, {18, 20, 0x7F}, {24, 20, 'B'}}));
    EXPECT_EQ(Count(pr::kWidthFn), 2u);
    Start("AB", pr::kFlagFast);
    SetField(pr::kFixedAdvance, 12);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 'A'}, {22, 20, 'B'}}));
    EXPECT_EQ(Count(pr::kWidthFn), 0u);
    // Escapes and two-byte codes are read as one character.
    SetField(pr::kFixedAdvance, 0);
    Start("~41\x82\xA0", pr::kFlagFast);
    Step();
    EXPECT_EQ(Drawn(), (std::vector<Glyph>{{10, 20, 0x41}, {18, 20, 0x82A0}}));
}

} // namespace
} // namespace text_test

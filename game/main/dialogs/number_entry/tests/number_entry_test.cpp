// The number-entry dialog: digits, the layout of cursor and range, the input
// step by buttons and touch, the touch hit test, drawing, and the frame that
// ends the dialog.
#include <tuple>

#include "game/main/dialogs/tests/dialog_fixture.h"

namespace number_entry_test {
namespace {

using namespace dialogtest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kRec = 0x02100000, kCell = 0x02100100, kDigits = 0x02100200, kSteps = 0x02100300,
              kTemplates = 0x02100400;
// The window id is a signed byte; this one has the top bit set.
constexpr u32 kWindow = 0xFFFFFF89, kNoTouch = 0x1000, kNone = dialogs::kNone;
// The window's pixel rectangle: top 40, bottom 88, left 64, right 192.
constexpr u32 kTop = 40, kBottom = 88, kLeft = 64, kRight = 192;

// NumEntryInput pushes r4-r6 and lr and takes 52 bytes of locals below them, its snapshot 8 bytes up;
// NumEntryTouchKey pushes r4, r5 and lr and takes 56, its snapshot at its SP.
constexpr u32 kInputFrame = 16 + 52, kTouchKeyFrame = 12 + 56;

struct Input {
    u32 repeat = 0, pressed = 0, touchFlags = 0, x = kNoTouch, y = kNoTouch;
};
Input input;

class NumberEntryTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        input = {};
        for (u32 pool : {0x02039514u, 0x020395C8u, 0x0203967Cu}) Plant32(pool, kCell);
        for (u32 i = 0, p = 1; i < 10; i++, p *= 10) Plant32(kSteps + 4 * i, p);
        Plant32(0x02039948, kSteps);
        Plant32(0x020399F8, kNoTouch);
        Plant32(0x02039B08, kNoTouch);
        Stub(HookDivS32_routine, SignedDivide);
        Stub(InputRepeatStep_routine, [](u32* r) { RecompWrite16(r[1], input.repeat); });
        Stub(MaskRecordStep_routine, [](u32* r) { RecompWrite16(r[1], input.pressed); });
        Stub(ListInputSample_routine, [](u32* r) {
            RecompWrite16(r[0], input.touchFlags);
            RecompWrite32(r[0] + 4, input.x);
            RecompWrite32(r[0] + 8, input.y);
            return 0u;
        });
        Stub(WindowGetPixelRect_routine, [](u32* r) {
            RecompWrite32(r[1], kTop), RecompWrite32(r[1] + 4, kBottom);
            RecompWrite32(r[1] + 8, kLeft), RecompWrite32(r[1] + 12, kRight);
        });
        Answer(WinKindIIsOpen_routine, 1);
        for (const fen::Routine* rt :
             {&WinKindISetMark2_routine, &WinKindISet450_routine, &WindowEraseCells_routine,
              &WinKindISetState5_routine, &WinKindIClose_routine, &TextDrawInWindow_routine, &TextDrawRule_routine})
            Stub(*rt);
        Answer(WinKindIFn305b4_routine, kWindow);
    }
    // Every call on the window names it by its id as the signed byte it was stored as.
    void ExpectLoggedCalls() override {
        for (const fen::Routine* rt :
             {&WindowEraseCells_routine, &WinKindISetState5_routine, &WinKindIClose_routine, &WinKindISet450_routine,
              &WinKindIIsOpen_routine, &WinKindIIndexResult_routine, &WinKindISetMark2_routine,
              &WindowGetPixelRect_routine, &TextDrawInWindow_routine, &TextDrawRule_routine})
            for (const fentest::Call& c : Calls(*rt)) EXPECT_EQ(c.r0, kWindow) << std::hex << rt->address;
    }
    // A record: value range, digits, the digit row's right edge x 96 and top y 8 in the window.
    void Record(s32 initial, s32 min, s32 max, u32 digits) {
        Plant32(kRec + 4, static_cast<u32>(initial));
        Plant32(kRec + 8, static_cast<u32>(min));
        Plant32(kRec + 12, static_cast<u32>(max));
        Plant32(kRec + 16, digits);
        Put8(kRec + 20, kWindow);
        Plant32(kRec + 32, 96);
        Plant32(kRec + 36, 8);
        Call(NumEntryLayout_routine, {kRec});
    }
    u32 Cursor() { return Peek8(kRec + 40); }
    u32 Step(const Input& in) {
        input = in;
        return Run(NumEntryInput_routine, {kRec});
    }
};

TEST_F(NumberEntryTest, DigitsOfTheAbsoluteValue) {
    struct Case {
        s32 value;
        u32 n;
        std::vector<u32> digits;
        u32 sign;
    } cases[] = {
        {492, 3, {2, 9, 4}, 1},
        {492, 5, {2, 9, 4, 0, 0}, 1},
        {0, 2, {0, 0}, kNone},
        {-35, 3, {5, 3, 0}, kNone},
        {1234, 2, {4, 3}, 1},
        {7, 0, {}, 1},
        {-70001, 6, {1, 0, 0, 0, 7, 0}, kNone}, // above a halfword
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Fill(kDigits, 40, 0xEE);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(DigitsSplit_routine, {kDigits, static_cast<u32>(c.value), c.n}), c.sign);
        std::vector<ChangedBytes> digits; // no more than n of them
        for (u32 i = 0; i < c.n; i++) digits.push_back(At32(kDigits + 4 * i, c.digits[i]));
        watch.ExpectChanges(digits);
        // One division by 10 a digit, each of the magnitude the one before left.
        std::vector<fentest::ArgList> divisions;
        for (u32 i = 0, v = static_cast<u32>(c.value < 0 ? -c.value : c.value); i < c.n; i++, v /= 10)
            divisions.push_back({v, 10});
        ExpectCallsTo(HookDivS32_routine, divisions);
    }
}

TEST_F(NumberEntryTest, LayoutSetsTheRangeAndTheCursor) {
    struct Case {
        s32 initial, max;
        u32 digits, range, cursor;
    } cases[] = {
        {1, 492, 3, 3, 0}, {120, 492, 3, 3, 2}, {0, 0, 3, 1, 0},
        {35, 99, 4, 2, 1}, {0, 9999, 4, 4, 0},  {70000, 123456, 6, 6, 4}, // above a halfword
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initial << " of " << c.max);
        Plant32(kCell, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        Record(c.initial, 0, c.max, c.digits);
        const std::vector<ChangedBytes> planted = {At32(kRec + 4, static_cast<u32>(c.initial)),
                                                   At32(kRec + 8, 0),
                                                   At32(kRec + 12, static_cast<u32>(c.max)),
                                                   At32(kRec + 16, c.digits),
                                                   At8(kRec + 20, kWindow),
                                                   At32(kRec + 32, 96),
                                                   At32(kRec + 36, 8)};
        std::vector<ChangedBytes> changes = planted;
        for (const ChangedBytes& b : {At32(kCell, kRec), At32(kRec, static_cast<u32>(c.initial)),
                                      At8(kRec + 40, c.cursor), At8(kRec + 41, c.range)})
            changes.push_back(b);
        watch.ExpectChanges(changes);
    }
}

TEST_F(NumberEntryTest, ButtonsStepTheValueWithinItsBounds) {
    Record(1, 1, 492, 3);
    struct Frame {
        Input in;
        u32 result;
        s32 value;
        u32 cursor;
        std::vector<u32> sounds;
    } frames[] = {
        {{.repeat = 0x80}, 0, 1, 0, {2}},   // down at the minimum
        {{.repeat = 0x40}, 1, 2, 0, {3}},   // up by 1
        {{.repeat = 0x10}, 0, 2, 2, {3}},   // right from digit 0 wraps to the top digit
        {{.repeat = 0x80}, 1, 1, 2, {3}},   // down by 100 below 0: held at the minimum (a signed compare)
        {{.repeat = 0x40}, 1, 101, 2, {3}}, // up by 100
        {{.repeat = 0x40}, 1, 201, 2, {3}}, {{.repeat = 0x40}, 1, 301, 2, {3}},
        {{.repeat = 0x40}, 1, 401, 2, {3}}, {{.repeat = 0x40}, 1, 492, 2, {3}}, // held at the maximum
        {{.repeat = 0x40}, 0, 492, 2, {2}},                                     // up at the maximum
        {{.repeat = 0x20}, 0, 492, 0, {3}},                                     // left from the top digit wraps to 0
        {{.repeat = 0x20}, 0, 492, 1, {3}}, {{.repeat = 0x80}, 1, 482, 1, {3}},
        {{.pressed = 0x3}, 3, 482, 1, {}}, // A and B: A
        {{.pressed = 0x2}, 2, 482, 1, {}},
    };
    int n = 0;
    for (const Frame& fr : frames) {
        SCOPED_TRACE(++n);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(fr.in), fr.result);
        // Only the value and the cursor byte; the samples live on the stack.
        watch.ExpectChanges({At32(kRec, static_cast<u32>(fr.value)), At8(kRec + 40, fr.cursor)});
        ExpectSounds(fr.sounds);
        // The cursor mark: x = right edge - 12 (cursor + 1) + 3, from y - 1 to y + 15.
        const u32 x = 96 - 12 * (fr.cursor + 1) + 3;
        if (fr.in.pressed == 0) ExpectCallsTo(WinKindISetMark2_routine, {{kWindow, 7, x, 7, x, 23}});
        // The pressed mask, then the repeat mask for the cursor and again for the value, of channel 0.
        ExpectChannelZeroMasks(kInputFrame, {{&MaskRecordStep_routine, 1, 44}, {&InputRepeatStep_routine, 2, 48}});
        // The touch key samples before up and down and again before A and B, in its own frame below the
        // input's; a frame that gets past both samples once more for the digit choice, in the input's.
        const u32 keySnapshot = kStackTop - kInputFrame - kTouchKeyFrame, inputSnapshot = kStackTop - kInputFrame + 8;
        std::vector<std::vector<u32>> samples = {{keySnapshot, 1}};
        if (fr.result != 1) samples.push_back({keySnapshot, 1});
        if (fr.result == 0) samples.push_back({inputSnapshot, 1});
        ExpectCallsTo(ListInputSample_routine, samples);
    }
    // A range past a halfword on both sides: the value and both bounds are compared and clamped as
    // whole signed words (the cursor starts on digit 4, a step of 10000). The row's place past a
    // halfword too: the cursor mark takes both words whole.
    Record(65530, -70000, 70000, 5);
    Plant32(kRec + 32, 0x10060), Plant32(kRec + 36, 0x10008);
    struct Wide {
        s32 before;
        u32 repeat, result;
        s32 value;
        u32 sound;
    } wide[] = {
        {65530, 0x40, 1, 70000, 3},   {70000, 0x40, 0, 70000, 2},   {70000, 0x80, 1, 60000, 3},
        {-65000, 0x80, 1, -70000, 3}, {-70000, 0x80, 0, -70000, 2}, {-70000, 0x40, 1, -60000, 3},
    };
    for (const Wide& fr : wide) {
        SCOPED_TRACE(testing::Message() << fr.before << " repeat 0x" << std::hex << fr.repeat);
        Plant32(kRec, static_cast<u32>(fr.before));
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step({.repeat = fr.repeat}), fr.result);
        watch.ExpectChanges({At32(kRec, static_cast<u32>(fr.value)), At8(kRec + 40, 4)});
        ExpectSounds(std::vector<u32>{fr.sound});
        const u32 x = 0x10060 - 12 * 5 + 3;
        ExpectCallsTo(WinKindISetMark2_routine, {{kWindow, 7, x, 0x10007, x, 0x10017}});
    }
    Plant32(kRec + 32, 96), Plant32(kRec + 36, 8);
    // Digit 5 steps by 100000, past a halfword: the table entry read whole both ways.
    Record(150000, -300000, 300000, 6);
    ASSERT_EQ(Cursor(), 5u);
    for (auto [repeat, value] : {std::pair<u32, s32>{0x40, 250000}, {0x80, 50000}}) {
        SCOPED_TRACE(repeat);
        Plant32(kRec, 150000);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step({.repeat = repeat}), 1u);
        watch.ExpectChanges({At32(kRec, static_cast<u32>(value)), At8(kRec + 40, 5)});
        ExpectSounds(std::vector<u32>{3});
        ExpectCallsTo(WinKindISetMark2_routine, {{kWindow, 7, 96 - 72 + 3, 7, 96 - 72 + 3, 23}});
    }
    // The window no longer open: the kind-I result decides.
    Answer(WinKindIIsOpen_routine, 0);
    Answer(WinKindIIndexResult_routine, 1);
    EXPECT_EQ(Step({}), 3u);
    Answer(WinKindIIndexResult_routine, kNone);
    EXPECT_EQ(Step({}), 2u);
}

TEST_F(NumberEntryTest, TouchSelectsAndCountsDigits) {
    // The digit row: O = 64 + 96 = 160, three digits: P = 124, T = 40 + 8 = 48.
    Record(5, 0, 999, 3);
    struct Case {
        u32 x, y, hit;
    } cases[] = {
        {kNoTouch, 50, kNone},
        {50, 50, 0xFFFFFFFE},
        {200, 50, 0xFFFFFFFE},
        {100, 50, kNoTouch - 0x10000},
        {159, 50, 0},
        {148, 38, 1},
        {125, 70, 2},
        {120, 50, 2},
        {164, 50, 0},
        {165, 50, kNoTouch - 0x10000},
        {164, 37, kNoTouch - 0x10000},
        // The window's rect widened by 6 on each side, at each edge and one past.
        {58, 50, kNoTouch - 0x10000},
        {57, 50, 0xFFFFFFFE},
        {148, 34, kNoTouch - 0x10000},
        {148, 33, 0xFFFFFFFE},
        {198, 50, kNoTouch - 0x10000},
        {199, 50, 0xFFFFFFFE},
        {148, 94, kNoTouch - 0x10000},
        {148, 95, 0xFFFFFFFE},
    };
    MemoryWatch hits = WatchMemory();
    for (const Case& c : cases)
        EXPECT_EQ(Run(NumEntryHitDigit_routine, {kRec, c.x, c.y}), c.hit) << c.x << "," << c.y;
    // The no-touch word is read whole: with high bits set no halfword coordinate matches it, and
    // an off-row touch answers the whole word less 0x10000.
    Plant32(0x02039B08, 0x00011000);
    {
        MemoryWatch wideHits = WatchMemory();
        const Case wide[] = {{0x1000, 50, 0xFFFFFFFE}, {100, 50, 0x1000}, {164, 37, 0x1000}, {159, 50, 0}};
        for (const Case& c : wide)
            EXPECT_EQ(Run(NumEntryHitDigit_routine, {kRec, c.x, c.y}), c.hit) << c.x << "," << c.y;
        wideHits.ExpectUnchanged();
    }
    Plant32(0x02039B08, kNoTouch);
    // The digit count is an unsigned byte: 128 digits reach far to the left.
    Put8(kRec + 41, 0x80);
    EXPECT_EQ(Run(NumEntryHitDigit_routine, {kRec, 100, 50}), 5u);
    Put8(kRec + 41, 3);
    // The right-edge word is read whole: past a halfword the row lies far off to the right.
    Plant32(kRec + 32, 0x10060);
    EXPECT_EQ(Run(NumEntryHitDigit_routine, {kRec, 159, 50}), kNoTouch - 0x10000);
    Plant32(kRec + 32, 96);
    // A touch on the selected digit: above counts up, below down; elsewhere it selects. Only the value
    // word and the cursor byte change.
    struct Touch {
        Input in;
        u32 result, value, cursor;
        std::vector<u32> sounds;
    } touches[] = {
        {{.touchFlags = 1, .x = 155, .y = 44}, 1, 6, 0, {3}},
        {{.touchFlags = 1, .x = 155, .y = 61}, 1, 5, 0, {3}},
        {{.touchFlags = 1, .x = 155, .y = 52}, 0, 5, 0, {}}, // on the digit itself
        {{.touchFlags = 1, .x = 130, .y = 52}, 0, 5, 2, {3}},
        {{.touchFlags = 0, .x = 155, .y = 44}, 0, 5, 0, {3}}, // no touch bit: no count, yet the point selects
    };
    for (const Touch& t : touches) {
        SCOPED_TRACE(testing::Message() << t.in.x << "," << t.in.y << " flags " << t.in.touchFlags);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(t.in), t.result);
        watch.ExpectChanges({At32(kRec, t.value), At8(kRec + 40, t.cursor)});
        ExpectSounds(t.sounds);
    }
}

// The touch key alone: a touch on the cursor's digit above the row's top counts up, below its bottom down; no
// touch, the no-touch point or another digit nothing. The real hit test answers; the sample's flags are a
// halfword and its coordinates the low halves of their words.
TEST_F(NumberEntryTest, TouchKeyCountsOnlyOnTheCursorsDigit) {
    Record(5, 0, 999, 3); // O = 160, T = 48, the cursor on digit 0
    Through(NumEntryHitDigit_routine.address, &NumEntryHitDigit);
    struct Case {
        u32 flags, x, y, result;
        bool hits; // the hit test asked
        bool onCursor;
    } cases[] = {
        {0, 155, 44, 0, false, false},
        {0xFFFE, 155, 44, 0, false, false},
        {1, kNoTouch, kNoTouch, 0, false, false},
        {1, kNoTouch, 44, 0, true, false}, // one coordinate alone is a point
        {1, 155, 47, 0x40, true, true},
        {1, 155, 48, 0, true, true},
        {1, 155, 60, 0, true, true},
        {1, 155, 61, 0x80, true, true},
        {1, 130, 44, 0, true, false}, // digit 2
        {0x8001, 155, 44, 0x40, true, true},
        {1, 0x0001009B, 0xFFFF003D, 0x80, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.x << "," << c.y);
        input = {.touchFlags = c.flags, .x = c.x, .y = c.y};
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(NumEntryTouchKey_routine, {kRec}), c.result);
        watch.ExpectUnchanged();
        std::vector<u32> order;
        for (const fentest::Call& call : fentest::callLog.calls) order.push_back(call.address);
        std::vector<u32> want = {ListInputSample_routine.address};
        if (c.hits) want.insert(want.end(), {NumEntryHitDigit_routine.address, WindowGetPixelRect_routine.address});
        if (c.onCursor) want.push_back(WindowGetPixelRect_routine.address);
        EXPECT_EQ(order, want);
        ExpectCallsTo(ListInputSample_routine, {{kStackTop - kTouchKeyFrame, 1}});
        if (c.hits) ExpectCallsTo(NumEntryHitDigit_routine, {{kRec, c.x & 0xFFFF, c.y & 0xFFFF}});
    }
    // A row top above the window's interior (a negative word): T = 40 - 8 = 32, so every touch within
    // the window (from y 34) is on or below the row's top, and past T + 12 it counts down.
    Plant32(kRec + 36, 0xFFFFFFF8);
    for (auto [y, key] : {std::pair<u32, u32>{34, 0}, {44, 0}, {45, 0x80}}) {
        SCOPED_TRACE(y);
        input = {.touchFlags = 1, .x = 155, .y = y};
        ClearCalls();
        EXPECT_EQ(Run(NumEntryTouchKey_routine, {kRec}), key);
        ExpectCallsTo(NumEntryHitDigit_routine, {{kRec, 155, y}});
    }
    Plant32(kRec + 36, 8);
    // The touch key's no-touch word is read whole: past a halfword no coordinate pair matches it,
    // so its low half is a point like any other, handed to the hit test (whose own word stays).
    Plant32(0x020399F8, 0x00010000 | kNoTouch);
    input = {.touchFlags = 1, .x = kNoTouch, .y = kNoTouch};
    ClearCalls();
    EXPECT_EQ(Run(NumEntryTouchKey_routine, {kRec}), 0u);
    ExpectCallsTo(NumEntryHitDigit_routine, {{kRec, kNoTouch, kNoTouch}});
}

TEST_F(NumberEntryTest, DrawingAndTheEndingFrame) {
    Record(0, 0, 999, 3);
    ClearCalls();
    MemoryWatch draw = WatchMemory();
    Call(NumEntryDraw_routine, {kRec});
    draw.ExpectUnchanged(); // the digits are split on the stack
    // A value of 0: one 0 and the other places blank, a mark under each.
    ExpectCallsTo(TextDrawInWindow_routine,
                  {{kWindow, 84, 8, '0', 0x44}, {kWindow, 72, 8, '*', 0x44}, {kWindow, 60, 8, '*', 0x44}});
    ExpectCallsTo(TextDrawRule_routine,
                  {{kWindow, 83, 20, 11, 23}, {kWindow, 71, 20, 11, 23}, {kWindow, 59, 20, 11, 23}});
    // A value past a halfword over five places: every place a digit of the whole value.
    Record(70000, 0, 99999, 5);
    ClearCalls();
    Call(NumEntryDraw_routine, {kRec});
    ExpectCallsTo(TextDrawInWindow_routine, {{kWindow, 84, 8, '0', 0x44},
                                             {kWindow, 72, 8, '0', 0x44},
                                             {kWindow, 60, 8, '0', 0x44},
                                             {kWindow, 48, 8, '0', 0x44},
                                             {kWindow, 36, 8, '7', 0x44}});
    Record(0, 0, 999, 3);
    // The digit row's place is two words: past a byte, each read whole.
    Plant32(kRec + 32, 0x160), Plant32(kRec + 36, 0x108);
    ClearCalls();
    Call(NumEntryDraw_routine, {kRec});
    ExpectCallsTo(TextDrawInWindow_routine, {{kWindow, 0x160 - 12, 0x108, '0', 0x44},
                                             {kWindow, 0x160 - 24, 0x108, '*', 0x44},
                                             {kWindow, 0x160 - 36, 0x108, '*', 0x44}});
    ExpectCallsTo(TextDrawRule_routine, {{kWindow, 0x160 - 13, 0x108 + 12, 11, 23},
                                         {kWindow, 0x160 - 25, 0x108 + 12, 11, 23},
                                         {kWindow, 0x160 - 37, 0x108 + 12, 11, 23}});
    // A row above the window's interior: the top a negative word, handed on whole.
    Plant32(kRec + 32, 96), Plant32(kRec + 36, 0xFFFFFFFC);
    ClearCalls();
    Call(NumEntryDraw_routine, {kRec});
    ExpectCallsTo(TextDrawInWindow_routine, {{kWindow, 84, 0xFFFFFFFC, '0', 0x44},
                                             {kWindow, 72, 0xFFFFFFFC, '*', 0x44},
                                             {kWindow, 60, 0xFFFFFFFC, '*', 0x44}});
    ExpectCallsTo(TextDrawRule_routine,
                  {{kWindow, 83, 8, 11, 23}, {kWindow, 71, 8, 11, 23}, {kWindow, 59, 8, 11, 23}});
    // A row whose right edge lies left of the window's interior: every x a negative word.
    Plant32(kRec + 32, static_cast<u32>(-16)), Plant32(kRec + 36, 8);
    ClearCalls();
    Call(NumEntryDraw_routine, {kRec});
    const auto at = [](s32 x) { return static_cast<u32>(x); };
    ExpectCallsTo(
        TextDrawInWindow_routine,
        {{kWindow, at(-28), 8, '0', 0x44}, {kWindow, at(-40), 8, '*', 0x44}, {kWindow, at(-52), 8, '*', 0x44}});
    ExpectCallsTo(TextDrawRule_routine,
                  {{kWindow, at(-29), 20, 11, 23}, {kWindow, at(-41), 20, 11, 23}, {kWindow, at(-53), 20, 11, 23}});
    Plant32(kRec + 32, 96), Plant32(kRec + 36, 8);
    // Opening: the wide template for a digit count of 16 or more (the word cut to its low 4 bits),
    // the narrow one below.
    Plant32(0x02039518, kTemplates);
    Plant32(0x02039524, kTemplates + 16);
    Plant32(0x0203951C, 0x804100F1); // a flags word past a halfword, handed on whole
    Plant32(0x02039520, 0x02300000);
    Fill(kTemplates, 16, 0x11);
    Fill(kTemplates + 16, 16, 0x22);
    Plant32(kRec + 24, 0x1AB);
    Plant32(kRec + 28, 0xCD);
    // 16 takes the second template and keeps its low 4 bits: no digits, so the cursor is one below digit 0.
    for (const auto& [digits, fill, kept, cursor] : {std::tuple<u32, u32, u32, u32>{0x01000013, 0x11111111, 3, 0},
                                                     {0x00010003, 0x11111111, 3, 0}, // wide by its upper half
                                                     {3, 0x22222222, 3, 0},
                                                     {16, 0x11111111, 0, 0xFF}}) {
        SCOPED_TRACE(digits);
        Plant32(kRec + 16, digits);
        Stub(WinKindIFn305b4_routine, [fill](u32* r) {
            EXPECT_EQ(RecompRead32(r[0] + 8), fill) << "the template";
            EXPECT_EQ(RecompRead8(r[0] + 12), 0xABu);
            EXPECT_EQ(RecompRead8(r[0] + 13), 0xCDu);
            return kWindow;
        });
        Put8(kRec + 20, 0x5A);
        Plant32(kCell, 0x5A5A5A5A), Plant32(kRec, 0x5A5A5A5A), Put8(kRec + 40, 0x5A), Put8(kRec + 41, 0x5A);
        ClearCalls();
        MemoryWatch open = WatchMemory();
        Call(NumEntryOpen_routine, {kRec});
        // The digit count, the window's id, and the layout's fields.
        open.ExpectChanges({At32(kRec + 16, kept), At8(kRec + 20, kWindow), At32(kCell, kRec), At32(kRec, 0),
                            At8(kRec + 40, cursor), At8(kRec + 41, kept)});
        const auto create = Calls(WinKindIFn305b4_routine);
        ASSERT_EQ(create.size(), 1u);
        ExpectCallsTo(WinKindIFn305b4_routine, {{create[0].r0, 0x804100F1, 0, 0x02300000, 0, 0}}); // its own copy
    }
    // The frame that ends it: confirm returns the value, cancel -1; the window goes either way. Each
    // frame names the record in the update's cell; the record's bytes are the input step's own.
    auto frame = [&](const Input& in) {
        input = in;
        Plant32(kCell, 0x5A5A5A5A);
        ClearCalls();
        MemoryWatch watch = WatchMemory();
        const u32 result = Run(NumEntryUpdate_routine, {kRec});
        watch.ExpectChanges(std::vector<ChangedBytes>{At32(kCell, kRec)} + watch.AsLeftWithin({{kRec, kRec + 48}}));
        return result;
    };
    // A value past a halfword: read whole when confirmed and when looking for a change.
    Record(0, 0, 99999, 5);
    Plant32(kRec, 70000);
    EXPECT_EQ(frame({.pressed = 1}), 70000u);
    ExpectSounds(std::vector<u32>{0});
    for (const fen::Routine* rt : {&WindowEraseCells_routine, &WinKindISetState5_routine, &WinKindIClose_routine})
        ExpectCallsTo(*rt, {{kWindow}});
    ASSERT_FALSE(CallOrder().empty());
    EXPECT_EQ(CallOrder().back(), WinKindIClose_routine.address);
    EXPECT_EQ(frame({.pressed = 2}), kNone);
    ASSERT_FALSE(CallOrder().empty());
    EXPECT_EQ(CallOrder().back(), SndPlayFromIdTable_routine.address) << "the cancel sound after the close";
    ExpectSounds(std::vector<u32>{1});
    for (const fen::Routine* rt : {&WindowEraseCells_routine, &WinKindISetState5_routine, &WinKindIClose_routine})
        ExpectCallsTo(*rt, {{kWindow}}); // the cancel closes the same window once
    EXPECT_EQ(frame({.repeat = 0x40}), 0xFFFFFFFEu);
    for (const fen::Routine* rt : {&WindowEraseCells_routine, &WinKindISetState5_routine, &WinKindIClose_routine})
        ExpectCallsTo(*rt, {});                         // a running frame closes nothing
    ExpectCallsTo(WinKindISet450_routine, {{kWindow}}); // a changed value is redrawn
    EXPECT_EQ(frame({}), 0xFFFFFFFEu);
    EXPECT_EQ(Count(WinKindISet450_routine), 0u);
}

// The draw veneer hands the record its cell holds to the routine of its pool word, and that result back.
TEST_F(NumberEntryTest, TheDrawVeneerHandsTheCellsRecordOn) {
    Plant32(0x02039C24, kCell);
    Plant32(kCell, 0x0210D0C5);
    Plant32(0x02039C28, 0x02300000);
    Fake(0x02300000, [](u32* r) { return r[0] ^ 0x5A5A0000; });
    EXPECT_EQ(CallChanging(NumEntryDrawVeneer_routine, {0x77}, {}), 0x0210D0C5u ^ 0x5A5A0000u);
    ExpectCallsTo(0x02300000, {{0x0210D0C5}});
    // The forwarder keeps the first two arguments, clears the third, and jumps (its callee returns to the caller).
    ClearCalls();
    Plant32(0x02039C38, 0x02300100);
    Fake(0x02300100, [](u32* r) { return r[0] ^ r[1] ^ r[2]; });
    EXPECT_EQ(CallChanging(ForwardR2ZeroA_routine, {0x11, 0x2200, 0x330000, 0x44000000}, {}), 0x2211u);
    ExpectCallsTo(0x02300100, {{0x11, 0x2200, 0}});
    EXPECT_EQ(CallsTo(0x02300100).at(0).lr, fentest::kTestReturn);
}

} // namespace
} // namespace number_entry_test

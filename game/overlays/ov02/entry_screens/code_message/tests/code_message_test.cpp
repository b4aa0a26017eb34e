// The code message screen on the real step control, screen-state record,
// fades, input checks, message archive, text widening and the closing steps'
// shared byte. The canvas opening, the text drawing's glyph lookups (the text
// module's fonts) and the bounded formatter (the C library's formatting) are
// doubles per their contracts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/entry_screens_fixture.h"

namespace code_message_test {
namespace {
using namespace ov02test;

class Ov2CodeMessageTest : public Ov2ScreenStepTest {
protected:
    static constexpr u32 kCode = 0x02116000, kTables = 0x02116100, kArchiveVar = 0x02116200, kArchive = 0x02116210,
                         kOffsets = 0x02116300, kTexts = 0x02117000, kFormat = 0x02116400, kModeFlags = 0x02116500,
                         kByte1Record = 0x02116600;

    void SetUp() override {
        Ov2ScreenStepTest::SetUp();
        Plant32(0x02340074, kCode);
        SetBases({-10, -1100, -3000, -4000, -6000});
        // Per variant v: canvas descriptor 0x85 + v, digits at x 0x164 + v, y 0x8014 + v (bytes past 0x7F,
        // halfwords past 0xFF and 0x7FFF: read unsigned and whole).
        Plant32(0x0234008C, kTables), Plant32(0x0234009C, kTables + 0x10), Plant32(0x02340098, kTables + 0x40);
        for (u32 v = 0; v < 7; v++) {
            Put8(kTables + v, 0x85 + v);
            Put16(kTables + 0x10 + 4 * v, 0x164 + v), Put16(kTables + 0x40 + 4 * v, 0x8014 + v);
        }
        // The message archive: message m at kTexts + 0x100 m.
        Plant32(0x02340090, kArchiveVar), Plant32(kArchiveVar, kArchive);
        Plant32(kArchive + kArchiveTable, kOffsets), Plant32(kArchive + kArchiveBase, kTexts);
        for (u32 m = 0; m < 24; m++) Plant32(kOffsets + 4 * m, 0x100 * m);
        Plant32(0x02340094, kFormat), PlantString(kFormat, "%d");
        Plant32(kModeFlagsTablePool, kModeFlags);
        for (u32 v = 0; v < 7; v++) Plant32(kModeFlags + 4 * v, 0x30 + v);
        Ov2Fake(Ov2BgCanvasOpen_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], 0u);
            return kDisplay + kStateBgPanels;
        });
        // SysVariadicForwardB (buffer, size, format, value): "%d" of the value, cut to size - 1 characters.
        Fake(SysVariadicForwardB_routine.address, [](u32* r) {
            EXPECT_EQ(fentest::GuestString(r[2]), "%d");
            const std::string s = std::to_string(static_cast<s32>(r[3])).substr(0, r[1] - 1);
            for (size_t i = 0; i <= s.size(); i++) RecompWrite8(r[0] + i, i < s.size() ? s[i] : 0);
            return static_cast<u32>(s.size());
        });
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (PanelText(r) || NoticeText(r)) return;
            messages.push_back(
                {r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(2), fen::StackArg(3)});
        });
        // The record whose byte +1 the closing steps share.
        Plant32(0x023427A4, kByte1Record), Put8(kByte1Record + 1, 7);
    }
    void SetBases(const std::vector<s32>& k) {
        for (u32 i = 0; i < 5; i++) Plant32(0x02340078 + 4 * i, static_cast<u32>(k[i])); // the words are the bases
    }
    // The message drawn for a code and caller flag, 0 for none.
    u32 MessageFor(s32 code, u32 flag) {
        Plant32(kCode, static_cast<u32>(code));
        SetPairB(0, flag);
        messages.clear(), drawn.clear();
        Call(Ov2CodeMessageDraw_routine, {});
        if (messages.empty()) return 0;
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ((messages[0].x - 13) | (messages[0].y - 60) | (messages[0].width - 230), 0u);
        EXPECT_EQ(messages[0].canvas, kDisplay + kStateBgPanels);
        EXPECT_EQ((messages[0].text - kTexts) % 0x100, 0u) << "the message's own text, from its start";
        return (messages[0].text - kTexts) / 0x100;
    }
    struct Message {
        u32 canvas, x, y, width, height, colour, style, text;
    };
    std::vector<Message> messages;
    static ChangedBytes Next(u32 step) { return At32(kStepControl + kStepCurrent, step); }
    // The step control and the screen-state record, with the ranges given.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}});
        return more;
    }
};

TEST_F(Ov2CodeMessageTest, TheCodesRangePicksTheMessage) {
    struct Case {
        s32 code;
        u32 message, messageFlag2;
    };
    // Bases -10, -1100, -3000, -4000, -6000.
    const Case cases[] = {
        {0x7FFFFFFF, 0, 0}, {0, 0, 0},       {-10, 0, 0},   {-11, 2, 2},     {-12, 19, 19},
        {-13, 2, 2},        {-18, 2, 2},     {-19, 18, 18}, {-20, 2, 2},     {-21, 3, 3},
        {-22, 2, 2},        {-910, 2, 2},    {-911, 0, 0},  {-1100, 0, 0},   {-1101, 19, 19},
        {-2100, 19, 19},    {-2101, 0, 0},   {-3003, 7, 7}, {-3004, 5, 5},   {-3005, 0, 0},
        {-3099, 0, 0},      {-3100, 7, 5},   {-3101, 0, 0}, {-4000, 0, 0},   {-4001, 8, 5},
        {-4002, 9, 9},      {-4005, 5, 5},   {-4100, 0, 0}, {-4201, 20, 20}, {-4204, 21, 21},
        {-4205, 4, 4},      {-4206, 0, 0},   {-5000, 0, 0}, {-5001, 22, 22}, {-6000, 22, 22},
        {-6096, 0, 0},      {-6100, 11, 11}, {-6196, 0, 0}, {-6200, 11, 11}, {-6296, 0, 0},
        {-6396, 2, 2},      {-6400, 0, 0},   {-7296, 2, 2}, {-7297, 0, 0},   {static_cast<s32>(0x80000000), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MessageFor(c.code, 0), c.message);
        EXPECT_EQ(MessageFor(c.code, 2), c.messageFlag2);
        EXPECT_EQ(MessageFor(c.code, 1), c.message);
        EXPECT_EQ(MessageFor(c.code, 0x10002), c.message) << "the flag is 2 as a whole word only";
    }
    // Row K3 - 2000 stands among K4's rows: with K3 - 2000 above K4 - 904 the latter is reached.
    SetBases({-10, -1100, -2500, -4000, -6000});
    EXPECT_EQ(MessageFor(-4600, 0), 10u);
    EXPECT_EQ(MessageFor(-4500, 0), 0u);
}

TEST_F(Ov2CodeMessageTest, TheNegatedCodeIsDrawnInCellsOnTheVariantsCanvasAndPlace) {
    Put8(kStepControl + kStepMode, 3);
    MessageFor(-4201, 0);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, u"4201");
    EXPECT_EQ(
        (std::vector<u32>{drawn[0].canvas, drawn[0].x, drawn[0].y, drawn[0].colour, drawn[0].cell, drawn[0].font}),
        (std::vector<u32>{kDisplay + kStateBgPanels, 0x167, 0x8017, 2, 10, 0}));
    ExpectCallsTo(Ov2BgCanvasOpen_routine, {{0, 0x88}}); // (screen, font): the variant's canvas kind
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ((std::vector<u32>{messages[0].height, messages[0].colour, messages[0].style}),
              (std::vector<u32>{94, 2, 0x33}));
    EXPECT_EQ(Peek8(kDisplay + kStateTransferFlags), 1u);

    // The formatter: a buffer of the routine's own frame, its 8 bytes, the format and the negated code.
    const std::vector<fentest::Call> formats = CallsTo(SysVariadicForwardB_routine.address);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ((std::vector<u32>{formats[0].r1, formats[0].r2, formats[0].r3}), (std::vector<u32>{8, kFormat, 4201}));
    EXPECT_GE(formats[0].r0, formats[0].sp) << "a local buffer";

    MessageFor(123456789, 0);
    EXPECT_EQ(drawn.at(0).text, u"-123456") << "at most 7 characters";
    EXPECT_TRUE(messages.empty()) << "digits alone";
}

TEST_F(Ov2CodeMessageTest, LoadStepPutsTheFiveBackgroundsAtPriority3AndDrawsTheCode) {
    constexpr u32 kP = 0x02116A00, kQ = 0x02116B00;
    const u32 next = PlantNext(0x0233FCA8);
    UseNamedLoads();
    PlantNamedLoad(0x0233FD1C, 0x0233FD20, 3);
    Plant32(0x0233FD24, kP + 0x1000), Plant32(0x0233FD28, kQ);
    // Each register with its own priority bits, and a neighbour on each side.
    const u32 regs[] = {kP + 0x1000, kP + 0x1002, kP, kQ, kQ + 2};
    const u32 others[] = {kP + 0xFFE, kP + 0x1004, kP - 2, kP + 2, kQ - 2, kQ + 4};
    for (u32 i = 0; i < 5; i++) Put16(regs[i], 0x4440 + i);
    for (u32 i = 0; i < 6; i++) Put16(others[i], 0x2220 + i);
    Plant32(kStepControl + kStepCurrent, 0);
    MessageFor(-21, 0); // the code stays planted for the step's own drawing
    messages.clear(), drawn.clear();
    MemoryWatch watch = WatchMemory();
    Call(Ov2StepCodeMessageLoad_routine, {});
    // The registers at priority 3, their neighbours kept, and the next step (the load, the canvas
    // and the drawing are their own tests').
    std::vector<ChangedBytes> rows{Next(next)};
    for (u32 i = 0; i < 5; i++) rows.push_back(At16(regs[i], (0x4440u + i) | 3));
    watch.ExpectChangesWithin(Own({{kP - 2, kP + 4}, {kP + 0xFFE, kP + 0x1006}, {kQ - 2, kQ + 6}}), rows);
    EXPECT_EQ(namedLoads, std::vector<u32>{3}) << "the screen's graphics";
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, u"21");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ((messages[0].text - kTexts) / 0x100, 3u);
}

TEST_F(Ov2CodeMessageTest, TheDrawChangesNothingButTheCanvasTransferFlag) {
    Put8(kDisplay + kStateTransferFlags, 0); // no transfer asked yet
    Plant32(kCode, static_cast<u32>(-4201));
    SetPairB(0, 0);
    auto watch = WatchMemory();
    Call(Ov2CodeMessageDraw_routine, {});
    // The digits and the widened text are the routine's locals; the doubles draw nothing into memory.
    watch.ExpectChanges({At8(kDisplay + kStateTransferFlags, 1)});
}

TEST_F(Ov2CodeMessageTest, TheWaitStepsNameTheirSuccessors) {
    Ov2Double(Ov2ButtonBarCreate_routine.address);
    const u32 waited = PlantNext(0x0234010C), checked = PlantNext(0x02340134), delayed = PlantNext(0x023401B4);
    // Fade wait: engine 1, then engine 0; the screen-state record of kind 4 when pair A's second word is 1.
    for (u32 pairA : {1u, 0u}) {
        SCOPED_TRACE(pairA);
        ForgetCalls();
        Plant32(kStepControl + kStepPairA, 7), Plant32(kStepControl + kStepPairA + 4, pairA);
        Plant32(kStepControl + kStepCurrent, 0);
        FadeBusy(1, 1), FadeBusy(0, 1);
        CallChanging(Ov2Step_023400D4_routine, {}, {});
        FadeBusy(1, 0);
        CallChanging(Ov2Step_023400D4_routine, {}, {}); // engine 0 still fades
        FadeBusy(0, 0);
        CallChanging(Ov2Step_023400D4_routine, {}, {Next(waited)});
        ExpectCallsTo(Ov2ButtonBarCreate_routine, pairA == 1 ? std::vector<ArgList>{{4}} : std::vector<ArgList>{});
    }
    // Mode check: stays while the record has just been created.
    SetChoice(-2), Put8(kBar + kBarLocked, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_02340110_routine, {}, {});
    SetChoice(-1);
    CallChanging(Ov2Step_02340110_routine, {}, {At8(kBar + kBarLocked, 0), Next(checked)});
    // Delay: the record locked and 8 frames held (the delay is the fades').
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_02340198_routine, {});
    watch.ExpectChangesWithin(Own(), {At8(kBar + kBarLocked, 1), Next(delayed)});
    EXPECT_EQ(DelayFrames(), 8u);
}

TEST_F(Ov2CodeMessageTest, AKeyAcknowledgesAndTheStepsCloseWithTheCallersHandOver) {
    const u32 result = PlantNext(0x02340194);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2StepCodeMessageMain_routine, {}, {});
    Keys(0x002);
    CallChanging(Ov2StepCodeMessageMain_routine, {}, {}); // only A
    Keys(0x001);
    CallChanging(Ov2StepCodeMessageMain_routine, {}, {At8(kBar + kBarChoice, 0), Next(result)});
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));

    const u32 fadeIn = PlantNext(0x023400D0), fadeOut = PlantNext(0x02340204);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_023400A0_routine, {});
        watch.ExpectChangesWithin(Own(), {Next(fadeIn)}); // the fade is the fades'
    }
    EXPECT_EQ(FadeOf(0), (std::vector<u32>{2, 8, 1, 0x15}));
    EXPECT_EQ(FadeOf(1)[2], 0u) << "engine 1 has no fade-in";
    EXPECT_EQ(Planes(0), 0x15u);
    EXPECT_EQ(Planes(1), 0u);
    PlantFades();
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_023401B8_routine, {});
        watch.ExpectChangesWithin(Own(), {At8(kBar + kBarClosing, 1), Next(fadeOut)});
    }
    EXPECT_EQ(FadeOf(1), (std::vector<u32>{3, 8, 1, 0x01}));
    EXPECT_EQ(FadeOf(0), (std::vector<u32>{3, 8, 1, 0x15}));

    const u32 back = PlantNext(0x023402B4), form = PlantNext(0x023402B8);
    SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
    // Pair A's set has no result: its registers come back spoilt, so pair B's (0, 0) after it shows
    // its own arguments.
    MarkPassThrough(Ov2SetPairA_routine.address);
    Spy(Ov2SetPairA_routine.address, [](u32* r) { RunRealSpoilt(r, &Ov2SetPairA, 0xD0DE0000); });
    // The caller's flag is a whole word: one set only in its upper half is set.
    for (u32 flag : {1u, 0u, 0x10000u}) {
        SCOPED_TRACE(flag);
        ForgetCalls();
        SetPairB(5, flag);
        Plant32(kStepControl + kStepCurrent, 0);
        Put8(kBar + kBarClosing, 1);
        PlantFades();
        Plant32(kDisplay + kStateBgPanels + kStatePanelBuffer, Call(Ov2AllocZero_routine, {64, 4}).r0);
        // A notice shown: the close takes it down with its canvas (screen 1).
        const u32 notice = kDisplay + kStateBgPanels + kTextPanelBytes;
        Plant32(notice + kStatePanelBuffer, Call(Ov2AllocZero_routine, {64, 4}).r0), Put8(kNoticeFlag, 1);
        CallChanging(Ov2StepCodeMessageClose_routine, {}, {}); // the closing work runs
        Put8(kBar + kBarClosing, 0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepCodeMessageClose_routine, {});
        // The pairs, the next step, the planes hidden; the shared byte cleared on the way to the
        // form. The canvas's end is its own test's.
        std::vector<ChangedBytes> rows{Next(flag ? back : form),
                                       At32(kStepControl + kStepPairA, 2),
                                       At32(kStepControl + kStepPairA + 4, flag != 0 ? 1 : 0),
                                       At32(kSubDisplayControl, 0x1E << 8),
                                       At32(0x04000000, 0x0A << 8),
                                       At8(kNoticeFlag, 0)};
        if (!flag)
            rows.push_back(At32(kStepControl + kStepPairB, 0)),
                rows.push_back(At32(kStepControl + kStepPairB + 4, 0)), rows.push_back(At8(kByte1Record + 1, 0));
        watch.ExpectChangesWithin(Own({{kByte1Record, kByte1Record + 4},
                                       {kNoticeFlag, kNoticeFlag + 4},
                                       {kSubDisplayControl, kSubDisplayControl + 4},
                                       {0x04000000, 0x04000004}}),
                                  rows);
        Put8(kByte1Record + 1, 7);
        SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
        EXPECT_EQ(Peek32(kDisplay + kStateBgPanels + kStatePanelBuffer), 0u) << "the canvas ended";
        EXPECT_EQ(Peek32(notice + kStatePanelBuffer), 0u) << "the notice's canvas ended";
    }
}

} // namespace
} // namespace code_message_test

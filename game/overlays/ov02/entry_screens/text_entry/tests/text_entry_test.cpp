// The text entry screen on the real heap, screen-state record, step control,
// sprite entries and text services. The keyboard's routines run in the
// interpreter (no translation) and are doubles per their contracts; so are the
// notice, the canvas text drawing and the named loads, which draw and load
// through the text module's fonts and files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/entry_screens_fixture.h"

namespace text_entry_test {
namespace {
using namespace ov02test;

class Ov2TextEntryTest : public Ov2ScreenStepTest {
protected:
    static constexpr u32 kWorkVar = 0x02115000, kTables = 0x02115100, kCursor = 0x02115200;
    static constexpr u32 kWork = 0x02115300;

    void SetUp() override {
        Ov2ScreenStepTest::SetUp();
        for (u32 pool : {0x0233E5B4u, 0x0233E92Cu, 0x0233EC4Cu, 0x0233ECB0u, 0x0233EF54u, 0x0233EB60u})
            Plant32(pool, kWorkVar);
        Plant32(kWorkVar, kWork);
        Fill(kWork, kTextWorkBytes, 0);
        Put8(kWork + kTextOutcome + 1, 0x5C); // the record's last byte, beside the outcome: not the screen's
        Plant32(kWork + kTextCursor, kCursor), Plant32(kCursor, 0x00FF00FF);
        Plant32(kWork + kTextCanvas, kDisplay + kStateBgPanels);
        // Column x: 8 + 12 c; cursor x 10 + 12 c, cursor y 40 and 153 (past 0x7F: read unsigned); masks keep the rest
        // of the word.
        Plant32(0x0233EC54, kTables), Plant32(0x0233ECB8, kTables + 0x20), Plant32(0x0233ECB4, kTables + 0x40);
        for (u32 c = 0; c < 16; c++) Put8(kTables + c, 8 + 12 * c), Put8(kTables + 0x20 + c, 10 + 12 * c);
        Put8(kTables + 0x40, 40), Put8(kTables + 0x41, 153);
        // The confirm's hide mask also clears bit 24 (x's ninth), so the whole word's store shows.
        Plant32(0x0233ECBC, 0xFE00FF00), Plant32(0x0233E934, 0xFEFFFDFF);
        Plant32(0x0233EC50, 0x2423); // the blank's substitute glyph 0x2423
        // The keyboard: its key code, its two key flags, its record's existence.
        Ov2Fake(Ov2KbdEnteredCode_routine.address, [this](u32*) { return key; });
        Ov2Fake(Ov2KbdSetDeleteEnabled_routine.address, [this](u32* r) { flags.push_back({291, r[0]}); });
        Ov2Fake(Ov2KbdSetInsertEnabled_routine.address, [this](u32* r) { flags.push_back({292, r[0]}); });
        Ov2Fake(Ov2KbdExists_routine.address, [this](u32*) { return keyboard; });
        Ov2Double(Ov2KbdCreate_routine.address);
        Ov2Double(Ov2KbdClose_routine.address);
        UseNamedLoads();
        // Ov2CanvasTextInRect (canvas, x, y, kind; width, colour, style, text).
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (PanelText(r) || NoticeText(r)) return;
            EXPECT_EQ(r[0], kDisplay + kStateBgPanels);
            EXPECT_EQ(r[3], 14u);
            EXPECT_EQ(fen::StackArg(0), 16u);
            EXPECT_EQ(fen::StackArg(1), 2u);
            EXPECT_EQ(fen::StackArg(2), 0x480u);
            texts.push_back({r[1], r[2], Text16(fen::StackArg(3))});
        });
        PlantNext(0x0233E930);
    }
    void SetText(const std::string& s) {
        Fill(kWork + kTextBytes, 33, 0);
        for (size_t i = 0; i < s.size(); i++) Put8(kWork + kTextBytes + i, s[i]);
        Put8(kWork + kTextLength, s.size());
    }
    std::string Text() { return String(kWork + kTextBytes, 33); }
    u32 Length() { return Peek8(kWork + kTextLength); }
    u32 Outcome() { return Peek8(kWork + kTextOutcome); }
    static ChangedBytes Next(u32 step) { return At32(kStepControl + kStepCurrent, step); }
    // The screen's own records: the work record and its word, the step control.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}, u32 w = kWork) {
        more.insert(more.end(),
                    {{w, w + kTextWorkBytes}, {kWorkVar, kWorkVar + 4}, {kStepControl, kStepControl + 32}});
        return more;
    }
    struct Put {
        u32 x, y;
        std::u16string text;
        bool operator==(const Put&) const = default;
    };
    u32 key = 0, keyboard = 0;
    std::vector<std::pair<u32, u32>> flags;
    std::vector<Put> texts;
};

TEST_F(Ov2TextEntryTest, KeysInsertEraseCancelAndConfirm) {
    const std::string full(32, 'k');
    struct Case {
        std::string before;
        u32 key;
        std::string after;
        std::vector<std::pair<u32, u32>> flags;
        std::vector<u32> cues;
        bool redraw, names;
        u32 outcome;
    };
    const Case cases[] = {
        {"AB", 'C', "ABC", {{291, 1}}, {1}, true, false, 0},
        {"", 'a', "a", {{291, 1}}, {1}, true, false, 0},
        {full.substr(1), 'k', full, {{291, 1}, {292, 0}}, {1}, true, false, 0}, // the 32nd clears the keys
        {full, 'z', full, {}, {}, true, false, 0},                              // a full text takes nothing
        {"AB", 129, "AB\x81", {{291, 1}}, {1}, true, false, 0},
        {"AB", 200, "AB\xC8", {{291, 1}}, {1}, true, false, 0},
        {"AB", ' ', "AB ", {{291, 1}}, {1}, true, false, 0},
        {"AB", 0, "AB", {}, {}, true, false, 0}, // no key: redrawn all the same
        {"ABC", 128, "AB", {{292, 1}}, {3}, true, false, 0},
        {"A", 128, "", {{291, 0}, {292, 1}}, {3}, true, false, 0},
        {full, 128, full.substr(1), {{292, 1}}, {3}, true, false, 0},
        {"", 128, "", {}, {}, true, false, 0},
        {"AB", 130, "AB", {}, {7}, false, true, kEntryCancelled},
        {"", 131, "", {}, {9}, false, true, kEntryRefused}, // an empty name
        {"AB", 131, "AB", {}, {6}, false, true, kEntryAccepted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.before << "' key " << c.key);
        ForgetCalls();
        flags.clear(), texts.clear();
        SetText(c.before);
        Put8(kWork + kTextOutcome, 0);
        SetPairB(0, 0);
        Plant32(kCursor, 0x01FF00FF);
        Plant32(kStepControl + kStepCurrent, 0);
        key = c.key;
        Call(Ov2TextEntryInput_routine, {});
        EXPECT_EQ(Text(), c.after);
        EXPECT_EQ(Length(), c.after.size());
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(texts.size(), c.redraw ? 32u : 0u);
        EXPECT_EQ(NextStep(), c.names ? 0x8233E930u : 0u);
        EXPECT_EQ(Outcome(), c.outcome);
        EXPECT_EQ(Peek8(kWork + kTextOutcome + 1), 0x5Cu) << "the outcome is a byte";
        if (c.key == 131) {
            EXPECT_EQ(Peek32(kCursor), 0x00FF02FFu) << "the cursor hidden";
        }
    }
}

TEST_F(Ov2TextEntryTest, AKeyChangesTheTextItsLengthAndTheCursorOnly) {
    struct Case {
        std::string before;
        u32 key;
        std::vector<ChangedBytes> text; // the text's bytes and length the key changes
        u32 length;
    };
    const Case cases[] = {{"AB", 'C', {At8(kWork + kTextBytes + 2, 'C')}, 3},
                          {"ABC", 128, {At8(kWork + kTextBytes + 2, 0)}, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetText(c.before);
        // The rest of the text buffer holds bytes of its own: a store past the text's end shows.
        for (u32 i = static_cast<u32>(c.before.size()) + 1; i < 33; i++) Put8(kWork + kTextBytes + i, 0x60 + i);
        SetPairB(0, 0);
        Plant32(kCursor, 0x00FF00FF);
        Put8(kDisplay + kStateTransferFlags, 0); // no canvas refresh asked yet
        key = c.key;
        auto watch = WatchMemory();
        Call(Ov2TextEntryInput_routine, {});
        std::vector<ChangedBytes> expected = c.text;
        expected.push_back(At8(kWork + kTextLength, c.length));
        expected.push_back(At32(kCursor, (0x00FF00FF & 0xFE00FF00) | (10 + 12 * c.length) << 16 | 40));
        expected.push_back(At8(kDisplay + kStateTransferFlags, 1));
        watch.ExpectChanges(expected);
    }
}

TEST_F(Ov2TextEntryTest, MainStepTakesTheFramesKeyAndTheFadeInStartsBothEngines) {
    SetText("AB");
    SetPairB(0, 0);
    Plant32(kCursor, 0x00FF00FF);
    Put8(kDisplay + kStateTransferFlags, 0);
    Plant32(kStepControl + kStepCurrent, 0);
    key = 'C';
    {
        // The key taken, the text redrawn; the step stays.
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepTextEntryMain_routine, {});
        watch.ExpectChanges({At8(kWork + kTextBytes + 2, 'C'), At8(kWork + kTextLength, 3),
                             At32(kCursor, (0x00FF00FF & 0xFE00FF00) | (10 + 12 * 3) << 16 | 40),
                             At8(kDisplay + kStateTransferFlags, 1)});
    }
    EXPECT_EQ(Cues(), (std::vector<u32>{1}));
    ForgetCalls();
    key = 130;
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepTextEntryMain_routine, {});
        watch.ExpectChanges({At8(kWork + kTextOutcome, kEntryCancelled), Next(0x8233E930)});
    }
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));

    const u32 next = PlantNext(0x0233E6C8);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233E678_routine, {});
    watch.ExpectChanges(FadeStepAsLeft(watch) + std::vector{Next(next)});
    // {kind, frames, busy, targets}: the sub engine's BG0, the main engine's BG0, BG2 and OBJ.
    EXPECT_EQ(FadeOf(1), (std::vector<u32>{2, 8, 1, 0x01}));
    EXPECT_EQ(FadeOf(0), (std::vector<u32>{2, 8, 1, 0x15}));
    EXPECT_EQ(Planes(1), 0x01u);
    EXPECT_EQ(Planes(0), 0x15u);
}

TEST_F(Ov2TextEntryTest, KeysPassByLengthAndHexDigitsNamesWhenNotEmpty) {
    const std::string hex = "0123456789abcdefABCDEF0123456789";
    auto check = [&](u32 field, u32 flag, const std::string& text) {
        SetText(text);
        SetPairB(field, flag);
        if (flag == 1) return Call(Ov2TextEntryValidate_routine, {}).r0; // the notice is its own test's
        return CallChanging(Ov2TextEntryValidate_routine, {}, {});       // the pair read onto the stack only
    };
    for (u32 n = 0; n <= 32; n++) {
        SCOPED_TRACE(n);
        const bool anyText = n == 0 || n == 5 || n == 13, hexText = n == 10 || n == 26 || n == 32;
        EXPECT_EQ(check(1, 0, hex.substr(0, n)), anyText || hexText ? 1u : 0u);
        EXPECT_EQ(check(1, 0, std::string(n, 'g')), anyText ? 1u : 0u);
        EXPECT_EQ(check(0, 0, std::string(n, 'g')), n != 0 ? 1u : 0u) << "a name";
        // Whole words: a field word set only in its upper half is no name.
        EXPECT_EQ(check(0x10000, 0, std::string(n, 'g')), anyText ? 1u : 0u) << "not the name field";
    }
    // A flag word of 0x10001 is not 1: no notice, and an empty text passes as any other field's.
    EXPECT_EQ(check(1, 0x10001, ""), 1u);
    for (char bad : {'/', ':', '@', 'G', '`', 'g'}) {
        std::string t = hex.substr(0, 26);
        t[25] = bad;
        EXPECT_EQ(check(1, 0, t), 0u) << bad;
    }
    notices.clear(), Put8(kNoticeFlag, 0);
    EXPECT_EQ(check(1, 1, ""), 0u) << "the other caller wants a key";
    Put8(kNoticeFlag, 0); // taken down
    EXPECT_EQ(check(1, 1, "abcde"), 1u);
    EXPECT_EQ(notices, (std::vector<Shown>{{53, 0xFFFFFFFF, 0}, {53, 0xFFFFFFFF, 0}}));
    // A flag word other than 1 (its low half 1): no notice, and an empty key passes.
    notices.clear(), Put8(kNoticeFlag, 0);
    EXPECT_EQ(check(1, 0x10001, ""), 1u);
    EXPECT_TRUE(notices.empty());
}

TEST_F(Ov2TextEntryTest, TwoRowsOf16WithTheBlanksSubstituteAndTheCursorAfterTheText) {
    SetText(std::string("AB CDEFGHIJKLMNOPQ"));
    Put8(kDisplay + kStateTransferFlags, 0);
    CallChanging(Ov2TextEntryDraw_routine, {}, {At8(kDisplay + kStateTransferFlags, 1)}); // its glyph on the stack
    ASSERT_EQ(texts.size(), 32u);
    EXPECT_EQ(texts[0], (Put{8, 32, u"A"}));
    EXPECT_EQ(texts[2], (Put{32, 32, u"\x2423"}));
    EXPECT_EQ(texts[15], (Put{188, 32, u"O"}));
    EXPECT_EQ(texts[16], (Put{8, 49, u"P"}));
    EXPECT_EQ(texts[17], (Put{20, 49, u"Q"}));
    EXPECT_EQ(texts[18], (Put{32, 49, u""}));
    EXPECT_EQ(texts[31], (Put{188, 49, u""}));
    EXPECT_EQ(Count(kCanvasClear), 1u);

    struct Case {
        u32 length, x, y;
    };
    for (const Case c :
         {Case{0, 10, 40}, Case{15, 190, 40}, Case{16, 10, 153}, Case{31, 190, 153}, Case{32, 190, 153}}) {
        SCOPED_TRACE(c.length);
        Put8(kWork + kTextLength, c.length);
        Plant32(kCursor, 0x12FF34FF);
        CallChanging(Ov2TextEntryCursorPlace_routine, {}, {At32(kCursor, 0x12003400u | c.x << 16 | c.y)});
    }
}

TEST_F(Ov2TextEntryTest, LoadStartsFromTheStoredNameOrAnEmptyKey) {
    constexpr u32 kHeaders = 0x02115400, kRegs = 0x02116000;
    Plant32(0x0233E5B0, kHeaders), PlantBytes(kHeaders, {61, 62});
    Plant32(0x0233E670, kRegs + 0x1000), Plant32(0x0233E674, kRegs + 0x1100);
    const u32 next = PlantNext(0x0233E5B8);
    for (u32 k = 0; k < 4; k++) PlantNamedLoad(0x0233E650 + 8 * k, 0x0233E654 + 8 * k, k + 1);
    UseMapRows();
    Ov2Double(Ov2SideIconsCreate_routine.address);
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero);
    Plant32(kStepControl + kStepPairA, 1); // the side icon row is built
    const std::string name32(32, 'N');
    struct Case {
        u32 field, flag;
        std::string stored;
        std::string text;
        u32 header;
    };
    const Case cases[] = {
        {0, 0, "HOME", "HOME", 61}, {0, 0, name32, name32, 61},  {1, 0, "HOME", "", 62}, {1, 1, "HOME", "", 53},
        {0, 1, "X", "X", 53},       {1, 0x10001, "HOME", "", 62}}; // a flag word other than 1: the field's header
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.flag << " " << c.stored);
        ForgetCalls(), notices.clear();
        Put8(kNoticeFlag, 0);
        Plant32(kWorkVar, 0);
        Fill(kSettingsEdit + kWorkName, 32, 0);
        for (size_t i = 0; i < c.stored.size(); i++) Put8(kSettingsEdit + kWorkName + i, c.stored[i]);
        SetPairB(c.field, c.flag);
        for (u32 i = 0; i < 0x10C; i += 2) Put16(kRegs - 4 + i, 0xC4F0), Put16(kRegs + 0xFFC + i, 0xC4F0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepTextEntryLoad_routine, {});
        const u32 w = Peek32(kWorkVar);
        ASSERT_NE(w, 0u);
        {
            // The work record zeroed but for the text, its length, canvas and cursor; its word, the
            // next step, the registers' priorities (the sub engine's at 2; their other bits and the neighbours kept).
            // The loads, the notice, the canvas and the sprite are their own tests'.
            std::vector<ChangedBytes> rows{ZerosAt(w, kTextWorkBytes),
                                           At32(w + kTextCanvas, kDisplay + kStateBgPanels),
                                           At32(w + kTextCursor, Peek32(w + kTextCursor)),
                                           At8(w + kTextLength, c.text.size()),
                                           At32(kWorkVar, w),
                                           Next(next),
                                           At16(kRegs + 0x1000, 0xC4F3),
                                           At16(kRegs + 0x1002, 0xC4F3),
                                           At16(kRegs, 0xC4F2),
                                           At16(kRegs + 0x1100, 0xC4F3),
                                           At16(kRegs + 0x1102, 0xC4F3)};
            for (size_t i = 0; i < c.text.size(); i++) rows.push_back(At8(w + kTextBytes + i, c.text[i]));
            watch.ExpectChangesWithin(Own({{kRegs - 4, kRegs + 0x108}, {kRegs + 0xFFC, kRegs + 0x1108}}, w), rows);
            // Each register read, changed and written back as a halfword.
            std::vector<std::vector<u32>> regStores;
            for (const auto& st : watch.Stores())
                if (st.address >= kRegs - 4 && st.address < kRegs + 0x1108)
                    regStores.push_back({st.address, st.width, st.value});
            EXPECT_EQ(regStores, (std::vector<std::vector<u32>>{{kRegs + 0x1000, 2, 0xC4F3},
                                                                {kRegs + 0x1002, 2, 0xC4F3},
                                                                {kRegs, 2, 0xC4F2},
                                                                {kRegs + 0x1100, 2, 0xC4F3},
                                                                {kRegs + 0x1102, 2, 0xC4F3}}));
            // The new sprite's own word there, then the cursor's priority or-ed into attribute 2 alone, as a
            // halfword: the entry's last halfword untouched.
            const u32 cursor = Peek32(w + kTextCursor);
            std::vector<std::vector<u32>> attrStores;
            for (const auto& st : watch.Stores())
                if (st.address >= cursor + kSprAttr2 && st.address < cursor + 8)
                    attrStores.push_back({st.address, st.width, st.value});
            EXPECT_EQ(attrStores, (std::vector<std::vector<u32>>{{cursor + kSprAttr2, 4, 0x100 + 62},
                                                                 {cursor + kSprAttr2, 2, 0xC00u | (0x100 + 62)}}));
        }
        ExpectAllocation(w, kTextWorkBytes, 4);
        // The work record's request first, (size, alignment); the loads' own follow.
        const std::vector<fentest::Call> allocs = CallsTo(Ov2AllocZero_routine.address);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ((std::vector<u32>{allocs[0].r0, allocs[0].r1}), (std::vector<u32>{kTextWorkBytes, 4}));
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{1, 0}, {0, 0}}); // (screen, font): the notice's, then the entry's
        EXPECT_EQ(MapRows(), c.field + 9) << "the field's map rows";
        ResetMapRows();
        EXPECT_EQ(notices, (std::vector<Shown>{{c.header, 0xFFFFFFFF, 0}}));
        EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3, 4, 0})) << "the screen's four, then the notice's graphics";
        namedLoads.clear();
        EXPECT_EQ(Peek32(w + kTextCanvas), kDisplay + kStateBgPanels);
        const u32 cursor = Peek32(w + kTextCursor);
        EXPECT_EQ(Peek16(cursor + kSprAttr2), 0xC00u | (0x100 + 62));
        const u32 n = static_cast<u32>(c.text.size());
        EXPECT_EQ(Peek32(cursor) & 0x1FF00FF, n == 32 ? (190u << 16 | 153) : ((10 + 12 * n) << 16 | 40));
        EXPECT_EQ(texts.size(), 32u);
        texts.clear();
    }
}

TEST_F(Ov2TextEntryTest, KeyboardStepsBuildWaitAndRelease) {
    const u32 built = PlantNext(0x0233E744), ready = PlantNext(0x0233E764), delayed = PlantNext(0x0233E954),
              released = PlantNext(0x0233E984);
    struct Case {
        u32 length;
        std::vector<std::pair<u32, u32>> flags;
    };
    for (const Case& c : {Case{0, {{291, 0}}}, Case{5, {}}, Case{32, {{292, 0}}}}) {
        SCOPED_TRACE(c.length);
        ForgetCalls(), flags.clear();
        Put8(kWork + kTextLength, c.length);
        FadeBusy(1, 1);
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2Step_0233E6CC_routine, {}, {});
        FadeBusy(1, 0), FadeBusy(0, 1);
        CallChanging(Ov2Step_0233E6CC_routine, {}, {});
        EXPECT_EQ(Count(Ov2KbdCreate_routine.address), 0u);
        FadeBusy(0, 0);
        CallChanging(Ov2Step_0233E6CC_routine, {}, {Next(built)});
        EXPECT_EQ(Count(Ov2KbdCreate_routine.address), 1u);
        EXPECT_EQ(Cues(), (std::vector<u32>{20}));
        EXPECT_EQ(flags, c.flags);
    }
    key = 255;
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233E748_routine, {}, {}); // the keyboard is not ready
    key = 0;
    CallChanging(Ov2Step_0233E748_routine, {}, {Next(ready)});

    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233E93C_routine, {});
        // No mark on the screen state; the delay is the fades'.
        watch.ExpectChangesWithin(Own({{kBar, kBar + kBarBytes}}), {Next(delayed)});
    }
    EXPECT_EQ(DelayFrames(), 8u);
    FadeBusy(1, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233E958_routine, {}, {});
    EXPECT_EQ(Count(Ov2KbdClose_routine.address), 0u);
    FadeBusy(1, 0);
    CallChanging(Ov2Step_0233E958_routine, {}, {Next(released)});
    EXPECT_EQ(Count(Ov2KbdClose_routine.address), 1u);
    EXPECT_EQ(Cues(), (std::vector<u32>{21}));
}

TEST_F(Ov2TextEntryTest, OutcomeOpensTheRefusalOrTheCallersQuestion) {
    constexpr u32 kMessages = 0x02115500;
    // The question's two message numbers, whole words past a halfword: the panel's archive lookup
    // keeps only the low half, so its open is recorded (and runs as itself).
    Plant32(0x0233EA4C, kMessages), Plant32(kMessages + 8, 0x1002C), Plant32(kMessages + 12, 0x2002D);
    Ov2Double(Ov2MessagePanelOpen_routine.address, [](u32*) { fentest::RunReal(&Ov2MessagePanelOpen); });
    const u32 cancelled = PlantNext(0x0233EA54), refused = PlantNext(0x0233EA58), ask = PlantNext(0x0233EA5C);
    struct Case {
        u32 outcome, flag, next;
        std::vector<Panel> panels;
        std::vector<fentest::ArgList> opens; // (message, kind, mode, digit position, digit)
    };
    const Case cases[] = {{0, 0, cancelled, {}, {}},
                          {2, 1, refused, {{6, 3, 1, 0xFFFFFFFF, 0}}, {{6, 3, 1, 0xFFFFFFFF, 0}}},
                          {1, 0, ask, {{0x2C, 2, 1, 0xFFFFFFFF, 0}}, {{0x1002C, 2, 1, 0xFFFFFFFF, 0}}},
                          {1, 1, ask, {{0x2D, 2, 1, 0xFFFFFFFF, 0}}, {{0x2002D, 2, 1, 0xFFFFFFFF, 0}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.outcome << " " << c.flag);
        panels.clear();
        Put8(kWork + kTextOutcome, c.outcome);
        SetPairB(1, c.flag);
        keyboard = 1;
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2Step_0233E988_routine, {}, {}); // the keyboard is still there
        keyboard = 0;
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233E988_routine, {});
        watch.ExpectChangesWithin(Own(), {Next(c.next)}); // the panel's open is its own test's
        EXPECT_EQ(panels, c.panels);
        ExpectCallsTo(Ov2MessagePanelOpen_routine, c.opens);
    }
}

TEST_F(Ov2TextEntryTest, CloseHandsBackTheFieldOrTheOutcomeAndFreesTheRecord) {
    const u32 form = PlantNext(0x0233EB54), cancel = PlantNext(0x0233EB58), done = PlantNext(0x0233EB5C);
    PlantNamedLoad(0x0233EB4C, 0x0233EB50, 5);
    struct Case {
        u32 field, flag, outcome, next;
        std::vector<u32> pairA, pairB;
    };
    const Case cases[] = {{1, 0, 1, form, {2, 1}, {0, 1}},
                          {0, 0, 0, form, {2, 1}, {0, 0}},
                          {1, 1, 0, cancel, {0, 1}, {1, 0}},
                          {0, 1, 1, done, {0, 0}, {0, 1}},
                          {1, 2, 2, done, {0, 0}, {0, 1}},
                          {1, 0x10000, 0, cancel, {0, 1}, {1, 0}}}; // a flag word not 0, its low half 0
    SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.flag << " " << c.outcome);
        ForgetCalls(), released.clear();
        const u32 w = Call(Ov2AllocZero_routine, {kTextWorkBytes, 4}).r0;
        Plant32(kWorkVar, w);
        Plant32(w + kTextCursor, kSingles + 0x100);
        Put8(w + kTextOutcome, c.outcome), Put8(w + kTextOutcome + 1, 0x5C); // the outcome is a byte
        SetPairB(c.field, c.flag);
        FadeBusy(1, 1), FadeBusy(0, 1);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepTextEntryClose_routine, {});
        // No wait for the fades: the pairs, the next step, the word cleared, the planes hidden; the
        // record's free, the cursor's release and the load are their own tests'.
        watch.ExpectChangesWithin(Own({{kSubDisplayControl, kSubDisplayControl + 4}, {0x04000000, 0x04000004}}),
                                  {Next(c.next), At32(kStepControl + kStepPairA, c.pairA[0]),
                                   At32(kStepControl + kStepPairA + 4, c.pairA[1]),
                                   At32(kStepControl + kStepPairB, c.pairB[0]),
                                   At32(kStepControl + kStepPairB + 4, c.pairB[1]), At32(kWorkVar, 0),
                                   At32(kSubDisplayControl, 0x1E << 8), At32(0x04000000, 0x0A << 8)});
        EXPECT_EQ(released, (std::vector<u32>{kSingles + 0x100}));
        EXPECT_EQ(namedLoads, std::vector<u32>{5});
        namedLoads.clear();
        SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
    }
}

TEST_F(Ov2TextEntryTest, AnswerAndStoreSteps) {
    const u32 answered = PlantNext(0x0233ED18), no = PlantNext(0x0233EDC4), stored = PlantNext(0x0233EDC8),
              slotted = PlantNext(0x0233EF80), shown = PlantNext(0x0233EFC4);
    struct Case {
        u32 answer;
        bool names;
        std::vector<u32> cues;
    };
    for (const Case& c : {Case{0xFFFFFFFE, false, {}}, Case{2, false, {}}, Case{0, true, {7}}, Case{1, true, {14}}}) {
        SCOPED_TRACE(c.answer);
        ForgetCalls();
        PanelAnswer(c.answer);
        Plant32(kStepControl + kStepCurrent, 0);
        Put8(kWork + kTextOutcome, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233ECC0_routine, {});
        // The answer kept as the outcome in every run (-2 while none); the panel's switch is its own test's.
        std::vector<ChangedBytes> rows{At8(kWork + kTextOutcome, c.answer)};
        if (c.names) rows.push_back(Next(answered));
        watch.ExpectChangesWithin(Own(), rows);
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(PanelClosing(), c.names ? 1u : 0u);
        Plant32(kPanel + kMsgPanelTask, Call(Ov2TaskPost_routine, {1, kPanelAnswering, 0, 120}).r0);
    }

    // The store routines of fields 0 and 1: words +16 and +20 of the table.
    constexpr u32 kRoutines = 0x02115600, kStoreName = 0x02363000, kStoreKey = 0x02363100;
    Plant32(0x0233EDB8, kRoutines), Plant32(kRoutines + 16, kStoreName), Plant32(kRoutines + 20, kStoreKey);
    Ov2Double(kStoreName), Ov2Double(kStoreKey);
    Plant32(0x0233EDC0, 0x7FFFFDFF), Plant32(0x0233EFC0, 0x7FFFFDFF); // bit 31 too: the whole word is stored
    struct Store {
        u32 outcome, field, next, routine;
    };
    for (const Store s : {Store{0, 1, no, 0}, Store{1, 0, stored, kStoreName}, Store{1, 1, stored, kStoreKey}}) {
        SCOPED_TRACE(testing::Message() << s.outcome << " " << s.field);
        ForgetCalls();
        Put8(kWork + kTextOutcome, s.outcome);
        SetPairB(s.field, 0);
        Plant32(kCursor, 0x80FF02FF);
        PanelPresent(1);
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2StepTextEntryStore_routine, {}, {}); // the panel is still there
        PanelPresent(0);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepTextEntryStore_routine, {});
        // "No" shows the cursor again by a word store; "yes" hands the text to the field's routine.
        if (s.outcome == 0)
            watch.ExpectStores({{kCursor, 4, 0x00FF00FF}, {kStepControl + kStepCurrent, 4, s.next}});
        else
            watch.ExpectChanges({Next(s.next)});
        for (u32 routine : {kStoreName, kStoreKey})
            EXPECT_EQ(Args(routine, 1), (routine == s.routine ? std::vector<std::vector<u32>>{{kWork + kTextBytes}}
                                                              : std::vector<std::vector<u32>>{}));
    }

    PanelPresent(1);
    PanelAnswer(1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233EF58_routine, {}, {});
    PanelAnswer(0);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233EF58_routine, {});
        watch.ExpectChangesWithin(Own(), {Next(slotted)}); // the panel's switch is its own test's
        EXPECT_EQ(PanelClosing(), 1u);
    }
    Plant32(kCursor, 0x80FF02FF);
    PanelPresent(1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233EF84_routine, {}, {});
    PanelPresent(0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233EF84_routine, {});
    watch.ExpectStores({{kCursor, 4, 0x00FF00FF}, {kStepControl + kStepCurrent, 4, shown}});
}

} // namespace
} // namespace text_entry_test

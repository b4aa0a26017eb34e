// The four-item menu on the screens' fixture with planted layout tables (two
// layouts by start-flag bit 4), the real palette file load and release over
// the host file table, the real highlight (its calls recorded), palette-line
// job and flag byte.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov02/steps/screen_shapes/tests/screen_fixture.h"

namespace menu_four_test {
namespace {
using namespace ov02test;

constexpr u32 kLoad = 0x02344AF0, kLoadRoutine = 0x02344C14, kFadeIn = 0x02344D00, kFadeWait = 0x02344D54,
              kFrame = 0x02344DB8, kInputRoutine = 0x02344DCC, kDecision = 0x02344F54, kFadeOut = 0x02344FC8,
              kClose = 0x0234502C;

class Ov2MenuFourTest : public ScreenTest {
protected:
    static constexpr u32 kMenu = 0x0210A000, kColumns = 0x0210A100, kAreas = 0x0210A300, kMoves = 0x0210A400,
                         kLines = 0x0210A480, kSequence = 0x0210A490, kName = 0x0210A4A0, kRegP = 0x0210A600,
                         kRegQ = 0x0210A700;
    // One sequence byte per variant, the digit position of the screen's notice: variant 2's
    // 0xA2 is position 162, not -94.
    const std::vector<u8> kSequenceBytes = {0x20, 0x21, 0xA2, 0x23};

    void SetUp() override {
        ScreenTest::SetUp();
        UseFiles();
        for (u32 pool :
             {0x02344BF8u, 0x02344CF4u, 0x02344F3Cu, 0x02344FA0u, 0x02345024u, 0x02345144u, 0x02345238u, 0x023452A4u})
            Plant32(pool, kMenu);
        Fill(kMenu, 8, 0);
        Put8(kMenu + kMenuChosen + 1, 0xC7); // after the chosen flag, not the menu's: a flag access too wide shows
        // Column c's record [f][i] starts with 0x100 (c + 1) + 0x10 f + i.
        for (u32 c = 0; c < 4; c++) {
            for (u32 pool : {0x02344C00u, 0x02344F40u, 0x02345240u}) Plant32(pool + 4 * c, kColumns + 0x40 * c);
            for (u32 fl = 0; fl < 2; fl++)
                for (u32 i = 0; i < 4; i++) Put16(kColumns + 0x40 * c + 32 * fl + 8 * i, Field(c, fl, i));
        }
        // Layout 0: a row of areas, each overlapping the next by ten pixels; layout 1: a column.
        Plant32(0x02344F38, kAreas);
        for (u32 i = 0; i < 4; i++) {
            PlantRect(kAreas + 8 * i, 10 + 40 * i, 50, 60 + 40 * i, 80);
            PlantRect(kAreas + 32 + 8 * i, 100, 10 + 30 * i, 150, 35 + 30 * i);
        }
        Plant32(0x0234523C, kMoves), Fill(kMoves, 32, 0xFF);
        Plant32(0x023452A0, kLines), PlantBytes(kLines, {3, 5, 7, 9});
        Plant32(0x02344BFC, kSequence), PlantBytes(kSequence, kSequenceBytes);
        Plant32(0x02344CD8, kName), PlantString(kName, "four_Xpal.bin");
        for (u32 pool = 0x02344CDC; pool <= 0x02344CF0; pool += 4) Plant32(pool, 0x0A000000 | pool);
        Plant32(0x02344CF8, kRegP), Plant32(0x02344CFC, kRegQ);
        files["four_Apal.bin"] = std::vector<u8>(64, 0x5A);
        files["four_Bpal.bin"] = std::vector<u8>(96, 0x5B);
        PlantSuccessors({0x02344C10, 0x02344D50, 0x02344D8C, 0x02344DB4, 0x02344FA4, 0x02344FC4, 0x02345028,
                         0x02345148, 0x0234514C, 0x02345150, 0x02345154, 0x02345158});
        Recorded<Ov2MarkCornersShow>(Ov2MarkCornersShow_routine.address);
        // The palette-line job and its V-blank routine (never run here).
        Plant32(kPaletteJobPool, kPaletteJob), Plant32(kPaletteJobTaskPool, kPaletteTask);
        Fill(kPaletteJob, 16, 0);
        Plant32(0x023427A4, kFlagRecord), Put8(kFlagRecord + 1, 0xEE);
    }
    static constexpr u32 kPaletteJob = 0x0210A500, kFlagRecord = 0x0210A510, kPaletteTask = 0x020FF310;
    // The palette line a job copies: {source, destination}, {} while none is posted on queue 1.
    std::vector<u32> PaletteLine() {
        for (u32 n : Queued(1))
            if (Peek32(n + kTaskRoutine) == kPaletteTask)
                return {Peek32(kPaletteJob + kPaletteJobSource), Peek32(kPaletteJob + kPaletteJobDestination)};
        return {};
    }
    // The top and bottom columns past 0x7FFF: halfwords, handed on unsigned.
    static u32 Field(u32 c, u32 fl, u32 i) { return 0x100 * (c + 1) + 0x10 * fl + i + (c >= 2 ? 0x8000 : 0); }
    void PlantRect(u32 a, u32 l, u32 t, u32 rt, u32 b) {
        Put16(a, l), Put16(a + 2, t), Put16(a + 4, rt), Put16(a + 6, b);
    }
    void SetLayout(u32 fl) { Plant32(kStepControl + kStepFlags, fl << 4); }
    void SetVariant(u32 v) { Put8(kStepControl + kStepMode, v); }
    void SetMove(u32 fl, u32 item, u32 dir, s32 to) { Put8(kMoves + 16 * fl + 4 * item + dir, static_cast<u32>(to)); }
    void SetMenu(u32 remembered, u32 item, u32 chosen) {
        Put8(kMenu + kMenuRemembered, remembered), Put8(kMenu + kMenuItem, item), Put8(kMenu + kMenuChosen, chosen);
    }
    u32 Item() { return Peek8(kMenu + kMenuItem); }
    u32 Remembered() { return Peek8(kMenu + kMenuRemembered); }
    // The highlights shown, each as its four arguments.
    std::vector<std::vector<u32>> Highlights() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(Ov2MarkCornersShow_routine.address))
            out.push_back({c.r0, c.r1, c.r2, c.r3});
        if (!out.empty()) {
            for (u32 m : Marks()) EXPECT_NE(m, 0u) << "the highlight's four marks";
        }
        return out;
    }
    static std::vector<u32> HighlightOf(u32 fl, u32 i) {
        return {Field(0, fl, i), Field(1, fl, i), Field(2, fl, i), Field(3, fl, i)};
    }
    // The menu's own bytes: the step state, its record and the flag record, with the ranges given.
    static std::vector<std::pair<u32, u32>> Own(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(), {{kMenu, kMenu + 8}, {kFlagRecord, kFlagRecord + 4}});
        return StepState(more);
    }
    static std::vector<std::pair<u32, u32>> Displays() {
        return {
            {kNoticeFlag, kNoticeFlag + 4}, {kSubDisplayControl, kSubDisplayControl + 4}, {0x04000000, 0x04000004}};
    }
};

TEST_F(Ov2MenuFourTest, LoadKeepsTheItemsByVariantAndShowsTheCurrentOne) {
    struct Case {
        u32 variant, remembered, item, expectRemembered, expectItem;
    };
    const Case cases[] = {
        {0, 0, 2, 1, 2}, // a first visit remembers item 1
        {0, 2, 2, 2, 2}, // variant 0 keeps item 2
        {1, 2, 2, 1, 0}, // the other variants drop item 2
        {1, 2, 3, 1, 3}, // and a remembered 2, the item beside it kept
        {1, 3, 1, 3, 1}, {2, 0, 3, 1, 3},
    };
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed();
        SetVariant(c.variant);
        SetLayout(c.variant == 0 ? 1 : 0);
        SetMenu(c.remembered, c.item, 1);
        Put8(kSettings + 1024 + kWorkSlot, 2);
        files["four_Cpal.bin"] = std::vector<u8>(32, 1);
        BuildSideIcons();
        SCOPED_TRACE(testing::Message() << c.variant << c.remembered << c.item);
        {
            // The items kept by variant, the choice cleared, the palette file's word; the file and the
            // highlight are their own tests'.
            MemoryWatch watch = WatchMemory();
            Run(kLoad);
            watch.ExpectChangesWithin(Own(), {At8(kMenu + kMenuRemembered, c.expectRemembered),
                                              At8(kMenu + kMenuItem, c.expectItem), At8(kMenu + kMenuChosen, 0),
                                              At32(kMenu + kMenuPalette, Peek32(kMenu + kMenuPalette)),
                                              At32(kStepCurrentAddress, Marker(0x02344C10))});
        }
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{1}});
        const auto notice = CallsTo(Ov2NoticeShow_routine.address);
        ASSERT_EQ(notice.size(), 1u);
        EXPECT_EQ((std::vector<u32>{notice[0].r0, notice[0].r1, notice[0].r2}),
                  (std::vector<u32>{50, kSequenceBytes[c.variant], 3}));
        EXPECT_EQ(Highlights(), (std::vector<std::vector<u32>>{HighlightOf(c.variant == 0 ? 1 : 0, c.expectItem)}));
    }
}

TEST_F(Ov2MenuFourTest, LoadRoutineKeepsThePaletteFileOfTheVariant) {
    Put16(kRegP, 0x0100), Put16(kRegP + 2, 0x0200), Put16(kRegQ, 0x0300), Put16(kRegQ + 2, 0x0400);
    Put16(kRegP + 4, 0x0500);
    SetVariant(1);
    const size_t before = Used().size();
    MemoryWatch watch = WatchMemory();
    Run(kLoadRoutine);
    const u32 block = Peek32(kMenu + kMenuPalette);
    // The palette file's word and four controls at priority 3, the fifth register kept.
    watch.ExpectChangesWithin(Own({{kRegP, kRegP + 8}, {kRegQ, kRegQ + 4}}),
                              {At32(kMenu + kMenuPalette, block), At16(kRegP, 0x0103), At16(kRegP + 2, 0x0203),
                               At16(kRegQ, 0x0303), At16(kRegQ + 2, 0x0403)});
    ASSERT_NE(block, 0u);
    EXPECT_EQ(Bytes(block, 96), std::vector<u8>(96, 0x5B)) << "the file named with the variant's letter";
    EXPECT_EQ(Used().size(), before + 1);
    EXPECT_EQ(Args2(Ov2NameLoad_routine.address),
              (std::vector<std::vector<u32>>{{0x0A000000 | 0x02344CDC, 0x0A000000 | 0x02344CE0},
                                             {0x0A000000 | 0x02344CE4, 0x0A000000 | 0x02344CE8},
                                             {0x0A000000 | 0x02344CEC, 0x0A000000 | 0x02344CF0}}));
}

TEST_F(Ov2MenuFourTest, InputTakesTheFirstActionByItsOrder) {
    struct Case {
        const char* what;
        u32 layout;
        bool touch;
        u32 x, y, pressed, repeat;
        s32 choiceBefore, choice;
        u32 item; // after; moves: up 1 -> 0, down 1 -> 2, left 1 -> 3, right 1 -> 2 in both layouts
        std::vector<u32> cues;
    };
    const Case cases[] = {
        {"touch on two areas picks the lower item", 0, true, 95, 60, 0, 0, -1, 1, 1, {}},
        {"touch wins over keys", 1, true, 120, 45, 2, 0x40, -1, 1, 1, {}},
        {"touch in layout 1's area 3", 1, true, 120, 110, 0, 0, -1, 1, 3, {}},
        {"touch outside every area", 0, true, 200, 150, 0, 0, -1, -1, 1, {}},
        {"confirm wins over cancel", 0, false, 0, 0, 3, 0, -1, 1, 1, {}},
        {"cancel wins over the directions", 0, false, 0, 0, 2, 0x40, -1, 0, 1, {}},
        {"a stored decision stays", 0, false, 0, 0, 1, 0, 0, 0, 1, {}},
        {"up before down", 0, false, 0, 0, 0, 0xC0, -1, -1, 0, {8}},
        {"down before left", 1, false, 0, 0, 0, 0xA0, -1, -1, 2, {8}},
        {"left before right", 0, false, 0, 0, 0, 0x30, -1, -1, 3, {8}},
        {"right", 1, false, 0, 0, 0, 0x10, -1, -1, 2, {8}},
    };
    for (u32 fl = 0; fl < 2; fl++) {
        SetMove(fl, 1, 1, 0), SetMove(fl, 1, 3, 2), SetMove(fl, 1, 0, 3), SetMove(fl, 1, 2, 2);
    }
    for (const Case& c : cases) {
        ForgetCalls();
        SetLayout(c.layout);
        SetMenu(1, 1, 0);
        Choose(c.choiceBefore);
        NoInput();
        if (c.touch) Touch(c.x, c.y);
        Put16(kInput + kInputPressed, c.pressed), Put16(kInput + kInputRepeat, c.repeat);
        SCOPED_TRACE(c.what);
        std::vector<ChangedBytes> rows;
        if (c.choice != c.choiceBefore) rows.push_back(At8(kBar + kBarChoice, c.choice));
        if (c.item != 1 || (c.touch && c.choice == 1)) rows.push_back(At8(kMenu + kMenuItem, c.item));
        if (c.item == 0) rows.push_back(At8(kMenu + kMenuRemembered, 1)); // the item left for item 0
        ExpectRun(kInputRoutine, kNoStep, rows, Own());                   // the highlight belongs to the marks
        EXPECT_EQ(Cues(), c.cues) << c.what;
        const bool highlighted = (c.touch && c.choice == 1) || !c.cues.empty();
        EXPECT_EQ(Highlights(), highlighted ? std::vector<std::vector<u32>>{HighlightOf(c.layout, c.item)}
                                            : std::vector<std::vector<u32>>{})
            << c.what;
    }
}

TEST_F(Ov2MenuFourTest, MovesFollowTheTableAndRememberTheItemLeftForItemZero) {
    SetLayout(1);
    SetMenu(1, 3, 0);
    SetMove(1, 3, 0, 0);  // left from 3 to item 0: 3 is remembered
    SetMove(1, 0, 2, -2); // right from 0: back to the remembered item
    SetMove(1, 0, 1, -1); // up from 0: no move
    SetMove(0, 3, 0, 1);  // layout 0 goes elsewhere

    // Each move under a watch: the item and what it remembers (the highlight belongs to the marks).
    auto move = [this](u32 dir, const std::vector<ChangedBytes>& rows) {
        SCOPED_TRACE(dir);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepMenuMove_routine, {dir});
        watch.ExpectChangesWithin(Own(), rows);
    };
    move(0, {At8(kMenu + kMenuItem, 0), At8(kMenu + kMenuRemembered, 3)});
    move(1, {});
    EXPECT_EQ(Cues(), (std::vector<u32>{8})) << "no sound for a refused move";
    move(2, {At8(kMenu + kMenuItem, 3)});
    EXPECT_EQ(Cues(), (std::vector<u32>{8, 8}));
    EXPECT_EQ(Highlights(), (std::vector<std::vector<u32>>{HighlightOf(1, 0), HighlightOf(1, 3)}));
}

TEST_F(Ov2MenuFourTest, DecisionLeavesOnCancelOrConfirmWithTheItemsPaletteLine) {
    Plant32(kMenu + kMenuPalette, 0x0210B000);
    SetMenu(1, 2, 0);
    Choose(-1);
    ExpectRun(kDecision, kNoStep);
    EXPECT_TRUE(Cues().empty());

    Put8(kMenu + kMenuChosen, 0x5A);
    Choose(0);
    ExpectRun(kDecision, Marker(0x02344FA4), {}, Own()); // a cancel leaves the chosen byte as it is
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));
    EXPECT_EQ(PaletteLine(), std::vector<u32>{});

    ForgetCalls();
    Choose(1);
    ExpectRun(kDecision, Marker(0x02344FA4), {At8(kMenu + kMenuChosen, 1)}, Own()); // the job is its own test's
    EXPECT_EQ(Cues(), (std::vector<u32>{6}));
    EXPECT_EQ(PaletteLine(), (std::vector<u32>{0x0210B000 + 7 * 32, 0x05000000 + 7 * 32})) << "line 7 to line 7";
}

TEST_F(Ov2MenuFourTest, ATouchChoosesAndLeavesInOneFrame) {
    SetLayout(0);
    SetMenu(1, 0, 0);
    Touch(170, 70); // item 3 alone
    ExpectRun(kFrame, Marker(0x02344FA4),
              {At8(kMenu + kMenuItem, 3), At8(kBar + kBarChoice, 1), At8(kMenu + kMenuChosen, 1)}, Own());
    EXPECT_EQ(PaletteLine(), (std::vector<u32>{Peek32(kMenu + kMenuPalette) + 9 * 32, 0x05000000 + 9 * 32}));
}

TEST_F(Ov2MenuFourTest, FadeInAndWaitUseTheMenusPlanesAndBar) {
    ExpectRun(kFadeIn, Marker(0x02344D50),
              {At32(kSubDisplayControl, Peek32(kSubDisplayControl) | 0x100),
               At32(0x04000000, nds->ARM9Read32(0x04000000) | 0x1400)},
              Own(Displays())); // the fades are the fades' own
    EXPECT_EQ(Started(1), (std::vector<u32>{2, 8, 0x01}));
    EXPECT_EQ(Started(0), (std::vector<u32>{2, 8, 0x14}));
    EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x14}}));
    SetBusy(1, false), SetBusy(0, false);
    SetPairA(2, 1);
    ExpectRun(kFadeWait, Marker(0x02344D8C));
    ExpectCallsTo(Ov2ButtonBarCreate_routine, {{0}});
}

TEST_F(Ov2MenuFourTest, FadeOutClosesTheBarOnlyAfterAConfirm) {
    for (u32 chosen : {0u, 1u}) {
        SetBusy(1, false), SetBusy(0, false), SetClosing(false);
        Put8(kMenu + kMenuChosen, chosen);
        SCOPED_TRACE(chosen);
        ExpectRun(kFadeOut, Marker(0x02345028),
                  chosen == 1 ? std::vector<ChangedBytes>{At8(kBar + kBarClosing, 1),
                                                          At32(kBarNode + kTaskRoutine, 0x0233ABCD)}
                              : std::vector<ChangedBytes>{},
                  Own());
        EXPECT_EQ(Started(0), (std::vector<u32>{3, 8, 0x14}));
    }
}

TEST_F(Ov2MenuFourTest, CloseReleasesThePaletteFileAndLeavesByTheItem) {
    struct Case {
        u32 chosen, item;
        std::vector<u32> pairA, pairB;
        u32 successor;
        bool flagByte;
    };
    const Case cases[] = {
        {0, 3, {2, 0}, {7, 7}, 0x02345148, false},
        {1, 0, {2, 1}, {7, 7}, 0x0234514C, false},
        {1, 1, {2, 1}, {7, 7}, 0x02345150, false},
        {1, 2, {2, 1}, {7, 7}, 0x02345154, false},
        {1, 3, {2, 0}, {0, 0}, 0x02345158, true},
        {1, 4, {9, 9}, {7, 7}, 0, false}, // no item of the four: no pair, no successor
    };
    SetVariant(0);
    for (const Case& c : cases) {
        ForgetCalls(), ResetNamed(), PlantPanels();
        Put8(kFlagRecord + 1, 0xEE);
        Call(Ov2MarkCornersShow_routine, {1, 2, 3, 4});
        Run(kLoadRoutine);
        const size_t loaded = Used().size();
        // 9 and 7 in a case: left as planted, each a word with every byte set, so a narrower pair store shows.
        const auto as = [](u32 v) { return v == 9 ? 0xC3B2A191u : v == 7 ? 0xC4B3A292u : v; };
        SetPairA(as(9), as(9)), SetPairB(as(7), as(7));
        Put8(kMenu + kMenuChosen, c.chosen), Put8(kMenu + kMenuItem, c.item);
        SCOPED_TRACE(testing::Message() << c.chosen << c.item);
        {
            // The pairs, the flag byte on the last item, the notice and both planes hidden; the file,
            // the panels and the marks are their own tests'.
            std::vector<ChangedBytes> rows{At32(kStepControl + kStepPairA, as(c.pairA[0])),
                                           At32(kStepControl + kStepPairA + 4, as(c.pairA[1])),
                                           At32(kStepControl + kStepPairB, as(c.pairB[0])),
                                           At32(kStepControl + kStepPairB + 4, as(c.pairB[1])),
                                           At8(kNoticeFlag, 0),
                                           At32(kSubDisplayControl, Peek32(kSubDisplayControl) & ~0x100u),
                                           At32(0x04000000, nds->ARM9Read32(0x04000000) & ~0x1400u)};
            if (c.successor != 0) rows.push_back(At32(kStepCurrentAddress, Marker(c.successor)));
            if (c.flagByte) rows.push_back(At8(kFlagRecord + 1, 1));
            MemoryWatch watch = WatchMemory();
            Run(kClose);
            watch.ExpectChangesWithin(Own(Displays()), rows);
        }
        EXPECT_EQ(Used().size(), loaded - 2) << "the palette file and the notice's tile buffer freed";
        EXPECT_TRUE(NoMarks()) << "the highlight cleared";
        EXPECT_TRUE(NoticeHidden());
        EXPECT_EQ(Args2(Ov2ClearVisiblePlanes_routine.address),
                  (std::vector<std::vector<u32>>{{1, 0x01}, {0, 0x14}}));
    }
}

TEST_F(Ov2MenuFourTest, CloseWaitsForTheFadesAndTheBar) {
    Call(Ov2MarkCornersShow_routine, {1, 2, 3, 4});
    for (int wait = 0; wait < 3; wait++) {
        SetBusy(1, wait == 0), SetBusy(0, wait == 1), SetClosing(wait == 2);
        SCOPED_TRACE(wait);
        ExpectRun(kClose, kNoStep); // the highlight stays
    }
}

TEST_F(Ov2MenuFourTest, ModeCheckAndDelayAreTheCommonShapes) {
    PlantSuccessors({0x02344DB4, 0x02344FC4});
    ExpectModeCheckStep(0x02344D90, 0x02344DB4);
    ExpectDelayStep(0x02344FA8, 0x02344FC4);
}

} // namespace
} // namespace menu_four_test

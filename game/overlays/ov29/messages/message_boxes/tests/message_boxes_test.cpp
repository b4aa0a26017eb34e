// The message box: the one-call boxes with and without portrait, wait flag and
// row window, and the screen modes they leave; the close with and without a
// box; questions closed through the box's closing word; the step-by-step
// prints, shows and questions with their accessors; an entity's line. The
// box's windows (text box, portrait, choice menu, row window) are real windows
// of the main program's slot table, taken down by the real window routines.
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace message_boxes_test {
namespace {
using namespace ov29msgtest;

constexpr u32 kMenuId = 8;
constexpr u32 kPortrait = 0x021C8000, kParams = 0x021C8100, kSpec = 0x021C8200, kReady = 0x021C8300;
// The portrait's window: the first free slot, layer 0, colour bank 3, frame
// choice 1 with the flush style.
constexpr u32 kPortraitWindow = 0, kPortraitBank = 3;
constexpr u32 kFace = 0xFACE0001, kOtherFace = 0xFACE0002; // the first words of the two descriptors
constexpr u32 kNoFace = 0x00FE0000;                        // an empty descriptor's: kind 0, no variant (-2), place 0
constexpr u32 kEntity = 0x021C8400;
constexpr u32 kLogVeneerTarget = 0x02310000;

using Args = std::vector<std::vector<u32>>;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using Rows = std::vector<fentest::ChangedBytes>;

class Ov29MessageBoxTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        texts[0x500] = "hello";
        UseBoxDoubles();
        UseLogWindows();
        Spy(MessageBoxRunForEntity_routine.address);
        // The menu's and the portrait's closes for real, recorded: a close of
        // a window the box never had shows.
        MainThrough(MenuAClose_routine.address, &MenuAClose);
        MainThrough(WinKindGClose_routine.address, &WinKindGClose);
        // Questions end through the box's closing word, which holds the close.
        Plant32(0x0234D8B0, MessageBoxClose_routine.address);
        Fill(kPortrait, 32, 0);
        Plant32(kPortrait, kFace);
        Plant32(kPortrait + 16, kOtherFace);
    }
    u32 Box() { return Peek32(kBoxWord); }
    // The message state and the box's word, with the box's block when one is
    // given: a box routine's own stores (the windows' and the heap's bytes are
    // their routines').
    void ExpectBoxChanges(fentest::MemoryWatch& watch, const Rows& rows, u32 box = 0) {
        std::vector<std::pair<u32, u32>> ranges{
            {kHolder, kHolder + 16}, {kBoxWord, kBoxWord + 4}, {kSecond, kSecond + kSecondBytes}};
        if (box != 0) ranges.push_back({box, box + kBoxBlockBytes});
        watch.ExpectChangesWithin(ranges, rows);
    }
    // The rows' reset as the open row window's clear leaves them: the first
    // byte of every row, the indices, the countdown and the state, the window gone.
    Rows RowsReset() {
        Rows rows;
        for (u32 i = 0; i < kRows; i++) rows.push_back(At8(Row(i), 0));
        return rows + Rows{At8(kSecond + kSsByteC8B, 0),
                           At16(kSecond + kSsWrite, 0),
                           At16(kSecond + kSsRead, 0),
                           At16(kSecond + kSsCountdown, 0),
                           At16(kSecond + kSsHalfC92, 4),
                           At32(kSecond + kSsRowState, kRowsIdle),
                           At8(kSecond + kSsRowWindow, kNoWindowWord)};
    }
    // The portrait window as a box leaves it once it has shown `face`.
    static Picture Shown(u32 face) { return {true, kPortraitWindow, 0, kPortraitBank, 1, true, face, 1, 0}; }
    // Whether every window is closed and the heap holds no block.
    bool AllClosed() {
        for (u32 id = 0; id < windows::kSlotCount; id++)
            if (!WindowClosed(id)) return false;
        return LiveBlocks().empty();
    }
};

TEST_F(Ov29MessageBoxTest, OneCallBoxesShowTheTextAndCloseIntoTheirScreenMode) {
    struct Case {
        const fen::Routine* routine;
        u32 portrait, wait;
        bool rowWindow;
        std::vector<u32> modes;
    } cases[] = {
        {&OpenMessageBoxA_routine, 0, 0, false, {2, 2, 0, 0}},
        {&OpenMessageBoxA_routine, kPortrait, 1, false, {2, 2, 0, 0}},
        {&OpenMessageBoxB_routine, kPortrait, 0, false, {2, 2, 11}},
        {&OpenMessageBoxB_routine, 0, 0x101, true, {2, 2, 11}},
    };
    Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
    for (const Case& c : cases) {
        ForgetCalls();
        ForgetGridColours();
        frames = 0;
        printed.clear();
        UseWindowLayers();
        Plant32(kButtonRecord + 8, 0);
        Plant32(kButtonRecord + 12, 0);
        Put8(kSecond + kSsRowWindow, kNoWindowWord);
        if (c.rowWindow) RowWindow();
        Put8(Row(0), 'r');
        const std::string what =
            std::to_string(c.routine->address) + " " + std::to_string(c.portrait) + " " + std::to_string(c.wait);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.routine, {c.portrait, 0x500, c.wait});
        // The rows held for the box and let go, the box's word cleared.
        ExpectBoxChanges(watch, (c.rowWindow ? RowsReset() : Rows{}) +
                                    Rows{At8(kSecond + kSsRowsHeld, 0), At32(kBoxWord, 0)});
        ExpectCallsTo(WaitMessageBoxFree_routine.address, {{10}}); // (frame-wait tag)
        ASSERT_EQ(printed.size(), 1u) << what;
        EXPECT_EQ(printed[0].text, "hello");
        EXPECT_EQ(printed[0].params, kSecond + kSsParams) << "the message arguments";
        EXPECT_EQ(printed[0].spec, 0u);
        EXPECT_EQ(printed[0].extra, 0u);
        EXPECT_EQ(printed[0].waitBit, c.wait & 0xFF) << what;
        EXPECT_EQ(rowsHeldInWait, 1u) << "the rows are held while the box is up";
        EXPECT_EQ(Peek8(kSecond + kSsRowsHeld), 0u);
        {
            SCOPED_TRACE(testing::Message() << what);
            ExpectScreenModes(c.modes);
        }
        // An open row window is reset, erased and closed, and given ten frames
        // to close first.
        EXPECT_EQ(Peek8(Row(0)), c.rowWindow ? 0u : u32{'r'}) << what;
        EXPECT_EQ(RowCellsErased(), c.rowWindow) << what;
        EXPECT_EQ(Peek8(kSecond + kSsRowWindow), kNoWindowWord & 0xFF) << what;
        // The portrait window only with a portrait, showing the face at the print.
        EXPECT_EQ(printed[0].picture, c.portrait ? Shown(kFace) : Picture{}) << what;
        // The text box's text ended and the box closed; every window given back.
        EXPECT_TRUE(AllClosed()) << what;
        EXPECT_EQ(Box(), 0u);
        ExpectCallsTo(MenuAClose_routine.address, {});
        ExpectCallsTo(WinKindGClose_routine.address, c.portrait ? Args{{kPortraitWindow}} : Args{});
        // The wait flag puts the grid back after the box.
        const bool back = c.wait != 0;
        ExpectCallsTo(ResetLeaderFlags_routine, back ? Args{{}} : Args{});
        EXPECT_EQ(GridColourSetsLoaded(), std::vector<u32>(back ? 1 : 0, kBoxColourSet)) << what;
        Args waits{{8, 98}};
        if (c.rowWindow) waits.insert(waits.begin(), {10, 10});
        if (back) waits.push_back({8, 9});
        {
            SCOPED_TRACE(testing::Message() << what);
            ExpectCallsTo(ModeWaitFrames_routine.address, waits);
        }
        ExpectCallsTo(ModeWaitFrame_routine.address, Args{{98}});
        ExpectCallsTo(TouchReset_routine, Args{{}});
        EXPECT_TRUE(TouchWasReset());
        EXPECT_EQ(HoldCounters(), (std::vector<u32>{kHoldCount, kHoldCount}));
    }
}

// The close withdraws the portrait, ends the text, closes the choice menu,
// the portrait and the text box, then frees the block.
TEST_F(Ov29MessageBoxTest, TheCloseTakesEveryWindowOfTheBoxDown) {
    Call(MessageBoxPrepare_routine, {});
    Call(MessageBoxPortrait_routine, {kPortrait});
    CallWith(MessageBoxPrintById_routine.address, {0x500, kParams, 0, 0}, {0});
    ChoiceMenu(kMenuId);
    Put8(Box() + kBoxMenu, kMenuId);
    const u32 picture = WindowObject(kPortraitWindow), text = WindowObject(kTextBoxId);
    // What the portrait's and the text box's objects hold when they are given back.
    std::vector<u32> pictureAtRelease, textAtRelease;
    ov29services::onRelease = [&](u32 pointer) {
        if (pointer == picture)
            pictureAtRelease = {RecompRead8(picture + windows::kPicShowRequest),
                                RecompRead8(picture + windows::kPicCloseRequest),
                                RecompRead32(picture + windows::kPicPending)};
        if (pointer == text)
            textAtRelease = {RecompRead32(text + windows::kBoxState), RecompRead8(text + windows::kBoxBusy)};
    };
    const u32 box = Box();
    fentest::MemoryWatch watch = WatchMemory();
    Call(MessageBoxClose_routine, {0, 0});
    // Its own stores: the portrait's byte back to none, the word cleared, the rows let go.
    ExpectBoxChanges(watch,
                     {At8(box + kBoxPortrait, kNoWindowWord), At32(kBoxWord, 0), At8(kSecond + kSsRowsHeld, 0)}, box);
    ov29services::onRelease = nullptr;
    EXPECT_EQ(pictureAtRelease, (std::vector<u32>{0, 1, kNoFace})) << "withdrawn: no show, a close asked, no face";
    EXPECT_EQ(textAtRelease, (std::vector<u32>{kTextBoxEnded, 1})) << "the text ended at once";
    EXPECT_TRUE(AllClosed()) << "the menu with its entries, the portrait, the text box and the block";
    ExpectCallsTo(MenuAClose_routine.address, {{kMenuId}});
    ExpectCallsTo(WinKindGClose_routine.address, {{kPortraitWindow}});
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Box(), 0u);
}

TEST_F(Ov29MessageBoxTest, AClosingWithoutABoxStillWaitsAndReleasesInput) {
    struct Case {
        u32 wait, mode;
        std::vector<u32> modes;
        size_t grid;
    } cases[] = {{1, 1, {0}, 1}, {0, 0x100, {}, 0}};
    for (const Case& c : cases) {
        ForgetCalls();
        ForgetGridColours();
        Plant32(kButtonRecord + 8, 0);
        Plant32(kButtonRecord + 12, 0);
        Put8(kSecond + kSsRowsHeld, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(MessageBoxClose_routine, {c.wait, c.mode});
        ExpectBoxChanges(watch, {At8(kSecond + kSsRowsHeld, 0)});
        EXPECT_TRUE(ov29services::strayFrees.empty()) << "no box, nothing freed";
        EXPECT_TRUE(LiveBlocks().empty());
        ExpectCallsTo(ModeWaitFrame_routine.address, Args{{98}});
        EXPECT_EQ(GridColourSetsLoaded(), std::vector<u32>(c.grid, kBoxColourSet));
        ExpectScreenModes(c.modes); // the mode byte is the low byte of r1
        ExpectCallsTo(TouchReset_routine, Args{{}});
        EXPECT_TRUE(TouchWasReset());
        EXPECT_EQ(HoldCounters(), (std::vector<u32>{kHoldCount, kHoldCount}));
        EXPECT_EQ(Peek8(kSecond + kSsRowsHeld), 0u);
    }
}

TEST_F(Ov29MessageBoxTest, AQuestionReturnsTheChoiceAndClosesThroughTheClosingWord) {
    struct Case {
        u32 cursor, noCancel, keep;
        u32 chosen;
        std::vector<u32> modes;
    } cases[] = {
        {2, 0, 0, 7, {2, 2, 0}},
        {0xFFFF, 1, 1, 2, {2, 2}},
        {1, 0x101, 0x100, 0xFFFFFFFF, {2, 2, 0}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        printed.clear();
        waitAction = [&] { Plant32(Box() + kBoxResult, c.chosen); };
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(ShowMessageBoxById_routine, {kPortrait, 0x500, c.cursor, c.noCancel}, {c.keep}).r0;
        ExpectBoxChanges(watch, {At8(kSecond + kSsRowsHeld, 0), At32(kBoxWord, 0)});
        EXPECT_EQ(result, c.chosen);
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, "hello");
        EXPECT_EQ(printed[0].params, kSecond + kSsParams);
        EXPECT_EQ(printed[0].waitBit, 1u);
        EXPECT_EQ(printed[0].extra, 0u);
        const u32 cursor = c.cursor & 0xFFFF;
        EXPECT_EQ(printed[0].specBytes, (std::vector<u8>{0, static_cast<u8>(c.noCancel), static_cast<u8>(cursor),
                                                         static_cast<u8>(cursor >> 8), 0, 0, 0, 0}))
            << "no cancel, cursor, the default item table";
        EXPECT_EQ(printed[0].picture, Shown(kFace));
        {
            SCOPED_TRACE(testing::Message() << c.keep);
            ExpectScreenModes(c.modes);
        }
        EXPECT_TRUE(AllClosed());
        ExpectCallsTo(ResetLeaderFlags_routine, Args{}); // closed without the wait flag
        EXPECT_EQ(Box(), 0u);
    }
}

TEST_F(Ov29MessageBoxTest, StepByStepPrintsShowsAndQuestionsWorkOnThePreparedBox) {
    fentest::MemoryWatch prepared = WatchMemory();
    Call(MessageBoxPrepare_routine, {});
    ASSERT_NE(Box(), 0u);
    ExpectBoxChanges(prepared, {At8(kSecond + kSsRowsHeld, 1), At32(kBoxWord, Box())});
    ExpectScreenModes(std::vector<u32>{2});
    PlantString(kReady, "ready");
    Fill(kSpec, kSpecBytes, 0x11);

    struct Case {
        const fen::Routine* routine;
        std::vector<u32> args, stack;
        std::string text;
        u32 spec, extra, waitBit;
        bool waits;
    } cases[] = {
        {&MessageBoxPrintById_routine, {0x500, kParams, kSpec, 0x2000}, {0x100}, "hello", kSpec, 0x2000, 0, false},
        {&MessageBoxShowById_routine, {0x500, kParams, 0, 1}, {0x101}, "hello", 0, 1, 1, true},
        {&MessageBoxShowText_routine, {kReady, kParams, 0, 0}, {0}, "ready", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        printed.clear();
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = CallWith(c.routine->address, c.args, c.stack).r0;
        ExpectBoxChanges(watch, {}); // the print's and the wait's bytes are theirs
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, c.text);
        EXPECT_EQ(printed[0].params, kParams);
        EXPECT_EQ(printed[0].spec, c.spec);
        EXPECT_EQ(printed[0].extra, c.extra);
        EXPECT_EQ(printed[0].waitBit, c.waitBit);
        ExpectCallsTo(MessageBoxWait_routine, c.waits ? Args{{}} : Args{});
        if (c.waits) {
            EXPECT_EQ(r0, 1u) << "the wait's answer";
        }
    }

    waitAction = [&] { Plant32(Box() + kBoxResult, 4); };
    fentest::MemoryWatch askedById = WatchMemory();
    EXPECT_EQ(Call(MessageBoxAskById_routine, {0x500, kParams, 0, 3}, {1}).r0, 4u);
    // The choice spec on its stack; of its own nothing but the answer the wait planted.
    ExpectBoxChanges(askedById, {At32(Box() + kBoxResult, 4)}, Box());
    EXPECT_EQ(printed.back().specBytes, (std::vector<u8>{0, 1, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(CallChanging(MessageBoxResult_routine, {}, {}), 4u);
    waitAction = [&] { Plant32(Box() + kBoxResult, 6); };
    fentest::MemoryWatch asked = WatchMemory();
    EXPECT_EQ(Call(MessageBoxAsk_routine, {kReady, kParams, 0, 2}, {0}).r0, 6u);
    ExpectBoxChanges(asked, {At32(Box() + kBoxResult, 6)}, Box());
    EXPECT_EQ(printed.back().text, "ready");
    EXPECT_EQ(printed.back().params, kParams);
    EXPECT_EQ(printed.back().specBytes, (std::vector<u8>{0, 0, 2, 0, 0, 0, 0, 0}));
    // No answer yet: -1, the whole word.
    Plant32(Box() + kBoxResult, ~0u);
    EXPECT_EQ(CallChanging(MessageBoxResult_routine, {}, {}), ~0u);

    EXPECT_EQ(CallChanging(MessageBoxSetMenuHook_routine, {0x02345678}, {At32(Box() + kBoxMenuHook, 0x02345678)}),
              0x02345678u)
        << "r0 left as it came";

    // The portrait and text ends act only on windows that exist: with no
    // portrait the text box's text ends (printing, then ended and busy).
    const u32 text = WindowObject(kTextBoxId);
    fentest::MemoryWatch ends = WatchMemory();
    Call(MessageBoxPortraitReset_routine, {});
    Call(MessageBoxTextEnd_routine, {});
    ExpectBoxChanges(ends, {}, Box());
    EXPECT_EQ(Peek32(text + windows::kBoxState), kTextBoxEnded);
    EXPECT_EQ(Peek8(text + windows::kBoxBusy), 1u);
    EXPECT_TRUE(WindowClosed(kPortraitWindow)) << "no portrait made";
    // A portrait and no text box: the portrait is withdrawn (no show, a
    // close asked, an empty descriptor), the text box's object untouched.
    Call(MessageBoxPortrait_routine, {kPortrait});
    Plant32(text + windows::kBoxState, kTextBoxPrinting);
    Put8(Box() + kBoxText, kNoWindowWord);
    Call(MessageBoxPortraitReset_routine, {});
    Call(MessageBoxTextEnd_routine, {});
    Picture withdrawn = Shown(kNoFace);
    withdrawn.showRequest = 0;
    withdrawn.closeRequest = 1;
    EXPECT_EQ(PictureNow(), withdrawn);
    EXPECT_EQ(Peek32(text + windows::kBoxState), kTextBoxPrinting);
    Put8(Box() + kBoxText, kTextBoxId);

    // A choice menu still open at the close is closed; its byte stays.
    ChoiceMenu(kMenuId);
    Put8(Box() + kBoxMenu, kMenuId);
    const u32 box = Box();
    fentest::MemoryWatch closed = WatchMemory();
    Call(CallWithZeroAndArg_routine, {0});
    // The portrait made above taken down: its byte back to none.
    ExpectBoxChanges(closed,
                     {At8(box + kBoxPortrait, kNoWindowWord), At32(kBoxWord, 0), At8(kSecond + kSsRowsHeld, 0)}, box);
    EXPECT_TRUE(WindowClosed(kMenuId));
    EXPECT_EQ(Peek8(box + kBoxMenu), kMenuId);
    EXPECT_TRUE(AllClosed());
}

TEST_F(Ov29MessageBoxTest, TheRunnersPassTheParameterBlockAndCloseModeThrough) {
    // The print takes the wait flag's low byte as its wait bit; the close
    // takes the whole flag, and puts the grid back after the box when it is
    // set (0x100: no wait bit, still a set flag).
    struct Case {
        const fen::Routine* routine;
        u32 text, wait;
        u32 mode;
        std::vector<u32> modes;
    } cases[] = {
        {&MessageBoxRunById_routine, 0x500, 0, 1, {2, 0}},
        {&MessageBoxRunById_routine, 0x500, 0x100, 0, {2}},
        {&MessageBoxRunFwd_routine, kReady, 1, 0x201, {2, 0}},
        // Only the low byte is the mode: a forward that left the slot unwritten reads poison.
        {&MessageBoxRunFwd_routine, kReady, 0, 0x100, {2}},
        {&MessageBoxRun_routine, kReady, 0x101, 0, {2}},
        {&MessageBoxRun_routine, kReady, 0, 0xFF00, {2}},
        {&MessageBoxRun_routine, kReady, 0x100, 0, {2}},
    };
    PlantString(kReady, "hello");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routine->address << " " << c.wait << " " << c.mode);
        ForgetCalls();
        printed.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Call(*c.routine, {c.text, c.wait, kPortrait, 1}, {kParams, c.mode});
        ExpectBoxChanges(watch, {At8(kSecond + kSsRowsHeld, 0), At32(kBoxWord, 0)});
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, "hello");
        EXPECT_EQ(printed[0].params, kParams);
        EXPECT_EQ(printed[0].spec, 0u);
        EXPECT_EQ(printed[0].extra, 1u);
        EXPECT_EQ(printed[0].waitBit, c.wait & 0xFF);
        EXPECT_EQ(printed[0].picture, Shown(kFace));
        ExpectScreenModes(c.modes);
        const bool back = c.wait != 0;
        ExpectCallsTo(ResetLeaderFlags_routine.address, back ? Args{{}} : Args{});
        ExpectCallsTo(ModeWaitFrames_routine.address, back ? Args{{8, 98}, {8, 9}} : Args{{8, 98}});
    }
}

TEST_F(Ov29MessageBoxTest, AnEntityLineGoesToABoxAndThenToTheLog) {
    Plant32(0x0234B34C, kLogVeneerTarget);
    Spy(kLogVeneerTarget);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ShowEntityLineById_routine, {kEntity, 0x500});
    // Nothing but the text looked up, in the texts' own scratch ring.
    watch.ExpectChanges(watch.AsLeftWithin(
        {{ov29services::kTextRing, ov29services::kTextRing + 8},
         {ov29services::kTextScratch, ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
    const auto box = CallsTo(MessageBoxRunForEntity_routine.address);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ((std::vector<u32>{box[0].r0, box[0].r1, box[0].r3}), (std::vector<u32>{0, 0, 1}));
    EXPECT_EQ(String(box[0].r2), "hello");
    ExpectCallsTo(kLogVeneerTarget, Args{{kEntity, box[0].r2, 0}});
    EXPECT_EQ(CallOrder().back(), kLogVeneerTarget);

    struct Kind {
        u32 record, kind, one;
    } kinds[] = {{0, 1, 0}, {kEntity, 1, 1}, {kEntity, 0, 0}, {kEntity, 2, 0}, {kEntity, 0x101, 0}};
    for (const Kind& k : kinds) {
        Plant32(kEntity, k.kind);
        EXPECT_EQ(CallChanging(EntityIsKind1_at_0234D460_routine, {k.record}, {}), k.one) << k.kind;
    }
}

// A question on a text: the rows cleared first, the box prepared, the choice
// returned; the screen mode is kept when asked.
TEST_F(Ov29MessageBoxTest, AQuestionOnATextReturnsTheChoice) {
    PlantString(kReady, "which?");
    for (u32 keep : {0u, 1u}) {
        ForgetCalls();
        printed.clear();
        waitAction = [&] { Plant32(Box() + kBoxResult, 3); };
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MessageBoxAskText_routine, {0, kReady, 5, 1}, {keep}).r0, 3u);
        ExpectBoxChanges(watch, {At8(kSecond + kSsRowsHeld, 0), At32(kBoxWord, 0)});
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].text, "which?");
        EXPECT_EQ(printed[0].params, kSecond + kSsParams);
        EXPECT_EQ(printed[0].specBytes, (std::vector<u8>{0, 1, 5, 0, 0, 0, 0, 0}));
        EXPECT_EQ(printed[0].picture, Picture{}) << "no portrait";
        {
            SCOPED_TRACE(testing::Message() << keep);
            ExpectScreenModes(keep ? std::vector<u32>{2, 2} : std::vector<u32>{2, 2, 0});
        }
        EXPECT_EQ(Box(), 0u);
        EXPECT_TRUE(AllClosed());
    }
}

TEST_F(Ov29MessageBoxTest, ClearingTheRowsWaitsOnlyForAnOpenRowWindow) {
    for (bool open : {false, true}) {
        ForgetCalls();
        UseWindowLayers();
        Put8(kSecond + kSsRowWindow, kNoWindowWord);
        if (open) RowWindow();
        Put8(Row(0), 'r');
        fentest::MemoryWatch watch = WatchMemory();
        Call(MessageBoxClearRows_routine, {});
        ExpectBoxChanges(watch, open ? RowsReset() : Rows{});
        ExpectScreenModes(std::vector<u32>{2});
        ExpectCallsTo(ModeWaitFrames_routine.address, open ? Args{{10, 10}} : Args{});
        EXPECT_EQ(Peek8(Row(0)), open ? 0u : u32{'r'}) << "the rows reset";
        EXPECT_EQ(RowCellsErased(), open);
        EXPECT_TRUE(AllClosed()) << "the row window closed, its object given back";
    }
}

// The portrait window is made once (kind G on layer 0, colour bank 3, the
// flush frame) and shown with the face record; no record, no window.
TEST_F(Ov29MessageBoxTest, ThePortraitWindowIsMadeOnceAndShowsTheFace) {
    Call(MessageBoxAlloc_routine, {});
    CallChanging(MessageBoxPortrait_routine, {0}, {});
    EXPECT_EQ(PictureNow(), Picture{});
    EXPECT_TRUE(WindowClosed(kPortraitWindow));
    Put8(Box() + kBoxPortrait + 1, 0x5A); // the byte after the window id is none of it
    fentest::MemoryWatch made = WatchMemory();
    Call(MessageBoxPortrait_routine, {kPortrait});
    ExpectBoxChanges(made, {At8(Box() + kBoxPortrait, kPortraitWindow)}, Box());
    EXPECT_EQ(PictureNow(), Shown(kFace));
    fentest::MemoryWatch again = WatchMemory();
    Call(MessageBoxPortrait_routine, {kPortrait + 16});
    ExpectBoxChanges(again, {}, Box());
    EXPECT_EQ(PictureNow(), Shown(kOtherFace));
    EXPECT_TRUE(WindowClosed(kPortraitWindow + 1)) << "made once";
}

TEST_F(Ov29MessageBoxTest, AChoiceSpecTakesItsFourFields) {
    Fill(kSpec, kSpecBytes + 4, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    CallWith(ChoiceSpecFill_routine.address, {kSpec, 0x1234, 0x02105678, 0x177}, {0x101});
    // The four fields at their widths and nothing past the eighth byte.
    watch.ExpectChanges({{kSpec, {0x77, 0x01, 0x34, 0x12, 0x78, 0x56, 0x10, 0x02}}});
}

// The row window: open while its id is set, busy while rows wait or it
// scrolls, and closed through the log window's erase, close request and close.
TEST_F(Ov29MessageBoxTest, TheRowWindowOpensReportsBusyAndCloses) {
    Put8(kSecond + kSsRowWindow, kNoWindowWord);
    EXPECT_EQ(CallChanging(MessageRowsOpen_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(MessageRowsBusy_routine, {}, {}), 0u);
    EXPECT_EQ(CallChanging(MessageRowsClose_routine, {}, {}), 0u);
    EXPECT_TRUE(fentest::callLog.calls.empty());

    const u32 row = RowWindow();
    EXPECT_EQ(CallChanging(MessageRowsOpen_routine, {}, {}), 1u);
    // Rows still to print keep it busy whatever the window does; then only
    // its scrolling (state 3) does.
    struct Case {
        u32 write, read, state, busy;
    } cases[] = {{3, 2, 0, 1}, {3, 3, 0, 0}, {3, 3, 3, 1}, {3, 3, 2, 0}};
    for (const Case& c : cases) {
        Put16(kSecond + kSsWrite, c.write);
        Put16(kSecond + kSsRead, c.read);
        Plant32(row + windows::kLogState, c.state);
        EXPECT_EQ(CallChanging(MessageRowsBusy_routine, {}, {}), c.busy) << c.read << " " << c.state;
    }

    // Printing: the close request sets it closing, then it is erased, its
    // printer reset, its object freed and its slot closed.
    Plant32(row + windows::kLogState, 2);
    Plant32(kSecond + kSsRowState, kRowsShowing);
    ForgetCalls();
    std::vector<u32> stateAtRelease;
    ov29services::onRelease = [&](u32 pointer) {
        if (pointer == row) stateAtRelease.push_back(RecompRead32(row + windows::kLogState));
    };
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(MessageRowsClose_routine, {}).r0, 1u);
    ExpectBoxChanges(watch, {At8(kSecond + kSsRowWindow, kNoWindowWord), At32(kSecond + kSsRowState, kRowsIdle)});
    ov29services::onRelease = nullptr;
    EXPECT_EQ(stateAtRelease, std::vector<u32>{4});
    EXPECT_TRUE(RowCellsErased());
    ExpectCallsTo(kPrinterReset, Args{{row + windows::kLogPrinter + 4}}); // the printer's engine
    EXPECT_TRUE(AllClosed());
    EXPECT_EQ(Peek8(kSecond + kSsRowWindow), kNoWindowWord & 0xFF);
    EXPECT_EQ(Peek32(kSecond + kSsRowState), kRowsIdle);
}

} // namespace
} // namespace message_boxes_test

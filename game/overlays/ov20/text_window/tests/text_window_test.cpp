// The text window of the record dialog: created once and shown with the
// speaker's picture (the real picture descriptor and picture-window routines
// on a hidden window), texts and choice prompts started in it, the text use
// ended before a sub-screen, a text shown once and waited for, the window closed.
#include <vector>

#include "game/overlays/ov20/tests/record_dialog_fixture.h"

namespace text_window_test {
namespace {
using namespace ov20test;

constexpr u32 kStylePool = 0x0238B398;
constexpr u32 kPicStateShown = 3;

class Ov20TextWindowTest : public RecordDialogTest {
protected:
    void SetUp() override {
        RecordDialogTest::SetUp();
        // Place row 0 of the pictures.
        Put16(kPlaces, 0xFFE8);     // x -24: signed
        Put16(kPlaces + 2, 0x0128); // y 296: past a byte
        Put8(kPlaces + 4, 1);
        Plant32(kStylePool, 0x77);
        ov29services::texts[0x123] = "the text";
        w = MakeWork();
    }
    // The picture window's object as its own routines left it (they are
    // checked through its fields).
    static void KeepObject(fentest::MemoryWatch& watch, u32 object, std::vector<fentest::ChangedBytes>& changes) {
        for (const fentest::ChangedBytes& c : watch.AsLeftWithin({{object, object + windows::kPicObjectSize}}))
            changes.push_back(c);
    }
    u32 w = 0;
};

TEST_F(Ov20TextWindowTest, EnsureWindowCreatesItOnceAndShowsThePicture) {
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        ForgetCalls();
        u32 id = kNoWindow;
        if (existing) {
            id = NewWindow(windows::kPicObjectSize);
            Put8(w + kWkWindow, id);
        }
        Fill(w + kWkRec16, 16, 0x5A);
        Put8(w + kWkWinReady, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20EnsureWindow_routine, {w});
        if (existing) {
            // The descriptor, the ready flag and the picture window's own fields, nothing else.
            std::vector<fentest::ChangedBytes> changes = {{w + kWkRec16, Bytes(w + kWkRec16, 16)},
                                                          fentest::At8(w + kWkWinReady, 1)};
            KeepObject(watch, ObjectOf(id), changes);
            watch.ExpectChanges(changes);
        }
        const auto create = CallsTo(WinKindGCreate_routine.address);
        ASSERT_EQ(create.size(), existing ? 0u : 1u);
        if (!existing) {
            EXPECT_EQ(create[0].r0, 0u);
            EXPECT_EQ(create[0].r1, 3u);
            EXPECT_EQ(create[0].r2, 1u);
            id = Peek8(w + kWkWindow);
            EXPECT_NE(id, kNoWindow);
        }
        EXPECT_EQ(Peek8(w + kWkWindow), id);
        EXPECT_EQ(Peek16(w + kWkRec16), kWindowPicture);
        EXPECT_EQ(Peek8(w + kWkRec16 + 2), 0u);
        EXPECT_EQ(Peek32(w + kWkRec16 + windows::kPicDescX), 0xFFFFFFE8u) << "place row 0";
        EXPECT_EQ(Peek32(w + kWkRec16 + windows::kPicDescY), 296u);
        // The picture window took the descriptor as its next picture.
        const u32 o = ObjectOf(id);
        EXPECT_EQ(Peek16(o + windows::kPicPending), kWindowPicture);
        EXPECT_EQ(Peek8(o + windows::kPicShowRequest), 1u);
        EXPECT_EQ(Peek8(w + kWkWinReady), 1u);
    }
}

TEST_F(Ov20TextWindowTest, ShowTextPreparesTheWindowOnlyWhenNotReady) {
    for (u32 ready : {0u, 1u}) {
        SCOPED_TRACE(ready);
        ForgetCalls();
        prompted.clear();
        Put8(w + kWkWinReady, ready);
        Plant32(w + kWkParamStyle, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20ShowText_routine, {0x123});
        if (ready) {
            // The style word alone in the work block, the text in the scratch ring.
            std::vector<fentest::ChangedBytes> changes = {fentest::At32(w + kWkParamStyle, kWindowPicture)};
            for (const fentest::ChangedBytes& c : watch.AsLeftWithin(ov29services::TextScratchRanges()))
                changes.push_back(c);
            watch.ExpectChanges(changes);
        }
        EXPECT_EQ(Count(WinKindGCreate_routine.address), ready != 0 ? 0u : 1u);
        EXPECT_EQ(Peek32(w + kWkParamStyle), kWindowPicture);
        const auto init = CallsTo(TextPromptInitB_routine.address);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].r0, 0x77u) << "the style of the pool word";
        EXPECT_EQ(init[0].r2, w + kWkParams);
        EXPECT_EQ(prompted, std::vector<std::string>{"the text"});
    }
}

TEST_F(Ov20TextWindowTest, OpenChoiceStartsThePromptWithAZeroedLayout) {
    Put8(w + kWkWinReady, 0);
    std::vector<u8> layout;
    u32 stack[3] = {};
    Spy(ChoicePromptInit_routine.address, [&](u32* r) {
        layout = Bytes(r[3], 152);
        for (u32 i = 0; i < 3; i++) stack[i] = fen::StackArg(i);
    });
    Fill(kStackTop - 0x200, 0x200, 0x99); // the frame's bytes before the routine runs
    Plant32(w + kWkParamStyle, 0x77777777);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20OpenChoice_routine, {w, 0x4567, 0x02208000});
    // In the block: the text window made with its picture (the descriptor's bytes its record
    // routines'), ready, its style; the layout lies in the frame.
    watch.ExpectChangesWithin({{w, w + kWorkBytes}},
                              watch.AsLeftWithin({{w + kWkRec16, w + kWkRec16 + 16}}) +
                                  std::vector{fentest::At8(w + kWkWindow, Peek8(w + kWkWindow)),
                                              fentest::At32(w + kWkParamStyle, kWindowPicture),
                                              fentest::At8(w + kWkWinReady, 1)});
    EXPECT_NE(Peek8(w + kWkWindow), kNoWindow);
    const auto init = CallsTo(ChoicePromptInit_routine.address);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].r0, 0u);
    EXPECT_EQ(init[0].r1, 0x3000u);
    EXPECT_EQ(init[0].r2, 0x33u);
    EXPECT_EQ(layout, std::vector<u8>(152, 0));
    EXPECT_EQ(stack[0], 0x02208000u) << "item table";
    EXPECT_EQ(stack[1], 0x4567u) << "text id";
    EXPECT_EQ(stack[2], w + kWkParams);
    EXPECT_EQ(Count(WinKindGCreate_routine.address), 1u);
}

TEST_F(Ov20TextWindowTest, CloseTextDropsTheContentAndAHandedOverList) {
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        ForgetCalls();
        Call(Ov20EnsureWindow_routine, {w});
        const u32 o = ObjectOf(Peek8(w + kWkWindow));
        Plant32(o + windows::kPicState, kPicStateShown);
        Plant32(w + kWkPhase, 23);
        const u32 list = withList ? HeapList(3, kIdEntryBytes) : 0;
        Plant32(w + kWkIdList, list);
        const size_t live = LiveBlocks().size();
        Put8(w + kWkPickFlag, 0);
        Put8(w + kWkWinReady, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov20CloseText_routine, {w, 1});
        if (!withList) {
            std::vector<fentest::ChangedBytes> changes = {
                fentest::At32(w + kWkPhase, 0), fentest::At8(w + kWkPickFlag, 1), fentest::At8(w + kWkWinReady, 0)};
            KeepObject(watch, o, changes);
            watch.ExpectChanges(changes);
        }
        EXPECT_EQ(Peek32(w + kWkPhase), 0u);
        EXPECT_EQ(Peek8(w + kWkPickFlag), 1u);
        EXPECT_EQ(Peek8(w + kWkWinReady), 0u);
        EXPECT_EQ(Peek8(o + windows::kPicCloseRequest), 1u) << "the shown picture leaves";
        EXPECT_EQ(Count(kPromptTarget), 1u);
        EXPECT_EQ(Count(ListBlockFreeA_at_020125CC_routine.address), withList ? 1u : 0u);
        EXPECT_EQ(Peek32(w + kWkIdList), 0u);
        EXPECT_EQ(LiveBlocks().size(), live - (withList ? 2 : 0));
        Put8(w + kWkWindow, kNoWindow);
    }
}

TEST_F(Ov20TextWindowTest, MessageStepShowsOnceAndAnswersOnTheFrameTheTextIsRead) {
    textAnswers = {0, 0, 1};
    std::vector<u32> results;
    for (int frame = 0; frame < 5; frame++) results.push_back(Call(Ov20MessageStep_routine, {w, 0x123}).r0);
    EXPECT_EQ(results, (std::vector<u32>{0, 0, 0, 1, 0}));
    EXPECT_EQ(Count(TextPromptInitB_routine.address), 2u) << "shown again on the frame after";
    EXPECT_EQ(Peek32(w + kWkMsgPhase), 1u);
    Plant32(w + kWkMsgPhase, 2);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov20MessageStep_routine, {w, 0x123}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov20TextWindowTest, CloseWindowClosesAnOpenWindowOnly) {
    Call(Ov20EnsureWindow_routine, {w});
    const u32 id = Peek8(w + kWkWindow);
    Call(Ov20CloseWindow_routine, {w});
    EXPECT_TRUE(WindowClosed(id));
    EXPECT_EQ(Peek8(w + kWkWindow), kNoWindow);
    EXPECT_EQ(Peek8(w + kWkWinReady), 0u);
    const size_t live = LiveBlocks().size();
    Put8(w + kWkWinReady, 1);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov20CloseWindow_routine, {w});
    watch.ExpectUnchanged();
    EXPECT_EQ(LiveBlocks().size(), live);
    EXPECT_EQ(Peek8(w + kWkWinReady), 1u) << "nothing to close";
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

} // namespace
} // namespace text_window_test

// The entry process frame by frame on the real heap: dialog A, the text
// entry and back, the changed flag and the hand-over, in both variants of the
// flag word. The text entry is the real one, its window and menu the window
// module's real kind-H window and menu B, run by the window manager's frames
// and chosen by keys; dialog A (it needs the keyboard's layouts, glyphs and
// mode tables), the name buffer and the text macro are doubled by their
// contracts; the text copies and comparisons are the real ones.
#include <deque>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace entry_process_test {
namespace {
using namespace ov01test;

constexpr u32 kWorkVar = kStatics + 0xD0, kFlag = kStatics + 0xD8;
constexpr u32 kRegistryVar = kStatics + 0x90, kRegistry = kStatics + 0xA0, kSeqGlobal = kStatics + 0x40;
constexpr u32 kResult = kStatics + 0x3C00;
constexpr u32 kVeneerD = 0x02371400, kVeneerB1 = 0x02371500;
// The text window's draw routine (the text library's formatter behind it is
// not planted here): recorded with the window it draws.
constexpr u32 kEntryDraw = 0x02371600;
// The text entry's record cell, window template, menu rows (text 0x500 + n,
// value n: 0 accepts, 1 edits again) and frame formats.
constexpr u32 kEntryCell = kStatics + 0xE0, kEntryTemplate = kStatics + 0x3D00, kEntryRows = kStatics + 0x3D40,
              kFormats = kStatics + 0x3D80, kMenuBTemplate = kStatics + 0x3DC0, kKindHTemplate = kStatics + 0x3DE0;
constexpr u32 kEntryWindow = 0, kEntryMenu = 1, kEntryFormat = 16; // the text entry's record

class Ov1EntryProcTest : public WindowScreensTest {
protected:
    void SetUp() override {
        WindowScreensTest::SetUp();
        PlantPools({0x0233720C, 0x02337238, 0x02337550}, kWorkVar);
        PlantPools({0x02337554, 0x02337588}, kFlag);
        Plant32(kFlag, 0);
        Plant32(kRegistryBusyPool, kRegistryVar);
        Plant32(kRegistryVar, kRegistry);
        Fill(kRegistry, 84, 0);
        Plant32(0x0232FDB8, kVeneerD);
        Plant32(0x0232F400, kVeneerB1);
        Spy(kVeneerD);
        Spy(kVeneerB1);
        Plant32(kSeqDescriptorPool, 0x02372700);
        Plant32(kSeqRequestPool, kSeqGlobal);
        Returns(ProcRequest_routine.address, 1);
        Plant32(0x02337558, 0x1234E558);
        Spy(ProcParamSetDefault_routine.address);
        Spy(TextNameOrDefaultCopy_routine.address, [this](u32* r) { fentest::PutGuestString(r[0], macro); });
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return dialog; });
        Fake(DlgA488Close_routine.address, [this](u32*) { return closed; });
        Fake(DlgA488Result_routine.address, [](u32*) { return kResult; });
        Spy(NameBufferSet_routine.address);
        UseTextEntry();
        EXPECT_EQ(Call(Ov1EntryProcStart_routine, {}).r0, 1u);
        work = Peek32(kWorkVar);
    }
    // The text entry's literal words, menu B's and kind H's.
    void UseTextEntry() {
        for (u32 pool : {0x02039208u, 0x02039300u, 0x02039318u, 0x02039398u, 0x02039428u}) Plant32(pool, kEntryCell);
        Plant32(kEntryCell, 0);
        Plant32(0x0203920C, Template(2, 4, 20, 2, 0, -1, 0, 0, kEntryTemplate));
        Plant32(0x02039210, kEntryDraw);
        Spy(kEntryDraw);
        Plant32(0x02039214, kEntryRows);
        for (u32 i = 0; i < 2; i++) {
            Put16(kEntryRows + 8 * i, 0x500 + i);
            Plant32(kEntryRows + 8 * i + 4, i);
        }
        Put16(kEntryRows + 16, 0);
        Plant32(kEntryRows + 20, 1);
        PlantString(kFormats, "<%s>");
        PlantString(kFormats + 16, "[%s]");
        Plant32(0x0203942C, kFormats);
        Plant32(0x02039430, kFormats + 16);
        Plant32(0x02039434, 0x4321);
        Plant32(0x0202B1A8, 0x404);
        Plant32(0x0202B488, MenuBUpdate_routine.address);
        // The default template carries the menu's frame routine.
        Plant32(0x0202B48C, Template(30, 20, 0, 0, 0, -1, MenuBUpdate_routine.address, 0, kMenuBTemplate));
        Plant32(0x0202B930, 2);
        Plant32(0x0202FA54, Template(4, 4, 8, 3, 0, -1, 0, 0, kKindHTemplate));
        Plant32(0x0202FA58, WinKindHHandler_routine.address);
    }
    // The state and the state after the entry are words: a small state over a small one shows its
    // width only here.
    void CheckStoreWidths(fentest::MemoryWatch& watch) override {
        watch.ExpectFieldWidths([this](u32 a) -> u32 { return a == work || a == work + 4 ? 4 : 0; });
    }
    // The process's step alone (its stores at their widths); a frame: the step, then the window manager.
    u32 Step() { return CallSeeingWidths(Ov1EntryProcUpdate_routine); }
    u32 Frame() {
        const u32 result = Step();
        WindowScreensTest::Frame();
        return result;
    }
    // A frame whose step's whole effect is `changes` and `calls` (the
    // window manager's frame after it is not part of it).
    u32 WatchedFrame(const std::vector<fentest::ChangedBytes>& changes, const std::vector<fentest::CallRow>& calls) {
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Step();
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
        ExpectCallList(calls);
        WindowScreensTest::Frame();
        return result;
    }
    // A text and its terminator.
    static fentest::ChangedBytes Text(u32 at, const std::string& s) {
        std::vector<u8> bytes(s.begin(), s.end());
        bytes.push_back(0);
        return {at, bytes};
    }
    u32 State() { return Peek32(work); }
    u32 EntryRecord() { return Peek32(kEntryCell); }
    u32 EntryMenu() { return Peek8(EntryRecord() + kEntryMenu); }
    // The text entry's menu answered: the row of `value` chosen, frames until
    // the entry has closed (twelve steps); returns the frames of the close.
    int AnswerEntry(u32 value) {
        const u32 menu = EntryMenu(), window = Peek8(EntryRecord() + kEntryWindow);
        for (int rows = 0; Call(MenuBCursor_routine, {menu}).r0 != value; rows++) {
            if (rows == 16) {
                ADD_FAILURE() << "no row of value " << value;
                return 0;
            }
            wintest::doubles.keys.push_back(windows::kInDown);
            WindowScreensTest::Frame();
        }
        wintest::doubles.keys.push_back(windows::kInA);
        int frames = 0;
        while (State() == 10 && frames++ < 16) Frame();
        EXPECT_EQ(State(), 7u);
        for (frames = 0; State() == 7 && frames < 16; frames++) Frame();
        EXPECT_EQ(SlotState(menu), 0u) << "the menu closed";
        EXPECT_EQ(SlotState(window), 0u) << "the text window closed";
        EXPECT_EQ(EntryRecord(), 0u) << "the record freed";
        return frames;
    }
    // Runs frames up to the text entry (state 10) from the start.
    void ToTextEntry() {
        Frame();
        Frame();
        dialog = 3;
        Frame();
        closed = 1;
        Frame();
        Frame();
        ASSERT_EQ(State(), 10u);
    }

    std::string macro = "Hero";
    u32 dialog = 0, closed = 0, work = 0;
};

TEST_F(Ov1EntryProcTest, StartAndExitKeepTheWorkObject) {
    EXPECT_TRUE(HeapHolds(work, 76, kWorkHeapKind));
    EXPECT_EQ(State(), 0u);
    EXPECT_EQ(Peek8(work + 8), 0u);
    fentest::MemoryWatch freeing = WatchMemory();
    Call(Ov1EntryProcExit_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    ov29services::ExpectChangesWithHeap(freeing, {fentest::At32(kWorkVar, 0)});
    CallChanging(Ov1EntryProcExit_routine, {}, {}); // none left: no free
    EXPECT_TRUE(ov29services::strayFrees.empty());
    // The heap takes a free of 0 silently: only a recorded MemFree shows one.
    Spy(MemFree_routine.address);
    CallDoingNothing(Ov1EntryProcExit_routine, {});
    // A start again: a new block in the variable, its state word and changed flag cleared (the block
    // keeps what the heap left in the rest).
    fentest::MemoryWatch starting = WatchMemory();
    EXPECT_EQ(Call(Ov1EntryProcStart_routine, {}).r0, 1u);
    const u32 again = Peek32(kWorkVar);
    EXPECT_TRUE(HeapHolds(again, 76, kWorkHeapKind));
    ov29services::ExpectChangesWithHeap(
        starting, {fentest::At32(kWorkVar, again), fentest::At32(again, 0), fentest::At8(again + 8, 0)});
}

TEST_F(Ov1EntryProcTest, ARenamedTextIsStoredAndTheProcessHandsOverWithTheDefaultRequest) {
    PlantString(kResult, "Hera");
    EXPECT_EQ(WatchedFrame({fentest::At32(work, 1)}, {{kVeneerD, {}}}), 1u);
    Put8(kRegistry + kPrPending, 1);
    WatchedFrame({}, {}); // waits for the registry
    Put8(kRegistry + kPrPending, 0);
    // The name and its copy from before the editing; dialog A on them.
    WatchedFrame({Text(work + 9, "Hero"), Text(work + 57, "Hero"), fentest::At32(work, 2)},
                 {{TextNameOrDefaultCopy_routine.address, {work + 9}},
                  {DlgA488Open_routine.address, {1, work + 9, 1, work + 57}}});
    WatchedFrame({}, {{DlgA488Update_routine.address, {}}}); // until the dialog reports 3
    dialog = 3;
    macro = "Hera";
    // The name refreshed after it changed, the changed flag, the result and the entry text.
    WatchedFrame({Text(work + 9, "Hera"), fentest::At8(work + 8, 1), Text(work + 25, "Hera"), Text(work + 41, "Hera"),
                  fentest::At32(work, 3)},
                 {{DlgA488Update_routine.address, {}},
                  {kVeneerB1, {}},
                  {DlgA488Result_routine.address, {}},
                  {DlgA488Result_routine.address, {}},
                  {NameBufferSet_routine.address, {kResult}},
                  {TextNameOrDefaultCopy_routine.address, {work + 9}},
                  {DlgA488Result_routine.address, {}}});
    // One close step a frame, asked with nothing passed, until the dialog reports it closed.
    EXPECT_EQ(WatchedFrame({}, {{DlgA488Close_routine.address, {}}}), 1u);
    EXPECT_EQ(State(), 3u);
    closed = 1;
    EXPECT_EQ(WatchedFrame({fentest::At32(work, 9)}, {{DlgA488Close_routine.address, {}}}), 1u);
    EXPECT_EQ(State(), 9u);
    Frame();
    // The entry on the entry text, framed by its second format, with the menu.
    EXPECT_EQ(State(), 10u);
    ASSERT_NE(EntryRecord(), 0u);
    EXPECT_EQ(String(EntryRecord() + 20), "Hera");
    EXPECT_EQ(Peek32(EntryRecord() + kEntryFormat), 1u);
    const u32 window = Peek8(EntryRecord() + kEntryWindow);
    EXPECT_NE(SlotState(window), 0u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Frame(), 1u);
        EXPECT_EQ(State(), 10u) << "still entering";
    }
    ASSERT_FALSE(CallsTo(kEntryDraw).empty());
    EXPECT_EQ(CallsTo(kEntryDraw)[0].r0, window) << "the text window draws the text";
    EXPECT_EQ(AnswerEntry(0), 12) << "the twelve-step close";
    EXPECT_EQ(Peek32(work + 4), 11u);
    EXPECT_EQ(State(), 11u);
    ForgetCalls();
    fentest::MemoryWatch handOver = WatchMemory();
    EXPECT_EQ(Step(), 4u) << "the request block is read where the step left it";
    handOver.ExpectUnchanged(); // the block is the step's frame
    const auto request = CallsTo(ProcParamSetDefault_routine.address).at(0);
    ExpectCallList({{ProcParamSetDefault_routine.address, {2, 1, request.r2, 0}}});
    EXPECT_EQ(
        (std::vector<u32>{request.r0, request.r1, request.r3, Peek32(request.r2 + 132), Peek32(request.r2 + 136)}),
        (std::vector<u32>{2, 1, 0, 0x1234E558, 0}));
    EXPECT_TRUE(CallsTo(ProcRequest_routine.address).empty());
}

TEST_F(Ov1EntryProcTest, AnUnchangedTextLeavesTheNameBufferAndReturnsToTheMainMenu) {
    PlantString(kResult, "Hero");
    ToTextEntry();
    EXPECT_TRUE(CallsTo(NameBufferSet_routine.address).empty());
    EXPECT_EQ(Peek8(work + 8), 0u);
    AnswerEntry(0);
    EXPECT_EQ(Frame(), 4u);
    EXPECT_EQ(R0s(ProcRequest_routine.address), std::vector<u32>{0x02372700});
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 8u);
}

TEST_F(Ov1EntryProcTest, TextEntryResultOneGoesBackToDialogAOnItsResult) {
    PlantString(kResult, "Hero");
    ToTextEntry();
    AnswerEntry(1);
    EXPECT_EQ((std::vector<u32>{State(), Peek32(work + 4)}), (std::vector<u32>{6, 6}));
    ForgetCalls();
    dialog = 0;
    Frame();
    EXPECT_EQ(CallsTo(kVeneerD).size(), 1u);
    const auto open = CallsTo(DlgA488Open_routine.address).at(0);
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}), (std::vector<u32>{1, work + 25, 1, work + 57}));
    EXPECT_EQ(State(), 2u);
    dialog = 3;
    PlantString(kResult, "Other");
    Frame();
    EXPECT_EQ(String(work + 41), "Other");
    EXPECT_EQ(State(), 3u);
    Frame();
    Frame();
    EXPECT_EQ(State(), 10u);
}

TEST_F(Ov1EntryProcTest, WithTheFlagWordSetTheRefreshStepsAreSkipped) {
    Plant32(kFlag, 0x00010000); // set in its upper half only: the whole word counts
    PlantString(kResult, "Hera");
    ToTextEntry();
    EXPECT_TRUE(CallsTo(kVeneerD).empty());
    EXPECT_TRUE(CallsTo(kVeneerB1).empty());
    EXPECT_TRUE(CallsTo(TextNameOrDefaultCopy_routine.address).empty());
    EXPECT_TRUE(CallsTo(DlgA488Open_routine.address).empty());
    EXPECT_TRUE(CallsTo(NameBufferSet_routine.address).empty());
    EXPECT_EQ(Peek8(work + 8), 0u) << "keeps its start value";
    EXPECT_EQ(String(work + 41), "Hera") << "the result is copied in both variants";
    AnswerEntry(0);
    EXPECT_EQ(Frame(), 4u);
    EXPECT_EQ(Peek32(kSeqGlobal + kSgSelection), 0u);
    // The leave routine asks the same way.
    for (u32 flag : {1u, 0x00010000u, 0u}) {
        Plant32(kFlag, flag);
        Plant32(kSeqGlobal + kSgSelection, 9), Plant32(kSeqGlobal + kSgExitAction, 0x0E0E0E0E);
        ForgetCalls();
        // The request granted: no exit action, selection 0 with the flag word set, else 8.
        CallChanging(Ov1EntryProcLeave_routine, {},
                     {fentest::At32(kSeqGlobal + kSgExitAction, 0),
                      fentest::At32(kSeqGlobal + kSgSelection, flag != 0 ? 0 : 8)});
        ExpectCallsTo(ProcRequest_routine, {{0x02372700}});
    }
}

TEST_F(Ov1EntryProcTest, StatesWithoutAStepDoNothing) {
    // The state is a whole word: past a halfword (low half 0) and past the sign bit (low half 3) are
    // no state either.
    for (u32 state : {4u, 5u, 8u, 12u, 0x100u, 0x10000u, 0x80000003u}) {
        SCOPED_TRACE(state);
        ForgetCalls();
        Plant32(work, state);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Step(), 1u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(Order().empty());
    }
}

} // namespace
} // namespace entry_process_test

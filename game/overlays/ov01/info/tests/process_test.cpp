// The information process on the real heap: its start against a taken or
// refused request, its answer handling frame by frame and its exit. Its two
// windows are the window module's kind-H windows, its answer menu the real
// menu A chosen by keys, all run by the window manager's frames; overlay 0's
// release is the real one; the game's queries and overlay 0's start-up and
// check are doubled by their contracts.
#include <map>

#include "game/overlays/ov01/tests/window_screens_fixture.h"

namespace info_process_test {
namespace {
using namespace ov01test;

constexpr u32 kBlockVar = kStatics + 0x50, kDescriptor = 0x02372300, kVeneer2 = 0x02371200, kVeneerW = 0x02371300,
              kInfoDraw = 0x02371400;
constexpr u32 kOvl0CheckRoutine = 0x022BCCF4;
// Overlay 0's counted start-up record (Ovl0State: the count at +8, the work
// area at +16) behind its release's literal word.
constexpr u32 kOvl0State = kStatics + 0x4C00, kOvl0Count = 8, kOvl0WorkArea = 16;
// The templates and answer lists behind the literal words (answer values 0 to
// 3, one a row).
constexpr u32 kInfoTemplate = kStatics + 0x4A00, kQuestionTemplate = kStatics + 0x4A20,
              kAnswerTemplate = kStatics + 0x4A40, kFollowTemplate = kStatics + 0x4A60,
              kKindHTemplate = kStatics + 0x4A80, kAnswers = kStatics + 0x4B00, kFollowAnswers = kStatics + 0x4B40;

class Ov1InfoTest : public WindowScreensTest {
protected:
    void SetUp() override {
        WindowScreensTest::SetUp();
        PlantPools({kInfoStartPool, kInfoExitPool, kInfoUpdatePool}, kBlockVar);
        Plant32(kBlockVar, 0);
        Plant32(0x023329C4, kDescriptor);
        for (u32 pool = 0x023329D0; pool <= 0x023329F4; pool += 4) Plant32(pool, 0x7000 + (pool & 0xFF));
        for (u32 pool = 0x02332EE0; pool <= 0x02332EF0; pool += 4) Plant32(pool, 0x7100 + (pool & 0xFF));
        Plant32(0x023329D0, Template(1, 1, 24, 6, 0, -1, 0, 0, kInfoTemplate));
        Plant32(0x023329D4, kInfoDraw);
        Plant32(0x023329D8, Template(1, 8, 24, 4, 0, -1, 0, 0, kQuestionTemplate));
        Plant32(0x023329F0, Template(22, 13, 8, 8, 0, -1, 0, 0, kAnswerTemplate));
        Plant32(0x023329F4, PlantItems({0, 1, 2, 3}, kAnswers));
        Plant32(0x02332EEC, Template(21, 12, 8, 8, 0, -1, 0, 0, kFollowTemplate));
        Plant32(0x02332EF0, PlantItems({0, 1, 2, 3}, kFollowAnswers));
        // Kind H's default template and frame handler.
        Plant32(0x0202FA54, Template(4, 4, 8, 3, 0, -1, 0, 0, kKindHTemplate));
        Plant32(0x0202FA58, WinKindHHandler_routine.address);
        Spy(kInfoDraw);
        Plant32(0x0232F414, kVeneer2);
        Plant32(0x0232EDB8, kVeneerW);
        Spy(kVeneer2);
        Spy(kVeneerW);
        Fake(ProcRequest_routine.address, [this](u32*) { return taken; });
        const u32 status[] = {SaveModeCheck_routine.address,  SaveModeSelect_routine.address,
                              SaveModeCheckB_routine.address, SaveModeCheckC_routine.address,
                              SaveModeCheckD_routine.address, SaveMode1Check_routine.address};
        for (u32 i = 0; i < 6; i++) Fake(status[i], [this, i](u32*) { return statusBytes[i]; });
        Returns(GlobalWord0Get_routine.address, 2);
        // Overlay 0's start-up takes a 0x40000-byte work area (more than the
        // test heap holds) and starts its glue: doubled. Its release is the
        // real one, on the record a start leaves.
        Returns(Ovl0StartUp_routine.address, 0x33);
        Returns(kOvl0CheckRoutine, 0x1FF);
        PlantOverlaySignature(0);
        Plant32(0x022BCC2C, kOvl0State);
        Fill(kOvl0State, 40, 0);
        RecompForgetLoadedOverlays();
        Fake(GameVarGetAt_routine.address, [this](u32*) { return element; });
        Fake(GameVar4AGet_routine.address, [this](u32*) { return current; });
        Fake(GameVar49WordGet_routine.address, [this](u32*) { return tableValue; });
        Fake(GameVar4DTest_routine.address, [this](u32*) { return slotTest; });
        Spy(Ovl0GameCall23_routine.address);
        Spy(TextFwd737c_routine.address);
        Plant32(kSeqDescriptorPool, 0x02372400);
        Plant32(kSeqRequestPool, kStatics + 0x40);
        before = LiveBlocks();
    }
    u32 Start(u32 mode) {
        Call(Ov1InfoStart_routine, {mode});
        return Peek32(kBlockVar);
    }
    u32 Update() { return Call(Ov1InfoUpdate_routine, {}).r0; }
    // A frame under a watch of its own, its stores checked for their widths.
    u32 WatchedUpdate() {
        if (nds->StoreLog()) return Update(); // inside the test's own watch, which checks them
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Update();
        ExpectBlockWidths(watch);
        return r0;
    }
    // The block's words stored whole and its window bytes as bytes: a small state or count over a
    // small one shows its width only here.
    void ExpectBlockWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([b = block](u32 a) -> u32 {
            for (u32 word : {kIwMode, kIwElement, kIwCurrentMode, kIwState, kIwFrames, kIwAnswer})
                if (a == b + word) return 4;
            return a >= b + kIwInfoWindow && a <= b + kIwOvl0Flag ? 1 : 0;
        });
    }
    u32 State() { return Peek32(block + kIwState); }
    u32 InfoWindow() { return Peek8(block + kIwInfoWindow); }
    u32 QuestionWindow() { return Peek8(block + kIwQuestionWindow); }
    u32 AnswerMenu() { return Peek8(block + kIwAnswerMenu); }
    // The question text drawn last in the question window, at (4, 4).
    u32 Question() {
        for (auto it = wintest::doubles.drawn.rbegin(); it != wintest::doubles.drawn.rend(); ++it) {
            if (it->window != QuestionWindow()) continue;
            EXPECT_EQ(it->routine, TextDrawId_routine.address);
            EXPECT_EQ((std::vector<s32>{it->x, it->y}), (std::vector<s32>{4, 4}));
            return static_cast<u32>(std::stoul(it->text.substr(1)));
        }
        ADD_FAILURE() << "no question drawn";
        return 0;
    }
    // The answer menu: where its template put it, its rows, and the row its
    // cursor starts on (a frame shows it).
    struct Menu {
        u32 x, rows;
        s32 cursor;
        bool operator==(const Menu&) const = default;
    };
    Menu AnswerMenuShown() {
        const u32 id = AnswerMenu();
        Frame();
        const u32 object = Peek32(Slot(id) + windows::kSlotObject);
        return {Peek8(Slot(id) + windows::kSlotX), Peek32(object + windows::kObjList + windows::kListItemCount),
                static_cast<s32>(Call(MenuACursor_routine, {id}).r0)};
    }
    // Frames of the process until it leaves `state` (waiting for the choice or the menu's close):
    // every one of them, the last included, goes on.
    void UpdateWhile(u32 state) {
        FramesUntil(
            [this] {
                const u32 result = WatchedUpdate();
                EXPECT_EQ(result, 1u) << "the process goes on";
                return result;
            },
            [this, state](u32) { return State() != state; });
    }
    // `row` chosen in the answer menu: the process waits for the choice
    // (state 0), then for the menu to close (state 1).
    void Answer(u32 row) {
        Choose(row);
        UpdateWhile(0);
        ASSERT_EQ(State(), 1u);
        UpdateWhile(1);
    }
    // A kind-H window as the information screen's icons are.
    u32 Icon() { return Call(WinKindHOpen_routine, {0, 0}).r0; }
    bool Open(u32 id) { return SlotState(id) != 0; }

    std::vector<ov29services::Block> before;
    u32 taken = 1, element = 0, current = 0, tableValue = 0, slotTest = 1, block = 0;
    u32 statusBytes[6] = {0x101, 0, 0x103, 0x104, 0x105, 0x106};
};

TEST_F(Ov1InfoTest, ARefusedRequestPreparesNothing) {
    taken = 0;
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Start(0), 0u);
    watch.ExpectUnchanged();
    ExpectBlockWidths(watch);
    ExpectCallList({{ProcRequest_routine.address, {kDescriptor}}});
}

TEST_F(Ov1InfoTest, StartPreparesTheBlockAndAsksTheQuestionOfItsMode) {
    element = 10;
    // Overlay 0 as its start leaves it, a work area taken; counted twice, so that only a forced
    // release frees it now.
    const u32 area = Call(MemAlloc_routine, {0x100, 8}).r0;
    Plant32(kOvl0State + kOvl0Count, 2);
    Plant32(kOvl0State + kOvl0WorkArea, area);
    block = Start(1);
    ASSERT_TRUE(HeapHolds(block, kInfoWorkBytes, kWorkHeapKind));
    // The whole block: zero-filled, then its fields; the six status bytes
    // are followed by the low byte of overlay 0's answer.
    std::vector<u8> want(kInfoWorkBytes, 0);
    auto word = [&want](u32 off, u32 v) {
        for (u32 i = 0; i < 4; i++) want[off + i] = static_cast<u8>(v >> (8 * i));
    };
    word(kIwMode, 1);
    word(kIwElement, 10);
    word(kIwCurrentMode, 1);
    want[kIwInfoWindow] = static_cast<u8>(InfoWindow());
    want[kIwQuestionWindow] = static_cast<u8>(QuestionWindow());
    want[kIwAnswerMenu] = static_cast<u8>(AnswerMenu());
    for (u32 i = 0; i < kIwIconCount; i++) want[kIwIcons + i] = kNoWindow;
    const u8 status[] = {1, 0, 3, 4, 5, 6, 0xFF};
    for (u32 i = 0; i < 7; i++) want[kIwStatus + i] = status[i];
    EXPECT_EQ(Bytes(block, kInfoWorkBytes), want);
    // Each status query once, with none; overlay 0 started on the link
    // record the getter gives and its check asked of the start's answer.
    for (const fen::Routine* query : {&SaveModeCheck_routine, &SaveModeSelect_routine, &SaveModeCheckB_routine,
                                      &SaveModeCheckC_routine, &SaveModeCheckD_routine, &SaveMode1Check_routine})
        ExpectCallsTo(*query, {{}});
    ExpectCallsTo(GlobalWord0Get_routine, {{}});
    ExpectCallsTo(Ovl0StartUp_routine, {{2}});
    ExpectCallsTo(kOvl0CheckRoutine, {{0x33}});
    // The release is forced (r0 = 1): the count drops to 0 and the work area goes.
    EXPECT_EQ((std::vector<u32>{Peek32(kOvl0State + kOvl0Count), Peek32(kOvl0State + kOvl0WorkArea)}),
              (std::vector<u32>{0, 0}));
    EXPECT_FALSE(HeapHolds(area, 0x100, 8));
    ExpectCallsTo(GameVarGetAt_routine.address, {{0, 50, 1}});
    ExpectCallsTo(ProcRequest_routine.address, {{kDescriptor}});
    // The information window at its template with its drawing routine, the
    // question window at its own without one.
    ASSERT_LT(InfoWindow(), windows::kSlotCount);
    ASSERT_LT(QuestionWindow(), windows::kSlotCount);
    EXPECT_EQ((std::vector<u32>{Peek8(Slot(InfoWindow()) + windows::kSlotY),
                                Peek8(Slot(QuestionWindow()) + windows::kSlotY)}),
              (std::vector<u32>{1, 8}));
    EXPECT_EQ(Peek32(Peek32(Slot(InfoWindow()) + windows::kSlotObject) + windows::kPanDraw), kInfoDraw);
    EXPECT_EQ(Peek32(Peek32(Slot(QuestionWindow()) + windows::kSlotObject) + windows::kPanDraw), 0u);
    EXPECT_EQ(Question(), 512u) << "element 10";
    EXPECT_EQ(AnswerMenuShown(), (Menu{22, 4, 0}));
    EXPECT_EQ(CallsTo(kVeneer2).size(), 1u);
    EXPECT_EQ(State(), 0u);
}

TEST_F(Ov1InfoTest, TheQuestionFollowsTheModeAndTheSaveState) {
    struct Case {
        u32 mode, select, check, element, current, table, text, preselect;
    } cases[] = {
        {0, 1, 1, 0, 0, 0, 0x70DC, 0}, {0, 0, 0, 10, 0, 0, 512, 0},         {1, 0, 1, 0, 0, 0, 0x70E0, 0},
        {1, 0, 0, 0, 0, 0, 512, 0},    {2, 0, 1, 0, 0, 0, 0x70E4, 0},       {2, 0, 0, 0, 0, 0, 512, 0},
        {3, 0, 0, 0, 0, 0, 0x70E8, 1}, {4, 0, 0, 0, 3, 3, 520, 1},          {4, 0, 0, 0, 3, 2, 519, 1},
        {5, 0, 0, 0, 0, 0, 516, 1},    {0, 0, 1, 0x1000A, 0, 0, 0x70E0, 0}, // element 10 in the low half only is no
                                                                            // element 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " text " << c.text);
        ForgetCalls();
        statusBytes[0] = c.check;
        statusBytes[1] = c.select;
        element = c.element, current = c.current, tableValue = c.table;
        block = Start(c.mode);
        EXPECT_EQ(Question(), c.text);
        EXPECT_EQ(AnswerMenuShown().cursor, static_cast<s32>(c.preselect)) << "the answer it opens on";
        // (context 0, variable 50, element 1 for modes 1 and 4)
        ExpectCallsTo(GameVarGetAt_routine.address, {{0, 50, c.mode == 1 || c.mode == 4 ? 1u : 0u}});
        // (window, x, y, text id): the question in its own window at (4, 4).
        ExpectCallsTo(TextDrawId_routine, {{QuestionWindow(), 4, 4, c.text}});
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(GameVar4AGet_routine, c.mode == 4 ? Rows{{}} : Rows{});
        ExpectCallsTo(GameVar49WordGet_routine, c.mode == 4 ? Rows{{}} : Rows{});
        Call(Ov1InfoExit_routine, {});
        Frame();
    }
}

TEST_F(Ov1InfoTest, ASecondStartReusesTheBlockAsItIs) {
    block = Start(0);
    PlantString(block + kIwLines, "old line");
    // The words the start sets again are taken whole over what the last process left.
    for (u32 off : {kIwState, kIwMode, kIwCurrentMode, kIwElement}) Plant32(block + off, 0xA5A5A5A5);
    EXPECT_EQ(Start(2), block);
    EXPECT_EQ(String(block + kIwLines), "old line");
    EXPECT_EQ((std::vector<u32>{Peek32(block + kIwState), Peek32(block + kIwMode), Peek32(block + kIwCurrentMode),
                                Peek32(block + kIwElement)}),
              (std::vector<u32>{0, 2, 2, 0}));
    u32 blocks = 0;
    for (const ov29services::Block& b : LiveBlocks()) blocks += b.size == kInfoWorkBytes;
    EXPECT_EQ(blocks, 1u);
}

TEST_F(Ov1InfoTest, ModesZeroToTwoCloseEverythingAndPauseBeforeNotifying) {
    block = Start(0);
    const u32 icon = Icon();
    Put8(block + kIwIcons + 3, icon);
    const u32 info = InfoWindow(), question = QuestionWindow(), menu = AnswerMenu();
    // While the menu runs the process waits for the choice; the panel veneer
    // runs once, when it is made.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Update(), 1u);
        Frame();
        EXPECT_EQ(State(), 0u);
    }
    EXPECT_TRUE(CallsTo(kVeneerW).empty());
    Choose(2);
    UpdateWhile(0);
    EXPECT_EQ(State(), 1u);
    EXPECT_EQ(CallsTo(kVeneerW).size(), 1u);
    EXPECT_TRUE(Open(menu)) << "the choice is read once the menu has closed";
    ForgetCalls();
    Plant32(block + kIwAnswer, 0x5A5A5A5A);
    Plant32(block + kIwFrames, 0xA5A5A5A5); // the pause's count is a whole word over whatever was there
    {
        // The information window's and the icons' bytes back to none, the
        // answer, the pause's four frames and the next state kept; the window
        // system's records and the frames' scroll registers as they leave them.
        fentest::MemoryWatch watch = WatchMemory();
        UpdateWhile(1);
        ov29services::ExpectChangesWithHeap(
            watch, WindowsAsLeft(watch, false, true) +
                       std::vector{fentest::At8(block + kIwInfoWindow, kNoWindow),
                                   fentest::At8(block + kIwIcons + 3, kNoWindow), fentest::At32(block + kIwAnswer, 2),
                                   fentest::At32(block + kIwFrames, 4), fentest::At32(block + kIwState, 2)});
        ExpectBlockWidths(watch);
    }
    EXPECT_EQ(Peek32(block + kIwAnswer), 2u);
    for (u32 id : {icon, question, info, menu}) EXPECT_FALSE(Open(id)) << id;
    EXPECT_EQ(Peek8(block + kIwInfoWindow), kNoWindow);
    EXPECT_EQ(Peek8(block + kIwIcons + 3), kNoWindow);
    EXPECT_EQ(State(), 2u);
    // The count is a word: 0x10000 left is no end of the pause.
    Plant32(block + kIwFrames, 0x10000);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(State(), 2u);
    EXPECT_EQ(Peek32(block + kIwFrames), 0xFFFFu);
    // A state word past a halfword is no state of the process: the frame goes on, doing nothing.
    Plant32(block + kIwState, 0x10002);
    EXPECT_EQ(CallDoingNothing(Ov1InfoUpdate_routine, {}).r0, 1u);
    Plant32(block + kIwState, 2);
    Plant32(block + kIwFrames, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Update(), 1u);
        EXPECT_EQ(State(), 2u);
    }
    WatchedUpdate();
    EXPECT_EQ(State(), 3u);
    EXPECT_EQ(WatchedUpdate(), 1u);
    ExpectCallsTo(Ovl0GameCall23_routine, {{6}}); // (notification code)
    EXPECT_EQ(State(), 4u);
    EXPECT_EQ(WatchedUpdate(), 1u);
    ExpectCallsTo(Ovl0GameCall23_routine, {{6}}); // acts once
    EXPECT_TRUE(LiveBlocks().size() == before.size() + 1) << "only the block is left";
}

TEST_F(Ov1InfoTest, TheAnswerIsActedOnByTheCurrentMode) {
    struct Case {
        u32 mode, select, answer, slotTest;
        std::vector<u32> notified;
        u32 result, state, selection; // selection: the main menu's entry, ~0 when not requested
    } cases[] = {
        {0, 1, 2, 1, {9}, 1, 4, ~0u},     {1, 0, 2, 1, {7}, 1, 4, ~0u},  {1, 1, 2, 1, {9}, 1, 4, ~0u},
        {2, 0, 2, 1, {12}, 1, 4, ~0u},    {3, 0, 2, 1, {}, 1, 5, ~0u},   {4, 0, 2, 0, {5}, 4, 4, ~0u},
        {4, 0, 2, 1, {}, 1, 7, ~0u},      {5, 0, 2, 1, {}, 1, 6, ~0u},   {7, 0, 2, 1, {}, 1, 4, ~0u},
        {9, 0, 2, 1, {10}, 1, 4, ~0u},    {10, 0, 2, 1, {8}, 4, 4, ~0u}, {11, 0, 2, 1, {5}, 4, 4, ~0u},
        {4, 0, 1, 1, {}, 4, 4, 32},       {11, 0, 0, 1, {}, 4, 4, 32},   {3, 0, 1, 1, {}, 4, 4, 7},
        {10, 0, 1, 1, {}, 4, 4, 7},       {0, 0, 1, 1, {}, 4, 4, 0},     {5, 0, 3, 1, {}, 4, 4, 0},
        {4, 0, 0x10002, 1, {}, 4, 4, 32}, // the answer is a whole word: 2 in its low half only is no confirm
    };
    block = Start(0);
    tableValue = 0x00012345; // the table's word goes on whole to the slot test
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " answer " << c.answer);
        // An open answer menu in its place.
        if (!Open(AnswerMenu()))
            Put8(block + kIwAnswerMenu, Call(MenuAOpenTextIds_routine, {kAnswerTemplate, 51, 0, kAnswers}).r0);
        const u32 menu = AnswerMenu();
        ForgetCalls();
        Put8(block + kIwStatus + 1, c.select);
        Plant32(block + kIwCurrentMode, c.mode);
        Plant32(block + kIwAnswer, c.answer);
        Plant32(block + kIwState, 3);
        Plant32(block + kIwFrames, 0x5A5A5A5A);
        slotTest = c.slotTest;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Update(), c.result);
        const bool followUp = c.state >= 5;
        // The window system's records as its routines leave them; of the
        // block the state and, for a follow-up, its frame count and mode.
        std::vector<fentest::ChangedBytes> rows = WindowsAsLeft(watch, false, false);
        rows.push_back(fentest::At32(block + kIwState, c.state));
        if (followUp)
            rows = rows + std::vector{fentest::At32(block + kIwFrames, 10),
                                      fentest::At32(block + kIwCurrentMode, c.state == 5   ? 10u
                                                                            : c.state == 6 ? 9u
                                                                                           : 11u)};
        if (c.selection != ~0u)
            rows = rows + std::vector{fentest::At32(kStatics + 0x40 + kSgExitAction, 0),
                                      fentest::At32(kStatics + 0x40 + kSgSelection, c.selection)};
        ov29services::ExpectChangesWithHeap(watch, rows);
        ExpectBlockWidths(watch);
        EXPECT_EQ(State(), c.state);
        std::vector<fentest::ArgList> notified;
        for (u32 code : c.notified) notified.push_back({code}); // (notification code)
        ExpectCallsTo(Ovl0GameCall23_routine, notified);
        ExpectCallsTo(ProcRequest_routine, c.selection == ~0u ? std::vector<fentest::ArgList>{}
                                                              : std::vector<fentest::ArgList>{{0x02372400}});
        const bool slotAsked = c.mode == 4 && c.answer == 2;
        ExpectCallsTo(GameVar49WordGet_routine,
                      slotAsked ? std::vector<fentest::ArgList>{{}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(GameVar4DTest_routine,
                      slotAsked ? std::vector<fentest::ArgList>{{0x00012345}} : std::vector<fentest::ArgList>{});
        if (c.selection != ~0u) {
            EXPECT_EQ(Peek32(kStatics + 0x40 + kSgSelection), c.selection);
        }
        EXPECT_EQ(Open(menu), !followUp) << "a follow-up closes the answer menu";
        if (followUp) {
            EXPECT_EQ(Peek32(block + kIwFrames), 10u);
            EXPECT_EQ(Peek32(block + kIwCurrentMode), c.state == 5 ? 10u : c.state == 6 ? 9u : 11u);
        }
        Frame();
    }
}

TEST_F(Ov1InfoTest, TheFollowUpQuestionComesAfterTenFrames) {
    block = Start(3);
    for (const auto& [state, text] : std::map<u32, u32>{{5, 0x71E0}, {6, 0x71E4}, {7, 0x71E8}}) {
        SCOPED_TRACE(state);
        Call(MenuAClose_routine, {AnswerMenu()});
        Frame();
        const u32 menuBefore = AnswerMenu();
        Plant32(block + kIwState, state);
        // The count is a word: 0x10000 left asks nothing yet.
        Plant32(block + kIwFrames, 0x10000);
        EXPECT_EQ(WatchedUpdate(), 1u);
        EXPECT_EQ(State(), state);
        EXPECT_EQ(Peek32(block + kIwFrames), 0xFFFFu);
        Plant32(block + kIwFrames, 10);
        for (int i = 0; i < 10; i++) EXPECT_EQ(WatchedUpdate(), 1u);
        EXPECT_EQ(AnswerMenu(), menuBefore) << "no menu yet";
        EXPECT_EQ((std::vector<u32>{State(), Peek32(block + kIwFrames)}), (std::vector<u32>{state, 0}))
            << "ten frames counted down, the question not asked yet";
        EXPECT_EQ(WatchedUpdate(), 1u);
        EXPECT_EQ(State(), 0u);
        EXPECT_EQ(Peek32(block + kIwFrames), ~0u) << "counted past 0 as it asks";
        EXPECT_EQ(Question(), text);
        ASSERT_TRUE(Open(AnswerMenu()));
        EXPECT_EQ(AnswerMenuShown(), (Menu{21, 4, 1})) << "the follow-up menu, on answer 1";
    }
    // Modes 3, 4 and 5 keep the windows open and skip the panel veneer.
    ForgetCalls();
    Plant32(block + kIwCurrentMode, 10);
    Plant32(block + kIwState, 0);
    EXPECT_EQ(Update(), 1u);
    EXPECT_EQ(State(), 0u) << "no choice yet";
    Choose(0);
    UpdateWhile(0);
    EXPECT_EQ(CallsTo(kVeneerW).size(), 1u) << "mode 10 is not one of them";
    for (u32 mode : {3u, 4u, 5u}) {
        SCOPED_TRACE(mode);
        Call(MenuAClose_routine, {AnswerMenu()});
        Frame();
        Put8(block + kIwAnswerMenu, Call(MenuAOpenTextIds_routine, {kAnswerTemplate, 51, 0, kAnswers}).r0);
        ForgetCalls();
        Plant32(block + kIwCurrentMode, mode);
        Plant32(block + kIwState, 0);
        Answer(1);
        EXPECT_TRUE(CallsTo(kVeneerW).empty());
        EXPECT_EQ(State(), 3u);
        EXPECT_TRUE(Open(InfoWindow()) && Open(QuestionWindow())) << "the windows stay";
    }
}

// Icons in the first, a middle and the last of the 13 slots: each closed and its byte back to none;
// the empty slots, the other windows and the rest of the block untouched.
TEST_F(Ov1InfoTest, CloseIconsClosesEveryIconSlotThatHoldsAWindow) {
    block = Start(0);
    const u32 icons[] = {Icon(), Icon(), Icon()}, slots[] = {0, 7, kIwIconCount - 1};
    for (u32 i = 0; i < 3; i++) Put8(block + kIwIcons + slots[i], icons[i]);
    const u32 info = InfoWindow(), question = QuestionWindow(), menu = AnswerMenu();
    std::vector<u8> want = Bytes(block, kInfoWorkBytes);
    for (u32 slot : slots) want[kIwIcons + slot] = kNoWindow;
    ForgetCalls();
    Call(Ov1InfoCloseIcons_routine, {});
    EXPECT_EQ(Bytes(block, kInfoWorkBytes), want);
    for (u32 id : icons) EXPECT_FALSE(Open(id)) << id;
    for (u32 id : {info, question, menu}) EXPECT_TRUE(Open(id)) << id;
    // Nothing left to close: nothing changes.
    CallChanging(Ov1InfoCloseIcons_routine, {}, {});
}

TEST_F(Ov1InfoTest, ExitClosesWhatIsLeftAndFreesTheBlock) {
    CallChanging(Ov1InfoExit_routine, {}, {});
    EXPECT_TRUE(Order().empty()) << "no block";
    block = Start(0);
    const u32 icon = Icon();
    Put8(block + kIwIcons + 12, icon);
    const u32 info = InfoWindow(), question = QuestionWindow(), menu = AnswerMenu();
    ForgetCalls();
    {
        // The icon's byte back to none in the freed block, the variable
        // cleared; the windows' records and objects as their closes leave them.
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov1InfoExit_routine, {});
        ov29services::ExpectChangesWithHeap(
            watch, WindowsAsLeft(watch, true, false) +
                       std::vector{fentest::At8(block + kIwIcons + 12, kNoWindow), fentest::At32(kBlockVar, 0)});
        ExpectBlockWidths(watch);
    }
    for (u32 id : {icon, question, info, menu}) EXPECT_FALSE(Open(id)) << id;
    ExpectCallsTo(TextFwd737c_routine, {{}});
    EXPECT_EQ(Peek32(kBlockVar), 0u);
    EXPECT_EQ(LiveBlocks(), before) << "the block and every window's object freed";
    Frame();
    // With the windows closed already only the icons and the veneer run.
    block = Start(0);
    const u32 question2 = QuestionWindow(), menu2 = AnswerMenu();
    Put8(block + kIwInfoWindow, kNoWindow);
    ForgetCalls();
    Call(Ov1InfoExit_routine, {});
    EXPECT_TRUE(Open(question2) && Open(menu2)) << "left alone";
    ExpectCallsTo(TextFwd737c_routine, {{}});
    for (const ov29services::Block& b : LiveBlocks()) EXPECT_NE(b.size, kInfoWorkBytes) << "the block freed";
}

} // namespace
} // namespace info_process_test

// The per-frame state machine, frame by frame: the calls it makes in order,
// its result and the state, marks and cursor it leaves. Menus, prompts,
// panels and the area operations are recording doubles.
#include "game/main/scene/tests/scene_fixture.h"

namespace update_test {
namespace {
using namespace scenetest;
using namespace scene;

// Short names for the doubles' addresses.
constexpr u32 kMenuShow = SceneCtlListMenuShow_routine.address, kMenuClose = SceneCtlListMenuClose_routine.address,
              kPanelOpen = WinHPanelOpen_routine.address, kPanelRearm = WinHPanelRearm_routine.address,
              kPanelClose = WinHPanelClose_routine.address, kPanelUpdate = WinHPanelUpdate_routine.address,
              kSelIndex = MenuDSelectedIndex_routine.address, kIsOpen = MenuDIsOpen_routine.address,
              kSelItem = MenuDSelectedItem_routine.address, kCtlPanelUpdate = SceneCtlPanelUpdate_routine.address,
              kShowCurrent = SceneCtlPanelShowCurrent_routine.address, kBuild = SceneCtlListBuild_routine.address,
              kActionOpen = SceneCtlActionPromptOpen_routine.address, kItem3 = SceneCtlActionItem3_routine.address,
              kPromptUpdate = ChoicePromptUpdate_routine.address, kPromptResult = ChoicePromptResult_routine.address,
              kPromptClose = ChoicePromptClose_routine.address, kPromptInit = ChoicePromptInit_routine.address,
              kPromptA = ForwardPromptA_routine.address, kInfoClose = SceneCtlInfoWindowClose_routine.address,
              kSound = SndPlayFromIdTable_routine.address, kSwapA = PromptWordSwapA_routine.address,
              kSwapB = PromptWordSwapB_routine.address, kCreate = PromptSystemCreate_routine.address,
              kDestroy = PromptSystemDestroy_routine.address, kTextUpdate = TextPromptUpdate_routine.address,
              kInsert = ForwardArea24A_routine.address, kCompact = ForwardArea24B_routine.address,
              kSort = ForwardArea24C_routine.address, kUsed = ForwardArea24D_routine.address,
              kEmpty = ForwardArea24E_routine.address, kViewB = SceneCtlListViewBReset_routine.address;

using Calls = std::vector<u32>;

class SceneUpdateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseSceneAnchor({0x020674A0, 0x02067520});
        PlantAnchorPools({0x0205E980, 0x0205EAFC, 0x0205EBEC, 0x0205EC4C, 0x0205F0EC});
        Fill(kBlock, 0x400, 0);
        for (u32 pool = 0x020674A4; pool <= 0x020674C8; pool += 4) Plant32(pool, 0xC0000 + (pool & 0xFF));
        Plant32(0x020674B0, kScratch + 0x800);         // cursor entries
        Plant32(kScratch + 0x800 + 8 * 3, 0x0001002A); // a prompt cursor word past a halfword
        Put8(kSceneAnchor + 0x0D, 3);
        for (u32 a : {kMenuShow, kMenuClose,  kPanelOpen,   kPanelRearm, kPanelClose, kPanelUpdate, kShowCurrent,
                      kBuild,    kActionOpen, kPromptClose, kPromptInit, kPromptA,    kInfoClose,   kSound,
                      kCreate,   kDestroy,    kInsert,      kCompact,    kSort,       kEmpty,       kViewB})
            Spy(a);
        Returns(kSwapA, 0x800A0A0A);
        Returns(kSwapB, 0x800B0B0B);
        Returns(kPromptResult, 0x33);
        Returns(kItem3, 0);
        Returns(kUsed, 3);
        Returns(kCtlPanelUpdate, 0);
    }
    // The list menu's id is a signed byte; the work objects get one with the top bit set, and
    // every menu query must name it sign-extended.
    static constexpr u32 kMenuId = 0xFFFFFF8A;
    u32 PutWork(u32 mode, u32 count = 0) {
        const u32 work = SceneTest::PutWork(mode, count);
        Put8(work + kWorkMenu, kMenuId);
        // Words the frames store whole start with an upper half of their own, so that a halfword
        // store of a small value would leave it.
        for (u32 field : {kWorkState, kWorkCursor, kWorkMarkWalk, kWorkPromptView + kViewCursor, kWorkChoiceByte,
                          kWorkSavedPrompt, kWorkSavedPanel})
            Plant32(work + field, 0x5A5A0000);
        return work;
    }
    void TearDown() override {
        for (const fentest::Call& c : callLog.calls)
            if (c.address == kSelIndex || c.address == kIsOpen || c.address == kSelItem) {
                EXPECT_EQ(c.r0, kMenuId) << std::hex << c.address;
            }
        SceneTest::TearDown();
    }
    // A frame; unless the test watches it itself, its stores to the object's word fields are checked
    // as below.
    u32 Frame() {
        if (nds->openWatches != 0) return Call(SceneCtlUpdate_routine, {}).r0;
        const u32 work = Work();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(SceneCtlUpdate_routine, {}).r0;
        ExpectWholeWordStores(watch, work);
        return result;
    }
    // One frame whose whole effect is `rows`.
    u32 Frame(const std::vector<ChangedBytes>& rows) {
        const u32 work = Work();
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(SceneCtlUpdate_routine, {}).r0;
        watch.ExpectChanges(rows);
        ExpectWholeWordStores(watch, work);
        return result;
    }
    // The frame's stores to the object's word fields are whole words, even where the old word's upper
    // half is already 0; the mark bytes are bytes.
    static void ExpectWholeWordStores(MemoryWatch& watch, u32 work) {
        for (const BusStore& st : watch.Stores()) {
            for (u32 field : {kWorkState, kWorkCursor, kWorkMarkWalk, kWorkPromptView + kViewCursor, kWorkPanel,
                              kWorkSavedPrompt, kWorkSavedPanel, kWorkChoiceByte, kWorkListView + kViewCursor}) {
                if (st.address == work + field) {
                    EXPECT_EQ(st.width, 4u) << "a store to +0x" << std::hex << field;
                }
            }
            if (st.address >= work + kWorkMarks && st.address < work + kWorkCount) {
                EXPECT_EQ(st.width, 1u) << "a store to mark +" << st.address - work - kWorkMarks;
            }
        }
    }
    // The calls of the frame, leaving out the menu queries of state 1.
    Calls Seen() {
        Calls out;
        for (u32 a : CallOrder())
            if (a != kSelIndex && a != kIsOpen && a != kSelItem && a != kCtlPanelUpdate && a != kPromptUpdate &&
                a != kPromptResult)
                out.push_back(a);
        return out;
    }
    u32 State() { return Peek32(Work() + kWorkState); }
    // The panel calls of a frame whose calls are `calls`: each takes the object's panel field +0xEE4.
    void ExpectPanelCalls(const Calls& calls) {
        std::vector<fentest::ArgList> close, rearm;
        for (u32 a : calls) {
            if (a == kPanelClose) close.push_back({w + kWorkPanel});
            if (a == kPanelRearm) rearm.push_back({w + kWorkPanel});
        }
        ExpectCallsTo(kPanelClose, close);
        ExpectCallsTo(kPanelRearm, rearm);
    }
    void Menu(u32 highlighted, u32 open, u32 picked) {
        Returns(kSelIndex, highlighted);
        Returns(kIsOpen, open);
        Returns(kSelItem, picked);
    }
    u32 w = 0;
};

TEST_F(SceneUpdateTest, StateZeroShowsTheMenuAndTheExtraPanelOfItsModes) {
    struct Case {
        u32 mode, panel;
        Calls calls;
        u32 param2;
    } cases[] = {
        {10, 0, {kMenuShow, kPanelOpen}, 0xC00A8},
        {13, 0, {kMenuShow, kPanelOpen}, 0xC00A8},
        {14, 0, {kMenuShow, kPanelOpen}, 0xC00AC},
        {4, 0, {kMenuShow}, 0},
        {14, 0x1234, {kMenuShow, kPanelRearm}, 0},
        {14, 0x02310000, {kMenuShow, kPanelRearm}, 0}, // a panel word whose low half is 0 is still a panel
        {9, 0, {kMenuShow}, 0},
        {15, 0, {kMenuShow}, 0}, // just outside the area modes and mode 14
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        callLog.calls.clear();
        w = PutWork(c.mode);
        Plant32(w + kWorkState, 0);
        Plant32(w + kWorkPanel, c.panel);
        EXPECT_EQ(Frame({At32(w + kWorkState, 1)}), 0u);
        EXPECT_EQ(Seen(), c.calls);
        ExpectPanelCalls(c.calls);
        if (c.calls.size() > 1) {
            ASSERT_FALSE(CallsTo(c.calls.back()).empty());
            EXPECT_EQ(CallsTo(c.calls.back()).back().r0, w + kWorkPanel);
        }
        // (owner's word, template, value)
        ExpectCallsTo(kPanelOpen, c.param2 ? std::vector<fentest::ArgList>{{w + kWorkPanel, 0xC00A4, c.param2}}
                                           : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SceneUpdateTest, StateOneHandlesCancelMovesAndPicksByMode) {
    struct Case {
        u32 mode, open;
        s32 picked;
        u32 used; // ForwardArea24D
        u32 result, state;
        Calls calls;
    } cases[] = {
        {4, 1, 0, 3, 0, 1, {}},                                                    // still open
        {4, 0, -1, 3, 0xFFFFFFFF, 1, {kMenuClose, kPanelClose}},                   // cancel
        {11, 0, -1, 3, 0xFFFFFFFF, 1, {kMenuClose, kPanelClose, kCompact, kSort}}, // cancel, area mode
        {4, 0, 1, 3, 0, 1, {kMenuShow}},                                           // a move only
        {2, 0, 2, 3, 1, 1, {kMenuClose}},                                          // pick, plain mode
        {21, 0, 2, 3, 1, 1, {kMenuClose}},
        {4, 0, 2, 3, 0, 2, {kMenuClose}},
        {9, 0, 2, 3, 0, 2, {kMenuClose}},
        {14, 0, 2, 3, 0, 2, {}},
        {17, 0, 2, 3, 0, 2, {}},
        {16, 0, 2, 3, 0, 1, {kMenuShow}},
        {10, 0, 2, 7, 0, 1, {kUsed, kInsert, kBuild, kShowCurrent, kPanelRearm, kMenuShow}},
        {12, 0, 2, 8, 0, 1, {kUsed, kMenuShow}},
        {18, 0, 2, 3, 0, 2, {kMenuClose}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " picked " << c.picked);
        callLog.calls.clear();
        w = PutWork(c.mode, 4);
        Plant32(w + kWorkState, 1);
        Plant32(w + kWorkCursor, 2);
        Put16(w + kWorkList + 4, 0x105); // entry index 5
        Fill(w + kWorkMarks + 4, 4, 1);  // beyond the count: not counted, not cleared
        Menu(2, c.open, static_cast<u32>(c.picked));
        Returns(kUsed, c.used);
        std::vector<ChangedBytes> rows = {At32(w + kWorkState, c.state),
                                          At32(w + kWorkCursor, c.picked < 0 ? 0xFFFFFFFF : 2)};
        if (c.mode == 18) rows.push_back(At8(w + kWorkMarks + 2, 1));
        if (c.picked < 0) rows.push_back(ZerosAt(w + kWorkMarks, 4)); // a cancel clears the count's marks
        EXPECT_EQ(Frame(rows), c.result);
        EXPECT_EQ(Seen(), c.calls);
        ExpectPanelCalls(c.calls);
        if (c.mode == 10 && c.used < 8) {
            ExpectCallsTo(kInsert, {{kBlock + 32 * 5}});
        }
        if (c.mode == 18) {
            EXPECT_EQ(Peek8(w + kWorkMarks + 2), 1u);
        }
        EXPECT_EQ(Peek8(w + kWorkMarks + 4), 1u);
    }
    // Mode 18 picking the count's last entry: its mark is a byte, the one beyond the count keeps its 1.
    callLog.calls.clear();
    w = PutWork(18, 4);
    Plant32(w + kWorkState, 1);
    Plant32(w + kWorkCursor, 3);
    Put16(w + kWorkList + 6, 0x105);
    Fill(w + kWorkMarks + 4, 4, 1);
    Menu(3, 0, 3);
    Returns(kUsed, 3);
    EXPECT_EQ(Frame({At32(w + kWorkState, 2), At8(w + kWorkMarks + 3, 1)}), 0u);
    EXPECT_EQ(Seen(), (Calls{kMenuClose}));
}

TEST_F(SceneUpdateTest, StateOneWithMarksAndThePanelStep) {
    w = PutWork(19, 4);
    Plant32(w + kWorkState, 1);
    Plant32(w + kWorkCursorByte, kScratch + 0x900);
    Put8(w + kWorkMarks + 1, 1);
    Menu(3, 0, 0);
    Returns(kCtlPanelUpdate, 1);
    Plant32(w + kWorkPanel, 0x02310000); // the panel's word whole: its low half 0
    // The panel follows the highlight: the cursor word and the caller's cursor byte; then the prompt.
    EXPECT_EQ(Frame({At32(w + kWorkState, 2), At32(w + kWorkCursor, 3), At8(kScratch + 0x900, 3)}), 0u);
    EXPECT_EQ(Seen(), (Calls{kMenuClose, kShowCurrent, kPanelUpdate}));
    ExpectCallsTo(kPanelUpdate, {{0x02310000}});

    // Highlight row 0 is followed like any other.
    callLog.calls.clear();
    w = PutWork(4, 4);
    Plant32(w + kWorkState, 1);
    Plant32(w + kWorkCursor, 2);
    Menu(0, 1, 0);
    EXPECT_EQ(Frame({ZerosAt(w + kWorkCursor, 4)}), 0u);
    EXPECT_EQ(Seen(), Calls{kShowCurrent});

    // Marks with another mode (those beside 18 and 19 too): nothing but the panel step; a negative
    // highlight is not followed.
    for (u32 mode : {4u, 17u, 20u}) {
        SCOPED_TRACE(mode);
        callLog.calls.clear();
        w = PutWork(mode, 4);
        Plant32(w + kWorkState, 1);
        Put8(w + kWorkMarks + 1, 1);
        Menu(0xFFFFFFFF, 0, 0);
        EXPECT_EQ(Frame({}), 0u);
        EXPECT_EQ(Seen(), Calls{});
    }
}

TEST_F(SceneUpdateTest, StateThreeCarriesOutTheChosenItem) {
    struct Case {
        u32 mode, c; // c as the prompt returns it
        u32 used;
        u32 result, state;
        Calls calls;
    } cases[] = {
        {4, 0xFFFFFFFF, 3, 0, 3, {}},
        {4, 1, 3, 1, 3, {kMenuClose}},
        {9, 1, 3, 1, 3, {kInfoClose, kPromptA, kMenuClose}},
        {4, 2, 3, 0, 0, {kBuild, kShowCurrent}},
        {11, 2, 3, 0, 0, {kInsert, kBuild, kShowCurrent}},
        {20, 2, 3, 1, 3, {}},
        {15, 4, 3, 0, 0, {kPromptClose, kSound, kBuild, kShowCurrent}},
        {17, 5, 3, 1, 3, {kEmpty, kCompact}},
        {18, 5, 3, 1, 3, {}},
        {14, 5, 3, 0, 4, {kSound}},
        {15, 5, 3, 0, 0, {kEmpty, kCompact, kUsed, kBuild, kShowCurrent}},
        {15, 5, 0, 0xFFFFFFFF, 3, {kEmpty, kCompact, kUsed, kMenuClose, kPanelClose}},
        {17, 7, 3, 0, 0, {kPromptA}},
        {9, 0xFFFFFFFE, 3, 0, 0, {kInfoClose, kPromptA}},
        {4, 8, 3, 0, 0, {kPromptA}},
        {20, 7, 3, 0, 0, {kPromptA}},
        {18, 7, 3, 0, 0, {kPromptA}},
        {14, 7, 3, 0, 0, {kPromptClose, kSound}},
        {14, 8, 3, 0, 0, {kPromptClose}},
        {15, 7, 3, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " c " << static_cast<s32>(c.c));
        callLog.calls.clear();
        w = PutWork(c.mode, 3);
        Plant32(w + kWorkState, 3);
        Plant32(w + kWorkCursor, 1);
        Put16(w + kWorkList + 2, 0x5506); // the index is the low byte alone
        Fill(w + kWorkMarks, 3, 1);
        Plant32(w + kWorkChoiceByte, kScratch + 0x900);
        Put8(kScratch + 0x900, 0);
        // A kind past the sign bit beside the state: the staged state is stored as a byte.
        PutEntry(kBlock + 0x100 + 32 * 6, {.state = 7, .kind = 0x83});
        // The side window's id beside the rows-changed flag: the flag is stored as a byte.
        Put8(w + kWorkSideWindow, 0x8A);
        Plant32(w + kWorkListView + kViewCursor, 0xAAAAAAAA); // the list view's cursor word, all of it stored
        Returns(kPromptUpdate, c.c);
        Returns(kUsed, c.used);
        // The choice is stored every frame; then the state and what the item changes.
        std::vector<ChangedBytes> rows = {At8(kScratch + 0x900, 0x33), At32(w + kWorkState, c.state)};
        if (c.c == 4) rows.push_back(At8(kBlock + 0x100 + 32 * 6, 4));
        if (c.c == 5 && c.mode == 15 && c.used) rows.push_back(At8(w + kWorkRowsChanged, 1));
        if (c.mode == 17 && c.c == 7) rows.push_back(At32(w + kWorkListView, 1));
        if (c.mode == 18 && c.c == 7) rows.push_back(ZerosAt(w + kWorkMarks, 3)); // every mark of the count
        EXPECT_EQ(Frame(rows), c.result);
        EXPECT_EQ(Seen(), c.calls);
        ExpectPanelCalls(c.calls);
        // The sound of item 4 is 6, the others' 0; the insert of an area mode takes the area entry.
        std::vector<fentest::ArgList> sounds, inserts;
        for (u32 a : c.calls) {
            if (a == kSound) sounds.push_back({c.c == 4 ? 6u : 0u});
            if (a == kInsert) inserts.push_back({kBlock + 0x200 + 32 * 6});
        }
        ExpectCallsTo(kSound, sounds);
        ExpectCallsTo(kInsert, inserts);
        if (c.c == 4) {
            EXPECT_EQ(Peek8(kBlock + 0x100 + 32 * 6), 4u);
        }
        if (c.c == 4) {
            ExpectCallsTo(kSound, {{6}});
        }
        if (c.c == 5 && c.mode != 18 && c.mode != 14) {
            ExpectCallsTo(kEmpty, {{6}});
        }
        if (c.c == 5 && c.mode == 15 && c.used) {
            EXPECT_EQ(Peek8(w + kWorkRowsChanged), 1u);
        }
        if (c.mode == 17 && c.c == 7) {
            EXPECT_EQ(Peek32(w + kWorkListView), 1u);
        }
        EXPECT_EQ(Peek8(w + kWorkMarks), c.mode == 18 && c.c == 7 ? 0u : 1u);
    }
    // The index byte is read signed.
    callLog.calls.clear();
    w = PutWork(17, 3);
    Plant32(w + kWorkState, 3);
    Plant32(w + kWorkCursor, 1);
    Put16(w + kWorkList + 2, 0x55FA);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    Returns(kPromptUpdate, 5);
    EXPECT_EQ(Frame({At8(kScratch + 0x900, 0x33), At32(w + kWorkState, 3)}), 1u);
    ExpectCallsTo(kEmpty, {{0xFFFFFFFA}});
    // Item 3 hands over to the action and returns its code.
    callLog.calls.clear();
    w = PutWork(14, 3);
    Plant32(w + kWorkState, 3);
    Returns(kPromptUpdate, 3);
    Returns(kItem3, 9);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    EXPECT_EQ(Frame({At8(kScratch + 0x900, 0x33)}), 9u);
    EXPECT_EQ(Seen(), Calls{kItem3});
    // No choice byte named: the result is not asked for and nothing is stored.
    callLog.calls.clear();
    w = PutWork(4, 3);
    Plant32(w + kWorkState, 3);
    Plant32(w + kWorkChoiceByte, 0);
    Returns(kPromptUpdate, 0xFFFFFFFF);
    EXPECT_EQ(Frame({}), 0u);
    ExpectCallsTo(kPromptResult, {});
}

TEST_F(SceneUpdateTest, MarkedWalkKeepsAndDropsWithoutWrapping) {
    w = PutWork(19, 6);
    Plant32(w + kWorkState, 3);
    for (u32 i : {0u, 2u, 4u}) Put8(w + kWorkMarks + i, 1);
    Plant32(w + kWorkMarkWalk, 2);
    Plant32(w + kWorkCursor, 0xAAAAAAAA);
    Plant32(w + kWorkPromptView + kViewCursor, 0xBBBBBBBB);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    // Keep row 2: on to row 4, the prompt again with the mark walk's choice byte.
    Returns(kPromptUpdate, 6);
    EXPECT_EQ(Frame({At8(kScratch + 0x900, 0x33), At8(w + kWorkMarks + 2, 1), At32(w + kWorkMarkWalk, 4),
                     At32(w + kWorkCursor, 4), At32(w + kWorkPromptView + kViewCursor, 0x0001002A),
                     At32(w + kWorkChoiceByte, 0xC00B4)}),
              0u);
    EXPECT_EQ(Seen(), (Calls{kShowCurrent, kPromptInit}));
    ExpectCallsTo(kPromptInit, {{0, 0, 0xC00C0, w + kWorkPromptView, 0xC00B8, 0xC00BC, 0}});
    EXPECT_EQ(Peek32(w + kWorkPromptView), 0x0001002Au);
    EXPECT_EQ(Peek32(w + kWorkChoiceByte), 0xC00B4u);
    // Drop row 4: nothing after it; rows 0 and 2 are still marked, so 2.
    callLog.calls.clear();
    Returns(kPromptUpdate, 7);
    constexpr u32 kMarkChoice = 0xC00B4; // where the walk's prompt stores its choice from now on
    EXPECT_EQ(Frame({At8(kMarkChoice, 0x33), At8(w + kWorkMarks + 4, 0)}), 2u);
    EXPECT_EQ(Peek8(w + kWorkMarks + 0), 1u) << "no wrap to row 0";
    // Drop with nothing marked left: back to the list.
    for (u32 i : {0u, 2u}) Put8(w + kWorkMarks + i, 0);
    Put8(w + kWorkMarks + 4, 1);
    callLog.calls.clear();
    EXPECT_EQ(Frame({At8(kMarkChoice, 0x33), At8(w + kWorkMarks + 4, 0), ZerosAt(w + kWorkCursor, 4),
                     ZerosAt(w + kWorkState, 4)}),
              0u);
    EXPECT_EQ(Seen(), (Calls{kPromptA, kShowCurrent}));
    // Keep on the last marked row: the prompt closes and the list returns, no panel show.
    Plant32(w + kWorkState, 3);
    Fill(w + kWorkMarks, 6, 0);
    callLog.calls.clear();
    Returns(kPromptUpdate, 6);
    Plant32(w + kWorkMarkWalk, 5);
    EXPECT_EQ(Frame({At8(kMarkChoice, 0x33), At8(w + kWorkMarks + 5, 1)}), 2u) << "the kept row itself is marked";
    // The walk reaches the last row of the count, and not the marked one just past it.
    w = PutWork(19, 6);
    Plant32(w + kWorkState, 3);
    for (u32 i : {2u, 5u, 6u}) Put8(w + kWorkMarks + i, 1);
    Plant32(w + kWorkMarkWalk, 2);
    Plant32(w + kWorkCursor, 0xAAAAAAAA);
    Plant32(w + kWorkPromptView + kViewCursor, 0xBBBBBBBB);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    callLog.calls.clear();
    EXPECT_EQ(Frame({At8(kScratch + 0x900, 0x33), At8(w + kWorkMarks + 2, 1), At32(w + kWorkMarkWalk, 5),
                     At32(w + kWorkCursor, 5), At32(w + kWorkPromptView + kViewCursor, 0x0001002A),
                     At32(w + kWorkChoiceByte, kMarkChoice)}),
              0u);
    callLog.calls.clear();
    EXPECT_EQ(Frame({At8(kMarkChoice, 0x33), At8(w + kWorkMarks + 5, 1)}), 2u) << "rows 2 and 5 stay marked";
    EXPECT_EQ(Seen(), Calls{});
    // The anchor's cursor-entry byte is signed: 0xFE takes the entry two in front of the table.
    w = PutWork(19, 6);
    Plant32(w + kWorkState, 3);
    for (u32 i : {2u, 4u}) Put8(w + kWorkMarks + i, 1);
    Plant32(w + kWorkMarkWalk, 2);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    Put8(kSceneAnchor + 0x0D, 0xFE);
    Plant32(kScratch + 0x800 - 16, 0x0002002C);
    Plant32(kScratch + 0x800 + 8 * 0xFE, 0x2D); // where an unsigned byte would lead
    callLog.calls.clear();
    Returns(kPromptUpdate, 6);
    EXPECT_EQ(Frame({At8(kScratch + 0x900, 0x33), At8(w + kWorkMarks + 2, 1), At32(w + kWorkMarkWalk, 4),
                     At32(w + kWorkCursor, 4), At32(w + kWorkPromptView + kViewCursor, 0x0002002C),
                     At32(w + kWorkChoiceByte, kMarkChoice)}),
              0u);
}

TEST_F(SceneUpdateTest, SecondPromptOfMode14SavesAndRestoresTheModuleObjects) {
    w = PutWork(14, 3);
    Plant32(w + kWorkState, 4);
    Plant32(w + kWorkChoiceByte, kScratch + 0x900);
    EXPECT_EQ(
        Frame({At32(w + kWorkState, 5), At32(w + kWorkSavedPrompt, 0x800A0A0A), At32(w + kWorkSavedPanel, 0x800B0B0B),
               ZerosAt(w + kWorkChoiceByte, 4), At32(w + kWorkPromptView, 7)}),
        0u);
    EXPECT_EQ(CallOrder(), (Calls{kSwapA, kSwapB, kCreate, kViewB, kPromptInit}));
    ExpectCallsTo(kSwapA, {{0}}); // both swaps take the first prompt's objects out, leaving none
    ExpectCallsTo(kSwapB, {{0}});
    ExpectCallsTo(kPromptInit, {{0xC00C4, 0, 0xC00C0, w + kWorkPromptView, 0xC00C8, 0, 0}});

    struct Case {
        u32 c, used, result, state;
        Calls calls;
        u32 rowsChanged;
    } cases[] = {
        {0xFFFFFFFF, 3, 0, 5, {}, 0},
        {7, 3, 0, 0, {kDestroy, kSwapA, kSwapB, kPromptClose}, 0},
        {5, 3, 0, 0, {kDestroy, kSwapA, kSwapB, kPromptClose, kEmpty, kCompact, kUsed, kBuild, kShowCurrent}, 1},
        {5,
         0,
         0xFFFFFFFF,
         5,
         {kDestroy, kSwapA, kSwapB, kPromptClose, kEmpty, kCompact, kUsed, kMenuClose, kPanelClose},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<s32>(c.c));
        Plant32(w + kWorkState, 5);
        Plant32(w + kWorkCursor, 2);
        Put16(w + kWorkList + 4, 0x55F9); // the current entry index: the low byte, signed
        Put8(w + kWorkRowsChanged, 0);
        Put8(w + kWorkSideWindow, 0x8A); // beside the flag, no part of it
        Plant32(w + kWorkSavedPrompt, 0x81A1A1A1);
        Plant32(w + kWorkSavedPanel, 0x81B1B1B1);
        callLog.calls.clear();
        Returns(kPromptUpdate, c.c);
        Returns(kUsed, c.used);
        EXPECT_EQ(Frame(), c.result);
        EXPECT_EQ(State(), c.state);
        Calls seen;
        for (u32 a : CallOrder())
            if (a != kPromptUpdate) seen.push_back(a);
        EXPECT_EQ(seen, c.calls);
        ExpectPanelCalls(c.calls);
        ExpectCallsTo(kEmpty,
                      c.c == 5 ? std::vector<fentest::ArgList>{{0xFFFFFFF9}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(w + kWorkRowsChanged), c.rowsChanged) << "the menu told to rebuild its rows";
        EXPECT_EQ(Peek8(w + kWorkSideWindow), 0x8Au) << "the flag is stored as a byte";
        if (!c.calls.empty()) {
            ExpectCallsTo(kSwapA, {{0x81A1A1A1}});
            ExpectCallsTo(kSwapB, {{0x81B1B1B1}});
            EXPECT_EQ(Peek32(w + kWorkSavedPrompt), 0u);
        }
    }
}

TEST_F(SceneUpdateTest, TextPromptAndUnknownStates) {
    w = PutWork(14, 3);
    Plant32(w + kWorkState, 6);
    Returns(kTextUpdate, 0);
    callLog.calls.clear();
    EXPECT_EQ(Frame({}), 0u);
    ExpectCallList({{kTextUpdate, {}}}); // the prompt still up: asked, nothing else
    Returns(kTextUpdate, 1);
    callLog.calls.clear();
    EXPECT_EQ(Frame({ZerosAt(w + kWorkState, 4)}), 0u);
    EXPECT_EQ(callLog.Count(kPromptA), 1u);
    ExpectCallList({{kTextUpdate, {}}, {kPromptA, {}}}); // over: asked, then the prompt closed
    // State 2 hands the frame to the prompt opener (a double here: it sets state 3 itself).
    callLog.calls.clear();
    Plant32(w + kWorkState, 2);
    EXPECT_EQ(Frame({}), 0u);
    ExpectCallList({{kActionOpen, {}}});
    for (u32 state : {7u, 0xFFFFFFFFu}) {
        callLog.calls.clear();
        Plant32(w + kWorkState, state);
        EXPECT_EQ(Frame({}), 0u);
        EXPECT_TRUE(callLog.calls.empty());
    }
}

} // namespace
} // namespace update_test

// Scene A frame by frame: its block on the real heap, the top menu on its
// remembered cursor (slot 5), the two sub-scenes started and first stepped
// in the same frame, their results, and the leaving state. The menus are the
// main program's real choice prompt over the real window module, chosen by
// keys (their question words are 0: the question's text box needs the text
// printer, which these tests do not lay out). Both sub-scenes run for real
// over their own tests' doubles of overlays 0 and 1 (no translation),
// reaching their results through their own states; the lid mute (no
// translation) and the prompt cursor routine (its address is in no Part) are
// doubled.
#include "game/overlays/ov07/tests/window_peer_fixture.h"

namespace scene_a_test {
namespace {
using namespace ov07test;

// The state words past a halfword: the states are stored and compared whole.
constexpr u32 kXferA = 0x11800, kXferB = kXferA + 0x1000, kLeave = 0x23400;
constexpr u32 kMenuItems = 0x02352000, kRoleItems = 0x02352100;
constexpr u32 kRoleMenuPool = 0x0233F59C, kRoleTextPool = 0x0233F5A0;

class Ov7SceneATest : public WindowPeerTest {
protected:
    void SetUp() override {
        WindowPeerTest::SetUp();
        Plant32(kSceneAXferAStatePool, kXferA);
        Plant32(kSceneAXferBStatePool, kXferB);
        Plant32(kSceneALeaveStatePool, kLeave);
        Plant32(kSceneAMenuItemsPool, PlantItems({3, 8, 9}, kMenuItems));
        Plant32(kSceneAMenuWordPool, 0);
        Fake(kCursorRoutine, [this](u32*) { return cursor; });
        Spy(LidMuteUpdate_routine.address, fentest::ReturnsValue(1));
        // The sub-scenes run for real, logged. Sub-scene A's role menu and
        // save; sub-scene B's first step finds no free peer slot and shows
        // its message (overlay 0's free-slot test answers 0), whose end
        // gives its result.
        Through(Ov7XferACreate_routine.address, &Ov7XferACreate);
        // The frees give back nothing: what they leave in r0 is never the scene's result.
        for (auto [address, real] : {std::pair{Ov7XferAFree_routine.address, &Ov7XferAFree},
                                     std::pair{Ov7XferBFree_routine.address, &Ov7XferBFree}}) {
            MarkPassThrough(address);
            Spy(address, [real](u32* r) {
                fentest::RunReal(real);
                r[0] = 0x5EEDF4EE;
            });
        }
        Through(Ov7XferBCreate_routine.address, &Ov7XferBCreate);
        Through(Ov7XferARun_routine.address, &Ov7XferARun);
        Through(Ov7XferBRun_routine.address, &Ov7XferBRun);
        PlantXferAWords();
        Plant32(kRoleMenuPool, PlantItems({13, 14}, kRoleItems));
        Plant32(kRoleTextPool, 0);
        PlantXferBWords();
        Plant32(kXferBDefaultCodePool, 0xD4A51000);
        UseSavePath();
        UseTextPrompt();
        Spy(kMessageOpenRoutine);
        Returns(kOvl0PeerFreeSlot, 0);
        before = LiveBlocks();
        block = CreateCheckingFields(Ov7SceneACreate_routine, {}, kSceneAPtr, kSceneAFields);
    }
    // One frame: the scene's step, then the window manager's.
    u32 Update() {
        const u32 result = CallCheckingFields(Ov7SceneAUpdate_routine, {}, block, kSceneAFields).r0;
        Frame();
        return result;
    }
    // Frames until the open choice prompt has reported (it is idle again).
    u32 UntilReported() {
        return FramesUntil(
            [this] { return CallCheckingFields(Ov7SceneAUpdate_routine, {}, block, kSceneAFields).r0; },
            [this](u32) { return PromptState() == 0; });
    }
    u32 State() { return Peek32(block); }
    // The sub-scene's own state.
    u32 XferState(u32 pointer) { return Peek32(Peek32(pointer)); }
    // The calls the scene makes itself, in order.
    static std::vector<u32> SceneCalls() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            for (const fen::Routine* r :
                 {&Ov7XferACreate_routine, &Ov7XferARun_routine, &Ov7XferAFree_routine, &Ov7XferBCreate_routine,
                  &Ov7XferBRun_routine, &Ov7XferBFree_routine, &LidMuteUpdate_routine})
                if (a == r->address) out.push_back(a);
        return out;
    }
    // Up to the running top menu, with the calls forgotten (a menu a case
    // left open closed first).
    void ToMenu() {
        if (ChoiceRecord() != 0) {
            Call(ChoicePromptClose_routine, {});
            Frame();
        }
        Plant32(block, 0);
        Update();
        ForgetCalls();
    }
    // The top menu's item in `row` chosen: the frames until the prompt reports.
    void ChooseInMenu(u32 row) {
        ToMenu();
        Choose(row);
        UntilReported();
    }

    std::vector<ov29services::Block> before;
    u32 cursor = 0;
    u32 block = 0;
};

TEST_F(Ov7SceneATest, CreateTakesAFourByteBlockAtStateZeroAndFreeGivesItBackOnce) {
    Call(MemFree_routine, {block}); // the fixture's block, made again under a watch
    Plant32(kSceneAPtr, 0x0BADF00D);
    fentest::MemoryWatch created = WatchMemory();
    Call(Ov7SceneACreate_routine, {});
    block = Peek32(kSceneAPtr);
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(HeapHolds(block, 4));
    // Over heap bytes of 0xA5: the pointer word and the state, zero.
    ov29services::ExpectChangesWithHeap(created, {fentest::At32(kSceneAPtr, block), fentest::ZerosAt(block, 4)});
    fentest::MemoryWatch freed = WatchMemory();
    Call(Ov7SceneAFree_routine, {});
    // The pointer word beside the heap's own books.
    std::vector<fentest::ChangedBytes> changes = {fentest::At32(kSceneAPtr, 0)};
    for (const fentest::ChangedBytes& c :
         freed.AsLeftWithin({{ov29services::kHeapRecord, ov29services::kHeapRegion}}))
        changes.push_back(c);
    freed.ExpectChanges(changes);
    EXPECT_EQ(LiveBlocks(), before);
    fentest::MemoryWatch again = WatchMemory();
    Call(Ov7SceneAFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
    ExpectASecondFreeDoesNothing(Ov7SceneAFree_routine);
}

TEST_F(Ov7SceneATest, TheTopMenuOpensOnItsCursorAndKeepsItEveryFrame) {
    // The remembered cursor (a signed byte) names the row the menu starts on.
    for (auto [remembered, row] : {std::pair{0xFFu, 0}, {2u, 2}, {1u, 1}}) {
        SCOPED_TRACE(remembered);
        savedIndex[5] = remembered;
        Plant32(block, 0);
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(Update(), 0u);
        EXPECT_EQ(State(), 1u);
        ExpectCallsTo(Ov1SavedIndexGetE_routine, {{5}}, from); // (slot): the menu's own
        ASSERT_GE(ChoiceWindow(), 0);
        EXPECT_EQ(Peek32(ChoiceRecord() + prompts::kChoiceItems), kMenuItems);
        // (no template, no print flags, the items, the menu's question word)
        EXPECT_EQ(Peek32(ChoiceRecord() + prompts::kChoiceTemplate), 0u);
        EXPECT_EQ(Peek16(ChoiceRecord() + prompts::kChoicePrintFlags), 0u);
        EXPECT_EQ(Peek16(ChoiceRecord() + prompts::kChoiceQuestion), 0u);
        EXPECT_EQ(static_cast<s32>(Call(MenuACursor_routine, {static_cast<u32>(ChoiceWindow())}).r0), row);
        Call(ChoicePromptClose_routine, {});
        Frame();
    }

    // While the menu runs the scene stays; each frame keeps the cursor's low
    // byte, sign-extended, in slot 5.
    savedIndex[5] = 0;
    ToMenu();
    for (u32 i = 0; i < 3; i++) {
        cursor = 0x1234580 + i;
        ForgetCalls();
        EXPECT_EQ(Update(), 0u);
        EXPECT_EQ(State(), 1u);
        // (slot, value): one keep a frame, the cursor's low byte sign-extended.
        ExpectCallsTo(Ov1SavedIndexSetE_routine, {{5, 0xFFFFFF80u + i}});
        EXPECT_EQ(savedIndex[5], 0xFFFFFF80u + i) << "the cursor's low byte, sign-extended";
    }
    // Item 3 leaves the scene where it is; 8 and 9 start the sub-scenes; a
    // cancel leaves.
    struct Case {
        s32 row; // -1: cancelled
        u32 state;
    } cases[] = {{0, 1}, {1, 0x1000}, {2, 0x2000}, {-1, kLeave}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ToMenu();
        if (c.row < 0)
            Cancel();
        else
            Choose(static_cast<u32>(c.row));
        EXPECT_EQ(UntilReported(), 0u);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(ChoiceRecord(), 0u) << "the menu freed";
    }
    // Items one off those that start a sub-scene, or the leaving one, leave
    // the scene where it is.
    Plant32(kSceneAMenuItemsPool, PlantItems({7, 10, 20, 22}, kMenuItems));
    for (u32 row = 0; row < 4; row++) {
        SCOPED_TRACE(row);
        ToMenu();
        Choose(row);
        EXPECT_EQ(UntilReported(), 0u);
        EXPECT_EQ(State(), 1u);
        EXPECT_TRUE(SceneCalls().empty());
    }
    Plant32(kSceneAMenuItemsPool, PlantItems({3, 8, 9}, kMenuItems));
    // The leaving state, and each state one off a compared one, ends the
    // scene and touches nothing.
    for (u32 state : {kLeave, 2u, 0xFFFu, 0x1001u, 0x1FFFu, 0x2001u, kXferA - 1, kXferA + 1, kXferB - 1, kXferB + 1,
                      0xFFFFFFFFu}) {
        SCOPED_TRACE(state);
        Plant32(block, state);
        EXPECT_EQ(CallDoingNothing(Ov7SceneAUpdate_routine, {}).r0, 1u) << "the scene ends";
    }
}

TEST_F(Ov7SceneATest, SubSceneARunsFromItsFirstFrameUntilItEnds) {
    ChooseInMenu(1);
    ASSERT_EQ(State(), 0x1000u);
    ForgetCalls();
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(SceneCalls(), (std::vector<u32>{Ov7XferACreate_routine.address, LidMuteUpdate_routine.address,
                                              Ov7XferARun_routine.address}))
        << "created and stepped in one frame";
    EXPECT_EQ(State(), kXferA);
    EXPECT_EQ(XferState(kXferAPtr), 1u) << "the sub-scene's role menu opened in its first step";
    EXPECT_EQ(Peek32(ChoiceRecord() + prompts::kChoiceItems), kRoleItems);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(State(), kXferA);
    EXPECT_TRUE(CallsTo(Ov7XferAFree_routine.address).empty());
    EXPECT_EQ(CallsTo(LidMuteUpdate_routine.address).size(), 4u) << "once per frame while it runs";

    // Leaving the role menu: the sub-scene's next step finishes it (1).
    Cancel();
    UntilReported();
    EXPECT_EQ(XferState(kXferAPtr), kXaLeave);
    EXPECT_EQ(State(), kXferA);
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(State(), 0u) << "back to the menu";
    EXPECT_EQ(CallsTo(Ov7XferAFree_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kXferAPtr), 0u);

    // A save that ends the sub-scene (2) ends the scene.
    ChooseInMenu(1);
    EXPECT_EQ(Update(), 0u);
    Call(ChoicePromptClose_routine, {});
    Plant32(Peek32(kXferAPtr), kXaB + 3);
    saveAnswer = 1;
    ForgetCalls();
    EXPECT_EQ(Update(), 2u) << "the sub-scene ends the scene";
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(State(), kXferA);
    EXPECT_EQ(CallsTo(Ov7XferAFree_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kXferAPtr), 0u) << "sub-scene A's block was given back";
    for (const ov29services::Block& b : LiveBlocks()) EXPECT_NE(b.size, kXferABytes);
}

TEST_F(Ov7SceneATest, SubSceneBStartsWithoutAStoredPeerAndEndsByItsResult) {
    // Sub-scene B's results through its own states: its message ends with 1
    // in state S, with 2 in state S + 1; a save that ends it gives 3.
    struct Case {
        const char* what;
        u32 xferState;
        u32 returned, state;
    } cases[] = {{"done", kXbS, 0, 0}, {"done, leave", kXbS + 1, 0, kLeave}, {"the save ended it", kXbR, 2, kXferB}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChooseInMenu(2);
        EXPECT_EQ(State(), 0x2000u);
        ForgetCalls();
        EXPECT_EQ(Update(), 0u);
        EXPECT_EQ(SceneCalls(), (std::vector<u32>{Ov7XferBCreate_routine.address, Ov7XferBRun_routine.address}));
        EXPECT_EQ(static_cast<s32>(CallsTo(Ov7XferBCreate_routine.address).at(0).r0),
                  static_cast<s32>(0x1000 - kXferA))
            << "a negative slot";
        EXPECT_EQ(State(), kXferB);
        const u32 xfer = Peek32(kXferBPtr);
        EXPECT_EQ(Peek32(xfer), kXbS) << "no free slot: its message shows";
        EXPECT_EQ(CallsTo(kMessageOpenRoutine).size(), 1u);
        EXPECT_EQ(Update(), 0u) << "the message is still showing";
        EXPECT_TRUE(CallsTo(Ov7XferBFree_routine.address).empty());
        Plant32(xfer, c.xferState);
        message = {1};
        saveAnswer = 1;
        EXPECT_EQ(Update(), c.returned);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(CallsTo(Ov7XferBFree_routine.address).size(), 1u);
        EXPECT_EQ(Peek32(kXferBPtr), 0u);
        EXPECT_TRUE(CallsTo(LidMuteUpdate_routine.address).empty()) << "only sub-scene A holds the lid";
    }
}

} // namespace
} // namespace scene_a_test

// Scene A frame by frame: its block on the real heap, the top menu on its
// remembered cursor (slot 5), the two sub-scenes started and first stepped
// in the same frame, their results, and the leaving state. Both sub-scenes
// run for real over their own tests' doubles of overlays 0 and 1 (no
// translation), reaching their results through their own states; the lid
// mute (no translation) and the prompt controllers are doubled by their
// contracts.
#include <deque>

#include "game/overlays/ov07/tests/peer_fixture.h"

namespace scene_a_test {
namespace {
using namespace ov07test;

constexpr u32 kXferA = 0x1800, kXferB = kXferA + 0x1000, kLeave = 0x3400;
constexpr u32 kMenuItems = 0x02352000, kMenuWord = 0x02352040;

class Ov7SceneATest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        Plant32(kSceneAXferAStatePool, kXferA);
        Plant32(kSceneAXferBStatePool, kXferB);
        Plant32(kSceneALeaveStatePool, kLeave);
        Plant32(kSceneAMenuItemsPool, kMenuItems);
        Plant32(kSceneAMenuWordPool, kMenuWord);
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFF); });
        Fake(kCursorRoutine, [this](u32*) { return cursor; });
        Spy(LidMuteUpdate_routine.address, fentest::ReturnsValue(1));
        // The sub-scenes run for real, logged. Sub-scene A's role menu and
        // save; sub-scene B's first step finds no free peer slot and shows
        // its message (overlay 0's free-slot test answers 0), whose end
        // gives its result.
        Through(Ov7XferACreate_routine.address, &Ov7XferACreate);
        Through(Ov7XferAFree_routine.address, &Ov7XferAFree);
        Through(Ov7XferBFree_routine.address, &Ov7XferBFree);
        Through(Ov7XferBCreate_routine.address, &Ov7XferBCreate);
        Through(Ov7XferARun_routine.address, &Ov7XferARun);
        Through(Ov7XferBRun_routine.address, &Ov7XferBRun);
        PlantXferAWords();
        PlantXferBWords();
        Plant32(kXferBDefaultCodePool, 0xD4A51000);
        UseSavePath();
        Spy(kMessageOpenRoutine);
        UseTextPrompt();
        Returns(kOvl0PeerFreeSlot, 0);
        Call(Ov7SceneACreate_routine, {});
        block = Peek32(kSceneAPtr);
    }
    u32 Update() { return Call(Ov7SceneAUpdate_routine, {}).r0; }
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
    // Up to the running top menu, with the prompt's calls forgotten.
    void ToMenu() {
        Plant32(block, 0);
        Update();
        ForgetCalls();
    }

    std::deque<u32> choice;
    u32 cursor = 0;
    u32 block = 0;
};

TEST_F(Ov7SceneATest, CreateTakesAFourByteBlockAtStateZeroAndFreeGivesItBackOnce) {
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(HeapHolds(block, 4));
    EXPECT_EQ(State(), 0u);
    Call(Ov7SceneAFree_routine, {});
    EXPECT_EQ(Peek32(kSceneAPtr), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    Call(Ov7SceneAFree_routine, {});
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
}

TEST_F(Ov7SceneATest, TheTopMenuOpensOnItsCursorAndKeepsItEveryFrame) {
    savedIndex[5] = 0xFF;
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(State(), 1u);
    const auto opens = CallsTo(ChoicePromptInitB_routine.address);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2, opens[0].r3, opens[0].stack[0]}),
              (std::vector<u32>{0, 0, kMenuItems, kMenuWord, 0xFFFFFFFF}));

    struct Case {
        u32 prompt; // what ChoicePromptUpdate reports
        u32 state;
    } cases[] = {{0xFFFFFFFF, 1}, {3, 1}, {8, 0x1000}, {9, 0x2000}, {0xFFFFFFFE, kLeave}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        Plant32(block, 1);
        choice = {c.prompt};
        cursor = 0x1234580 + c.state % 7;
        savedIndex[5] = 0;
        EXPECT_EQ(Update(), 0u);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(savedIndex[5], 0xFFFFFF80u + c.state % 7) << "the cursor's low byte, sign-extended";
    }
    ForgetCalls();
    EXPECT_EQ(Update(), 1u) << "the leaving state ends the scene";
    EXPECT_EQ(CallOrder(), std::vector<u32>{});
}

TEST_F(Ov7SceneATest, SubSceneARunsFromItsFirstFrameUntilItEnds) {
    ToMenu();
    choice = {8};
    Update();
    ForgetCalls();
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(SceneCalls(), (std::vector<u32>{Ov7XferACreate_routine.address, LidMuteUpdate_routine.address,
                                              Ov7XferARun_routine.address}))
        << "created and stepped in one frame";
    EXPECT_EQ(State(), kXferA);
    EXPECT_EQ(XferState(kXferAPtr), 1u) << "the sub-scene's role menu opened in its first step";
    EXPECT_EQ(CallsTo(ChoicePromptInitB_routine.address).size(), 1u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(State(), kXferA);
    EXPECT_TRUE(CallsTo(Ov7XferAFree_routine.address).empty());
    EXPECT_EQ(CallsTo(LidMuteUpdate_routine.address).size(), 4u) << "once per frame while it runs";

    // Leaving the role menu: the sub-scene's next step finishes it (1).
    choice = {0xFFFFFFFE};
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(XferState(kXferAPtr), kXaLeave);
    EXPECT_EQ(Update(), 0u);
    EXPECT_EQ(State(), 0u) << "back to the menu";
    EXPECT_EQ(CallsTo(Ov7XferAFree_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kXferAPtr), 0u);

    // A save that ends the sub-scene (2) ends the scene.
    ToMenu();
    choice = {8};
    Update();
    EXPECT_EQ(Update(), 0u);
    Plant32(Peek32(kXferAPtr), kXaB + 3);
    saveAnswer = 1;
    EXPECT_EQ(Update(), 2u) << "the sub-scene ends the scene";
    EXPECT_EQ(saves.size(), 1u);
    EXPECT_EQ(State(), kXferA);
    EXPECT_EQ(CallsTo(Ov7XferAFree_routine.address).size(), 1u);
    EXPECT_EQ(Peek32(kXferAPtr), 0u) << "sub-scene A's block was given back";
    EXPECT_TRUE(LiveBlocks().size() == 1 && LiveBlocks()[0].address == block) << "only the scene's block is left";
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
        ToMenu();
        choice = {9};
        Update();
        EXPECT_EQ(State(), 0x2000u);
        ForgetCalls();
        EXPECT_EQ(Update(), 0u);
        EXPECT_EQ(SceneCalls(), (std::vector<u32>{Ov7XferBCreate_routine.address, Ov7XferBRun_routine.address}));
        EXPECT_EQ(static_cast<s32>(CallsTo(Ov7XferBCreate_routine.address).at(0).r0), 0x1000 - 0x1800)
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

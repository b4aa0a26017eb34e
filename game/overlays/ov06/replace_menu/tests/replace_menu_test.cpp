// The replace menu frame by frame: its block on the real heap, the two
// prompts opened on their remembered cursors (slots 6 and 7), the list view
// of the record area, the closing message, and the results 1 and 2. The
// prompt controllers, the scene controller's list view and the main
// program's cursor routine and text opener are doubled by their contracts;
// the overlay's own prompt routines run for real.
#include <deque>

#include "game/overlays/ov00/tests/last_stores.h"
#include "game/overlays/ov06/tests/receive_fixture.h"

namespace replace_menu_test {
namespace {
using namespace ov06test;

constexpr u32 kFirstItems = 0x02352000, kFirstWord = 0x02352040, kSecondItems = 0x02352080, kSecondWord = 0x023520C0,
              kCloseText = 0x3A1;
constexpr u32 kLeft = 0xFFFFFFFE, kOpen = 0xFFFFFFFF;

class Ov6ReplaceMenuTest : public ReceiveTest {
protected:
    void SetUp() override {
        ReceiveTest::SetUp();
        Plant32(kMenuFirstItemsPool, kFirstItems);
        Plant32(kMenuFirstWordPool, kFirstWord);
        Plant32(kMenuSecondItemsPool, kSecondItems);
        Plant32(kMenuSecondWordPool, kSecondWord);
        Plant32(kMenuCloseTextPool, kCloseText);
        Spy(ChoicePromptInitB_routine.address);
        // Each frame takes the next scripted result; the cursor routine
        // answers the cursor the test set, with garbage above the low byte.
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, kOpen); });
        Fake(TextPromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(text, 0u); });
        Fake(SceneCtlUpdate_routine.address, [this](u32*) { return fentest::PopFront(list, 0u); });
        Fake(kCursorRoutine, [this](u32* r) {
            cursorArgs.push_back(r[0]);
            return cursor;
        });
        Spy(kTextOpenRoutine);
        Spy(ForwardPromptA_routine.address);
        Spy(SceneCtlOpen_routine.address);
        Spy(SceneCtlClose_routine.address);
        Call(Ov6MenuCreate_routine, {});
        block = Peek32(kMenuPtr);
    }
    u32 Step() { return Call(Ov6MenuStep_routine, {}).r0; }
    // One step whose whole effect on memory is the state word it leaves (one
    // word stored, or nothing when the state stays).
    u32 StepTo(s32 state) {
        const bool changes = State() != state;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Step();
        watch.ExpectStores(changes ? std::vector<fentest::BusStore>{{block, 4, static_cast<u32>(state)}}
                                   : std::vector<fentest::BusStore>{});
        watch.ExpectChanges(changes
                                ? std::vector<fentest::ChangedBytes>{fentest::At32(block, static_cast<u32>(state))}
                                : std::vector<fentest::ChangedBytes>{});
        return result;
    }
    s32 State() { return static_cast<s32>(Peek32(block)); }
    // The prompts opened since the last check: (items, fourth word, cursor).
    std::vector<std::vector<u32>> Opened() {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(ChoicePromptInitB_routine.address)) {
            EXPECT_EQ(c.r0, 0u);
            EXPECT_EQ(c.r1, 0u);
            out.push_back({c.r2, c.r3, c.stack[0]});
        }
        return out;
    }

    std::deque<u32> choice, text, list;
    std::vector<u32> cursorArgs;
    u32 cursor = 0;
    u32 block = 0;
};

TEST_F(Ov6ReplaceMenuTest, CreateTakesAFourByteBlockAtStateZeroAndFreeGivesItBackOnce) {
    ASSERT_NE(block, 0u);
    EXPECT_TRUE(HeapHolds(block, 4));
    EXPECT_EQ(Peek32(block), 0u);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov6MenuFree_routine, {});
        ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kMenuPtr, 0)});
    }
    EXPECT_FALSE(HeapHolds(block, 4));
    EXPECT_TRUE(LiveBlocks().empty());
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov6MenuFree_routine, {});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free does nothing";
    // Created again over the freed block's bytes, left as they were: the whole block is cleared.
    PlantDistinct(block, 4, 0x3C);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov6MenuCreate_routine, {});
    const u32 again = Peek32(kMenuPtr);
    ASSERT_NE(again, 0u);
    EXPECT_TRUE(HeapHolds(again, 4));
    ov29services::ExpectChangesWithHeap(watch, {fentest::At32(kMenuPtr, again), fentest::ZerosAt(again, 4)});
    // The state word stored again over the zeroed block: the last store there is a word.
    ov00test::ExpectLastStoresFit(watch, {{again, 4}});
}

TEST_F(Ov6ReplaceMenuTest, LeavingBothPromptsLeadsToTheClosingMessageAndResult1) {
    savedIndex[6] = 0x1FF; // the low byte as a signed byte: -1
    savedIndex[7] = 1;
    EXPECT_EQ(StepTo(1), 0u);
    EXPECT_EQ(Opened(), (std::vector<std::vector<u32>>{{kFirstItems, kFirstWord, 0xFFFFFFFF}}));

    // Leaving the first prompt works as its second item.
    for (u32 r : {kLeft, 17u}) {
        SCOPED_TRACE(r);
        ForgetCalls();
        savedIndex[7] = 1;
        choice = {r};
        cursor = 0xAB02; // kept as 2
        EXPECT_EQ(StepTo(2), 0u);
        EXPECT_EQ(savedIndex[6], 2u) << "the cursor is kept on the frame that closes the prompt";
        EXPECT_EQ(cursorArgs.back(), r == kLeft ? 18u : 17u) << "the cursor routine sees the step's result";
        EXPECT_EQ(Opened(), (std::vector<std::vector<u32>>{{kSecondItems, kSecondWord, 1}}));
        if (r == kLeft) {
            // The second prompt's second item goes back to the first prompt.
            ForgetCalls();
            choice = {17};
            cursor = 0x80;
            EXPECT_EQ(StepTo(1), 0u);
            EXPECT_EQ(savedIndex[7], 0xFFFFFF80u);
            EXPECT_EQ(Opened(), (std::vector<std::vector<u32>>{{kFirstItems, kFirstWord, 2}}));
        }
    }
    // The second prompt's first item: the closing message, and 1 only once it has finished.
    ForgetCalls();
    choice = {16};
    EXPECT_EQ(StepTo(3), 0u);
    const auto opens = CallsTo(kTextOpenRoutine);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2}), (std::vector<u32>{28, kCloseText, 0}));
    text = {0, 0};
    EXPECT_EQ(StepTo(3), 0u);
    EXPECT_EQ(StepTo(3), 0u);
    text = {5};
    EXPECT_EQ(StepTo(3), 1u) << "the result leaves the state as it was";
    EXPECT_TRUE(CallsTo(SceneCtlOpen_routine.address).empty());
}

TEST_F(Ov6ReplaceMenuTest, TheListOfTheAreaIsLeftOrAnEntryIsChosen) {
    Step();
    choice = {16};
    cursor = 3;
    EXPECT_EQ(StepTo(4), 0u);
    ForgetCalls();
    EXPECT_EQ(StepTo(5), 0u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{ForwardPromptA_routine.address, SceneCtlOpen_routine.address}));
    EXPECT_EQ(CallsTo(SceneCtlOpen_routine.address).at(0).r0, 17u);

    // Any result but -1 and 1 keeps the list open.
    ForgetCalls();
    list = {0, 2, 0xFFFFFFFE};
    for (int i = 0; i < 3; i++) EXPECT_EQ(StepTo(5), 0u);
    EXPECT_TRUE(CallsTo(SceneCtlClose_routine.address).empty());

    // Leaving the list reopens the first prompt on the cursor it was left with.
    list = {0xFFFFFFFF};
    EXPECT_EQ(StepTo(1), 0u);
    EXPECT_EQ(CallsTo(SceneCtlClose_routine.address).size(), 1u);
    EXPECT_EQ(Opened(), (std::vector<std::vector<u32>>{{kFirstItems, kFirstWord, 3}}));

    choice = {16};
    Step();
    Step();
    ForgetCalls();
    list = {1};
    EXPECT_EQ(StepTo(5), 2u);
    EXPECT_EQ(CallOrder(), (std::vector<u32>{SceneCtlUpdate_routine.address, SceneCtlClose_routine.address}))
        << "the list is closed before the result";
}

TEST_F(Ov6ReplaceMenuTest, OpenPromptsAndStatesOutsideTheMenuDoNothing) {
    Step();
    ForgetCalls();
    choice = {kOpen, 0, 5};
    for (int i = 0; i < 3; i++) EXPECT_EQ(StepTo(1), 0u);
    EXPECT_TRUE(Opened().empty());
    for (s32 state : {6, 100, -1}) {
        ForgetCalls();
        Plant32(block, static_cast<u32>(state));
        EXPECT_EQ(StepTo(state), 0u) << state;
        EXPECT_TRUE(CallOrder().empty()) << state;
    }
}

} // namespace
} // namespace replace_menu_test

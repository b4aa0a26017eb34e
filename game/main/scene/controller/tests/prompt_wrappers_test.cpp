// Overlay 3's prompt wrappers: the stack words they pass on, built from a
// caller's stack, the result codes of the steps, and the pool-word jumps.
#include "game/main/scene/tests/scene_fixture.h"

namespace prompt_wrappers_test {
namespace {
using namespace scenetest;

class ScenePromptWrappersTest : public SceneTest {};

TEST_F(ScenePromptWrappersTest, OpenersRebuildTheStackWords) {
    Spy(ChoicePromptInit_routine.address);
    Spy(ChoicePromptInitB_routine.address);
    const std::vector<u32> callerStack = {0xAABBCC80, 0x1234D678, 0x9ABCDEF0}; // a halfword past 0x7FFF
    struct Case {
        const fen::Routine* routine;
        u32 callee;
        u32 words[3];
    } cases[] = {
        {&ScenePromptOpenB_routine, ChoicePromptInitB_routine.address, {0xFFFFFF80, 0, 0}},
        {&ScenePromptOpenA_routine, ChoicePromptInit_routine.address, {0xAABBCC80, 0xD678, 0}},
        {&ScenePromptOpenC_routine, ChoicePromptInit_routine.address, {0xAABBCC80, 0xD678, 0x9ABCDEF0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine->address);
        callLog.Reset();
        Spy(c.callee);
        MemoryWatch watch = WatchMemory();
        CallWith(c.routine->address, {1, 2, 3, 4}, callerStack);
        watch.ExpectUnchanged(); // the words are built on its own stack
        // The B opener's callee takes one stack word, the other two.
        const ArgList args = c.routine == &ScenePromptOpenB_routine
                                 ? ArgList{1, 2, 3, 4, c.words[0]}
                                 : ArgList{1, 2, 3, 4, c.words[0], c.words[1], c.words[2]};
        ExpectCallList({{c.callee, args}});
    }
}

TEST_F(ScenePromptWrappersTest, StepsMapTheResults) {
    const std::pair<u32, u32> choice[] = {{0xFFFFFFFE, 31}, {0xFFFFFFFD, 0xFFFFFFFD}, {0xFFFFFFFF, 0}, {0, 0}, {3, 3},
                                          {31, 31}};
    // Each step asks its prompt once, and nothing else.
    for (auto [in, out] : choice) {
        Returns(ChoicePromptUpdate_routine.address, in);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(ScenePromptStep_routine, {}, {}), out) << in;
        ExpectCallList({{ChoicePromptUpdate_routine.address, {}}});
    }
    for (auto [in, out] : {std::pair{0u, 0u}, {1u, 31u}, {0xFFFFFFFFu, 31u}}) {
        Returns(TextPromptUpdate_routine.address, in);
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(SceneTextPromptStep_routine, {}, {}), out) << in;
        ExpectCallList({{TextPromptUpdate_routine.address, {}}});
    }
}

TEST_F(ScenePromptWrappersTest, PoolJumpsContinueAtTheirTargets) {
    struct Case {
        const fen::Routine* routine;
        u32 pool, r2;
    } cases[] = {{&ScenePoolJumpA_routine, 0x02066464, 3},
                 {&ScenePoolJumpB_routine, 0x02066474, 0},
                 {&ScenePoolJumpC_routine, 0x02066484, 0},
                 {&ScenePoolJumpD_routine, 0x02066490, 3},
                 {&ScenePoolJumpE_routine, 0x020664B4, 3}};
    u32 target = 0x02300000;
    for (const Case& c : cases) {
        target += 0x100;
        Plant32(c.pool, target);
        callLog.Reset();
        Spy(target, ReturnsValue(0x77));
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {1, 2, 3, 4}).r0, 0x77u);
        watch.ExpectUnchanged();
        ExpectCallsTo(target, {{1, 2, c.r2, 4}});
        EXPECT_EQ(CallsTo(target).at(0).lr, fentest::kTestReturn);
    }
}

} // namespace
} // namespace prompt_wrappers_test

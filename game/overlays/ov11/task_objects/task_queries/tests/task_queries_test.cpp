// The record-byte cap, the choice prompt's results mapped to task results and
// the scene's two flag bytes.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace task_queries_test {
namespace {
using namespace ov11test;

class TaskQueriesTest : public Ov11Test {};

TEST_F(TaskQueriesTest, RecByte1AtCapFromOneHundred) {
    const u32 record = kData;
    for (auto [byte, capped] : {std::pair{0u, 0u}, {99u, 0u}, {100u, 1u}, {101u, 1u}, {255u, 1u}}) {
        Plant32(record, 0xFFFF00FF | byte << 8);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(RecByte1AtCap_routine, {record}).r0, capped) << byte;
        watch.ExpectUnchanged();
    }
}

TEST_F(TaskQueriesTest, PromptResultMap) {
    constexpr u32 kPrompt = 0x02181000;
    for (auto [prompt, task] : {std::pair{0xFFFFFFFFu, 0u},
                                {0xFFFFFFFEu, 6u},
                                {0xFFFFFFFDu, 6u},
                                {0xFFFFFFFCu, 0xFFFFFFFCu},
                                {0u, 0u},
                                {1u, 1u},
                                {6u, 6u},
                                {0x80000000u, 0x80000000u}}) {
        ForgetCalls();
        Returns(ChoicePromptUpdate_routine.address, prompt);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PromptResultMap_routine, {kPrompt}).r0, task) << static_cast<s32>(prompt);
        watch.ExpectUnchanged();
        ExpectCallList({{ChoicePromptUpdate_routine.address, {kPrompt}}});
    }
}

// The byte is read through its reader's pool word, unsigned.
TEST_F(TaskQueriesTest, SceneFlagByteReadsThroughItsPoolWord) {
    Plant32(0x0230CCEC, kData + 3);
    Plant32(kData, 0xC8FFA5FF);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SceneFlagByteB_routine, {0x5A5A5A5A}).r0, 0xC8u); // r0 planted other than the answer
    watch.ExpectUnchanged();
    Plant32(kData, 0);
    EXPECT_EQ(Call(SceneFlagByteB_routine, {0x5A5A5A5A}).r0, 0u);
}

} // namespace
} // namespace task_queries_test

// The glue's memory entries, glue word and forwarders: the release hook and
// every forwarder's target are recording doubles behind the words that name
// them, so each shows what it was handed.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_glue_memory_test {
namespace {
using namespace ov00;

constexpr u32 kHookRecord = 0x02108000, kGlueWord = 0x02108010, kRecord = 0x02108100, kBlock = 0x02109020;
constexpr u32 kHook = 0x02300000, kTarget = 0x02300100;

class GlueMemoryTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSysgHookRecordPool, kHookRecord);
        Plant32(kHookRecord, kHook);
        Spy(kHook);
        Fake(kTarget, [](u32* r) { r[0] = 0x7A7A; });
    }
};

TEST_F(GlueMemoryTest, ReleaseHandsTheHookTheHeaderAndTheFullSize) {
    Plant32(kBlock - 32, 0x5359);  // the tag
    Plant32(kBlock - 28, 0x10064); // a size past 16 bits
    fentest::MemoryWatch watch = WatchMemory();
    Call(SysgCallHook_routine, {7, kBlock});
    Call(SysgCallHook_routine, {7, 0}); // no block, no hook
    ExpectCallList({{kHook, {7, kBlock - 32, 0x10084}}});
    watch.ExpectUnchanged();
}

TEST_F(GlueMemoryTest, GlueWordKeepsTheLastValue) {
    Plant32(kSysgGlueWordSetPool, kGlueWord);
    Plant32(kSysgGlueWordGetPool, kGlueWord);
    for (u32 v : {0u, 3u, 0xFFFFFFFFu}) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SysgGlueWordSet_routine, {v});
        watch.ExpectChanges({fentest::At32(kGlueWord, v)});
        fentest::MemoryWatch read = WatchMemory();
        EXPECT_EQ(Call(SysgGlueWordB_routine, {0xC0DE5A00}).r0, v) << "over a planted r0";
        read.ExpectUnchanged();
    }
}

TEST_F(GlueMemoryTest, ForwardersRearrangeTheirArguments) {
    Plant32(kRecord + kSirCode, 0xC0DE5A17);
    struct Case {
        const fen::Routine* routine;
        u32 pool;
        std::vector<u32> out;
    } cases[] = {
        {&SysgForward6_routine, kSysgAllocTargetPool, {kRecord, 2, 32, 4}},
        {&SysgIdCheckForward_routine, kSysgIdCheckTargetPool, {2, 3, 0xC0DE5A17, 0}},
        {&SysgForward6B_routine, kSysgForward6BTargetPool, {kRecord + 16, 2, 3, 4}},
        {&SysgForwardPlainA_routine, kSysgPlainATargetPool, {kRecord, 2, 3, 4}},
        {&SysgForwardPlainB_routine, kSysgPlainBTargetPool, {kRecord, 2, 3, 4}},
        {&SysgForwardPlainC_routine, kSysgPlainCTargetPool, {kRecord, 2, 3, 4}},
        {&SysgForward7_routine, kSysgForward7TargetPool, {2, 0xC0DE5A17, 3, kRecord}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pool);
        fentest::callLog.calls.clear();
        Plant32(c.pool, kTarget);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(*c.routine, {kRecord, 2, 3, 4}).r0, 0x7A7Au) << "the target returns to the caller";
        watch.ExpectUnchanged(); // a forward stores nothing
        ExpectCallsTo(kTarget, {c.out});
        auto calls = CallsTo(kTarget);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "LR is the caller's";
    }
}

} // namespace
} // namespace ov0_glue_memory_test

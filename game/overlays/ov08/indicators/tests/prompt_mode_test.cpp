// The prompt hooks' mode word and the scene finish it triggers, over the real
// scene routines and the real diagnostic formatter.
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace prompt_mode_test {
namespace {
using namespace ov08test;

constexpr u32 kPrompt = 0x02305000, kFormat = 0x02302CB0, kScene = 0x02305200;

class Ov8PromptModeTest : public DownloadHostTest {
protected:
    void SetUp() override {
        DownloadHostTest::SetUp();
        UseFormatter();
        Plant32(0x0233E870, kFormat);
        PlantString(kFormat, "mode %d");
        Through(DebugFormat256_routine.address, &DebugFormat256, [](u32* r) { EXPECT_EQ(r[0], kFormat); });
        Fill(kPrompt, 0x100, 0);
        Fill(kScene, kSceneBytes, 0);
        Plant32(kScenePtr, kScene);
    }
};

TEST_F(Ov8PromptModeTest, KeepsTheModeAndFinishesTheSceneOnElevenAndFourteen) {
    for (u32 mode : {0u, 10u, 11u, 12u, 14u, 15u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        Plant32(kScene + kScState, kStWaitConnect);
        ForgetCalls();
        PlantDistinct(kPrompt + kPoMode, 4, 3);
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8DialogSetMode_routine, {kPrompt, mode});
        // The whole mode word, and the scene's state only on a finish.
        std::vector<fentest::ChangedBytes> changes = {fentest::At32(kPrompt + kPoMode, mode)};
        if (mode == 11 || mode == 14) changes.push_back(fentest::At32(kScene + kScState, kStFinishing));
        watch.ExpectChanges(changes);
        ASSERT_EQ(CallsTo(DebugFormat256_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(DebugFormat256_routine.address)[0].r1, mode) << "the line shows the mode";
    }
    // Without a scene the finish changes nothing but the mode word.
    Plant32(kScenePtr, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov8DialogSetMode_routine, {kPrompt, 14});
    watch.ExpectChanges({fentest::At32(kPrompt + kPoMode, 14)});
}

} // namespace
} // namespace prompt_mode_test

// The save sub-machine over a whole save: saving text, indicator and sleep
// mode held off only while it was on, SaveDataWrite(3) and its three kinds of
// result, and the closing text ended by the player or after 181 frames.
#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_save_test {
namespace {
using namespace ov04test;

constexpr u32 kBlockAt = 0x02360000, kFrameControl = 0x02355000, kFrameControlPool = 0x020035E0;
constexpr u32 kTextOpen = 0x02352100, kSavingText = 0x2A1, kFailedText = 0x2A2;

class Ov4SaveTest : public ItemExchangeTest {
protected:
    void SetUp() override {
        ItemExchangeTest::SetUp();
        Fill(kBlockAt, kWbMinBytes, 0);
        Plant32(kWorkPtr, kBlockAt);
        Plant32(kTextOpenPool, kTextOpen);
        Plant32(0x0233F4A8, kSavingText);
        Plant32(0x0233F4AC, kFailedText);
        Plant32(kFrameControlPool, kFrameControl);
        Fill(kFrameControl, 16, 0);
        Spy(kTextOpen);
        Spy(PointerSpriteShow_routine.address);
        Spy(PointerSpriteHide_routine.address);
        Spy(LidMuteRestore_routine.address);
        // TextPromptUpdate (): non-zero once the text has finished.
        Fake(TextPromptUpdate_routine.address, [this](u32*) { return textDone ? 1u : 0u; });
        Fake(SaveDataWrite_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u);
            EXPECT_EQ(Peek8(kFrameControl + 1), 0u) << "sleep mode is off while the save is written";
            return saveResult;
        });
    }
    u32 Step() { return Call(Ov4SaveStep_routine, {}).r0; }
    bool textDone = false;
    u32 saveResult = 0;
};

TEST_F(Ov4SaveTest, AWholeSaveByResultAdvanceAndSleepMode) {
    const struct {
        u32 save, autoAdvance, sleepOn, result;
    } kCases[] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 3}, {1, 1, 0, 3}, {2, 0, 0, 2}, {0xFFFFFFFF, 1, 1, 2}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "save " << c.save << " auto " << c.autoAdvance << " sleep " << c.sleepOn);
        ForgetCalls();
        saveResult = c.save;
        Put8(kFrameControl + 1, c.sleepOn);
        Plant32(kBlockAt + kWbSaveState, 3);
        Plant32(kBlockAt + kWbFrames, 77);
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(Ov4SaveReset_routine, {0x100 | c.autoAdvance});
            // The flag's low byte and the state word, the frame count left.
            watch.ExpectChanges(
                {fentest::At8(kBlockAt + kWbAutoAdvance, c.autoAdvance), fentest::At32(kBlockAt + kWbSaveState, 0)});
        }

        textDone = false;
        EXPECT_EQ(Step(), 0u) << "the saving text runs";
        EXPECT_EQ(Step(), 0u);
        EXPECT_EQ(CallsTo(PointerSpriteShow_routine.address).size(), 0u);
        textDone = true;
        EXPECT_EQ(Step(), 0u) << "the indicator frame";
        const auto shows = CallsTo(PointerSpriteShow_routine.address);
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0].r0, 224u);
        EXPECT_EQ(shows[0].r1, 136u);
        EXPECT_EQ(shows[0].r2, 1u);
        EXPECT_EQ(Peek8(kBlockAt + kWbSleepOff), c.sleepOn);
        EXPECT_EQ(Peek8(kFrameControl + 1), 0u);
        EXPECT_EQ(CallsTo(SaveDataWrite_routine.address).size(), 0u) << "the save waits for the next frame";

        textDone = false;
        const u32 afterSave = Step();
        EXPECT_EQ(CallsTo(SaveDataWrite_routine.address).size(), 1u);
        EXPECT_EQ(Peek8(kFrameControl + 1), c.sleepOn) << "sleep mode back as it was";
        EXPECT_EQ(Peek8(kBlockAt + kWbSleepOff), 0u);
        EXPECT_EQ(CallsTo(PointerSpriteHide_routine.address).size(), 1u);
        auto texts = CallsTo(kTextOpen);
        ASSERT_GE(texts.size(), 1u);
        EXPECT_EQ(texts[0].r0, 0u);
        EXPECT_EQ(texts[0].r1, kSavingText);
        EXPECT_EQ(texts[0].r2, 0u);
        if (c.save == 1) {
            EXPECT_EQ(afterSave, 3u) << "no closing text";
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        EXPECT_EQ(afterSave, 0u);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].r0, c.autoAdvance ? 0u : 28u);
        EXPECT_EQ(texts[1].r1, c.save == 0 ? 0x23Cu : kFailedText);
        EXPECT_EQ(Peek32(kBlockAt + kWbFrames), 0u);
        if (c.autoAdvance) {
            for (int frame = 1; frame <= 180; frame++) ASSERT_EQ(Step(), 0u) << frame;
            EXPECT_EQ(Step(), c.result) << "the 181st frame";
        } else {
            for (int frame = 1; frame <= 200; frame++) ASSERT_EQ(Step(), 0u) << frame;
            textDone = true;
            EXPECT_EQ(Step(), c.result);
        }
    }
}

TEST_F(Ov4SaveTest, ASubStateBeyondFourStaysRunningAndDoesNothing) {
    for (u32 sub : {5u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Plant32(kBlockAt + kWbSaveState, sub);
        EXPECT_EQ(Step(), 0u);
        EXPECT_TRUE(CallOrder().empty());
        EXPECT_EQ(Peek32(kBlockAt + kWbSaveState), sub);
    }
}

} // namespace
} // namespace ov04_save_test

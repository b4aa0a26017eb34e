// The save sub-machine over a whole save: saving text, indicator and sleep
// mode held off only while it was on, SaveDataWrite(3) and its three kinds of
// result, and the closing text ended by the player or after 181 frames.
#include "game/overlays/ov04/tests/item_exchange_fixture.h"

namespace ov04_save_test {
namespace {
using namespace ov04test;

constexpr u32 kBlockAt = 0x02360000, kFrameControl = 0x02355000, kFrameControlPool = 0x020035E0;
constexpr u32 kTextOpen = 0x02352100, kSavingText = 0x2A1, kFailedText = 0x2A2;
constexpr u32 kInputWhileClosed = 8; // the frame control's byte sleep mode clears with its own

class Ov4SaveTest : public ItemExchangeTest {
protected:
    void SetUp() override {
        ItemExchangeTest::SetUp();
        Fill(kBlockAt, kWbMinBytes, 0x5A); // every field the machine must set first reads as garbage
        Plant32(kWorkPtr, kBlockAt);
        Plant32(kTextOpenPool, kTextOpen);
        Plant32(0x0233F4A8, kSavingText);
        Plant32(0x0233F4AC, kFailedText);
        Plant32(kFrameControlPool, kFrameControl);
        Fill(kFrameControl, 16, 0x5A);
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
    // One step under a watch: its result, with `changes` its whole effect.
    u32 StepChanging(const std::vector<fentest::ChangedBytes>& changes) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Step();
        watch.ExpectChanges(changes);
        return result;
    }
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
        Put8(kFrameControl + kInputWhileClosed, 0x5A);
        EXPECT_EQ(StepChanging({fentest::At32(kBlockAt + kWbSaveState, 1)}), 0u) << "the saving text runs";
        ExpectCallsTo(kTextOpen, {{0, kSavingText, 0}});
        EXPECT_EQ(StepChanging({}), 0u);
        EXPECT_EQ(CallsTo(PointerSpriteShow_routine.address).size(), 0u);
        textDone = true;
        // The indicator frame: sleep mode's state kept, then held off.
        std::vector<fentest::ChangedBytes> indicator{fentest::At8(kBlockAt + kWbSleepOff, c.sleepOn),
                                                     fentest::At32(kBlockAt + kWbSaveState, 2)};
        if (c.sleepOn)
            indicator = indicator + std::vector{fentest::At8(kFrameControl + 1, 0),
                                                fentest::At8(kFrameControl + kInputWhileClosed, 0)};
        EXPECT_EQ(StepChanging(indicator), 0u) << "the indicator frame";
        ExpectCallsTo(PointerSpriteShow_routine, {{224, 136, 1}});
        EXPECT_EQ(CallsTo(SaveDataWrite_routine.address).size(), 0u) << "the save waits for the next frame";

        textDone = false;
        Put8(kFrameControl + kInputWhileClosed, 0x5A);
        std::vector<fentest::ChangedBytes> saved;
        if (c.sleepOn)
            saved = {fentest::At8(kBlockAt + kWbSleepOff, 0), fentest::At8(kFrameControl + 1, 1),
                     fentest::At8(kFrameControl + kInputWhileClosed, 0)};
        if (c.save != 1)
            saved = saved + std::vector{fentest::At32(kBlockAt + kWbFrames, 0),
                                        fentest::At32(kBlockAt + kWbSaveState, c.save == 0 ? 3u : 4u)};
        const u32 afterSave = StepChanging(saved);
        EXPECT_EQ(CallsTo(SaveDataWrite_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(LidMuteRestore_routine.address).size(), c.sleepOn) << "sleep mode back only if it was on";
        EXPECT_EQ(CallsTo(PointerSpriteHide_routine.address).size(), 1u);
        auto texts = CallsTo(kTextOpen);
        if (c.save == 1) {
            EXPECT_EQ(afterSave, 3u) << "no closing text";
            EXPECT_EQ(texts.size(), 1u);
            continue;
        }
        EXPECT_EQ(afterSave, 0u);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].r0, c.autoAdvance ? 0u : 28u);
        EXPECT_EQ(texts[1].r1, c.save == 0 ? 0x23Cu : kFailedText);
        EXPECT_EQ(texts[1].r2, 0u);
        if (c.autoAdvance) {
            for (u32 frame = 1; frame < 180; frame++) ASSERT_EQ(Step(), 0u) << frame;
            EXPECT_EQ(StepChanging({fentest::At32(kBlockAt + kWbFrames, 180)}), 0u) << "the 180th frame still waits";
            EXPECT_EQ(StepChanging({fentest::At32(kBlockAt + kWbFrames, 181)}), c.result) << "the 181st frame";
        } else {
            for (int frame = 1; frame < 200; frame++) ASSERT_EQ(Step(), 0u) << frame;
            EXPECT_EQ(StepChanging({}), 0u) << "the player's text counts no frames";
            textDone = true;
            EXPECT_EQ(StepChanging({}), c.result);
        }
    }
    // The frame count is signed: a count the wait has wrapped past waits on.
    Plant32(kBlockAt + kWbSaveState, 3);
    Put8(kBlockAt + kWbAutoAdvance, 1);
    Plant32(kBlockAt + kWbFrames, 0xFFFFFFF0);
    EXPECT_EQ(StepChanging({fentest::At32(kBlockAt + kWbFrames, 0xFFFFFFF1)}), 0u);
}

TEST_F(Ov4SaveTest, ASubStateBeyondFourStaysRunningAndDoesNothing) {
    for (u32 sub : {5u, 0xFFFFFFFFu}) {
        ForgetCalls();
        Plant32(kBlockAt + kWbSaveState, sub);
        EXPECT_EQ(StepChanging({}), 0u);
        EXPECT_TRUE(CallOrder().empty());
    }
}

} // namespace
} // namespace ov04_save_test

#include "frontend/replay.h"

#include <gtest/gtest.h>

#include "frontend/frontend.h"
#include "frontend/settings.h"
#include "frontend/tests/test_files.h"

namespace replay_test {
namespace {

using fentest::ReadBytes;
using fentest::ScratchFolder;

class Replay : public ::testing::Test {
protected:
    void TearDown() override {
        if (ReplayFile) std::fclose(ReplayFile);
        ReplayFile = nullptr;
        ReplayBuffer.clear();
        SettingsBlock = Settings{};
        WidescreenColumns = 0;
    }
    std::vector<u8> Last() { return ReadBytes(folder / "replay_last.rpl"); }
    void Finish() {
        FlushReplayBuffer();
        std::fclose(ReplayFile);
        ReplayFile = nullptr;
    }
    ScratchFolder folder;
};

TEST_F(Replay, NewSaveHeaderIsSixteenBytes) {
    ReplayStart(folder.Base(), {});
    EXPECT_EQ(Last(), (std::vector<u8>{'F', 'E', 'N', 'R', 'P', 'L', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(Replay, HeaderCarriesTheLoadedSave) {
    std::vector<u8> save(0x103);
    for (size_t i = 0; i < save.size(); i++) save[i] = static_cast<u8>(i);
    ReplayStart(folder.Base(), save);
    std::vector<u8> expected{'F', 'E', 'N', 'R', 'P', 'L', '1', 0, 0x03, 0x01, 0, 0};
    expected.insert(expected.end(), save.begin(), save.end());
    expected.insert(expected.end(), 4, 0);
    EXPECT_EQ(Last(), expected);
}

TEST_F(Replay, RecordsPackKeysTouchWidescreenAndEnhancements) {
    struct Case {
        u32 keys;
        bool touching;
        u32 x, y;
        u32 widescreenColumns;
        u32 enhancementsOff; // bit n clears enhancement n
        std::array<u8, 6> record;
    } cases[] = {
        {0, false, 0, 0, 0, 0, {0, 0, 0, 0, 0, 0x3F}},
        {0x0FFF, true, 255, 191, 43, 0x3F, {0xFF, 0x0F, 3, 255, 191, 0}},
        {0x0201, false, 300, 7, 0, 0x15, {0x01, 0x02, 0, 0x2C, 7, 0x2A}},
        {0xF003, true, 12, 34, 43, 0x20, {0x03, 0x00, 3, 12, 34, 0x1F}},
    };
    for (const Case& c : cases) {
        WidescreenColumns = c.widescreenColumns;
        u32 Settings::*flags[] = {&Settings::any_starter, &Settings::team_control, &Settings::gentle_hunger,
                                  &Settings::keep_items,  &Settings::iq_per_level, &Settings::team_exp};
        for (int bit = 0; bit < 6; bit++) SettingsBlock.*flags[bit] = (c.enhancementsOff >> bit & 1) ? 0 : 7;
        EXPECT_EQ(MakeReplayRecord(c.keys, c.touching, c.x, c.y), c.record) << "keys " << c.keys;
    }
}

TEST_F(Replay, LoopWritesEverySixtyRecordsAndTheFlushWritesTheRest) {
    ReplayStart(folder.Base(), {});
    for (int frame = 0; frame < 59; frame++) ReplayAppend(frame, false, 0, 0);
    EXPECT_EQ(Last().size(), 16u) << "59 records wait in the buffer";
    ReplayAppend(59, false, 0, 0);
    EXPECT_EQ(Last().size(), 16u + 60 * 6);
    for (int frame = 60; frame < 119; frame++) ReplayAppend(frame, false, 0, 0);
    Finish();
    std::vector<u8> file = Last();
    ASSERT_EQ(file.size(), 16u + 119 * 6);
    for (int frame = 0; frame < 119; frame++) ASSERT_EQ(file[16 + frame * 6], static_cast<u8>(frame));
}

TEST_F(Replay, ThirdRunKeepsTheSecondAsPrevious) {
    for (u8 run = 1; run <= 3; run++) {
        ReplayStart(folder.Base(), {run});
        Finish();
    }
    EXPECT_EQ(ReadBytes(folder / "replay_previous.rpl")[12], 2);
    EXPECT_EQ(Last()[12], 3);
}

// A replay without a whole header (a run on a full disk) is no replay: it is
// replaced, and the one before it stays where it was.
TEST_F(Replay, ReplayWithoutAWholeHeaderPushesNoneOut) {
    for (const size_t length : {size_t{0}, size_t{15}}) {
        fentest::WriteFile(folder / "replay_previous.rpl", {1, 2, 3});
        fentest::WriteFile(folder / "replay_last.rpl", std::vector<u8>(length, 'F'));
        EXPECT_EQ(ReplayStart(folder.Base(), {}), "") << length;
        Finish();
        EXPECT_EQ(ReadBytes(folder / "replay_previous.rpl"), (std::vector<u8>{1, 2, 3})) << length;
        EXPECT_EQ(Last().size(), 16u) << length;
    }
}

TEST_F(Replay, NothingIsRecordedWithoutAFile) {
    ReplayStart(folder / "missing-folder/", {});
    EXPECT_EQ(ReplayFile, nullptr);
    ReplayAppend(1, true, 2, 3);
    FlushReplayBuffer();
    EXPECT_TRUE(ReplayBuffer.empty());
}

} // namespace
} // namespace replay_test

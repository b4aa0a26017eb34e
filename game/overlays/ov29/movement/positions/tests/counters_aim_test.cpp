// Counters that stop at their permanent value and at 0, the aim tile's four
// sources (the status gate and the relation code the real ones), the sprite
// entry bits and the cue record.
#include <vector>

#include "game/tests/fixture/grid_mode_state.h"

namespace counters_aim_test {
namespace {
using namespace ov29test;

constexpr u32 kCounter = 0x02189000;

class CountersAimTest : public ModeStateTest {};

TEST_F(CountersAimTest, CountersCountDownToZeroAndKeepTheirPermanentValue) {
    struct Case {
        u32 in, out;
    };
    // The counter between distinct bytes: a store only when it counts down,
    // of the counter's own width.
    PlantDistinct(kCounter - 4, 12, 0x46);
    for (const Case& c : std::vector<Case>{{1, 0}, {127, 127}, {0, 0}, {128, 127}, {255, 254}, {126, 125}}) {
        Put8(kCounter, c.in);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DecrementCounterByte_routine, {kCounter}).r0, c.out) << c.in;
        watch.ExpectStores(c.in == c.out ? std::vector<fentest::BusStore>{}
                                         : std::vector<fentest::BusStore>{{kCounter, 1, c.out}});
    }
    Plant32(0x022E9A98, 999);
    for (const Case& c :
         std::vector<Case>{{1, 0}, {999, 999}, {0, 0}, {1000, 999}, {998, 997}, {0xFFFF, 0xFFFE}, {0x100, 0xFF}}) {
        Put16(kCounter, c.in);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DecrementCounterHalf_routine, {kCounter}).r0, c.out) << c.in;
        watch.ExpectStores(c.in == c.out ? std::vector<fentest::BusStore>{}
                                         : std::vector<fentest::BusStore>{{kCounter, 2, c.out}});
    }
}

class EntityAimTest : public ModeStateTest {
protected:
    static constexpr u32 kOut = 0x02189000, kEntity = 0x02189100, kDataBlock = 0x02189200;
    static constexpr u32 kSteps = 0x02189800, kAim = 0x02189900, kList = 0x02189A00, kRelations = 0x02189B00;
    static constexpr u32 kBlocks = 0x021A0000;
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        Plant32(0x022E9CA8, kModeStatePointerWord);
        Plant32(0x022E9CA0, kSteps);
        Plant32(0x022E9CA4, kSteps + 2);
        Plant32(0x022E9CAC, kAim);
        Plant32(0x022E9CB0, kAim + 4);
        Plant32(0x022E9CB4, kAim + 6);
        Put16(kSteps + 4 * 2, 1); // direction 2: right
        Put16(kSteps + 4 * 2 + 2, 0);
        Plant32(kAim + 8 * 2, kList);
        Put16(kAim + 8 * 2 + 4, 1);
        Put16(kAim + 8 * 2 + 6, static_cast<u32>(-1));
        u32 at = kList;
        // -157 (0xFF63) ends in the end mark's byte but is an offset like any other.
        for (auto [ox, oy] : std::vector<std::pair<u32, u32>>{{1, 0}, {0xFF63, 0}, {2, 1}, {99, 0}, {3, 0}}) {
            Put16(at, ox);
            Put16(at + 2, oy);
            at += 4;
        }
        Put16(kEntity + 4, 10);
        Put16(kEntity + 6, 20);
        Plant32(kEntity + 0xB4, kDataBlock);
        PlantZero(kDataBlock, kDataBytes); // no status holds the entity but the ones a test sets
        Put8(kDataBlock + kDataDirection, 2);
        Put8(kDataBlock + kDataDirection + 1, 0x6D); // the byte after the direction, not its
        Put16(kDataBlock + 0x5A, 0xFFFF);
        Put16(kDataBlock + 0x5C, 0xFFFF);
        // The gate's leader test stops at the leader byte; status +0xBD 1 holds.
        Put8(kDataBlock + kDataLeader, 1);
        // The relation table: code 1 (actable) for a target marked by +0xD8 2.
        Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 32; i++) Put8(kRelations + i, i & 1);
        for (u32 s = 0; s < 40; s++) Plant32(kModeStateBlock + kMsEntityPtrTable + 4 * s, 0);
        SetMs8(kMsByte3E38, 0); // the lists by side, not the third
    }
    void Gate(bool on) { Put8(kDataBlock + kDataStatusBD, on ? 1 : 0); }
    // An entity in list slot s standing on (x, y), actable when `actable`.
    u32 Put(u32 slot, s32 x, s32 y, bool actable = false) {
        const u32 e = 0x0218B000 + 0x100 * slot, d = kBlocks + kDataBytes * slot;
        Plant32(e, kKindActor);
        Put16(e + 4, static_cast<u32>(x));
        Put16(e + 6, static_cast<u32>(y));
        Plant32(e + kEntData, d);
        Fill(d, kDataBytes, 0);
        Put8(d + kDataByteD8, actable ? 2 : 0);
        Plant32(kModeStateBlock + kMsEntityPtrTable + 4 * slot, e);
        return e;
    }
    // The aimed tile; the routine's only stores are its two halfwords, x first.
    std::pair<s32, s32> Aim() {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EntityAimTile_routine, {kOut, kEntity});
        const u32 x = Peek16(kOut), y = Peek16(kOut + 2);
        watch.ExpectStores({{kOut, 2, x}, {kOut + 2, 2, y}});
        return {static_cast<s16>(x), static_cast<s16>(y)};
    }
};

TEST_F(EntityAimTest, GateStoredTargetSearchAndFallback) {
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{12, 20})); // nothing found: two steps
    Gate(true);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{13, 20}));
    Gate(false);
    Put16(kDataBlock + 0x5A, 0xFFFF);
    Put16(kDataBlock + 0x5C, 5); // only (-1, -1) means none
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-1, 5}));
    // Targets whose low byte alone would read as -1.
    Put16(kDataBlock + 0x5C, 0x1FF);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-1, 0x1FF}));
    Put16(kDataBlock + 0x5A, 0x2FF);
    Put16(kDataBlock + 0x5C, 0xFFFF);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{0x2FF, -1}));
    Put16(kDataBlock + 0x5A, 0xFFFF);
    // The second list (data side 0, no +0x3E38): the first list offset with an actable entity.
    Put(7, 12, 19, true); // offset (2, 1) with fy = -1
    Put(5, 11, 20);       // offset (1, 0): present, but not actable
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{12, 19}));
    // Beyond the 99 end mark nothing is looked at; a party slot is not in the second list.
    Put(7, 12, 19); // no longer actable
    Put(2, 11, 20, true);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{12, 20}));
    Put8(kDataBlock + kDataSide, 1); // not a party member: the party's slots
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{11, 20}));
    Put8(kModeStateBlock + kMsByte3E38, 1); // the third list instead
    const u32 third = Put(25, 11, 20, true);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{11, 20}));
    Plant32(third, 0); // a free record is not present
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{12, 20}));

    // Tiles are signed halves: from (-300, 256) the offset (2, 1) with fy = -1
    // is (-298, 255), where the entity stands; without it, two steps right.
    Put8(kModeStateBlock + kMsByte3E38, 0);
    Put8(kDataBlock + kDataSide, 0);
    for (u32 s = 0; s < 40; s++) Plant32(kModeStateBlock + kMsEntityPtrTable + 4 * s, 0);
    Put16(kEntity + 4, static_cast<u32>(-300));
    Put16(kEntity + 6, 0x100);
    Put(9, -298, 255, true);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-298, 255}));
    Put(9, -298, 255);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-298, 256}));
    // A facing byte written unmasked indexes the step table as a byte, 0..255.
    Gate(true);
    Put8(kDataBlock + kDataDirection, 0x90);
    Put16(kSteps + 4 * 0x90, 0);
    Put16(kSteps + 4 * 0x90 + 2, 1);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-300, 259}));

    // Facing left (fx = -1, fy = 1) from a row below zero, the offset's row
    // below zero and past a byte: (-300 - 2, -0x120 - 0x105).
    Gate(false);
    Put8(kDataBlock + kDataDirection, 6);
    Put16(kSteps + 4 * 6, static_cast<u32>(-1));
    Put16(kSteps + 4 * 6 + 2, 0);
    Plant32(kAim + 8 * 6, kList + 0x40);
    Put16(kAim + 8 * 6 + 4, static_cast<u32>(-1));
    Put16(kAim + 8 * 6 + 6, 1);
    for (auto [at, v] : std::vector<std::pair<u32, u32>>{{0, 2}, {2, 0xFEFB}, {4, 99}, {6, 0}})
        Put16(kList + 0x40 + at, v);
    Put16(kEntity + 6, static_cast<u32>(-0x120));
    Put(9, -302, -0x225, true);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-302, -0x225}));
    Put(9, -302, -0x225);
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{-302, -0x120})) << "two steps left";
}

// Each list is searched to its last slot: party 3, second list 19, third list 39.
TEST_F(EntityAimTest, SearchReachesEachListsLastSlot) {
    const struct { u32 side, thirdList, slot; } cases[] = {{0, 0, 19}, {1, 0, 3}, {0, 1, 39}};
    for (const auto& c : cases) {
        for (u32 s = 0; s < 40; s++) Plant32(kModeStateBlock + kMsEntityPtrTable + 4 * s, 0);
        Put8(kDataBlock + kDataSide, c.side);
        Put8(kModeStateBlock + kMsByte3E38, c.thirdList);
        Put(c.slot, 11, 20, true); // offset (1, 0)
        EXPECT_EQ(Aim(), (std::pair<s32, s32>{11, 20})) << c.slot;
    }
}

// The walk's pointer is a whole word: a list that runs over a 64 KiB line
// is followed past it to the offset that finds the entity.
TEST_F(EntityAimTest, SearchListRunsOverA64KiBLine) {
    constexpr u32 kLineList = 0x0218FFF8;
    Plant32(kAim + 8 * 2, kLineList);
    for (auto [at, v] : std::vector<std::pair<u32, u32>>{{0, 3}, {2, 0}, {4, 4}, {6, 0}, {8, 1}, {10, 0}, {12, 99}})
        Put16(kLineList + at, v);
    PlantZero(0x02180000, 4); // where a halfword-wide walk would land: an end of the list there too
    Put16(0x02180000, 99);
    Put(7, 11, 20, true); // offset (1, 0), the third entry
    EXPECT_EQ(Aim(), (std::pair<s32, s32>{11, 20}));
}

TEST_F(CountersAimTest, SpriteEntriesTakeTheirBitsFromTheSources) {
    constexpr u32 kHeader = 0x02189000, kGroups = 0x02189100, kPositions = 0x02189300, kSources = 0x02189400;
    Plant32(0x022E9F04, kHeader);
    Plant32(0x022E9F08, 0x0000FFFF);
    Plant32(0x022E9F0C, kGroups);
    Plant32(0x022E9F10, kPositions);
    Plant32(0x022E9F14, kSources);
    for (u32 g = 0; g < 2; g++)
        for (u32 j = 0; j < 6; j++) {
            const u32 s = kSources + 72 * g + 12 * j;
            Plant32(s, 2 + g);
            Plant32(s + 4, 1 + j);
            Plant32(s + 8, 0x1234 + j);
            // The second group's positions past a byte.
            Put16(kPositions + 24 * g + 4 * j, 300 * g + j);
            Put16(kPositions + 24 * g + 4 * j + 2, 50 + j + 0x100 * g);
        }
    // Over set bits the clears show, over clear ones the bits set.
    for (const bool ones : {true, false}) {
        SCOPED_TRACE(ones ? "over 0xFF" : "over 0");
        const u32 fill = ones ? 0xFF : 0;
        Fill(kHeader, 32, fill);
        Fill(kGroups, 144, fill);
        // The header's four halfwords; every entry of both groups, the last one
        // included: its bits from its source's three words, its position.
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At16(kHeader + 20, ones ? 0x20FF : 0x2000), fentest::At16(kHeader + 22, ones ? 0x41FF : 0x4000),
            fentest::At16(kHeader + 24, ones ? 0x03FF : 0), fentest::At16(kHeader + 26, ones ? 0xFFF8 : 0)};
        for (u32 g = 0; g < 2; g++)
            for (u32 j = 0; j < 6; j++) {
                const u32 e = kGroups + 72 * g + 12 * j, s0 = 2 + g, s1 = 1 + j, s2 = 0x1234 + j;
                rows = rows +
                       std::vector<fentest::ChangedBytes>{fentest::At16(e, (ones ? 0x20FF : 0x2000) | (s0 & 3) << 14),
                                                          fentest::At16(e + 2, (ones ? 0x01FF : 0) | (s1 & 3) << 14),
                                                          fentest::At16(e + 4, 0x0400 | (s2 & 0x3FF)),
                                                          fentest::At16(e + 6, ones ? 0xFFFC : 0),
                                                          fentest::At16(e + 8, 300 * g + j),
                                                          fentest::At16(e + 10, 50 + j + 0x100 * g)};
            }
        CallChanging(InitSpriteEntryGroups_routine, {}, rows);
    }
    Fill(kHeader, 32, 0xFF);
    Fill(kGroups, 144, 0xFF);
    Call(InitSpriteEntryGroups_routine, {});
    EXPECT_EQ(Peek16(kGroups + 72 + 12 * 5), 0xE0FFu);     // s0 = 3
    EXPECT_EQ(Peek16(kGroups + 72 + 12 * 5 + 2), 0x81FFu); // s1 = 6: low bits 2
}

TEST_F(CountersAimTest, CueRecordStoresAndCommits) {
    constexpr u32 kCue = 0x02189000;
    Plant32(0x022E9F98, kCue);
    Plant32(0x022E9FBC, kCue);
    PlantDistinct(kCue, 16, 0x4C);
    CallChanging(StoreCueRecord_routine, {0x1234, 0xCAFEF00D},
                 {fentest::At8(kCue, 0x34), fentest::At32(kCue + 8, 0xCAFEF00D), fentest::At32(kCue + 12, 0)});
    Put8(kCue + 1, 0);
    Put8(kCue + 5, 7);
    Put8(kCue + 6, 3);
    CallChanging(CommitCueByte_routine, {}, {}); // nothing pending
    Put8(kCue + 1, 2);
    CallChanging(CommitCueByte_routine, {}, {fentest::At8(kCue + 6, 7), fentest::At8(kCue + 1, 0)});
}

} // namespace
} // namespace counters_aim_test

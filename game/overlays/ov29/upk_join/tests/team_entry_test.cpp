// The joining member's team-table entry on the real member table routines:
// the entry made from the member record, added at the first free index or
// written over the index the record names.
#include "game/overlays/ov29/tests/mode_state_test.h"

namespace upk_team_entry_test {
namespace {
using namespace ov29test;

constexpr u32 kTeamCell = 0x02244A00, kTeam = 0x02245000, kRecord = 0x02244000, kSeenRoutine = 0x02244C00,
              kBoundWord = 0x02244C80;
constexpr u32 kLimit = 10, kEntry = 68;

class UpkTeamEntryTest : public ModeStateTest {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        for (u32 pool : {0x020559CCu, 0x02055D40u, 0x02055DCCu}) Plant32(pool, kTeamCell);
        Plant32(kTeamCell, kTeam);
        Plant32(0x020559D4, kBoundWord);
        Plant32(kBoundWord, kLimit);
        Fill(kTeam, kEntry * 12, 0);
        Plant32(0x020559D0, kLimit);
        // The kind-seen routine behind SeenBitSet's word: (kind) -> 0, nothing marked.
        Plant32(0x0205447C, kSeenRoutine);
        Returns(kSeenRoutine, 0);
        Fill(kRecord, 104, 0);
        Put8(kRecord + 0, 3);
        Put8(kRecord + 3, 0x21);
        Put16(kRecord + 8, 7);      // the team index the record names
        Put16(kRecord + 12, 0x155); // kind
        Put16(kRecord + 16, 0x44);
    }
    u32 Entry(u32 i) { return kTeam + kEntry * i; }
};

TEST_F(UpkTeamEntryTest, NewEntryAtTheFirstFreeIndex) {
    Put8(Entry(5), 1);
    EXPECT_EQ(Call(StoreTeamEntry_routine, {kRecord, 0xFFFFFFFF}).r0, 6u);
    EXPECT_EQ(Peek8(Entry(6)), 3u);
    EXPECT_EQ(Peek8(Entry(6) + 2), 0x21u);
    EXPECT_EQ(Peek16(Entry(6) + 4), 0x155u);
    EXPECT_EQ(Peek16(Entry(6) + 10), 0x44u);
    EXPECT_EQ(Peek8(Entry(6) + 6), 0u);
    EXPECT_EQ(Peek8(Entry(6) + 7), 0xFFu);
    EXPECT_EQ(Peek8(Entry(7)), 0u) << "the record's own index is not used for a new entry";
    ASSERT_EQ(CallsTo(kSeenRoutine).size(), 1u);
    // A full table: -1 and nothing written.
    for (u32 i = 5; i < kLimit; i++) Put8(Entry(i), 1);
    const std::vector<u8> before = Bytes(kTeam, kEntry * 12);
    EXPECT_EQ(Call(StoreTeamEntry_routine, {kRecord, 0xFFFFFFFF}).r0, 0xFFFFFFFFu);
    EXPECT_EQ(Bytes(kTeam, kEntry * 12), before);
}

TEST_F(UpkTeamEntryTest, GivenIndexWritesOverTheRecordsEntry) {
    Put8(Entry(7), 1);
    Put16(Entry(7) + 4, 0x99);
    EXPECT_EQ(Call(StoreTeamEntry_routine, {kRecord, 3}).r0, 3u) << "the index given comes back";
    EXPECT_EQ(Peek16(Entry(7) + 4), 0x155u) << "entry +0x08 of the record, not the index given";
    EXPECT_EQ(Peek8(Entry(7) + 7), 0xFFu);
    EXPECT_EQ(Peek16(Entry(3) + 4), 0u);
}

} // namespace
} // namespace upk_team_entry_test

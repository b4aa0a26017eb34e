// The joining member's team-table entry: built in the routine's frame from
// the member record by the real record copy, then added to the first free
// entry or put over the entry the record names, by the real table routines
// (the seen-kind bit they set is doubled, as in their own tests).
#include <vector>

#include "game/main/roster/tests/block_fixture.h"

namespace member_record_test {
namespace {
using namespace rostertest;

constexpr u32 kFrom = RosterMemberFromTeamRecord_routine.address, kAdd = RosterMemberAdd_routine.address,
              kPut = RosterMemberPut_routine.address;
constexpr u32 kRecord = 0x02300000, kOracle = 0x02300200;
// A kind past a byte, so the seen bit is set for the whole halfword.
constexpr u32 kKind = 0x1A5, kStackFill = 0x5A;

class StoreTeamEntryTest : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        PlantOverlaySignature(29);
        Plant32(0x020559D0, 300);        // the bound for kind 532
        Plant32(0x020559D4, kBoundWord); // the other kinds' bound: entries 5 to 7
        Plant32(kBoundWord, 8);
        Plant32(0x02055D44, 0xC0DE);
        Plant32(0x02055D48, kBoundWord + 0x10);
        Spy(SeenBitSet_routine.address);
        Through(kFrom, &RosterMemberFromTeamRecord);
        Through(kAdd, &RosterMemberAdd);
        Through(kPut, &RosterMemberPut);
        // A member record of distinct bytes, kind 0x1A5, naming team entry `named`.
        for (u32 i = 0; i < kTeamRecSize; i++) Put8(kRecord + i, 0x10 + 3 * i);
        Put16(kRecord + 12, kKind);
    }
    // The entry the routine should build: the real copy into a buffer that
    // holds what the frame held, then bytes +6 and +7.
    std::vector<u8> Expected() {
        Fill(kOracle, kMemberSize, kStackFill);
        callLog.calls.clear();
        Call(RosterMemberFromTeamRecord_routine, {kOracle, kRecord});
        Put8(kOracle + 6, 0);
        Put8(kOracle + 7, 0xFF);
        return Bytes(kOracle, kMemberSize);
    }
    u32 Store(u32 index) {
        Fill(kStackTop - 0x400, 0x400, kStackFill);
        callLog.calls.clear();
        const u32 got = Call(StoreTeamEntry_routine, {kRecord, index}).r0;
        return got;
    }
    // The frame's entry the copy was given, checked against the later calls.
    u32 FrameEntry() {
        const auto from = CallsTo(kFrom);
        EXPECT_EQ(from.size(), 1u);
        if (from.empty()) return 0;
        EXPECT_EQ(from[0].r1, kRecord) << "the member record";
        EXPECT_LT(from[0].r0, kStackTop) << "an entry in the routine's frame";
        EXPECT_GE(from[0].r0, from[0].sp);
        EXPECT_LE(from[0].r0 + kMemberSize, kStackTop);
        return from[0].r0;
    }
    static constexpr u32 kBoundWord = 0x02100010;
};

TEST_F(StoreTeamEntryTest, AddedToTheFirstFreeEntry) {
    const std::vector<u8> want = Expected();
    PutMember(5, 41);
    const std::vector<u8> entry6Before = Bytes(Member(6), kMemberSize);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Store(kNone), 6u);
    // The record's fields, byte +6 = 0 and +7 = 0xFF, in entry 6 alone.
    watch.ExpectChangesWithin({{Member(0), Member(0) + kMemberSize * 9}}, {{Member(6), want}});
    const u32 entry = FrameEntry();
    // The copy into the frame, the add of that entry, its kind marked seen.
    ExpectCallList({{kFrom, {entry, kRecord}}, {kAdd, {entry}}, {SeenBitSet_routine.address, {kKind}}});
    EXPECT_NE(Bytes(Member(6), kMemberSize), entry6Before);
    EXPECT_EQ(Bytes(Member(6), kMemberSize), want) << "the record's fields, byte +6 = 0 and +7 = 0xFF";
    EXPECT_EQ(Peek8(Member(7)), 0u) << "one entry only";
}

TEST_F(StoreTeamEntryTest, NoFreeEntry) {
    for (u32 i = 5; i < 8; i++) PutMember(i, 41);
    const std::vector<u8> before = Bytes(Member(0), kMemberSize * 9);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Store(kNone), kNone);
    watch.ExpectChangesWithin({{Member(0), Member(0) + kMemberSize * 9}}, {});
    const u32 entry = FrameEntry();
    ExpectCallList({{kFrom, {entry, kRecord}}, {kAdd, {entry}}});
    EXPECT_EQ(Bytes(Member(0), kMemberSize * 9), before);
}

// A given index is returned as it came; the entry goes where the record's
// signed halfword +8 says, and nowhere when that is -1.
TEST_F(StoreTeamEntryTest, PutOverTheRecordsEntry) {
    // 0x107: an index past a byte, not entry 7.
    const struct { u32 given, named; } cases[] = {{3, 7}, {kNone, 7}, {0x8000, 7}, {3, 0xFFFF}, {7, 5}, {3, 0x107}};
    for (const auto& c : cases) {
        Put16(kRecord + 8, c.named);
        const std::vector<u8> want = Expected();
        Fill(Member(0), kMemberSize * 9, 0);
        if (c.given == kNone) {
            // -1 takes the add path whatever the record names.
            EXPECT_EQ(Store(c.given), 5u);
            const u32 entry = FrameEntry();
            ExpectCallList({{kFrom, {entry, kRecord}}, {kAdd, {entry}}, {SeenBitSet_routine.address, {kKind}}});
            continue;
        }
        EXPECT_EQ(Store(c.given), c.given) << "given " << c.given;
        const u32 entry = FrameEntry();
        // The record's index, sign-extended; a put at -1 writes and marks nothing.
        std::vector<fentest::CallRow> want_calls = {{kFrom, {entry, kRecord}},
                                                    {kPut, {c.named == 0xFFFF ? kNone : c.named, entry}}};
        if (c.named != 0xFFFF) want_calls.push_back({SeenBitSet_routine.address, {kKind}});
        ExpectCallList(want_calls);
        for (u32 i = 0; i < 9; i++) {
            if (i == c.named)
                EXPECT_EQ(Bytes(Member(i), kMemberSize), want) << "entry " << i;
            else
                EXPECT_EQ(Bytes(Member(i), kMemberSize), std::vector<u8>(kMemberSize, 0)) << "entry " << i;
        }
        if (c.named == 0x107) {
            EXPECT_EQ(Bytes(Member(0x107), kMemberSize), want);
        }
    }
}

} // namespace
} // namespace member_record_test

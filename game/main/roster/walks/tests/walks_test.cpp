// Walks over the member table: the predicate walk, the load finish, the kind
// tally and the kind index list.
#include <functional>

#include "game/main/roster/tests/roster_fixture.h"

namespace walks_test {
namespace {
using namespace rostertest;
using namespace roster;

constexpr u32 kPredicates = kData + 0x100, kPredicate0 = 0x02070500, kPredicate1 = 0x02070600;
constexpr u32 kCount = 12; // members of the test's table

class WalksTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        Plant32(0x02055234, kPredicates);
        Plant32(kPredicates, kPredicate0), Plant32(kPredicates + 4, kPredicate1);
        for (u32 pool : {0x02055238u, 0x0205538Cu, 0x02054A54u}) Plant32(pool, kCount);
        for (u32 i = 0; i < kCount; i++) Put8(Member(i), 1), Put16(Member(i) + kMemKind, 100 + i);
        Put8(Member(7), 0);
    }
    void Mode(u32 byte) { Returns(GlobalByte0Get_routine.address, byte); }
    std::vector<u32> Asked(u32 predicate) {
        std::vector<u32> kinds;
        for (const fentest::Call& c : CallsTo(predicate)) kinds.push_back(c.r0);
        return kinds;
    }
};

TEST_F(WalksTest, PredicateWalkSkipsTheSpecialsOutOfPlay) {
    Put16(Member(11) + kMemKind, 0x1F4); // a kind past a byte: the halfword whole
    Mode(0);
    Returns(kPredicate1, 0);
    // (kind, the caller's argument), to the last member.
    EXPECT_EQ(CallChanging(RosterAnyMemberMatch_routine, {77, 1}, {}), 0u);
    EXPECT_EQ(Asked(kPredicate1), (std::vector<u32>{105, 106, 108, 109, 110, 0x1F4}));
    std::vector<ArgList> asked;
    for (u32 k : {105u, 106u, 108u, 109u, 110u, 0x1F4u}) asked.push_back({k, 77});
    ExpectCallsTo(kPredicate1, asked);
    callLog.calls.clear();
    Mode(3);
    EXPECT_EQ(CallChanging(RosterAnyMemberMatch_routine, {77, 1}, {}), 0u);
    EXPECT_EQ(Asked(kPredicate1), (std::vector<u32>{100, 101, 105, 106, 108, 109, 110, 0x1F4}));
    callLog.calls.clear();
    Fake(kPredicate0, [](u32* r) { return r[0] == 106 ? 5u : 0u; });
    EXPECT_EQ(CallChanging(RosterAnyMemberMatch_routine, {0, 0}, {}), 1u);
    ASSERT_FALSE(Asked(kPredicate0).empty());
    EXPECT_EQ(Asked(kPredicate0).back(), 106u) << "the walk stops at the first yes";
    ExpectCallsTo(kPredicate0, {{100, 0}, {101, 0}, {105, 0}, {106, 0}});
    callLog.calls.clear();

    Plant32(0x0205526C, kData), Plant32(0x02055268, 0xAAAA1234), Plant32(0x02055270, 0xBBBB5678); // whole words
    {
        MemoryWatch watch = WatchMemory();
        Call(RosterLoadFinish_routine, {});
        watch.ExpectChanges({At32(kData, 0xAAAA1234)});
    }
    ASSERT_FALSE(CallsTo(kPredicate0).empty());
    EXPECT_EQ(CallsTo(kPredicate0).back().r1, 532u);
    ExpectCallsTo(kPredicate0, {{100, 532}, {101, 532}, {105, 532}, {106, 532}}); // predicate 0 on kind 532
    Returns(kPredicate0, 0);
    MemoryWatch watch = WatchMemory();
    Call(RosterLoadFinish_routine, {});
    watch.ExpectChanges({At32(kData, 0xBBBB5678)});
}

TEST_F(WalksTest, UnflaggingClearsMemberZeroWhateverTheCount) {
    constexpr u32 kAfter = 0x02070200;
    Plant32(0x02055114, kAfter);
    Returns(kAfter, 0x66);
    // The count is signed and read after the first clear: 0 and -1 still clear member 0.
    const struct { u32 count, cleared; } cases[] = {{0, 1}, {0xFFFFFFFF, 1}, {1, 1}, {3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Plant32(0x02055110, c.count);
        for (u32 i = 0; i < 5; i++) Put8(Member(i), 0x81);
        callLog.calls.clear();
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < c.cleared; i++) rows.push_back(At8(Member(i), 0));
        EXPECT_EQ(CallChanging(RosterMembersUnflag_routine, {}, rows), 0x66u) << "the continued routine's result";
        ExpectCallsTo(kAfter, {{}});
    }
}

// Only the special members 2, 3 and 4 lose their in-use byte; the routine continues at its pool word's
// target, whose result is the caller's.
TEST_F(WalksTest, SpecialsUnflagClearsMembersTwoToFourAndContinues) {
    constexpr u32 kAfter = 0x02070300;
    Plant32(0x02055144, kAfter);
    Returns(kAfter, 0x77);
    for (u32 i = 0; i < 6; i++) Put8(Member(i), 0x81 + i);
    callLog.calls.clear();
    EXPECT_EQ(
        CallChanging(RosterSpecialsUnflag_routine, {}, {At8(Member(2), 0), At8(Member(3), 0), At8(Member(4), 0)}),
        0x77u);
    const auto after = CallsTo(kAfter);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].lr, fentest::kTestReturn) << "a tail jump";
}

TEST_F(WalksTest, TallyCountsTheMembersInPlayByKind) {
    const u32 counts = kData + 0x400;
    Plant32(0x02055384, 2 * 200);
    for (u32 i = 0; i < kCount; i++) Put16(Member(i) + kMemKind, i < 5 ? 50 + i : 60 + i % 2);
    for (u32 mode : {0u, 3u}) {
        Mode(mode);
        Fill(counts, 400, 0xEE);
        MemoryWatch watch = WatchMemory();
        Call(RosterKindTally_routine, {counts});
        // Every count cleared to the last, then the specials in play and members 6, 8 and 10 (7 is
        // not in use) of kind 60, 5, 9 and 11 of kind 61.
        std::vector<ChangedBytes> effect = {ZerosAt(counts, 400)};
        for (u32 i = 0; i < 5; i++) {
            const bool inPlay = mode == 3 ? i < 2 : i >= 2;
            effect.push_back(At16(counts + 2 * (50 + i), inPlay ? 1 : 0));
        }
        effect.push_back(At16(counts + 2 * 60, 3)), effect.push_back(At16(counts + 2 * 61, 3));
        SCOPED_TRACE(mode);
        watch.ExpectChanges(effect);
    }
}

TEST_F(WalksTest, KindIndexListHoldsDistinctIndexesInOrder) {
    Plant32(0x02054AD0, 0x10000 - 104); // the pool pair 104, 105
    Plant32(0x02054A58, kData + 0x500), Plant32(0x02054A5C, kData + 0x520);
    PlantString(kData + 0x500, "kinds"), PlantString(kData + 0x520, "%d %d %s");
    Fake(RosterMemberUsable_routine.address, [](u32* r) { return r[0] >= 2 && r[0] != 7 ? 1u : 0u; });
    // Index of a kind: 639 - (kind - 100) x 50 mod 640, kinds 102 and 108 sharing one.
    auto index = [](u32 kind) { return kind == 108 ? 539u : (639 - (kind - 100) * 50 % 640); };
    Fake(ItcmIdCallB_routine.address, [&](u32* r) { return index(r[0]); });
    Fake(ItcmIdCallA_routine.address, [&](u32* r) {
        for (u32 k = 100; k < 112; k++)
            if (index(k) == r[0]) return k;
        return 0u;
    });
    FakeTextById();
    FakeKindNameCopy();
    Spy(DebugFormat256_routine.address);
    const u32 pair = kData + 0x600;
    // The whole effect: the count, a new list of that many halfwords (in index order), nothing else; one
    // debug line, then one a kind with its name from the frame's buffer (7 pushed, then 80 and 24).
    // Every member asked whether it is usable; each usable one's kind (less the pair's when they are left
    // out) mapped to its index, each index held mapped back, and that kind's name copied.
    auto indexList = [&](u32 leaveOutPair, const std::vector<u32>& kinds, const std::vector<u32>& usable,
                         const std::function<u32(u32)>& indexOf) {
        callLog.calls.clear();
        const u32 list = heapTop;
        MemoryWatch watch = WatchMemory();
        Call(RosterKindIndexList_routine, {pair, leaveOutPair});
        std::vector<u8> halves;
        for (u32 k : kinds) halves.push_back(static_cast<u8>(k)), halves.push_back(static_cast<u8>(k >> 8));
        watch.ExpectChanges({At16(pair, static_cast<u32>(kinds.size())), At32(pair + 4, list), {list, halves}});
        ExpectCallsTo(MemAlloc_routine, {{2 * static_cast<u32>(kinds.size()), 0}});
        std::vector<ArgList> lines = {{kData + 0x500}};
        for (u32 i = 0; i < kinds.size(); i++) lines.push_back({kData + 0x520, i, kinds[i], kStackTop - 28 - 104});
        ExpectCallsTo(DebugFormat256_routine, lines);
        std::vector<ArgList> asked, mapped, back, names;
        for (u32 m = 0; m < kCount; m++) asked.push_back({m});
        for (u32 m : usable)
            if (const u32 kind = Peek16(Member(m) + kMemKind); !leaveOutPair || (kind != 104 && kind != 105))
                mapped.push_back({kind, 1});
        for (u32 k : kinds) back.push_back({indexOf(k), 1}), names.push_back({kStackTop - 28 - 104, k});
        ExpectCallsTo(RosterMemberUsable_routine, asked);
        ExpectCallsTo(ItcmIdCallB_routine, mapped);
        ExpectCallsTo(ItcmIdCallA_routine, back);
        ExpectCallsTo(KindNameCopy_routine, names);
    };
    const std::vector<u32> usable = {2, 3, 4, 5, 6, 8, 9, 10, 11};
    std::vector<u32> inOrder, withoutPair;
    {
        std::vector<std::pair<u32, u32>> byIndex;
        for (u32 k : {102u, 103u, 104u, 105u, 106u, 109u, 110u, 111u}) byIndex.push_back({index(k), k});
        std::sort(byIndex.begin(), byIndex.end());
        for (auto [i, k] : byIndex) {
            inOrder.push_back(k);
            if (k != 104 && k != 105) withoutPair.push_back(k);
        }
    }
    indexList(0, inOrder, usable, index);
    // Usable kinds 102..111 without 107; 102 and 108 share index 539.
    std::vector<std::pair<u32, u32>> byIndex;
    for (u32 k : {102u, 103u, 104u, 105u, 106u, 109u, 110u, 111u}) byIndex.push_back({index(k), k});
    std::sort(byIndex.begin(), byIndex.end());
    ASSERT_EQ(Peek16(pair), byIndex.size());
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 2 * byIndex.size());
    const u32 list = Peek32(pair + 4);
    EXPECT_EQ(list, allocs.back().address);
    for (u32 i = 0; i < byIndex.size(); i++) EXPECT_EQ(Peek16(list + 2 * i), byIndex[i].second) << i;
    const auto lines = CallsTo(DebugFormat256_routine.address);
    ASSERT_EQ(lines.size(), byIndex.size() + 1);
    EXPECT_EQ(lines[0].r0, kData + 0x500u);
    EXPECT_EQ(lines[3].r1, 2u);
    EXPECT_EQ(lines[3].r2, byIndex[2].second);
    EXPECT_EQ(String(lines.back().r3), TextOf(0x221F + byIndex.back().second)) << "the last name in the buffer";

    indexList(1, withoutPair, usable, index); // the pool pair's kinds left out
    EXPECT_EQ(Peek16(pair), byIndex.size() - 2);

    Fake(RosterMemberUsable_routine.address, [](u32*) { return 0u; });
    indexList(0, {}, {}, index);
    EXPECT_EQ(allocs.back().size, 0u);

    // An index outside 0..639 is left out rather than set past the set; 639 itself is held.
    Fake(RosterMemberUsable_routine.address, [](u32* r) { return r[0] == 5 || r[0] == 6 ? 1u : 0u; });
    Fake(ItcmIdCallB_routine.address, [](u32* r) { return r[0] == 105 ? 640u : 639u; });
    Put16(Member(6) + kMemKind, 0x1F4); // a kind past a byte is mapped whole
    Fake(ItcmIdCallA_routine.address, [](u32* r) { return r[0] == 639 ? 106u : 0u; });
    indexList(0, {106}, {5, 6}, [](u32) { return 639u; });
    ExpectCallsTo(ItcmIdCallA_routine, {{639, 1}});
}

} // namespace
} // namespace walks_test

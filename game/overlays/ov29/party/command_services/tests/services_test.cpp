// The leader's facing roll, the flagged record query, the tile request
// clearing, action 9, the existence copy and the veneers, on the leader
// fixture with the mode's real random generator (a planted seed gives the
// roll's start), the real step test over the leader's tile exits, and the
// ROM's targets doubled.
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace services_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kRand = StreamRandBelow_routine.address, kRecord = RosterMember0Ptr_routine.address,
              kForward = ForwardKindA_routine.address;
constexpr u32 kTarget = 0x02248000;
// The roster block behind member 0's cell, the kind query behind ForwardKindA's word.
constexpr u32 kRosterCell = 0x02248100, kRoster = 0x02248200, kKindQuery = 0x02248400;

class ServicesTest : public LeaderCommandFixture,
                     public ov29generator::WithGenerator<ServicesTest>,
                     public ov29steps::WithStepTests<ServicesTest> {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        UseGenerator();
        UseStepTests();
        Ov29Through(kRand, &StreamRandBelow);
    }
    u32 Facing() { return Peek8(LeaderData() + kDataDirection); }
    // The mode generator's state as the draws left it (its own tests check it).
    std::vector<fentest::ChangedBytes> GeneratorBytes(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x100}});
    }
};

TEST_F(ServicesTest, LeaderFacingRoll) {
    struct Case {
        u32 flag, d0;
        std::vector<u32> open; // the leader's tile's exits
        u32 want;
    };
    // clang-format off
    const Case cases[] = {
        {1, 4, {}, 6},          // turned about
        {0, 4, {}, 2},          // the turn needs the flag
        {1, 2, {}, 5},          // the random start, no step test
        {0, 2, {7}, 7},         // the first open from the start: 5, 6, 7
        {0, 2, {1}, 1},         // counting on past 7: 5, 6, 7, 0, 1
        {0, 2, {7, 1}, 7},
        {0, 2, {}, 2},          // none open: unchanged after eight tests
        {1, 3, {}, 2},
    };
    // clang-format on
    Plant32(kLeaderCache, leader); // found already: the lookup stores nothing
    for (const Case& c : cases) {
        Face(LeaderData(), 2);
        Put8(LeaderData() + kDataStatusD0, c.d0);
        // The bytes after the status and the facing: neither read nor written.
        Put8(LeaderData() + kDataCounterD1, 3);
        Put8(LeaderData() + kDataDirection + 1, 0xA5);
        Put8(Tile(10, 10) + kTrExitMasks, 0);
        for (u32 d : c.open) Put8(Tile(10, 10) + kTrExitMasks, Peek8(Tile(10, 10) + kTrExitMasks) | 1u << d);
        PlantDraws({{8, 5}}); // the random start: 5 of 8
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.d0);
        // The facing byte alone (the generator's state apart).
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(LeaderFacingRoll_routine, {leader, c.flag});
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At8(LeaderData() + kDataDirection, c.want)} +
                            GeneratorBytes(watch));
        EXPECT_EQ(Facing(), c.want);
        EXPECT_EQ(DrawsTaken(), c.d0 == 2 ? 1u : 0u) << c.flag << " " << c.d0;
        // One draw below the eight directions.
        ExpectCallsTo(kRand, c.d0 == 2 ? std::vector<fentest::ArgList>{{8}} : std::vector<fentest::ArgList>{});
    }
    // A taken or closed tile toward the one open exit does not count.
    Put8(Tile(10, 10) + kTrExitMasks, 1u << 7);
    Put8(LeaderData() + kDataStatusD0, 2);
    for (bool closed : {false, true}) {
        Face(LeaderData(), 2);
        Plant32(Tile(9, 11) + kTrOccupant, closed ? 0 : PutActor(5));
        Put16(Tile(9, 11) + kTrFlags, closed ? kTerrainClosed : 0);
        PlantDraws({{8, 5}});
        fentest::MemoryWatch watch = WatchMemory();
        Call(LeaderFacingRoll_routine, {leader, 0});
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At8(LeaderData() + kDataDirection, 2)} +
                            GeneratorBytes(watch));
        EXPECT_EQ(Facing(), 2u) << closed;
    }
}

TEST_F(ServicesTest, FlaggedRecordAndTileRequest) {
    // The roster's member 0 (its in-use bit) and the kind query ForwardKindA hands on to.
    Plant32(0x02055794, kRosterCell), Plant32(kRosterCell, kRoster);
    Fill(kRoster, 0x10, 0);
    OverlayThrough(kMainProgram, kRecord, &RosterMember0Ptr);
    OverlayThrough(kMainProgram, kForward, &ForwardKindA);
    Plant32(0x02054768, kKindQuery);
    Fake(kKindQuery, [](u32* r) { return r[0] + 1000; });
    EXPECT_EQ(CallChanging(FlaggedRecordKindQuery_routine, {}, {}), 1u) << "member 0 not in use";
    EXPECT_TRUE(CallsTo(kForward).empty());
    Put8(kRoster, 1);
    Put16(kRoster + 4, static_cast<u32>(-300));
    EXPECT_EQ(CallChanging(FlaggedRecordKindQuery_routine, {}, {}), 700u) << "the kind id as a signed halfword";
    EXPECT_EQ(CallsTo(kKindQuery).size(), 1u);

    const u32 other = PutActor(1);
    for (u32 e : {0u, other}) {
        SetMs8(kMsFloorFlag005, 1), SetMs32(kMsWord614, 3);
        Call(ClearLeaderTileRequest_routine, {e});
        EXPECT_EQ(Ms8(kMsFloorFlag005), 1u);
        EXPECT_EQ(Ms32(kMsWord614), 3u);
    }
    for (u32 e : {0u, other}) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearLeaderTileRequest_routine, {e});
        watch.ExpectUnchanged();
    }
    PlantDistinct(Ms(kMsFloorFlag005 - 1), 3);
    SetMs8(kMsFloorFlag005, 1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearLeaderTileRequest_routine, {leader});
        watch.ExpectChanges({fentest::At8(Ms(kMsFloorFlag005), 0), fentest::At32(Ms(kMsWord614), ~0u)});
    }
    // A kind word whose low halfword alone is 0: a live record, still the leader.
    Plant32(leader + kEntKind, 0x00010000);
    SetMs8(kMsFloorFlag005, 1), SetMs32(kMsWord614, 3);
    Call(ClearLeaderTileRequest_routine, {leader});
    EXPECT_EQ(Ms8(kMsFloorFlag005), 0u);
    EXPECT_EQ(Ms32(kMsWord614), ~0u);
    Free(leader);
    SetMs8(kMsFloorFlag005, 1);
    Call(ClearLeaderTileRequest_routine, {leader});
    EXPECT_EQ(Ms8(kMsFloorFlag005), 1u) << "a freed record is no leader";
}

TEST_F(ServicesTest, ActionNineExistenceAndVeneers) {
    Ov29Fake(kTarget, [](u32* r) { return r[0] ^ r[1] ^ 0x5000; });
    Plant32(0x022F436C, kTarget);
    Put8(LeaderData() + kDataRef0, 9);
    PlantDistinct(LeaderData() + kDataRef0 + 1, 5);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ActionKind9Routine_routine, {leader}).r0, (leader + 4) ^ 0x5000u);
    watch.ExpectChanges({fentest::At8(LeaderData() + kDataRef0, 1)});
    EXPECT_EQ(CallsTo(kTarget)[0].r1, 0u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 1u);

    Plant32(kScratch, 0);
    {
        fentest::MemoryWatch none = WatchMemory();
        EXPECT_EQ(CallAt(0x022F528C, {0}).r0, 0u);
        EXPECT_EQ(CallAt(0x022F528C, {leader}).r0, 1u);
        EXPECT_EQ(CallAt(0x022F528C, {kScratch}).r0, 0u);
        none.ExpectUnchanged();
    }

    struct Case {
        const fen::Routine* veneer;
        u32 pool;
        u32 r1In, want;
    };
    const u32 partner = PutActor(6);
    Put8(LeaderData() + kDataRef0 + 6, 6);
    Put8(LeaderData() + kDataRef0 + 7, 0x5A); // the code's next byte: the slot is the byte alone
    const Case cases[] = {
        {&ItemUseVeneer_routine, 0x022F3B94, 0x11, leader ^ 0x11 ^ 0x5000},
        {&ActionKind66Veneer_routine, 0x022F52B8, 0x22, leader ^ 0x22 ^ 0x5000},
        {&CopyArgVeneer_routine, 0x022F52C8, 0x33, 0x5000},
        {&SecondRefSlotVeneer_routine, 0x022F52F4, 0x44, leader ^ partner ^ 0x5000},
    };
    for (const Case& c : cases) {
        for (u32 p : {0x022F3B94u, 0x022F52B8u, 0x022F52C8u, 0x022F52F4u}) Plant32(p, 0);
        Plant32(c.pool, kTarget);
        ForgetCalls();
        fentest::MemoryWatch veneer = WatchMemory();
        EXPECT_EQ(Call(*c.veneer, {leader, c.r1In, 7}).r0, c.want) << std::hex << c.pool;
        veneer.ExpectUnchanged();
        ASSERT_EQ(CallsTo(kTarget).size(), 1u);
        EXPECT_EQ(CallsTo(kTarget)[0].r2, 7u);
        EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn) << "a tail jump returns to the caller";
    }
}

} // namespace
} // namespace services_test

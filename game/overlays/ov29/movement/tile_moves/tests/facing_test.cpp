// Front tiles, targets and facings on the planted grid: the front tile for
// every direction (no bound test), the leader's tile below, a pending
// direction used once, the ITCM decision, the status gates that hold the
// facing, and the list-wide forms with the party's saved directions. The
// direction between two tiles, the behaviour-record reset, the saved
// directions' restore, the status gates and the animation setters are the
// real routines (the gates and setters recorded, so that their calls show),
// so are the held-record test and the grid-kind test; the ITCM decision, not
// translated, is recorded.
#include <tuple>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"

namespace facing_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kDirTable = 0x02242000;
constexpr u32 kDecide = EntityDecideMove_routine.address, kGate = EntityStatusGate_routine.address,
              kBdC4 = EntityStatusBDC4Test_routine.address, kAnim = SetEntityAnimation_routine.address,
              kAnimDirect = SetEntityAnimDirect_routine.address, kPick = PickEntityAnimation_routine.address,
              kRestore = RestorePartyDirections_routine.address;

class FacingTest : public EntityGridFixture, public ov29conditions::WithConditions<FacingTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseConditionTest();
        // DirectionBetween's table by the signs of the offset (row sy + 1,
        // column sx + 1), in this fixture's direction numbering.
        Plant32(0x022E9088, kDirTable);
        const u32 dirs[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        for (u32 i = 0; i < 9; i++) Plant32(kDirTable + 4 * i, dirs[i]);
        PlantSteps(0x022F918C, 0x022F9190);
        PlantSteps(0x022F9050, 0x022F9054);
        PlantSteps(0x022FA2E8, 0x022FA2EC);
        // EntityDecideMove (entity, value): the ITCM decision, not translated.
        Spy(kDecide);
        Ov29Through(kAnim, &SetEntityAnimation);
        Ov29Through(kAnimDirect, &SetEntityAnimDirect);
        Ov29Through(kRestore, &RestorePartyDirections);
        Ov29Through(kGate, &EntityStatusGate);
        Ov29Through(kBdC4, &EntityStatusBDC4Test);
        Ov29Through(kPick, &PickEntityAnimation);
    }
    // An actor whose own statuses and flags hold nothing, standing at (x, y).
    u32 Stand(u32 slot, s32 x, s32 y, u32 dir = 0) {
        PlantZero(ActorData(slot), kDataBytes);
        return EntityGridFixture::Stand(slot, x, y, dir);
    }
    // Actor `slot` shown in animation `anim` facing `dir`, and its data
    // direction `dir` where the routine sets it.
    std::vector<fentest::ChangedBytes> Shown(u32 slot, u32 dir, bool data = true, u32 anim = 7) {
        const u32 e = Actor(slot);
        std::vector<fentest::ChangedBytes> rows = {fentest::At8(e + kEntAnimRequest, anim),
                                                   fentest::At8(e + kEntAnimStep, 0),
                                                   fentest::At8(e + kEntFacingRequest, dir)};
        if (data) rows.push_back(fentest::At8(ActorData(slot) + kDataDirection, dir));
        return rows;
    }
    std::pair<s32, s32> Target(u32 slot) {
        return {S16(ActorData(slot) + kDataFrontX), S16(ActorData(slot) + kDataFrontY)};
    }
};

TEST_F(FacingTest, FrontTileForEveryDirectionWithoutBounds) {
    const u32 out = 0x02242100;
    for (u32 dir = 0; dir < 8; dir++) {
        // Positions are whole signed halfwords: one past a byte, one negative.
        for (auto [x, y] : std::vector<std::pair<s32, s32>>{{10, 10}, {0, 0}, {55, 31}, {0x123, -300}}) {
            const u32 e = Stand(5, 0, 0, dir);
            Put16(e + kEntTileX, static_cast<u32>(x));
            Put16(e + kEntTileY, static_cast<u32>(y));
            const u32 fx = static_cast<u32>(x + kStepX[dir]) & 0xFFFF,
                      fy = static_cast<u32>(y + kStepY[dir]) & 0xFFFF;
            fentest::MemoryWatch compute = WatchMemory();
            Call(ComputeFrontTile_routine, {e});
            compute.ExpectStores({{ActorData(5) + kDataFrontX, 2, fx}, {ActorData(5) + kDataFrontY, 2, fy}});
            fentest::MemoryWatch front = WatchMemory();
            EXPECT_EQ(Call(FrontTileOf_routine, {out, e}).r0, dir & 1);
            front.ExpectStores({{out, 2, fx}, {out + 2, 2, fy}});
        }
    }
}

TEST_F(FacingTest, LeaderTargetsTheTileBelow) {
    const u32 e = Stand(0, 4, 7, 2);
    Put16(e + kEntTileX, 0x134);
    Put16(e + kEntTileY, static_cast<u32>(-0x123));
    Put8(ActorData(0) + kDataLeader, 1);
    Put8(ActorData(0) + kDataPendingDir, 5);
    Call(ChooseFacingTarget_routine, {e, 1, 9});
    EXPECT_EQ(Target(0), std::make_pair(0x134, -0x122));
    EXPECT_EQ(Peek8(ActorData(0) + kDataPendingDir), 5u) << "kept for later";
    EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 0u) << "down in this table";
    ExpectCallsTo(kAnim, {{e, 0}}); // (entity, direction)
    EXPECT_EQ(Peek8(e + kEntFacingRequest), 0u) << "shown facing down";
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u) << "in the animation its statuses ask for";
    EXPECT_EQ(CallsTo(kDecide).size(), 0u);
}

TEST_F(FacingTest, PendingDirectionIsUsedOnce) {
    const u32 e = Stand(5, 4, 7, 0), d = ActorData(5);
    Put16(e + kEntTileX, 0x134);
    Put16(e + kEntTileY, static_cast<u32>(-0x123));
    Put16(d + kDataId, 0x1A1); // a kind past a byte, its low byte past 0x7F
    Put16(d + kDataAction, 0x77);
    Put8(d + kDataPendingDir, 3);
    Ov29Through(InitActionRecordForKind_routine.address, &InitActionRecordForKind);
    // The bytes after the direction and the pending byte are not theirs.
    Put8(d + kDataDirection + 1, 0x5A);
    Put8(d + kDataPendingDir + 1, 0xA5);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ChooseFacingTarget_routine, {e, 0, 9});
    // The direction, the front tile and the pending byte used up, at their
    // widths, after the behaviour record's reset; then the direction toward it.
    std::vector<fentest::BusStore> facing;
    for (const fentest::BusStore& st : watch.Stores())
        if (st.address == d + kDataDirection || st.address - (d + kDataFrontX) < 4 ||
            st.address == d + kDataPendingDir)
            facing.push_back(st);
    EXPECT_EQ(facing, (std::vector<fentest::BusStore>{{d + kDataDirection, 1, 3},
                                                      {d + kDataFrontX, 2, 0x135},
                                                      {d + kDataFrontY, 2, 0xFEDC},
                                                      {d + kDataPendingDir, 1, 0xFF},
                                                      {d + kDataDirection, 1, 3}}));
    EXPECT_EQ(Target(5), std::make_pair(0x135, -0x124));
    EXPECT_EQ(Peek16(d + kDataFrontY + 2), 0u) << "the display x after the target kept";
    EXPECT_EQ(Peek8(d + kDataDirection + 1), 0x5Au);
    EXPECT_EQ(Peek8(d + kDataPendingDir + 1), 0xA5u);
    EXPECT_EQ(Peek8(d + kDataDirection), 3u);
    EXPECT_EQ(Peek8(d + kDataPendingDir), 0xFFu);
    EXPECT_EQ(Peek16(d + kDataAction), 1u) << "the behaviour record reset for the kind";
    ExpectCallsTo(InitActionRecordForKind_routine, {{d + kDataAction, 0x1A1}}); // (record, kind)
    EXPECT_EQ(CallsTo(kAnim).size(), 0u) << "no animation asked";
    EXPECT_EQ(CallsTo(kDecide).size(), 0u);

    // The next choice goes to the ITCM decision, with the pass-through value.
    ForgetCalls();
    Put16(d + kDataFrontX, 0);
    Put16(d + kDataFrontY, 0);
    Call(ChooseFacingTarget_routine, {e, 1, 9});
    ASSERT_EQ(CallsTo(kDecide).size(), 1u);
    EXPECT_EQ(CallsTo(kDecide)[0].r0, e);
    EXPECT_EQ(CallsTo(kDecide)[0].r1, 9u);
    ExpectCallsTo(kDecide, {{e, 9}});
    ExpectCallsTo(kAnim, {});
    EXPECT_EQ(Peek8(d + kDataDirection), 3u) << "no target: nothing more";
    EXPECT_EQ(CallsTo(kGate).size(), 0u);
}

TEST_F(FacingTest, DecisionTargetTurnsUnlessTheGatesHold) {
    const u32 e = Stand(5, 4, 7, 0), d = ActorData(5);
    Put8(d + kDataPendingDir, 0xFF);
    u32 tx = 2, ty = 5;
    Fake(kDecide, [&](u32*) {
        Put16(d + kDataFrontX, tx);
        Put16(d + kDataFrontY, ty);
    });
    // The turn is held only when the status gate holds and the BD / C4 test
    // asked after it holds too.
    struct Case {
        u32 field, value;
        bool gate, bdc4;
    };
    // clang-format off
    const Case cases[] = {
        {kDataStatusD2, 0, false, false},  // nothing: turns
        {kDataStatusD0, 3, true, false},   // the gate alone: turns
        {kDataStatusC4, 3, true, false},
        {kDataStatusBD, 1, true, true},    // both hold: no turn
        {kDataStatusC4, 1, true, true},
        {kDataStatusD2, 1, true, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        for (u32 f : {kDataStatusBD, kDataStatusC4, kDataStatusD0, kDataStatusD2}) Put8(d + f, 0);
        Put8(d + c.field, c.value);
        Put8(d + kDataDirection, 0);
        Call(ChooseFacingTarget_routine, {e, 1, 0});
        const u32 want = c.gate && c.bdc4 ? 0 : 5;
        EXPECT_EQ(Peek8(d + kDataDirection), want) << c.field << " " << c.value;
        EXPECT_EQ(Target(5), std::make_pair(2, 5)) << "the target is written either way";
        SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
        // The gate (entity, 1), then the BD / C4 test after a holding gate (the gate asks it itself too).
        ExpectCallsTo(kGate, {{e, 1}});
        EXPECT_GE(CallsTo(kBdC4).size(), c.gate ? 1u : 0u) << "the BD / C4 test after a holding gate";
        EXPECT_EQ(CallsTo(kAnim).size(), want ? 1u : 0u);
        // (entity, direction) toward the target; the decision (entity, the pass-through value).
        ExpectCallsTo(kAnim, want ? std::vector<fentest::ArgList>{{e, 5}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kDecide, {{e, 0}});
        if (want) {
            EXPECT_EQ(Peek8(e + kEntFacingRequest), 5u);
        }
    }
    // Only (0, 0) is no target: a halfword with a zero low byte is one.
    for (u32 s : {kDataStatusBD, kDataStatusC4, kDataStatusD0, kDataStatusD2}) Put8(d + s, 0);
    for (auto [x, y, dir] : std::vector<std::tuple<u32, u32, u32>>{{0x100, 0, 3}, {0, 0x100, 7}}) {
        ForgetCalls();
        tx = x;
        ty = y;
        Put8(d + kDataDirection, 0);
        Call(ChooseFacingTarget_routine, {e, 1, 0});
        EXPECT_EQ(Peek8(d + kDataDirection), dir) << x << " " << y;
        ExpectCallsTo(kAnim, {{e, dir}});
    }
}

TEST_F(FacingTest, ThirdListTargetsMayBeLimitedToStateSeven) {
    const u32 a = Stand(5, 1, 1), b = Stand(6, 3, 3);
    Put8(ActorData(5) + kDataByteBC, 7);
    Put8(ActorData(5) + kDataByteBC + 1, 0x42); // not the state's: the state is the byte alone
    for (u32 s : {5u, 6u}) Put8(ActorData(s) + kDataPendingDir, 0xFF);
    Third(0, a);
    Third(2, b);
    Third(3, Actor(7)); // not an entity: skipped
    const u32 last = Stand(8, 5, 5), after = Stand(9, 7, 7);
    for (u32 s : {8u, 9u}) Put8(ActorData(s) + kDataPendingDir, 0xFF);
    Third(19, last);
    Third(20, after); // the word after the list's 20 slots: not looked at
    // Only the chosen entities' data blocks change (their targets, which the
    // target choice's own tests check).
    fentest::MemoryWatch limited = WatchMemory();
    Call(ChooseThirdListTargets_routine, {0, 1, 4});
    limited.ExpectChanges(limited.AsLeftWithin({{ActorData(5), ActorData(5) + kDataBytes}}));
    ExpectCallsTo(kDecide, {{a, 4}});
    ForgetCalls();
    fentest::MemoryWatch all = WatchMemory();
    Call(ChooseThirdListTargets_routine, {0, 0, 4});
    all.ExpectChanges(all.AsLeftWithin({{ActorData(5), ActorData(5) + kDataBytes},
                                        {ActorData(6), ActorData(6) + kDataBytes},
                                        {ActorData(8), ActorData(8) + kDataBytes}}));
    ExpectCallsTo(kDecide, {{a, 4}, {b, 4}, {last, 4}});
}

TEST_F(FacingTest, DirectionsAndTurnsTowardEntities) {
    const u32 e = Stand(0, 5, 5), other = Stand(6, 8, 2);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetEntityDirection_routine, {e, 13});
    ASSERT_FALSE(watch.Stores().empty());
    EXPECT_EQ(watch.Stores()[0], (fentest::BusStore{ActorData(0) + kDataDirection, 1, 5}))
        << "masked to 0..7, one byte";
    EXPECT_EQ(Peek8(ActorData(0) + kDataDirection), 5u) << "masked to 0..7";
    ExpectCallsTo(kPick, {{e}}); // (entity)
    // (entity, the animation picked, the masked direction).
    ExpectCallsTo(kAnimDirect, {{e, 7, 5}});
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u) << "the animation its statuses ask for";
    EXPECT_EQ(Peek8(e + kEntFacingRequest), 5u);

    // The turn goes through the real setter (entity, direction), recorded.
    Ov29Through(SetEntityDirection_routine.address, &SetEntityDirection);
    ForgetCalls();
    CallChanging(FaceTowardEntity_routine, {e, other}, Shown(0, 3)); // up-right
    ExpectCallsTo(SetEntityDirection_routine, {{e, 3}});
    ExpectCallsTo(kAnimDirect, {{e, 7, 3}});
    ForgetCalls();
    Call(SetEntityDirection_routine, {0, 2});
    EXPECT_TRUE(CallsTo(kAnimDirect).empty()) << "missing entities are left alone";
    // Nor is one that is missing turned at all: the setter never asked.
    ForgetCalls();
    CallChanging(FaceTowardEntity_routine, {Actor(9), other}, {});
    fentest::ExpectCallList({});

    // The whole party faces an entity; empty slots drop out.
    const u32 p2 = Stand(2, 8, 9);
    ForgetCalls();
    const u32 p3 = Stand(3, 11, 2); // the last slot, to the left
    Stand(4, 14, 2);                // the first second-list slot, past the party: not turned
    Put8(e + kEntAnimStep, 9);
    CallChanging(PartyFaceEntity_routine, {other}, Shown(0, 3) + Shown(2, 4) + Shown(3, 6)); // p2 straight up
    ExpectCallsTo(kAnimDirect, {{e, 7, 3}, {p2, 7, 4}, {p3, 7, 6}});
}

TEST_F(FacingTest, ListAnimationsAndTheSpecialGridKind) {
    const u32 a = Stand(5, 1, 1, 6), b = Stand(8, 2, 2, 1);
    const u32 c = Stand(7, 3, 3, 2);
    Third(1, a);
    Third(4, b);
    Third(19, c);                              // the list's last slot
    Third(kThirdListSlots, Stand(9, 4, 4, 5)); // the word after the list: not turned
    // The bytes after their facings are not theirs.
    for (u32 slot : {5u, 8u, 7u}) Put8(ActorData(slot) + kDataDirection + 1, 0x60 + slot);
    // Each shown facing its own direction.
    CallChanging(ReapplyThirdListAnimations_routine, {},
                 Shown(5, 6, false) + Shown(8, 1, false) + Shown(7, 2, false));
    ExpectCallsTo(kAnim, {{a, 6}, {b, 1}, {c, 2}});

    // The party's saved directions (0xFF: the default 4) put back in a special grid kind.
    Stand(0, 3, 3, 7);
    const u32 p1 = Stand(1, 4, 3, 7);
    SetMs8(kMsBytesCD0C, 2);
    SetMs8(kMsBytesCD0C + 1, 0xFF);
    SetMs8(kMsGridKind, 0); // an ordinary grid kind first
    ForgetCalls();
    CallChanging(SetPartyDirectionsIfSpecial_routine, {}, {});
    ExpectCallsTo(kRestore, {});
    SetMs8(kMsGridKind, 12); // a grid kind with a fixed layout
    CallChanging(SetPartyDirectionsIfSpecial_routine, {}, Shown(0, 2) + Shown(1, 4));
    ExpectCallsTo(kRestore, {{}});
    ExpectCallsTo(kAnimDirect, {{Actor(0), 7, 2}, {p1, 7, 4}});
}

} // namespace
} // namespace facing_test

// Recorded move steps and the action routine that plays them. The speed
// byte, the pixel setters, DirectionBetween, the frame waits, the row wait,
// the leader tests, the status gate with its BD/C4 test, the leader's event
// and arrival steps, the status-C4 event, the end-of-turn routines,
// CheckTriggerTile, the release of special BD statuses, the pending points,
// the warp test on the own tile, the animation setters, the held-record test,
// the mode byte +0x12AFC, the grid-kind call, the area reveal (over the
// overview map without its glyphs) and the clear of mode byte +0x0C are the
// real routines (recorded where a test looks at their calls); the routines
// that are not translated, and the grid kind's ROM routine, are doubled by
// their contracts.
#include <algorithm>
#include <array>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_step_fixture.h"

namespace action_routine_test {
namespace {
using namespace entity_step_fixture;

constexpr u32 kSpeedRecord = 0x02244000, kStepSpeed = 0x02244010, kActionSpeed = 0x02244014,
              kTileChanged = 0x02244018, kTurnFollowUpC = 0x02244100;
constexpr u32 kStepBytes = 28, kStepDir = 0x0C, kStepDx = 0x10, kStepDy = 0x14, kStepFrames = 0x18;

constexpr u32 kGate = EntityStatusGate_routine.address, kBdC4 = EntityStatusBDC4Test_routine.address,
              kSetAnim = SetEntityAnimation_routine.address, kDirect = SetEntityAnimDirect_routine.address,
              kRelease = ReleaseSpecialBDNearParty_routine.address, kReveal = RevealAreaAt_routine.address,
              kLeaderEvents = LeaderEventSequence_routine.address, kArrival = LeaderArrivalTileStep_routine.address,
              kDepart = GoalEntityDepartCheck_routine.address, kTileObject = HandleTileObjectUnder_routine.address,
              kFollowA = LeaderDepartureCheck_routine.address, kResolve = ResolveEffectLarge_routine.address,
              kPoints = ApplyPendingPoints_routine.address, kFollowD = ModeByte0CClear_routine.address,
              kTrigger = CheckTriggerTile_routine.address, kC4Event = EntityStatusC4Event_routine.address,
              kSelf = TryEffectOnSelf_routine.address, kFollowB = ModeEndPending_routine.address,
              kVeneerC = Veneer2ef9bc_routine.address, kQuiet = WaitMessageRowsIdle_routine.address,
              kExists = EntityExists_at_0230558C_routine.address, kSnap = SetEntityPixelFromTile_routine.address;

class ActionRoutineTest : public EntityStepFixture, public ov29conditions::WithConditions<ActionRoutineTest> {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        // The leader test runs for real: no entity here holds conditions or a
        // held record, so only the leader passes it.
        UseConditionTest();
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        Plant32(0x0204AEEC, kSpeedRecord);
        Fill(kSpeedRecord, 8, 0);
        Plant32(0x02304FD4, kStepSpeed);
        Plant32(0x02305584, kActionSpeed);
        Plant32(0x02305580, kTileChanged);
        PlantVectors(0x02304FD8, 0x02304FDC);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Plant32(0x022EF9C4, kTurnFollowUpC);
        Ov29Through(kGate, &EntityStatusGate);
        Ov29Through(kBdC4, &EntityStatusBDC4Test);
        Ov29Through(kSetAnim, &SetEntityAnimation);
        Ov29Through(kDirect, &SetEntityAnimDirect);
        for (u32 a : {kDepart, kTileObject, kFollowA, kResolve}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Ov29Through(kReveal, &RevealAreaAt);
        Ov29Through(kFollowD, &ModeByte0CClear);
        Ov29Through(kRelease, &ReleaseSpecialBDNearParty);
        Ov29Through(kPoints, &ApplyPendingPoints);
        Ov29Through(kSelf, &TryEffectOnSelf);
        // Open ground everywhere and the grid kind in the way, so that the
        // warp test on each entity's own tile leaves it standing: the zeroed
        // kinds take class 0, which open terrain admits.
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, kTerrainOpen);
        UseGridKindTableTarget(1);
        Ov29Through(kLeaderEvents, &LeaderEventSequence);
        Ov29Through(kArrival, &LeaderArrivalTileStep);
        Ov29Through(kTrigger, &CheckTriggerTile);
        Ov29Through(kC4Event, &EntityStatusC4Event);
        Ov29Through(kFollowB, &ModeEndPending);
        Ov29Through(kVeneerC, &Veneer2ef9bc);
        Ov29Through(kQuiet, &WaitMessageRowsIdle);
        // Recorded, as neither shows an entity handed one byte off: the
        // existence test reads the kind word, the snap rounds its tile and
        // pixel fields down to the same ones.
        Ov29Through(kExists, &EntityExists);
        Ov29Through(kSnap, &SetEntityPixelFromTile);
        Spy(kTurnFollowUpC);
        SetMs8(kMsByte793, 1); // the trigger wave has fired: CheckTriggerTile stops early
        SetMs16(kMsHalf1DC, 0xFFFF);
        SetMs8(kMsByte78B, 0);      // the steps are played, not skipped
        SetMs8(kMsTurnsBlocked, 0); // the turns run on: no leader state change
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsFloorFlag00F, 0); // no points pending
        leader = Stand(0, 10, 10);
        Put8(ActorData(0) + kDataLeader, 1);
        CacheLeader(leader);
    }
    u32 Data(u32 e) { return Peek32(e + kEntData); }
    u32 Step(u32 e, u32 k) { return Data(e) + kDataMoveSteps + kStepBytes * k; }
    // Records a step as the mover does: the entity has already moved onto
    // the next tile, the step starts from the tile it left.
    void Move(u32 e, u32 dir) {
        const s32 x = static_cast<s16>(Peek16(e + kEntTileX)), y = static_cast<s16>(Peek16(e + kEntTileY));
        Put16(kScratch, static_cast<u32>(x));
        Put16(kScratch + 2, static_cast<u32>(y));
        Put16(e + kEntTileX, static_cast<u32>(x + kStepX[dir]));
        Put16(e + kEntTileY, static_cast<u32>(y + kStepY[dir]));
        Call(RecordMoveStep_routine, {e, dir, kScratch});
    }
    // What playing `steps` recorded steps leaves on an entity: on its last
    // tile's pixels, its pose of the last step's direction, each step's
    // frames run down, the list emptied with its index past the end, its
    // moving mark (flag 0x2000 of `flags`, as they were before) cleared.
    std::vector<fentest::ChangedBytes> Played(u32 e, s32 x, s32 y, u32 steps, u32 lastDir, u32 flags) {
        std::vector<fentest::ChangedBytes> rows{fentest::At16(Data(e) + kDataFlags, flags & ~0x2000u),
                                                fentest::At32(e + kEntPixelX, static_cast<u32>(x)),
                                                fentest::At32(e + kEntPixelY, static_cast<u32>(y)),
                                                fentest::At8(e + kEntAnimStep, 0),
                                                fentest::At8(e + kEntAnimRequest, 0),
                                                fentest::At8(e + kEntFacingRequest, lastDir),
                                                fentest::At16(Data(e) + kDataMoveCount, 0),
                                                fentest::At16(Data(e) + kDataMoveIndex, steps)};
        for (u32 k = 0; k < steps; k++) rows.push_back(fentest::At16(Step(e, k) + kStepFrames, 0));
        return rows;
    }
    u32 Act(u32 context = 0xC0FFEE) { return Call(EntityActionRoutine_routine, {context}).r0; }
    // The calls of the routines in `watched`, in order, as (address, r0).
    std::vector<std::pair<u32, u32>> Calls(std::initializer_list<u32> watched) {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (std::find(watched.begin(), watched.end(), c.address) != watched.end())
                out.push_back({c.address, c.r0});
        return out;
    }
    u32 leader = 0;
};

TEST_F(ActionRoutineTest, StepsShareOneStepsTime) {
    const u32 e = Stand(5, 20, 20);
    for (u32 fast : {0u, 1u}) {
        Put8(kSpeedRecord + 4, fast);
        const s32 v = fast ? 2 : 1;
        const u32 frames[] = {24u / v, 12u / v, 8u / v, 6u / v};
        Put16(Data(e) + kDataMoveCount, 0);
        const u32 dirs[] = {2, 1, 7, 4};
        for (u32 n = 1; n <= 4; n++) {
            Move(e, dirs[n - 1]);
            EXPECT_EQ(Peek16(Data(e) + kDataMoveCount), n);
            EXPECT_EQ(Peek32(kStepSpeed), static_cast<u32>(v));
            for (u32 k = 0; k < n; k++) {
                EXPECT_EQ(Peek16(Step(e, k) + kStepFrames), frames[n - 1]) << n << " steps, step " << k;
                EXPECT_EQ(S32(Step(e, k) + kStepDx), kStepX[dirs[k]] * 256 * v * static_cast<s32>(n))
                    << n << "/" << k;
                EXPECT_EQ(S32(Step(e, k) + kStepDy), kStepY[dirs[k]] * 256 * v * static_cast<s32>(n))
                    << n << "/" << k;
            }
        }
    }
}

TEST_F(ActionRoutineTest, StepRecordsWhereItStarts) {
    const u32 e = Stand(5, 20, 17);
    // Whole halfwords, off the grid: the tile copied as it is, the position
    // sign-extended from sixteen bits.
    Put16(e + kEntTileX, 0x114);
    Put16(e + kEntTileY, 0xFF11);
    Fill(Step(e, 0), kStepBytes, 0xAA);
    Put16(kScratch, static_cast<u32>(-0x103));
    Put16(kScratch + 2, static_cast<u32>(-0x123));
    fentest::MemoryWatch watch = WatchMemory();
    Call(RecordMoveStep_routine, {e, 5, kScratch});
    // The speed word (normal speed) before and after the step's fields, each
    // at its width: the tile it starts on, the given position sign-extended,
    // direction 5's glide vector, then the count and the first step's
    // 24 frames. Byte +0x1B and the rest of the step untouched.
    const u32 step = Step(e, 0);
    watch.ExpectStores({{kStepSpeed, 4, 1},
                        {step + 0x1A, 1, 0},
                        {step + kStepDir, 4, 5},
                        {step + 0, 2, 0x114},
                        {step + 2, 2, 0xFF11},
                        {step + 4, 4, static_cast<u32>(-0x103)},
                        {step + 8, 4, static_cast<u32>(-0x123)},
                        {step + kStepDx, 4, static_cast<u32>(kStepX[5] * 256)},
                        {step + kStepDy, 4, static_cast<u32>(kStepY[5] * 256)},
                        {kStepSpeed, 4, 1},
                        {Data(e) + kDataMoveCount, 2, 1},
                        {step + kStepFrames, 2, 24}});
}

TEST_F(ActionRoutineTest, RescaledGlidesAreWholeWords) {
    const u32 e = Stand(5, 20, 20);
    Move(e, 2);
    Move(e, 2); // now on (22, 20)
    // Earlier glides past a halfword, of both signs, whose rescale by 3/2
    // carries into the upper half; bytes +0x1B of the frames' neighbours set.
    const u32 earlier[2][2] = {{0x0000C000, 0xFFFF4000}, {0x00020000, 0xFFFE0000}};
    for (u32 k = 0; k < 2; k++) {
        Plant32(Step(e, k) + kStepDx, earlier[k][0]);
        Plant32(Step(e, k) + kStepDy, earlier[k][1]);
        Put8(Step(e, k) + 0x1B, 0x5B);
    }
    // Direction 4's glide at the ends of a signed halfword: tripled, they
    // leave the halfword.
    Put16(kVectors + 4 * 4, 0x8000);
    Put16(kVectors + 4 * 4 + 2, 0x7FFF);
    Fill(Step(e, 2), kStepBytes, 0xAA);
    Put16(kScratch, 22);
    Put16(kScratch + 2, 20);
    Put16(e + kEntTileY, 19);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RecordMoveStep_routine, {e, 4, kScratch});
    const u32 s = Step(e, 2);
    watch.ExpectChanges(
        {fentest::At32(kStepSpeed, 1), fentest::At32(Step(e, 0) + kStepDx, 0x00012000),
         fentest::At32(Step(e, 0) + kStepDy, 0xFFFEE000), fentest::At16(Step(e, 0) + kStepFrames, 8),
         fentest::At32(Step(e, 1) + kStepDx, 0x00030000), fentest::At32(Step(e, 1) + kStepDy, 0xFFFD0000),
         fentest::At16(Step(e, 1) + kStepFrames, 8), fentest::At16(s + 0, 22), fentest::At16(s + 2, 19),
         fentest::At32(s + 4, 22), fentest::At32(s + 8, 20), fentest::At32(s + kStepDir, 4),
         fentest::At32(s + kStepDx, static_cast<u32>(-0x8000 * 3)), fentest::At32(s + kStepDy, 0x7FFF * 3),
         fentest::At16(s + kStepFrames, 8), fentest::At8(s + 0x1A, 0), fentest::At16(Data(e) + kDataMoveCount, 3)});
}

TEST_F(ActionRoutineTest, FifthStepOnlyClearsTheBehaviour) {
    const u32 e = Stand(5, 20, 20);
    for (u32 d : {0u, 2u, 4u, 6u}) Move(e, d);
    // The halfwords around the behaviour kind are not its.
    Put16(Data(e) + kDataAction - 2, 0x3C5B);
    Put16(Data(e) + kDataAction + 2, 0x5A03);
    const std::vector<u8> before = Bytes(Data(e), kDataBytes);
    Put16(Data(e) + kDataAction, 0x1234);
    Call(RecordMoveStep_routine, {e, 1, kScratch});
    std::vector<u8> after = Bytes(Data(e), kDataBytes);
    EXPECT_EQ(Peek16(Data(e) + kDataAction), 0u);
    after[kDataAction] = before[kDataAction];
    after[kDataAction + 1] = before[kDataAction + 1];
    EXPECT_EQ(after, before);
}

TEST_F(ActionRoutineTest, WithoutStepsOnlyTurnsTowardTheFrontTile) {
    const u32 e = Stand(5, 20, 17, 0); // off the diagonal: the own-tile test compares x with x
    Third(3, e);
    SetMs32(kMsFloorStart0C4, 0x77);
    // The gate holds under status D0 3 (without asking the BD/C4 test) and
    // under C4 1 (after it); the BD/C4 test holds under C4 1 only. Tiles
    // are whole signed halfwords: a front tile past a byte is not the tile
    // of its low byte, and an own tile below zero or past a byte is still
    // the own tile.
    struct Case {
        s32 fx, fy;
        u32 d0, c4, dir, turned, bdc4Tests;
        s32 tx = 20, ty = 17;
    };
    const Case cases[] = {{25, 17, 0, 0, 0, 2, 1},
                          {20, 11, 3, 0, 0, 4, 1},
                          {23, 20, 0, 0, 0, 1, 1},
                          {0, 0, 0, 0, 0, 8, 0},
                          {20, 17, 0, 0, 0, 8, 0},
                          {22, 15, 0, 1, 0, 8, 2},
                          {25, 17, 0, 0, 2, 8, 1},
                          {0, 5, 0, 0, 0, 5, 1},
                          {17, 0, 0, 0, 0, 5, 1}, // a zero row alone is a front all the same
                          {17, 20, 0, 0, 0, 7, 1},
                          {0x114, 17, 0, 0, 0, 2, 1},
                          {20, 0x111, 0, 0, 3, 0, 1},
                          {-3, -3, 0, 0, 0, 8, 0, -3, -3},
                          {0x114, 0x111, 0, 0, 0, 8, 0, 0x114, 0x111}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(e + kEntTileX, static_cast<u32>(c.tx));
        Put16(e + kEntTileY, static_cast<u32>(c.ty));
        Put8(ActorData(5) + kDataRefused - 1, 0x6D); // the other byte of the request's halfword
        Put8(ActorData(5) + kDataStatusD0, c.d0);
        Put8(ActorData(5) + kDataStatusC4, c.c4);
        Put8(e + kEntFacingRequest, 0x55);
        Put8(e + kEntAnimStep, 0x5A);
        Put8(e + kEntAnimRequest, 0x5C);
        Put8(ActorData(5) + kDataDirection, c.dir);
        Put8(ActorData(5) + kDataDirection + 1, 0x6D); // not the direction's
        Put8(ActorData(5) + kDataRefused, 1);
        Put16(ActorData(5) + kDataFrontX, static_cast<u32>(c.fx));
        Put16(ActorData(5) + kDataFrontY, static_cast<u32>(c.fy));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Act(), 0u);
        // Of both actors and their data: the refusal cleared and, for a
        // turn, the facing asked for with the turn pose.
        std::vector<fentest::ChangedBytes> rows{fentest::At8(ActorData(5) + kDataRefused, 0)};
        if (c.turned != 8)
            rows = rows + std::vector{fentest::At8(e + kEntFacingRequest, c.turned),
                                      fentest::At8(e + kEntAnimStep, 0), fentest::At8(e + kEntAnimRequest, 7)};
        watch.ExpectChangesWithin({{e, e + kGridEntityBytes},
                                   {ActorData(5), ActorData(5) + kDataBytes},
                                   {leader, leader + kGridEntityBytes},
                                   {ActorData(0), ActorData(0) + kDataBytes},
                                   {Ms(kMsFloorStart0C4) - 4, Ms(kMsFloorStart0C4) + 8}},
                                  rows);
        EXPECT_EQ(Peek8(ActorData(5) + kDataRefused), 0u);
        SCOPED_TRACE(testing::Message() << c.fx << "," << c.fy);
        // (entity, direction).
        ExpectCallsTo(kSetAnim,
                      c.turned != 8 ? std::vector<fentest::ArgList>{{e, c.turned}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(e + kEntFacingRequest), c.turned != 8 ? c.turned : 0x55u) << c.fx << "," << c.fy;
        EXPECT_EQ(Peek8(ActorData(5) + kDataDirection), c.dir) << "the direction itself stays";
        if (c.bdc4Tests != 0) {
            ExpectCallsTo(kGate, {{e, 1}}); // the gate's leader bypass
        }
        EXPECT_EQ(CallsTo(kBdC4).size(), c.bdc4Tests) << c.fx << "," << c.fy << ": its own test after the gate holds";
        EXPECT_EQ(frames, 0u);
        EXPECT_TRUE(CallsTo(kRelease).empty());
        EXPECT_EQ(Ms32(kMsFloorStart0C4), 0x77u);
    }
    // No request, no turn.
    ForgetCalls();
    Put16(ActorData(5) + kDataFrontX, 25);
    EXPECT_EQ(Act(), 0u);
    EXPECT_TRUE(CallsTo(kGate).empty());
    EXPECT_TRUE(CallsTo(kSetAnim).empty());
}

TEST_F(ActionRoutineTest, PlaysAllStepsTogetherFrameByFrame) {
    const u32 other = Stand(6, 30, 5);
    Third(0, other);
    Third(1, leader);
    shown.insert(other);
    // One with a step of its own in the word after the list: not played.
    const u32 past = Stand(9, 40, 20);
    Third(kThirdListSlots, past);
    shown.insert(past);
    Move(past, 2);
    const u32 pastX = Peek32(past + kEntPixelX), pastY = Peek32(past + kEntPixelY);
    Move(leader, 2); // (10,10) -> (11,10) -> (11,11)
    Move(leader, 0);
    Move(other, 5); // (30,5) -> (29,4): a glide up, by a negative word
    Put8(leader + kEntAnim, 0xFF);
    SetMs16(kMsHalf1DC, 0);
    // The halfword after the flags and the byte after each step's frames are
    // not theirs.
    for (u32 e : {leader, other}) {
        Put16(Data(e) + kDataFlags + 2, 0x4C3B);
        for (u32 k = 0; k < 2; k++) Put8(Step(e, k) + kStepFrames + 3, 0x5B);
        Put16(Data(e) + kDataMoveIndex, 0x5A5A); // an index left over: the play starts it at 0, whole
    }
    std::vector<std::array<s32, 4>> seen;
    onFrame = [&] {
        seen.push_back(
            {S32(leader + kEntPixelX), S32(leader + kEntPixelY), S32(other + kEntPixelX), S32(other + kEntPixelY)});
    };
    // Flags above the low byte, which the playing mark's set and clear keep.
    Put16(Data(leader) + kDataFlags, Peek16(Data(leader) + kDataFlags) | 0x0400);
    Put16(Data(other) + kDataFlags, Peek16(Data(other) + kDataFlags) | 0x0100);
    const u32 leaderFlags = Peek16(Data(leader) + kDataFlags), otherFlags = Peek16(Data(other) + kDataFlags);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Act(), 1u);
    watch.ExpectChangesWithin({{leader, leader + kGridEntityBytes},
                               {Data(leader), Data(leader) + kDataBytes},
                               {other, other + kGridEntityBytes},
                               {Data(other), Data(other) + kDataBytes},
                               {Ms(kMsHalf1DC) - 4, Ms(kMsHalf1DE) + 6}},
                              Played(leader, 11 * 6144 + 3072, 11 * 6144 + 4096, 2, 0, leaderFlags) +
                                  Played(other, 29 * 6144 + 3072, 4 * 6144 + 4096, 1, 5, otherFlags) +
                                  std::vector{fentest::At16(Ms(kMsHalf1DC), (11 * 6144 + 3072) >> 8),
                                              fentest::At16(Ms(kMsHalf1DE), (10 * 6144 + 4096 + 12 * 512) >> 8)});
    ASSERT_EQ(frames, 24u);
    EXPECT_EQ(FrameTags(), std::vector<u32>(24, 7));
    // Frame f shows f glides done: the leader at 2 x 256 a frame right, then
    // from its second tile 2 x 256 down; the other 256 a frame left.
    for (s32 f = 0; f < 24; f++) {
        const s32 lx = f < 12 ? 10 * 6144 + 3072 + f * 512 : 11 * 6144 + 3072;
        const s32 ly = f < 12 ? 10 * 6144 + 4096 : 10 * 6144 + 4096 + (f - 12) * 512;
        EXPECT_EQ(seen[f][0], lx) << f;
        EXPECT_EQ(seen[f][1], ly) << f;
        EXPECT_EQ(seen[f][2], 30 * 6144 + 3072 - f * 256) << f;
        EXPECT_EQ(seen[f][3], 5 * 6144 + 4096 - f * 256) << f;
    }
    // The follow point: the leader's last glide, in pixels.
    EXPECT_EQ(Ms16(kMsHalf1DC), static_cast<u32>((11 * 6144 + 3072) >> 8));
    EXPECT_EQ(Ms16(kMsHalf1DE), static_cast<u32>((10 * 6144 + 4096 + 12 * 512) >> 8));
    // Sprites on their tiles, lists empty, marks cleared.
    EXPECT_EQ(S32(leader + kEntPixelX), 11 * 6144 + 3072);
    EXPECT_EQ(S32(leader + kEntPixelY), 11 * 6144 + 4096);
    EXPECT_EQ(S32(other + kEntPixelX), 29 * 6144 + 3072);
    for (u32 e : {leader, other}) {
        EXPECT_EQ(Peek16(Data(e) + kDataMoveCount), 0u);
        EXPECT_EQ(Peek16(Data(e) + kDataFlags) & 0x2000, 0u);
    }
    // The animation of each step: the leader's two, the other's one.
    std::vector<std::array<u32, 3>> anims;
    for (const auto& c : CallsTo(kDirect)) anims.push_back({c.r0, c.r1, c.r2});
    EXPECT_EQ(anims, (std::vector<std::array<u32, 3>>{{other, 0, 5}, {leader, 0, 2}, {leader, 0, 0}}));
    // Each step starts from the sprite snapped to the position the routine's
    // frame holds; at the end each is snapped to its own tile (0).
    const u32 start = kStackTop - 9 * 4 - 8;
    ExpectCallsTo(kSnap, {{other, start}, {leader, start}, {leader, start}, {other, 0}, {leader, 0}});
    ExpectCallsTo(kQuiet, {{53}});
    // The one after the list kept where it stands, its step still recorded.
    EXPECT_EQ(Peek32(past + kEntPixelX), pastX);
    EXPECT_EQ(Peek32(past + kEntPixelY), pastY);
    EXPECT_EQ(Peek16(Data(past) + kDataMoveCount), 1u);
}

TEST_F(ActionRoutineTest, FollowUpRunsLeaderFirstThenTheOthers) {
    const u32 mover = Stand(6, 30, 5), still = Stand(7, 40, 8);
    Third(0, mover);
    Third(1, still);
    Third(2, leader);
    Third(kThirdListSlots, Stand(9, 44, 20)); // the word after the list: no follow-up
    Move(leader, 4);
    Move(mover, 6);
    SetMs8(kMsByte40C4, 0x83);
    SetMs32(kMsFloorStart0C4, 0x55);
    u32 during = 0;
    Ov29Fake(kResolve, [&](u32*) { during = Ms32(kMsFloorStart0C4); });
    EXPECT_EQ(Act(0xC0FFEE), 1u);
    EXPECT_EQ(frames, 0u) << "no moving entity is shown";
    EXPECT_EQ(during, 0xC0FFEEu);
    EXPECT_EQ(Ms32(kMsFloorStart0C4), 0x55u);
    using P = std::pair<u32, u32>;
    const std::vector<P> want = {{kRelease, 0},
                                 // Pass 0: the leader.
                                 {kReveal, leader + kEntTileX},
                                 {kLeaderEvents, 0},
                                 {kArrival, 0},
                                 {kFollowA, 0},
                                 {kResolve, leader},
                                 {kPoints, leader},
                                 {kFollowD, 0},
                                 {kTrigger, leader},
                                 {kC4Event, leader},
                                 {kSelf, leader},
                                 // Pass 1: the one that moved, then the one that did not.
                                 {kDepart, mover},
                                 {kTileObject, mover},
                                 {kFollowA, 0},
                                 {kResolve, mover},
                                 {kPoints, mover},
                                 {kFollowD, 0},
                                 {kTrigger, mover},
                                 {kC4Event, mover},
                                 {kSelf, mover},
                                 {kDepart, still},
                                 {kC4Event, still},
                                 {kSelf, still},
                                 {kFollowB, 0},
                                 {kVeneerC, 1},
                                 {kTurnFollowUpC, 1}};
    std::vector<P> got = Calls({kRelease, kReveal, kLeaderEvents, kArrival, kFollowA, kResolve, kPoints, kFollowD,
                                kTrigger, kC4Event, kSelf, kDepart, kTileObject, kFollowB, kVeneerC, kTurnFollowUpC});
    // LeaderArrivalTileStep takes no argument; LeaderEventSequence's force flag is compared below.
    for (P& p : got)
        if (p.first == kLeaderEvents || p.first == kArrival || p.first == kFollowD || p.first == kFollowB ||
            p.first == kRelease)
            p.second = 0;
    EXPECT_EQ(got, want);
    // (entity, the area mode) for both that moved; (entity) for the rest.
    ExpectCallsTo(kTrigger, {{leader, 0x83}, {mover, 0x83}});
    ExpectCallsTo(kResolve, {{leader}, {mover}});
    ExpectCallsTo(kFollowA, {{0}, {0}});
    ExpectCallsTo(kSelf, {{leader}, {mover}, {still}});
    ExpectCallsTo(kLeaderEvents, {{0}}); // not forced
    {
        // Every slot of the list asked once before the steps and once after;
        // then in each pass again before each step of an entity's follow-up
        // that may have removed it, the trigger-tile test (real) asking too.
        const u32 slots[3] = {mover, still, leader};
        const auto slot = [&](u32 i) { return i < 3 ? slots[i] : 0u; };
        std::vector<fentest::ArgList> asked;
        for (int walk = 0; walk < 2; walk++)
            for (u32 i = 0; i < kThirdListSlots; i++) asked.push_back({slot(i)});
        for (u32 i = 0; i < kThirdListSlots; i++) {
            asked.push_back({slot(i)});
            if (slot(i) == leader) asked.insert(asked.end(), 4, {leader}); // arrival, resolve, trigger, event
        }
        for (u32 i = 0; i < kThirdListSlots; i++) {
            asked.push_back({slot(i)});
            if (slot(i) == mover) asked.insert(asked.end(), 5, {mover}); // and its departure, before its tile object
            if (slot(i) == still) asked.insert(asked.end(), 2, {still}); // after its departure only
        }
        ExpectCallsTo(kExists, asked);
    }
    EXPECT_EQ(Peek8(kTileChanged), 0u);
}

TEST_F(ActionRoutineTest, SnapsWithoutFramesWhenAnimationIsOff) {
    const u32 e = Stand(6, 30, 5);
    Third(0, e);
    shown.insert(e);
    Move(e, 6);
    Move(e, 6);
    SetMs8(kMsByte78B, 1);
    EXPECT_EQ(Act(), 1u);
    EXPECT_EQ(frames, 0u);
    EXPECT_TRUE(CallsTo(kQuiet).empty());
    EXPECT_EQ(S32(e + kEntPixelX), 28 * 6144 + 3072);
    EXPECT_EQ(Peek16(Data(e) + kDataMoveCount), 0u);
    // The second step started from the pair at the foot of the frame (nine
    // saved registers, then 8 bytes), then the snap onto its tile.
    ExpectCallsTo(kSnap, {{e, kStackTop - 9 * 4 - 8}, {e, 0}});
}

TEST_F(ActionRoutineTest, FastStepsTakeTwelveFrames) {
    const u32 e = Stand(6, 30, 5);
    Third(0, e);
    shown.insert(e);
    Third(1, leader);
    Put8(kSpeedRecord + 4, 1);
    Move(e, 2);
    Move(leader, 2);
    const u32 followY = Ms16(kMsHalf1DE);
    EXPECT_EQ(Act(), 1u);
    EXPECT_EQ(frames, 12u);
    EXPECT_EQ(Peek32(kActionSpeed), 2u);
    EXPECT_EQ(S32(e + kEntPixelX), 31 * 6144 + 3072);
    EXPECT_EQ(Ms16(kMsHalf1DC), 0xFFFFu) << "a negative follow point is left alone";
    EXPECT_EQ(Ms16(kMsHalf1DE), followY);
}

TEST_F(ActionRoutineTest, RemovedEntitySkipsTheRestOfItsWork) {
    const u32 a = Stand(6, 30, 5), b = Stand(7, 40, 8), c = Stand(8, 44, 8);
    Third(0, a);
    Third(1, b);
    Third(2, c);
    Move(a, 6);
    Move(b, 6);
    Ov29Fake(kResolve, [&](u32* r) {
        if (r[0] == a) Free(a);
    });
    Ov29Fake(kDepart, [&](u32* r) {
        if (r[0] == b) Free(b);
    });
    EXPECT_EQ(Act(), 1u);
    const auto got = Calls({kPoints, kTileObject, kSelf, kDepart});
    using P = std::pair<u32, u32>;
    EXPECT_EQ(got, (std::vector<P>{{kDepart, a}, {kTileObject, a}, {kDepart, b}, {kDepart, c}, {kSelf, c}}));
}

TEST_F(ActionRoutineTest, LeaderStateChangeEndsAPassButNotTheNext) {
    const u32 a = Stand(6, 30, 5), b = Stand(7, 40, 8);
    Third(0, leader);
    Third(1, a);
    Third(2, b);
    Move(a, 6);
    // The effect resolved at the leader's arrival ends the mode: its pass
    // stops before the points, pass 1 starts and stops at its first entity,
    // the end-of-turn veneer is skipped.
    Ov29Fake(kResolve, [&](u32*) { SetMs8(kMsTurnsBlocked, 1); });
    Move(leader, 2);
    EXPECT_EQ(Act(), 1u);
    EXPECT_EQ(CallsTo(kPoints).size(), 0u);
    EXPECT_EQ(CallsTo(kSelf).size(), 0u);
    EXPECT_EQ(CallsTo(kDepart).size(), 0u);
    EXPECT_EQ(CallsTo(kTrigger).size(), 0u);
    EXPECT_EQ(CallsTo(kFollowB).size(), 1u);
    EXPECT_EQ(CallsTo(kTurnFollowUpC).size(), 0u);
    // The leader's pass up to its effect, and nothing of pass 1 (its first
    // slot is the leader, where the state check stops it).
    ExpectCallsTo(kFollowA, {{0}});
    ExpectCallsTo(kResolve, {{leader}});
    ExpectCallsTo(kC4Event, {});
    ExpectCallsTo(kTileObject, {});
}

TEST_F(ActionRoutineTest, TileChangeDuringTheFollowUpIsFlagged) {
    const u32 e = Stand(6, 30, 5);
    Third(0, e);
    Put8(kTileChanged, 1);
    Ov29Fake(kDepart, [&](u32*) {
        EXPECT_EQ(Peek8(kTileChanged), 0u) << "cleared on entry";
        Put16(e + kEntTileY, 6);
    });
    Move(e, 6);
    EXPECT_EQ(Act(), 1u);
    EXPECT_EQ(Peek8(kTileChanged), 1u);
}

TEST_F(ActionRoutineTest, TileNotedAndComparedAtFullWidth) {
    const u32 mover = Stand(6, 30, 5), still = Stand(7, 40, 8);
    Third(0, mover);
    Third(1, still);
    Move(mover, 6);
    // Off the grid, past a byte and below zero, so the status event and
    // the own-tile warp test (whose tile lookups these are not) are doubled.
    Put16(still + kEntTileX, 0xFF05);
    Put16(still + kEntTileY, 0xFE10);
    Ov29Double(kC4Event);
    Ov29Double(kSelf);
    EXPECT_EQ(Act(), 1u);
    EXPECT_EQ(Peek8(kTileChanged), 0u) << "the tile it stands on has not changed";
    ExpectCallsTo(kSelf, {{mover}, {still}});
}

TEST_F(ActionRoutineTest, FullTeamControlRunsTheGamesOwnCode) {
    FEN_REQUIRE_INTERPRETER();
    const u32 e = Stand(6, 30, 5);
    Third(0, e);
    shown.insert(e);
    Move(e, 6);
    ForgetCalls();
    EXPECT_EQ(RunAsOwnCode(kTeamControl, EntityActionRoutine_routine.address, [&] { return Act(); }), kOwnCodeResult);
    EXPECT_EQ(Peek16(Data(e) + kDataMoveCount), 1u) << "the steps are the patched code's";
}

} // namespace
} // namespace action_routine_test

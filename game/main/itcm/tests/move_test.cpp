// Move decision and wander target over a synthetic grid: the grid-mode
// services are doubles that compute directions, distances and tiles from the
// fixture, scripted where they stand for game rules (step tests, random draws).
#include "game/main/itcm/tests/itcm_fixture.h"

#include <deque>
#include <map>
#include <set>

namespace {

using namespace itcmtest;

constexpr u32 kTacticIs = 0x02301F20, kMoveHold = 0x022FBDF0, kNum1000Ceil = 0x02051064, kStepAction = 0x022EB41C,
              kRandBelow = 0x022EAA98, kTileInteract = 0x023016A8, kSlotLive = 0x0230827C, kPickupHold = 0x02300B40,
              kUnderfoot = 0x022E1628, kChaseDisabled = 0x023082A0, kNearRule = 0x022FF908, kPairTestB = 0x022E2810,
              kDistance = 0x022E908C, kIntAbs = 0x0208655C, kFollow = 0x023082C4, kFacing = 0x02301F50,
              kTrailTest = 0x022E2954, kInitAction = 0x022EB408, kStepHold = 0x022FBE04, kDirection = 0x022E9020,
              kTactic3 = 0x02301594, kClose = 0x022E935C, kCanStep = 0x023012F8, kTilePtr = 0x023360FC,
              kAnimTurn = 0x022E274C, kGoalTest = 0x022FA430, kDirTest = 0x02301498, kCellLookup = 0x02336164,
              kLeaderByte = 0x022E333C, kKeepDistance = 0x02302200, kRelation = 0x0230175C, kGameRec = 0x0200EDC0,
              kDataBlock2 = 0x022E1610, kPickupRefused = 0x02348D00;
constexpr u32 kModeStatePtr = 0x02100000, kModeState = 0x02110000, kSteps = 0x02100100, kAltOffsets = 0x02100140,
              kWanderOffsets = 0x02100160, kTiles = 0x02200000, kDefaultTile = 0x021FFF00;
constexpr u32 kEntity = 0x02300000, kData = 0x02300100;
const s32 kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class MoveTest : public ItcmTest {
protected:
    void SetUp() override {
        ItcmTest::SetUp();
        Install<kTacticIs, kMoveHold, kNum1000Ceil, kStepAction, kRandBelow, kTileInteract, kSlotLive, kPickupHold,
                kUnderfoot, kChaseDisabled, kNearRule, kPairTestB, kDistance, kIntAbs, kFollow, kFacing, kTrailTest,
                kInitAction, kStepHold, kDirection, kTactic3, kClose, kCanStep, kTilePtr, kAnimTurn, kGoalTest, kDirTest,
                kCellLookup, kLeaderByte, kKeepDistance, kRelation, kGameRec, kDataBlock2, kPickupRefused>();
        for (u32 pool : {0x01FFB2B4u, 0x01FFB61Cu}) Wr32(pool, kModeStatePtr);
        Wr32(kModeStatePtr, kModeState);
        Wr32(0x01FFB2A8, 999);        // points cap
        Wr32(0x01FFB2AC, 0x7FFF);     // flee scan's start
        Wr32(0x01FFB2B0, 0xFFFFFFFF); // exit score's start
        for (u32 pool : {0x01FFB2B8u, 0x01FFB624u}) Wr32(pool, kSteps);
        for (u32 pool : {0x01FFB2BCu, 0x01FFB628u}) Wr32(pool, kSteps + 2);
        Wr32(0x01FFB2C0, kAltOffsets), Wr32(0x01FFB620, kWanderOffsets);
        for (u32 d = 0; d < 8; d++) Wr16(kSteps + 4 * d, kStepX[d]), Wr16(kSteps + 4 * d + 2, kStepY[d]);
        const u32 alt[5] = {0, 1, 7, 2, 6}, wander[8] = {0, 1, 7, 2, 6, 3, 5, 4};
        for (u32 k = 0; k < 5; k++) Wr32(kAltOffsets + 4 * k, alt[k]);
        for (u32 k = 0; k < 8; k++) Wr32(kWanderOffsets + 4 * k, wander[k]);
        for (u32 t = 0; t < 56 * 32; t++) Wr8(kTiles + 20 * t + 7, 0xFF);
        Wr8(kDefaultTile + 7, 0xFF);
        Wr32(kEntity, 1), Wr32(kEntity + 0xB4, kData);
        Place(kEntity, 10, 10);
        Wr8(kData + 7, 1); // the leader unless a test says otherwise
        Wr8(kData + 0x4C, 2);
        tactics.clear(), draws.clear(), stepOk.clear(), trailOk.clear();
        On(kTacticIs, [this](u32* r) { r[0] = tactics.count(r[1]); });
        On(kNum1000Ceil, [](u32* r) { r[0] = (r[0] & 0xFFFF) + ((r[0] >> 16) != 0); });
        On(kRandBelow, [this](u32* r) {
            randArgs.push_back(r[0]);
            r[0] = draws.empty() ? 0 : draws.front();
            if (!draws.empty()) draws.pop_front();
        });
        On(kTileInteract, [this](u32* r) { r[0] = flee; });
        On(kSlotLive, [this](u32* r) { r[0] = r[0] && Rd32(r[0]) != 0; });
        On(kPickupHold, [](u32* r) { r[0] = 1; });
        On(kUnderfoot, [this](u32* r) { r[0] = Tile(Rd16(r[0] + 4), Rd16(r[0] + 6)); });
        On(kChaseDisabled, [](u32* r) { r[0] = 0; });
        On(kNearRule, [](u32* r) { r[0] = 1; });
        On(kPairTestB, [](u32* r) { r[0] = 1; });
        On(kAnimTurn, [](u32* r) { r[0] = 1; });
        On(kDistance, [this](u32* r) {
            const s32 dx = static_cast<s16>(Rd16(r[0])) - static_cast<s16>(Rd16(r[1]));
            const s32 dy = static_cast<s16>(Rd16(r[0] + 2)) - static_cast<s16>(Rd16(r[1] + 2));
            r[0] = std::max(std::abs(dx), std::abs(dy));
            distanceCalls++;
        });
        On(kIntAbs, [](u32* r) { r[0] = std::abs(static_cast<s32>(r[0])); });
        On(kDirection, [this](u32* r) {
            const s32 dx = static_cast<s16>(Rd16(r[1])) - static_cast<s16>(Rd16(r[0]));
            const s32 dy = static_cast<s16>(Rd16(r[1] + 2)) - static_cast<s16>(Rd16(r[0] + 2));
            const s32 sx = (dx > 0) - (dx < 0), sy = (dy > 0) - (dy < 0);
            for (u32 d = 0; d < 8; d++)
                if (kStepX[d] == sx && kStepY[d] == sy) r[0] = d;
        });
        On(kCanStep, [this](u32* r) {
            Wr8(r[2], stepScratch.count(r[1]));
            r[0] = stepOk.count(r[1]);
            stepTries.push_back(r[1]);
        });
        On(kTilePtr, [this](u32* r) { r[0] = Tile(r[0], r[1]); });
        On(kCellLookup, [this](u32* r) { r[0] = Tile(r[0], r[1]); });
        On(kTrailTest, [this](u32* r) { r[0] = trailOk.count(Rd16(r[1])); });
        for (u32 zero : {kMoveHold, kFollow, kFacing, kStepHold, kTactic3, kClose, kGoalTest, kDirTest, kLeaderByte,
                         kKeepDistance, kGameRec, kPickupRefused})
            On(zero, [](u32* r) { r[0] = 0; });
        On(kRelation, [](u32* r) { r[0] = 1; });
    }
    static u32 Tile(u32 x, u32 y) {
        const s32 sx = static_cast<s16>(x), sy = static_cast<s16>(y);
        return sx >= 0 && sx < 56 && sy >= 0 && sy < 32 ? kTiles + 20 * (sy * 56 + sx) : kDefaultTile;
    }
    void Place(u32 e, s32 x, s32 y, u32 room = 0xFF) { Wr16(e + 4, x), Wr16(e + 6, y), Wr8(e + 0x25, room); }
    u32 Opponent(u32 slot, s32 x, s32 y, u32 serial = 0) {
        const u32 e = 0x02310000 + 0x400 * slot;
        Wr32(e, 1), Wr32(e + 0xB4, e + 0x100), Place(e, x, y);
        Wr16(e + 0x26, serial);
        Wr32(kModeState + 0x12B28 + 4 * slot, e);
        return e;
    }
    void Decide() {
        doubles.log.clear(), randArgs.clear(), stepTries.clear(), distanceCalls = 0;
        Run(EntityDecideMove_routine.address, {kEntity, 1});
    }
    // The action written: the action number and the direction byte.
    std::pair<u32, u32> Action() {
        u32 number = 0xFFFF;
        for (const Call& c : doubles.log) {
            if (c.address == kInitAction) number = c.r1;
            if (c.address == kStepAction) number = 1;
        }
        return {number, Rd8(kData + 0x4C)};
    }
    s32 TargetX() { return static_cast<s16>(Rd16(kData + 0x8C)); }
    s32 TargetY() { return static_cast<s16>(Rd16(kData + 0x8E)); }

    std::set<u32> tactics, stepOk, stepScratch, trailOk;
    std::deque<u32> draws;
    std::vector<u32> randArgs, stepTries;
    u32 flee = 0, distanceCalls = 0;
};

TEST_F(MoveTest, TacticSevenStaysAtHalfItsCappedPoints) {
    tactics = {7};
    Wr8(kData + 7, 0);
    Wr16(kData + 0x146, 1);
    Wr16(kData + 0x12, 20), Wr16(kData + 0x16, 3);
    Wr32(0x01FFB2A8, 21); // the cap: m = 21, half = 10
    struct Case {
        u32 points;
        bool stays;
    } cases[] = {{10, true}, {9, true}, {11, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        Wr16(kData + 0x10, c.points);
        Decide();
        EXPECT_EQ(Action().first == 0, c.stays);
    }
    // Tactic 9, a move hold, or an empty packed pair: action 0.
    tactics = {9};
    Decide();
    EXPECT_EQ(Action().first, 0u);
    tactics.clear();
    Wr16(kData + 0x146, 0);
    Decide();
    EXPECT_EQ(Action().first, 0u);
}

TEST_F(MoveTest, BehaviourSevenTakesARandomStepFacingUp) {
    Wr8(kData + 0xBC, 7);
    draws = {5};
    Decide();
    EXPECT_EQ(CallsTo(kStepAction).size(), 1u);
    EXPECT_EQ(Rd8(kData + 0x4C), 5u);
    EXPECT_EQ(randArgs, (std::vector<u32>{8}));
    EXPECT_EQ(Rd16(kData + 0x17E), 10u);
    EXPECT_EQ(Rd16(kData + 0x180), 9u);
    EXPECT_TRUE(CallsTo(kTileInteract).empty());
}

TEST_F(MoveTest, ChaseTakesTheNearestAndStopsAtAnAdjacentCandidate) {
    // The leader's opposing list is slots 4-19.
    Opponent(4, 14, 10, 7);
    const u32 adjacent = Opponent(5, 11, 11, 8);
    Opponent(6, 9, 9, 9); // also adjacent, never looked at
    stepOk = {2, 1};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 1u);
    EXPECT_EQ(Rd32(kData + 0x84), adjacent);
    EXPECT_EQ(Rd16(kData + 0x80), 8u);
    EXPECT_EQ(Rd8(kData + 0x7E), 1u);
    EXPECT_EQ(distanceCalls, 2u);
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 1})); // diagonal step down-right
    EXPECT_EQ(Rd16(kData + 0x17E), 11u);
    // Equal larger distances: the lowest slot wins.
    Wr32(kModeState + 0x12B28 + 4 * 5, 0), Wr32(kModeState + 0x12B28 + 4 * 6, 0);
    const u32 second = Opponent(7, 6, 10, 3);
    (void)second;
    Decide();
    EXPECT_EQ(Rd32(kData + 0x84), 0x02310000u + 0x400 * 4);
}

TEST_F(MoveTest, AReusedRememberedTargetIsForgottenBeforeWandering) {
    Wr8(kData + 7, 0), Wr16(kData + 0x146, 1);
    Wr8(kData + 6, 1); // nonzero side: no follow target
    const u32 old = Opponent(0, 30, 30, 5);
    Wr32(kModeState + 0x12B28, 0); // not in any list any more
    Wr8(kData + 0x7C, 1), Wr32(kData + 0x84, old), Wr16(kData + 0x80, 4);
    Wr8(kData + 0x4C, 0);
    stepOk = {0};
    Decide();
    EXPECT_EQ(Rd32(kData + 0x84), 0u);
    EXPECT_EQ(Rd16(kData + 0x80), 0u);
    // The wander target: outside a room, the first free direction from the current one.
    EXPECT_EQ(Rd8(kData + 0x7C), 3u);
    EXPECT_EQ(TargetX(), 10);
    EXPECT_EQ(TargetY(), 11);
    // The same serial: the trail is followed instead.
    Wr8(kData + 0x7C, 1), Wr32(kData + 0x84, old), Wr16(kData + 0x80, 5);
    Wr16(old + 0x100 + 0x6A + 4, 12), Wr16(old + 0x100 + 0x6A + 6, 13);
    trailOk = {12};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 2u);
    EXPECT_EQ(TargetX(), 12);
    EXPECT_EQ(TargetY(), 13);
}

TEST_F(MoveTest, FleeingInACorridorTakesTheMirrorPoint) {
    flee = 1;
    Opponent(4, 12, 9);
    Opponent(5, 20, 20);
    stepOk = {7};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 5u);
    EXPECT_EQ(TargetX(), 8);
    EXPECT_EQ(TargetY(), 11);
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 7}));
    // No threat at all: the wander target.
    Wr32(kModeState + 0x12B28 + 16, 0), Wr32(kModeState + 0x12B28 + 20, 0);
    stepOk = {2};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 3u);
}

TEST_F(MoveTest, FleeingInsideARoomTakesTheExitFarthestFromTheThreat) {
    flee = 1;
    const u32 room = 3;
    Place(kEntity, 10, 10, room);
    const u32 threat = Opponent(4, 12, 10);
    Wr8(threat + 0x25, room);
    const u32 exits = kModeState + 0xF2A8 + 128 * room;
    const s16 points[6] = {14, 10, 5, 10, 10, 4}; // toward the threat; far away; to the side
    for (u32 k = 0; k < 6; k++) Wr16(exits + 2 * k, static_cast<u16>(points[k]));
    Wr16(kModeState + 0xF268 + 2 * room, 3);
    stepOk = {6};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 5u);
    EXPECT_EQ(TargetX(), 5);
    EXPECT_EQ(TargetY(), 10);
    // Only the exit past the threat: no score beats the start, the mirror point.
    Wr16(kModeState + 0xF268 + 2 * room, 1);
    Decide();
    EXPECT_EQ(TargetX(), 8);
    EXPECT_EQ(TargetY(), 10);
    // On the room's edge: the first direction into another room that can be stepped.
    Wr16(Tile(10, 10), 0x0008);
    for (s32 d = 0; d < 8; d++) Wr8(Tile(10 + kStepX[d], 10 + kStepY[d]) + 7, d == 4 || d == 5 ? 7 : room);
    stepOk = {5};
    Decide();
    EXPECT_EQ(TargetX(), 9);
    EXPECT_EQ(TargetY(), 9);
}

TEST_F(MoveTest, SteppingStaysOnTargetAndHandlesRefusals) {
    // A wandering non-leader boxed in on every side.
    Wr8(kData + 6, 1), Wr8(kData + 7, 0), Wr16(kData + 0x146, 1);
    tactics = {1};
    Wr8(kData + 0x7C, 0);
    Wr8(kData + 0x4C, 6);
    trailOk.clear();
    draws = {};
    stepOk = {}; // wander fails too: a random step in direction 0 (draw 0)
    Decide();
    // Target: random step (10, 11); main step refused, both alternatives refused.
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 6}));
    EXPECT_EQ(Rd8(kData + 0x151), 1u);
    EXPECT_EQ(stepTries.size(), 8u + 1 + 2);
    // A side-0 entity refused with the scratch byte set stops at once.
    Wr8(kData + 6, 0), Wr8(kData + 0x151, 0);
    tactics = {1};
    stepScratch = {0};
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7D), 1u);
    EXPECT_EQ(Rd8(kData + 0x14E), 1u);
    EXPECT_EQ(Rd8(kData + 0x151), 1u);
    EXPECT_EQ(stepTries.back(), 0u);
}

TEST_F(MoveTest, AnEntityOnItsTargetStaysWithoutTurning) {
    // A side-0 follower whose leader stands on its tile.
    Wr8(kData + 7, 0), Wr16(kData + 0x146, 1), Wr8(kData + 0x4C, 5);
    const u32 leader = Opponent(0, 10, 10, 2);
    Wr32(kModeState + 0x12B28, 0);
    On(kFollow, [leader](u32* r) { r[0] = leader; });
    Decide();
    EXPECT_EQ(Rd32(kData + 0x84), leader);
    EXPECT_EQ(Rd8(kData + 0x7E), 0u);
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 5}));
    EXPECT_TRUE(stepTries.empty());
}

TEST_F(MoveTest, KeepAwayStaysAtTwoAndStepsBackAtOne) {
    On(kTactic3, [](u32* r) { r[0] = 1; });
    On(kClose, [](u32* r) { r[0] = 1; });
    stepOk = {2, 6};
    const u32 chased = Opponent(4, 12, 10);
    Decide();
    EXPECT_EQ(Rd8(kData + 0x7C), 1u);
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 2}));
    EXPECT_TRUE(stepTries.empty());
    Place(chased, 11, 10);
    Decide();
    EXPECT_EQ(CallsTo(kStepAction).size(), 1u);
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 6})); // directly away
}

TEST_F(MoveTest, ADiagonalStepDisablesOneAlternativeNearTheTarget) {
    // Target at dx = 2, dy = 1: main direction 1 (down-right); alternative 1 (+1 = 2) stays,
    // alternative 2 (+7 = 0) is disabled for d = 1.
    const u32 target = Opponent(4, 12, 11);
    (void)target;
    stepOk = {0};
    stepScratch = {2}; // alternative 1 refused for a reason that keeps the rule
    Decide();
    EXPECT_EQ(Action().first, 1u);
    EXPECT_EQ(CallsTo(kStepAction).size(), 0u); // direction 0 was the disabled alternative
    EXPECT_EQ(Rd8(kData + 0x151), 1u);
    // A plain refusal (scratch 0) of alternative 1 re-enables both.
    stepScratch.clear();
    stepOk = {0};
    Decide();
    EXPECT_EQ(stepTries, (std::vector<u32>{1, 2, 0}));
    EXPECT_EQ(Action(), (std::pair<u32, u32>{1, 0}));
    EXPECT_EQ(CallsTo(kStepAction).size(), 1u);
}

TEST_F(MoveTest, WanderInARoomDrawsExitPointsThenLeavesThroughTheEdge) {
    const u32 room = 3;
    Place(kEntity, 10, 10, room);
    Wr16(kModeState + 0xF268 + 2 * room, 2);
    const u32 exits = kModeState + 0xF2A8 + 128 * room;
    Wr16(exits, 10), Wr16(exits + 2, 10); // the entity's own tile
    Wr16(exits + 4, 15), Wr16(exits + 6, 12);
    draws = {0, 0, 1};
    Run(EntityPickWanderTarget_routine.address, {kEntity});
    EXPECT_EQ(Rd8(kData + 0x7C), 4u);
    EXPECT_EQ(TargetX(), 15);
    // Every draw hits its own tile: ten draws, then the edge rule; the tile lacks bit 3.
    randArgs.clear();
    draws = {};
    Wr8(kData + 0x7C, 0), Wr16(kData + 0x8C, 77);
    auto res = Run(EntityPickWanderTarget_routine.address, {kEntity});
    EXPECT_EQ(res.r0, 1u);
    EXPECT_EQ(randArgs, std::vector<u32>(10, 2));
    EXPECT_EQ(Rd16(kData + 0x8C), 77u);
    // On an edge tile: the first direction (from the draw) into a roomless tile it can step to.
    Wr16(Tile(10, 10), 0x0008);
    for (s32 d = 0; d < 8; d++) Wr8(Tile(10 + kStepX[d], 10 + kStepY[d]) + 7, d == 5 || d == 6 ? 0xFF : room);
    stepOk = {6};
    draws = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    Run(EntityPickWanderTarget_routine.address, {kEntity});
    EXPECT_EQ(Rd8(kData + 0x7C), 3u);
    EXPECT_EQ(TargetX(), 9);
    EXPECT_EQ(TargetY(), 10);
    // A random-step request wins over the room rules.
    Wr32(kData + 0x120, 1);
    draws = {3};
    Run(EntityPickWanderTarget_routine.address, {kEntity});
    EXPECT_EQ(Rd8(kData + 0x7C), 6u);
    EXPECT_EQ(TargetX(), 11);
    EXPECT_EQ(TargetY(), 9);
}

TEST_F(MoveTest, ClearingTheMoveTargetPointsItAtTheEntitysTile) {
    Wr8(kData + 0x7C, 4), Wr32(kData + 0x84, 0x1234), Wr16(kData + 0x80, 9);
    Run(EntityClearMoveTarget_routine.address, {kEntity});
    EXPECT_EQ(Rd8(kData + 0x7C), 0u);
    EXPECT_EQ(TargetX(), 10);
    EXPECT_EQ(TargetY(), 10);
    EXPECT_EQ(Rd32(kData + 0x84), 0u);
    EXPECT_EQ(Rd16(kData + 0x80), 0u);
}

} // namespace

// The action direction choice and the adjacent target choice: the early
// refusals, the gathering by area (neighbours, the third list seen or not,
// distance one then two, the lines within a limit, the user itself), the cut
// to the heaviest candidates and the draw among them; the adjacent scan's
// order, its weighed pick and its leader rule. The candidate routines, the
// target codes, the entity gates, the sight test over the view radius, the
// neighbour step test over open exits, the relation code, the condition
// tests, the random stream, the status-F7 test, the held-record test, the
// mode byte +0x12AFC and the neighbour-record search are the real ones; the
// per-id use and target checks and the matchup score answer by their
// contracts.
#include "game/overlays/ov29/tests/direction_choice_fixture.h"

namespace direction_choice_test {
namespace {
using namespace direction_choice_fixture;
using fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch;

constexpr u32 kInst = 0x02232000, kDecision = 0x02232100, kWord = 0x02232200, kBits = 0x02232300;
constexpr u32 kClassTable = 0x02232400;
constexpr u32 kDefId = 40, kCapId = 0x0155;
constexpr u32 kNeighbourRecord = FindAdjacentFlags62Dir_routine.address;

class AimDirectionTest : public DirectionChoiceFixture {
protected:
    void SetUp() override {
        DirectionChoiceFixture::SetUp();
        Inst(kInst, kDefId);
        Plant32(0x02319F6C, kCapId);
        Fill(kDecision, 8, 0xEE);
        // Every tile a corridor, so that sight is the view radius.
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put8(Tile(x, y) + kTrRoom, kTrNoRoom);
        SetMs8(kMsDisplay1A23D, 12);
        // The neighbour step test: its steps and direction bits, every exit of the user's tile open.
        PlantSteps(0x023012EC, 0x023012F0);
        Plant32(0x023012F4, kBits);
        for (u32 d = 0; d < 8; d++) Put8(kBits + d, 1u << d);
        // The neighbour-record search's steps by direction, and the search
        // itself recorded (it is asked with record 15).
        Plant32(0x0230F97C, kStepTable);
        Ov29Through(kNeighbourRecord, &FindAdjacentFlags62Dir);
        SetMs8(kMsAreaProperty012, 0);
        user = Stand(0, 20, 15, 3);
        Open(20, 15);
        // The step test's terrain class: the user's id names a kind of mobility
        // code 0 in the zeroed kind table, its class table planted all 0.
        Put16(ActorData(0) + kDataId, 1);
        Plant32(0x022FF670, kClassTable);
        Fill(kClassTable, 16, 0);
    }
    void Open(s32 x, s32 y) {
        for (u32 c = 0; c < 4; c++) Put8(Tile(x, y) + kTrExitMasks + c, 0xFF);
    }
    void Code1(u32 code) { Put16(Def(kDefId) + 6, code); }
    // Chooses under a watch: the decision record holds `direction` decided
    // (-1: nothing decided, the rest of the record as it was); every other
    // byte is as it was but the candidate table, the generator's state and
    // the condition bits the condition tests' double sets.
    u32 Choose(s32 direction) {
        // The candidate tables poisoned: an entry left unwritten must not pass
        // for the one an earlier choice wrote.
        Fill(kDirs, 0x10, 0x5A);
        Fill(kWeights, 0x20, 0x5A);
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(ChooseActionDirection_routine, {kDecision, user, kInst}).r0;
        std::vector<ChangedBytes> rows{At8(kDecision, direction >= 0 ? 1 : 0)};
        if (direction >= 0) {
            rows.push_back(At8(kDecision + 1, static_cast<u32>(direction)));
            rows.push_back(At32(kDecision + 4, 8));
        }
        watch.ExpectChanges(rows + Scratch(watch));
        return out;
    }
    std::vector<ChangedBytes> Scratch(MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges{{ov29generator::kState, ov29generator::kState + 0x40},
                                                {kTaken, kTargets + 0x20}};
        for (u32 slot = 0; slot < 20; slot++)
            ranges.push_back({ActorData(slot) + kDataCondEffective, ActorData(slot) + kDataCondEffective + 12});
        return watch.AsLeftWithin(ranges);
    }
    u32 Decided() { return Peek8(kDecision); }
    u32 Direction() { return Peek8(kDecision + 1); }
    // A second-side actor standing at an offset from the user.
    u32 Foe(u32 slot, s32 dx, s32 dy) {
        const u32 e = Stand(slot, 20 + dx, 15 + dy);
        Put8(ActorData(slot) + kDataByte08, 0);
        Put8(ActorData(slot) + kDataKeep, 0);
        return e;
    }
    // The held record 15 on an entity: the one the neighbour-record search looks for.
    void Holds15(u32 e) {
        Put8(Peek32(e + kEntData) + kDataHeldItem + kGameRecFlags, 1);
        Put16(Peek32(e + kEntData) + kDataHeldItem + kGameRecId, 15);
    }
    u32 user = 0;
};

TEST_F(AimDirectionTest, EarlyRefusalsDecideNothing) {
    Code1(0x73); // the user itself, relation 3
    const auto d = ActorData(0);
    Put16(d + kDataBonusMax, 100);
    Put16(d + kDataBaseMax, 300);
    // (+0xD0, byte +20, condition 8, use refused, code 0 is the pool's id, points, decided)
    const struct {
        u32 d0, byte20;
        bool c8, refused;
        u32 code0, points, decided;
    } cases[] = {
        {5, 0, false, false, 0, 0, 0},
        {5, 1, false, false, 0, 0, 1},
        {4, 0, false, false, 0, 0, 1},
        {0, 0, true, true, 0, 0, 0},
        {0, 0, true, false, 0, 0, 1},
        {0, 0, false, true, 0, 0, 1}, // the use check only under condition 8
        {0, 0, false, false, kCapId, 400, 0},
        {0, 0, false, false, kCapId, 399, 1},
        {0, 0, false, false, kCapId + 1, 400, 1},
    };
    for (const auto& c : cases) {
        Put8(d + kDataStatusD0, c.d0);
        Put8(Def(kDefId) + 20, c.byte20);
        Cond(user, 8, c.c8);
        useRefused = c.refused;
        Put16(Def(kDefId) + 4, c.code0);
        Put16(d + kDataPoints, c.points);
        Fill(kDecision, 8, 0xEE);
        ForgetCalls();
        const u32 result = Choose(c.decided ? 3 : -1);
        EXPECT_EQ(Decided(), c.decided) << c.d0 << " " << c.byte20 << " " << c.c8 << c.refused << " " << c.code0;
        // Under condition 8 the use is asked of (user, the action's instance).
        ExpectCallsTo(EffectApplicableToUser_routine,
                      c.c8 ? std::vector<fentest::ArgList>{{user, kInst}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(result, 1u) << "weight 1 or nothing decided";
        // Refused before any candidate: condition 8 of the user was all it asked.
        if (!c.decided) ExpectCallsTo(EntityHasConditionB_routine, {{user, 8}});
        if (c.decided) {
            EXPECT_EQ(Direction(), 3u);
        }
    }
}

TEST_F(AimDirectionTest, PointsCapIsThePoolIdPlus372) {
    Code1(0x73);
    Put16(Def(kDefId) + 4, kCapId);
    const auto d = ActorData(0);
    Put16(d + kDataBonusMax, 500);
    Put16(d + kDataBaseMax, 500);
    Put16(d + kDataPoints, kCapId + 372);
    Choose(-1);
    EXPECT_EQ(Decided(), 0u) << "full at the cap";
    Put16(d + kDataPoints, 1000);
    Choose(3);
    EXPECT_EQ(Decided(), 1u);
    // The maximum and the points are signed: full at -100.
    Put16(d + kDataBonusMax, static_cast<u32>(-400));
    Put16(d + kDataBaseMax, 300);
    Put16(d + kDataPoints, static_cast<u32>(-100));
    Choose(-1);
    EXPECT_EQ(Decided(), 0u) << "full at -100";
    // The other half below zero.
    Put16(d + kDataBonusMax, 300);
    Put16(d + kDataBaseMax, static_cast<u32>(-400));
    Choose(-1);
    EXPECT_EQ(Decided(), 0u) << "full at -100, the base below zero";
}

TEST_F(AimDirectionTest, SelfAreaIsTheUserInItsOwnDirection) {
    Code1(0x73);
    EXPECT_EQ(Choose(3), 1u) << "a party-side target weighs 1";
    EXPECT_EQ(Decided(), 1u);
    EXPECT_EQ(Direction(), 3u);
    EXPECT_EQ(Peek32(kDecision + 4), 8u);
    EXPECT_EQ(Peek8(kDecision + 2), 0xEEu) << "bytes +2 and +3 untouched";
    EXPECT_EQ(Peek32(kTargets), user);
    // Definition byte 21 at 19 and the user's flag bit 85 turn the self area
    // into area 0x60, the third list's entities: none are listed.
    Put8(Def(kDefId) + 21, 19);
    Plant32(Peek32(user + kEntData) + 0x228 + 8, 1u << (85 - 64));
    Fill(kDecision, 8, 0xEE);
    EXPECT_EQ(Choose(-1), 1u);
    EXPECT_EQ(Decided(), 0u);
}

TEST_F(AimDirectionTest, UnknownAreasGatherNothing) {
    for (u32 code : {0xA3u, 0xB3u, 0xF3u}) {
        Code1(code);
        Fill(kDecision, 8, 0xEE);
        EXPECT_EQ(Choose(-1), 1u);
        EXPECT_EQ(Decided(), 0u) << std::hex << code;
        EXPECT_EQ(Peek32(kDecision + 4), 0xEEEEEEEEu);
    }
}

TEST_F(AimDirectionTest, SeenAreaTakesTheFirstSeenEntityOfTheThirdList) {
    Code1(0x33);
    const u32 far = Foe(5, 15, 0), a = Foe(6, 2, 2), b = Foe(7, -3, 0);
    Third(0, far); // beyond the view radius
    Third(3, a);
    Third(19, b);
    Choose(3);
    EXPECT_EQ(Decided(), 1u);
    EXPECT_EQ(Direction(), 3u) << "the user's own direction";
    EXPECT_EQ(Peek32(kTargets), a);
    // Area 0x60 does not ask the sight test.
    Code1(0x63);
    Choose(3);
    EXPECT_EQ(Peek32(kTargets), far);
    // The last entry of the list is asked too.
    Code1(0x33);
    Third(3, 0);
    Choose(3);
    EXPECT_EQ(Decided(), 1u);
    EXPECT_EQ(Peek32(kTargets), b);
    // Past it (the next table's first pointer): no entry of the list.
    Third(19, 0);
    Third(kThirdListSlots, b);
    Choose(-1);
    EXPECT_EQ(Decided(), 0u);
}

TEST_F(AimDirectionTest, NeighbourAreasAndTheLeaderRule) {
    // Three foes around the user, relation 0 (the other side) for area 0x10.
    const u32 below = Foe(5, 0, 1), right = Foe(6, 1, 0), upLeft = Foe(7, -1, -1);
    Foe(8, 0, 2); // not a neighbour
    Code1(0x10);
    Cond(user, 10);
    Put16(ActorData(5) + kDataPoints, 495);
    Put16(ActorData(6) + kDataPoints, 491);
    Put16(ActorData(7) + kDataPoints, 491);
    // The weights 5, 9, 9 cut to 0, 9, 9: a draw below 18 of 8 takes the
    // second candidate (direction 2), of 9 the third (direction 5).
    PlantDraws({{18, 8}});
    EXPECT_EQ(Choose(2), 9u);
    EXPECT_EQ(Direction(), 2u);
    EXPECT_EQ(Peek32(kWeights), 0u) << "the lighter one set to 0";
    EXPECT_EQ(Peek32(kTargets + 4), right);
    PlantDraws({{18, 9}});
    EXPECT_EQ(Choose(5), 9u);
    EXPECT_EQ(Direction(), 5u);
    EXPECT_EQ(Peek32(kTargets + 8), upLeft);
    EXPECT_EQ(Peek32(kTargets), below);
    // Area 0x00 asks the step test: a closed tile right of the user takes that foe out.
    Code1(0x00);
    Put16(Tile(21, 15) + kTrFlags, 0x10);
    PlantDraws({{9, 5}});
    EXPECT_EQ(Choose(5), 9u);
    EXPECT_EQ(Direction(), 5u);
    // Area 0x20 takes the neighbours as 0x10 does, without the step test:
    // the foe behind the closed tile counts again.
    Code1(0x20);
    PlantDraws({{18, 8}});
    EXPECT_EQ(Choose(2), 9u);
    EXPECT_EQ(Direction(), 2u);
    EXPECT_EQ(Peek32(kTargets + 4), right);
    // A user that passes the leader test keeps its own direction, weight 99.
    Put8(ActorData(0) + kDataByteF1, 1);
    Code1(0x10);
    EXPECT_EQ(Choose(3), 99u);
    EXPECT_EQ(Direction(), 3u);
    EXPECT_EQ(Peek32(kTargets), 0u);
    // Its direction marked taken, the only one: the earlier choices' marks cleared first.
    EXPECT_EQ(Bytes(kTaken, 8), (std::vector<u8>{0, 0, 0, 1, 0, 0, 0, 0}));
}

TEST_F(AimDirectionTest, ANegativeWeightIsCutBesideAHeavierOne) {
    // Condition 11 weighs by the score + 1: -2 below; the record holder on the right weighs 500.
    const u32 below = Foe(5, 0, 1), right = Foe(6, 1, 0);
    Holds15(right);
    Code1(0x10);
    Cond(user, 11);
    score = static_cast<u32>(-3);
    PlantDraws({{500, 3}});
    EXPECT_EQ(Choose(2), 500u);
    EXPECT_EQ(Peek32(kWeights), 0u) << "the negative one cut, as a word";
    EXPECT_EQ(Peek32(kWeights + 4), 500u);
    EXPECT_EQ(Peek32(kTargets), below);
    EXPECT_EQ(Peek32(kTargets + 4), right);
    // A weight past a halfword outweighs the 500, compared as a whole word.
    score = 0x10003;
    PlantDraws({{0x10004, 3}});
    EXPECT_EQ(Choose(0), 0x10004u);
    EXPECT_EQ(Peek32(kWeights), 0x10004u);
    EXPECT_EQ(Peek32(kWeights + 4), 0u) << "the 500 cut";
}

TEST_F(AimDirectionTest, DistanceOneThenTwo) {
    Code1(0x40); // relation 0: only the other side qualifies
    // A ninth step past the table's eight, open, leads to a foe that no
    // direction reaches: the eight directions alone are looked at.
    Put16(kStepTable + 4 * 8, 5);
    Put16(kStepTable + 4 * 8 + 2, 5);
    Put8(kBits + 8, 1);
    Open(25, 20);
    Foe(9, 5, 5);
    Choose(-1);
    const u32 ally = Stand(1, 20, 16), behind = Foe(5, 0, 2);
    Choose(0);
    EXPECT_EQ(Decided(), 1u);
    EXPECT_EQ(Direction(), 0u);
    EXPECT_EQ(Peek32(kTargets), behind) << "past the ally that does not qualify";
    (void)ally;
    // A foe at distance 1 is taken instead of the one behind it.
    const u32 front = Foe(6, 0, 1);
    Plant32(Tile(20, 16) + kTileOccupant, front);
    Choose(0);
    EXPECT_EQ(Peek32(kTargets), front);
    // A closed step in that direction examines neither.
    Put16(Tile(20, 16) + kTrFlags, 0x10);
    Choose(-1);
    EXPECT_EQ(Decided(), 0u);
}

TEST_F(AimDirectionTest, LinesWithinTheLimit) {
    Code1(0x53);
    const struct {
        s32 dx, dy;
        u32 area;
        s32 direction; // -1: not taken
    } cases[] = {
        {3, 1, 0x50, -1}, {10, 10, 0x50, 1}, {10, 0, 0x50, 2}, {11, 0, 0x50, -1}, {0, -4, 0x50, 4},
        {1, 1, 0x80, 1},  {2, 0, 0x80, -1},  {2, -2, 0x90, 3}, {3, 0, 0x90, -1},  {-2, 2, 0x90, 7},
    };
    SetMs8(kMsDisplay1A23D, 20);
    MainThrough(IntAbs_routine.address, &IntAbs);
    Ov29Through(TargetWeight_routine.address, &TargetWeight);
    Put8(Def(kDefId) + 2, 9); // the class byte the weight is handed
    // A foe on a line in reach, past the list's last entry (the next table's
    // first pointer): no entry of the list, never looked at.
    Third(kThirdListSlots, Foe(6, -3, 0));
    for (const auto& c : cases) {
        Free(Actor(5));
        const u32 e = Foe(5, c.dx, c.dy);
        Third(19, e); // the list's last entry
        Code1(c.area | 0x03);
        PlantDistinct(kDecision, 8, 0x44);
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << std::hex << c.area);
        ForgetCalls();
        Choose(c.direction);
        // The sight test's and then the distance's own |user - foe|, x then
        // y; a taken line's walk, y then x. A difference the other way round
        // has the same absolute value: only these arguments show it.
        const u32 mx = static_cast<u32>(-c.dx), my = static_cast<u32>(-c.dy);
        std::vector<fentest::ArgList> abs{{mx}, {my}, {mx}, {my}};
        if (c.direction >= 0) abs.push_back({my}), abs.push_back({mx});
        ExpectCallsTo(IntAbs_routine, abs);
        if (c.direction >= 0) {
            EXPECT_EQ(Peek32(kTargets), e) << "the taken line's target, whole";
            EXPECT_EQ(Peek8(kTaken + static_cast<u32>(c.direction)), 1u) << "its direction marked taken";
            EXPECT_EQ(Peek32(kWeights), 1u) << "the weight test's answer, over the poisoned table";
        }
        // (user, target code, target, the action's class byte) for a taken line.
        ExpectCallsTo(TargetWeight_routine, c.direction >= 0
                                                ? std::vector<fentest::ArgList>{{user, c.area | 0x03, e, 9}}
                                                : std::vector<fentest::ArgList>{});
        Plant32(Tile(20 + c.dx, 15 + c.dy) + kTileOccupant, 0);
    }
    // Under condition 8 the target check is asked with the action itself,
    // and its refusal takes the line out.
    Cond(user, 8);
    Free(Actor(5));
    const u32 e = Foe(5, 10, 0);
    Third(19, e);
    Code1(0x53);
    for (bool refuse : {false, true}) {
        if (refuse) refused.insert(e);
        fentest::callLog.calls.clear();
        Choose(refuse ? -1 : 2);
        ExpectCallsTo(kTargetCheck, {{user, e, kInst}}); // (user, target, action)
    }
    refused.clear();
    Cond(user, 8, false);
    // Two lines taken: each its own entry of the tables, in the list's order.
    Free(Actor(5));
    const u32 right = Foe(5, 10, 0), up = Foe(7, 0, -4);
    Third(18, right);
    Third(19, up);
    Fill(kDirs, 0x10, 0x5A);
    Fill(kWeights, 0x20, 0x5A);
    Call(ChooseActionDirection_routine, {kDecision, user, kInst});
    EXPECT_EQ(Bytes(kDirs, 2), (std::vector<u8>{2, 4}));
    EXPECT_EQ(Peek32(kTargets), right);
    EXPECT_EQ(Peek32(kTargets + 4), up);
    EXPECT_EQ(Peek32(kWeights + 4), 1u);
    // Adjacent lines, the higher direction first: its mark leaves the lower one free.
    Free(Actor(5));
    Free(Actor(7));
    const u32 upRight = Foe(7, 4, -4), east = Foe(5, 10, 0);
    Third(18, upRight);
    Third(19, east);
    Fill(kDirs, 0x10, 0x5A);
    Call(ChooseActionDirection_routine, {kDecision, user, kInst});
    EXPECT_EQ(Bytes(kDirs, 2), (std::vector<u8>{3, 2}));
    EXPECT_EQ(Bytes(kTaken, 8), (std::vector<u8>{0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Peek32(kTargets), upRight);
    EXPECT_EQ(Peek32(kTargets + 4), east);
    Plant32(Tile(24, 11) + kTileOccupant, 0);
    Free(Actor(5));
    Free(Actor(7));
    Third(18, 0);
    Third(19, 0);
    // The user itself is passed over.
    Third(0, user);
    Choose(-1);
    EXPECT_EQ(Decided(), 0u);
}

TEST_F(AimDirectionTest, NoWeightLeftTakesTheFirstCandidate) {
    Code1(0x30);
    const u32 a = Foe(5, 2, 0);
    Third(0, a);
    Cond(a, 111);
    EXPECT_EQ(Choose(3), 0u);
    EXPECT_EQ(Decided(), 1u);
    EXPECT_EQ(Direction(), 3u);
}

class AimAdjacentTest : public AimDirectionTest {
protected:
    // Chooses under a watch: the word holds `direction` (-1: as it was).
    u32 Adjacent(s32 direction, u32 flag = 1) {
        Plant32(kWord, 0xAAAAAAAA);
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(ChooseAdjacentTargetDirection_routine, {user, kWord, flag}).r0;
        std::vector<ChangedBytes> rows;
        if (direction >= 0) rows.push_back(At32(kWord, static_cast<u32>(direction)));
        watch.ExpectChanges(rows + Scratch(watch));
        return out;
    }
};

TEST_F(AimAdjacentTest, FirstQualifyingNeighbourClockwiseFromTheStart) {
    Put8(ActorData(0) + kDataDirection, 4);
    EXPECT_EQ(Adjacent(-1), 0u) << "no neighbour: the word stays";
    Foe(5, 1, 0);     // direction 2
    Foe(6, -1, -1);   // direction 5
    Stand(1, 19, 16); // an ally in direction 7: relation 0
    EXPECT_EQ(Adjacent(5), 1u);
    EXPECT_EQ(Peek32(kWord), 5u) << "4, 5, ... wraps to 2 later";
    // An ally holding record 15 in direction 1.
    Holds15(Stand(2, 21, 16));
    EXPECT_EQ(Adjacent(2), 1u);
    EXPECT_EQ(Peek32(kWord), 2u) << "the scan starts at the record holder's direction";
    ASSERT_FALSE(CallsTo(kNeighbourRecord).empty());
    const auto asked = CallsTo(kNeighbourRecord).back();
    EXPECT_EQ((std::vector<u32>{asked.r0, asked.r1}), (std::vector<u32>{user, 15})) << "(entity, record)";
}

TEST_F(AimAdjacentTest, WeighedUnderConditionsNineAndTen) {
    Put8(ActorData(0) + kDataDirection, 4);
    Foe(5, 1, 0);
    Foe(6, -1, -1);
    Put16(ActorData(5) + kDataPoints, 100);
    Put16(ActorData(6) + kDataPoints, 300);
    Cond(user, 10);
    PlantDraws({{400, 399}});
    ForgetCalls();
    EXPECT_EQ(Adjacent(2), 1u);
    // Weighed by condition 9 or else 10, then condition 8, each of the user;
    // then each neighbour's weight asks the same two again.
    ExpectCallsTo(EntityHasConditionB_routine,
                  {{user, 9}, {user, 10}, {user, 8}, {user, 9}, {user, 10}, {user, 9}, {user, 10}});
    EXPECT_EQ(Peek32(kWord), 2u) << "weights 400 and 200: the heavier";
    PlantDraws({{400, 0}});
    EXPECT_EQ(Adjacent(2), 1u);
    EXPECT_EQ(Peek32(kWord), 2u) << "the lighter one is cut, whatever the draw";
    // Condition 8 leaves out a neighbour whose +0xC4 is 1.
    Cond(user, 8);
    Put8(ActorData(5) + kDataStatusC4, 1);
    PlantDraws({{200, 0}});
    EXPECT_EQ(Adjacent(5), 1u);
    EXPECT_EQ(Peek32(kWord), 5u);
    // Neighbours that weigh nothing: the first collected one.
    Put8(ActorData(5) + kDataStatusC4, 0);
    Cond(Actor(5), 111);
    Cond(Actor(6), 111);
    Cond(user, 9);
    ForgetCalls();
    EXPECT_EQ(Adjacent(5), 1u);
    EXPECT_EQ(Peek32(kWord), 5u);
    ExpectCallsTo(EntityHasConditionB_routine, {{user, 9}, {user, 8}}); // condition 9 held: 10 not asked
}

TEST_F(AimAdjacentTest, LeaderLooksStraightAheadOnly) {
    Put8(ActorData(0) + kDataByteF1, 1);
    Put8(ActorData(0) + kDataDirection, 2);
    // A foe holding record 15 in direction 5: a leader does not look for it.
    Holds15(Foe(6, -1, -1));
    EXPECT_EQ(Adjacent(-1), 0u);
    EXPECT_EQ(CallsTo(kNeighbourRecord).size(), 0u);
    Foe(5, 1, 0);
    EXPECT_EQ(Adjacent(2), 1u);
    EXPECT_EQ(Peek32(kWord), 2u);
    // The flag goes to the relation code: with it, a held foe (+0xC4 6) is apart.
    Put8(ActorData(5) + kDataStatusC4, 6);
    EXPECT_EQ(Adjacent(-1, 1), 0u);
    EXPECT_EQ(Adjacent(2, 0), 1u);
}

} // namespace
} // namespace direction_choice_test

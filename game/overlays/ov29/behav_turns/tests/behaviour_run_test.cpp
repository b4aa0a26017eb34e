// An entity's turn: the step of kind 2 (refusals by status and tile test,
// the tile-test skip, the move and its recorded step, the early end after a
// move), kinds without a handler, the counter reset of marked records, the
// end-of-turn effects, the action routine's stop, and an entity removed by
// its handler. The queued-action routines, the basic-kind test, the mode's
// end tests over the real leader lookup, the leader's facing roll, the entity
// names of the messages, the frame wait, the veneer of the status pass and
// the condition veneer are the real ones; everything else of other parts (the
// condition test behind the veneer's word among them, holding no condition)
// is doubled to its contract.
#include <vector>

#include "game/overlays/ov29/tests/condition_word.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace behaviour_run_test {
namespace {
using namespace placement_fixture;

constexpr u32 kTileTest = NeighbourTileTestF_routine.address, kMove = MoveEntityToTile_routine.address,
              kRecordStep = RecordMoveStep_routine.address, kBlocks = TileBlocksEntity_routine.address,
              kSelfEffect = TryEffectOnSelf_routine.address, kResolve = ResolveEffectLarge_routine.address,
              kPending = ApplyPendingPoints_routine.address, kActionRoutine = EntityActionRoutine_routine.address,
              kClearD2 = ClearStatusD2_routine.address, kLog = LogMessageIfSeen_routine.address,
              kHandler8 = PutItemOnFloorAction_routine.address, kHandler23 = UseEffectIdRepeatedly_routine.address;
constexpr u32 kT1 = 0x0224C000, kT2 = 0x0224C100, kG = 0x0224C200, kStepX = 0x0224C300, kStepY = 0x0224C302,
              kGlobalA = 0x0224C240, kGlobalB = 0x0224C244, kPoolByte = 0x0224C248;
constexpr u32 kResetText = 0x0777;

// The routine the status pass's veneer reaches through its pool word.
constexpr u32 kStatusPass = 0x020F0400;

class BehaviourRunTest : public condition_word::WithConditionTest<grid_services::WithMessageArgs<PlacementTest>> {
protected:
    void SetUp() override {
        WithConditionTest::SetUp();
        UseMessageArgs();
        UseConditionTest();
        UseFrameSteps();
        for (u32 a : {WaitEffectsDone_routine.address, TurnByStatusD0_routine.address, kClearD2,
                      PartyPanelsRefresh_routine.address, WaitMessageBoxFree_routine.address,
                      FocusViewIfUnseen_routine.address, kMove, kRecordStep, OpenTileDeferred_routine.address,
                      ApplyQueuedTileObject_routine.address, ModeByte0CClear_routine.address, kSelfEffect, kResolve,
                      kPending, kLog, kHandler8, kHandler23, EntityFlags62_routine.address})
            Ov29Double(a);
        Ov29Returns(EntityStatusC4Check_routine.address, 0);
        Plant32(0x022EF9C4, kStatusPass);
        Spy(kStatusPass);
        // A leader in party slot 0, found through its cache.
        Put8(Data(PutActor(0)) + kDataLeader, 1);
        CacheLeader(Actor(0));
        Ov29Fake(kTileTest, [this](u32*) { return stepOpen; });
        Ov29Fake(kBlocks, [this](u32*) { return tileBlocks; });
        Ov29Returns(kActionRoutine, 0);
        Plant32(0x022FED74, kT1);
        Plant32(0x022FED78, kT2);
        Plant32(0x022FED7C, kG);
        Plant32(0x022FED80, kGlobalA);
        Plant32(0x022FED84, kGlobalB);
        Plant32(0x022FED88, kStepX);
        Plant32(0x022FED8C, kStepY);
        Plant32(0x022FED94, kResetText);
        Plant32(0x0234B030, kPoolByte);
        Fill(kT1, 0x100, 0);
        Fill(kG, 4, 0);
        static constexpr s16 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        for (u32 d = 0; d < 8; d++) {
            Put16(kStepX + 4 * d, static_cast<u16>(kDx[d]));
            Put16(kStepY + 4 * d, static_cast<u16>(kDy[d]));
        }
        SetThirdList({});
        e = PutActor(6);
        d = Data(e);
        Put16(e + kEntTileX, 10);
        Put16(e + kEntTileY, 10);
    }
    u32 Run(u32 kind, u32 direction = 0) {
        ForgetCalls();
        Put16(d + kDataAction, kind);
        Put8(d + kDataDirection, direction);
        return Call(RunEntityBehaviour_routine, {e}).r0;
    }

    u32 stepOpen = 1, tileBlocks = 0;
    u32 e = 0, d = 0;
};

TEST_F(BehaviourRunTest, StepRefusalsAndTheirTileTest) {
    const struct {
        u32 statusC4, flags;
        u32 open;
        bool moved, tested;
    } cases[] = {
        {0, 0, 1, true, true},   {6, 0, 1, true, true},  {7, 0, 1, false, false},     {2, 0, 1, false, false},
        {5, 0, 1, false, false}, {0, 0, 0, false, true}, {0, 0x8000, 0, true, false}, // bit 15 steps without the tile
                                                                                      // test
    };
    for (const auto& c : cases) {
        Put8(d + kDataStatusC4, c.statusC4);
        Put16(d + kDataFlags, c.flags);
        Put8(d + 0x151, 0);
        stepOpen = c.open;
        Run(2, 3);
        EXPECT_EQ(CallsTo(kTileTest).size(), c.tested ? 1u : 0u) << c.statusC4 << " " << c.flags;
        EXPECT_EQ(CallsTo(kMove).size(), c.moved ? 1u : 0u) << c.statusC4 << " " << c.flags;
        if (c.moved) {
            EXPECT_EQ(Peek16(d + kDataAction), 2u);
        } else {
            EXPECT_EQ(Peek16(d + kDataAction), 0u) << "a refused step leaves kind 0";
            EXPECT_EQ(Peek8(d + 0x151), 1u);
        }
    }
}

TEST_F(BehaviourRunTest, AStepMovesRecordsAndEndsTheTurnEarly) {
    u32 oldPosition = 0;
    Ov29Fake(kRecordStep, [&](u32* r) { oldPosition = RecompRead32(r[2]); });
    EXPECT_EQ(Run(2, 3), 0u);
    EXPECT_EQ(ArgsOf(kTileTest, 2), (std::vector<std::vector<u32>>{{e, 3}}));
    EXPECT_EQ(ArgsOf(kMove, 4), (std::vector<std::vector<u32>>{{e, 11, 9, 0}})) << "direction 3 is (+1, -1)";
    EXPECT_EQ(ArgsOf(kRecordStep, 2), (std::vector<std::vector<u32>>{{e, 3}}));
    EXPECT_EQ(oldPosition, 10u | 10u << 16);
    EXPECT_TRUE(CallsTo(kBlocks).empty());
    EXPECT_TRUE(CallsTo(kResolve).empty());
    EXPECT_TRUE(CallsTo(kPending).empty());
    // A step onto negative coordinates keeps them signed.
    Put16(e + kEntTileX, 0);
    Run(2, 5);
    EXPECT_EQ(ArgsOf(kMove, 3).at(0), (std::vector<u32>{e, 0xFFFFFFFF, 9}));
}

TEST_F(BehaviourRunTest, KindsWithoutHandlerBecomeKind1) {
    for (u32 kind : {0u, 1u, 16u, 44u, 64u, 67u, 200u}) {
        Put8(d + kDataTurnBlocked, 0);
        Run(kind);
        EXPECT_EQ(Peek16(d + kDataAction), 1u) << kind;
        EXPECT_EQ(Peek8(d + kDataTurnBlocked), kind == 0 || kind == 1 ? 0u : 1u) << kind;
    }
    Run(50);
    EXPECT_EQ(ArgsOf(kHandler23, 2), (std::vector<std::vector<u32>>{{e, 355}}));
    EXPECT_EQ(Peek16(d + kDataAction), 50u) << "a handled kind keeps its value";
}

TEST_F(BehaviourRunTest, Kind57NamesTheEntityInItsMessage) {
    constexpr u32 kText57 = 0x0957;
    Plant32(0x022FED90, kText57);
    Run(57);
    EXPECT_EQ(Named(), (std::vector<std::vector<u32>>{{0, d, 0}})) << "the entity's name in slot 0";
    EXPECT_EQ(ArgsOf(kLog, 2), (std::vector<std::vector<u32>>{{e, kText57}}));
    EXPECT_EQ(ArgsOf(kStatusPass, 1), (std::vector<std::vector<u32>>{{1}})) << "the status pass, through its veneer";
}

TEST_F(BehaviourRunTest, EndOfTurnEffectsAndTheSelfWarp) {
    const struct {
        u32 blocks, word110, skip14E;
        size_t self, resolve, actionRoutine;
    } cases[] = {{0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}, {1, 2, 0, 1, 1, 1}, {1, 0, 1, 0, 0, 0}};
    for (const auto& c : cases) {
        tileBlocks = c.blocks;
        Plant32(d + 0x110, c.word110);
        Put8(d + kDataByte14E, c.skip14E);
        Run(1);
        EXPECT_EQ(CallsTo(kSelfEffect).size(), c.self) << c.blocks << c.word110 << c.skip14E;
        EXPECT_EQ(CallsTo(kResolve).size(), c.resolve);
        EXPECT_EQ(CallsTo(kPending).size(), c.resolve);
        EXPECT_EQ(CallsTo(kActionRoutine).size(), c.actionRoutine);
        if (c.actionRoutine) {
            EXPECT_EQ(CallsTo(kActionRoutine)[0].r0, 0u);
        }
    }
}

TEST_F(BehaviourRunTest, MarkedCountersResetOnRequest) {
    SetAction(d, 0, 0x11, 5, 4);
    SetAction(d, 1, 0x01, 5, 4);
    SetAction(d, 2, 0x10, 5, 4);
    Put8(d + 0x155, 1);
    Run(1);
    EXPECT_EQ(Counter(d, 0), 0u);
    EXPECT_EQ(Counter(d, 1), 4u);
    EXPECT_EQ(Counter(d, 2), 4u) << "marked but not in use";
    EXPECT_EQ(Peek8(d + 0x155), 0u);
    EXPECT_EQ(ArgsOf(kLog, 2), (std::vector<std::vector<u32>>{{e, kResetText}}));
    Put8(Action(d, 0), 0x01);
    Put8(d + 0x155, 1);
    Run(1);
    EXPECT_TRUE(CallsTo(kLog).empty()) << "no marked record, no message";
}

TEST_F(BehaviourRunTest, ActionRoutineStopsTheTurnThroughTheGlobalByte) {
    Ov29Returns(kActionRoutine, 1);
    Put8(kG + 1, 1);
    EXPECT_EQ(Run(8), 1u);
    EXPECT_TRUE(CallsTo(kHandler8).empty());
    Put8(kG + 1, 0);
    EXPECT_EQ(Run(8), 0u);
    EXPECT_EQ(CallsTo(kHandler8).size(), 1u);
    SetMs8(kMsTurnsBlocked, 1);
    EXPECT_EQ(Run(8), 0u);
    EXPECT_TRUE(CallsTo(kHandler8).empty()) << "the mode ends first";
    SetMs8(kMsTurnsBlocked, 0);
    CacheLeader(0);
    Free(Actor(0));
    EXPECT_EQ(Run(8), 0u);
    EXPECT_TRUE(CallsTo(kHandler8).empty()) << "no leader: the mode ends";
    EXPECT_EQ(Ms8(kMsEndRequest), 1u) << "ended for the leader gone";
}

TEST_F(BehaviourRunTest, RemovedByItsHandlerTouchesNothingMore) {
    Ov29Fake(kHandler8, [this](u32*) {
        RecompWrite32(e + kEntKind, 0);
        for (u32 i = 0; i < kDataBytes; i += 4) RecompWrite32(d + i, 0x5A5A5A5A);
    });
    EXPECT_EQ(Run(8), 0u);
    EXPECT_TRUE(CallsTo(kClearD2).empty());
    EXPECT_TRUE(CallsTo(kResolve).empty());
    for (u32 i = 0; i < kDataBytes; i += 4) ASSERT_EQ(Peek32(d + i), 0x5A5A5A5Au) << i;
}

} // namespace
} // namespace behaviour_run_test

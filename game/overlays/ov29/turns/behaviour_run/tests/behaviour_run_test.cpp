// An entity's turn: the step of kind 2 (refusals by status and tile test,
// the tile-test skip, the move and its recorded step, the early end after a
// move, a leader's view marks), kinds without a handler, every other kind's
// handler (recorded: each has its own tests), the counter reset of marked records, the
// end-of-turn effects with the warp off a blocked tile, the action routine's
// stop, and an entity removed by its handler. On the planted grid of the
// move fixture the turn's own callees run for real: the effect wait, the
// hold test, the status-D2 clear, the party panels, the action routine with
// its recorded steps and follow-up, the box and frame waits, the view focus,
// the step test, the tile move and step record, the tile test, the warp, the
// pending points, the names and the message log (the action routine, the
// tile test, the own-tile warp, the points and the kind-50 handler behind
// recorders, where a test counts their calls). Doubled to their contracts
// are the routines no translation serves: the effect resolution, the
// overlay-10 effect waits, the follow-up checks of a mover, the routine
// behind kind 35's veneer and the status pass behind its veneer.
#include <vector>

#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/party_panels.h"

namespace behaviour_run_test {
namespace {
using namespace move_fixture;

constexpr u32 kBlocks = TileBlocksEntity_routine.address, kSelfEffect = TryEffectOnSelf_routine.address,
              kResolve = ResolveEffectLarge_routine.address, kPending = ApplyPendingPoints_routine.address,
              kActionRoutine = EntityActionRoutine_routine.address,
              kHandler23 = UseEffectIdRepeatedly_routine.address;
constexpr u32 kT1 = 0x0224C000, kT2 = 0x0224C100, kG = 0x0224C200, kStepX = 0x0224C300, kStepY = 0x0224C302,
              kGlobalA = 0x0224C240, kGlobalB = 0x0224C244, kPoolByte = 0x0224C248;
constexpr u32 kResetText = 0x0777, kBlockedText = 0x0778;
// The action routine's words: the speed record, the speed and tile-changed
// words, the glide vectors (a tile in 24 frames).
constexpr u32 kSpeedRecord = 0x0224C400, kStepSpeed = 0x0224C410, kActionSpeed = 0x0224C414,
              kTileChanged = 0x0224C418, kVectors = 0x0224C500;
// The effect wait's shown level and the kind-50 handler's result word.
constexpr u32 kShownCell = 0x0224C600, kShown = 0x0224C610, kEffectResult = 0x0224C680;
// The warp's turn counter and the routine that ends it.
constexpr u32 kWarpCounter = 0x0224C700, kWarpEnd = 0x0224C710;

// The routine the status pass's veneer reaches through its pool word, and
// the one behind kind 35's veneer.
constexpr u32 kStatusPass = 0x020F0400, kHandler35 = 0x020F0500;

constexpr s32 kX = 10, kY = 13; // off the diagonal: x read for y shows
using Tile2 = std::pair<s32, s32>;

class BehaviourRunTest : public MoveFixture, public ov29panels::WithPartyPanels<BehaviourRunTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // No button held: ending a run waits for no direction to be let go.
        Plant32(0x022F3088, 0x023FA000);
        PlantZero(0x023FA000, 2);
        // No effect raised the display level: the effects' wait restores nothing.
        Plant32(0x022E3A3C, 0x023FA004);
        PlantZero(0x023FA004, 1);
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        SetMs8(kMsByte78B, 0);         // no run under way
        SetMs8(kMsByte78C, 0);
        SetMs8(kMsByte12AA8, 0);    // no tile object waiting to be placed
        SetMs8(kMsFloorFlag00F, 0); // no points pending
        SetMs8(kMsGridKind, 0);     // a grid kind without fixed-kind flags: the warp allowed
        UsePartyPanels();
        Ov29Double(kResolve); // ResolveEffectLarge (entity)
        Ov29Through(ApplyQueuedTileObject_routine.address, &ApplyQueuedTileObject);
        for (auto [a, fn] : {std::pair{kBlocks, &TileBlocksEntity},
                             {kSelfEffect, &TryEffectOnSelf},
                             {kPending, &ApplyPendingPoints},
                             {kActionRoutine, &EntityActionRoutine},
                             {kHandler23, &UseEffectIdRepeatedly}})
            Ov29Through(a, fn);
        Plant32(0x022EF9C4, kStatusPass);
        Spy(kStatusPass);
        Plant32(0x0230F148, kHandler35);
        Fake(kHandler35, [this](u32* r) {
            EXPECT_EQ(r[0], e) << "the acting entity";
            if (onHandler35) onHandler35();
        });
        // The effect wait: overlay 10 runs nothing, the shown level full.
        OverlayDouble(10, Ov10EffectsRunning_routine.address, fentest::ReturnsValue(0));
        OverlayDouble(10, Ov10EffectsSettle_routine.address);
        for (u32 pool : {0x022DE494u, 0x022DE5ECu, 0x022DE604u, 0x022DE61Cu, 0x022DE634u}) Plant32(pool, kShownCell);
        Plant32(kShownCell, kShown);
        Fill(kShown, 0x60, 0);
        Put16(kShown + 4, 256);
        // The action routine: normal speed, its words, the glide vectors; the
        // trigger wave has fired, so that the trigger-tile test stops early.
        Plant32(0x0204AEEC, kSpeedRecord);
        Fill(kSpeedRecord, 0x20, 0);
        Plant32(0x02304FD4, kStepSpeed);
        Plant32(0x02305584, kActionSpeed);
        Plant32(0x02305580, kTileChanged);
        Plant32(0x02304FD8, kVectors);
        Plant32(0x02304FDC, kVectors + 2);
        for (u32 d = 0; d < 8; d++) {
            Put16(kVectors + 4 * d, static_cast<u32>(kMoveStepX[d] * 256));
            Put16(kVectors + 4 * d + 2, static_cast<u32>(kMoveStepY[d] * 256));
        }
        SetMs8(kMsByte793, 1);
        // A mover's follow-up checks (entity, or none).
        for (u32 a : {GoalEntityDepartCheck_routine.address, HandleTileObjectUnder_routine.address})
            Ov29Fake(a, [](u32* r) { EXPECT_NE(r[0], 0u) << "an entity"; });
        Ov29Double(LeaderDepartureCheck_routine.address);
        Ov29Through(ModeByte0CClear_routine.address, &ModeByte0CClear);
        // The warp: no turning, the routine behind the veneer that ends it
        // (entity, 0, 1), the grid kind allowing it, no view change.
        Plant32(0x023210FC, kWarpCounter);
        Plant32(kWarpCounter, 1);
        Plant32(0x02321248, kWarpEnd);
        Fake(kWarpEnd, [](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        Ov29Double(UpdateViewDisplay_routine.address);
        // The player holds both buttons: a wait for a free message box ends at once.
        Put16(PlantPool(0x0234BABC, 4), 3);
        Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
        // The kind-50 handler's result word and its refusal line.
        Plant32(0x022F61F8, kEffectResult);
        Plant32(0x022F61FC, kBlockedText);
        PlantStepTest(0x02300F24, 0x02300F28, 0x02300F2C);
        // A leader in party slot 0, found through its cache.
        const u32 leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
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
        for (u32 d = 0; d < 8; d++) {
            Put16(kStepX + 4 * d, static_cast<u32>(kMoveStepX[d]));
            Put16(kStepY + 4 * d, static_cast<u32>(kMoveStepY[d]));
        }
        e = Stand(6, kX, kY);
        d = Data(e);
        Put8(d + kDataStatus49, 0x5C); // the byte before the action number: no part of it
        // The bytes after the direction, +0xC4 and +0xD0 (its counter), past
        // a byte's sign: no part of the fields read.
        Put8(d + kDataDirection + 1, 0x8D);
        Put8(d + kDataStatusC4 + 1, 0x91);
        Put8(d + kDataCounterD1, 0x83);
        // The bytes beside the flags the turn stores and tests: no animation
        // to re-pick (99), the repeat byte set, two spare bytes set.
        Put8(d + kDataForcedAnim, 99);
        Put8(d + kDataByte23D, 1);
        Put8(d + kDataByte14E + 1, 0x5A);
        Put8(d + kDataTurnBlocked + 1, 0x5A);
        Plant32(e + kEntHeight, 0); // on the ground
        OpenExits(kX, kY);
        Forget();
    }
    u32 Run(u32 kind, u32 direction = 0) {
        Forget();
        Put16(d + kDataAction, kind);
        Put8(d + kDataDirection, direction);
        return Call(RunEntityBehaviour_routine, {e}).r0;
    }
    // The entity back on its tile with no steps recorded.
    void Home() {
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++)
                if (Peek32(Tile(x, y) + kTrOccupant) == e) Plant32(Tile(x, y) + kTrOccupant, 0);
        Stand(6, kX, kY);
        Put16(d + kDataMoveCount, 0);
    }
    // The third list's first entity, one tile along with its step recorded,
    // so that the action routine plays it.
    u32 GiveMoverAStep() {
        const u32 mover = Stand(7, 20, 5);
        Third(0, mover);
        Put16(d + kDataMoveCount, 0);
        Put16(kScratch, 20);
        Put16(kScratch + 2, 5);
        Plant32(Tile(20, 5) + kTrOccupant, 0);
        Put16(mover + kEntTileX, 21);
        Plant32(Tile(21, 5) + kTrOccupant, mover);
        Call(RecordMoveStep_routine, {mover, 2, kScratch});
        return mover;
    }
    static constexpr u32 kScratch = 0x0224C800;
    // The turn's own marks over values of their own, so that each store shows.
    void PlantTurnMarks() {
        for (u32 at : {kDataByte109, kDataByteFC, kDataViewed, kDataNoD2Clear, kDataPendingTile}) Put8(d + at, 0x5C);
        // The halfword partners of the two cleared bytes set: neither is cleared with them.
        Put8(d + kDataUseMark, 2);
        Put8(d + kDataFlagFD, 1);
        Put8(kGlobalA, 0x5C);
        Put8(kGlobalB, 0x5C);
        SetMs32(kMsFloorStart0C4, 0x5C5C5C5C); // the acting entity's word
    }
    // The marks as every turn leaves them, the turn blocked or not.
    std::vector<fentest::ChangedBytes> TurnMarks(u32 blocked) {
        using fentest::At8;
        return {At8(d + kDataByte109, 0), At8(d + kDataByteFC, 0),      fentest::At32(Ms(kMsFloorStart0C4), e),
                At8(d + kDataViewed, 0),  At8(d + kDataNoD2Clear, 0),   At8(kGlobalA, 0),
                At8(kGlobalB, 0),         At8(d + kDataPendingTile, 1), At8(d + kDataTurnBlocked, blocked)};
    }
    // The bytes the turn's real callees keep for themselves (their tests
    // check them): the mode's byte +0x0C, the tracked effects, the other
    // actors' blocks, its status D2 and three more of its own, the action routine's words,
    // the view and floor words, the pool byte, the party panels, and the
    // message log's lines, text and mode marks.
    std::vector<fentest::ChangedBytes> CalleesAsLeft(fentest::MemoryWatch& watch) {
        std::vector<std::pair<u32, u32>> ranges = ov29services::TextScratchRanges();
        ranges.insert(ranges.end(), {{kHolder, kHolder + 0x3000}, {Ms(0x1D8), Ms(0x1DC)}, {Ms(0x78B), Ms(0x78D)}});
        return watch.AsLeftWithin(ranges) +
               watch.AsLeftWithin({{Ms(0x0C), Ms(0x0D)},
                                   {Ms(kMsRecords618), Ms(kMsRecords618) + 0x30},
                                   {Ms(kMsEntityData), d},
                                   {d + kDataBytes, Ms(kMsEntityData) + 20 * kDataBytes},
                                   {d + kDataStatusD2, d + kDataStatusD2 + 1},
                                   {d + 0x10B, d + 0x10C},
                                   {d + 0x218, d + 0x220},
                                   {kSpeedRecord, kTileChanged + 4},
                                   {Ms(0x3E1C), Ms(0x3E20)},
                                   {Ms(0x1A238), Ms(0x1A23C)},
                                   {kPoolByte, kPoolByte + 1},
                                   {ov29panels::kGlobalRecord, ov29panels::kPanels + 0x240}});
    }

    // The turn's own recorded callees after a dispatch that did not move the
    // entity: for a kind that is not 0, 1, 2 or 5 the action routine (entity)
    // and the frame wait (10) first; then the status pass (1), the mode's
    // follow-up (none), the own-tile test (entity, its position), the
    // resolution and the points (entity). A mode whose end is pending skips
    // the follow-up.
    void ExpectUpkeepCalls(bool acts, bool modeGoesOn = true) {
        const std::vector<fentest::ArgList> none, entity{{e}};
        ExpectCallsTo(kActionRoutine, acts ? entity : none);
        ExpectCallsTo(kFrame, acts ? std::vector<fentest::ArgList>{{10}} : none);
        // An acting entity that does not lead first waits for the message box (10).
        ExpectCallsTo(WaitMessageBoxFree_routine.address,
                      acts && Peek8(d + kDataLeader) == 0 ? std::vector<fentest::ArgList>{{10}} : none);
        ExpectCallsTo(kStatusPass, {{1}});
        ExpectCallsTo(ApplyQueuedTileObject_routine.address, entity);
        ExpectCallsTo(ModeByte0CClear_routine.address, modeGoesOn ? std::vector<fentest::ArgList>{{}} : none);
        ExpectCallsTo(kBlocks, {{e, e + kEntTileX}});
        ExpectCallsTo(kResolve, entity);
        ExpectCallsTo(kPending, entity);
    }

    std::function<void()> onHandler35;
    u32 e = 0, d = 0;
};

TEST_F(BehaviourRunTest, StepRefusalsAndTheirTileTest) {
    // The tile up-right, (kX + 1, kY - 1), open or closed; bit 15 of the flags steps
    // without the tile test, so it steps onto a closed tile too.
    const struct {
        u32 statusC4, flags;
        bool open, moved;
    } cases[] = {
        {0, 0, true, true},  {6, 0, true, true},  {7, 0, true, false}, {2, 0, true, false},  {5, 0, true, false},
        {3, 0, true, false}, {4, 0, true, false}, {1, 0, true, true},  {0, 0, false, false}, {0, 0x8000, false, true},
    };
    Ov29Through(NeighbourTileTestF_routine.address, &NeighbourTileTestF);
    for (const auto& c : cases) {
        Home();
        Put8(d + kDataStatusC4, c.statusC4);
        Put16(d + kDataFlags, c.flags);
        Put8(d + kDataRefused, 0);
        Terrain(kX + 1, kY - 1, c.open ? kTerrainOpen : kTerrainClosed);
        Put8(d + kDataTurnBlocked, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Run(2, 3);
        EXPECT_EQ(Peek8(d + kDataTurnBlocked), 0u) << "a step does not block the turn";
        // The tile test (entity, direction) unless a status refused the step
        // first or the flag skips it.
        const bool tested = (c.statusC4 < 2 || c.statusC4 == 6) && c.flags == 0;
        ExpectCallsTo(NeighbourTileTestF_routine,
                      tested ? std::vector<fentest::ArgList>{{e, 3}} : std::vector<fentest::ArgList>{});
        const std::vector<fentest::BusStore> stores = watch.Stores();
        EXPECT_EQ(TileOf(e), c.moved ? Tile2(kX + 1, kY - 1) : Tile2(kX, kY)) << c.statusC4 << " " << c.flags;
        EXPECT_EQ(Peek16(d + kDataMoveCount), c.moved ? 1u : 0u);
        // A step is no acting kind; a refused one runs the whole upkeep, a
        // move ends the turn before the own-tile test.
        if (c.moved) {
            ExpectCallsTo(kStatusPass, {{1}});
            ExpectCallsTo(kFrame, {});
            ExpectCallsTo(kBlocks, {});
            ExpectCallsTo(kResolve, {});
        } else {
            ExpectUpkeepCalls(false);
        }
        if (c.moved) {
            EXPECT_EQ(Peek16(d + kDataAction), 2u);
        } else {
            EXPECT_EQ(Peek16(d + kDataAction), 0u) << "a refused step leaves kind 0";
            EXPECT_NE(std::find(stores.begin(), stores.end(), fentest::BusStore{d + kDataAction, 2, 0}), stores.end())
                << "the kind stored as a halfword";
            EXPECT_EQ(Peek8(d + kDataRefused), 1u);
        }
    }
    // Up-left: the step table's -1s are whole halfwords.
    Home();
    Put8(d + kDataStatusC4, 0);
    Put16(d + kDataFlags, 0);
    Terrain(kX - 1, kY - 1, kTerrainOpen);
    Run(2, 5);
    EXPECT_EQ(TileOf(e), Tile2(kX - 1, kY - 1));
}

// A leader's refused step waits a frame (86) while the view mark is set and
// resets both marks; a leader under status D0 2 resets them after a step.
TEST_F(BehaviourRunTest, ALeadersStepResetsTheViewMarks) {
    const struct {
        u32 leader, statusC4, statusD0;
        s32 mark;
        bool waits, reset;
    } cases[] = {
        {1, 7, 0, 0, true, true},   {1, 7, 0, 5, true, true},     {1, 7, 0, -2, false, true},
        {0, 7, 0, 5, false, false}, {1, 0, 2, 5, false, true},    {1, 0, 1, 5, false, false},
        {0, 0, 2, 5, false, false}, {1, 7, 0, 0x180, true, true}, // a mark past a byte is not negative
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.leader << " " << c.statusC4 << " " << c.statusD0 << " " << c.mark);
        Home();
        Put8(d + kDataLeader, c.leader);
        Put8(d + kDataStatusC4, c.statusC4);
        Put8(d + kDataStatusD0, c.statusD0);
        SetMs16(0x1D8, static_cast<u32>(c.mark));
        SetMs16(0x1DA, 0x1234);
        Run(2, 3);
        EXPECT_EQ(TileOf(e), c.statusC4 == 0 ? Tile2(kX + 1, kY - 1) : Tile2(kX, kY));
        size_t waits = 0;
        for (const auto& call : CallsTo(kFrame)) waits += call.r0 == 86;
        EXPECT_EQ(waits, c.waits ? 1u : 0u);
        ExpectCallsTo(kFrame, c.waits ? std::vector<fentest::ArgList>{{86}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Ms16(0x1D8), c.reset ? 0xFFFFu : static_cast<u32>(c.mark) & 0xFFFF);
        EXPECT_EQ(Ms16(0x1DA), c.reset ? 0xFFFFu : 0x1234u);
    }
}

TEST_F(BehaviourRunTest, AStepMovesRecordsAndEndsTheTurnEarly) {
    EXPECT_EQ(Run(2, 3), 0u);
    EXPECT_EQ(TileOf(e), Tile2(kX + 1, kY - 1)) << "direction 3 is (+1, -1)";
    EXPECT_EQ(Peek32(Tile(kX + 1, kY - 1) + kTrOccupant), e);
    EXPECT_EQ(Peek32(Tile(kX, kY) + kTrOccupant), 0u);
    // The step recorded from the tile it left, toward direction 3.
    const u32 step = d + kDataMoveSteps;
    EXPECT_EQ(Peek16(d + kDataMoveCount), 1u);
    EXPECT_EQ(S32(step + 4), kX);
    EXPECT_EQ(S32(step + 8), kY);
    EXPECT_EQ(Peek32(step + 0x0C), 3u);
    // A turn that moved ends before the tile test and the end-of-turn effects.
    EXPECT_TRUE(CallsTo(kBlocks).empty());
    EXPECT_TRUE(CallsTo(kResolve).empty());
    EXPECT_TRUE(CallsTo(kPending).empty());
}

// After a step under condition 13 the tile under the entity is reworked,
// unless +0xEF is 3 or it holds record 16; condition 111 reworks it without
// that held-record test.
TEST_F(BehaviourRunTest, AConditionThirteenStepReworksItsNewTile) {
    constexpr u32 kRework = OpenTileDeferred_routine.address;
    Ov29Through(kRework, &OpenTileDeferred);
    const struct {
        bool condition13;
        u32 byteEF;
        bool condition111, holds16, reworked;
    } cases[] = {{true, 0, false, false, true}, {true, 3, false, false, false}, {false, 0, false, false, false},
                 {true, 0, true, false, true},  {true, 0, false, true, false},  {true, 0, true, true, true}};
    for (const auto& c : cases) {
        Home();
        ov29conditions::SetConditionBit(e, 13, c.condition13);
        Put8(d + kDataHidden, c.byteEF);
        Put8(d + kDataHeldItem + kGameRecFlags, c.holds16 ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, 16);
        held.clear();
        if (c.condition111) held[e] = {111};
        Run(2, 3);
        ASSERT_EQ(TileOf(e), Tile2(kX + 1, kY - 1));
        const auto calls = CallsTo(kRework);
        ASSERT_EQ(calls.size(), c.reworked ? 1u : 0u)
            << c.condition13 << " " << c.byteEF << " " << c.condition111 << " " << c.holds16;
        if (c.reworked) {
            EXPECT_EQ(calls[0].r0, e + kEntTileX) << "the entity's own position";
        }
    }
}

// Kind 38 on the mode's key position copies +0x40CC values 1 and 2 to
// +0x40D0; elsewhere, or with another value, +0x40D0 stays.
TEST_F(BehaviourRunTest, Kind38OnTheKeyPositionPassesTheModeWordOn) {
    const struct {
        bool onKey;
        u32 word40CC, word40D0;
    } cases[] = {{true, 1, 1}, {true, 2, 2}, {true, 3, 7}, {false, 1, 7}};
    for (const auto& c : cases) {
        Home();
        SetMs32(kMsContinuedFloor, 7);
        SetMs32(kMsWord40CC, c.word40CC);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs16(kMsKeyPos2, c.onKey ? kX : kX + 5), SetMs16(kMsKeyPos2 + 2, kY);
        Put8(kG, 0);
        Put8(kG + 1, 0x5A);
        Run(38, 5);
        EXPECT_EQ(Ms32(kMsContinuedFloor), c.word40D0) << c.onKey << " " << c.word40CC;
        EXPECT_EQ(Ms8(kMsRestoredNoTurns), 1u);
        EXPECT_EQ(Peek8(kG), 5u) << "the facing kept in the global record";
        EXPECT_EQ(Peek8(kG + 1), 0x5Au) << "a byte store";
        // The mode's byte +0x06 set by kind 38 leaves the mode's end pending.
        ExpectUpkeepCalls(true, false);
    }
}

TEST_F(BehaviourRunTest, KindsWithoutHandlerBecomeKind1) {
    // Kinds 0, 1 and 4 leave the turn unblocked; 3, 5 and the rest block it.
    // 0x102 is a kind above 66 whose low byte alone would be the step's.
    PlantZero(kT1 + 2 * 0x102, 1);
    for (u32 kind : {0u, 1u, 3u, 4u, 5u, 16u, 44u, 64u, 67u, 200u, 0x102u}) {
        const bool unblocked = kind == 0 || kind == 1 || kind == 4;
        Put8(d + kDataTurnBlocked, 0);
        PlantTurnMarks();
        fentest::MemoryWatch watch = WatchMemory();
        Run(kind);
        watch.ExpectChanges(CalleesAsLeft(watch) + TurnMarks(unblocked ? 0 : 1) +
                            std::vector<fentest::ChangedBytes>{fentest::At16(d + kDataAction, 1)});
        {
            SCOPED_TRACE(kind);
            ExpectUpkeepCalls(kind != 0 && kind != 1 && kind != 5);
        }
        EXPECT_EQ(Peek16(d + kDataAction), 1u) << kind;
        EXPECT_EQ(Peek8(d + kDataTurnBlocked), unblocked ? 0u : 1u) << kind;
    }
    // Kind 23 uses effect 352, kind 50 effect 355; under status D0 1 their
    // handler refuses with its line.
    Put8(d + kDataStatusD0, 1);
    for (auto [kind, effect] : {std::pair{23u, 352u}, {50u, 355u}}) {
        Plant32(kSecond + kSsRowState, kRowsIdle); // the last line shown and gone
        Run(kind);
        ExpectCallsTo(kHandler23, {{e, effect}});
        EXPECT_EQ(Logged(), std::vector<u32>{kBlockedText});
        EXPECT_EQ(Peek16(d + kDataAction), kind) << "a handled kind keeps its value";
    }
}


// Every handled kind hands the acting entity to its own handler, and to no
// other; the handler keeps the kind (no kind-1 store) and the turn is blocked.
TEST_F(BehaviourRunTest, HandledKindsReachTheirHandler) {
    constexpr u32 kHandler37 = TriggerTileObject_routine.address;
    const u32 handlers[] = {PutItemOnFloorAction_routine.address,
                            ActionKind9Routine_routine.address,
                            SwapWithFloorItemAction_routine.address,
                            SecondRefSlotVeneer_routine.address,
                            TalkToFrontEntity_routine.address,
                            UseEntryRepeatedly_routine.address,
                            RunEntityActionRepeats_routine.address,
                            PoolJumpVeneerB_routine.address,
                            kHandler37,
                            UseReferencedRec_routine.address,
                            GiveItemToEntityAction_routine.address,
                            TakeHeldItemAction_routine.address,
                            FlagRefEntityAction_routine.address,
                            SwapUnderfootItemAction_routine.address,
                            MarkItemAction_routine.address,
                            UnmarkItemsAction_routine.address,
                            SwapHeldItemAction_routine.address,
                            PoolJumpVeneerC_routine.address,
                            ActionKind66Veneer_routine.address};
    for (u32 h : handlers) Ov29Double(h);
    const struct {
        u32 kind, handler;
    } cases[] = {
        {8, handlers[0]},   {9, handlers[1]},   {10, handlers[2]},  {13, handlers[3]},  {14, handlers[3]},
        {18, handlers[3]},  {19, handlers[4]},  {20, handlers[5]},  {21, handlers[6]},  {36, handlers[7]},
        {37, kHandler37},   {49, handlers[9]},  {54, handlers[10]}, {55, handlers[11]}, {56, handlers[12]},
        {58, handlers[13]}, {60, handlers[14]}, {61, handlers[15]}, {62, handlers[16]}, {63, handlers[17]},
        {66, handlers[18]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Put8(d + kDataTurnBlocked, 0);
        PlantTurnMarks();
        Put16(d + kDataAction, c.kind);
        fentest::MemoryWatch watch = WatchMemory();
        Run(c.kind);
        watch.ExpectChanges(CalleesAsLeft(watch) + TurnMarks(1));
        ExpectUpkeepCalls(true);
        for (u32 h : handlers) {
            // Kind 37's handler takes the entity's position and two zeros.
            const fentest::ArgList args =
                h == kHandler37 ? fentest::ArgList{e, e + kEntTileX, 0, 0} : fentest::ArgList{e};
            ExpectCallsTo(h, h == c.handler ? std::vector<fentest::ArgList>{args} : std::vector<fentest::ArgList>{});
        }
        EXPECT_EQ(Peek16(d + kDataAction), c.kind);
    }
}

// Kinds 11, 39 and 65 run their handler after the empty routine when the
// kind's flag says so; otherwise they name the entity in the no-handler line.
TEST_F(BehaviourRunTest, ItemKindsAskTheKindFlagFirst) {
    constexpr u32 kFlag = KindFlag20Of_routine.address, kNoOp = ReturnOnly_at_022F996C_routine.address,
                  kHandler11 = UseActionItemSequence_routine.address;
    u32 flag = 0;
    Ov29Fake(kFlag, [&](u32*) { return flag; });
    Ov29Double(kNoOp);
    Ov29Double(kHandler11);
    for (u32 kind : {11u, 39u, 65u})
        for (u32 f : {0u, 1u}) {
            SCOPED_TRACE(kind * 10 + f);
            flag = f;
            Plant32(kSecond + kSsRowState, kRowsIdle); // the last row's line shown and gone
            Run(kind);
            ExpectCallsTo(kFlag, {{d}});
            std::vector<u32> order;
            for (const auto& call : fentest::callLog.calls)
                if (call.address == kNoOp || call.address == kHandler11) {
                    EXPECT_EQ(call.r0, e);
                    order.push_back(call.address);
                }
            using Names = std::vector<std::pair<u32, u32>>;
            const std::vector<u32> handled = {kNoOp, kHandler11}, logged = {3568};
            EXPECT_EQ(order, f ? handled : std::vector<u32>());
            EXPECT_EQ(names, f ? Names() : Names({{0, d}}));
            EXPECT_EQ(Logged(), f ? std::vector<u32>() : logged);
            EXPECT_EQ(Peek16(d + kDataAction), kind);
        }
    // The no-handler line is the entity's own: hidden, it is not logged.
    flag = 0;
    hidden[e] = true;
    Plant32(kSecond + kSsRowState, kRowsIdle);
    Run(11);
    EXPECT_TRUE(lines.empty());
}

// Kind 59 chooses the entity in the pointer table's slot its behaviour byte names.
TEST_F(BehaviourRunTest, Kind59ChoosesTheEntityOfItsSlot) {
    Put8(d + 0x4E, 0); // the leader's slot
    Put8(d + 0x4F, 6); // the entity's own, next to it
    SetMs32(kMsLeaderChange, 0x5C5C5C5C);
    PlantTurnMarks();
    Put8(d + kDataTurnBlocked, 0);
    Put16(d + kDataAction, 59);
    fentest::MemoryWatch watch = WatchMemory();
    Run(59);
    watch.ExpectChanges(CalleesAsLeft(watch) + TurnMarks(1) +
                        std::vector<fentest::ChangedBytes>{fentest::At32(Ms(kMsLeaderChange), Actor(0))});
    ExpectUpkeepCalls(true);
}
TEST_F(BehaviourRunTest, TheKindsTableAsksForAStatusTurnFirst) {
    constexpr u32 kTurn = TurnByStatusD0_routine.address, kLeaderTurn = LeaderFacingRoll_routine.address;
    Ov29Through(kTurn, &TurnByStatusD0);
    Ov29Through(kLeaderTurn, &LeaderFacingRoll);
    Put8(kT1 + 2 * 16, 1);
    Put8(kT2 + 2 * 16, 1);
    Run(44);
    EXPECT_TRUE(CallsTo(kTurn).empty()) << "kind 44's entry asks for none";
    Run(16);
    ExpectCallsTo(kTurn, {{e, 1}}); // T2's byte of the kind
    ExpectCallsTo(kLeaderTurn, {});
    // The leader turns by its own roll, with the same reverse flag.
    Put8(d + kDataLeader, 1);
    Run(16);
    EXPECT_TRUE(CallsTo(kTurn).empty());
    ExpectCallsTo(kLeaderTurn, {{e, 1}});
    // A kind past 0x7FFF indexes both tables by its whole halfword (the
    // entries below the tables, as a signed one would reach, left clear).
    Put8(d + kDataLeader, 0);
    PlantZero(kT1 - 2 * 0x7FF0, 1);
    Put8(kT1 + 2 * 0x8010, 1);
    Put8(kT2 + 2 * 0x8010, 1);
    Run(0x8010);
    ExpectCallsTo(kTurn, {{e, 1}});
}

TEST_F(BehaviourRunTest, Kind57NamesTheEntityInItsMessage) {
    constexpr u32 kText57 = 0x0957;
    Plant32(0x022FED90, kText57);
    Run(57);
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, d}})) << "the entity's name in slot 0";
    EXPECT_EQ(Named(0), PlainKindName(1));
    EXPECT_EQ(Logged(), std::vector<u32>{kText57});
    ExpectCallsTo(kStatusPass, {{1}}); // the status pass, through its veneer
    ExpectUpkeepCalls(true);
    // The line is the entity's own: hidden, it is not logged.
    hidden[e] = true;
    Plant32(kSecond + kSsRowState, kRowsIdle); // the last line shown and gone
    Run(57);
    EXPECT_TRUE(lines.empty());
}

TEST_F(BehaviourRunTest, EndOfTurnEffectsAndTheSelfWarp) {
    // A closed own tile blocks the entity: it is warped to the one open tile
    // left; with +0x110 above 1 the action routine runs first, and a leader
    // gone then ends the turn there (the last row: the leader stays gone).
    const struct {
        bool blocked;
        u32 word110, skip14E;
        size_t resolve, actionRoutine;
        bool leaderGone = false;
    } cases[] = {{false, 0, 0, 1, 0},
                 {true, 0, 0, 1, 0},
                 {true, 1, 0, 1, 0},
                 {true, 2, 0, 1, 1},
                 {true, 0, 1, 0, 0},
                 // The word is signed and whole: below 0 it is not above 1, 0x100 is.
                 {true, 0x80000002, 0, 1, 0},
                 {true, 0x100, 0, 1, 1},
                 {true, 2, 0, 0, 1, true}}; // the leader stays gone: last
    for (const auto& c : cases) {
        Home();
        if (c.leaderGone) {
            CacheLeader(0);
            Free(Actor(0));
        }
        AllTerrain(0);
        Terrain(33, 7, kTerrainOpen);
        Terrain(kX, kY, c.blocked ? kTerrainClosed : kTerrainOpen);
        Plant32(d + 0x110, c.word110);
        Put8(d + kDataByte14E, c.skip14E);
        Run(1);
        SCOPED_TRACE(testing::Message() << c.blocked << " " << c.word110 << " " << c.skip14E << " " << c.leaderGone);
        const bool warped = c.blocked && c.skip14E == 0 && !c.leaderGone;
        const std::vector<fentest::ArgList> none, entity{{e}};
        // The tile test (entity, its position) unless +0x14E skips it, and
        // the warp's own test of it; the action routine (0) before the warp
        // (entity); the resolution and the points (entity) closing the turn.
        std::vector<fentest::ArgList> tileTests;
        if (!c.skip14E) tileTests.push_back({e, e + kEntTileX});
        if (warped) tileTests.push_back({e, e + kEntTileX});
        ExpectCallsTo(kBlocks, tileTests);
        ExpectCallsTo(kSelfEffect, warped ? entity : none);
        EXPECT_EQ(TileOf(e), warped ? Tile2(33, 7) : Tile2(kX, kY));
        if (warped) {
            EXPECT_EQ(Peek32(Tile(33, 7) + kTrOccupant), e);
        }
        ExpectCallsTo(kResolve, c.resolve ? entity : none);
        ExpectCallsTo(kPending, c.resolve ? entity : none);
        ExpectCallsTo(kActionRoutine, c.actionRoutine ? std::vector<fentest::ArgList>{{0}} : none);
    }
}

TEST_F(BehaviourRunTest, MarkedCountersResetOnRequest) {
    const auto action = [this](u32 i) { return d + kDataObjects + 8 * i; };
    const auto set = [&](u32 i, u32 flags) {
        Put8(action(i), flags);
        Put16(action(i) + 4, 5);
        Put8(action(i) + 6, 4);
        Put8(action(i) + 7, 0x40 + i); // the extra byte after the count is not reset with it
    };
    set(0, 0x11);
    set(1, 0x01);
    set(2, 0x10);
    set(3, 0x11); // the last record
    set(4, 0x11); // the fifth action record after the four: not one of them
    // Bit 2 of every record's second flags, cleared in those in use.
    for (u32 i = 0; i <= kObjectEntries; i++) Put16(action(i) + gamestate::kInstFlags2, 0xA5A7);
    Put8(d + 0x155, 1);
    PlantTurnMarks();
    fentest::MemoryWatch watch = WatchMemory();
    Run(1);
    watch.ExpectChanges(CalleesAsLeft(watch) + TurnMarks(0) +
                        std::vector<fentest::ChangedBytes>{
                            fentest::At16(d + kDataAction, 1),
                            fentest::At16(action(0) + gamestate::kInstFlags2, 0xA5A3),
                            fentest::At16(action(1) + gamestate::kInstFlags2, 0xA5A3),
                            fentest::At16(action(3) + gamestate::kInstFlags2, 0xA5A3), fentest::At8(action(0) + 6, 0),
                            fentest::At8(action(3) + 6, 0), fentest::At8(d + 0x155, 0)});
    EXPECT_EQ(Peek8(action(0) + 6), 0u);
    EXPECT_EQ(Peek8(action(1) + 6), 4u);
    EXPECT_EQ(Peek8(action(2) + 6), 4u) << "marked but not in use";
    EXPECT_EQ(Peek8(d + 0x155), 0u);
    const std::vector<fentest::BusStore> stores = watch.Stores();
    EXPECT_NE(std::find(stores.begin(), stores.end(), fentest::BusStore{d + 0x155, 1, 0}), stores.end())
        << "the request cleared as a byte";
    EXPECT_EQ(Logged(), std::vector<u32>{kResetText});
    ExpectUpkeepCalls(false);
    // The reset's line is the entity's own: hidden, it is not logged.
    set(0, 0x11);
    Put8(d + 0x155, 1);
    hidden[e] = true;
    Run(1);
    EXPECT_EQ(Peek8(action(0) + 6), 0u);
    EXPECT_TRUE(lines.empty());
    hidden.erase(e);
    Put8(action(0), 0x01);
    Put8(action(3), 0x01);
    Put8(d + 0x155, 1);
    Run(1);
    EXPECT_TRUE(lines.empty()) << "no marked record, no message";
}

TEST_F(BehaviourRunTest, ActionRoutineStopsTheTurnThroughTheGlobalByte) {
    u32 handled = 0;
    onHandler35 = [&] { handled++; };
    // A mover's step played: the global byte +1 stops the turn with 1.
    u32 mover = GiveMoverAStep();
    Put8(kG + 1, 1);
    Ov29Through(EntityExists_at_022FED98_routine.address, &EntityExists);
    EXPECT_EQ(Run(35), 1u);
    EXPECT_EQ(handled, 0u);
    ExpectCallsTo(EntityExists_at_022FED98_routine, {{e}}); // the acting entity still there after the steps
    EXPECT_EQ(Peek16(Data(mover) + kDataMoveCount), 0u) << "the mover's step played";
    EXPECT_EQ(TileOf(mover), Tile2(21, 5));
    // Without the byte the handler runs.
    GiveMoverAStep();
    Put8(kG + 1, 0);
    EXPECT_EQ(Run(35), 0u);
    EXPECT_EQ(handled, 1u);
    // No step to play: the handler runs whatever the byte.
    Put8(kG + 1, 1);
    EXPECT_EQ(Run(35), 0u);
    EXPECT_EQ(handled, 2u);
    // The mode ends first.
    GiveMoverAStep();
    SetMs8(kMsTurnsBlocked, 1);
    EXPECT_EQ(Run(35), 0u);
    EXPECT_EQ(handled, 2u) << "the mode ends first";
    SetMs8(kMsTurnsBlocked, 0);
    // No leader: the mode ends.
    GiveMoverAStep();
    CacheLeader(0);
    Free(Actor(0));
    EXPECT_EQ(Run(35), 0u);
    EXPECT_EQ(handled, 2u) << "no leader: the mode ends";
    EXPECT_EQ(Ms8(kMsEndRequest), 1u) << "ended for the leader gone";
    // The action routine removes the acting entity itself: the turn stops with 0
    // before the dispatch, whatever the global byte says.
    CacheLeader(Stand(0, 40, 20));
    Put8(Data(Actor(0)) + kDataLeader, 1);
    SetMs8(kMsEndRequest, 0);
    Ov29Fake(kActionRoutine, [this](u32* r) {
        EXPECT_EQ(r[0], e) << "the acting entity";
        RecompWrite32(e + kEntKind, 0);
        return 1u;
    });
    for (u32 stop : {0u, 1u}) {
        SCOPED_TRACE(stop);
        Stand(6, kX, kY);
        Put8(kG + 1, stop);
        PlantTurnMarks();
        EXPECT_EQ(Run(35), 0u);
        EXPECT_EQ(handled, 2u) << "the handler does not run for a removed entity";
        EXPECT_EQ(Peek8(d + kDataViewed), 0x5Cu) << "the dispatch's marks are not set";
        EXPECT_EQ(Peek8(d + kDataPendingTile), 0x5Cu);
        EXPECT_EQ(Peek8(kGlobalA), 0x5Cu);
    }
}

// An entity held by a status (+0xBD 1) whose +0xD2 is an effect target's
// has its +0xD2 cleared as its turn starts, before its handler runs.
TEST_F(BehaviourRunTest, AHeldEffectTargetLosesItsStatusD2BeforeItsHandler) {
    const struct { u32 statusBD, statusD2, seen; } cases[] = {{1, 3, 0}, {0, 3, 3}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.statusBD << " " << c.statusD2);
        u32 seen = 0x5C;
        onHandler35 = [&] { seen = RecompRead8(d + kDataStatusD2); };
        Put8(d + kDataStatusBD, c.statusBD);
        Put8(d + kDataStatusD2, c.statusD2);
        Run(35);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST_F(BehaviourRunTest, RemovedByItsHandlerTouchesNothingMore) {
    onHandler35 = [this] {
        RecompWrite32(e + kEntKind, 0);
        for (u32 i = 0; i < kDataBytes; i += 4) RecompWrite32(d + i, 0x5A5A5A5A);
    };
    EXPECT_EQ(Run(35), 0u);
    EXPECT_TRUE(CallsTo(kResolve).empty());
    EXPECT_TRUE(CallsTo(kBlocks).empty());
    for (u32 i = 0; i < kDataBytes; i += 4) ASSERT_EQ(Peek32(d + i), 0x5A5A5A5Au) << i;
}

} // namespace
} // namespace behaviour_run_test

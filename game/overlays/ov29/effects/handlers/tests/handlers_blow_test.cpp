// Blowing the target onto a neighbouring tile: the 40 tries with their
// draws, the tile test of each candidate, the 12-frame flight only where the
// scene can be seen, the landing with its follow-ups (and without the warp
// check under condition 14), and the impact on an actor standing there: the
// occupant (unless it blocks the effect) and the user take the fixed amount,
// the target flies back, and the mode's end or the user's going stop the
// handler. The draws, tile lookups and test (over a planted grid),
// divisions, frame waits, pixel moves, the move onto the tile, the outcome
// entry, the leader test, the shared entity test, the effect exclusion, the
// kind and pooled veneers, the warp check and the log run for real; the
// shared fixed-amount routine (no translation) and the ROM routines behind
// the veneers' words answer by their contracts.
#include <algorithm>

#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/overlays/ov29/tests/generator.h"

namespace handlers_blow_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kExcluded = EffectExcludedFor_routine.address, kPooled = CallLiteralEntity0_routine.address,
              kTileTest = NeighbourTileTestC_routine.address, kToTile = MoveEntityToTile_routine.address,
              kTryWarp = TryWarpOther_routine.address, kGridTable = CallWithGridKindTable_routine.address;
constexpr u32 kFlight = 44;
constexpr s32 kX0 = 10, kY0 = 8;
constexpr u32 kEntityBytes = 184;
using fentest::At16;
using fentest::At32;
using fentest::At8;

class BlowTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        Plant32(0x0232AC38, 0xAC38);
        Plant32(0x0232AC3C, 0x1D0);        // the impact's effect id
        PlantVariable(0x0232AC40, 0xFEE7); // the impact amount, a signed halfword: -281
        // A 56 x 32 grid of open tiles behind the real tile lookups.
        Fill(Ms(kMsTiles), kGridColumns * kGridRows * kTileBytes, 0);
        for (u32 i = 0; i < kGridColumns * kGridRows; i++) Put16(Ms(kMsTiles) + kTileBytes * i, kTerrainOpen);
        Plant32(0x022E163C, GetTilePtr_routine.address); // CallWithEntityXY's tile lookup
        // The grid kind's answer behind CallWithGridKindTable's word: the
        // kind lets the target fly.
        Ov29Returns(kGridKindAnswer, 1);
        // The exclusion test, the kind veneer and the pooled veneer run for
        // real, their calls recorded; the routine behind the pooled veneer's
        // word (ROM) records only.
        Ov29Through(kExcluded, &EffectExcludedFor,
                    [](u32* r) { EXPECT_EQ(RecompRead16(r[1] + kEeEffectId), 0x1D0u) << "the impact's entry"; });
        Ov29Through(kGridTable, &CallWithGridKindTable);
        Ov29Through(kPooled, &CallLiteralEntity0);
        Ov29Double(PlantPool(0x02321270, 4));
        Ov29Through(kTileTest, &NeighbourTileTestC);
        Ov29Through(kToTile, &MoveEntityToTile);
        Ov29Through(kTryWarp, &TryWarpOther);
        Ov29Through(SetEntityAnimDirect_routine.address, &SetEntityAnimDirect);
        // The target, a kind-1 actor at the centre of (10, 8); the user leads.
        Plant32(target + kEntKind, kKindActor);
        Place(target, kX0, kY0);
        Place(user, 3, 3);
        CacheLeader(user);
        // The view keeps to the followed entity's room, not a plain range.
        SetMs8(kMsFollowedRangeRule, 0);
        EffectId(254);
    }
    static constexpr u32 Tile(s32 x, s32 y) {
        return kModeStateBlock + kMsTiles + kTileBytes * static_cast<u32>(y * static_cast<s32>(kGridColumns) + x);
    }
    void Place(u32 entity, s32 x, s32 y) {
        Put16(entity + kEntTileX, static_cast<u32>(x));
        Put16(entity + kEntTileY, static_cast<u32>(y));
        Plant32(entity + kEntPixelX, static_cast<u32>(x) * kTileUnits + kActorOffsetX);
        Plant32(entity + kEntPixelY, static_cast<u32>(y) * kTileUnits + kActorOffsetY);
        Plant32(Tile(x, y) + kTrOccupant, entity);
    }
    // The view centre near the target, so that its flight is shown.
    void Seen() {
        SetMs16(kMsViewCentre, kX0);
        SetMs16(kMsViewCentre + 2, kY0);
    }
    std::vector<u32> TileOf(u32 entity) {
        return {Peek16(entity + kEntTileX), Peek16(entity + kEntTileY), Peek32(entity + kEntPixelX),
                Peek32(entity + kEntPixelY)};
    }
    static std::vector<u32> Centre(s32 x, s32 y) {
        return {static_cast<u32>(x), static_cast<u32>(y), static_cast<u32>(x) * kTileUnits + kActorOffsetX,
                static_cast<u32>(y) * kTileUnits + kActorOffsetY};
    }
    // The whole change of the target's record and the tiles the blow may touch.
    void ExpectTargetAndTiles(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> rows) {
        // The blown animation (the step byte cleared with it) in every case.
        rows = rows + std::vector{At8(target + kEntAnimStep, 0), At8(target + kEntAnimRequest, 10)};
        watch.ExpectChangesWithin({{target, target + kEntityBytes},
                                   {Tile(kX0 - 1, kY0 - 1), Tile(kX0 + 2, kY0 - 1)},
                                   {Tile(kX0 - 1, kY0), Tile(kX0 + 2, kY0)},
                                   {Tile(kX0 - 1, kY0 + 1), Tile(kX0 + 2, kY0 + 1)}},
                                  rows);
    }
    u32 FlightFrames() {
        const std::vector<u32> frames = Frames();
        return static_cast<u32>(std::count(frames.begin(), frames.end(), kFlight));
    }
};

TEST_F(BlowTest, LandsOnTheDrawnNeighbour) {
    Seen();
    PlantDraws({{3, 2}, {3, 0}}); // (+1, -1)
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler254_routine, 0x11), 1u);
    // Moved from (10, 8) into the open area 0.
    ExpectTargetAndTiles(watch, {At16(target + kEntPrevTileX, kX0), At16(target + kEntPrevTileY, kY0),
                                 At8(target + kEntArea, 0), At16(target + kEntTileX, 11), At16(target + kEntTileY, 7),
                                 At32(target + kEntPixelX, 11 * kTileUnits + kActorOffsetX),
                                 At32(target + kEntPixelY, 7 * kTileUnits + kActorOffsetY),
                                 At32(Tile(kX0, kY0) + kTrOccupant, 0), At32(Tile(11, 7) + kTrOccupant, target)});
    EXPECT_EQ(Peek8(target + 0xAE), 10u) << "the blown animation";
    const auto tests = CallsTo(kTileTest);
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].r0, target);
    ExpectCallsTo(kToTile, {{target, 11, 7, 0}}); // (target, x, y, 0)
    EXPECT_EQ(TileOf(target), Centre(11, 7));
    EXPECT_EQ(FlightFrames(), 12u);
    EXPECT_TRUE(TakeOutcomes().empty());
    // The follow-ups of an entity that moved: the pooled routine twice,
    // the warp check between.
    ExpectCallsTo(kPooled, {{target}, {target}});
    EXPECT_EQ(OrderOf({kPooled, kTryWarp}), (std::vector<u32>{kPooled, kTryWarp, kPooled}));
    ExpectCallsTo(kTryWarp, {{user, target}}); // (user, target)
    // The blown animation with direction 8: the facing kept.
    ExpectCallsTo(SetEntityAnimDirect_routine, {{target, 10, kKeepFacing}});
}

TEST_F(BlowTest, UnseenFlightTakesNoFrames) {
    PlantDraws({{3, 0}, {3, 1}}); // (-1, 0)
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(FlightFrames(), 0u);
    EXPECT_EQ(TileOf(target), Centre(9, 8));
}

TEST_F(BlowTest, RejectedCandidatesAreTriedAgain) {
    // (+1, +1) is closed, (-1, -1) held by an object: then (0, +1).
    Put16(Tile(11, 9), kTerrainOpen | kTerrainClosed);
    const u32 object = Put(9);
    Plant32(object + kEntKind, kKindObject2);
    Plant32(Tile(9, 7) + kTrOccupant, object);
    PlantDraws({{3, 2}, {3, 2}, {3, 1}, {3, 1}, {3, 0}, {3, 0}, {3, 1}, {3, 2}});
    // The candidates as each test sees them: the first draw the x offset.
    std::vector<std::pair<u32, u32>> asked;
    Ov29Through(kTileTest, &NeighbourTileTestC, [&](u32* r) {
        EXPECT_EQ(r[0], target);
        asked.push_back({ov29test::HalfAt(r[1]), ov29test::HalfAt(r[1] + 2)});
    });
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(asked, (std::vector<std::pair<u32, u32>>{{11, 9}, {9, 7}, {10, 9}}))
        << "(1, 1) is no displacement and no test";
    EXPECT_EQ(TileOf(target), Centre(10, 9));
}

TEST_F(BlowTest, FortyTriesWithoutATile) {
    // A multiplier of 1 keeps the stream at draws of 1: (1, 1) forty times.
    Plant32(0x022EAA8C, 1);
    PlantSeed(0x80000000);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler254_routine), 0u);
    ExpectTargetAndTiles(watch, {});
    EXPECT_TRUE(CallsTo(kTileTest).empty());
    EXPECT_EQ(DrawsTaken(), 80u);
    EXPECT_EQ(Texts(), std::vector<u32>{0xAC38});
    ExpectLoggedForTarget(std::vector<u32>{0xAC38});
    EXPECT_EQ(TileOf(target), Centre(kX0, kY0)) << "nothing moved";
    EXPECT_TRUE(CallsTo(kPooled).empty());
    // The edge of the grid: the tile test rejects every position outside.
    Plant32(0x022EAA8C, ov29generator::kMultiplier);
    Place(target, 0, 0);
    Put16(Tile(1, 0), kTerrainClosed);
    Put16(Tile(0, 1), kTerrainClosed);
    Put16(Tile(1, 1), kTerrainClosed);
    PlantSeed(1);
    EXPECT_EQ(Handle(EffectHandler254_routine), 0u);
    EXPECT_EQ(TileOf(target), Centre(0, 0));
}

TEST_F(BlowTest, ImpactHurtsTheOccupantAndTheUserAndSendsTheTargetBack) {
    Seen();
    const u32 occupant = Put(6);
    Plant32(occupant + kEntKind, kKindActor);
    Place(occupant, 11, 8);
    PlantDraws({{3, 2}, {3, 1}}); // (+1, 0)
    Ov29Through(MoveEntityPixelPos_routine.address, &MoveEntityPixelPos);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler254_routine, 0x21), 1u);
    // There and back: the pixel words end on the target's own tile centre.
    ExpectTargetAndTiles(watch, {At32(target + kEntPixelX, kX0 * kTileUnits + kActorOffsetX),
                                 At32(target + kEntPixelY, kY0 * kTileUnits + kActorOffsetY)});
    const auto out = TakeOutcomes();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].attacker, user);
    EXPECT_EQ(out[0].victim, occupant);
    EXPECT_EQ(out[0].amount, 0xFFFFFEE7u);
    EXPECT_EQ(out[0].flag, 0u);
    EXPECT_EQ(out[0].flagAddress, 0u) << "no outcome flag";
    EXPECT_EQ(out[0].k3, 3u);
    EXPECT_EQ(out[0].id, OutcomeIdFor(0x21));
    EXPECT_EQ(out[0].tenth, 1u);
    EXPECT_EQ(out[1].victim, user);
    EXPECT_EQ(out[1].amount, 0xFFFFFEE7u);
    EXPECT_EQ(out[1].id, 573u);
    EXPECT_EQ(out[1].tenth, 0u);
    EXPECT_EQ(FlightFrames(), 24u) << "there and back";
    // A tile east in twelve steps, then the same steps back.
    std::vector<fentest::ArgList> steps(12, {target, kTileUnits / 12, 0});
    steps.insert(steps.end(), 12, {target, 0u - kTileUnits / 12, 0});
    ExpectCallsTo(MoveEntityPixelPos_routine, steps);
    EXPECT_TRUE(CallsTo(kToTile).empty());
    EXPECT_EQ(TileOf(target), Centre(kX0, kY0)) << "back on its own tile";
    EXPECT_EQ(Peek32(Tile(11, 8) + kTrOccupant), occupant);
    ExpectCallsTo(kPooled, {{target}, {target}});
    ExpectCallsTo(kTryWarp, {{user, target}});
}

TEST_F(BlowTest, ImpactOnABlockingOccupantStillHurtsTheUser) {
    const u32 occupant = Put(6);
    Plant32(occupant + kEntKind, kKindActor);
    Place(occupant, 9, 8);
    Put8(Data(occupant) + kDataLiftMode, 2); // lifted: out of reach of the impact
    PlantDraws({{3, 0}, {3, 1}});
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    const auto out = TakeOutcomes();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].victim, user);
    EXPECT_EQ(out[0].id, 573u);
    ASSERT_EQ(CallsTo(kExcluded).size(), 1u);
    EXPECT_EQ(CallsTo(kExcluded)[0].r0, occupant);
}

TEST_F(BlowTest, ModeEndOrUsersGoingStopsTheImpact) {
    const u32 occupant = Put(6);
    Plant32(occupant + kEntKind, kKindActor);
    Place(occupant, 9, 8);
    // The first outcome ends the mode (its leader gone).
    Ov29Fake(ApplyAmountOutcome_routine.address, [&](u32* r) {
        outcomes.push_back({r[0], r[1], r[2], r[3], 0, 0, 0, 0, 0, 0, 0});
        CacheLeader(0);
        Put8(Data(user) + kDataLeader, 0);
    });
    PlantDraws({{3, 0}, {3, 1}});
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(TakeOutcomes().size(), 1u) << "the user is not hurt";
    // (user, occupant, amount, 0; 0, 0, 3, the outcome id, 0, 1, 0)
    const std::vector<fentest::ArgList> occupantOnly{{user, occupant, 0xFFFFFEE7, 0, 0, 0, 3, 254, 0, 1, 0}};
    ExpectCallsTo(ApplyAmountOutcome_routine.address, occupantOnly);
    EXPECT_TRUE(CallsTo(kPooled).empty());
    EXPECT_EQ(Ms8(kMsEndRequest), 1u);
    // The occupant's outcome takes the user off the grid.
    CacheLeader(user);
    SetMs8(kMsEndRequest, 0);
    Ov29Fake(ApplyAmountOutcome_routine.address, [&](u32* r) {
        outcomes.push_back({r[0], r[1], r[2], r[3], 0, 0, 0, 0, 0, 0, 0});
        CacheLeader(occupant);
        Free(user);
    });
    PlantDraws({{3, 0}, {3, 1}});
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(TakeOutcomes().size(), 1u);
    ExpectCallsTo(ApplyAmountOutcome_routine.address, occupantOnly);
    EXPECT_TRUE(CallsTo(kPooled).empty());
}

TEST_F(BlowTest, TargetGoneAfterTheImpactIsNotSnapped) {
    const u32 occupant = Put(6);
    Plant32(occupant + kEntKind, kKindActor);
    Place(occupant, 9, 8);
    Ov29Fake(ApplyAmountOutcome_routine.address, [&](u32* r) {
        outcomes.push_back({r[0], r[1], r[2], r[3], 0, 0, 0, 0, 0, 0, 0});
        if (r[1] == user) Plant32(target + kEntKind, 0);
    });
    Plant32(target + kEntPixelX, 5);
    PlantDraws({{3, 0}, {3, 1}});
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(TakeOutcomes().size(), 2u);
    EXPECT_EQ(Peek32(target + kEntPixelX), 5u) << "no flight back, no snap to the tile";
    EXPECT_TRUE(CallsTo(kPooled).empty());
    // In view: the flight there is shown, none back.
    Seen();
    Plant32(target + kEntKind, kKindActor);
    Place(target, kX0, kY0);
    Place(occupant, 9, 8);
    PlantDraws({{3, 0}, {3, 1}});
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    EXPECT_EQ(TakeOutcomes().size(), 2u);
    EXPECT_EQ(FlightFrames(), 12u) << "there only";
}

TEST_F(BlowTest, ConditionFourteenSkipsTheWarpCheck) {
    held[target] = {14};
    PlantDraws({{3, 1}, {3, 2}}); // (0, +1)
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    ExpectCallsTo(kPooled, {{target}});
    EXPECT_TRUE(CallsTo(kTryWarp).empty());
}

TEST_F(BlowTest, StepsFromTheCurrentPixelEndOnTheCentre) {
    Seen();
    Plant32(target + kEntPixelX, 10 * kTileUnits + kActorOffsetX + 120); // off-centre by 120
    Plant32(target + kEntPixelY, kY0 * kTileUnits + kActorOffsetY + 66); // and by 66 below
    PlantDraws({{3, 2}, {3, 0}});                                        // (+1, -1)
    Ov29Through(MoveEntityPixelPos_routine.address, &MoveEntityPixelPos);
    EXPECT_EQ(Handle(EffectHandler254_routine), 1u);
    // Twelve steps of (6144 - 120) / 12 east and -6210 / 12 (toward zero) north.
    ExpectCallsTo(MoveEntityPixelPos_routine,
                  std::vector<fentest::ArgList>(12, {target, (kTileUnits - 120) / 12, 0u - (kTileUnits + 66) / 12}));
    EXPECT_EQ(TileOf(target), Centre(11, 7));
}

} // namespace
} // namespace handlers_blow_test

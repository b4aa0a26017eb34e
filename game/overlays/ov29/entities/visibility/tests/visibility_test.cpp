// Shown entities, the window around the view centre, the see-all rule, the
// held-record test, the sound played only for shown entities and the reveal
// of the whole grid. The shown check's veneer, the tile sight test, the
// facing byte test, the condition veneer, the sound entry and the message
// log are the real routines (their targets doubled), over the real tile
// lookups of a grid of corridor tiles;
// callees of other subsystems are doubled with distinct answers so that a
// result handed on unchanged is told apart.
#include <vector>

#include "game/tests/fixture/grid_entities.h"
#include "game/overlays/ov29/tests/log_services.h"

namespace visibility_test {
namespace {
using namespace entity_fixture;

constexpr u32 kShownCheck = EntityShownCheck_routine.address, kSight = TileInSight_routine.address,
              kFacing = EntityByteF1Is4_routine.address, kCondition = EntityHasCondition_routine.address,
              kFlags62 = EntityFlags62_routine.address, kSound = PlaySoundId_routine.address,
              kCell = GridCellLookup_routine.address, kUpdate = UpdateViewDisplay_routine.address,
              kDraw = DrawGridView_routine.address, kRedraw = RedrawGridArea_routine.address,
              kLog = LogMessageIfSeen_routine.address;
constexpr u32 kShown = 0x5A;
constexpr u32 kGlobalByte = 0x02210000, kZeroTarget = 0x02011000;
// Where the shown check's and the sound entry's words lead; the default
// tile with its word and the lookups' scratch tile.
constexpr u32 kShownTest = 0x02011100, kSoundTarget = 0x02011200, kDefaultTile = 0x02221000,
              kDefaultTileWord = 0x02221020, kScratchTile = 0x02221040;
// The ROM's condition test behind EntityHasCondition's pool word.
constexpr u32 kConditionTest = 0x02011300;

class VisibilityTest : public EntityFixture,
                       public fentest::ClibFormat<VisibilityTest>,
                       public ov29services::MainServices<VisibilityTest>,
                       public ov29real::WithMessageLog<VisibilityTest> {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        Ov29Through(kShownCheck, &EntityShownCheck);
        Plant32(0x022E2738, kShownTest);
        Returns(kShownTest, kShown);
        Ov29Through(kSight, &TileInSight);
        UseRealTileLookups(kDefaultTile, kDefaultTileWord, kScratchTile);
        Fill(kDefaultTile, kTileBytes, 0);
        Put8(kDefaultTile + kTrRoom, 255);
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                Fill(TileAt(x, y), kTileBytes, 0);
                Put8(TileAt(x, y) + kTrRoom, 255);
            }
        Ov29Through(kFacing, &EntityByteF1Is4);
        Plant32(0x02301D80, kConditionTest);
        Fake(kConditionTest, [this](u32* r) { return r[1] == condition ? 1u : 0u; });
        Ov29Through(kCondition, &EntityHasCondition);
        Ov29Through(kSound, &PlaySoundId);
        Plant32(0x02017C74 + 8, kSoundTarget);
        Spy(kSoundTarget);
        PlantZero(Ms(kMsViewFields), 0x3C); // none followed, no display flag set but a test's
    }
    u32 condition = 0;
    static constexpr u32 TileAt(u32 x, u32 y) { return Ms(kMsTiles) + y * kTileRowBytes + x * kTileBytes; }
    u32 View(u32 offset) { return Ms(kMsViewCentre) + offset; }
    u32 Near(const fen::Routine& routine, s32 dx, s32 dy) {
        Put16(kScratch, 20 + dx);
        Put16(kScratch + 2, 10 + dy);
        return Unchanged(routine, {kScratch});
    }
    // A test's result, memory left as it was.
    u32 Unchanged(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectUnchanged();
        return result;
    }
};

TEST_F(VisibilityTest, ExistenceCopies) {
    for (const fen::Routine* routine : {&EntityExists_at_022E37B8_routine, &EntityExists_at_022E32E8_routine}) {
        Plant32(kScratch, kKindSpecial);
        EXPECT_EQ(Call(*routine, {kScratch}).r0, 1u);
        Plant32(kScratch, kKindFree);
        EXPECT_EQ(Call(*routine, {kScratch}).r0, 0u);
        EXPECT_EQ(Call(*routine, {0}).r0, 0u);
    }
}

TEST_F(VisibilityTest, ShownByActivityFollowedFlagOrTheShownCheck) {
    const u32 followed = PutActor(0), other = PutActor(5);
    SetMs32(kMsFollowed, followed);
    SetMs8(kMsDisplay1A23E, 1);
    EXPECT_EQ(Unchanged(EntityIsShown_routine, {followed}), 1u);
    EXPECT_EQ(Unchanged(EntityIsShown_routine, {other}), 0u);
    EXPECT_EQ(fentest::callLog.Count(kShownCheck), 0u);
    Put8(followed + kEntActive, 0);
    EXPECT_EQ(Unchanged(EntityIsShown_routine, {followed}), 0u) << "inactive even when followed";

    SetMs8(kMsDisplay1A23E, 0);
    EXPECT_EQ(Unchanged(EntityIsShown_routine, {other}), kShown);
    ASSERT_EQ(fentest::callLog.Count(kShownTest), 1u);
    EXPECT_EQ(fentest::callLog.calls.back().r0, other);
    EXPECT_EQ(fentest::callLog.calls.back().r1, 0u) << "the first of the two shown checks";
    EXPECT_EQ(Unchanged(EntityIsShown_routine, {followed}), 0u);
    EXPECT_EQ(fentest::callLog.Count(kShownCheck), 1u);
}

TEST_F(VisibilityTest, WindowAroundTheViewCentre) {
    SetMs16(kMsViewCentre, 20);
    SetMs16(kMsViewCentre + 2, 10);
    SetMs8(kMsDisplay1A23F, 1); // the whole grid known: no sight test inside the window
    const struct {
        s32 dx, dy;
        u32 normal, tall;
    } cases[] = {
        {0, 0, 1, 1}, {8, 5, 1, 1},  {-8, -5, 1, 1}, {9, 0, 0, 0},  {-9, 0, 0, 0},
        {0, 6, 0, 1}, {0, -6, 0, 1}, {0, 7, 0, 0},   {8, -7, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Near(EntityNearViewCentre_routine, c.dx, c.dy), c.normal) << c.dx << "," << c.dy;
        EXPECT_EQ(Near(EntityNearViewCentreB_routine, c.dx, c.dy), c.tall) << c.dx << "," << c.dy;
    }
    // Positions are signed: one past the grid's top-left edge, near a view
    // centre close to that edge, is measured as a small distance.
    SetMs16(kMsViewCentre, 3);
    SetMs16(kMsViewCentre + 2, 2);
    const struct {
        s32 x, y;
        u32 normal, tall;
    } edge[] = {{-1, 2, 1, 1}, {-5, -3, 1, 1}, {-6, 2, 0, 0}, {3, -4, 0, 1}, {3, -5, 0, 0}};
    for (const auto& c : edge) {
        for (const auto& [routine, want] : {std::pair{&EntityNearViewCentre_routine, c.normal},
                                            std::pair{&EntityNearViewCentreB_routine, c.tall}}) {
            Put16(kScratch, static_cast<u32>(c.x));
            Put16(kScratch + 2, static_cast<u32>(c.y));
            EXPECT_EQ(Unchanged(*routine, {kScratch}), want) << c.x << "," << c.y;
        }
    }
    EXPECT_EQ(fentest::callLog.Count(kSight), 0u);
}

TEST_F(VisibilityTest, InsideTheWindowTheFollowedEntityMustSee) {
    SetMs16(kMsViewCentre, 20);
    SetMs16(kMsViewCentre + 2, 10);
    // No followed entity: in view without a sight test.
    EXPECT_EQ(Near(EntityNearViewCentre_routine, 3, 2), 1u);
    EXPECT_EQ(fentest::callLog.Count(kSight), 0u);

    // The followed entity's sight (range 3 by the view byte, as the range
    // rule flag asks) decides.
    const u32 followed = PutActor(0);
    Put8(ActorData(0) + kDataByteF1, 4); // the facing test holds
    SetMs32(kMsFollowed, followed);
    SetMs8(kMsDisplay1A23D, 3);
    EXPECT_EQ(Near(EntityNearViewCentreB_routine, 4, -2), 0u);
    ForgetCalls();
    EXPECT_EQ(Near(EntityNearViewCentreB_routine, 3, -2), 1u);
    const auto sight = fentest::callLog.To(kSight).at(0);
    EXPECT_EQ(sight.r0, Ms(kMsViewCentre));
    EXPECT_EQ(sight.r1, kScratch);
    EXPECT_EQ(sight.r2, 1u) << "the facing test's answer";
    ASSERT_EQ(fentest::callLog.Count(kFacing), 1u);
    EXPECT_EQ(fentest::callLog.To(kFacing).at(0).r0, followed);
    ExpectCallsTo(kFacing, {{followed}});
    ExpectCallsTo(kSight, {{Ms(kMsViewCentre), kScratch, 1}}); // (from, to, range rule)

    // The range rule of the followed entity overrides a known grid.
    SetMs8(kMsDisplay1A23F, 1);
    SetMs8(kMsFollowedRangeRule, 1);
    EXPECT_EQ(Near(EntityNearViewCentre_routine, 1, 1), 1u);
    EXPECT_EQ(Near(EntityNearViewCentre_routine, 4, 1), 0u);
}

TEST_F(VisibilityTest, SeesAllUnlessTheRangeRuleHolds) {
    const struct {
        u32 known, seeAll, rangeRule, want;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 1, 0}, {0, 0, 1, 0}};
    // The bytes beside the two flags are set: they are not the flags.
    SetMs8(kMsDisplay1A23E, 1), SetMs8(kMsPartyCond65, 1);
    for (const auto& c : cases) {
        SetMs8(kMsDisplay1A23F, c.known);
        SetMs8(kMsDisplay1A240, c.seeAll);
        SetMs8(kMsFollowedRangeRule, c.rangeRule);
        EXPECT_EQ(Unchanged(ViewSeesAll_routine, {Ms(kMsViewCentre)}), c.want);
    }
}

TEST_F(VisibilityTest, HeldRecordUnlessCondition111) {
    const u32 e = PutActor(4);
    Ov29Through(kFlags62, &EntityFlags62);
    Put8(ActorData(4) + kDataHeldItem + kGameRecFlags, 1);
    // A signed halfword id, met as a whole word.
    Put16(ActorData(4) + kDataHeldItem + kGameRecId, 0x812B);
    for (u32 other : {0x812Cu, 0x812Bu, 0x2Bu})
        EXPECT_EQ(Unchanged(EntityHoldsId_routine, {e, other}), 0u) << std::hex << other;
    EXPECT_EQ(Unchanged(EntityHoldsId_routine, {e, 0xFFFF812B}), 1u);
    const auto held = fentest::callLog.calls.back();
    EXPECT_EQ(held.address, kFlags62);
    EXPECT_EQ(held.r0, e);
    EXPECT_EQ(held.r1, 0xFFFF812Bu);
    EXPECT_EQ(fentest::callLog.To(kCondition).at(0).r0, e);
    EXPECT_EQ(fentest::callLog.To(kCondition).at(0).r1, 111u);
    condition = 111;
    ForgetCalls();
    EXPECT_EQ(Unchanged(EntityHoldsId_routine, {e, 0xFFFF812B}), 0u);
    EXPECT_EQ(fentest::callLog.Count(kFlags62), 0u);
}

TEST_F(VisibilityTest, SoundOnlyForShownEntitiesOrNone) {
    const u32 e = PutActor(6);
    const struct { u32 entity, active, want; } cases[] = {{0, 0, 1}, {e, 1, 1}, {e, 0, 0}};
    for (const auto& c : cases) {
        Put8(e + kEntActive, c.active);
        ForgetCalls();
        Unchanged(PlaySoundIfSet_routine, {c.entity, 0x30C});
        const auto plays = fentest::callLog.To(kSoundTarget);
        ASSERT_EQ(plays.size(), c.want);
        if (c.want) {
            EXPECT_EQ(plays[0].r0, 0x30Cu);
            EXPECT_EQ(plays[0].r1, 256u) << "full volume";
        }
    }
}

TEST_F(VisibilityTest, RevealMarksEveryTileKnownAndTellsThePlayer) {
    // Display words with other bits set.
    const auto display = [](u32 x, u32 y) { return TileAt(x, y) + kTrDisplay; };
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) Put16(display(x, y), (x + y) % 3 == 0 ? 0x8001 : 0x4000);
    Ov29Through(kCell, &GridCellLookup);
    // The view display and the view's drawing doubled (not translated); the
    // overview repainted for real, not loaded: its tiles draw nothing.
    for (u32 a : {kUpdate, kDraw}) Ov29Double(a);
    for (u32 pool : {0x023398C4u, 0x023398CCu, 0x023398D0u, 0x02339D78u, 0x0204AECCu}) Plant32(pool, kGlobalByte);
    Fill(kGlobalByte, 0x20, 0);
    Ov29Through(kRedraw, &RedrawGridArea);
    UseMessageLog();
    Ov29Through(kLog, &LogMessageIfSeen);
    Plant32(0x022E34AC, 0x0D51);
    const u32 e = PutActor(2);
    shown = {e};
    SetMs8(kMsDisplay1A23F, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RevealWholeGrid_routine, {e});
    // Over the mode state, every display word with its known bit and the
    // known-grid byte: nothing else there (the overview's own bytes apart).
    std::vector<fentest::ChangedBytes> rows{fentest::At8(Ms(kMsDisplay1A23F), 1)};
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++)
            rows.push_back(fentest::At16(display(x, y), (x + y) % 3 == 0 ? 0x8001u : 0x4001u));
    // The halfwords +0x1D8 and +0x1DA and the bytes +0x78B, +0x78C are the
    // message log's (a message stops the leader's run).
    watch.ExpectChangesWithin(
        {{Ms(0), Ms(kMsGridDrawState)}},
        rows + watch.AsLeftWithin({{Ms(kMsHalf1D8), Ms(kMsHalf1DA) + 2}, {Ms(kMsByte78B), Ms(kMsByte78C) + 1}}));
    // Each display word written back whole: a byte store keeps its high bits too.
    watch.ExpectFieldWidths([&](u32 a) -> u32 {
        return a >= TileAt(0, 0) && a < TileAt(0, kGridRows) && (a - TileAt(0, 0)) % kTileBytes == kTrDisplay ? 2 : 0;
    });
    EXPECT_EQ(fentest::callLog.Count(kCell), 1792u);
    std::vector<u32> tail;
    for (const auto& c : fentest::callLog.calls)
        if (c.address != kCell && c.address != kShownCheck && c.address != kLogShownTest && c.address != kLogSink)
            tail.push_back(c.address);
    EXPECT_EQ(tail, (std::vector<u32>{kUpdate, kDraw, kRedraw, kLog}));
    EXPECT_EQ(fentest::callLog.To(kUpdate).at(0).r0, 0u);
    EXPECT_EQ(Ms8(kMsGridDrawState + 0xE445), 1u) << "the overview's whole upload asked for";
    EXPECT_EQ(logged, (std::vector<ov29real::Logged>{{e, "T3409"}})) << "text 0x0D51 logged for the entity";
    ExpectCallsTo(kLog, {{e, 0x0D51}}); // (entity, text id)
    ExpectCallsTo(kUpdate, {{0}});
    for (u32 a : {kDraw, kRedraw}) ExpectCallsTo(a, {{}});
    // Every cell asked once, rows outer, columns inner.
    std::vector<fentest::ArgList> cells;
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) cells.push_back({x, y});
    ExpectCallsTo(kCell, cells);
    // Rows outer, columns inner.
    EXPECT_EQ(fentest::callLog.calls.at(1).r0, 1u);
    EXPECT_EQ(fentest::callLog.calls.at(1).r1, 0u);
}

TEST_F(VisibilityTest, GlobalByteAndZeroVeneer) {
    Plant32(0x022E356C, kGlobalByte);
    PlantDistinct(kGlobalByte, 4, 0x51);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(GlobalByteASet_routine, {0x1F2});
        watch.ExpectChanges({fentest::At8(kGlobalByte, 0xF2)}); // the low byte alone
    }
    EXPECT_EQ(Unchanged(GlobalByteAGet_routine, {}), 0xF2u);

    Plant32(0x022E358C, kZeroTarget);
    Fake(kZeroTarget, [](u32* r) { r[0] = r[0] == 0 ? 0x99 : 0x11; });
    EXPECT_EQ(Unchanged(CallWithZero_routine, {0x1234}), 0x99u);
}

} // namespace
} // namespace visibility_test

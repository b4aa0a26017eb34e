// The pattern strikes and their damage on the planted grid: the guard and the
// tile-code refusal, the walk over an offset list (terrain opened away from
// the border, kind-3 objects handed on, actors struck), the centre's hit, the
// redraw, the cut at a change of the leader's state, and the damage rule of
// both twins. Names down to the creature names (recorded), the message log,
// the effect wrappers, the condition test, the trait test, the leader test,
// the damage's category wrapper and the refusal test with its message (the
// source search over the player's game records, the source's message
// argument: record_args.h), the ambient index the centre sees, the lift
// exclusion, an object's removal from its tile and the grid area's redraw
// and the tiles' shapes and direction masks (all recorded) are the real
// routines; the view's drawing and the damage itself are doubled to their
// contracts.
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/record_args.h"
#include "game/overlays/ov29/tests/class15_records.h"

namespace pattern_strike_test {
namespace {
using namespace move_fixture;

constexpr u32 kLists = 0x02242000, kAmounts = 0x02242100, kListOne = 0x02242200, kListEmpty = 0x02242300;
// The texts' pool words and the sparing value are words past a halfword:
// the text lookup leaves the high half out, the log's argument keeps it.
constexpr u32 kRefused = 901, kGoes = 902, kSparingB = 0x00010099, kDef = 0x31;
constexpr u32 kIdHigh = 0x00010000, kLog2 = LogMessageIfSeen2_routine.address;
constexpr u32 kReshape = UpdateTileShape_routine.address, kMasks = UpdateTileMasks_routine.address,
              kRedraw = RedrawGridArea_routine.address, kDraw = DrawGridView_routine.address,
              kRefusal = TargetBlockCheckBit_routine.address, kOutcome = ApplyAmountOutcome_routine.address;
constexpr u32 kOnePointText = 0xDC0, kHalfText = 0xDBF;
constexpr u32 kOverview = 0x0224C000, kOverviewSwitches = 0x0224C020, kGlyphDefaults = 0x0224C030,
              kLayerRecord = 0x0224C040, kGlobalBytes = 0x0224C060;
constexpr u32 kWholeUpload = kMsGridDrawState + 0xE445; // the overview's whole upload asked for
constexpr u32 kRandCell = 0x0224C080, kGridKindRoutine = 0x0224C0A0, kShape = 0x5A;
constexpr u32 kParamA = 5, kAmountOne = 30;
using Tile2 = std::pair<s32, s32>;

class PatternStrikeTest : public MoveFixture,
                          public class15_records::WithClass15<PatternStrikeTest>,
                          public ov29recargs::WithRecordArgs<PatternStrikeTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // The real naming down to the creature names; the names still recorded.
        UseCreatureNames();
        KindName(1);
        Plant32(0x020524F4, kKindPointer);
        Ov29Through(kCreature, &FormatCreatureName, [this](u32* r) { names.push_back({r[1], r[2]}); });
        Ov29Through(kLog2, &LogMessageIfSeen2);
        for (const u32 base : {0x0232074Cu, 0x02320A8Cu}) {
            Plant32(base, kModeStatePointerWord);
            Plant32(base + 4, kIdHigh | kRefused);
            Plant32(base + 8, kIdHigh | kGoes);
            Plant32(base + 12, kLists);
            Plant32(base + 16, kAmounts);
            Plant32(base + 20, kSparingB);
        }
        Plant32(0x02320BC8, kDef);
        Plant32(0x02320D04, kDef);
        Plant32(kLists + 4, kListOne);
        Plant32(kLists + 8, kListEmpty);
        Plant32(kAmounts + 4, kAmountOne);
        Plant32(kAmounts + 8, 12);
        Put16(kListEmpty, 99);
        // The tile shapes renewed for real, recorded: every entry of the
        // connection shape table the marker kShape, the draws of the main
        // program's generator from a zero state, and the grid kind routine
        // behind GridKindDispatch's word answering 0 (no shape forced).
        Ov29Through(kReshape, &UpdateTileShape, [this](u32* r) {
            reshaped.push_back({static_cast<s32>(r[0]), static_cast<s32>(r[1])});
        });
        Fill(Ms(kMsShapeTable), 3 * 256 * 3, kShape);
        Plant32(0x02002270, kRandCell);
        Put16(kRandCell, 0);
        Plant32(0x022E089C, kGridKindRoutine);
        Returns(kGridKindRoutine, 0);
        Ov29Through(kMasks, &UpdateTileMasks);
        // The grid area's redraw for real, recorded, over an overview without
        // glyphs (no tile is painted): its records and the grid-mode bytes all 0.
        Ov29Through(kRedraw, &RedrawGridArea);
        const std::pair<u32, u32> pools[] = {{0x023398CC, kOverview},      {0x023398D0, kOverviewSwitches},
                                             {0x023398C4, kGlyphDefaults}, {0x02339D78, kLayerRecord},
                                             {0x0204AEAC, kGlobalBytes},   {0x0204AECC, kGlobalBytes},
                                             {0x0204AEDC, kGlobalBytes},   {0x0204AF54, kGlobalBytes}};
        for (const auto& [pool, value] : pools) Plant32(pool, value);
        Fill(kOverview, 0x100, 0);
        Ov29Double(kDraw);
        // The refusal test over the target's bit set; the source of a bit is
        // searched among the player's class-15 records (none held), its
        // message argument set for real.
        Ov29Through(kRefusal, &TargetBlockCheckBit);
        UseClass15();
        UseRecordArgs();
        // The damage through its real category wrapper: ApplyAmountOutcome
        // (attacker, victim, amount, award; stacked out byte, type, category,
        // action id, kind, after-effects, display), recorded as the wrapper's
        // arguments.
        Ov29Through(kDamage, &ApplyAmountOutcomeCat3);
        Ov29Fake(kOutcome, [this](u32* r) {
            EXPECT_EQ(fen::StackArg(2), 3u) << "category 3";
            for (u32 i = 4; i < 7; i++) EXPECT_EQ(fen::StackArg(i), 0u) << "the damage's last words";
            damage.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), fen::StackArg(3)});
            if (onDamage) onDamage(r);
        });
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        actor = Stand(6, 5, 5);
        // The pattern's origin off the diagonal, so that x read for y shows.
        centre = Stand(5, 10, 13);
        Put16(kScratch, 10);
        Put16(kScratch + 2, 13);
        Forget();
        // Translated since the fixture doubled them: the real ones answer.
        RemoveRow(ModeByte12AFC_routine.address);
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        RemoveRow(EntityFlags62_routine.address);
    }
    void List(u32 at, std::initializer_list<Tile2> entries) {
        u32 a = at;
        for (const auto& [dx, dy] : entries) {
            Put16(a, static_cast<u32>(dx));
            Put16(a + 2, static_cast<u32>(dy));
            a += 4;
        }
        Put16(a, 99);
    }
    // The ambient index the centre sees (it carries no record 52): 4 refuses a strike.
    void Strike(bool spared, u32 index, u32 b) {
        SetMs8(kMsEventByteCD38, tileCode);
        CallWith(spared ? PatternTileStrikeSpared_routine.address : PatternTileStrike_routine.address,
                 {actor, centre, kScratch, index}, {kParamA, b});
    }
    // The entities' records and data blocks (`more` besides the actor's and
    // the centre's) change by `rows` only: the names, lines and records of a
    // strike are the log's and the doubles'.
    void ExpectEntities(fentest::MemoryWatch& watch, std::initializer_list<u32> more,
                        const std::vector<fentest::ChangedBytes>& rows = {}) {
        std::vector<std::pair<u32, u32>> ranges;
        std::vector<u32> all{actor, centre};
        all.insert(all.end(), more.begin(), more.end());
        for (u32 e : all) {
            ranges.push_back({e, e + kGridEntityBytes});
            ranges.push_back({Data(e), Data(e) + kDataBytes});
        }
        watch.ExpectChangesWithin(ranges, rows);
    }
    void Forget2() {
        Forget();
        ForgetRecordArgs();
        damage.clear();
        reshaped.clear();
    }

    u32 tileCode = 0;

    std::vector<Tile2> reshaped;
    u32 leader = 0, actor = 0, centre = 0;
};

TEST_F(PatternStrikeTest, GuardAndTileCodeRefuse) {
    Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor); // recorded: the entity it is asked for
    const u32 guard = Stand(8, 30, 30);
    Third(3, guard);
    held[guard] = {21};
    List(kListOne, {{1, 0}});
    Terrain(11, 13, 0);
    fentest::MemoryWatch guarded = WatchMemory();
    Strike(false, 1, 0);
    ExpectEntities(guarded, {guard});
    EXPECT_EQ(Logged(), (std::vector<u32>{kRefused}));
    ExpectCallsTo(kLog2, {{actor, centre, kIdHigh | kRefused}});
    ExpectCallsTo(EntityHasCondition_routine.address, {{guard, 21}});
    EXPECT_TRUE(CallsTo(AmbientIndexFor_routine.address).empty()) << "the guard refuses before the tile is asked";
    EXPECT_EQ(names.size(), 1u);
    EXPECT_EQ(String(Peek32(kSecond + kSsParams + 0x38)), "B78:K1:189") << "the guard's name in slot 0";
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{centre, 0x2A}}));
    Forget2();
    held.clear();
    tileCode = 4;
    fentest::MemoryWatch refused = WatchMemory();
    Strike(true, 1, 0);
    ExpectEntities(refused, {guard});
    EXPECT_EQ(Logged(), (std::vector<u32>{kRefused}));
    ExpectCallsTo(kLog2, {{actor, centre, kIdHigh | kRefused}});
    // The guard without condition 21; then the centre's index, which asks
    // the centre's condition 111 itself.
    ExpectCallsTo(AmbientIndexFor_routine.address, {{centre}});
    ExpectCallsTo(EntityHasCondition_routine.address, {{guard, 21}, {centre, 111}});
    EXPECT_TRUE(names.empty()) << "the tile-code refusal names nobody";
    EXPECT_TRUE(effects.empty());
    EXPECT_EQ(Peek16(Tile(11, 13) + kTrFlags), 0u);
    EXPECT_TRUE(damage.empty());
    EXPECT_TRUE(CallsTo(kRedraw).empty());
}

TEST_F(PatternStrikeTest, WalkOpensHandsOnAndStrikes) {
    const u32 victim = Stand(7, 9, 13);
    // On row 0 and column 0, struck though never opened.
    const u32 onRow0 = Stand(9, 10, 0), onColumn0 = Stand(10, 0, 13);
    const u32 object = Kind3(2);
    Plant32(object + kEntKind, kKindObject3);
    Plant32(Tile(12, 13) + kTrObject, object);
    Plant32(Tile(13, 13) + kTrObject, centre); // the centre as an object is not handed on
    Terrain(11, 13, 0x8A00);                   // class 0 under other flags, which the opening keeps
    Put16(Tile(11, 13) + kTrDisplay, 0x5A3C);  // and the display halfword beside them
    Terrain(14, 13, kTerrainClosed);           // flag bit 4 keeps terrain 0
    Terrain(10, 0, 0);                         // row 0 is never opened
    Terrain(55, 13, 0);                        // nor column 55
    Terrain(10, 1, 0);                         // row 1 and column 54 are
    Terrain(54, 13, 0);
    Terrain(0, 13, 0);
    Terrain(1, 13, 0); // column 1 is opened
    // dx -157 (0xFF63) ends in the end mark's byte: an offset off the grid, passed.
    List(kListOne, {{-157, 0},
                    {0, 0},
                    {1, 0},
                    {2, 0},
                    {3, 0},
                    {4, 0},
                    {-1, 0},
                    {0, -12},
                    {0, -13},
                    {0, -14},
                    {44, 0},
                    {45, 0},
                    {46, 0},
                    {-10, 0},
                    {-9, 0}});
    // What a lookup off the grid (56, 13) would give: never looked at.
    const u32 offGrid = 0x02242800;
    Plant32(offGrid + kEntKind, kKindObject3);
    Plant32(kDefaultTile + kTrObject, offGrid);
    SetMs16(kMsKind3Count, 3);
    Ov29Through(TileEntityPairOp_routine.address, &TileEntityPairOp);
    Strike(false, 1, 0);
    EXPECT_EQ(Logged(), (std::vector<u32>{kGoes}));
    ExpectCallsTo(kLog2, {{actor, centre, kIdHigh | kGoes}});
    const auto takenOff = CallsTo(TileEntityPairOp_routine.address);
    ASSERT_EQ(takenOff.size(), 1u);
    EXPECT_EQ(takenOff[0].r1, 0u) << "handed on with flag 0: a bit-1 record keeps its total";
    EXPECT_EQ(Peek32(kDefaultTile + kTrObject), offGrid);
    EXPECT_EQ(Peek32(offGrid + kEntKind), kKindObject3);
    EXPECT_EQ(Peek16(Tile(11, 13) + kTrFlags), 0x8A01u);
    EXPECT_EQ(Peek16(Tile(11, 13) + kTrDisplay), 0x5A3Cu);
    EXPECT_EQ(Peek16(Tile(14, 13) + kTrFlags), kTerrainClosed);
    EXPECT_EQ(Peek16(Tile(10, 0) + kTrFlags), 0u);
    EXPECT_EQ(Peek16(Tile(55, 13) + kTrFlags), 0u);
    EXPECT_EQ(Peek16(Tile(10, 1) + kTrFlags), 1u);
    EXPECT_EQ(Peek16(Tile(54, 13) + kTrFlags), 1u);
    EXPECT_EQ(Peek16(Tile(0, 13) + kTrFlags), 0u);
    EXPECT_EQ(Peek16(Tile(1, 13) + kTrFlags), 1u);
    EXPECT_EQ(reshaped,
              (std::vector<Tile2>{{10, 12}, {11, 12}, {12, 12}, {10, 13}, {11, 13}, {12, 13}, {10, 14}, {11, 14},
                                  {12, 14}, {9, 0},   {10, 0},  {11, 0},  {9, 1},   {10, 1},  {11, 1},  {9, 2},
                                  {10, 2},  {11, 2},  {53, 12}, {54, 12}, {55, 12}, {53, 13}, {54, 13}, {55, 13},
                                  {53, 14}, {54, 14}, {55, 14}, {0, 12},  {1, 12},  {2, 12},  {0, 13},  {1, 13},
                                  {2, 13},  {0, 14},  {1, 14},  {2, 14}}));
    for (const auto& [x, y] : reshaped)
        EXPECT_EQ(Peek16(Tile(static_cast<u32>(x), static_cast<u32>(y)) + kTrShape), kShape) << x << "," << y;
    EXPECT_EQ(Peek16(Tile(13, 12) + kTrShape), 0u) << "beyond the opened tile's ring";
    // The object taken off its tile and freed: no kind-3 object is left.
    EXPECT_EQ(Peek32(Tile(12, 13) + kTrObject), 0u);
    EXPECT_EQ(Peek32(object + kEntKind), kKindFree);
    EXPECT_EQ(Ms16(kMsKind3Count), 0u);
    EXPECT_EQ(Peek32(Tile(13, 13) + kTrObject), centre);
    // The victim (side 1: the amount), the ones on row 0 and column 0, then
    // the centre (side 1 too).
    ASSERT_EQ(damage.size(), 4u);
    for (const Hit& h : damage) {
        EXPECT_EQ(h.attacker, actor);
        EXPECT_EQ(h.amount, kAmountOne);
        EXPECT_EQ(h.a, kParamA);
        EXPECT_EQ(h.b, 0u);
        EXPECT_NE(h.record, 0u);
    }
    EXPECT_EQ(damage[0].victim, victim);
    EXPECT_EQ(damage[1].victim, onRow0);
    EXPECT_EQ(damage[2].victim, onColumn0);
    EXPECT_EQ(damage[3].victim, centre);
    // The mask update of every tile as (x, y), the columns of a row in turn.
    std::vector<fentest::ArgList> tiles;
    for (u32 k = 0; k < 56u * 32u; k++) tiles.push_back({k % 56, k / 56});
    ExpectCallsTo(kMasks, tiles);
    // Every tile's masks renewed: the inner mask leaves out the outer ring.
    const struct {
        u32 x, y, inner;
    } rings[] = {{0, 0, 0x07}, {55, 31, 0x70}, {1, 20, 0x1F}, {20, 30, 0x7C}, {20, 20, 0xFF}};
    for (const auto& t : rings)
        EXPECT_EQ(Peek8(Tile(t.x, t.y) + kTrExitMasks + kMaskInner), t.inner) << t.x << "," << t.y;
    EXPECT_EQ(CallsTo(kRedraw).size(), 1u);
    EXPECT_EQ(Ms8(kWholeUpload), 1u);
    EXPECT_EQ(CallsTo(kDraw).size(), 1u);
}

TEST_F(PatternStrikeTest, CentreHitRedrawAndTheLeadersChange) {
    struct Case {
        const char* what;
        u32 index, b;
        bool object, leaderFalls;
        size_t hits;
        bool redraw, spared = false;
        u32 victimKind = 0, centreKind = kKindActor, objectKind = kKindObject3;
    } cases[] = {
        {"empty list", 2, 0, false, false, 1, false},
        {"empty list, sparing value", 2, kSparingB, false, false, 0, false},
        {"an object touched, nothing opened", 1, 0, true, false, 1, true},
        {"leader's state changes at the first victim", 1, 0, false, true, 1, false},
        {"the twin: victim and centre each spared their last point", 1, 0, false, false, 2, false, true},
        {"parameter B the sparing value's low half: no sparing", 2, kSparingB & 0xFFFF, false, false, 1, false},
        // Kind words past a halfword whose low half names an actor or an
        // object: neither is one.
        {"a centre of kind 0x10001 is not struck", 2, 0, false, false, 0, false, false, 0, 0x10001},
        {"a victim of kind 0x10001 is passed by", 1, 0, false, false, 1, false, false, 0x10001},
        {"an object of kind 0x10003 is touched, not handed on", 1, 0, true, false, 1, true, false, 0, kKindActor,
         0x10003},
    };
    // TileEntityPairOp(tile pair, flag) for real: the pair it was handed.
    std::vector<std::vector<u32>> handed;
    Ov29Through(TileEntityPairOp_routine.address, &TileEntityPairOp, [&](u32* r) {
        handed.push_back({Peek16(r[0]), Peek16(r[0] + 2), r[1]});
    });
    for (const auto& c : cases) {
        Forget2();
        handed.clear();
        SetMs8(6, 0);
        Plant32(Tile(9, 13) + kTrOccupant, 0);
        Plant32(Tile(11, 13) + kTrObject, 0);
        List(kListOne, {{1, 0}, {-1, 0}});
        Plant32(centre + kEntKind, c.centreKind);
        if (c.object) {
            Plant32(Kind3(2) + kEntKind, c.objectKind);
            Plant32(Tile(11, 13) + kTrObject, Kind3(2));
        }
        u32 victim = 0;
        if (c.leaderFalls || c.spared || c.victimKind != 0) victim = Stand(7, 9, 13);
        if (c.victimKind != 0) Plant32(victim + kEntKind, c.victimKind);
        if (c.spared) {
            Put16(Data(victim) + kDataPoints, 10);
            Put16(Data(centre) + kDataPoints, 20);
        }
        onDamage = [this, c](u32*) {
            if (c.leaderFalls) SetMs8(6, 1);
        };
        Strike(c.spared, c.index, c.b);
        EXPECT_EQ(damage.size(), c.hits) << c.what;
        if (c.spared && damage.size() == 2) {
            EXPECT_EQ(damage[0], (Hit{actor, victim, 9, 0, damage[0].record, kParamA, 0})) << c.what;
            EXPECT_EQ(damage[1], (Hit{actor, centre, 19, 0, damage[1].record, kParamA, 0})) << c.what;
        }
        // Whom each row strikes, all by the actor: the victim first when there
        // is one, the centre last unless the leader's change cut the pass.
        {
            std::vector<u32> struck, by;
            for (const Hit& h : damage) struck.push_back(h.victim), by.push_back(h.attacker);
            const std::vector<u32> want = c.hits == 0     ? std::vector<u32>{}
                                          : c.leaderFalls ? std::vector<u32>{victim}
                                          : c.spared      ? std::vector<u32>{victim, centre}
                                                          : std::vector<u32>{centre};
            EXPECT_EQ(struck, want) << c.what;
            EXPECT_EQ(by, std::vector<u32>(damage.size(), actor)) << c.what;
        }
        EXPECT_EQ(CallsTo(kRedraw).size(), c.redraw ? 1u : 0u) << c.what;
        EXPECT_TRUE(CallsTo(kMasks).empty()) << c.what;
        if (c.victimKind != 0 || c.centreKind != kKindActor) {
            std::vector<u32> victims;
            for (const Hit& h : damage) victims.push_back(h.victim);
            EXPECT_EQ(victims, c.centreKind == kKindActor ? std::vector<u32>{centre} : std::vector<u32>{}) << c.what;
        }
        if (c.object) {
            const bool handedOn = c.objectKind == kKindObject3;
            EXPECT_EQ(Peek32(Tile(11, 13) + kTrObject), handedOn ? 0u : Kind3(2)) << c.what;
            const std::vector<std::vector<u32>> want =
                handedOn ? std::vector<std::vector<u32>>{{11, 13, 0}} : std::vector<std::vector<u32>>{};
            EXPECT_EQ(handed, want) << c.what;
        }
    }
    Plant32(centre + kEntKind, kKindActor);
}

TEST_F(PatternStrikeTest, DamageByTheVictimsSideTraitsAndRefusals) {
    struct Case {
        const char* what;
        u32 side, points, trait, refusal;
        bool spared;
        u32 amount;
        u32 leader = 0;
    } cases[] = {
        {"party side: half the points", 0, 41, 0, 0, false, 20},
        // The side byte alone: the lead byte after it is the leader's.
        {"party leader: half the points as well", 0, 41, 0, 0, false, 20, 1},
        {"party side with trait 2: a quarter", 0, 41, 2, 0, false, 10},
        {"party side at 1 point: raised to 1", 0, 1, 2, 0, false, 1},
        {"party side at 4 points: 2, not raised", 0, 4, 0, 0, false, 2},
        {"party side, spared at 1 point", 0, 1, 0, 0, true, 0},
        {"other side: the amount", 1, 10, 0, 0, false, 30},
        {"other side spared: one less than the points", 1, 10, 0, 0, true, 9},
        {"other side spared at the amount's points: one less", 1, 30, 0, 0, true, 29},
        {"other side spared one point above the amount: the amount", 1, 31, 0, 0, true, 30},
        {"other side spared at 0 points: nothing", 1, 0, 0, 0, true, 0},
        {"other side with trait 2: half, no floor", 1, 100, 2, 0, false, 15},
        // The points are a signed halfword.
        {"party side at 300 points: half", 0, 300, 0, 0, false, 150},
        {"party side below 0 points: raised to 1", 0, 0xFFFC, 0, 0, false, 1},
        {"other side spared at 384 points: the whole amount", 1, 0x180, 0, 0, true, 30},
        {"other side spared below 0 points: nothing", 1, 0xFFFC, 0, 0, true, 0},
        // The protecting bits are a party-side entity's only.
        {"refusal class 7: one point", 0, 100, 0, 7, false, 1},
        {"refusal class 6: half", 0, 100, 0, 6, false, 25},
        {"both classes: class 7 first", 0, 100, 0, 7 | 6 << 8, false, 1},
        {"other side: no protecting bits", 1, 100, 0, 7, false, 30},
    };
    const u32 victim = Stand(7, 20, 20);
    for (const auto& c : cases) {
        {
            const u32 amount = kAmountOne;
            Forget2();
            Put8(Data(victim) + kDataSide, c.side);
            Put8(Data(victim) + kDataLeader, c.leader);
            Put16(Data(victim) + kDataPoints, c.points);
            Put8(Data(victim) + kDataKindBytes, c.trait);
            Plant32(Data(victim) + kDataStatsBits, 0);
            for (u32 cls = c.refusal; cls != 0; cls >>= 8)
                Plant32(Data(victim) + kDataStatsBits, Peek32(Data(victim) + kDataStatsBits) | 1u << (cls & 0xFF));
            fentest::MemoryWatch watch = WatchMemory();
            CallWith(c.spared ? PatternStrikeDamageSpared_routine.address : PatternStrikeDamage_routine.address,
                     {actor, victim, kParamA, 7}, {amount});
            ExpectEntities(watch, {victim}); // the record is the routine's stack
            ASSERT_EQ(damage.size(), 1u) << c.what;
            EXPECT_EQ(damage[0], (Hit{actor, victim, c.amount, 0, damage[0].record, kParamA, 7})) << c.what;
            // A refusal names the victim and logs the class's message.
            const u32 text = c.side == 0 && (c.refusal & 0xFF) == 7 ? kOnePointText
                             : c.side == 0 && c.refusal == 6        ? kHalfText
                                                                    : 0;
            EXPECT_EQ(Logged(), text ? std::vector<u32>{text} : std::vector<u32>{}) << c.what;
            // Class 7's check with its message, then, unless it refused, class 6's.
            std::vector<fentest::ArgList> checks{{actor, victim, 1, kOnePointText, 7}};
            if (text != kOnePointText) checks.push_back({actor, victim, 1, kHalfText, 6});
            ExpectCallsTo(kRefusal, checks);
            // The source goes to argument 1: a record, none found, with the first extra block.
            EXPECT_EQ(RecordArgWord(1), text ? 0x40001u : 0u) << c.what;
            if (text) {
                // None found leaves the source record unwritten: its halves are what the fresh frame held.
                for (u32 half : RecordArgHalves(1)) EXPECT_EQ(half & 0x8080, 0x8080u) << c.what;
                EXPECT_EQ(RecordArgFlag(1), 1u) << c.what;
                EXPECT_EQ(RecordArgExtra(1), ExtraWords(kExtraA)) << c.what;
            } else {
                EXPECT_TRUE(RecordArgUnset(1)) << c.what;
            }
        }
    }
    // A victim the lift excludes or one gone takes nothing.
    damage.clear();
    Put8(Data(victim) + kDataLiftMode, 1); // lifted: the strike's effect passes it by
    fentest::MemoryWatch lifted = WatchMemory();
    CallWith(PatternStrikeDamage_routine.address, {actor, victim, kParamA, 7}, {30});
    ExpectEntities(lifted, {victim});
    Put8(Data(victim) + kDataLiftMode, 0);
    Free(victim);
    fentest::MemoryWatch gone = WatchMemory();
    CallWith(PatternStrikeDamageSpared_routine.address, {actor, victim, kParamA, 7}, {30});
    gone.ExpectUnchanged();
    EXPECT_TRUE(damage.empty());
}

} // namespace
} // namespace pattern_strike_test

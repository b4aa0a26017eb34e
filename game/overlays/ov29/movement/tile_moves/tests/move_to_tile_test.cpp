// Moves on a small planted grid, step by step: occupant words, redraws,
// the previous tile and the position history per move, the status clears a
// move runs, the leader's view, and the kind-1 entities ahead. The tile
// lookups, the old tile's release, the tile repaints and the leader's mark
// on the overview map (without its glyphs), the tile class refresh, the
// status clears (with their messages, names and mask) and the tile-entry and
// step tests run for real, recorded where a test looks at their calls.
#include <memory>
#include <tuple>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace move_to_tile_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kViewRecord = 0x02242000;
constexpr u32 kClearOld = ClearTileOccupantIf_routine.address, kDraw = DrawGridTiles_routine.address,
              kView = OverviewLeaderSet_routine.address, kClass = RefreshEntityTileClass_routine.address,
              kLinks = ReleaseStatusC4Links_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kTestB = NeighbourTileTestB_routine.address, kTestC = NeighbourTileTestC_routine.address,
              kLookup = GetTilePtr_routine.address;

class MoveToTileTest : public EntityGridFixture,
                       public fentest::ClibFormat<MoveToTileTest>,
                       public ov29services::MainServices<MoveToTileTest>,
                       public ov29real::WithMessageLog<MoveToTileTest>,
                       public ov29names::WithCreatureNames<MoveToTileTest>,
                       public ov29conditions::WithConditions<MoveToTileTest>,
                       public ov29status::WithStatusServices<MoveToTileTest>,
                       public ov29steps::WithStepTests<MoveToTileTest> {
protected:
    using ov29names::WithCreatureNames<MoveToTileTest>::SlotText,
        ov29names::WithCreatureNames<MoveToTileTest>::UseCreatureNames;
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseMessageLog();
        UseCreatureNames();
        UseStatusServices();
        UseConditionTest();
        UseStepTests();
        Plant32(0x022F87BC, kViewRecord);
        Put8(kViewRecord + 5, 0x33);
        UseOverviewWithoutGlyphs();
        Ov29Through(kClearOld, &ClearTileOccupantIf);
        Ov29Through(kDraw, &DrawGridTiles);
        Ov29Through(kView, &OverviewLeaderSet);
        // The class refresh (its tile through CallWithEntityXY's lookup, the
        // kind's byte +46: 9) and the status clears, their calls recorded.
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Put8(KindEntry(1) + 46, 9);
        Ov29Through(kClass, &RefreshEntityTileClass);
        Ov29Through(kLinks, &ReleaseStatusC4Links);
        Ov29Through(kClearC4, &ClearStatusC4);
        Plant32(0x02313468, kModeStatePointerWord);
        for (u32 pool = 0x023063BC; pool <= 0x023063D0; pool += 4) Plant32(pool, pool & 0xFFFF);
        PlantSteps(0x022F8828, 0x022F882C);
        PlantSteps(0x022F88B8, 0x022F88BC);
        PlantSteps(0x022F89A4, 0x022F89A8);
        PlantSteps(0x022F9050, 0x022F9054);
        // The display shows names as they are.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
    }
    void Move(u32 e, s32 x, s32 y, u32 mode) {
        Call(MoveEntityToTile_routine, {e, static_cast<u32>(x), static_cast<u32>(y), mode});
    }
    std::vector<std::pair<s32, s32>> History(u32 d) {
        std::vector<std::pair<s32, s32>> out;
        for (u32 i = 0; i < 4; i++) out.push_back({S16(d + kDataHistory + 4 * i), S16(d + kDataHistory + 4 * i + 2)});
        return out;
    }
    using H = std::vector<std::pair<s32, s32>>;
    // The mover's records, the two tiles and the view record.
    std::unique_ptr<ov29watch::RecordWatch> WatchMove(u32 e, u32 d, u32 from, u32 to) {
        return std::make_unique<ov29watch::RecordWatch>(
            *nds,
            std::initializer_list<ov29watch::Span>{
                {e, kGridEntityBytes}, {d, kDataBytes}, {from, kTileBytes}, {to, kTileBytes}, {kViewRecord, 8}});
    }
    // The history as four pairs of halfwords.
    static std::vector<fentest::ChangedBytes> HistoryRows(u32 d, const H& h) {
        std::vector<fentest::ChangedBytes> out;
        for (u32 i = 0; i < 4; i++) {
            out.push_back(fentest::At16(d + kDataHistory + 4 * i, static_cast<u32>(h[i].first)));
            out.push_back(fentest::At16(d + kDataHistory + 4 * i + 2, static_cast<u32>(h[i].second)));
        }
        return out;
    }
};

TEST_F(MoveToTileTest, StepsKeepOccupantsPreviousTileAndHistory) {
    const u32 e = Stand(5, 3, 4), d = ActorData(5);
    Put8(d + kDataLeader, 0);
    Put8(Tile(4, 4) + kTileArea, 6);
    Put8(Tile(5, 5) + kTileArea, 9);
    Put16(e + kEntTileX, 0xFFFF); // not yet on the grid
    Put16(e + kEntTileY, 0xFFFF);
    Move(e, 3, 4, 1); // placed: the whole history is the tile
    ASSERT_EQ(History(d), (H{{3, 4}, {3, 4}, {3, 4}, {3, 4}}));

    struct Step {
        s32 x, y;
        H history;
        u32 area;
    } steps[] = {
        {4, 4, {{3, 4}, {3, 4}, {3, 4}, {3, 4}}, 6}, {5, 5, {{4, 4}, {3, 4}, {3, 4}, {3, 4}}, 9},
        {5, 6, {{5, 5}, {4, 4}, {3, 4}, {3, 4}}, 0}, {4, 7, {{5, 6}, {5, 5}, {4, 4}, {3, 4}}, 0},
        {3, 7, {{4, 7}, {5, 6}, {5, 5}, {4, 4}}, 0},
    };
    s32 px = 3, py = 4;
    for (const Step& s : steps) {
        ForgetCalls();
        auto watch = WatchMove(e, d, Tile(px, py), Tile(s.x, s.y));
        Move(e, s.x, s.y, 0);
        // Positions, occupants, history, area and class: every store at its width.
        std::vector<fentest::ChangedBytes> rows = HistoryRows(d, s.history);
        for (const fentest::ChangedBytes& c :
             {fentest::At16(e + kEntPrevTileX, static_cast<u32>(px)),
              fentest::At16(e + kEntPrevTileY, static_cast<u32>(py)),
              fentest::At16(e + kEntTileX, static_cast<u32>(s.x)),
              fentest::At16(e + kEntTileY, static_cast<u32>(s.y)), fentest::At32(Tile(s.x, s.y) + kTileOccupant, e),
              fentest::At32(Tile(px, py) + kTileOccupant, 0), fentest::At8(e + 0x25, s.area),
              fentest::At8(d + kDataTileClass, 9)})
            rows.push_back(c);
        watch->ExpectChanges(rows);
        EXPECT_EQ(S16(e + kEntTileX), s.x);
        EXPECT_EQ(S16(e + kEntTileY), s.y);
        EXPECT_EQ(S16(e + kEntPrevTileX), px);
        EXPECT_EQ(S16(e + kEntPrevTileY), py);
        EXPECT_EQ(Peek32(Tile(s.x, s.y) + kTileOccupant), e);
        EXPECT_EQ(Peek32(Tile(px, py) + kTileOccupant), 0u) << "the old tile given up";
        EXPECT_EQ(History(d), s.history) << s.x << "," << s.y;
        EXPECT_EQ(Peek8(e + 0x25), s.area);
        // The old tile given up (entity, x, y); both tiles redrawn (column, row), the old one first.
        ExpectCallsTo(kClearOld, {{e, static_cast<u32>(px), static_cast<u32>(py)}});
        ExpectCallsTo(kDraw,
                      {{static_cast<u32>(px), static_cast<u32>(py)}, {static_cast<u32>(s.x), static_cast<u32>(s.y)}});
        ExpectCallsTo(kClass, {{e}});
        EXPECT_EQ(Peek8(d + kDataTileClass), 9u) << "the kind's class on this terrain";
        Put8(d + kDataTileClass, 0);
        ExpectCallsTo(kView, {}); // not a leader
        px = s.x;
        py = s.y;
    }
    EXPECT_EQ(Peek8(kViewRecord + 5), 0x33u);
}

TEST_F(MoveToTileTest, HistoryModes) {
    const u32 e = Stand(5, 2, 5), d = ActorData(5);
    const H start = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const struct {
        u32 mode, hidden;
        H want;
    } cases[] = {
        // clang-format off
        {0, 0, {{-2, -0x105}, {1, 1}, {2, 1}, {3, 1}}}, // the previous tile, off the grid, whole
        {0, 1, {{1, 1}, {1, 1}, {2, 1}, {3, 1}}},       // +0xEF = 1: shifted, the newest pair kept
        {1, 0, {{8, 9}, {8, 9}, {8, 9}, {8, 9}}},
        {2, 0, start},
        {0xFFFFFFFF, 0, start},
        // clang-format on
    };
    for (const auto& c : cases) {
        Put16(e + kEntTileX, static_cast<u32>(-2));
        Put16(e + kEntTileY, static_cast<u32>(-0x105));
        for (u32 i = 0; i < 4; i++) {
            Put16(d + kDataHistory + 4 * i, static_cast<u32>(start[i].first));
            Put16(d + kDataHistory + 4 * i + 2, static_cast<u32>(start[i].second));
        }
        Put8(d + kDataHidden, c.hidden);
        Put16(d + kDataHistory + 16, 0x5B5A); // the halfword after the history
        const ov29watch::RecordWatch watch(*nds, {{d + kDataHistory - 2, 20}});
        ForgetCalls();
        Move(e, 8, 9, c.mode);
        watch.ExpectChanges(HistoryRows(d, c.want)); // four pairs at their widths, no more
        EXPECT_EQ(History(d), c.want) << c.mode << " " << c.hidden;
        // Off the grid (both coordinates below zero) the old tile is neither
        // given up nor redrawn; the new one is, and the class follows.
        ExpectCallsTo(kClearOld, {});
        ExpectCallsTo(kDraw, {{8, 9}});
        ExpectCallsTo(kClass, {{e}});
    }
}

TEST_F(MoveToTileTest, SameTileRunsOnlyTheStatusClears) {
    PlantZero(ActorData(5), kDataBytes); // no other status to keep the mask's bits
    const u32 e = Stand(5, 6, 8), d = ActorData(5);
    NameActor(5);
    shown = {e};
    // A third-list entity bound to the mover by the link word.
    const u32 bound = Stand(7, 20, 20), bd = ActorData(7);
    Third(0, bound);
    // C4 values 3 and 4 release the entities bound by the link; 2, 5 and 7
    // are cleared with their message, the mover named; the others stay.
    struct Case {
        u32 c4;
        bool released, cleared;
        u32 text;
    };
    // clang-format off
    const Case cases[] = {
        {0, false, false, 0}, {1, false, false, 0}, {2, false, true, 0x63C0 + 4}, {3, true, false, 0},
        {4, true, false, 0}, {5, false, true, 0x63C8}, {6, false, false, 0}, {7, false, true, 0x63C0},
        {8, false, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        ForgetCalls();
        TakeLogged();
        Plant32(d + kDataLinkWord, 0x00A51234); // past a halfword: matched whole
        Plant32(bd + kDataLinkWord, 0x00A51234);
        Put8(bd + kDataStatusC4, 4);
        Put8(d + kDataStatusC4, c.c4);
        Plant32(kLogSecond + ov29::kSsParams + 0x38, 0);
        Move(e, 6, 8, 0);
        // The links released by the mover's whole link word; the clear (actor, target, message flag).
        ExpectCallsTo(kLinks,
                      c.released ? std::vector<fentest::ArgList>{{0x00A51234}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kClearC4,
                      c.cleared ? std::vector<fentest::ArgList>{{e, e, 1}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Peek8(bd + kDataStatusC4), c.released ? 0u : 4u) << c.c4;
        EXPECT_EQ(Peek32(bd + kDataLinkWord), c.released ? 0u : 0x00A51234u) << c.c4;
        EXPECT_EQ(CallsTo(kClearC4).size(), c.cleared ? 1u : 0u) << c.c4;
        EXPECT_EQ(Peek8(d + kDataStatusC4), c.cleared ? 0u : c.c4) << c.c4;
        if (c.cleared) {
            EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T" + std::to_string(c.text)}})) << c.c4;
            EXPECT_EQ(SlotText(kLogSecond, 0), ActorName(5));
            EXPECT_EQ(MaskOf(e) & MaskBit(0xC4), 0u) << "the mask rebuilt without +0xC4";
        }
        for (u32 a : {kClearOld, kDraw, kClass, kView}) EXPECT_EQ(CallsTo(a).size(), 0u) << c.c4;
    }
}

TEST_F(MoveToTileTest, OffGridEntityGetsNoOldTileWork) {
    // The last two are off by more than a byte: their low bytes alone would
    // be the target tile.
    for (auto [ox, oy] : std::vector<std::pair<s32, s32>>{{-1, 3}, {3, -1}, {-1, -1}, {-246, 11}, {10, -245}}) {
        ForgetCalls();
        const u32 e = PutActor(5);
        Put16(e + kEntTileX, static_cast<u32>(ox));
        Put16(e + kEntTileY, static_cast<u32>(oy));
        Move(e, 10, 11, 1);
        ExpectCallsTo(kClearOld, {});
        ExpectCallsTo(kDraw, {{10, 11}});
        EXPECT_EQ(S16(e + kEntPrevTileX), ox);
        EXPECT_EQ(S16(e + kEntPrevTileY), oy);
        EXPECT_EQ(Peek32(Tile(10, 11) + kTileOccupant), e);
    }
}

TEST_F(MoveToTileTest, ColumnAndRowZeroAreOnTheGrid) {
    for (auto [ox, oy] : std::vector<std::pair<s32, s32>>{{0, 3}, {3, 0}, {0, 0}}) {
        ForgetCalls();
        const u32 e = Stand(5, ox, oy);
        Move(e, 10, 11, 1);
        const u32 x = static_cast<u32>(ox), y = static_cast<u32>(oy);
        ExpectCallsTo(kClearOld, {{e, x, y}});
        ExpectCallsTo(kDraw, {{x, y}, {10, 11}});
        EXPECT_EQ(Peek32(Tile(ox, oy) + kTileOccupant), 0u) << ox << "," << oy;
        EXPECT_EQ(Peek32(Tile(10, 11) + kTileOccupant), e);
        Plant32(Tile(10, 11) + kTileOccupant, 0);
    }
}

TEST_F(MoveToTileTest, LeaderMovesTheView) {
    const u32 e = Stand(0, 1, 4);
    Put8(ActorData(0) + kDataLeader, 1);
    Move(e, 2, 3, 0);
    ExpectCallsTo(kView, {{2, 3}, {2, 3}}); // (column, row) of the new tile, twice
    ExpectCallsTo(kClearOld, {{e, 1, 4}});
    ExpectCallsTo(kDraw, {{1, 4}, {2, 3}});
    EXPECT_EQ(OverviewLeader(), std::make_pair(2u, 3u)) << "the leader's mark on the overview map";
    EXPECT_EQ(Peek8(kViewRecord + 5), 0u);
}

class AheadTest : public MoveToTileTest {
protected:
    // The entity at (5, 8) facing right (off the diagonal: x read for y
    // shows); kind-1 actors or an object ahead.
    void SetUp() override {
        MoveToTileTest::SetUp();
        self = Stand(4, 5, 8, 2);
        // On the first layout, a plain actor of kind 0 (terrain class 0):
        // none of its statuses or flags changes how it steps.
        SetMs16(kMsLayoutId, 0);
        PlantZero(ActorData(4), kDataBytes);
        Put8(ActorData(4) + kDataDirection, 2);
        one = Stand(6, 6, 8);
        two = Stand(7, 7, 8);
    }
    u32 self = 0, one = 0, two = 0;
};

TEST_F(AheadTest, FrontTileTestAsksTheNeighbourTestWithTheDirection) {
    Ov29Through(kLookup, &GetTilePtr);
    // The step test toward the front (right, direction 2) over the entity's
    // own tile's exits.
    Ov29Through(kTestB, &NeighbourTileTestB);
    AllExits(Tile(5, 8));
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), one);
    ASSERT_EQ(CallsTo(kTestB).size(), 1u);
    EXPECT_EQ(CallsTo(kTestB)[0].r0, self);
    EXPECT_EQ(CallsTo(kTestB)[0].r1, 2u);
    EXPECT_EQ(CallsTo(kLookup).back().r0, 6u);
    EXPECT_EQ(CallsTo(kLookup).back().r1, 8u);

    Plant32(one + kEntKind, kKindObject3);
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), 0u) << "only kind 1 is returned";
    Plant32(one + kEntKind, 0x10001);
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), 0u) << "the kind's whole word";
    // The same with the neighbour test letting the look through: the occupant's own kind refuses it.
    Ov29Returns(kTestB, 1);
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), 0u) << "the kind's whole word, past the test";
    Ov29Through(kTestB, &NeighbourTileTestB);
    Plant32(one + kEntKind, kKindActor);
    Exits(Tile(5, 8), {0, 1, 3, 4, 5, 6, 7}); // not to the right
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), 0u);
    AllExits(Tile(5, 8));
    Plant32(Tile(6, 8) + kTileOccupant, 0);
    EXPECT_EQ(CallChanging(FrontTileTest_routine, {self}, {}), 0u);
}

TEST_F(AheadTest, OccupantTestsTakeTheOppositeSense) {
    // The tile-entry test C, asked about the tiles ahead in turn: a kind-1
    // occupant lets the look go on, and class 0 enters any terrain but a
    // wall (code 0). The planted grid's tiles are floor (code 1) here.
    // Nothing stored but the position asked about, in the frame.
    for (s32 x = 4; x <= 8; x++) Put16(Tile(x, 8) + kTrFlags, kTerrainOpen);
    std::vector<std::pair<s32, s32>> pairs;
    Ov29Through(kTestC, &NeighbourTileTestC, [&](u32* r) {
        pairs.push_back({static_cast<s16>(Peek16(r[1])), static_cast<s16>(Peek16(r[1] + 2))});
        EXPECT_EQ(r[0], self);
        EXPECT_EQ(r[1], r[fen::SP]) << "the position at the caller's SP";
    });
    EXPECT_EQ(CallChanging(FrontTileOccupantC_routine, {self}, {}), one);
    EXPECT_EQ(CallChanging(SecondTileOccupantC_routine, {self}, {}), two);
    EXPECT_EQ(pairs, (std::vector<std::pair<s32, s32>>{{6, 8}, {6, 8}, {7, 8}}));

    Plant32(two + kEntKind, kKindScratch);
    EXPECT_EQ(CallChanging(SecondTileOccupantC_routine, {self}, {}), 0u);
    Plant32(two + kEntKind, kKindActor);

    // A refused first tile (closed) ends the second look at once.
    pairs.clear();
    Put16(Tile(6, 8) + kTrFlags, kTerrainOpen | kTerrainClosed);
    EXPECT_EQ(CallChanging(FrontTileOccupantC_routine, {self}, {}), 0u);
    EXPECT_EQ(CallChanging(SecondTileOccupantC_routine, {self}, {}), 0u);
    EXPECT_EQ(pairs.size(), 2u);

    // The first tile passes, the second (a wall) is refused.
    Put16(Tile(6, 8) + kTrFlags, kTerrainOpen);
    Put16(Tile(7, 8) + kTrFlags, 0);
    EXPECT_EQ(CallChanging(SecondTileOccupantC_routine, {self}, {}), 0u);

    // The direction byte is unsigned: 0x82 indexes the table's entry 130.
    Put8(Peek32(self + kEntData) + kDataDirection, 0x82);
    Put16(kStepTable + 4 * 0x82, 1), Put16(kStepTable + 4 * 0x82 + 2, 0);
    Put16(kStepTable - 4 * 126, static_cast<u32>(-1)), Put16(kStepTable - 4 * 126 + 2, 0);
    pairs.clear();
    EXPECT_EQ(CallChanging(FrontTileOccupantC_routine, {self}, {}), one);
    EXPECT_EQ(pairs, (std::vector<std::pair<s32, s32>>{{6, 8}}));

    // Looking off column 0 or row 0, one tile or two ahead: the pairs are
    // s16, asked of the tile lookup as -1 (each pair looked up by the routine,
    // then again by the neighbour test).
    {
        Ov29Through(kLookup, &GetTilePtr);
        Ov29Through(kTestC, &NeighbourTileTestC);
        for (s32 y = 0; y <= 3; y++) Put16(Tile(0, y) + kTrFlags, kTerrainOpen);
        Put16(Tile(4, 0) + kTrFlags, kTerrainOpen);
        Put16(Tile(5, 0) + kTrFlags, kTerrainOpen);
        const u32 left = Stand(8, 0, 3, 6), up = Stand(9, 4, 0, 4), second = Stand(10, 1, 2, 6),
                  secondUp = Stand(11, 5, 1, 4);
        const size_t from = fentest::callLog.calls.size();
        for (const u32 e : {left, up, second, secondUp})
            EXPECT_EQ(CallChanging(SecondTileOccupantC_routine, {e}, {}), 0u);
        ExpectCallsTo(kLookup,
                      {{0xFFFFFFFF, 3},
                       {0xFFFFFFFF, 3},
                       {4, 0xFFFFFFFF},
                       {4, 0xFFFFFFFF},
                       {0, 2},
                       {0, 2},
                       {0xFFFFFFFF, 2},
                       {0xFFFFFFFF, 2},
                       {5, 0},
                       {5, 0},
                       {5, 0xFFFFFFFF},
                       {5, 0xFFFFFFFF}},
                      from);
    }
}

TEST_F(AheadTest, FrontPositionTileIsTheDefaultTileOffTheGrid) {
    EXPECT_EQ(CallChanging(FrontPositionTile_routine, {self}, {}), Tile(6, 8));
    const u32 edge = Stand(8, 0, 3, 6); // facing left from column 0
    EXPECT_EQ(CallChanging(FrontPositionTile_routine, {edge}, {}), kDefaultTile);
    // The pair in front is s16: one step off column 0 or row 0 is asked as -1.
    Ov29Through(kLookup, &GetTilePtr);
    Ov29Through(FrontTileOf_routine.address, &FrontTileOf);
    const size_t from = fentest::callLog.calls.size();
    const u32 top = Stand(10, 4, 0, 4); // facing up from row 0
    EXPECT_EQ(CallChanging(FrontPositionTile_routine, {edge}, {}), kDefaultTile);
    EXPECT_EQ(CallChanging(FrontPositionTile_routine, {top}, {}), kDefaultTile);
    ExpectCallsTo(kLookup, {{0xFFFFFFFF, 3}, {4, 0xFFFFFFFF}}, from);
    // The front pair asked for at the routine's own SP (r3 and the return
    // pushed), where the lookup's pair is read.
    ExpectCallsTo(FrontTileOf_routine, {{kStackTop - 8, edge}, {kStackTop - 8, top}}, from);
    const u32 diag = Stand(9, 55, 31, 1);
    EXPECT_EQ(CallChanging(FrontPositionTile_routine, {diag}, {}), kDefaultTile);
    // Far off the grid, though the position's low byte is on it.
    for (auto [x, y, dir] : std::vector<std::tuple<u32, u32, u32>>{{0x104, 8, 2}, {5, 0x107, 0}}) {
        Put16(diag + kEntTileX, x);
        Put16(diag + kEntTileY, y);
        Put8(ActorData(9) + kDataDirection, dir);
        EXPECT_EQ(CallChanging(FrontPositionTile_routine, {diag}, {}), kDefaultTile) << x << " " << y;
    }
}

} // namespace
} // namespace move_to_tile_test

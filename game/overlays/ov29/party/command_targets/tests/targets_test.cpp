// Touch points as tiles and facings, the step toward a tile around refused
// steps, the two front checks that preset an action (the front tile found by
// the real front routines over the grid), and the free-tile test, on the
// leader fixture with the real step, tile-entry, status and relation tests
// over the grid.
#include <set>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace targets_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kStepTest = NeighbourTileTestI_routine.address, kFrontTest = FrontTileTest_routine.address,
              kFrontTile = FrontPositionTile_routine.address, kTargetCheck = EffectTargetCheck_routine.address;
constexpr u32 kTouch = 0x02246000, kDirections = 0x02246100, kSideOrder = 0x02246200, kSteps = 0x02246300,
              kRelations = 0x02246500;
constexpr u32 kTileEntityRoutine = 0x02246800; // behind the veneer's pool word

class TargetsTest : public LeaderCommandFixture,
                    public ov29conditions::WithConditions<TargetsTest>,
                    public ov29steps::WithStepTests<TargetsTest> {
protected:
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        UseStepTests();
        UseConditionTest();
        for (u32 pool : {0x022E0C60u, 0x022E0C7Cu, 0x022E0C98u, 0x022E0CB4u}) Plant32(pool, kTouch);
        Fill(kTouch, 0x30, 0);
        Plant32(0x022F40B0, kMsViewX);
        Plant32(0x022F40B4, kMsViewY);
        // Near the view centre: within 8 columns and 5 rows of (10, 10), the whole grid seen.
        SetMs16(kMsViewCentre, 10), SetMs16(kMsViewCentre + 2, 10);
        SetMs8(kMsDisplay1A23F, 1);
        PlantDirectionTable(kDirections);
        PlantStepTable(kSteps);
        Plant32(0x022F4268, kSteps);
        // The front routines' step tables (dx at +0, dy at +2 of each entry).
        for (u32 pool : {0x022F8828u, 0x022F9050u}) Plant32(pool, kSteps), Plant32(pool + 4, kSteps + 2);
        Plant32(0x022F4264, kSideOrder);
        Fill(kSideOrder, 16, 0);
        // The step test over the leader's tile exits, its calls counted.
        Ov29Through(kStepTest, &NeighbourTileTestI, [this](u32* r) {
            EXPECT_LT(r[1], 8u) << "directions 0 to 7 only";
            const u32 here = Tile(S16(leader + kEntTileX), S16(leader + kEntTileY));
            Exits(here, std::initializer_list<u32>{});
            for (u32 d : allowed) Put8(here + kTrExitMasks, Peek8(here + kTrExitMasks) | 1u << d);
        });
        // EffectTargetCheck(entity, 0) for real: no state makes an effect
        // target, so nothing keeps an entity from the action.
        UseEffectTargetStates({});
        Ov29Through(kTargetCheck, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
        // The relation table by row, side bits and the +0xD8 mark.
        Plant32(0x023018A8, kRelations);
        Fill(kRelations, 32, 0);
    }
    // Touch point `selector` (0 A, 1 B, 2 C) at view pixels (x, y).
    void Touch(u32 selector, s32 x, s32 y) {
        Plant32(kTouch + 4 + 8 * selector, static_cast<u32>(x));
        Plant32(kTouch + 8 + 8 * selector, static_cast<u32>(y));
    }
    s32 Point(u32 selector, u32 check = 0) {
        return static_cast<s32>(Call(PointTargetDirection_routine, {leader, kPair, selector, check}).r0);
    }
    // The same, whose whole effect is tile (tx, ty) in the pair.
    s32 PointWriting(u32 selector, s32 tx, s32 ty) {
        Plant32(kPair, 0xC3A5C3A5);
        return static_cast<s32>(CallChanging(
            PointTargetDirection_routine, {leader, kPair, selector, 0},
            {fentest::At16(kPair, static_cast<u32>(tx)), fentest::At16(kPair + 2, static_cast<u32>(ty))}));
    }
    u32 Asked(const fen::Routine& routine, std::initializer_list<u32> args);
    s32 PairX() { return static_cast<s16>(Peek16(kPair)); }
    s32 PairY() { return static_cast<s16>(Peek16(kPair + 2)); }
    static constexpr u32 kPair = 0x02246400;
    std::set<u32> allowed = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(TargetsTest, PointBecomesTileAndDirection) {
    // View origin (0, 0); the leader on (10, 10); the point in the middle of tile (tx, ty).
    struct Case {
        s32 tx, ty, want;
    };
    // clang-format off
    const Case cases[] = {
        {10, 10, 0}, {10, 12, 0}, {12, 12, 1}, {12, 10, 2}, {11, 7, 3},
        {10, 8, 4},  {8, 8, 5},   {8, 10, 6},  {8, 12, 7},  {15, 14, 1},  // far from the entity, near the view centre
    };
    // clang-format on
    for (const Case& c : cases) {
        Touch(0, c.tx * 24 + 12, c.ty * 24 + 5);
        EXPECT_EQ(PointWriting(100, c.tx, c.ty), c.want) << c.tx << "," << c.ty;
    }
    // Far from the entity and from the view centre: -1, the tile still written.
    SetMs16(kMsViewCentre, 40), SetMs16(kMsViewCentre + 2, 25);
    Touch(0, 20 * 24, 20 * 24);
    EXPECT_EQ(PointWriting(100, 20, 20), -1);
    Touch(0, 12 * 24, 20 * 24); // two columns off is near enough
    EXPECT_EQ(Point(100), 1);
}

// Off the diagonal, x and y of the entity and of the tile each their own:
// the direction by both signs, the reach by either axis within 2.
TEST_F(TargetsTest, PointOffTheDiagonal) {
    Place(leader, 30, 8);
    struct Case {
        s32 tx, ty, want;
    };
    SetMs16(kMsViewCentre, 30), SetMs16(kMsViewCentre + 2, 8);
    for (const Case& c : {Case{30, 12, 0}, Case{33, 11, 1}, Case{34, 8, 2}, Case{34, 4, 3}, Case{30, 5, 4},
                          Case{26, 4, 5}, Case{25, 8, 6}, Case{26, 11, 7}, Case{30, 8, 0}}) {
        Touch(0, c.tx * 24 + 3, c.ty * 24 + 20);
        EXPECT_EQ(PointWriting(100, c.tx, c.ty), c.want) << c.tx << "," << c.ty;
    }
    SetMs16(kMsViewCentre, 5), SetMs16(kMsViewCentre + 2, 28); // the view centre far off
    MainThrough(IntAbs_routine.address, &IntAbs);
    for (const Case& c : {Case{32, 20, 1}, Case{28, 20, 7}, Case{42, 10, 1}, Case{42, 11, -1}, Case{27, 6, 5},
                          Case{33, 2, -1}, Case{27, 5, -1}}) {
        Touch(0, c.tx * 24, c.ty * 24);
        ForgetCalls();
        EXPECT_EQ(Point(100), c.want) << c.tx << "," << c.ty;
        // Tile minus leader, x then (only when x is out of reach) y; then the
        // view-centre test's centre minus tile, x first (out of its window
        // at once). A difference taken the other way round has the same
        // absolute value: only these arguments show it.
        std::vector<fentest::ArgList> abs{{static_cast<u32>(c.tx - 30)}};
        if (c.tx - 30 > 2 || c.tx - 30 < -2) abs.push_back({static_cast<u32>(c.ty - 8)});
        abs.push_back({static_cast<u32>(5 - c.tx)});
        ExpectCallsTo(IntAbs_routine, abs);
    }
}

TEST_F(TargetsTest, SelectorsViewOriginAndTruncation) {
    Touch(0, 10 * 24, 10 * 24);
    Touch(1, 11 * 24, 10 * 24);
    Touch(2, 9 * 24, 10 * 24);
    EXPECT_EQ(Point(100), 0);
    EXPECT_EQ(Point(101), 2);
    EXPECT_EQ(Point(102), 6);
    EXPECT_EQ(Point(7), 6) << "any other selector reads the third point";
    // The origin moves the grid under the screen; -1 pixel is still column 0.
    SetMs16(kMsViewX, static_cast<u32>(-25)), SetMs16(kMsViewY, 48);
    Touch(0, 24, 0);
    Point(100);
    EXPECT_EQ(PairX(), 0);
    EXPECT_EQ(PairY(), 2);
    Touch(0, 0, 0);
    Point(100);
    EXPECT_EQ(PairX(), -1) << "-25 / 24 truncates toward zero";
    // Tiles left of and above zero, near the leader: the reach and the direction read them signed.
    Place(leader, 0, 5);
    EXPECT_EQ(Point(100), 5) << "(-1, 2) is within reach by x";
    SetMs16(kMsViewX, 0), SetMs16(kMsViewY, static_cast<u32>(-25));
    Place(leader, 10, 0);
    Touch(0, 20 * 24, 0);
    EXPECT_EQ(Point(100), 3) << "(20, -1) is within reach by y";
    EXPECT_EQ(PairY(), -1);
    // An origin past a byte's sign: 240 and 304 pixels in.
    SetMs16(kMsViewX, 240), SetMs16(kMsViewY, 304);
    Touch(0, 24, 0);
    Point(100);
    EXPECT_EQ(PairX(), 11);
    EXPECT_EQ(PairY(), 12);
}

TEST_F(TargetsTest, StepCheckTurnsARefusedDiagonal) {
    Touch(0, 12 * 24, 12 * 24); // direction 1
    struct Case {
        std::set<u32> allowed;
        s32 want;
        // The leader's step test, by direction: the diagonal, then the one
        // before it, then the one after.
        std::vector<fentest::ArgList> asked;
    };
    for (const Case& c :
         {Case{{1}, 1, {{leader, 1}}}, Case{{0, 2}, 0, {{leader, 1}, {leader, 0}}},
          Case{{2}, 2, {{leader, 1}, {leader, 0}, {leader, 2}}}, Case{{}, 1, {{leader, 1}, {leader, 0}, {leader, 2}}},
          Case{{5}, 1, {{leader, 1}, {leader, 0}, {leader, 2}}}}) {
        allowed = c.allowed;
        ForgetCalls();
        EXPECT_EQ(Point(100, 1), c.want);
        ExpectCallsTo(kStepTest, c.asked);
        ForgetCalls();
        EXPECT_EQ(Point(100, 0), 1) << "no step test without the flag";
        ExpectCallsTo(kStepTest, {});
    }
    Touch(0, 12 * 24, 10 * 24); // direction 2, refused: stays
    allowed = {1, 3};
    ForgetCalls();
    EXPECT_EQ(Point(100, 1), 2);
    ExpectCallsTo(kStepTest, {{leader, 2}});
}

// A question's answer; it stores nothing (the exits the step test's set-up
// plants on the leader's tile apart).
u32 TargetsTest::Asked(const fen::Routine& routine, std::initializer_list<u32> args) {
    const u32 exits = Tile(S16(leader + kEntTileX), S16(leader + kEntTileY)) + kTrExitMasks;
    fentest::MemoryWatch watch = WatchMemory();
    const u32 r0 = Call(routine, args).r0;
    watch.ExpectChanges(watch.AsLeftWithin({{exits, exits + 1}}));
    return r0;
}

TEST_F(TargetsTest, StepTowardATile) {
    auto Step = [&](s32 tx, s32 ty) {
        Put16(kPair, static_cast<u32>(tx)), Put16(kPair + 2, static_cast<u32>(ty));
        return Asked(StepDirectionToward_routine, {leader, kPair});
    };
    MainThrough(IntAbs_routine.address, &IntAbs);
    Ov29Through(DirectionBetween_routine.address, &DirectionBetween);
    EXPECT_EQ(Step(-1, 5), 0u);
    EXPECT_EQ(Step(5, -1), 0u);
    // -256: negative as a halfword, its low byte 0.
    EXPECT_EQ(Step(-256, 5), 0u);
    EXPECT_EQ(Step(5, -256), 0u);
    EXPECT_TRUE(CallsTo(kStepTest).empty()) << "a negative target asks nothing";
    EXPECT_EQ(Step(13, 12), 1u);
    EXPECT_EQ(Step(10, 4), 4u);
    // A coordinate of 0 is a tile like any other.
    EXPECT_EQ(Step(10, 0), 4u);
    EXPECT_EQ(Step(0, 10), 6u);

    struct Case {
        s32 tx, ty;
        u32 sideByte; // at the blocked direction, +8 when the x distance is the larger
        u32 sideIndex;
        std::set<u32> allowed;
        u32 want;
    };
    // clang-format off
    const Case cases[] = {
        {13, 12, 0, 9, {0, 2}, 0},   // x farther: byte 9; 0 tries d - 1 first
        {13, 12, 1, 9, {0, 2}, 2},   // non-zero: d + 1 first
        {13, 12, 1, 1, {0, 2}, 0},   // the byte of the other half is not read
        {12, 13, 1, 1, {0, 2}, 2},   // y farther: byte 1
        {13, 12, 0, 9, {2}, 2},
        {13, 12, 0, 9, {}, 1},       // both refused: the blocked direction
        {10, 14, 0, 0, {7, 1}, 7},   // straight step refused: d - 1 first
        {10, 14, 0, 0, {1}, 1},
        {10, 14, 0, 0, {4}, 0},
        {10, 6, 0, 0, {5}, 5},       // up refused: d + 1 wraps within the eight
        {10, 6, 0, 0, {3}, 3},
        {6, 10, 0, 0, {7}, 7},       // left refused
        {6, 10, 0, 0, {5}, 5},
        {13, 8, 0, 11, {4}, 4},      // above: the up step's negative y brings it nearer
        {8, 7, 1, 5, {6}, 6},        // above and left: the left step first
        {8, 7, 1, 5, {4}, 4},
    };
    // clang-format on
    // At (10, 10) and off the diagonal at (20, 7), the targets moved with it.
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{10, -3}}) {
        Place(leader, 10 + ox, 10 + oy);
        for (const Case& c : cases) {
            Fill(kSideOrder, 16, 0);
            Put8(kSideOrder + c.sideIndex, c.sideByte);
            allowed = c.allowed;
            ForgetCalls();
            EXPECT_EQ(Step(c.tx + ox, c.ty + oy), c.want)
                << c.tx << "," << c.ty << " byte " << c.sideIndex << " at " << ox << "," << oy;
            // A refused diagonal weighs the axes as entity minus target, x
            // then y; the other order gives the same absolute values.
            const bool diagonal = c.tx != 10 && c.ty != 10;
            ExpectCallsTo(IntAbs_routine, diagonal ? std::vector<fentest::ArgList>{{static_cast<u32>(10 - c.tx)},
                                                                                   {static_cast<u32>(10 - c.ty)}}
                                                   : std::vector<fentest::ArgList>{});
            ExpectCallsTo(DirectionBetween_routine, {{leader + kEntTileX, kPair}}); // from the leader's tile
        }
    }
    Place(leader, 10, 10);
    // Every step refused: the blocked one and its two neighbours asked once
    // each, (entity, direction), straight or diagonal.
    Fill(kSideOrder, 16, 0);
    allowed = {};
    for (const auto& [tx, ty, asked] :
         {std::tuple{10, 14, std::vector<fentest::ArgList>{{leader, 0}, {leader, 7}, {leader, 1}}},
          std::tuple{13, 12, std::vector<fentest::ArgList>{{leader, 1}, {leader, 0}, {leader, 2}}}}) {
        ForgetCalls();
        EXPECT_EQ(Step(tx, ty), asked[0][1]);
        ExpectCallsTo(kStepTest, asked);
    }
    // Candidates that would move away from the target on an axis are skipped.
    Put16(kSteps + 0 * 4 + 2, static_cast<u32>(-1)); // "down" of this table goes up
    Put16(kSteps + 2 * 4, static_cast<u32>(-1));     // "right" goes left
    Fill(kSideOrder, 16, 0);
    allowed = {0, 2};
    ForgetCalls();
    EXPECT_EQ(Step(13, 12), 1u);
    EXPECT_EQ(CallsTo(kStepTest).size(), 1u) << "only the blocked diagonal was asked";
}

TEST_F(TargetsTest, FrontEntityPresetsAction19) {
    // The leader on (10, 10) faces down: the front tile is (10, 11).
    const u32 front = PutActor(5), data = LeaderData();
    Face(data, 0);
    Ov29Through(kFrontTest, &FrontTileTest);
    struct Case {
        u32 result, kind, bd, side, bc, keep, cond, want;
    };
    // clang-format off
    const Case cases[] = {
        {0, 1, 1, 1, 0, 1, 0, 0},      // nothing in front
        {2, 1, 1, 1, 0, 1, 0, 0},      // the step toward it does not pass
        {1, 2, 1, 1, 0, 1, 0, 0},      // an object in front
        {1, 1, 0, 1, 0, 1, 0, 0},      // the status test refuses
        {1, 1, 1, 1, 16, 0, 0, 1},     // byte +0xBC 16 to 20 or 7
        {1, 1, 1, 1, 20, 0, 0, 1},
        {1, 1, 1, 1, 7, 0, 0, 1},
        {1, 1, 1, 1, 21, 0, 0, 0},
        {1, 1, 1, 1, 21, 1, 0, 1},     // or byte +9 is 1
        {1, 1, 1, 1, 21, 2, 0, 0},
        {1, 1, 1, 0, 0, 0, 0, 1},      // a partner: the condition state decides
        {1, 1, 1, 0, 0, 0, 2, 1},
        {1, 1, 1, 0, 0, 0, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        Plant32(Tile(10, 11) + kTrOccupant, c.result ? front : 0);
        // The step toward the front passes where the leader's tile lets it leave downward.
        if (c.result == 2)
            Exits(Tile(10, 10), {1, 2, 3, 4, 5, 6, 7});
        else
            AllExits(Tile(10, 10));
        Plant32(front + kEntKind, c.kind);
        // Status +0xBD 4 keeps the leader from acting; the relation of two
        // party actors is the table's first entry.
        Put8(data + kDataStatusBD, c.bd ? 0 : 4);
        Put8(kRelations, c.cond);
        Put8(ActorData(5) + kDataSide, c.side), Put8(ActorData(5) + kDataByteBC, c.bc);
        Put8(ActorData(5) + kDataKeep, c.keep);
        // The bytes beside the side and +0xBC bytes are no part of them.
        Put8(ActorData(5) + kDataSide + 1, 0x5A), Put8(ActorData(5) + kDataByteBC + 1, 0x81);
        Put16(data + kDataAction, 7), Put8(data + kDataRef0, 9), Put8(data + kDataRef0 + 6, 9);
        SCOPED_TRACE(::testing::Message() << c.bc << " " << c.keep);
        const std::vector<fentest::ChangedBytes> preset{fentest::At16(data + kDataAction, 19),
                                                        fentest::At8(data + kDataRef0, 0),
                                                        fentest::At8(data + kDataRef0 + 6, 0)};
        EXPECT_EQ(CallChanging(FrontEntityActionCheck_routine, {leader, data},
                               c.want ? preset : std::vector<fentest::ChangedBytes>{}),
                  c.want);
    }
    // The front test's answer checked again by its whole kind word: one of 1
    // in its low half only, handed back as it is, is no actor.
    Ov29Returns(kFrontTest, front);
    Put8(ActorData(5) + kDataByteBC, 7);
    for (auto [kind, want] : {std::pair{kKindActor, 1u}, {0x00010001u, 0u}}) {
        Plant32(front + kEntKind, kind);
        Put16(data + kDataAction, 7), Put8(data + kDataRef0, 9), Put8(data + kDataRef0 + 6, 9);
        const std::vector<fentest::ChangedBytes> preset{fentest::At16(data + kDataAction, 19),
                                                        fentest::At8(data + kDataRef0, 0),
                                                        fentest::At8(data + kDataRef0 + 6, 0)};
        EXPECT_EQ(CallChanging(FrontEntityActionCheck_routine, {leader, data},
                               want ? preset : std::vector<fentest::ChangedBytes>{}),
                  want)
            << std::hex << kind;
    }
}

TEST_F(TargetsTest, TileEntityPresetsAction66) {
    OneRoom();
    const u32 other = PutActor(6), data = LeaderData();
    Place(other, 11, 10);
    Put8(other + kEntActive, 1);
    u32 flags = 0x2000;
    Face(data, 2); // the front tile is (11, 10)
    Ov29Through(kFrontTile, &FrontPositionTile);
    Plant32(0x023491C0, kTileEntityRoutine);
    u32 found = other;
    Ov29Fake(kTileEntityRoutine, [&](u32* r) {
        EXPECT_EQ(r[0], flags);
        return found;
    });
    // The status tests (entity) recorded: the acting one's, then the other's.
    Ov29Through(EntityStatusBDTest_routine.address, &EntityStatusBDTest);
    struct Case {
        u32 flags, active, otherBD, selfBD, want;
        size_t lookups;    // tile entity lookups
        size_t asks;       // status tests: 0 none, 1 the leader's, 2 the leader's then the other's
        bool none = false; // the tile's entity lookup finds none
    };
    for (const Case& c :
         {Case{0x2000, 1, 1, 1, 1, 1, 2}, Case{0xDFFF, 1, 1, 1, 0, 0, 0}, Case{0x2001, 0, 1, 1, 0, 1, 1},
          Case{0x2000, 1, 0, 1, 0, 1, 2}, Case{0x2000, 1, 1, 0, 0, 1, 1}, Case{0x2000, 1, 1, 1, 0, 1, 0, true}}) {
        ForgetCalls();
        flags = c.flags;
        found = c.none ? 0 : other;
        Put16(Tile(11, 10) + kTrFlags, c.flags);
        Put16(Tile(11, 10) + kTrDisplay, 0x4140); // the halfword beside the flags is not read
        Put8(other + kEntActive, c.active);
        // Status +0xBD 4 keeps the other actor from being acted on, and the
        // acting one from acting.
        Put8(ActorData(6) + kDataStatusBD, c.otherBD ? 0 : 4);
        Put8(data + kDataStatusBD, c.selfBD ? 0 : 4);
        Put16(data + kDataAction, 7), Put8(data + kDataRef0, 9), Put8(data + kDataRef0 + 6, 9);
        SCOPED_TRACE(::testing::Message() << std::hex << c.flags);
        const std::vector<fentest::ChangedBytes> preset{fentest::At16(data + kDataAction, 66),
                                                        fentest::At8(data + kDataRef0, 0),
                                                        fentest::At8(data + kDataRef0 + 6, 0)};
        EXPECT_EQ(CallChanging(FrontTileEntityActionCheck_routine, {leader, data},
                               c.want ? preset : std::vector<fentest::ChangedBytes>{}),
                  c.want);
        EXPECT_EQ(CallsTo(kTileEntityRoutine).size(), c.lookups);
        const std::vector<fentest::ArgList> both{{leader}, {other}};
        ExpectCallsTo(EntityStatusBDTest_routine, {both.begin(), both.begin() + c.asks});
    }
}

TEST_F(TargetsTest, TargetCellFree) {
    // An open tile the leader's class may enter.
    Put16(Tile(12, 11) + kTrFlags, kTerrainOpen);
    Put16(kPair, 12), Put16(kPair + 2, 11);
    auto Free = [&] { return Asked(TargetCellFreeCheck_routine, {leader, kPair}); };
    EXPECT_EQ(Free(), 1u);
    // A kind-1 occupant passes the entry test but takes the tile.
    Plant32(Tile(12, 11) + kTrOccupant, PutActor(5));
    EXPECT_EQ(Free(), 0u);
    Plant32(Tile(12, 11) + kTrOccupant, 0);
    // A wall (terrain code 0) or a closed tile the entry test refuses.
    for (u32 flags : {0u, kTerrainOpen | kTerrainClosed}) {
        Put16(Tile(12, 11) + kTrFlags, flags);
        EXPECT_EQ(Free(), 0u) << flags;
    }
    Put16(Tile(12, 11) + kTrFlags, kTerrainOpen);
    SetMs8(kMsDisplay1A23E, 1);
    EXPECT_EQ(Free(), 0u) << "no tile is free while the overview lock is set";
}

} // namespace
} // namespace targets_test

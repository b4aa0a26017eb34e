// The entity rules in front of the tile sight tests, and the grid and screen
// draw tests, over hand-worked tables. The tile sight tests and the windows
// around the view centre are the real routines, recorded on the way, over a
// grid of corridor tiles behind the real tile lookup; so are the viewer's
// facing, condition-33 and leader tests over its +0xF1 byte and held record
// with the real flag test, and the ROM's condition test behind its word
// answering "none".
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/tests/fixture/grid_entities.h"

namespace sight_test {
namespace {
using namespace entity_fixture;

constexpr u32 kSight = TileInSight_routine.address, kNearSight = TileInNearSight_routine.address,
              kFacing = EntityByteF1Is4_routine.address, kCond33 = EntityCond33_routine.address,
              kLeaderTest = EntityKind1LeaderTest_routine.address, kNearView = EntityNearViewCentre_routine.address,
              kNearViewB = EntityNearViewCentreB_routine.address;
// What the tile sight tests answer for a tile in range.
constexpr u32 kSeen = 1, kNearSeen = 1;
constexpr u32 kDefaultTile = 0x0223C000;

class SightTest : public EntityFixture, public ov29conditions::WithConditions<SightTest> {
protected:
    // A query's answer; it stores nothing.
    u32 Ask(const fen::Routine& routine, std::initializer_list<u32> args) { return CallChanging(routine, args, {}); }
    void SetUp() override {
        EntityFixture::SetUp();
        UseConditionTest();
        // Open floor everywhere, in no room: two-step paths pass.
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
        for (u32 t = 0; t < kGridRows * kGridColumns; t++) {
            Put16(Ms(kMsTiles) + t * kTileBytes, 1);
            Put8(Ms(kMsTiles) + t * kTileBytes + 7, 255);
        }
        Ov29Through(kSight, &TileInSight);
        Ov29Through(kNearSight, &TileInNearSight);
        Ov29Through(kFacing, &EntityByteF1Is4);
        Ov29Through(kCond33, &EntityCond33);
        Ov29Through(kLeaderTest, &EntityKind1LeaderTest);
        Ov29Through(kNearView, &EntityNearViewCentre);
        Ov29Through(kNearViewB, &EntityNearViewCentreB);
        PlantZero(Ms(kMsViewFields), 0x3C); // the view at the origin, no display flag set but a test's
        // The bytes after the shown and drawn flags are others': every kind-3
        // object in view (no actor's concern), the restore byte.
        Put8(Ms(kMsAllKind3Shown), 1), Put8(Ms(kMsRestoreByte1A245), 0x5B);
    }
    // The viewer's tests by its data block: +0xF1 4 faces (the range rule),
    // the held record 33 gives condition 33, 14 makes a non-leader blind.
    void Viewer(u32 viewer, bool facing, bool cond33, bool blind) {
        const u32 d = Peek32(viewer + kEntData);
        Put8(d + kDataByteF1, facing ? 4 : 0);
        Put8(d + kDataHeldItem + kGameRecFlags, cond33 || blind ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, cond33 ? 33 : blind ? 14 : 0);
    }

    // An entity of any kind in a scratch record; actors get a data block.
    u32 Make(u32 at, u32 kind, bool active = true, bool hidden = false, u32 side = 1) {
        Fill(at, kGridEntityBytes, 0);
        Plant32(at + kEntKind, kind);
        Put8(at + kEntActive, active ? 1 : 0);
        Put8(at + kEntActive + 1, 0x5A); // not the active byte's
        Plant32(at + kEntData, at + 0x100);
        Fill(at + 0x100, kDataBytes, 0);
        Put8(at + 0x100 + kDataHidden, hidden ? 1 : 0);
        Put8(at + 0x100 + kDataCounterF0, hidden ? 3 : 0); // its duration, beside it
        Put8(at + 0x100 + kDataSide, side);
        Put8(at + 0x100 + kDataLeader, side == 0 ? 1 : 0); // the party side's leader, beside its side byte
        return at;
    }
};

TEST_F(SightTest, EntityToEntityRules) {
    enum Family { Full, Near, Plain };
    struct Case {
        const char* what;
        u32 viewerKind, targetKind;
        bool targetActive, targetHidden;
        u32 cond33, leader;
        u32 full, near, plain; // results of the three routines
        // What the full and near routines ask the viewer (the plain asks
        // neither): condition 33, then the leader test unless a hidden target
        // already refused it.
        bool asks33, asksLeader;
    };
    // clang-format off
    const Case cases[] = {
        {"viewer free",               0, 1, true,  false, 0, 0,  0, 0, 0, false, false},
        {"target free",               1, 0, true,  false, 0, 0,  0, 0, 0, false, false},
        {"target inactive",           1, 1, false, false, 0, 0,  0, 0, 0, false, false},
        {"actors, all clear",         1, 1, true,  false, 0, 0,  kSeen, kNearSeen, kSeen, true,  true},
        {"hidden target",             1, 1, true,  true,  0, 0,  0, 0, kSeen, true,  false},
        {"hidden, viewer has 33",     1, 1, true,  true,  9, 0,  kSeen, kNearSeen, kSeen, true,  true},
        {"blind viewer",              1, 1, true,  false, 0, 3,  0, 0, kSeen, true,  true},
        {"object viewer, hidden",     3, 1, true,  true,  9, 0,  0, 0, kSeen, false, false},
        {"object viewer",             2, 1, true,  false, 0, 3,  kSeen, kNearSeen, kSeen, false, false},
        {"object target, blind",      1, 5, true,  true,  0, 3,  kSeen, kNearSeen, kSeen, false, false},
        {"scratch records",           6, 6, true,  false, 0, 0,  kSeen, kNearSeen, kSeen, false, false},
        // A kind word of 1 in its low half alone is no actor, viewer or target.
        {"viewer 0x10001, hidden",    0x10001, 1, true, true, 9, 0, 0, 0, kSeen, false, false},
        {"target 0x10001, hidden",    1, 0x10001, true, true, 0, 3, kSeen, kNearSeen, kSeen, false, false},
    };
    // clang-format on
    const fen::Routine* routines[] = {&EntityCanSeeEntity_routine, &EntityCanSeeEntityNear_routine,
                                      &EntityCanSeeEntityPlain_routine};
    for (const Case& c : cases)
        for (int family : {Full, Near, Plain}) {
            SCOPED_TRACE(std::string(c.what) + " #" + std::to_string(family));
            const u32 a = Make(kScratch, c.viewerKind),
                      b = Make(kScratch + 0x400, c.targetKind, c.targetActive, c.targetHidden);
            Viewer(a, true, c.cond33 != 0, c.leader != 0);
            const u32 want = family == Full ? c.full : family == Near ? c.near : c.plain;
            EXPECT_EQ(Ask(*routines[family], {a, b}), want);
            const auto sights = CallsTo(family == Near ? kNearSight : kSight);
            if (want != 0) {
                ASSERT_EQ(sights.size(), 1u);
                EXPECT_EQ(sights[0].r0, a + kEntTileX);
                EXPECT_EQ(sights[0].r1, b + kEntTileX);
                EXPECT_EQ(sights[0].r2, 1u) << "the viewer's range rule";
                EXPECT_EQ(CallsTo(kFacing).at(0).r0, a);
            }
            for (const auto& call : CallsTo(kLeaderTest)) {
                EXPECT_EQ(call.r0, a);
                EXPECT_EQ(call.r1, 1u);
            }
            if (c.viewerKind != 1) {
                EXPECT_TRUE(CallsTo(kCond33).empty());
            }
            // The range rule and the sight test follow only past the rules.
            const bool rules = family != Plain && c.asks33, leaderAsked = family != Plain && c.asksLeader;
            ExpectCallsTo(kCond33, rules ? std::vector<fentest::ArgList>{{a}} : std::vector<fentest::ArgList>{});
            ExpectCallsTo(kLeaderTest,
                          leaderAsked ? std::vector<fentest::ArgList>{{a, 1}} : std::vector<fentest::ArgList>{});
            if (want != 0) {
                ExpectCallsTo(kFacing, {{a}});
                ExpectCallsTo(family == Near ? kNearSight : kSight, {{a + kEntTileX, b + kEntTileX, 1}});
            }
            ForgetCalls();
        }
    // Three tiles apart: the rules let the viewer look, the sight tests refuse.
    const u32 a = Make(kScratch, kKindActor), b = Make(kScratch + 0x400, kKindActor);
    Viewer(a, true, false, false);
    Put16(b + kEntTileX, 3);
    for (const fen::Routine* routine : routines) EXPECT_EQ(Call(*routine, {a, b}).r0, 0u);
}

TEST_F(SightTest, TileSightHasNoEntityRules) {
    const u32 a = Make(kScratch, kKindFree, false);
    Plant32(kScratch + 0x400, 0x00010002); // (2, 1): in range of both tests
    EXPECT_EQ(Ask(EntityCanSeeTile_routine, {a, kScratch + 0x400}), kSeen);
    EXPECT_EQ(Ask(EntityCanSeeTileNear_routine, {a, kScratch + 0x400}), kNearSeen);
    for (u32 address : {kSight, kNearSight}) {
        const auto calls = CallsTo(address);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, a + kEntTileX);
        EXPECT_EQ(calls[0].r1, kScratch + 0x400);
        EXPECT_EQ(calls[0].r2, 0u);
    }
    for (u32 address : {kSight, kNearSight}) ExpectCallsTo(address, {{a + kEntTileX, kScratch + 0x400, 0}});
    ExpectCallsTo(kFacing, {{a}, {a}});
}

TEST_F(SightTest, DrawnOnGrid) {
    struct Case {
        const char* what;
        u32 kind;
        bool active, hidden;
        u32 side;
        u8 hiddenDrawn, rangeRule, gridKnown, allShown;
        bool followed;
        u32 want;
    };
    // clang-format off
    const Case cases[] = {
        {"free",                 0, true,  false, 1, 0, 0, 0, 0, true,  0},
        {"scratch",              6, true,  false, 1, 0, 0, 1, 1, true,  0},
        {"special, inactive",    5, false, false, 1, 0, 0, 0, 0, false, 1},
        {"kind 2, inactive",     2, false, true,  1, 0, 0, 0, 0, false, 1},
        {"actor inactive",       1, false, false, 0, 0, 0, 1, 1, true,  0},
        {"party actor",          1, true,  true,  0, 0, 0, 0, 0, false, 1},
        {"hidden",               1, true,  true,  1, 0, 0, 1, 1, true,  0},
        {"hidden, in sight",     1, true,  true,  1, 0, 1, 1, 0, true,  0},
        {"hidden but drawable",  1, true,  true,  1, 1, 0, 1, 0, false, 1},
        {"grid known",           1, true,  false, 1, 0, 0, 1, 0, false, 1},
        {"range rule: no",       1, true,  false, 1, 0, 1, 1, 0, false, 0},
        {"all actors shown",     1, true,  false, 1, 0, 1, 0, 1, false, 1},
        {"nothing followed",     1, true,  false, 1, 0, 0, 0, 0, false, 0},
        {"followed entity sees", 1, true,  false, 1, 0, 1, 1, 0, true,  kSeen},
    };
    // clang-format on
    const u32 followed = Make(kScratch + 0x800, kKindActor);
    Viewer(followed, true, false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 e = Make(kScratch, c.kind, c.active, c.hidden, c.side);
        Put8(Ms(kMsHiddenDrawn), c.hiddenDrawn);
        Put8(Ms(kMsFollowedRangeRule), c.rangeRule);
        Put8(Ms(kMsDisplay1A23F), c.gridKnown);
        Put8(Ms(kMsAllActorsShown), c.allShown);
        Plant32(Ms(kMsFollowed), c.followed ? followed : 0);
        EXPECT_EQ(Ask(EntityDrawnOnGrid_routine, {e}), c.want);
        if (c.followed && c.want != 0) {
            const auto sight = CallsTo(kSight).at(0);
            EXPECT_EQ(sight.r0, Ms(kMsViewCentre));
            EXPECT_EQ(sight.r1, e + kEntTileX);
            EXPECT_EQ(CallsTo(kFacing).at(0).r0, followed);
            ExpectCallsTo(kFacing, {{followed}});
            ExpectCallsTo(kSight, {{Ms(kMsViewCentre), e + kEntTileX, 1}}); // the followed one faces: its range rule
        }
        ForgetCalls();
    }
    EXPECT_EQ(Ask(EntityDrawnOnGrid_routine, {0}), 0u);
    // A followed entity that does not face hands the sight test its 0.
    Viewer(followed, false, false, false);
    const u32 e = Make(kScratch, kKindActor);
    Put8(Ms(kMsFollowedRangeRule), 1);
    Put8(Ms(kMsAllActorsShown), 0);
    Plant32(Ms(kMsFollowed), followed);
    ForgetCalls();
    EXPECT_EQ(Ask(EntityDrawnOnGrid_routine, {e}), kSeen);
    ExpectCallsTo(kFacing, {{followed}});
    ExpectCallsTo(kSight, {{Ms(kMsViewCentre), e + kEntTileX, 0}});
}

TEST_F(SightTest, OnScreenMargins) {
    // A view whose halves pass a byte, right of the origin and above it.
    constexpr s32 kScrollX = 300, kScrollY = -300;
    Put16(Ms(kMsViewX), static_cast<u32>(kScrollX));
    Put16(Ms(kMsViewY), static_cast<u32>(kScrollY));
    struct Case {
        s32 sx, sy;
        bool narrow, wide; // inside the 32- and the 64-pixel margin
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, true, true},     {-32, 0, true, true},    {-33, 0, false, true},   {-40, 0, false, true},
        {-64, 0, false, true},  {-65, 0, false, false},  {287, 0, true, true},    {288, 0, false, true},
        {319, 0, false, true},  {320, 0, false, false},  {0, -32, true, true},    {0, -33, false, true},
        {0, 224, true, true},   {0, 225, false, true},   {0, 256, false, true},   {0, 257, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // An active special marker is shown wherever the margin lets it be.
        const u32 e = Make(kScratch, kKindSpecial);
        Plant32(e + kEntPixelX, static_cast<u32>((c.sx + kScrollX) * 256 + 255));
        Plant32(e + kEntPixelY, static_cast<u32>((c.sy + kScrollY) * 256));
        EXPECT_EQ(Ask(EntityOnScreen_routine, {e, 0}), c.narrow ? 1u : 0u) << c.sx << "," << c.sy;
        EXPECT_EQ(Ask(EntityOnScreen_routine, {e, 1}), c.wide ? 1u : 0u) << c.sx << "," << c.sy;
    }
    // A view left of the grid's origin: a pixel x below zero keeps its sign
    // when shifted down to pixels (sx = -320 + 300).
    Put16(Ms(kMsViewX), static_cast<u32>(-300));
    const u32 w = Make(kScratch, kKindSpecial);
    Plant32(w + kEntPixelX, static_cast<u32>(-320 * 256));
    Plant32(w + kEntPixelY, static_cast<u32>((10 + kScrollY) * 256));
    EXPECT_EQ(Ask(EntityOnScreen_routine, {w, 0}), 1u);
    Put16(Ms(kMsViewX), 100);
    Put16(Ms(kMsViewY), static_cast<u32>(-50));
    // A kind-2 object is placed by its tile, 24 pixels a tile; its pixel
    // fields are not read.
    const u32 o = Make(kScratch + 0x400, kKindObject2);
    Plant32(o + kEntPixelX, 0x80000000);
    Plant32(o + kEntPixelY, 0x80000000);
    Put16(o + kEntTileY, static_cast<u32>(-2)); // sy = -48 + 50 = 2
    struct TileCase {
        s32 tileX;
        u32 narrow, wide;
    };
    // sx = 24 x - 100
    const TileCase tiles[] = {{3, 1, 1}, {2, 0, 1}, {1, 0, 0}, {5, 1, 1}, {16, 1, 1}, {17, 0, 1}, {19, 0, 0}};
    for (const TileCase& t : tiles) {
        Put16(o + kEntTileX, static_cast<u32>(t.tileX));
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 0}), t.narrow) << t.tileX;
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 1}), t.wide) << t.tileX;
    }
    // A view past a byte's sign in both halves: sx = 24 x - 200, sy = 24 * 13 - 304 = 8.
    Put16(Ms(kMsViewX), 200);
    Put16(Ms(kMsViewY), 304);
    Put16(o + kEntTileY, 13);
    for (const TileCase& t : {TileCase{7, 1, 1}, {6, 0, 1}, {5, 0, 0}, {20, 1, 1}, {21, 0, 1}, {23, 0, 0}}) {
        Put16(o + kEntTileX, static_cast<u32>(t.tileX));
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 0}), t.narrow) << t.tileX;
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 1}), t.wide) << t.tileX;
    }
    // Left of the origin: sx = 24 x + 100.
    Put16(Ms(kMsViewX), static_cast<u32>(-100));
    for (const TileCase& t : {TileCase{7, 1, 1}, {8, 0, 1}}) {
        Put16(o + kEntTileX, static_cast<u32>(t.tileX));
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 0}), t.narrow) << t.tileX;
        EXPECT_EQ(Ask(EntityOnScreen_routine, {o, 1}), t.wide) << t.tileX;
    }
}

TEST_F(SightTest, OnScreenByKind) {
    struct Case {
        const char* what;
        u32 kind;
        bool hidden;
        u32 side;
        u8 allKind3, hiddenDrawn, allShown;
        s32 dy; // rows from the view centre: 0 in both windows, 6 in the tall one only, 7 in neither
        u32 narrow, wide;
    };
    // clang-format off
    const Case cases[] = {
        {"scratch",            6, false, 1, 1, 1, 1, 0, 0, 0},
        {"kind 4",             4, false, 1, 0, 0, 0, 7, 1, 1},
        {"kind 9",             9, false, 1, 0, 0, 0, 7, 1, 1},
        {"kind 3, all shown",  3, false, 1, 1, 0, 0, 7, 1, 1},
        {"kind 3, near",       3, false, 1, 0, 0, 0, 0, 1, 1},
        {"kind 3, far",        3, false, 1, 0, 0, 0, 6, 0, 0},
        {"party actor",        1, true,  0, 0, 0, 0, 7, 1, 1},
        {"hidden actor",       1, true,  1, 0, 0, 1, 0, 0, 0},
        {"hidden, by the centre", 1, true, 1, 0, 0, 0, 0, 0, 0},
        {"hidden, drawable",   1, true,  1, 0, 1, 1, 7, 1, 1},
        {"all actors shown",   1, false, 1, 0, 0, 1, 7, 1, 1},
        {"by the view centre", 1, false, 1, 0, 0, 0, 0, 1, 1},
        {"far from the centre", 1, false, 1, 0, 0, 0, 7, 0, 0},
        {"far, all kind 3 shown", 1, false, 1, 1, 0, 0, 7, 0, 0},
        {"by the wide centre", 1, false, 1, 0, 0, 0, 6, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 e = Make(kScratch, c.kind, true, c.hidden, c.side);
        Plant32(e + kEntPixelX, 50 * 256);
        Plant32(e + kEntPixelY, 50 * 256);
        Put8(Ms(kMsAllKind3Shown), c.allKind3);
        Put8(Ms(kMsHiddenDrawn), c.hiddenDrawn);
        Put8(Ms(kMsAllActorsShown), c.allShown);
        Put16(Ms(kMsViewCentre), 20);
        Put16(Ms(kMsViewCentre) + 2, 10);
        Put16(e + kEntTileX, 20);
        Put16(e + kEntTileY, static_cast<u32>(10 + c.dy));
        EXPECT_EQ(Ask(EntityOnScreen_routine, {e, 0}), c.narrow);
        EXPECT_EQ(Ask(EntityOnScreen_routine, {e, 2}), c.wide);
        for (u32 address : {kNearView, kNearViewB})
            for (const auto& call : CallsTo(address)) EXPECT_EQ(call.r0, e + kEntTileX);
        // A kind-3 object asks the plain window at either margin; an actor the
        // rules leave open asks the plain one at 0 and the tall one at 2.
        const bool objectAsks = c.kind == kKindObject3 && c.allKind3 == 0;
        const bool actorAsks =
            c.kind == kKindActor && c.side != 0 && !(c.hidden && c.hiddenDrawn == 0) && c.allShown == 0;
        const fentest::ArgList at = {e + kEntTileX};
        ExpectCallsTo(kNearView, objectAsks  ? std::vector<fentest::ArgList>{at, at}
                                 : actorAsks ? std::vector<fentest::ArgList>{at}
                                             : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kNearViewB, actorAsks ? std::vector<fentest::ArgList>{at} : std::vector<fentest::ArgList>{});
        ForgetCalls();
    }
    const u32 e = Make(kScratch, kKindSpecial, false);
    EXPECT_EQ(Ask(EntityOnScreen_routine, {e, 1}), 0u) << "inactive";
}

TEST_F(SightTest, ShownCheckPassesTheEntityOnWithItsFlag) {
    constexpr u32 kTestA = 0x021F0000;
    Plant32(0x022E2738, kTestA);
    Returns(kTestA, 3);
    EXPECT_EQ(Ask(EntityShownCheck_routine, {kScratch, 9, 8, 7}), 3u);
    const auto a = CallsTo(kTestA).at(0);
    EXPECT_EQ(std::vector<u32>({a.r0, a.r1, a.r2, a.r3}), std::vector<u32>({kScratch, 0, 8, 7}));
}

} // namespace
} // namespace sight_test

// The random warp on the planted grid: refusals, the six placement modes with
// the real tile pickers over the seeded generator, the rise and descent by
// what is shown, the turning paced by the counter word, and the wrappers that
// warp an entity whose own tile is blocked. The tile move, the names, the
// message log, the frame waits and the effect wrappers are the real routines.
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace random_warp_test {
namespace {
using namespace move_fixture;

constexpr u32 kCounter = 0x02242000, kVeneerA = 0x02242100, kVeneerB = 0x02242110, kNear25 = 0x02242200,
              kNear49 = 0x02242300;
constexpr u32 kProtected = 701, kForbidden = 702, kOnAnchor = 703, kGoes = 704, kInPlace = 705;
constexpr u32 kKindFlag = FixedKindFlagB_routine.address, kC4 = SetStatusC4_6_routine.address,
              kView = UpdateViewDisplay_routine.address;
constexpr u32 kWarpEffect = 0x55, kTag = 0x22;
// The anchor and the target off the diagonal, so that x read for y shows.
constexpr s32 kAnchorX = 15, kAnchorY = 18;
using Tile2 = std::pair<s32, s32>;

class RandomWarpTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        const u32 texts[][2] = {{0x023210E8, kProtected},
                                {0x023210F0, kForbidden},
                                {0x023210F4, kOnAnchor},
                                {0x023210F8, kGoes},
                                {0x02321100, kInPlace}};
        for (const auto& t : texts) Plant32(t[0], t[1]);
        Plant32(0x023210FC, kCounter);
        Plant32(kCounter, 1); // no turns unless a test asks
        Plant32(0x02321248, kVeneerA);
        Ov29Fake(kVeneerA, [](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_EQ(r[2], 1u);
        });
        Plant32(0x0232125C, kVeneerB);
        Ov29Fake(kVeneerB, [](u32* r) {
            EXPECT_EQ(r[1], 1u);
            EXPECT_EQ(r[2], 1u);
        });
        // FixedKindFlagB (grid kind): the kind's byte, nonzero allowing warps.
        // A grid kind past 0x7F, still one the table answers for (1 to 164).
        SetMs8(kMsGridKind, 140);
        UseFixedKindTable(1);
        Ov29Through(kKindFlag, &FixedKindFlagB, [](u32* r) { EXPECT_EQ(r[0], 140u) << "the grid kind"; });
        Ov29Double(kC4);
        Ov29Fake(kView, [](u32* r) { EXPECT_EQ(r[0], 1u); });
        Plant32(0x022E569C, kWarpEffect);
        // The nearby pickers' tables: (1, 0), (0, 1), then the centre itself
        // for the rest of their 25 and 49 entries.
        for (const auto& [table, n] : {std::pair<u32, u32>{kNear25, 25}, {kNear49, 49}}) {
            Fill(table, 4 * n, 0);
            Put16(table, 1);
            Put16(table + 6, 1);
        }
        Plant32(0x022E9A08, kNear25);
        Plant32(0x022E9A40, kNear49);
        Plant32(0x022E99EC, kModeStatePointerWord);
        SetMs16(kMsAnchorX, kAnchorX);
        SetMs16(kMsAnchorY, kAnchorY);
        leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        SetMs8(kMsDisplay1A23E, 0); // the display hides nothing
        SetMs8(kMsRestoreByte1A245, 0);
        target = PlainTarget(5);
        Forget();
    }
    // The warped one as a test puts it: on the ground, not the leader, not hidden.
    u32 PlainTarget(u32 slot) {
        const u32 e = Stand(slot, 10, 13, 2);
        Plant32(e + kEntHeight, 0);
        Put8(Data(e) + kDataLeader, 0);
        Put8(Data(e) + kDataHidden, 0);
        return e;
    }
    void Warp(u32 actor, u32 mode, u32 position = 0) {
        Call(WarpEntityToRandomTile_routine, {actor, target, mode, position});
    }
    // Only these tiles open (terrain 1), the rest terrain 0.
    void OnlyOpen(std::initializer_list<Tile2> tiles) {
        AllTerrain(0);
        for (const auto& [x, y] : tiles) Terrain(x, y, kTerrainOpen);
    }
    u32 Height() { return Peek32(target + kEntHeight); }

    // The fixed-kind table's flag B of grid kind 140, nonzero allowing warps.
    void KindAllows(u32 allows) { FixedKind(140, kFixedFlagB, allows); }
    u32 leader = 0, target = 0;
};

TEST_F(RandomWarpTest, GivenPositionRisesMovesAndDescends) {
    const u32 pos = kScratch;
    Put16(pos, 20);
    Put16(pos + 2, 12);
    Plant32(target + kEntHeight, 0);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded: which slot names whom
    Warp(0, 3, pos);
    EXPECT_EQ(TileOf(target), Tile2(20, 12));
    EXPECT_EQ(Peek32(Tile(20, 12) + kTrOccupant), target);
    EXPECT_EQ(Peek32(Tile(10, 13) + kTrOccupant), 0u);
    EXPECT_EQ(Peek32(target + kEntPixelX), 20u * 6144 + 3072);
    EXPECT_EQ(Peek32(target + kEntPixelY), 12u * 6144 + 4096);
    EXPECT_EQ(Height(), 0u);
    // The travel record starts from the new tile.
    EXPECT_EQ(S16(Data(target) + 0x8C), 20);
    EXPECT_EQ(S16(Data(target) + 0x8E), 12);
    // 19 frames of rise, 39 of descent, one more on the ground.
    EXPECT_EQ(FrameTags(), Repeat(kTag, 59));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGoes}));
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, kWarpEffect}}));
    ExpectCallsTo(kVeneerA, {{target}});
    ExpectCallsTo(kView, {{1}});
    EXPECT_TRUE(CallsTo(kC4).empty());
    ExpectCallsTo(FormatEntityName_routine, {{0, target, 0}}); // (slot, entity, style word)
}

TEST_F(RandomWarpTest, RefusalsLeaveTheTargetWhereItStands) {
    const u32 other = Stand(6, 30, 30);
    struct Case {
        const char* what;
        u32 actor;
        std::set<u32> actorHas, targetHas;
        u32 allows, mode;
        bool onAnchor;
        u32 text;
    } cases[] = {
        {"no actor, condition 14", 0, {}, {14}, 1, 0, false, kProtected},
        {"the target itself with 83", 1, {83, 14}, {}, 1, 0, false, kProtected},
        {"an actor without 83", 2, {}, {14}, 1, 0, false, kProtected},
        {"a non-actor with 83", 3, {83}, {14}, 1, 0, false, kProtected},
        {"a forbidding grid kind", 0, {}, {}, 0, 0, false, kForbidden},
        {"mode 1 on the anchor", 2, {}, {}, 1, 1, true, kOnAnchor},
    };
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2); // real, its calls seen
    for (const auto& c : cases) {
        Forget();
        held.clear();
        const u32 actor = c.actor == 0 ? 0 : c.actor == 1 ? target : other;
        Plant32(other + kEntKind, c.actor == 3 ? kKindObject3 : kKindActor);
        held[target] = c.targetHas;
        if (actor != 0 && actor != target) held[actor] = c.actorHas;
        if (c.actor == 1) held[target] = c.actorHas;
        KindAllows(c.allows);
        Put16(target + kEntTileX, c.onAnchor ? kAnchorX : 10);
        Put16(target + kEntTileY, c.onAnchor ? kAnchorY : 13);
        // Not a byte of the target's records or of the tile it stands on.
        const u32 tile = c.onAnchor ? Tile(kAnchorX, kAnchorY) : Tile(10, 13);
        const ov29watch::RecordWatch watch(
            *nds, {{target, kGridEntityBytes}, {Data(target), kDataBytes}, {tile, kTileBytes}});
        Warp(actor, c.mode);
        watch.ExpectUnchanged();
        EXPECT_EQ(Logged(), (std::vector<u32>{c.text})) << c.what;
        EXPECT_EQ(TileOf(target), c.onAnchor ? Tile2(kAnchorX, kAnchorY) : Tile2(10, 13)) << c.what;
        EXPECT_TRUE(FrameTags().empty()) << c.what;
        EXPECT_TRUE(CallsTo(kVeneerA).empty()) << c.what;
        SCOPED_TRACE(c.what);
        // (actor, target) when the target stands on the anchor.
        ExpectCallsTo(kC4, c.text == kOnAnchor ? std::vector<fentest::ArgList>{{actor, target}}
                                               : std::vector<fentest::ArgList>{});
        // The refusal logged as (actor, target, text).
        ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, c.text}});
    }
    // Off the anchor's tile with x and y swapped, or sharing only its column
    // or only its row: not on the anchor, the warp goes.
    for (const Tile2& at : {Tile2(kAnchorY, kAnchorX), Tile2(kAnchorX, 13), Tile2(10, kAnchorY)}) {
        SCOPED_TRACE(testing::Message() << at.first << "," << at.second);
        Forget();
        held.clear();
        KindAllows(1);
        Put16(target + kEntTileX, static_cast<u32>(at.first));
        Put16(target + kEntTileY, static_cast<u32>(at.second));
        Warp(other, 1);
        ASSERT_FALSE(Logged().empty());
        EXPECT_EQ(Logged().front(), kGoes);
    }
}

TEST_F(RandomWarpTest, AnActorWithCondition83LiftsTheProtection) {
    const u32 actor = Stand(6, 30, 30);
    held[actor] = {83};
    held[target] = {14};
    OnlyOpen({{33, 7}});
    Warp(actor, 0);
    EXPECT_EQ(TileOf(target), Tile2(33, 7));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGoes}));
}

TEST_F(RandomWarpTest, ModesChooseTheirTiles) {
    const u32 pos = kScratch;
    Put16(pos, 3);
    Put16(pos + 2, 5);
    struct Case {
        u32 mode, slot;
        std::vector<Tile2> open;
        Tile2 landing;
        bool inPlace;
    } cases[] = {
        {0, 5, {{33, 7}}, {33, 7}, false},
        {3, 5, {}, {3, 5}, false},
        {6, 5, {{33, 7}}, {33, 7}, false},
        {0xFFFFFFFF, 5, {{33, 7}}, {33, 7}, false},
        {1, 5, {{16, 18}, {15, 19}, {33, 7}}, {16, 18}, false},
        {2, 5, {{3, 6}, {33, 7}}, {3, 6}, false},
        // Mode 4 shuffles and skips corridor tiles (area 0xFF): (16, 18) is one.
        {4, 5, {{16, 18}, {15, 19}}, {15, 19}, false},
        // Mode 5: a party member that is not the leader lands by the leader,
        // any other entity anywhere.
        {5, 1, {{41, 20}, {33, 7}}, {41, 20}, false},
        {5, 5, {{41, 20}, {33, 7}}, {33, 7}, false},
        {0, 5, {}, {10, 13}, true},
        {1, 5, {}, {10, 13}, true},
        {2, 5, {}, {10, 13}, true},
        {4, 5, {}, {10, 13}, true},
        {5, 1, {}, {10, 13}, true},
    };
    // The nearby pickers, recorded: (centre, strict flag) and the pair in the frame.
    Ov29Through(PickNearbyTileA_routine.address, &PickNearbyTileA);
    Ov29Through(PickNearbyTileC_routine.address, &PickNearbyTileC);
    const auto picks = [this](u32 routine) {
        std::vector<std::vector<u32>> out;
        for (const auto& call : CallsTo(routine))
            out.push_back({call.r1, call.r2, call.r0 < kStackTop && call.r0 >= kStackTop - 0x200});
        return out;
    };
    for (const auto& c : cases) {
        Forget();
        Plant32(Tile(10, 13) + kTrOccupant, 0);
        target = PlainTarget(c.slot);
        AllTerrain(0);
        for (const auto& [x, y] : c.open) Terrain(x, y, kTerrainOpen);
        Put8(Tile(16, 18) + kTrRoom, 0xFF);
        Warp(0, c.mode, pos);
        EXPECT_EQ(TileOf(target), c.landing) << c.mode << " " << c.slot;
        EXPECT_EQ(Peek32(Tile(c.landing.first, c.landing.second) + kTrOccupant), target) << c.mode;
        EXPECT_EQ(Logged(), (c.inPlace ? std::vector<u32>{kGoes, kInPlace} : std::vector<u32>{kGoes})) << c.mode;
        EXPECT_EQ(FrameTags(), Repeat(kTag, 59)) << c.mode;
        // Mode 1 gives the +0xC4 status after the landing, in place or not.
        using Rows = std::vector<fentest::ArgList>;
        ExpectCallsTo(kC4, c.mode == 1 ? Rows{{0, target}} : Rows{}); // (actor, target)
        using Picks = std::vector<std::vector<u32>>;
        const u32 anchor = Ms(kMsAnchorX);
        Picks nearA, nearC;
        if (c.mode == 1) nearA = {{anchor, 0, 1}};
        if (c.mode == 2) nearA = {{pos, 0, 1}};
        if (c.mode == 5 && c.slot == 1) nearA = {{leader + kEntTileX, 0, 1}};
        if (c.mode == 4) nearC = {{anchor, 1, 1}};
        EXPECT_EQ(picks(PickNearbyTileA_routine.address), nearA) << c.mode << " " << c.slot;
        EXPECT_EQ(picks(PickNearbyTileC_routine.address), nearC) << c.mode;
        Plant32(Tile(c.landing.first, c.landing.second) + kTrOccupant, 0);
        Put16(target + kEntTileX, 10);
        Put16(target + kEntTileY, 13);
    }
    // Set down in place by a hidden user: the message is the warped entity's
    // to be seen for, as the second of the pair.
    Forget();
    Plant32(Tile(10, 13) + kTrOccupant, 0);
    target = PlainTarget(5);
    AllTerrain(0);
    seen = [this](u32 e) { return e == target; };
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2); // real, its calls seen
    Warp(leader, 0, pos);
    seen = nullptr;
    EXPECT_EQ(TileOf(target), (Tile2{10, 13}));
    EXPECT_EQ(Logged(), (std::vector<u32>{kGoes, kInPlace}));
    // Both lines as (user, warped entity, text).
    ExpectCallsTo(LogMessageIfSeen2_routine, {{leader, target, kGoes}, {leader, target, kInPlace}});
}

TEST_F(RandomWarpTest, RiseAndDescentOnlyWhereShown) {
    const u32 pos = kScratch;
    Put16(pos, 30);
    Put16(pos + 2, 10);
    struct Case {
        const char* what;
        std::function<bool(u32)> seen;
        u32 frames;
        u32 height = 0; // before: unseen, a height of any size is put down whole
    } cases[] = {
        {"shown only at the new tile", [this](u32 e) { return e == target && S16(target + kEntTileX) >= 20; }, 40},
        {"shown only at the old tile", [this](u32 e) { return e == target && S16(target + kEntTileX) < 20; }, 20},
        {"never shown", [](u32) { return false; }, 1},
        {"never shown, raised", [](u32) { return false; }, 1, 0x00030002},
        // Raised past a halfword where it was unseen: the descent starts from its own height, whole.
        {"shown only at the new tile, raised", [this](u32 e) { return e == target && S16(target + kEntTileX) >= 20; },
         40, 0x00030002},
        // From 2048 below the ground: one rise step more, through 0.
        {"shown only at the old tile, from below the ground",
         [this](u32 e) { return e == target && S16(target + kEntTileX) < 20; }, 21, 0xFFFFF800},
        // From 4096 below: the first step still below the ground, not yet raised.
        {"shown only at the old tile, from further below",
         [this](u32 e) { return e == target && S16(target + kEntTileX) < 20; }, 22, 0xFFFFF000},
    };
    for (const auto& c : cases) {
        Forget();
        seen = c.seen;
        Plant32(Tile(30, 10) + kTrOccupant, 0);
        target = PlainTarget(5);
        Plant32(target + kEntHeight, c.height);
        Put8(Data(target) + kDataDirection + 1, 0x6D); // the byte after the facing: each turn is a byte store
        Warp(0, 3, pos);
        EXPECT_EQ(Peek8(Data(target) + kDataDirection + 1), 0x6Du) << c.what;
        EXPECT_EQ(FrameTags(), Repeat(kTag, c.frames)) << c.what;
        EXPECT_EQ(Height(), 0u) << c.what;
        EXPECT_EQ(TileOf(target), Tile2(30, 10)) << c.what;
    }
}

TEST_F(RandomWarpTest, TurnsOnlyOnStepsTheCounterAllows) {
    const u32 pos = kScratch;
    Put16(pos, 30);
    Put16(pos + 2, 10);
    Ov29Through(SetEntityAnimation_routine.address, &SetEntityAnimation);
    // A counter at a multiple of 4 turns on all 19 rise and 39 descent steps,
    // each turn shown with the direction just stored.
    for (const auto& [counter, facing] : {std::pair<u32, u32>{0, (2 + 19 + 39) & 7}, {4, (2 + 58) & 7}, {1, 2}}) {
        Plant32(kCounter, counter);
        Plant32(Tile(30, 10) + kTrOccupant, 0);
        target = PlainTarget(5);
        Forget();
        Warp(0, 3, pos);
        EXPECT_EQ(Peek8(Data(target) + kDataDirection), facing) << counter;
        std::vector<fentest::ArgList> turns;
        if (counter % 4 == 0)
            for (u32 i = 1; i <= 58; i++) turns.push_back({target, (2 + i) & 7});
        ExpectCallsTo(SetEntityAnimation_routine, turns);
    }
}

TEST_F(RandomWarpTest, WrappersWarpOnlyFromABlockedTile) {
    // The kind's terrain class lets the entity stand on terrain 1 only.
    OnlyOpen({{10, 13}, {33, 7}});
    const u32 actor = Stand(6, 30, 30);
    held[actor] = {83};
    held[target] = {14};
    struct Case {
        const char* what;
        fen::Routine routine;
        bool other, closed;
        std::vector<u32> texts;
        Tile2 at;
    } cases[] = {
        {"self, tile open", TryEffectOnSelf_routine, false, false, {}, {10, 13}},
        {"self, tile closed: its own condition 14 refuses",
         TryEffectOnSelf_routine,
         false,
         true,
         {kProtected},
         {10, 13}},
        {"self neighbour test, tile closed", TryWarpSelfNeighbourTest_routine, false, true, {kProtected}, {10, 13}},
        {"other, tile open", TryWarpOther_routine, true, false, {}, {10, 13}},
        {"other, tile closed: the actor lifts condition 14", TryWarpOther_routine, true, true, {kGoes}, {33, 7}},
    };
    for (const auto& c : cases) {
        Forget();
        Plant32(Tile(33, 7) + kTrOccupant, 0);
        target = PlainTarget(5);
        Terrain(10, 13, c.closed ? kTerrainOpen | kTerrainClosed : kTerrainOpen);
        const ov29watch::RecordWatch watch(
            *nds, {{target, kGridEntityBytes}, {Data(target), kDataBytes}, {Tile(10, 13), kTileBytes}});
        if (c.other)
            Call(c.routine, {actor, target});
        else
            Call(c.routine, {target});
        EXPECT_EQ(Logged(), c.texts) << c.what;
        EXPECT_EQ(TileOf(target), c.at) << c.what;
        if (c.at == Tile2(10, 13)) watch.ExpectUnchanged(); // no warp: nothing of it written
    }
}

TEST_F(RandomWarpTest, VeneersCallTheRoutinesOfTheirWords) {
    ForgetCalls();
    CallChanging(EntityRoutineVeneerA_routine, {target, 7, 7}, {});
    CallChanging(EntityRoutineVeneerB_routine, {target, 7, 7}, {});
    // (entity, 0, 1) and (entity, 1, 1).
    ExpectCallList({{kVeneerA, {target, 0, 1}}, {kVeneerB, {target, 1, 1}}});
}

} // namespace
} // namespace random_warp_test

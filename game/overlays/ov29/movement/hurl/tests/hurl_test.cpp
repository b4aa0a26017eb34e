// Hurling an entity on the planted grid: refusals, a landing on an entity the
// actor sees in state 1 (both hurt, the target hopping beside it), free tiles
// beside one in state 0, a random tile around the actor, the flight's length
// by distance and its spin. The sight and relation tests, the tile-entry
// test, the generator, the pixel setters, the sine, the frame waits, the tile
// move, the hop, the warp, the immunity test and the message log are the
// real routines; the damage, which no translated routine serves yet, is
// doubled to its contract.
#include <cmath>
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace hurl_test {
namespace {
using namespace move_fixture;

constexpr u32 kVeneerA = 0x02242100, kAmount = 0x02242200;
// The damage amount is an s16: with its sign bit set it is handed on sign-extended.
constexpr u32 kAmountHalf = 0x8028, kHurt = 0xFFFF8028;
constexpr u32 kProtected = 1201, kSame = 1202, kNoLanding = 1203, kHurled = 1204, kSound = 0x140, kDef = 0x32,
              kOtherB = 0x66;
constexpr u32 kExempt = EffectExcludedFor_routine.address, kAnimDirect = SetEntityAnimDirect_routine.address;
constexpr u32 kFlightTag = 59, kHopTag = 0x1A;
using Tile2 = std::pair<s32, s32>;
// The target's tile, off the diagonal: x read for y shows; both past tile
// 10, so that its pixel words are past a halfword.
constexpr s32 kTx = 11, kTy = 13;

class HurlTest : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        const u32 words[][2] = {{0x0231F544, kProtected},
                                {0x0231F548, kSame},
                                {0x0231F54C, kSteps},
                                {0x0231F550, kModeStatePointerWord},
                                {0x0231F554, kNoLanding},
                                {0x0231F558, kHurled},
                                {0x0231F55C, kSound},
                                {0x0231F560, kSteps + 2},
                                {0x0231F564, kDef},
                                {0x0231F568, kAmount},
                                {0x0231F56C, kOtherB},
                                {0x02321248, kVeneerA},
                                {0x022E9358, kModeStatePointerWord}}; // the area rectangle's mode state
        for (const auto& w : words) Plant32(w[0], w[1]);
        Put16(kAmount, kAmountHalf);
        Ov29Double(kVeneerA);
        // EffectExcludedFor (entity, instance) for real: an entity whose lift
        // rises (mode 1) is exempt.
        Ov29Through(kExempt, &EffectExcludedFor, [this](u32* r) { EXPECT_EQ(Peek16(r[1] + 4), kDef); });
        Ov29Through(kAnimDirect, &SetEntityAnimDirect);
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        // Room 0 spans the grid: every entity sees every other.
        SetMs16(kMsAreaRecords + 2, 0);
        SetMs16(kMsAreaRecords + 4, 0);
        SetMs16(kMsAreaRecords + 6, 56);
        SetMs16(kMsAreaRecords + 8, 32);
        SetMs8(kMsDisplay1A23D, 1);
        leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        actor = Stand(1, 5, 5); // party side
        target = Stand(5, kTx, kTy, 3);
        Forget();
    }
    void Hurl(u32 by) { Call(HurlEntity_routine, {by, target}); }
    size_t Count(u32 tag) {
        size_t n = 0;
        for (u32 t : FrameTags()) n += t == tag;
        return n;
    }


    u32 leader = 0, actor = 0, target = 0;
};

TEST_F(HurlTest, Refusals) {
    held[target] = {14};
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2); // real, its calls seen
    {
        // Not a byte of either entity's records or of the target's tile.
        const ov29watch::RecordWatch watch(*nds, {{target, kGridEntityBytes},
                                                  {Data(target), kDataBytes},
                                                  {actor, kGridEntityBytes},
                                                  {Data(actor), kDataBytes},
                                                  {Tile(kTx, kTy), kTileBytes}});
        Hurl(actor);
        held.clear();
        Hurl(target);
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(Logged(), (std::vector<u32>{kProtected, kSame}));
    // (actor, target, text): the protected one by the actor's hand, then the target by its own.
    ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, kProtected}, {target, target, kSame}});
    // Both refusals name the target in slot 0 (the protected one by the
    // actor's hand too).
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, Data(target)}, {0, Data(target)}}));
    EXPECT_EQ(TileOf(target), Tile2(kTx, kTy));
    EXPECT_TRUE(FrameTags().empty());
    EXPECT_TRUE(damage.empty());

    // An actor of kind 1 with condition 83 lifts the protection; another
    // kind, or no actor, does not.
    struct Case {
        u32 kind;
        bool actorGiven, hurled;
    };
    for (const Case& c : {Case{kKindActor, true, true}, Case{kKindObject3, true, false}, Case{0x10001, true, false},
                          Case{kKindActor, false, false}}) {
        Forget();
        held = {{target, {14}}, {actor, {83}}};
        Plant32(actor + kEntKind, c.kind);
        Hurl(c.actorGiven ? actor : 0);
        EXPECT_EQ(Logged(), (std::vector<u32>{c.hurled ? kHurled : kProtected})) << c.kind << c.actorGiven;
        Plant32(actor + kEntKind, kKindActor);
        const Tile2 at = TileOf(target);
        Plant32(Tile(at.first, at.second) + kTrOccupant, 0);
        target = Stand(5, kTx, kTy, 3);
    }
    held.clear();
}

TEST_F(HurlTest, ComesDownOnAnEntityInStateOneAndHopsBesideIt) {
    // A second-list entity (state 1 toward the party actor) five tiles right.
    const u32 other = Stand(7, kTx + 5, kTy, 6);
    Third(19, other); // the third list's last entry
    // The thrower and the hurled one are listed too: never landing candidates.
    Third(0, target);
    Third(2, actor);
    Ov29Through(SetEntityAnimation_routine.address, &SetEntityAnimation);
    Plant32(target + kEntHeight, 0x00050000);      // put down whole at the end
    Put8(Data(target) + kDataDirection + 1, 0x6D); // the byte after the facing: the spin is a byte store
    Put8(Data(other) + kDataDirection + 1, 0x6E);  // and the landed-on entity's facing a byte read
    // The height at each flight frame; a sentinel where a height stored at
    // the frame count (80) as a record would land.
    std::vector<u32> heights;
    Ov29Through(kFrame, &ModeWaitFrame, [&](u32* r) {
        if (r[0] == kFlightTag) heights.push_back(Peek32(target + kEntHeight));
    });
    Plant32(80 + kEntHeight, 0x5A5A5A5A);
    Hurl(actor);
    // The arc's rising quarter: Sin4096(25 n) x 32 on frame n (2048 / 80 a frame).
    ASSERT_GE(heights.size(), 41u);
    for (u32 n = 0; n <= 40; n++)
        EXPECT_EQ(heights[n], static_cast<u32>(32 * std::lround(4096 * std::sin(2 * M_PI * 25 * n / 4096)))) << n;
    EXPECT_EQ(Peek32(80 + kEntHeight), 0x5A5A5A5Au);
    // The hurled message asks about the thrower first, once; the flight's
    // frames about the target alone.
    const auto sight = CallsTo(kSightTest);
    ASSERT_FALSE(sight.empty());
    EXPECT_EQ(sight[0].r0, actor);
    for (size_t i = 1; i < sight.size(); i++) EXPECT_EQ(sight[i].r0, target) << i;
    EXPECT_EQ(Peek8(Data(target) + kDataDirection + 1), 0x6Du);
    // After the hits each takes its animation, facing its own way.
    std::vector<std::vector<u32>> anims;
    for (const auto& call : CallsTo(SetEntityAnimation_routine.address)) anims.push_back({call.r0, call.r1});
    EXPECT_EQ(anims, (std::vector<std::vector<u32>>{{other, 6}, {target, (3u + 20) & 7}}));
    EXPECT_EQ(Logged(), (std::vector<u32>{kHurled}));
    EXPECT_EQ(Sounds(), (std::vector<u32>{kSound}));
    // Five tiles: 80 frames, one at touch-down, a hop of 13 frames beside the
    // entity (its first free neighbour, below it), 30 to settle.
    EXPECT_EQ(Count(kFlightTag), 80u + 1 + 30);
    EXPECT_EQ(Count(kHopTag), 13u);
    EXPECT_EQ(TileOf(target), Tile2(kTx + 5, kTy + 1));
    EXPECT_EQ(Peek32(Tile(kTx + 5, kTy) + kTrOccupant), other);
    EXPECT_EQ(damage,
              (std::vector<Hit>{{actor, other, kHurt, 0, 0, 0, kOtherB}, {actor, target, kHurt, 0, 0, 0, 600}}));
    EXPECT_EQ(Peek32(target + kEntHeight), 0u);
    // The spin turned on frames 0, 4, ..., 76: twenty turns from direction 3.
    // (entity, animation 6, direction): each turn faces the spin before its step.
    std::vector<fentest::ArgList> spins;
    for (u32 i = 0; i < 20; i++) spins.push_back({target, 6, (3u + i) & 7});
    ExpectCallsTo(kAnimDirect, spins);
    EXPECT_EQ(Peek8(Data(target) + kDataDirection), (3u + 20) & 7);
    ExpectCallsTo(kVeneerA, {{target}});
}

// Hurled along row 10, whose centre lies 0x10000 units down, from three
// units above it: the flight's steps never reach the row, and the
// touch-down takes the end point whole, not its low half over the running
// pair's.
TEST_F(HurlTest, TouchDownTakesTheWholeEndPoint) {
    Plant32(Tile(kTx, kTy) + kTrOccupant, 0);
    target = Stand(5, kTx, 10, 3);
    Plant32(target + kEntPixelY, 0x10000 - 3);
    const u32 other = Stand(7, kTx + 5, 10, 6);
    Third(19, other);
    Third(0, target);
    Third(2, actor);
    std::vector<std::pair<u32, u32>> pixels; // at each flight frame
    Ov29Through(kFrame, &ModeWaitFrame, [&](u32* r) {
        if (r[0] == kFlightTag) pixels.push_back({Peek32(target + kEntPixelX), Peek32(target + kEntPixelY)});
    });
    Hurl(actor);
    // The end point: the tile's centre less a third of the step back toward
    // the thrower (256 / 3 units); 80 frames of whole steps toward it.
    const u32 endX = 16 * 6144 + 3072 - 85, startX = kTx * 6144 + 3072;
    ASSERT_GE(pixels.size(), 81u);
    EXPECT_EQ(pixels[79], std::make_pair(startX + 80 * ((endX - startX) / 80), 0x10000u - 3))
        << "the last step, three units short of the row";
    EXPECT_EQ(pixels[80], std::make_pair(endX, 0x10000u)) << "the touch-down";
}

TEST_F(HurlTest, AnExemptEntityIsNotHurtButTheTargetIs) {
    Ov29Through(DirectionBetween_routine.address, &DirectionBetween); // recorded on its way
    const u32 other = Stand(7, kTx + 2, kTy);
    Third(4, other);
    Put8(Data(other) + kDataLiftMode, 1);
    Hurl(actor);
    EXPECT_EQ(damage, (std::vector<Hit>{{actor, target, kHurt, 0, 0, 0, 600}}));
    EXPECT_EQ(TileOf(target), Tile2(kTx + 2, kTy + 1));
    // The flight's direction from the landing tile in the routine's frame to
    // the target's tile; the exemption asked with the frame's own instance.
    {
        // Eight saved registers and the return, then the 200-byte frame: the
        // landing pair at its foot, the instance 32 up.
        const u32 frame = kStackTop - 9 * 4 - 200;
        ExpectCallsTo(DirectionBetween_routine.address, {{frame, target + kEntTileX}});
        ExpectCallsTo(kExempt, {{other, frame + 32}});
    }

    // An entity whose kind word, turned during the flight, is past a halfword
    // with a low half of 1 is no actor: it is neither hurt nor turned, the
    // target still hops beside it and is.
    Forget();
    damage.clear();
    Plant32(Tile(kTx + 2, kTy + 1) + kTrOccupant, 0);
    target = Stand(5, kTx, kTy, 3);
    Put8(Data(other) + kDataLiftMode, 0);
    Ov29Through(SetEntityAnimation_routine.address, &SetEntityAnimation);
    Ov29Through(kFrame, &ModeWaitFrame, [&](u32* r) {
        if (r[0] == kFlightTag) Plant32(other + kEntKind, 0x10001);
    });
    Hurl(actor);
    EXPECT_EQ(damage, (std::vector<Hit>{{actor, target, kHurt, 0, 0, 0, 600}}));
    EXPECT_EQ(TileOf(target), Tile2(kTx + 2, kTy + 1));
    ExpectCallsTo(SetEntityAnimation_routine.address, {{target, Peek8(Data(target) + kDataDirection)}});
}

// Landing on an entity whose eight neighbours were all taken during the
// flight: the target is warped at random (actor, target, mode 0, no
// position), both are still hurt.
TEST_F(HurlTest, NoFreeTileBesideTheEntityLandedOnWarps) {
    const u32 other = Stand(7, kTx + 3, kTy);
    Third(4, other);
    Ov29Through(DirectionBetween_routine.address, &DirectionBetween, [this](u32*) {
        for (const auto& [dx, dy] : {std::pair{0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}})
            Put16(Tile(kTx + 3 + dx, kTy + dy) + kTrFlags, kTerrainOpen | 0x800);
    });
    // The step table's pair after the eighth leads to a free tile: no direction of the hop's.
    Put16(kSteps + 4 * 8, 2);
    Put16(kSteps + 4 * 8 + 2, 0);
    Terrain(kTx + 5, kTy, kTerrainOpen);
    // The warp for real: every grid kind allows it; the view's redraw and the
    // effect on the target (no handle), not translated, by their contracts.
    UseFixedKindTable(1);
    Ov29Double(UpdateViewDisplay_routine.address);
    Ov29Returns(PlayEntityEffect_routine.address, 0xFFFFFFFF);
    std::vector<std::vector<u32>> warps;
    Ov29Through(WarpEntityToRandomTile_routine.address, &WarpEntityToRandomTile, [&](u32* r) {
        warps.push_back({r[0], r[1], r[2], r[3]});
    });
    Hurl(actor);
    EXPECT_EQ(warps, (std::vector<std::vector<u32>>{{actor, target, 0, 0}}));
    EXPECT_NE(TileOf(target), Tile2(kTx + 3, kTy)) << "not on the entity's tile";
    EXPECT_EQ(Count(kHopTag), 0u) << "no hop";
    EXPECT_EQ(damage,
              (std::vector<Hit>{{actor, other, kHurt, 0, 0, 0, kOtherB}, {actor, target, kHurt, 0, 0, 0, 600}}));
}

TEST_F(HurlTest, FreeTilesBesideAnEntityInStateZero) {
    // A party-side entity (state 0 toward the actor) with one free neighbour.
    struct Case {
        const char* what;
        Tile2 landing;
        u32 frames;
    } cases[] = {{"one right", {kTx + 1, kTy}, 16},        {"four right", {kTx + 4, kTy}, 64},
                 {"six right", {kTx + 6, kTy}, 80},        {"two left", {kTx - 2, kTy}, 10},
                 {"one down", {kTx, kTy + 1}, 16},         {"up and left", {kTx - 1, kTy - 1}, 10},
                 {"down and left", {kTx - 2, kTy + 3}, 48}};
    // The step table's pair after the eighth leads up, onto the free tile
    // again: the eight directions find it once.
    Put16(kSteps + 4 * 8, 0);
    Put16(kSteps + 4 * 8 + 2, static_cast<u32>(-1));
    Ov29Through(StreamRandBelow_routine.address, &StreamRandBelow);
    for (const auto& c : cases) {
        Forget();
        damage.clear();
        AllTerrain(0);
        Plant32(Tile(TileOf(target).first, TileOf(target).second) + kTrOccupant, 0);
        target = Stand(5, kTx, kTy, 3);
        Terrain(c.landing.first, c.landing.second, kTerrainOpen);
        const u32 friendOf = Stand(2, c.landing.first, c.landing.second + 1);
        Terrain(c.landing.first, c.landing.second + 1, kTerrainOpen);
        Third(1, friendOf);
        Third(0, target);
        Third(2, actor);
        const s32 startX = S32(target + kEntPixelX), startY = S32(target + kEntPixelY);
        std::vector<s32> xs, ys;
        {
            fentest::MemoryWatch watch = WatchMemory();
            Hurl(actor);
            for (const fentest::BusStore& st : watch.AllStores()) {
                if (st.address == target + kEntPixelX && st.width == 4) xs.push_back(static_cast<s32>(st.value));
                if (st.address == target + kEntPixelY && st.width == 4) ys.push_back(static_cast<s32>(st.value));
            }
        }
        EXPECT_EQ(TileOf(target), c.landing) << c.what;
        // The first frame is one step of the whole way from where it was, on each axis.
        ASSERT_FALSE(xs.empty()) << c.what;
        ASSERT_FALSE(ys.empty()) << c.what;
        EXPECT_EQ(xs[0], startX + (S32(target + kEntPixelX) - startX) / static_cast<s32>(c.frames)) << c.what;
        EXPECT_EQ(ys[0], startY + (S32(target + kEntPixelY) - startY) / static_cast<s32>(c.frames)) << c.what;
        EXPECT_EQ(Count(kFlightTag), c.frames + 1) << c.what;
        EXPECT_TRUE(damage.empty()) << c.what;
        ExpectCallsTo(StreamRandBelow_routine, {{1}}); // one candidate to draw among
        // The end point: the landing's centre, moved a third of a tile step
        // from it toward where the target came from.
        const s32 sx = c.landing.first < kTx ? 1 : c.landing.first > kTx ? -1 : 0;
        const s32 sy = c.landing.second < kTy ? 1 : c.landing.second > kTy ? -1 : 0;
        EXPECT_EQ(S32(target + kEntPixelX), (c.landing.first * 24 + 12) * 256 + sx * 256 / 3) << c.what;
        EXPECT_EQ(S32(target + kEntPixelY), (c.landing.second * 24 + 16) * 256 + sy * 256 / 3) << c.what;
        Plant32(Tile(c.landing.first, c.landing.second + 1) + kTrOccupant, 0);
        Third(1, 0);
    }
}

TEST_F(HurlTest, RandomTileAroundTheActorOrNone) {
    // No entity to aim at: a tile of the square around the actor (+0xF1 4
    // asks for the square of radius 1).
    Put8(Data(actor) + kDataByteF1, 4);
    AllTerrain(0);
    Terrain(6, 4, kTerrainOpen);
    // One in sight with a free neighbour, in the slot after the third list's, is not aimed at.
    const u32 past = Stand(7, 6, 6);
    Terrain(7, 6, kTerrainOpen);
    Third(kThirdListSlots, past);
    Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2); // real, its calls seen
    Hurl(actor);
    EXPECT_EQ(TileOf(target), Tile2(6, 4));
    EXPECT_EQ(Logged(), (std::vector<u32>{kHurled}));
    ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, kHurled}});
    Forget();
    Plant32(Tile(6, 4) + kTrOccupant, 0);
    target = Stand(5, kTx, kTy);
    AllTerrain(0);
    // The third list the test's own, so the entities asked are known: no
    // tile is open, so none of them gives a candidate.
    std::vector<u32> list(kThirdListSlots, 0);
    list[0] = leader;
    list[1] = target;
    list[2] = actor;
    list[kThirdListSlots - 1] = Stand(8, 30, 20);
    for (u32 k = 0; k < kThirdListSlots; k++) Third(k, list[k]);
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange);
    Ov29Through(EntityExists_at_0231F570_routine.address, &EntityExists); // one body at its copies
    Hurl(actor);
    EXPECT_EQ(TileOf(target), Tile2(kTx, kTy));
    EXPECT_EQ(Logged(), (std::vector<u32>{kNoLanding}));
    ExpectCallsTo(LogMessageIfSeen2_routine, {{actor, target, kNoLanding}});
    EXPECT_TRUE(FrameTags().empty());
    // A hundred tries of the square around (5, 5), x then y, before it gives up.
    ExpectCallsTo(StreamRandRange_routine, std::vector<fentest::ArgList>(200, {4, 7}));
    // Both passes over the third list ask each slot's entity, and none is left for a third.
    std::vector<fentest::ArgList> asked;
    for (int pass = 0; pass < 2; pass++)
        for (u32 e : list) asked.push_back({e});
    ExpectCallsTo(EntityExists_at_0231F570_routine, asked);
    RemoveRow(EntityExists_at_0231F570_routine.address); // unrecorded again for the landing below

    // An actor on the grid's left edge: its square's left is -1, a signed
    // word each draw takes whole. Only (1, 4) takes the target. Each try
    // draws x in [-1, 2) and y in [2, 5), bounds in that order: the range
    // draws alike for either order, only its arguments show it.
    Forget();
    Plant32(Tile(kTx, kTy) + kTrOccupant, 0);
    Plant32(Tile(5, 5) + kTrOccupant, 0);
    actor = Stand(1, 0, 3);
    Put8(Data(actor) + kDataByteF1, 4);
    target = Stand(5, kTx, kTy);
    AllTerrain(0);
    Terrain(1, 4, kTerrainOpen);
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange);
    Forget();
    Hurl(actor);
    EXPECT_EQ(TileOf(target), Tile2(1, 4));
    EXPECT_EQ(Logged(), (std::vector<u32>{kHurled}));
    const size_t draws = CallsTo(StreamRandRange_routine.address).size();
    ASSERT_EQ(draws % 2, 0u);
    std::vector<fentest::ArgList> bounds;
    for (size_t i = 0; i < draws / 2; i++) bounds.push_back({static_cast<u32>(-1), 2}), bounds.push_back({2, 5});
    ExpectCallsTo(StreamRandRange_routine, bounds);
}

TEST_F(HurlTest, AHiddenTargetFliesWithoutFramesOrSpin) {
    seen = [this](u32 e) { return e != target; };
    const u32 other = Stand(2, kTx + 2, kTy);
    Third(1, other);
    AllTerrain(0);
    Terrain(kTx + 2, kTy, kTerrainOpen);
    Terrain(kTx + 2, kTy + 1, kTerrainOpen);
    Plant32(target + kEntHeight, 0x00050004); // never raised in flight, put down whole
    Hurl(actor);
    EXPECT_EQ(TileOf(target), Tile2(kTx + 2, kTy + 1));
    EXPECT_EQ(Peek32(target + kEntHeight), 0u);
    EXPECT_EQ(Count(kFlightTag), 1u) << "only the touch-down frame";
    EXPECT_TRUE(CallsTo(kAnimDirect).empty());
    EXPECT_TRUE(Sounds().empty());
}

} // namespace
} // namespace hurl_test

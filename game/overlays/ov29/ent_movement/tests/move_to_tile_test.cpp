// Moves on a small planted grid, step by step: occupant words, redraws,
// the previous tile and the position history per move, the status clears a
// move runs, the leader's view, and the kind-1 entities ahead. The tile
// lookups answer from the grid; the tile routines of other parts and the
// neighbour tests are doubled.
#include "game/overlays/ov29/tests/ent_grid_fixture.h"

namespace move_to_tile_test {
namespace {
using namespace ent_grid_fixture;

constexpr u32 kViewRecord = 0x02242000;
constexpr u32 kClearOld = ClearTileOccupantIf_routine.address, kDraw = DrawGridTiles_routine.address,
              kView = OverviewLeaderSet_routine.address, kClass = RefreshEntityTileClass_routine.address,
              kLinks = ReleaseStatusC4Links_routine.address, kClearC4 = ClearStatusC4_routine.address,
              kTestB = NeighbourTileTestB_routine.address, kTestC = NeighbourTileTestC_routine.address,
              kLookup = GetTilePtr_routine.address;

class MoveToTileTest : public EntGridFixture {
protected:
    void SetUp() override {
        EntGridFixture::SetUp();
        Plant32(0x022F87BC, kViewRecord);
        Put8(kViewRecord + 5, 0x33);
        for (u32 a : {kClearOld, kDraw, kView, kClass, kLinks, kClearC4}) Ov29Double(a);
        PlantSteps(0x022F8828, 0x022F882C);
        PlantSteps(0x022F88B8, 0x022F88BC);
        PlantSteps(0x022F89A4, 0x022F89A8);
        PlantSteps(0x022F9050, 0x022F9054);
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
};

TEST_F(MoveToTileTest, StepsKeepOccupantsPreviousTileAndHistory) {
    const u32 e = Stand(5, 3, 4), d = ActorData(5);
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
        Move(e, s.x, s.y, 0);
        EXPECT_EQ(S16(e + kEntTileX), s.x);
        EXPECT_EQ(S16(e + kEntTileY), s.y);
        EXPECT_EQ(S16(e + kEntPrevTileX), px);
        EXPECT_EQ(S16(e + kEntPrevTileY), py);
        EXPECT_EQ(Peek32(Tile(s.x, s.y) + kTileOccupant), e);
        EXPECT_EQ(History(d), s.history) << s.x << "," << s.y;
        EXPECT_EQ(Peek8(e + 0x25), s.area);
        const auto clear = CallsTo(kClearOld);
        ASSERT_EQ(clear.size(), 1u);
        EXPECT_EQ(clear[0].r0, e);
        EXPECT_EQ(clear[0].r1, static_cast<u32>(px));
        EXPECT_EQ(clear[0].r2, static_cast<u32>(py));
        const auto draws = CallsTo(kDraw);
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].r0, static_cast<u32>(px));
        EXPECT_EQ(draws[1].r0, static_cast<u32>(s.x));
        EXPECT_EQ(draws[1].r1, static_cast<u32>(s.y));
        ASSERT_EQ(CallsTo(kClass).size(), 1u);
        EXPECT_EQ(CallsTo(kClass)[0].r0, e);
        EXPECT_EQ(CallsTo(kView).size(), 0u) << "not a leader";
        px = s.x;
        py = s.y;
    }
    EXPECT_EQ(Peek8(kViewRecord + 5), 0x33u);
}

TEST_F(MoveToTileTest, HistoryModes) {
    const u32 e = Stand(5, 2, 2), d = ActorData(5);
    const H start = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
    const struct {
        u32 mode, hidden;
        H want;
    } cases[] = {
        {0, 0, {{2, 2}, {1, 1}, {2, 1}, {3, 1}}},
        {0, 1, {{1, 1}, {1, 1}, {2, 1}, {3, 1}}}, // +0xEF = 1: shifted, the newest pair kept
        {1, 0, {{8, 9}, {8, 9}, {8, 9}, {8, 9}}},
        {2, 0, start},
        {0xFFFFFFFF, 0, start},
    };
    for (const auto& c : cases) {
        Put16(e + kEntTileX, 2);
        Put16(e + kEntTileY, 2);
        for (u32 i = 0; i < 4; i++) {
            Put16(d + kDataHistory + 4 * i, static_cast<u32>(start[i].first));
            Put16(d + kDataHistory + 4 * i + 2, static_cast<u32>(start[i].second));
        }
        Put8(d + kDataHidden, c.hidden);
        Move(e, 8, 9, c.mode);
        EXPECT_EQ(History(d), c.want) << c.mode << " " << c.hidden;
    }
}

TEST_F(MoveToTileTest, SameTileRunsOnlyTheStatusClears) {
    const u32 e = Stand(5, 6, 6), d = ActorData(5);
    Plant32(d + kDataLinkWord, 0x1234);
    const struct {
        u32 c4, links, clears;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 1, 0}, {5, 0, 1}, {6, 0, 0}, {7, 0, 1}, {8, 0, 0}};
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(d + kDataStatusC4, c.c4);
        Move(e, 6, 6, 0);
        ASSERT_EQ(CallsTo(kLinks).size(), c.links) << c.c4;
        if (c.links) {
            EXPECT_EQ(CallsTo(kLinks)[0].r0, 0x1234u);
        }
        ASSERT_EQ(CallsTo(kClearC4).size(), c.clears) << c.c4;
        if (c.clears) {
            EXPECT_EQ(CallsTo(kClearC4)[0].r0, e);
            EXPECT_EQ(CallsTo(kClearC4)[0].r1, e);
            EXPECT_EQ(CallsTo(kClearC4)[0].r2, 1u);
        }
        for (u32 a : {kClearOld, kDraw, kClass, kView}) EXPECT_EQ(CallsTo(a).size(), 0u) << c.c4;
    }
}

TEST_F(MoveToTileTest, OffGridEntityGetsNoOldTileWork) {
    for (auto [ox, oy] : std::vector<std::pair<s32, s32>>{{-1, 3}, {3, -1}, {-1, -1}}) {
        ForgetCalls();
        const u32 e = PutActor(5);
        Put16(e + kEntTileX, static_cast<u32>(ox));
        Put16(e + kEntTileY, static_cast<u32>(oy));
        Move(e, 10, 11, 1);
        EXPECT_EQ(CallsTo(kClearOld).size(), 0u);
        ASSERT_EQ(CallsTo(kDraw).size(), 1u);
        EXPECT_EQ(CallsTo(kDraw)[0].r0, 10u);
        EXPECT_EQ(S16(e + kEntPrevTileX), ox);
        EXPECT_EQ(S16(e + kEntPrevTileY), oy);
        EXPECT_EQ(Peek32(Tile(10, 11) + kTileOccupant), e);
    }
}

TEST_F(MoveToTileTest, LeaderMovesTheView) {
    const u32 e = Stand(0, 1, 1);
    Put8(ActorData(0) + kDataLeader, 1);
    Move(e, 2, 3, 0);
    const auto v = CallsTo(kView);
    ASSERT_EQ(v.size(), 2u);
    for (const auto& c : v) {
        EXPECT_EQ(c.r0, 2u);
        EXPECT_EQ(c.r1, 3u);
    }
    EXPECT_EQ(Peek8(kViewRecord + 5), 0u);
}

class AheadTest : public MoveToTileTest {
protected:
    // The entity at (5, 5) facing right; kind-1 actors or an object ahead.
    void SetUp() override {
        MoveToTileTest::SetUp();
        self = Stand(4, 5, 5, 2);
        one = Stand(6, 6, 5);
        two = Stand(7, 7, 5);
    }
    u32 self = 0, one = 0, two = 0;
};

TEST_F(AheadTest, FrontTileTestAsksTheNeighbourTestWithTheDirection) {
    Ov29Returns(kTestB, 1);
    EXPECT_EQ(Call(FrontTileTest_routine, {self}).r0, one);
    ASSERT_EQ(CallsTo(kTestB).size(), 1u);
    EXPECT_EQ(CallsTo(kTestB)[0].r0, self);
    EXPECT_EQ(CallsTo(kTestB)[0].r1, 2u);
    EXPECT_EQ(CallsTo(kLookup).back().r0, 6u);
    EXPECT_EQ(CallsTo(kLookup).back().r1, 5u);

    Plant32(one + kEntKind, kKindObject3);
    EXPECT_EQ(Call(FrontTileTest_routine, {self}).r0, 0u) << "only kind 1 is returned";
    Plant32(one + kEntKind, kKindActor);
    Ov29Returns(kTestB, 0);
    EXPECT_EQ(Call(FrontTileTest_routine, {self}).r0, 0u);
    Ov29Returns(kTestB, 1);
    Plant32(Tile(6, 5) + kTileOccupant, 0);
    EXPECT_EQ(Call(FrontTileTest_routine, {self}).r0, 0u);
}

TEST_F(AheadTest, OccupantTestsTakeTheOppositeSense) {
    std::vector<std::pair<s32, s32>> pairs;
    Ov29Fake(kTestC, [&](u32* r) {
        pairs.push_back({static_cast<s16>(Peek16(r[1])), static_cast<s16>(Peek16(r[1] + 2))});
        EXPECT_EQ(r[0], self);
        return 0u;
    });
    EXPECT_EQ(Call(FrontTileOccupantC_routine, {self}).r0, one);
    EXPECT_EQ(Call(SecondTileOccupantC_routine, {self}).r0, two);
    EXPECT_EQ(pairs, (std::vector<std::pair<s32, s32>>{{6, 5}, {6, 5}, {7, 5}}));

    Plant32(two + kEntKind, kKindScratch);
    EXPECT_EQ(Call(SecondTileOccupantC_routine, {self}).r0, 0u);
    Plant32(two + kEntKind, kKindActor);

    // A refused first tile ends the second look at once.
    pairs.clear();
    Ov29Fake(kTestC, [&](u32* r) {
        pairs.push_back({static_cast<s16>(Peek16(r[1])), 0});
        return 1u;
    });
    EXPECT_EQ(Call(FrontTileOccupantC_routine, {self}).r0, 0u);
    EXPECT_EQ(Call(SecondTileOccupantC_routine, {self}).r0, 0u);
    EXPECT_EQ(pairs.size(), 2u);

    // The first tile passes, the second is refused.
    u32 n = 0;
    Ov29Fake(kTestC, [&](u32*) { return n++ == 0 ? 0u : 1u; });
    EXPECT_EQ(Call(SecondTileOccupantC_routine, {self}).r0, 0u);
}

TEST_F(AheadTest, FrontPositionTileIsTheDefaultTileOffTheGrid) {
    EXPECT_EQ(Call(FrontPositionTile_routine, {self}).r0, Tile(6, 5));
    const u32 edge = Stand(8, 0, 3, 6); // facing left from column 0
    EXPECT_EQ(Call(FrontPositionTile_routine, {edge}).r0, kDefaultTile);
    const u32 diag = Stand(9, 55, 31, 1);
    EXPECT_EQ(Call(FrontPositionTile_routine, {diag}).r0, kDefaultTile);
}

} // namespace
} // namespace move_to_tile_test

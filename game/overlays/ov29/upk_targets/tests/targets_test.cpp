// The item action's target candidates over the third list of the grid
// fixture: the first entity on each of the eight lines with its weight, and
// the tiles of those in reach that pass a percent roll from the mode's real
// generator. The relation code, the existence copy and the distance run for
// real, and so does the sight test from a corridor tile; doubled by their
// contracts: the line test, the record score and the leader test under the
// sight test (not translated).
#include <map>
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/ent_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace upk_targets_test {
namespace {
using namespace ent_grid_fixture;
using ov29generator::Draw;

constexpr u32 kRelations = 0x02244000, kCount = 0x02244100, kUsed = 0x02244110, kDirections = 0x02244120,
              kWeights = 0x02244160, kTileCount = 0x022441A0, kTiles = 0x02244200, kRecord = 0x02244300;
constexpr u32 kLine = LineOfFireClear_routine.address, kScore = RecUseScore_routine.address;

class UpkTargetsTest : public ov29generator::WithGenerator<EntGridFixture> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        // Relation code 1 between the two sides, 0 within one, in every row.
        Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 32; i++) Put8(kRelations + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        for (u32 pool : {0x0230EFFCu, 0x0230F13Cu}) Plant32(pool, kModeStatePointerWord);
        Plant32(0x0230EFF4, kCount);
        Plant32(0x0230EFF8, kUsed);
        Plant32(0x0230F000, kDirections);
        Plant32(0x0230F004, kWeights);
        Plant32(0x0230F138, kTileCount);
        Fill(kCount, 0x100, 0xEE);
        // EntityKind1LeaderTest(entity, flag): 0 for no entity; 1 when data +0xF1
        // is 1; else, with the flag and no leader byte, the gated flag test 14.
        Ov29Fake(EntityKind1LeaderTest_routine.address, [this](u32* r) {
            if (r[0] == 0 || Peek32(r[0] + kEntKind) == 0) return 0u;
            const u32 d = Peek32(r[0] + kEntData);
            if (Peek8(d + kDataByteF1) == 1) return 1u;
            return r[1] != 0 && Peek8(d + kDataLeader) == 0 && (Peek8(d + kDataHeldFlags) & 9) == 1 &&
                           S16(d + kDataHeldId) == 14
                       ? 1u
                       : 0u;
        });
        SetMs8(kMsDisplay1A23D, 30); // the sight radius outside rooms
        // LineOfFireClear(user, target, direction, limit): 1 unless the line is blocked.
        Ov29Fake(kLine, [this](u32* r) {
            EXPECT_EQ(r[3], 10u) << "the limit";
            return blocked.count(r[1]) ? 0u : 1u;
        });
        // RecUseScore(entity, record, flags): 0..100.
        Ov29Fake(kScore, [this](u32* r) {
            EXPECT_EQ(r[1], kRecord);
            return scores.count(r[0]) ? scores[r[0]] : 50u;
        });
        self = Third(0, 0, 20, 15);
        Put8(Tile(20, 15) + kTileArea, 0xFF); // a corridor: sight by range
    }
    // Actor slot `slot` at (x, y) in third-list slot k; side 1 from slot 4 on.
    u32 Third(u32 k, u32 slot, s32 x, s32 y) {
        const u32 e = Stand(slot, x, y);
        EntGridFixture::Third(k, e);
        return e;
    }
    std::vector<u32> Words(u32 base, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek32(base + 4 * i));
        return out;
    }
    u32 self = 0;
    std::set<u32> blocked;
    std::map<u32, u32> scores;
};

TEST_F(UpkTargetsTest, FirstEntityOnEachLineWithItsWeight) {
    // Slot order: k = 1.. ; the direction each lies in from (20, 15).
    const u32 down = Third(1, 4, 20, 18), downRight = Third(2, 5, 22, 17), right = Third(3, 6, 30, 15);
    const u32 upRight = Third(4, 7, 21, 14), up = Third(5, 8, 20, 5), upLeft = Third(6, 9, 17, 12);
    const u32 left = Third(7, 10, 12, 15), downLeft = Third(8, 11, 19, 16);
    Third(9, 12, 22, 16);  // two right and one down: on no line
    Third(10, 13, 20, 4);  // 11 up: out of reach
    Third(11, 14, 25, 15); // right again: the direction is taken
    Third(12, 1, 20, 16);  // same side
    scores[right] = 7;
    Call(CollectTargetDirections_routine, {self, 2, kRecord, 0});
    EXPECT_EQ(Peek32(kCount), 8u);
    EXPECT_EQ(Words(kDirections, 8), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Words(kWeights, 8), (std::vector<u32>{50, 50, 7, 50, 50, 50, 50, 50}));
    EXPECT_EQ(Bytes(kUsed, 8), std::vector<u8>(8, 1));
    std::vector<u32> scored;
    for (const auto& c : CallsTo(kScore)) {
        scored.push_back(c.r0);
        EXPECT_EQ(c.r2, 1u) << "the weight mode of the other side";
    }
    EXPECT_EQ(scored, (std::vector<u32>{down, downRight, right, upRight, up, upLeft, left, downLeft}));
    std::vector<u32> lines;
    for (const auto& c : CallsTo(kLine)) lines.push_back(c.r2);
    EXPECT_EQ(lines, (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7})) << "one line test per new direction";
}

TEST_F(UpkTargetsTest, ALineThatFailsLeavesTheDirectionToTheNext) {
    const u32 near = Third(1, 4, 23, 15), far = Third(2, 5, 26, 15);
    blocked.insert(near);
    Call(CollectTargetDirections_routine, {self, 2, kRecord, 1});
    EXPECT_EQ(Peek32(kCount), 1u);
    EXPECT_EQ(Peek32(kDirections), 2u);
    EXPECT_EQ(Peek32(kWeights), 100u) << "fixed weight";
    EXPECT_TRUE(CallsTo(kScore).empty());
    blocked.clear();
    Put8(ActorData(4) + kDataHidden, 1); // hidden from the entity
    ForgetCalls();
    Call(CollectTargetDirections_routine, {self, 2, kRecord, 1});
    EXPECT_EQ(Peek32(kCount), 1u) << "not seen: the next one takes the direction";
    ASSERT_EQ(CallsTo(kLine).size(), 1u);
    EXPECT_EQ(CallsTo(kLine)[0].r1, far);
}

TEST_F(UpkTargetsTest, ReachOfTenUnlessTheEntityIgnoresIt) {
    Third(1, 4, 30, 5);  // diagonal, 10 away
    Third(2, 5, 9, 15);  // 11 to the left
    Third(3, 6, 20, 26); // 11 down
    Call(CollectTargetDirections_routine, {self, 2, kRecord, 1});
    EXPECT_EQ(Peek32(kCount), 1u);
    EXPECT_EQ(Peek32(kDirections), 3u);
    Put8(ActorData(0) + 0xEE, 1);
    Call(CollectTargetDirections_routine, {self, 2, kRecord, 1});
    EXPECT_EQ(Peek32(kCount), 3u);
    EXPECT_EQ(Words(kDirections, 3), (std::vector<u32>{3, 6, 0}));
}

TEST_F(UpkTargetsTest, SelectionModeOneTakesTheOwnSideWithWeightMode3) {
    const u32 ally = Third(1, 1, 20, 17);
    Third(2, 4, 20, 12);
    Call(CollectTargetDirections_routine, {self, 1, kRecord, 0});
    EXPECT_EQ(Peek32(kCount), 1u);
    EXPECT_EQ(Peek32(kDirections), 0u);
    ASSERT_EQ(CallsTo(kScore).size(), 1u);
    EXPECT_EQ(CallsTo(kScore)[0].r0, ally);
    EXPECT_EQ(CallsTo(kScore)[0].r2, 3u);
}

TEST_F(UpkTargetsTest, TilesInReachPassingTheirRoll) {
    const u32 a = Third(1, 4, 22, 16), b = Third(2, 5, 30, 25), c = Third(3, 6, 31, 15), d = Third(4, 7, 10, 5);
    Third(5, 1, 21, 15); // same side
    Put8(ActorData(7) + kDataHidden, 1);
    scores[a] = 30;
    scores[b] = 60;
    // a: 29 < 30 passes; b: 60 does not.
    PlantDraws({{100, 29}, {100, 60}});
    Fill(kTiles, 0x20, 0xEE);
    Call(CollectTargetTiles_routine, {self, kRecord, kTiles, 0});
    EXPECT_EQ(DrawsTaken(), 2u) << "one roll per entity in reach, c at 11 draws none";
    EXPECT_EQ(Peek32(kTileCount), 1u);
    EXPECT_EQ(Peek16(kTiles), 22u);
    EXPECT_EQ(Peek16(kTiles + 2), 16u);
    EXPECT_EQ(Peek16(kTiles + 4), 0xEEEEu);
    for (const auto& call : CallsTo(kScore)) EXPECT_EQ(call.r2, 1u);
    // Without the roll every entity in reach is taken, in slot order.
    ForgetCalls();
    Call(CollectTargetTiles_routine, {self, kRecord, kTiles, 1});
    EXPECT_EQ(Peek32(kTileCount), 2u);
    EXPECT_EQ(Words(kTiles, 2), (std::vector<u32>{16u << 16 | 22, 25u << 16 | 30}));
    EXPECT_TRUE(CallsTo(kScore).empty());
    (void)c;
}

} // namespace
} // namespace upk_targets_test

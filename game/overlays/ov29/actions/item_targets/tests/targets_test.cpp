// The item action's tile candidates over the third list of the grid fixture:
// the tiles of the entities in reach that pass a percent roll from the mode's
// real generator. The relation code, the existence copy, the distance, the
// record score (record 75: 80 above level 1, else 0) and the sight test from
// a corridor tile with its leader test and held-record flag test run for
// real; the ROM's condition test answers by its contract.
#include <vector>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace item_targets_test {
namespace {
using namespace entity_grid_fixture;
using ov29generator::Draw;

constexpr u32 kRelations = 0x02244000, kTileCount = 0x022441A0, kTiles = 0x02244200, kRecord = 0x02244300;
constexpr u32 kScore = RecUseScore_routine.address, kConditionTest = 0x023D5000;

class UpkTargetsTest : public EntityGridFixture, public ov29generator::WithGenerator<UpkTargetsTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseGenerator();
        // Relation code 1 between the two sides, 0 within one, in every row.
        Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 32; i++) Put8(kRelations + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        Plant32(0x0230F13C, kModeStatePointerWord);
        Plant32(0x0230F138, kTileCount);
        Plant32(kTileCount, 0xEEEEEEEE);
        // The leader test's condition 111 and held record: none.
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return 0u;
        });
        SetMs8(kMsDisplay1A23D, 30); // the sight radius outside rooms
        Ov29Through(kScore, &RecUseScore);
        Fill(kRecord, 8, 0);
        Put16(kRecord + 4, 75);
        self = Third(0, 0, 20, 15);
        Put8(Tile(20, 15) + kTileArea, 0xFF); // a corridor: sight by range
    }
    // Actor slot `slot` at (x, y) in third-list slot k; side 1 from slot 4 on.
    u32 Third(u32 k, u32 slot, s32 x, s32 y) {
        const u32 e = Stand(slot, x, y);
        EntityGridFixture::Third(k, e);
        return e;
    }
    std::vector<u32> Words(u32 base, u32 n) {
        std::vector<u32> out;
        for (u32 i = 0; i < n; i++) out.push_back(Peek32(base + 4 * i));
        return out;
    }
    u32 self = 0;
};

TEST_F(UpkTargetsTest, TilesInReachPassingTheirRoll) {
    Third(1, 4, 22, 16);
    Third(2, 5, 30, 25);
    const u32 c = Third(3, 6, 31, 15);
    Third(4, 7, 10, 5);
    Third(5, 1, 21, 15); // same side
    Put8(ActorData(7) + kDataHidden, 1);
    Put8(ActorData(4) + kDataLevel, 2);
    Put8(ActorData(5) + kDataLevel, 1);
    // a: 29 < 80 passes; b: its score 0 lets nothing pass.
    PlantDraws({{100, 29}, {100, 60}});
    Fill(kTiles, 0x20, 0xEE);
    Call(CollectTargetTiles_routine, {self, kRecord, kTiles, 0});
    EXPECT_EQ(DrawsTaken(), 2u) << "one roll per entity in reach, c at 11 draws none";
    EXPECT_EQ(Peek32(kTileCount), 1u);
    EXPECT_EQ(Peek16(kTiles), 22u);
    EXPECT_EQ(Peek16(kTiles + 2), 16u);
    EXPECT_EQ(Peek16(kTiles + 4), 0xEEEEu);
    for (const auto& call : CallsTo(kScore)) EXPECT_EQ(call.r2, 1u);
    // Without the roll every entity in reach is taken, in slot order: up to
    // 10 tiles on the longer axis, whichever axis it is, the list's last
    // slot too.
    Third(18, 8, 20, 26); // 11 below: out of reach
    Third(19, 9, 23, 5);  // 10 above, 3 right: the last slot
    ForgetCalls();
    Call(CollectTargetTiles_routine, {self, kRecord, kTiles, 1});
    EXPECT_EQ(Peek32(kTileCount), 3u);
    EXPECT_EQ(Words(kTiles, 3), (std::vector<u32>{16u << 16 | 22, 25u << 16 | 30, 5u << 16 | 23}));
    EXPECT_TRUE(CallsTo(kScore).empty());
    (void)c;
}

} // namespace
} // namespace item_targets_test

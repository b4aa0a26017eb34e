// The item action's tile candidates over the third list of the grid fixture:
// the tiles of the entities in reach that pass a percent roll from the mode's
// real generator. The relation code, the existence copy and the distance run
// for real, and so does the sight test from a corridor tile; doubled by their
// contracts: the record score and the leader test under the sight test (not
// translated).
#include <map>
#include <vector>

#include "game/overlays/ov29/tests/ent_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace upk_targets_test {
namespace {
using namespace ent_grid_fixture;
using ov29generator::Draw;

constexpr u32 kRelations = 0x02244000, kTileCount = 0x022441A0, kTiles = 0x02244200, kRecord = 0x02244300;
constexpr u32 kScore = RecUseScore_routine.address;

class UpkTargetsTest : public ov29generator::WithGenerator<EntGridFixture> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        // Relation code 1 between the two sides, 0 within one, in every row.
        Plant32(0x023018A8, kRelations);
        for (u32 i = 0; i < 32; i++) Put8(kRelations + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        Plant32(0x0230F13C, kModeStatePointerWord);
        Plant32(0x0230F138, kTileCount);
        Plant32(kTileCount, 0xEEEEEEEE);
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
    std::map<u32, u32> scores;
};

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

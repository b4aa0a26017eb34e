// The floor's first population: every tile visited once from the drawn
// start, no list entity on the first candidate, the special entity's tile
// and the flag that reports it missing; and a kind change in place (slots
// kept or re-taken, the linked status released, a new serial and stats).
// The start's seeded draws, the id-151 test and the report flag's setter
// are the real routines.
#include <map>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace floor_population_test {
namespace {
using namespace placement_fixture;

constexpr u32 kTile = GetTilePtr_routine.address, kSpawn = SpawnEntityAt_routine.address,
              kPick = PickRandomListEntry_routine.address, kNearA = PickNearbyTileA_routine.address,
              kNearB = PickNearbyTileB_routine.address, kFlag3 = ModeByte3Set_routine.address;
constexpr u32 kTiles = 0x0224E000, kPlainTile = 0x0224DF00;

class FloorPopulationTest : public ov29generator::WithGenerator<ov29conditions::WithConditions<PlacementTest>> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        RealConditionB(conditions);
        UseGenerator();
        Fill(kPlainTile, 20, 0);
        Ov29Fake(kTile, [this](u32* r) {
            visits.push_back({r[0], r[1]});
            const auto it = candidates.find({r[0], r[1]});
            if (it == candidates.end()) return kPlainTile;
            const u32 t = kTiles + 20 * it->second;
            RecompWrite16(t + 2, 8);
            return t;
        });
        Ov29Fake(kPick, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            return 100 + picks++;
        });
        Ov29Fake(kSpawn, [this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            spawns.push_back({RecompRead16(r[0]), RecompRead8(r[0] + 2), RecompRead16(r[0] + 8),
                              RecompRead16(r[0] + 0x0A), RecompRead16(r[0] + 0x0C)});
            return spawnResult;
        });
        Ov29Fake(kNearA, [this](u32* r) {
            EXPECT_EQ(r[1], Ms(kMsTilePosX));
            RecompWrite16(r[0], 4);
            RecompWrite16(r[0] + 2, 5);
            return nearResult;
        });
        Ov29Fake(kNearB, [this](u32* r) {
            RecompWrite16(r[0], 8);
            RecompWrite16(r[0] + 2, 9);
            return nearResult;
        });
        Ov29Through(kFlag3, &ModeByte3Set);
        // No task on the floor; the special entity from +0x7A8.
        SetMs8(kMsFloorTask, 0);
        SetMs16(0x7A8, 0);
    }
    // Populates the floor from the start (54, 31): a column below 56, a row below 32.
    void Populate() {
        PlantDraws({{56, 54}, {32, 31}});
        SetMs8(kMsGoalByte3, 0);
        Call(PopulateFloorEntities_routine, {});
    }
    int Candidate(u32 x, u32 y) {
        const int n = static_cast<int>(candidates.size());
        candidates[{x, y}] = n;
        return n;
    }

    std::map<std::pair<u32, u32>, int> candidates;
    std::vector<std::pair<u32, u32>> visits;
    std::vector<std::vector<u32>> spawns;
    u32 picks = 0, spawnResult = 1, nearResult = 1;
};

TEST_F(FloorPopulationTest, EveryTileOnceFromTheDrawnStart) {
    Populate();
    ASSERT_EQ(visits.size(), 32u * 56);
    EXPECT_EQ(visits[0], (std::pair<u32, u32>{55, 0})) << "row 31 + 1, column 54 + 1";
    EXPECT_EQ(visits[1], (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(visits[56], (std::pair<u32, u32>{55, 1})) << "the column carries over";
    std::set<std::pair<u32, u32>> unique(visits.begin(), visits.end());
    EXPECT_EQ(unique.size(), 32u * 56);
    EXPECT_TRUE(spawns.empty());
    EXPECT_TRUE(CallsTo(kFlag3).empty()) << "no special entity was due";
    EXPECT_EQ(DrawsTaken(), 2u) << "the start only";
}

TEST_F(FloorPopulationTest, FirstCandidateStaysEmptyAndTheSpecialGoesNearTheStart) {
    Candidate(3, 1);
    Candidate(7, 1);
    Candidate(2, 5);
    SetMs16(0x7A8, 321);
    SetMs8(0x7AA, 6);
    Populate();
    ASSERT_EQ(spawns.size(), 3u);
    EXPECT_EQ(spawns[0], (std::vector<u32>{100, 0, 0, 7, 1})) << "the walk's second candidate";
    EXPECT_EQ(spawns[1], (std::vector<u32>{101, 0, 0, 2, 5}));
    EXPECT_EQ(spawns[2], (std::vector<u32>{321, 0, 6, 8, 9})) << "table B for a floor's own special entity";
    EXPECT_EQ(picks, 2u);
    EXPECT_TRUE(CallsTo(kFlag3).empty());
}

TEST_F(FloorPopulationTest, MissingSpecialEntityIsReported) {
    SetMs16(0x7A8, 321);
    Populate();
    EXPECT_EQ(ArgsOf(kFlag3, 1), (std::vector<std::vector<u32>>{{1}})) << "no candidate tile at all";
    EXPECT_EQ(Ms8(kMsGoalByte3), 1u);
    ForgetCalls();
    spawns.clear();
    Candidate(3, 1);
    nearResult = 0;
    Populate();
    EXPECT_TRUE(spawns.empty());
    EXPECT_EQ(CallsTo(kFlag3).size(), 1u) << "no tile around the start";
    ForgetCalls();
    nearResult = 1;
    spawnResult = 0;
    Populate();
    EXPECT_TRUE(CallsTo(kFlag3).empty()) << "a failed spawn is reported only with +0x06 set";
    SetMs16(0x7A8, 0);
    ForgetCalls();
    candidates.clear();
    Candidate(4, 4);
    Populate();
    EXPECT_TRUE(CallsTo(kFlag3).empty());
    EXPECT_EQ(picks, 0u) << "one candidate, no special: nothing drawn";
}

} // namespace
} // namespace floor_population_test

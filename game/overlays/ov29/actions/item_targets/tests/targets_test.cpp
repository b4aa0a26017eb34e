// The item action's candidates over the third list of the grid fixture: the
// first entity in each direction in reach along a clear line, and the tiles
// of the entities in reach that pass a percent roll from the mode's real
// generator. The relation code, the existence copy, the distance, the
// record score (record 75: 80 above level 1, else 0) and the sight test from
// a corridor tile with its leader test and held-record flag test run for
// real; the ROM's condition test answers by its contract.
#include <cstdlib>
#include <vector>

#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace item_targets_test {
namespace {
using namespace entity_grid_fixture;
using fentest::At16, fentest::At32, fentest::At8, fentest::ChangedBytes, fentest::MemoryWatch, fentest::ZerosAt;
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
        SetMs8(kMsAreaProperty012, 0);
        Ov29Through(kScore, &RecUseScore);
        Fill(kRecord, 8, 0);
        Put16(kRecord + 4, 75);
        self = Third(0, 0, 20, 15);
        Put8(Tile(20, 15) + kTileArea, 0xFF); // a corridor: sight by range
    }
    // Actor slot `slot` at (x, y) in third-list slot k; side 1 from slot 4 on.
    u32 Third(u32 k, u32 slot, s32 x, s32 y) {
        const u32 e = Stand(slot, x, y);
        Put8(ActorData(slot) + kDataByte08, 0);
        Put8(ActorData(slot) + kDataKeep, 0);
        EntityGridFixture::Third(k, e);
        return e;
    }
    // Collects the tiles (list and count planted non-zero): its whole effect
    // is the count, the tiles found, as (x, y) halves, and the generator's
    // state its rolls move.
    void CollectTiles(u32 noRoll, const std::vector<std::pair<u32, u32>>& found) {
        Plant32(kTileCount, 0xEEEEEEEE);
        PlantDistinct(kTiles, 0x40, 0x31);
        MemoryWatch watch = WatchMemory();
        Call(CollectTargetTiles_routine, {self, kRecord, kTiles, noRoll});
        std::vector<ChangedBytes> rows{At32(kTileCount, static_cast<u32>(found.size()))};
        for (size_t i = 0; i < found.size(); i++)
            rows.push_back(At32(kTiles + 4 * static_cast<u32>(i), found[i].second << 16 | found[i].first));
        watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40}}));
        // The count is a word, cleared first: a halfword count above it leaves the same bytes.
        watch.ExpectFieldWidths([](u32 a) { return a == kTileCount ? 4u : 0u; });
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
    MainThrough(IntAbs_routine.address, &IntAbs);
    Ov29Through(EntityConditionState_routine.address, &EntityConditionState);
    CollectTiles(0, {{22, 16}});
    // The relation of each seen entity asked (self, it, 0, 1): the held-target
    // rule on, the skip flag off (the sight test's own calls apart).
    std::vector<std::vector<u32>> related;
    for (const auto& st : CallsTo(EntityConditionState_routine.address))
        if (st.r0 == self) related.push_back({st.r1, st.r2, st.r3});
    EXPECT_EQ(related, (std::vector<std::vector<u32>>{
                           {Actor(4), 0, 1}, {Actor(5), 0, 1}, {Actor(6), 0, 1}, {Actor(1), 0, 1}}));
    EXPECT_EQ(DrawsTaken(), 2u) << "one roll per entity in reach, c at 11 draws none";
    ExpectCallsTo(kScore, {{Actor(4), kRecord, 1}, {Actor(5), kRecord, 1}});
    // Each seen entity's sight test takes (self - other) x then y; the
    // distance of one of the other side is (other - self), y first. A swapped
    // difference has the same absolute value: only the arguments show it.
    using Rows = std::vector<fentest::ArgList>;
    const auto abs = [](std::initializer_list<s32> values) {
        Rows rows;
        for (s32 v : values) rows.push_back({static_cast<u32>(v)});
        return rows;
    };
    const Rows first = abs({-2, -1, 1, 2, -10, -10, 10, 10, -11, 0, 0, 11, -1, 0});
    ExpectCallsTo(IntAbs_routine, first);
    // Without the roll every entity in reach is taken, in slot order: up to
    // 10 tiles on the longer axis, whichever axis it is, the list's last
    // slot too.
    Third(18, 8, 20, 26);               // 11 below: out of reach
    Third(19, 9, 23, 5);                // 10 above, 3 right: the last slot
    Third(kThirdListSlots, 10, 24, 15); // in reach, but past the list: the next table's first pointer
    ForgetCalls();
    CollectTiles(1, {{22, 16}, {30, 25}, {23, 5}});
    EXPECT_TRUE(CallsTo(kScore).empty());
    Rows both = first;
    for (const auto& row : abs({0, -11, 11, 0, -3, 10, -10, 3})) both.push_back(row);
    ExpectCallsTo(IntAbs_routine, both);
    (void)c;
}

// The direction candidates' globals behind their pool words, the real line
// walk (condition 3 on the entity makes it walk) over the step table and
// open tiles, the real score recorded with its result.
class CollectTargetDirectionsTest : public UpkTargetsTest {
protected:
    static constexpr u32 kCount = 0x02244400, kUsed = 0x02244410, kDirs = 0x02244420, kWeights = 0x02244460;
    static constexpr u32 kLine = LineOfFireClear_routine.address, kState = EntityConditionState_routine.address;
    void SetUp() override {
        UpkTargetsTest::SetUp();
        Plant32(0x0230EFF4, kCount);
        Plant32(0x0230EFF8, kUsed);
        Plant32(0x0230EFFC, kModeStatePointerWord);
        Plant32(0x0230F000, kDirs);
        Plant32(0x0230F004, kWeights);
        PlantSteps(0x0231A798, 0x0231A79C);
        for (s32 y = 5; y < 27; y++)
            for (s32 x = 8; x < 34; x++) Put16(Tile(x, y) + kTrFlags, kTerrainOpen);
        MarkPassThrough(kScore);
        Ov29Fake(kScore, [this](u32* r) {
            RecUseScore();
            scores.push_back(r[0]);
        });
        Ov29Through(kLine, &LineOfFireClear);
        Ov29Through(kState, &EntityConditionState);
    }
    // Actor `slot` at `distance` tiles in direction d from the entity, in third-list slot k.
    u32 Toward(u32 k, u32 slot, u32 d, s32 distance) {
        return Third(k, slot, 20 + distance * kStepX[d], 15 + distance * kStepY[d]);
    }
    // Collects the candidates (the globals planted non-zero, every direction
    // marked used): its whole effect is the count, the used marks cleared
    // but for the directions found, and the (direction, weight) found in order.
    void Collect(u32 mode, u32 fixed, const std::vector<std::pair<u32, u32>>& found) {
        Plant32(kCount, 0xEEEEEEEE);
        Fill(kUsed, 8, 1);
        Fill(kDirs, 0x40, 0xEE);
        Fill(kWeights, 0x40, 0xEE);
        scores.clear();
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        Call(CollectTargetDirections_routine, {self, mode, kRecord, fixed});
        std::vector<ChangedBytes> rows{At32(kCount, static_cast<u32>(found.size())), ZerosAt(kUsed, 8)};
        for (size_t i = 0; i < found.size(); i++) {
            rows.push_back(At8(kUsed + found[i].first, 1));
            rows.push_back(At32(kDirs + 4 * static_cast<u32>(i), found[i].first));
            rows.push_back(At32(kWeights + 4 * static_cast<u32>(i), found[i].second));
        }
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths([](u32 a) { return a == kCount ? 4u : 0u; }); // a word, as the tiles'
    }
    // Condition 3 on the entity: the line to a candidate is walked.
    void WalkLines() { Plant32(ActorData(0) + kDataCondEffective, 1u << 3); }
    std::vector<u32> scores;
};

// One candidate per direction, in the entity's own slot order; a position off
// the eight lines is none. Each weight is the record score of the
// candidate, or 100 for a fixed weight.
TEST_F(CollectTargetDirectionsTest, TheFirstEntityInEachOfTheEightDirections) {
    const u32 order[8] = {3, 0, 6, 1, 7, 2, 5, 4};
    u32 slot = 4;
    for (u32 k = 0; k < 8; k++) {
        Toward(k + 1, slot, order[k], 2);
        Put8(ActorData(slot) + kDataLevel, k % 2 == 0 ? 2 : 1);
        slot++;
    }
    Third(9, slot, 22, 16); // two right, one down: in no direction
    Collect(0, 0, {{3, 80}, {0, 0}, {6, 80}, {1, 0}, {7, 80}, {2, 0}, {5, 80}, {4, 0}});
    const auto lines = CallsTo(kLine);
    ASSERT_EQ(lines.size(), 8u) << "none for the entity off the lines";
    const auto rated = CallsTo(kScore);
    ASSERT_EQ(rated.size(), 8u);
    for (u32 k = 0; k < 8; k++) {
        const u32 e = Actor(4 + k);
        EXPECT_EQ((std::vector<u32>{lines[k].r0, lines[k].r1, lines[k].r2, lines[k].r3}),
                  (std::vector<u32>{self, e, order[k], 10}))
            << k;
        EXPECT_EQ((std::vector<u32>{rated[k].r0, rated[k].r1, rated[k].r2}), (std::vector<u32>{e, kRecord, 1}))
            << "weighed in mode 1";
    }
    EXPECT_EQ(scores, (std::vector<u32>{80, 0, 80, 0, 80, 0, 80, 0}));
    // A fixed weight asks no score.
    Collect(2, 1, {{3, 100}, {0, 100}, {6, 100}, {1, 100}, {7, 100}, {2, 100}, {5, 100}, {4, 100}});
    EXPECT_TRUE(CallsTo(kScore).empty());
}

// Mode 1 takes the entities of relation 0 (the entity's own side) and weighs
// them in mode 3; any other mode those of relation 1, weighed in mode 1.
TEST_F(CollectTargetDirectionsTest, TheRelationByMode) {
    const u32 ally = Toward(1, 1, 2, 3), foe = Toward(2, 4, 6, 3);
    Put8(ActorData(1) + kDataLevel, 2);
    Put8(ActorData(4) + kDataLevel, 2);
    for (u32 mode : {1u, 0u, 2u}) {
        SCOPED_TRACE(mode);
        Collect(mode, 0, {{mode == 1 ? 2u : 6u, 80}});
        const u32 taken = mode == 1 ? ally : foe;
        ExpectCallsTo(kScore, {{taken, kRecord, mode == 1 ? 3u : 1u}});
        std::vector<u32> asked;
        for (const auto& c : CallsTo(kState)) {
            if (c.r0 != self) continue; // the sight test's own
            EXPECT_EQ(c.r2, 0u);
            asked.push_back(c.r3);
        }
        EXPECT_EQ(asked, std::vector<u32>(2, mode == 1 ? 0u : 1u)) << "the held-target rule only for relation 1";
    }
}

// 10 tiles in reach (straight or diagonal), 11 not unless data +0xEE; an
// entity out of sight is skipped.
TEST_F(CollectTargetDirectionsTest, ReachAndSight) {
    MainThrough(IntAbs_routine.address, &IntAbs);
    const struct {
        s32 dx, dy;
        u32 ee, radius;
        u32 count, dir;
    } cases[] = {
        {10, 0, 0, 30, 1, 2},   {11, 0, 0, 30, 0, 0}, {11, 0, 1, 30, 1, 2}, {-10, -10, 0, 30, 1, 5},
        {-11, 11, 0, 30, 0, 0}, {0, 11, 2, 30, 1, 0}, {5, 0, 0, 3, 0, 0},   {3, 0, 0, 3, 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " ee " << c.ee << " radius " << c.radius);
        EntityGridFixture::Third(1, 0);
        const u32 e = Third(1, 4, 20 + c.dx, 15 + c.dy);
        Put8(ActorData(0) + kDataStatusEE, c.ee);
        SetMs8(kMsDisplay1A23D, c.radius);
        Put8(ActorData(4) + kDataLevel, 2);
        Collect(0, 0, c.count ? std::vector<std::pair<u32, u32>>{{c.dir, 80}} : std::vector<std::pair<u32, u32>>{});
        EXPECT_EQ(CallsTo(kLine).size(), c.count) << "the line asked only in reach";
        // The sight test's |self - other| (x, then y while x is in range);
        // the distance's own, entity minus candidate, x then y; the line
        // walk's, y then x. A distance taken the other way round has the same
        // absolute value: only these arguments show it.
        std::vector<fentest::ArgList> abs;
        const auto add = [&](s32 v) { abs.push_back({static_cast<u32>(v)}); };
        const s32 radius = static_cast<s32>(c.radius);
        add(-c.dx);
        if (std::abs(c.dx) <= radius) add(-c.dy);
        if (std::abs(c.dx) <= radius && std::abs(c.dy) <= radius) add(-c.dx), add(-c.dy);
        if (c.count) add(-c.dy), add(-c.dx);
        ExpectCallsTo(IntAbs_routine, abs);
        Plant32(Tile(20 + c.dx, 15 + c.dy) + kTileOccupant, 0);
        (void)e;
    }
}

// Two entities in one direction: the first in slot order takes it; when its
// line is blocked by the other one, standing nearer, the other takes it.
TEST_F(CollectTargetDirectionsTest, ADirectionTakenOnce) {
    const u32 far = Toward(1, 4, 2, 5), near = Toward(2, 5, 2, 2);
    Put8(ActorData(4) + kDataLevel, 2);
    Put8(ActorData(5) + kDataLevel, 1);
    Collect(0, 0, {{2, 80}}); // the farther one, first in slot order
    EXPECT_EQ(CallsTo(kLine).size(), 1u) << "the used direction asks no line";
    WalkLines();
    Collect(0, 0, {{2, 0}}); // the nearer one
    const auto lines = CallsTo(kLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].r1, far);
    EXPECT_EQ(lines[1].r1, near);
    ExpectCallsTo(kScore, {{near, kRecord, 1}});
}

} // namespace
} // namespace item_targets_test

// Steps from the entity's tile: the class the conditions leave, the exit mask
// of the own tile for that class, the target's closed flag and each test's
// occupant rule; the step onto an empty tile with its flag byte, the open-
// neighbour search, the stand test and the junction test with its turn count.
// The class routines, the condition bit test, the relation code and the
// mode's random generator are real.
#include <array>

#include "game/overlays/ov29/tests/condition_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace step_tests_test {
namespace {
using namespace condition_fixture;
using namespace ov29generator;

constexpr u32 kClassTable = 0x02242000, kDirBits = 0x02242040, kRelations = 0x02242080, kPos = 0x02242100,
              kSlowKinds = 0x02242140;
constexpr u32 kKind = 0x128; // a kind id past a byte
// The entity on (10, 13), off the diagonal so that x read for y shows.
constexpr u32 kRight = 2, kUpRight = 3; // to (11, 13) and (11, 12) from (10, 13)
// F, H, I, B in that order, with their three pool words.
struct StepRoutine {
    const fen::Routine* routine;
    u32 x, y, bits;
};
constexpr std::array<StepRoutine, 4> kSteps = {{
    {&NeighbourTileTestF_routine, 0x02300F24, 0x02300F28, 0x02300F2C},
    {&NeighbourTileTestH_routine, 0x0230110C, 0x02301110, 0x02301114},
    {&NeighbourTileTestI_routine, 0x02301228, 0x0230122C, 0x02301230},
    {&NeighbourTileTestB_routine, 0x023012EC, 0x023012F0, 0x023012F4},
}};
using Four = std::array<u32, 4>;

class StepTestsTest : public ConditionFixture, public ov29generator::WithGenerator<StepTestsTest> {
protected:
    void SetUp() override {
        ConditionFixture::SetUp();
        Plant32(0x022FF670, kClassTable);
        PlantBytes(kClassTable, {9, 9, 9, 9, 1, 2, 3, 5});
        for (u32 dir = 0; dir < 8; dir++) Put8(kDirBits + dir, 1u << dir);
        for (const auto& s : kSteps) {
            PlantSteps(s.x, s.y);
            Plant32(s.bits, kDirBits);
        }
        PlantSteps(0x02301050, 0x02301054);
        Plant32(0x02301058, kDirBits);
        PlantSteps(0x02301484, 0x02301488);
        Plant32(0x02301494, kDirBits);
        Plant32(0x02301490, kSlowKinds);
        Plant32(0x02301590, kSlowKinds);
        Fill(kSlowKinds, 16, 0);
        Plant32(0x023018A8, kRelations);
        Fill(kRelations, 32, 1);             // every pair in play is in relation 1
        PlantZero(ActorData(5), kDataBytes); // no override, status or condition but the test's
        SetMs8(kMsByte12AFC, 0);             // status F7 counts
        e = Stand(5, 10, 13);
        Put16(ActorData(5) + kDataId, kKind);
        Mobility(1);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, 1);
    }
    void Mobility(u32 code) { Put8(KindEntry(kKind) + 22, code); }
    // Exit mask of class c on the entity's own tile.
    void Exits(u32 c, u32 mask) { Put8(Tile(10, 13) + kTrExitMasks + c, mask); }
    Four Steps(u32 dir) {
        Four out{};
        for (size_t i = 0; i < 4; i++) out[i] = CallChanging(*kSteps[i].routine, {e, dir}, {});
        return out;
    }
    // The step and its whole effect: the flag byte (1 only when an occupant
    // alone stood in the way), nothing else stored.
    u32 StepJ(u32 dir, u32 flagAfter = 0) {
        Put8(kPos, 0x77);
        return CallChanging(NeighbourTileTestJ_routine, {e, dir, kPos}, {fentest::At8(kPos, flagAfter)});
    }
    u32 e = 0;
};

TEST_F(StepTestsTest, EffectiveClassByOverrideConditionsAndDirection) {
    const struct {
        u32 gridKind, ef, flag16;
        bool c12, c13;
        u32 in, dir, want;
    } cases[] = {
        {1, 3, 1, true, true, 1, 3, 1}, // the grid-kind call answers: unchanged
        {0, 3, 0, false, false, 1, 3, 3}, {0, 0, 1, false, false, 0, 3, 3}, {0, 0, 0, true, false, 1, 3, 2},
        {0, 0, 0, true, false, 3, 3, 3},  {0, 0, 0, false, true, 1, 3, 2},  {0, 0, 0, false, true, 1, 7, 2},
        {0, 0, 0, false, true, 1, 2, 3},  {0, 0, 0, false, true, 0, 0, 3},  {0, 0, 0, false, true, 2, 0xFF, 3},
        {0, 0, 0, true, true, 0, 2, 2}, // condition 12 answers first
        {0, 0, 0, true, true, 3, 2, 3},   {0, 0, 0, true, true, 3, 1, 2},   {0, 0, 0, false, false, 5, 2, 5},
    };
    for (const auto& c : cases) {
        gridKind = c.gridKind;
        Set(5, kDataHidden, c.ef);
        Set(5, kDataHeldItem + kGameRecFlags, c.flag16);
        Put16(ActorData(5) + kDataHeldItem + kGameRecId, 16);
        Condition(5, 12, c.c12);
        Condition(5, 13, c.c13);
        EXPECT_EQ(CallChanging(EffectiveTerrainClass_routine, {e, c.in, c.dir}, {}), c.want)
            << c.gridKind << c.ef << c.flag16 << c.c12 << c.c13 << " " << c.in << " " << c.dir;
    }
}

TEST_F(StepTestsTest, ExitMaskOfTheClassDecides) {
    Exits(1, 1u << kRight);
    EXPECT_EQ(Steps(kRight), (Four{1, 1, 1, 0})) << "B raises class 1 to 2";
    EXPECT_EQ(Steps(kUpRight), (Four{0, 0, 0, 0}));
    Exits(2, 1u << kUpRight);
    EXPECT_EQ(Steps(kUpRight), (Four{0, 0, 0, 1}));
    // Mobility 0: B uses the class-2 mask too, the others class 0's.
    Mobility(0);
    Exits(0, 1u << kRight);
    EXPECT_EQ(Steps(kRight), (Four{1, 1, 1, 0}));
    // Condition 13 on an odd direction gives class 2, on an even one class 3.
    Condition(5, 13);
    Exits(3, 1u << kRight);
    Exits(0, 0);
    EXPECT_EQ(Steps(kRight), (Four{1, 1, 1, 1}));
    EXPECT_EQ(Steps(kUpRight), (Four{1, 1, 1, 1}));
    // The direction's bit comes from the routine's bits table.
    Condition(5, 13, false);
    Mobility(1);
    Exits(1, 0xFF);
    Put8(kDirBits + kRight, 0);
    EXPECT_EQ(Steps(kRight), (Four{0, 0, 0, 0}));
    EXPECT_EQ(Steps(kUpRight), (Four{1, 1, 1, 1}));
    // Left, by the step table's -1: onto (9, 13), open or closed.
    Exits(2, 0xFF);
    Put16(Tile(9, 13) + kTrFlags, 0x10 | 1);
    EXPECT_EQ(Steps(6), (Four{0, 0, 0, 0}));
    Put16(Tile(9, 13) + kTrFlags, 1);
    EXPECT_EQ(Steps(6), (Four{1, 1, 1, 1}));
}

TEST_F(StepTestsTest, TargetFlagAndOccupants) {
    for (u32 c = 0; c < 4; c++) Exits(c, 0xFF);
    Put16(Tile(11, 13) + kTrFlags, 0x10 | 1);
    EXPECT_EQ(Steps(kRight), (Four{0, 0, 0, 0}));
    Put16(Tile(11, 13) + kTrFlags, 0);
    EXPECT_EQ(Steps(kRight), (Four{1, 1, 1, 1})) << "the target's terrain is not looked at";
    const u32 other = Stand(6, 11, 13);
    EXPECT_EQ(Steps(kRight), (Four{0, 1, 0, 1})) << "I: a kind-1 occupant in relation 1";
    Set(6, kDataKeep, 1); // relation 2
    EXPECT_EQ(Steps(kRight), (Four{0, 1, 1, 1}));
    Set(6, kDataKeep, 0);
    Plant32(other + kEntKind, kKindObject3);
    EXPECT_EQ(Steps(kRight), (Four{0, 0, 1, 0})) << "I lets the step onto a non-creature occupant";
    Plant32(other + kEntKind, 0x10001);
    EXPECT_EQ(Steps(kRight), (Four{0, 0, 1, 0})) << "a kind word past a halfword is not kind 1";
    // The tile y is signed: from row -1 (its own tile the default one) the
    // step down reaches row 0.
    Put16(e + kEntTileY, 0xFFFF);
    for (u32 c = 0; c < 4; c++) Put8(kDefaultTile + kTrExitMasks + c, 0xFF);
    Put16(kDefaultTile + kTrFlags, 1);
    Put16(Tile(10, 0) + kTrFlags, 0x10 | 1);
    EXPECT_EQ(Steps(0), (Four{0, 0, 0, 0})) << "row 0 is closed";
    Put16(Tile(10, 0) + kTrFlags, 1);
    EXPECT_EQ(Steps(0), (Four{1, 1, 1, 1}));
    // The tile x as well: from column -1 the step right reaches column 0.
    // Each test looks up the target's tile, then its own, x first.
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    Put16(e + kEntTileX, 0xFFFF);
    Put16(e + kEntTileY, 13);
    // A blocked target ends each test at its own lookup; an open one goes on
    // to the entity's tile.
    const fentest::ArgList target = {0, 13}, own = {static_cast<u32>(-1), 13};
    const struct {
        u32 flags, open;
        std::vector<fentest::ArgList> lookups; // one test's
    } cases[] = {{0x10 | 1, 0, {target}}, {1, 1, {target, own}}};
    for (const auto& c : cases) {
        Put16(Tile(0, 13) + kTrFlags, c.flags);
        ForgetCalls();
        EXPECT_EQ(Steps(kRight), (Four{c.open, c.open, c.open, c.open})) << c.flags;
        std::vector<fentest::ArgList> want;
        for (int i = 0; i < 4; i++) want.insert(want.end(), c.lookups.begin(), c.lookups.end());
        ExpectCallsTo(GetTilePtr_routine.address, want);
    }
}

TEST_F(StepTestsTest, ClassZeroStepIgnoresTheEntitysClass) {
    constexpr u32 kSouth = 0;
    Mobility(3);
    Exits(0, 1u << kSouth);
    Exits(3, 0xFF);
    EXPECT_EQ(CallChanging(NeighbourTileTestG_routine, {e, kSouth}, {}), 1u);
    EXPECT_EQ(CallChanging(NeighbourTileTestG_routine, {e, kRight}, {}), 0u);
    Stand(6, 10, 14);
    EXPECT_EQ(CallChanging(NeighbourTileTestG_routine, {e, kSouth}, {}), 0u) << "any occupant";
    Plant32(Tile(10, 14) + kTrOccupant, 0);
    Put16(Tile(10, 14) + kTrFlags, 0x10);
    EXPECT_EQ(CallChanging(NeighbourTileTestG_routine, {e, kSouth}, {}), 0u);
}

// From column -1 (its own tile the default one) the class-0 step, the step
// onto an empty tile and the junction test look up their tiles with the
// position sign-extended: target first, then the own tile, x first.
TEST_F(StepTestsTest, OwnTileOfANegativeColumn) {
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    for (u32 c = 0; c < 4; c++) Put8(kDefaultTile + kTrExitMasks + c, 0x55);
    Put16(kDefaultTile + kTrFlags, 1);
    Put16(e + kEntTileX, 0xFFFF);
    const fentest::ArgList target = {0, 13}, own = {static_cast<u32>(-1), 13};
    Put8(kPos, 0x77);
    const struct {
        const fen::Routine* routine;
        std::vector<u32> args;
        u32 want;
        std::vector<fentest::ArgList> lookups;
    } cases[] = {
        {&NeighbourTileTestG_routine, {e, kRight}, 1, {target, own}},
        {&NeighbourTileTestJ_routine, {e, kRight, kPos}, 1, {target, own}},
        {&ExitMaskJunctionTest_routine, {e}, 1, {own}},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        EXPECT_EQ(CallWith(c.routine->address, c.args).r0, c.want) << std::hex << c.routine->address;
        ExpectCallsTo(GetTilePtr_routine.address, c.lookups);
    }
    EXPECT_EQ(Peek8(kPos), 0u);
}

TEST_F(StepTestsTest, StepOntoAnEmptyTileWithTheOccupantFlag) {
    Exits(1, 1u << kRight);
    EXPECT_EQ(StepJ(kRight), 1u);
    EXPECT_EQ(Peek8(kPos), 0u);
    Stand(6, 11, 13);
    EXPECT_EQ(StepJ(kRight, 1), 0u) << "only the occupant stood in the way";
    Put16(Tile(11, 13) + kTrFlags, 0x10 | 1);
    EXPECT_EQ(StepJ(kRight), 0u);
    EXPECT_EQ(Peek8(kPos), 0u);
    Put16(Tile(11, 13) + kTrFlags, 1);
    Exits(1, 0);
    EXPECT_EQ(StepJ(kRight), 0u);
    EXPECT_EQ(Peek8(kPos), 0u) << "a closed exit before the occupant";
    Exits(1, 1u << kUpRight);
    EXPECT_EQ(StepJ(kUpRight), 1u);
}

TEST_F(StepTestsTest, StepBlockedByTriggerObjectAndSlowTerrain) {
    Exits(1, 1u << kRight);
    const u32 target = Tile(11, 13);
    // Trigger tile: condition 15 while +0x793 is 0.
    SetMs8(kMsByte793, 0);
    Put16(target + kTrFlags, 0x40 | 1);
    EXPECT_EQ(StepJ(kRight), 1u);
    Condition(5, 15);
    EXPECT_EQ(StepJ(kRight), 0u);
    SetMs8(kMsByte793, 1);
    EXPECT_EQ(StepJ(kRight), 1u);
    Condition(5, 15, false);
    Put16(target + kTrFlags, 1);
    // An object of kind 2, armed or seen through +0xF1 3, under condition 14.
    constexpr u32 kObject = 0x02242200;
    Plant32(target + kTrObject, kObject);
    Plant32(kObject, 2);
    Put8(kObject + 0x20, 1);
    EXPECT_EQ(StepJ(kRight), 1u);
    Condition(5, 14);
    EXPECT_EQ(StepJ(kRight), 0u);
    Put8(kObject + 0x20, 0);
    EXPECT_EQ(StepJ(kRight), 1u);
    Set(5, kDataByteF1, 3);
    EXPECT_EQ(StepJ(kRight), 0u);
    Plant32(kObject, 3);
    EXPECT_EQ(StepJ(kRight), 1u);
    Plant32(kObject, 0x10002); // the kind's whole word: past a halfword, its low half 2
    EXPECT_EQ(StepJ(kRight), 1u);
    Plant32(target + kTrObject, 0);
    // Terrain code 2 in a grid kind whose byte is 1, under condition 20.
    Exits(1, 0xFF);
    SetMs16(kMsLayoutId, 5);
    Put16(target + kTrFlags, 2);
    Condition(5, 20);
    EXPECT_EQ(StepJ(kRight), 1u);
    Put8(kSlowKinds + 5, 1);
    EXPECT_EQ(StepJ(kRight), 0u);
    Put16(target + kTrFlags, 1);
    EXPECT_EQ(StepJ(kRight), 1u);
    EXPECT_EQ(Peek8(kPos), 0u);
}

TEST_F(StepTestsTest, AnyNeighbourOpenTriesTheDirectionsInOrder) {
    EXPECT_EQ(CallChanging(AnyNeighbourOpen_routine, {e}, {}), 0u);
    Exits(1, 1u << 5);
    EXPECT_EQ(CallChanging(AnyNeighbourOpen_routine, {e}, {}), 1u);
    Stand(6, 9, 12); // up-left, in relation 1
    EXPECT_EQ(CallChanging(AnyNeighbourOpen_routine, {e}, {}), 0u);
    Exits(1, 1u << 5 | 1u << 7);
    EXPECT_EQ(CallChanging(AnyNeighbourOpen_routine, {e}, {}), 1u);
    // Eight directions and no more: the step table's pair after the eighth
    // leads onto an open tile through direction 0's exit bit.
    Exits(1, 1u << 0);
    Put16(Tile(10, 14) + kTrFlags, 0x10 | 1);
    Put16(kStepTable + 4 * 8, 1);
    Put16(kStepTable + 4 * 8 + 2, 0);
    EXPECT_EQ(CallChanging(AnyNeighbourOpen_routine, {e}, {}), 0u);
}

TEST_F(StepTestsTest, StandTestOfATile) {
    auto blocks = [&](s32 x, s32 y) {
        Put16(kPos, static_cast<u32>(x));
        Put16(kPos + 2, static_cast<u32>(y));
        return CallChanging(TileBlocksEntity_routine, {e, kPos}, {});
    };
    Put16(kDefaultTile + kTrFlags, 1);
    for (auto [x, y] : std::vector<std::pair<s32, s32>>{{56, 0}, {-1, 5}, {0, 32}, {3, -1}, {0x10A, 13}, {10, 0x10D}})
        EXPECT_EQ(blocks(x, y), 1u) << x << "," << y;
    EXPECT_EQ(blocks(10, 13), 0u) << "the entity does not block itself";
    for (auto [x, y] : std::vector<std::pair<s32, s32>>{{0, 7}, {7, 0}, {55, 31}})
        EXPECT_EQ(blocks(x, y), 0u) << x << "," << y << ": the grid's edges are in it";
    const u32 other = Stand(6, 11, 13);
    EXPECT_EQ(blocks(11, 13), 1u);
    Plant32(other + kEntData, ActorData(5)); // another record sharing the data block counts as itself
    EXPECT_EQ(blocks(11, 13), 0u);
    Plant32(other + kEntKind, kKindObject2);
    EXPECT_EQ(blocks(11, 13), 1u);
    Plant32(other + kEntKind, 0x10001); // not kind 1: the whole word
    EXPECT_EQ(blocks(11, 13), 1u);
    Plant32(Tile(11, 13) + kTrOccupant, 0);
    // Terrain by class (mobility 1 is class 1), and the shortcuts: +0xEF 3,
    // or the held record's flag 16 (held id 16).
    Put16(ActorData(5) + kDataHeldItem + kGameRecId, 16);
    const struct {
        u32 code, ef;
        bool c13;
        u32 flag16, want;
    } cases[] = {{0, 0, false, 0, 1}, {1, 0, false, 0, 0},       {2, 0, false, 0, 0},       {3, 0, false, 0, 1},
                 {3, 3, false, 0, 0}, {0, 0, true, 0, 0},        {0x10 | 1, 3, true, 0, 1}, {0, 0, false, 1, 0},
                 {3, 2, false, 1, 0}, {0x10 | 1, 0, false, 1, 1}};
    for (const auto& c : cases) {
        Put16(Tile(11, 13) + kTrFlags, c.code);
        Set(5, kDataHidden, c.ef);
        Set(5, kDataHeldItem + kGameRecFlags, c.flag16);
        Condition(5, 13, c.c13);
        EXPECT_EQ(blocks(11, 13), c.want) << c.code << " " << c.ef << " " << c.c13 << " " << c.flag16;
    }
    // Carrying record 16 lets it stand on a tile of its blocked class.
    Put16(Tile(11, 13) + kTrFlags, 0);
    Set(5, kDataHidden, 0);
    Condition(5, 13, false);
    Put8(ActorData(5) + kDataHeldItem + kGameRecFlags, 1);
    for (auto [id, want] : {std::pair{16u, 0u}, {17u, 1u}, {15u, 1u}}) {
        Put16(ActorData(5) + kDataHeldItem + kGameRecId, id);
        EXPECT_EQ(blocks(11, 13), want) << "carrying " << id;
    }
    Put8(ActorData(5) + kDataHeldItem + kGameRecFlags, 0);
    Put16(Tile(11, 13) + kTrFlags, 3);
    Condition(5, 13, false);
    gridKind = 1;
    for (auto [ef, flag16] : {std::pair{3u, 0u}, {0u, 1u}}) {
        Set(5, kDataHidden, ef);
        Set(5, kDataHeldItem + kGameRecFlags, flag16);
        EXPECT_EQ(blocks(11, 13), 1u) << "no shortcut while the grid-kind call answers: " << ef << " " << flag16;
    }
}

TEST_F(StepTestsTest, JunctionByTheOwnTilesMask) {
    Mobility(1);
    const struct {
        u32 mask, want;
    } cases[] = {{0x54, 1}, {0x51, 1}, {0x45, 1}, {0x15, 1}, {0x55, 1}, {0xFF, 0}, {0x50, 0}, {0x05, 0}, {0, 0}};
    for (const auto& c : cases) {
        Exits(1, c.mask);
        EXPECT_EQ(CallChanging(ExitMaskJunctionTest_routine, {e}, {}), c.want) << std::hex << c.mask;
    }
    // Condition 20 in a slow grid kind reads class 0's mask instead.
    Exits(1, 0x55);
    Exits(0, 0);
    SetMs16(kMsLayoutId, 3);
    Put8(kSlowKinds + 3, 1);
    EXPECT_EQ(CallChanging(ExitMaskJunctionTest_routine, {e}, {}), 1u);
    Condition(5, 20);
    EXPECT_EQ(CallChanging(ExitMaskJunctionTest_routine, {e}, {}), 0u);
    Exits(0, 0x15);
    EXPECT_EQ(CallChanging(ExitMaskJunctionTest_routine, {e}, {}), 1u);
    Mobility(2);
    Exits(2, 0);
    EXPECT_EQ(CallChanging(ExitMaskJunctionTest_routine, {e}, {}), 0u) << "only class 1 falls back";
}

TEST_F(StepTestsTest, ClassThreeCountsTurnsToTwoHundred) {
    UseGenerator();
    Mobility(3);
    for (u32 c = 0; c < 4; c++) Exits(c, 0x55); // never read for class 3
    const u32 d = ActorData(5);
    Put16(d + kDataJunctionCount - 2, 0x3C5A); // the other half of the count's word
    const struct {
        u32 before, draw, after, want;
    } cases[] = {{150, 49, 199, 0}, {150, 50, 0, 1}, {0, 99, 99, 0}, {0xFFFF, 0, 0xFFFF, 0}, {199, 99, 0, 1}};
    for (const auto& c : cases) {
        Put16(d + kDataJunctionCount, c.before);
        PlantDraws({{100, c.draw}});
        // The count stored back, and 0 over it at two hundred; the draw's
        // own state apart.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ExitMaskJunctionTest_routine, {e}).r0, c.want) << c.before << " + " << c.draw;
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At16(d + kDataJunctionCount, c.after)} +
                            watch.AsLeftWithin({{kState, kState + 0x40}}));
        EXPECT_EQ(DrawsTaken(), 1u);
    }
}

} // namespace
} // namespace step_tests_test

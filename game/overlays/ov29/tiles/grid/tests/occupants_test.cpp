// The tile occupant and object queries on the real grid, the count of
// kind-3 tiles, the occupant word cleared, and the neighbour scans with the
// real condition bits and the real pair relation (a relation table in which
// the pair test answers by the second entity's +0xD8 mark).
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace occupants_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kPoint = 0x021F3000, kSteps = 0x021F3100, kOtherSteps = 0x021F3140, kArray = 0x021F3200,
              kRelation = 0x021F3300, kCountField = 0x19940;
// The step tables in an order of their own: E, S, W, N, then the diagonals.
constexpr s32 kDx[8] = {1, 0, -1, 0, 1, -1, -1, 1}, kDy[8] = {0, 1, 0, -1, 1, 1, -1, -1};

class OccupantsTest : public TileGridFixture {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        Plant32(0x023362E8, kCountField);
        Plant32(0x023381BC, kSteps);
        Plant32(0x02338284, kOtherSteps);
        for (u32 d = 0; d < 8; d++) {
            Put16(kSteps + 4 * d, static_cast<u32>(kDx[d]));
            Put16(kSteps + 4 * d + 2, static_cast<u32>(kDy[d]));
            Put16(kOtherSteps + 4 * d, static_cast<u32>(kDx[7 - d]));
            Put16(kOtherSteps + 4 * d + 2, static_cast<u32>(kDy[7 - d]));
        }
        Plant32(0x023018A8, kRelation);
        for (u32 i = 0; i < 32; i++) Put8(kRelation + i, i & 1);
    }
    u32 At(u32 x, u32 y) {
        Put16(kPoint, x);
        Put16(kPoint + 2, y);
        return kPoint;
    }
    // An actor of a slot standing on (x, y) with a side.
    u32 Stand(u32 slot, u32 x, u32 y, u32 side) {
        const u32 e = PutActor(slot);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Put8(ActorData(slot) + kDataSide, side);
        PlantZero(ActorData(slot) + kDataCondEffective, 12); // no condition until Condition()
        Plant32(Tile(x, y) + kTrOccupant, e);
        return e;
    }
    // An effective condition bit of an actor.
    void Condition(u32 entity, u32 n) {
        const u32 word = Peek32(entity + kEntData) + kDataCondEffective + 4 * (n / 32);
        Plant32(word, Peek32(word) | 1u << (n % 32));
    }
    u32 Object(u32 k, u32 kind) {
        const u32 o = Kind3(k);
        Plant32(o + kEntKind, kind);
        return o;
    }
};

TEST_F(OccupantsTest, ObjectAndOccupantQueries) {
    struct Case {
        u32 objectKind, occupantKind;
    } cases[] = {{3, 1}, {2, 2}, {5, 5}, {0, 0}, {3, 6}};
    for (const Case& c : cases) {
        const u32 o = Object(0, c.objectKind), e = Kind3(1);
        Plant32(e + kEntKind, c.occupantKind);
        Plant32(Tile(7, 3) + kTrObject, c.objectKind ? o : 0);
        Plant32(Tile(7, 3) + kTrOccupant, c.occupantKind ? e : 0);
        EXPECT_EQ(CallChanging(TileHasKind3Object_routine, {At(7, 3)}, {}), c.objectKind == 3 ? 1u : 0u)
            << c.objectKind;
        EXPECT_EQ(Call(TileKind1Occupant_routine, {At(7, 3)}).r0, c.occupantKind == 1 ? e : 0u) << c.occupantKind;
    }
    // Outside the grid: the default tile's words.
    const u32 o = Object(2, 3), e = Stand(0, 1, 1, 0);
    Plant32(kDefaultTile + kTrObject, o);
    Plant32(kDefaultTile + kTrOccupant, e);
    EXPECT_EQ(CallChanging(TileHasKind3Object_routine, {At(0xFFFF, 3)}, {}), 1u);
    EXPECT_EQ(Call(TileKind1Occupant_routine, {At(60, 3)}).r0, e);
    // Halfwords past a byte, off the grid too, not tile (7, 3) (no object,
    // a kind-6 occupant).
    Plant32(Tile(7, 3) + kTrObject, 0);
    for (const auto& [x, y] : {std::pair<u32, u32>{7 + 0x100, 3}, {7, 3 + 0x100}}) {
        EXPECT_EQ(CallChanging(TileHasKind3Object_routine, {At(x, y)}, {}), 1u) << x << "," << y;
        EXPECT_EQ(Call(TileKind1Occupant_routine, {At(x, y)}).r0, e) << x << "," << y;
    }
    // The lookups take the position as signed halfwords: -1 stays -1.
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    ForgetCalls();
    for (const auto& [x, y] : {std::pair<u32, u32>{0xFFFF, 3}, {7, 0xFFFD}}) {
        ForgetCalls();
        EXPECT_EQ(CallChanging(TileHasKind3Object_routine, {At(x, y)}, {}), 1u);
        EXPECT_EQ(Call(TileKind1Occupant_routine, {At(x, y)}).r0, e);
        const fentest::ArgList looked = {static_cast<u32>(static_cast<s16>(x)),
                                         static_cast<u32>(static_cast<s16>(y))};
        ExpectCallsTo(GetTilePtr_routine.address, {looked, looked});
    }
}

TEST_F(OccupantsTest, Kind3TilesCounted) {
    Plant32(Tile(0, 0) + kTrObject, Object(0, 3));
    Plant32(Tile(55, 31) + kTrObject, Object(1, 3));
    Plant32(Tile(20, 10) + kTrObject, Object(2, 3));
    Plant32(Tile(21, 10) + kTrObject, Object(3, 2));
    Plant32(Tile(22, 10) + kTrObject, Object(4, 5));
    Plant32(Tile(23, 10) + kTrObject, Object(2, 3)); // the same record on two tiles counts twice
    Plant32(kDefaultTile + kTrObject, Object(5, 3)); // never reached
    SetMs16(kCountField, 0x7777);
    fentest::MemoryWatch watch = WatchMemory();
    Call(CountObjectKind3Tiles_routine, {});
    watch.ExpectStores({{Ms(kCountField), 2, 4}}); // the halfword alone (the positions are on the stack)
}

TEST_F(OccupantsTest, OccupantClearedOnlyForThatEntity) {
    const u32 a = Stand(0, 5, 5, 0), b = Actor(1);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearTileOccupantIf_routine, {b, 5, 5});
        watch.ExpectUnchanged();
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearTileOccupantIf_routine, {a, 5, 5});
        watch.ExpectStores({{Tile(5, 5) + kTrOccupant, 4, 0}});
    }
    Plant32(kDefaultTile + kTrOccupant, a);
    {
        // Outside: the lookup's scratch copy of the default tile alone.
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearTileOccupantIf_routine, {a, 0xFFFFFFFF, 5});
        watch.ExpectChanges(watch.AsLeftWithin({{kTileScratch, kTileScratch + kTileBytes}}));
    }
    EXPECT_EQ(Peek32(kDefaultTile + kTrOccupant), a) << "outside: only the scratch copy";
    EXPECT_EQ(Peek32(kTileScratch + kTrOccupant), 0u);
}

TEST_F(OccupantsTest, OpponentsAroundInTableOrder) {
    const u32 e = Stand(0, 10, 10, 0);
    const u32 south = Stand(4, 10, 11, 1); // table entry 1
    const u32 north = Stand(5, 10, 9, 3);  // entry 3
    const u32 east = Stand(1, 11, 10, 0);  // entry 0: same side
    const u32 object = Object(0, 2);       // entry 2: not a full entity
    Plant32(Tile(9, 10) + kTrOccupant, object);
    Stand(6, 12, 10, 1); // two tiles away
    // The table's pair after the eighth leads to it: eight directions only.
    Put16(kSteps + 4 * 8, 2);
    Put16(kSteps + 4 * 8 + 2, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CollectAdjacentOpponents_routine, {e, kArray}).r0, 2u);
    watch.ExpectStores({{kArray, 4, south}, {kArray + 4, 4, north}}); // no terminator, nothing else

    // Of the other side: the side-0 neighbours, N (entry 3) then NE (entry 7).
    fentest::MemoryWatch other = WatchMemory();
    EXPECT_EQ(Call(CollectAdjacentOpponents_routine, {south, kArray}).r0, 2u);
    other.ExpectStores({{kArray, 4, e}, {kArray + 4, 4, east}});

    // Off the grid the neighbours are signed: from (-1, 10) east is column
    // 0; from (-0x100, 10) every neighbour is the empty default tile, where
    // a byte's read of the position (0) would find the opponent at (1, 10).
    Plant32(kDefaultTile + kTrOccupant, 0);
    const u32 edge = Stand(2, 0, 10, 1);
    Stand(3, 1, 10, 1);
    Put16(e + kEntTileX, 0xFFFF);
    fentest::MemoryWatch off = WatchMemory();
    EXPECT_EQ(Call(CollectAdjacentOpponents_routine, {e, kArray}).r0, 1u);
    off.ExpectStores({{kArray, 4, edge}});
    Put16(e + kEntTileX, 0xFF00);
    fentest::MemoryWatch far = WatchMemory();
    EXPECT_EQ(Call(CollectAdjacentOpponents_routine, {e, kArray}).r0, 0u);
    far.ExpectStores({});
}

TEST_F(OccupantsTest, NeighbourWithAConditionAndThePairTest) {
    const u32 e = Stand(0, 10, 10, 0);
    // kOtherSteps runs the table backwards: NE, NW, SW, SE, N, W, S, E.
    const u32 ne = Stand(4, 11, 9, 1), sw = Stand(5, 9, 11, 1), east = Stand(6, 11, 10, 1);
    for (u32 x : {ne, sw, east}) Condition(x, 40);
    Condition(sw, 41);
    Put8(ActorData(4) + kDataByteD8, 2); // NE marked: the pair test fails for it as the second entity
    // Two tiles away with condition 42, where the table's pair after the eighth leads.
    Condition(Stand(7, 12, 12, 1), 42);
    Put16(kOtherSteps + 4 * 8, 2);
    Put16(kOtherSteps + 4 * 8 + 2, 2);
    struct Case {
        u32 condition, mode, found;
    } cases[] = {{40, 0, sw}, {40, 1, ne}, {41, 0, sw}, {42, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(CallChanging(FindAdjacentWithCondition_routine, {e, c.condition, c.mode}, {}), c.found)
            << c.condition << " mode " << c.mode;
    // The entity itself marked: in mode 1 it is the second of every pair.
    Put8(ActorData(0) + kDataByteD8, 2);
    EXPECT_EQ(CallChanging(FindAdjacentWithCondition_routine, {e, 40, 1}, {}), 0u);
    EXPECT_EQ(CallChanging(FindAdjacentWithCondition_routine, {e, 40, 0}, {}), sw);

    EXPECT_EQ(CallChanging(AdjacentWithConditionExists_routine, {e, 41}, {}), 1u);
    EXPECT_EQ(CallChanging(AdjacentWithConditionExists_routine, {e, 42}, {}), 0u);
    Put8(ActorData(5) + kDataByteD8, 2);
    EXPECT_EQ(CallChanging(AdjacentWithConditionExists_routine, {e, 41}, {}), 0u) << "the pair test in mode 0";
}

} // namespace
} // namespace occupants_test

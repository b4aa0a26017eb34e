// Neighbourhood and list queries on the planted grid: other-side kind-1
// neighbours around an entity with one in front, the closest to the anchor
// in its area, a random special entity of the second list, the D8 holder
// and the partner links. The front-tile test, the neighbour step test, the
// pair relation, the distance, the anchor's area and the seeded draw are the
// real routines.
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace entity_queries_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kStartDistance = 0x000103E8; // a word past a halfword

class EntityQueriesTest : public EntityGridFixture,
                          public ov29generator::WithGenerator<EntityQueriesTest>,
                          public ov29conditions::WithConditions<EntityQueriesTest> {
protected:
    static constexpr u32 kExitBits = 0x02242000, kGridKindRoutine = 0x02242100;

    void SetUp() override {
        EntityGridFixture::SetUp();
        // The step test's class table by mobility code, every entry 0.
        Plant32(0x022FF670, 0x023FA200);
        Fill(0x023FA200, 0x100, 0);
        UseGenerator();
        PlantSteps(0x022F8828, 0x022F882C);
        Plant32(0x022FA520, kStartDistance);
        // The real step test: the fixture's steps, every exit of every tile
        // open, the kind's class raised to 2, no condition held, the mode's
        // byte +0x12AFC behind the trait tests and the held record's flag
        // test; the grid kind's class routine behind CallWithGridKindTable's
        // word answers 0 (the step tests' shortcuts taken).
        PlantSteps(0x023012EC, 0x023012F0);
        Plant32(0x023012F4, kExitBits);
        for (u32 d = 0; d < 8; d++) Put8(kExitBits + d, 1u << d);
        UseConditionTest();
        Plant32(0x02336220, kGridKindRoutine);
        Returns(kGridKindRoutine, 0);
        // Translated since the fixture doubled them: the real ones answer.
        UseRealLookups();
    }
    void OpenExits() {
        for (u32 t = 0; t < kGridColumns * kGridRows; t++) Plant32(Ms(kMsTiles) + kTileBytes * t + kTrExitMasks, ~0u);
    }
    // A query's result, its call leaving memory as it was but for the real
    // tile lookup's copy of the default tile for a tile off the grid.
    u32 Query(const fen::Routine& routine, u32 e) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {e}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kDefaultTile + 0x60, kDefaultTile + 0x60 + kTileBytes}}));
        return result;
    }
    u32 Side(u32 slot, u32 side) {
        Put8(ActorData(slot) + kDataSide, side);
        return Actor(slot);
    }
};

TEST_F(EntityQueriesTest, TwoOtherSideNeighboursAroundTheEntity) {
    struct Other {
        s32 x, y;
        u32 side;
    };
    // The entity stands at row 5 of column x facing down, on side 2, so that
    // sides 0 and 1 are both the other side.
    const struct {
        s32 x;
        std::vector<Other> others;
        u32 want;
    } cases[] = {
        {0, {{0, 6, 1}, {1, 4, 0}}, 1}, // one in front, one diagonal
        {0, {{0, 6, 1}}, 0},
        {0, {{0, 6, 1}, {1, 5, 2}}, 0},            // the second one of the same side does not count
        {0, {{1, 4, 1}, {1, 6, 1}}, 0},            // nobody in front
        {1, {{1, 6, 1}, {0, 4, 1}}, 1},            // the first tile of the scan, up left
        {1, {{1, 6, 1}, {2, 6, 0}}, 1},            // the last one, down right
        {1, {{1, 6, 2}, {0, 4, 1}, {2, 6, 0}}, 1}, // one of its own side in front: the two diagonals count
        {1, {{1, 6, 2}, {0, 5, 1}}, 0},
        // Just outside the square, above, below, left and right: none counts.
        {1, {{1, 6, 1}, {1, 3, 0}}, 0},
        {1, {{1, 6, 1}, {1, 7, 0}}, 0},
        {2, {{2, 6, 1}, {0, 5, 0}}, 0},
        {1, {{1, 6, 1}, {3, 5, 0}}, 0},
    };
    for (const auto& c : cases) {
        Fill(Ms(kMsTiles), kGridColumns * kGridRows * kTileBytes, 0);
        OpenExits();
        const u32 e = Stand(0, c.x, 5, 0);
        Side(0, 2);
        u32 slot = 5;
        for (const Other& o : c.others) {
            Stand(slot, o.x, o.y);
            Side(slot++, o.side);
        }
        EXPECT_EQ(Query(TwoOtherSideNeighbours_routine, e), c.want) << c.x << ": " << c.others.size();
        for (u32 s = 5; s < slot; s++) Free(Actor(s));
    }
    // An object of another kind in the neighbourhood does not count.
    Fill(Ms(kMsTiles), kGridColumns * kGridRows * kTileBytes, 0);
    OpenExits();
    const u32 e = Stand(0, 0, 5, 0);
    Stand(5, 0, 6);
    Side(5, 1);
    Plant32(Tile(1, 6) + kTileOccupant, Kind3(0));
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    EXPECT_EQ(Query(TwoOtherSideNeighbours_routine, e), 0u);
    // Nor an other-side actor record whose kind word is 1 in its low half alone.
    const u32 odd = Stand(6, 1, 4);
    Side(6, 0);
    Plant32(odd + kEntKind, 0x10000 | kKindActor);
    EXPECT_EQ(Query(TwoOtherSideNeighbours_routine, e), 0u);
    Plant32(odd + kEntKind, kKindActor);
    EXPECT_EQ(Query(TwoOtherSideNeighbours_routine, e), 1u) << "the same record as an actor counts";
}

TEST_F(EntityQueriesTest, ClosestToTheAnchorInItsArea) {
    for (u32 slot : {5u, 6u}) PlantZero(ActorData(slot), kDataBytes); // no status to sway the relation
    SetMs16(kMsAnchorX, 10);
    SetMs16(kMsAnchorY, 10);
    // Area bytes past 0x7F, compared whole.
    constexpr u32 kArea = 0x83;
    Put8(Tile(10, 10) + kTileArea, kArea);
    const u32 e = Stand(5, 13, 10); // 3 from the anchor
    Put8(Tile(13, 10) + kTileArea, kArea);
    const struct {
        s32 rx, ry;
        u32 rivalArea, relation, slot, start, want;
    } cases[] = {
        {16, 10, kArea, 1, 1, kStartDistance, 1},               // farther
        {12, 12, kArea, 1, 1, kStartDistance, 0},               // nearer
        {7, 10, kArea, 1, 1, kStartDistance, 0},                // a tie
        {11, 10, kArea - 1, 1, 1, kStartDistance, 1},           // nearer but in another area
        {11, 10, kArea, 0, 1, kStartDistance, 1},               // nearer but no rival
        {12, 12, kArea, 1, 19, kStartDistance, 0},              // the list's last slot
        {12, 12, kArea, 1, kThirdListSlots, kStartDistance, 1}, // past it: the next table's first pointer
        {12, 12, kArea, 1, 1, 2, 1},                            // as far as the starting distance: not seen
        {11, 10, kArea, 1, 1, 2, 0},                            // one nearer than it
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Plant32(0x022FA520, c.start);
        const u32 rival = Stand(6, c.rx, c.ry);
        Put8(Tile(c.rx, c.ry) + kTileArea, c.rivalArea);
        Third(0, e);
        Third(c.slot, rival);
        // Rivals by the real pair relation: on the other side, or on the same.
        Put8(ActorData(6) + kDataSide, c.relation ? 0 : 1);
        EXPECT_EQ(Query(IsClosestToAnchor_routine, e), c.want) << c.rx << "," << c.ry << " in " << c.slot;
        Put8(Tile(c.rx, c.ry) + kTileArea, 0);
        Third(c.slot, 0);
    }
    Plant32(0x022FA520, kStartDistance);
    // Outside the anchor's area: 0 whoever else stands there.
    Third(1, 0);
    Put8(Tile(13, 10) + kTileArea, kArea + 1);
    EXPECT_EQ(Query(IsClosestToAnchor_routine, e), 0u);
    Put8(Tile(13, 10) + kTileArea, kArea);
    EXPECT_EQ(Query(IsClosestToAnchor_routine, e), 1u) << "alone in the area";
}

TEST_F(EntityQueriesTest, RandomSpecialEntityOfTheSecondList) {
    // The candidates are gathered on the stack: the draw's state is all that changes.
    const auto pick = [&] {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 picked = Call(PickRandomSecondListEntity_routine, {}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kState + 0x40},
                                                {ov29generator::kStreams, ov29generator::kStreams + 20}}));
        return picked;
    };
    EXPECT_EQ(pick(), 0u);
    EXPECT_EQ(DrawsTaken(), 0u) << "no draw without a candidate";
    const u32 states[] = {10, 11, 14, 15, 12};
    for (u32 i = 0; i < 5; i++) {
        PutActor(4 + 2 * i);
        Put8(ActorData(4 + 2 * i) + kDataByteBC, states[i]);
    }
    PutActor(19); // the list's last slot
    Put8(ActorData(19) + kDataByteBC, 13);
    Put8(ActorData(0) + kDataByteBC, 12);
    PutActor(0); // a party entity is never taken
    Third(0, Actor(0));
    // Slots 6, 8, 12 and 19: one drawn below 4.
    const struct { u32 draw, slot; } cases[] = {{2, 12}, {0, 6}, {1, 8}, {3, 19}};
    for (const auto& c : cases) {
        PlantDraws({{4, c.draw}});
        EXPECT_EQ(pick(), Actor(c.slot)) << c.draw;
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    // With none of the list's own left, the special entity just past its
    // last slot (the third list's first) is not taken.
    for (u32 slot : {6u, 8u, 12u, 19u}) Put8(ActorData(slot) + kDataByteBC, 10);
    PlantDraws({{1, 0}});
    EXPECT_EQ(pick(), 0u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(EntityQueriesTest, StatusD8HolderAndPartnerLinks) {
    const u32 a = PutActor(5), b = PutActor(6), c = PutActor(7);
    Plant32(ActorData(6) + kDataRecordKey, 0x86006006);
    Plant32(ActorData(7) + kDataRecordKey, 0x97007007);
    Put8(ActorData(6) + kDataByteD8, 3);
    Put8(ActorData(7) + kDataByteD8, 3);
    SetMs32(kMsWord19904, 0x11);
    SetMs32(kMsWord19904 + 4, 0x33);
    SetMs32(kMsWord1990C, 0x22);
    Put8(ActorData(5) + kDataByteD8, 2);
    Third(0, a);
    // c also in the word past the list's twenty: no slot of it.
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, c);
    CallChanging(RecordStatusD8Holder_routine, {}, {}); // kept when nobody holds it
    Third(19, b);                                       // the list's last slot
    CallChanging(RecordStatusD8Holder_routine, {},
                 {fentest::At32(Ms(kMsWord19904), b), fentest::At32(Ms(kMsWord1990C), 0x86006006)});
    Third(2, c); // the first in slot order; the word between the two untouched
    CallChanging(RecordStatusD8Holder_routine, {},
                 {fentest::At32(Ms(kMsWord19904), c), fentest::At32(Ms(kMsWord1990C), 0x97007007)});

    // a wants key 0x8309 (a halfword with its top bit set): b and c both
    // carry it, the last one wins; b wants its own key only; c wants a key
    // nobody has.
    Put16(ActorData(5) + kDataPartnerKey, 0x8309);
    Put16(b + kEntSerial, 0x8309);
    Put16(c + kEntSerial, 0x8309);
    Put16(ActorData(6) + kDataPartnerKey, 0x8309);
    Put16(ActorData(7) + kDataPartnerKey, 0x0409); // equal to theirs in its low byte only
    Plant32(ActorData(7) + kDataPartner, 0x99);
    // One past the list carrying and wanting their key: neither linked nor taken.
    const u32 past = PutActor(8);
    Put16(past + kEntSerial, 0x8309);
    Put16(ActorData(8) + kDataPartnerKey, 0x8309);
    Plant32(ActorData(8) + kDataPartner, 0x77);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, past);
    // Slot order: c in slot 2, b in slot 19; never itself; c's link as it was.
    CallChanging(LinkThirdListPartners_routine, {},
                 {fentest::At32(ActorData(5) + kDataPartner, b), fentest::At32(ActorData(6) + kDataPartner, c)});
}

} // namespace
} // namespace entity_queries_test

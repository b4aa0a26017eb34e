// Records rolled for a processed entity and the records a new grid is given,
// on the real random stream, kind table, id tests, id-level pick, random
// kind table, record init, tile objects and heap: the id roll's gates and
// chance; the weighted roll's gates, its nothing share, its three classes
// with their fallbacks and the boost; the population scan with its first
// plain tile and the floor's two special ids, the tile categories; the
// scatter of id 183 over the free tiles of areas. The game variable the
// weighted roll asks for (the game variables' world) is doubled by its
// contract; the grid kind's routine and the game state's record routines
// are the ROM's and answer as planted.
#include <algorithm>
#include <array>

#include "game/overlays/ov29/effect_drivers/tests/flight_fixture.h"
#include "game/overlays/ov29/tests/generator.h"

namespace record_rolls_test {
namespace {
using namespace flight_fixture;
using ov29generator::Draw;
using fentest::ChangedBytes, fentest::MemoryWatch;

constexpr u32 kVar49 = GameVarDerived49_routine.address, kRandBelow = StreamRandBelow_routine.address;
constexpr u32 kIdChance = 0x022C0000, kBoost = 0x022C0010, kClass0Chance = 0x022C0020, kKindRows = 0x022C0100,
              kGridKindRoutine = 0x022C0200, kBlocks = 0x022C1000, kBlockCell = 0x022C0300;
constexpr u32 kBlockBytes = 2832, kEntryOffset = 32;
constexpr u32 kSecondSpecialOffset = 0x2000;
constexpr s32 kKind = 0x11E; // past a byte: its low byte names another kind

class RecordRollsTest : public FlightFixture {
protected:
    void SetUp() override {
        FlightFixture::SetUp();
        UseRecordRoutines();
        UseGameHeap();
        Plant32(0x022EAC60, ov29generator::kState); // the stream mode's words
        Plant32(0x022EAC74, ov29generator::kState);
        Plant32(0x02346340, kModeStatePointerWord);
        Plant32(0x023460D8, kIdChance);
        Put16(kIdChance, 100);
        Plant32(0x02346338, kBoost);
        for (u32 i = 0; i < 4; i++) Put16(kBoost + 2 * i, i + 1);
        Plant32(0x0234633C, kClass0Chance);
        Put16(kClass0Chance, 40);
        // The random kind table: row r, column c holds 1000 + 10 r + c.
        Plant32(0x02344C48, kKindRows);
        for (u32 row = 0; row < 12; row++)
            for (u32 c = 0; c < 3; c++) Put16(kKindRows + 6 * row + 2 * c, 1000 + 10 * row + c);
        // GameVarDerived49 () -> the variable; the grid kind's routine -> 0.
        Fake(kVar49, [this](u32*) { return var49; });
        Plant32(0x022E089C, kGridKindRoutine);
        Fake(kGridKindRoutine, [this](u32*) { return gridKindAnswer; });
        // The id-level pick's own generator and bound.
        PlantPool(0x02002270, 4);
        Plant32(0x02051564, 10);
        SetMs8(kMsAreaId, 220); // past the id-level tables: the pick gives 85
        holder = Named(2, kKind);
        Put16(Peek32(holder + kEntData) + kDataId, kKind); // the id the kind entry is read by
        ForgetCalls();
    }
    u32 ById(s32 id) { return Rolled(RollRecordForId_routine, {kScratchRecords, static_cast<u32>(id), 0}); }
    u32 Weighted(u32 flag, u32 boost) {
        return Rolled(RollWeightedRecord_routine, {kScratchRecords, holder, flag, boost});
    }
    // Rolls into the buffer (planted distinct) under a watch: nothing but the
    // stream's and the id-level pick's generator state changes, and the buffer's six bytes when a record
    // was rolled (Buffer() tells which).
    u32 Rolled(const fen::Routine& routine, std::initializer_list<u32> args) {
        PlantDistinct(kScratchRecords, 8, 0x3C);
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        std::vector<std::pair<u32, u32>> theirs{{ov29generator::kState, ov29generator::kState + 0x40},
                                                {Peek32(0x02002270), Peek32(0x02002270) + 4}};
        if (out != 0) theirs.push_back({kScratchRecords, kScratchRecords + 6});
        watch.ExpectChanges(watch.AsLeftWithin(theirs));
        return out;
    }
    Rec Buffer() { return GetRec(kScratchRecords); }
    void Weights(s32 w0, s32 w1, s32 w2, s32 w3) {
        const s32 w[] = {w0, w1, w2, w3};
        for (u32 i = 0; i < 4; i++) Put16(KindEntry(kKind) + 60 + 2 * i, static_cast<u32>(w[i]));
    }
    // The bounds of the draws StreamRandBelow took, in order.
    std::vector<u32> Bounds() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kRandBelow)) out.push_back(c.r0);
        return out;
    }
    u32 holder = 0, var49 = 2, gridKindAnswer = 0;
};

TEST_F(RecordRollsTest, TheIdRollGivesIdPlus199ForIdsOf201To228AtItsChance) {
    ASSERT_EQ(ById(210), 1u);
    EXPECT_EQ(Buffer(), (Rec{0x01, 0, 0, 409}));
    for (s32 id : {200, 229, -1}) {
        SCOPED_TRACE(id);
        const u32 before = DrawsTaken();
        EXPECT_EQ(ById(id), 0u);
        EXPECT_EQ(DrawsTaken(), before) << "no draw";
    }
    for (u32 chance : {0u, 0xFFF6u}) { // none, and a chance of -10
        Put16(kIdChance, chance);
        EXPECT_EQ(ById(228), 0u) << chance;
    }
    // A draw at the chance fails, one below it passes.
    Put16(kIdChance, 40);
    for (u32 draw : {39u, 40u}) {
        PlantDraws({{100, draw}});
        EXPECT_EQ(ById(228), draw < 40 ? 1u : 0u) << draw;
        EXPECT_EQ(DrawsTaken(), 1u) << draw;
    }
    Put16(kIdChance, 0x100); // past a byte: above every draw
    EXPECT_EQ(ById(228), 1u);
    EXPECT_EQ(Buffer(), (Rec{0x01, 0, 0, 427}));
    Put16(kIdChance, 100);
    SetMs8(kMsAreaId, 185);
    EXPECT_EQ(ById(210), 0u) << "areas 180 to 190 give nothing";
}

TEST_F(RecordRollsTest, TheWeightedRollsGatesComeBeforeAnyDraw) {
    Weights(0, 10, 10, 10);
    const struct {
        const char* what;
        u32 var, gridKind, area, kind;
    } cases[] = {
        {"variable 49 below 2", 1, 0, 220, kKindActor},
        {"the grid kind's routine", 2, 1, 220, kKindActor},
        {"area 180", 2, 0, 180, kKindActor},
        {"area 190", 2, 0, 190, kKindActor},
        {"no entity", 2, 0, 220, kKindFree},
        {"not an actor", 2, 0, 220, kKindObject3},
        {"kind 1 in the kind word's low half only", 2, 0, 220, 0x10000 | kKindActor},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        var49 = c.var;
        gridKindAnswer = c.gridKind;
        SetMs8(kMsAreaId, c.area);
        Plant32(holder + kEntKind, c.kind);
        const u32 before = DrawsTaken();
        EXPECT_EQ(Weighted(0, 0), 0u);
        EXPECT_EQ(DrawsTaken(), before);
    }
}

TEST_F(RecordRollsTest, TheFirstWeightIsTheShareOfNothing) {
    Ov29Through(kRandBelow, &StreamRandBelow);
    Weights(0, 5, 5, 5);
    EXPECT_EQ(Weighted(0, 0), 0u) << "w0 = 0 gives nothing";
    EXPECT_EQ(Bounds(), (std::vector<u32>{15})) << "after the roll";
    Weights(10, 0, 0, 0);
    for (u32 v : {0u, 9u}) {
        PlantDraws({Draw{10, v}});
        EXPECT_EQ(Weighted(0, 0), 0u) << v;
    }
}

TEST_F(RecordRollsTest, EachClassTakesItsValueAndAKindOfItsColumn) {
    Weights(10, 10, 10, 20);
    Put16(KindEntry(kKind) + 52, 333);
    Put16(KindEntry(kKind) + 54, 444);
    const struct {
        const char* what;
        u32 roll, flagged, percentDraw;
        s32 kindId;
        u32 value;
    } cases[] = {
        // Class 0 by the id-level pick (area 220: 85); with the flag the percent draw may give 103.
        {"class 0", 15, 0, 0, 1050, 85},
        {"class 0, flag, draw above the percent", 19, 1, 50, 1050, 103},
        {"class 0, flag, draw at the percent", 10, 1, 40, 1050, 85},
        // Classes 1 and 2 by the kind's halfwords; w3 widens class 2.
        {"class 1", 20, 0, 0, 1051, 333},
        {"class 2", 30, 0, 0, 1052, 444},
        {"class 2 at the end of w3", 49, 0, 0, 1052, 444},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Draw> draws{{50, c.roll}};
        if (c.flagged) draws.push_back({100, c.percentDraw});
        draws.push_back({0x10000, 5}); // row 5 of the kind table
        PlantDraws(draws);
        ASSERT_EQ(Weighted(c.flagged, 0), 1u);
        EXPECT_EQ(Buffer(), (Rec{0x01, 0, c.value, c.kindId}));
    }
}

// The weights and the class-0 percent are signed halfwords: a negative one
// lowers the sums after it and the class bounds compare signed.
TEST_F(RecordRollsTest, NegativeWeightsAndPercentCountSigned) {
    Put16(KindEntry(kKind) + 52, 333);
    Put16(KindEntry(kKind) + 54, 444);
    const struct {
        s32 w0, w1, w2, w3;
        u32 total, roll, flagged, chance;
        s32 kindId;
        u32 value;
    } cases[] = {
        {-5, 10, 10, 0, 15, 3, 0, 40, 1050, 85},           // c0 = -5: a roll of 3 is no "nothing"
        {10, -15, 20, 0, 15, 12, 0, 40, 1051, 333},        // c1 = -5: 12 is past class 0
        {10, 5, -20, 30, 25, 20, 0, 40, 1052, 444},        // c2 = -5: 20 is past class 1
        {10, 10, 10, 20, 50, 15, 1, 0xFFF6, 1050, 103},    // a percent of -10 is below every draw
        {10, 10, 10, -5, 25, 15, 0, 40, 1050, 85},         // c3 = 25: the last weight counts signed too
        {0x100, 10, 10, 0, 0x114, 0x100, 0, 40, 1050, 85}, // a weight past a byte: 256 is no "nothing"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        Weights(c.w0, c.w1, c.w2, c.w3);
        Put16(kClass0Chance, c.chance);
        std::vector<Draw> draws{{c.total, c.roll}};
        if (c.flagged) draws.push_back({100, 0});
        draws.push_back({0x10000, 5});
        PlantDraws(draws);
        ASSERT_EQ(Weighted(c.flagged, 0), 1u);
        EXPECT_EQ(Buffer(), (Rec{0x01, 0, c.value, c.kindId}));
    }
    // A percent past a byte: 256 is above the draw of 50, so the value is not the fixed one.
    Weights(10, 10, 10, 20);
    Put16(kClass0Chance, 0x100);
    PlantDraws({{50, 15}, {100, 50}, {0x10000, 5}});
    ASSERT_EQ(Weighted(1, 0), 1u);
    EXPECT_EQ(Buffer(), (Rec{0x01, 0, 85, 1050}));
}

TEST_F(RecordRollsTest, WithoutAKindValueClassesOneAndTwoFallBackInStepsOfFour) {
    Weights(10, 10, 10, 10);
    const struct {
        u32 roll, word7CC, bound, pick;
        u32 value;
    } cases[] = {{20, 0, 110, 7, 574 + 28},
                 {20, 1, 106, 105, 574 + 420},
                 {35, 0, 110, 0, 575},
                 {35, 5, 106, 3, 575 + 12},
                 {35, 0x10000, 106, 3, 575 + 12}}; // a word with its low half clear is non-zero
    Ov29Through(kRandBelow, &StreamRandBelow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SetMs32(kMsRunParamAC, c.word7CC);
        PlantDraws({{40, c.roll}, {c.bound, c.pick}, {0x10000, 0}});
        ForgetCalls();
        ASSERT_EQ(Weighted(0, 0), 1u);
        EXPECT_EQ(Buffer().value, c.value);
        ASSERT_GE(Bounds().size(), 2u);
        EXPECT_EQ(Bounds()[1], c.bound) << "the fallback's choices";
    }
}

TEST_F(RecordRollsTest, TheBoostRaisesOnlyTheWeightsThatAreThere) {
    Ov29Through(kRandBelow, &StreamRandBelow);
    Weights(10, 0, 5, 0);
    // Boost 2 over the table (1, 2, 3, 4): (12, 0, 11, 0).
    PlantDraws({{23, 22}, {0x10000, 0}});
    Put16(KindEntry(kKind) + 52, 333);
    ASSERT_EQ(Weighted(0, 2), 1u);
    ASSERT_FALSE(Bounds().empty());
    EXPECT_EQ(Bounds()[0], 23u);
    EXPECT_EQ(Buffer().value, 333u) << "class 1";
    // A boost of one counts: (11, 0, 8, 0), 18 in class 1.
    ForgetCalls();
    PlantDraws({{19, 18}, {0x10000, 0}});
    ASSERT_EQ(Weighted(0, 1), 1u);
    ASSERT_FALSE(Bounds().empty());
    EXPECT_EQ(Bounds()[0], 19u);
    EXPECT_EQ(Buffer().value, 333u);
    ForgetCalls();
    PlantDraws({{15, 14}, {0x10000, 0}});
    ASSERT_EQ(Weighted(0, 0), 1u);
    ASSERT_FALSE(Bounds().empty());
    EXPECT_EQ(Bounds()[0], 15u) << "no boost";
    // A negative boost count is no boost either: the weights stay (10, 0, 5, 0).
    ForgetCalls();
    PlantDraws({{15, 14}, {0x10000, 0}});
    ASSERT_EQ(Weighted(0, static_cast<u32>(-1)), 1u);
    ASSERT_FALSE(Bounds().empty());
    EXPECT_EQ(Bounds()[0], 15u) << "boost -1";
    // A negative table entry and one past a byte, the boosted weights past a
    // byte: (0x7E + 2, 200 - 4, 0x90 + 0x204, 0x178 + 8) = (128, 196, 660, 384),
    // class 0 from 128, class 1 from 324, class 2 from 984.
    for (u32 i = 0; i < 4; i++) Put16(kBoost + 2 * i, std::array<u32, 4>{1, 0xFFFE, 0x102, 4}[i]);
    Weights(0x7E, 200, 0x90, 0x178);
    Put16(KindEntry(kKind) + 54, 444);
    for (auto [roll, value] :
         {std::pair{127u, 0u}, {323u, 85u}, {324u, 333u}, {983u, 333u}, {984u, 444u}, {1367u, 444u}}) {
        SCOPED_TRACE(roll);
        ForgetCalls();
        PlantDraws({{1368, roll}, {0x10000, 0}});
        ASSERT_EQ(Weighted(0, 2), value != 0 ? 1u : 0u);
        ASSERT_FALSE(Bounds().empty());
        EXPECT_EQ(Bounds()[0], 1368u);
        if (value != 0) {
            EXPECT_EQ(Buffer().value, value);
        }
    }
}

// The grid's population: WeightedBlockPick's tables give id 40 + c for category c.
class PopulationTest : public RecordRollsTest {
protected:
    void SetUp() override {
        RecordRollsTest::SetUp();
        Plant32(0x022E7BA8, 100);
        Plant32(0x022E7BAC, kBlockCell);
        Plant32(kBlockCell, kBlocks);
        Plant32(0x022E7BB0, 0);
        Plant32(0x022E7BB4, kEntryOffset);
        Fill(kBlocks, 5 * kBlockBytes, 0);
        for (u32 c = 0; c < 5; c++) {
            Put16(kBlocks + c * kBlockBytes, 100);
            Put16(kBlocks + c * kBlockBytes + kEntryOffset + 2 * (40 + c), 100);
            IdRecord(40 + c, 0, 1, 1); // both values: a class
        }
        Plant32(0x02344E80, kSecondSpecialOffset);
        SetMs16(kSecondSpecialOffset, 0);
        Fill(Ms(kMsFloorTask), 29, 0);
        SetMs8(0x286BC, 0); // no marks
        SetMs16(kMsKind3Count + 2, 0);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Fill(Tile(x, y), kTileBytes, 0);
        PlantDraws({{56, 10}, {32, 5}}); // the scan starts at (11, 6)
    }
    void Mark(s32 x, s32 y, u32 flags) {
        Put16(Tile(x, y) + kTrFlags, flags);
        Put16(Tile(x, y) + kTrDisplay, 0x0002);
    }
    void Populate() { Call(PopulateGridObjects_routine, {}); }
    // Under a watch: of the grid, the pool and the mode's counts only the
    // objects on `tiles` and the count.
    void PopulateChanging(std::initializer_list<Pos> tiles, u32 count) {
        fentest::MemoryWatch watch = WatchMemory();
        Populate();
        ExpectGridAndPool(watch, tiles, {fentest::At16(Ms(kMsKind3Count), count)},
                          {{Ms(kMsKind3Count), Ms(kMsKind3Count) + 4}});
    }
    s32 IdOn(s32 x, s32 y) { return ObjectOn(x, y) ? RecordOn(x, y).id : 0; }
};

TEST_F(PopulationTest, TheFirstPlainTileOfTheScanStaysEmpty) {
    for (s32 x : {5, 15, 20}) Mark(x, 6, 1);
    SetMs16(kMsKind3Count, 0x5A5B);
    PopulateChanging({{20, 6}, {5, 6}}, 2);
    EXPECT_EQ(IdOn(15, 6), 0) << "the first the scan meets";
    EXPECT_EQ(IdOn(20, 6), 40);
    EXPECT_EQ(IdOn(5, 6), 40) << "reached after x wraps";
    EXPECT_EQ(Ms16(kMsKind3Count), 2u);
}

TEST_F(PopulationTest, TheFloorsTwoSpecialIdsTakeTheFirstPlainTiles) {
    SetMs8(kMsFloorTask + kFgActive, 1);
    SetMs16(kMsFloorTask + kFgTargetId, 77);
    SetMs16(kSecondSpecialOffset, 88);
    SetMs8(0x286BC, 100); // every mode-0 record marked
    for (s32 x : {5, 15, 20}) Mark(x, 6, 1);
    Populate();
    EXPECT_EQ(RecordOn(15, 6), (Rec{0x01, 0, 0, 77})) << "mode 2: never marked";
    EXPECT_EQ(RecordOn(20, 6), (Rec{0x09, 0, 0, 88}));
    EXPECT_EQ(RecordOn(5, 6), (Rec{0x09, 0, 0, 40}));
    // Only the second: the first plain tile stays empty, the next takes it; a second id whose low byte is 0
    // is one all the same, placed whole.
    SetMs8(kMsFloorTask + kFgActive, 0);
    for (u32 second : {88u, 0x100u}) {
        SCOPED_TRACE(second);
        SetMs16(kSecondSpecialOffset, second);
        for (s32 x : {5, 15, 20}) Plant32(Tile(x, 6) + kTrObject, 0);
        PlantDraws({{56, 10}, {32, 5}});
        Populate();
        EXPECT_EQ(IdOn(15, 6), 0);
        EXPECT_EQ(IdOn(20, 6), static_cast<s32>(second));
        EXPECT_EQ(IdOn(5, 6), 40);
    }
}

TEST_F(PopulationTest, TheCategoryOfATileDecidesTheIdAndTheFlag) {
    Mark(12, 6, 0x20 | 0);            // bit 5 before the closed class: category 1, flagged
    Mark(13, 6, 0);                   // closed: 3
    Mark(14, 6, 0x40 | 1);            // bit 6: 2
    Mark(16, 6, 0x20 | 1);            // category 1 of an id without a class: not flagged
    Mark(17, 6, 0x200 | 1);           // excluded
    Put16(Tile(18, 6) + kTrFlags, 1); // not marked
    IdRecord(41, 0, 1, 1);
    Populate();
    EXPECT_EQ(RecordOn(12, 6), (Rec{0x03, 0, 0, 41}));
    EXPECT_EQ(RecordOn(13, 6), (Rec{0x01, 0, 0, 43}));
    EXPECT_EQ(RecordOn(14, 6), (Rec{0x01, 0, 0, 42}));
    EXPECT_EQ(ObjectOn(17, 6), 0u);
    EXPECT_EQ(ObjectOn(18, 6), 0u);
    // Id 41 without its second value has no class.
    Put16(kRec16Table + 16 * 41 + 2, 0);
    for (s32 x : {12, 13, 14, 16}) Plant32(Tile(x, 6) + kTrObject, 0);
    PlantDraws({{56, 10}, {32, 5}});
    Populate();
    EXPECT_EQ(RecordOn(16, 6), (Rec{0x01, 0, 0, 41}));
}

TEST_F(PopulationTest, TheCountEndsWithTheLayoutsOwnObjectsAdded) {
    Mark(12, 6, 0x20 | 1);
    Mark(13, 6, 0x40 | 1);
    SetMs16(kMsKind3Count, 30);
    SetMs16(kMsKind3Count + 2, 0x105); // the whole halfword is added
    PopulateChanging({{12, 6}, {13, 6}}, 0x107);
    EXPECT_EQ(Ms16(kMsKind3Count), 2u + 0x105u) << "started from 0";
}

TEST_F(PopulationTest, TheFixedIdIsScatteredOverTheFreeTilesOfAreas) {
    for (s32 y = 0; y < 32; y++)
        for (s32 x = 0; x < 56; x++) Put8(Tile(x, y) + kTrRoom, 0xFF);
    // Over three rows: the shuffle moves whole positions.
    const Pos eligible[] = {{3, 3}, {4, 5}, {5, 3}, {6, 9}};
    for (const Pos& p : eligible) {
        Put16(Tile(p.x, p.y) + kTrFlags, 1);
        Put8(Tile(p.x, p.y) + kTrRoom, 2);
    }
    Put16(Tile(7, 3) + kTrFlags, 1 | 0x200); // excluded
    Put8(Tile(7, 3) + kTrRoom, 2);
    Put16(Tile(8, 3) + kTrFlags, 2); // bit 0 clear
    Put8(Tile(8, 3) + kTrRoom, 2);
    Put16(Tile(9, 3) + kTrFlags, 1);
    Put8(Tile(9, 3) + kTrRoom, 2);
    Plant32(Tile(9, 3) + kTrOccupant, holder);
    Put16(Tile(10, 3) + kTrFlags, 1);
    Put8(Tile(10, 3) + kTrRoom, 2);
    Plant32(Tile(10, 3) + kTrOccupant, 0x02390000); // occupied all the same: the whole word tells
    const u32 bounds = kScratchRecords + 0x800;
    const auto scatter = [&](s32 low, s32 high) {
        Put16(bounds, static_cast<u32>(low));
        Put16(bounds + 2, static_cast<u32>(high));
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(ScatterFixedIdObjects_routine, {bounds});
        // The count drawn between the bounds (low, high), in their order.
        ExpectCallsTo(StreamRandRange_routine, {{static_cast<u32>(low), static_cast<u32>(high)}});
        // Of the grid and the pool, only the new objects (the list is the heap's, given back).
        std::vector<fentest::ChangedBytes> rows;
        for (const Pos& p : eligible) rows.push_back(fentest::At32(Tile(p.x, p.y) + kTrObject, ObjectOn(p.x, p.y)));
        ExpectGridAndPool(watch, {}, rows, {{bounds, bounds + 4}});
    };
    const auto placed = [&] {
        u32 n = 0;
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++)
                if (ObjectOn(x, y)) {
                    EXPECT_EQ(RecordOn(x, y), (Rec{0x01, 0, 0, 183}));
                    EXPECT_TRUE(std::find(std::begin(eligible), std::end(eligible), Pos{x, y}) != std::end(eligible))
                        << x << "," << y;
                    n++;
                }
        return n;
    };
    MainThrough(MemAlloc_routine.address, &MemAlloc);
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange);
    scatter(0, 1);
    EXPECT_EQ(placed(), 0u);
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).empty()) << "no list";
    scatter(-2, -2); // signed bounds: a count below 1
    EXPECT_EQ(placed(), 0u);
    EXPECT_TRUE(CallsTo(MemAlloc_routine.address).empty());
    // One record, on the first position the whole shuffle leaves: the list
    // (3,3) (5,3) (4,5) (6,9) swapped at 0 and 1, 1 and 1, then 2 and 0.
    Plant32(ov29generator::kStreams + 4 * 2,
            ov29generator::SideStreamSeedFor({Draw{4, 1}, Draw{4, 1}, Draw{4, 0}}, ov29generator::kMultiplier,
                                             ov29generator::kIncrement));
    scatter(1, 1);
    EXPECT_EQ(placed(), 1u) << "a count of one is some";
    EXPECT_NE(ObjectOn(4, 5), 0u) << "the last swap's";
    Plant32(Tile(4, 5) + kTrObject, 0);
    ForgetCalls();
    scatter(3, 3);
    ExpectCallsTo(MemAlloc_routine, {{0x1C00, 0}}); // a list of 1,792 positions, kind 0
    EXPECT_TRUE(LiveBlocks().empty()) << "the list given back";
    EXPECT_EQ(placed(), 3u);
    EXPECT_EQ(Peek8(ov29generator::kState + ov29generator::kMode), 0u) << "back on the main sequence";
    scatter(9, 9);
    EXPECT_EQ(placed(), 4u) << "every free tile of an area once";
    // Bounds past a byte, a low draw: 256 records wanted, the four free tiles take them.
    for (const Pos& p : eligible) Plant32(Tile(p.x, p.y) + kTrObject, 0);
    Plant32(ov29generator::kStreams + 4 * 2,
            ov29generator::SideStreamSeedFor({Draw{0x10000, 0, 0xFF}}, ov29generator::kMultiplier,
                                             ov29generator::kIncrement));
    scatter(0x100, 0x101);
    EXPECT_EQ(placed(), 4u);
}

} // namespace
} // namespace record_rolls_test

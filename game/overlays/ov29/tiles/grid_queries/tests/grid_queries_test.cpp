// The grid queries on the real grid: the entity-exists test, the kind-list
// pickers through the real kind-id remainder with the main program's real
// generator or the mode's real stream, the non-zero slot picker with its
// buffer on the real heap, the opposing neighbour search over a planted
// direction table, the one-shot request bytes, the grid kind tests, and the
// secondary feature's entity put on its tile by the real creation routine.
#include <cstring>

#include "game/overlays/ov29/tests/generator.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace grid_queries_test {
namespace {
using namespace tile_grid_fixture;
using ov29generator::Draw;

constexpr u32 kMsKindList = 0x2C964, kKindDivisor = 1000;
constexpr u32 kRand16State = 0x021F3000, kDirections = 0x021F3100, kSlotRecordWord = 0x021F3200,
              kSlotRecord = 0x021F4000, kSlotTableOffset = 0x120;
// The excluded kinds of the two pickers.
constexpr u32 kRand16T = 300, kRand16O = 700, kStreamT = 310, kStreamO = 710;
// The direction table in an order of its own: N, E, S, W, then the diagonals.
constexpr int kDx[8] = {0, 1, 0, -1, 1, 1, -1, -1};
constexpr int kDy[8] = {-1, 0, 1, 0, -1, 1, 1, -1};

// The main program's generator: the next state and a draw below n from it.
u32 Rand16Next(u32 state) { return (state * 109 + 1021) & 0xFFFF; }
u32 Rand16Below(u32 state, u32 n) { return (Rand16Next(state) * n) >> 16; }

class GridQueriesTest : public TileGridFixture,
                        public fentest::ClibFormat<GridQueriesTest>,
                        public ov29services::MainServices<GridQueriesTest>,
                        public ov29generator::WithGenerator<GridQueriesTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGenerator();
        UseGameHeap();
        Plant32(0x0205449C, kKindDivisor);
        Plant32(0x02002270, kRand16State);
        Plant32(0x02337F90, kRand16T);
        Plant32(0x02337F94, kRand16O);
        Plant32(0x02338044, kStreamT);
        Plant32(0x02338048, kStreamO);
        for (u32 d = 0; d < 8; d++) {
            Put16(kDirections + 4 * d, static_cast<u32>(kDx[d]));
            Put16(kDirections + 4 * d + 2, static_cast<u32>(kDy[d]));
        }
        Plant32(0x0233834C, kDirections);
        Plant32(0x023380F4, kSlotRecordWord);
        Plant32(kSlotRecordWord, kSlotRecord);
        Plant32(0x023380F8, kSlotTableOffset);
        Fill(kSlotRecord, kSlotTableOffset + 728, 0);
    }
    // The kind list's halfwords +6, ended by a zero entry.
    void KindList(const std::vector<u32>& halves) {
        Fill(Ms(kMsKindList), 16 * 8, 0);
        for (u32 i = 0; i < halves.size(); i++) Put16(Ms(kMsKindList) + 8 * i + 6, halves[i]);
    }
    // A Rand16 state whose next draw below n gives i.
    u32 Rand16StateFor(u32 n, u32 i) {
        for (u32 s = 0; s < 0x10000; s++)
            if (Rand16Below(s, n) == i) return s;
        ADD_FAILURE() << "no state gives " << i << " below " << n;
        return 0;
    }
    void Slot(u32 i, u32 value) { Put16(kSlotRecord + kSlotTableOffset + 2 * i, value); }
    // An actor at (x, y) with a side byte, standing on its tile.
    u32 Stand(u32 slot, u32 x, u32 y, u32 side) {
        const u32 e = PutActor(slot);
        Put16(e + kEntTileX, x);
        Put16(e + kEntTileY, y);
        Put8(ActorData(slot) + kDataSide, side);
        if (x < kGridColumns && y < kGridRows) Plant32(Tile(x, y) + kTrOccupant, e);
        return e;
    }
};

TEST_F(GridQueriesTest, EntityExistsByItsKindWord) {
    EXPECT_EQ(Call(EntityExists_at_02337CA8_routine, {0}).r0, 0u);
    const u32 e = Actor(3);
    for (u32 kind : {0u, 1u, 3u, 5u, 0x80000000u}) {
        Plant32(e + kEntKind, kind);
        EXPECT_EQ(Call(EntityExists_at_02337CA8_routine, {e}).r0, kind != 0 ? 1u : 0u) << kind;
    }
}

// The candidates keep the list's order and duplicates; the ids are the
// halfwords reduced by the kind divisor; the excluded forms drop out; the
// list ends at its first zero id.
TEST_F(GridQueriesTest, KindPickersDrawFromTheListInOrder) {
    struct Case {
        const char* what;
        const fen::Routine* picker;
        u32 t, o;
        bool stream;
    } cases[] = {{"main generator", &PickListedKindRand16_routine, kRand16T, kRand16O, false},
                 {"seeded stream", &PickListedKindStream_routine, kStreamT, kStreamO, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 12, 1000 + 40 (kind 40), 12 again, then the excluded ones, 132, 341 (past
        // a byte); a 0 id ends it.
        KindList({12, kKindDivisor + 40, 12, c.o - 600, c.o, c.t - 1, c.t, 132, 341, kKindDivisor, 77});
        std::vector<u32> expected = {12, 40, 12};
        if (!c.stream) expected.push_back(132);
        expected.push_back(341);
        const u32 n = static_cast<u32>(expected.size());
        for (u32 i = 0; i < n; i++) {
            u32 state = 0;
            if (c.stream) {
                PlantDraws({{n, i}});
            } else {
                state = Rand16StateFor(n, i);
                Put16(kRand16State, state);
            }
            // One draw: the main generator's state stored back, or the stream's.
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(*c.picker, {}).r0, expected[i]) << i;
            if (c.stream) {
                EXPECT_EQ(DrawsTaken(), 1u);
                watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
            } else {
                watch.ExpectChanges({fentest::At16(kRand16State, Rand16Next(state))});
            }
        }
    }
    // A negative halfword gives a negative kind id, returned sign-extended.
    KindList({static_cast<u32>(-5 & 0xFFFF)});
    PlantDraws({{1, 0}});
    EXPECT_EQ(Call(PickListedKindStream_routine, {}).r0, static_cast<u32>(-5));
    Put16(kRand16State, Rand16StateFor(1, 0));
    EXPECT_EQ(Call(PickListedKindRand16_routine, {}).r0, static_cast<u32>(-5));
}

// The table is walked once from the drawn start with wrap-around; the pick
// is the drawn entry of what was gathered, from a heap block given back.
TEST_F(GridQueriesTest, NonZeroSlotPickerWalksFromItsStart) {
    Slot(0, 9);
    Slot(5, 0x0100);   // non-zero in its high byte only
    Slot(200, 0xFFFF); // negative counts as non-zero
    Slot(363, 2);
    struct Case {
        u32 start, pick, index;
    } cases[] = {{1, 0, 5}, {1, 3, 0}, {6, 0, 200}, {6, 2, 0}, {363, 0, 363}, {363, 1, 0}, {363, 3, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<u32> gathered;
        std::vector<ov29services::Block> held;
        u32 buffer = 0;
        ov29services::onRelease = [&](u32 block) {
            buffer = block;
            held = LiveBlocks();
            for (u32 i = 0; i < 4; i++) gathered.push_back(Peek16(block + 2 * i));
        };
        // StreamRandRange(1, 364) is 1 + a draw below 363.
        PlantDraws({{363, c.start - 1}, {4, c.pick}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PickNonZeroSlotStream_routine, {}).r0, c.index);
        EXPECT_EQ(DrawsTaken(), 2u);
        EXPECT_TRUE(LiveBlocks().empty()) << "the buffer is given back";
        // A buffer of 364 halfwords of kind 16, held until the pick.
        EXPECT_EQ(held, (std::vector<ov29services::Block>{{buffer, 728, 16}}));
        std::vector<u32> order;
        for (u32 k = 0; k < 364; k++) {
            const u32 i = (c.start + k) % 364;
            if (i == 0 || i == 5 || i == 200 || i == 363) order.push_back(i);
        }
        EXPECT_EQ(gathered, order);
        // Only the gathered indices stored in the buffer (and the draws' own
        // state and the heap's records).
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < order.size(); i++) rows.push_back(fentest::At16(buffer + 2 * i, order[i]));
        ov29services::ExpectChangesWithHeap(
            watch, rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
    }
}

// The neighbours in the direction table's order; only actors count, and
// only those whose side byte is zero where the entity's is not, or the other
// way round.
TEST_F(GridQueriesTest, AdjacentOpponentIsTheFirstInTableOrder) {
    const u32 e = Stand(0, 10, 10, 0);
    // An opponent two tiles away, where the table's pair after the eighth leads: eight directions only.
    const u32 far = Stand(11, 12, 10, 1);
    Put16(kDirections + 4 * 8, 2);
    Put16(kDirections + 4 * 8 + 2, 0);
    EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {e}, {}), 0u);
    EXPECT_EQ(CallChanging(HasAdjacentOpponent_routine, {e}, {}), 0u);
    Plant32(Tile(12, 10) + kTrOccupant, 0);
    Plant32(far + kEntKind, kKindFree);

    Stand(1, 10, 9, 0);                            // N, same side
    const u32 west = Stand(4, 9, 10, 1);           // W
    const u32 se = Stand(5, 11, 11, 2);            // SE, side 2 is non-zero too
    Plant32(Tile(11, 10) + kTrOccupant, Kind3(0)); // E: an object
    Plant32(Kind3(0) + kEntKind, kKindObject3);
    EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {e}, {}), west);
    EXPECT_EQ(CallChanging(HasAdjacentOpponent_routine, {e}, {}), 1u);
    Plant32(Tile(9, 10) + kTrOccupant, 0);
    EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {e}, {}), se);

    // Seen from the side-2 actor, side 0 is the other side.
    EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {se}, {}), e);

    // In the corner the off-grid neighbours are the default tile, whose
    // occupant word is 0.
    const u32 corner = Stand(6, 0, 0, 1);
    EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {corner}, {}), 0u);
    Stand(7, 1, 1, 0);
    EXPECT_EQ(CallChanging(HasAdjacentOpponent_routine, {corner}, {}), 1u);

    // Off the grid the position is a pair of signed halfwords: one tile off,
    // the neighbour on the grid is found; far off, none, where a byte's read
    // of the position (0) would find the one at column or row 1.
    Plant32(Tile(1, 1) + kTrOccupant, 0);
    Plant32(Tile(0, 0) + kTrOccupant, 0);
    const u32 edgeX = Stand(8, 0, 5, 0), edgeY = Stand(9, 5, 0, 0);
    Stand(10, 1, 5, 0);
    Stand(11, 5, 1, 0);
    struct Case {
        u32 x, y, want;
    };
    for (const Case& c : {Case{0xFFFF, 5, edgeX}, Case{5, 0xFFFF, edgeY}, Case{0xFF00, 5, 0}, Case{5, 0xFF00, 0}}) {
        Put16(corner + kEntTileX, c.x);
        Put16(corner + kEntTileY, c.y);
        EXPECT_EQ(CallChanging(FindAdjacentOpponent_routine, {corner}, {}), c.want) << c.x << "," << c.y;
    }
}

TEST_F(GridQueriesTest, OneShotRequestBytes) {
    struct Case {
        const fen::Routine *get, *set;
        u32 field, other;
    } cases[] = {{&ModeFlag12B24Get_routine, &ModeFlag12B24Set_routine, kMsByte12B24, kMsByte12B25},
                 {&ModeFlag12B25Get_routine, &ModeFlag12B25Set_routine, kMsByte12B25, kMsByte12B24}};
    for (const Case& c : cases) {
        SetMs8(c.other, 0x5A);
        for (u32 value : {0x1FFu, 0u}) {
            fentest::MemoryWatch watch = WatchMemory();
            Call(*c.set, {value});
            watch.ExpectStores({{Ms(c.field), 1, value & 0xFF}}); // the low byte alone
            EXPECT_EQ(CallChanging(*c.get, {}, {}), value & 0xFF);
        }
        SetMs8(c.field, 0x80);
        EXPECT_EQ(CallChanging(*c.get, {}, {}), 0x80u) << "unsigned";
    }
}

TEST_F(GridQueriesTest, GridKindClasses) {
    struct Case {
        u32 kind, is113, klass;
    } cases[] = {{0, 0, 0}, {111, 0, 0}, {112, 0, 1}, {113, 1, 2}, {114, 0, 0}, {255, 0, 0}};
    // The byte after the kind set, so a wider read of the kind shows.
    SetMs8(kMsGridKind + 1, 0xA5);
    for (const Case& c : cases) {
        SetMs8(kMsGridKind, c.kind);
        EXPECT_EQ(CallChanging(GridKindIs113_routine, {}, {}), c.is113) << c.kind;
        EXPECT_EQ(CallChanging(GridKindClass112Or113_routine, {}, {}), c.klass) << c.kind;
    }
}

TEST_F(GridQueriesTest, SecondaryFeatureEntityOnItsTile) {
    constexpr u32 kPos = 0x021F3300;
    Put16(kPos, 17);
    Put16(kPos + 2, 6);
    SetMs16(kMsKeyPos2, 17);
    SetMs16(kMsKeyPos2 + 2, 6);
    const u32 e = Special();
    Put8(e + kEntActive, 1);
    Plant32(e + kEntHeight, 0x1234);
    // After the entity's creation: the tile's object word, then its shown byte.
    const auto lastTwo = [](fentest::MemoryWatch& w) {
        const std::vector<fentest::BusStore> all = w.Stores();
        return all.size() < 2 ? all : std::vector<fentest::BusStore>(all.end() - 2, all.end());
    };
    fentest::MemoryWatch on = WatchMemory();
    EXPECT_EQ(Call(PlaceKind5EntityOnTile_routine, {kPos}).r0, 0u);
    EXPECT_EQ(lastTwo(on), (std::vector<fentest::BusStore>{{Tile(17, 6) + kTrObject, 4, e}, {e + kEntActive, 1, 0}}));
    EXPECT_EQ(Peek32(e + kEntKind), kKindSpecial);
    EXPECT_EQ(Peek16(e + kEntTileX), 17u);
    EXPECT_EQ(Peek16(e + kEntTileY), 6u);
    EXPECT_EQ(Peek32(e + kEntHeight), 0u);
    EXPECT_EQ(Peek32(Tile(17, 6) + kTrObject), e);
    EXPECT_EQ(Peek8(e + kEntActive), 0u) << "hidden";

    // Off the grid the link lands in the scratch copy of the default tile:
    // either coordinate negative, read as a signed halfword (the lookup has
    // no upper bound, and a byte would read -256 as 0).
    const struct { u32 x, y; } offGrid[] = {{0xFFFF, 6}, {17, 0xFFFF}, {0xFF00, 6}, {17, 0xFF00}};
    Ov29Through(GridCellLookup_routine.address, &GridCellLookup); // recorded on its way
    for (const auto& c : offGrid) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        Put16(kPos, c.x);
        Put16(kPos + 2, c.y);
        Plant32(kTileScratch + kTrObject, 0);
        ForgetCalls();
        fentest::MemoryWatch off = WatchMemory();
        EXPECT_EQ(Call(PlaceKind5EntityOnTile_routine, {kPos}).r0, 0u);
        const auto wide = [](u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); };
        ExpectCallsTo(GridCellLookup_routine.address, {{wide(c.x), wide(c.y)}}); // (x, y) as signed words
        EXPECT_EQ(lastTwo(off),
                  (std::vector<fentest::BusStore>{{kTileScratch + kTrObject, 4, e}, {e + kEntActive, 1, 0}}));
        EXPECT_EQ(Peek32(kTileScratch + kTrObject), e);
        EXPECT_EQ(Peek32(kDefaultTile + kTrObject), 0u);
    }
}

// The test console with the stores below main RAM and the ITCM area
// recorded: on the console those reach the instruction TCM's mirror.
class LowStoreConsole : public fentest::TestConsole {
public:
    void ARM9Write8(u32 a, u8 v) override { Note(a), TestConsole::ARM9Write8(a, v); }
    void ARM9Write16(u32 a, u16 v) override { Note(a), TestConsole::ARM9Write16(a, v); }
    void ARM9Write32(u32 a, u32 v) override { Note(a), TestConsole::ARM9Write32(a, v); }
    std::vector<u32> low;

private:
    void Note(u32 a) {
        if (a < 0x01000000) low.push_back(a);
    }
};

// Without the secondary feature position no entity is made: the tile's
// object word is cleared and nothing is stored through the null pointer.
TEST_F(GridQueriesTest, NoSecondaryFeatureStoresNothingThroughNull) {
    constexpr u32 kPos = 0x021F3300;
    std::vector<u8> ram(0x400000);
    std::memcpy(ram.data(), nds->mainRam, ram.size());
    const std::vector<u8> itcm = nds->itcm;
    LowStoreConsole& console = UseConsole<LowStoreConsole>();
    std::memcpy(console.mainRam, ram.data(), ram.size());
    console.itcm = itcm;
    Put16(kPos, 17);
    Put16(kPos + 2, 6);
    SetMs16(kMsKeyPos2, 0xFFFF);
    SetMs16(kMsKeyPos2 + 2, 0xFFFF);
    Plant32(Tile(17, 6) + kTrObject, Kind2(4));
    EXPECT_EQ(Call(PlaceKind5EntityOnTile_routine, {kPos}).r0, 0u);
    EXPECT_EQ(Peek32(Tile(17, 6) + kTrObject), 0u);
    EXPECT_EQ(Peek32(Special() + kEntKind), kKindFree) << "the record is not made";
    EXPECT_TRUE(console.low.empty()) << std::hex << console.low.front();
}

} // namespace
} // namespace grid_queries_test

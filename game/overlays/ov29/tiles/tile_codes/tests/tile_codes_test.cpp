// The tile codes on the real grid: every plain code against a hand-worked
// table of tile flags, marks, room indices and ModeState points; the object
// codes' three stages through the real object placement, id picks, floor
// goal, grid kind, game variable, definition record, roster and kind-list
// routines, the real kind-2 entity creation, the real object placement on
// its tile and the mode's real stream; the occupant spawned for real on its
// tile (placement_fixture.h's spawn path) and re-based from the level table
// for real. The game data behind words answer by their contracts (the
// category routine, the instance initialiser, the default instance behind
// the real veneer, the records' roster routine).
#include <functional>
#include <map>

#include "game/main/roster/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace tile_codes_test {
namespace {
using namespace tile_grid_fixture;

// The code tables: highest object code 40, records by code.
constexpr u32 kHighest = 40, kPlacements = 0x021E0000, kObjects = 0x021E0200, kOccupants = 0x021E0400,
              kCodeTable = 0x021E0600, kRecords = 0x021E1000;
constexpr u32 kCode7Byte = 0x021E2000, kStyleWord = 0x021E2004, kSpecialList = 0x021E2010,
              kContentsTable = 0x021E2040, kContentsLists = 0x021E2080, kRangeLists = 0x021E2100,
              kRangeIds = 0x021E2180, kLevelTable = 0x021E21C0, kListPointers = 0x021E2240;
constexpr u32 kP = 300, kPairObject = 555, kK60 = 400, kQ = 900, kR1 = 901, kR2 = 902, kR3 = 903, kK = 1200;
constexpr u32 kRangeOffset = 0xFFFFFF00, kMsExtraOffset = 0x7B0; // -256
// Game data behind words: the category routine and the instance initialiser.
constexpr u32 kCategory = 0x021E3000, kInstanceInit = 0x021E3010, kDefaultTarget = 0x021E3020,
              kRecsRoutine = 0x021E3030, kClassTable = 0x021E3400;
// The main program's records: game state and bag, definitions, roster, kinds, variables.
constexpr u32 kGsCell = 0x021E4000, kGsState = 0x021E4010, kBag = 0x021E4800;
constexpr u32 kDefBlock = 0x021E5000, kDefTable = 0x021E5100, kDefCount = 0x200;
constexpr u32 kRosterWord = 0x021D0000, kRoster = 0x021D0100, kKindWord = 0x0225FF00, kKinds = 0x02260000;
constexpr u32 kVarGlobals = 0x021C0000, kVarLocals = 0x021C4000, kVarArea = 0x021C8000, kVarMode = 0x021C9000;
constexpr u32 kHalfTables[3] = {0x021CA000, 0x021CA100, 0x021CA200};
constexpr u32 kBlockState = 0x021CB000, kBlockTable = 0x021CB100;
// The level table the occupant is re-based from.
constexpr u32 kRowTable = 0x021E2800;

constexpr u32 kPairOp = TileEntityPairOpB_routine.address, kDefault = CallLiteralWith0And2_routine.address,
              kSpawn = SpawnEntityAt_routine.address, kRebase = RebaseEntityFromTable_routine.address,
              kPlaceAt = PlaceDefInstAt_routine.address;

// An object code's records: placement, object, occupant.
struct Placement {
    u32 subtype = 25, argument = 0, room = 0, flags = 0;
};
struct Object {
    s32 id = 0, amount = 0;
    u32 flags = 0;
};
struct Occupant {
    s32 kind = 0;
    u32 level = 0, cls = 0;
};
// An object as the object entity's creation received it; an occupant's spawn record.
struct Placed {
    u32 x, y, id, amount, flags;
    bool operator==(const Placed&) const = default;
};
struct Spawn {
    u32 kind, cls, word, extra, x, y, quiet;
    bool operator==(const Spawn&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Placed& p) {
    return o << "{" << p.x << "," << p.y << " id " << p.id << " amount " << p.amount << " flags " << p.flags << "}";
}
std::ostream& operator<<(std::ostream& o, const Spawn& s) {
    return o << "{kind " << s.kind << " cls " << s.cls << " extra " << s.extra << " at " << s.x << "," << s.y << "}";
}

class TileCodesTest : public TileGridFixture,
                      public fentest::ClibFormat<TileCodesTest>,
                      public ov29services::MainServices<TileCodesTest>,
                      public ov29generator::WithGenerator<TileCodesTest>,
                      public placement_fixture::WithSpawnPath<TileCodesTest>,
                      public ov29conditions::WithConditions<TileCodesTest>,
                      public grid_services::WithRealCreation<TileCodesTest>,
                      public grid_services::WithMessageArgs<TileCodesTest>,
                      public ov29status::WithStatusServices<TileCodesTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGenerator();
        UseGameHeap();
        UseSpawns();
        Plant32(0x0205449C, 1000); // the kind-id divisor
        Plant32(0x02343928, 0x0FFF);
        Plant32(0x02343930, kCode7Byte);
        Plant32(0x02343934, kHighest);
        for (u32 k = 0; k < 3; k++) Plant32(0x02343938 + 4 * k, kCodeTable + 4 * k);
        Fill(kCodeTable, 12 * 32, 0);
        Plant32(0x02343944, kSpecialList);
        Plant32(0x02343948, kContentsTable);
        Fill(kContentsTable, 0x40, 0);
        Plant32(0x0234394C, kP);
        Plant32(0x02343950, kPairObject);
        Plant32(0x02343954, kRangeOffset);
        Plant32(0x02343958, kRangeLists);
        Plant32(0x0234395C, kRangeIds);
        Plant32(0x02343960, kK60);
        Plant32(0x02343964, kLevelTable);
        Plant32(0x02343968, kMsExtraOffset);
        for (u32 i = 0; i < 12; i++) Put16(kRangeIds + 2 * i, 600 + i);
        for (u32 l = 0; l < 10; l++) {
            Plant32(kRangeLists + 4 * l, kListPointers + 8 * l);
            for (u32 b = 0; b < 4; b++) Put16(kListPointers + 8 * l + 2 * b, 0x100 + 10 * l + b); // past a byte
        }
        // The tenth list before the table, as a remainder of -3 reads it.
        Plant32(kRangeLists - 12, kListPointers + 0x60);
        for (u32 b = 0; b < 4; b++) Put16(kListPointers + 0x60 + 2 * b, 0x170 + b);
        for (u32 i = 0; i < 4; i++) Put16(kLevelTable + 12 * i, 0x500 + i);
        Plant32(0x023442A4, kQ);
        Plant32(0x023442A8, kR1);
        Plant32(0x023442AC, kR2);
        Plant32(0x023442B4, kR3);
        Plant32(0x023443B0, kK);
        // SelectGridStyleWord on grid-kind index 26: its first style word.
        Plant32(0x02336650, kStyleWord);
        Plant32(0x0233664C, 0x5717);
        SetMs16(kMsLayoutId, 26);
        SetMs8(kMsGridKind, 0); // no fixed layout
        UseObjectServices();
        UseMainRecords();
        ForgetCalls();
    }

    // The object entity's creation, the default instance veneer, the
    // category routine and the instance initialiser; the occupant's spawn
    // and set-up.
    void UseObjectServices() {
        Plant32(0x0200CAF8, kCategory);
        Fake(kCategory, [this](u32* r) {
            const auto it = categories.find(static_cast<s32>(r[0]));
            return it == categories.end() ? 0u : it->second;
        });
        Plant32(0x0200CF68, kInstanceInit);
        // (DefInst, id, 0, c): the instance of the id, kind byte 0x10.
        Fake(kInstanceInit, [this](u32* r) {
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 0u);
            Put8(r[0], 0x10);
            Put8(r[0] + 1, 0);
            Put16(r[0] + 2, 0xEEEE);
            Put16(r[0] + 4, r[1]);
            Put16(r[0] + 6, 0);
        });
        // The real CallLiteralWith0And2 (DefInst, id) continues at the routine
        // of its word with (DefInst, id, 0, 2): the id's default instance.
        Plant32(0x02344BF4, kDefaultTarget);
        Fake(kDefaultTarget, [this](u32* r) {
            EXPECT_EQ(r[2], 0u);
            EXPECT_EQ(r[3], 2u);
            Put8(r[0], 0x20);
            Put16(r[0] + 2, 0x0D0D);
            Put16(r[0] + 4, r[1]);
        });
        Ov29Through(kDefault, &CallLiteralWith0And2);
        // TileEntityPairOpB(position, DefInst, 1) for real, recorded: the
        // object made on the tile (no grid kind of the class table checks
        // the tile first); its call through GameRecsCall's word goes to the
        // ROM's roster routine with the bag's 50 records.
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine, [](u32* r) {
            EXPECT_EQ(r[0], kBag);
            EXPECT_EQ(r[1], 50u);
        });
        Ov29Through(kPairOp, &TileEntityPairOpB, [this](u32* r) {
            EXPECT_EQ(r[2], 1u);
            // The position and the instance are the placing routine's frame: at its SP, then 4 above.
            EXPECT_EQ(r[0], r[fen::SP]);
            EXPECT_EQ(r[1], r[fen::SP] + 4);
            placed.push_back({Peek16(r[0]), Peek16(r[0] + 2), Peek16(r[1] + 4), Peek16(r[1] + 2), Peek8(r[1])});
        });
        // SpawnEntityAt(record, 1) and RebaseEntityFromTable(entity, level,
        // byte) for real, the spawn records recorded.
        Ov29Through(kSpawn, &SpawnEntityAt, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            spawns.push_back({Peek16(r[0]), Peek8(r[0] + 2), Peek32(r[0] + 4), Peek16(r[0] + 8), Peek16(r[0] + 10),
                              Peek16(r[0] + 12), Peek8(r[0] + 14)});
        });
        Ov29Through(kRebase, &RebaseEntityFromTable);
    }
    // The spawn path (placement_fixture.h) over the grid: every kind-table
    // accessor reads the test's kind table, the real condition tests with
    // nothing held, the status mask; level row l of the table holds the
    // maximum 100 + l and the stats l + 1 to l + 4.
    void UseSpawns() {
        for (u32 pool : entity_grid_fixture::kKindTablePools) Plant32(pool, kKindWord);
        Plant32(kKindWord, kKinds);
        Fill(kKinds, roster::kKindEntrySize * 1200, 0);
        RealConditionB(conditions);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        UseIdRows();
        UseSpawnPath();
        Plant32(0x022E163C, GetTilePtr_routine.address); // behind CallWithEntityXY
        Plant32(0x022FBF04, kRowTable);
        for (u32 l = 0; l < 10; l++) {
            Put16(kRowTable + 12 * l + 2, 100 + l);
            for (u32 j = 0; j < 4; j++) Put8(kRowTable + 12 * l + 6 + j, l + 1 + j);
        }
    }
    // The occupant on tile (x, y): a live actor of the second list.
    u32 OccupantOf(u32 x, u32 y) { return Peek32(Tile(x, y) + kTrOccupant); }
    std::set<std::pair<u32, u32>> conditions;
    // The bag, the definition records, the roster block, the kind table, the
    // game variables, the level halfword tables and entry block 5.
    void UseMainRecords() {
        Plant32(0x0200D30C, kGsCell);
        Plant32(kGsCell, kGsState);
        Plant32(kGsState + 900, kBag);
        Fill(kBag, 6 * 50, 0);
        for (u32 pool : {0x0200E7E4u, 0x0200E824u}) Plant32(pool, kDefBlock);
        Plant32(kDefBlock + 4, kDefTable);
        Plant32(0x0200E860, kDefCount);
        Fill(kDefTable, kDefCount * 16, 0);
        for (u32 pool : {0x020568A0u, 0x020563B8u, 0x02059114u}) Plant32(pool, kRosterWord);
        Plant32(kRosterWord, kRoster);
        Fill(kRoster + roster::kRecvEntries, 4 * roster::kMemberSize, 0);
        Plant32(0x02052BB4, kKindWord);
        Plant32(kKindWord, kKinds);
        for (u32 pool : {0x0204B4E0u, 0x0204B494u, 0x0204B42Cu, 0x0204B2FCu}) Plant32(pool, kVarGlobals);
        for (u32 pool : {0x0204B4E8u, 0x0204B498u, 0x0204B430u}) Plant32(pool, kVarLocals);
        for (u32 pool : {0x0204B4E4u, 0x0204B2F8u}) Plant32(pool, kVarArea);
        for (u32 pool : {0x0204AFCCu, 0x0204B024u, 0x0204AFF4u, 0x0204B014u}) Plant32(pool, kVarMode);
        Fill(kVarGlobals, 0x400 * 16, 0);
        Fill(kVarArea, 1024, 0);
        Fill(kVarMode, 16, 0);
        Variable(0x4E, 1, 0x10, 64);
        Variable(0x4F, 1, 0x20, 64);
        Variable(0x54, 1, 0x30, 64);
        Variable(93, 5, 0x40, 1); // a halfword: only its low byte counts
        const u32 halfPools[3] = {0x0204F8A4, 0x0204F8C0, 0x0204F8DC};
        for (u32 i = 0; i < 3; i++) {
            Plant32(halfPools[i], kHalfTables[i]);
            Put16(kHalfTables[i] + 2, 0x41 + i); // the halfword of group 1
        }
        SetMs8(kMsAreaId, 200); // an id past the group tables: group 1
        // Entry block 5 without categories: its pick is "none", shown as 70.
        Plant32(0x022E7BA8, 1);
        Plant32(0x022E7BAC, kBlockState);
        Plant32(kBlockState, kBlockTable);
        Plant32(0x022E7BB0, 0);
        Fill(kBlockTable, 2832 * 6, 0);
    }
    void Variable(u32 id, u32 kind, u32 location, u32 count) {
        const u32 d = kVarGlobals + 16 * id;
        Put16(d + 0, kind);
        Put16(d + 4, location);
        Put16(d + 8, count);
    }
    void SetVariable(u32 id, u32 i, u32 v) { Call(GameVarSetAt_routine, {0, id, i, v}); }

    // Object code c's three records.
    void Define(u32 code, Placement a, Object b = {}, Occupant c = {}) {
        const u32 i = code - 16, rec = kRecords + 0x20 * i;
        Plant32(kCodeTable + 12 * i + 0, rec);
        Plant32(kCodeTable + 12 * i + 4, rec + 8);
        Plant32(kCodeTable + 12 * i + 8, rec + 0x18);
        Put8(rec + 0, a.subtype), Put8(rec + 1, a.argument), Put8(rec + 2, a.room), Put8(rec + 3, a.flags);
        Put16(rec + 8, static_cast<u32>(b.id)), Put16(rec + 10, static_cast<u32>(b.amount));
        Plant32(rec + 12, b.flags);
        Put16(rec + 0x18, static_cast<u32>(c.kind)), Put8(rec + 0x1A, c.level), Put8(rec + 0x1B, c.cls);
    }
    u32 Apply(u32 x, u32 y, u32 code, u32 objectFlag = 1) {
        if (nds->openWatches != 0) return Call(ApplyTileCode_routine, {Tile(x, y), code, x, y}, {objectFlag}).r0;
        // The tile's flags, display and room stored at their widths: a code
        // that changes only their low bits shows it no other way.
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(ApplyTileCode_routine, {Tile(x, y), code, x, y}, {objectFlag}).r0;
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
        return result;
    }
    u32 TileFieldWidth(u32 a) {
        const u32 tiles = Tile(0, 0);
        if (a < tiles || a >= tiles + kGridRows * kTileRowBytes) return 0;
        const u32 at = (a - tiles) % kTileBytes;
        return at == kTrFlags || at == kTrDisplay ? 2 : at == kTrRoom ? 1 : 0;
    }
    std::map<s32, u32> categories;
    std::vector<Placed> placed;
    std::vector<Spawn> spawns;
};

// Each plain code on a tile of terrain 3 with bits 0x20, 0x40 and 0x100,
// marks 0x5AF7 (a high byte of their own) and room 0x55; by hand from the code table.
TEST_F(TileCodesTest, PlainCodesSetTerrainFlagsAndRoom) {
    struct Case {
        u32 code, flags, marks, room;
    } cases[] = {
        {0, 0x0161, 0x5AF7, 0},
        {1, 0x0060, 0x5AF7, 0xFF},
        {2, 0x0170, 0x5AF7, 0xFF},
        {3, 0x0163, 0x5AF7, 0x55},
        {5, 0x0162, 0x5AF7, 0},
        {6, 0x0163, 0x5AF7, 0xFF},
        {7, 0x0173, 0x5AF7, 0xFF},
        {8, 0x0161, 0x5AF5, 0},
        {9, 0x0161, 0x5AF7, 0xFF},
        {10, 0x0173, 0x5AF7, 0xFF},
        {11, 0x0961, 0x5AF7, 0},
        {12, 0x1971, 0x5AF7, 0},
        {13, 0x2971, 0x5AF7, 0},
        {14, 0x0170, 0x5AF7, 0xFF},
        {15, 0x0163, 0x5AF7, 0x55},
        {107, 0x0161, 0x5AF5, 0},
        {108, 0x0961, 0x5AF5, 0},
        {41, 0x0161, 0x5AF7, 0x55},
        {0x0FFF, 0x0161, 0x5AF7, 0x55},
        {0x7000 | 3, 0x0163, 0x5AF7, 0x55}, // the parameter bits are no part of the code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Put16(Tile(9, 7) + kTrFlags, 0x0163);
        Put16(Tile(9, 7) + kTrDisplay, 0x5AF7);
        Put8(Tile(9, 7) + kTrRoom, 0x55);
        Put8(kCode7Byte, 0);
        // The tile's three fields and nothing else, but code 7's byte and
        // style word and the primary feature's point of codes 8 and 107.
        std::vector<fentest::ChangedBytes> rows = {
            fentest::At16(Tile(9, 7) + kTrFlags, c.flags), fentest::At16(Tile(9, 7) + kTrDisplay, c.marks),
            fentest::At8(Tile(9, 7) + kTrRoom, c.room), fentest::At8(kCode7Byte, c.code == 7 ? 1 : 0)};
        if (c.code == 7) rows.push_back(fentest::At32(kStyleWord, 0x5717));
        if (c.code == 8 || c.code == 107)
            for (const auto& row : {fentest::At16(Ms(0xCCE4), 9), fentest::At16(Ms(0xCCE6), 7)}) rows.push_back(row);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Apply(9, 7, c.code), 0u);
        watch.ExpectChanges(rows);
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
    }
    EXPECT_EQ(Peek32(kStyleWord), 0x5717u) << "code 7's grid routine ran";
    EXPECT_EQ(Ms16(0xCCE4), 9u) << "codes 8 and 107: the primary feature";
    EXPECT_EQ(Ms16(0xCCE6), 7u);
    // On a fixed-layout floor codes 12 and 13 leave a wall.
    SetMs8(kMsGridKind, 5);
    for (u32 code : {12u, 13u}) {
        Put16(Tile(9, 7) + kTrFlags, 0x0163);
        Put8(Tile(9, 7) + kTrRoom, 0x55);
        fentest::MemoryWatch watch = WatchMemory();
        Apply(9, 7, code);
        watch.ExpectChanges({fentest::At16(Tile(9, 7) + kTrFlags, code == 12 ? 0x1970 : 0x2970),
                             fentest::At8(Tile(9, 7) + kTrRoom, 0)});
    }
}

// The point codes store (x, y) and their parameter byte p - 1 (255 for p 0);
// code 109 records its tile and puts a kind-11 entity on it.
TEST_F(TileCodesTest, PointCodesRecordTheirTiles) {
    SetMs16(0xCCE0, 0xFFFF);
    SetMs16(kMsPairsCCEC + 20, 0x5A5A); // past the last code point's pair
    // Code 4: the extra point and code point 0, its parameter byte, the tile
    // made floor of room 0.
    const auto floorOf = [&](u32 x, u32 y) {
        return std::vector<fentest::ChangedBytes>{fentest::At16(Tile(x, y) + kTrFlags, (Flags(x, y) & ~3u) | 1),
                                                  fentest::At8(Tile(x, y) + kTrRoom, 0)};
    };
    std::vector<fentest::ChangedBytes> rows = floorOf(3, 4);
    for (const auto& row :
         {fentest::At16(Ms(0xCCE0), 3), fentest::At16(Ms(0xCCE2), 4), fentest::At16(Ms(kMsPairsCCEC), 3),
          fentest::At16(Ms(kMsPairsCCEC + 2), 4), fentest::At8(Ms(kMsBytesCD0C), 1)})
        rows.push_back(row);
    fentest::MemoryWatch watch = WatchMemory();
    Apply(3, 4, 0x2004);
    watch.ExpectChanges(rows);
    Apply(3, 4, 4);
    EXPECT_EQ(Ms8(kMsBytesCD0C), 0xFFu);
    for (u32 k = 1; k <= 4; k++) {
        rows = floorOf(10 + k, 20);
        for (const auto& row :
             {fentest::At16(Ms(kMsPairsCCEC + 4 * k), 10 + k), fentest::At16(Ms(kMsPairsCCEC + 4 * k + 2), 20),
              fentest::At8(Ms(kMsBytesCD0C + k), k - 1)})
            rows.push_back(row);
        fentest::MemoryWatch point = WatchMemory();
        Apply(10 + k, 20, 95 + k + (k << 12));
        point.ExpectChanges(rows);
    }
    EXPECT_EQ(Ms16(kMsPairsCCEC + 20), 0x5A5Au) << "code point 5 is no code's";
    // Code 0 gives 0xFF; any other its low byte less one.
    for (auto [code, byte] : {std::pair{0u, 0xFFu}, {1u, 0u}, {0x101u, 0u}, {0xFFu, 0xFEu}, {0x80000000u, 0xFFu}})
        EXPECT_EQ(CallChanging(ParamByteFromCode_routine, {code}, {}), byte) << code;

    Apply(30, 12, 109, 0); // the object flag does not stop it
    EXPECT_EQ(Ms16(kMsHalf7A4), 30u);
    EXPECT_EQ(Ms16(kMsHalf7A6), 12u);
    const u32 e = Kind2(0);
    EXPECT_EQ(Peek32(e + kEntKind), kKindObject2);
    EXPECT_EQ(Peek8(Peek32(e + kEntData)), 11u);
    EXPECT_EQ(Peek32(Tile(30, 12) + kTrObject), e);
    EXPECT_EQ(Peek8(e + kEntActive), 0u);
}

// An object code: the room index from its placement record, the object and
// the kind-2 entity only with the object flag; bit 3 makes terrain 2.
TEST_F(TileCodesTest, ObjectCodeStagesAndTheObjectFlag) {
    // An extra byte past 0x7F: handed on as the byte it is.
    Define(20, {7, 0x89, 4, 0x09}, {150, 3, 0x102});
    Ov29Through(PlaceTileObjectAt_routine.address, &PlaceTileObjectAt);
    for (u32 flag : {1u, 0u}) {
        SCOPED_TRACE(flag);
        placed.clear();
        ForgetCalls();
        Fill(Kind2(0), kGridEntityBytes, 0);
        SetMs16(kMsHalf3FC2, 0xFFFF);
        Put16(Tile(5, 6) + kTrFlags, 0x0100);
        Plant32(Tile(5, 6) + kTrObject, 0);
        Apply(5, 6, 20, flag);
        EXPECT_EQ(Peek16(Tile(5, 6) + kTrFlags), 0x0102u) << "terrain 2 after the floor";
        EXPECT_EQ(Peek8(Tile(5, 6) + kTrRoom), 4u);
        if (flag) {
            EXPECT_EQ(placed, (std::vector<Placed>{{5, 6, 150, 3, 0x12}}));
            EXPECT_EQ(Peek32(Kind3(0) + kEntKind), kKindObject3) << "the object made";
            EXPECT_EQ(Peek16(Peek32(Kind3(0) + kEntData) + 4), 150u);
            Plant32(Kind3(0) + kEntKind, kKindFree);
            EXPECT_EQ(Ms16(kMsHalf3FC2), 0u) << "the count, a halfword";
            const u32 e = Kind2(0);
            EXPECT_EQ(Peek32(e + kEntKind), kKindObject2);
            EXPECT_EQ(Peek8(Peek32(e + kEntData) + 0), 7u);
            EXPECT_EQ(Peek8(Peek32(e + kEntData) + 2), 0x89u);
            // (kind, x, y, extra byte; revealed: placement bit 0)
            ExpectCallsTo(PlaceTileObjectAt_routine.address, {{7, 5, 6, 0x89, 1}});
            EXPECT_EQ(Peek8(e + kEntActive), 1u) << "placement bit 0";
            EXPECT_EQ(Peek32(Tile(5, 6) + kTrObject), e);
        } else {
            EXPECT_TRUE(placed.empty());
            ExpectCallsTo(PlaceTileObjectAt_routine.address, {});
            EXPECT_EQ(Ms16(kMsHalf3FC2), 0xFFFFu);
            EXPECT_EQ(Peek32(Kind2(0) + kEntKind), kKindFree);
            EXPECT_EQ(Peek32(Tile(5, 6) + kTrObject), 0u);
        }
    }
    // Subtype 25 makes no kind-2 entity; no bit 3 keeps the floor.
    Define(21, {25, 9, 2, 0});
    Apply(5, 6, 21);
    EXPECT_EQ(Peek16(Tile(5, 6) + kTrFlags), 0x0101u);
    EXPECT_EQ(Peek32(Kind2(0) + kEntKind), kKindFree);
    // The object codes run from 16 to the highest one, both ends included;
    // past it only the floor is laid.
    for (u32 code : {16u, kHighest, kHighest + 1}) {
        Define(code, {25, 9, 2, 0});
        Put16(Tile(5, 6) + kTrFlags, 0x0100);
        Put8(Tile(5, 6) + kTrRoom, 0x77);
        Apply(5, 6, code);
        EXPECT_EQ(Peek16(Tile(5, 6) + kTrFlags), 0x0101u) << code;
        EXPECT_EQ(Peek8(Tile(5, 6) + kTrRoom), code <= kHighest ? 2u : 0x77u) << code;
    }
}

// Object ids with rules of their own; the placed id, amount and flag byte
// as the object entity receives them.
TEST_F(TileCodesTest, ObjectIdsByTheirRules) {
    struct Case {
        const char* what;
        s32 id;
        u32 amount, flags;
        std::function<void()> state;
        std::vector<ov29generator::Draw> draws;
        std::vector<Placed> expected;
        // PlaceDefInstAt's id, amount and check byte (none where nothing is placed).
        std::vector<u32> call = {};
    };
    constexpr u32 kFlagsHigh = 0x00A50000;
    Ov29Through(kPlaceAt, &PlaceDefInstAt);
    const auto container = [this] { Put8(kDefTable + 16 * 170 + 4, 13), Put8(kDefTable + 16 * 170 + 14, 1); };
    Put16(kSpecialList, 33), Put16(kSpecialList + 2, 34), Put16(kSpecialList + 4, 0);
    // Contents: key 7 first, then key 200 (the floor's), then the end.
    Put8(kContentsTable, 7), Plant32(kContentsTable + 4, kContentsLists);
    Put8(kContentsTable + 8, 200), Plant32(kContentsTable + 12, kContentsLists + 0x10);
    // The bytes after each key and after the end's 0 set: the keys are bytes.
    for (u32 e = 0; e < 3; e++) Put8(kContentsTable + 8 * e + 1, 0x5A);
    // Past the end an entry of the unlisted key 9, never reached.
    Put8(kContentsTable + 24, 9), Plant32(kContentsTable + 28, kContentsLists);
    Put16(kContentsLists, 44), Put16(kContentsLists + 2, 0);
    Put16(kContentsLists + 0x10, 45), Put16(kContentsLists + 0x12, 46), Put16(kContentsLists + 0x14, 0);
    std::vector<Case> cases = {
        {"178 placed", 178, 5, 0x3, [] {}, {}, {{8, 9, 178, 5, 0x13}}, {178, 5, 0}},
        {"178 with an amount below zero",
         178,
         static_cast<u32>(-5),
         0x3,
         [] {},
         {},
         {{8, 9, 178, 0, 0x13}},
         {178, static_cast<u32>(-5), 0}},
        {"178 with an amount past a byte", 178, 0x105, 0x3, [] {}, {}, {{8, 9, 178, 0x105, 0x13}}, {178, 0x105, 0}},
        {"178 held back in floor state 2", 178, 5, 0x3, [this] { SetMs8(kMsRunKind, 2); }, {}, {}},
        {"178 held back in floor state 3", 178, 5, 0x3, [this] { SetMs8(kMsRunKind, 3); }, {}, {}},
        {"178 held back by query 23", 178, 5, 0x3, [this] { SetVariable(0x4E, 23, 1); }, {}, {}},
        {"container on the special floor pair",
         170,
         0,
         0x4,
         [=, this] {
             container();
             SetMs8(kMsFloorTask + kFtActive, 1), SetMs8(kMsFloorTask + kFtKind, 3),
                 SetMs8(kMsFloorTask + kFtSubKind, 2);
         },
         {{2, 1}},
         {{8, 9, 170, 34, 0x14}},
         {170, 34, 0}},
        {"container on grid kind 113",
         170,
         0,
         0x4,
         [=, this] { container(), SetMs8(kMsGridKind, 113); },
         {{1, 0}},
         {{8, 9, 170, 70, 0x14}},
         {170, 70, 0}},
        {"container by the floor key", 170, 0, 0x4, container, {{2, 1}}, {{8, 9, 170, 46, 0x14}}, {170, 46, 0}},
        {"container of an unlisted key",
         170,
         0,
         0x4,
         [=, this] { container(), SetMs8(kMsAreaId, 9); },
         {},
         {{8, 9, 170, 73, 0x14}},
         {170, 73, 0}},
        {"P: the floor's special id",
         static_cast<s32>(kP),
         6,
         0x1,
         [this] {
             SetMs8(kMsFloorTask + kFtActive, 1), SetMs8(kMsFloorTask + kFtKind, 12);
             SetMs16(kMsFloorTask + kFtValueC, 0x123);
         },
         {},
         {{8, 9, 0x123, 6, 0x91}},
         {0x123, 6, 0}},
        {"P with an amount below zero",
         static_cast<s32>(kP),
         static_cast<u32>(-6),
         0x1,
         [this] {
             SetMs8(kMsFloorTask + kFtActive, 1), SetMs8(kMsFloorTask + kFtKind, 12);
             SetMs16(kMsFloorTask + kFtValueC, 0x123);
         },
         {},
         {{8, 9, 0x123, 0, 0x91}},
         {0x123, static_cast<u32>(-6), 0}},
        {"P with an amount past a byte",
         static_cast<s32>(kP),
         0x106,
         0x1,
         [this] {
             SetMs8(kMsFloorTask + kFtActive, 1), SetMs8(kMsFloorTask + kFtKind, 12);
             SetMs16(kMsFloorTask + kFtValueC, 0x123);
         },
         {},
         {{8, 9, 0x123, 0x106, 0x91}},
         {0x123, 0x106, 0}},
        {"P + 1: the pair object with the special id",
         static_cast<s32>(kP + 1),
         6,
         0x1,
         [this] {
             SetMs8(kMsFloorTask + kFtActive, 1), SetMs8(kMsFloorTask + kFtKind, 12);
             SetMs16(kMsFloorTask + kFtValueC, 0x124);
         },
         {},
         {{8, 9, kPairObject, 0x124, 0x91}},
         {kPairObject, 0x124, 0}},
        // j = 313 - 256 = 57: list 7.
        {"P + 13: an id and a list entry drawn",
         static_cast<s32>(kP + 13),
         9,
         0x2,
         [] {},
         {{12, 11}, {4, 2}},
         {{8, 9, 611, 0x148, 0x12}},
         {611, 0x148, 1}},
        // The drawn id is signed: 0x8001 is held as -32767 in the bag.
        {"P + 13: a negative id drawn and held",
         static_cast<s32>(kP + 13),
         9,
         0x2,
         [this] { Put16(kRangeIds + 2 * 5, 0x8001), Put16(kBag + 6 * 30 + 4, 0x8001); },
         {{12, 5}, {4, 2}},
         {{8, 9, 73, 0x148, 0x12}},
         {0xFFFF8001, 0x148, 1}},
        {"other id, not held", 160, 9, 0x2, [] {}, {}, {{8, 9, 160, 9, 0x12}}, {160, 9, 1}},
        {"an id whose low byte is 0", 0x200, 9, 0x2, [] {}, {}, {{8, 9, 0x200, 9, 0x12}}, {0x200, 9, 1}},
        // The amount is signed: below zero the instance holds none.
        {"other id, an amount below zero",
         160,
         static_cast<u32>(-9),
         0x2,
         [] {},
         {},
         {{8, 9, 160, 0, 0x12}},
         {160, static_cast<u32>(-9), 1}},
        {"other id, an amount past a byte", 160, 0x109, 0x2, [] {}, {}, {{8, 9, 160, 0x109, 0x12}}, {160, 0x109, 1}},
        {"other id, held: 73",
         160,
         9,
         0x2,
         [this] { Put16(kBag + 6 * 30 + 4, 160); },
         {},
         {{8, 9, 73, 9, 0x12}},
         {160, 9, 1}},
        {"other id below zero, held: 73",
         -160,
         9,
         0x2,
         [this] { Put16(kBag + 6 * 30 + 4, 0xFF60); },
         {},
         {{8, 9, 73, 9, 0x12}},
         {static_cast<u32>(-160), 9, 1}},
        // The lists' amounts are signed too: list 7's entry 2 below zero.
        {"P + 13: an amount below zero drawn",
         static_cast<s32>(kP + 13),
         9,
         0x2,
         [this] { Put16(kListPointers + 8 * 7 + 4, 0x8148); },
         {{12, 11}, {4, 2}},
         {{8, 9, 611, 0, 0x12}},
         {611, 0xFFFF8148, 1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMs8(kMsRunKind, 0);
        SetMs8(kMsGridKind, 0);
        SetMs8(kMsAreaId, 200);
        Fill(Ms(kMsFloorTask), kFloorTaskBytes, 0);
        Fill(kBag, 6 * 50, 0);
        Fill(kVarArea, 1024, 0);
        Fill(kDefTable + 16 * 170, 16, 0);
        Put16(kRangeIds + 2 * 5, 605);
        // The flags word past a halfword: handed on whole, the object keeps its low byte.
        Define(22, {}, {c.id, static_cast<s32>(c.amount), c.flags | kFlagsHigh});
        c.state();
        PlantDraws(c.draws);
        placed.clear();
        ForgetCalls();
        Apply(8, 9, 22);
        EXPECT_EQ(placed, c.expected);
        EXPECT_EQ(DrawsTaken(), c.draws.size());
        // (id, x, y, amount; flags word, check): the floor's special ids OR 0x80 into the flags.
        const u32 special = c.id == static_cast<s32>(kP) || c.id == static_cast<s32>(kP + 1) ? 0x80 : 0;
        ExpectCallsTo(kPlaceAt, c.call.empty()
                                    ? std::vector<fentest::ArgList>{}
                                    : std::vector<fentest::ArgList>{
                                          {c.call[0], 8, 9, c.call[1], c.flags | kFlagsHigh | special, c.call[2]}});
    }
}

// A remainder by 10 keeps the sign of j: j = -3 reads the list three words
// before the table.
TEST_F(TileCodesTest, RangeIdRemainderHasTheSignOfItsDividend) {
    Plant32(0x02343954, static_cast<u32>(-static_cast<s32>(kP + 15)));
    Define(22, {}, {static_cast<s32>(kP + 12), 1, 0});
    PlantDraws({{12, 3}, {4, 1}});
    Apply(8, 9, 22);
    EXPECT_EQ(placed, (std::vector<Placed>{{8, 9, 603, 0x171, 0x10}}));
}

// The instance: counted ids (category 6) take their default without a
// positive amount; other ids store the amount or 0.
TEST_F(TileCodesTest, InstanceTakesItsAmountByCategory) {
    constexpr u32 kInst = 0x021E7A00;
    struct Case {
        u32 category;
        s32 amount;
        bool byDefault;
        u32 stored;
    } cases[] = {{6, 5, false, 5}, {6, 0, true, 0x0D0D}, {6, -1, true, 0x0D0D},
                 {0, 7, false, 7}, {3, -4, false, 0},    {9, 0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category * 100 + c.amount);
        categories[88] = c.category;
        ForgetCalls();
        Fill(kInst, 8, 0xCC);
        {
            // The whole instance: the flags with the byte ORed in, the
            // amount, the id, the rest cleared by its initialiser.
            fentest::MemoryWatch watch = WatchMemory();
            Call(BuildDefInst_routine, {kInst, 88, static_cast<u32>(c.amount), 0x1A3});
            const u8 kept = c.byDefault ? 0xCC : 0; // the default instance leaves its other bytes
            watch.ExpectChanges({{kInst,
                                  {static_cast<u8>((c.byDefault ? 0x20u : 0x10u) | 0xA3u), kept,
                                   static_cast<u8>(c.stored), static_cast<u8>(c.stored >> 8), 88, 0, kept, kept}}});
        }
        using Calls = std::vector<fentest::ArgList>;
        ExpectCallsTo(kDefault, c.byDefault ? Calls{{kInst, 88}} : Calls{});         // (DefInst, id)
        ExpectCallsTo(kInstanceInit, c.byDefault ? Calls{} : Calls{{kInst, 88, 0}}); // (DefInst, id, 0)
        EXPECT_EQ(Peek16(kInst + 4), 88u);
        EXPECT_EQ(Peek16(kInst + 2), c.stored);
        EXPECT_EQ(Peek8(kInst), (c.byDefault ? 0x20u : 0x10u) | 0xA3u) << "the flag byte's low byte ORed in";
    }
}

// The check byte alone makes a held id into 73; the count grows by one.
TEST_F(TileCodesTest, PlacementChecksTheBagOnlyWhenAsked) {
    SetMs16(kMsHalf3FC2, 0); // nothing placed yet
    Put16(kBag + 6 * 49 + 4, 61);
    // Each placement counted once at the counter's width (the instance lives
    // in the frame; the object made is the real tile operation's).
    const std::pair<std::vector<u32>, std::vector<u32>> calls[] = {
        {{61, 2, 3, 4}, {0x105, 0x100}}, {{61, 5, 6, 7}, {0x05, 1}}, {{62, 5, 6, 7}, {0x05, 1}}};
    u32 count = 0;
    for (const auto& [args, stack] : calls) {
        fentest::MemoryWatch watch = WatchMemory();
        Call(PlaceDefInstAt_routine, {args[0], args[1], args[2], args[3]}, {stack[0], stack[1]});
        // (The halfword before it the tile operation's object count.)
        watch.ExpectChangesWithin({{Ms(kMsHalf3FC2) - 0x10, Ms(kMsHalf3FC2) + 0x10}},
                                  std::vector<fentest::ChangedBytes>{fentest::At16(Ms(kMsHalf3FC2), ++count)} +
                                      watch.AsLeftWithin({{Ms(kMsHalf3FC2) - 2, Ms(kMsHalf3FC2)}}));
    }
    EXPECT_EQ(placed, (std::vector<Placed>{{2, 3, 61, 4, 0x15}, {5, 6, 73, 7, 0x15}, {5, 6, 62, 7, 0x15}}));
    EXPECT_EQ(Ms16(kMsHalf3FC2), 3u);
}

// Random list ids: 73 for an empty list (one draw made), placeholders K..K+3
// for the team member's kind entries.
TEST_F(TileCodesTest, ListIdsAndTheirPlaceholders) {
    constexpr u32 kList = 0x021E7800, kKind = 77;
    // The team's selected member 2 of kind 77, entries 52 + 2i: 0x31, 0, 0x33, 0x34.
    Put8(kRoster + roster::kBlockCurTeam, 0);
    Put16(kRoster + roster::kBlockSelected, 2);
    Plant32(kRoster + roster::kBlockCurRecords, kRoster + 0x100);
    Put16(kRoster + 0x100 + 2 * roster::kTeamRecSize + 0x0C, kKind);
    const u32 halves[4] = {0x31, 0, 0x33, 0x34};
    for (u32 i = 0; i < 4; i++) Put16(kKinds + roster::kKindEntrySize * kKind + 52 + 2 * i, halves[i]);
    // The kind entries asked for (kind, index), recorded on the real lookup:
    // the fourth is asked for once only, whether as the placeholder's own or
    // as the fallback.
    MainThrough(KindDefHalf52At_routine.address, &KindDefHalf52At);
    struct Case {
        const char* what;
        std::vector<u32> list;
        u32 draw, expected;
        std::vector<fentest::ArgList> entries;
        u32 fourth = 0x34;
    } cases[] = {{"empty", {}, 0, 73, {}},
                 {"plain ids, duplicates counted", {5, 9, 5}, 2, 5, {}},
                 {"plain ids", {5, 9, 5}, 1, 9, {}},
                 {"K", {kK}, 0, 0x31, {{kKind, 0}}},
                 {"K + 1 falls back to the fourth", {kK + 1}, 0, 0x34, {{kKind, 1}, {kKind, 3}}},
                 {"K + 2", {kK + 2}, 0, 0x33, {{kKind, 2}}},
                 {"K + 3 is the fourth", {kK + 3}, 0, 0x34, {{kKind, 3}}},
                 {"K + 3 without a fourth gives 0", {kK + 3}, 0, 0, {{kKind, 3}}, 0},
                 {"K + 1 without a fourth gives 0", {kK + 1}, 0, 0, {{kKind, 1}, {kKind, 3}}, 0},
                 {"K + 4 is an id", {kK + 4}, 0, kK + 4, {}},
                 {"K - 1 is an id", {kK - 1, 8}, 0, kK - 1, {}},
                 {"an id below zero is read with its sign", {9, 0xFF9C}, 1, 0xFFFFFF9C, {}}};
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(kKinds + roster::kKindEntrySize * kKind + 58, c.fourth);
        SCOPED_TRACE(c.what);
        for (u32 i = 0; i < c.list.size(); i++) Put16(kList + 2 * i, c.list[i]);
        Put16(kList + 2 * c.list.size(), 0);
        const u32 n = static_cast<u32>(c.list.size());
        PlantDraws({{n, c.draw}});
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PickRandomListId_routine, {kList}).r0, c.expected);
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
        EXPECT_EQ(DrawsTaken(), 1u);
        ExpectCallsTo(KindDefHalf52At_routine, c.entries);
    }
}

// The floor's substitutions around kind Q.
TEST_F(TileCodesTest, SpawnKindsTheFloorSubstitutes) {
    SetMs16(kMsFloorTask + kFgKindList, 0x0610);
    SetMs16(kMsFloorTask + kFgKindList + 2, 0x0620);
    SetMs16(kMsFloorTask + kFgKindList + 4, 0xFFF0);
    SetMs16(kMsRunParam02, 17);
    struct Case {
        const char* what;
        u32 id;
        std::function<void()> state;
        u32 expected;
    } cases[] = {
        {"0", 0, [] {}, 0},
        {"Q", kQ, [] {}, 0},
        {"Q + 1", kQ + 1, [] {}, 0x0610},
        {"Q + 3", kQ + 3, [] {}, 0x0610},
        {"Q + 2", kQ + 2, [] {}, 0x0620},
        {"Q + 4", kQ + 4, [] {}, 0x0620},
        {"Q + 5", kQ + 5, [] {}, 0xFFFFFFF0},
        {"Q - 628, variable 93 set", kQ - 628, [this] { SetVariable(93, 0, 0x0101); }, kR1},
        {"Q - 628, its low byte 0", kQ - 628, [this] { SetVariable(93, 0, 0x0100); }, kR2},
        {"0x690 - Q, state flag 1", 0x690 - kQ, [this] { SetVariable(0x4F, 17, 1); }, 552},
        {"0x690 - Q, state flag 3", 0x690 - kQ, [this] { SetVariable(0x4F, 17, 1), SetVariable(0x54, 17, 1); }, kR3},
        {"0x690 - Q, floor state 1", 0x690 - kQ, [this] { SetVariable(0x4F, 17, 1), SetMs8(kMsRunKind, 1); }, kR3},
        {"another id", 0xFFFFFFF9, [] {}, 0xFFFFFFF9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kVarArea, 1024, 0);
        SetMs8(kMsRunKind, 0);
        c.state();
        // A lookup: nothing stored.
        EXPECT_EQ(CallChanging(MapSpawnKindId_routine, {c.id}, {}), c.expected);
    }
}

// The occupant stage, whatever the object flag: kind K60 stands for the
// roster member of its class, other kinds take their extra value by class.
TEST_F(TileCodesTest, OccupantsSpawnWithTheirExtraValue) {
    const auto member = [this](u32 n, u32 flags, u32 kind, u32 extra) {
        const u32 m = kRoster + roster::kRecvEntries + roster::kMemberSize * n;
        Put8(m, flags), Put8(m + 1, extra), Put16(m + 4, kind);
    };
    // The id list holds 60 with the value 9 in bits 9-15.
    Plant32(0x022E7EC0, kModeStatePointerWord);
    Plant32(Ms(0x3E20), 1);
    Put16(Ms(kMsIdList) + 6, 60);
    Put16(Ms(kMsIdList) + 0, 9 << 9);
    SetMs16(kMsExtraOffset, 0x0777);
    struct Case {
        const char* what;
        s32 kind;
        u32 level, cls, code;
        std::function<void()> state;
        std::vector<Spawn> expected;
        bool rebased;
    } cases[] = {
        {"no kind", 0, 0, 0, 23, [] {}, {}, false},
        {"K60, member of class 13",
         static_cast<s32>(kK60),
         0,
         13,
         23,
         [=] { member(0, 0, 0, 0), member(1, 1, 0, 0), member(2, 1, 0x0321, 5); },
         {{0x321, 13, 0, 5, 8, 9, 0}},
         false},
        {"K60, its member not in use",
         static_cast<s32>(kK60),
         0,
         12,
         23,
         [=] { member(0, 1, 0x0321, 5); },
         {},
         false},
        {"K60 of another class takes member 0",
         static_cast<s32>(kK60),
         0,
         3,
         23,
         [=] { member(0, 1, 0x0322, 6); },
         {{0x322, 3, 0, 6, 8, 9, 0}},
         false},
        {"K60 without members", static_cast<s32>(kK60), 0, 3, 23, [] {}, {{60, 3, 0, 9, 8, 9, 0}}, false},
        {"class 6: level table, set up", 500, 2, 6, 23 + (3 << 12), [] {}, {{500, 6, 0, 0x502, 8, 9, 0}}, true},
        {"class 10: level table, set up", 500, 3, 10, 23, [] {}, {{500, 10, 0, 0x503, 8, 9, 0}}, true},
        {"class 1", 500, 0, 1, 23, [] {}, {{500, 1, 0, 0x41, 8, 9, 0}}, false},
        {"class 4", 500, 0, 4, 23, [] {}, {{500, 4, 0, 0x42, 8, 9, 0}}, false},
        {"class 5", 500, 0, 5, 23, [] {}, {{500, 5, 0, 0x43, 8, 9, 0}}, false},
        {"kind K60 + 604",
         static_cast<s32>(kK60 + 604),
         0,
         2,
         23,
         [] {},
         {{kK60 + 604, 2, 0, 0x777, 8, 9, 0}},
         false},
        {"other class", 500, 0, 2, 23, [] {}, {{500, 2, 0, 0, 8, 9, 0}}, false},
        // The level index is a byte to 255, for the table and the re-base.
        {"class 6: a level index past 0x7F",
         500,
         0x85,
         6,
         23,
         [this] {
             Put16(kLevelTable + 12 * 0x85, 0x585);
             Put16(kRowTable + 12 * 0x85 + 2, 100 + 0x85);
             for (u32 j = 0; j < 4; j++) Put8(kRowTable + 12 * 0x85 + 6 + j, 0x85 + 1 + j);
         },
         {{500, 6, 0, 0x585, 8, 9, 0}},
         true},
        // The member's extra byte past 0x7F, not widened with a sign.
        {"K60, member of class 14 with an extra byte past 0x7F",
         static_cast<s32>(kK60),
         0,
         14,
         23,
         [=] { member(0, 1, 0x0321, 5), member(3, 1, 0x0323, 0x85); },
         {{0x323, 14, 0, 0x85, 8, 9, 0}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kRoster + roster::kRecvEntries, 4 * roster::kMemberSize, 0);
        c.state();
        Define(23, {}, {}, {c.kind, c.level, c.cls});
        // The last case's occupant gone.
        if (const u32 old = OccupantOf(8, 9)) Plant32(old + kEntKind, kKindFree);
        Plant32(Tile(8, 9) + kTrOccupant, 0);
        spawns.clear();
        ForgetCalls();
        Apply(8, 9, c.code, 0);
        EXPECT_EQ(spawns, c.expected);
        const u32 e = OccupantOf(8, 9);
        if (c.expected.empty()) {
            EXPECT_EQ(e, 0u) << "nobody spawned";
            continue;
        }
        ASSERT_NE(e, 0u) << "the occupant made on its tile";
        const u32 d = Peek32(e + kEntData);
        EXPECT_EQ(Peek32(e + kEntKind), kKindActor);
        EXPECT_EQ(Peek16(d + kDataId), c.expected[0].kind);
        EXPECT_EQ((std::vector<u32>{Peek16(e + kEntTileX), Peek16(e + kEntTileY)}), (std::vector<u32>{8, 9}));
        const auto rebases = CallsTo(kRebase);
        ASSERT_EQ(rebases.size(), c.rebased ? 1u : 0u);
        const u32 byte = (c.code >> 12) == 0 ? 0xFFu : (c.code >> 12) - 1; // the parameter byte
        if (c.rebased) {
            EXPECT_EQ(rebases[0].r0, e);
            EXPECT_EQ(Peek8(d + kDataRebased), 1u);
            EXPECT_EQ(Peek16(d + kDataRowIndex), c.level);
            EXPECT_EQ(Peek8(d + kDataPendingDir), byte);
            EXPECT_EQ(Bytes(d + kDataStatsA, 4),
                      (std::vector<u8>{static_cast<u8>(c.level + 1), static_cast<u8>(c.level + 2),
                                       static_cast<u8>(c.level + 3), static_cast<u8>(c.level + 4)}))
                << "the row's stats";
        } else {
            EXPECT_EQ(Peek8(d + kDataRebased), 0u);
            EXPECT_EQ(Peek8(d + kDataPendingDir), 0xFFu) << "the fresh entity's row byte";
        }
    }
}

} // namespace
} // namespace tile_codes_test

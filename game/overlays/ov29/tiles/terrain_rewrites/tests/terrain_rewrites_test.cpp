// The grid-wide terrain rewrites on the planted grid: refusals, the first pass
// over the inner tiles with its ring, the second pass over unreached tiles,
// flag 0x40 spread over the grid, the third list's area bytes and landings,
// and the conversion of terrain 2. The log, the waits, the trigger-tile
// check, the third list's class refresh, the landing routines, the grid-kind
// test, the connectivity fill and the grid's derived state (direction masks,
// area borders and table, tile shapes, the overview's repaint) are the real
// routines, behind recorders; the ROM routines behind the fixed-kind veneer's
// and the grid-kind dispatch's words answer by their contracts, and the view
// redraw (a widescreen hook's routine) is recorded.
#include <utility>

#include "game/overlays/ov29/tests/move_fixture.h"

namespace terrain_rewrites_test {
namespace {
using namespace move_fixture;

constexpr u32 kRefused = 1001, kDone = 1002, kRebuilt = 1003, kNone = 1011, kTableRefused = 1012, kConverted = 1013,
              kBusy = 3584, kSound = 528;
constexpr u32 kSpecial = GridKindSpecial_routine.address, kConnected = CheckGridConnected_routine.address,
              kMasks = UpdateTileMasks_routine.address, kBorders = BuildAreaBorderLists_routine.address,
              kAreas = BuildAreaTable_routine.address, kShapes = UpdateAllTileShapes_routine.address,
              kRedraw = RedrawGridArea_routine.address, kDraw = DrawGridView_routine.address,
              kKindTest = FixedKindVeneer_routine.address, kShape = UpdateTileShape_routine.address,
              kThirdClass = RefreshThirdListTileClass_routine.address, kTrigger = CheckTriggerTile_routine.address,
              kVeneerA = 0x02242100;
constexpr u32 kClassFlag = 0x02242000, kClassTable = 0x02242100, kKindTarget = 0x02242200,
              kDispatchTarget = 0x02242210, kRandCell = 0x02242220;
// A grid kind without a fixed layout, and one with.
constexpr u32 kPlainKind = 170, kFixedLayoutKind = 12;
constexpr u32 kOpened = 0x400, kUnreached = 0x8000, kKeep = 0x100, kFlag08 = 0x08;
using Tile2 = std::pair<s32, s32>;

class TerrainRewritesTest : public MoveFixture {
protected:
    // The tile fields the rewrites store, by width (0: no field named).
    u32 TileFieldWidth(u32 a) {
        const u32 tiles = Tile(0, 0);
        if (a < tiles || a >= tiles + kGridRows * kTileRowBytes) return 0;
        const u32 at = (a - tiles) % kTileBytes;
        return at == kTrFlags || at == kTrDisplay ? 2 : at == kTrRoom ? 1 : 0;
    }
    void SetUp() override {
        MoveFixture::SetUp();
        const u32 words[][2] = {{0x0231EDC8, kModeStatePointerWord},
                                {0x0231EDCC, kRefused},
                                {0x0231EDD0, kDone},
                                {0x0231EDD4, kRebuilt},
                                {0x0231F6D4, kModeStatePointerWord},
                                {0x0231F6D8, kNone},
                                {0x0231F6DC, kTableRefused},
                                {0x0231F6E0, kConverted},
                                {0x02321248, kVeneerA}};
        for (const auto& w : words) Plant32(w[0], w[1]);
        Ov29Double(kVeneerA);
        Ov29Through(kSpecial, &GridKindSpecial);
        Put16(PlantPool(0x022F3088, 4), 0); // the log's leader-flag reset: no button held
        // FlagOrTableIs2's flag byte (clear) and class table: layout 9's
        // class is 2 where a test asks for ring terrain 3.
        Plant32(0x022E03A8, kClassFlag);
        Plant32(0x022E03AC, kClassTable);
        Put8(kClassFlag, 0);
        Fill(kClassTable, 32, 0);
        SetMs16(kMsLayoutId, 9);
        SetMs8(kMsGridKind, kPlainKind);
        // Neither rewrite done on this grid yet, none busy; the view shown.
        SetMs8(kMsByte40C4, 0);
        SetMs8(kMsByte40C7, 0);
        SetMs8(kMsByte78F, 0);
        SetMs8(kMsDisplay1A23E, 0);
        // The connectivity fill from the anchor (KeyPos1), its mode state and
        // pass counter behind its words.
        SetMs16(kMsAnchorX, 20);
        SetMs16(kMsAnchorY, 10);
        Plant32(0x02342174, kModeStatePointerWord);
        PlantPool(0x02342178, 0x40);
        Ov29Through(kConnected, &CheckGridConnected);
        // The derived state: the area border lists and table (sentinel 999),
        // the tile shapes over the game's 16-bit generator and the grid-kind
        // dispatch, whose ROM routine (grid kind) asks for no fixed variant.
        Plant32(0x0233FBE4, kModeStatePointerWord);
        Plant32(0x02337A34, 999);
        Plant32(0x02002270, kRandCell);
        Put16(kRandCell, 0);
        Plant32(0x022E089C, kDispatchTarget);
        Ov29Fake(kDispatchTarget, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind));
            return 0u;
        });
        for (auto [a, fn] : {std::pair{kMasks, &UpdateTileMasks},
                             {kBorders, &BuildAreaBorderLists},
                             {kAreas, &BuildAreaTable},
                             {kShapes, &UpdateAllTileShapes},
                             {kRedraw, &RedrawGridArea}})
            Ov29Through(a, fn);
        Ov29Double(kDraw);
        // The fixed-kind veneer runs for real; the ROM routine behind its word
        // answers `kindAllows` for the grid kind.
        Plant32(0x02344144, kKindTarget);
        Ov29Fake(kKindTarget, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind)) << "the grid kind";
            return kindAllows;
        });
        Ov29Through(kKindTest, &FixedKindVeneer);
        Ov29Through(kShape, &UpdateTileShape, [this](u32* r) {
            shaped.push_back({static_cast<s32>(r[0]), static_cast<s32>(r[1])});
        });
        Ov29Through(kThirdClass, &RefreshThirdListTileClass);
        Ov29Through(kTrigger, &CheckTriggerTile);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen); // the lines and the sound, recorded
        Ov29Through(PlaySoundIfSet_routine.address, &PlaySoundIfSet);
        leader = Stand(0, 40, 20);
        Put8(Data(leader) + kDataLeader, 1);
        CacheLeader(leader);
        causer = Stand(6, 20, 10);
        // Only the causer is seen: the rewrites' lines are its own, any other's is lost.
        seen = [this](u32 entity) { return entity == causer; };
        Forget();
    }
    u32 Flags(s32 x, s32 y) { return Peek16(Tile(x, y) + kTrFlags); }
    // The grid and the mode's byte the conversion sets.
    std::vector<std::pair<u32, u32>> Own() {
        return {{Tile(0, 0), Tile(0, 0) + kTileRowBytes * kGridRows}, {Ms(kMsByte78F), Ms(kMsByte78F) + 1}};
    }
    // A whole-grid rewrite walks the grid several times: many frames of cycles.
    void Run(const fen::Routine& routine) {
        nds->arm9.R[13] = kStackTop;
        const fentest::GuestCallResult out = fentest::CallGuest(*nds, routine.address, {causer}, {}, 2000000);
        EXPECT_TRUE(out.returned);
        EXPECT_EQ(out.nextPc, fentest::kTestReturn) << "routine returned elsewhere";
    }
    // The eight tiles around (x, y) of terrain 2, which the first pass keeps
    // and the fill does not cross.
    void Enclose(s32 x, s32 y) {
        for (s32 dy = -1; dy <= 1; dy++)
            for (s32 dx = -1; dx <= 1; dx++)
                if (dx != 0 || dy != 0) Terrain(x + dx, y + dy, 2);
    }

    u32 kindAllows = 1;
    std::vector<Tile2> shaped;
    u32 leader = 0, causer = 0;
};

TEST_F(TerrainRewritesTest, RebuildRefusals) {
    struct Case {
        const char* what;
        u32 kind, layout, done, busy, text;
    } cases[] = {{"grid kind with a fixed layout", kFixedLayoutKind, 9, 0, 0, kRefused},
                 {"layout 26", kPlainKind, 26, 0, 0, kRefused},
                 {"layout 27", kPlainKind, 27, 0, 0, kRefused},
                 {"rebuilt already", kPlainKind, 9, 1, 1, kDone},
                 {"+0x40C7 set", kPlainKind, 9, 0, 1, kBusy}};
    Terrain(20, 15, 0);
    for (const auto& c : cases) {
        Forget();
        SetMs8(kMsGridKind, c.kind);
        SetMs16(kMsLayoutId, c.layout);
        SetMs8(kMsByte40C4, c.done);
        SetMs8(kMsByte40C7, c.busy);
        // Refused: the log's own bytes alone change.
        fentest::MemoryWatch watch = WatchMemory();
        Run(RebuildGridTerrain_routine);
        std::vector<std::pair<u32, u32>> log = ov29msg::LogOwnRanges(kHolder, kSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) log.push_back(r);
        watch.ExpectChanges(watch.AsLeftWithin(log));
        EXPECT_EQ(Logged(), (std::vector<u32>{c.text})) << c.what;
        ExpectCallsTo(LogMessageIfSeen_routine, {{causer, c.text}}); // (entity, text id)
        EXPECT_EQ(Flags(20, 15), 0u) << c.what;
        EXPECT_TRUE(FrameTags().empty()) << c.what;
    }
    // The layouts beside 26 and 27, and one past a byte whose low byte is 26,
    // are rebuilt.
    for (u32 layout : {25u, 28u, 0x11Au}) {
        SCOPED_TRACE(layout);
        Forget();
        SetMs8(kMsGridKind, kPlainKind);
        SetMs16(kMsLayoutId, layout);
        SetMs8(kMsByte40C4, 0);
        SetMs8(kMsByte40C7, 0);
        Terrain(20, 15, 0);
        Run(RebuildGridTerrain_routine);
        EXPECT_EQ(Logged(), (std::vector<u32>{kRebuilt}));
        EXPECT_EQ(Flags(20, 15), kTerrainOpen | kOpened);
    }
}

TEST_F(TerrainRewritesTest, RebuildOpensTheInnerGridAndWallsTheRing) {
    AllTerrain(kTerrainOpen);
    const struct {
        Tile2 at;
        u32 flags, before2, object, after, after2, room; // room: its byte after the rebuild (7 before)
    } tiles[] = {
        {{20, 15}, 0 | kFlag08, 0, 0, kTerrainOpen | kOpened, 3, 0},  // inner terrain 0
        {{21, 15}, kTerrainOpen | kOpened, 0, 0, kTerrainOpen, 3, 0}, // inner terrain 1, 0x400 cleared
        {{22, 15}, 2 | kFlag08, 0x0A40, 0, 2, 0x0A43, 0},             // terrain 2 stays, its display bits kept
        {{23, 15}, kTerrainClosed | kOpened | kFlag08, 0, 0, kTerrainClosed | kFlag08, 0, 0}, // closed: untouched
        {{24, 15}, kKeep, 0, 0, kKeep, 0, 0},                                                 // 0x100: untouched
        {{25, 15}, kTerrainOpen | 0x2000, 0x8A40, 0, kTerrainOpen | 0x2000, 0x8A43, 0},       // other bits kept
        {{1, 5}, 0, 0, 0, 2, 3, 0},                                                           // ring, terrain 0
        {{1, 6}, kTerrainOpen, 0, 0, 2, 3, 0},                                                // ring, terrain 1
        {{54, 7}, 0, 0, 0x10000, kTerrainOpen | kOpened, 3, 0}, // ring with an object (its word's low half 0)
        {{30, 30}, 0, 0, 0, 2, 3, 0},                           // bottom ring row
        {{0, 5}, 0, 0, 0, 0, 0, 7},                             // border: never the first pass
        {{55, 9}, 0, 0, 0, 0, 0, 7},
        {{20, 0}, 0, 0, 0, 0, 0, 7}, // nor the top and bottom rows
        {{20, 31}, 0, 0, 0, 0, 0, 7},
    };
    // The feature code beside each room byte, past a byte's sign and its own
    // per tile: the room's clear is a byte.
    u32 feature = 0x81;
    for (const auto& t : tiles) {
        Terrain(t.at.first, t.at.second, t.flags);
        Put16(Tile(t.at.first, t.at.second) + kTrDisplay, t.before2);
        Put8(Tile(t.at.first, t.at.second) + kTrFeatureCode, feature++);
        Put8(Tile(t.at.first, t.at.second) + kTrRoom, 7);
        Plant32(Tile(t.at.first, t.at.second) + kTrObject, t.object);
    }
    fentest::MemoryWatch watch = WatchMemory();
    Run(RebuildGridTerrain_routine);
    {
        // The grid as the rebuild and its real passes leave it, each case
        // tile's flags, display and room at their widths; the log's bytes,
        // the random cell, the fill's count and the derived tables; the
        // rebuilt mark and the redraw's request.
        std::vector<std::pair<u32, u32>> own = ov29msg::LogOwnRanges(kHolder, kSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) own.push_back(r);
        for (const auto& r : Own()) own.push_back(r);
        const u32 passes = Peek32(0x02342178) + 0x24; // the fill's pass count
        own.insert(own.end(), {{kRandCell, kRandCell + 2},
                               {passes, passes + 4},
                               {Ms(kMsAreaBorderCounts), Ms(kMsAreaBorderCounts) + 64},
                               {Ms(kMsAreaBorderLists), Ms(kMsAreaBorderLists) + 128 * 32},
                               {Ms(kMsByteEEE4), Ms(kMsAreaRecords) + 32 * 28}});
        std::vector<fentest::ChangedBytes> rows = watch.AsLeftWithin(own);
        for (const auto& t : tiles) {
            const u32 tile = Tile(t.at.first, t.at.second);
            rows = rows + std::vector<fentest::ChangedBytes>{fentest::At16(tile + kTrFlags, t.after),
                                                             fentest::At16(tile + kTrDisplay, t.after2),
                                                             fentest::At8(tile + kTrRoom, t.room)};
        }
        rows.push_back(fentest::At8(Ms(kMsByte40C4), 1));
        rows.push_back(fentest::At8(Ms(kMsGridDrawState + 0xE445), 1)); // the redraw's whole upload
        watch.ExpectChanges(rows);
        // A flags halfword stored over its own value shows only its width.
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
    }
    feature = 0x81;
    for (const auto& t : tiles) {
        EXPECT_EQ(Peek8(Tile(t.at.first, t.at.second) + kTrFeatureCode), feature++)
            << t.at.first << "," << t.at.second;
        EXPECT_EQ(Flags(t.at.first, t.at.second), t.after) << t.at.first << "," << t.at.second;
        EXPECT_EQ(Peek16(Tile(t.at.first, t.at.second) + kTrDisplay), t.after2) << t.at.first << "," << t.at.second;
        EXPECT_EQ(Peek8(Tile(t.at.first, t.at.second) + kTrRoom), t.room) << t.at.first;
    }
    // The direction masks follow the new terrain: no open step west from
    // (2, 5) into the walled ring, one east into the inner grid.
    EXPECT_EQ(Peek8(Tile(2, 5) + kTrExitMasks + kMaskOpen) & 1u << 6, 0u);
    EXPECT_NE(Peek8(Tile(2, 5) + kTrExitMasks + kMaskOpen) & 1u << 2, 0u);
    EXPECT_EQ(Logged(), (std::vector<u32>{kRebuilt}));
    EXPECT_EQ(FrameTags(), []() {
        std::vector<u32> t(40, 43);
        t.insert(t.end(), 20, 43);
        return t;
    }());
    EXPECT_EQ(CallsTo(kMasks).size(), 56u * 32u);
    EXPECT_EQ(CallOrder().size() > 0, true);
    for (u32 a : {kBorders, kAreas, kShapes, kThirdClass, kRedraw, kDraw}) EXPECT_EQ(CallsTo(a).size(), 1u) << a;
    const auto trigger = CallsTo(kTrigger);
    ASSERT_EQ(trigger.size(), 1u);
    EXPECT_EQ(std::make_pair(trigger[0].r0, trigger[0].r1), std::make_pair(causer, 1u));
    // The shape code of every tile (x, y), columns outer; the fill from the
    // anchor (x, y, marking mode 1); the derived tables and redraws (none);
    // the trigger check of the causer in area mode 1.
    std::vector<fentest::ArgList> everyTile;
    for (u32 x = 0; x < kGridColumns; x++)
        for (u32 y = 0; y < kGridRows; y++) everyTile.push_back({x, y});
    ExpectCallsTo(kMasks, everyTile);
    ExpectCallsTo(kConnected, {{20, 10, 1}});
    for (u32 a : {kBorders, kAreas, kShapes, kThirdClass, kRedraw, kDraw}) ExpectCallsTo(a, {{}});
    ExpectCallsTo(kTrigger, {{causer, 1}});
    ExpectCallsTo(LogMessageIfSeen_routine, {{causer, kRebuilt}});
    ExpectCallsTo(ModeWaitFrames_routine, {{40, 43}, {20, 43}}); // (frames, tag): the rebuild's, then the settle
    EXPECT_EQ(Ms8(kMsByte40C4), 1u);
}

TEST_F(TerrainRewritesTest, RingTerrainThreeAndTheConvertedRing) {
    for (const auto& [three, converted, ring] :
         {std::tuple<u32, u32, u32>{1, 0, 3}, {0, 1, kTerrainOpen | kOpened}}) {
        Forget();
        SetMs8(kMsByte40C4, 0);
        SetMs8(kMsByte78F, converted);
        Put8(kClassTable + 9, three ? 2 : 1);
        Terrain(1, 5, 0);
        Run(RebuildGridTerrain_routine);
        EXPECT_EQ(Flags(1, 5), ring) << three << converted;
    }
}

TEST_F(TerrainRewritesTest, UnreachedOpenedTilesBecomeRingTerrain) {
    // The fill from the anchor (20, 10) reaches the inner grid but not the
    // tiles walled in by terrain 2, nor the border beyond the walled ring.
    Enclose(20, 15);
    Terrain(20, 15, 0); // opened by the first pass, then unreached
    Terrain(30, 15, 0); // opened, reached
    Enclose(25, 20);
    Terrain(25, 20, kTerrainOpen);                 // unreached but not opened
    Terrain(0, 3, kTerrainOpen | kOpened);         // border, opened before, unreached
    Terrain(0, 4, kTerrainOpen | kOpened | kKeep); // kept
    Terrain(0, 6, kOpened);                        // a wall: never unreached
    Put16(Tile(0, 3) + kTrDisplay, 0x0A43);        // beside the flags the ring terrain rewrites
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(RebuildGridTerrain_routine);
        // The unreached mark sits above the low byte: a narrower store of
        // the ring terrain would keep it just the same.
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
    }
    EXPECT_EQ(Peek16(Tile(0, 3) + kTrDisplay), 0x0A43u) << "the halfword beside the flags kept";
    EXPECT_EQ(Flags(20, 15), 2u | kOpened | kUnreached);
    EXPECT_EQ(Flags(30, 15), kTerrainOpen | kOpened);
    EXPECT_EQ(Flags(25, 20), kTerrainOpen | kUnreached);
    EXPECT_EQ(Flags(0, 3), 2u | kOpened | kUnreached);
    EXPECT_EQ(Flags(0, 4), kTerrainOpen | kOpened | kKeep | kUnreached);
    EXPECT_EQ(Flags(0, 6), kOpened);
    EXPECT_EQ(Flags(20, 10), kTerrainOpen) << "the anchor's tile is reached";
    // Without a connected answer the second pass does not run. A fill started
    // at KeyPos1 in marking mode always answers 1, so a double gives the 0.
    Forget();
    SetMs8(kMsByte40C4, 0);
    Ov29Fake(kConnected, [this](u32* r) {
        EXPECT_EQ(std::make_pair(r[0], r[1]), std::make_pair(20u, 10u));
        EXPECT_EQ(r[2], 1u);
        Put16(Tile(20, 16) + kTrFlags, Peek16(Tile(20, 16) + kTrFlags) | kUnreached);
        return 0u;
    });
    Terrain(20, 16, 0);
    Run(RebuildGridTerrain_routine);
    EXPECT_EQ(Flags(20, 16), kTerrainOpen | kOpened | kUnreached);
}

TEST_F(TerrainRewritesTest, OneTriggerTileSpreadsFlag40OverTheGrid) {
    SetMs8(kMsAreaIndex, 5);
    Terrain(30, 20, kTerrainOpen | kTerrainTrigger);
    Terrain(24, 15, kKeep);                 // a flag above the low byte, which the spread keeps
    Put16(Tile(0, 0) + kTrDisplay, 0x0A43); // a border tile's, beside the flags the spread sets
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(RebuildGridTerrain_routine);
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
    }
    EXPECT_EQ(Peek16(Tile(0, 0) + kTrDisplay), 0x0A43u);
    EXPECT_EQ(Flags(24, 15), kKeep | kTerrainTrigger);
    EXPECT_EQ(Ms8(kMsAreaIndex), 0u);
    for (const Tile2& t : {Tile2{0, 0}, Tile2{55, 31}, Tile2{10, 10}})
        EXPECT_NE(Flags(t.first, t.second) & kTerrainTrigger, 0u);
    // A trigger on the border is not seen by the first pass.
    Forget();
    SetMs8(kMsByte40C4, 0);
    SetMs8(kMsAreaIndex, 5);
    AllTerrain(kTerrainOpen);
    Terrain(0, 20, kTerrainOpen | kTerrainTrigger);
    Run(RebuildGridTerrain_routine);
    EXPECT_EQ(Ms8(kMsAreaIndex), 5u);
    EXPECT_EQ(Flags(10, 10) & kTerrainTrigger, 0u);
}

TEST_F(TerrainRewritesTest, ThirdListTakesItsAreaBytesAndLandingChecks) {
    const u32 a = Stand(7, 0, 9), b = Stand(8, 30, 12);
    Put8(Tile(0, 9) + kTrRoom, 5);
    Put8(a + kEntArea, 9);
    Put8(b + kEntArea, 9);
    Third(2, a);
    Third(19, b); // the list's last slot
    // A live entity in the word after the list: no third-list member.
    const u32 past = Stand(9, 32, 14);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 20, past);
    Put8(past + kEntArea, 9);
    Terrain(30, 12, kTerrainOpen);
    constexpr u32 kC4Event = EntityStatusC4Event_routine.address, kSelf = TryEffectOnSelf_routine.address;
    Ov29Through(kC4Event, &EntityStatusC4Event);
    Ov29Through(kSelf, &TryEffectOnSelf);
    Run(RebuildGridTerrain_routine);
    EXPECT_EQ(Peek8(a + kEntArea), 5u);
    EXPECT_EQ(Peek8(b + kEntArea), 0u);
    EXPECT_EQ(Peek8(past + kEntArea), 9u);
    // (entity) each, the list's members in slot order.
    ExpectCallsTo(kC4Event, {{a}, {b}});
    ExpectCallsTo(kSelf, {{a}, {b}});
}

TEST_F(TerrainRewritesTest, ConvertTerrainTwo) {
    Terrain(3, 4, 2 | kFlag08 | 0x2000);
    Put16(Tile(3, 4) + kTrDisplay, 0x0A43); // beside the flags, kept
    Terrain(50, 1, 2);
    Terrain(10, 20, 3);
    Put16(kDefaultTile + kTrFlags, 2); // what a lookup off the grid finds: never converted
    {
        // Of the grid and the mode's byte: the two tiles' terrain (the other
        // flags kept), the byte set; each tile's shape and masks as the real
        // updates leave them.
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConvertTerrain2Tiles_routine);
        std::vector<std::pair<u32, u32>> theirs;
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++) {
                theirs.push_back({Tile(x, y) + kTrShape, Tile(x, y) + kTrShape + 2});
                theirs.push_back({Tile(x, y) + kTrExitMasks, Tile(x, y) + kTrExitMasks + 4});
            }
        watch.ExpectChangesWithin(
            Own(),
            std::vector<fentest::ChangedBytes>{fentest::At16(Tile(3, 4) + kTrFlags, kTerrainOpen | kFlag08 | 0x2000),
                                               fentest::At16(Tile(50, 1) + kTrFlags, kTerrainOpen),
                                               fentest::At8(Ms(kMsByte78F), 1)} +
                watch.AsLeftWithin(theirs));
        watch.ExpectFieldWidths([this](u32 a) { return TileFieldWidth(a); });
    }
    EXPECT_EQ(Flags(3, 4), kTerrainOpen | kFlag08 | 0x2000);
    EXPECT_EQ(Flags(50, 1), kTerrainOpen);
    EXPECT_EQ(Flags(10, 20), 3u);
    EXPECT_EQ(Peek16(kDefaultTile + kTrFlags), 2u);
    EXPECT_EQ(shaped, (std::vector<Tile2>{{50, 1}, {3, 4}})) << "rows outer";
    // The masks of every tile after all conversions, rows outer.
    std::vector<fentest::ArgList> everyTile;
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++) everyTile.push_back({x, y});
    ExpectCallsTo(kMasks, everyTile);
    EXPECT_EQ(Logged(), (std::vector<u32>{kConverted}));
    ExpectCallsTo(LogMessageIfSeen_routine, {{causer, kConverted}});
    ExpectCallsTo(kShape, {{50, 1}, {3, 4}});
    ExpectCallsTo(kKindTest, {{kPlainKind}}); // the grid kind
    EXPECT_EQ(Sounds(), (std::vector<u32>{kSound}));
    ExpectCallsTo(PlaySoundIfSet_routine, {{causer, kSound}});
    EXPECT_EQ(Ms8(kMsByte78F), 1u);
    for (u32 a : {kThirdClass, kRedraw, kDraw}) EXPECT_EQ(CallsTo(a).size(), 1u);
    // Nothing to convert: the refusal's text, no sound, the byte still set.
    Forget();
    shaped.clear();
    SetMs8(kMsByte78F, 0);
    Run(ConvertTerrain2Tiles_routine);
    EXPECT_EQ(Logged(), (std::vector<u32>{kNone}));
    ExpectCallsTo(LogMessageIfSeen_routine, {{causer, kNone}});
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Ms8(kMsByte78F), 1u);
    EXPECT_TRUE(shaped.empty());
}

TEST_F(TerrainRewritesTest, ConvertRefusals) {
    Terrain(3, 4, 2);
    for (const auto& [allows, table, text] : {std::tuple<u32, u32, u32>{0, 0, kNone}, {1, 1, kTableRefused}}) {
        Forget();
        SetMs8(kMsByte78F, 0);
        kindAllows = allows;
        GridKindByte(table);
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConvertTerrain2Tiles_routine);
        watch.ExpectChangesWithin(Own(), {}); // nothing of the grid or the byte stored
        EXPECT_EQ(Logged(), (std::vector<u32>{text}));
        ExpectCallsTo(LogMessageIfSeen_routine, {{causer, text}});
        EXPECT_EQ(Flags(3, 4), 2u);
        EXPECT_EQ(Ms8(kMsByte78F), 0u);
        EXPECT_TRUE(CallsTo(kRedraw).empty());
    }
}

} // namespace
} // namespace terrain_rewrites_test

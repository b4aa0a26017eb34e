// The layout generator's top level on the real grid and the mode's real
// random stream: the set-up fields, the cell counts against a host model of
// the stream, the variant of each selector, the candidate test by open tiles
// and areas, retries and both fallbacks, the fixed-layout kinds, the
// acceptance by key positions, the grid mode check and the real connectivity
// check, and the closing passes. The generator's steps, which the next stage
// of the work translates, answer by their contracts: the variants lay out
// the rooms a test asks for, the key-position step marks the first and last
// open tiles.
#include <functional>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace layout_generation_test {
namespace {
using namespace tile_grid_fixture;
using ov29generator::kMultiplier;

constexpr u32 kGenState = 0x021F3000, kKindBytes = 0x021F3100, kFixedTable = 0x021F3200, kPassBlock = 0x021F3300;
constexpr u32 kParamsOffset = 0x2A000, kClearedHalf = 0x19930;
constexpr u32 kEvenId = 0x0123, kOddId = 0x0456;

// The generator's steps by address.
constexpr u32 kVeneerA = LayerRoutineVeneer_routine.address, kTable = GetFixedLayoutTable_routine.address,
              kHidden = ResetHiddenFeature_routine.address, kSecondary = ChooseSecondaryFeature_routine.address,
              kScale = ScaleFloorParamOnce_routine.address, kReset = ResetLayoutGrid_routine.address,
              kPlain = IsPlainGeneratedFloor_routine.address, kPositions = ResetFeaturePositions_routine.address,
              kFixedRoom = IsFixedRoomGridKind_routine.address, kFixed = BuildFixedLayout_routine.address,
              kStandard = GenerateStandardLayout_routine.address, kHall = BuildSingleHallLayout_routine.address,
              kV3 = BuildJunctionFrameLayout_routine.address, kV4 = BuildRoomFrameLayout_routine.address,
              kV5 = BuildTwoRoomLayout_routine.address, kV6 = BuildRowOfFiveLayout_routine.address,
              kV7 = BuildCrossLayout_routine.address, kV9 = BuildCentralHallLayout_routine.address,
              kV10 = BuildRingLayout_routine.address, kMargins = ResetMarginRows_routine.address,
              kBorder = ClearBorderTerrain_routine.address, kTerrain = TileTerrainKind_routine.address,
              kExits = MarkRoomExits_routine.address, kSecondaryTerrain = AddSecondaryTerrain_routine.address,
              kRoll = RollPercent_routine.address, kMarks = PlaceFeaturesAndObjectMarks_routine.address,
              kOccupants = PlaceOccupantMarks_routine.address, kSanitize = SanitizeTileMarks_routine.address,
              kShrink = ShrinkSpecialArea_routine.address, kBranches = MarkCorridorBranches_routine.address,
              kClass2 = ConvertSecondaryTerrain_routine.address, kClass0 = ConvertWallTerrain_routine.address,
              kRelease = ReleaseFixedLayoutData_routine.address, kSpawnPoint = SetSpawnPoint_routine.address;
const std::vector<u32> kVariants = {kStandard, kHall, kV3, kV4, kV5, kV6, kV7, kV9, kV10, kFixed};

class LayoutGenerationTest : public ov29generator::WithGenerator<TileGridFixture> {
protected:
    void SetUp() override {
        WithGenerator::SetUp();
        UseGenerator();
        PlantSeed(0x13579BDF);
        Plant32(0x0233AE64, kModeStatePointerWord);
        Plant32(0x0233AE68, kParamsOffset);
        Plant32(0x0233AE6C, kGenState);
        Plant32(0x0233AE70, kKindBytes);
        Plant32(0x0233AE74, kClearedHalf);
        Fill(kGenState, 0x40, 0xCC);
        Fill(kKindBytes, 0x40, 0);
        Fill(Ms(kParamsOffset), 0x20, 0);
        Plant32(0x02342174, kModeStatePointerWord); // the connectivity check's
        Plant32(0x02342178, kPassBlock);
        Plant32(0x022E0430, kModeStatePointerWord); // ModeGridModeCheck's
        Plant32(0x022F7404, kEvenId);
        Plant32(0x022F7408, kOddId);
        Fill(Ms(kMsFloorTask), kFloorTaskBytes, 0);
        for (u32 field : {kMsWord12AA4, kMsWord40CC}) SetMs32(field, 0xDDDDDDDD);
        for (u32 field : {kMsHalf3FC2, kClearedHalf, kMsHalf786}) SetMs16(field, 0xDDDD);
        for (u32 field : {kMsByte40C5, kMsByte40C6, kMsByte40C4}) SetMs8(field, 0xDD);

        for (u32 a : {kVeneerA, kHidden, kMargins, kBorder, kExits, kSecondaryTerrain, kOccupants, kSanitize, kShrink,
                      kBranches, kClass2, kClass0})
            Ov29Double(a);
        Ov29Returns(kTable, kFixedTable);
        Ov29Returns(kSecondary, 3);
        Ov29Fake(kScale, [](u32* r) { return r[0] + 100; });
        Ov29Fake(kPlain, [this](u32*) { return plain; });
        Ov29Fake(kRelease, [this](u32*) { SetMs32(kMsWord12AA4, 0); });
        Ov29Fake(kRoll, [this](u32*) { return roll; });
        Ov29Fake(kTerrain, [this](u32* r) { return Peek16(r[0]) & 3; });
        Ov29Fake(kFixedRoom, [](u32* r) { return r[0] > 0 && r[0] < 165 ? 0u : 1u; });
        // ResetLayoutGrid: every tile reset (area 255), the outer ring
        // flagged, the primary feature position unset.
        Ov29Fake(kReset, [this](u32*) {
            AllTiles(0);
            for (u32 y = 0; y < 32; y++)
                for (u32 x = 0; x < 56; x++) {
                    Put8(Tile(x, y) + kTrArea, 0xFF);
                    if (x == 0 || y == 0 || x == 55 || y == 31) SetFlags(x, y, 0x10);
                }
            SetMs16(kMsKeyPos1, 0xFFFF);
            SetMs16(kMsKeyPos1 + 2, 0xFFFF);
        });
        Ov29Fake(kPositions, [this](u32* r) {
            EXPECT_EQ(r[0], Ms(kMsByte40C4));
            for (u32 i = 0; i < 6; i++) Put16(r[0] + 0x8C1C + 2 * i, 0xFFFF);
        });
        // ResetMarginRows: rows 1 and 30 reset, their ends flagged; then
        // ClearBorderTerrain: flagged tiles closed.
        Ov29Fake(kMargins, [this](u32*) {
            for (u32 x = 0; x < 56; x++)
                for (u32 y : {1u, 30u}) {
                    Fill(Tile(x, y), 20, 0);
                    Put8(Tile(x, y) + kTrArea, 0xFF);
                    if (x == 0 || x == 55) SetFlags(x, y, 0x10);
                }
        });
        Ov29Fake(kBorder, [this](u32*) {
            for (u32 y = 0; y < 32; y++)
                for (u32 x = 0; x < 56; x++)
                    if (Flags(x, y) & 0x10) SetFlags(x, y, Flags(x, y) & ~3u);
        });
        // The variants lay out what `layout` asks for.
        for (u32 a : kVariants)
            Ov29Fake(a, [this, a](u32* r) {
                variantCalls.push_back({a, r[0], r[1], r[2], Peek32(kGenState + 0x18), Ms16(kMsLayoutAttempt)});
                return layout(a);
            });
        // PlaceFeaturesAndObjectMarks: KeyPos0 on the first open tile, KeyPos1
        // on the last, in scan order (x outer), when the test lets it.
        Ov29Fake(kMarks, [this](u32*) {
            if (!placeKeys) return;
            bool first = true;
            for (u32 x = 0; x < 56; x++)
                for (u32 y = 0; y < 32; y++) {
                    if ((Flags(x, y) & 3) != 1) continue;
                    if (first) {
                        SetMs16(kMsKeyPos0, x);
                        SetMs16(kMsKeyPos0 + 2, y);
                        first = false;
                    }
                    SetMs16(kMsKeyPos1, x);
                    SetMs16(kMsKeyPos1 + 2, y);
                }
        });
        layout = [this](u32) {
            Room(5, 5, 15, 12, 0);
            Room(20, 5, 30, 12, 1);
            Corridor(15, 8, 20);
            return 0u;
        };
        ForgetCalls();
    }

    u32 Params(u32 field) { return Ms(kParamsOffset) + field; }
    u32 Gen8(u32 field) { return Peek8(kGenState + field); }
    // Open tiles x0..x1-1, y0..y1-1 of an area.
    void Room(u32 x0, u32 y0, u32 x1, u32 y1, u32 area) {
        for (u32 y = y0; y < y1; y++)
            for (u32 x = x0; x < x1; x++) {
                SetFlags(x, y, (Flags(x, y) & ~3u) | 1);
                Put8(Tile(x, y) + kTrArea, area);
            }
    }
    void Corridor(u32 x0, u32 y, u32 x1) {
        for (u32 x = x0; x < x1; x++) SetFlags(x, y, (Flags(x, y) & ~3u) | 1);
    }
    void Generate() { CallLong(GenerateGridLayout_routine, {}); }
    u32 Count(u32 address) { return fentest::callLog.Count(address); }

    // The host model of the main sequence from the planted seed.
    u32 hostSeed = 0x13579BDF;
    u32 hostDraws = 0;
    u32 Next16() {
        hostSeed = hostSeed * kMultiplier + 1;
        hostDraws++;
        return hostSeed >> 16;
    }
    u32 Range(u32 a, u32 b) { return a + (((b - a) * Next16()) >> 16); }
    // The cell counts the generator chooses for a selector byte.
    std::pair<u32, u32> ModelCounts(u32 selector) {
        for (int t = 0; t < 32; t++) {
            const u32 cols = selector == 8 ? Range(2, 5) : Range(2, 9);
            const u32 rows = selector == 8 ? Range(2, 4) : Range(2, 8);
            if (cols <= 6 && rows <= 4) return {cols, rows};
        }
        return {4, 4};
    }

    struct VariantCall {
        u32 address, r0, r1, r2, featuresLeft, attempt;
    };
    std::vector<VariantCall> variantCalls;
    std::function<u32(u32)> layout;
    u32 plain = 1, roll = 50;
    bool placeKeys = true;
};

TEST_F(LayoutGenerationTest, SetUpAndOneAcceptedStandardLayout) {
    Put8(Params(0x06), 200); // occupants: kept unsigned
    Put8(Params(0x07), 9);
    Put8(Params(0x08), 40);
    Put8(Params(0x0C), 3);
    Put8(Params(0x19), 60);
    SetMs16(kMsLayoutId, 7);
    Put8(kKindBytes + 7, 2); // class 2 turns into class 3 at the end
    Generate();

    EXPECT_EQ(Gen8(0x00), 1u);
    EXPECT_EQ(Gen8(0x01), 0u);
    EXPECT_EQ(Gen8(0x02), 0xFFu);
    EXPECT_EQ(Gen8(0x03), 0u);
    EXPECT_EQ(Gen8(0x04), 1u);
    EXPECT_EQ(Gen8(0x05), 0u);
    EXPECT_EQ(Gen8(0x06), 0u);
    EXPECT_EQ(Gen8(0x07), 0u);
    EXPECT_EQ(Gen8(0x08), 0u) << "no floor goal 10/7";
    EXPECT_EQ(Peek16(kGenState + 0x0C), 109u) << "the scaled +7";
    EXPECT_EQ(Peek16(kGenState + 0x10), 40u);
    EXPECT_EQ(Peek32(kGenState + 0x18), 3u);
    EXPECT_EQ(Peek16(kGenState + 0x20), 0xFFFFu);
    EXPECT_EQ(Peek16(kGenState + 0x22), 0xFFFFu);
    EXPECT_EQ(Peek32(kGenState + 0x28), 0u) << "the selector byte";
    EXPECT_EQ(Peek32(kGenState + 0x2C), 3u);
    for (u32 field : {0x30u, 0x34u, 0x38u, 0x3Cu}) EXPECT_EQ(Peek32(kGenState + field), ~0u) << field;
    EXPECT_EQ(Ms32(kMsWord12AA4), 0u) << "released at the end";
    EXPECT_EQ(Ms16(kMsHalf3FC2), 0u);
    EXPECT_EQ(Ms16(kClearedHalf), 0u);
    EXPECT_EQ(Ms16(kMsHalf786), 200u);
    EXPECT_EQ(Ms32(kMsWord40CC), 0u);
    EXPECT_EQ(Ms8(kMsByte40C5), 0u);
    EXPECT_EQ(Ms8(kMsByte40C6), 0u);
    EXPECT_EQ(Ms8(kMsByte40C4), 0u);
    EXPECT_EQ(Ms16(kMsLayoutAttempt), 0u);
    EXPECT_EQ(Ms8(kMsAreaIndex), 0xFFu);

    // One attempt: the steps in order.
    const std::vector<u32> want = {kVeneerA, kTable,     kHidden, kSecondary, kScale,   kReset,
                                   kPlain,   kPositions, kReset,  kStandard,  kMargins, kBorder};
    std::vector<u32> order = CallOrder();
    order.erase(std::remove(order.begin(), order.end(), kTerrain), order.end());
    ASSERT_GE(order.size(), want.size());
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + want.size()), want);
    EXPECT_EQ(std::vector<u32>(order.begin() + want.size(), order.end()),
              (std::vector<u32>{kExits, kSecondaryTerrain, kRoll, kMarks, kOccupants, kSanitize, kBranches, kClass2,
                                kRelease}));
    EXPECT_EQ(Count(kTerrain), 56u * 32u) << "every tile's class asked";
    EXPECT_EQ(CallsTo(kMarks)[0].r0, Ms(kParamsOffset));
    EXPECT_EQ(CallsTo(kMarks)[0].r1, 1u) << "the roll 50 below +0x19 = 60";
    EXPECT_EQ(CallsTo(kOccupants)[0].r1, 1u);
    EXPECT_EQ(CallsTo(kSecondaryTerrain)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kSecondaryTerrain)[0].r1, Ms(kParamsOffset));
    EXPECT_EQ(CallsTo(kBranches)[0].r0, 0u);
    EXPECT_EQ(CallsTo(kBranches)[0].r2, 56u);
    EXPECT_EQ(CallsTo(kBranches)[0].r3, 32u);
    ASSERT_EQ(variantCalls.size(), 1u);
    const auto [cols, rows] = ModelCounts(0);
    EXPECT_EQ(variantCalls[0].r0, cols);
    EXPECT_EQ(variantCalls[0].r1, rows);
    EXPECT_EQ(variantCalls[0].r2, Ms(kParamsOffset));
    EXPECT_EQ(DrawsTaken(), hostDraws) << "only the cell counts draw";
}

TEST_F(LayoutGenerationTest, CellCountsFollowTheStream) {
    struct Case {
        u32 selector, seed;
    } cases[] = {{0x00, 0x13579BDF}, {0x00, 0x2468ACE1}, {0x08, 0x11111111}, {0x08, 0x7A7A7A7B},
                 {0x18, 0x13579BDF}, {0x18, 0x0BADF00D}, {0x0C, 0x55555555}, {0x0A, 0x31415927}};
    for (const Case& c : cases) {
        variantCalls.clear();
        Put8(Params(0x00), c.selector);
        PlantSeed(c.seed);
        hostSeed = c.seed;
        Generate();
        ASSERT_FALSE(variantCalls.empty()) << c.selector;
        const auto [cols, rows] = ModelCounts(c.selector);
        EXPECT_EQ(variantCalls[0].r0, cols) << std::hex << c.selector << " " << c.seed;
        EXPECT_EQ(variantCalls[0].r1, rows) << std::hex << c.selector << " " << c.seed;
        EXPECT_LE(cols, 6u);
        EXPECT_LE(rows, 4u);
        if (c.selector == 8) EXPECT_LE(rows, 3u) << "rows from 2-3";
    }
}

TEST_F(LayoutGenerationTest, SameSeedSameLayout) {
    Put8(Params(0x00), 0x18);
    layout = [this](u32) {
        // Rooms placed by the stream's state as the variant finds it.
        const u32 seed = Peek32(ov29generator::kState + ov29generator::kMainSeed);
        for (u32 area = 0; area < 3; area++) {
            const u32 x = 2 + (seed >> (4 + 8 * area)) % 38, y = 2 + (seed >> (8 * area)) % 20;
            Room(x, y, x + 8, y + 6, area);
        }
        return 0u;
    };
    placeKeys = false; // every floor attempt rejected: the whole run of draws
    PlantSeed(0x0F0F0F0F);
    Generate();
    const std::vector<u8> first = Bytes(Tile(0, 0), 32 * 1120);
    const u32 draws = DrawsTaken();
    PlantSeed(0x0F0F0F0F);
    Generate();
    EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), first);
    EXPECT_EQ(DrawsTaken(), draws);
    PlantSeed(0x0F0F0F11);
    Generate();
    EXPECT_NE(Bytes(Tile(0, 0), 32 * 1120), first) << "another seed, another layout";
}

TEST_F(LayoutGenerationTest, VariantOfEachSelector) {
    struct Case {
        u32 selector, variant;
        bool cellBased, singleArea;
        u32 excluded;
    } cases[] = {{0, kStandard, true, false, 0},  {1, kStandard, true, false, 1},  {2, kHall, false, true, 0},
                 {3, kV3, true, false, 0},        {4, kV4, true, false, 0},        {5, kV5, false, true, 0},
                 {6, kV6, true, false, 0},        {7, kV7, false, false, 0},       {8, kStandard, true, false, 0},
                 {9, kV9, false, false, 0},       {10, kV10, true, false, 0},      {11, kStandard, true, false, 2},
                 {12, kStandard, true, false, 0}, {15, kStandard, true, false, 0}, {0x47, kV7, false, false, 0}};
    for (const Case& c : cases) {
        variantCalls.clear();
        ForgetCalls();
        Put8(Params(0x00), c.selector);
        PlantSeed(0x2468ACE1);
        hostSeed = 0x2468ACE1;
        Generate();
        ASSERT_EQ(variantCalls.size(), 1u) << c.selector;
        const VariantCall& v = variantCalls[0];
        EXPECT_EQ(v.address, c.variant) << c.selector;
        const auto [cols, rows] = ModelCounts(c.selector);
        if (c.variant == kStandard && c.excluded == 0) {
            EXPECT_EQ(std::vector<u32>({v.r0, v.r1, v.r2}), std::vector<u32>({cols, rows, Ms(kParamsOffset)}))
                << c.selector;
        } else if (c.variant == kStandard) {
            EXPECT_EQ(v.r0, 4u);
            EXPECT_EQ(v.r1, 2 + ((Next16() * 2) >> 16)) << "2 + a draw below 2 after the counts";
            EXPECT_EQ(v.r2, Ms(kParamsOffset));
        } else if (c.variant == kV10) {
            EXPECT_EQ(std::vector<u32>({v.r0, v.r1, v.r2}), std::vector<u32>({cols, rows, Ms(kParamsOffset)}));
        } else if (c.variant != kHall && c.variant != kV5) {
            EXPECT_EQ(v.r0, Ms(kParamsOffset)) << c.selector;
        }
        EXPECT_EQ(Gen8(0x06), c.excluded) << c.selector;
        EXPECT_EQ(Peek32(kGenState + 0x28), c.selector);
        EXPECT_EQ(Count(kSecondaryTerrain), c.cellBased ? 1u : 0u) << c.selector;
        EXPECT_EQ(Ms8(kMsByte40C4), c.singleArea ? 1u : 0u) << c.selector;
    }
}

TEST_F(LayoutGenerationTest, CandidatesNeedThirtyOpenTilesInTwoAreas) {
    struct Case {
        const char* what;
        std::vector<std::pair<u32, u32>> rooms; // (tiles, area) in a row of tiles from (3, 3)
        bool fits;
    } cases[] = {{"30 in two areas", {{15, 0}, {15, 1}}, true},
                 {"29 in two areas", {{15, 0}, {14, 1}}, false},
                 {"30 in one area", {{30, 4}}, false},
                 {"areas 64 to 240 count toward 30 only", {{28, 200}, {1, 0}, {1, 63}}, true},
                 {"one of them 64", {{28, 64}, {1, 0}, {1, 64}}, false},
                 {"areas past 240 count for nothing", {{20, 241}, {5, 0}, {5, 1}}, false},
                 {"area 240 counts", {{20, 240}, {5, 0}, {5, 1}}, true}};
    for (const Case& c : cases) {
        variantCalls.clear();
        ForgetCalls();
        layout = [this, &c](u32) {
            u32 x = 3, y = 3;
            for (const auto& [tiles, area] : c.rooms)
                for (u32 i = 0; i < tiles; i++) {
                    Room(x, y, x + 1, y + 1, area);
                    if (++x == 50) x = 3, y++;
                }
            return 0u;
        };
        Generate();
        EXPECT_EQ(Count(kStandard), c.fits ? 1u : 10u) << c.what;
        EXPECT_EQ(Count(kHall), c.fits ? 0u : 1u) << c.what << ": the single-area layout after ten attempts";
        EXPECT_EQ(Ms8(kMsByte40C4), c.fits ? 0u : 1u) << c.what;
        EXPECT_EQ(Count(kPositions), 1u) << c.what << ": one floor attempt either way";
    }
}

TEST_F(LayoutGenerationTest, RejectedAttemptsAreRetried) {
    Put8(Params(0x0C), 4);
    u32 n = 0;
    layout = [this, &n](u32) {
        Room(5, 5, 15, 12, 0);
        Room(20, 5, 30, 12, 1);
        Corridor(15, 8, 20);
        if (n++ < 2) Put8(kGenState + 0x05, 1);
        return 0u;
    };
    Generate();
    ASSERT_EQ(variantCalls.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(variantCalls[i].attempt, i);
        EXPECT_EQ(variantCalls[i].featuresLeft, i == 0 ? 4u : 0u) << "features only on the first attempt";
    }
    EXPECT_EQ(Count(kTerrain), 56u * 32u) << "rejected attempts are not scanned";
    EXPECT_EQ(Count(kReset), 4u);
    EXPECT_EQ(Count(kHall), 0u);
}

TEST_F(LayoutGenerationTest, FloorAttemptsJudgedByKeyPositionsAndConnectivity) {
    // Two rooms without a corridor: KeyPos1 in the second room cannot reach the first.
    u32 floor = 0;
    layout = [this, &floor](u32) {
        Room(5, 5, 15, 12, 0);
        Room(20, 5, 30, 12, 1);
        if (floor >= 3) Corridor(15, 8, 20);
        return 0u;
    };
    Ov29Fake(kExits, [&floor](u32*) { floor++; });
    Generate();
    EXPECT_EQ(floor, 4u) << "the fourth floor attempt is connected";
    EXPECT_EQ(Count(kPositions), 4u);
    EXPECT_EQ(Count(kRelease), 1u);

    // A grid kind the mode check accepts (1..109) needs no connectivity.
    floor = 0;
    ForgetCalls();
    SetMs8(kMsGridKind, 0);
    layout = [this](u32) {
        Room(5, 5, 15, 12, 0);
        Room(20, 5, 30, 12, 1);
        SetMs8(kMsGridKind, 50);
        return 0u;
    };
    Generate();
    EXPECT_EQ(floor, 1u);
}

TEST_F(LayoutGenerationTest, TenRejectedFloorsEndInTheUncheckedSingleArea) {
    placeKeys = false;
    Generate();
    EXPECT_EQ(Count(kPositions), 10u);
    EXPECT_EQ(Count(kExits), 11u);
    EXPECT_EQ(Count(kRoll), 10u) << "not on the last fallback";
    EXPECT_EQ(Count(kSecondaryTerrain), 10u);
    EXPECT_EQ(Count(kHall), 1u);
    EXPECT_EQ(Ms8(kMsByte40C4), 1u);
    const auto marks = CallsTo(kMarks);
    ASSERT_EQ(marks.size(), 11u);
    EXPECT_EQ(marks.back().r1, 0u);
    std::vector<u32> order = CallOrder();
    order.erase(std::remove(order.begin(), order.end(), kTerrain), order.end());
    const std::vector<u32> tail = {kReset, kHall, kExits, kMarks, kOccupants, kSanitize, kBranches, kRelease};
    ASSERT_GE(order.size(), tail.size());
    EXPECT_EQ(std::vector<u32>(order.end() - tail.size(), order.end()), tail);
}

TEST_F(LayoutGenerationTest, FixedLayoutKinds) {
    struct Case {
        const char* what;
        u32 kind, built;
        bool rooms;
        u32 fixedCalls, resets, scans, halls;
    } cases[] = {
        {"built: no check", 5, 1, true, 1, 2, 0, 0},
        {"not built but fit: the check passes", 5, 0, true, 1, 2, 1, 0},
        {"not built, empty: the next attempt ends the floor attempt", 5, 0, false, 10, 12, 10, 1},
        {"kind 164 likewise", 164, 0, false, 10, 12, 10, 1},
        {"past the fixed kinds: built", 170, 1, true, 1, 2, 0, 0},
        {"past the fixed kinds: every attempt tries again", 170, 0, false, 100, 102, 100, 11},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        variantCalls.clear();
        SetMs8(kMsGridKind, c.kind);
        layout = [this, &c](u32) {
            if (c.rooms) {
                Room(5, 5, 15, 12, 0);
                Room(20, 5, 30, 12, 1);
                Corridor(15, 8, 20);
            }
            return c.built;
        };
        Generate();
        ASSERT_FALSE(variantCalls.empty()) << c.what;
        EXPECT_EQ(variantCalls[0].address, kFixed) << c.what;
        EXPECT_EQ(variantCalls[0].r0, c.kind);
        EXPECT_EQ(variantCalls[0].r1, Ms(kParamsOffset));
        EXPECT_EQ(Count(kFixed), c.fixedCalls) << c.what;
        EXPECT_EQ(Count(kReset), c.resets) << c.what;
        EXPECT_EQ(Count(kTerrain), 56u * 32u * c.scans) << c.what;
        EXPECT_EQ(Count(kHall), c.halls) << c.what;
        EXPECT_EQ(Count(kSecondaryTerrain), 0u) << c.what << ": no cell-based variant ran";
    }
}

TEST_F(LayoutGenerationTest, ClosingSteps) {
    struct Case {
        u32 index, kindByte;
        s32 markerX, markerY, special;
        bool spawn, shrink, class2, class0;
    } cases[] = {{4, 0, -1, -1, -1, false, false, false, false},
                 {4, 2, 10, 7, 0, true, true, true, false},
                 {26, 0, 0, -1, -1, false, false, false, true},
                 {27, 1, 0, 0, 5, true, true, false, true},
                 {28, 0, -1, 3, -2, false, false, false, false}};
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs16(kMsLayoutId, c.index);
        Put8(kKindBytes + c.index, c.kindByte);
        SetMs32(kMsWord610, 0);
        layout = [this, &c](u32) {
            Room(5, 5, 15, 12, 0);
            Room(20, 5, 30, 12, 1);
            Corridor(15, 8, 20);
            Put16(kGenState + 0x20, static_cast<u32>(c.markerX));
            Put16(kGenState + 0x22, static_cast<u32>(c.markerY));
            Plant32(kGenState + 0x30, static_cast<u32>(c.special));
            return 0u;
        };
        Generate();
        EXPECT_EQ(Ms32(kMsWord610), c.spawn ? 1u : 0u) << c.index << ": the marker's spawn point";
        if (c.spawn) {
            EXPECT_EQ(Ms8(0x5E0 + 4), static_cast<u32>(c.markerX));
            EXPECT_EQ(Ms8(0x5E0 + 5), static_cast<u32>(c.markerY));
            EXPECT_EQ(Ms16(0x5E0), kEvenId);
        }
        EXPECT_EQ(Count(kShrink), c.shrink ? 1u : 0u) << c.index;
        EXPECT_EQ(Ms8(kMsByte40C6), c.shrink ? 1u : 0u) << c.index;
        EXPECT_EQ(Count(kClass2), c.class2 ? 1u : 0u) << c.index;
        EXPECT_EQ(Count(kClass0), c.class0 ? 1u : 0u) << c.index;
        EXPECT_EQ(Count(kRelease), 1u);
    }
}

} // namespace
} // namespace layout_generation_test

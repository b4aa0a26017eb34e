// The layout generator's top level over its real steps and the mode's real
// random stream: the set-up fields as the first variant finds them, the steps
// in order, the cell counts against a host model of the stream, the variant
// of each selector, the candidate test by open tiles and areas, retries and
// both fallbacks, the fixed-layout kinds, the acceptance by key positions,
// the grid mode check and the connectivity check, and the closing passes.
// Every step runs for real, recorded on its way; only the fixed layout of a
// grid kind (not translated) answers by its contract, laying out the rooms a
// test asks for.
#include <functional>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_generation_test {
namespace {
using namespace layout_fixture;
using ov29generator::kMultiplier;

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
              kModeCheck = ModeGridModeCheck_routine.address, kConnected = CheckGridConnected_routine.address,
              kShrink = ShrinkSpecialArea_routine.address, kBranches = MarkCorridorBranches_routine.address,
              kClass2 = ConvertSecondaryTerrain_routine.address, kClass0 = ConvertWallTerrain_routine.address,
              kRelease = ReleaseFixedLayoutData_routine.address;
const std::vector<u32> kVariants = {kStandard, kHall, kV3, kV4, kV5, kV6, kV7, kV9, kV10};
constexpr u32 kScanCalls = kGridColumns * kGridRows;
constexpr u32 kFixedTable = 0x02255000;
constexpr u32 kGenRejected = 0x05; // LayoutGenState: the attempt is rejected
// The generator's frame: cell columns, rows and open tiles, then 64 area-seen flags.
constexpr u32 kFrAreaSeen = 0x0C, kFrameBytes = kFrAreaSeen + 64;

class LayoutGenerationTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        UseGeneratorTop();
        PlantSeed(0x13579BDF);
        Plant32(kFileRecord + 8, kFixedTable); // the loaded file's table, no buffer to free
        Fill(kGenState, 0x40, 0xCC);
        for (u32 field : {kMsWord12AA4, kMsWord40CC}) SetMs32(field, 0xDDDDDDDD);
        for (u32 field : {kMsHalf3FC2, kClearedHalf, kMsHalf786}) SetMs16(field, 0xDDDD);
        for (u32 field : {kMsByte40C5, kMsByte40C6, kMsByte40C4}) SetMs8(field, 0xDD);
        roll = 50;
        // An ordinary floor: six rooms and 16 link steps.
        Put8(Params(kFpRoomCount), 6);
        Put8(Params(kFpLinkSteps), 16);

        // Every step for real, each call recorded on its way; a variant's
        // entry also notes what the generator handed it.
        const std::pair<u32, void (*)()> steps[] = {
            {kVeneerA, &LayerRoutineVeneer},
            {kTable, &GetFixedLayoutTable},
            {kHidden, &ResetHiddenFeature},
            {kSecondary, &ChooseSecondaryFeature},
            {kScale, &ScaleFloorParamOnce},
            {kReset, &ResetLayoutGrid},
            {kPlain, &IsPlainGeneratedFloor},
            {kPositions, &ResetFeaturePositions},
            {kFixedRoom, &IsFixedRoomGridKind},
            {kMargins, &ResetMarginRows},
            {kBorder, &ClearBorderTerrain},
            {kTerrain, &TileTerrainKind},
            {kExits, &MarkRoomExits},
            {kSecondaryTerrain, &AddSecondaryTerrain},
            {kRoll, &RollPercent},
            {kMarks, &PlaceFeaturesAndObjectMarks},
            {kOccupants, &PlaceOccupantMarks},
            {kSanitize, &SanitizeTileMarks},
            {kModeCheck, &ModeGridModeCheck},
            {kConnected, &CheckGridConnected},
            {kShrink, &ShrinkSpecialArea},
            {kBranches, &MarkCorridorBranches},
            {kClass2, &ConvertSecondaryTerrain},
            {kClass0, &ConvertWallTerrain},
            {kRelease, &ReleaseFixedLayoutData},
        };
        for (const auto& [address, native] : steps) Ov29Through(address, native);
        const std::pair<u32, void (*)()> variants[] = {
            {kStandard, &GenerateStandardLayout},
            {kHall, &BuildSingleHallLayout},
            {kV3, &BuildJunctionFrameLayout},
            {kV4, &BuildRoomFrameLayout},
            {kV5, &BuildTwoRoomLayout},
            {kV6, &BuildRowOfFiveLayout},
            {kV7, &BuildCrossLayout},
            {kV9, &BuildCentralHallLayout},
            {kV10, &BuildRingLayout},
        };
        for (const auto& [address, native] : variants)
            Ov29Through(address, native, [this, address](u32* r) { Enter(address, r); });
        // BuildFixedLayout (grid kind, FloorParams): r0 1 after a whole-floor
        // layout of a kind 1..164, else 0; it lays out what `layout` asks for
        // over the grid the generator has reset.
        Ov29Fake(kFixed, [this](u32* r) {
            EXPECT_EQ(r[0], Ms8(kMsGridKind)) << "the grid kind";
            EXPECT_EQ(r[1], Params(0)) << "FloorParams";
            Enter(kFixed, r);
            const u32 built = layout();
            EXPECT_TRUE(built == 0 || (r[0] >= 1 && r[0] <= 164)) << "only a whole-floor kind is built";
            return built;
        });
        layout = [this] {
            Connected();
            return 0u;
        };
        ForgetCalls();
    }

    // What the generator had set when a variant or the fixed layout began.
    struct Entry {
        u32 address, r0, r1, r2, attempt, draws;
        std::vector<u8> gen;
        u32 table, half3FC2, clearedHalf, half786, word40CC, byte40C5, byte40C6, byte40C4, areaIndex;
    };
    void Enter(u32 address, const u32* r) {
        entries.push_back({address, r[0], r[1], r[2], Ms16(kMsLayoutAttempt), DrawsTaken(), Bytes(kGenState, 0x40),
                           Ms32(kMsWord12AA4), Ms16(kMsHalf3FC2), Ms16(kClearedHalf), Ms16(kMsHalf786),
                           Ms32(kMsWord40CC), Ms8(kMsByte40C5), Ms8(kMsByte40C6), Ms8(kMsByte40C4),
                           Ms8(kMsAreaIndex)});
    }
    // The generator state's word at `offset` as an entry saw it.
    static u32 GenWord(const Entry& e, u32 offset) {
        return e.gen[offset] | e.gen[offset + 1] << 8 | e.gen[offset + 2] << 16 |
               static_cast<u32>(e.gen[offset + 3]) << 24;
    }
    std::vector<Entry> entries;
    std::function<u32()> layout;

    // Open tiles x0..x1-1, y0..y1-1 of an area.
    void Room(u32 x0, u32 y0, u32 x1, u32 y1, u32 area) {
        for (u32 y = y0; y < y1; y++)
            for (u32 x = x0; x < x1; x++) {
                SetFlags(x, y, (Flags(x, y) & ~3u) | 1);
                Put8(Tile(x, y) + kTrRoom, area);
            }
    }
    void Corridor(u32 x0, u32 y, u32 x1) {
        for (u32 x = x0; x < x1; x++) SetFlags(x, y, (Flags(x, y) & ~3u) | 1);
    }
    // Two rooms of 70 tiles, joined by a corridor or not.
    void TwoRooms() {
        Room(5, 5, 15, 12, 0);
        Room(20, 5, 30, 12, 1);
    }
    void Connected() {
        TwoRooms();
        Corridor(15, 8, 20);
    }
    // A grid kind of the fixed-room family: the generator hands each attempt
    // to the fixed layout, which builds no whole floor.
    static constexpr u32 kFixedRoomKind = 170;

    void Generate() {
        entries.clear();
        // The whole floor's making: its steps (each tested on its own) may
        // change the mode's block and the generator's state, nothing else.
        // A test's first few runs are watched: some make hundreds.
        if (watched++ >= 3) {
            Run(GenerateGridLayout_routine, {});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Run(GenerateGridLayout_routine, {});
        watch.ExpectChanges(LayoutAsLeft(
            watch, {{kModeStateBlock, kModeStateBlock + kModeStateMinBytes}, {kGenState, kGenState + 0x2000}}));
        ExpectLayoutWidths(watch);
        // Its own frame: the cell counts and the open-tile count are words
        // (the counts reach the variant from there), the area-seen flags bytes.
        const auto first = CallsTo(kVeneerA);
        ASSERT_FALSE(first.empty());
        const u32 frame = first[0].sp;
        for (const fentest::BusStore& s : watch.StackStores()) {
            if (s.address < frame || s.address >= frame + kFrameBytes) continue;
            EXPECT_EQ(s.width, s.address - frame < kFrAreaSeen ? 4u : 1u)
                << "frame +" << std::hex << s.address - frame;
        }
    }
    u32 watched = 0;
    // The calls the generator itself made (at its own frame's SP; the steps'
    // calls of their own lie deeper).
    std::vector<fentest::Call> Top() {
        std::vector<fentest::Call> out;
        const auto first = CallsTo(kVeneerA);
        if (first.empty()) return out;
        for (const fentest::Call& c : fentest::callLog.calls)
            if (c.sp == first[0].sp) out.push_back(c);
        return out;
    }
    // The generator's own steps in order, without the scans' class queries
    // and the veneers' targets.
    std::vector<u32> TopOrder() {
        std::vector<u32> out;
        for (const fentest::Call& c : Top())
            if (c.address != kTerrain && c.address != kVeneerTarget && c.address != kRollTarget)
                out.push_back(c.address);
        return out;
    }
    std::vector<fentest::Call> TopCallsTo(u32 address) {
        std::vector<fentest::Call> out;
        for (const fentest::Call& c : Top())
            if (c.address == address) out.push_back(c);
        return out;
    }
    u32 TopCount(u32 address) { return static_cast<u32>(TopCallsTo(address).size()); }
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
    void Seed(u32 seed) {
        PlantSeed(seed);
        hostSeed = seed;
        hostDraws = 0;
    }
};

TEST_F(LayoutGenerationTest, SetUpAndOneAcceptedStandardLayout) {
    Put8(Params(0x06), 200); // occupants: kept unsigned
    Put8(Params(0x07), 10);
    Put8(Params(0x08), 0xB4); // a chance past the sign bit: kept unsigned
    Put8(Params(0x0C), 3);
    Put8(Params(0x19), 200); // the roll's bound, unsigned
    SetMs16(kMsLayoutId, 7);
    Put8(kKindBytes + 7, 2); // class 2 turns into class 3 at the end
    SetMs8(kMsByte12B24, 1); // the scale factor of request A applies once
    Plant32(kFactorA, 0x180);
    Generate();

    ASSERT_FALSE(entries.empty());
    const Entry& e = entries[0];
    EXPECT_EQ(e.address, kStandard);
    EXPECT_EQ(e.gen[0x00], 1u);
    EXPECT_EQ(e.gen[0x01], 0u);
    EXPECT_EQ(e.gen[0x02], 0xFFu);
    EXPECT_EQ(e.gen[0x03], 0u);
    EXPECT_EQ(e.gen[0x04], 1u);
    EXPECT_EQ(e.gen[0x05], 0u);
    EXPECT_EQ(e.gen[0x06], 0u);
    EXPECT_EQ(e.gen[0x07], 0u);
    EXPECT_EQ(e.gen[0x08], 0u) << "no floor goal 10/7";
    EXPECT_EQ(e.gen[0x0C] | e.gen[0x0D] << 8, 15u) << "10 scaled by 1.5, once";
    EXPECT_EQ(Ms8(kMsByte12B24), 0u);
    EXPECT_EQ(e.gen[0x10] | e.gen[0x11] << 8, 0xB4u);
    EXPECT_EQ(e.gen[0x18], 3u);
    EXPECT_EQ(e.gen[0x20] & e.gen[0x21] & e.gen[0x22] & e.gen[0x23], 0xFFu) << "no marker yet";
    EXPECT_EQ(e.gen[0x28], 0u) << "the selector byte";
    for (u32 field : {0x30u, 0x34u, 0x38u, 0x3Cu})
        EXPECT_EQ(e.gen[field] & e.gen[field + 1] & e.gen[field + 2] & e.gen[field + 3], 0xFFu) << field;
    EXPECT_EQ(e.table, kFixedTable);
    EXPECT_EQ(e.half3FC2, 0u);
    EXPECT_EQ(e.clearedHalf, 0u);
    EXPECT_EQ(e.half786, 200u) << "an ordinary generated floor";
    EXPECT_EQ(e.word40CC, 0u);
    EXPECT_EQ(e.byte40C5, 0u);
    EXPECT_EQ(e.byte40C6, 0u);
    EXPECT_EQ(e.byte40C4, 0u);
    EXPECT_EQ(e.areaIndex, 0xFFu);
    EXPECT_EQ(e.attempt, 0u);
    const auto [cols, rows] = ModelCounts(0);
    EXPECT_EQ(e.r0, cols);
    EXPECT_EQ(e.r1, rows);
    EXPECT_EQ(e.r2, Params(0));
    EXPECT_EQ(e.draws, hostDraws) << "only the cell counts draw before the variant";

    // The set-up and the first attempt's steps in order, and the floor that
    // was accepted closed by its passes.
    const std::vector<u32> want = {kVeneerA, kTable,     kHidden, kSecondary, kScale,   kReset,
                                   kPlain,   kPositions, kReset,  kStandard,  kMargins, kBorder};
    std::vector<u32> order = TopOrder();
    ASSERT_GE(order.size(), want.size());
    EXPECT_EQ(std::vector<u32>(order.begin(), order.begin() + want.size()), want);
    const auto lastBorder = std::find(order.rbegin(), order.rend(), kBorder).base();
    EXPECT_EQ(std::vector<u32>(lastBorder, order.end()),
              (std::vector<u32>{kExits, kSecondaryTerrain, kRoll, kMarks, kOccupants, kSanitize, kModeCheck,
                                kConnected, kBranches, kClass2, kRelease}));
    ExpectCallsTo(kScale, {{10}}); // once, of the floor's byte +0x07
    EXPECT_EQ(TopCount(kTerrain) % kScanCalls, 0u) << "every tile's class asked in a scan";
    EXPECT_GE(TopCount(kTerrain), kScanCalls);
    const auto marks = TopCallsTo(kMarks);
    EXPECT_EQ(marks.back().r0, Params(0));
    EXPECT_EQ(marks.back().r1, 1u) << "the roll 50 below +0x19 = 200";
    EXPECT_EQ(TopCallsTo(kOccupants).back().r1, 1u);
    EXPECT_EQ(TopCallsTo(kSecondaryTerrain).back().r0, 1u);
    EXPECT_EQ(TopCallsTo(kSecondaryTerrain).back().r1, Params(0));
    const auto connected = TopCallsTo(kConnected).back();
    EXPECT_EQ(connected.r0, Ms16(kMsKeyPos1));
    EXPECT_EQ(connected.r1, Ms16(kMsKeyPos1 + 2));
    EXPECT_EQ(connected.r2, 0u);
    const auto branches = TopCallsTo(kBranches);
    ASSERT_EQ(branches.size(), 1u);
    EXPECT_EQ(std::vector<u32>({branches[0].r0, branches[0].r1, branches[0].r2, branches[0].r3}),
              std::vector<u32>({0, 0, 56, 32}));
    EXPECT_EQ(rollBounds.back(), 100u) << "the percent roll";
    EXPECT_EQ(Ms32(kMsWord12AA4), 0u) << "released at the end";
    EXPECT_EQ(Ms16(kMsLayoutAttempt), entries.back().attempt);
    EXPECT_NE(static_cast<s16>(Ms16(kMsKeyPos0)), -1);
    EXPECT_NE(static_cast<s16>(Ms16(kMsKeyPos1)), -1);

    // Unscaled, the special-area chance is its source byte, unsigned past 0x7F.
    Put8(Params(0x07), 0x90);
    ForgetCalls();
    Generate();
    ExpectCallsTo(kScale, {{0x90}});
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].gen[0x0C] | entries[0].gen[0x0D] << 8, 0x90u);
}

TEST_F(LayoutGenerationTest, AGoalOfType10Subtype7MarksThePointAndForcesTheMarkChance) {
    Put8(Params(0x08), 40);
    SetMs8(kMsFloorTask + kFtActive, 1);
    SetMs8(kMsFloorTask + kFtKind, 10);
    SetMs8(kMsFloorTask + kFtSubKind, 7);
    Generate();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].gen[0x08], 1u) << "the marked point";
    EXPECT_EQ(entries[0].gen[0x10] | entries[0].gen[0x11] << 8, 100u) << "the mark chance, not +0x08's 40";
    EXPECT_EQ(entries[0].gen[0x12] | entries[0].gen[0x13] << 8, 0xCCCCu) << "a halfword";
}

TEST_F(LayoutGenerationTest, CellCountsFollowTheStream) {
    struct Case {
        u32 selector, seed;
    } cases[] = {{0x00, 0x13579BDF},
                 {0x00, 0x2468ACE1},
                 {0x08, 0x11111111},
                 {0x08, 0x7A7A7A7B},
                 {0x18, 0x13579BDF},
                 {0x18, 0x0BADF00D},
                 {0x0C, 0x55555555},
                 {0x0A, 0x31415927},
                 // All 32 tries too large: four by four.
                 {0x00, 0x002518FC}};
    for (const Case& c : cases) {
        Put8(Params(0x00), c.selector);
        Seed(c.seed);
        Generate();
        ASSERT_FALSE(entries.empty()) << c.selector;
        const auto [cols, rows] = ModelCounts(c.selector);
        EXPECT_EQ(entries[0].r0, cols) << std::hex << c.selector << " " << c.seed;
        EXPECT_EQ(entries[0].r1, rows) << std::hex << c.selector << " " << c.seed;
        EXPECT_EQ(entries[0].draws, hostDraws) << std::hex << c.selector << " " << c.seed;
        if (c.seed == 0x002518FC) {
            EXPECT_EQ(hostDraws, 64u) << "the seed no longer exhausts the tries";
        }
        EXPECT_LE(cols, 6u);
        EXPECT_LE(rows, 4u);
        if (c.selector == 8) {
            EXPECT_LE(rows, 3u) << "rows from 2-3";
        }
    }
}

TEST_F(LayoutGenerationTest, SameSeedSameLayout) {
    Put8(Params(0x00), 0x18);
    SetMs8(kMsFloorLimit, Ms8(kMsFloor) + 1); // the last floor: no second feature from the feature stream
    PlantSeed(0x0F0F0F0F);
    Generate();
    const std::vector<u8> first = Bytes(Tile(0, 0), 32 * 1120);
    const std::vector<u8> state = Bytes(kGenState, 0x40);
    const u32 draws = DrawsTaken();
    PlantSeed(0x0F0F0F0F);
    Generate();
    EXPECT_EQ(Bytes(Tile(0, 0), 32 * 1120), first);
    EXPECT_EQ(Bytes(kGenState, 0x40), state);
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
                 {12, kStandard, true, false, 0}, {15, kStandard, true, false, 0}, {0x47, kV7, false, false, 0},
                 {0x87, kV7, false, false, 0}}; // the selector is kept as an unsigned byte
    for (const Case& c : cases) {
        ForgetCalls();
        Put8(Params(0x00), c.selector);
        Seed(0x2468ACE1);
        Generate();
        ASSERT_FALSE(entries.empty()) << c.selector;
        const Entry& v = entries[0];
        EXPECT_EQ(v.address, c.variant) << c.selector;
        const auto [cols, rows] = ModelCounts(c.selector);
        if (c.variant == kStandard && c.excluded == 0) {
            EXPECT_EQ(std::vector<u32>({v.r0, v.r1, v.r2}), std::vector<u32>({cols, rows, Params(0)})) << c.selector;
        } else if (c.variant == kStandard) {
            EXPECT_EQ(v.r0, 4u);
            EXPECT_EQ(v.r1, 2 + ((Next16() * 2) >> 16)) << "2 + a draw below 2 after the counts";
            EXPECT_EQ(v.r2, Params(0));
        } else if (c.variant == kV10) {
            EXPECT_EQ(std::vector<u32>({v.r0, v.r1, v.r2}), std::vector<u32>({cols, rows, Params(0)}));
        } else if (c.variant != kHall && c.variant != kV5) {
            EXPECT_EQ(v.r0, Params(0)) << c.selector;
        }
        EXPECT_EQ(v.draws, hostDraws) << c.selector;
        EXPECT_EQ(v.gen[0x06], c.excluded) << c.selector;
        EXPECT_EQ(v.gen[0x28], c.selector);
        EXPECT_EQ(GenWord(v, 0x28), c.selector) << "the whole word";
        EXPECT_EQ(Count(kSecondaryTerrain) != 0, c.cellBased) << c.selector;
        // The single-area flag: the variant's, or a fallback's.
        const bool fallback = TopCount(kHall) > (c.variant == kHall ? TopCount(kPositions) : 0);
        EXPECT_EQ(Ms8(kMsByte40C4), c.singleArea || fallback ? 1u : 0u) << c.selector;
        for (const Entry& later : entries) EXPECT_TRUE(later.address == c.variant || later.address == kHall);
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
    SetMs8(kMsGridKind, kFixedRoomKind);
    for (const Case& c : cases) {
        ForgetCalls();
        layout = [this, &c] {
            u32 x = 3, y = 3;
            for (const auto& [tiles, area] : c.rooms)
                for (u32 i = 0; i < tiles; i++) {
                    Room(x, y, x + 1, y + 1, area);
                    if (++x == 50) x = 3, y++;
                }
            return 0u;
        };
        Generate();
        EXPECT_EQ(Count(kFixed), c.fits ? 1u : 10u) << c.what;
        EXPECT_EQ(TopCount(kTerrain), (c.fits ? 1u : 10u) * kScanCalls) << c.what;
        EXPECT_EQ(TopCount(kHall), c.fits ? 0u : 1u) << c.what << ": the single-area layout after ten attempts";
        EXPECT_EQ(Ms8(kMsByte40C4), c.fits ? 0u : 1u) << c.what;
        EXPECT_EQ(Count(kPositions), 1u) << c.what << ": one floor attempt either way";
    }
}

TEST_F(LayoutGenerationTest, RejectedAttemptsAreRetried) {
    // The feature count is an unsigned byte: 0x84 features, not fewer than none.
    for (u32 features : {4u, 0x84u}) {
        SCOPED_TRACE(features);
        ForgetCalls();
        Put8(Params(0x0C), features);
        SetMs8(kMsGridKind, kFixedRoomKind);
        u32 n = 0;
        layout = [this, &n] {
            Connected();
            if (n++ < 2) Put8(kGenState + kGenRejected, 1);
            return 0u;
        };
        Generate();
        ASSERT_EQ(entries.size(), 3u);
        for (u32 i = 0; i < 3; i++) {
            EXPECT_EQ(entries[i].attempt, i);
            EXPECT_EQ(Peek32(kGenState + kLgsFeaturesLeft), 0u);
            EXPECT_EQ(GenWord(entries[i], kLgsFeaturesLeft), i == 0 ? features : 0u)
                << "features only on the first attempt";
            EXPECT_EQ(entries[i].gen[kGenRejected], 0u) << "cleared before each attempt";
        }
        EXPECT_EQ(TopCount(kTerrain), kScanCalls) << "rejected attempts are not scanned";
        EXPECT_EQ(TopCount(kReset), 4u);
        EXPECT_EQ(TopCount(kFixedRoom), 2u) << "a failed fixed-room attempt may go on";
        EXPECT_EQ(Count(kHall), 0u);
    }
}

TEST_F(LayoutGenerationTest, FloorAttemptsJudgedByKeyPositionsAndConnectivity) {
    // Two rooms without a corridor: the stairs in one cannot reach the other.
    SetMs8(kMsGridKind, kFixedRoomKind);
    u32 floor = 0;
    layout = [this, &floor] {
        TwoRooms();
        if (floor >= 3) Corridor(15, 8, 20);
        return 0u;
    };
    Ov29Through(kExits, &MarkRoomExits, [&floor](u32*) { floor++; });
    Generate();
    EXPECT_EQ(floor, 4u) << "the fourth floor attempt is connected";
    EXPECT_EQ(Count(kPositions), 4u);
    EXPECT_EQ(TopCount(kConnected), 4u);
    EXPECT_EQ(TopCount(kModeCheck), 4u);
    EXPECT_EQ(Count(kRelease), 1u);
    for (const auto& c : TopCallsTo(kModeCheck)) EXPECT_EQ(c.r1, ~0u);

    // A grid kind the mode check accepts (1..109) needs no connectivity.
    floor = 0;
    ForgetCalls();
    SetMs8(kMsGridKind, 50);
    layout = [this] {
        TwoRooms();
        return 0u;
    };
    Generate();
    EXPECT_EQ(floor, 1u);
    EXPECT_EQ(TopCount(kConnected), 0u);
    const auto check = TopCallsTo(kModeCheck);
    ASSERT_EQ(check.size(), 1u);
    EXPECT_EQ(check[0].r0, Ms16(kMsKeyPos0 + 2)) << "KeyPos0's y";
    EXPECT_EQ(check[0].r2, Ms16(kMsKeyPos0)) << "and x";

    // KeyPos0 with its x or its y alone unset is unset: that floor attempt
    // fails before the mode check, the next one is judged.
    for (u32 half : {kMsKeyPos0, kMsKeyPos0 + 2}) {
        floor = 0;
        ForgetCalls();
        u32 sanitized = 0;
        Ov29Through(kSanitize, &SanitizeTileMarks, [this, &sanitized, half](u32*) {
            if (sanitized++ == 0) SetMs16(half, 0xFFFF);
        });
        Generate();
        EXPECT_EQ(floor, 2u) << "the first floor attempt refused on its half-unset key position " << half;
        EXPECT_EQ(TopCount(kModeCheck), 1u) << half;
        EXPECT_EQ(TopCount(kConnected), 0u) << half;
    }
}

TEST_F(LayoutGenerationTest, TenRejectedFloorsEndInTheUncheckedSingleArea) {
    SetMs8(kMsGridKind, kFixedRoomKind);
    layout = [this] {
        TwoRooms();
        return 0u;
    };
    Generate();
    EXPECT_EQ(Count(kPositions), 10u);
    EXPECT_EQ(TopCount(kExits), 11u);
    EXPECT_EQ(Count(kRoll), 10u) << "not on the last fallback";
    EXPECT_EQ(TopCount(kConnected), 10u);
    EXPECT_EQ(Count(kSecondaryTerrain), 0u) << "no cell-based variant ran";
    EXPECT_EQ(TopCount(kHall), 1u);
    EXPECT_EQ(Ms8(kMsByte40C4), 1u);
    const auto marks = TopCallsTo(kMarks);
    ASSERT_EQ(marks.size(), 11u);
    EXPECT_EQ(marks.back().r1, 0u);
    const std::vector<u32> tail = {kReset, kHall, kExits, kMarks, kOccupants, kSanitize, kBranches, kRelease};
    const std::vector<u32> order = TopOrder();
    ASSERT_GE(order.size(), tail.size());
    EXPECT_EQ(std::vector<u32>(order.end() - tail.size(), order.end()), tail);
    // The hall is the floor: one room over the inner grid.
    EXPECT_EQ(Kind(10, 8), 1u);
    EXPECT_EQ(Kind(17, 8), 1u) << "where the two rooms had a wall between them";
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
        {"past the fixed kinds but fit", kFixedRoomKind, 0, true, 1, 2, 1, 0},
        {"past the fixed kinds: every attempt tries again", kFixedRoomKind, 0, false, 10, 11, 10, 1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs8(kMsGridKind, c.kind);
        layout = [this, &c] {
            if (c.rooms) Connected();
            return c.built;
        };
        Generate();
        ASSERT_FALSE(entries.empty()) << c.what;
        EXPECT_EQ(entries[0].address, kFixed) << c.what;
        EXPECT_EQ(Count(kFixed), c.fixedCalls) << c.what;
        EXPECT_EQ(TopCount(kReset), c.resets) << c.what;
        EXPECT_EQ(TopCount(kTerrain), kScanCalls * c.scans) << c.what;
        EXPECT_EQ(TopCount(kHall), c.halls) << c.what;
        EXPECT_EQ(Count(kSecondaryTerrain), 0u) << c.what << ": no cell-based variant ran";
        for (u32 v : kVariants)
            if (v != kHall) {
                EXPECT_EQ(Count(v), 0u) << c.what << ": no generated variant for a grid kind";
            }
    }
}

TEST_F(LayoutGenerationTest, ClosingSteps) {
    struct Case {
        u32 index, kindByte;
        s32 markerX, markerY;
        bool special, spawn, class2, class0;
    } cases[] = {{4, 0, -1, -1, false, false, false, false},
                 {4, 2, 10, 7, true, true, true, false},
                 {26, 0, 0, -1, false, false, false, true},
                 {27, 1, 0, 0, true, true, false, true},
                 {28, 0, -1, 3, false, false, false, false}};
    SetMs8(kMsGridKind, kFixedRoomKind);
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs16(kMsLayoutId, c.index);
        Put8(kKindBytes + c.index, c.kindByte);
        SetMs32(kMsWord610, 0);
        layout = [this, &c] {
            Connected();
            SetFlags(22, 6, (Flags(22, 6) & ~3u) | 2); // a tile of secondary terrain in the second room
            Put16(kGenState + kLgsSpecialCentreX, static_cast<u32>(c.markerX));
            Put16(kGenState + kLgsSpecialCentreY, static_cast<u32>(c.markerY));
            if (c.special) {
                // The first room as the special area.
                for (u32 x = 5; x < 15; x++)
                    for (u32 y = 5; y < 12; y++) SetFlags(x, y, Flags(x, y) | kTfSpecialArea);
                Bounds(kGenState + kLgsSpecialX1, {5, 5, 15, 12});
            }
            return 0u;
        };
        Generate();
        EXPECT_EQ(Ms32(kMsWord610), c.spawn ? 1u : 0u) << c.index << ": the marker's spawn point";
        if (c.spawn) {
            EXPECT_EQ(Ms8(0x5E0 + 4), static_cast<u32>(c.markerX));
            EXPECT_EQ(Ms8(0x5E0 + 5), static_cast<u32>(c.markerY));
            EXPECT_EQ(Ms16(0x5E0), kEvenId);
        }
        EXPECT_EQ(TopCount(kShrink), c.special ? 1u : 0u) << c.index;
        EXPECT_EQ(Ms8(kMsByte40C6), c.special ? 1u : 0u) << c.index;
        if (c.special) {
            // Trimmed to the random target inside the room, the special-area
            // bit gone from the rows and columns trimmed away.
            const s32 x1 = Gen32(kLgsSpecialX1), y1 = Gen32(kLgsSpecialY1), x2 = Gen32(kLgsSpecialX2),
                      y2 = Gen32(kLgsSpecialY2);
            EXPECT_TRUE(x1 >= 5 && x2 <= 15 && x1 < x2 && y1 >= 5 && y2 <= 12 && y1 < y2) << c.index;
            for (u32 x = 5; x < 15; x++)
                for (u32 y = 5; y < 12; y++) {
                    const bool inside = static_cast<s32>(x) >= x1 && static_cast<s32>(x) < x2 &&
                                        static_cast<s32>(y) >= y1 && static_cast<s32>(y) < y2;
                    if (!inside) {
                        EXPECT_EQ(Flags(x, y) & kTfSpecialArea, 0u) << x << "," << y;
                    }
                }
        }
        EXPECT_EQ(TopCount(kClass2), c.class2 ? 1u : 0u) << c.index;
        EXPECT_EQ(Kind(22, 6), c.class2 ? 3u : 2u) << c.index << ": class 2 turned into class 3";
        EXPECT_EQ(TopCount(kClass0), c.class0 ? 1u : 0u) << c.index;
        EXPECT_EQ(Kind(40, 20), c.class0 ? 3u : 0u) << c.index << ": a wall turned into class 3";
        EXPECT_EQ(TopCount(kRelease), 1u);
        EXPECT_EQ(Ms32(kMsWord12AA4), 0u);
    }
}

} // namespace
} // namespace layout_generation_test

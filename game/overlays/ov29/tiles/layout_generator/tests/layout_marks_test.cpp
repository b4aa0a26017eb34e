// The marks of a finished layout on the real grid and stream: the shuffle,
// the feature tiles and the floor rule, the object, wall, marked-room and
// hazard marks with their counts and draws, the extra point's candidates, the
// occupant marks with the single hall's cap, and the special area shrunk and
// seeded (its draws from a host model of the stream).
#include <set>

#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_marks_test {
namespace {
using namespace layout_fixture;

class LayoutMarksTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        Walls();
        Unset(kMsKeyPos0);
        Unset(kMsKeyPos1);
        Unset(kMsKeyPos2);
        Fill(Ms(kFloorParams), 0x20, 0);
    }
    void Unset(u32 pos) {
        SetMs16(pos, 0xFFFF);
        SetMs16(pos + 2, 0xFFFF);
    }
    void SetPos(u32 pos, u32 x, u32 y) {
        SetMs16(pos, x);
        SetMs16(pos + 2, y);
    }
    // The features and object marks, under a watch unless the test holds its
    // own: only the tiles' marks and flags, the three key positions and the
    // word beside them, the object count's halfword, the generator's state,
    // the stream and the lookup's scratch copy change (the tests check the
    // values).
    void Features(u32 skip, bool watched = true) {
        if (!watched) {
            Run(PlaceFeaturesAndObjectMarks_routine, {Params(0), skip});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Run(PlaceFeaturesAndObjectMarks_routine, {Params(0), skip});
        std::vector<std::pair<u32, u32>> ranges = {{Ms(kMsKeyPos0), Ms(kMsKeyPos0) + 4},
                                                   {Ms(kMsKeyPos1), Ms(kMsKeyPos1) + 4},
                                                   {Ms(kMsKeyPos2), Ms(kMsKeyPos2) + 4},
                                                   {Ms(kMsWord40CC), Ms(kMsWord40CC) + 4},
                                                   {Ms(kObjectCountField), Ms(kObjectCountField) + 2},
                                                   {kGenState, kGenState + 0x30},
                                                   {kTileScratch, kTileScratch + kTileBytes}};
        for (u32 y = 0; y < kGridRows; y++)
            for (u32 x = 0; x < kGridColumns; x++)
                ranges.push_back({Tile(x, y) + kTrFlags, Tile(x, y) + kTrFlags + 2});
        watch.ExpectChanges(StreamAsLeft(watch) + MarksAsLeft(watch) + watch.AsLeftWithin(ranges));
        ExpectLayoutWidths(watch);
    }
    // The occupant marks under a watch: only the marks and the stream change.
    void Occupants(u32 skip) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(PlaceOccupantMarks_routine, {Params(0), skip});
        watch.ExpectChanges(StreamAsLeft(watch) + MarksAsLeft(watch));
        ExpectLayoutWidths(watch);
    }
    u32 Count(u32 bits) {
        u32 n = 0;
        for (u32 x = 0; x < 56; x++)
            for (u32 y = 0; y < 32; y++)
                if (Marks(x, y) & bits) n++;
        return n;
    }
    u32 StreamWord(u32 k) { return Peek32(ov29generator::kStreams + 4 * k); }
};

TEST_F(LayoutMarksTest, TheShuffleSwapsTwiceAsOftenAsTheListIsLong) {
    constexpr u32 kList = 0x02263000;
    for (u32 i = 0; i < 10; i++) Put16(kList + 2 * i, i | (2 * i) << 8);
    Put16(kList + 20, 0xBEEF);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ShuffleCoordList_routine, {kList, 10});
    // The list's ten entries as swapped, nothing past them; the stream's own bytes.
    watch.ExpectChanges(StreamAsLeft(watch) + watch.AsLeftWithin({{kList, kList + 20}}));
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 40u);
    std::multiset<u32> seen;
    for (u32 i = 0; i < 10; i++) seen.insert(Peek16(kList + 2 * i));
    std::multiset<u32> want;
    for (u32 i = 0; i < 10; i++) want.insert(i | (2 * i) << 8);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(Peek16(kList + 20), 0xBEEFu);
}

TEST_F(LayoutMarksTest, AFeatureTileRecordsItsPositionOrStaysHidden) {
    constexpr u32 kEntry = 0x02263000;
    Floor(10, 5, 15, 9, 5);
    Floor(20, 5, 22, 9, 6);
    SetFlags(14, 8, 0x0002); // a tile of room 5 that is no floor
    SetMarks(12, 6, 0x5A0A); // marks of the high byte kept
    PlantBytes(kEntry, {12, 6});
    {
        // Feature bits 1, the object mark gone; the position published, its room noted.
        fentest::MemoryWatch watch = WatchMemory();
        Run(PlaceFeatureTile_routine, {kEntry, Ms(kMsByte40C4), 0});
        watch.ExpectChanges({fentest::At16(Tile(12, 6) + kTrSpawnMarks, 0x5A09), fentest::At16(Ms(kMsKeyPos1), 12),
                             fentest::At16(Ms(kMsKeyPos1) + 2, 6), fentest::At8(kGenState + kLgsFeatureRoom, 5)});
        ExpectLayoutWidths(watch);
    }

    // Under the floor rule the feature's whole room becomes the marked room.
    SetMs8(kMsRunKind, 2);
    SetMs8(kMsAreaIndex, 0xFF);
    Run(PlaceFeatureTile_routine, {kEntry, Ms(kMsByte40C4), 0});
    for (u32 x = 10; x < 22; x++)
        for (u32 y = 5; y < 9; y++)
            EXPECT_EQ(Flags(x, y) & kTfMarkedRoom, Room(x, y) == 5 && Kind(x, y) == 1 ? kTfMarkedRoom : 0u)
                << x << "," << y;
    EXPECT_EQ(Ms8(kMsAreaIndex), 5u);
    SetMs8(kMsRunKind, 0);

    // The secondary one: published with its kind, or kept while hidden (the
    // kind word then as it was); only the first notes its room.
    PlantBytes(kEntry, {21, 7});
    {
        const u32 marks = (Marks(21, 7) & ~kSmFeatureBits) | kSmFeature;
        fentest::MemoryWatch watch = WatchMemory();
        Run(PlaceFeatureTile_routine, {kEntry, Ms(kMsByte40C4), 3});
        watch.ExpectChanges({fentest::At16(Tile(21, 7) + kTrSpawnMarks, marks), fentest::At16(Ms(kMsKeyPos2), 21),
                             fentest::At16(Ms(kMsKeyPos2) + 2, 7), fentest::At32(Ms(kMsWord40CC), 3)});
        ExpectLayoutWidths(watch);
    }
    Put8(kHiddenFlag, 1);
    Unset(kMsKeyPos2);
    SetMs32(kMsWord40CC, 9);
    PlantBytes(kEntry, {20, 8});
    const u32 marks = (Marks(20, 8) & ~kSmFeatureBits) | kSmFeature;
    fentest::MemoryWatch watch = WatchMemory();
    Run(PlaceFeatureTile_routine, {kEntry, Ms(kMsByte40C4), 4});
    watch.ExpectChanges({fentest::At16(Tile(20, 8) + kTrSpawnMarks, marks),
                         fentest::At16(kGenState + kLgsHiddenX, 20), fentest::At16(kGenState + kLgsHiddenY, 8)});
    ExpectLayoutWidths(watch);
}

TEST_F(LayoutMarksTest, NoFloorObjectsAskedStillGivesOneMarkAndTheBonusASecond) {
    Floor(10, 10, 13, 13, 0);
    SetPos(kMsKeyPos1, 10, 10);
    SetPos(kMsKeyPos0, 11, 10);
    for (u32 bonus : {0u, 1u}) {
        for (u32 x = 10; x < 13; x++)
            for (u32 y = 10; y < 13; y++) SetMarks(x, y, 0);
        SetMs16(kObjectBonusField, bonus);
        SetMs16(kObjectCountField, 0x5555);
        PlantSeed(21);
        fentest::MemoryWatch watch = WatchMemory();
        Features(1, false);
        // The marks, the object count, the stream; nothing else.
        watch.ExpectChanges(StreamAsLeft(watch) + MarksAsLeft(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At16(Ms(kObjectCountField), 1 + bonus)});
        ExpectLayoutWidths(watch);
        EXPECT_EQ(Count(kSmObject), 1u + bonus);
        EXPECT_EQ(Ms16(kObjectCountField), 1u + bonus);
        // The floor list's shuffle and start, nothing for the walls, the
        // hazards or the placed positions.
        EXPECT_EQ(DrawsTaken(), 4u * 9u + 1u);
    }
}

TEST_F(LayoutMarksTest, WithOneCandidateBothFeaturesShareTheTile) {
    Floor(10, 10, 11, 11, 0);
    // Beside it room floor that is no candidate: a fixed tile (a flag of the
    // high byte) and a special-area tile; the candidate's top flag bit is no
    // flag the test names.
    Floor(11, 10, 13, 11, 0);
    SetFlags(11, 10, Flags(11, 10) | kTfFixedTile);
    SetFlags(12, 10, Flags(12, 10) | kTfSpecialArea);
    SetFlags(10, 10, Flags(10, 10) | 0x8000);
    SetGen32(kLgsSecondaryKind, 2);
    SetMs8(kMsFloor, 0);
    SetMs8(kMsFloorLimit, 5);
    const u32 stream3 = StreamWord(3);
    {
        // Both features on the one tile, the secondary one's kind; the marks
        // and the object count; nothing else.
        SetGen8(kLgsFeatureRoom, 0x5C);
        fentest::MemoryWatch watch = WatchMemory();
        Features(1, false);
        watch.ExpectChanges(StreamAsLeft(watch) + MarksAsLeft(watch) +
                            std::vector<fentest::ChangedBytes>{
                                fentest::At8(kGenState + kLgsFeatureRoom, 0), fentest::At16(Ms(kMsKeyPos1), 10),
                                fentest::At16(Ms(kMsKeyPos1) + 2, 10), fentest::At16(Ms(kMsKeyPos2), 10),
                                fentest::At16(Ms(kMsKeyPos2) + 2, 10), fentest::At32(Ms(kMsWord40CC), 2),
                                fentest::At16(Ms(kObjectCountField), Ms16(kObjectCountField))});
        ExpectLayoutWidths(watch);
    }
    EXPECT_EQ(Ms16(kMsKeyPos1), 10u);
    EXPECT_EQ(Ms16(kMsKeyPos2), 10u);
    EXPECT_EQ(Ms16(kMsKeyPos2 + 2), 10u);
    EXPECT_EQ(Ms32(kMsWord40CC), 2u);
    EXPECT_NE(StreamWord(3), stream3) << "the secondary feature's draw comes from stream 3";
    EXPECT_EQ(Peek8(ov29generator::kState + ov29generator::kMode), 0u);

    // The last floors of a run get no secondary feature: no stream-3 draw.
    Walls();
    Floor(10, 10, 11, 11, 0);
    SetMs16(kMsKeyPos1, 7), SetMs16(kMsKeyPos1 + 2, 0xFFFF); // its y alone -1: unset all the same
    Unset(kMsKeyPos2);
    SetMs8(kMsFloor, 4);
    const u32 again = StreamWord(3);
    Features(1);
    EXPECT_EQ(Ms16(kMsKeyPos1), 10u);
    EXPECT_EQ(Ms16(kMsKeyPos1 + 2), 10u);
    EXPECT_EQ(Ms16(kMsKeyPos2), 0xFFFFu);
    EXPECT_EQ(StreamWord(3), again);

    // The floor and its limit are unsigned bytes: past 0x7F the next floor
    // is still compared with the limit as it stands.
    const struct {
        u32 floor, limit;
        bool secondary;
    } bytes[] = {{0x84, 0x86, true}, {0x85, 0x86, false}, {0x7F, 0x81, true}};
    for (const auto& c : bytes) {
        SCOPED_TRACE(c.floor);
        Walls();
        Floor(10, 10, 11, 11, 0);
        Unset(kMsKeyPos1);
        Unset(kMsKeyPos2);
        SetMs8(kMsFloor, c.floor);
        SetMs8(kMsFloorLimit, c.limit);
        const u32 before = StreamWord(3);
        Features(1);
        EXPECT_EQ(Ms16(kMsKeyPos1), 10u);
        EXPECT_EQ(Ms16(kMsKeyPos2), c.secondary ? 10u : 0xFFFFu);
        EXPECT_EQ(StreamWord(3) != before, c.secondary);
    }
}

// The primary feature's tile leaves the list before the secondary one's
// draw: whatever the seed, the two take two of the candidates.
TEST_F(LayoutMarksTest, TheSecondaryFeatureTakesAnotherCandidate) {
    SetGen32(kLgsSecondaryKind, 2);
    SetMs8(kMsFloor, 0);
    SetMs8(kMsFloorLimit, 5);
    std::set<std::pair<u32, u32>> pairs;
    for (u32 seed = 1; seed <= 40; seed++) {
        Walls();
        Floor(10, 10, 13, 11, 0); // three tiles in a row
        Unset(kMsKeyPos1);
        Unset(kMsKeyPos2);
        PlantSeed(seed);
        Features(1);
        const u32 a = Ms16(kMsKeyPos1), b = Ms16(kMsKeyPos2);
        EXPECT_EQ(Ms16(kMsKeyPos1 + 2), 10u) << seed;
        EXPECT_EQ(Ms16(kMsKeyPos2 + 2), 10u) << seed;
        EXPECT_TRUE(a >= 10 && a < 13 && b >= 10 && b < 13 && a != b) << seed << ": " << a << " " << b;
        pairs.insert({a, b});
    }
    EXPECT_EQ(pairs.size(), 6u) << "the seeds reach every pair";
}

TEST_F(LayoutMarksTest, MarkedRoomTilesAreTakenTwiceEachWhenTheyAreFew) {
    // Three marked tiles and no other floor: the step of marked rooms only.
    for (u32 x = 5; x < 8; x++) {
        Floor(x, 5, x + 1, 6, 1);
        SetFlags(x, 5, Flags(x, 5) | kTfMarkedRoom);
    }
    SetPos(kMsKeyPos1, 5, 5);
    SetPos(kMsKeyPos0, 6, 5);
    SetMs8(kMsRunParam05, 1); // hazards always allowed
    Features(0);
    EXPECT_EQ(DrawsTaken(), 1u + 12u + 1u + 6u);
    for (u32 x = 5; x < 8; x++) EXPECT_NE(Marks(x, 5) & (kSmObject | kSmHazard), 0u) << x;

    // The skip flag leaves them.
    for (u32 x = 5; x < 8; x++) SetMarks(x, 5, 0);
    PlantSeed(4);
    Features(1);
    EXPECT_EQ(DrawsTaken(), 0u);
    EXPECT_EQ(Count(kSmObject | kSmHazard), 0u);
}

TEST_F(LayoutMarksTest, MarkedRoomDrawsOfZeroTakeAHazardByTheFloorsIdAgainstTheThreshold) {
    // The same three marked tiles and seed each time: hazards always allowed
    // give the reference; the floor's id and the threshold are unsigned bytes
    // (their neighbours poison), and the cap a signed halfword.
    for (u32 x = 5; x < 8; x++) {
        Floor(x, 5, x + 1, 6, 1);
        SetFlags(x, 5, Flags(x, 5) | kTfMarkedRoom);
    }
    SetPos(kMsKeyPos1, 5, 5);
    SetPos(kMsKeyPos0, 6, 5);
    const auto run = [this](u32 always, u32 id, u32 threshold, u32 cap) {
        for (u32 x = 5; x < 8; x++) SetMarks(x, 5, 0);
        PlantSeed(0x13579BDF);
        SetMs8(kMsRunParam05, always);
        SetMs8(kMsAreaId, id);
        SetMs8(kMsFloor, 0x5A); // the byte after the id set, and after the threshold
        Put8(kHazardThreshold, threshold);
        Put8(kHazardThreshold + 1, 0xA5);
        Put16(kMarkedRoomCap, cap);
        Features(0);
        std::vector<u32> marks;
        for (u32 x = 5; x < 8; x++) marks.push_back(Marks(x, 5) & (kSmObject | kSmHazard));
        return std::pair{marks, DrawsTaken()};
    };
    const auto [all, allDraws] = run(1, 0, 0xFF, 12);
    ASSERT_EQ(allDraws, 1u + 12u + 1u + 6u);
    std::vector<u32> objectsOnly;
    for (u32 m : all) objectsOnly.push_back(m & kSmObject);
    ASSERT_NE(all, objectsOnly) << "the seed draws a zero for some tile";
    struct Case {
        const char* what;
        u32 id, threshold, cap;
        std::vector<u32> marks;
        u32 draws;
    } cases[] = {
        {"an id of 0xA0 over a threshold of 0x90", 0xA0, 0x90, 12, all, 20},
        {"an id equal to the threshold", 0x90, 0x90, 12, all, 20},
        {"an id of 0x90 under a threshold of 0xA0", 0x90, 0xA0, 12, objectsOnly, 20},
        {"a cap of -1: no marks", 0xA0, 0x90, 0xFFFF, {0, 0, 0}, 14},
        {"a cap of 0x103 keeps the six", 0xA0, 0x90, 0x103, all, 20},
    };
    for (const Case& c : cases) {
        const auto [marks, draws] = run(0, c.id, c.threshold, c.cap);
        EXPECT_EQ(marks, c.marks) << c.what;
        EXPECT_EQ(draws, c.draws) << c.what;
    }
}

TEST_F(LayoutMarksTest, HazardsGoToFreeFloorWithoutObjectsAndNoneAreAskedWithoutADraw) {
    Floor(10, 10, 20, 12, 0);
    SetPos(kMsKeyPos1, 10, 10);
    SetPos(kMsKeyPos0, 11, 10);
    Put8(Params(kFpHazards), 10);
    Put8(Params(kFpHazards + 1), 0x5A); // the byte after the count its own
    Features(1);
    const u32 hazards = Count(kSmHazard);
    EXPECT_GE(hazards, 5u);
    EXPECT_LE(hazards, 9u);
    for (u32 x = 10; x < 20; x++)
        for (u32 y = 10; y < 12; y++) EXPECT_NE(Marks(x, y) & (kSmObject | kSmHazard), kSmObject | kSmHazard);

    Walls();
    Floor(10, 10, 20, 12, 0);
    Put8(Params(kFpHazards), 0);
    PlantSeed(8);
    Features(1);
    EXPECT_EQ(Count(kSmHazard), 0u);
    EXPECT_EQ(DrawsTaken(), 4u * 20u + 1u);
}

// The three counts are unsigned bytes beside bytes of their own: past 0x7F
// the floor's count takes every candidate (the list wraps), the walls' about
// as many, and the hazards their cap of 56.
TEST_F(LayoutMarksTest, CountsPast0x7FAreUnsignedBytes) {
    const auto walls = [this] {
        u32 n = 0;
        for (u32 x = 0; x < kGridColumns; x++)
            for (u32 y = 0; y < kGridRows; y++)
                if (Kind(x, y) == 0 && (Marks(x, y) & kSmObject) != 0) n++;
        return n;
    };
    const auto params = [this](u32 floorObjects, u32 hazards, u32 wallObjects) {
        PlantDistinct(Params(0), 0x20, 0x33);
        Put8(Params(kFpFloorObjects), floorObjects);
        Put8(Params(kFpHazards), hazards);
        Put8(Params(kFpWallObjects), wallObjects);
    };
    SetMs16(kObjectBonusField, 0);
    Floor(10, 10, 20, 12, 0); // 20 tiles
    SetPos(kMsKeyPos1, 10, 10);
    SetPos(kMsKeyPos0, 11, 10);
    params(0x85, 0x90, 0x85);
    Ov29Through(StreamRandRange_routine.address, &StreamRandRange); // real, its calls seen
    Features(1);
    // The floor's range and then the walls', each (count - 2, count + 2).
    ExpectCallsTo(StreamRandRange_routine, {{0x83, 0x87}, {0x83, 0x87}});
    EXPECT_EQ(Count(kSmObject) - walls(), 20u) << "0x84 to 0x88 marks over 20 floor tiles";
    EXPECT_GE(Ms16(kObjectCountField), 0x84u);
    EXPECT_LE(Ms16(kObjectCountField), 0x88u);
    EXPECT_GE(walls(), 0x83u);
    EXPECT_LE(walls(), 0x87u);
    EXPECT_EQ(Count(kSmHazard), 0u) << "no floor left without an object";

    Walls();
    Floor(5, 5, 35, 8, 0); // 90 tiles
    SetPos(kMsKeyPos1, 5, 5);
    SetPos(kMsKeyPos0, 6, 5);
    params(0, 0x90, 0);
    Features(1);
    EXPECT_EQ(Count(kSmObject), 1u);
    EXPECT_EQ(Count(kSmHazard), 56u) << "0x48 to 0x90 drawn, capped";
}

TEST_F(LayoutMarksTest, TheExtraPointAvoidsMarksAndCanBeKeptToTheMarkedRoom) {
    Floor(10, 10, 14, 11, 1);
    Floor(20, 10, 24, 11, 2);
    for (u32 x = 20; x < 24; x++) {
        SetMarks(x, 10, x == 22 ? 0u : 0x0008u);
        SetFlags(x, 10, Flags(x, 10) | kTfMarkedRoom); // kept from the floor's object marks
    }
    SetPos(kMsKeyPos1, 10, 10);
    SetMs8(kMsAreaIndex, 2);
    SetGen8(kLgsMarkedPoint, 1);
    Features(1);
    EXPECT_EQ(Ms16(kMsKeyPos0), 22u);
    EXPECT_EQ(Ms16(kMsKeyPos0 + 2), 10u);
    EXPECT_EQ(Marks(22, 10) & (kSmObject | kSmHazard | kSmOccupant), 0u);
}

class OccupantMarksTest : public LayoutMarksTest {};

TEST_F(OccupantMarksTest, OneMarkForNoneAskedTwoForOneAndNeverOnTheExtraPoint) {
    struct Case {
        u32 asked, marks, draws;
    };
    Floor(10, 10, 13, 12, 0); // six tiles
    SetPos(kMsKeyPos0, 10, 10);
    SetMarks(11, 10, kSmObject);
    SetMarks(12, 10, kSmFeature);
    for (const Case& c : {Case{0, 1, 4 * 3 + 1}, Case{1, 2, 1 + 4 * 3 + 1}}) {
        for (u32 x = 10; x < 13; x++) SetMarks(x, 11, 0);
        PlantSeed(6);
        Put8(Params(kFpOccupants), c.asked);
        Occupants(0);
        EXPECT_EQ(Count(kSmOccupant), c.marks) << c.asked;
        EXPECT_EQ(DrawsTaken(), c.draws) << c.asked;
        for (u32 x = 10; x < 13; x++) EXPECT_EQ(Marks(x, 10) & kSmOccupant, 0u) << x;
    }
}

TEST_F(OccupantMarksTest, TheSingleHallsMarkedRoomTakesAShareUpToTheCap) {
    // Ten marked tiles of the hall: RR(7, 8) = 7, the skip flag's cap 4.
    Floor(10, 10, 20, 11, 0);
    for (u32 x = 10; x < 20; x++) SetFlags(x, 10, Flags(x, 10) | kTfMarkedRoom);
    Floor(30, 10, 31, 11, 1); // the free floor tile for the first group
    SetMs8(kMsByte40C4, 1);
    SetMs8(kMsAreaIndex, 0);
    SetGen8(kLgsMarkedPoint, 1); // keeps the first group out of the hall
    SetPos(kMsKeyPos0, 25, 10);  // the kept-out point shares the hall's row, not its tiles
    Occupants(1);
    EXPECT_EQ(Marks(30, 10), kSmOccupant);
    u32 hall = 0;
    for (u32 x = 10; x < 20; x++) hall += (Marks(x, 10) & kSmOccupant) != 0;
    EXPECT_EQ(hall, 4u);
    // Without the skip flag the cap is 8 x 3 / 2: the share of seven.
    for (u32 x = 10; x < 20; x++) SetMarks(x, 10, 0);
    Occupants(0);
    hall = 0;
    for (u32 x = 10; x < 20; x++) hall += (Marks(x, 10) & kSmOccupant) != 0;
    EXPECT_EQ(hall, 7u);
    // The cap is a signed halfword: 260 (its low byte 4 would cap at six)
    // leaves the share; -4 allows none.
    for (auto [cap, marks] : {std::pair<u32, u32>{0x0104, 7}, {0xFFFC, 0}}) {
        for (u32 x = 10; x < 20; x++) SetMarks(x, 10, 0);
        Put16(kOccupantCap, cap);
        Occupants(0);
        hall = 0;
        for (u32 x = 10; x < 20; x++) hall += (Marks(x, 10) & kSmOccupant) != 0;
        EXPECT_EQ(hall, marks) << cap;
    }
}

class ShrinkAreaTest : public LayoutMarksTest {
protected:
    // A special area x 10..15, y 10..12 inside a room.
    void SetUp() override {
        LayoutMarksTest::SetUp();
        Floor(9, 9, 17, 14, 0);
        for (u32 x = 10; x < 16; x++)
            for (u32 y = 10; y < 13; y++) SetFlags(x, y, Flags(x, y) | kTfSpecialArea);
        SetGen32(kLgsSpecialX1, 10);
        SetGen32(kLgsSpecialX2, 16);
        SetGen32(kLgsSpecialY1, 10);
        SetGen32(kLgsSpecialY2, 13);
        for (u32 i = 0; i < 9; i++) Put16(kCentreChances + 18 + 2 * i, 100); // row 1
        Put8(Params(kFpCentreChanceRow), 1);
    }
    void Shrink() { Run(ShrinkSpecialArea_routine, {Params(0)}); }
};

TEST_F(ShrinkAreaTest, AnAreaTrimmedToItsTargetWidthWithObjectsAtItsCentre) {
    Stream host = HostStream();
    host.Range(3, 4);
    host.Range(3, 1);
    const u32 n = host.Range(2, 4);
    // The sides by the draws: the left column when below 50, else the right.
    u32 x1 = 10, x2 = 16;
    for (u32 k = 0; k < n && x2 - x1 > 3; k++) {
        if (host.Below(100) < 50)
            x1++;
        else
            x2--;
    }
    SetFlags((x1 + x2) / 2, 11, Flags((x1 + x2) / 2, 11) | kTfRoomExit);
    // Signed chances at full width: 256, 0x7FFF and 0x180 always mark, -1,
    // -0x8000 and -0x80 never.
    const u32 chances[9] = {0x0100, 0xFFFF, 0x7FFF, 0x8000, 0x0180, 0xFF80, 100, 0xFFFF, 0x0100};
    for (u32 i = 0; i < 9; i++) Put16(kCentreChances + 18 + 2 * i, chances[i]);
    const auto always = [&](u32 i) { return static_cast<s16>(chances[i]) >= 100; };
    // The trimmed bounds; the trimmed columns and the exit out of the area;
    // the centre 3 x 3 from the trimmed bounds where the chance always wins, but the exit.
    const u32 cx = (x1 + x2) / 2 - 1;
    std::vector<fentest::ChangedBytes> rows = {fentest::At32(kGenState + kLgsSpecialX1, x1),
                                               fentest::At32(kGenState + kLgsSpecialX2, x2)};
    for (u32 x = 10; x < 16; x++)
        for (u32 y = 10; y < 13; y++) {
            const bool exit = x == (x1 + x2) / 2 && y == 11;
            if (x < x1 || x >= x2 || exit)
                rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, Flags(x, y) & ~kTfSpecialArea));
            if (x >= cx && x < cx + 3 && !exit && always(3 * (y - 10) + (x - cx)))
                rows.push_back(fentest::At16(Tile(x, y) + kTrSpawnMarks, Marks(x, y) | kSmObject));
        }
    fentest::MemoryWatch watch = WatchMemory();
    Shrink();
    watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
    ExpectLayoutWidths(watch);
    EXPECT_EQ(DrawsTaken(), 3u + (16 - 10 - (x2 - x1)) + 8u);
}

// A wide area: the drawn count (2 or 3) of trims ends the trimming before
// the target width does.
TEST_F(ShrinkAreaTest, AWideAreaIsTrimmedOnlyTheDrawnNumberOfTimes) {
    Floor(9, 9, 27, 14, 0);
    for (u32 x = 10; x < 26; x++)
        for (u32 y = 10; y < 13; y++) SetFlags(x, y, Flags(x, y) | kTfSpecialArea);
    SetGen32(kLgsSpecialX2, 26); // 16 wide
    // A seed whose side draws hold a 50 (the bound: the right side).
    // Capped, so that a changed stream fails here instead of hanging.
    constexpr u32 kSeedCap = 100000;
    u32 seed = 1;
    for (; seed < kSeedCap; seed++) {
        Stream h{seed};
        const u32 w = h.Range(3, 14);
        h.Range(3, 1);
        const u32 m = h.Range(2, 4);
        bool fifty = false;
        for (u32 k = 0; k < m; k++) fifty |= h.Below(100) == 50;
        if (fifty && w + m < 16) break;
    }
    ASSERT_LT(seed, kSeedCap) << "no seed draws a 50";
    PlantSeed(seed);
    Stream host{seed};
    const u32 width = host.Range(3, 14);
    host.Range(3, 1);
    const u32 n = host.Range(2, 4);
    ASSERT_LT(width + n, 16u) << "the count, not the width, stops it";
    u32 x1 = 10, x2 = 26;
    for (u32 k = 0; k < n; k++) {
        if (host.Below(100) < 50)
            x1++;
        else
            x2--;
    }
    // The bounds, the trimmed columns and the centre 3 x 3 (chance 100) of
    // the trimmed area: nothing else.
    const u32 cx = (x1 + x2) / 2 - 1;
    std::vector<fentest::ChangedBytes> rows = {fentest::At32(kGenState + kLgsSpecialX1, x1),
                                               fentest::At32(kGenState + kLgsSpecialX2, x2)};
    for (u32 x = 10; x < 26; x++)
        for (u32 y = 10; y < 13; y++) {
            if (x < x1 || x >= x2)
                rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, Flags(x, y) & ~kTfSpecialArea));
            if (x >= cx && x < cx + 3)
                rows.push_back(fentest::At16(Tile(x, y) + kTrSpawnMarks, Marks(x, y) | kSmObject));
        }
    fentest::MemoryWatch watch = WatchMemory();
    Shrink();
    watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
    ExpectLayoutWidths(watch);
}

// A tall area loses whole rows, each of its own columns only: the special
// column to its right and the special row below it stay.
TEST_F(ShrinkAreaTest, ATallAreaLosesRowsOfItsOwnColumnsOnly) {
    Floor(9, 9, 17, 20, 0);
    for (u32 x = 10; x < 14; x++)
        for (u32 y = 10; y < 19; y++) SetFlags(x, y, Flags(x, y) | kTfSpecialArea);
    SetGen32(kLgsSpecialX2, 13); // x 10..12
    SetGen32(kLgsSpecialY2, 18); // y 10..17
    for (u32 i = 0; i < 9; i++) Put16(kCentreChances + 18 + 2 * i, 0);
    Stream host = HostStream();
    host.Range(3, 1);
    const u32 height = std::max(host.Range(3, 6), 3u);
    const u32 n = host.Range(2, 4);
    u32 y1 = 10, y2 = 18;
    std::vector<u32> trimmed;
    for (u32 k = 0; k < n && y2 - y1 > height; k++) trimmed.push_back(host.Below(100) < 50 ? y1++ : --y2);
    ASSERT_FALSE(trimmed.empty());
    std::vector<fentest::ChangedBytes> rows = {fentest::At32(kGenState + kLgsSpecialY1, y1),
                                               fentest::At32(kGenState + kLgsSpecialY2, y2)};
    for (u32 y : trimmed)
        for (u32 x = 10; x < 13; x++)
            rows.push_back(fentest::At16(Tile(x, y) + kTrFlags, Flags(x, y) & ~kTfSpecialArea));
    fentest::MemoryWatch watch = WatchMemory();
    Shrink();
    watch.ExpectChanges(rows + watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
    ExpectLayoutWidths(watch);
}

TEST_F(ShrinkAreaTest, ANarrowAreaIsNeverTrimmedAndZeroChancesNeverMark) {
    for (u32 x = 13; x < 16; x++)
        for (u32 y = 10; y < 13; y++) SetFlags(x, y, Flags(x, y) & ~kTfSpecialArea);
    SetGen32(kLgsSpecialX2, 13); // 3 wide, 3 high
    for (u32 i = 0; i < 9; i++) Put16(kCentreChances + 18 + 2 * i, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Shrink();
    // Not a bound, flag or mark changed: only the generator drew.
    watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
    ExpectLayoutWidths(watch);
    // RR(3, 1) twice and RR(2, 4), then the nine centre draws.
    EXPECT_EQ(DrawsTaken(), 3u + 9u);
}

} // namespace
} // namespace layout_marks_test

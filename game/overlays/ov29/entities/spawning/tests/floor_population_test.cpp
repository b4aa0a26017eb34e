// The floor's first population: every tile visited once from the drawn
// start, no list entity on the first candidate, the special entity's tile
// and the flag that reports it missing. The start's seeded draws, the pick
// from the floor's kind list, the tile searches around the start over their
// offset tables, the id-151 test, the whole spawn path (placement_fixture.h)
// and the report flag's setter are the real routines; the tiles come from a
// planted grid behind the real lookup, whose calls record the walk.
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace floor_population_test {
namespace {
using namespace placement_fixture;

constexpr u32 kTile = GetTilePtr_routine.address, kFlag3 = ModeByte3Set_routine.address;
constexpr u32 kCandidateBit = 8;
// The floor's kind list: one entry, kind 0x1C0 (past a byte, its low byte
// past 0x7F) at level 9, that every draw picks.
constexpr u32 kListKind = 0x1C0, kListLevel = 9, kPickBound = 100;
// The tile searches' offset tables (A and B); the start of the floor.
constexpr u32 kTableA = 0x02233000, kTableB = 0x02233100;
constexpr s32 kStartX = 5, kStartY = 6;

class FloorPopulationTest : public PlacementTest,
                            public ov29conditions::WithConditions<FloorPopulationTest>,
                            public grid_services::WithRealCreation<FloorPopulationTest>,
                            public ov29status::WithStatusServices<FloorPopulationTest>,
                            public fentest::ClibFormat<FloorPopulationTest>,
                            public ov29services::MainServices<FloorPopulationTest>,
                            public ov29generator::WithGenerator<FloorPopulationTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        UseSpawnPath();
        UseGenerator();
        UseGameHeap();
        // The real lookup, the walk's lookups recorded.
        Ov29Through(kTile, &GetTilePtr, [this](u32* r) {
            if (walking) visits.push_back({r[0], r[1]});
        });
        Ov29Through(kFlag3, &ModeByte3Set);
        SetMs32(kMsIdListCount, 1);
        SetMs16(kMsIdList + 0, kListLevel << 9);
        SetMs16(kMsIdList + 2, kPickBound);
        SetMs16(kMsIdList + 6, kListKind);
        Plant32(0x022E7E50, kPickBound);
        Plant32(0x022E7E54, kModeStatePointerWord); // the pick's view of the list
        // Table A: (0, 0), end; table B: (3, 3), end.
        Plant32(0x022E9A08, kTableA);
        Plant32(0x022E9A24, kTableB);
        const s16 a[] = {0, 0, 99, 0}, b[] = {3, 3, 99, 0};
        for (u32 i = 0; i < 4; i++)
            Put16(kTableA + 2 * i, static_cast<u16>(a[i])), Put16(kTableB + 2 * i, static_cast<u16>(b[i]));
        SetMs16(kMsTilePosX, static_cast<u32>(kStartX));
        SetMs16(kMsTilePosY, static_cast<u32>(kStartY));
        // No task on the floor; the special entity from +0x7A8.
        SetMs8(kMsFloorTask, 0);
        SetMs16(0x7A8, 0);
    }
    // Populates the floor from the start (54, 31): a column below 56, a row below 32.
    // Under the test's own watch where it has one (a newer watch would take
    // the store log over).
    void Populate(fentest::MemoryWatch* outer = nullptr) {
        PlantDraws({{56, 54}, {32, 31}});
        SetMs8(kMsGoalByte3, 0);
        visits.clear();
        walking = true;
        // The routine's frame over stale bytes, so that a field stored too narrow shows.
        Fill(kStackTop - 0x400, 0x3F0, 0xEE);
        std::optional<fentest::MemoryWatch> own;
        if (outer == nullptr) outer = &own.emplace(*nds);
        Call(PopulateFloorEntities_routine, {});
        walking = false;
        ExpectFrameFieldWidths(*outer);
    }
    // The three records of the frame (the special's description, the list
    // entity's and the special's spawn records) are filled field by field:
    // each store as wide as its field, but for the clears of the description
    // and the special's record (words of 0 over the whole record). A store
    // too wide writes the next field, one too narrow leaves a stale byte.
    void ExpectFrameFieldWidths(fentest::MemoryWatch& watch) {
        const u32 desc = kStackTop - 7 * 4 - 48, list = desc + 16, special = list + 16;
        static const std::map<u32, u32> kDesc = {{0, 2}, {2, 1}, {4, 2},    {6, 1},
                                                 {7, 1}, {8, 1}, {0x0A, 2}, {0x0C, 2}};
        static const std::map<u32, u32> kRecord = {{0, 2}, {2, 1}, {4, 4}, {8, 2}, {0x0A, 2}, {0x0C, 2}, {0x0E, 1}};
        u32 clears = 0;
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < desc || st.address >= special + 16) continue;
            const u32 base = st.address < list ? desc : st.address < special ? list : special;
            const u32 at = st.address - base;
            if (base != list && st.width == 4 && st.value == 0 && at % 4 == 0) {
                clears++;
                continue;
            }
            const auto& fields = base == desc ? kDesc : kRecord;
            const auto it = fields.find(at);
            if (it == fields.end())
                ADD_FAILURE() << std::hex << "a store into no field: +0x" << at << " of the record at 0x" << base;
            else
                EXPECT_EQ(st.width, it->second) << std::hex << "+0x" << at << " of the record at 0x" << base;
        }
        EXPECT_GE(clears, 4u) << "the description cleared where the frame is taken to be";
    }
    // A candidate tile carries flag bit 3.
    void Candidate(s32 x, s32 y) { Put16(TileAt(x, y) + 2, kCandidateBit); }
    // The second list's entities in slot order: (kind, spawn kind, level, x, y).
    std::vector<std::vector<u32>> Spawned() {
        std::vector<std::vector<u32>> out;
        for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) {
            const u32 e = Actor(slot);
            if (Peek32(e + kEntKind) == kKindFree) continue;
            const u32 d = Data(e);
            out.push_back({Peek16(d + kDataId), Peek8(d + kDataByteBC), Peek8(d + kDataLevel), Peek16(e + kEntTileX),
                           Peek16(e + kEntTileY)});
        }
        return out;
    }

    std::vector<std::pair<u32, u32>> visits;
    bool walking = false;
};

TEST_F(FloorPopulationTest, EveryTileOnceFromTheDrawnStart) {
    fentest::MemoryWatch watch = WatchMemory();
    Populate(&watch);
    // Nothing placed: the play-time id checks switched on, no missing special
    // reported; the generators' draws (their own tests see their state).
    watch.ExpectChanges(
        std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsByte3E39), 0), fentest::At8(Ms(kMsGoalByte3), 0)} +
        watch.AsLeftWithin(
            {{ov29generator::kState, ov29generator::kStreams + 0x40}, {kRandState, kRandState + 0x20}}));
    ASSERT_EQ(visits.size(), 32u * 56);
    EXPECT_EQ(visits[0], (std::pair<u32, u32>{55, 0})) << "row 31 + 1, column 54 + 1";
    EXPECT_EQ(visits[1], (std::pair<u32, u32>{0, 0}));
    EXPECT_EQ(visits[56], (std::pair<u32, u32>{55, 1})) << "the column carries over";
    std::set<std::pair<u32, u32>> unique(visits.begin(), visits.end());
    EXPECT_EQ(unique.size(), 32u * 56);
    EXPECT_TRUE(Spawned().empty());
    EXPECT_TRUE(CallsTo(kFlag3).empty()) << "no special entity was due";
    EXPECT_EQ(DrawsTaken(), 2u) << "the start only";
}

TEST_F(FloorPopulationTest, FirstCandidateStaysEmptyAndTheSpecialGoesNearTheStart) {
    Candidate(3, 1);
    Candidate(7, 1);
    Candidate(2, 5);
    SetMs16(0x7A8, 321);
    SetMs8(0x7AA, 6);
    Ov29Through(Id151Check_routine.address, &Id151Check);
    // Each spawn record as the spawn reads it: (kind, spawn kind, word,
    // level, x, y, quiet byte) and the second argument.
    std::vector<std::vector<u32>> records;
    Ov29Through(SpawnEntityAt_routine.address, &SpawnEntityAt, [this, &records](u32* r) {
        records.push_back({Peek16(r[0]), Peek8(r[0] + 2), Peek32(r[0] + 4), Peek16(r[0] + 8), Peek16(r[0] + 0x0A),
                           Peek16(r[0] + 0x0C), Peek8(r[0] + 0x0E), r[1]});
    });
    Populate();
    // A list entity's level comes from the spawn itself (0 here); the
    // special's from +0x7AA.
    EXPECT_EQ(records, (std::vector<std::vector<u32>>{{kListKind, 0, 0, 0, 7, 1, 0, 0},
                                                      {kListKind, 0, 0, 0, 2, 5, 0, 0},
                                                      {321, 0, 0, 6, kStartX + 3, kStartY + 3, 0, 0}}));
    // (kind, 1) for each list entity before it is placed.
    ExpectCallsTo(Id151Check_routine, {{kListKind, 1}, {kListKind, 1}});
    // The walk's second and third candidates, then the special three tiles
    // across and down from the start (table B for a floor's own special entity).
    EXPECT_EQ(Spawned(), (std::vector<std::vector<u32>>{{kListKind, 0, kListLevel, 7, 1},
                                                        {kListKind, 0, kListLevel, 2, 5},
                                                        {321, 0, 6, kStartX + 3, kStartY + 3}}));
    EXPECT_TRUE(CallsTo(kFlag3).empty());
}

TEST_F(FloorPopulationTest, AFloorTaskOfAnotherTypeGivesItsOwnKindAtLevelOne) {
    // An active task of type 1 (a kind list, neither type 9 nor 10) and no
    // override: its kind id +0x0C with spawn kind 7 at level 1, placed as a
    // special entity without the position pair test (table B).
    SetMs8(kMsFloorTask + kFtActive, 1);
    SetMs8(kMsFloorTask + kFtKind, 1);
    SetMs8(kMsFloorTask + kFtOverride, 0);
    SetMs16(kMsFloorTask + 0x0C, 0x01DE); // a kind id past the low byte
    SetMs16(0x7A8, 321);                  // not used while the task decides
    Candidate(3, 1);
    Populate();
    EXPECT_EQ(Spawned(), (std::vector<std::vector<u32>>{{0x01DE, 7, 1, kStartX + 3, kStartY + 3}}));
}

TEST_F(FloorPopulationTest, AFloorTaskOfType10Or9DescribesItsOwnSpecial) {
    // The area pair (12, 5) at floor index 3 through the id and group tables,
    // whose level table entry is 4.
    constexpr u32 kTable4 = 0x02249000, kGroups = 0x02249400, kGroup2 = 0x02249800, kLevels = 0x02249900;
    Fill(kTable4, 4 * 180, 0);
    Plant32(0x0204F5B0, kTable4), Plant32(0x0204F5F4, kTable4 + 1), Plant32(0x0204F5DC, kTable4 + 2);
    PlantBytes(kTable4 + 4 * 12, {48, 0, 2, 0});
    Plant32(0x0204F888, kGroups);
    Plant32(kGroups + 4 * 2, kGroup2);
    Fill(kGroup2, 0x40, 0);
    Put8(kGroup2 + 5, 3);
    Plant32(0x022FE4A4, kLevels);
    Fill(kLevels, 0x20, 0xEE);
    Put16(kLevels + 2 * 3, 4);
    SetMs8(kMsAreaId, 12);
    SetMs8(kMsAreaId + 1, 5);
    // Type 10.5 takes kind byte 3 and the second offset table; 9.3 kind
    // byte 1 on the start itself.
    const struct {
        u32 type, subtype, kindByte;
        s32 x, y;
    } cases[] = {{10, 5, 3, kStartX + 3, kStartY + 3}, {9, 3, 1, kStartX, kStartY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Fill(Ms(kMsFloorTask), 29, 0);
        SetMs8(kMsFloorTask + kFtActive, 1);
        SetMs8(kMsFloorTask + kFtKind, c.type);
        SetMs8(kMsFloorTask + kFtSubKind, c.subtype);
        SetMs16(kMsFloorTask + 0x0C, 222); // the other types' kind
        SetMs16(kMsFloorTask + 0x0E, 333);
        SetMs16(0x7A8, 321);
        Candidate(3, 1);
        Populate();
        EXPECT_EQ(Spawned(), (std::vector<std::vector<u32>>{
                                 {333, c.kindByte, 4, static_cast<u32>(c.x), static_cast<u32>(c.y)}}));
        for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++)
            Plant32(Actor(slot) + kEntKind, kKindFree);
        Plant32(TileAt(c.x, c.y) + kTrOccupant, 0);
    }
}

TEST_F(FloorPopulationTest, MissingSpecialEntityIsReported) {
    SetMs16(0x7A8, 0x200); // a kind whose low byte is 0 is still due
    Populate();
    EXPECT_EQ(ArgsOf(kFlag3, 1), (std::vector<std::vector<u32>>{{1}})) << "no candidate tile at all";
    EXPECT_EQ(Ms8(kMsGoalByte3), 1u);
    // No free tile around the start.
    ForgetCalls();
    Candidate(3, 1);
    Plant32(TileAt(kStartX + 3, kStartY + 3) + kTrOccupant, kScratch + 0x400);
    Populate();
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(CallsTo(kFlag3).size(), 1u) << "no tile around the start";
    // A failed spawn (the second list full) is reported only with +0x06 set.
    ForgetCalls();
    Plant32(TileAt(kStartX + 3, kStartY + 3) + kTrOccupant, 0);
    for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) PutActor(slot, 1);
    Populate();
    EXPECT_EQ(Peek32(TileAt(kStartX + 3, kStartY + 3) + kTrOccupant), 0u) << "nobody placed";
    EXPECT_TRUE(CallsTo(kFlag3).empty());
    // No special, one candidate: nothing spawned, no pick drawn.
    for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) Free(Actor(slot));
    SetMs16(0x7A8, 0);
    ForgetCalls();
    for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
        for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Put16(TileAt(x, y) + 2, 0);
    Candidate(4, 4);
    const u32 stream = Peek32(ov29generator::kStreams);
    Populate();
    EXPECT_TRUE(CallsTo(kFlag3).empty());
    EXPECT_TRUE(Spawned().empty());
    EXPECT_EQ(Peek32(ov29generator::kStreams), stream) << "one candidate, no special: nothing drawn";
}

} // namespace
} // namespace floor_population_test

// The trigger tile and its spawn wave. The tile lookup of the entity, the
// leader tests, the message routine, the seeded stream with the list pick,
// the id-151 test, SpawnEntityAt, the fixed-point product, the frame waits,
// the view-centre test, the status-mask pass, the effects wait and the
// existence copy are the real routines, and so is the whole spawn under
// SpawnEntityAt: the tile test, the second list's creation with its block
// search, the entity made live from the spawn record (its data block, tile
// move, level from the floor list, id set), the kind stats and the points
// refresh (placement_fixture.h's spawn path); the routines without a
// translation answer by their contracts.
#include <string>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_step_fixture.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace trigger_wave_test {
namespace {
using namespace entity_step_fixture;
using ov29generator::Draw;
using ov29generator::WithGenerator;

constexpr u32 kSpawn = SpawnEntityAt_routine.address, kLog = LogMessageIfSeen_routine.address,
              kWave = SpawnWaveAtTriggerTile_routine.address, kSync = WaitEffectsDone_routine.address,
              kRunning = Ov10EffectsRunning_routine.address, kSettle = Ov10EffectsSettle_routine.address,
              kBlocked = KindBlockedOnTile_routine.address, kCreate = CreateSecondActor_routine.address,
              kInitFromRecord = InitEntityFromSpawnRecord_routine.address;
constexpr u32 kTriggerText = 0x3A1, kListedId = 45;
constexpr u32 kBounds = 0x02244000, kEffectFlag = 0x02244010, kShownVar = 0x02244020, kShown = 0x02244040;
constexpr u32 kTrigger = 0x40;

// A spawn SpawnEntityAt tried: the kind and the tile it tested.
struct Spawned {
    u32 id, x, y;
    bool operator==(const Spawned&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Spawned& s) {
    return o << "{" << s.id << ", " << s.x << ", " << s.y << "}";
}

class TriggerWaveTest : public EntityStepFixture,
                        public ov29generator::WithGenerator<TriggerWaveTest>,
                        public placement_fixture::WithSpawnPath<TriggerWaveTest>,
                        public ov29conditions::WithConditions<TriggerWaveTest>,
                        public grid_services::WithRealCreation<TriggerWaveTest>,
                        public grid_services::WithMessageArgs<TriggerWaveTest>,
                        public ov29status::WithStatusServices<TriggerWaveTest> {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        UseGenerator();
        // The spawn path for real (placement_fixture.h): the creation of a
        // second-list actor, the entity made live from the wave's record, the
        // kind stats and the points refresh. No kind carries an id of the
        // id rows; the listed kind's points are 30.
        RealConditionB(conditions);
        UseStatusServices();
        UseRealLookups();
        UseCreationCallees();
        UseRealCreation(0x300);
        UseIdRows();
        UseSpawnPath();
        Put16(KindEntry(kListedId) + roster::kKindHalf32, 30);
        Plant32(0x022E163C, GetTilePtr_routine.address);
        Plant32(0x023058C0, kTriggerText);
        Plant32(0x02308274, kBounds);
        Plant32(0x02308278, kBounds + 2);
        WaveSize(1, 5);
        // The main list: one kind with every weight of column 1.
        Plant32(0x022E7E50, 100);
        Plant32(0x022E7E54, kModeStatePointerWord);
        Plant32(0x0205449C, 600);
        SetMs32(kMsIdListCount, 1);
        Put16(Ms(kMsIdList) + 0, 7 << 9); // at level 7
        Put16(Ms(kMsIdList) + 4, 0x7FFF);
        Put16(Ms(kMsIdList) + 6, kListedId);
        // The effects wait: nothing running, the shown level full.
        PlantOverlaySignature(10);
        Returns(kRunning, 0);
        Spy(kSettle);
        Plant32(0x022E3A3C, kEffectFlag);
        Put8(kEffectFlag, 0);
        for (u32 pool : {0x022DE5ECu, 0x022DE604u}) Plant32(pool, kShownVar);
        Plant32(kShownVar, kShown);
        Fill(kShown, 16, 0);
        Put16(kShown + 4, 256);
        Ov29Through(kSync, &WaitEffectsDone);
        Ov29Through(kLog, &LogMessageIfSeen);
        Ov29Through(kWave, &SpawnWaveAtTriggerTile);
        // Under the real SpawnEntityAt the real tile test (recorded, so that
        // the tiles tried show): an occupant or flag bit 4 blocks, and the
        // listed kind walks on every terrain (class 3).
        Ov29Through(kBlocked, &KindBlockedOnTile, [this](u32* r) {
            const u32 at = (r[1] - Ms(kMsTiles)) / kTileBytes;
            spawns.push_back({r[0], at % kGridColumns, at / kGridColumns});
        });
        Put8(KindEntry(kListedId) + 22, 3);
        // The creation and the spawn record's set-up for real (recorded),
        // the set-up during play.
        Ov29Through(kCreate, &CreateSecondActor);
        Ov29Through(kInitFromRecord, &InitEntityFromSpawnRecord,
                    [](u32* r) { EXPECT_EQ(r[0], 0u) << "created during play"; });
        for (u32 pool : {0x022FD300u, 0x022FD308u}) Plant32(pool, 0);
        Plant32(0x022FD30C, kBounds + 8);
        Put16(kBounds + 8, 5);
        Plant32(0x022FD310, 999);
        leader = Stand(0, 3, 3);
        Put8(ActorData(0) + kDataLeader, 1);
        CacheLeader(leader);
        SetMs16(kMsViewCentre, 0x4000); // far from every tile
        e = Stand(1, 20, 10);
        Open(20, 10, kTrigger);
        SetMs8(kMsAreaIndex, 2);
        Area(2, 0, 0, 56, 32);
        // The mode goes on and no wave came on this floor yet; nobody followed.
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsByte793, 0);
        SetMs8(kMsByte794, 0);
        SetMs32(kMsFollowed, 0);
    }
    void WaveSize(s32 lo, s32 hi) {
        Put16(kBounds, static_cast<u32>(lo));
        Put16(kBounds + 2, static_cast<u32>(hi));
    }
    void Open(s32 x, s32 y, u32 flags = 0) { Put16(Tile(x, y), 1 | flags); }
    void Area(u32 k, s32 x0, s32 y0, s32 x1, s32 y1) {
        const u32 a = Ms(kMsAreaRecords) + 28 * k;
        Put16(a + 2, static_cast<u32>(x0));
        Put16(a + 4, static_cast<u32>(y0));
        Put16(a + 6, static_cast<u32>(x1));
        Put16(a + 8, static_cast<u32>(y1));
    }
    // The draws of a wave of `picks` entities over `count` candidates, the
    // wave's size drawn from [lo, hi].
    void PlantWave(s32 lo, s32 hi, s32 size, std::vector<u32> picks, u32 count) {
        WaveSize(lo, hi);
        std::vector<Draw> draws = {{static_cast<u32>(hi - lo), static_cast<u32>(size - lo)}};
        for (u32 p : picks) {
            draws.push_back({count, p});
            draws.push_back({100, 0, 99});
        }
        PlantDraws(draws);
    }
    // A clean guest stack, so that a spawn-record byte left unwritten reads 0.
    void Check(u32 mode = 1) {
        Fill(kStackTop - 0x800, 0x800, 0);
        Call(CheckTriggerTile_routine, {e, mode});
    }
    // A dirty guest stack, so that a candidate entry read past the list shows.
    void Wave(u32 mode) {
        Fill(kStackTop - 0x800, 0x800, 0x11);
        Call(SpawnWaveAtTriggerTile_routine, {e, mode});
    }
    // The actors the wave made: the second list's live actors of the
    // listed kind, in slot order (the order of their creation).
    std::vector<u32> Born() {
        std::vector<u32> out;
        for (u32 slot = kPartySlots; slot < kPartySlots + kSecondListSlots; slot++) {
            const u32 a = Peek32(Ms(kMsEntityPtrTable) + 4 * slot);
            if (Peek32(a + kEntKind) == kKindActor && Peek16(Peek32(a + kEntData) + kDataId) == kListedId)
                out.push_back(a);
        }
        return out;
    }
    u32 e = 0, leader = 0;
    std::vector<Spawned> spawns;
    std::set<std::pair<u32, u32>> conditions;
};

TEST_F(TriggerWaveTest, OnlyAFirstSideZeroArrivalOnATriggerTile) {
    struct Case {
        const char* what;
        std::function<void(bool)> set; // true: the case's state, false: back to a firing one
    };
    const Case cases[] = {
        {"side 1", [&](bool on) { Put8(ActorData(1) + kDataSide, on ? 1 : 0); }},
        {"wave fired", [&](bool on) { SetMs8(kMsByte793, on ? 1 : 0); }},
        {"plain tile", [&](bool on) { Open(20, 10, on ? 0 : kTrigger); }},
        {"gone", [&](bool on) { Plant32(e + kEntKind, on ? kKindFree : kKindActor); }},
        {"mode ends", [&](bool on) { SetMs8(kMsTurnsBlocked, on ? 1 : 0); }},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        c.set(true);
        fentest::MemoryWatch watch = WatchMemory();
        Check();
        watch.ExpectUnchanged(); // neither flag, nor anything else
        EXPECT_TRUE(CallsTo(kLog).empty()) << c.what;
        EXPECT_TRUE(CallsTo(kWave).empty()) << c.what;
        c.set(false);
    }
    // The wave itself tests the entity and its tile as well.
    for (const Case& c : cases) {
        if (std::string(c.what) == "mode ends") continue;
        c.set(true);
        fentest::MemoryWatch watch = WatchMemory();
        Wave(1);
        watch.ExpectUnchanged();
        EXPECT_TRUE(CallsTo(kSync).empty()) << c.what;
        c.set(false);
    }
    EXPECT_EQ(Ms8(kMsByte793), 0u);
}

TEST_F(TriggerWaveTest, ArrivalAnnouncesAndSetsOffTheWave) {
    Open(22, 10);
    PlantWave(1, 5, 1, {0}, 1);
    Ov29Through(CallWithEntityXY_routine.address, &CallWithEntityXY); // the real tile lookup, recorded
    Check(1);
    // The arriving entity's own tile, asked by the check and again by the
    // wave; then the new entity's, by its spawn.
    ASSERT_EQ(Born().size(), 1u);
    ExpectCallsTo(CallWithEntityXY_routine, {{e}, {e}, {Born()[0]}});
    ExpectCallsTo(kLog, {{leader, kTriggerText}});
    EXPECT_EQ(Ms8(kMsByte794), 1u);
    EXPECT_EQ(Ms8(kMsByte793), 1u);
    ExpectCallsTo(kWave, {{e, 1}}); // the arriving entity, the area mode handed on
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 22, 10}}));
    EXPECT_EQ(FrameTags(), std::vector<u32>(12, 87)) << "the new entity's fade only: the view is elsewhere";
    EXPECT_EQ(DrawsTaken(), 3u) << "a quiet spawn draws no starting status";
    // A second arrival changes nothing.
    ForgetCalls();
    Check(1);
    EXPECT_TRUE(CallsTo(kWave).empty());
}

TEST_F(TriggerWaveTest, ArrivalNearTheViewWaitsTwoSeconds) {
    SetMs16(kMsViewCentre, 21);
    SetMs16(kMsViewCentre + 2, 12);
    SetMs8(kMsViewCentre + 0x24, 1); // the view sees the whole grid
    PlantWave(1, 5, 3, {}, 0);
    Check(0);
    EXPECT_EQ(FrameTags(), std::vector<u32>(120, 57));
}

TEST_F(TriggerWaveTest, WaveSpawnsOnRandomCandidatesAndFadesThemIn) {
    // Candidates in row order: (17,7), (22,7), (20,12); (30,10) lies outside
    // the window and (20,10) is the entity's own tile.
    for (const auto& t : {std::pair{17, 7}, {22, 7}, {20, 12}, {30, 10}}) Open(t.first, t.second);
    Put16(Tile(19, 9), 0x8102);              // another terrain, whatever its other flag bits
    Open(22, 7, 0x8100);                     // flag bits other than the trigger's leave a candidate
    Put16(Tile(22, 7) + kTrDisplay, 0x0005); // and a display word beside them
    Open(21, 11);
    Plant32(Tile(21, 11) + kTileOccupant, Actor(2));
    // Three entities: candidate 2, candidate 0, then candidate 2 again,
    // whose tile is taken by then.
    PlantWave(2, 5, 3, {2, 0, 2}, 3);
    // The kinds are drawn by column 1: a first kind weighted in column 0 only.
    SetMs32(kMsIdListCount, 2);
    for (u32 at : {0u, 8u}) Put16(Ms(kMsIdList) + at, 7 << 9);
    Put16(Ms(kMsIdList) + 2, 0x7FFF);
    Put16(Ms(kMsIdList) + 4, 0);
    Put16(Ms(kMsIdList) + 6, 46);
    for (u32 at : {10u, 12u}) Put16(Ms(kMsIdList) + at, 0x7FFF);
    Put16(Ms(kMsIdList) + 14, kListedId);
    std::vector<u32> fade;
    onFrame = [&] {
        const std::vector<u32> born = Born();
        if (born.size() == 1) fade.push_back(Peek32(born[0] + kEntHeight));
    };
    Wave(1);
    const std::vector<u32> born = Born();
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 20, 12}, {kListedId, 17, 7}, {kListedId, 20, 12}}));
    ASSERT_EQ(born.size(), 2u);
    // The new entities as the real spawn leaves them from the wave's record:
    // on their tiles, the other side, mode 0, the list's level, the kind's
    // points, a zero word +0x120.
    const std::pair<s32, s32> tiles[] = {{20, 12}, {17, 7}};
    for (u32 i = 0; i < 2; i++) {
        const u32 n = born[i], nd = Peek32(n + kEntData);
        EXPECT_EQ(Peek32(Tile(tiles[i].first, tiles[i].second) + kTileOccupant), n) << i;
        EXPECT_EQ(Peek16(nd + kDataId), kListedId) << i;
        EXPECT_EQ(Peek8(nd + kDataSide), 1u) << i;
        EXPECT_EQ(Peek8(nd + kDataByteBC), 0u) << i;
        EXPECT_EQ(Peek8(nd + kDataLevel), 7u) << i;
        EXPECT_EQ(S16(nd + kDataPoints), 30) << i;
        EXPECT_EQ(Peek32(nd + 0x120), 0u) << i;
    }
    EXPECT_EQ(fade, (std::vector<u32>{34000, 22578, 14993, 9956, 6611, 4390, 2915, 1936, 1286, 854, 567, 377}));
    for (u32 n : born) EXPECT_EQ(Peek32(n + kEntHeight), 0u);
    EXPECT_EQ(FrameTags(), std::vector<u32>(24, 87));
    ASSERT_EQ(CallsTo(kSync).size(), 1u);
    EXPECT_EQ(CallsTo(kSync)[0].r0, 1u);
    EXPECT_EQ(DrawsTaken(), 7u);
}

// A fade held up (the height set back above a halfword every frame) ends
// after its hundred frames all the same, the height put down whole.
TEST_F(TriggerWaveTest, AHeldUpFadeEndsAfterAHundredFrames) {
    Open(16, 6);
    PlantWave(1, 1, 1, {0}, 1);
    std::vector<u32> fade;
    onFrame = [&] {
        const std::vector<u32> born = Born();
        if (born.size() != 1) return;
        fade.push_back(Peek32(born[0] + kEntHeight));
        Plant32(born[0] + kEntHeight, 0x00020000);
    };
    Wave(1);
    ASSERT_EQ(Born().size(), 1u);
    std::vector<u32> want(100, 0x00020000u * 170 / 256); // 87040, past a halfword
    want[0] = 34000;
    EXPECT_EQ(fade, want);
    EXPECT_EQ(FrameTags(), std::vector<u32>(100, 87));
    EXPECT_EQ(Peek32(Born()[0] + kEntHeight), 0u);
}

TEST_F(TriggerWaveTest, SizeIsCappedByTheCandidates) {
    Open(16, 6);
    Open(24, 14);
    PlantWave(4, 9, 8, {1, 0}, 2);
    Wave(1);
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 24, 14}, {kListedId, 16, 6}}));
}

TEST_F(TriggerWaveTest, SizeBoundsAreSignedHalfwords) {
    Open(16, 6);
    Open(24, 14);
    // From -259 to 265, both past a byte: a size of 1 drawn.
    PlantWave(-0x103, 0x109, 1, {1}, 2);
    Wave(1);
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 24, 14}}));
    EXPECT_EQ(DrawsTaken(), 3u) << "the size, the candidate, the kind";
}

TEST_F(TriggerWaveTest, AreaModeKeepsToTheAreaAndItsTriggerTiles) {
    Area(2, 18, 8, 22, 12);
    Open(18, 8, kTrigger);  // candidate 0
    Open(19, 9);            // no trigger flag
    Open(17, 9, kTrigger);  // left of the area
    Open(21, 11, kTrigger); // candidate 1
    Open(22, 10, kTrigger); // x1 is outside
    Open(20, 12, kTrigger); // y1 is outside
    WaveSize(2, 2);         // no draw for the size
    PlantDraws({{2, 1}, {100, 0, 99}, {2, 0}, {100, 0, 99}});
    Wave(0);
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 21, 11}, {kListedId, 18, 8}}));
}

// The area record's bounds are whole signed halfwords: a low bound below 0
// leaves the window at the entity's reach, a high bound past a byte or below
// 0 clips it as the halfword says, and a low bound past a byte clears it.
TEST_F(TriggerWaveTest, AreaBoundsAreSignedHalfwords) {
    const struct {
        s32 x0, y0, x1, y1;
        bool spawns;
    } cases[] = {{-0x100, -0x100, 0x180, 0x180, true},
                 {0x112, 0x106, 0x130, 0x130, false}, // as bytes, (18, 6): both candidates inside
                 {0, 0, -0xF00, -0xF00, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x0 << " " << c.y0 << " " << c.x1 << " " << c.y1);
        ForgetCalls();
        spawns.clear();
        SetMs8(kMsByte793, 0);
        Area(2, c.x0, c.y0, c.x1, c.y1);
        Open(18, 8, kTrigger);
        Open(21, 11, kTrigger);
        WaveSize(2, 2); // no draw for the size
        PlantDraws({{2, 1}, {100, 0, 99}, {2, 0}, {100, 0, 99}});
        Wave(0);
        const std::vector<Spawned> both = {{kListedId, 21, 11}, {kListedId, 18, 8}};
        EXPECT_EQ(spawns, c.spawns ? both : std::vector<Spawned>());
        EXPECT_EQ(DrawsTaken(), c.spawns ? 4u : 0u);
        ExpectCallsTo(kSync, {{1}}); // ModeSyncWithOv10(1)
        // The new entities off their tiles again for the next row.
        for (u32 n : Born()) {
            for (const auto& [x, y] : {std::pair{21, 11}, {18, 8}})
                if (Peek32(Tile(x, y) + kTileOccupant) == n) Plant32(Tile(x, y) + kTileOccupant, 0);
            Plant32(n + kEntKind, kKindFree);
        }
    }
}

TEST_F(TriggerWaveTest, ColumnZeroCountsAsAnEmptyEntry) {
    Stand(1, 2, 10);
    Open(2, 10, kTrigger);
    Open(3, 8);
    Open(0, 9);
    // Pick 1 falls on column 0 and wraps round to (3,8); pick 0 takes (3,8)
    // again, now taken.
    WaveSize(2, 2);
    PlantDraws({{2, 1}, {100, 0, 99}, {2, 0}, {100, 0, 99}});
    Wave(1);
    EXPECT_EQ(spawns, (std::vector<Spawned>{{kListedId, 3, 8}, {kListedId, 3, 8}}));
    EXPECT_EQ(Born().size(), 1u);
}

TEST_F(TriggerWaveTest, OnlyColumnZeroStopsTheWaveAtItsFirstPick) {
    Stand(1, 2, 10);
    Open(2, 10, kTrigger);
    Open(0, 9);
    WaveSize(2, 2);
    PlantDraws({{1, 0}});
    Wave(1);
    EXPECT_TRUE(spawns.empty());
    EXPECT_EQ(DrawsTaken(), 1u) << "no list pick";
    ExpectCallsTo(kSync, {{1}}); // ModeSyncWithOv10(1)
}

TEST_F(TriggerWaveTest, NoAreaSetsTheFlagOnly) {
    Open(22, 10);
    SetMs8(kMsAreaIndex, 0xFF);
    fentest::MemoryWatch watch = WatchMemory();
    Wave(1);
    watch.ExpectChanges({fentest::At8(Ms(kMsByte793), 1)});
    EXPECT_TRUE(spawns.empty());
    EXPECT_TRUE(CallsTo(kSync).empty());
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(TriggerWaveTest, NoCandidatesStillSyncs) {
    PlantWave(1, 5, 3, {}, 0);
    Wave(1);
    EXPECT_TRUE(spawns.empty());
    ExpectCallsTo(kSync, {{1}}); // ModeSyncWithOv10(1)
    EXPECT_EQ(DrawsTaken(), 1u) << "the size is drawn all the same";
}

TEST_F(TriggerWaveTest, RefusedIdSpawnsNothing) {
    Open(22, 10);
    Put16(Ms(kMsIdList) + 6, 151);
    for (u32 blocked : {1u, 0u}) {
        ForgetCalls();
        SetMs8(kMsByte793, 0);
        SetMs8(kMsByte3E39, blocked);
        PlantWave(1, 5, 1, {0}, 1);
        Wave(1);
        EXPECT_TRUE(spawns.empty()) << blocked;
        ExpectCallsTo(kSync, {{1}}); // ModeSyncWithOv10(1)
    }
}

} // namespace
} // namespace trigger_wave_test

// A kind's values at a level (base plus one growth per level, not reduced to
// a byte), the stats cache served, claimed and bypassed when full, the cache
// and weights built from the floor's spawn list with the real list, kind and
// definition routines, the floor's special entity joining the ranking by the
// real goal tests, the special kinds' table and the special entity's
// description (its level through the real floor index of the area pair).
// The action ids come from the real choice over each kind's level list; the
// per-level records, which the game reads from its pack files, are doubled
// to their contract.
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace kind_stats_test {
namespace {
using namespace placement_fixture;

constexpr u32 kLevelLoad = FileKindLoad_routine.address, kFillActions = FillActionsForLevel_routine.address;
constexpr u32 kCache = 0x34F4, kWeights = 0x3B74, kEntry = 18, kSpawnTable = 0x2C964;
constexpr u32 kOut = 0x02248000, kPoints = 0x02248040, kStatA = 0x02248044, kStatB = 0x02248048,
              kValue0E = 0x0224804C;
// The kind entry table and the kinds' level lists.
constexpr u32 kKindEntryCell = 0x0224A000, kKindEntries = 0x0224A010, kLists = 0x0224C000, kNoList = 0x0224BFF0;

class KindStatsTest : public PlacementTest {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        Plant32(0x0205449C, 600); // the list records' id divisor
        Plant32(0x022E7C5C, kModeStatePointerWord);
        // Level records: growth 10 * level points, level + j for the stat bytes.
        Fake(kLevelLoad, [this](u32* r) {
            loads.push_back({r[1], r[2] & 0xFF});
            for (u32 i = 0; i < 12; i++) RecompWrite8(r[0] + i, 0xEE);
            RecompWrite16(r[0] + 4, pointsGrowth + 10 * (r[2] & 0xFF));
            for (u32 j = 0; j < 2; j++) {
                RecompWrite8(r[0] + 6 + j, byteGrowth + (r[2] & 0xFF) + j);
                RecompWrite8(r[0] + 8 + j, byteGrowth + 2 * (r[2] & 0xFF) + j);
            }
        });
        // Each kind's level list: actions kind * 4 + i, i = 0..3, from grade 1;
        // the kinds without actions have an empty list.
        Plant32(0x020138C8, kKindEntryCell);
        Plant32(kKindEntryCell, kKindEntries);
        Plant32(0x020138F0, 600);
        Plant32(0x020138C4, kNoList);
        Put8(kNoList, 0);
        for (u32 k = 0; k < 32; k++) {
            const u32 list = kLists + 16 * k;
            Plant32(kKindEntries + 12 * k, list);
            for (u32 i = 0; i < 4; i++) PlantBytes(list + 2 * i, {static_cast<u8>(4 * k + i), 1});
            Put8(list + 8, 0);
        }
        Ov29Through(kFillActions, &FillActionsForLevel);
        for (u32 id = 0; id < 700; id++) Def(id, id % 50 + 1);
        Fill(Ms(kCache), 64 * kEntry, 0);
    }
    void Kind(u32 id, u32 points, u8 a0, u8 a1, u8 b0, u8 b1, s32 rank = 0) {
        Put16(KindEntry(id) + roster::kKindHalf32, points);
        PlantBytes(KindEntry(id) + roster::kKindBytes36, {a0, a1, b0, b1});
        Put16(KindEntry(id) + roster::kKindHalf28, static_cast<u32>(rank));
    }
    // The floor goal block: active, type, subtype, its flag +0x16 and the
    // special entity's kind id at +0x0E.
    void Goal(u32 active, u32 type, u32 subtype, u32 flag16, u32 kindId) {
        Fill(Ms(kMsFloorTask), 29, 0);
        SetMs8(kMsFloorTask + kFtActive, active);
        SetMs8(kMsFloorTask + kFtKind, type);
        SetMs8(kMsFloorTask + kFtSubKind, subtype);
        SetMs8(kMsFloorTask + kFtOverride, flag16);
        SetMs16(kMsFloorTask + 0x0E, kindId);
    }
    // The area pair (id 12, level 5) whose floor index is `index` through the
    // id table and the second group tables, and the level table entry there.
    void FloorLevel(u32 index, u32 level) {
        constexpr u32 kTable4 = 0x02249000, kGroups = 0x02249400, kGroup2 = 0x02249800, kLevels = 0x02249900;
        Fill(kTable4, 4 * 180, 0);
        Plant32(0x0204F5B0, kTable4), Plant32(0x0204F5F4, kTable4 + 1), Plant32(0x0204F5DC, kTable4 + 2);
        PlantBytes(kTable4 + 4 * 12, {48, 0, 2, 0}); // level range 48, base 0, group 2
        Plant32(0x0204F888, kGroups);
        Plant32(kGroups + 4 * 2, kGroup2);
        Fill(kGroup2, 0x40, 0);
        Put8(kGroup2 + 5, index);
        Plant32(0x022FE4A4, kLevels);
        Fill(kLevels, 0x20, 0xEE);
        Put16(kLevels + 2 * index, level);
        SetMs8(kMsAreaId, 12);
        SetMs8(kMsAreaId + 1, 5);
    }
    void Load(u32 id, u32 level) { Call(LoadKindStatsCached_routine, {kOut, kPoints, kStatA, kStatB}, {id, level}); }
    u32 CacheId(u32 i) { return Ms16(kCache + kEntry * i); }
    static u32 CacheAt(u32 i) { return kModeStateBlock + kCache + kEntry * i; }
    // The stores that fell in [from, from + n), in order.
    static std::vector<fentest::BusStore> StoresIn(fentest::MemoryWatch& watch, u32 from, u32 n) {
        std::vector<fentest::BusStore> out;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - from < n) out.push_back(st);
        return out;
    }
    // The outputs' stores: the points, the stat pairs by index, the end byte.
    std::vector<fentest::BusStore> OutputStores(u32 points, std::array<u32, 4> stats) {
        return {{kPoints, 2, points},      {kStatA, 1, stats[0]},     {kStatB, 1, stats[2]},
                {kStatA + 1, 1, stats[1]}, {kStatB + 1, 1, stats[3]}, {kOut + 0x20, 1, 0}};
    }
    std::vector<fentest::BusStore> OutputsStored(fentest::MemoryWatch& watch) {
        std::vector<fentest::BusStore> out = StoresIn(watch, kPoints, 2);
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - kStatA < 8 || st.address == kOut + 0x20) out.push_back(st);
        return out;
    }

    std::vector<std::pair<u32, u32>> loads;
    // Added to every level record's growths.
    u32 pointsGrowth = 0, byteGrowth = 0;
    // A kind without actions: its first action id 0.
    void NoActions(u32 kind) { Put8(kLists + 16 * kind, 0); }
};

TEST_F(KindStatsTest, ValuesAtALevel) {
    Kind(7, 100, 250, 3, 40, 5);
    const struct {
        u32 level;
        s32 points;
        u32 a1, b0;
        size_t loads;
    } cases[] = {
        {1, 100, 3, 40, 0}, {0, 100, 3, 40, 0}, {0xFFFFFFFF, 100, 3, 40, 0}, {3, 150, 3 + 3 + 4, 40 + 4 + 6, 2}};
    // The level records are read into the stack: nothing else is written.
    const auto unchanged = [&](const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectUnchanged();
        return result;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        loads.clear();
        EXPECT_EQ(static_cast<s32>(unchanged(KindPointsForLevel_routine, {7, c.level})), c.points);
        EXPECT_EQ(loads.size(), c.loads);
        EXPECT_EQ(unchanged(KindStatAForLevel_routine, {7, c.level, 1}), c.a1);
        EXPECT_EQ(unchanged(KindStatBForLevel_routine, {7, c.level, 0}), c.b0);
    }
    loads.clear();
    Call(KindPointsForLevel_routine, {7, 3});
    EXPECT_EQ(loads, (std::vector<std::pair<u32, u32>>{{7, 2}, {7, 3}}));
    EXPECT_EQ(Call(KindStatAForLevel_routine, {7, 2, 0}).r0, 252u) << "250 + 2, kept above a byte";
    EXPECT_EQ(Call(KindStatAForLevel_routine, {7, 6, 0}).r0, 250u + 2 + 3 + 4 + 5 + 6);

    // The growths are unsigned, the points' a whole halfword.
    pointsGrowth = 0x8000;
    byteGrowth = 0x80;
    EXPECT_EQ(Call(KindPointsForLevel_routine, {7, 3}).r0, 100u + 0x8000 + 20 + 0x8000 + 30);
    EXPECT_EQ(Call(KindStatAForLevel_routine, {7, 3, 1}).r0, 3u + 0x83 + 0x84);
    EXPECT_EQ(Call(KindStatBForLevel_routine, {7, 3, 0}).r0, 40u + 0x84 + 0x86);
}

TEST_F(KindStatsTest, CacheClaimsHitsAndComputesWhenFull) {
    Kind(5, 80, 1, 2, 3, 4);
    // The bytes after each stat pair are not the pairs'.
    PlantBytes(kStatA, {0, 0, 0xCC, 0xCD, 0, 0, 0xCE, 0xCF});
    // Free entries keep stale bytes past their id: a claim writes each
    // field whole over them.
    PlantDistinct(CacheAt(0), 64 * kEntry, 0x5C);
    for (u32 i = 0; i < 64; i++) PlantZero(CacheAt(i), 2);
    fentest::MemoryWatch claim = WatchMemory();
    Load(605, 2); // 605 mod 600 = 5
    // The free entry claimed (id and level, its action ids filled), its
    // values computed at their widths; entry 1 untouched.
    const std::vector<fentest::BusStore> claimed = StoresIn(claim, CacheAt(0), 2 * kEntry);
    EXPECT_EQ(StoresIn(claim, CacheAt(0), 2 * kEntry), (std::vector<fentest::BusStore>{{CacheAt(0), 2, 5},
                                                                                       {CacheAt(0) + 2, 2, 2},
                                                                                       {CacheAt(0) + 0x0C, 2, 100},
                                                                                       {CacheAt(0) + 0x0E, 1, 3},
                                                                                       {CacheAt(0) + 0x10, 1, 7},
                                                                                       {CacheAt(0) + 0x0F, 1, 5},
                                                                                       {CacheAt(0) + 0x11, 1, 9}}));
    ExpectCallsTo(kFillActions, {{CacheAt(0) + 4, 5, 2}}); // (four slots, kind, grade)
    EXPECT_EQ(OutputsStored(claim), OutputStores(100, {3, 5, 7, 9}));
    EXPECT_EQ(CacheId(0), 5u);
    EXPECT_EQ(Ms16(kCache + 2), 2u);
    EXPECT_EQ(Peek16(kPoints), 100u);
    EXPECT_EQ(Bytes(kStatA, 8), (std::vector<u8>{3, 5, 0xCC, 0xCD, 7, 9, 0xCE, 0xCF}));
    EXPECT_EQ(Peek16(kOut + 4), 4u * 5) << "action record 0's id";
    EXPECT_EQ(Peek8(kOut + 6), (4u * 5) % 50 + 1) << "its count from the definition";
    EXPECT_EQ(Peek8(kOut + 0x20), 0u);
    EXPECT_EQ(CacheId(1), 0u);

    loads.clear();
    Put8(kOut + 0x20, 7);
    fentest::MemoryWatch hit = WatchMemory();
    Load(5, 2);
    // Only the entry's action ids refreshed; the outputs copied from it.
    for (const fentest::BusStore& st : StoresIn(hit, CacheAt(0), kEntry))
        EXPECT_TRUE(st.address - (CacheAt(0) + 4) < 8) << fentest::HexWord(st.address);
    EXPECT_TRUE(StoresIn(hit, CacheAt(1), 63 * kEntry).empty());
    EXPECT_EQ(OutputsStored(hit), OutputStores(100, {3, 5, 7, 9}));
    EXPECT_TRUE(loads.empty()) << "a hit reads no level records";
    // But refreshes the action ids, into the same entry's four slots.
    ExpectCallsTo(kFillActions, {{CacheAt(0) + 4, 5, 2}, {CacheAt(0) + 4, 5, 2}});
    EXPECT_EQ(Peek16(kPoints), 100u);
    EXPECT_EQ(Peek8(kOut + 0x20), 0u);
    Load(5, 3);
    EXPECT_EQ(CacheId(1), 5u) << "another level, another entry";
    // A level past 0x7F (the level is a byte, compared whole): claimed once,
    // then served from its entry without a level record read.
    Load(5, 200);
    EXPECT_EQ(CacheId(2), 5u);
    EXPECT_EQ(Ms16(kCache + kEntry * 2 + 2), 200u) << "the level over the entry's stale byte";
    loads.clear();
    Load(5, 200);
    EXPECT_TRUE(loads.empty()) << "the level-200 entry hits";
    EXPECT_EQ(CacheId(3), 0u) << "and no entry is claimed for it again";
    // A kind whose action ids pass a byte (280 to 283, two-byte codes in its
    // list, grade 1): each copied out whole.
    Kind(31, 80, 1, 2, 3, 4);
    for (u32 i = 0; i < 4; i++) PlantBytes(kLists + 16 * 31 + 3 * i, {0x82, static_cast<u8>(0x18 + i), 1});
    Put8(kLists + 16 * 31 + 12, 0);
    Load(31, 1);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek16(kOut + 8 * i + 4), 280u + i) << "action record " << i;

    Load(5, 4);
    const std::vector<u8> pairsAt4 = Bytes(kStatA, 8);
    for (u32 i = 0; i < 64; i++) {
        SetMs16(kCache + kEntry * i, 100 + i);
        SetMs16(kCache + kEntry * i + 2, 1);
    }
    loads.clear();
    PlantBytes(kStatA, {0, 0, 0xCC, 0xCD, 0, 0, 0xCE, 0xCF});
    fentest::MemoryWatch full = WatchMemory();
    const size_t fullFrom = fentest::callLog.calls.size();
    Load(5, 4);
    // The four slots filled in the routine's own frame, below the nine saved registers.
    ExpectCallsTo(kFillActions, {{kStackTop - 8 - 36 - 16, 5, 4}}, fullFrom);
    EXPECT_TRUE(StoresIn(full, CacheAt(0), 64 * kEntry).empty()) << "a full cache is not written";
    EXPECT_EQ(OutputsStored(full),
              OutputStores(80 + 20 + 30 + 40, {pairsAt4[0], pairsAt4[1], pairsAt4[4], pairsAt4[5]}));
    EXPECT_EQ(Bytes(kStatA, 8), pairsAt4) << "computed as the cache computes them, each stat a byte";
    EXPECT_EQ(Peek16(kPoints), 80u + 20 + 30 + 40);
    EXPECT_EQ(Peek16(kOut + 4), 4u * 5);
    const size_t first = loads.size();
    Load(5, 4);
    EXPECT_EQ(loads.size(), 2 * first) << "nothing was stored: computed again";
    for (u32 i = 0; i < 64; i++) EXPECT_EQ(CacheId(i), 100 + i);
    // Points past a byte, over an output whose high byte is stale.
    pointsGrowth = 0x100;
    Put16(kPoints, 0xC3C3);
    Load(5, 4);
    EXPECT_EQ(Peek16(kPoints), 80u + 3 * 0x100 + 20 + 30 + 40) << "the computed points stored whole";
    pointsGrowth = 0;
    // Computed without the cache, action ids past a byte are handed on whole too.
    Load(31, 1);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek16(kOut + 8 * i + 4), 280u + i) << "uncached action record " << i;
    // Only the last entry free: it is claimed, and then served.
    SetMs16(kCache + kEntry * 63, 0);
    Load(5, 4);
    EXPECT_EQ(CacheId(63), 5u);
    loads.clear();
    Load(5, 4);
    EXPECT_TRUE(loads.empty()) << "the last entry hits";

    // Id -5: the remainder keeps the dividend's sign, so its base is -5 as
    // well, stored and compared as a signed halfword.
    const u32 id = static_cast<u32>(-5);
    Fill(Ms(kCache), 64 * kEntry, 0);
    Kind(id, 80, 1, 2, 3, 4);
    Plant32(kKindEntries + 12 * id, kNoList); // a kind without actions
    Load(id, 2);
    EXPECT_EQ(CacheId(0), 0xFFFBu);
    EXPECT_EQ(Ms16(kCache + 2), 2u);
    EXPECT_EQ(Peek16(kPoints), 100u);
    loads.clear();
    Load(id, 2);
    EXPECT_TRUE(loads.empty()) << "served from its entry";
    EXPECT_EQ(CacheId(1), 0u) << "no second entry claimed";
    EXPECT_EQ(Peek16(kPoints), 100u);
}

TEST_F(KindStatsTest, FloorBuildFillsTheCacheAndRanksTheKinds) {
    // Spawn list: (id, level) records; level in bits 9..15.
    const std::vector<std::pair<u32, u32>> list = {{30, 1}, {20, 2}, {12, 1}, {612, 3}};
    Fill(Ms(kSpawnTable), 16 * 8, 0);
    for (size_t i = 0; i < list.size(); i++) {
        SetMs16(kSpawnTable + 8 * i, list[i].second << 9);
        SetMs16(kSpawnTable + 8 * i + 6, list[i].first);
    }
    // Rank values v + v * (level - 1) / 10: (30, 1) 60, (20, 2) 77, (12, 1) 50, (12, 3) 60.
    Kind(12, 10, 2, 3, 5, 9, 50);
    Kind(20, 10, 1, 1, 1, 1, 70);
    Kind(30, 10, 1, 1, 1, 1, 60);
    NoActions(30);
    // Kind 20's first action is 256, whose low byte is 0: an action all the same.
    PlantBytes(kLists + 16 * 20, {0x82, 0x00, 1, 81, 1, 82, 1, 83, 1, 0});
    Fill(Ms(kWeights), 600, 0x33);
    SetMs16(0x7A8, 0);
    // Every entry holds something before: the build claims the first four
    // and frees every other one by its id alone.
    PlantDistinct(CacheAt(0), 64 * kEntry, 0x4B);
    const ov29watch::RecordWatch cache(*nds, {{CacheAt(0), 64 * kEntry}});
    ForgetCalls();
    Call(BuildKindStatsCache_routine, {});
    struct Built {
        u32 id, level;
        std::array<u32, 4> actions;
        u32 points;
        std::array<u8, 4> stats;
    };
    const Built built[] = {{30, 1, {368, 0, 0, 0}, 10, {1, 1, 1, 1}},
                           {20, 2, {256, 81, 82, 83}, 30, {3, 4, 5, 6}},
                           {12, 1, {48, 49, 50, 51}, 10, {2, 3, 5, 9}},
                           {12, 3, {48, 49, 50, 51}, 60, {7, 10, 15, 21}}};
    std::vector<fentest::ChangedBytes> rows;
    for (u32 i = 0; i < 4; i++) {
        const Built& b = built[i];
        rows.push_back(fentest::At16(CacheAt(i), b.id));
        rows.push_back(fentest::At16(CacheAt(i) + 2, b.level));
        for (u32 k = 0; k < 4; k++) rows.push_back(fentest::At16(CacheAt(i) + 4 + 2 * k, b.actions[k]));
        rows.push_back(fentest::At16(CacheAt(i) + 0x0C, b.points));
        rows.push_back({CacheAt(i) + 0x0E, {b.stats.begin(), b.stats.end()}});
    }
    for (u32 i = 4; i < 64; i++) rows.push_back(fentest::ZerosAt(CacheAt(i), 2));
    cache.ExpectChanges(rows);
    // Each claimed entry's four action slots filled for its kind and level.
    std::vector<fentest::ArgList> fills;
    for (u32 i = 0; i < 4; i++) fills.push_back({CacheAt(i) + 4, built[i].id, built[i].level});
    ExpectCallsTo(kFillActions, fills);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(CacheId(i), list[i].first % 600) << i;
    EXPECT_EQ(Ms16(kCache + kEntry * 3 + 2), 3u) << "same base, another level: its own entry";
    EXPECT_EQ(CacheId(4), 0u);
    EXPECT_EQ(Ms16(kCache + 4), 368u) << "a first action id of 0 becomes 368";
    // Entry 2, kind 12 at level 1: both pairs by index, the bases unchanged.
    EXPECT_EQ(Ms8(kCache + kEntry * 2 + 0x0E), 2u);
    EXPECT_EQ(Ms8(kCache + kEntry * 2 + 0x0F), 3u);
    EXPECT_EQ(Ms8(kCache + kEntry * 2 + 0x10), 5u);
    EXPECT_EQ(Ms8(kCache + kEntry * 2 + 0x11), 9u);
    EXPECT_EQ(Ms8(kWeights + 20), 255u);
    EXPECT_EQ(Ms8(kWeights + 30), 253u) << "equal values keep the list order";
    EXPECT_EQ(Ms8(kWeights + 12), 251u);
    u32 ones = 0;
    for (u32 i = 0; i < 600; i++) ones += Ms8(kWeights + i) == 1;
    EXPECT_EQ(ones, 597u);
    // Each set of kinds ranked on its own, over a poisoned weight table:
    // - 19, 20 and 18 side by side: 20 ranks first, so 19's weight is tested and set next to a byte already weighted;
    // - rank values below 0 (a signed +28): -1 for (41, 1) and -15 + -15 / 10 = -16 for (42, 2) never beat the
    //   empty best, so they stay at 1 and the ranking stops; a value of 0 still ranks, after a value of 5.
    struct Ranked {
        std::vector<u32> ids, levels;
        std::vector<s32> ranks;
        std::vector<std::pair<u32, u32>> weighted; // (kind, weight); every other byte 1
    };
    const Ranked ranked[] = {{{19, 20, 18}, {1, 1, 1}, {60, 70, 50}, {{20, 255}, {19, 253}, {18, 251}}},
                             {{41, 42, 43, 44}, {1, 2, 1, 1}, {-1, -15, 0, 5}, {{44, 255}, {43, 253}}}};
    for (const Ranked& c : ranked) {
        SCOPED_TRACE(c.ids[0]);
        Fill(Ms(kSpawnTable), 16 * 8, 0);
        for (u32 i = 0; i < c.ids.size(); i++) {
            SetMs16(kSpawnTable + 8 * i, c.levels[i] << 9);
            SetMs16(kSpawnTable + 8 * i + 6, c.ids[i]);
            Kind(c.ids[i], 10, 1, 1, 1, 1, c.ranks[i]);
        }
        SetMs16(0x7A8, 0);
        Fill(Ms(kWeights), 600, 0x33);
        fentest::MemoryWatch watch = WatchMemory();
        Call(BuildKindStatsCache_routine, {});
        std::vector<fentest::ChangedBytes> rows;
        for (u32 i = 0; i < 600; i++) {
            u32 weight = 1;
            for (auto [kind, w] : c.weighted)
                if (kind == i) weight = w;
            rows.push_back(fentest::At8(kModeStateBlock + kWeights + i, weight));
        }
        watch.ExpectChangesWithin({{kModeStateBlock + kWeights, kModeStateBlock + kWeights + 600}}, rows);
    }
}

TEST_F(KindStatsTest, FloorSpecialEntitiesJoinTheRanking) {
    // One spawn (12, level 1: value 50); the goal's entity kind 140 at the
    // floor's level 4 (70 + 70 * 3 / 10 = 91) joins the ranking only for an
    // active type 9 or 10 goal without the flag +0x16.
    Fill(Ms(kSpawnTable), 16 * 8, 0);
    SetMs16(kSpawnTable, 1 << 9);
    SetMs16(kSpawnTable + 6, 12);
    Kind(12, 10, 1, 1, 1, 1, 50);
    Kind(140, 10, 1, 1, 1, 1, 70);
    Kind(0x200, 10, 1, 1, 1, 1, 60);
    FloorLevel(3, 4);
    const struct {
        u32 active, type, subtype, flag16;
        bool joins;
    } cases[] = {{1, 9, 1, 0, true},  {1, 10, 5, 0, true}, {1, 10, 0, 0, true}, {1, 9, 1, 1, false},
                 {0, 9, 1, 0, false}, {1, 8, 0, 0, false}, {1, 3, 2, 0, false}};
    for (const auto& c : cases) {
        Goal(c.active, c.type, c.subtype, c.flag16, 140);
        SetMs16(0x7A8, 0);
        Call(BuildKindStatsCache_routine, {});
        EXPECT_EQ(Ms8(kWeights + 140), c.joins ? 255u : 1u) << c.active << " " << c.type << "." << c.subtype;
        EXPECT_EQ(Ms8(kWeights + 12), c.joins ? 253u : 255u);
        EXPECT_EQ(CacheId(1), 0u) << "the cache holds the spawn list alone";
    }
    // The mode's own special entity (+0x7A8 kind 0x200, its low byte 0; +0x7AA
    // level 2: 66) joins as well.
    Goal(1, 9, 1, 0, 140);
    SetMs16(0x7A8, 0x200);
    SetMs8(0x7AA, 2);
    Call(BuildKindStatsCache_routine, {});
    EXPECT_EQ(Ms8(kWeights + 140), 255u);
    EXPECT_EQ(Ms8(kWeights + 0x200), 253u);
    EXPECT_EQ(Ms8(kWeights + 12), 251u);
    // At level 1 from the level table, the goal's kind (value 45) ranks below the spawn.
    FloorLevel(3, 1);
    SetMs16(0x7A8, 0);
    Kind(140, 10, 1, 1, 1, 1, 45);
    Call(BuildKindStatsCache_routine, {});
    EXPECT_EQ(Ms8(kWeights + 12), 255u);
    EXPECT_EQ(Ms8(kWeights + 140), 253u);
}

TEST_F(KindStatsTest, SpecialEntityDescriptionByTheGoal) {
    constexpr u32 kInfo = 0x02248100;
    const struct {
        u32 active, type, subtype;
        u32 kind, pickA, level;
    } cases[] = {{1, 9, 1, 2, 0, 17}, {1, 10, 5, 3, 1, 17}, {1, 9, 2, 3, 1, 17},     {1, 10, 1, 1, 1, 17},
                 {1, 9, 3, 1, 1, 17}, {0, 9, 1, 1, 1, 17},  {1, 9, 1, 2, 0, 0x0111}, {1, 10, 5, 3, 1, 0x0111}};
    for (const auto& c : cases) {
        // The level table's entry is a halfword: one past a byte is copied whole.
        FloorLevel(3, c.level);
        Goal(c.active, c.type, c.subtype, 0, 0x0123);
        SCOPED_TRACE(testing::Message() << c.type << "." << c.subtype << " " << c.active << " " << c.level);
        Fill(kInfo, 8, 0xEE);
        fentest::MemoryWatch watch = WatchMemory();
        Call(FillFloorSpecialInfo_routine, {kInfo});
        // The id, the kind, the level table's entry of the floor index, the
        // report byte and the pick; +3 not written.
        watch.ExpectChanges({fentest::At16(kInfo, 0x0123), fentest::At8(kInfo + 2, c.kind),
                             fentest::At16(kInfo + 4, c.level), fentest::At8(kInfo + 6, 1),
                             fentest::At8(kInfo + 7, c.pickA)});
    }
}

TEST_F(KindStatsTest, EmptyListLeavesEveryWeightAtOne) {
    Fill(Ms(kSpawnTable), 16 * 8, 0);
    SetMs16(kCache, 9);
    SetMs16(0x7A8, 0);
    // The weights and the bytes either side of them hold something else first.
    Fill(Ms(kWeights) - 1, 602, 0x5A);
    Call(BuildKindStatsCache_routine, {});
    EXPECT_EQ(CacheId(0), 0u);
    for (u32 i = 0; i < 600; i++) EXPECT_EQ(Ms8(kWeights + i), 1u) << i;
    EXPECT_EQ(Ms8(kWeights - 1), 0x5Au) << "the byte before the weights";
    EXPECT_EQ(Ms8(kWeights + 600), 0x5Au) << "the byte after the last weight";
}

TEST_F(KindStatsTest, SpecialKindsFromTheRosterEntries) {
    // The roster's received entries behind the real entry lookup; the action
    // records built from their slots by the real routine.
    constexpr u32 kRosterCell = 0x02249F00, kRosterBlock = 0x02280000, kBoundRecord = 0x0224B000;
    constexpr u32 kRoster = kRosterBlock + roster::kRecvEntries;
    Plant32(0x02059114, kRosterCell);
    Plant32(kRosterCell, kRosterBlock);
    Plant32(0x022FC508, kBoundRecord);
    for (u32 k = 0; k < 4; k++) {
        const u32 e = kRoster + 68 * k;
        // Below the bound, at it, above it, and negative (the bound is signed).
        Put16(e + 0x08, k == 2 ? 200 : k == 1 ? 15 : k == 3 ? 0xFFFD : 5);
        Put16(e + 0x0A, 100 + k);
        PlantBytes(e + 0x0C, {u8(k), u8(k + 1), u8(k + 2), u8(k + 3)});
        Fill(e + 0x22, 4 * 6, 0);
        Put8(e + 0x22, 1);            // slot 0 in use
        Put16(e + 0x22 + 2, 300 + k); // its id
        Put8(e + 0x22 + 4, 0x40 + k); // its extra byte
    }
    // The entries' values 5, 15, 200, -3 against a bound of 15, and against
    // one below -0xFFFF (a whole signed word, its low half 16).
    const struct {
        u32 spawnKind, index, bound;
        s32 value0E;
    } cases[] = {{11, 0, 15, 15},        {12, 1, 15, 15},         {13, 2, 15, 200},         {14, 3, 15, 15},
                 {11, 0, 0xFFFF0010, 5}, {12, 1, 0xFFFF0010, 15}, {13, 2, 0xFFFF0010, 200}, {14, 3, 0xFFFF0010, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(fentest::HexWord(c.bound));
        Plant32(kBoundRecord + 0x20, c.bound);
        Put8(kOut + 0x20, 9);
        Put16(kValue0E, 0xA5A5);
        fentest::MemoryWatch watch = WatchMemory();
        Call(LoadSpecialKindStats_routine, {kOut, kPoints, kStatA, kStatB}, {kValue0E, c.spawnKind});
        // Past the action records: the entry's values at their widths, the
        // value, the end byte.
        std::vector<fentest::BusStore> rest;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address - kOut >= 0x20) rest.push_back(st);
        EXPECT_EQ(rest, (std::vector<fentest::BusStore>{{kOut + 0x20, 1, 0}, // the records' routine ends them
                                                        {kPoints, 2, 100 + c.index},
                                                        {kStatA, 1, c.index},
                                                        {kStatB, 1, c.index + 2},
                                                        {kStatA + 1, 1, c.index + 1},
                                                        {kStatB + 1, 1, c.index + 3},
                                                        {kValue0E, 2, static_cast<u32>(c.value0E) & 0xFFFF},
                                                        {kOut + 0x20, 1, 0}}))
            << c.spawnKind;
        EXPECT_EQ(Peek16(kPoints), 100 + c.index) << c.spawnKind;
        EXPECT_EQ(Bytes(kStatA, 2), (std::vector<u8>{u8(c.index), u8(c.index + 1)}));
        EXPECT_EQ(Bytes(kStatB, 2), (std::vector<u8>{u8(c.index + 2), u8(c.index + 3)}));
        EXPECT_EQ(S16(kValue0E), c.value0E) << "raised to the bound record's word";
        EXPECT_EQ(Peek16(kOut + 4), 300 + c.index);
        EXPECT_EQ(Peek8(kOut + 6), (300 + c.index) % 50 + 1) << "the definition's count";
        EXPECT_EQ(Peek8(kOut + 7), 0x40 + c.index) << "the slot's extra byte";
        EXPECT_EQ(Peek8(kOut + 8), 0u) << "slot 1 not in use";
        EXPECT_EQ(Peek8(kOut + 0x20), 0u);
    }
}

} // namespace
} // namespace kind_stats_test

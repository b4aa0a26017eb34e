// An entity turned into another id where it stands: its own four stores
// (both id fields, the total from the new id's level record, the graphics
// resource), every callee with its arguments, and for the two companion ids
// the kind-320 entity spawned on the first free neighbour. Every callee is
// the real one behind a recorder: the name, the message state's word and
// the log, the mode's table, the level record (the kind's steps already
// loaded), the data block's fresh state, the kind bytes, the animation
// start, the effect wrapper, the tile lookup and test, the fixed-kind list
// and the whole spawn path (placement_fixture.h); only what has no
// translation answers by its contract (the effect on an entity, the routine
// behind the sound veneer's word), and the object engine's start under the
// animation is recorded (its records come from the game's files).
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/planted_names.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/tests/fixture/grid_conditions.h"

namespace id_change_test {
namespace {
using namespace placement_fixture;

constexpr u32 kBase = SecondStateBase_routine.address, kName = FormatCreatureName_routine.address,
              kWordC9C = SetSecondWordC9C_routine.address, kTable16 = ModeTable16B_routine.address,
              kLoad = FileKindLoad_routine.address, kInitData = InitEntityData_routine.address,
              kKindBytes = RefreshKindBytesAndTraits_routine.address, kAnim = StartEntityAnimation_routine.address,
              kLog = LogMessageIfSeen2_routine.address, kEffect = EntityEffect6724_routine.address,
              kVeneer = FixedArgVeneer0_routine.address, kTile = GetTilePtr_routine.address,
              kBlocked = KindBlockedOnTile_routine.address, kListed = FixedKindListHas_routine.address,
              kSpawn = SpawnEntityAt_routine.address;
// The routine behind the veneer's word, in the ROM: a test address.
constexpr u32 kAfterVeneer = 0x02311200;
constexpr u32 kChangedText = 0x0C21, kCompanion = 0x77, kCompanionKind = 320, kOldId = 0x55, kPlainId = 0x66;
constexpr u32 kLevel = 3, kThreshold = 0x00012222, kResource = 0x0321;
constexpr s32 kX = 9, kY = 4;
// The neighbour offsets, in the table's order.
constexpr s32 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr u32 kNeighbours = 0x0224A700;

class EntityCandidateTest : public PlacementTest,
                            public ov29conditions::WithConditions<EntityCandidateTest>,
                            public grid_services::WithRealCreation<EntityCandidateTest>,
                            public grid_services::WithMessageArgs<EntityCandidateTest>,
                            public ov29status::WithStatusServices<EntityCandidateTest>,
                            public fentest::ClibFormat<EntityCandidateTest>,
                            public ov29services::MainServices<EntityCandidateTest>,
                            public ov29real::WithMessageLog<EntityCandidateTest>,
                            public ov29planted::WithPlantedNames<EntityCandidateTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        RealConditionB(conditions);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        UseIdRows();
        UseSpawnPath();
        UseEffectCues();
        UseGameHeap();
        UseFormatter();
        UseMessageLog();
        UsePlantedNames(kKindTableCell);
        for (u32 pool : {ov29::kMuteAHolderPool, ov29::kWordsCC0HolderPool, ov29::kWordsCD4HolderPool})
            Plant32(pool, kLogHolder);
        // The object engine's start under the animation.
        Spy(ObjRecSetupAndStart_routine.address);
        SetMs8(kMsRestoreByte1A245, 0);
        Plant32(0x022EACA8, kAfterVeneer);
        Spy(kAfterVeneer);
        Plant32(0x02303DFC, kChangedText);
        Plant32(0x02303E00, kCompanion);
        Plant32(0x02303E04, kNeighbours);
        Plant32(0x02303E08, kNeighbours + 2);
        for (u32 i = 0; i < 8; i++) {
            Put16(kNeighbours + 4 * i, static_cast<u32>(kDx[i]));
            Put16(kNeighbours + 4 * i + 2, static_cast<u32>(kDy[i]));
        }
        // The fixed-kind list holds kind 320 at its second entry.
        Plant32(0x022E7D9C, kModeStatePointerWord);
        Put16(Ms(0x2C964) + 6, 0x41);
        Put16(Ms(0x2C964) + 8 + 6, kCompanionKind);
        Put16(Ms(0x2C964) + 16 + 6, 0);
        // Kind 320's entry zero: it walks on open terrain, with no stats of its own.
        PlantZero(KindEntry(kCompanionKind), roster::kKindEntrySize);
        KindBlocks(kCompanionKind, 2);
        Ov29Through(kBase, &SecondStateBase);
        Ov29Through(kWordC9C, &SetSecondWordC9C);
        Ov29Through(kTable16, &ModeTable16B);
        Ov29Through(kInitData, &InitEntityData);
        Ov29Through(kKindBytes, &RefreshKindBytesAndTraits);
        Ov29Through(kAnim, &StartEntityAnimation);
        Ov29Through(kLog, &LogMessageIfSeen2);
        Ov29Through(kEffect, &EntityEffect6724);
        Ov29Through(kVeneer, &FixedArgVeneer0);
        Ov29Through(kListed, &FixedKindListHas);
        Ov29Through(kTile, &GetTilePtr);
        Ov29Through(kBlocked, &KindBlockedOnTile);
        // The record as SpawnEntityAt finds it.
        Ov29Through(kSpawn, &SpawnEntityAt, [this](u32* r) { spawnRecord = Bytes(r[0], 16); });

        user = PutActor(0);
        shown = {user};
        e = PutActor(6, kOldId);
        d = Data(e);
        Put16(e + kEntTileX, static_cast<u32>(kX));
        Put16(e + kEntTileY, static_cast<u32>(kY));
        Plant32(TileAt(kX, kY) + kTrOccupant, e);
        Put8(d + kDataLevel, kLevel);
        Put8(d + kDataByteD8, 0);
        Put8(d + kDataPendingDir, 0xFF);
        SetThirdList({e});
        // The step records around the entity's level: the one of its level
        // is the total.
        const u32 steps = Peek32(0x02053848);
        for (u32 n = 1; n <= 4; n++) Plant32(steps + 12 * (n - 1), n == kLevel ? kThreshold : 0x00011110 + n);
        ForgetCalls();
    }
    // Blocks neighbour i: an occupant or a closed tile, in turn.
    void Block(u32 i) {
        const u32 tile = TileAt(kX + kDx[i], kY + kDy[i]);
        if (i % 2)
            Plant32(tile + kTrOccupant, user);
        else
            Put16(tile + kTrFlags, Peek16(tile + kTrFlags) | kTerrainClosed);
    }
    // The calls to the routine's own callees up to its spawn, in order.
    static std::vector<fentest::Call> OwnCalls() {
        static const std::set<u32> own = {kBase,      kName,    kWordC9C, kTable16, kLoad,   kInitData,
                                          kKindBytes, kAnim,    kLog,     kEffect,  kVeneer, kAfterVeneer,
                                          kTile,      kBlocked, kListed,  kSpawn};
        std::vector<fentest::Call> out;
        for (const fentest::Call& c : fentest::callLog.calls) {
            if (!own.count(c.address)) continue;
            out.push_back(c);
            if (c.address == kSpawn) break;
        }
        return out;
    }
    // The calls every change makes before the companion's search.
    std::vector<fentest::CallRow> ChangeCalls(u32 id, u32 record) {
        return {{kBase, {}},
                {kName, {kLogSecond + ov29::kSsParams, 0, d, 0, 0}},
                {kWordC9C, {1, id}},
                {kTable16, {id}},
                {kLoad, {record, id, kLevel}},
                {kInitData, {d, 0}},
                {kKindBytes, {e}},
                {kAnim, {e, 7}},
                {kLog, {user, e, kChangedText}},
                {kEffect, {e}},
                {kVeneer, {}},
                {kAfterVeneer, {0}}};
    }
    // Changes the entity into `id` and checks its own stores and the change's calls.
    std::vector<fentest::CallRow> Change(u32 id) {
        Put16(kSpawnGfxTable + 2 * id, kResource);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ApplyEntityCandidate_routine, {user, e, id});
        watch.ExpectStores({{d + kDataKindId, 2, id},
                            {d + kDataId, 2, id},
                            {d + kDataTotal, 4, kThreshold},
                            {e + kEntGfxResource, 2, kResource}});
        // The level record goes to the routine's own frame.
        const std::vector<fentest::Call> loads = CallsTo(kLoad);
        EXPECT_FALSE(loads.empty());
        const u32 record = loads.empty() ? 0 : loads[0].r0;
        if (!loads.empty()) {
            EXPECT_TRUE(record >= loads[0].sp && record + 12 <= kStackTop) << std::hex << record;
        }
        EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{user, "T" + std::to_string(kChangedText)}}));
        return ChangeCalls(id, record);
    }
    // The search's calls for neighbours 0..last, each tested for kind 320.
    static void Search(std::vector<fentest::CallRow>& calls, u32 last) {
        for (u32 i = 0; i <= last; i++) {
            const u32 x = static_cast<u32>(kX + kDx[i]), y = static_cast<u32>(kY + kDy[i]);
            calls.push_back({kTile, {x, y}});
            calls.push_back({kBlocked, {kCompanionKind, TileAt(kX + kDx[i], kY + kDy[i])}});
        }
    }

    u32 user = 0, e = 0, d = 0;
    std::vector<u8> spawnRecord;
};

TEST_F(EntityCandidateTest, AnOrdinaryIdChangesInPlaceWithoutACompanion) {
    // Beside both companion ids.
    for (u32 id : {kPlainId, kCompanion - 1, kCompanion + 1, kCompanion + 599, kCompanion + 601}) {
        SCOPED_TRACE(id);
        ForgetCalls();
        Plant32(d + kDataTotal, 0x7A7A7A7A);
        std::vector<fentest::CallRow> calls = Change(id);
        fentest::detail::CompareCalls(OwnCalls(), calls, "of the change");
        EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u) << "the animation restarted";
        EXPECT_EQ(Peek32(d + kDataTotal), kThreshold) << "whatever it was before";
    }
}

TEST_F(EntityCandidateTest, CompanionSpawnsOnTheFirstFreeNeighbour) {
    struct Case {
        u32 id, free; // the first neighbour not blocked
    };
    for (const Case c : {Case{kCompanion, 0}, Case{kCompanion + 600, 3}, Case{kCompanion, 7}}) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.free);
        for (u32 i = 0; i < c.free; i++) Block(i);
        ForgetCalls();
        std::vector<fentest::CallRow> calls = Change(c.id);
        Search(calls, c.free);
        calls.push_back({kListed, {kCompanionKind}});
        const u32 record = CallsTo(kSpawn).empty() ? 0 : CallsTo(kSpawn)[0].r0;
        calls.push_back({kSpawn, {record, 1}});
        fentest::detail::CompareCalls(OwnCalls(), calls, "of the change");
        // Kind 320 at the entity's level on the free tile; the record's
        // unwritten bytes are the routine's scratch.
        const s32 x = kX + kDx[c.free], y = kY + kDy[c.free];
        ASSERT_EQ(spawnRecord.size(), 16u);
        auto h = [&](u32 at) { return ov29test::HalfAt(spawnRecord, at); };
        EXPECT_EQ(h(0x00), kCompanionKind);
        EXPECT_EQ(spawnRecord[0x02], 0u);
        EXPECT_EQ(h(0x04) | h(0x06) << 16, 0u);
        EXPECT_EQ(h(0x08), kLevel);
        EXPECT_EQ(h(0x0A), static_cast<u32>(x) & 0xFFFF);
        EXPECT_EQ(h(0x0C), static_cast<u32>(y) & 0xFFFF);
        EXPECT_EQ(spawnRecord[0x0E], 0u);
        const u32 companion = Peek32(TileAt(x, y) + kTrOccupant);
        ASSERT_NE(companion, 0u);
        EXPECT_EQ(Peek16(Data(companion) + kDataId), kCompanionKind) << "spawned for real";
        // The next case starts from a clear ring around the entity.
        Plant32(TileAt(x, y) + kTrOccupant, 0);
        for (u32 i = 0; i < c.free; i++) {
            const u32 tile = TileAt(kX + kDx[i], kY + kDy[i]);
            Plant32(tile + kTrOccupant, 0);
            Put16(tile + kTrFlags, kTerrainOpen);
        }
    }
}

TEST_F(EntityCandidateTest, NoCompanionWhenEveryNeighbourIsBlockedOrTheKindIsNotListed) {
    for (u32 i = 0; i < 8; i++) Block(i);
    std::vector<fentest::CallRow> calls = Change(kCompanion);
    Search(calls, 7);
    fentest::detail::CompareCalls(OwnCalls(), calls, "with every neighbour blocked");

    for (u32 i = 0; i < 8; i++) {
        const u32 tile = TileAt(kX + kDx[i], kY + kDy[i]);
        Plant32(tile + kTrOccupant, 0);
        Put16(tile + kTrFlags, kTerrainOpen);
    }
    Put16(Ms(0x2C964) + 8 + 6, kCompanionKind + 1);
    ForgetCalls();
    calls = Change(kCompanion + 600);
    Search(calls, 0);
    calls.push_back({kListed, {kCompanionKind}});
    fentest::detail::CompareCalls(OwnCalls(), calls, "with kind 320 not in the fixed list");
    EXPECT_EQ(Peek32(TileAt(kX + kDx[0], kY + kDy[0]) + kTrOccupant), 0u);
}

} // namespace
} // namespace id_change_test

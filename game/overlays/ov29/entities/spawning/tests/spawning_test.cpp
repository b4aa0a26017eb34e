// Entity creation from a spawn record: the data block's fresh state (stat
// pairs by flag, the ambient byte for trait 37), the live entity (tile,
// serial numbers one apart, level looked up for 0, the target pair, values
// kept across the second fresh-state pass), and SpawnEntityAt's refusals,
// special kinds, caps and random starting status. The kind table, the
// definition counts, the random stream, the stats cache, the id range
// tests, the id set's rebuild, the second list's creation with its block
// search, the tile move, the kind fold, the facing choice, the kind's
// actions by level, the +0xBD store and the animation run for real (see
// placement_fixture.h); the routines without a translation answer by their
// contracts.
#include <algorithm>
#include <array>
#include <map>
#include <tuple>
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/byte_stores.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace spawning_test {
namespace {
using namespace placement_fixture;

constexpr u32 kBitSet = BitSetBuildAll_routine.address, kIcon = IconElementCreate_routine.address,
              kBlocked = KindBlockedOnTile_routine.address;
constexpr u32 kRec = 0x02249000, kPairIn = 0x02249020;
constexpr u32 kCapPool = 0x022FD310;
// The kind's list of actions by level.
constexpr u32 kLevelActions = 0x0224A800;
constexpr u32 kKind = 0x14D;                     // a kind id that needs its whole halfword
constexpr u32 kEarlyAction = 6, kLateAction = 9; // learnt at levels 1 and 5

class SpawningTest : public PlacementTest,
                     public ov29conditions::WithConditions<SpawningTest>,
                     public grid_services::WithRealCreation<SpawningTest>,
                     public grid_services::WithMessageArgs<SpawningTest>,
                     public ov29status::WithStatusServices<SpawningTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // The tile class a placed kind takes: the remap table and the class
        // table by mobility code, every entry 0.
        Plant32(0x02304C30, 0x023FA100);
        Fill(0x023FA100, 0x100, 0);
        Plant32(0x022FF670, 0x023FA200);
        Fill(0x023FA200, 0x100, 0);
        RealConditionB(conditions);
        RealCondition(conditionsOfRom);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        // The id set rebuilt for real: the kind's row holds id 6 (always in
        // reach) and id 12 (never).
        UseIdRows();
        Put8(KindEntry(kKind) + roster::kKindRow, 3);
        IdRow(3, {{6, -1000}, {12, 0x7FFF}});
        // The tile test for real (recorded): the tile's occupant or closed flag,
        // else the kind's terrain class against the tile's terrain (class 0
        // of the zeroed kind table on open terrain 1).
        Ov29Through(kBlocked, &KindBlockedOnTile);
        UseSpawnPath();
        // The kind learns id 6 at level 1 and id 9 at level 5.
        PlantBytes(kLevelActions, {kEarlyAction, 1, kLateAction, 5, 0});
        Plant32(KindActionsWord(kKind), kLevelActions);
        Put16(KindEntry(kKind) + roster::kKindHalf32, 40);
    }
    std::set<std::pair<u32, u32>> conditionsOfRom;
    void Record(u32 kind, u32 spawnKind, u32 level, u32 x, u32 y, u32 noStatus = 0, u32 word = 0) {
        Fill(kRec, 16, 0xCC);
        Put16(kRec + 0, kind);
        Put8(kRec + 2, spawnKind);
        Plant32(kRec + 4, word);
        Put16(kRec + 8, level);
        Put16(kRec + 0x0A, x);
        Put16(kRec + 0x0C, y);
        Put8(kRec + 0x0E, noStatus);
    }
    // SpawnEntityAt (record, flag) under a watch: every store of the spawn and
    // its creation into the new entity's data block as wide as its field (a
    // byte over a zero neighbour, a halfword whose next one a later store
    // writes, show no other way).
    u32 Spawn(u32 noStatus) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 e = Call(SpawnEntityAt_routine, {kRec, noStatus}).r0;
        if (e == 0) return 0;
        const u32 d = Data(e);
        static const std::map<u32, u32> kWidths = {
            {kDataSide, 1},
            {kDataByte08, 1},
            {kDataKeep, 1},
            {kDataLevel, 1},
            {kDataValue0E, 2},
            {kDataPoints, 2},
            {kDataBonusMax, 2},
            {kDataByteBC, 1},
            {kDataHeldItem + kGameRecFlags, 1},
            {0x10A, 1},
            {kDataWord120, 4},
            {kDataHeldItem + kGameRecOwner, 1},
            {kDataRecordKey, 4},
            {kDataHeldItem + kGameRecValue, 2},
            {kDataHeldItem + kGameRecId, 2},
        };
        watch.ExpectFieldWidths([d](u32 a) {
            const auto it = a >= d ? kWidths.find(a - d) : kWidths.end();
            return it == kWidths.end() ? 0u : it->second;
        });
        return e;
    }
    // A second-list entity with its block dirtied, ready for InitEntityFromSpawnRecord.
    u32 Fresh(u32 slot, u32 kind) {
        const u32 e = Actor(slot);
        Fill(e, kGridEntityBytes, 0);
        Fill(ActorData(slot), kDataBytes, 0xA5);
        Plant32(e + kEntKind, kKindActor);
        Plant32(e + kEntData, ActorData(slot));
        Put16(ActorData(slot) + kDataId, kind);
        Put16(ActorData(slot) + kDataKindId, kind);
        // Left by the record's last occupant as any second-list entity leaves
        // them: not a leader, no direction pending.
        Put8(ActorData(slot) + kDataLeader, 0);
        Put8(ActorData(slot) + kDataPendingDir, 0xFF);
        return e;
    }
};

TEST_F(SpawningTest, FreshStateAndTheAmbientByte) {
    const u32 d = ActorData(5);
    PlantBytes(KindEntry(kKind) + roster::kKindBytes24, {12, 13});
    PlantBytes(KindEntry(kKind) + roster::kKindBytes20, {21, 22});
    Fill(d, kDataBytes, 0xA5);
    Put16(d + kDataId, kKind);
    SetMs8(0x0E, 0);
    // The whole block: the fresh state's fields over the block as it was, the
    // traits and kind bytes given, the stat pairs at 1 when asked; and the
    // mode's condition flag.
    auto fresh = [&](std::vector<u8> block, bool pairs, std::vector<u8> traits, std::vector<u8> kindBytes) {
        for (u32 at : {0xBDu,  0xBEu,  0xBFu, 0xC0u,  0xC1u, 0xC2u, 0xC4u,  0xCCu,  0xCDu,  0xD0u, 0xD1u, 0xD2u,
                       0xD5u,  0xD6u,  0xD8u, 0xDBu,  0xDCu, 0xE0u, 0xE9u,  0xEAu,  0xAAu,  0xABu, 0xA9u, 0x11Eu,
                       0x106u, 0x11Fu, 0xFDu, 0x108u, 0xFEu, 0xFFu, 0x100u, 0x10Bu, 0x104u, 0x105u})
            block[at] = 0;
        for (u32 i = 0; i < 16; i++) block[0xEC + i] = 0;
        for (u32 i = 0; i < 5; i++) block[0x114 + i] = block[0x119 + i] = 0;
        block = ov29test::WithStores(block, {{0xC8, 4, 34}, {0x177, 1, 0xFF}, {0x178, 1, 0xFF}, {0x30, 2, 0}});
        for (u32 i = 0; i < 2; i++) {
            block[0x60 + i] = traits[i];
            block[0x5E + i] = kindBytes[i];
        }
        if (pairs)
            for (u32 i = 0; i < 4; i++) block[kDataStatsA + i] = 1;
        for (u32 at : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu}) block = ov29test::WithStores(block, {{at, 2, 10}});
        for (u32 at : {0x34u, 0x38u, 0x3Cu, 0x40u}) block = ov29test::WithStores(block, {{at, 4, 256}});
        return std::vector<fentest::ChangedBytes>{{d, block}, fentest::At8(Ms(0x0E), 1)};
    };
    {
        const std::vector<u8> before = Bytes(d, kDataBytes);
        fentest::MemoryWatch watch = WatchMemory();
        Call(InitEntityData_routine, {d, 0});
        watch.ExpectChanges(fresh(before, false, {12, 13}, {21, 22}));
    }
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{0xA5, 0xA5, 0xA5, 0xA5})) << "flag 0 keeps the pairs";
    EXPECT_EQ(Peek8(d + 0xC3), 0xA5u) << "+0xC3 is not written";

    // Flag 1 presets the pairs, through the second one's last byte.
    PlantDistinct(d + kDataStatsA, 4, 0x51);
    SetMs8(0x0E, 0);
    {
        const std::vector<u8> before = Bytes(d, kDataBytes);
        fentest::MemoryWatch watch = WatchMemory();
        Call(InitEntityData_routine, {d, 1});
        watch.ExpectChanges(fresh(before, true, {12, 13}, {21, 22}));
    }

    // The second trait 37: the kind bytes are entry 2 of the ambient table's
    // first byte and 0.
    PlantBytes(KindEntry(kKind) + roster::kKindBytes24, {9, 37});
    PlantBytes(kAmbientTable + 12, {0x66, 0x77});
    SetMs8(0x0E, 0);
    const std::vector<u8> before = Bytes(d, kDataBytes);
    fentest::MemoryWatch watch = WatchMemory();
    Call(InitEntityData_routine, {d, 1});
    watch.ExpectChanges(fresh(before, true, {9, 37}, {0x66, 0}));
}

TEST_F(SpawningTest, LiveEntityFromASpawnRecord) {
    const u32 a = Fresh(5, kKind), b = Fresh(6, kKind);
    const u32 da = ActorData(5), db = ActorData(6);
    // The floor's list has the kind at level 9.
    SetMs32(kMsIdListCount, 1);
    SetMs16(kMsIdList + 0, 9 << 9);
    SetMs16(kMsIdList + 6, kKind);
    // The serial counter a whole word, about to carry out of its low halfword.
    constexpr u32 kNextSerial = 0x8001FFFF;
    SetMs32(kMsFloorListA, kNextSerial);
    Record(kKind, 3, 0, 12, 7, 0, 0xDEADBEEF);
    // The target pair's halfwords past a byte: copied whole.
    Put16(kPairIn, 0x011E);
    Put16(kPairIn + 2, 0x021F);
    // Every counter and flag the creation sets, each over the block's old 0xA5.
    const struct {
        u32 at, width, value;
    } fields[] = {
        {0x00, 2, 0},  {0x0E, 2, 1},    {0x10, 2, 1},  {0x12, 2, 1},  {0x14E, 1, 0},    {0x14F, 1, 0},
        {0x20C, 2, 0}, {0x20E, 2, 0},   {0x7C, 1, 0},  {0x8E, 2, 7},  {0x84, 4, 0},     {0x88, 4, 0},
        {0x80, 2, 0},  {0x10B, 1, 0},   {0x10C, 1, 0}, {0x188, 4, 0}, {0x23C, 1, 0},    {0x23D, 1, 0},
        {0x23F, 1, 0}, {0x68, 2, 0},    {0x218, 4, 0}, {0x21C, 4, 0}, {0x177, 1, 0xFF}, {0x178, 1, 0xFF},
        {0x214, 4, 0}, {0x151, 1, 0},   {0x150, 1, 0}, {0x179, 1, 0}, {0x210, 2, 0},    {0x212, 2, 0},
        {0x152, 1, 0}, {0x153, 1, 0},   {0x192, 2, 0}, {0x18C, 4, 0}, {0x105, 1, 0},    {0x104, 1, 0},
        {0x109, 1, 0}, {0x155, 1, 0},   {0x158, 2, 0}, {0x15A, 2, 0}, {0x15C, 4, 0},    {0x17C, 1, 0},
        {0x106, 1, 0}, {0x107, 1, 0},   {0x162, 1, 0}, {0x163, 1, 0}, {0x164, 1, 0},    {0x165, 1, 0},
        {0x170, 1, 0}, {0x171, 1, 0},   {0x172, 1, 0}, {0x173, 1, 0}, {0x174, 1, 0},    {0x175, 1, 0},
        {0x176, 1, 0}, {0xAC, 2, 0},    {0x190, 2, 0}, {0x166, 1, 0}, {0x167, 1, 0},    {0x221, 1, 0},
        {0x168, 2, 0}, {0x14A, 2, 100}, {0x14C, 2, 0},
    };
    // The icon's position pair is read where it points, at the call.
    std::vector<u32> iconPairs;
    Ov29Double(kIcon, [&](u32* r) { iconPairs.insert(iconPairs.end(), {Peek16(r[2]), Peek16(r[2] + 2)}); });
    SetMs8(kMsIconPriority, 0x9C);
    fentest::MemoryWatch watch = WatchMemory();
    Call(InitEntityFromSpawnRecord_routine, {0, a, kRec, kPairIn});
    {
        // The creation's callees' own bytes in the two records, the mode's
        // condition flag and the random stream as left; then the tile taken,
        // the serial counter, and the fields below each at its width.
        using fentest::At16, fentest::At32, fentest::At8;
        std::vector<fentest::ChangedBytes> want =
            watch.AsLeftWithin({{a, a + kGridEntityBytes},
                                {da, da + kDataBytes},
                                {Ms(0x0E), Ms(0x0F)},
                                {kRand16State, kRand16State + 2}}) +
            std::vector<fentest::ChangedBytes>{At32(TileAt(12, 7) + kTrOccupant, a),
                                               At32(Ms(kMsFloorListA), kNextSerial + 1),
                                               At16(a + kEntTileX, 12),
                                               At16(a + kEntTileY, 7),
                                               At8(a + kEntActive, 1),
                                               At16(a + kEntPrevTileX, 0xFFFE),
                                               At16(a + kEntPrevTileY, 0xFFFE),
                                               At8(a + kEntByte22, 0),
                                               At8(da + kDataByteBC, 3),
                                               At32(da + kDataRecordKey, kNextSerial),
                                               At16(da + kDataHalf146, 100),
                                               At16(da + kDataHalf148, 0),
                                               At16(da + kDataHalf14A, 100),
                                               At16(da + kDataHalf14C, 0),
                                               At16(da + 0x8C, 12),
                                               At32(a + kEntPixelX, 12 * 6144 + 3072),
                                               At8(da + kDataLevel, 9),
                                               At16(da + kDataFrontX, 0x011E),
                                               At16(da + kDataFrontY, 0x021F),
                                               At32(da + 0x120, 0xDEADBEEF),
                                               At32(da + 0xB4, 0),
                                               At16(da + kDataPairValue, 0x300)};
        for (u32 i = 0; i < 4; i++)
            want = want + std::vector<fentest::ChangedBytes>{At16(da + kDataHistory + 4 * i, 12),
                                                             At16(da + kDataHistory + 4 * i + 2, 7)};
        for (const auto& fl : fields)
            want.push_back(fl.width == 1   ? At8(da + fl.at, fl.value)
                           : fl.width == 2 ? At16(da + fl.at, fl.value)
                                           : At32(da + fl.at, fl.value));
        watch.ExpectChanges(want);
        // The creation's own stores as wide as their fields: a byte stored as a
        // halfword over a neighbour that a later callee rewrites leaves the same
        // bytes, and only the store shows it.
        static const std::map<u32, u32> kWidths = {
            {kDataByteBC, 1}, {0x10A, 1}, {0x156, 1},       {0x160, 1},       {0x16A, 1},        {kDataKeep, 1},
            {0x8C, 2},        {0x8E, 2},  {kDataFrontX, 2}, {kDataFrontY, 2}, {kDataWord120, 4}, {kDataRecordKey, 4},
        };
        watch.ExpectFieldWidths([da](u32 at) {
            const auto it = at >= da ? kWidths.find(at - da) : kWidths.end();
            return it == kWidths.end() ? 0u : it->second;
        });
    }
    Record(kKind, 0, 4, 13, 7);
    Call(InitEntityFromSpawnRecord_routine, {1, b, kRec, 0});

    EXPECT_EQ(S16(a + kEntTileX), 12);
    EXPECT_EQ(S16(a + kEntTileY), 7);
    EXPECT_EQ(Peek8(a + kEntActive), 1u);
    EXPECT_EQ(S16(a + kEntPrevTileX), -2) << "the move keeps the off-grid mark as the tile before";
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(S16(da + kDataHistory + 4 * i), 12) << "a creation fills the history with its tile";
        EXPECT_EQ(S16(da + kDataHistory + 4 * i + 2), 7);
    }
    EXPECT_EQ(Peek32(TileAt(12, 7) + kTrOccupant), a);
    EXPECT_EQ(Peek32(a + kEntPixelX), 12u * 6144 + 3072) << "the real pixel routine";
    EXPECT_EQ(Peek32(db + kDataRecordKey) - Peek32(da + kDataRecordKey), 1u);
    EXPECT_EQ(Ms32(kMsFloorListA), kNextSerial + 2);
    EXPECT_EQ(Peek8(da + kDataLevel), 9u) << "level 0: the floor list's";
    EXPECT_EQ(Peek8(db + kDataLevel), 4u);
    EXPECT_EQ(Peek8(da + kDataByteBC), 3u) << "kept through the second fresh-state pass";
    EXPECT_EQ(Peek32(da + 0x120), 0xDEADBEEFu);
    EXPECT_EQ(Peek16(da + kDataFrontX), 0x011Eu);
    EXPECT_EQ(Peek16(da + kDataFrontY), 0x021Fu);
    EXPECT_EQ(S16(db + kDataFrontX), 0);
    EXPECT_EQ(S16(db + kDataFrontY), 0);
    EXPECT_EQ(Peek8(da + kDataDirection), 1u) << "turned down-right toward its target";
    EXPECT_EQ(ArgsOf(EntityDecideMove_routine.address, 1), (std::vector<std::vector<u32>>{{a}, {b}}))
        << "no direction pending: the move decision for each";
    EXPECT_EQ(S16(da + 0x8C), 12);
    EXPECT_EQ(Peek16(da + kDataHalf146), 100u);
    EXPECT_EQ(Peek16(da + kDataHalf148), 0u);
    EXPECT_EQ(Peek16(da + kDataHalf14A), 100u);
    EXPECT_EQ(Peek8(da + 0x10A), 99u);
    EXPECT_EQ(Peek8(da + 0x156), 1u);
    EXPECT_EQ(Peek8(da + 0x160), 1u);
    EXPECT_EQ(Peek8(da + 0x16A), 0xFFu);
    EXPECT_EQ(Bytes(da + 0x224, 24), std::vector<u8>(24, 0));
    for (const auto& fl : fields) {
        const u32 got = fl.width == 1 ? Peek8(da + fl.at) : fl.width == 2 ? Peek16(da + fl.at) : Peek32(da + fl.at);
        EXPECT_EQ(got, fl.value) << std::hex << "+0x" << fl.at;
    }
    EXPECT_EQ(Peek8(da + 0x23E), 0xA5u) << "+0x23E is not written";
    EXPECT_EQ(Peek16(da + kDataPairValue), 0x300u);
    EXPECT_EQ(Peek32(da + 0xB4), 0u) << "the data block's link word";
    const auto bits = ArgsOf(kBitSet, 3);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0], (std::vector<u32>{da + kDataCondEnabled, kKind, 1}))
        << "the threshold is the level 1 just set";
    EXPECT_EQ(Bytes(da + kDataCondEnabled, 12), (std::vector<u8>{0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto icons = ArgsOf(kIcon, 4);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(std::vector<u32>(icons[0].begin(), icons[0].begin() + 2),
              (std::vector<u32>{Peek32(da + kDataRecordKey), kKind}));
    EXPECT_EQ(icons[0][3], 0x9Cu) << "the mode's icon priority";
    EXPECT_EQ(icons[0][2], kStackTop - 32) << "the pair 8 bytes below six saved registers";
    ASSERT_EQ(iconPairs.size(), 4u);
    EXPECT_EQ(std::vector<u32>(iconPairs.begin(), iconPairs.begin() + 2),
              (std::vector<u32>{Peek16(a + kEntTileX), Peek16(a + kEntTileY)}))
        << "the entity's tile, whole halfwords";
    // The record's level is a whole halfword: 0x100 is not 0, so no look-up
    // (the list has the kind at 9), and the byte keeps its low bits.
    const u32 c = Fresh(7, kKind);
    Record(kKind, 0, 0x100, 14, 7);
    Call(InitEntityFromSpawnRecord_routine, {1, c, kRec, 0});
    EXPECT_EQ(Peek8(ActorData(7) + kDataLevel), 0u);
}

TEST_F(SpawningTest, PlayTimeIdChecksAndTheDisplayFlag) {
    const struct {
        u32 mode, kind, spawnKind, extraEnd, floorFlag, keep;
    } cases[] = {
        {0, 500, 0, 0, 1, 1}, {0, 1100, 0, 0, 1, 1}, {0, 500, 2, 0, 1, 0},
        {0, 500, 0, 1, 1, 0}, {0, 500, 0, 0, 0, 0},  {1, 500, 0, 0, 1, 0xA5}, // mode 1 leaves the byte alone

    };
    for (const auto& c : cases) {
        const u32 e = Fresh(5, c.kind);
        SetMs8(kMsExtraFloorEnd, c.extraEnd);
        SetMs8(0x40C6, c.floorFlag);
        Record(c.kind, c.spawnKind, 1, 1, 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(InitEntityFromSpawnRecord_routine, {c.mode, e, kRec, 0});
        // Only the new entity's own bytes, its tile, the serial counter and
        // the creation's flags change: the display flag at its width.
        watch.ExpectChanges(watch.AsLeftWithin({{e, e + kGridEntityBytes},
                                                {ActorData(5), ActorData(5) + kDataBytes},
                                                {Ms(0x0E), Ms(0x0F)},
                                                {Ms(kMsFloorListA), Ms(kMsFloorListA) + 4},
                                                {kRand16State, kRand16State + 2}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(ActorData(5) + kDataKeep, c.keep),
                                                               fentest::At32(TileAt(1, 1) + kTrOccupant, e)});
        EXPECT_EQ(Peek8(ActorData(5) + kDataKeep), c.keep) << c.kind << " " << c.spawnKind << " " << c.mode;
    }
    // A kind that folds to 151 marks the mode.
    SetMs8(kMsByte3E39, 0);
    Record(kFoldsTo151, 0, 1, 1, 1);
    Call(InitEntityFromSpawnRecord_routine, {1, Fresh(5, kFoldsTo151), kRec, 0});
    EXPECT_EQ(Ms8(kMsByte3E39), 0u) << "mode 1 skips the checks";
    Call(InitEntityFromSpawnRecord_routine, {0, Fresh(5, kFoldsTo151), kRec, 0});
    EXPECT_EQ(Ms8(kMsByte3E39), 1u);
    Record(kKind, 0, 1, 1, 1);
    for (u32 form : {50u, 51u, 700u, 701u}) {
        const u32 e = Fresh(5, kKind);
        Put16(ActorData(5) + kDataKindId, form);
        Call(InitEntityFromSpawnRecord_routine, {1, e, kRec, 0});
        EXPECT_EQ(Peek8(ActorData(5) + 0x160), 0u) << form;
    }
}

TEST_F(SpawningTest, SpawnRefusalsClaimNothing) {
    Record(kKind, 0, 1, 3, 4);
    const u32 serial = Ms16(kMsHalf788);
    Plant32(TileAt(3, 4) + kTrOccupant, Actor(6)); // someone stands there
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SpawnEntityAt_routine, {kRec, 1}).r0, 0u);
        watch.ExpectUnchanged(); // no record claimed, no serial number taken
        // (kind, the record's tile): the tile test alone, no creation.
        ExpectCallList({{kBlocked, {kKind, TileAt(3, 4)}}});
    }
    for (u32 s = 4; s < 20; s++) EXPECT_EQ(Peek32(Actor(s) + kEntKind), kKindFree) << s;
    EXPECT_EQ(Ms16(kMsHalf788), serial);
    Plant32(TileAt(3, 4) + kTrOccupant, 0);
    for (u32 s = 4; s < 20; s++) PutActor(s);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SpawnEntityAt_routine, {kRec, 1}).r0, 0u);
    watch.ExpectUnchanged();
    ExpectCallsTo(kBlocked, {{kKind, TileAt(3, 4)}});
    EXPECT_TRUE(CallsTo(kIcon).empty()) << "no slot, no entity";
    EXPECT_EQ(Peek32(TileAt(3, 4) + kTrOccupant), 0u);
}

TEST_F(SpawningTest, SpawnStatsCapsAndSpecialKinds) {
    SetMs16(0x3000, 6); // the value +0x0E every spawn takes
    Record(kKind, 0, 3, 3, 4, 0, 0xA5C30055);
    Put8(KindEntry(kKind) + roster::kKindByte47, 0);
    // The creation and its initialisation run for real, recorded on the way.
    Ov29Through(CreateSecondActor_routine.address, &CreateSecondActor);
    Ov29Through(InitEntityFromSpawnRecord_routine.address, &InitEntityFromSpawnRecord);
    Plant32(0x022FD300, kPairIn); // a target pair named, so that the word handed on shows
    Put16(kPairIn, 0x011E);
    Put16(kPairIn + 2, 0x021F);
    ForgetCalls();
    u32 e = Spawn(1);
    ASSERT_NE(e, 0u);
    u32 d = Data(e);
    // The tile test once, with the record's kind and the tile at its (x, y).
    ExpectCallsTo(kBlocked, {{kKind, TileAt(3, 4)}});
    // An actor of the record's kind, set up from the record in play (0) with
    // the target pair the pool word names.
    ExpectCallsTo(CreateSecondActor_routine, {{kKind}});
    ExpectCallsTo(InitEntityFromSpawnRecord_routine, {{0, e, kRec, kPairIn}});
    Plant32(0x022FD300, 0);
    EXPECT_EQ(Peek8(d + kDataSide), 1u);
    EXPECT_EQ(S16(d + kDataValue0E), 6);
    EXPECT_EQ(S16(d + kDataBonusMax), 40) << "the cache's points for level 3";
    EXPECT_EQ(S16(d + kDataPoints), 40);
    EXPECT_EQ(Peek32(d + 0x120), 0xA5C30055u) << "the record's whole word";
    EXPECT_EQ(Peek32(TileAt(3, 4) + kTrOccupant), e) << "on its tile";
    // Level 3: the action of level 1, not the one of level 5.
    EXPECT_EQ(Peek16(Action(d, 0) + 4), kEarlyAction);
    EXPECT_EQ(Peek8(Action(d, 1)), 0u);
    // The literal id on a floor with +0x40C6 set is kept: its +0x08 byte
    // cleared beside the keep byte, which stays.
    const u32 floorFlag = Ms8(0x40C6);
    Plant32(0x022FDDB4, kKind);
    SetMs8(kMsExtraFloorEnd, 0), SetMs8(0x40C6, 1);
    Record(kKind, 0, 3, 5, 8);
    e = Spawn(1);
    ASSERT_NE(e, 0u);
    EXPECT_EQ(Peek8(Data(e) + kDataKeep), 1u);
    EXPECT_EQ(Peek8(Data(e) + kDataByte08), 0u);
    Plant32(0x022FDDB4, 500), SetMs8(0x40C6, floorFlag);

    // Spawn kinds 1..4 add the bonus to the maximum, within the cap.
    Plant32(kCapPool, 60);
    Record(kKind, 2, 3, 3, 5);
    e = Spawn(1);
    d = Data(e);
    EXPECT_EQ(S16(d + kDataBonusMax), 60);
    EXPECT_EQ(S16(d + kDataPoints), 60);
    Plant32(kCapPool, 999);
    // The bonus is a signed halfword: below zero it lowers the maximum, past a byte it counts whole.
    for (const auto& [bonus, y, want] : {std::tuple{-30, 6, 10}, std::tuple{400, 7, 440}}) {
        Put16(kSpawnValues, static_cast<u32>(bonus));
        Record(kKind, 2, 3, 5, y);
        e = Spawn(1);
        ASSERT_NE(e, 0u);
        d = Data(e);
        EXPECT_EQ(S16(d + kDataBonusMax), want) << bonus;
        EXPECT_EQ(S16(d + kDataPoints), want) << bonus;
    }
    Put16(kSpawnValues, 50);
    // On a floor of kind 9 they also hold the floor goal's record: flags 73, count 1.
    Ov29Fake(ModeFloorKindIs_routine.address, [](u32* r) { return r[0] == 9 ? 1u : 0u; });
    Ov29Fake(FloorGoalTargetId_routine.address, [](u32*) { return 0x8123u; });
    Record(kKind, 2, 3, 6, 5);
    e = Spawn(1);
    ASSERT_NE(e, 0u);
    d = Data(e);
    EXPECT_EQ(Peek8(d + kDataHeldItem), 73u);
    EXPECT_EQ(Peek8(d + kDataHeldItem + 1), 0u);
    EXPECT_EQ(Peek16(d + kDataHeldItem + 2), 1u);
    EXPECT_EQ(Peek16(d + kDataHeldItem + kGameRecId), 0x8123u);
    Ov29Fake(ModeFloorKindIs_routine.address, [](u32*) { return 0u; });

    // Area 103 adds its four bonus bytes to the stat pairs, one byte each (the
    // byte after them is no bonus).
    const u32 kBonus = kSpawnValues + 4;
    // Bonus bytes past a signed byte add their whole value (0x90 adds 144);
    // small ones stay below the cap of 255, so that each byte is seen as it is.
    u32 tile = 4;
    for (const std::array<u8, 4>& kBonusBytes :
         {std::array<u8, 4>{0x83, 0x85, 0x90, 0x89}, std::array<u8, 4>{0x03, 0x05, 0x07, 0x09}}) {
        SCOPED_TRACE(kBonusBytes[0]);
        PlantBytes(kBonus, {kBonusBytes[0], kBonusBytes[1], kBonusBytes[2], kBonusBytes[3], 0x77});
        SetMs8(kMsAreaId, 0);
        Record(kKind, 0, 3, 4, tile++);
        e = Spawn(1);
        const std::vector<u8> plain = Bytes(Data(e) + kDataStatsA, 4);
        SetMs8(kMsAreaId, 103);
        Record(kKind, 0, 3, 4, tile++);
        e = Spawn(1);
        std::vector<u8> raised = plain;
        for (u32 i = 0; i < 4; i++) raised[i] = static_cast<u8>(std::min(255, plain[i] + kBonusBytes[i]));
        EXPECT_EQ(Bytes(Data(e) + kDataStatsA, 4), raised) << "each stat by its own bonus byte";
    }
    SetMs8(kMsAreaId, 0);
    PlantBytes(kBonus, {0, 0, 0, 0, 0});

    // Spawn kind 10 on the other side marks +0x08; kinds 11..14 never reach the cache.
    Record(kKind, 10, 3, 3, 6);
    e = Spawn(1);
    EXPECT_EQ(Peek8(Data(e) + kDataByte08), 1u);
    // Kind 12 takes received member entry 1: its maximum and its action slots.
    const u32 entry1 = kRecvBlock + roster::kRecvEntries + roster::kMemberSize;
    Fill(kRecvBlock + roster::kRecvEntries, 2 * roster::kMemberSize, 0);
    Put16(kRecvBlock + roster::kRecvEntries + 0x0A, 111);
    Put16(entry1 + 0x0A, 321);
    ForgetCalls();
    Record(kKind, 12, 3, 3, 7);
    e = Spawn(1);
    EXPECT_EQ(S16(Data(e) + kDataBonusMax), 321) << "entry 1's maximum";
    EXPECT_EQ(Peek8(Action(Data(e), 0)), 0u) << "no actions by level: entry 1 has none in use";
}

TEST_F(SpawningTest, RandomStartingStatusOnlyForAQuietFreePlainSpawn) {
    Put8(KindEntry(kKind) + roster::kKindByte47, 100); // always above the draw
    const struct {
        u32 spawnKind, quiet, noStatus;
        bool drawn;
    } cases[] = {{0, 0, 0, true}, {0, 1, 0, false}, {0, 0, 1, false}, {5, 0, 0, false}};
    u32 y = 1;
    for (const auto& c : cases) {
        ForgetCalls();
        Record(kKind, c.spawnKind, 1, 2, y++, c.noStatus);
        const u32 e = Spawn(c.quiet);
        ASSERT_NE(e, 0u);
        const u32 d = Data(e);
        EXPECT_EQ(Peek8(d + kDataStatusBD), c.drawn ? 1u : 0u) << c.spawnKind << c.quiet << c.noStatus;
        if (c.drawn) {
            EXPECT_EQ(Peek8(d + kDataStatusBE), 127u) << "held for good";
            EXPECT_EQ(MaskOf(e) & MaskBit(0xBD), MaskBit(0xBD)) << "in the status mask";
            EXPECT_EQ(Peek8(e + kEntAnimRequest), 5u) << "the idle animation +0xBD asks for";
        }
    }
    Put8(KindEntry(kKind) + roster::kKindByte47, 0); // never above the draw
    ForgetCalls();
    Record(kKind, 0, 1, 2, y++);
    const u32 e = Spawn(0);
    EXPECT_EQ(Peek8(Data(e) + kDataStatusBD), 0u);
}

} // namespace
} // namespace spawning_test

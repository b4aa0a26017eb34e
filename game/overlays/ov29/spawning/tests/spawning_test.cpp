// Entity creation from a spawn record: the data block's fresh state (stat
// pairs by flag, the ambient byte for trait 37), the live entity (tile,
// serial numbers one apart, level looked up for 0, the target pair, values
// kept across the second fresh-state pass), and SpawnEntityAt's refusals,
// special kinds, caps and random starting status. The kind table, the
// definition counts, the random stream, the stats cache, the id range
// tests and the id set's rebuild are the real ones; the routines of other parts are doubled to their
// contracts.
#include <vector>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace spawning_test {
namespace {
using namespace placement_fixture;

constexpr u32 kMove = MoveEntityToTile_routine.address, kAmbient = AmbientIndexFor_routine.address,
              kClear104 = ClearEntityBytes104And105_routine.address, kFold = KindFoldA_routine.address,
              kBitSet = BitSetBuildAll_routine.address, kPair = RandomWordPick_routine.address,
              kIcon = IconElementCreate_routine.address, kShown = EntityShownCheck1_routine.address,
              kDataCall = CallWithDataBlock_routine.address, kFacing = ChooseFacingTarget_routine.address,
              kTile = GetTilePtr_routine.address, kBlocked = KindBlockedOnTile_routine.address,
              kCreate = CreateSecondActor_routine.address, kFillActions = FillActionsForLevel_routine.address,
              kLevelLoad = FileKindLoad_routine.address, kStatusBD = StoreStatusBD_1_routine.address,
              kAnim = SetEntityAnimation_routine.address, kRand = StreamRandBelow_routine.address,
              kSideBonus = MemberBonusRefresh_routine.address, kGate = StatusD5Test12_routine.address;
constexpr u32 kRec = 0x02249000, kPairIn = 0x02249020, kTileRec = 0x02249040;
constexpr u32 kTargetPairPool = 0x022FD300, kValue0EPool = 0x022FD308, kMaxBonusPool = 0x022FD30C,
              kCapPool = 0x022FD310, kStatBonusPool = 0x022FD314, kIdLPool = 0x022FDDB4, kValueMPool = 0x022FDDB8;
constexpr u32 kKind = 77;

class SpawningTest : public grid_services::WithMessageArgs<
                         grid_services::WithRealCreation<ov29conditions::WithConditions<PlacementTest>>> {
protected:
    void SetUp() override {
        WithMessageArgs::SetUp();
        RealConditionB(conditions);
        UseCreationDoubles();
        UseRealCreation(0x300);
        // The id set rebuilt for real: kind 77's row holds id 6 (always in
        // reach) and id 12 (never).
        UseIdRows();
        Put8(KindEntry(kKind) + roster::kKindRow, 3);
        IdRow(3, {{6, -1000}, {12, 0x7FFF}});
        Ov29Fake(kMove, [](u32* r) {
            EXPECT_EQ(r[3], 1u) << "a creation jumps";
            RecompWrite16(r[0] + kEntTileX, r[1]);
            RecompWrite16(r[0] + kEntTileY, r[2]);
        });
        for (u32 a : {kStatusBD, kAnim}) Ov29Double(a);
        Ov29Returns(kTile, kTileRec);
        // The tile test for real (recorded): the tile's occupant or closed flag,
        // else the kind's terrain class against the tile's terrain (class 0
        // of the zeroed kind table on open terrain 1).
        Ov29Through(kBlocked, &KindBlockedOnTile);
        // The second list's allocator: the first free slot, its block and id.
        Ov29Fake(kCreate, [this](u32* r) {
            for (u32 s = 4; s < 20; s++) {
                const u32 e = Actor(s);
                if (RecompRead32(e) != 0) continue;
                RecompWrite32(e + kEntKind, kKindActor);
                RecompWrite32(e + kEntData, ActorData(s));
                RecompWrite16(ActorData(s) + kDataId, r[0]);
                return e;
            }
            return 0u;
        });
        Ov29Fake(kFillActions, [](u32* r) {
            for (u32 i = 0; i < 4; i++) RecompWrite16(r[0] + 2 * i, 0);
        });
        Fake(kLevelLoad, [](u32* r) {
            for (u32 i = 0; i < 12; i++) RecompWrite8(r[0] + i, 0);
        });
        Plant32(kTargetPairPool, 0);
        Plant32(kValue0EPool, 0x3000);
        Plant32(kMaxBonusPool, kScratch);
        Put16(kScratch, 50);
        Plant32(kCapPool, 999);
        Plant32(kStatBonusPool, kScratch + 4);
        Plant32(kIdLPool, 500);
        Plant32(kValueMPool, 700);
        Plant32(0x0205449C, 600);
        Plant32(0x022FC508, kScratch + 0x200);
        Fill(kScratch + 0x200, 0x40, 0);
        Fill(Ms(0x34F4), 64 * 18, 0);
        Fill(kTileRec, 20, 0);
        Put16(kTileRec + kTrFlags, 1); // open terrain
        Put16(KindEntry(kKind) + roster::kKindHalf32, 40);
    }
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
    // A second-list entity with its block dirtied, ready for InitEntityFromSpawnRecord.
    u32 Fresh(u32 slot, u32 kind) {
        const u32 e = Actor(slot);
        Fill(e, kGridEntityBytes, 0);
        Fill(ActorData(slot), kDataBytes, 0xA5);
        Plant32(e + kEntKind, kKindActor);
        Plant32(e + kEntData, ActorData(slot));
        Put16(ActorData(slot) + kDataId, kind);
        Put16(ActorData(slot) + kDataKindId, kind);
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
    Call(InitEntityData_routine, {d, 0});
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{0xA5, 0xA5, 0xA5, 0xA5})) << "flag 0 keeps the pairs";
    EXPECT_EQ(Bytes(d + kDataTraits, 2), (std::vector<u8>{12, 13}));
    EXPECT_EQ(Bytes(d + 0x5E, 2), (std::vector<u8>{21, 22}));
    EXPECT_EQ(Peek32(d + 0xC8), 34u);
    EXPECT_EQ(Peek8(d + 0xC3), 0xA5u) << "+0xC3 is not written";
    EXPECT_EQ(Peek8(d + 0xBD), 0u);
    EXPECT_EQ(Bytes(d + 0xEC, 16), std::vector<u8>(16, 0));
    EXPECT_EQ(Bytes(d + 0x177, 2), (std::vector<u8>{0xFF, 0xFF}));
    for (u32 off : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu}) EXPECT_EQ(Peek16(d + off), 10u) << off;
    for (u32 off : {0x34u, 0x38u, 0x3Cu, 0x40u}) EXPECT_EQ(Peek32(d + off), 256u) << off;
    EXPECT_EQ(Bytes(d + 0x104, 2), (std::vector<u8>{0, 0}));
    EXPECT_EQ(Ms8(0x0E), 1u) << "asks for the condition flags";

    Call(InitEntityData_routine, {d, 1});
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{1, 1, 1, 1}));

    PlantBytes(KindEntry(kKind) + roster::kKindBytes24, {9, 37});
    PlantBytes(kAmbientTable + 12, {0x66, 0x77});
    Call(InitEntityData_routine, {d, 1});
    EXPECT_EQ(Bytes(d + 0x5E, 2), (std::vector<u8>{0x66, 0})) << "entry 2 of the ambient table";
}

TEST_F(SpawningTest, LiveEntityFromASpawnRecord) {
    const u32 a = Fresh(5, kKind), b = Fresh(6, kKind);
    const u32 da = ActorData(5), db = ActorData(6);
    // The floor's list has kind 77 at level 9.
    SetMs32(kMsIdListCount, 1);
    SetMs16(kMsIdList + 0, 9 << 9);
    SetMs16(kMsIdList + 6, kKind);
    Record(kKind, 3, 0, 12, 7, 0, 0xDEADBEEF);
    Put16(kPairIn, 30);
    Put16(kPairIn + 2, 31);
    Call(InitEntityFromSpawnRecord_routine, {0, a, kRec, kPairIn});
    Record(kKind, 0, 4, 13, 7);
    Call(InitEntityFromSpawnRecord_routine, {1, b, kRec, 0});

    EXPECT_EQ(S16(a + kEntTileX), 12);
    EXPECT_EQ(S16(a + kEntTileY), 7);
    EXPECT_EQ(Peek8(a + kEntActive), 1u);
    EXPECT_EQ(S16(a + 0x08), -1);
    EXPECT_EQ(Peek32(a + kEntPixelX), 12u * 6144 + 3072) << "the real pixel routine";
    EXPECT_EQ(Peek32(db + kDataRecordKey) - Peek32(da + kDataRecordKey), 1u);
    EXPECT_EQ(Ms32(kMsFloorListA), 0x402u);
    EXPECT_EQ(Peek8(da + kDataLevel), 9u) << "level 0: the floor list's";
    EXPECT_EQ(Peek8(db + kDataLevel), 4u);
    EXPECT_EQ(Peek8(da + kDataByteBC), 3u) << "kept through the second fresh-state pass";
    EXPECT_EQ(Peek32(da + 0x120), 0xDEADBEEFu);
    EXPECT_EQ(S16(da + kDataFrontX), 30);
    EXPECT_EQ(S16(da + kDataFrontY), 31);
    EXPECT_EQ(S16(db + kDataFrontX), 0);
    EXPECT_EQ(S16(db + kDataFrontY), 0);
    EXPECT_EQ(S16(da + 0x8C), 12);
    EXPECT_EQ(Peek16(da + kDataHalf146), 100u);
    EXPECT_EQ(Peek16(da + kDataHalf148), 0u);
    EXPECT_EQ(Peek16(da + kDataHalf14A), 100u);
    EXPECT_EQ(Peek8(da + 0x10A), 99u);
    EXPECT_EQ(Peek8(da + 0x156), 1u);
    EXPECT_EQ(Peek8(da + 0x160), 1u);
    EXPECT_EQ(Peek8(da + 0x16A), 0xFFu);
    EXPECT_EQ(Bytes(da + 0x224, 24), std::vector<u8>(24, 0));
    EXPECT_EQ(Peek16(da + kDataPairValue), 0x300u);
    EXPECT_EQ(Peek32(da + 0xB4), 0u) << "the data block's link word";
    const auto bits = ArgsOf(kBitSet, 2);
    ASSERT_EQ(bits.size(), 2u);
    EXPECT_EQ(bits[0], (std::vector<u32>{da + kDataCondEnabled, kKind}));
    EXPECT_EQ(Bytes(da + kDataCondEnabled, 12), (std::vector<u8>{0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const auto icons = ArgsOf(kIcon, 2);
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0], (std::vector<u32>{Peek32(da + kDataRecordKey), kKind}));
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
        Call(InitEntityFromSpawnRecord_routine, {c.mode, e, kRec, 0});
        EXPECT_EQ(Peek8(ActorData(5) + kDataKeep), c.keep) << c.kind << " " << c.spawnKind << " " << c.mode;
    }
    foldTo151 = kKind;
    SetMs8(kMsByte3E39, 0);
    Record(kKind, 0, 1, 1, 1);
    Call(InitEntityFromSpawnRecord_routine, {1, Fresh(5, kKind), kRec, 0});
    EXPECT_EQ(Ms8(kMsByte3E39), 0u) << "mode 1 skips the checks";
    Call(InitEntityFromSpawnRecord_routine, {0, Fresh(5, kKind), kRec, 0});
    EXPECT_EQ(Ms8(kMsByte3E39), 1u);
    for (u32 form : {50u, 51u, 700u, 701u}) {
        const u32 e = Fresh(5, kKind);
        Put16(ActorData(5) + kDataKindId, form);
        Call(InitEntityFromSpawnRecord_routine, {1, e, kRec, 0});
        EXPECT_EQ(Peek8(ActorData(5) + 0x160), 0u) << form;
    }
}

TEST_F(SpawningTest, SpawnRefusalsClaimNothing) {
    Record(kKind, 0, 1, 3, 4);
    Plant32(kTileRec + kTrOccupant, Actor(6)); // someone stands there
    EXPECT_EQ(Call(SpawnEntityAt_routine, {kRec, 1}).r0, 0u);
    EXPECT_TRUE(CallsTo(kCreate).empty());
    Plant32(kTileRec + kTrOccupant, 0);
    for (u32 s = 4; s < 20; s++) PutActor(s);
    EXPECT_EQ(Call(SpawnEntityAt_routine, {kRec, 1}).r0, 0u);
    EXPECT_TRUE(CallsTo(kIcon).empty()) << "no slot, no entity";
}

TEST_F(SpawningTest, SpawnStatsCapsAndSpecialKinds) {
    SetMs16(0x3000, 6); // the value +0x0E every spawn takes
    Record(kKind, 0, 3, 3, 4, 0, 0x55);
    Put8(KindEntry(kKind) + roster::kKindByte47, 0);
    u32 e = Call(SpawnEntityAt_routine, {kRec, 1}).r0;
    ASSERT_NE(e, 0u);
    u32 d = Data(e);
    EXPECT_EQ(Peek8(d + kDataSide), 1u);
    EXPECT_EQ(S16(d + kDataValue0E), 6);
    EXPECT_EQ(S16(d + kDataBonusMax), 40) << "the cache's points for level 3";
    EXPECT_EQ(S16(d + kDataPoints), 40);
    EXPECT_EQ(Peek32(d + 0x120), 0x55u);

    // Spawn kinds 1..4 add the bonus to the maximum, within the cap.
    Plant32(kCapPool, 60);
    Record(kKind, 2, 3, 3, 5);
    e = Call(SpawnEntityAt_routine, {kRec, 1}).r0;
    d = Data(e);
    EXPECT_EQ(S16(d + kDataBonusMax), 60);
    EXPECT_EQ(S16(d + kDataPoints), 60);
    Plant32(kCapPool, 999);

    // Spawn kind 10 on the other side marks +0x08; kinds 11..14 never reach the cache.
    Record(kKind, 10, 3, 3, 6);
    e = Call(SpawnEntityAt_routine, {kRec, 1}).r0;
    EXPECT_EQ(Peek8(Data(e) + kDataByte08), 1u);
    Fake(RosterRecvEntryAt_routine.address, [](u32*) { return kScratch + 0x100; });
    Spy(DefInstsFromSlots_routine.address);
    Fill(kScratch + 0x100, 68, 0);
    Put16(kScratch + 0x100 + 0x0A, 321);
    ForgetCalls();
    Record(kKind, 12, 3, 3, 7);
    e = Call(SpawnEntityAt_routine, {kRec, 1}).r0;
    EXPECT_TRUE(CallsTo(kFillActions).empty());
    EXPECT_EQ(S16(Data(e) + kDataBonusMax), 321);
    EXPECT_EQ(CallsTo(RosterRecvEntryAt_routine.address).at(0).r0, 1u) << "kind 12 reads entry 1";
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
        const u32 e = Call(SpawnEntityAt_routine, {kRec, c.quiet}).r0;
        ASSERT_NE(e, 0u);
        EXPECT_EQ(ArgsOf(kStatusBD, 2).size(), c.drawn ? 1u : 0u) << c.spawnKind << c.quiet << c.noStatus;
        if (c.drawn) {
            EXPECT_EQ(ArgsOf(kStatusBD, 2)[0], (std::vector<u32>{e, 127}));
            EXPECT_EQ(ArgsOf(kAnim, 2)[0], (std::vector<u32>{e, 8}));
        }
    }
    Put8(KindEntry(kKind) + roster::kKindByte47, 0); // never above the draw
    ForgetCalls();
    Record(kKind, 0, 1, 2, y++);
    Call(SpawnEntityAt_routine, {kRec, 0});
    EXPECT_TRUE(CallsTo(kStatusBD).empty());
}

} // namespace
} // namespace spawning_test

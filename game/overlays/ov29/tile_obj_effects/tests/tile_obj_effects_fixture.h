// The tile-object effect routines' fixture: the tile-object fixture with a
// stepper on the grid, a kind-2 object under it, the message, sound and
// display services doubled, the message state's own accessors and the
// condition tests real (the conditions from the test's set), the main
// program's routines that are not translated doubled by their contracts, and
// distinct text ids in every literal word the effect routines read.
#pragma once

#include <set>
#include <utility>

#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/tile_object_fixture.h"

namespace tile_obj_effects_fixture {
using namespace tile_object_fixture;

class TileObjEffectsFixture : public ov29conditions::WithConditions<TileObjectFixture> {
protected:
    static constexpr u32 kArgs = kParams, kSideTable = 0x021BF700;
    static constexpr u32 kX = 10, kY = 7;
    // Doubles.
    static constexpr u32 kHasCondB = EntityHasConditionB_routine.address,
                         kHasCond = EntityHasCondition_routine.address, kFlags62 = EntityFlags62_routine.address,
                         kFocus = FocusViewIfUnseen_routine.address, kSpecial = GridKindSpecial_routine.address,
                         kMark9 = MarkByte9ByFlag_routine.address, kPending = ApplyPendingPoints_routine.address,
                         kName = FormatEntityName_routine.address, kLog = LogMessageIfSeen_routine.address,
                         kLog2 = LogMessageIfSeen2_routine.address, kLogById = LogMessageById_routine.address,
                         kSound = PlaySoundIfSet_routine.address, kAnim = TileObjectEffectAnim_routine.address,
                         kGridByte = FixedKindByteD_routine.address, kWarp = WarpEntityToRandomTile_routine.address,
                         kKnock = KnockBackEntity_routine.address, kStatusD0 = SetStatusD0_D_routine.address,
                         kStatusBD = SetStatusBD_Turns_routine.address, kStatus119 = SetStatus119_routine.address,
                         kEntryList = MarkRandomRecord124_routine.address, kStatusBF = SetStatusBF_A_routine.address,
                         kArea = PatternTileStrike_routine.address, kRecord = BuildEffectRecord_routine.address,
                         kStages = ResetStageFields_routine.address,
                         kAdjust24 = AdjustTargetHalfword24_routine.address,
                         kAdjust28 = AdjustTargetHalfword28_routine.address,
                         kBytes5E = EntityBytes5ECompare_routine.address,
                         kAnimDirect = SetEntityAnimDirect_routine.address, kId151 = Id151Check_routine.address,
                         kEvenId = ChooseIdByEvenTest_routine.address, kSpawn = SpawnEntityAt_routine.address,
                         kSoundNear = PlaySoundNearView_routine.address, kWait = WaitEffectsDone_routine.address,
                         kStatus250 = EntityHasStatus250_routine.address, kStatusFD = SetStatusFDTo1_routine.address;
    // Further services the effect routines reach; they answer 0.
    static constexpr u32 kQuiet[] = {ModeWaitFrames_routine.address,        SetEntityAnimation_routine.address,
                                     RemoveEntityFromGrid_routine.address,  ScatterRecordsToTiles_routine.address,
                                     TileEntityPairOp_routine.address,      RedrawAfterPartyChange_routine.address,
                                     SlotChainMessage_routine.address,      ShowMessageArg_routine.address,
                                     RefreshPartyAndFlag65_routine.address, ModeResetViaOv10_routine.address,
                                     PartyPanelsRefresh_routine.address};

    void SetUp() override {
        WithConditions::SetUp();
        RealConditionB(conditions);
        RealCondition(conditions);
        // EntityFlags62(entity, id): the held record in use, not fixed, of that id.
        Ov29Fake(kFlags62, [this](u32* r) {
            const u32 d = Peek32(r[0] + kEntData);
            const u32 flags = Peek8(d + kDataHeldFlags);
            return (flags & 1) && !(flags & 8) && static_cast<u16>(Peek16(d + kDataHeldId)) == (r[1] & 0xFFFF) ? 1u
                                                                                                               : 0u;
        });
        Ov29Fake(kSpecial, [this](u32*) { return specialGrid; });
        Ov29Fake(kGridByte, [this](u32*) { return gridByte; });
        for (u32 a : {kFocus,  kMark9,  kPending,  kName,     kLog,        kLog2,      kLogById,   kAnim,
                      kWarp,   kKnock,  kStatusD0, kStatusBD, kStatus119,  kEntryList, kStatusBF,  kArea,
                      kRecord, kStages, kAdjust24, kAdjust28, kAnimDirect, kSpawn,     kSoundNear, kWait})
            Ov29Double(a);
        // The sound cue runs for real down to the ROM's shown test (every
        // entity shown) and the sound request behind the sound entry's word.
        Ov29Through(kSound, &PlaySoundIfSet);
        Plant32(0x022E2738, kEveryoneShown);
        Returns(kEveryoneShown, 1);
        Plant32(0x02017C7C, kSoundRequest);
        Spy(kSoundRequest);
        // The kind-byte test, the out-of-play test and the id choice run for
        // real: no kind bytes, no status 250, both ids of the choice 77.
        Ov29Through(kBytes5E, &EntityBytes5ECompare);
        for (u32 a : kQuiet) Ov29Returns(a, 0);
        // The entity key list (+0x3DCC, its count +0x3E1C) empty.
        Ov29Through(EntityKeyListed_routine.address, &EntityKeyListed);
        SetMs32(kMsKeyCount, 0);
        Ov29Through(kStatus250, &EntityHasStatus250);
        Ov29Returns(kStatusFD, 0);
        Ov29Returns(kId151, 0);
        Plant32(0x022F7404, 77);
        Plant32(0x022F7408, 77);
        Ov29Through(kEvenId, &ChooseIdByEvenTest);
        Plant32(0x022EF06C, kSideTable);
        Fill(kSideTable, 0x40, 0);
        OnlyKind(8);
        // The kind-18 area's sight radius and the spawner's kind rules.
        Plant32(0x022EF5D0, 1000);
        Plant32(0x0205449C, 2000);
        for (u32 pool : {0x022E7E54u}) Plant32(pool, kModeStatePointerWord);
        Plant32(0x022E7E50, 1000);
        Plant32(0x020527C0, kKindCell);
        Plant32(kKindCell, kKindEntries);
        // Text ids: the pool word's address, so that every message says which word it came from.
        for (u32 pool : kTextPools) Plant32(pool, pool & 0xFFFF);

        stepper = PutActor(0);
        Put16(stepper + kEntTileX, kX);
        Put16(stepper + kEntTileY, kY);
        Put16(kPos, kX);
        Put16(kPos + 2, kY);
        Open(kX, kY);
        ViewAt(kX, kY);
    }

    u32 Text(u32 pool) { return pool & 0xFFFF; }
    // Lists the record key of kind-1 entity `e` as the key list's only entry.
    void KeyListed(u32 e) {
        SetMs32(kMsKeyList, Peek32(Peek32(e + kEntData) + kDataRecordKey));
        SetMs32(kMsKeyCount, 1);
    }

    static constexpr u32 kMsKeyList = 0x3DCC, kMsKeyCount = kMsWord3E1C;

    static constexpr u32 kPos = kScratch + 0x100, kKindCell = 0x021BF6F0, kKindEntries = 0x021A0000;
    static constexpr u32 kEveryoneShown = 0x021BF680, kSoundRequest = 0x021BF690;
    static constexpr u32 kTextPools[] = {0x022EE2FC, 0x022EE300, 0x022EE304, 0x022EE30C, 0x022EE314, 0x022EE61C,
                                         0x022EE628, 0x022EE814, 0x022EE818, 0x022EE81C, 0x022EE984, 0x022EE98C,
                                         0x022EE990, 0x022EEA24, 0x022EEA2C, 0x022EEB10, 0x022EEB14, 0x022EED20,
                                         0x022EED24, 0x022EED28, 0x022EEEE8, 0x022EF150};

    std::set<std::pair<u32, u32>> conditions;
    u32 specialGrid = 0, gridByte = 1;
    u32 stepper = 0;
};

} // namespace tile_obj_effects_fixture

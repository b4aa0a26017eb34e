// Party entities from member records: the placement check (free slot, tile,
// slot pair), the member's values over the fresh ones, the target pair of a
// leader and of a follower, the item roll's conditions; the floor-start
// order (leaders first) and offset passes, the kind replacements, the held
// records renumbered by slot, and the leader made the focus. The creation
// path, the member record lookup, the mode's halfword table and the grid
// kind veneer are the real ones; other parts' routines are doubled to their
// contracts.
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/roster_place/member_record.h"
#include "game/overlays/ov29/tests/condition_bits.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"

namespace roster_entity_test {
namespace {
using namespace placement_fixture;
using namespace ov29;

constexpr u32 kTile = GetTilePtr_routine.address, kBlocked = KindBlockedOnTile_routine.address,
              kResolve = ResolveFormKindId_routine.address, kFindBlocks = FindPartyBlocks_routine.address,
              kCreate = CreatePartyActor_routine.address, kUpkeep = EntityTurnUpkeep_routine.address,
              kFocus = SetViewEntity_routine.address, kRemap = GameRecsRemapByte1_routine.address,
              kCapacity = GameRecCapacity_routine.address, kPercent = StreamRandPercent_routine.address,
              kFull = GameRecsFull_routine.address, kPick = WeightedBlockPick_routine.address,
              kFill = GameStateVeneerB_routine.address, kSync = PartyRecordSync_routine.address,
              kOrdering = 0x0238F000, kSlotValue = 0x0238F100;
constexpr u32 kRosterCell = 0x0224CF00, kRosterBlock = 0x02290000, kTable16Offset = 0x20000,
              kKindRoutine = 0x020F0500;
constexpr u32 kMembers = 0x0224D000, kTiles = 0x0224E000, kOffsets = 0x0224E800, kLeaderPair = 0x0224E900,
              kDirectionByte = 0x0224E910, kClearedWord = 0x0224E920, kPercentCell = 0x0224E930;

class RosterEntityTest : public grid_services::WithRealCreation<ov29conditions::WithConditions<PlacementTest>> {
protected:
    void SetUp() override {
        WithRealCreation::SetUp();
        RealConditionB(conditions);
        UseCreationCallees();
        UseRealCreation(0x300);
        // The roster block's current member records, as the real record lookup reads them.
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRosterBlock);
        Plant32(kRosterBlock + roster::kBlockCurRecords, kMembers);
        Ov29Fake(kTile, [this](u32* r) {
            const auto it = areas.find({static_cast<s32>(r[0]), static_cast<s32>(r[1])});
            const u32 t = kTiles + 20 * ((r[0] & 0x1F) + 32 * (r[1] & 0x1F) % 64);
            RecompWrite8(t + 7, it == areas.end() ? 1 : it->second);
            RecompWrite16(t + 0, 1); // open terrain
            RecompWrite32(t + kTrOccupant,
                          blockedAt.count({static_cast<s32>(r[0]), static_cast<s32>(r[1])}) ? kTiles - 0x100 : 0);
            return t;
        });
        // The real tile test: a tile of `blockedAt` is occupied, the others open.
        Ov29Through(kBlocked, &KindBlockedOnTile);
        Ov29Returns(kResolve, 0x1234);
        // The mode's halfword table: 0x55 for the form id 0x1234.
        Plant32(0x022F73A0, kModeStatePointerWord);
        Plant32(0x022F73A4, kTable16Offset);
        SetMs16(kTable16Offset + 2 * 0x1234, 0x55);
        Fake(kSlotValue, [](u32* r) {
            EXPECT_EQ(r[0], 1u);
            return 0x66u;
        });
        Plant32(0x022DEA18, kSlotValue);
        Ov29Fake(kFindBlocks, [this](u32* r) {
            EXPECT_EQ(r[3], 0x55u);
            EXPECT_EQ(fen::StackArg(0), 0x66u);
            return blocksFree;
        });
        // The party allocator: the first free party slot with its fixed block.
        Ov29Fake(kCreate, [this](u32* r) {
            for (u32 s = 0; s < 4; s++) {
                const u32 slotWord = Ms(kMsEntityPtrTable) + 4 * s;
                if (RecompRead32(slotWord) != 0 && RecompRead32(RecompRead32(slotWord)) != 0) continue;
                const u32 e = Actor(s);
                RecompWrite32(slotWord, e);
                RecompWrite32(e + kEntKind, kKindActor);
                RecompWrite32(e + kEntData, ActorData(s));
                RecompWrite16(ActorData(s) + kDataId, r[0]);
                return e;
            }
            return 0u;
        });
        for (u32 a : {kUpkeep, kFocus, kSync}) Ov29Double(a);
        for (u32 a : {kRemap, kFill}) Spy(a);
        Ov29Returns(kCapacity, 1);
        // The ROM routine behind the grid kind veneer: nothing to do.
        Plant32(0x022E089C, kKindRoutine);
        Returns(kKindRoutine, 0);
        Ov29Fake(kPercent, [this](u32* r) {
            percents.push_back(r[0]);
            return 1u;
        });
        Ov29Returns(kFull, 0);
        Ov29Returns(kPick, 44);
        Ov29Returns(FillActionsForLevel_routine.address, 0);
        Plant32(0x022FD784, kDirectionByte);
        Put8(kDirectionByte, 2);
        Plant32(0x022FD788, kScratch);
        Plant32(0x022FD78C, kScratch + 2);
        for (u32 d = 0; d < 8; d++) {
            Put16(kScratch + 4 * d, d == 2 ? 1 : 0);
            Put16(kScratch + 4 * d + 2, d == 2 ? 0xFFFF : 0);
        }
        Plant32(0x022FD790, kLeaderPair);
        Plant32(kLeaderPair, 0x00070006);
        Plant32(0x022FD794, kClearedWord);
        Plant32(0x022FD798, kPercentCell);
        Put16(kPercentCell, 30);
        Plant32(0x022FD77C, 0x7777);
        Fill(kMembers, 4 * 104, 0);
        SetParty({});
        // The party slots' data blocks as a creation leaves them: no direction
        // pending, so that the facing choice keeps the target pair it is given.
        for (u32 slot = 0; slot < kPartySlots; slot++) Put8(ActorData(slot) + kDataPendingDir, 0xFF);
    }
    u32 Member(u32 i) { return kMembers + 104 * i; }
    void MemberValues(u32 i, u32 kind, u32 flags, u32 leads) {
        const u32 m = Member(i);
        Put8(m + kMrFlags, flags);
        Put8(m + kMrLeads, leads);
        Put8(m + kMrLevel, 7);
        Put16(m + kMrKind, kind);
        Put16(m + kMrPoints, 33);
        Put16(m + kMrMaxPoints, 44);
        PlantBytes(m + kMrStatPairA, {1, 2, 3, 4});
        Put16(m + kMrIndex, i);
        for (u32 h = 0; h < 17; h++) Put16(m + kMrActions + 2 * h, 0x3131);
        Put8(m + kMrActions, 0x31);     // record 0 in use: bits 4, 5 go
        Put8(m + kMrActions + 8, 0x30); // record 1 not in use: kept
    }
    u32 Place(u32 kind, s32 x, s32 y, u32 member, u32 out, u32 a = 0, u32 b = 0, u32 c = 0, u32 skipTile = 0) {
        return Call(PlaceRosterEntity_routine, {kind, static_cast<u32>(x), static_cast<u32>(y), member},
                    {out, a, b, c, skipTile})
            .r0;
    }

    std::map<std::pair<s32, s32>, u32> areas;
    std::set<std::pair<s32, s32>> blockedAt;
    std::vector<u32> percents;
    u32 blocksFree = 1;
};

TEST_F(RosterEntityTest, RefusalsCreateNothing) {
    MemberValues(0, 300, 3, 0);
    Plant32(kScratch + 0x100, 0xAAAA);
    blockedAt = {{5, 5}};
    EXPECT_EQ(Place(300, 5, 5, Member(0), kScratch + 0x100), 0u);
    EXPECT_EQ(Peek32(kScratch + 0x100), 0u) << "the out word is cleared";
    EXPECT_TRUE(CallsTo(kCreate).empty());
    EXPECT_EQ(Place(300, 5, 5, Member(0), kScratch + 0x100, 0, 0, 0, 1), 1u) << "the tile test skipped";
    EXPECT_EQ(Peek32(kScratch + 0x100), Actor(0));
    blocksFree = 0;
    EXPECT_EQ(Place(300, 6, 5, Member(0), 0), 0u) << "no slot pair";
    blocksFree = 1;
    for (u32 i = 1; i < 4; i++) PutActor(i), Plant32(Ms(kMsEntityPtrTable) + 4 * i, Actor(i));
    EXPECT_EQ(Place(300, 6, 5, Member(0), 0), 0u) << "no free party slot";
}

TEST_F(RosterEntityTest, MemberValuesOverTheFreshOnes) {
    MemberValues(1, 300, 3, 1);
    EXPECT_EQ(Place(300, 10, 4, Member(1), 0, 0, 9, 0), 1u);
    const u32 e = Actor(0), d = Data(e);
    EXPECT_EQ(Peek8(d + kDataLeader), 1u);
    EXPECT_EQ(Peek8(d + kDataSide), 0u);
    EXPECT_EQ(Peek8(d + 0x102), 9u);
    EXPECT_EQ(Peek16(d + kDataPoints), 33u) << "restore flag 0 keeps the member's points";
    EXPECT_EQ(Peek16(d + kDataBonusMax), 44u);
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Peek8(d + kDataLevel), 7u);
    EXPECT_EQ(Peek8(Action(d, 0)), 0x01u);
    EXPECT_EQ(Peek8(Action(d, 1)), 0x30u);
    EXPECT_EQ(Peek16(d + kDataMember), 1u);
    // The leader's target is the tile ahead (direction 2: +1, -1) and the
    // global pair now holds its tile.
    EXPECT_EQ(S16(d + kDataFrontX), 11);
    EXPECT_EQ(S16(d + kDataFrontY), 3);
    EXPECT_EQ(Peek32(kLeaderPair), 10u | 4u << 16);
    EXPECT_EQ(ArgsOf(kUpkeep, 1).at(0), (std::vector<u32>{e}));

    MemberValues(2, 301, 3, 0);
    EXPECT_EQ(Place(301, 12, 4, Member(2), 0, 0, 0, 1), 1u);
    const u32 d2 = Data(Actor(1));
    EXPECT_EQ(Peek8(d2 + kDataLeader), 0u);
    EXPECT_EQ(S16(d2 + kDataFrontX), 10) << "a follower targets the leader's pair";
    EXPECT_EQ(S16(d2 + kDataFrontY), 4);
    EXPECT_EQ(S16(d2 + kDataPoints), 44) << "restored";
}

TEST_F(RosterEntityTest, ItemRollConditions) {
    const u32 trait = 71;
    const struct {
        u32 capacity, traitA, heldFlags;
        bool rolled;
    } cases[] = {{2, trait, 0, true}, {1, trait, 0, false}, {2, 70, 0, false}, {2, trait, 1, false}};
    u32 slot = 0;
    for (const auto& c : cases) {
        SetParty({});
        ForgetCalls();
        Ov29Returns(kCapacity, c.capacity);
        PlantBytes(KindEntry(300) + roster::kKindBytes24, {u8(c.traitA), 0});
        MemberValues(0, 300, 3, 0);
        Put16(Member(0) + kMrGameRec, c.heldFlags);
        EXPECT_EQ(Place(300, 3, 3 + slot++, Member(0), 0), 1u);
        EXPECT_EQ(CallsTo(kFill).size(), c.rolled ? 1u : 0u) << c.capacity << " " << c.traitA << " " << c.heldFlags;
        if (c.rolled) {
            const u32 d = Data(Actor(0));
            EXPECT_EQ(ArgsOf(kFill, 3).at(0), (std::vector<u32>{d + kDataHeldItem, 44, 0}));
            EXPECT_EQ(ArgsOf(kSync, 1).at(0), (std::vector<u32>{d}));
            EXPECT_EQ(Peek8(d + 0xFC), 1u);
        }
    }
}

TEST_F(RosterEntityTest, FloorStartOrderPassesAndRenumbering) {
    Plant32(0x022FC998, kOffsets);
    Plant32(0x022FC990, 1500);
    Plant32(0x022FC994, 1900);
    Plant32(0x022F73B0, kOrdering);
    Spy(kOrdering);
    Plant32(0x022FCD74, kScratch + 0x200);
    // Offsets (0, 0), (1, 0), (2, 0), end; the start's area is 3.
    const s16 table[] = {0, 0, 1, 0, 2, 0, 99, 0};
    for (u32 i = 0; i < 8; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    areas = {{{20, 10}, 3}, {{22, 10}, 3}};
    // A placed entity blocks its tile.
    Ov29Fake(MoveEntityToTile_routine.address, [this](u32* r) {
        RecompWrite16(r[0] + kEntTileX, r[1]);
        RecompWrite16(r[0] + kEntTileY, r[2]);
        blockedAt.insert({static_cast<s32>(r[1]), static_cast<s32>(r[2])});
    });
    MemberValues(0, 381, 3, 0); // replaced by the first id
    MemberValues(1, 500, 3, 1); // the leader: placed first
    MemberValues(2, 983, 3, 0); // not replaced
    MemberValues(3, 600, 1, 0); // bit 1 clear: never placed
    SetMs8(kMsRunParam05, 1);   // no ordering routine
    // Member 1 holds record index 4 and member 0 record index 2.
    Put16(Member(1) + kMrGameRec, 0x0401);
    Put16(Member(0) + kMrGameRec, 0x0201);
    Call(PlacePartyAtStart_routine, {0});
    EXPECT_EQ(Peek16(Member(0) + kMrKind), 1500u);
    EXPECT_EQ(Peek16(Member(2) + kMrKind), 983u);
    EXPECT_TRUE(CallsTo(kOrdering).empty());
    std::vector<std::vector<u32>> created;
    for (const auto& c : CallsTo(kCreate)) created.push_back({c.r0});
    EXPECT_EQ(created, (std::vector<std::vector<u32>>{{500}, {1500}, {983}}));
    // The leader takes (20, 10), the next member (22, 10), both in area 3;
    // the third, with no area-3 tile left, the first free tile of the second pass.
    EXPECT_EQ(S16(Actor(0) + kEntTileX), 20);
    EXPECT_EQ(S16(Actor(1) + kEntTileX), 22);
    EXPECT_EQ(S16(Actor(2) + kEntTileX), 21);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek16(Member(i) + kMrIndex), i);
    // The leader is the focus; its tile is remembered.
    EXPECT_EQ(ArgsOf(kFocus, 1), (std::vector<std::vector<u32>>{{Actor(0)}}));
    EXPECT_EQ(Peek32(kScratch + 0x200), 20u | 10u << 16);
    // Record indices renumbered by slot: 4 -> 1 (slot 0), 2 -> 2 (slot 1).
    EXPECT_EQ(Peek8(Data(Actor(0)) + kDataHeldItem + 1), 1u);
    EXPECT_EQ(Peek8(Data(Actor(1)) + kDataHeldItem + 1), 2u);
    const u32 map = CallsTo(kRemap).at(0).r0;
    EXPECT_EQ(Bytes(map, 5), (std::vector<u8>{0, 0, 2, 0, 1}));
}

TEST_F(RosterEntityTest, LeaderTileWithoutLeaderChangesNothing) {
    Plant32(0x022FCD74, kScratch + 0x200);
    Plant32(kScratch + 0x200, 0x12345678);
    const u32 a = PutActor(0);
    SetParty({a});
    Call(RecordLeaderStartTile_routine, {});
    EXPECT_TRUE(CallsTo(kFocus).empty());
    EXPECT_EQ(Peek32(kScratch + 0x200), 0x12345678u);
}

TEST_F(RosterEntityTest, SpecialMemberFallsBackToRandomTiles) {
    constexpr u32 kRandomTile = PickRandomCandidateTile_routine.address;
    Plant32(0x022E95EC, kScratch + 0x300); // no cached leader, no party: the start position
    Plant32(kScratch + 0x300, 0);
    Plant32(0x022FCCF0, 17);
    Plant32(0x022FCCFC, 18);
    Plant32(0x022FCCF4, kClearedWord);
    Plant32(kClearedWord, 0x99);
    Plant32(0x022FCD00, kOffsets);
    const s16 table[] = {0, 0, 1, 0, 99, 0};
    for (u32 i = 0; i < 6; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    blockedAt = {{20, 10}, {21, 10}, {31, 21}};
    MemberValues(1, 400, 3, 0);
    MemberValues(2, 401, 1, 0); // bit 1 clear: not this member even with K
    MemberValues(3, 402, 3, 0);
    Put16(Member(2) + kMrRosterIndex, 17);
    Put16(Member(3) + kMrRosterIndex, 17);
    u32 tries = 0;
    Ov29Fake(kRandomTile, [&](u32* r) {
        EXPECT_EQ(r[1], 0u);
        tries++;
        if (tries == 1) return 0u; // nothing found: still a try
        RecompWrite16(r[0], tries == 2 ? 31 : 30);
        RecompWrite16(r[0] + 2, tries == 2 ? 21 : 20);
        return 1u;
    });
    Call(PlaceSpecialRosterMember_routine, {});
    EXPECT_EQ(Peek32(kClearedWord), 0u);
    EXPECT_EQ(Peek16(Member(3) + kMrRosterIndex), 18u);
    EXPECT_EQ(Peek16(Member(2) + kMrRosterIndex), 17u);
    EXPECT_EQ(tries, 3u) << "a blocked tile is tried again";
    ASSERT_EQ(CallsTo(kCreate).size(), 1u);
    EXPECT_EQ(CallsTo(kCreate)[0].r0, 402u);
    EXPECT_EQ(S16(Actor(0) + kEntTileX), 30);
    EXPECT_EQ(S16(Actor(0) + kEntTileY), 20);
}

// A roster entity may be placed with a free party slot, an open tile (unless
// the tile is not asked about) and free blocks for its form's graphics.
TEST_F(RosterEntityTest, PlacementNeedsAFreeSlotAnOpenTileAndFreeBlocks) {
    struct Case {
        bool partyFull, tileBlocked;
        u32 skipTile, blocks, want;
    } cases[] = {{false, false, 0, 1, 1},
                 {true, false, 0, 1, 0},
                 {false, true, 0, 1, 0},
                 {false, true, 1, 1, 1},
                 {false, false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partyFull << c.tileBlocked << c.skipTile << c.blocks);
        if (c.partyFull) {
            for (u32 slot = 0; slot < 4; slot++) PutActor(slot);
            SetParty({Actor(0), Actor(1), Actor(2), Actor(3)});
        } else {
            SetParty({});
        }
        blockedAt.clear();
        if (c.tileBlocked) blockedAt.insert({7, 9});
        blocksFree = c.blocks;
        EXPECT_EQ(Call(CanPlaceRosterEntity_routine, {300, 7, 9, c.skipTile}).r0, c.want);
    }
}

} // namespace
} // namespace roster_entity_test

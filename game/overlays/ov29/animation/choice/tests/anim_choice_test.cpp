// Animation choice and the setters on kind-1 entities, the veneer's hand-on,
// the tile class by kind and terrain, and the turns toward the front tile or
// by status D0. The tile lookup, the kind table, the direction between two
// tiles, the front tile, the random stream and the mode's target check are
// the real routines, so are the status gate with its leader test, the
// grid-kind byte and test and the held-record flag test; the ROM's condition
// test behind its veneer's word is doubled by its contract.
#include <memory>

#include "game/overlays/ov29/tests/animation_fixture.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace anim_choice_test {
namespace {
using namespace animation_fixture;
using fentest::At16;
using fentest::At8;
using fentest::ChangedBytes;
using ov29watch::RecordWatch;

constexpr u32 kRemap = 0x02242000, kKindBytes = 0x02242100, kDirTable = 0x02242200, kDef12 = 0x02242300,
              kTarget = 0x02310000, kConditionTest = 0x023D5000;
constexpr u32 kTargetCheck = ModeTargetCheckForData_routine.address, kGate = EntityStatusGate_routine.address;

class AnimChoiceTest : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        // DirectionBetween's table by the signs of the offset (row sy + 1,
        // column sx + 1), in this fixture's direction numbering.
        Plant32(0x022E9088, kDirTable);
        const u32 dirs[9] = {5, 4, 3, 6, 0, 2, 7, 0, 1};
        for (u32 i = 0; i < 9; i++) Plant32(kDirTable + 4 * i, dirs[i]);
        PlantSteps(0x022F918C, 0x022F9190); // ComputeFrontTile's steps
        Plant32(0x02304C30, kRemap);
        Plant32(0x02304C38, kKindBytes);
        for (u32 k = 0; k < 64; k++) Put8(kRemap + k, 0x80 + k);
        Fill(kKindBytes, 16, 1);
        UseGridKindTable(0);
        // The target check: a party-side block in the area the mode's +0x784
        // names (area 2's first halfword) on a grid kind with a fixed layout.
        Ov29Through(kTargetCheck, &ModeTargetCheckForData);
        SetMs8(kMsGridKind, 12);
        Plant32(0x020512C4, kDef12);
        Fill(kDef12, 12 * 4, 0);
        Put16(kDef12 + 12 * 2, 0x30);
        SetMs8(kMsAreaId, 2);
        SetMs16(kMsAreaHalf784, 0x30);
        // The status gate: no condition, no held record.
        Ov29Through(kGate, &EntityStatusGate);
        Plant32(0x02301D80, kConditionTest);
        Ov29Fake(kConditionTest, [](u32* r) {
            EXPECT_LT(r[1], 128u) << "a condition number";
            return 0u;
        });
    }
    // Entity e's record and data block watched.
    std::unique_ptr<RecordWatch> Watch(u32 e) {
        return std::unique_ptr<RecordWatch>(
            new RecordWatch(*nds, {{e, kGridEntityBytes}, {Peek32(e + kEntData), kDataBytes}}));
    }
    // Not the leader and under no status: the turn's own tests decide.
    void Unheld(u32 slot) {
        PlantZero(ActorData(slot) + kDataLeader, 1);
        PlantZero(ActorData(slot) + kDataStatusBD, 0x11A - kDataStatusBD);
    }
    u32 Anim(u32 e) { return Peek8(e + kEntAnimRequest); }
    u32 Facing(u32 e) { return Peek8(e + kEntFacingRequest); }
};

TEST_F(AnimChoiceTest, PickFollowsStatusBDAndD2) {
    const struct {
        u32 bd, kindId, be, d2, want;
    } cases[] = {
        {1, 185, 127, 0, 7}, {3, 185, 127, 1, 7}, {5, 185, 127, 0, 7},   {3, 185, 126, 0, 5},
        {3, 184, 127, 1, 5}, {1, 3, 0, 1, 5},     {2, 185, 127, 1, 11},  {0, 3, 0, 1, 11},
        {0, 3, 0, 2, 7},     {4, 185, 127, 0, 7}, {3, 0x1B9, 127, 1, 5}, // 185 in its low byte only
        {5, 3, 0, 1, 5},     {6, 3, 0, 1, 11},    {4, 3, 0, 1, 11},      {2, 3, 0, 1, 11},
    };
    const u32 e = PutActor(5), d = ActorData(5);
    for (const auto& c : cases) {
        Put8(d + kDataStatusBD, c.bd);
        Put16(d + kDataKindId, c.kindId);
        Put8(d + kDataStatusBE, c.be);
        Put8(d + kDataStatusD2, c.d2);
        EXPECT_EQ(CallChanging(PickEntityAnimation_routine, {e}, {}), c.want)
            << c.bd << " " << c.kindId << " " << c.be;
    }
}

TEST_F(AnimChoiceTest, SettersStoreTheDirectionOnlyWhenItIsOne) {
    const struct {
        u32 dir;
        bool stored;
    } cases[] = {{0, true}, {7, true}, {8, false}, {~0u, false}, {0x100, false}};
    const u32 e = PutActor(5), d = ActorData(5);
    Put8(d + kDataStatusD2, 1); // picks 11
    // The bytes beside the stored ones hold values of their own.
    for (u32 at : {e + kEntAnimStep - 1, e + kEntAnimStep + 1, e + kEntAnimRequest - 1, e + kEntAnim, e + kEntFacing,
                   d + kDataDirection - 1, d + kDataDirection + 1})
        Put8(at, 0x60 + (at & 0x1F));
    for (const auto& c : cases) {
        for (const fen::Routine* setter : {&SetEntityAnimation_routine, &SetEntityAnimAndDirection_routine}) {
            Put8(e + kEntAnimRequest, 0x33);
            Put8(e + kEntAnimStep, 9);
            Put8(e + kEntFacingRequest, 3);
            Put8(d + kDataDirection, 3);
            const auto watch = Watch(e);
            Call(*setter, {e, c.dir});
            const bool both = setter == &SetEntityAnimAndDirection_routine && c.stored;
            watch->ExpectChanges({At8(e + kEntAnimRequest, 11), At8(e + kEntAnimStep, 0),
                                  At8(e + kEntFacingRequest, c.stored ? c.dir : 3),
                                  At8(d + kDataDirection, both ? c.dir : 3)});
            EXPECT_EQ(Anim(e), 11u);
            EXPECT_EQ(Peek8(e + kEntAnimStep), 0u);
            EXPECT_EQ(Facing(e), c.stored ? c.dir : 3u) << c.dir;
            EXPECT_EQ(Peek8(d + kDataDirection), both ? c.dir : 3u) << c.dir;
        }
        Put8(e + kEntAnimStep, 9);
        const auto watch = Watch(e);
        Call(SetEntityAnimDirect_routine, {e, 0x12A, c.dir});
        watch->ExpectChanges({At8(e + kEntAnimRequest, 0x2A), At8(e + kEntAnimStep, 0),
                              At8(e + kEntFacingRequest, c.stored ? c.dir : 3)});
        EXPECT_EQ(Anim(e), 0x2Au);
        EXPECT_EQ(Facing(e), c.stored ? c.dir : 3u) << c.dir;
    }
}

TEST_F(AnimChoiceTest, SettersLeaveOtherKindsAlone) {
    for (u32 kind : {kKindFree, kKindObject2, kKindScratch, 0x10001u}) { // the last kind 1 in its low half only
        const u32 e = PutActor(5);
        Plant32(e + kEntKind, kind);
        Put8(e + kEntAnimRequest, 0x33);
        Put8(e + kEntAnimStep, 9);
        Put8(e + kEntFacingRequest, 3);
        Put8(ActorData(5) + kDataDirection, 3);
        Call(SetEntityAnimation_routine, {e, 1});
        Call(SetEntityAnimAndDirection_routine, {e, 1});
        Call(SetEntityAnimDirect_routine, {e, 4, 1});
        EXPECT_EQ(Anim(e), 0x33u) << kind;
        EXPECT_EQ(Peek8(e + kEntAnimStep), 9u);
        EXPECT_EQ(Facing(e), 3u);
        EXPECT_EQ(Peek8(ActorData(5) + kDataDirection), 3u);
    }
}

TEST_F(AnimChoiceTest, VeneerStoresTheDirectionAndHandsOn) {
    Plant32(0x02304B10, kTarget);
    Ov29Fake(kTarget, [](u32*) { return 0x77u; });
    const u32 e = PutActor(5);
    fentest::MemoryWatch watch = WatchMemory();
    const auto result = CallWith(SetDirectionVeneer_routine.address, {e, 13, 0, 0});
    EXPECT_EQ(result.r0, 0x77u) << "the continued routine's result";
    watch.ExpectChanges({fentest::At8(ActorData(5) + kDataDirection, 5)}); // 13 kept to a direction, one byte
    const auto calls = CallsTo(kTarget);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].r0, e);
    EXPECT_EQ(calls[0].r1, 5u);
    EXPECT_EQ(calls[0].r2, ActorData(5));
}

TEST_F(AnimChoiceTest, TileClassByTerrainAndGridKind) {
    const struct {
        u32 terrain, gridByte, kindByteOfLayout, want;
        bool stored;
    } cases[] = {
        {0, 1, 0, 0x12, true}, {1, 0, 0, 0x12, true},        {1, 5, 0, 0x80 + 0x12, true},
        {2, 0, 1, 0x12, true}, {2, 0, 0, 0x80 + 0x12, true}, {2, 0, 7, 0x80 + 0x12, true},
        {3, 1, 0, 6, false},
    };
    const u32 e = Stand(5, 7, 9), d = ActorData(5);
    Put16(d + kDataKindId, 0x128); // a kind id past a byte
    Put8(KindEntry(0x128) + 0x2E, 0x12);
    SetMs16(kMsLayoutId, 3);
    for (const auto& c : cases) {
        Put16(Tile(7, 9) + kTrFlags, 0x40 | c.terrain);
        UseGridKindTable(c.gridByte);
        Put8(kKindBytes + 3, c.kindByteOfLayout);
        PlantBytes(d + kDataTileClass - 1, {0x54, 0x55, 0x56});
        const auto watch = Watch(e);
        EXPECT_EQ(Call(RefreshEntityTileClass_routine, {e}).r0, c.want) << c.terrain;
        watch->ExpectChanges({At8(d + kDataTileClass, c.stored ? c.want : 0x55)});
        EXPECT_EQ(Peek8(d + kDataTileClass), c.stored ? c.want : 0x55u) << c.terrain;
    }
}

TEST_F(AnimChoiceTest, TileClassReadsTheLayoutIndexSigned) {
    const u32 e = Stand(5, 7, 9), d = ActorData(5);
    Put16(d + kDataKindId, 40);
    Put8(KindEntry(40) + 0x2E, 0x12);
    Put16(Tile(7, 9) + kTrFlags, 2);
    SetMs16(kMsLayoutId, 0xFFFF);
    Put8(kKindBytes - 1, 1);
    EXPECT_EQ(Call(RefreshEntityTileClass_routine, {e}).r0, 0x12u) << "the byte before the table";
}

TEST_F(AnimChoiceTest, ThirdListClassesSkipEmptySlots) {
    ThirdActor(0, 5, 1, 1);
    ThirdActor(19, 6, 2, 2);
    Free(ThirdActor(4, 7, 3, 3));
    for (u32 slot : {5u, 6u, 7u}) {
        Put16(ActorData(slot) + kDataKindId, 40);
        Put8(ActorData(slot) + kDataTileClass, 0x55);
    }
    Put8(KindEntry(40) + 0x2E, 0x21);
    Put16(Tile(2, 2) + kTrFlags, 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RefreshThirdListTileClass_routine, {});
    watch.ExpectChanges({fentest::At8(ActorData(5) + kDataTileClass, 0x21)}); // the one class byte refreshed
    EXPECT_EQ(Peek8(ActorData(5) + kDataTileClass), 0x21u);
    EXPECT_EQ(Peek8(ActorData(6) + kDataTileClass), 0x55u) << "terrain 3 leaves the byte";
    EXPECT_EQ(Peek8(ActorData(7) + kDataTileClass), 0x55u) << "kind word 0";
    // Every slot asked about, in order, with the pointer the list holds there.
    std::vector<fentest::ArgList> asked;
    for (u32 k = 0; k < kThirdListSlots; k++) asked.push_back({Peek32(Ms(kMsThirdListPtrs) + 4 * k)});
    ExpectCallsTo(EntityExists_at_023047B8_routine, asked);
}

TEST_F(AnimChoiceTest, NonLeadersTurnTowardTheirFrontTile) {
    // Slot 0: turns; 1: the leader; 2: no front tile; 3: front on its own
    // tile; 4: held by its statuses; 5: turns.
    // Slot 0's front tile on column 0 and the last's on row 0: one zero
    // coordinate is still a front tile.
    const u32 e0 = ThirdActor(0, 4, 1, 10, 0), e5 = ThirdActor(19, 9, 20, 1, 6); // the list's last slot
    ThirdActor(1, 5, 12, 10, 0);
    ThirdActor(2, 6, 14, 10, 0);
    ThirdActor(3, 7, 16, 10, 0);
    const u32 held = ThirdActor(4, 8, 18, 10, 0);
    for (u32 slot = 4; slot <= 9; slot++) Unheld(slot);
    PlantZero(ActorData(6) + kDataFrontX, 4);
    auto front = [this](u32 slot, s32 x, s32 y) {
        Put16(ActorData(slot) + kDataFrontX, static_cast<u32>(x));
        Put16(ActorData(slot) + kDataFrontY, static_cast<u32>(y));
    };
    front(4, 0, 9);
    front(5, 13, 9);
    Put8(ActorData(5) + kDataLeader, 1);
    front(7, 16, 10);
    front(8, 17, 10);
    front(9, 20, 0);
    // After the list's twenty, one that would turn: no slot of it.
    ThirdActor(20, 10, 22, 10, 0);
    Unheld(10);
    front(10, 23, 10);
    Put8(Peek32(held + kEntData) + kDataStatusBD, 1); // held by status +0xBD value 1
    for (u32 slot = 4; slot <= 9; slot++) Put8(Actor(slot) + kEntFacingRequest, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TurnNonLeadersTowardFrontTile_routine, {});
    // The two that turn, the list's last among them: each its direction,
    // facing and animation restarted; no other.
    watch.ExpectChanges({fentest::At8(ActorData(4) + kDataDirection, 5), fentest::At8(e0 + kEntFacingRequest, 5),
                         fentest::At8(e0 + kEntAnimRequest, 7), fentest::At8(e0 + kEntAnimStep, 0),
                         fentest::At8(ActorData(9) + kDataDirection, 4), fentest::At8(e5 + kEntFacingRequest, 4),
                         fentest::At8(e5 + kEntAnimRequest, 7), fentest::At8(e5 + kEntAnimStep, 0)});
    EXPECT_EQ(Peek8(ActorData(4) + kDataDirection), 5u) << "up-left";
    EXPECT_EQ(Facing(e0), 5u);
    EXPECT_EQ(Anim(e0), 7u);
    EXPECT_EQ(Peek8(ActorData(9) + kDataDirection), 4u) << "up";
    EXPECT_EQ(Facing(e5), 4u);
    for (u32 slot : {5u, 6u, 7u, 8u}) EXPECT_EQ(Facing(Actor(slot)), 0xEEu) << slot;
    // (entity, 1) for slots 0, 4 and the last; the target check on every
    // non-leader's data block.
    ExpectCallsTo(kGate, {{e0, 1}, {held, 1}, {e5, 1}});
    ExpectCallsTo(kTargetCheck, {{ActorData(4)}, {ActorData(6)}, {ActorData(7)}, {ActorData(8)}, {ActorData(9)}});
}

TEST_F(AnimChoiceTest, TargetCheckStopsTheWholePass) {
    const u32 e0 = ThirdActor(0, 4, 10, 10, 0), e1 = ThirdActor(1, 5, 12, 10, 0), e2 = ThirdActor(2, 6, 14, 10, 0);
    for (u32 slot : {4u, 5u, 6u}) {
        Put16(ActorData(slot) + kDataFrontX, 1);
        Put16(ActorData(slot) + kDataFrontY, 1);
        Put8(Actor(slot) + kEntFacingRequest, 0xEE);
    }
    for (u32 slot : {4u, 5u, 6u}) Unheld(slot);
    Put8(ActorData(5) + kDataSide, 0); // the one the target check picks
    fentest::MemoryWatch watch = WatchMemory();
    Call(TurnNonLeadersTowardFrontTile_routine, {});
    // Only the first turned; the pass ends at the second, the third never
    // asked.
    watch.ExpectChanges({fentest::At8(ActorData(4) + kDataDirection, 5), fentest::At8(e0 + kEntFacingRequest, 5),
                         fentest::At8(e0 + kEntAnimRequest, 7), fentest::At8(e0 + kEntAnimStep, 0)});
    EXPECT_EQ(Facing(e0), 5u);
    EXPECT_EQ(Facing(e1), 0xEEu);
    EXPECT_EQ(Facing(e2), 0xEEu) << "not reached";
    ExpectCallsTo(kTargetCheck, {{ActorData(4)}, {ActorData(5)}}); // (data block)
    ExpectCallsTo(kGate, {{e0, 1}});                               // (entity, 1)
}

TEST_F(AnimChoiceTest, StatusD0Turns) {
    const u32 e = Stand(5, 10, 10, 1), d = ActorData(5);
    const struct {
        u32 d0, flag, dir, want;
    } cases[] = {{4, 1, 1, 5}, {4, 1, 6, 2}, {4, 0, 1, 1}, {0, 1, 1, 1}, {3, 1, 1, 1}, {5, 1, 1, 1}, {1, 1, 1, 1}};
    PlantBytes(d + kDataDirection - 1, {0x61, 0, 0x62});
    PlantBytes(d + kDataFrontX - 2, {0x63, 0x64});
    PlantBytes(d + kDataFrontY + 2, {0x65, 0x66});
    for (const auto& c : cases) {
        Put8(d + kDataStatusD0, c.d0);
        Put8(d + kDataDirection, c.dir);
        Put16(d + kDataFrontX, 0);
        Put16(d + kDataFrontY, 0);
        const auto watch = Watch(e);
        Call(TurnByStatusD0_routine, {e, c.flag});
        const bool turned = c.want != c.dir;
        watch->ExpectChanges({At8(d + kDataDirection, c.want),
                              At16(d + kDataFrontX, turned ? 10 + kStepX[c.want] : 0),
                              At16(d + kDataFrontY, turned ? 10 + kStepY[c.want] : 0)});
        EXPECT_EQ(Peek8(d + kDataDirection), c.want) << c.d0 << " " << c.flag;
        const bool moved = c.want != c.dir;
        EXPECT_EQ(S16(d + kDataFrontX), moved ? 10 + kStepX[c.want] : 0) << "the front tile follows";
        EXPECT_EQ(S16(d + kDataFrontY), moved ? 10 + kStepY[c.want] : 0);
    }
    EXPECT_EQ(DrawsTaken(), 0u);
    for (u32 flag : {0u, 1u}) {
        PlantDraws({{8, 6}});
        Put8(d + kDataStatusD0, 2);
        Put8(d + kDataDirection, 1);
        Call(TurnByStatusD0_routine, {e, flag});
        EXPECT_EQ(Peek8(d + kDataDirection), 6u);
        EXPECT_EQ(S16(d + kDataFrontX), 10 + kStepX[6]);
        EXPECT_EQ(DrawsTaken(), 1u);
    }
}

} // namespace
} // namespace anim_choice_test

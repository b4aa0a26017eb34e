// The party's start-of-mode steps, the end flag of an emptied second list,
// the facing routines and the effect used on the party, with the routines of
// other subsystems doubled and their arguments checked against their
// contracts.
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace party_setup_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kSpecial = GridKindSpecial_routine.address, kMove = MoveEntityToTile_routine.address,
              kStep77E = ResetModeByte77E_routine.address, kCollect = CollectPartyFlags62_routine.address,
              kAddPoints = AddToValue0E_routine.address, kBoxWait = WaitMessageBoxFree_routine.address,
              kSetDir = SetEntityDirection_routine.address, kTurnTest = CallWithEntityByteBC_routine.address,
              kFront = ComputeFrontTile_routine.address, kAnnounce = AnnounceEffect_routine.address,
              kEffectsDone = WaitEffectsDone_routine.address, kDispatch = DispatchEffectById_routine.address,
              kPanels = PartyPanelsRefresh_routine.address, kRows = ResetMessageRows_routine.address,
              kFocus = FocusViewOnEntity_routine.address, kReset10 = ModeResetViaOv10_routine.address;
constexpr u32 kKindRows = 0x02231000, kTrackOffset = 0x700, kClearedTune = 0x1234, kGlobalBytes = 0x02232000;

class PartySetupTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        Plant32(0x022EF79C, kKindRows);
        Plant32(0x022EF8A0, kClearedTune);
        Plant32(0x022EAE3C, kTrackOffset);
        for (u32 a : {kMove, kStep77E, kAddPoints, kBoxWait, kSetDir, kFront, kAnnounce, kEffectsDone, kDispatch,
                      kRows, kFocus, kReset10})
            Ov29Double(a);
        // The panels are not shown (global byte +2 is 0): their refresh resets them.
        Fill(kGlobalBytes, 8, 0);
        Plant32(0x0204AF74, kGlobalBytes);
        Ov29Through(kPanels, &PartyPanelsRefresh);
    }
    u32 Tune() { return Ms16(kTrackOffset); }
};

TEST_F(PartySetupTest, GridKindClass) {
    Fill(kKindRows, 12 * 8, 0);
    Put8(kKindRows + 12 * 5, 9);
    Put8(kKindRows + 12 * 5 + 1, 0);
    Put8(kKindRows + 12 * 6 + 1, 9); // only the first byte counts
    const struct { u32 special, kind, want; } cases[] = {{0, 5, 0}, {1, 5, 2}, {1, 6, 1}, {7, 4, 1}};
    for (const auto& c : cases) {
        Ov29Returns(kSpecial, c.special);
        SetMs8(kMsGridKind, c.kind);
        SetMs8(0x40CA, 0xEE);
        Call(SetModeByte40CA_routine, {});
        EXPECT_EQ(Ms8(0x40CA), c.want) << c.special << " " << c.kind;
    }
}

TEST_F(PartySetupTest, SavedTilesAndDirections) {
    const u32 leader = PartyEntity(0), one = PartyEntity(1), two = PartyEntity(2);
    EmptySlot(3);
    for (u32 slot = 0; slot < 4; slot++) {
        SetMs16(0xCCEC + 4 * slot, 10 + slot);
        SetMs16(0xCCEE + 4 * slot, 20 + slot);
    }
    SetMs16(0xCCEE + 4 * 2, 0xFFFF); // y -1: stays
    Place(one, 3, 3);
    Call(RestorePartyPositions_routine, {});
    const auto moves = CallsTo(kMove);
    ASSERT_EQ(moves.size(), 1u) << "slot 0 never, slot 2 has no saved y, slot 3 is empty";
    EXPECT_EQ((std::vector<u32>{moves[0].r0, moves[0].r1, moves[0].r2, moves[0].r3}),
              (std::vector<u32>{one, 11, 21, 1}));
    EXPECT_EQ(CallOrder().back(), kStep77E);
    // The real pixel set-up follows the (doubled) move: the actor's spot on its tile.
    EXPECT_EQ(Peek32(one + kEntPixelX), 3 * kTileUnits + kActorOffsetX);
    EXPECT_EQ(Peek32(one + kEntPixelY), 3 * kTileUnits + kActorOffsetY);

    ForgetCalls();
    SetMs8(0xCD0C, 0xFF);
    SetMs8(0xCD0D, 6);
    SetMs8(0xCD0E, 0x0B); // passed on unchanged
    Free(two);
    Call(RestorePartyDirections_routine, {});
    EXPECT_EQ(Arg(kSetDir, 0), (std::vector<u32>{leader, one}));
    EXPECT_EQ(Arg(kSetDir, 1), (std::vector<u32>{4, 6}));
    PartyEntity(2);
    ForgetCalls();
    Call(RestorePartyDirections_routine, {});
    EXPECT_EQ(Arg(kSetDir, 1), (std::vector<u32>{4, 6, 0x0B}));
}

TEST_F(PartySetupTest, PointsBonusToTheListedMembers) {
    const u32 a = PartyEntity(0), b = PartyEntity(2);
    Plant32(0x022EFAE4, 0x2000);
    Ov29Fake(kCollect, [a, b, this](u32* r) {
        Plant32(r[0], a);
        Plant32(r[0] + 4, b);
        return 2u;
    });
    for (s32 bonus : {0, -3}) {
        SetMs16(0x2000, static_cast<u32>(bonus));
        Call(PartyPointsBonusAtSetup_routine, {});
        EXPECT_TRUE(CallOrder().empty()) << bonus;
    }
    SetMs16(0x2000, 7);
    Call(PartyPointsBonusAtSetup_routine, {});
    ASSERT_EQ(CallsTo(kCollect).size(), 1u);
    EXPECT_EQ(CallsTo(kCollect)[0].r1, 68u);
    EXPECT_EQ(Arg(kAddPoints, 0), (std::vector<u32>{a, b}));
    EXPECT_EQ(Arg(kAddPoints, 1), (std::vector<u32>{7, 7}));
    EXPECT_EQ(Arg(kAddPoints, 2), (std::vector<u32>{0, 0}));
}

TEST_F(PartySetupTest, SecondListClearedRaisesTheEndFlag) {
    const u32 last = SecondActor(4), counted = SecondActor(9), ignored = SecondActor(12);
    for (u32 slot = 5; slot < 20; slot++)
        if (slot != 9 && slot != 12) Free(Actor(slot));
    Put8(ActorData(12) + kDataByte08, 1);
    SetMs8(0x40CA, 2);

    // Kinds up to 5 are not removals that count; the class decides the rest.
    struct Case {
        u32 kind, cls, flag, flag6Before;
        bool counted;
        u32 flag6, waits, tune;
    };
    const Case cases[] = {
        {5, 2, 0, 0, false, 0, 0, 0}, {6, 2, 0, 0, true, 0, 0, 0},  {0xFFFFFFFF, 2, 0, 0, false, 1, 1, kClearedTune},
        {6, 2, 1, 0, false, 1, 1, 0}, {6, 1, 0, 0, false, 0, 0, 0}, {6, 3, 0, 1, false, 1, 0, kClearedTune},
        {6, 0, 1, 1, false, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SetMs8(0x40CA, c.cls);
        SetMs8(kMsRestoredNoTurns, c.flag6Before);
        SetMs16(kTrackOffset, 0);
        Plant32(counted + kEntKind, c.counted ? kKindActor : kKindFree);
        Call(SecondListClearedCheck_routine, {last, c.kind, c.flag});
        EXPECT_EQ(Ms8(kMsRestoredNoTurns), c.flag6) << c.kind << " " << c.cls;
        EXPECT_EQ(CallsTo(kBoxWait).size(), c.waits);
        if (c.waits) {
            EXPECT_EQ(CallsTo(kBoxWait)[0].r0, 100u);
        }
        EXPECT_EQ(Tune(), c.tune);
    }
    (void)ignored;
}

TEST_F(PartySetupTest, FacingAndThirdListTurn) {
    const u32 a = PartyEntity(0), b = SecondActor(5), c = SecondActor(6), gone = SecondActor(7);
    Place(a, 10, 10);
    const struct {
        s32 x, y;
        u32 dir;
    } cases[] = {{10, 12, 0}, {11, 11, 1}, {12, 10, 2}, {13, 5, 3}, {10, 2, 4}, {9, 9, 5}, {0, 10, 6}, {8, 11, 7}};
    for (const auto& k : cases) {
        Place(b, k.x, k.y);
        Call(FaceEntityToward_routine, {a, b});
    }
    EXPECT_EQ(Arg(kSetDir, 0), std::vector<u32>(8, a));
    EXPECT_EQ(Arg(kSetDir, 1), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));

    ForgetCalls();
    Free(gone);
    for (u32 k = 0; k < kThirdListSlots; k++) ThirdList(k, 0);
    ThirdList(0, b), ThirdList(3, gone), ThirdList(4, c), ThirdList(19, a);
    Ov29Fake(kTurnTest, [c](u32* r) { return r[0] == c ? 0u : 1u; });
    Call(TurnThirdListEntities_routine, {6});
    EXPECT_EQ(Arg(kTurnTest, 0), (std::vector<u32>{b, c, a}));
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kTurnTest, kSetDir, kFront, kTurnTest, kTurnTest, kSetDir, kFront}));
    EXPECT_EQ(Arg(kSetDir, 0), (std::vector<u32>{b, a}));
    EXPECT_EQ(Arg(kSetDir, 1), (std::vector<u32>{6, 6}));
    EXPECT_EQ(Arg(kFront, 0), (std::vector<u32>{b, a}));
}

TEST_F(PartySetupTest, EffectOnThePartyOrOneEntity) {
    const u32 leader = Leader(0);
    const u32 two = PartyEntity(2), three = PartyEntity(3);
    Free(Actor(1));
    Plant32(Ms(kMsEntityPtrTable) + 4, Actor(1)); // a record whose kind word is 0
    struct Seen {
        std::vector<u32> list;
        std::vector<u8> instance;
    };
    std::vector<Seen> seen;
    auto record = [this, &seen](u32 listAddress, u32 instance) {
        Seen s;
        for (u32 i = 0; i < 5; i++) s.list.push_back(Peek32(listAddress + 4 * i));
        s.instance = Bytes(instance, 8);
        seen.push_back(s);
    };
    Ov29Fake(kAnnounce, [&record](u32* r) { record(r[3], r[1]); });
    Ov29Fake(kDispatch, [&record](u32* r) { record(r[0], r[2]); });
    Ov29Fake(kFocus, [](u32*) { return 0x99u; });

    EXPECT_EQ(Call(UseDefOnParty_routine, {0x123, 0, 0x4567}).r0, 0x99u);
    const auto announce = CallsTo(kAnnounce)[0];
    EXPECT_EQ(announce.r0, 0x123u);
    EXPECT_EQ(announce.r2, 0u);
    EXPECT_EQ((std::vector<u32>{announce.stack[0], announce.stack[1]}), (std::vector<u32>{0, 1}));
    const auto dispatch = CallsTo(kDispatch)[0];
    EXPECT_EQ(dispatch.r1, 0x123u);
    EXPECT_EQ(dispatch.r3, 0u);
    EXPECT_EQ(dispatch.stack[0], 0u);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(std::vector<u32>(s.list.begin(), s.list.begin() + 4), (std::vector<u32>{leader, two, three, 0}));
        EXPECT_EQ(s.instance[0], 1u);
        EXPECT_EQ(s.instance[2] | s.instance[3] << 8, 0u);
        EXPECT_EQ(s.instance[4] | s.instance[5] << 8, 0x4567u);
        EXPECT_EQ(s.instance[6], 1u);
        EXPECT_EQ(s.instance[7], 0u);
    }
    EXPECT_EQ(CallOrder(),
              (std::vector<u32>{kAnnounce, kEffectsDone, kDispatch, kPanels, kReset10, kBoxWait, kRows, kFocus}));
    EXPECT_EQ(CallsTo(kEffectsDone)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kBoxWait)[0].r0, 10u);
    EXPECT_EQ(CallsTo(kRows)[0].r0, 0u);
    EXPECT_EQ((std::vector<u32>{CallsTo(kFocus)[0].r0, CallsTo(kFocus)[0].r1, CallsTo(kFocus)[0].r2}),
              (std::vector<u32>{leader, 1, 1}));

    // Four members: no end word after them; one given entity: no existence test.
    seen.clear();
    PartyEntity(1);
    Call(UseDefOnParty_routine, {0x123, 0, 1});
    EXPECT_EQ(std::vector<u32>(seen[0].list.begin(), seen[0].list.begin() + 4),
              (std::vector<u32>{leader, Actor(1), two, three}));
    seen.clear();
    const u32 ghost = SecondActor(8);
    Free(ghost);
    Call(UseDefOnParty_routine, {0x123, ghost, 1});
    EXPECT_EQ(std::vector<u32>(seen[0].list.begin(), seen[0].list.begin() + 2), (std::vector<u32>{ghost, 0}));

    // No member at all: an empty list, and both still run.
    seen.clear();
    for (u32 slot = 0; slot < 4; slot++) EmptySlot(slot);
    Call(UseDefOnParty_routine, {0x123, 0, 1});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].list[0], 0u);
}

} // namespace
} // namespace party_setup_test

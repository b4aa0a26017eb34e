// The small checks against independent tables: the existence test at its
// copies' addresses, the id classifiers and the +0xBC class; the veneers'
// registers; the leader's halfword, the mode-end test and the slot-word
// deduction over the real leader, leader-state and slot-word routines.
#include <set>

#include "game/main/state/layout.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace entity_checks_test {
namespace {
using namespace party_area_fixture;

constexpr u32 kTarget = 0x02001000, kSlotCall = 0x02001100, kSound = 0x02001200;

class EntityChecksTest : public PartyAreaTest {};

TEST_F(EntityChecksTest, ExistenceCopies) {
    const u32 e = kScratch;
    for (u32 address : {0x022EF7A0u, 0x022F0590u}) {
        Plant32(e, 0);
        EXPECT_EQ(CallAt(address, {0}).r0, 0u);
        EXPECT_EQ(CallAt(address, {e}).r0, 0u);
        Plant32(e, 3);
        EXPECT_EQ(CallAt(address, {e}).r0, 1u) << std::hex << address;
    }
}

TEST_F(EntityChecksTest, IdClassifiersByTheLowByte) {
    const struct {
        u32 id, oneToFour, sixteenToTwenty;
    } cases[] = {{0, 0, 0},    {1, 1, 0},    {4, 1, 0},    {5, 0, 0},     {0x104, 1, 0},     {0x0F, 0, 0},
                 {0x10, 0, 1}, {0x14, 0, 1}, {0x15, 0, 0}, {0x110, 0, 1}, {0xFFFFFF01, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Call(IdRange1to4Check_routine, {c.id}).r0, c.oneToFour) << std::hex << c.id;
        EXPECT_EQ(Call(IdRangeF0Check_routine, {c.id}).r0, c.sixteenToTwenty) << std::hex << c.id;
    }
}

TEST_F(EntityChecksTest, DataByteBCClass) {
    const u32 e = PartyEntity(1);
    const std::set<u32> inClass = {7, 9, 10, 11, 12, 13, 14, 15};
    for (u32 v = 0; v < 256; v++) {
        Put8(ActorData(1) + kDataByteBC, v);
        EXPECT_EQ(Call(DataByteBCCheck_routine, {e}).r0, inClass.count(v) ? 1u : 0u) << v;
    }
}

TEST_F(EntityChecksTest, VeneersHandTheirRegistersOn) {
    Plant32(0x022EF9C4, kTarget);
    Plant32(0x022F0858, kTarget + 0x80);
    Fake(kTarget, [](u32*) { return 0x55u; });
    Fake(kTarget + 0x80, [](u32*) { return 0x66u; });
    EXPECT_EQ(Call(Veneer2ef9bc_routine, {1, 2, 3, 4}).r0, 0x55u);
    EXPECT_EQ(Call(Veneer2f0848_routine, {1, 2, 3, 4}).r0, 0x66u);
    ExpectCallsTo(kTarget, {{1, 2, 3, 4}});
    ExpectCallsTo(kTarget + 0x80, {{0, 0, 3, 4}});
    EXPECT_EQ(CallsTo(kTarget)[0].lr, 0x01FFFF40u) << "the target returns to the veneer's caller";
    EXPECT_EQ(CallsTo(kTarget + 0x80)[0].lr, 0x01FFFF40u);
    EXPECT_EQ(Call(ReturnTrue_routine, {}).r0, 1u);
}

TEST_F(EntityChecksTest, LeaderActionHalfword) {
    Leader(2);
    Put16(ActorData(2) + kDataAction, 0xBEEF);
    EXPECT_EQ(Call(LeaderDataField4AAddr_routine, {}).r0, ActorData(2) + kDataAction);
    EXPECT_EQ(Call(LeaderDataField4A_routine, {}).r0, 0xBEEFu) << "zero-extended";
}

TEST_F(EntityChecksTest, ModeEndPendingAfterTheLeaderStateCheck) {
    Leader(0);
    const struct {
        u32 blocked, flag6, want;
    } cases[] = {{0, 0, 0}, {0, 3, 3}, {0, 0x80, 0x80}, {0, 1, 1}, {1, 0, 1}};
    for (const auto& c : cases) {
        SetMs8(kMsTurnsBlocked, c.blocked);
        SetMs8(kMsRestoredNoTurns, c.flag6);
        EXPECT_EQ(Call(ModeEndPending_routine, {}).r0, c.want) << c.blocked << " " << c.flag6;
    }
    SetMs8(kMsTurnsBlocked, 0);
    Plant32(kLeaderCacheCell, 0);
    Free(Actor(0));
    EXPECT_EQ(Call(ModeEndPending_routine, {}).r0, 1u) << "no leader";
}

TEST_F(EntityChecksTest, SlotWordDeductAndSound) {
    PlantGameRecs({});
    Put8(kGameState + gamestate::kCurrentIndex, 1);
    Plant32(kGameState + gamestate::kSlotWords + 4, 500);
    Plant32(0x0200ED80, kSlotCall);
    Plant32(0x02017C8C, kSound);
    Plant32(0x022F07D4, 0x1C7);
    Spy(kSlotCall);
    Spy(kSound);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SlotWordDeduct_routine, {120});
    Call(SlotWordDeduct_routine, {0xFFFFFFF6}); // -10
    // The slot word less the amount, then the sound id; the slot word itself is the callee's to change.
    ExpectCallList({{kSlotCall, {380}}, {kSound, {0x1C7}}, {kSlotCall, {510}}, {kSound, {0x1C7}}});
    watch.ExpectUnchanged();
}

} // namespace
} // namespace entity_checks_test

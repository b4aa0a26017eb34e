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

class EntityChecksTest : public PartyAreaTest {
protected:
    // A check at `address` under a watch: its answer, nothing stored.
    u32 CheckAt(u32 address, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = CallAt(address, args).r0;
        watch.ExpectUnchanged();
        return r0;
    }
};

TEST_F(EntityChecksTest, ExistenceCopies) {
    const u32 e = kScratch;
    for (u32 address : {0x022EF7A0u, 0x022F0590u}) {
        Plant32(e, 0);
        EXPECT_EQ(CheckAt(address, {0}), 0u);
        EXPECT_EQ(CheckAt(address, {e}), 0u);
        Plant32(e, 3);
        EXPECT_EQ(CheckAt(address, {e}), 1u) << std::hex << address;
    }
}

TEST_F(EntityChecksTest, IdClassifiersByTheLowByte) {
    const struct {
        u32 id, oneToFour, sixteenToTwenty;
    } cases[] = {{0, 0, 0},    {1, 1, 0},    {4, 1, 0},    {5, 0, 0},     {0x104, 1, 0},     {0x0F, 0, 0},
                 {0x10, 0, 1}, {0x14, 0, 1}, {0x15, 0, 0}, {0x110, 0, 1}, {0xFFFFFF01, 1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CallChanging(IdRange1to4Check_routine, {c.id}, {}), c.oneToFour) << std::hex << c.id;
        EXPECT_EQ(CallChanging(IdRangeF0Check_routine, {c.id}, {}), c.sixteenToTwenty) << std::hex << c.id;
    }
}

TEST_F(EntityChecksTest, DataByteBCClass) {
    const u32 e = PartyEntity(1);
    const std::set<u32> inClass = {7, 9, 10, 11, 12, 13, 14, 15};
    Put8(ActorData(1) + kDataByteBC + 1, 0x5A); // the next byte set: +0xBC is read alone
    for (u32 v = 0; v < 256; v++) {
        Put8(ActorData(1) + kDataByteBC, v);
        EXPECT_EQ(CallChanging(DataByteBCCheck_routine, {e}, {}), inClass.count(v) ? 1u : 0u) << v;
    }
}

TEST_F(EntityChecksTest, VeneersHandTheirRegistersOn) {
    Plant32(0x022EF9C4, kTarget);
    Plant32(0x022F0858, kTarget + 0x80);
    Fake(kTarget, [](u32*) { return 0x55u; });
    Fake(kTarget + 0x80, [](u32*) { return 0x66u; });
    EXPECT_EQ(CallChanging(Veneer2ef9bc_routine, {1, 2, 3, 4}, {}), 0x55u);
    EXPECT_EQ(CallChanging(Veneer2f0848_routine, {1, 2, 3, 4}, {}), 0x66u);
    ExpectCallsTo(kTarget, {{1, 2, 3, 4}});
    ExpectCallsTo(kTarget + 0x80, {{0, 0, 3, 4}});
    EXPECT_EQ(CallsTo(kTarget)[0].lr, fentest::kTestReturn) << "the target returns to the veneer's caller";
    EXPECT_EQ(CallsTo(kTarget + 0x80)[0].lr, fentest::kTestReturn);
    EXPECT_EQ(CallChanging(ReturnTrue_routine, {}, {}), 1u);
}

TEST_F(EntityChecksTest, LeaderActionHalfword) {
    Leader(2);
    Put16(ActorData(2) + kDataAction, 0xBEEF);
    EXPECT_EQ(CallChanging(LeaderDataField4AAddr_routine, {}, {}), ActorData(2) + kDataAction);
    EXPECT_EQ(CallChanging(LeaderDataField4A_routine, {}, {}), 0xBEEFu) << "zero-extended";
}

TEST_F(EntityChecksTest, ModeEndPendingAfterTheLeaderStateCheck) {
    Leader(0);
    // The leader state 1 or 2 asks the end for reason 2 (its one store); the
    // mode's end already under way asks nothing.
    const struct {
        u32 blocked, flag6, want, request;
    } cases[] = {{0, 0, 0, 0}, {0, 3, 3, 0}, {0, 0x80, 0x80, 0}, {0, 1, 1, 2}, {0, 2, 1, 2}, {1, 0, 1, 0}};
    for (const auto& c : cases) {
        SetMs8(kMsTurnsBlocked, c.blocked);
        SetMs8(kMsRestoredNoTurns, c.flag6);
        SetMs8(kMsEndRequest, 0x7B);
        EXPECT_EQ(CallChanging(ModeEndPending_routine, {},
                               c.request ? std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsEndRequest), 2)}
                                         : std::vector<fentest::ChangedBytes>{}),
                  c.want)
            << c.blocked << " " << c.flag6;
    }
    SetMs8(kMsTurnsBlocked, 0);
    Plant32(kLeaderCacheCell, 0);
    Free(Actor(0));
    EXPECT_EQ(CallChanging(ModeEndPending_routine, {}, {fentest::At8(Ms(kMsEndRequest), 1)}), 1u) << "no leader";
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

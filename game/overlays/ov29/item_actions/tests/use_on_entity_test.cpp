// An item used on a target: the special state's refusal, the use check's
// refusal, the item consumed by the real reference routines, the effects on
// the target, and the party pass of a leader under condition 51 with a
// shared item.
#include <utility>

#include "game/overlays/ov29/item_actions/tests/item_actions_fixture.h"

namespace use_on_entity_test {
namespace {
using namespace item_actions_fixture;

constexpr u32 kD8Is6 = EntityStatusD8Is6_routine.address, kD8Message = LogEntityFixedMessage_routine.address,
              kWaitFrames = ModeWaitFrames_routine.address, kVeneer = ItemUseVeneer_routine.address,
              kBase = SecondStateBase_routine.address, kCreature = FormatCreatureName_routine.address,
              kAllowed = RecordUseAllowedCheck_routine.address, kApply = ApplyGameRecToEntity_routine.address,
              kShared = IdInListZ_routine.address;
constexpr u32 kRowTable = 0x021BF700, kRowOf = 0x021BF5A0;

class UseOnEntityTest : public ItemActionsFixture {
protected:
    void SetUp() override {
        ItemActionsFixture::SetUp();
        Ov29Returns(kD8Is6, 0);
        for (u32 a : {kD8Message, kWaitFrames, kVeneer, kCreature}) Ov29Double(a);
        Ov29Returns(kAllowed, 1);
        Ov29Fake(kShared, [this](u32* r) { return r[0] == sharedId ? 1u : 0u; });
        Ov29Fake(kApply, [this](u32* r) {
            EXPECT_EQ(r[0] | r[1] | r[2], 0u);
            applied.push_back({r[3], fen::StackArg(0)});
            appliedRecords.push_back(Bytes(fen::StackArg(1), 6));
        });
        // ItemRowValue: the item's text id from the row table, through GameStateVeneerL.
        Plant32(0x022EB394, kRowTable);
        Plant32(0x0200D210, kRowOf);
        Fake(kRowOf, [](u32* r) { return r[0] & 0xF; });
        Put16(kRowTable + 4 * 5, 0x0E55);
        target = Actor(1);
        dt = ActorData(1);
        SetItem(Item(3), 0x01, 0, 2, 0x0105);
        Ref(0, 4);
    }
    // Condition 51 among the effective conditions of `entity`'s data block.
    void Condition51(u32 entity, bool on) {
        const u32 word = Peek32(entity + kEntData) + kDataCondEffective + 4;
        Plant32(word, on ? Peek32(word) | 1u << 19 : Peek32(word) & ~(1u << 19));
    }
    std::vector<std::pair<u32, u32>> applied;
    std::vector<std::vector<u8>> appliedRecords;
    u32 sharedId = 0x0105, target = 0, dt = 0;
};

TEST_F(UseOnEntityTest, UsedOnTheTarget) {
    Call(UseItemOnEntity_routine, {e, target});
    EXPECT_EQ(CallsTo(kVeneer)[0].r0, e);
    EXPECT_EQ(Shown(), (std::vector<std::pair<u32, u32>>{{0, Item(3)}}));
    const auto name = CallsTo(kCreature);
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].r0, kParams) << "the messages' text parameter block";
    EXPECT_EQ(name[0].r1, 0u);
    EXPECT_EQ(name[0].r2, dt);
    EXPECT_EQ(name[0].r3, 0u);
    EXPECT_EQ(name[0].stack[0], 0u);
    EXPECT_EQ(CallsTo(kAllowed)[0].r0, target);
    EXPECT_EQ(CallsTo(kAllowed)[0].r1, Item(3));
    const auto log = CallsTo(kLog);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].r0, target);
    EXPECT_EQ(log[0].r1, 0x0E55u) << "the item's own text";
    EXPECT_EQ(Rec(Item(3)), RecOf(0, 0, 0, 0)) << "consumed";
    const auto waits = CallsTo(kWaitFrames);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].r0, 30u);
    EXPECT_EQ(waits[0].r1, 17u);
    EXPECT_EQ(applied, (std::vector<std::pair<u32, u32>>{{target, target}}));
    EXPECT_EQ(appliedRecords[0], RecOf(0x01, 0, 2, 0x0105)) << "the copy made before the item went";
    ASSERT_EQ(CallsTo(kPostUse).size(), 1u);
    EXPECT_EQ(CallsTo(kPostUse)[0].r0, e);
    EXPECT_EQ(CallsTo(kPostUse)[0].r1, 0x5Cu);
}

TEST_F(UseOnEntityTest, RefusedBeforeTheItemGoes) {
    Ov29Returns(kD8Is6, 1);
    Call(UseItemOnEntity_routine, {e, target});
    EXPECT_EQ(CallsTo(kD8Message)[0].r0, target);
    ASSERT_EQ(CallsTo(kWaitFrames).size(), 1u);
    EXPECT_EQ(CallsTo(kWaitFrames)[0].r0, 20u);
    EXPECT_EQ(CallsTo(kWaitFrames)[0].r1, 9u);
    EXPECT_TRUE(CallsTo(kVeneer).empty());
    EXPECT_EQ(Peek8(Item(3)), 1u);

    ForgetCalls();
    Ov29Returns(kD8Is6, 0);
    Ov29Returns(kAllowed, 0);
    Call(UseItemOnEntity_routine, {e, target});
    EXPECT_EQ(CallsTo(kCreature).size(), 1u);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_TRUE(CallsTo(kLog).empty());
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(CallsTo(kPostUse).empty());
    EXPECT_EQ(Peek8(Item(3)), 1u) << "the item stays";
}

TEST_F(UseOnEntityTest, PartyPassForALeaderUnderCondition51) {
    const u32 leader = Actor(0);
    Free(Actor(2));
    struct Case {
        bool cond51;
        u32 shared;
        std::vector<std::pair<u32, u32>> want;
    };
    const Case cases[] = {
        {true, 0x0105, {{leader, leader}, {leader, Actor(1)}, {leader, Actor(3)}}},
        {false, 0x0105, {{leader, leader}}},
        {true, 0x0999, {{leader, leader}}},
    };
    for (const Case& c : cases) {
        applied.clear();
        SetItem(Item(3), 0x01, 0, 2, 0x0105);
        Condition51(leader, c.cond51);
        sharedId = c.shared;
        Call(UseItemOnEntity_routine, {e, leader});
        EXPECT_EQ(applied, c.want) << c.cond51 << " " << c.shared;
    }
    // A target that is not a leader gets no party pass.
    applied.clear();
    SetItem(Item(3), 0x01, 0, 2, 0x0105);
    Condition51(leader, false);
    Condition51(target, true);
    Call(UseItemOnEntity_routine, {e, target});
    EXPECT_EQ(applied.size(), 1u);
}

} // namespace
} // namespace use_on_entity_test

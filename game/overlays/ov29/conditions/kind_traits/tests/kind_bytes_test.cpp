// Kind bytes and traits from the kind table or, under condition 37, from the
// action-tile code's entry; the two form-id families; the mode's condition
// flags rebuilt once per request; the condition test a user's condition 83
// suppresses. The kind table and the condition veneer are real; the
// condition test behind it, the action-tile code and the grid state test are
// doubled.
#include <map>
#include <set>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"

namespace kind_bytes_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kCodeBytes = 0x02242000, kCodeHalves = 0x02242100;
constexpr u32 kFamilyA = 300, kFamilyB = 310;
constexpr u32 kHas = EntityHasCondition_routine.address, kCode = AmbientIndexFor_routine.address,
              kGridState = GridStateCheck_routine.address;

class KindBytesTest : public EntityGridFixture, public ov29conditions::WithConditions<KindBytesTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseConditionTest();
        Plant32(0x022F9234, kCodeBytes);
        Plant32(0x022F94EC, kCodeHalves);
        Plant32(0x022F94E0, kFamilyA);
        Plant32(0x022F94E8, kFamilyB);
        for (u32 n = 0; n < 8; n++) {
            Put8(kCodeBytes + 6 * n, 0x60 + n);
            Put16(kCodeHalves + 6 * n, 900 + n);
        }
        // The mode's action-tile code 3, the grid kind neither 112 nor 113.
        SetMs8(kMsEventByteCD38, 3);
        Ov29Through(kCode, &AmbientIndexFor);
        Ov29Through(kGridState, &GridStateCheck);
        HasConditions(Actor(5), {});
    }
    // The conditions each entity has, for the condition test.
    void HasConditions(u32 entity, std::set<u32> conditions) { held[entity] = conditions; }
};

TEST_F(KindBytesTest, KindBytesAndTraitsFromTheKindOrTheCode) {
    const u32 e = PutActor(5), d = ActorData(5);
    // Id 0x128 shares its low byte with id 40: each reads its own entry.
    PlantBytes(KindEntry(40) + 20, {7, 8, 0, 0, 11, 12});
    PlantBytes(KindEntry(0x128) + 20, {0x17, 0x18, 0, 0, 0x1B, 0x1C});
    for (u32 id : {40u, 0x128u})
        for (bool cond37 : {false, true}) {
            SCOPED_TRACE(id);
            const u8 bias = id == 40 ? 0 : 0x10;
            Put16(d + kDataId, id);
            SetMs8(kMsRebuildRequest, 0);
            HasConditions(e, cond37 ? std::set<u32>{37} : std::set<u32>{});
            PlantBytes(d + kDataKindBytes, {0x91, 0x92});
            PlantBytes(d + kDataTraits, {0x93, 0x94});
            ForgetCalls();
            CallChanging(RefreshKindBytesAndTraits_routine, {e},
                         {{d + kDataKindBytes, {u8(cond37 ? 0x63 : 7 + bias), u8(cond37 ? 0 : 8 + bias)}},
                          {d + kDataTraits, {u8(11 + bias), u8(12 + bias)}},
                          fentest::At8(Ms(kMsRebuildRequest), 1)});
            // (entity, condition); under 37 the code's index asks 111 of its own.
            ExpectCallsTo(kHas, cond37 ? std::vector<fentest::ArgList>{{e, 37}, {e, 111}}
                                       : std::vector<fentest::ArgList>{{e, 37}});
            ExpectCallsTo(kCode, cond37 ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
        }
}

TEST_F(KindBytesTest, FormIdsOfTheTwoFamilies) {
    const u32 e = PutActor(5);
    const struct {
        u32 entity, id, want;
        bool cond37;
    } cases[] = {
        {0, kFamilyA + 2, kFamilyA, false},
        {0, kFamilyA + 4, kFamilyA + 4, false},
        {0, kFamilyA - 1, kFamilyA - 1, false},
        {0, kFamilyB + 3, kFamilyB, false},
        {0, kFamilyB + 4, kFamilyB + 4, false},
        {e, kFamilyB, kFamilyB, false},
        {e, kFamilyA + 1, 903, true}, // the table value, outside both families
        {e, 77, 77, true},
        {0, 0xFFFFFFFF, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        HasConditions(e, c.cond37 ? std::set<u32>{37} : std::set<u32>{});
        EXPECT_EQ(CallChanging(ResolveFormKindId_routine, {c.entity, c.id}, {}), c.want) << c.id;
        if (c.entity == 0) {
            EXPECT_EQ(CallsTo(kHas).size(), 0u) << "no condition tested without an entity";
        }
        // The action-tile code of the entity itself, for a family id under condition 37.
        // Condition 37 asked of the entity for an id of either family (three past its base).
        const bool family = c.id - kFamilyA <= 3 || c.id - kFamilyB <= 3;
        const bool coded = c.cond37 && c.want != c.id;
        std::vector<fentest::ArgList> asked;
        if (c.entity != 0 && family) asked.push_back({e, 37});
        if (coded) asked.push_back({e, 111}); // the code's index, its own
        ExpectCallsTo(kHas, asked);
        ExpectCallsTo(kCode, coded ? std::vector<fentest::ArgList>{{e}} : std::vector<fentest::ArgList>{});
    }
    // The table's halfword is a signed id.
    Put16(kCodeHalves + 6 * 3, 0xFFFF);
    HasConditions(e, {37});
    EXPECT_EQ(CallChanging(ResolveFormKindId_routine, {e, kFamilyA + 1}, {}), 0xFFFFFFFFu);
}

TEST_F(KindBytesTest, ConditionFlagsFollowTheField) {
    const u32 a = PutActor(5), b = PutActor(6), c = PutActor(7);
    Third(0, a);
    Third(1, b);
    Third(19, c); // the list's last entry
    // The word after the list (the pool table's first pointer) is no slot.
    const u32 past = PutActor(8);
    Plant32(Ms(kMsPoolTableA), past);
    HasConditions(past, {28});
    HasConditions(a, {4, 28});
    HasConditions(b, {120, 8});
    HasConditions(c, {49, 45});
    // Stale halfwords under the flags: a raised flag is stored whole.
    for (u32 flag : {kMsCondFlag4, kMsCondFlag28, kMsCondFlag49, kMsCondFlag120}) SetMs16(flag, 0xA500);
    SetMs8(kMsRebuildRequest, 1);
    SetMs8(kMsEventByteCD5D, 1);
    ForgetCalls();
    Call(RefreshConditionFlags_routine, {});
    // Per entity: the flagged conditions in order up to the first it has,
    // then mark 8, and 45 only without 8.
    ExpectCallsTo(kHas, {{a, 4},
                         {a, 8},
                         {a, 45},
                         {b, 4},
                         {b, 28},
                         {b, 49},
                         {b, 120},
                         {b, 8},
                         {c, 4},
                         {c, 28},
                         {c, 49},
                         {c, 8},
                         {c, 45}});
    EXPECT_EQ(Ms16(kMsCondFlag4), 1u);
    EXPECT_EQ(Ms16(kMsCondFlag28), 0xA500u) << "only the first condition of a's list; nothing past the 20 slots";
    EXPECT_EQ(Ms16(kMsCondFlag120), 1u);
    EXPECT_EQ(Ms16(kMsCondFlag49), 1u);
    EXPECT_EQ(Ms8(kMsEventByteCD5D), 1u);
    EXPECT_EQ(Ms8(kMsRebuildRequest), 0u);

    // The flags are never lowered; condition 45 alone marks +0xCD5D too.
    HasConditions(a, {});
    HasConditions(b, {});
    HasConditions(c, {45});
    SetMs8(kMsRebuildRequest, 1);
    SetMs8(kMsEventByteCD5D, 0);
    Call(RefreshConditionFlags_routine, {});
    EXPECT_EQ(Ms16(kMsCondFlag4), 1u);
    EXPECT_EQ(Ms8(kMsEventByteCD5D), 1u);
    HasConditions(c, {});
    SetMs8(kMsRebuildRequest, 0x80); // any non-zero request
    Call(RefreshConditionFlags_routine, {});
    EXPECT_EQ(Ms8(kMsEventByteCD5D), 0u) << "cleared at each rebuild";
}

TEST_F(KindBytesTest, ConditionFlagsWaitForTheRequestAndTheGrid) {
    const u32 a = PutActor(5);
    Third(0, a);
    HasConditions(a, {4, 8});
    SetMs16(kMsCondFlag4, 0); // not raised yet
    for (auto [request, grid] : std::vector<std::pair<u32, u32>>{{0, 0}, {1, 1}}) {
        SetMs8(kMsRebuildRequest, request);
        SetMs8(kMsEventByteCD5D, 7);
        SetMs8(kMsGridKind, grid != 0 ? 112 : 0);
        // Nothing raised, the event byte and the request kept.
        CallChanging(RefreshConditionFlags_routine, {}, {});
    }
}

TEST_F(KindBytesTest, TargetConditionAndTheUsersSuppression) {
    const u32 user = PutActor(5), target = PutActor(6);
    HasConditions(target, {59});
    HasConditions(user, {83, 59});
    // Whom the routine asks: the user for 83 when it is a distinct kind-1
    // entity and honour is set; the target for the condition unless that
    // suppressed it.
    const struct {
        u32 user, target, honour, want;
        bool asksUser, asksTarget;
    } cases[] = {
        {user, target, 1, 0, true, false}, // suppressed
        {user, target, 0, 1, false, true}, // the flag lets the target's condition count
        {user, user, 1, 1, false, true},   // the user on itself ignores its condition 83
        {0, target, 1, 1, false, true},    // no user
        {target, target, 1, 1, false, true}, {target, user, 1, 1, true, true}, // a user without 83 suppresses nothing
    };
    for (const auto& c : cases) {
        ForgetCalls();
        EXPECT_EQ(CallChanging(TargetHasCondition_routine, {c.user, c.target, 59, c.honour}, {}), c.want)
            << c.user << " " << c.honour;
        std::vector<fentest::ArgList> asked;
        if (c.asksUser) asked.push_back({c.user, 83});
        if (c.asksTarget) asked.push_back({c.target, 59});
        ExpectCallsTo(kHas, asked);
    }
    Plant32(user + kEntKind, kKindObject3);
    EXPECT_EQ(CallChanging(TargetHasCondition_routine, {user, target, 59, 1}, {}), 1u)
        << "only a kind-1 user suppresses";
}

TEST_F(KindBytesTest, KindOneTest) {
    EXPECT_EQ(CallChanging(EntityIsKind1_at_022F9720_routine, {0}, {}), 0u);
    const u32 e = PutActor(5);
    EXPECT_EQ(CallChanging(EntityIsKind1_at_022F9720_routine, {e}, {}), 1u);
    for (u32 kind : {0u, 2u, 3u, 6u}) {
        Plant32(e + kEntKind, kind);
        EXPECT_EQ(CallChanging(EntityIsKind1_at_022F9720_routine, {e}, {}), 0u) << kind;
    }
}

} // namespace
} // namespace kind_bytes_test

// The existence copies, the held-record flag test behind condition 111, the
// tactic byte and the forwarder to ClearAllStatuses. The table byte is the
// main program's real routine and EntityFlags62 runs for real over the
// entity's held record; the condition test is doubled by its contract; the
// forwarder runs the real ClearAllStatuses on the status-clear fixture.
#include "game/overlays/ov29/tests/entity_step_fixture.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"

namespace checks_test {
namespace {
using namespace entity_step_fixture;

constexpr u32 kConditionTest = 0x02244000, kTacticTable = 0x02244100;
constexpr u32 kFlags62 = EntityFlags62_routine.address;

class EstepChecksTest : public EntityStepFixture {
protected:
    void SetUp() override {
        EntityStepFixture::SetUp();
        Plant32(0x02301D80, kConditionTest);
        e = PutActor(6);
    }
    u32 e = 0;
};

TEST_F(EstepChecksTest, ExistenceCopiesTestOnlyTheKindWord) {
    // Each copy only reads.
    const auto exists = [this](u32 address, u32 entity) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = CallAt(address, {entity}).r0;
        watch.ExpectUnchanged();
        return result;
    };
    for (u32 address : {0x02305C04u, 0x02307EF8u, 0x0230827Cu}) {
        EXPECT_EQ(exists(address, e), 1u) << std::hex << address;
        EXPECT_EQ(exists(address, 0), 0u) << std::hex << address;
        Plant32(e + kEntKind, kKindSpecial);
        EXPECT_EQ(exists(address, e), 1u) << std::hex << address;
        Plant32(e + kEntKind, 0x00010000); // the whole word, its low half 0
        EXPECT_EQ(exists(address, e), 1u) << std::hex << address;
        Free(e);
        EXPECT_EQ(exists(address, e), 0u) << std::hex << address;
        Plant32(e + kEntKind, kKindActor);
    }
}

TEST_F(EstepChecksTest, FlagTestIsOffUnderCondition111) {
    const struct {
        u32 condition, flags, result, flagCalls;
    } cases[] = {{0, 1, 1, 1}, {0, 0, 0, 1}, {7, 1, 0, 0}, {1, 1, 0, 0}};
    Ov29Through(kFlags62, &EntityFlags62);
    for (const auto& c : cases) {
        ForgetCalls();
        // The condition test: (entity, condition number) -> non-zero when held.
        Fake(kConditionTest, [v = c.condition](u32*) { return v; });
        // The held record: 0x4E in use when the flag test is to answer 1.
        Put8(ActorData(6) + kDataHeldItem + kGameRecFlags, c.flags);
        Put16(ActorData(6) + kDataHeldItem + kGameRecId, 0x4E);
        EXPECT_EQ(CallChanging(EntityFlags62GatedG_routine, {e, 0x4E}, {}), c.result) << c.condition;
        // (entity, 111) first; (entity, id) only where 111 is not held.
        std::vector<fentest::CallRow> want = {{kConditionTest, {e, 111}}};
        if (c.flagCalls) want.push_back({kFlags62, {e, 0x4E}});
        ExpectCallList(want);
    }
}

TEST_F(EstepChecksTest, TacticByteOfAPartySideEntity) {
    Plant32(0x02058C48, kTacticTable);
    for (u32 i = 0; i < 256; i++) Put8(kTacticTable + i, (i * 7 + 3) & 0xFF);
    const struct {
        u32 side, tactic, result;
    } cases[] = {{0, 0, 3}, {0, 5, 38}, {0, 255, (255 * 7 + 3) & 0xFF}, {1, 5, 0}, {2, 5, 0}};
    for (const auto& c : cases) {
        Put8(ActorData(6) + kDataSide, c.side);
        Put8(ActorData(6) + kDataBehaviour, c.tactic);
        EXPECT_EQ(CallChanging(EntityA8TableByte_routine, {e}, {}), c.result) << c.side << " " << c.tactic;
    }
}

class StatusForwarderTest : public status_clear_fixture::StatusClearFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        return e;
    }
};

TEST_F(StatusForwarderTest, ForwarderAddsAStackedZero) {
    // ClearAllStatuses (user, target, flag A, flag B, stacked word): 1 when
    // the target had a status to clear, which then ends.
    Ov29Through(ClearAllStatuses_routine.address, &ClearAllStatuses);
    const u32 user = Healthy(1), e = Healthy(6);
    // Both flags handed on as they came, at either value.
    for (auto [flagA, flagB] : {std::pair<u32, u32>{1, 0}, {0, 1}})
        for (u32 bf : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << flagA << flagB << bf);
            Put8(Data(e) + kDataStatusBF, bf);
            Forget();
            fentest::MemoryWatch own = WatchMemory();
            EXPECT_EQ(Call(ApplyStatusSetterA_routine, {user, e, flagA, flagB}, {0xDEAD}).r0, bf)
                << "anything to clear";
            own.ExpectStores({});
            EXPECT_EQ(Peek8(Data(e) + kDataStatusBF), 0u);
            // The fifth argument, stacked, 0.
            ExpectCallsTo(ClearAllStatuses_routine, {{user, e, flagA, flagB, 0}});
        }
}

} // namespace
} // namespace checks_test

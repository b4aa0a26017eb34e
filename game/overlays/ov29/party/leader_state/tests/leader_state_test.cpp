// The leader found and cached, the end test with its end reasons, the end
// record copy and the effect level eased back. The presence test, the level
// setter and the plain frame step are the real routines, recorded on the way;
// the co-task yield inside the frame step is doubled.
#include <vector>

#include "game/tests/fixture/grid_entities.h"

namespace leader_state_test {
namespace {
using namespace entity_fixture;

constexpr u32 kCache = 0x02200000, kLevelRecord = 0x02200040, kFrameFlags = 0x02200080, kOut = 0x02200100;
constexpr u32 kPresent = EntityExists_at_022E95F4_routine.address,
              kLevelSet = ModeRecordByte4SetClamped_routine.address, kPlainStep = ModeFrameStepPlain_routine.address;

class LeaderStateTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        Plant32(0x022E95EC, kCache);
        Plant32(kCache, 0);
        Plant32(0x022ED0D0, kLevelRecord);
        Plant32(0x022EA004, kFrameFlags);
        Fill(kFrameFlags, 8, 0);
        Ov29Through(kPresent, &EntityExists);
        Plant32(0x022ED0F0, kLevelRecord);
        Ov29Through(kLevelSet, &ModeRecordByte4SetClamped);
        // The plain frame step's wait record (not counting) and its yield.
        Plant32(0x022EA368, kFrameFlags);
        Plant32(0x022EA36C, kFrameFlags);
        Ov29Through(kPlainStep, &ModeFrameStepPlain);
        Ov29Double(CoTaskYield_routine.address);
        for (u32 slot = 0; slot < kPartySlots; slot++) Plant32(Ms(kMsEntityPtrTable) + 4 * slot, 0);
    }
    void SetSlot(u32 slot, u32 entity) { Plant32(Ms(kMsEntityPtrTable) + 4 * slot, entity); }
    u32 Leader(u32 slot) {
        const u32 e = PutActor(slot);
        Put8(ActorData(slot) + kDataLeader, 1);
        SetSlot(slot, e);
        return e;
    }
};

TEST_F(LeaderStateTest, FirstMarkedPartyEntityIsFoundAndKept) {
    SetSlot(0, 0);
    SetSlot(1, 0);
    PutActor(3);
    SetSlot(3, Actor(3));
    Put8(ActorData(3) + kDataLeader, 1);
    const u32 leader = Leader(2);
    EXPECT_EQ(CallChanging(GetPartyLeader_routine, {}, {fentest::At32(kCache, leader)}), leader)
        << "kept in the cache, its one store";
    // The marks change; the kept leader stands and nothing is asked again.
    Put8(ActorData(2) + kDataLeader, 0);
    ForgetCalls();
    EXPECT_EQ(CallChanging(GetPartyLeader_routine, {}, {}), leader);
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(LeaderStateTest, UnmarkedOrFreeEntitiesAreNoLeader) {
    PutActor(0);
    SetSlot(0, Actor(0)); // present, no mark
    Leader(1);
    Free(Actor(1)); // marked but free
    EXPECT_EQ(CallChanging(GetPartyLeader_routine, {}, {}), 0u) << "the cache stays empty";
    ExpectCallsTo(kPresent, {{Actor(0)}, {Actor(1)}, {0}, {0}}); // every slot asked, in order
    const u32 last = Leader(3);
    EXPECT_EQ(CallChanging(GetPartyLeader_routine, {}, {fentest::At32(kCache, last)}), last)
        << "the last slot is asked too";
}

TEST_F(LeaderStateTest, EndTestAndItsReasons) {
    struct Case {
        const char* what;
        bool leader;
        u32 ending, state, want, reason;
    };
    const Case cases[] = {
        {"mode ending", false, 1, 1, 1, 0xEE},   {"no leader", false, 0, 0, 1, 1},
        {"leader state 1", true, 0, 1, 1, 2},    {"leader state 2", true, 0, 2, 1, 2},
        {"leader state 3", true, 0, 3, 0, 0xEE}, {"all well", true, 0, 0, 0, 0xEE},
    };
    for (const Case& c : cases) {
        Plant32(kCache, 0);
        SetSlot(0, 0);
        if (c.leader) Leader(0);
        SetMs8(kMsTurnsBlocked, c.ending);
        SetMs8(kMsRestoredNoTurns, c.state);
        SetMs8(kMsEndRequest, 0xEE);
        ForgetCalls();
        // The reason its only store (the leader's cache the lookup's).
        std::vector<fentest::ChangedBytes> rows;
        if (c.reason != 0xEE) rows.push_back(fentest::At8(Ms(kMsEndRequest), c.reason));
        if (c.leader && !c.ending) rows.push_back(fentest::At32(kCache, Actor(0)));
        EXPECT_EQ(CallChanging(CheckLeaderStateChange_routine, {}, rows), c.want) << c.what;
        if (c.ending) {
            EXPECT_EQ(fentest::callLog.Count(kPresent), 0u) << "the leader is not looked for";
        }
    }
}

TEST_F(LeaderStateTest, EndRecordCopiedWholeOrZeroed) {
    for (u32 i = 0; i < 240; i++) Put8(Ms(kMsRunRecord) + i, i + 1);
    Fill(kOut, 240, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(EndRecordCopy_routine, {kOut});
        watch.ExpectChanges({{kOut, Bytes(Ms(kMsRunRecord), 232)}});
    }
    for (u32 i = 0; i < 232; i++) ASSERT_EQ(Peek8(kOut + i), (i + 1) & 0xFF) << i;

    Plant32(kModeStatePointerWord, 0);
    Fill(kOut, 240, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    Call(EndRecordCopy_routine, {kOut});
    watch.ExpectChanges({fentest::ZerosAt(kOut, 232)});
}

TEST_F(LeaderStateTest, Byte792TakesTheLowByte) {
    PlantDistinct(Ms(kMsByte792 - 1), 3);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ModeByte792Set_routine, {0x1234});
    watch.ExpectChanges({fentest::At8(Ms(kMsByte792), 0x34)});
}

TEST_F(LeaderStateTest, EffectLevelStepsDownToNeutralOneFrameEach) {
    const struct {
        u32 level, step;
        std::vector<u32> set;
    } cases[] = {
        {200, 16, {184, 168, 152, 136, 128}},
        {130, 16, {128}},
        {128, 16, {}},
        {100, 16, {}},
        {255, 200, {128}},
        {200, 0x1000, {128}}, // below zero: signed, so neutral at once
    };
    for (const auto& c : cases) {
        Put8(kLevelRecord + 4, c.level);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(EffectLevelRestore_routine, {c.step});
        // Only the level byte, through its setter, ends at neutral.
        watch.ExpectChanges(c.set.empty() ? std::vector<fentest::ChangedBytes>{}
                                          : std::vector<fentest::ChangedBytes>{fentest::At8(kLevelRecord + 4, 128)});
        std::vector<u32> set, frames;
        for (const auto& call : fentest::callLog.calls) {
            if (call.address == kLevelSet) set.push_back(call.r0);
            if (call.address == kPlainStep) frames.push_back(call.r0);
        }
        EXPECT_EQ(set, c.set) << c.level;
        EXPECT_EQ(frames, std::vector<u32>(c.set.size(), 104)) << c.level;
        EXPECT_EQ(Peek8(kLevelRecord + 4), c.set.empty() ? c.level : 128u);
    }
}

} // namespace
} // namespace leader_state_test

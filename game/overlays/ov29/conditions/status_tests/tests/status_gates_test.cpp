// The composite gates: held by a status (both copies), the reverse test that
// none of a longer list holds, the blocking tests (both copies), the held
// check with its skip flag, the low-points state of a trait-43 entity and the
// notice when it begins. The predicates they call, the flag rise and the
// status query's effect wrapper are real (overlay 10's anchor lookup with
// it), so is the leader test; the effect service behind the wrapper, the
// effect-target and out-of-play tests answer by their contracts.
#include "game/overlays/ov29/tests/condition_fixture.h"

namespace status_gates_test {
namespace {
using namespace condition_fixture;

constexpr u32 kHalfCap = 0x023016A4, kNoticeCap = 0x02301758;
constexpr u32 kFxDefPool = 0x022BFEB0, kFxDefs = 0x02244000;
constexpr u32 kPlay = PlayEntityEffect_routine.address;
// PlayEntityEffect (entity, 41, wait, anchor, settle, force, direction, record) as the query makes it.
fentest::ArgList Query41(u32 e) { return {e, 41, 0, 3, 2, 0, 0xFFFFFFFF, 0}; }

class StatusGatesTest : public ConditionFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 PutActor(u32 slot, u32 kindId = 1) {
        const u32 e = FreshActor(slot, kindId), fresh = ActorData(slot);
        Put16(fresh + kDataRiseFlags, 0);
        Put16(fresh + kDataRisePrevious, 0);
        return e;
    }
    void SetUp() override {
        ConditionFixture::SetUp();
        PlantOverlaySignature(10);
        Plant32(kFxDefPool, kFxDefs);
        Put8(kFxDefs + 28 * 41 + 25, 3);
        Ov29Returns(kPlay, 0);
        Plant32(kHalfCap, 999);
        Plant32(kNoticeCap, 999);
        e = PutActor(5);
        d = ActorData(5);
    }
    void Points(s32 points, s32 max, s32 bonus = 0) {
        Put16(d + kDataPoints, static_cast<u32>(points));
        Put16(d + kDataBonusMax, static_cast<u32>(max));
        Put16(d + kDataBaseMax, static_cast<u32>(bonus));
    }
    u32 Gate(u32 leaderFlag) { return CallChanging(EntityStatusGate_routine, {e, leaderFlag}, {}); }
    u32 GateB(u32 leaderFlag) { return CallChanging(EntityStatusGateB_routine, {e, leaderFlag}, {}); }
    u32 e = 0, d = 0;
};

TEST_F(StatusGatesTest, HeldByAStatus) {
    const struct {
        u32 field, value, want;
    } cases[] = {
        {kDataStatusBD, 1, 1}, {kDataStatusBD, 5, 1}, {kDataStatusBD, 3, 1}, {kDataStatusBD, 6, 1},
        {kDataStatusBD, 2, 0}, {kDataStatusBD, 4, 0}, {kDataStatusD0, 3, 1}, {kDataStatusD0, 7, 1},
        {kDataStatusD0, 1, 0}, {kDataStatusC4, 3, 1}, {kDataStatusC4, 4, 1}, {kDataStatusC4, 1, 1},
        {kDataStatusC4, 6, 1}, {kDataStatusC4, 5, 0}, {kDataStatusC4, 7, 0}, {kDataStatusD2, 1, 1},
        {kDataByte105, 1, 1},  {kDataByte104, 1, 0},  {kDataStatusBF, 4, 0},
    };
    EXPECT_EQ(Gate(0), 0u);
    for (const auto& c : cases) {
        Set(5, c.field, c.value);
        EXPECT_EQ(Gate(0), c.want) << std::hex << c.field << "=" << c.value;
        EXPECT_EQ(GateB(1), c.want) << std::hex << c.field << "=" << c.value;
        Set(5, c.field, 0);
    }
    // An entity that is a leader only for a caller with the flag set.
    Ov29Through(EntityKind1LeaderTest_routine.address, &EntityKind1LeaderTest); // recorded on the way
    LeadsByHeldRecord(5);
    ForgetCalls();
    EXPECT_EQ(Gate(0), 0u) << "flag 0 asks no leader test";
    EXPECT_EQ(Gate(2), 1u);
    EXPECT_EQ(GateB(1), 1u);
    // Any flag asks the leader test with its own flag 1.
    ExpectCallsTo(EntityKind1LeaderTest_routine, {{e, 1}, {e, 1}});
    Set(5, kDataByteF1, 1);
    HeldFlag(5, 0);
    EXPECT_EQ(Gate(0), 0u) << "+0xF1 at 1 passes the leader test, which flag 0 does not ask";
    EXPECT_EQ(Gate(2), 1u);
}

TEST_F(StatusGatesTest, EffectTargetOrHeld) {
    EXPECT_EQ(CallChanging(EntityTargetOrStatusGate_routine, {e}, {}), 0u);
    Set(5, kDataStatusC4, 4);
    EXPECT_EQ(CallChanging(EntityTargetOrStatusGate_routine, {e}, {}), 1u);
    Set(5, kDataStatusC4, 0);
    LeadsByHeldRecord(5);
    EXPECT_EQ(CallChanging(EntityTargetOrStatusGate_routine, {e}, {}), 0u) << "the gate without the leader flag";
    EffectTarget(5);
    ForgetCalls();
    EXPECT_EQ(CallChanging(EntityTargetOrStatusGate_routine, {e}, {}), 1u);
    ASSERT_EQ(CallsTo(kTarget).size(), 1u);
    EXPECT_EQ(CallsTo(kTarget)[0].r0, e);
    EXPECT_EQ(CallsTo(kTarget)[0].r1, 0u);
    ExpectCallsTo(kTarget, {{e, 0}});
}

TEST_F(StatusGatesTest, FreeOfEveryBlockingStatus) {
    auto free = [&] { return CallChanging(EntityStatusBDTest_routine, {e}, {}); };
    ForgetCalls();
    EXPECT_EQ(free(), 1u);
    ExpectCallsTo(kTarget, {{e, 0}}); // the effect-target test first, its flag 0
    const struct {
        u32 field, value;
    } blocking[] = {{kDataStatusBD, 4}, {kDataStatusBD, 3}, {kDataStatusF3, 1}, {kDataStatusC4, 6},
                    {kDataStatusC4, 1}, {kDataStatusD0, 2}, {kDataStatusBD, 1}, {kDataHidden, 1},
                    {kDataStatusBD, 5}, {kDataStatusD0, 1}, {kDataStatusC4, 3}, {kDataStatusC4, 4},
                    {kDataByteF1, 2},   {kDataByteD8, 2},   {kDataStatusD0, 7}, {kDataStatusD0, 3}};
    for (const auto& b : blocking) {
        Set(5, b.field, b.value);
        EXPECT_EQ(free(), 0u) << std::hex << b.field << "=" << b.value;
        Set(5, b.field, 0);
    }
    const struct {
        u32 field, value;
    } harmless[] = {{kDataStatusBD, 2}, {kDataStatusBD, 6}, {kDataStatusC4, 2}, {kDataStatusC4, 5},
                    {kDataStatusD0, 4}, {kDataStatusF3, 2}, {kDataByteF1, 4},   {kDataByteD8, 1},
                    {kDataHidden, 3},   {kDataStatusBF, 4}, {kDataStatusD2, 1}};
    for (const auto& h : harmless) {
        Set(5, h.field, h.value);
        EXPECT_EQ(free(), 1u) << std::hex << h.field << "=" << h.value;
        Set(5, h.field, 0);
    }
    // The low-points state, the leader test with flag 1, and the effect target.
    Set(5, kDataByte104, 1);
    Set(5, kDataByte105, 1);
    EXPECT_EQ(free(), 0u);
    Set(5, kDataByte104, 0);
    Set(5, kDataByte105, 0);
    LeadsByHeldRecord(5);
    EXPECT_EQ(free(), 0u) << "the leader test asked with flag 1";
    HeldFlag(5, 0);
    EXPECT_EQ(free(), 1u);
    EffectTarget(5);
    EXPECT_EQ(free(), 0u) << "the effect target";
}

TEST_F(StatusGatesTest, BlockingTestsOfBothCopies) {
    auto both = [&](const char* what, u32 want) {
        EXPECT_EQ(CallChanging(EntityStatusBlockTest_routine, {e}, {}), want) << what;
        EXPECT_EQ(CallChanging(EntityStatusBlockTestB_routine, {e}, {}), want) << what;
    };
    both("clear", 0);
    // Clear, every test is asked, each of the entity itself (the out-of-play
    // test of its data block), each copy of its own callees.
    const struct {
        const char* name;
        const fen::Routine& routine;
        u32 gate, bdC4;
        void (*gateBody)();
        void (*bdC4Body)();
    } copies[] = {
        {"first", EntityStatusBlockTest_routine, EntityStatusGate_routine.address,
         EntityStatusBDC4Test_routine.address, &EntityStatusGate, &EntityStatusBDC4Test},
        {"second", EntityStatusBlockTestB_routine, EntityStatusGateB_routine.address,
         EntityStatusBDC4Test_at_02300D00_routine.address, &EntityStatusGateB, &EntityStatusBDC4Test},
    };
    Ov29Through(EntityStatus104Test_routine.address, &EntityStatus104Test);
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        Ov29Through(c.gate, c.gateBody);
        Ov29Through(c.bdC4, c.bdC4Body);
        ForgetCalls();
        EXPECT_EQ(CallChanging(c.routine, {e}, {}), 0u);
        ExpectCallsTo(kOutOfPlay, {{d}});
        ExpectCallsTo(EntityStatus104Test_routine.address, {{e}});
        ExpectCallsTo(c.gate, {{e, 0}});
        ExpectCallsTo(c.bdC4, {{e}, {e}}); // the gate's, then its own
        ExpectCallsTo(kTarget, {{e, 0}});
    }
    Set(5, kDataByteBC, 7);
    both("+0xBC 7", 1);
    Set(5, kDataByteBC, 6);
    both("+0xBC 6", 0);
    Set(5, kDataStatus, 219);
    ForgetCalls();
    both("out of play", 1);
    ExpectCallsTo(kOutOfPlay, {{d}, {d}}); // the data block, not the entity, once for each gate
    Set(5, kDataStatus, 0);
    // Any non-zero answer of the out-of-play test blocks, as 1.
    Ov29Fake(kOutOfPlay, [](u32*) { return 0x5A00u; });
    both("out of play by another non-zero", 1);
    Ov29Through(kOutOfPlay, &EntityHasStatus250);
    // The low-points state of a trait-43 entity below half its points.
    Traits(5, 43);
    Points(4, 10);
    both("low points", 1);
    Points(5, 10);
    both("at half", 0);
    Set(5, kDataStatusBD, 6);
    both("+0xBD 6", 1);
    Set(5, kDataStatusBD, 0);
    Set(5, kDataStatusD2, 1);
    both("+0xD2 1", 1);
    Set(5, kDataStatusD2, 0);
    Set(5, kDataStatusD0, 7);
    both("+0xD0 7", 1);
    Set(5, kDataStatusD0, 0);
    LeadsByHeldRecord(5);
    both("the gate takes no leader test here", 0);
    EffectTarget(5);
    both("effect target", 1);
}

TEST_F(StatusGatesTest, HeldCheckWithItsSkipFlag) {
    const struct {
        u32 field, value, skip0, skip1;
    } cases[] = {
        {kDataStatusBD, 1, 1, 0}, {kDataStatusBD, 6, 1, 0}, {kDataStatusBD, 2, 0, 0}, {kDataStatusBD, 4, 0, 0},
        {kDataStatusC4, 1, 1, 1}, {kDataStatusC4, 3, 1, 1}, {kDataStatusC4, 4, 1, 1}, {kDataStatusC4, 6, 1, 1},
        {kDataStatusC4, 2, 0, 0}, {kDataStatusC4, 7, 0, 0}, {kDataStatusD0, 1, 1, 1}, {kDataStatusD0, 3, 1, 1},
        {kDataStatusD0, 7, 1, 1}, {kDataStatusD0, 2, 0, 0}, {kDataStatusBF, 4, 1, 1}, {kDataStatusBF, 1, 0, 0},
        {kDataByte104, 1, 0, 0},
    };
    for (const auto& c : cases) {
        Set(5, c.field, c.value);
        EXPECT_EQ(CallChanging(EntityStatusC4Check_routine, {e, 0}, {}), c.skip0)
            << std::hex << c.field << "=" << c.value;
        EXPECT_EQ(CallChanging(EntityStatusC4Check_routine, {e, 1}, {}), c.skip1)
            << std::hex << c.field << "=" << c.value;
        Set(5, c.field, 0);
    }
    Set(5, kDataByte104, 1);
    Set(5, kDataByte105, 1);
    EXPECT_EQ(CallChanging(EntityStatusC4Check_routine, {e, 1}, {}), 1u);
}

TEST_F(StatusGatesTest, LowPointsState) {
    auto state = [&] { return CallChanging(EntityStatus104Test_routine, {e}, {}); };
    EXPECT_EQ(CallChanging(EntityStatus104Test_routine, {0}, {}), 0u);
    Set(5, kDataByte104, 1);
    Set(5, kDataByte105, 1);
    Set(5, kDataLeader, 1);
    EXPECT_EQ(state(), 1u) << "both bytes, even for a leader";
    Free(e);
    EXPECT_EQ(state(), 0u);
    ConditionFixture::PutActor(5); // back in play, its bytes kept
    Set(5, kDataByte105, 0);
    Traits(5, 43);
    Points(1, 20);
    EXPECT_EQ(state(), 0u) << "a leader is never low";
    Set(5, kDataLeader, 0);
    const struct {
        u32 trait;
        s32 points, max, bonus, cap;
        u32 a8, want;
    } cases[] = {
        {43, 9, 20, 0, 999, 0, 1},
        {43, 10, 20, 0, 999, 0, 0},
        {43, 10, 20, 0, 999, 10, 1},
        {43, 10, 20, 0, 999, 6, 1},
        {43, 11, 20, 0, 999, 6, 0},
        {0, 9, 20, 0, 999, 0, 0},
        {0, 10, 20, 0, 999, 6, 1},
        {0, 11, 20, 0, 999, 6, 0},
        {0, 500, 20, 0, 999, 10, 1},
        {43, 4, 20, 0, 10, 0, 1},
        {43, 5, 20, 0, 10, 0, 0},
        {43, 9, 10, 10, 999, 0, 1},
        {43, -2, -3, 0, 999, 0, 1},
        {43, -1, -3, 0, 999, 0, 0},
        {0, -1, -3, 0, 999, 6, 1},
        {43, -1, 3, -7, 999, 0, 0}, // the other maximum signed too: half of -4 is -2
        // Every field past a byte: half of 0x302 is 0x181.
        {43, 0x180, 0x180, 0x182, 999, 0, 1},
        {43, 0x181, 0x180, 0x182, 999, 0, 0},
    };
    for (const auto& c : cases) {
        Traits(5, c.trait);
        Points(c.points, c.max, c.bonus);
        Plant32(kHalfCap, static_cast<u32>(c.cap));
        Set(5, kDataBehaviour, c.a8);
        EXPECT_EQ(state(), c.want) << c.trait << " " << c.points << "/" << c.max << "+" << c.bonus << " cap " << c.cap
                                   << " a8 " << c.a8;
    }
}

TEST_F(StatusGatesTest, NoticeWhenTheLowPointsBitRises) {
    Traits(5, 43);
    Points(4, 20);
    // Under a watch: the rise flags as left (bit 2 tracked, the others kept)
    // with the flags before beside them, nothing else of its own.
    auto notice = [&](u32 notify, u32 flagsAfter) {
        // The previous mask takes the current bit 2 and keeps its other bits.
        const u32 previous = (Peek16(d + kDataRiseFlags + 2) & ~4u) | (Peek16(d + kDataRiseFlags) & 4u);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 low = Call(EntityStatus104Notice_routine, {e, notify}).r0;
        watch.ExpectChanges(
            {fentest::At16(d + kDataRiseFlags, flagsAfter), fentest::At16(d + kDataRiseFlags + 2, previous)});
        return low;
    };
    Put16(d + kDataRiseFlags, 0x8A01);
    Put16(d + kDataRiseFlags + 2, 0x9B10);
    EXPECT_EQ(notice(1, 0x8A05), 1u);
    // The status query 41 on the rise: no wait, its table anchor, settle mode 2, no direction.
    ExpectCallsTo(kPlay, {Query41(e)});
    EXPECT_EQ(notice(1, 0x8A05), 1u);
    EXPECT_EQ(CallsTo(kPlay).size(), 1u) << "no second notice while the bit stays";
    // Back above half: the state ends, nothing is tracked.
    Points(15, 20);
    EXPECT_EQ(notice(1, 0x8A05), 0u);
    // Held low by +0xA8 6 at exactly half: the notice sees the bit fall and rise.
    Set(5, kDataBehaviour, 6);
    Points(10, 20);
    Plant32(kNoticeCap, 10); // the notice's own cap: half of 10 is 5, so not low
    EXPECT_EQ(notice(1, 0x8A01), 1u);
    Plant32(kNoticeCap, 999);
    EXPECT_EQ(notice(0, 0x8A05), 1u) << "the bit is tracked without the notify flag";
    EXPECT_EQ(CallsTo(kPlay).size(), 1u);
    // A non-leader without trait 43 is low through +0xA8 10, but no bit is tracked.
    Traits(5, 0);
    Put16(d + kDataRiseFlags, 0);
    Set(5, kDataBehaviour, 10);
    EXPECT_EQ(notice(1, 0), 1u);
    EXPECT_EQ(CallsTo(kPlay).size(), 1u);
}

TEST_F(StatusGatesTest, NoticeAloneSkipsLeaders) {
    Traits(5, 43);
    Points(1, 20);
    Set(5, kDataLeader, 1);
    Put16(d + kDataRiseFlags, 0x9B10);
    Put16(d + kDataRisePrevious, 0x9B10);
    CallChanging(Trait43LowPointsNotice_routine, {e, 1}, {});
    EXPECT_TRUE(CallsTo(kPlay).empty());
    Set(5, kDataLeader, 0);
    // The low-points bit rises: both halfwords stored, the query made.
    CallChanging(Trait43LowPointsNotice_routine, {e, 1},
                 {fentest::At16(d + kDataRisePrevious, 0x9B10), fentest::At16(d + kDataRiseFlags, 0x9B14)});
    ExpectCallsTo(kPlay, {Query41(e)});
}

} // namespace
} // namespace status_gates_test

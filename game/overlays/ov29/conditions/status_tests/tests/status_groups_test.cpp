// The status-group predicates against the values each group counts as
// active, the combined tests over several bytes, everything a clear of all
// groups would touch, the points quarter, the live-entity and stat-bit tests
// and the two veneers. The bit test, EntityByteA8Is and the leader test are
// real.
#include <set>

#include "game/overlays/ov29/tests/condition_fixture.h"

namespace status_groups_test {
namespace {
using namespace condition_fixture;

class StatusGroupsTest : public ConditionFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 PutActor(u32 slot, u32 kindId = 1) {
        const u32 e = ConditionFixture::PutActor(slot, kindId), fresh = ActorData(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Fill(fresh + kDataObjects, 4 * 8, 0); // no action-record marks
        return e;
    }
    void SetUp() override {
        ConditionFixture::SetUp();
        e = PutActor(5);
        d = ActorData(5);
    }
    u32 e = 0, d = 0;
};

TEST_F(StatusGroupsTest, GroupPredicatesCountTheirValues) {
    const struct {
        const fen::Routine& routine;
        u32 field;
        std::set<u32> active; // empty: every non-zero value
        bool allBut = false;  // active = every value but these
    } groups[] = {
        {EntityStatusBDActive_routine, kDataStatusBD, {1, 3, 4}},
        {EntityStatusBDIs_routine, kDataStatusBD, {1, 3, 5}},
        {EntityStatusBFActive_routine, kDataStatusBF, {}},
        {EntityStatusC4Active_routine, kDataStatusC4, {0, 3, 5}, true},
        {EntityStatusD0Active_routine, kDataStatusD0, {}},
        {EntityStatusD8Active_routine, kDataByteD8, {1, 2, 4, 5, 6}},
        {EntityStatusE0Active_routine, kDataStatusE0, {1}},
        {EntityStatusECActive_routine, kDataStatusEC, {2}},
        {EntityStatusF3Active_routine, kDataStatusF3, {1}},
        {EntityStatusF5Active_routine, kDataStatusF5, {1}},
    };
    for (const auto& g : groups)
        for (u32 v : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 128u, 255u}) {
            Set(5, g.field, v);
            const bool listed = g.active.count(v) != 0;
            const u32 want = g.allBut ? !listed : g.active.empty() ? v != 0 : listed;
            EXPECT_EQ(CallChanging(g.routine, {e}, {}), want)
                << std::hex << g.routine.address << " " << std::dec << v;
            Set(5, g.field, 0);
        }
}

TEST_F(StatusGroupsTest, GroupF1ByValueOrTheLeaderTest) {
    // Value 1 passes through the leader test, 2 and 4 by themselves.
    Ov29Through(EntityKind1LeaderTest_routine.address, &EntityKind1LeaderTest); // recorded on the way
    for (u32 v : {0u, 1u, 2u, 3u, 4u, 5u, 255u}) {
        Set(5, kDataByteF1, v);
        EXPECT_EQ(CallChanging(EntityStatusF1Active_routine, {e, 0}, {}), v == 1 || v == 2 || v == 4 ? 1u : 0u) << v;
    }
    Set(5, kDataByteF1, 0);
    LeadsByHeldRecord(5);
    EXPECT_EQ(CallChanging(EntityStatusF1Active_routine, {e, 0}, {}), 0u);
    ForgetCalls();
    EXPECT_EQ(CallChanging(EntityStatusF1Active_routine, {e, 7}, {}), 1u) << "the flag handed on";
    ExpectCallsTo(EntityKind1LeaderTest_routine, {{e, 7}}); // (entity, flag)
    held[e] = {111};
    EXPECT_EQ(CallChanging(EntityStatusF1Active_routine, {e, 7}, {}), 0u) << "condition 111 hides the held record";
}

TEST_F(StatusGroupsTest, CombinedTestsOverBdC4D0) {
    const struct {
        u32 bd, c4, d2, d0, bf;
        u32 bdC4, free, c4D0;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 1, 0},    {6, 0, 0, 0, 0, 1, 1, 1},   {0x80, 0, 0, 0, 0, 1, 1, 1},
        {0xFF, 0, 0, 0, 0, 1, 1, 1}, {2, 0, 0, 0, 0, 0, 1, 0},   {4, 0, 0, 0, 0, 0, 1, 0},
        {1, 0, 0, 0, 0, 1, 0, 1},    {5, 0, 0, 0, 0, 1, 0, 1},   {3, 0, 0, 0, 0, 1, 0, 1},
        {0, 1, 0, 0, 0, 1, 0, 1},    {0, 6, 0, 0, 0, 1, 0, 1},   {0, 7, 0, 0, 0, 0, 0, 0},
        {0, 8, 0, 0, 0, 0, 1, 0},    {0, 255, 0, 0, 0, 0, 1, 0}, {0, 3, 0, 0, 0, 0, 0, 1},
        {0, 4, 0, 0, 0, 0, 0, 1},    {0, 2, 0, 0, 0, 0, 0, 0},   {0, 0, 1, 0, 0, 1, 1, 1},
        {0, 0, 2, 0, 0, 0, 1, 0},    {0, 0, 0, 7, 0, 0, 1, 1},   {0, 0, 0, 3, 0, 0, 1, 1},
        {0, 0, 0, 1, 0, 0, 1, 1},    {0, 0, 0, 2, 0, 0, 1, 0},   {0, 0, 0, 0, 4, 0, 1, 1},
        {0, 0, 0, 0, 3, 0, 1, 0},
    };
    Set(5, kDataStatusBE, 0x5A);     // the byte after +0xBD, no part of these tests
    Set(5, kDataStatusC4 + 1, 0x3C); // nor the byte after +0xC4
    for (const auto& c : cases) {
        Set(5, kDataStatusBD, c.bd);
        Set(5, kDataStatusC4, c.c4);
        Set(5, kDataStatusD2, c.d2);
        Set(5, kDataStatusD0, c.d0);
        Set(5, kDataStatusBF, c.bf);
        const std::string at = std::to_string(c.bd) + " " + std::to_string(c.c4) + " " + std::to_string(c.d2) + " " +
                               std::to_string(c.d0) + " " + std::to_string(c.bf);
        EXPECT_EQ(CallChanging(EntityStatusBDC4Test_routine, {e}, {}), c.bdC4) << at;
        EXPECT_EQ(CallChanging(EntityStatusBDC4Test_at_02300D00_routine, {e}, {}), c.bdC4) << at;
        EXPECT_EQ(CallChanging(EntityStatusBDC4Free_routine, {e}, {}), c.free) << at;
        EXPECT_EQ(CallChanging(EntityStatusC4D0Test_routine, {e}, {}), c.c4D0) << at;
    }
}

TEST_F(StatusGroupsTest, AnythingAClearWouldTouch) {
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    const struct {
        u32 field, value;
    } marks[] = {{kDataStatusBD, 4}, {kDataStatusBF, 9},       {kDataStatusC4, 2},  {kDataStatusD0, 1},
                 {kDataByteD8, 6},   {kDataStatusE0, 1},       {kDataStatusEC, 2},  {kDataByteF1, 4},
                 {kDataStatusF3, 1}, {kDataStatusF5, 1},       {kDataFlagFE, 1},    {kDataByte106, 3},
                 {kDataBytes119, 1}, {kDataBytes119 + 4, 200}, {kDataFlagFE, 0x80}, {kDataByte106, 0xFF}};
    for (const auto& m : marks) {
        Set(5, m.field, m.value);
        EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 1u) << std::hex << m.field;
        Set(5, m.field, 0);
    }
    // Values a group does not count leave the entity clear.
    for (const auto& m : std::vector<std::pair<u32, u32>>{{kDataStatusBD, 5},
                                                          {kDataStatusC4, 3},
                                                          {kDataByteD8, 3},
                                                          {kDataStatusE0, 2},
                                                          {kDataStatusEC, 1},
                                                          {kDataByteF1, 3},
                                                          {kDataBytes119 + 5, 1},
                                                          {kDataByte105, 1}}) {
        Set(5, m.first, m.second);
        EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u) << std::hex << m.first;
        Set(5, m.first, 0);
    }
    // An action record counts with bit 0 of its flags and of its state halfword.
    const u32 record2 = d + kDataObjects + 2 * 8;
    Put8(record2, 1);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    Put16(record2 + 2, 0xFFFE);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    Put16(record2 + 2, 1);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 1u);
    Put8(record2, 0xFE);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    Put8(d + kDataObjects + 4 * 8, 1); // the fifth record is not looked at
    Put16(d + kDataObjects + 4 * 8 + 2, 1);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    // The flag reaches the F1 group's leader test.
    LeadsByHeldRecord(5);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityAnyStatusActive_routine, {e, 5}, {}), 1u);
}

TEST_F(StatusGroupsTest, PointsAtMostAQuarter) {
    constexpr u32 kCapPool = 0x02300814;
    const struct {
        s32 points, max, bonus, cap;
        u32 want;
    } cases[] = {
        {2, 10, 0, 10, 1},
        {3, 10, 0, 10, 0},
        {2, 10, 0, 999, 1},
        {3, 6, 6, 999, 1},
        {4, 6, 6, 999, 0},
        {25, 100, 0, 100, 1},
        {25, 200, 0, 100, 1},
        {26, 200, 0, 100, 0},
        {-1, -5, 0, 999, 1},
        {-2, -5, 0, 999, 1},
        {0, -5, 0, 999, 0}, // quarter of -5 is -1
        {8191, 32767, 32767, 0x7FFFFFFF, 1},
        {-32768, 0, 0, -4, 1},
        {0, 3, 0, 999, 1},
        {0, 3, -7, 999, 0}, // the base maximum is signed as well: -4 in all, a quarter of -1
    };
    for (const auto& c : cases) {
        Plant32(kCapPool, static_cast<u32>(c.cap));
        Put16(d + kDataPoints, static_cast<u32>(c.points));
        Put16(d + kDataBonusMax, static_cast<u32>(c.max));
        Put16(d + kDataBaseMax, static_cast<u32>(c.bonus));
        EXPECT_EQ(CallChanging(EntityPointsAtMostQuarter_routine, {e}, {}), c.want)
            << c.points << " " << c.max << " " << c.bonus << " " << c.cap;
    }
}

TEST_F(StatusGroupsTest, LiveEntityStatBitAndModeByteTests) {
    EXPECT_EQ(CallChanging(EntityExists_at_023000E4_routine, {0}, {}), 0u);
    EXPECT_EQ(CallChanging(EntityExists_at_023000E4_routine, {e}, {}), 1u);
    Plant32(e + kEntKind, kKindScratch);
    EXPECT_EQ(CallChanging(EntityExists_at_023000E4_routine, {e}, {}), 1u);
    Free(e);
    EXPECT_EQ(CallChanging(EntityExists_at_023000E4_routine, {e}, {}), 0u);
    PutActor(5);

    Set(5, kDataSide, 0);
    Plant32(d + kDataStatsBits, 0x00000001);
    Plant32(d + kDataStatsBits + 4, 0x80000000);
    for (auto [n, want] : std::vector<std::pair<u32, u32>>{{0, 1}, {1, 0}, {63, 1}, {32, 0}, {31, 0}})
        EXPECT_EQ(CallChanging(EntityBit228Test_routine, {e, n}, {}), want) << n;
    Set(5, kDataSide, 1);
    EXPECT_EQ(CallChanging(EntityBit228Test_routine, {e, 0}, {}), 0u) << "the second side has no stat bits";
    Set(5, kDataSide, 0x80);
    EXPECT_EQ(CallChanging(EntityBit228Test_routine, {e, 0}, {}), 0u) << "any non-zero side byte";

    const struct {
        u32 leader, a8, flag, want;
    } a8[] = {{0, 3, 1, 1}, {0, 3, 0, 0}, {0, 2, 1, 0}, {1, 0, 1, 0}, {0, 3, 0x100, 1}};
    for (const auto& c : a8) {
        Set(5, kDataLeader, c.leader);
        Set(5, kDataBehaviour, c.a8);
        EXPECT_EQ(CallChanging(EntityByteA8Is3IfSet_routine, {e, c.flag}, {}), c.want) << c.leader << c.a8 << c.flag;
    }
}

TEST_F(StatusGroupsTest, VeneersContinueAtTheirPoolWords) {
    constexpr u32 kShown = 0x022E0100, kTail = 0x022E0200;
    Plant32(0x022FFF58, kShown);
    Plant32(0x02300DC8, kTail);
    Ov29Fake(kShown, [](u32* r) { return r[0] + r[1]; });
    Ov29Fake(kTail, [](u32* r) { return r[0] * 2; });
    EXPECT_EQ(CallChanging(EntityShownCheck1_routine, {e, 0, 3, 4}, {}), e + 1);
    EXPECT_EQ(CallChanging(TailCallPoolRoutine_routine, {e, 9, 8, 7}, {}), 2 * e);
    const auto a = CallsTo(kShown).at(0), b = CallsTo(kTail).at(0);
    EXPECT_EQ((std::vector<u32>{a.r0, a.r1, a.r2, a.r3}), (std::vector<u32>{e, 1, 3, 4}));
    EXPECT_EQ((std::vector<u32>{b.r0, b.r1, b.r2, b.r3}), (std::vector<u32>{e, 9, 8, 7}));
    EXPECT_EQ(a.lr, fentest::kTestReturn);
    EXPECT_EQ(b.lr, fentest::kTestReturn);
}

} // namespace
} // namespace status_groups_test

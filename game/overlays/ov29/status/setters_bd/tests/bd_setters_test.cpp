// Status group +0xBD: the gate's refusals in order, the store of value 1
// with its halving, and the setters' writes, counters and messages. The
// gate's conditions, the names, the log, the random draws, the effect
// wrappers and the mask rebuild are real; the ROM routines behind the two
// display veneers and the follow-up of a newly set status answer by their
// contracts.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace bd_setters_test {
namespace {
using namespace status_setter_fixture;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;

// The gate's pool words and the setters' message pools.
constexpr u32 kGatePools[] = {0x02311B80, 0x02311B84, 0x02311B88, 0x02311B8C, 0x02311B90};
constexpr u32 kAPools[] = {0x02312060, 0x02312064, 0x02312068};
constexpr u32 kBPools[] = {0x02311D54, 0x02311D58, 0x02311D5C};
constexpr u32 kDPools[] = {0x02311E64, 0x02311E68, 0x02311E6C};
constexpr u32 kCPools[] = {0x02311F74, 0x02311F78, 0x02311F7C};
constexpr u32 kARate = 0x0231205C;
using ov29log::InPools;
using ov29log::kIdHigh;
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    const bool pooled = InPools(kGatePools, text) || InPools(kAPools, text) || InPools(kBPools, text) ||
                        InPools(kDPools, text) || InPools(kCPools, text);
    return pooled ? kIdHigh | text : text;
}
constexpr u32 kRefresh = RefreshStatusMask_routine.address;

class StatusBDTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) {
        const u32 e = FreshActor(slot);
        Put8(e + kEntAnimStep, 0);
        return e;
    }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        for (u32 p : kGatePools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kAPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kBPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kDPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kCPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        Ov29Through(kRefresh, &RefreshStatusMask);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        ForgetCalls();
    }
    u32 Gate(u32 b, u32 d5, u32 log) {
        Forget();
        return Call(StatusGateBD_routine, {user, target, b, d5}, {log}).r0;
    }
    std::vector<u32> Reacted() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kReact)) {
            EXPECT_EQ(c.r0, user);
            EXPECT_EQ(c.r1, target);
            out.push_back(1);
        }
        return out;
    }
    // The bytes around the group's two bytes hold values of their own, the
    // queued directions' neighbours too; the target's records watched.
    std::unique_ptr<ov29watch::MemoryRecordWatch> Watch(u32 bd, u32 be) {
        PlantBytes(d + kDataStatusBD - 1, {0x71, static_cast<u8>(bd), static_cast<u8>(be), 0x72});
        PlantBytes(d + kDataQueued177 - 1, {0x73, 0x11, 0x12, 0x74});
        return std::unique_ptr<ov29watch::MemoryRecordWatch>(
            new ov29watch::MemoryRecordWatch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}}));
    }
    // What a call may change besides its own rows: the rebuilt mask (taken
    // as left, the rebuild asked for the target once), and the animation the
    // display asks for (the picks' tests check it).
    std::vector<ChangedBytes> With(const std::vector<ChangedBytes>& rows) {
        ExpectCallsTo(kRefresh, {{target}});
        std::vector<ChangedBytes> out = {At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                                         At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4)),
                                         At8(target + kEntAnimStep, Peek8(target + kEntAnimStep)),
                                         At8(target + kEntAnimRequest, Peek8(target + kEntAnimRequest))};
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
    // Each text logged handed to the log whole, as (user, target, id).
    void ExpectLogArgs(const std::vector<u32>& texts) {
        std::vector<fentest::ArgList> rows;
        for (u32 t : texts) rows.push_back({user, target, Sent(t)});
        ExpectCallsTo(kLog2, rows);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(StatusBDTest, GateRefusesByTheFirstTestThatHolds) {
    EXPECT_EQ(Gate(1, 1, 1), 0u);
    ASSERT_FALSE(CallsTo(kName).empty());
    EXPECT_EQ(CallsTo(kName)[0].r1, target) << "the name slot first";

    // Each refusal alone: its message under the log flag.
    const struct {
        u32 condition;
        u32 text;
    } conditions[] = {{17, 0x1B80}, {54, 0x1B84}, {73, 0x1B88}};
    for (const auto& c : conditions) {
        Condition(target, c.condition);
        EXPECT_EQ(Gate(0, 0, 1), 1u) << c.condition;
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << c.condition;
        ExpectLogArgs({c.text});
        EXPECT_EQ(Gate(0, 0, 0), 1u);
        EXPECT_TRUE(lines.empty()) << "silent without the log flag";
        Condition(target, c.condition, false);
    }
    // Condition 54 held by the target but bypassed by the user's 83.
    Condition(target, 54);
    Condition(user, 83);
    EXPECT_EQ(Gate(0, 0, 1), 0u);
    Condition(target, 54, false);
    // The held record with value 28.
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 28);
    EXPECT_EQ(Gate(0, 0, 1), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x1B8C});
    ExpectLogArgs({0x1B8C});
    Put16(d + kDataHeldItem + kGameRecId, 29);
    // The D5 gate only with its flag.
    Put8(d + kDataStatusD5, 2);
    EXPECT_EQ(Gate(0, 0, 1), 0u);
    EXPECT_EQ(Gate(0, 1, 1), 1u);
    ExpectCallsTo(kD5Gate, {{user, target, 1}}); // (user, target, the log flag passed on)
    // The B gate only with its flag: a party-side target shielded by bit 89
    // refuses with the shield's line, logged under the log flag only.
    Put8(d + kDataStatusD5, 0);
    Plant32(0x023024DC, 0x24DC);
    const u32 side = Peek8(d + kDataSide), d8 = Peek8(d + kDataByteD8);
    Put8(d + kDataSide, 0);
    Put8(d + kDataByteD8, 2); // named as a party member
    Plant32(d + kDataStatsBits + 8, 1u << (89 - 64));
    EXPECT_EQ(Gate(0, 0, 1), 0u) << "without the B flag the shield is not asked";
    EXPECT_TRUE(lines.empty());
    for (const u32 log : {1u, 0u}) {
        EXPECT_EQ(Gate(1, 0, log), 1u) << log;
        EXPECT_EQ(Logged(), log ? std::vector<u32>{0x24DC} : std::vector<u32>{}) << log;
    }
    Plant32(d + kDataStatsBits + 8, 0);
    EXPECT_EQ(Gate(1, 0, 1), 0u) << "no shield bit: the B gate passes";
    Put8(d + kDataSide, side);
    Put8(d + kDataByteD8, d8);
    // A missing target refuses silently.
    fentest::MemoryWatch own = WatchMemory();
    EXPECT_EQ(Call(StatusGateBD_routine, {user, 0, 1, 1}, {1}).r0, 1u);
    own.ExpectStores({});
    // The byte form reads only the low byte of its stacked word.
    Put8(d + kDataStatusD5, 0);
    Condition(target, 17);
    Forget();
    fentest::MemoryWatch own2 = WatchMemory();
    EXPECT_EQ(Call(StatusGateBDByte_routine, {user, target, 0, 0}, {0x100}).r0, 1u);
    own2.ExpectStores({});
    EXPECT_TRUE(lines.empty());
}

TEST_F(StatusBDTest, StoreHalvesUnderCondition47) {
    const struct {
        u32 before, turns;
        bool halves;
        u32 want, status, counter;
    } cases[] = {
        {0, 9, true, 0, 1, 4},    {0, 127, true, 0, 1, 127},      {0, 1, true, 0, 1, 1},
        {0, 9, false, 0, 1, 9},   {4, 6, false, 0, 1, 6},         {1, 9, false, 1, 1, 50},
        {3, 9, false, 2, 3, 50},  {0, 0xFFFFFFFD, true, 0, 1, 1}, // -3 halves to -1, raised to 1
        {0, 126, true, 0, 1, 63}, {0, 128, true, 0, 1, 64},       // beside the permanent count
        {2, 9, false, 0, 1, 9},   {5, 9, false, 0, 1, 9},
    };
    for (const auto& c : cases) {
        Condition(target, 47, c.halves);
        Forget();
        const auto watch = Watch(c.before, 50);
        EXPECT_EQ(Call(StoreStatusBD_1_routine, {target, c.turns}).r0, c.want) << c.before << " " << c.turns;
        watch->ExpectChanges(With({At8(d + kDataStatusBD, c.status), At8(d + kDataStatusBE, c.counter)}));
        EXPECT_EQ(Peek8(d + kDataStatusBD), c.status);
        EXPECT_EQ(Peek8(d + kDataStatusBE), c.counter) << c.before << " " << c.turns << " " << c.halves;
        EXPECT_EQ(Peek32(d + kDataStatusMask) & 1, 1u) << "the mask rebuilt on every path";
    }
    EXPECT_EQ(Call(StoreStatusBD_1_routine, {0, 5}).r0, 0u);
}

TEST_F(StatusBDTest, ValueTwoDrawsItsCounterAndReportsAReplacement) {
    Rate(kARate, 0, 3, 9);
    for (u32 before : {0u, 1u, 3u, 5u, 4u, 6u, 2u}) {
        PlantDraws({{6, 2}}); // StreamRandRange(3, 9): 3 + 2
        Forget();
        const auto watch = Watch(before, 40);
        Call(SetStatusBD_A_routine, {user, target});
        if (before == 2) {
            watch->ExpectChanges(With({}));
            EXPECT_EQ(Logged(), std::vector<u32>{0x2068});
            ExpectLogArgs({0x2068});
            EXPECT_EQ(Peek8(d + kDataStatusBE), 40u);
            continue;
        }
        // The animation the target's statuses ask for lands in its entity record.
        watch->ExpectChanges(
            With({At8(d + kDataStatusBD, 2), At8(d + kDataStatusBE, 6), At8(d + kDataQueued177, 0xFF),
                  At8(d + kDataQueued178, 0xFF), At8(target + kEntAnimRequest, Peek8(target + kEntAnimRequest)),
                  At8(target + kEntAnim, Peek8(target + kEntAnim)),
                  At8(target + kEntFacingRequest, Peek8(target + kEntFacingRequest)),
                  At8(target + kEntFacing, Peek8(target + kEntFacing)),
                  At8(target + kEntAnimState, Peek8(target + kEntAnimState)),
                  At8(target + kEntAnimFlag, Peek8(target + kEntAnimFlag))}));
        EXPECT_EQ(Peek8(d + kDataStatusBD), 2u);
        EXPECT_EQ(Peek8(d + kDataStatusBE), 6u) << "the drawn 5, plus one";
        EXPECT_EQ(Peek8(d + kDataQueued177), 0xFFu);
        EXPECT_EQ(Peek8(d + kDataQueued178), 0xFFu);
        const bool replaced = before == 1 || before == 3 || before == 5;
        const std::vector<u32> want = replaced ? std::vector<u32>{0x2060, 0x2064} : std::vector<u32>{0x2064};
        EXPECT_EQ(Logged(), want) << before;
        ExpectLogArgs(want);
        EXPECT_TRUE(Reacted().empty());
    }
    // A target whose record is free (kind 0) is not there: nothing set, named or logged.
    Plant32(target + kEntKind, 0);
    Forget();
    const auto gone = Watch(0, 40);
    Call(SetStatusBD_A_routine, {user, target});
    gone->ExpectChanges({});
    EXPECT_TRUE(CallsTo(kName).empty());
    EXPECT_TRUE(Logged().empty());
}

TEST_F(StatusBDTest, KeepingSettersAndValueFour) {
    // SetStatusBD_D keeps the counter of any value but 0 and 4; B only of 3.
    const struct {
        u32 routine;
        u32 before;
        bool halves;
        u32 counter;
        std::vector<u32> texts;
        u32 status;
        u32 argument;
    } cases[] = {
        {0, 1, false, 50, {0x1E64}, 5, 9},     {0, 4, false, 9, {0x1E68}, 5, 9},  {0, 0, true, 4, {0x1E68}, 5, 9},
        {0, 3, false, 50, {0x1E64}, 5, 9},     {0, 5, false, 50, {0x1E64}, 5, 9}, {0, 6, false, 50, {0x1E64}, 5, 9},
        {1, 4, false, 9, {0x1D58}, 3, 9},      {1, 5, false, 9, {0x1D58}, 3, 9},  {0, 2, false, 50, {0x1E6C}, 2, 9},
        {1, 3, false, 50, {0x1D54}, 3, 9},     {1, 1, true, 4, {0x1D58}, 3, 9},   {1, 0, false, 9, {0x1D58}, 3, 9},
        {1, 0, true, 0x4D, {0x1D58}, 3, 0x9A}, // past a signed byte: halved as the byte it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.routine << " " << c.before << " " << c.argument);
        Condition(target, 47, c.halves);
        Forget();
        const auto watch = Watch(c.before, 50);
        Call(c.routine == 0 ? SetStatusBD_D_routine : SetStatusBD_B_routine, {user, target, c.argument});
        watch->ExpectChanges(With({At8(d + kDataStatusBD, c.status), At8(d + kDataStatusBE, c.counter)}));
        EXPECT_EQ(Logged(), c.texts) << c.routine << " " << c.before;
        ExpectLogArgs(c.texts);
        ExpectCallsTo(kRefresh, {{target}});
        const bool set = c.texts[0] == 0x1D58;
        EXPECT_EQ(Reacted().size(), set ? 1u : 0u);
        if (c.before != 2) {
            EXPECT_EQ(CallsTo(c.routine == 0 ? kVeneerTargetD : kVeneerTargetB).size(), 1u) << "the display";
        }
    }
    Forget();
    Put8(d + kDataStatusBD, 1);
    Put8(d + kDataStatusBE, 1);
    Condition(target, 47);
    Put8(d + kDataStatusBD, 0);
    Call(SetStatusBD_B_routine, {user, target, 1});
    EXPECT_EQ(Peek8(d + kDataStatusBE), 1u) << "half of 1 raised to 1";

    const struct {
        u32 before;
        std::vector<u32> texts;
        u32 status;
        bool reacts;
    } fours[] = {{0, {0x1F74}, 4, true},
                 {3, {0x1F78}, 3, false},
                 {2, {3344}, 2, false},
                 {4, {0x1F7C}, 4, false},
                 {9, {0x1F74}, 9, true}};
    for (const auto& c : fours) {
        Forget();
        const auto watch = Watch(c.before, 50);
        Call(SetStatusBD_C_routine, {user, target, 6});
        watch->ExpectChanges(
            With({At8(d + kDataStatusBD, c.status), At8(d + kDataStatusBE, c.before == 0 ? 6u : 50u)}));
        EXPECT_EQ(Logged(), c.texts) << c.before;
        ExpectLogArgs(c.texts);
        ExpectCallsTo(kRefresh, {{target}});
        EXPECT_EQ(Reacted().size(), c.reacts ? 1u : 0u) << c.before;
    }
}

} // namespace
} // namespace bd_setters_test

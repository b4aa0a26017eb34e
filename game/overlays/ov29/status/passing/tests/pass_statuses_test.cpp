// Passing every status of a user to its target with the real per-group
// pass routines (the five the interpreter runs doubled): their order, the
// bytes +0x106 and +0xFE through their real setters' check-only answers, the
// slot counters behind both real guards, the action-record marks, the
// target's name without +0xD8 value 2, and the closing text by the pass
// result. The guards' action-tile class answers by its contract; a target
// with +0xD5 at 2 is one the D5 guard refuses.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_clear_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace pass_statuses_test {
namespace {
using namespace status_clear_fixture;

constexpr u32 kRefresh = RefreshStatusMask_routine.address, kBF1 = SetStatusBF_B_routine.address;
constexpr u32 kClassBits = 0x021A6000;
constexpr u32 kMembers[] = {PassStatusBD_routine.address, PassStatusBF_routine.address, PassStatusC4_routine.address,
                            PassStatusD0_routine.address, PassStatusD8_routine.address, PassStatusE0_routine.address,
                            PassStatusEC_routine.address, PassStatusF1_routine.address, PassStatusF3_routine.address,
                            PassStatusF5_routine.address};
// The translated members, in the order above; null for those left to the
// interpreter.
void (*const kMemberBodies[])() = {&PassStatusBD, &PassStatusBF, &PassStatusC4, nullptr,       nullptr,
                                   nullptr,       &PassStatusEC, nullptr,       &PassStatusF3, nullptr};
constexpr u32 Id(u32 pool) { return 0x1000 + (pool & 0xFFF); }
constexpr u32 kNothing = Id(0x02305F54), kTaken = Id(0x02305F58), kGiven = Id(0x02305F5C), kD5Shield = Id(0x02301990),
              kTrait123 = Id(0x02301A08);
// The passing's own text pool words hold their id with a high halfword the
// text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr u32 Sent(u32 text) { return text == kNothing || text == kTaken || text == kGiven ? kIdHigh | text : text; }

class PassStatusesTest : public StatusClearFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusClearFixture::Healthy(slot);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        return e;
    }
    void SetUp() override {
        StatusClearFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        // Second-side creatures go by their own names.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        shownOfRecordsOnly = true;
        for (u32 pool : {0x02305F54u, 0x02305F58u, 0x02305F5Cu}) Plant32(pool, kIdHigh | Id(pool));
        Plant32(0x02301990, Id(0x02301990));
        for (u32 i = 0; i < 10; i++) {
            if (kMemberBodies[i] != nullptr) {
                Ov29Through(kMembers[i], kMemberBodies[i]);
                continue;
            }
            // (user, target) -> the pass result; the groups these tests give
            // the user are never theirs, so nothing passes.
            Ov29Fake(kMembers[i], [this](u32* r) {
                EXPECT_EQ(std::vector<u32>({r[0], r[1]}), std::vector<u32>({user, target}));
                return 0u;
            });
        }
        Ov29Through(kRefresh, &RefreshStatusMask);
        // The guards' action-tile class (AmbientIndexFor(target)); class 1
        // with trait 123 shields the target.
        Plant32(0x02301A08, kTrait123);
        UseNoConditions();
        Ov29Through(AmbientIndexFor_routine.address, &AmbientIndexFor, [this](u32* r) { EXPECT_EQ(r[0], target); });
        Plant32(0x02301B24, kClassBits);
        Fill(kClassBits, 16, 0);
        Ov29Returns(kBF1, 1);
        Ov29Through(SetEntityAnimation_routine.address, &SetEntityAnimation);
        // The slot level: the number of non-zero counters +0x119..+0x11D.
        Ov29Fake(kSlotLevel, [](u32* r) {
            u32 n = 0;
            for (u32 i = 0; i < 5; i++) n += RecompRead8(RecompRead32(r[0] + kEntData) + 0x119 + i) != 0;
            return n;
        });
        user = Healthy(3);
        target = Healthy(12);
        u = Data(user);
        t = Data(target);
        Forget();
    }
    void Pass() {
        Forget();
        watch_ = std::make_unique<ov29watch::RecordWatch>(
            *nds, std::initializer_list<ov29watch::Span>{
                      {user, kGridEntityBytes}, {u, kDataBytes}, {target, kGridEntityBytes}, {t, kDataBytes}});
        Call(PassStatusesToTarget_routine, {user, target, 0xAAAA, 0xBBBB});
    }
    // Within both actors' records: `rows` and both rebuilt masks, nothing else.
    void ExpectRecords(std::vector<fentest::ChangedBytes> rows) {
        for (u32 d : {u, t})
            rows.insert(rows.end(), {fentest::At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                                     fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))});
        watch_->ExpectChanges(rows);
    }
    std::unique_ptr<ov29watch::RecordWatch> watch_;
    // The target refused by the D5 guard, shielded by trait 123, and
    // holding kind byte 14 (which +0xFE asks for).
    void Target(bool d5Refuses, bool shielded, bool byte14) {
        Put8(t + kDataStatusD5, d5Refuses ? 2 : 0);
        Put8(t + kDataTraits, shielded ? 123 : 0);
        SetMs8(kMsEventByteCD38, shielded ? 1 : 0);
        Put8(t + kDataKindBytes, byte14 ? 14 : 3);
    }

    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLogCalls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, u = 0, t = 0;
};

TEST_F(PassStatusesTest, AUserWithoutStatusesPassesNothing) {
    Pass();
    EXPECT_TRUE(OrderOf(std::initializer_list<u32>{kMembers[0], kMembers[9]}).empty());
    EXPECT_EQ(Logged(), std::vector<u32>{kNothing});
    ExpectLogCalls(std::vector<u32>{kNothing});
    EXPECT_TRUE(effects.empty());
    ExpectCallsTo(kRefresh, {{user}, {target}});
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>{{0, u}, {1, t}}));
    ExpectRecords({});
}

TEST_F(PassStatusesTest, TheTenGroupsInTheirOrder) {
    Put8(u + 0xBF, 1);
    Pass();
    std::vector<u32> order;
    for (u32 a : CallOrder())
        for (u32 m : kMembers)
            if (a == m) order.push_back(a);
    EXPECT_EQ(order, std::vector<u32>(std::begin(kMembers), std::end(kMembers)));
    for (u32 m : kMembers) ExpectCallsTo(m, {{user, target}}); // (user, target), each member once
    ExpectRecords({fentest::At8(t + 0xBF, 1), fentest::At8(u + 0xBF, 0)});
    EXPECT_EQ(Logged(), std::vector<u32>{kGiven});
    ExpectLogCalls(std::vector<u32>{kGiven});
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{user, 21}})) << "the user's status check";
    EXPECT_EQ(Mask(target) & MaskBit(0xBF), MaskBit(0xBF));
    EXPECT_EQ(Mask(user), 0u);
}

TEST_F(PassStatusesTest, FlagBytesThroughTheirSettersAnswers) {
    // The setters' check-only answers: both refuse a target the D5 guard
    // refuses (and log why), +0xFE also one without kind byte 14.
    const struct {
        u32 b106, bFE;
        bool d5Refuses, byte14;
        u32 t106, tFE;
        std::vector<u32> texts;
    } cases[] = {
        {3, 0, false, true, 3, 0, {kGiven}},  {3, 0, true, true, 0, 0, {kD5Shield, kTaken}},
        {0, 1, false, true, 0, 1, {kGiven}},  {0, 1, false, false, 0, 0, {kTaken}},
        {2, 1, false, false, 2, 0, {kGiven}}, {2, 1, true, true, 0, 0, {kD5Shield, kD5Shield, kTaken}},
    };
    for (const auto& c : cases) {
        // Each flag byte between bytes of their own.
        PlantBytes(u + 0x105, {0x41, static_cast<u8>(c.b106), 0x42});
        PlantBytes(u + 0xFD, {0x43, static_cast<u8>(c.bFE), 0x44});
        PlantBytes(t + 0x105, {0x45, 0, 0x46});
        PlantBytes(t + 0xFD, {0x47, 0, 0x48});
        Target(c.d5Refuses, false, c.byte14);
        Pass();
        ExpectRecords({fentest::At8(t + 0x106, c.t106), fentest::At8(t + 0xFE, c.tFE), fentest::At8(u + 0x106, 0),
                       fentest::At8(u + 0xFE, 0)});
        EXPECT_EQ(Peek8(t + 0x106), c.t106) << c.b106 << " " << c.bFE;
        EXPECT_EQ(Peek8(t + 0xFE), c.tFE);
        EXPECT_EQ(Peek8(u + 0x106), 0u);
        EXPECT_EQ(Peek8(u + 0xFE), 0u);
        EXPECT_EQ(Logged(), c.texts) << c.b106 << " " << c.bFE;
        ExpectLogCalls(c.texts);
    }
}

TEST_F(PassStatusesTest, SlotCountersBehindBothGuards) {
    Ov29Through(TargetBlockCheckD5_routine.address, &TargetBlockCheckD5); // recorded
    Ov29Through(TargetBlockCheckB_routine.address, &TargetBlockCheckB);
    const struct {
        std::vector<u8> counters;
        bool d5Refuses, shielded;
        bool copied;
        u32 text;
    } cases[] = {
        {{0, 4, 0, 0, 3}, false, false, true, kGiven},   // the last counter too
        {{0, 0, 0, 0, 0}, false, false, true, kNothing}, // zero bytes add nothing
        {{0, 4, 0, 0, 3}, true, false, false, kTaken},   // the level falls: taken
        {{0, 4, 0, 0, 3}, false, true, false, kTaken},   // the B guard, without its message
    };
    for (const auto& c : cases) {
        // The bytes beside both rows of counters hold values of their own.
        PlantBytes(u + 0x118,
                   {0x21, c.counters[0], c.counters[1], c.counters[2], c.counters[3], c.counters[4], 0x22});
        PlantBytes(t + 0x118, {0x23, 9, 9, 9, 9, 9, 0x24});
        Target(c.d5Refuses, c.shielded, false);
        Pass();
        // Both guards asked of (user, target) without their message, the B
        // guard only past the D5 one.
        ExpectCallsTo(TargetBlockCheckD5_routine, {{user, target, 0}});
        ExpectCallsTo(TargetBlockCheckB_routine, c.d5Refuses ? std::vector<fentest::ArgList>{}
                                                             : std::vector<fentest::ArgList>{{user, target, 0}});
        EXPECT_EQ(Bytes(t + 0x119, 5), c.copied ? c.counters : (std::vector<u8>{9, 9, 9, 9, 9}));
        EXPECT_EQ(Bytes(u + 0x119, 5), (std::vector<u8>{0, 0, 0, 0, 0}));
        EXPECT_EQ(Peek8(u + 0x118), 0x21u);
        EXPECT_EQ(Peek8(u + 0x11E), 0x22u);
        EXPECT_EQ(Peek8(t + 0x118), 0x23u);
        EXPECT_EQ(Peek8(t + 0x11E), 0x24u);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << "the guards log nothing here";
        ExpectLogCalls(std::vector<u32>{c.text});
    }
    // A blocked target with counters whose clearing keeps the user's level.
    Ov29Returns(kSlotLevel, 2);
    PlantBytes(u + 0x119, {1, 1, 0, 0, 0});
    Target(true, false, false);
    Pass();
    EXPECT_EQ(Bytes(u + 0x119, 5), (std::vector<u8>{0, 0, 0, 0, 0}));
    EXPECT_EQ(Logged(), std::vector<u32>{kNothing});
    ExpectLogCalls(std::vector<u32>{kNothing});
}

TEST_F(PassStatusesTest, ActionRecordMarksLeaveTheUser) {
    Put8(u + 0x124, 1);
    Put16(u + 0x126, 0x0003);
    Put8(u + 0x12C, 0);
    Put16(u + 0x12E, 0x0001);
    Put8(u + 0x13C, 1); // the last of the four
    Put16(u + 0x13E, 0x4001);
    fentest::MemoryWatch watch = WatchMemory();
    Pass();
    // Each mark cleared by a store of its whole halfword.
    std::vector<fentest::BusStore> marks;
    for (const auto& st : watch.Stores())
        for (u32 at : {0x126u, 0x12Eu, 0x136u, 0x13Eu})
            if (st.address == u + at) marks.push_back(st);
    EXPECT_EQ(marks, (std::vector<fentest::BusStore>{{u + 0x126, 2, 2}, {u + 0x13E, 2, 0x4000}}));
    EXPECT_EQ(Peek16(u + 0x126), 2u);
    EXPECT_EQ(Peek16(u + 0x12E), 1u);
    EXPECT_EQ(Peek16(u + 0x13E), 0x4000u);
    EXPECT_EQ(Logged(), std::vector<u32>{kTaken});
    ExpectLogCalls(std::vector<u32>{kTaken});
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{user, 21}}));
}

TEST_F(PassStatusesTest, TargetNamedWithoutItsD8ValueTwo) {
    // +0xD8 value 2 would name the target by its substitute text.
    std::vector<u32> d8AtName;
    Ov29Through(kCreature, &FormatCreatureName, [&](u32* r) {
        if (r[2] == t) d8AtName.push_back(Peek8(t + 0xD8));
    });
    for (u32 d8 : {2u, 5u}) {
        Put8(t + 0xD8, d8);
        Put8(t + 0xD9, 0x4C); // the group's next byte: its own
        d8AtName.clear();
        Pass();
        EXPECT_EQ(d8AtName, std::vector<u32>{d8 == 2 ? 0u : d8});
        EXPECT_EQ(Peek8(t + 0xD8), d8);
        EXPECT_EQ(Peek8(t + 0xD9), 0x4Cu);
        EXPECT_EQ(Named(1), PlainKindName(1)) << "the kind's name in slot 1";
    }
}

TEST_F(PassStatusesTest, AMissingEntityEndsThePass) {
    Put8(u + 0xBF, 1);
    Put8(u + 0x106, 1);
    for (u32 gone : {user, target}) {
        Free(gone);
        Pass();
        EXPECT_TRUE(Logged().empty());
        EXPECT_TRUE(names.empty());
        EXPECT_TRUE(CallsTo(kRefresh).empty());
        EXPECT_EQ(Peek8(u + 0xBF), 1u);
        EXPECT_EQ(Peek8(u + 0x106), 1u);
        Plant32(gone + kEntKind, kKindActor);
    }
    // A null user or target (the other one there): nothing stored anywhere,
    // no group, setter, guard, name or message asked.
    const std::pair<u32, u32> pairs[] = {{0, target}, {user, 0}};
    for (const auto& [from, to] : pairs) {
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(PassStatusesToTarget_routine, {from, to, 0xAAAA, 0xBBBB});
        watch.ExpectUnchanged();
        ExpectCallList({});
    }
}

} // namespace
} // namespace pass_statuses_test

// The queued work of the third list: the mark that raises a status halfword,
// the drop tests, the record each queued action uses (id 25 usable by the
// entity; a random record other than the excluded ids, with id 227 spent),
// the queued direction and which bytes are cleared. The real mark and counter
// routines, the held, +0xBD and entry tests, entity names, message log,
// sound request and seeded draw, and the effect resolution with its dispatch
// by its contract (effect_use.h); the rest doubled to its contract.
#include <vector>

#include "game/overlays/ov29/tests/effect_use.h"
#include "game/overlays/ov29/tests/move_fixture.h"

namespace queued_actions_test {
namespace {
using namespace move_fixture;

constexpr u32 kRaise = RaiseTargetHalfword30_routine.address, kBDIs = EntityStatusBDIs_routine.address,
              kUsable = EntryUsable_routine.address, kResolve = ResolveEffectMid_routine.address;
constexpr u32 kText178 = 0x1780, kText177 = 0x1770, kSound177 = 0x0177, kK = 300;
// The use text of a definition (3860 + its halfword +0x18) and the failed
// use's text.
constexpr u32 kUseText = 3860, kFailedText = ov29effectuse::TextIdOf(0x02322D3C);

class QueuedActionsTest : public MoveFixture,
                          public ov29steps::WithStepTests<QueuedActionsTest>,
                          public ov29waits::WithEffectWaits<QueuedActionsTest>,
                          public ov29effectuse::WithEffectUse<QueuedActionsTest> {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        // The effect resolution runs for real; each dispatch shows the user,
        // the id of the copy it resolved and the user's direction then.
        UseIdleEffects();
        UseSlotEffects(0);
        // RaiseTargetHalfword30 (actor, target).
        Ov29Fake(kRaise, [](u32* r) {
            EXPECT_NE(r[0], 0u) << "an actor";
            EXPECT_NE(r[1], 0u) << "a target";
        });
        Ov29Through(kBDIs, &EntityStatusBDIs);
        // The real entry test: usable while its counter lasts (no fixed id).
        Plant32(0x02324BE4, 0x7FFF);
        Ov29Through(kUsable, &EntryUsable);
        // One pass of each effect, on the user itself (target code 0x72).
        for (u32 id : {0u, 25u, 227u}) {
            Put8(kDefRecs + gamestate::kDefRecBytes * id + 13, 1);
            Put16(kDefRecs + gamestate::kDefRecBytes * id + 4, 0x72);
        }
        CacheLeader(Stand(0, 20, 20)); // a leader: the mode goes on
        onDispatch = [this](u32* r) {
            resolved.push_back(
                {r[1], RecompRead16(r[2] + 4), RecompRead8(RecompRead32(r[1] + kEntData) + kDataDirection)});
        };
        Plant32(0x022FF164, kText178);
        Plant32(0x022FEFC0, kText177);
        Plant32(0x022FEFC4, kSound177);
        Plant32(0x022FEFBC, kK);
        a = Stand(6, 10, 10);
        b = Stand(7, 12, 10);
        Third(1, a);
        Third(2, b);
        for (u32 e : {a, b}) {
            Fill(Data(e) + kDataObjects, 40, 0);
            Put8(Data(e) + kDataStatusBD, 1);
            Put8(Data(e) + kDataQueued177, 0xFF);
            Put8(Data(e) + kDataQueued178, 0xFF);
        }
        Forget();
    }
    static constexpr u32 Action(u32 data, u32 i) { return data + kDataObjects + 8 * i; }
    void SetAction(u32 data, u32 i, u32 flags, u32 id, u32 counter) {
        Put8(Action(data, i), flags);
        Put16(Action(data, i) + 4, id);
        Put8(Action(data, i) + 6, counter);
    }
    u32 Counter(u32 data, u32 i) { return Peek8(Action(data, i) + 6); }
    // The one resolution: (entity, not marked, no message value, relaxed,
    // not counted, the action copy in the caller's frame).
    void ExpectResolvedOnce(u32 entity) {
        const auto calls = CallsTo(kResolve);
        ASSERT_EQ(calls.size(), 1u);
        const u32 copy = calls[0].stack[1];
        EXPECT_GE(copy, calls[0].sp) << "within the routine's own frame";
        EXPECT_LE(copy + 8, kStackTop);
        ExpectCallsTo(kResolve, {{entity, 0, 0, 1, 0, copy}});
    }

    struct Resolved {
        u32 entity, id, direction;
        bool operator==(const Resolved&) const = default;
    };
    std::vector<Resolved> resolved;
    u32 a = 0, b = 0;
};

TEST_F(QueuedActionsTest, MarkRaisesTheHalfwordOnce) {
    const u32 last = Stand(8, 14, 10);
    Third(19, last); // the list's last entry
    Put8(Data(b) + 0x15C, 3);
    Put8(Data(last) + 0x15C, 1);
    Put8(Data(a) + 0x15C, 0);
    // The word after the list's last entry (the next table's first pointer)
    // leads to a marked actor: no entry of the list.
    const u32 past = Stand(9, 16, 10);
    Third(kThirdListSlots, past);
    Put8(Data(past) + 0x15C, 2);
    // The use counters beside the marks set: each mark is read and cleared as a byte.
    for (u32 e : {a, b, last}) Put8(Data(e) + kDataUseCounter, 0x5C);
    // The marks taken back and nothing else; RaiseTargetHalfword30 (actor,
    // target) on each marked entity itself.
    CallChanging(ApplyQueuedMark15C_routine, {},
                 {fentest::At8(Data(b) + 0x15C, 0), fentest::At8(Data(last) + 0x15C, 0)});
    ExpectCallsTo(kRaise, {{b, b}, {last, last}});
}

TEST_F(QueuedActionsTest, NothingQueuedNothingDone) {
    for (u32 e : {a, b}) Put8(Data(e) + kDataTurnCounter, 0x5C); // the byte after the queued one, not its
    // Past the list's last entry, an actor with both queued: no entry of the list.
    const u32 past = Stand(9, 16, 10);
    Third(kThirdListSlots, past);
    Put8(Data(past) + kDataQueued178, 0x02);
    Put8(Data(past) + kDataQueued177, 0x05);
    SetAction(Data(past), 0, 0x05, 227, 3);
    CallChanging(RunQueuedAction178_routine, {}, {});
    CallChanging(RunQueuedAction177_routine, {}, {});
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Sounds().empty());
}

TEST_F(QueuedActionsTest, DropTests) {
    // Held: status C4 1 (the +0xBD test left out of the hold test).
    const struct {
        u32 c4, bd, f3;
        bool dropped;
    } cases[] = {{0, 1, 0, false}, {1, 1, 0, true}, {0, 2, 0, true}, {0, 5, 1, true},
                 {0, 3, 2, false}, {6, 1, 0, true}, {0, 4, 0, true}};
    Ov29Through(EntityStatusC4Check_routine.address, &EntityStatusC4Check);
    for (const auto& c : cases) {
        ForgetCalls();
        Put8(Data(a) + kDataStatusC4, c.c4);
        Put8(Data(a) + kDataStatusBD, c.bd);
        Put8(Data(a) + kDataStatusF3, c.f3);
        Put8(Data(a) + kDataQueued178, 0x02);
        Put8(Data(a) + kDataQueued177, 0x05);
        Put8(Data(a) + kDataTurnCounter, 0x5C); // the byte after the queued one
        Call(RunQueuedAction178_routine, {});
        EXPECT_EQ(Peek8(Data(a) + kDataTurnCounter), 0x5Cu) << "the queued byte cleared alone";
        EXPECT_EQ(CallsTo(kResolve).size(), c.dropped ? 0u : 1u) << c.c4 << c.bd << c.f3;
        // (entity): the +0xBD test only for one the C4 test does not hold.
        ExpectCallsTo(kBDIs, c.c4 == 0 ? std::vector<fentest::ArgList>{{a}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(EntityStatusC4Check_routine, {{a, 1}}); // (entity, skip flag)
        EXPECT_EQ(Peek8(Data(a) + kDataQueued178), 0xFFu);
        EXPECT_EQ(Peek8(Data(a) + kDataQueued177), 0xFFu) << "the 178 routine clears both";
    }
}

TEST_F(QueuedActionsTest, Queue178UsesTheFirstUsableRecordOfId25) {
    const u32 d = Data(a);
    SetAction(d, 0, 0x01, 25, 3); // a non-leader may not use it: bit 2 clear
    SetAction(d, 1, 0x05, 25, 0); // not usable now
    SetAction(d, 2, 0x05, 25, 2);
    SetAction(d, 3, 0x15, 25, 9); // an old mark, which the new one replaces
    Put8(d + kDataQueued178, 0x0B);
    Put8(d + kDataDirection + 1, 0x6D); // the byte after the direction is not its
    Call(RunQueuedAction178_routine, {});
    EXPECT_EQ(Peek8(d + kDataDirection + 1), 0x6Du);
    EXPECT_EQ(resolved, (std::vector<Resolved>{{a, 25, 3}})) << "direction 0x0B & 7";
    // (entity, not marked, no message value, relaxed, not counted, the copy in the caller's frame).
    ASSERT_EQ(CallsTo(kResolve).size(), 1u);
    const auto resolve = CallsTo(kResolve)[0];
    EXPECT_EQ((std::vector<u32>{resolve.r0, resolve.r1, resolve.r2, resolve.r3, resolve.stack[0]}),
              (std::vector<u32>{a, 0, 0, 1, 0}));
    EXPECT_GE(resolve.stack[1], resolve.sp);
    EXPECT_LT(resolve.stack[1], kStackTop);
    ExpectResolvedOnce(a);
    // (entity, record, with the count and status tests): record 0 is not
    // asked for a non-leader, record 2 is the first usable one, record 3
    // not asked after it; then the resolution's own test of its copy.
    ExpectCallsTo(kUsable, {{a, Action(d, 1), 1}, {a, Action(d, 2), 1}, {a, resolve.stack[1], 1}});
    EXPECT_EQ(Counter(d, 2), 1u);
    EXPECT_EQ(Counter(d, 3), 9u);
    EXPECT_EQ(Peek8(Action(d, 2)) & 0x10, 0x10u) << "marked";
    EXPECT_EQ(Peek8(Action(d, 3)) & 0x10, 0u) << "the old mark cleared";
    EXPECT_EQ(Logged(), (std::vector<u32>{kText178, kUseText}));
    // Named in slot 0, and again by the resolution for its use text.
    EXPECT_EQ(names, (std::vector<std::pair<u32, u32>>(3, {0, d})));
    EXPECT_EQ(Named(0), PlainKindName(1));
    // A leader may use record 0.
    Put8(d + kDataLeader, 1);
    Put8(d + kDataQueued178, 0x01);
    resolved.clear();
    Call(RunQueuedAction178_routine, {});
    EXPECT_EQ(Counter(d, 0), 2u);
    // Without any such record the effect is still resolved, on an empty
    // copy, whose use fails.
    SetAction(d, 0, 0x00, 25, 3);
    SetAction(d, 1, 0x05, 0x119, 3); // usable, but its id only ends in 25's byte
    SetAction(d, 2, 0x00, 25, 3);
    SetAction(d, 3, 0x00, 25, 3);
    // The fifth action record after the four is usable with id 25: not one of the list.
    SetAction(d, 4, 0x05, 25, 3);
    Put8(d + kDataQueued178, 0x02);
    resolved.clear();
    lines.clear();
    ForgetCalls();
    Call(RunQueuedAction178_routine, {});
    ASSERT_EQ(CallsTo(kResolve).size(), 1u);
    ExpectResolvedOnce(a);
    // No record of id 25 in use: only the resolution's test of its copy.
    ExpectCallsTo(kUsable, {{a, CallsTo(kResolve)[0].stack[1], 1}});
    EXPECT_TRUE(resolved.empty()) << "an empty copy is not usable";
    EXPECT_EQ(Logged(), (std::vector<u32>{kText178, kUseText, kFailedText}));
    EXPECT_EQ(Peek8(d + kDataDirection), 2u);
    EXPECT_EQ(Counter(d, 4), 3u) << "the fifth record kept";
}

TEST_F(QueuedActionsTest, Queue177PicksARandomRecordAndSpends227) {
    Ov29Through(PlaySoundIfSet_routine.address, &PlaySoundIfSet); // recorded on the way to the sound
    const u32 d = Data(b);
    SetAction(d, 0, 0x01, 138, 1);
    SetAction(d, 1, 0x01, kK, 1);
    SetAction(d, 2, 0x00, 60, 1);
    SetAction(d, 3, 0x05, 227, 4);
    Put8(d + kDataQueued177, 0x06);
    Put8(d + kDataQueued178, 0x03);
    PlantDraws({{4, 1}}); // from record 1: 1 excluded, 2 not in use, 3 chosen
    Call(RunQueuedAction177_routine, {});
    EXPECT_EQ(DrawsTaken(), 1u);
    ExpectResolvedOnce(b);
    EXPECT_EQ(resolved, (std::vector<Resolved>{{b, 227, 6}}));
    EXPECT_EQ(Counter(d, 3), 3u) << "the record of id 227 is spent";
    EXPECT_EQ(Peek8(d + kDataQueued177), 0xFFu);
    EXPECT_EQ(Peek8(d + kDataQueued178), 0x03u) << "only its own byte";
    EXPECT_EQ(Logged(), (std::vector<u32>{kText177, kUseText}));
    EXPECT_EQ(Sounds(), std::vector<u32>{kSound177});
    ExpectCallsTo(PlaySoundIfSet_routine, {{b, kSound177}}); // (the entity acting, the sound)
    // Out of sight: neither its line nor the sound, the record still spent.
    hidden[b] = true;
    Put8(d + kDataQueued177, 0x06);
    Forget();
    Call(RunQueuedAction177_routine, {});
    EXPECT_EQ(Counter(d, 3), 2u);
    EXPECT_EQ(Logged(), std::vector<u32>{kUseText}) << "the resolution's use text goes to the log unseen too";
    EXPECT_TRUE(Sounds().empty());
    ExpectCallsTo(PlaySoundIfSet_routine, {{b, kSound177}}); // asked all the same: it is the one that stays quiet
    hidden[b] = false;

    // Only excluded ids in use: the byte is dropped, nothing else happens.
    SetAction(d, 3, 0x01, kK - 198, 4);
    Put8(d + kDataQueued177, 0x06);
    resolved.clear();
    Forget();
    Call(RunQueuedAction177_routine, {});
    ExpectCallsTo(kResolve, {});
    EXPECT_TRUE(resolved.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(Peek8(d + kDataQueued177), 0xFFu);
}

} // namespace
} // namespace queued_actions_test

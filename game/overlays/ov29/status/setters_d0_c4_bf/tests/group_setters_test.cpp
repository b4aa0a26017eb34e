// Setters of groups +0xD0 and +0xC4 and the +0xBF setter on the party:
// refusals and their messages under the log flag, check-only answers, the
// already-set path, the drawn counters and the release of bound entities.
// Conditions, names, the log, the draws, the effect wrappers, the mask
// rebuild and the +0xBF setter are real.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace group_setters_test {
namespace {
using namespace status_setter_fixture;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using ov29watch::MemoryRecordWatch;

constexpr u32 kD0BPools[] = {0x02312324, 0x02312328, 0x02312330, 0x02312334};
constexpr u32 kD0CPools[] = {0x02314534, 0x0231453C, 0x02314540};
constexpr u32 kC4Pools[] = {0x023131EC, 0x023131F0, 0x02312F68, 0x02312F70, 0x02312F74};
constexpr u32 kD0BRate = 0x0231232C, kD0CRate = 0x02314538, kC45Rate = 0x023131E8, kC4BRate = 0x02312F6C;
using ov29log::InPools;
using ov29log::kIdHigh;
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    return InPools(kD0BPools, text) || InPools(kD0CPools, text) || InPools(kC4Pools, text) ? kIdHigh | text : text;
}

class StatusGroupTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) { return FreshActor(slot); }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        for (u32 p : kD0BPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kD0CPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 p : kC4Pools) Plant32(p, kIdHigh | (p & 0xFFFF));
        // Rate records of one value each: [v, v + 1).
        Rate(kD0BRate, 0, 4, 5);
        Rate(kD0CRate, 1, 2, 3);
        Rate(kC45Rate, 2, 6, 7);
        Rate(kC4BRate, 3, 3, 4);
        Plant32(0x02312660, kModeStatePointerWord);
        Plant32(0x02313468, kModeStatePointerWord);
        user = Actor(4);
        target = Stand(5, 10, 10);
        Actor(5);
        d = Data(target);
        Ov29Through(RefreshStatusMask_routine.address, &RefreshStatusMask); // recorded: whose mask
        Ov29Through(kCreature, &FormatCreatureName);
        Ov29Through(kDraw, &StreamRandChance);
        ForgetCalls();
    }
    static constexpr u32 kCreature = FormatCreatureName_routine.address, kDraw = StreamRandChance_routine.address;
    // The names of a write: (message block, slot 0, data block, unread 0,
    // style 0) for a creature name, (slot 0, target, 0) for the plain one
    // (which names through the creature formatter in its turn); and its
    // counter's draw (target, rate record, adjust).
    void ExpectNamed(u32 on, bool creature) {
        if (creature) ExpectCallsTo(kCreature, {{kSecond + kSsParams, 0, Data(on), 0, 0}});
        ExpectCallsTo(kName, creature ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{0, on, 0}});
    }
    void ExpectDraw(u32 on, u32 rateIndex, u32 adjust) {
        ExpectCallsTo(kDraw, {{on, kRates + 4 * rateIndex, adjust}});
    }
    // The reactions after a status set on `on` (the fixture's target when 0).
    u32 Reactions(u32 on = 0) {
        // ApplyCondition6DFollowUp(user, target)
        const u32 set = on != 0 ? on : target;
        for (const auto& c : CallsTo(kReact))
            EXPECT_EQ((std::vector<u32>{c.r0, c.r1}), (std::vector<u32>{user, set}));
        return static_cast<u32>(CallsTo(kReact).size());
    }
    // The entity's data block watched; the rows given and the rebuilt mask may change.
    std::unique_ptr<MemoryRecordWatch> Watch(u32 entity) {
        watched = fentest::callLog.calls.size();
        return std::unique_ptr<MemoryRecordWatch>(new MemoryRecordWatch(*nds, {{Data(entity), kDataBytes}}));
    }
    // The mask as the rebuild left it, the entity's own rebuild the last
    // since the watch began (a mask left stale keeps the bytes it had; a
    // release before it rebuilds the entities it frees, the entity among them).
    std::vector<ChangedBytes> With(u32 entity, const std::vector<ChangedBytes>& rows) {
        const auto rebuilt = CallsTo(RefreshStatusMask_routine.address, watched);
        EXPECT_TRUE(!rebuilt.empty() && rebuilt.back().r0 == entity) << "the entity's mask rebuilt last";
        const u32 e = Data(entity);
        std::vector<ChangedBytes> out = {At32(e + kDataStatusMask, Peek32(e + kDataStatusMask)),
                                         At32(e + kDataStatusMask + 4, Peek32(e + kDataStatusMask + 4))};
        out.insert(out.end(), rows.begin(), rows.end());
        return out;
    }
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    size_t watched = 0;
    u32 user = 0, target = 0, d = 0;
};

TEST_F(StatusGroupTest, D0SettersRefuseCheckAndWrite) {
    struct Case {
        u32 routine, condition, refusedText;
    };
    const Case setters[] = {{SetStatusD0_B_routine.address, 41, 0x2324}, {SetStatusD0_C_routine.address, 31, 0x4534}};
    for (const auto& s : setters) {
        // The refusing condition, logged only under the log flag.
        Condition(target, s.condition);
        Put8(d + kDataStatusD0, 0);
        for (u32 log : {0u, 1u, 0x100u}) { // a log flag is the whole word
            Forget();
            EXPECT_EQ(CallAt(s.routine, {user, target, log, 0}).r0, 0u);
            EXPECT_EQ(Logged(), log ? std::vector<u32>{s.refusedText} : std::vector<u32>{});
            ExpectLog2(log ? std::vector<u32>{s.refusedText} : std::vector<u32>{});
            EXPECT_EQ(Peek8(d + kDataStatusD0), 0u);
        }
        Condition(target, s.condition, false);
        // The D5 gate refuses both.
        Put8(d + kDataStatusD5, 2);
        EXPECT_EQ(CallAt(s.routine, {user, target, 1, 0}).r0, 0u);
        Put8(d + kDataStatusD5, 0);
        // Check-only answers without writing or logging.
        Forget();
        const auto watch = Watch(target);
        EXPECT_EQ(CallAt(s.routine, {user, target, 1, 1}).r0, 1u);
        watch->ExpectUnchanged();
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(Peek8(d + kDataStatusD0), 0u);
    }
    // Value 7 over a 3: a new counter from the draw (4, plus one), the
    // neighbours of both bytes untouched.
    PlantBytes(d + kDataStatusD0 - 1, {0x41, 3, 0x42, 0x43});
    Forget();
    auto watch = Watch(target);
    EXPECT_EQ(Call(SetStatusD0_B_routine, {user, target, 0, 0}).r0, 1u);
    watch->ExpectChanges(With(target, {At8(d + kDataStatusD0, 7), At8(d + 0xD1, 5)}));
    EXPECT_EQ(Peek8(d + kDataStatusD0), 7u);
    EXPECT_EQ(Peek8(d + 0xD1), 5u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x2330});
    ExpectLog2(std::vector<u32>{0x2330});
    EXPECT_EQ(Reactions(), 1u);
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0], (std::pair<u32, u32>{target, 15}));
    ExpectNamed(target, true);
    ExpectDraw(target, 0, 1);
    // Again: the already-set message, only the mask rebuilt as it was.
    Put8(d + 0xD1, 9);
    Forget();
    watch.reset();
    watch = Watch(target);
    EXPECT_EQ(Call(SetStatusD0_B_routine, {user, target, 0, 0}).r0, 1u);
    watch->ExpectChanges(With(target, {}));
    EXPECT_EQ(Logged(), std::vector<u32>{0x2334});
    ExpectLog2(std::vector<u32>{0x2334});
    EXPECT_EQ(Peek8(d + 0xD1), 9u);
    EXPECT_EQ(Reactions(), 0u);
    ExpectNamed(target, true);
    ExpectCallsTo(kDraw, {});
    // The protecting bit 3 of a party-side target refuses value 7.
    const u32 party = Actor(0);
    Plant32(Data(party) + kDataStatsBits, 1u << 3);
    Forget();
    EXPECT_EQ(Call(SetStatusD0_B_routine, {user, party, 1, 0}).r0, 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x2328});
    ExpectLog2(std::vector<u32>{0x2328}, party);

    // Value 1: both follow-ups, the second one after the first.
    PlantBytes(d + kDataStatusD0 - 1, {0x41, 0, 0x42, 0x43});
    Forget();
    watch.reset();
    watch = Watch(target);
    EXPECT_EQ(Call(SetStatusD0_C_routine, {user, target, 0, 0}).r0, 1u);
    watch->ExpectChanges(With(target, {At8(d + kDataStatusD0, 1), At8(d + 0xD1, 3)}));
    EXPECT_EQ(Peek8(d + kDataStatusD0), 1u);
    EXPECT_EQ(Peek8(d + 0xD1), 3u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x453C});
    ExpectLog2(std::vector<u32>{0x453C});
    ExpectCallsTo(kReactB, {{user, target}});
    EXPECT_EQ(Reactions(), 1u);
    ExpectNamed(target, false);
    ExpectDraw(target, 1, 1);
    const auto order = CallOrder();
    EXPECT_LT(std::find(order.begin(), order.end(), kReactB), std::find(order.begin(), order.end(), kReact));
    Forget();
    Call(SetStatusD0_C_routine, {user, target, 0, 0});
    EXPECT_EQ(Logged(), std::vector<u32>{0x4540});
    ExpectLog2(std::vector<u32>{0x4540});
    ExpectNamed(target, false);
}

TEST_F(StatusGroupTest, C4ValuesReleaseTheBindingFirst) {
    // Three third-list entities: two bound by link 77, one holding 5 with a
    // stale 77, one bound by another link; the party is never touched.
    // The list's last slot holds a bound one; one holding 2, just below
    // the bound values, keeps it. The links are words past a halfword, the
    // other one's low half the same.
    constexpr u32 kLink77 = 0x00770077, kLink78 = 0x00780077, kLink79 = 0x00790079;
    const u32 a = Actor(6), b = Actor(7), c = Actor(8), other = Actor(9), party = Actor(1), two = Actor(10);
    for (u32 e : {a, b, c, other, two}) Third(e == a ? 19 : e == b ? 3 : e == c ? 7 : e == two ? 12 : 0, e);
    Put8(Data(two) + kDataStatusC4, 2);
    Plant32(Data(two) + kDataLinkWord, kLink77);
    Put8(Data(a) + kDataStatusC4, 3);
    Put8(Data(b) + kDataStatusC4, 4);
    Put8(Data(c) + kDataStatusC4, 5);
    Put8(Data(other) + kDataStatusC4, 4);
    Put8(Data(party) + kDataStatusC4, 3);
    for (u32 e : {a, b, c, party}) Plant32(Data(e) + kDataLinkWord, kLink77);
    Plant32(Data(other) + kDataLinkWord, kLink78);
    PlantBytes(Data(b) + 0xCC, {0x51, 0x52, 0x53});
    Forget();
    auto bWatch = Watch(b);
    Call(SetStatusC4_5_routine, {user, b});
    bWatch->ExpectChanges(With(b, {At8(Data(b) + kDataStatusC4, 5), At8(Data(b) + 0xCC, 7), At8(Data(b) + 0xCD, 0),
                                   At32(Data(b) + kDataLinkWord, 0)}));
    EXPECT_EQ(Peek8(Data(two) + kDataStatusC4), 2u);
    EXPECT_EQ(Peek32(Data(two) + kDataLinkWord), 0u) << "the id word goes with any value";
    EXPECT_EQ(Peek8(Data(a) + kDataStatusC4), 0u);
    EXPECT_EQ(Peek8(Data(b) + kDataStatusC4), 5u) << "released, then value 5";
    EXPECT_EQ(Peek8(Data(b) + 0xCC), 7u);
    EXPECT_EQ(Peek8(Data(c) + kDataStatusC4), 5u) << "a stale id keeps its value";
    for (u32 e : {a, b, c}) EXPECT_EQ(Peek32(Data(e) + kDataLinkWord), 0u);
    EXPECT_EQ(Peek8(Data(other) + kDataStatusC4), 4u);
    EXPECT_EQ(Peek32(Data(other) + kDataLinkWord), kLink78);
    EXPECT_EQ(Peek8(Data(party) + kDataStatusC4), 3u) << "the party list is not searched";
    EXPECT_EQ(Logged(), std::vector<u32>{0x31EC});
    ExpectLog2(std::vector<u32>{0x31EC}, b);
    EXPECT_EQ(Reactions(b), 0u);
    ExpectNamed(b, false);
    ExpectDraw(b, 2, 0);
    // Already 5: the message, the counter runs on.
    Put8(Data(b) + 0xCC, 2);
    Forget();
    Call(SetStatusC4_5_routine, {user, b});
    EXPECT_EQ(Logged(), std::vector<u32>{0x31F0});
    ExpectLog2(std::vector<u32>{0x31F0}, b);
    EXPECT_EQ(Peek8(Data(b) + 0xCC), 2u);

    // Value 7 with its word: the replacement message of a 5 first.
    PlantBytes(Data(b) + 0xC8, {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x62});
    Forget();
    bWatch.reset();
    bWatch = Watch(b);
    EXPECT_EQ(Call(SetStatusC4_B_routine, {user, b, 0x1234, 0}).r0, 1u);
    bWatch->ExpectChanges(With(b, {At8(Data(b) + kDataStatusC4, 7), At8(Data(b) + 0xCC, 4), At8(Data(b) + 0xCD, 0),
                                   At32(Data(b) + 0xC8, 0x1234)}));
    EXPECT_EQ(Peek8(Data(b) + kDataStatusC4), 7u);
    EXPECT_EQ(Peek8(Data(b) + 0xCC), 4u);
    EXPECT_EQ(Peek8(Data(b) + 0xCD), 0u);
    EXPECT_EQ(Peek32(Data(b) + 0xC8), 0x1234u);
    EXPECT_EQ(Logged(), (std::vector<u32>{0x2F68, 0x2F70}));
    ExpectLog2(std::vector<u32>{0x2F68, 0x2F70}, b);
    EXPECT_EQ(Reactions(b), 1u);
    // Named for the replacement message, then again for its own.
    ExpectCallsTo(kName, {{0, b, 0}, {0, b, 0}});
    ExpectDraw(b, 3, 1);
    // Already 7: the already-set path keeps the word and the counters.
    Forget();
    bWatch.reset();
    bWatch = Watch(b);
    EXPECT_EQ(Call(SetStatusC4_B_routine, {user, b, 0x5678, 0}).r0, 1u);
    bWatch->ExpectChanges(With(b, {}));
    EXPECT_EQ(Logged(), std::vector<u32>{0x2F74});
    ExpectLog2(std::vector<u32>{0x2F74}, b);
    Put8(Data(b) + kDataStatusD5, 2);
    bWatch.reset();
    bWatch = Watch(b);
    EXPECT_EQ(Call(SetStatusC4_B_routine, {user, b, 1, 1}).r0, 0u);
    bWatch->ExpectUnchanged();
    ASSERT_FALSE(CallsTo(kD5Gate).empty());
    EXPECT_EQ(CallsTo(kD5Gate).back().r2, 1u) << "r3 is the gates' log flag";
    // Value 7 on a bound target: its binding released first (its partner
    // too, the other link kept), with no replacement message.
    Put8(Data(b) + kDataStatusD5, 0);
    Put8(Data(b) + kDataStatusC4, 3);
    Plant32(Data(b) + kDataLinkWord, kLink79);
    Put8(Data(c) + kDataStatusC4, 4);
    Plant32(Data(c) + kDataLinkWord, kLink79);
    PlantBytes(Data(b) + 0xC8, {0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x62});
    Forget();
    bWatch.reset();
    bWatch = Watch(b);
    EXPECT_EQ(Call(SetStatusC4_B_routine, {user, b, 0x9ABC, 0}).r0, 1u);
    bWatch->ExpectChanges(With(b, {At8(Data(b) + kDataStatusC4, 7), At8(Data(b) + 0xCC, 4), At8(Data(b) + 0xCD, 0),
                                   At32(Data(b) + 0xC8, 0x9ABC), At32(Data(b) + kDataLinkWord, 0)}));
    EXPECT_EQ(Peek8(Data(c) + kDataStatusC4), 0u);
    EXPECT_EQ(Peek32(Data(c) + kDataLinkWord), 0u);
    EXPECT_EQ(Peek8(Data(other) + kDataStatusC4), 4u);
    EXPECT_EQ(Peek32(Data(other) + kDataLinkWord), kLink78);
    EXPECT_EQ(Logged(), std::vector<u32>{0x2F70});
    ExpectLog2(std::vector<u32>{0x2F70}, b);
    EXPECT_EQ(Reactions(b), 1u);
    ExpectNamed(b, false);
    ExpectDraw(b, 3, 1);
}

TEST_F(StatusGroupTest, BFValueOneOnEachPartyEntity) {
    // SetStatusBF_B(user, target, display flag, log flag, stacked check-only
    // byte), run for real: each party slot as its own user, shown, logged
    // and applied.
    Ov29Through(SetStatusBF_B_routine.address, &SetStatusBF_B);
    const u32 first = Actor(0), third = Actor(2);
    Plant32(Ms(kMsEntityPtrTable) + 4, 0);
    Plant32(Ms(kMsEntityPtrTable) + 12, 0);
    Forget();
    fentest::MemoryWatch own = WatchMemory();
    Call(SetStatusBF_BOnParty_routine, {});
    own.ExpectStores({});
    // Empty slots are left to the setter.
    ExpectCallsTo(SetStatusBF_B_routine.address,
                  {{first, first, 1, 1}, {0, 0, 1, 1}, {third, third, 1, 1}, {0, 0, 1, 1}});
    // The setter reads its stacked check-only flag as a byte; the rest of
    // the word is not part of the call.
    for (const fentest::Call& c : CallsTo(SetStatusBF_B_routine.address))
        EXPECT_EQ(c.stack[0] & 0xFF, 0u) << "not check-only";
    for (u32 e : {first, third}) EXPECT_EQ(Peek8(Data(e) + 0xBF), 1u) << "the setter's own store";
}

} // namespace
} // namespace group_setters_test

// Status group +0xBF, values 1 to 4: the guard gates with the log flag,
// each setter's refusals and their messages under it, the check-only
// answer, the already-set messages, the write with its drawn counter, its
// display, animation and follow-up, and the spread to the other side's
// kind-1 neighbours of a target holding condition 25. Gates, conditions,
// names, log, draws, the effect wrappers, the tile lookup, the pair
// relation, the follow-up and the mask rebuild are real; the routine behind
// the slot-level veneer answers by its contract.
#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace bf_setters_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kA = SetStatusBF_A_routine.address, kB = SetStatusBF_B_routine.address,
              kC = SetStatusBF_C_routine.address, kD = SetStatusBF_D_routine.address;
constexpr u32 kAnim6 = SetEntityAnim6_routine.address, kSlotLevel = EntityShownCheck1_routine.address,
              kRefresh = RefreshStatusMask_routine.address;
constexpr u32 kLevelRoutine = 0x02300060, kLayoutKinds = 0x02277400;
constexpr u32 kEffect314Anchor = 405, kEffectC = 403;
// The message pool words: each holds its own low halfword as the id, with a
// high halfword the text lookup leaves out, so that only the log's argument
// shows a halfword read.
constexpr u32 kTextPools[] = {0x02312924, 0x02312928, 0x02312930, 0x02312938, 0x02312BE0, 0x02312BE4,
                              0x02312BEC, 0x02312BF4, 0x023125F0, 0x023125F4, 0x02312600, 0x02312608,
                              0x0231260C, 0x02312614, 0x023147D8, 0x023147E0, 0x023147E8};
constexpr u32 kIdHigh = 0x00010000;
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
u32 Sent(u32 text) {
    for (u32 p : kTextPools)
        if ((p & 0xFFFF) == text) return kIdHigh | text;
    return text;
}

// A setter's values: its arguments for (log flag, check-only), its status
// value, set text, display effect and the index of its rate record.
struct Member {
    const char* name;
    u32 address, value, setText, effect, rate;
};
const Member kMembers[] = {
    {"BF_B", kB, 1, 0x2608, 76, 2},
    {"BF_A", kA, 2, 0x2930, 314, 0},
    {"BF_D", kD, 3, 0x2BEC, 314, 1},
    {"BF_C", kC, 4, 3328, kEffectC, 3},
};

class BFSettersTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) {
        const u32 e = FreshActor(slot), fresh = Data(e);
        Put8(fresh + kDataKeep, 0);
        Fill(fresh + kDataStatsBits, 20, 0);
        return e;
    }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        for (u32 p : kTextPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        for (u32 i = 0; u32 pool : {0x0231292Cu, 0x02312BE8u, 0x02312604u, 0x023147DCu}) Rate(pool, i++, 3, 4);
        for (u32 pool : {0x02312934u, 0x02312BF0u, 0x02312610u, 0x023147E4u}) Plant32(pool, kStepTable);
        Plant32(0x023125F8, kModeStatePointerWord);
        Plant32(0x023125FC, kLayoutKinds);
        Fill(kLayoutKinds, 16, 0);
        Plant32(0x022E43D4, kEffect314Anchor);
        Plant32(0x022E4424, kEffect314Anchor);
        Plant32(0x022E428C, kEffectC);
        Plant32(0x022FFF58, kLevelRoutine);
        Ov29Fake(kLevelRoutine, [](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return 1u;
        });
        for (const Member& m : kMembers)
            Ov29Through(m.address, m.address == kA   ? &SetStatusBF_A
                                   : m.address == kB ? &SetStatusBF_B
                                   : m.address == kC ? &SetStatusBF_C
                                                     : &SetStatusBF_D);
        Ov29Through(kAnim6, &SetEntityAnim6);
        // A's and D's displays are one effect through two wrappers: recorded.
        Ov29Through(PlayEffect314_routine.address, &PlayEffect314);
        Ov29Through(PlayEffect314B_routine.address, &PlayEffect314B);
        Ov29Through(kSlotLevel, &EntityShownCheck1);
        Ov29Through(kRefresh, &RefreshStatusMask);
        Ov29Through(StreamRandChance_routine.address, &StreamRandChance);
        user = Actor(4);
        target = Stand(5, 10, 10);
        Actor(5);
        d = Data(target);
    }
    // Calls member m on `who` with r4-r11 planted; they and SP must come back.
    u32 Set(const Member& m, u32 who, u32 log, u32 check, u32 display = 1) {
        Forget();
        Plant32(Data(who) + kDataStatusMask, 0xFFFFFFFF);
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xCD000000u | i << 16;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = m.address == kB ? Call(SetStatusBF_B_routine, {user, who, display, log}, {check}).r0
                                           : CallAt(m.address, {user, who, log, check}).r0;
        // In the target's data block only its group (checked by the tests)
        // and the rebuilt mask (both words) change.
        if (who != 0) {
            const u32 data = Data(who);
            watch.ExpectChangesWithin({{data, data + kDataBytes}},
                                      watch.AsLeftWithin({{data + kDataStatusBF, data + kDataStatusBF + 5},
                                                          {data + kDataStatusMask, data + kDataStatusMask + 8}}));
        }
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xCD000000u | i << 16) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop - (m.address == kB ? 8 : 0)) << "SP, below B's stacked word";
        return result;
    }
    void PlantGroup(u32 data, u32 value) {
        Put8(data + kDataStatusBF, value);
        Put8(data + kDataCounterC0, 0x33);
        Put8(data + kDataByteC1, 0x44);
        Put8(data + kDataByteC2, 0x55);
        Put8(data + kDataByteC2 + 1, 0x66);
    }
    std::vector<u32> Group(u32 data) {
        return {Peek8(data + 0xBF), Peek8(data + 0xC0), Peek8(data + 0xC1), Peek8(data + 0xC2), Peek8(data + 0xC3)};
    }
    bool Rebuilt(u32 who) { return Peek32(Data(who) + kDataStatusMask) != 0xFFFFFFFF; }
    // Every id logged through LogMessageIfSeen2 for (user, target or `on`), in order.
    void ExpectLog2(const std::vector<u32>& ids, u32 on = 0) {
        std::vector<u32> sent;
        for (u32 id : ids) sent.push_back(Sent(id));
        ov29log::ExpectLog2Calls(sent, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(BFSettersTest, EachSetterWritesItsValueWithADrawnCounter) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        PlantGroup(d, 0);
        EXPECT_EQ(Set(m, target, 0, 0), 1u);
        EXPECT_EQ(Group(d), (std::vector<u32>{m.value, 4, 0, 0, 0x66}));
        EXPECT_EQ(Logged(), std::vector<u32>{m.setText});
        ExpectLog2(std::vector<u32>{m.setText});
        EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, m.effect}}));
        ExpectCallsTo(kReact, {{user, target}});
        // The counter from (target, the setter's own rate record, adjust 1).
        ExpectCallsTo(StreamRandChance_routine.address, {{target, kRates + 4 * m.rate, 1}});
        // A and D turn the target with its facing kept; C works out its slot
        // level again; B does neither.
        using Args = std::vector<fentest::ArgList>;
        ExpectCallsTo(kAnim6, m.value == 2 || m.value == 3 ? Args{{target, 8}} : Args{});
        // (entity): A plays effect 314 through its own wrapper, D through the second one.
        ExpectCallsTo(PlayEffect314_routine.address, m.value == 2 ? Args{{target}} : Args{});
        ExpectCallsTo(PlayEffect314B_routine.address, m.value == 3 ? Args{{target}} : Args{});
        ExpectCallsTo(kSlotLevel, m.value == 4 ? Args{{target}} : Args{});
        EXPECT_TRUE(Rebuilt(target));
    }
    // B shows its display only when asked to.
    PlantGroup(d, 0);
    EXPECT_EQ(Set(kMembers[0], target, 0, 0, 0), 1u);
    EXPECT_EQ(Peek8(d + kDataStatusBF), 1u);
    EXPECT_TRUE(effects.empty());
}

TEST_F(BFSettersTest, AlreadySetValuesStay) {
    const struct {
        u32 member, old, text;
        bool overwrites;
    } cases[] = {
        {0, 1, 0x260C, false}, {1, 2, 3360, false},   {1, 3, 3361, false},  {2, 3, 3361, false},
        {2, 2, 0x2BEC, true},  {3, 4, 0x47E0, false}, {0, 4, 0x2608, true},
    };
    for (const auto& c : cases) {
        const Member& m = kMembers[c.member];
        SCOPED_TRACE(::testing::Message() << m.name << " on " << c.old);
        PlantGroup(d, c.old);
        EXPECT_EQ(Set(m, target, 0, 0), 1u);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectLog2(std::vector<u32>{c.text});
        const std::vector<u32> written = {m.value, 4, 0, 0, 0x66}, kept = {c.old, 0x33, 0x44, 0x55, 0x66};
        EXPECT_EQ(Group(d), c.overwrites ? written : kept);
        ExpectCallsTo(kReact, c.overwrites ? std::vector<fentest::ArgList>{{user, target}}
                                           : std::vector<fentest::ArgList>{}); // (user, target)
        EXPECT_TRUE(Rebuilt(target)) << "the mask is rebuilt on both paths";
    }
}

TEST_F(BFSettersTest, RefusalsAndCheckOnly) {
    // Each refusal alone, its text under the log flag; then the same target
    // answers check-only.
    struct Refusal {
        u32 member;
        const char* what;
        std::function<void(bool)> put;
        u32 text;
    };
    const auto held = [&](u32 id) {
        return [this, id](bool on) {
            Put8(d + kDataHeldItem, on ? 1 : 0);
            Put16(d + kDataHeldItem + 4, id);
        };
    };
    const auto condition = [&](u32 n) { return [this, n](bool on) { Condition(target, n, on); }; };
    const auto kind = [&](u32 k) { return [this, k](bool on) { Put8(d + kDataKindBytes + 1, on ? k : 0); }; };
    const auto terrain = [&](bool on) {
        Put16(Tile(10, 10), on ? 0x0006 : 0x0004);
        Put8(kLayoutKinds + 3, 0);
        SetMs16(kMsLayoutId, 3);
    };
    const auto d5 = [&](bool on) { Put8(d + kDataStatusD5, on ? 2 : 0); };
    const Refusal refusals[] = {
        {1, "A: held record 27", held(27), 3504},    {1, "A: condition 69", condition(69), 0x2924},
        {1, "A: kind byte 8", kind(8), 0x2928},      {1, "A: kind byte 17", kind(17), 0x2928},
        {2, "D: held record 27", held(27), 3504},    {2, "D: condition 69", condition(69), 0x2BE0},
        {2, "D: kind byte 17", kind(17), 0x2BE4},    {0, "B: condition 66", condition(66), 0x25F0},
        {0, "B: kind byte 2", kind(2), 0x25F4},      {0, "B: terrain 2 the layout's kind refuses", terrain, 0x2600},
        {3, "C: condition 22", condition(22), 3488}, {1, "A: the D5 gate", d5, 0x1990},
        {0, "B: the D5 gate", d5, 0x1990},           {3, "C: the D5 gate", d5, 0x1990},
    };
    for (const auto& c : refusals) {
        const Member& m = kMembers[c.member];
        SCOPED_TRACE(c.what);
        PlantGroup(d, 0);
        c.put(true);
        for (u32 log : {1u, 0u, 0x100u}) { // a log flag is the whole word
            EXPECT_EQ(Set(m, target, log, 0), 0u);
            EXPECT_EQ(Logged(), log ? std::vector<u32>{c.text} : std::vector<u32>{});
            ExpectLog2(log ? std::vector<u32>{c.text} : std::vector<u32>{});
            EXPECT_EQ(Group(d), (std::vector<u32>{0, 0x33, 0x44, 0x55, 0x66}));
            EXPECT_TRUE(effects.empty());
            EXPECT_FALSE(Rebuilt(target));
            EXPECT_EQ(Set(m, target, log, 1), 0u) << "check-only refuses too";
        }
        c.put(false);
        EXPECT_EQ(Set(m, target, 1, 1), 1u) << "check-only, nothing refusing";
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(Group(d), (std::vector<u32>{0, 0x33, 0x44, 0x55, 0x66}));
        EXPECT_FALSE(Rebuilt(target));
    }
    // B's terrain: the layout's kind 1 lets it through (a layout index past a
    // byte's sign, its own entry).
    terrain(true);
    SetMs16(kMsLayoutId, 0x9C);
    Put8(kLayoutKinds + 0x9C, 1);
    Put8(kLayoutKinds + 0x9D, 0x5C); // the next layout's byte is not this one's
    EXPECT_EQ(Set(kMembers[0], target, 1, 0), 1u);
    EXPECT_EQ(Peek8(d + kDataStatusBF), 1u);
    terrain(false);
    // C's protecting bit 1 on a party-side target: the name, its source, the text.
    const u32 ally = Actor(1);
    Plant32(Data(ally) + kDataStatsBits, 1u << 1);
    Put8(Data(ally) + kDataStatusBF, 0);
    EXPECT_EQ(Set(kMembers[3], ally, 1, 0), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{0x47D8});
    ExpectLog2(std::vector<u32>{0x47D8}, ally);
    const auto shown = CallsTo(kShowArg);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].r0, 1u);
    EXPECT_EQ(Set(kMembers[3], ally, 0, 0), 0u);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(CallsTo(kShowArg).empty());
    // A missing target.
    for (const Member& m : kMembers) EXPECT_EQ(Set(m, 0, 1, 0), 0u) << m.name;
    EXPECT_TRUE(lines.empty());
}

TEST_F(BFSettersTest, ANewStatusSpreadsToTheOtherSidesNeighbours) {
    // Around (10, 10): below an other-side actor, below-right a same-side
    // actor, right an object, above an out-of-play other-side actor,
    // above-left another other-side actor (a step below 0 on both axes).
    const u32 foe = Stand(0, 10, 11), friendly = Stand(6, 11, 11), object = Stand(7, 11, 10), away = Stand(2, 10, 9),
              foe2 = Stand(3, 9, 9);
    // A ninth step, just past the table, to one more other-side actor two
    // tiles right: never looked at.
    const u32 beyond = Stand(1, 12, 10);
    Put16(kStepTable + 4 * 8, 2);
    Put16(kStepTable + 4 * 8 + 2, 0);
    for (u32 e : {foe, friendly, away, foe2, beyond}) { // fresh actors
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put8(Data(e) + kDataKeep, 0);
        Fill(Data(e) + kDataStatsBits, 20, 0);
    }
    Plant32(object + kEntKind, 0x10000 | kKindActor); // an object whose kind word has kind 1 in its low half only
    for (u32 e : {foe, away, foe2, beyond}) Put8(Data(e) + kDataByteD8, 2); // party-side names by that status
    Put8(Data(away) + kDataByteBC, 7);
    Condition(target, 25);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        for (u32 e : {target, foe, friendly, away, foe2, beyond}) PlantGroup(Data(e), 0);
        EXPECT_EQ(Set(m, target, 1, 0), 1u);
        // The outer call, then one per other-side neighbour, in table order,
        // with the log flag passed down and check-only 0.
        const auto args = [&](u32 e) {
            return m.address == kB ? fentest::ArgList{user, e, 1, 1, 0} : fentest::ArgList{user, e, 1, 0};
        };
        ExpectCallsTo(m.address, {args(target), args(foe), args(foe2)});
        EXPECT_EQ(Peek8(Data(foe) + kDataStatusBF), m.value);
        EXPECT_EQ(Peek8(Data(foe2) + kDataStatusBF), m.value);
        EXPECT_EQ(Peek8(Data(friendly) + kDataStatusBF), 0u);
        EXPECT_EQ(Peek8(Data(away) + kDataStatusBF), 0u);
        EXPECT_EQ(Peek8(Data(beyond) + kDataStatusBF), 0u);
        // The spread text once, after the target's set text, before the
        // neighbours' own.
        const u32 spread = m.value == 1 ? 0x2614 : m.value == 2 ? 0x2938 : m.value == 3 ? 0x2BF4 : 0x47E8;
        EXPECT_EQ(Logged(), (std::vector<u32>{m.setText, spread, m.setText, m.setText}));
        ExpectCallsTo(kLog2, {{user, target, Sent(m.setText)},
                              {user, target, Sent(spread)},
                              {user, foe, Sent(m.setText)},
                              {user, foe2, Sent(m.setText)}});
        // B rebuilds the target's mask before it spreads, the others after.
        const auto order = CallOrder();
        const auto firstSpread = std::find(order.begin() + 1, order.end(), m.address);
        const bool refreshedBefore = std::find(order.begin(), firstSpread, kRefresh) != firstSpread;
        EXPECT_EQ(refreshedBefore, m.value == 1);
    }
    // The already-set path spreads nothing.
    PlantGroup(d, 4);
    PlantGroup(Data(foe), 0);
    EXPECT_EQ(Set(kMembers[3], target, 1, 0), 1u);
    ExpectCallsTo(kC, {{user, target, 1, 0}});
    EXPECT_EQ(Peek8(Data(foe) + kDataStatusBF), 0u);
}

} // namespace
} // namespace bf_setters_test

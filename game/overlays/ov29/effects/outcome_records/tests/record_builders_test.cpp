// The anonymous record builder up to ApplyEffectRecord, which is doubled by
// its contract (user, target, record, keep-one-point flag; award flag, signed
// action id, after-effects flag, display flag) with the real record clearing
// and entity record behind it; and the amount outcome's two entries over an
// ApplyAmountOutcome double (user, target, amount, award flag; out-byte
// address, type byte, category byte, signed action id, effect kind,
// after-effects flag, display flag). The amount outcome itself and the
// entity's own amount run over the real class routine, condition tests and
// fixed-point helpers, up to the ApplyEffectRecord double.
#include <algorithm>
#include <vector>

#include "game/overlays/ov29/tests/outcome_fixture.h"

namespace record_builders_test {
namespace {
using namespace outcome_fixture;
using fentest::At8;
using fentest::BusStore;
using fentest::MemoryWatch;

constexpr u32 kApply = ApplyEffectRecord_routine.address, kAmount = ApplyAmountOutcome_routine.address;

// What ApplyEffectRecord saw.
struct Seen {
    u32 user, target, record, keep, award, action, after, display;
    u32 amount, kind, klass, type, category, critical, noEffect, blocked;
    u32 userKind, userX, userY;
};

class OutcRecordBuildersTest : public OutcomeFixture {
protected:
    void SetUp() override {
        OutcomeFixture::SetUp();
        Ov29Fake(kApply, [this](u32* r) {
            const u32 rec = r[2], sp = r[13];
            seen.push_back({r[0], r[1], rec, r[3], Peek32(sp), Peek32(sp + 4), Peek32(sp + 8), Peek32(sp + 12),
                            Peek32(rec), Peek32(rec + 4), Peek32(rec + 8), Peek8(rec + 12), Peek8(rec + 13),
                            Peek8(rec + 14), Peek8(rec + 15), Peek8(rec + 16), Peek32(r[0] + kEntKind),
                            Peek16(r[0] + kEntTileX), Peek16(r[0] + kEntTileY)});
            Put8(rec + kOrBlocked, blockedAfter);
            return applyResult;
        });
        user = PutActor(1);
        target = PutActor(6);
        Fill(kStackTop - 0x400, 0x400, 0xA5); // the frames start dirty
    }
    // Of the stores the call made to its stack, the last one at each field of the record.
    static std::vector<BusStore> LastStores(MemoryWatch& watch, u32 record, std::initializer_list<u32> fields) {
        const std::vector<BusStore> all = watch.StackStores();
        std::vector<BusStore> out;
        for (u32 field : fields) {
            const auto last = std::find_if(all.rbegin(), all.rend(),
                                           [&](const BusStore& st) { return st.address == record + field; });
            if (last != all.rend()) out.push_back(*last);
        }
        return out;
    }
    std::vector<Seen> seen;
    u32 user = 0, target = 0, blockedAfter = 0, applyResult = 0x55;
};

TEST_F(OutcRecordBuildersTest, AmountFromNobody) {
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(BuildEffectRecord_routine, {target, 37, 5, 0x1234}).r0, 0x55u);
    watch.ExpectUnchanged(); // the record and its anonymous entity live in the frame
    ASSERT_EQ(seen.size(), 1u);
    const Seen& s = seen[0];
    EXPECT_EQ(s.target, target);
    EXPECT_EQ((std::vector<u32>{s.keep, s.award, s.action, s.after, s.display}),
              (std::vector<u32>{0, 0, 0x1234, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.amount, s.kind, s.klass, s.type, s.category, s.critical, s.noEffect, s.blocked}),
              (std::vector<u32>{37, 5, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<u32>{s.userKind, s.userX, s.userY}), (std::vector<u32>{kKindScratch, 0, 0}));
    EXPECT_EQ(s.user, s.record + kOutcomeRecordFrameBytes) << "the anonymous entity follows the record";
    EXPECT_LT(s.user, kStackTop);
    // The record's fields set after its clearing, each at its own width.
    std::vector<BusStore> own;
    for (const BusStore& st : watch.StackStores())
        if (st.address >= s.record && st.address <= s.record + kOrBlocked) own.push_back(st);
    ASSERT_GE(own.size(), 7u);
    EXPECT_EQ(std::vector<BusStore>(own.end() - 7, own.end()),
              (std::vector<BusStore>{{s.record + kOrClass, 4, 2},
                                     {s.record + kOrAmount, 4, 37},
                                     {s.record + kOrKind, 4, 5},
                                     {s.record + kOrType, 1, 0},
                                     {s.record + kOrCritical, 1, 0},
                                     {s.record + kOrNoEffect, 1, 0},
                                     {s.record + kOrBlocked, 1, 0}}));
    // A negative amount is kept as its whole sign-extended word.
    seen.clear();
    MemoryWatch negative = WatchMemory();
    Call(BuildEffectRecord_routine, {target, static_cast<u32>(-37), 5, 0x1234});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].amount, static_cast<u32>(-37));
    EXPECT_EQ(LastStores(negative, seen[0].record, {kOrAmount}),
              (std::vector<BusStore>{{seen[0].record + kOrAmount, 4, static_cast<u32>(-37)}}));
}

TEST_F(OutcRecordBuildersTest, AmountEntriesPassTheirWordsOn) {
    // ApplyAmountOutcome: registers and seven stacked words; its result comes back unchanged.
    std::vector<std::vector<u32>> got;
    Ov29Fake(kAmount, [this, &got](u32* r) {
        got.push_back({r[0], r[1], r[2], r[3]});
        for (u32 k = 0; k < 7; k++) got.back().push_back(Peek32(r[13] + 4 * k));
        return 0x77u;
    });
    const struct {
        bool cat3;
        u32 stack[7];          // the entry's stacked words
        std::vector<u32> want; // S0..S6 as ApplyAmountOutcome reads them
    } cases[] = {
        // Category 3 in place of the caller's S2; the action id sign-extended.
        {true, {0x02243450, 0x104, 0x18001, 0x66, 7, 8, 0}, {0x02243450, 4, 3, 0xFFFF8001, 0x66, 7, 8}},
        {true, {0, 0x200, 0x7FFF, 0, 0, 1, 0}, {0, 0, 3, 0x7FFF, 0, 0, 1}},
        // Every word passed on, the type and category as bytes.
        {false, {0x02243450, 0x107, 0x305, 0x1FFFF, 0x66, 7, 8}, {0x02243450, 7, 5, 0xFFFFFFFF, 0x66, 7, 8}},
        {false, {0, 0, 0, 0x10, 24, 0, 0}, {0, 0, 0, 0x10, 24, 0, 0}},
    };
    for (const auto& c : cases) {
        got.clear();
        const auto& entry = c.cat3 ? ApplyAmountOutcomeCat3_routine : ApplyAmountOutcomeFull_routine;
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(entry, {user, target, 6, 1},
                       {c.stack[0], c.stack[1], c.stack[2], c.stack[3], c.stack[4], c.stack[5], c.stack[6]})
                      .r0,
                  0x77u);
        watch.ExpectUnchanged(); // the words are rebuilt in its own frame, the caller's left alone
        ASSERT_EQ(got.size(), 1u);
        const std::vector<u32>& a = got[0];
        EXPECT_EQ((std::vector<u32>{a[0], a[1], a[2], a[3]}), (std::vector<u32>{user, target, 6, 1}));
        EXPECT_EQ((std::vector<u32>{a[4], static_cast<u8>(a[5]), static_cast<u8>(a[6]),
                                    static_cast<u32>(static_cast<s32>(static_cast<s16>(a[7]))), a[8], a[9], a[10]}),
                  c.want)
            << c.cat3 << " " << c.stack[1];
    }
}

// The amount outcome over the real MatchupClass: the target's two type
// bytes 5 and 6 take the classes planted for type number 3.
class OutcAmountOutcomeTest : public OutcRecordBuildersTest {
protected:
    static constexpr u32 kClassTable = 0x02243800, kGate = 0x02243A00, kFactor = 0x02243A80, kOut = 0x02243A90;
    static constexpr u32 kSpecialAction = 0x66;
    void SetUp() override {
        OutcRecordBuildersTest::SetUp();
        Plant32(0x0230AD00, kClassTable);
        Fill(kClassTable, 36 * 18, 0);
        Plant32(0x0230D39C, kGate);
        Fill(kGate, 64, 0);
        Plant32(0x0230D3A0, kSpecialAction);
        Plant32(0x0230D3A4, kFactor);
        Plant32(kFactor, 0x180);
        Set(6, kDataKindBytes, 5);
        Set(6, kDataKindBytes + 1, 6);
        Ov29Through(MatchupClass_routine.address, &MatchupClass);
        SetMs8(kMsAreaProperty012, 0); // an area that leaves the party's conditions in force
    }
    void Classes(u32 c0, u32 c1) {
        Put16(kClassTable + 36 * 3 + 2 * 5, c0);
        Put16(kClassTable + 36 * 3 + 2 * 6, c1);
    }
};

TEST_F(OutcAmountOutcomeTest, AmountScaledGatedAndApplied) {
    const struct {
        u32 type, c0, c1, gate, trait53, amount, action, cond47;
        s32 want;
        u32 blocked;
    } cases[] = {
        {0, 1, 2, 0, 53, 6, 0, 0, 6, 0},          // no type: no gate at all
        {3, 1, 2, 3, 53, 6, 0, 0, 6, 0},          // the table passes
        {3, 1, 2, 0, 53, 6, 0, 0, 0, 1},          // the table refuses
        {3, 2, 1, 3, 53, 6, 0, 0, 6, 0},          // row by class 0, column by class 1
        {4, 1, 2, 3, 53, 6, 0, 0, 0, 1},          // type 4's own classes (0, 0): the table refuses
        {3, 1, 2, 0x10003, 53, 6, 0, 0, 0, 1},    // the whole word, not its low half
        {3, 1, 2, 0, 0, 6, 0, 0, 6, 0},           // without condition 53 the table is not read
        {0, 0, 0, 0, 0, 5, 0x66, 47, 8, 0},       // 7.5 raised to 8
        {0, 0, 0, 0, 0, 5, 0x10066, 47, 8, 0},    // the action id's low halfword
        {0, 0, 0, 0, 0, 5, 0x66, 0, 5, 0},        // the factor needs condition 47
        {0, 0, 0, 0, 0, 5, 0x67, 47, 5, 0},       // and the one action
        {0, 0, 0, 0, 0, 5, 0x166, 47, 5, 0},      // the whole halfword, not its low byte
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 1},           // nothing to apply is blocked
        {0, 0, 0, 0, 0, 0xFFFFFFFD, 0, 0, -3, 0}, // a negative amount
    };
    for (const auto& c : cases) {
        seen.clear();
        Fill(kGate, 64, 0);
        Classes(c.c0, c.c1);
        Plant32(kGate + 16 * c.c0 + 4 * c.c1, c.gate);
        Traits(6, c.trait53);
        Condition(1, 47, c.cond47 != 0);
        ForgetCalls();
        MemoryWatch stores = WatchMemory();
        EXPECT_EQ(Call(ApplyAmountOutcome_routine, {user, target, c.amount, 1},
                       {0, 0x100 + c.type, 0x205, c.action, 24, 7, 8})
                      .r0,
                  0x55u);
        ASSERT_EQ(seen.size(), 1u);
        const Seen& g = seen[0];
        // The last store into each field is the routine's own, at the field's width.
        EXPECT_EQ(LastStores(stores, g.record, {kOrClass, kOrKind, kOrType, kOrCategory, kOrCritical, kOrNoEffect}),
                  (std::vector<BusStore>{{g.record + kOrClass, 4, 2},
                                         {g.record + kOrKind, 4, 24},
                                         {g.record + kOrType, 1, c.type},
                                         {g.record + kOrCategory, 1, 5},
                                         {g.record + kOrCritical, 1, 0},
                                         {g.record + kOrNoEffect, 1, 0}}));
        EXPECT_EQ(static_cast<s32>(g.amount), c.want) << c.type << " " << c.gate << " " << c.action;
        EXPECT_EQ(g.blocked, c.blocked) << c.type << " " << c.gate << " " << c.amount;
        EXPECT_EQ((std::vector<u32>{g.user, g.target, g.keep, g.award, g.after, g.display}),
                  (std::vector<u32>{user, target, 0, 1, 7, 8}));
        EXPECT_EQ(g.action, static_cast<u32>(static_cast<s32>(static_cast<s16>(c.action))));
        EXPECT_EQ((std::vector<u32>{g.kind, g.klass, g.type, g.category, g.critical, g.noEffect}),
                  (std::vector<u32>{24, 2, c.type, 5, 0, 0}));
        // A type's two classes (user, target, index, type); the record applied
        // (user, target, record, keep flag; award, action, after-effects, display).
        ExpectCallsTo(MatchupClass_routine.address,
                      c.type != 0
                          ? std::vector<fentest::ArgList>{{user, target, 0, c.type}, {user, target, 1, c.type}}
                          : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kApply, {{user, target, g.record, 0, 1,
                                static_cast<u32>(static_cast<s32>(static_cast<s16>(c.action))), 7, 8}});
    }
    // The factor is a whole 24.8 word: 257.5 times 5, raised to 1288.
    Plant32(kFactor, 0x10180);
    Condition(1, 47, true);
    seen.clear();
    Call(ApplyAmountOutcome_routine, {user, target, 5, 1}, {0, 0x100, 0x205, 0x66, 24, 7, 8});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].amount, 1288u);
    Plant32(kFactor, 0x180);
    // The effect kind is a whole word: one past a halfword reaches the record whole.
    seen.clear();
    MemoryWatch kind = WatchMemory();
    Call(ApplyAmountOutcome_routine, {user, target, 5, 1}, {0, 0x100, 0x205, 0x66, 0x10018, 7, 8});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, 0x10018u);
    EXPECT_EQ(LastStores(kind, seen[0].record, {kOrKind}),
              (std::vector<BusStore>{{seen[0].record + kOrKind, 4, 0x10018}}));
    // With an out-byte address the byte as ApplyEffectRecord left it is both
    // stored and the result.
    Put8(kOut, 0xEE);
    blockedAfter = 1;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(ApplyAmountOutcome_routine, {user, target, 6, 0}, {kOut, 0, 0, 0, 0, 0, 0}).r0, 1u);
    watch.ExpectChanges({At8(kOut, 1)}); // the record itself lies in the frame
}

TEST_F(OutcAmountOutcomeTest, AmountToSelf) {
    const struct {
        u32 kind, points, trait92, amount;
        bool applied;
        s32 want;
    } cases[] = {
        {1, 30, 0, 3, true, 3},       {1, 30, 92, 3, true, 4}, {1, 30, 92, 0xFFFFFFFD, true, -5},
        {1, 0, 0, 3, false, 0},       {2, 0, 92, 3, true, 3}, // no points test or boost for an object
        {1, 0x100, 0, 3, true, 3},                            // points a whole halfword
        {0x10001, 0, 92, 3, true, 3},                         // kind 1 in the kind word's low half only: an object
    };
    for (const auto& c : cases) {
        seen.clear();
        Plant32(user + kEntKind, c.kind);
        Put16(ActorData(1) + kDataPoints, c.points);
        Traits(1, c.trait92);
        const u32 got =
            Call(ApplyAmountToSelf_routine, {user, c.amount, 1, 0}, {0xAAAA, 0x104, 0x18001, 24, 7, 8}).r0;
        ASSERT_EQ(seen.size(), c.applied ? 1u : 0u) << c.kind << " " << c.points << " " << c.trait92;
        if (!c.applied) {
            EXPECT_EQ(got, 0u);
            continue;
        }
        EXPECT_EQ(got, 0x55u);
        const Seen& g = seen[0];
        EXPECT_EQ(static_cast<s32>(g.amount), c.want) << c.kind << " " << c.trait92 << " " << c.amount;
        EXPECT_EQ((std::vector<u32>{g.user, g.target, g.award, g.action, g.after, g.display}),
                  (std::vector<u32>{user, user, 1, 0xFFFF8001, 7, 8}));
        EXPECT_EQ((std::vector<u32>{g.kind, g.type, g.category}), (std::vector<u32>{24, 4, 3}));
    }
    // The out-byte address of r3; no entity applies nothing.
    Plant32(user + kEntKind, 1);
    Put16(ActorData(1) + kDataPoints, 30);
    blockedAfter = 1;
    Put8(kOut, 0);
    MemoryWatch out = WatchMemory();
    EXPECT_EQ(Call(ApplyAmountToSelf_routine, {user, 3, 0, kOut}, {0, 0, 0, 0, 0, 0}).r0, 1u);
    out.ExpectChanges({At8(kOut, 1)});
    seen.clear();
    MemoryWatch none = WatchMemory();
    EXPECT_EQ(Call(ApplyAmountToSelf_routine, {0, 3, 0, 0}, {0, 0, 0, 0, 0, 0}).r0, 0u);
    none.ExpectUnchanged();
    EXPECT_TRUE(seen.empty());
}

} // namespace
} // namespace record_builders_test

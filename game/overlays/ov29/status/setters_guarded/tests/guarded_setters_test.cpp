// The guarded status setters: each member's value, counter and texts, the
// already path, the check-only exit, the blocking tests and the member's own
// refusals; the E0 link, the FE cap, the D8 turn on the user, the F1 forms,
// the record test of D0 value 6, and the two unguarded flag setters. The
// validity copy, the blocking tests, the condition veneer, the rate draws,
// the naming, log, effect wrappers, frame waits and steps, mask rebuild, the
// D8 clears, the bit refusal (over the class-15 records), the raising slot,
// the stage raises, the condition-112 stack, the grid's repaint and the
// argument shown are the real routines; the untranslated ones (the +0x119
// setter, the view's redraws, the routines behind the status veneers) are
// doubled by their contracts.
#include <memory>

#include "game/overlays/ov29/tests/status_gate_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace guarded_setters_test {
namespace {
using namespace status_gate_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using ov29watch::MemoryRecordWatch;

constexpr u32 kBitRefusal = TargetBlockCheckBit_routine.address, kStack114 = SetStatus114_routine.address,
              kRaise24 = RaiseTargetHalfword24_routine.address, kRaise28 = RaiseTargetHalfword28_routine.address,
              kSet119 = SetStatus119_routine.address, kStack112 = StackStatusIfCondition112_routine.address,
              kDrawView = DrawGridView_routine.address, kRedrawArea = RedrawGridArea_routine.address,
              kUpdateView = UpdateViewDisplay_routine.address;
constexpr u32 kRateRecords = 0x0224D000, kDuration = 3;
constexpr u32 kD8Record = 0x0224D800;

// The text id a test plants in pool word `pool`.
constexpr u32 Text(u32 pool) { return 0x4000 + ((pool - 0x02314000) >> 2); }

// The pool words of texts the members read.
constexpr u32 kTextPools[] = {0x02315100, 0x02315104, 0x02315108, 0x02315110, 0x02315114, 0x02315264, 0x02315268,
                              0x023159BC, 0x023159C0, 0x023159C4, 0x023159CC, 0x02315CE4, 0x02316278, 0x023164C8,
                              0x023164D0, 0x023164D4, 0x02316718, 0x0231671C, 0x023168C4, 0x023168C8, 0x023168D0,
                              0x023168D4, 0x02317214, 0x02317218, 0x02317638, 0x0231763C, 0x02317640, 0x02317644,
                              0x023177DC, 0x023177E0, 0x02317950, 0x02317958, 0x02317C0C, 0x02317C18, 0x02317C1C,
                              0x023183B8, 0x023183BC, 0x023186C4, 0x023186C8, 0x02318848, 0x0231884C, 0x02318974,
                              0x0231897C, 0x02318980, 0x02314EB4, 0x02314F34};
// The rate records' pool words.
constexpr u32 kRatePools[] = {0x0231510C, 0x02315260, 0x023159C8, 0x02316274, 0x023164CC,
                              0x02316714, 0x023168CC, 0x02317210, 0x023177D8, 0x02317954,
                              0x02317C10, 0x023183B0, 0x023186C0, 0x02318844, 0x02318978};

class GuardedSettersTest : public StatusGateFixture, public class15_records::WithClass15<GuardedSettersTest> {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Put(u32 slot) { return FreshPut(slot); }
    void SetUp() override {
        StatusGateFixture::SetUp();
        // Status +0x106's empty effect hook, recorded for its entity.
        Ov29Through(EffectHookStub4714_routine.address, &EffectHookStub4714);
        SetMs8(kMsEventByteCD38, 0);
        UseClass15();
        UseFormatter(); // the string copies of the stage raises' texts
        UseRealFrameSteps();
        for (u32 pool : kTextPools) Plant32(pool, Text(pool));
        // Every rate record draws 3: a counter of 4.
        for (u32 i = 0; i < std::size(kRatePools); i++) {
            Plant32(kRatePools[i], kRateRecords + 4 * i);
            Put16(kRateRecords + 4 * i, kDuration);
            Put16(kRateRecords + 4 * i + 2, kDuration);
        }
        // The bit refusal, the raising slot (one turn drawn, level texts by
        // level), the stage raises and the condition-112 stack, recorded.
        Ov29Through(kBitRefusal, &TargetBlockCheckBit);
        Ov29Through(kStack114, &SetStatus114);
        Ov29Through(kRaise24, &RaiseTargetHalfword24);
        Ov29Through(kRaise28, &RaiseTargetHalfword28);
        Ov29Through(kStack112, &StackStatusIfCondition112);
        Plant32(0x0231492C, kRateRecords + 0x100);
        Put16(kRateRecords + 0x100, 1);
        Put16(kRateRecords + 0x102, 1);
        // SetStatus119 (user, target, 1, 1) and the view's redraws (not
        // translated, or a widescreen hook's routine): no results used. The
        // grid's repaint and the argument shown run for real.
        for (u32 a : {kSet119, kDrawView, kUpdateView}) Ov29Double(a);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedrawArea, &RedrawGridArea);
        UseTextEntries();
        Ov29Through(ShowMessageArg_routine.address, &ShowMessageArg,
                    [](u32* r) { EXPECT_LT(r[0], 2u) << "a message slot"; });
        Plant32(0x02317C14, 0x0123);               // the sound of +0xF1 value 4
        Plant32(PlantPool(0x023183B4), kD8Record); // the record whose byte +0x0E value 4 sets
        Fill(kD8Record, 0x20, 0);
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
        // Kind bytes 14 and 16 for the FE and F5 members.
        Put8(d + kDataKindBytes, 14);
        Put8(d + kDataKindBytes + 1, 16);
    }
    void Reset() {
        ForgetCalls();
        Drain();
        sounds.clear();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    }
    bool Rebuilt() { return Mask(target) != 0xFFFFFFFF; }
    // Memory under watch; the real log, names and formatter keep scratch of
    // their own elsewhere, so the effect is asserted over the records.
    fentest::MemoryWatch* Watch() {
        watch_.reset();
        watch_ = std::make_unique<fentest::MemoryWatch>(*nds);
        return watch_.get();
    }
    // Exactly these changes (and stores) in the target's and the user's
    // records and the pooled D8 record.
    void ExpectRecords(const std::vector<ChangedBytes>& rows) {
        const u32 ud = Data(user);
        watch_->ExpectChangesWithin({{target, target + kGridEntityBytes},
                                     {d, d + kDataBytes},
                                     {user, user + kGridEntityBytes},
                                     {ud, ud + kDataBytes},
                                     {kD8Record, kD8Record + 0x20}},
                                    rows);
        watch_.reset();
    }
    // The mask words as the rebuild left them (their value is the mask
    // tests' business): a change the watch allows.
    std::vector<ChangedBytes> MaskWords() {
        return {At32(d + kDataStatusMask, Mask(target)),
                At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))};
    }
    std::unique_ptr<fentest::MemoryWatch> watch_;
    u32 user = 0, target = 0, d = 0;
};

// A member with its argument layout and its status byte.
struct Member {
    const char* name;
    fen::Routine routine;
    enum Args { kShowCheck, kCheck, kValueCheck, kShowOnly, kNone } args;
    u32 field, value, counter, setText, alreadyText;
    bool quietWithoutShow; // the texts need the show flag
};
const Member kMembers[] = {
    {"D0_D", SetStatusD0_D_routine, Member::kShowCheck, 0xD0, 2, 0xD1, Text(0x02315110), Text(0x02315114), false},
    {"D0To4", SetStatusD0To4_routine, Member::kShowCheck, 0xD0, 4, 0xD1, Text(0x02315264), Text(0x02315268), false},
    {"ECTo2", SetStatusECTo2_routine, Member::kValueCheck, 0xEC, 2, 0xED, 0xD30, Text(0x02315CE4), false},
    {"D0To5", SetStatusD0To5_routine, Member::kCheck, 0xD0, 5, 0xD1, Text(0x023164D0), Text(0x023164D4), false},
    {"E", StatusSetterE_routine, Member::kCheck, 0x106, 4, 0x106, Text(0x02316718), Text(0x0231671C), false},
    {"F3To1", SetStatusF3To1_routine, Member::kCheck, 0xF3, 1, 0xF4, Text(0x02317214), Text(0x02317218), false},
    {"F1To1", SetStatusF1To1_routine, Member::kCheck, 0xF1, 1, 0xF2, Text(0x023177DC), Text(0x023177E0), false},
    {"F1To2", SetStatusF1To2_routine, Member::kCheck, 0xF1, 2, 0xF2, Text(0x02317950), Text(0x02317958), false},
    {"F1To4", SetStatusF1To4_routine, Member::kNone, 0xF1, 4, 0xF2, Text(0x02317C18), Text(0x02317C1C), false},
    {"D8To4", SetStatusD8To4_routine, Member::kShowCheck, 0xD8, 4, 0xDB, Text(0x023183B8), Text(0x023183BC), true},
    {"D8To5", SetStatusD8To5_routine, Member::kShowCheck, 0xD8, 5, 0xDB, Text(0x023186C4), Text(0x023186C8), true},
    {"D8To6", SetStatusD8To6_routine, Member::kShowCheck, 0xD8, 6, 0xDB, Text(0x02318848), Text(0x0231884C), true},
    {"F5To1", SetStatusF5To1_routine, Member::kCheck, 0xF5, 1, 0xF6, Text(0x0231897C), Text(0x02318980), false},
};

// The register arguments of a member for a show flag and a check-only flag.
std::vector<u32> Args(const Member& m, u32 user, u32 target, u32 show, u32 check) {
    switch (m.args) {
    case Member::kShowCheck: return {user, target, show, check};
    case Member::kCheck: return {user, target, check, 0};
    case Member::kValueCheck: return {user, target, 6, check}; // ECTo2's counter is this value plus one
    default: return {user, target, show, 0};
    }
}

TEST_F(GuardedSettersTest, EachMemberSetsItsValueThenSaysAlready) {
    Put16(target + kEntTileX, 0x0123);
    Put16(target + kEntTileY, 0x0045);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        for (u32 off : {0xD0u, 0xD1u, 0xD8u, 0xDBu, 0xECu, 0xEDu, 0xF1u, 0xF2u, 0xF3u, 0xF4u, 0xF5u, 0xF6u, 0x106u})
            Put8(d + off, 0);
        // The bytes beside the status byte and its counter hold values of
        // their own, so that a store of the wrong width shows; the travel
        // record that value 4 of +0xF1 clears is planted too.
        std::vector<u32> beside;
        for (u32 off : {m.field - 1, m.field + 1, m.counter - 1, m.counter + 1})
            if (off != m.field && off != m.counter) beside.push_back(off);
        for (u32 off : beside) Put8(d + off, 1);
        PlantBytes(d + kDataTravel, {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A,
                                     0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44});
        Reset();
        Unname();
        Put8(d + m.counter, 0x55);
        Put8(d + kDataByteDC, 7);
        if (m.field == 0x106) Put8(d + m.field, 0);
        Watch();
        EXPECT_EQ(CallWith(m.routine.address, Args(m, user, target, 1, 0)).r0, 1u);
        // The roll plus one; ECTo2's turns plus one.
        const u32 counter = m.args == Member::kValueCheck ? 7 : kDuration + 1;
        std::vector<ChangedBytes> want = MaskWords();
        want.push_back(At8(d + m.field, m.value));
        want.push_back(At8(d + m.counter, counter));
        if (m.routine.address == SetStatusD8To4_routine.address) {
            want.push_back(At8(d + kDataByteDC, 0));
            want.push_back(At8(kD8Record + 0x0E, 1)); // the pooled record marked
        }
        if (m.routine.address == SetStatusF1To4_routine.address) {
            // The move target forgotten: the entity's own tile, no partner.
            want.push_back(At8(d + kDataTravel, 0));
            want.push_back(At16(d + kDataPartnerKey, 0));
            want.push_back(At32(d + kDataPartner, 0));
            want.push_back(At16(d + kDataTravelX, 0x0123));
            want.push_back(At16(d + kDataTravelY, 0x0045));
        }
        ExpectRecords(want);
        EXPECT_EQ(Texts(), std::vector<u32>{m.setText});
        EXPECT_TRUE(Rebuilt());
        EXPECT_TRUE(Named());
        // Values 1 and 4 of +0xF1 wait a frame of the redraw's tag before it.
        const bool waits = m.routine.address == SetStatusF1To1_routine.address ||
                           m.routine.address == SetStatusF1To4_routine.address;
        ExpectCallsTo(ModeWaitFrame_routine.address,
                      waits ? std::vector<fentest::ArgList>{{49}} : std::vector<fentest::ArgList>{});
        EXPECT_TRUE(CallsTo(kStack114).empty()) << "no condition 109";
        ExpectCallsTo(EffectHookStub4714_routine.address, m.routine.address == StatusSetterE_routine.address
                                                              ? std::vector<fentest::ArgList>{{target}}
                                                              : std::vector<fentest::ArgList>{});
        if (m.routine.address == SetStatusF1To2_routine.address) {
            ExpectCallsTo(kStack112, {{user, target, kDuration + 1}});
            ExpectCallsTo(kUpdateView, {{1}});
        }

        // Again: the already text, the counter left, only the mask rebuilt.
        Put8(d + m.counter, 9);
        if (m.field == 0x106) Put8(d + m.field, 9);
        Reset();
        Watch();
        EXPECT_EQ(CallWith(m.routine.address, Args(m, user, target, 1, 0)).r0, 1u);
        ExpectRecords(MaskWords());
        EXPECT_EQ(Peek8(d + m.counter), 9u);
        EXPECT_EQ(Texts(), std::vector<u32>{m.alreadyText});
        EXPECT_TRUE(Rebuilt());
        for (u32 off : beside) Put8(d + off, 0);
        if (m.quietWithoutShow) {
            Reset();
            CallWith(m.routine.address, Args(m, user, target, 0, 0));
            EXPECT_TRUE(Texts().empty());
        }
    }
}

TEST_F(GuardedSettersTest, FollowUpUnderCondition109) {
    held[target] = {0x6D};
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Put8(d + m.field, 0);
        Reset();
        CallWith(m.routine.address, Args(m, user, target, 1, 0));
        const auto calls = CallsTo(kStack114);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(calls[0].r2, 1u);
        EXPECT_EQ(calls[0].r3, 0u);
    }
}

TEST_F(GuardedSettersTest, CheckOnlyAnswersWithoutAChange) {
    for (const Member& m : kMembers) {
        if (m.args == Member::kNone) continue;
        SCOPED_TRACE(m.name);
        Put8(d + m.field, 0);
        Reset();
        Watch();
        EXPECT_EQ(CallWith(m.routine.address, Args(m, user, target, 1, 1)).r0, 1u);
        ExpectRecords({});
        EXPECT_EQ(Peek8(d + m.field), 0u);
        EXPECT_TRUE(Texts().empty());
        EXPECT_FALSE(Rebuilt());
    }
}

TEST_F(GuardedSettersTest, ShieldedOrAbsentTargetsAreRefused) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        Put8(d + m.field, 0);
        Put8(d + kDataStatusD5, 2);
        Reset();
        Watch();
        EXPECT_EQ(CallWith(m.routine.address, Args(m, user, target, 1, 0)).r0, 0u);
        ExpectRecords({});
        EXPECT_EQ(Peek8(d + m.field), 0u);
        EXPECT_EQ(Texts(), std::vector<u32>{kD5ShieldText}) << "the blocking test's own text";
        EXPECT_FALSE(Rebuilt());
        Put8(d + kDataStatusD5, 0);
        Free(target);
        Reset();
        EXPECT_EQ(CallWith(m.routine.address, Args(m, user, target, 1, 0)).r0, 0u);
        EXPECT_TRUE(Texts().empty());
        Plant32(target + kEntKind, kKindSpecial);
    }
    // The show flag reaches the blocking tests of the members that pass theirs.
    Put8(d + kDataStatusD5, 2);
    Reset();
    EXPECT_EQ(Call(SetStatusD0_D_routine, {user, target, 0, 0}).r0, 0u);
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GuardedSettersTest, D0ModelRefusals) {
    const u32 kind1User = PutActor(2), highKindUser = PutActor(3);
    Plant32(highKindUser + kEntKind, 0x10000 | kKindActor); // kind 1 in its low half only
    const struct {
        const char* what;
        u32 user;
        bool held25, bitRefuses, userHas83, targetHas64; // the bit: class 2's protecting bit of a party-side target
        u32 show, result;
        std::vector<u32> texts;
    } cases[] = {
        {"held record 25", 0, true, false, false, false, 1, 0, {Text(0x02315100)}},
        {"held record 25, quiet", 0, true, false, false, false, 0, 0, {}},
        {"bit refusal", 0, false, true, false, false, 1, 0, {Text(0x02315104)}},
        {"condition 64", 0, false, false, false, true, 1, 0, {Text(0x02315108)}},
        {"condition 64, quiet", 0, false, false, false, true, 0, 0, {}},
        {"a kind-1 user with 83 overrides 64", 1, false, false, true, true, 1, 1, {Text(0x02315110)}},
        {"83 of a user that is the target does not", 2, false, false, true, true, 1, 0, {Text(0x02315108)}},
        {"nor one of kind word 0x10001", 3, false, false, true, true, 1, 0, {Text(0x02315108)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const u32 u = c.user == 0 ? user : c.user == 1 ? kind1User : c.user == 3 ? highKindUser : target;
        Put8(d + kDataStatusD0, 0);
        Put8(d + kDataHeldItem + kGameRecFlags, c.held25 ? 1 : 0);
        Put16(d + kDataHeldItem + kGameRecId, 25);
        Put8(d + kDataSide, c.bitRefuses ? 0 : 1);
        Plant32(d + kDataStatsBits, c.bitRefuses ? 1u << 2 : 0);
        held.clear();
        if (c.userHas83) held[u].insert(83);
        if (c.targetHas64) held[target].insert(64);
        Put8(d + kDataCounterD1, 0x55);
        Reset();
        Watch();
        EXPECT_EQ(Call(SetStatusD0_D_routine, {u, target, c.show, 0}).r0, c.result);
        ExpectRecords(c.result ? MaskWords() + std::vector<ChangedBytes>{At8(d + kDataStatusD0, 2),
                                                                         At8(d + kDataCounterD1, kDuration + 1)}
                               : std::vector<ChangedBytes>{});
        EXPECT_EQ(Texts(), c.texts);
        const auto refusal = CallsTo(kBitRefusal);
        if (!c.held25) {
            ASSERT_EQ(refusal.size(), 1u);
            EXPECT_EQ(refusal[0].r0, u);
            EXPECT_EQ(refusal[0].r1, target);
            EXPECT_EQ(refusal[0].r2, c.show);
            EXPECT_EQ(refusal[0].r3, Text(0x02315104));
            EXPECT_EQ(refusal[0].stack[0] & 0xFF, 2u) << "class 2";
        }
    }
    // The status routine runs before the status test, also when it is set already.
    held.clear();
    Reset();
    Call(SetStatusD0_D_routine, {user, target, 1, 0});
    const auto veneer = CallsTo(kStatusRoutine);
    ASSERT_EQ(veneer.size(), 1u);
    EXPECT_EQ(veneer[0].r0, target);
    EXPECT_EQ(veneer[0].r1, 784u);
}

TEST_F(GuardedSettersTest, E0LinksTheTargetToTheUser) {
    Plant32(0x023159D0, kModeStatePointerWord);
    const u32 kind1User = PutActor(2);
    Plant32(Data(kind1User) + kDataRecordKey, 0x51525354); // a key past a halfword
    Plant32(Ms(kMsThirdListPtrs) + 4 * 3, kind1User);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, kind1User); // the list's last slot
    const struct {
        const char* what;
        u32 old, check;
        u32 result, e0;
        std::vector<u32> texts;
        bool rebuilt;
    } cases[] = {
        {"linked, the higher slot kept", 0, 0, 1, 1, {0xCE0}, true},
        {"pending value 2 first says so", 2, 0, 1, 1, {Text(0x023159C4), 0xCE0}, true},
        {"already linked", 1, 0, 1, 1, {Text(0x023159CC)}, false},
        {"check-only while linked", 1, 1, 0, 1, {}, false},
        {"check-only", 2, 1, 1, 2, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(d + kDataStatusE0, c.old);
        Put8(d + kDataE0Slot, 0);
        Plant32(d + kDataE0Link, 0);
        Reset();
        EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, target, 1, c.check}).r0, c.result);
        EXPECT_EQ(Peek8(d + kDataStatusE0), c.e0);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(Rebuilt(), c.rebuilt);
        if (!c.texts.empty() && c.texts.back() == 0xCE0) {
            EXPECT_EQ(Peek8(d + kDataE0Slot), 19u);
            EXPECT_EQ(Peek32(d + kDataE0Link), 0x51525354u);
            EXPECT_EQ(Peek8(d + kDataCounterE9), kDuration + 1);
        }
    }
    // A user outside the third list leaves the slot at 255 and the link alone.
    Plant32(Ms(kMsThirdListPtrs) + 4 * 3, 0);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 19, 0);
    Put8(d + kDataStatusE0, 0);
    Put8(d + kDataByteEA, 5);
    Reset();
    Watch();
    Call(SetStatusE0To1_routine, {kind1User, target, 1, 0});
    ExpectRecords({MaskWords()[0], MaskWords()[1], At8(d + kDataStatusE0, 1), At8(d + kDataCounterE9, kDuration + 1),
                   At8(d + kDataByteEA, 0), At8(d + kDataE0Slot, 255)});
    EXPECT_EQ(Peek8(d + kDataE0Slot), 255u);
    EXPECT_EQ(Peek32(d + kDataE0Link), 0u);
    // Refusals: a user not of kind 1, the user itself, kind byte 4.
    Put8(d + kDataStatusE0, 0);
    Reset();
    EXPECT_EQ(Call(SetStatusE0To1_routine, {user, target, 1, 0}).r0, 0u);
    EXPECT_TRUE(Texts().empty());
    Plant32(kind1User + kEntKind, 0x10000 | kKindActor); // kind 1 in its low half only
    EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, target, 1, 0}).r0, 0u);
    EXPECT_TRUE(Texts().empty());
    EXPECT_EQ(Peek8(d + kDataStatusE0), 0u);
    Plant32(kind1User + kEntKind, kKindActor);
    shown.insert(kind1User);
    EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, kind1User, 1, 0}).r0, 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x023159BC)});
    Put8(d + kDataKindBytes, 4);
    EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, target, 1, 0}).r0, 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x023159C0)});
    EXPECT_EQ(Peek8(d + kDataStatusE0), 0u);
    // A shielded target: only the blocking test's text.
    Put8(d + kDataKindBytes, 0);
    Put8(d + kDataStatusD5, 2);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, target, 1, 0}).r0, 0u);
    ExpectRecords({});
    EXPECT_EQ(Texts(), std::vector<u32>{kD5ShieldText});
    Put8(d + kDataStatusD5, 0);
    // A target not live: refused before anything, silent.
    Free(target);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusE0To1_routine, {kind1User, target, 1, 0}).r0, 0u);
    ExpectRecords({});
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GuardedSettersTest, FECapsThenSetsForKindByte14) {
    const u32 half2E = d + kDataStages + 10;
    const struct {
        const char* what;
        s32 value2E;
        u32 fe, kindByte;
        s32 value2E2;
        u32 fe2;
        std::vector<u32> texts;
        bool rebuilt;
    } cases[] = {
        {"capped, already set", 25, 1, 14, 10, 1, {Text(0x02317638), Text(0x0231763C)}, false},
        {"capped and set", 25, 0, 14, 10, 1, {Text(0x02317638), Text(0x02317644)}, true},
        {"set", 10, 0, 14, 10, 1, {Text(0x02317644)}, true},
        {"one over the cap", 11, 0, 14, 10, 1, {Text(0x02317638), Text(0x02317644)}, true},
        {"a negative stage is under the cap", -5, 0, 14, -5, 1, {Text(0x02317644)}, true},
        {"a stage past a byte is over it", 0x105, 0, 14, 10, 1, {Text(0x02317638), Text(0x02317644)}, true},
        {"without kind byte 14", 8, 0, 3, 8, 0, {Text(0x02317640)}, true},
    };
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded: who is named
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put16(half2E, static_cast<u32>(c.value2E));
        Put8(d + kDataFlagFE, c.fe);
        Put8(d + kDataKindBytes, c.kindByte);
        Reset();
        Watch();
        EXPECT_EQ(Call(SetStatusFETo1_routine, {user, target, 122, 0}).r0, 1u);
        std::vector<ChangedBytes> want = c.rebuilt ? MaskWords() : std::vector<ChangedBytes>{};
        if (c.value2E2 != c.value2E) want.push_back(At16(half2E, static_cast<u32>(c.value2E2)));
        if (c.fe2 != c.fe) want.push_back(At8(d + kDataFlagFE, c.fe2));
        ExpectRecords(want);
        EXPECT_EQ(S16(half2E), c.value2E2);
        EXPECT_EQ(Peek8(d + kDataFlagFE), c.fe2);
        EXPECT_EQ(Texts(), c.texts);
        EXPECT_EQ(Rebuilt(), c.rebuilt);
        EXPECT_EQ(Cues().size(), 1u) << "the effect once";
        // On the target: the setter's effect id for a kind-14 target, the type's own effect else.
        EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, c.kindByte == 14 ? 122u : 14u}}));
        ExpectCallsTo(FormatEntityName_routine.address, {{0, target, 0}}); // the target in slot 0
    }
    for (u32 kindByte : {14u, 3u}) {
        Put8(d + kDataKindBytes, kindByte);
        Put8(d + kDataFlagFE, 0);
        Put16(half2E, 25); // the check leaves the cap alone
        Watch();
        EXPECT_EQ(Call(SetStatusFETo1_routine, {user, target, 122, 1}).r0, kindByte == 14 ? 1u : 0u);
        ExpectRecords({});
    }
    // A target not live: refused before anything, silent.
    Put8(d + kDataKindBytes, 14);
    Free(target);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusFETo1_routine, {user, target, 122, 0}).r0, 0u);
    ExpectRecords({});
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(Cues().empty());
}

TEST_F(GuardedSettersTest, D8ValueOneHalvesTheUsersPointsOrTurnsOnTheUser) {
    Plant32(PlantPool(0x0231627C), 1); // the stage the user's own raises take
    const u32 ud = Data(user);
    Put8(ud + kDataKindBytes, 14);
    for (s32 points : {1, -3, 9, 40, 0, -1, -40}) {
        Put16(ud + kDataPoints, static_cast<u32>(points));
        Put8(d + kDataByteD8, 0);
        Put8(d + kDataByteDC, 7);
        Put8(d + kDataByteD8 + 1, 0x6D); // the other bytes of the two bytes' halfwords
        Put8(d + kDataByteDC + 1, 0x6E);
        Reset();
        const s32 half = points / 2 == 0 ? 1 : points / 2;
        {
            // The user's points alone change in its block, a halfword.
            MemoryRecordWatch userWatch(*nds, {{user, kGridEntityBytes}, {ud, kDataBytes}});
            EXPECT_EQ(Call(SetStatusD8To1_routine, {user, target, 1}).r0, 1u);
            userWatch.ExpectChanges({At16(ud + kDataPoints, static_cast<u32>(half))});
        }
        EXPECT_EQ(Peek8(d + kDataByteDC), 0u);
        EXPECT_EQ(Peek8(d + kDataByteD8 + 1), 0x6Du);
        EXPECT_EQ(Peek8(d + kDataByteDC + 1), 0x6Eu);
        EXPECT_EQ(S16(ud + kDataPoints), half) << points;
        EXPECT_EQ(Peek8(d + kDataByteD8), 1u);
        EXPECT_EQ(Peek8(d + kDataCounterDB), kDuration + 1);
        EXPECT_EQ(Texts(), std::vector<u32>{Text(0x02316278)});
    }
    // An old value 1 ends for the reason 1, which says nothing even shown,
    // and the value is set again.
    Plant32(0x023068A8, 0x7F11);
    Put16(ud + kDataPoints, 0x0123);
    Put8(d + kDataByteD8, 1);
    Put8(d + kDataCounterDB, 0x55);
    Put8(d + kDataByteDC, 7);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusD8To1_routine, {user, target, 1}).r0, 1u);
    ExpectRecords(MaskWords() + std::vector<ChangedBytes>{At16(ud + kDataPoints, 0x0091), At8(d + kDataByteD8, 1),
                                                          At8(d + kDataCounterDB, kDuration + 1),
                                                          At8(d + kDataByteDC, 0)});
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x02316278)});
    // A shielded target refuses it: no points halved, nothing set.
    Put8(d + kDataByteD8, 0);
    Put8(d + kDataStatusD5, 2);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusD8To1_routine, {user, target, 1}).r0, 0u);
    ExpectRecords({});
    EXPECT_EQ(Texts(), std::vector<u32>{kD5ShieldText});
    Put8(d + kDataStatusD5, 0);
    // Without kind byte 14 the effect turns on the user; no blocking test runs.
    // The global word is the raises' stage index (0 or 1), their amount 1:
    // index 0 tells it apart from the amount.
    Put8(ud + kDataKindBytes, 3);
    for (u32 v : {0u, 1u}) {
        SCOPED_TRACE(v);
        Plant32(PlantPool(0x0231627C), v);
        for (u32 h : {0x24u, 0x26u, 0x28u, 0x2Au}) Put16(ud + h, 10);
        Put8(d + kDataStatusD5, 2);
        Put8(d + kDataByteD8, 0);
        Reset();
        EXPECT_EQ(Call(SetStatusD8To1_routine, {user, target, 1}).r0, 1u);
        EXPECT_EQ(Peek8(d + kDataByteD8), 0u);
        EXPECT_TRUE(Texts().empty());
        ExpectCallsTo(kRaise24, {{user, user, v, 1}});
        ExpectCallsTo(kRaise28, {{user, user, v, 1}});
        ExpectCallsTo(kSet119, {{user, user, 1, 1}});
        EXPECT_EQ(S16(ud + 0x24 + 2 * v), 11) << "the attack stage of the index raised by one";
        EXPECT_EQ(S16(ud + 0x26 - 2 * v), 10);
        EXPECT_EQ(S16(ud + 0x28 + 2 * v), 11) << "the defense stage of the index raised by one";
        EXPECT_EQ(S16(ud + 0x2A - 2 * v), 10);
    }
}

TEST_F(GuardedSettersTest, F1FormsAndTheD0RecordTest) {
    // Value 4 is refused while +0xF1 is 1, replaces 2.
    Put8(d + kDataByteF1, 1);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusF1To4_routine, {user, target}).r0, 0u);
    ExpectRecords({});
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x02317C0C)});
    Put8(d + kDataByteF1, 2);
    Put8(d + kDataCounterF2, 0x55);
    Put16(target + kEntTileX, 0x0123);
    Put16(target + kEntTileY, 0x0045);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusF1To4_routine, {user, target}).r0, 1u);
    ExpectRecords(MaskWords() + std::vector<ChangedBytes>{At8(d + kDataByteF1, 4), At8(d + kDataCounterF2, 4),
                                                          At8(d + kDataTravel, 0), At16(d + kDataPartnerKey, 0),
                                                          At32(d + kDataPartner, 0), At16(d + kDataTravelX, 0x0123),
                                                          At16(d + kDataTravelY, 0x0045)});
    EXPECT_EQ(sounds, std::vector<u32>{0x0123});
    // The permanent form of value 1 makes no roll.
    Put8(d + kDataByteF1, 0);
    Put16(kRateRecords + 4 * 8, 0); // a roll would now give 1..3
    Reset();
    Watch();
    Call(SetStatusF1To1_routine, {user, target, 0, 1});
    ExpectRecords(MaskWords() + std::vector<ChangedBytes>{At8(d + kDataByteF1, 1), At8(d + kDataCounterF2, 127)});
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x023177DC)});
    // D0 value 6 wants a used and marked record, or a marked fifth one.
    const struct {
        u32 slot, slotFlags, fifthFlags, check, result;
        std::vector<u32> texts;
    } cases[] = {
        {2, 0x11, 0x00, 0, 1, {Text(0x023168D0)}},
        {3, 0x11, 0x00, 0, 1, {Text(0x023168D0)}}, // the last of the four records
        {0, 0x13, 0x00, 0, 1, {Text(0x023168D0)}},
        {2, 0x10, 0x00, 0, 0, {Text(0x023168C8)}},
        {2, 0x01, 0x10, 0, 1, {Text(0x023168D0)}},
        {2, 0x01, 0x01, 0, 0, {Text(0x023168C8)}},
        {2, 0x01, 0x01, 1, 0, {}},
        {2, 0x11, 0x00, 1, 1, {}}, // check only: the answer, no change
    };
    for (const auto& c : cases) {
        for (u32 k = 0; k < 4; k++) Put8(d + kDataObjects + 8 * k, 0);
        Put8(d + kDataObjects + 8 * c.slot, c.slotFlags);
        Put8(d + kDataFifthAction, c.fifthFlags);
        Put8(d + kDataStatusD0, 0);
        Put8(d + kDataCounterD1, 0x55);
        Reset();
        Watch();
        EXPECT_EQ(Call(SetStatusD0To6_routine, {user, target, c.check}).r0, c.result)
            << c.slot << " " << c.slotFlags << " " << c.fifthFlags;
        ExpectRecords(c.result && !c.check
                          ? MaskWords() + std::vector<ChangedBytes>{At8(d + kDataStatusD0, 6),
                                                                    At8(d + kDataCounterD1, kDuration + 1)}
                          : std::vector<ChangedBytes>{});
        EXPECT_EQ(Texts(), c.texts);
    }
    // A target not live: refused before anything, silent.
    Put8(d + kDataObjects, 0x11);
    Put8(d + kDataStatusD0, 0);
    Free(target);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusD0To6_routine, {user, target, 0}).r0, 0u);
    ExpectRecords({});
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GuardedSettersTest, D8Value4MarksTheModeRecord) {
    Put8(d + kDataByteD8, 0);
    Put8(d + kDataByteDC, 7);
    Put8(d + kDataCounterDB, 0x55);
    Fill(kD8Record, 0x20, 0x66);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusD8To4_routine, {user, target, 1, 0}).r0, 1u);
    ExpectRecords(MaskWords() + std::vector<ChangedBytes>{At8(d + kDataByteD8, 4), At8(d + kDataCounterDB, 4),
                                                          At8(d + kDataByteDC, 0), At8(kD8Record + 0x0E, 1)});
    EXPECT_EQ(Texts(), std::vector<u32>{Text(0x023183B8)});
    // Check-only: an answer, nothing changed.
    Put8(d + kDataByteD8, 0);
    Reset();
    Watch();
    EXPECT_EQ(Call(SetStatusD8To4_routine, {user, target, 1, 1}).r0, 1u);
    ExpectRecords({});
    // A user that is not live is refused before anything.
    Free(user);
    Put8(d + kDataByteD8, 0);
    Reset();
    EXPECT_EQ(Call(SetStatusD8To4_routine, {user, target, 1, 0}).r0, 0u);
    EXPECT_EQ(Call(SetStatusD8To5_routine, {user, target, 1, 0}).r0, 0u);
    EXPECT_EQ(Call(SetStatusF5To1_routine, {user, target, 0}).r0, 0u);
    EXPECT_EQ(Peek8(d + kDataByteD8), 0u);
    EXPECT_TRUE(Texts().empty());
    Watch();
    EXPECT_EQ(Call(SetStatusD8To1_routine, {user, target, 1}).r0, 0u);
    ExpectRecords({}); // the user's points not halved either
    EXPECT_TRUE(Texts().empty());
}

TEST_F(GuardedSettersTest, F5WantsKindBytes16) {
    Put8(d + kDataKindBytes + 1, 3);
    for (u32 check : {0u, 1u, 0x100u}) { // a check flag is the whole word
        Reset();
        Watch();
        EXPECT_EQ(Call(SetStatusF5To1_routine, {user, target, check}).r0, 0u);
        ExpectRecords({});
        EXPECT_EQ(Texts(), check ? std::vector<u32>{} : std::vector<u32>{Text(0x02318974)});
    }
}

TEST_F(GuardedSettersTest, UnguardedFlagSetters) {
    Put16(PlantPool(0x02314EB0), 0x0107);
    Free(target); // no test of any kind
    PlantBytes(d + kDataByte104 - 1, {0x61, 0x62, 0x63, 0x64});
    Reset();
    Watch();
    Call(SetStatus104To1_routine, {user, target});
    ExpectRecords({At8(d + kDataByte104, 1), At8(d + kDataByte105, 7)});
    EXPECT_EQ(Peek8(d + kDataByte104), 1u);
    EXPECT_EQ(Peek8(d + kDataByte105), 7u);
    // Effect 0x29 on the target, not the user.
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{target, 0x29}}));
    Plant32(target + kEntKind, kKindSpecial);
    for (u32 show : {1u, 0u, 0x100u}) { // a show flag is the whole word
        Put8(d + kDataFlagFD, 0);
        PlantBytes(d + kDataFlagFD - 1, {9, 0, 9});
        Reset();
        Unname();
        Watch();
        EXPECT_EQ(Call(SetStatusFDTo1_routine, {user, target, show}).r0, 1u);
        {
            std::vector<ChangedBytes> want = MaskWords();
            want.push_back(At8(d + kDataFlagFD, 1));
            ExpectRecords(want);
        }
        EXPECT_EQ(Peek8(d + kDataFlagFD), 1u);
        EXPECT_TRUE(Rebuilt());
        EXPECT_TRUE(Named(1)) << "slot 1";
        EXPECT_EQ(Texts(), show ? std::vector<u32>{0xED0} : std::vector<u32>{});
        Reset();
        Watch();
        EXPECT_EQ(Call(SetStatusFDTo1_routine, {user, target, show}).r0, 0u);
        ExpectRecords({});
        EXPECT_EQ(Texts(), show ? std::vector<u32>{Text(0x02314F34)} : std::vector<u32>{});
    }
}

} // namespace
} // namespace guarded_setters_test

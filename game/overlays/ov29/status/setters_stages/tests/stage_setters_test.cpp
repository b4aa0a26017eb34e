// Stage and factor adjusters: bounds in both directions, the doubling under condition 97, the
// text arguments of the field and the amount, the refusals that only a
// reduction brings in, and the messages by outcome. The protection test
// runs for real over the target's traits, with its special +0xD5 test and
// the protection's source (over the player's class-15 records, none held);
// the texts, the effect wrappers, the fixed-point product and the rest are
// real.
#include <memory>

#include "game/overlays/ov29/tests/status_setter_fixture.h"
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/record_watch.h"

namespace stage_setters_test {
namespace {
using namespace status_setter_fixture;

constexpr u32 kProtect = TargetBlockCheckC_routine.address, kSpecial = StatusD5Special_routine.address;
constexpr u32 kProtectText = 0x02301C28;
constexpr u32 kPools[] = {0x02313AF0, 0x02313AF4, 0x02313AF8, 0x02313AFC, 0x02313B00, 0x02313B04, // raise 24
                          0x02313C5C, 0x02313C60, 0x02313C64, 0x02313C68, 0x02313C6C, 0x02313C70, // raise 28
                          0x02314218, 0x0231421C, 0x02314220, 0x02314224, 0x02314228,             // raise 2C
                          0x02314D3C,                                                             // reset 2C
                          0x023137F4, 0x023137F8, 0x023137FC, 0x02313800, 0x02313804, 0x02313808, // lower 24
                          0x0231380C, 0x02313810,                                                 //
                          0x02313988, 0x0231398C, 0x02313990, 0x02313994, 0x02313998,             // lower 28
                          0x023143D0, 0x023143D4, 0x023143D8, 0x023143DC, 0x023143E0, 0x023143E4, // lower 2C
                          0x02313F48, 0x02313F4C, 0x02313F50, 0x02313F54, 0x02313F5C, 0x02313F60, // scale 34
                          0x023140CC, 0x023140D0, 0x023140D8, 0x023140DC, 0x023140E0};            // scale 3C
constexpr u32 kMax34 = 0x02313F58, kMax3C = 0x023140D4;
constexpr u32 kHasCondition = EntityHasCondition_routine.address;
// The effect ids the display wrappers take from their literal words, each
// planted with an id of its own so a row names which one was shown: raise 24
// index 0, scale 34 up at index 0 and down at index 1, scale 3C down at
// index 0 and 1.
constexpr u32 kRaise24Effect = 601, kUp34Effect = 602, kDown38Effect = 603, kDown3CEffect = 604, kDown40Effect = 605;
constexpr u32 kEffectPools[][2] = {{0x022E4F14, kRaise24Effect},
                                   {0x022E5060, kUp34Effect},
                                   {0x022E5108, kDown38Effect},
                                   {0x022E5250, kDown3CEffect},
                                   {0x022E5254, kDown40Effect}};
// Each pool word holds its own low halfword as the id, with a high halfword
// the text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000;
constexpr bool FromPool(u32 text) {
    for (u32 p : kPools)
        if ((p & 0xFFFF) == text) return true;
    return false;
}
// The id the log is handed for text `text`: a pool's whole word, or a literal id.
constexpr u32 Sent(u32 text) { return FromPool(text) ? kIdHigh | text : text; }

class StatusStageTest : public StatusSetterFixture {
protected:
    // Fresh actors: in no other status group, holding no condition.
    u32 Actor(u32 slot) { return FreshActor(slot); }
    void SetUp() override {
        StatusSetterFixture::SetUp();
        shownOfRecordsOnly = true;
        UseClass15();
        RemoveRow(kSource);
        for (u32 p : kPools) Plant32(p, kIdHigh | (p & 0xFFFF));
        Plant32(kMax34, 120);
        Plant32(kMax3C, 300);
        for (const auto& [pool, id] : kEffectPools) Plant32(pool, id);
        // StatusD5Special(entity): recorded; the target holds no special +0xD5 status.
        Ov29Through(kSpecial, &StatusD5Special, [this](u32* r) { EXPECT_EQ(r[0], target); });
        Ov29Through(kProtect, &TargetBlockCheckC);
        Ov29Through(kHasCondition, &EntityHasCondition);
        Ov29Through(RefreshStatusMask_routine.address, &RefreshStatusMask); // recorded: whose mask
        Plant32(kProtectText, 0x1C28);
        user = Actor(4);
        target = Actor(5);
        d = Data(target);
        ForgetCalls();
        // Translated since the fixture doubled them: the real ones answer.
        RemoveRow(EntityFlags62_routine.address);
    }
    // Text argument `slot` of the next message, as text. Those of the field
    // and the amount point into the text printer's scratch slots (an address
    // cut to its low half would reach the ITCM, whose mirror reads the same text).
    std::string TextArg(u32 slot) {
        const u32 at = Peek32(kSecond + 0xCD4 + 4 * slot);
        if (slot != 0) {
            EXPECT_GE(at, ov29services::kTextScratch) << "text argument " << slot;
            EXPECT_LT(at, ov29services::kTextScratch + 8 * ov29services::kTextSlotBytes) << "text argument " << slot;
        }
        return String(at);
    }
    void Run(u32 routine, u32 index, u32 amount, std::vector<u32> stacked = {}) {
        Forget();
        CallWith(routine, {user, target, index, amount}, stacked);
    }
    // Trait 15 of the target: the protection test refuses.
    void Protect(bool on) { Put8(d + kDataTraits, on ? 15 : 0); }
    // The target's data block before a call; after it, only `row` (and the
    // mask, rebuilt for the target) may differ: the stages and factors
    // beside it hold 10 and 256.
    void Watch() {
        watch_.reset(); // never two watches at once
        watch_.reset(new ov29watch::MemoryRecordWatch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}}));
    }
    void ExpectOnly(const fentest::ChangedBytes& row) {
        ExpectCallsTo(RefreshStatusMask_routine, {{target}}); // the call's own, since Run's Forget
        watch_->ExpectChanges({row, fentest::At32(d + kDataStatusMask, Peek32(d + kDataStatusMask)),
                               fentest::At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))});
        // The stages are halfwords and the factors words: a stage stored as a
        // word, or a factor as a halfword, whose other bytes kept their value.
        watch_->ExpectFieldWidths([this](u32 a) -> u32 {
            const u32 o = a - d;
            return o >= 0x24 && o < 0x32 ? 2 : o >= 0x34 && o < 0x44 ? 4 : 0;
        });
    }
    std::unique_ptr<ov29watch::MemoryRecordWatch> watch_;
    u32 user = 0, target = 0, d = 0;
};

TEST_F(StatusStageTest, StagePairsMoveWithinTheirBounds) {
    const struct {
        u32 routine, field, index;
        s32 before, amount;
        bool doubles;
        s32 after;
        u32 text;
        const char* amountText;
        u32 effect;
    } cases[] = {
        {RaiseTargetHalfword24_routine.address, 0x24, 0, 18, 4, false, 20, 0x3B00, "T15100", kRaise24Effect},
        {RaiseTargetHalfword24_routine.address, 0x26, 1, 20, 1, false, 20, 0x3B04, "T15096", 402},
        {RaiseTargetHalfword24_routine.address, 0x24, 0, 10, 0x10001, true, 12, 0x3B00, "T15100", kRaise24Effect},
        {RaiseTargetHalfword24_routine.address, 0x24, 0, 3, -5, false, -2, 0x3B00, "T15100",
         kRaise24Effect}, // no lower bound
        {RaiseTargetHalfword28_routine.address, 0x2A, 1, 19, 2, false, 20, 0x3C6C, "T15464", 400},
        {RaiseTargetHalfword28_routine.address, 0x28, 0, 20, 2, false, 20, 0x3C70, "T15464", 398},
        {RaiseTargetHalfword28_routine.address, 0x2A, 1, 5, 1, false, 6, 0x3C6C, "T15460", 400},
        {RaiseTargetHalfword28_routine.address, 0x28, 0, -3, 1, false, -2, 0x3C6C, "T15460", 398}, // from below 0
        {RaiseTargetHalfword24_routine.address, 0x24, 0, 0x105, 1, false, 20, 0x3B00, "T15096",
         kRaise24Effect}, // past a byte (a lowering by a negative amount leaves one): down to the bound
    };
    for (const auto& c : cases) {
        Put16(d + c.field, static_cast<u32>(c.before));
        Condition(target, 97, c.doubles);
        Plant32(kSecond + 0xCD4, 0); // the name slot empty: the call names the target there
        Watch();
        Run(c.routine, c.index, static_cast<u32>(c.amount));
        EXPECT_EQ(TextArg(0), "someone") << std::hex << c.routine << " " << c.field;
        ExpectOnly(fentest::At16(d + c.field, static_cast<u32>(c.after)));
        EXPECT_EQ(static_cast<s16>(Peek16(d + c.field)), c.after) << std::hex << c.routine << " " << c.field;
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << std::hex << c.routine << " " << c.field;
        ExpectCallsTo(kLog2, {{user, target, Sent(c.text)}});
        EXPECT_EQ(TextArg(2), c.amountText) << "the amount's wording after doubling";
        EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, c.effect}})) << std::hex << c.field;
        ExpectCallsTo(kHasCondition, {{target, 97}});
    }
    // Text argument 1 names the field by index.
    Run(RaiseTargetHalfword24_routine.address, 1, 1);
    EXPECT_EQ(TextArg(1), "T15088");
    Run(RaiseTargetHalfword28_routine.address, 0, 1);
    EXPECT_EQ(TextArg(1), "T15456");
    // A missing target, none or a freed one whose data block stays: nothing
    // logged or shown.
    Forget();
    Free(target);
    for (u32 routine : {RaiseTargetHalfword24_routine.address, RaiseTargetHalfword2C_routine.address})
        for (u32 who : {0u, target}) {
            // Only the text scratch taken before the test moves.
            fentest::MemoryWatch watch = WatchMemory();
            CallWith(routine, {user, who, 1, 1}, {});
            watch.ExpectChanges(watch.AsLeftWithin(ov29services::TextScratchRanges()));
        }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(effects.empty());
}

TEST_F(StatusStageTest, ThirdPairRaiseResetAndCounter) {
    const struct {
        u32 routine;
        s32 before;
        bool doubles;
        s32 after;
        u32 text;
    } cases[] = {
        {RaiseTargetHalfword2C_routine.address, 19, true, 20, 0x4220},
        {RaiseTargetHalfword2C_routine.address, 10, false, 11, 0x4224},
        {RaiseTargetHalfword2C_routine.address, 20, true, 20, 0x4228},
        {RaiseTargetHalfword2C_routine.address, 21, false, 21, 0x4228},
        {RaiseTargetHalfword2C_routine.address, -5, false, -4, 0x4224},
        {RaiseTargetHalfword2C_routine.address, -1, false, 0, 0x4224},        // up to 0: the high byte too
        {RaiseTargetHalfword2C_routine.address, 0x105, false, 0x105, 0x4228}, // past a byte: above the top
    };
    for (const auto& c : cases) {
        Put16(d + 0x2E, static_cast<u32>(c.before));
        Condition(target, 97, c.doubles);
        Watch();
        Run(c.routine, 1, 0);
        ExpectOnly(fentest::At16(d + 0x2E, static_cast<u32>(c.after)));
        EXPECT_EQ(static_cast<s16>(Peek16(d + 0x2E)), c.after);
        EXPECT_EQ(Logged(), std::vector<u32>{c.text});
        ExpectCallsTo(kLog2, {{user, target, Sent(c.text)}});
        ExpectCallsTo(kHasCondition, {{target, 97}});
    }
    Condition(target, 97, false);

    // Reset: the display on a change or with the flag.
    Put16(d + 0x2C, 10);
    Run(ResetTargetHalfword2C_routine.address, 0, 0);
    EXPECT_EQ(Logged(), std::vector<u32>{0x4D3C});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x4D3C)}});
    EXPECT_TRUE(effects.empty());
    Run(ResetTargetHalfword2C_routine.address, 0, 1);
    EXPECT_EQ(effects.size(), 1u);
    Put16(d + 0x2C, 3);
    Watch();
    Run(ResetTargetHalfword2C_routine.address, 0, 0);
    ExpectOnly(fentest::At16(d + 0x2C, 10));
    EXPECT_EQ(Peek16(d + 0x2C), 10u);
    EXPECT_EQ(Logged(), std::vector<u32>{3424});
    ExpectCallsTo(kLog2, {{user, target, Sent(3424)}});
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects[0], (std::pair<u32, u32>{target, 21}));
    // From below 0, or from a value whose low byte is 10, the whole
    // halfword goes back to 10.
    for (u32 before : {static_cast<u32>(-3), 0x10Au}) {
        Put16(d + 0x2C, before);
        Watch();
        Run(ResetTargetHalfword2C_routine.address, 0, 0);
        ExpectOnly(fentest::At16(d + 0x2C, 10));
        EXPECT_EQ(Logged(), std::vector<u32>{3424}) << before;
    }

    // The counter test.
    Condition(target, 72);
    for (const auto& [counter, want] : std::vector<std::pair<u32, u32>>{{2, 1}, {3, 1}, {1, 2}, {0xFFFF, 2}}) {
        Put16(d + 0x30, counter);
        EXPECT_EQ(CallChanging(TargetHalfword30Test_routine, {user, target}, {}), want) << counter;
    }
    Put16(d + 0x30, 2);
    Condition(user, 107);
    ForgetCalls();
    EXPECT_EQ(CallChanging(TargetHalfword30Test_routine, {user, target}, {}), 0u) << "the user's condition 107";
    ExpectCallsTo(kHasCondition, {{user, 107}});
    Condition(user, 107, false);
    Condition(target, 72, false);
    EXPECT_EQ(CallChanging(TargetHalfword30Test_routine, {user, target}, {}), 0u);
    // No target: 0 at once, neither condition asked.
    Condition(user, 107);
    Condition(target, 72);
    ForgetCalls();
    EXPECT_EQ(CallChanging(TargetHalfword30Test_routine, {user, 0}, {}), 0u);
    ExpectCallsTo(kHasCondition, {});
    EXPECT_TRUE(fentest::callLog.calls.empty()) << "nothing after the existence test";
}

TEST_F(StatusStageTest, StagePairsLowerToZeroAndTheCheckedRefusals) {
    constexpr u32 k24 = AdjustTargetHalfword24_routine.address, k28 = AdjustTargetHalfword28_routine.address;
    const struct {
        u32 routine, field, index;
        s32 before, amount;
        bool doubles;
        s32 after;
        u32 text;
        const char* amountText;
    } cases[] = {
        {k24, 0x24, 0, 3, 5, false, 0, 0x380C, "T14344"},
        {k24, 0x26, 1, 0, 2, false, 0, 0x3810, "T14344"},
        {k24, 0x24, 0, 10, 1, false, 9, 0x380C, "T14340"},
        {k24, 0x24, 0, 10, 0x10001, true, 8, 0x380C, "T14344"},   // the low halfword, doubled
        {k24, 0x24, 0, 18, -5, false, 23, 0x380C, "T14344"},      // no upper bound
        {k24, 0x24, 0, -2, -5, false, 3, 0x380C, "T14344"},       // from below 0: the high byte changes too
        {k24, 0x24, 0, -2, 1, false, 0, 0x380C, "T14340"},        // below 0 lowered: to the floor
        {k24, 0x24, 0, 0x105, 1, false, 0x104, 0x380C, "T14340"}, // past a byte: the whole halfword lowered
        {k28, 0x2A, 1, 3, 1, false, 2, 3472, "T14736"},
        {k28, 0x28, 0, 0, 1, false, 0, 0x3998, "T14736"},
    };
    for (const auto& c : cases) {
        Put16(d + c.field, static_cast<u32>(c.before));
        Condition(target, 97, c.doubles);
        Watch();
        Run(c.routine, c.index, static_cast<u32>(c.amount), {0, 0});
        ExpectOnly(fentest::At16(d + c.field, static_cast<u32>(c.after)));
        EXPECT_EQ(static_cast<s16>(Peek16(d + c.field)), c.after) << std::hex << c.routine << " " << c.field;
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << std::hex << c.routine << " " << c.field;
        ExpectCallsTo(kLog2, {{user, target, Sent(c.text)}});
        EXPECT_EQ(TextArg(2), c.amountText) << "the amount's wording after doubling";
        ASSERT_EQ(effects.size(), 1u);
        ExpectCallsTo(kHasCondition, {{target, 97}});
    }
    Condition(target, 97, false);
    Run(k24, 0, 1, {0, 0});
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 404}}));
    Run(k24, 1, 1, {0, 0});
    EXPECT_EQ(TextArg(1), "T14324");
    Run(k28, 0, 1, {0, 0});
    EXPECT_EQ(TextArg(1), "T14732");

    // The refusals, each only with the check byte; the log byte goes to the
    // protection test, the other two log whatever it holds.
    const auto lowers = [&](u32 routine, u32 index, std::vector<u32> stacked) {
        const u32 at = d + (routine == k24 ? 0x24 : 0x28) + 2 * index;
        Put16(at, 10);
        Run(routine, index, 1, stacked);
        return Peek16(at) == 9;
    };
    Protect(true);
    EXPECT_FALSE(lowers(k24, 0, {1, 0}));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(lowers(k28, 1, {1, 1}));
    EXPECT_EQ(Logged(), std::vector<u32>{0x1C28});
    EXPECT_TRUE(lowers(k24, 0, {0, 1})) << "no tests without the check byte";
    Protect(false);
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 18);
    EXPECT_FALSE(lowers(k24, 1, {1, 0}));
    EXPECT_EQ(Logged(), std::vector<u32>{0x37FC});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x37FC)}});
    EXPECT_TRUE(lowers(k28, 0, {1, 0})) << "the defense stages have the protection test only";
    EXPECT_TRUE(lowers(k24, 1, {0, 0}));
    Put16(d + kDataHeldItem + kGameRecId, 0);
    Condition(target, 9);
    EXPECT_FALSE(lowers(k24, 0, {1, 0}));
    EXPECT_EQ(Logged(), std::vector<u32>{0x3800});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x3800)}});
    EXPECT_TRUE(lowers(k24, 1, {1, 0})) << "condition 9 keeps stage 0 only";
    EXPECT_TRUE(lowers(k24, 0, {0, 0}));
    Condition(target, 9, false);

    // A missing target, none or a freed one whose data block stays: nothing
    // logged or shown.
    Forget();
    Free(target);
    for (u32 who : {0u, target}) {
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(k24, {user, who, 0, 1}, {0, 0});
        CallWith(LowerTargetHalfword2C_routine.address, {user, who, 1, 1}, {});
        CallWith(ResetTargetHalfword2C_routine.address, {user, who, 0, 1}, {});
        watch.ExpectChanges(watch.AsLeftWithin(ov29services::TextScratchRanges()));
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(effects.empty());
}

TEST_F(StatusStageTest, ThirdPairLowersByOneOrTwo) {
    constexpr u32 kLower = LowerTargetHalfword2C_routine.address;
    const struct {
        u32 index;
        s32 before;
        bool doubles;
        s32 after;
        u32 text;
    } cases[] = {
        {0, 0x180, false, 0x17F, 0x43E0}, // past a byte, its low byte's sign set: lowered
        {1, 1, true, 0, 0x43DC},          {1, 2, true, 0, 0x43DC},    {0, 10, false, 9, 0x43E0},
        {1, 0, true, 0, 0x43E4},          {1, -3, false, -3, 0x43E4}, // already below the bottom
    };
    for (const auto& c : cases) {
        const u32 at = d + 0x2C + 2 * c.index;
        Put16(at, static_cast<u32>(c.before));
        Condition(target, 97, c.doubles);
        Watch();
        Run(kLower, c.index, 0);
        ExpectOnly(fentest::At16(at, static_cast<u32>(c.after)));
        EXPECT_EQ(static_cast<s16>(Peek16(at)), c.after) << c.before;
        // Lowered once, and set to 0 again only from below 0: a stage lowered to 0 is stored once.
        const s32 lowered = c.before - (c.doubles ? 2 : 1);
        size_t stores = 0;
        for (const fentest::BusStore& s : watch_->Stores()) stores += s.address == at ? 1 : 0;
        EXPECT_EQ(stores, c.before <= 0 ? 0u : lowered < 0 ? 2u : 1u) << c.before;
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << c.before;
        ExpectCallsTo(kLog2, {{user, target, Sent(c.text)}});
        EXPECT_EQ(TextArg(1), c.index != 0 ? "T17360" : "T17364");
        EXPECT_EQ(effects.size(), 1u);
    }
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 14}}));
    Condition(target, 97, false);

    // Refused by protection (logged under r3), or for stage 0 by condition
    // 30 (its text only under r3).
    Put16(d + 0x2C, 5);
    Put16(d + 0x2E, 5);
    Protect(true);
    Run(kLower, 0, 0);
    EXPECT_TRUE(lines.empty());
    Run(kLower, 1, 1);
    EXPECT_EQ(Logged(), std::vector<u32>{0x1C28});
    Protect(false);
    Condition(target, 30);
    Run(kLower, 0, 0);
    EXPECT_TRUE(lines.empty());
    Run(kLower, 0, 1);
    EXPECT_EQ(Logged(), std::vector<u32>{0x43D8});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x43D8)}});
    EXPECT_EQ(Peek16(d + 0x2C), 5u);
    EXPECT_EQ(Peek16(d + 0x2E), 5u);
    Run(kLower, 1, 0);
    EXPECT_EQ(Peek16(d + 0x2E), 4u) << "condition 30 keeps stage 0 only";
}

TEST_F(StatusStageTest, FactorsScaleWithinTwoAndTheMaximum) {
    const struct {
        u32 routine, field, index;
        s32 before, factor, after;
        u32 text, effect;
    } cases[] = {
        {ScaleTargetWord34_routine.address, 0x34, 0, 10, 128, 5, 0x3F5C, 404},
        {ScaleTargetWord34_routine.address, 0x38, 1, 3, 128, 2, 0x3F5C, kDown38Effect}, // (384 + 128) >> 8
        {ScaleTargetWord34_routine.address, 0x34, 0, 2, 128, 2, 0x3F60, 404},           // raised to the floor
        {ScaleTargetWord34_routine.address, 0x34, 0, 0, 384, 2, 3536, kUp34Effect},     // 0, raised to 2
        {ScaleTargetWord34_routine.address, 0x34, 0, 100, 384, 120, 3536, kUp34Effect}, // the maximum
        {ScaleTargetWord34_routine.address, 0x34, 0, 120, 384, 120, 0x3F60, kUp34Effect},
        {ScaleTargetWord34_routine.address, 0x34, 0, 50, 256, 50, 0x3F60, kUp34Effect},
        {ScaleTargetWord3C_routine.address, 0x40, 1, 100, 384, 150, 0x40DC, 400},
        {ScaleTargetWord3C_routine.address, 0x3C, 0, 600, 256, 300, 0x40D8, 398},
        {ScaleTargetWord3C_routine.address, 0x3C, 0, 7, 256, 7, 0x40E0, 398},
        {ScaleTargetWord34_routine.address, 0x34, 0, 0x20000, 128, 120, 0x3F5C, 404}, // every byte of the word stored
        {ScaleTargetWord34_routine.address, 0x34, 0, 100, 255, 100, 0x3F60, 404},     // just under unity: a reduction
        {ScaleTargetWord34_routine.address, 0x34, 0, 10, -256, 2, 0x3F5C, 404},       // a negative factor reduces
    };
    for (const auto& c : cases) {
        Plant32(d + c.field, static_cast<u32>(c.before));
        Watch();
        Run(c.routine, c.index, static_cast<u32>(c.factor), {0});
        ExpectOnly(fentest::At32(d + c.field, static_cast<u32>(c.after)));
        EXPECT_EQ(static_cast<s32>(Peek32(d + c.field)), c.after) << c.before << " x " << c.factor;
        EXPECT_EQ(Logged(), std::vector<u32>{c.text}) << c.before << " x " << c.factor;
        ExpectCallsTo(kLog2, {{user, target, Sent(c.text)}});
        // The protection test (user, target, log flag) on a reduction only.
        ExpectCallsTo(kProtect, c.factor < 256 ? std::vector<fentest::ArgList>{{user, target, 0}}
                                               : std::vector<fentest::ArgList>{});
        EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, c.effect}})) << c.before << " x " << c.factor;
    }
    // A maximum past a halfword, taken whole.
    Plant32(kMax3C, 0x10000);
    Plant32(d + 0x3C, 0x20000);
    Run(ScaleTargetWord3C_routine.address, 0, 256, {0});
    EXPECT_EQ(Peek32(d + 0x3C), 0x10000u);
    Plant32(kMax3C, 300);
    // A reduction refused: by protection, by the held record (logged
    // whatever the flag), by condition 9 on factor 0 (under the flag).
    Plant32(d + 0x34, 100);
    Protect(true);
    Run(ScaleTargetWord34_routine.address, 0, 128, {0});
    EXPECT_EQ(Peek32(d + 0x34), 100u);
    EXPECT_TRUE(lines.empty());
    Run(ScaleTargetWord3C_routine.address, 0, 128, {1});
    EXPECT_EQ(Logged(), std::vector<u32>{0x1C28}) << "the log flag handed to the protection test";
    Run(ScaleTargetWord34_routine.address, 0, 384, {0});
    EXPECT_EQ(Peek32(d + 0x34), 120u) << "an increase is never refused";
    Protect(false);
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 18);
    Run(ScaleTargetWord34_routine.address, 0, 128, {0});
    EXPECT_EQ(Logged(), std::vector<u32>{0x3F50});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x3F50)}});
    EXPECT_EQ(Peek32(d + 0x34), 120u);
    Put16(d + kDataHeldItem + kGameRecId, 0);
    Condition(target, 9);
    Run(ScaleTargetWord34_routine.address, 0, 128, {0});
    EXPECT_TRUE(lines.empty());
    Run(ScaleTargetWord34_routine.address, 0, 128, {1});
    EXPECT_EQ(Logged(), std::vector<u32>{0x3F54});
    ExpectCallsTo(kLog2, {{user, target, Sent(0x3F54)}});
    Plant32(d + 0x38, 100);
    Run(ScaleTargetWord34_routine.address, 1, 128, {1});
    EXPECT_EQ(Peek32(d + 0x38), 50u) << "factor 1 is not kept by condition 9";
    Put8(d + kDataHeldItem + kGameRecFlags, 1);
    Put16(d + kDataHeldItem + kGameRecId, 18);
    Plant32(d + 0x3C, 100);
    Run(ScaleTargetWord3C_routine.address, 0, 128, {1});
    EXPECT_EQ(Peek32(d + 0x3C), 50u) << "the defense factors have the protection test only";
}

TEST_F(StatusStageTest, NoTargetLeavesEverythingAsItWas) {
    // A target that does not exist: each setter answers 0 before any test,
    // message, effect or mask rebuild, and the user's records keep theirs.
    const u32 routines[] = {RaiseTargetHalfword24_routine.address,  RaiseTargetHalfword28_routine.address,
                            RaiseTargetHalfword2C_routine.address,  AdjustTargetHalfword24_routine.address,
                            AdjustTargetHalfword28_routine.address, LowerTargetHalfword2C_routine.address,
                            ResetTargetHalfword2C_routine.address,  ScaleTargetWord34_routine.address,
                            ScaleTargetWord3C_routine.address,      RaiseTargetHalfword30_routine.address};
    for (u32 routine : routines) {
        SCOPED_TRACE(::testing::Message() << std::hex << routine);
        Forget();
        ov29watch::MemoryRecordWatch watch(*nds, {{user, kGridEntityBytes}, {Data(user), kDataBytes}});
        EXPECT_EQ(CallWith(routine, {user, 0, 1, 128}, {1}).r0, 0u);
        watch.ExpectUnchanged();
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(effects.empty());
        EXPECT_TRUE(CallsTo(kLog2).empty());
        EXPECT_TRUE(CallsTo(kProtect).empty());
        EXPECT_TRUE(CallsTo(RefreshStatusMask_routine.address).empty());
    }
}

} // namespace
} // namespace stage_setters_test

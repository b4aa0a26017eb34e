// The plain setters on the real message log, name formatter, mask rebuild
// and rolls: each value set with its counter (the duration plus one), its
// set text and the mask bit, then the already text with the counter kept; a
// replaced value rolled afresh; the gates; the EF setters' clear first, the
// kind test of +0xEF value 4, the condition-37 refusal and the redraw of
// +0xF1 value 3.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace plain_setters_test {
namespace {
using namespace status_effect_fixture;

constexpr u32 kClearEF = ClearStatusEF_routine.address, kDraw = DrawGridView_routine.address,
              kRedraw = RedrawGridArea_routine.address, kRefresh = RefreshStatusMask_routine.address,
              kWait = ModeWaitFrame_routine.address;
// The routine behind EffectVeneer4704's word: a test address.
constexpr u32 kEFRoutine = 0x02311600;

struct Row {
    const fen::Routine* routine;
    u32 field, value, rate, setText, alreadyText;
};
// Set and already texts: pool words, or (below 0x10000) the routine's own ids.
const Row kRows[] = {
    {&SetStatusECTo3_routine, 0xEC, 3, 0x02315D7C, 0x02315D80, 0xD40},
    {&SetStatusECTo4_routine, 0xEC, 4, 0x02315E18, 0x02315E1C, 0x02315E20},
    {&SetStatusEFTo1_routine, 0xEF, 1, 0x02316620, 0x02316624, 0x02316628},
    {&SetStatusEFTo3_routine, 0xEF, 3, 0x023174C0, 0xD70, 0x023174C4},
    {&SetStatusF1To3_routine, 0xF1, 3, 0x02317A00, 0x02317A04, 0x02317A08},
    {&SetStatusD5To16_routine, 0xD5, 16, 0x023184FC, 0x02318500, 0x02318504},
    {&SetStatusD5To17_routine, 0xD5, 17, 0x023185A0, 0x023185A4, 0xD80},
    {&SetStatusD5To2_routine, 0xD5, 2, 0x02318F04, 0x02318F08, 0x02318F0C},
    {&SetStatusD5To14_routine, 0xD5, 14, 0x02318FA4, 0xCF0, 0x02318FA8},
    {&SetStatusD5To6_routine, 0xD5, 6, 0x02319040, 0x02319044, 0x02319048},
    {&SetStatusD5To5_routine, 0xD5, 5, 0x023190E0, 0x023190E4, 0x023190E8},
    {&SetStatusD5To3_routine, 0xD5, 3, 0x02319180, 0x02319184, 0x02319188},
    {&SetStatusD5To1_routine, 0xD5, 1, 0x02319220, 0x02319224, 0x02319228},
    {&SetStatusD5To7_routine, 0xD5, 7, 0x023192D0, 0x023192D4, 0x023192D8},
    {&SetStatusD5To8_routine, 0xD5, 8, 0x02319370, 0x02319374, 0xD50},
    {&SetStatusD5To9_routine, 0xD5, 9, 0x0231940C, 0x02319410, 0x02319414},
    {&SetStatusD5To11_routine, 0xD5, 11, 0x023194AC, 0x023194B0, 0x023194B4},
    {&SetStatusD5To12_routine, 0xD5, 12, 0x02319578, 0x0231957C, 0x02319580},
    {&SetStatusD5To13_routine, 0xD5, 13, 0x02319618, 0x0231961C, 0x02319620},
};
u32 TextId(u32 text) { return text >= 0x02000000 ? Id(text) : text; }

class PlainSettersTest : public StatusEffectFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Healthy(u32 slot) {
        const u32 e = StatusEffectFixture::Healthy(slot), fresh = Data(e);
        PlantNoStatuses(e);
        PlantNoConditions(e);
        Put16(fresh + kDataId, 0);
        return e;
    }
    void SetUp() override {
        StatusEffectFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        shownOfRecordsOnly = true;
        for (const Row& row : kRows) {
            for (u32 text : {row.setText, row.alreadyText})
                if (text >= 0x02000000) PlantTexts({text});
            PlantRate(row.rate, 4);
        }
        PlantRate(0x02317AE8, 4);
        PlantTexts({0x02317AEC, 0x02317AF0, 0x02319574});
        // The effect id of +0xF1 value 3's status routine, and the routine
        // behind the word +0xEF value 1's veneer continues at (entity, 540).
        Plant32(0x022E4960, 0);
        Plant32(0x022E4710, kEFRoutine);
        Ov29Fake(kEFRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], target);
            EXPECT_EQ(r[1], 540u);
        });
        Ov29Through(kClearEF, &ClearStatusEF);
        Ov29Double(kDraw);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        Ov29Through(kRefresh, &RefreshStatusMask);
        Ov29Through(StreamRandChance_routine.address, &StreamRandChance); // recorded: whose draw, on which rate
        Ov29Through(kWait, &ModeWaitFrame);
        // The status routine of +0xD5 value 16 stores the global's low byte in +0xD7.
        PlantS16(0x023183E4, 0x125A);
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        Forget();
    }
    u32 Set(const fen::Routine& routine) {
        Forget();
        return Call(routine, {user, target}).r0;
    }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLogCalls(ids, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(PlainSettersTest, EachSetterSetsItsValueWithCounterTextAndMaskThenReportsItAlreadySet) {
    for (const Row& row : kRows) {
        const std::string name = Hex(row.routine->address);
        // The value and its counter between bytes of their own, so that a
        // store of the wrong width shows.
        PlantBytes(t + row.field - 1, {0x21, 0, 0, 0x23});
        std::unique_ptr<ov29watch::RecordWatch> watch(
            new ov29watch::RecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
        Set(*row.routine);
        std::vector<fentest::ChangedBytes> want = {
            fentest::At8(t + row.field, row.value), fentest::At8(t + row.field + 1, 5),
            fentest::At32(t + kDataStatusMask, Mask(target)),
            fentest::At32(t + kDataStatusMask + 4, Peek32(t + kDataStatusMask + 4))};
        if (row.routine == &SetStatusD5To16_routine) want.push_back(fentest::At8(t + 0xD7, 0x5A));
        watch->ExpectChanges(want);
        EXPECT_EQ(Peek8(t + row.field), row.value) << name;
        EXPECT_EQ(Peek8(t + row.field + 1), 5u) << name << ": the duration 4 plus one";
        // (target, the setter's rate record, no adjust)
        ExpectCallsTo(StreamRandChance_routine.address, {{target, Peek32(row.rate), 0}});
        EXPECT_EQ(Logged(), std::vector<u32>{TextId(row.setText)}) << name;
        ExpectLogCalls(std::vector<u32>{TextId(row.setText)});
        ASSERT_FALSE(names.empty()) << name;
        EXPECT_EQ(names.back(), (std::pair<u32, u32>{0, t})) << name << ": the target's name in slot 0";
        EXPECT_NE(Mask(target) & MaskBit(row.field), 0u) << name;
        if (row.routine == &SetStatusD5To16_routine) {
            EXPECT_EQ(Peek8(t + 0xD7), 0x5Au) << "+0xD5 value 16's byte";
        }

        // Again, with a roll that would now give another count.
        SetRate(row.rate, 9);
        watch.reset(new ov29watch::RecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
        Set(*row.routine);
        watch->ExpectUnchanged(); // the mask rebuilt as it was
        EXPECT_EQ(Logged(), std::vector<u32>{TextId(row.alreadyText)}) << name;
        ExpectLogCalls(std::vector<u32>{TextId(row.alreadyText)});
        EXPECT_EQ(Peek8(t + row.field + 1), 5u) << name << ": the counter is kept";
        ExpectCallsTo(StreamRandChance_routine.address, {});
        ExpectCallsTo(kRefresh, {{target}}); // the mask is still rebuilt
        SetRate(row.rate, 4);
        PlantBytes(t + row.field - 1, {0, 0, 0, 0});
    }
}

TEST_F(PlainSettersTest, AnotherValueOfTheGroupIsReplacedWithAFreshCounter) {
    Put8(t + 0xD5, 3);
    Put8(t + 0xD6, 9);
    Set(SetStatusD5To6_routine);
    EXPECT_EQ(Peek8(t + 0xD5), 6u);
    EXPECT_EQ(Peek8(t + 0xD6), 5u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02319044)});
    ExpectLogCalls(std::vector<u32>{Id(0x02319044)});
    // The status routine played effect 7 on the target.
    EXPECT_EQ(effects, (std::vector<std::pair<u32, u32>>{{target, 7}}));
}

TEST_F(PlainSettersTest, AMissingTargetOrUserIsLeftAlone) {
    const u32 gone = Healthy(7);
    Free(gone);
    for (const Row& row : kRows) {
        const std::string name = Hex(row.routine->address);
        Put8(Data(gone) + row.field, 0);
        Forget();
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(*row.routine, {user, gone});
            Call(*row.routine, {user, 0});
            watch.ExpectUnchanged();
        }
        EXPECT_EQ(Peek8(Data(gone) + row.field), 0u) << name;
        EXPECT_TRUE(lines.empty()) << name;
        EXPECT_TRUE(CallsTo(kRefresh).empty()) << name;
    }
    // The +0xD5 values 16 and 17 also want a live user.
    for (const fen::Routine* routine : {&SetStatusD5To16_routine, &SetStatusD5To17_routine}) {
        Forget();
        fentest::MemoryWatch watch = WatchMemory();
        Call(*routine, {gone, target});
        watch.ExpectUnchanged();
        EXPECT_EQ(Peek8(t + 0xD5), 0u);
        EXPECT_TRUE(lines.empty());
    }
}

TEST_F(PlainSettersTest, TheEFSettersEndThePresentEFStatusFirstWithTheirQuietFlag) {
    const struct {
        const fen::Routine* routine;
        u32 quiet;
    } cases[] = {{&SetStatusEFTo1_routine, 0}, {&SetStatusEFTo3_routine, 1}, {&SetStatusEFTo4_routine, 0}};
    for (const auto& c : cases) {
        Put8(t + 0xEF, 2);
        Set(*c.routine);
        const auto calls = CallsTo(kClearEF);
        ASSERT_EQ(calls.size(), 1u) << Hex(c.routine->address);
        EXPECT_EQ(calls[0].r0, user);
        EXPECT_EQ(calls[0].r1, target);
        EXPECT_EQ(calls[0].r2, c.quiet);
        EXPECT_NE(Peek8(t + 0xEF), 2u);
    }
    // The already branch ends nothing.
    Put8(t + 0xEF, 1);
    Set(SetStatusEFTo1_routine);
    EXPECT_TRUE(CallsTo(kClearEF).empty());
}

TEST_F(PlainSettersTest, EFValue4OnlyForKindsWhoseDefinitionByteIs0Or4) {
    Put16(t + kDataId, 3);
    const struct { u32 kindByte, result, value; } cases[] = {{5, 0, 0}, {1, 0, 0}, {0, 1, 4}, {4, 1, 4}};
    // Within the target and its block: the value, its counter and the
    // rebuilt mask (its own rows as the rebuild left them).
    const auto setRows = [&](u32 value) {
        std::vector<fentest::ChangedBytes> rows{
            fentest::At32(t + kDataStatusMask, Peek32(t + kDataStatusMask)),
            fentest::At32(t + kDataStatusMask + 4, Peek32(t + kDataStatusMask + 4))};
        if (value != 0) rows = rows + std::vector{fentest::At8(t + 0xEF, value), fentest::At8(t + 0xF0, 5)};
        return rows;
    };
    for (const auto& c : cases) {
        Put8(kKinds + 68 * 3 + 22, c.kindByte);
        Put8(t + 0xEF, 0);
        Put8(t + 0xF0, 0x23);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Set(SetStatusEFTo4_routine), c.result) << c.kindByte;
        watch.ExpectChangesWithin({{target, target + kGridEntityBytes}, {t, t + kDataBytes}},
                                  c.result != 0 ? setRows(c.value) : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(Peek8(t + 0xEF), c.value) << c.kindByte;
        if (c.result == 0) {
            EXPECT_TRUE(lines.empty()) << c.kindByte;
        } else {
            EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02317AEC)}) << "the set text: " << c.kindByte;
            ExpectLogCalls(std::vector<u32>{Id(0x02317AEC)});
        }
        // Its draw alone of the group's asks the adjust.
        ExpectCallsTo(StreamRandChance_routine.address,
                      c.result != 0 ? std::vector<fentest::ArgList>{{target, Peek32(0x02317AE8), 1}}
                                    : std::vector<fentest::ArgList>{});
    }
    // Already 4: the already text, and 1 still; the counter kept.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Set(SetStatusEFTo4_routine), 1u);
    watch.ExpectChangesWithin({{target, target + kGridEntityBytes}, {t, t + kDataBytes}}, setRows(0));
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02317AF0)});
    ExpectLogCalls(std::vector<u32>{Id(0x02317AF0)});
    Free(target);
    EXPECT_EQ(Set(SetStatusEFTo4_routine), 0u);
}

TEST_F(PlainSettersTest, D5Value12IsRefusedForATargetWithCondition37WithoutNameOrMask) {
    conditions[target] = {37};
    Set(SetStatusD5To12_routine);
    EXPECT_EQ(Peek8(t + 0xD5), 0u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02319574)});
    ExpectLogCalls(std::vector<u32>{Id(0x02319574)});
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(CallsTo(kRefresh).empty());
}

TEST_F(PlainSettersTest, F1Value3RedrawsTheGridAfterItsTextAndBeforeTheMask) {
    Set(SetStatusF1To3_routine);
    EXPECT_EQ(OrderOf({kWait, kDraw, kRedraw, kRefresh}), (std::vector<u32>{kWait, kDraw, kRedraw, kRefresh}));
    ExpectCallsTo(kWait, {{49}});
    // Already set: no redraw.
    Set(SetStatusF1To3_routine);
    EXPECT_TRUE(CallsTo(kDraw).empty());
}

} // namespace
} // namespace plain_setters_test

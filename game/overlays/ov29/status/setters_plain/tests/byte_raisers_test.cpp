// The byte raisers, the counter step and the stage reset on the real log,
// names and mask: a raise stops at 255 and plays its effect only when the
// byte grew; the counter goes 1, 2, 3 and then refuses; the reset puts the
// ten fields back and checks the status when any changed or when asked.
#include <memory>

#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_effect_fixture.h"
#include "game/overlays/ov29/tests/log_calls.h"

namespace byte_raisers_test {
namespace {
using namespace status_effect_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using ov29watch::MemoryRecordWatch;

constexpr u32 kRefresh = RefreshStatusMask_routine.address, kSetup = WaitEffectsDone_routine.address,
              kPopup = ShowStatusNumber_routine.address, kCheck = EntityEffect543C_routine.address,
              kArg = SetSecondWordCC0_routine.address;

class ByteRaisersTest : public StatusEffectFixture {
protected:
    void SetUp() override {
        StatusEffectFixture::SetUp();
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Ov29Through(LogMessageIfSeen2_routine.address, &LogMessageIfSeen2);
        shownOfRecordsOnly = true;
        PlantTexts({0x02317FDC, 0x02317FE0, 0x02318070, 0x02318074, 0x02318104, 0x02318108, 0x02318198, 0x0231819C,
                    0x02316574, 0x02316578, 0x02319744});
        for (u32 pool : {0x022E4A00u, 0x022E4A50u, 0x022E4AA0u}) Plant32(pool, 0);
        Ov29Through(kSetup, &WaitEffectsDone);
        UseEffectWait();
        // The count popup over its record, which no popup holds.
        PlantPool(0x022EA800, 0x40);
        Ov29Through(kPopup, &ShowStatusNumber);
        Ov29Through(kCheck, &EntityEffect543C);
        Ov29Through(kArg, &SetSecondWordCC0);
        Ov29Through(kRefresh, &RefreshStatusMask);
        user = Healthy(1);
        target = Healthy(6);
        t = Data(target);
        Forget();
    }
    u32 Run(const fen::Routine& routine, std::initializer_list<u32> more = {}) {
        Forget();
        std::vector<u32> args = {user, target};
        args.insert(args.end(), more);
        return CallWith(routine.address, args).r0;
    }
    // The mask words as the rebuild left them: a change the watches allow.
    std::vector<ChangedBytes> MaskWords() {
        return {At32(t + kDataStatusMask, Mask(target)),
                At32(t + kDataStatusMask + 4, Peek32(t + kDataStatusMask + 4))};
    }
    // Every id logged, in order: through LogMessageIfSeen for the entity
    // (target or `on`), or through LogMessageIfSeen2 for the user and it.
    void ExpectLogCalls(const std::vector<u32>& ids, u32 on = 0) {
        ov29log::ExpectLogCalls(ids, user, on != 0 ? on : target);
    }
    u32 user = 0, target = 0, t = 0;
};

TEST_F(ByteRaisersTest, ARaiseStopsAt255AndOnlyAGainPlaysTheEffect) {
    const struct {
        const fen::Routine* routine;
        u32 field, raisedText, unchangedText;
    } raisers[] = {{&RaiseDataByte1A_routine, 0x1A, 0x02317FDC, 0x02317FE0},
                   {&RaiseDataByte1B_routine, 0x1B, 0x02318070, 0x02318074},
                   {&RaiseDataByte1C_routine, 0x1C, 0x02318104, 0x02318108},
                   {&RaiseDataByte1D_routine, 0x1D, 0x02318198, 0x0231819C}};
    const struct {
        u32 old, amount, stored;
        bool gained;
    } cases[] = {{20, 7, 27, true},
                 {250, 10, 255, true},
                 {255, 3, 255, false},
                 {40, 0, 40, false},
                 {250, 5, 255, true},
                 {250, 4, 254, true},
                 {20, static_cast<u32>(-16), 4, false}};
    for (const auto& raiser : raisers)
        for (const auto& c : cases) {
            const std::string row = Hex(raiser.routine->address) + " " + std::to_string(c.old) + " " +
                                    std::to_string(static_cast<s32>(c.amount));
            // The four bytes and their neighbours each hold a value of its own.
            PlantBytes(t + 0x19, {0x61, 0x62, 0x63, 0x64, 0x65, 0x66});
            Put8(t + raiser.field, c.old);
            MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}});
            Run(*raiser.routine, {c.amount});
            std::vector<ChangedBytes> want = MaskWords();
            want.push_back(At8(t + raiser.field, c.stored));
            watch.ExpectChanges(want);
            EXPECT_EQ(Peek8(t + raiser.field), c.stored) << row;
            EXPECT_EQ(Logged(), std::vector<u32>{Id(c.gained ? raiser.raisedText : raiser.unchangedText)}) << row;
            ExpectLogCalls(std::vector<u32>{Id(c.gained ? raiser.raisedText : raiser.unchangedText)});
            ASSERT_EQ(effects.size(), c.gained ? 1u : 0u) << row;
            if (c.gained) {
                EXPECT_EQ(effects[0].first, target) << row << ": the effect plays on the target";
            }
            ExpectCallsTo(kRefresh, {{target}}); // (entity)
            ASSERT_FALSE(names.empty()) << row;
        }
    // A missing target: each raiser leaves at once.
    Free(target);
    for (const auto& raiser : raisers) {
        Put8(t + raiser.field, 1);
        Run(*raiser.routine, {5});
        EXPECT_EQ(Peek8(t + raiser.field), 1u) << Hex(raiser.routine->address);
        EXPECT_TRUE(lines.empty()) << Hex(raiser.routine->address);
        EXPECT_TRUE(effects.empty()) << Hex(raiser.routine->address);
        EXPECT_TRUE(CallsTo(kRefresh).empty()) << Hex(raiser.routine->address);
    }
}

TEST_F(ByteRaisersTest, TheCounterStepsTo3AndThenRefuses) {
    const u32 results[] = {1, 1, 1, 0};
    PlantBytes(t + 0x11D, {0x71, 0, 0x72});
    for (u32 i = 0; i < 4; i++) {
        std::unique_ptr<MemoryRecordWatch> watch(
            new MemoryRecordWatch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}}));
        EXPECT_EQ(Run(StepCounter11E_routine), results[i]) << i;
        std::vector<ChangedBytes> want = MaskWords();
        if (i < 3) want.push_back(At8(t + 0x11E, i + 1));
        watch->ExpectChanges(want);
        EXPECT_EQ(Peek8(t + 0x11E), i < 3 ? i + 1 : 3u) << i;
        EXPECT_EQ(Logged(), std::vector<u32>{Id(i < 3 ? 0x02316574 : 0x02316578)}) << i;
        ExpectLogCalls(std::vector<u32>{Id(i < 3 ? 0x02316574 : 0x02316578)});
        ExpectCallsTo(kRefresh, {{target}});
        if (i < 3) {
            ExpectCallsTo(kArg, {{0, i + 1}}); // the new count as number argument 0
            ExpectCallsTo(kPopup, {{target}});
            ExpectCallsTo(kSetup, {{1}}); // the effects of group 1 done first
        } else {
            EXPECT_TRUE(CallsTo(kSetup).empty());
        }
    }
    // The user seen and the target not: the step is still told.
    Put8(t + 0x11E, 0);
    hidden[target] = true;
    EXPECT_EQ(Run(StepCounter11E_routine), 1u);
    EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02316574)}) << "the user is seen";
    ExpectLogCalls(std::vector<u32>{Id(0x02316574)});
    hidden[target] = false;
    Free(target);
    EXPECT_EQ(Run(StepCounter11E_routine), 0u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(ByteRaisersTest, TheResetPutsTheTenFieldsBackAndChecksWhenAnyChangedOrWhenAsked) {
    // Healthy leaves every field neutral.
    for (u32 flag : {0u, 1u, 0x100u}) { // any non-zero word asks
        Run(ResetStageFields_routine, {flag});
        EXPECT_EQ(Logged(), std::vector<u32>{Id(0x02319744)}) << flag;
        ExpectLogCalls(std::vector<u32>{Id(0x02319744)});
        ExpectCallsTo(kCheck, flag ? std::vector<fentest::ArgList>{{target}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(kRefresh, {{target}});
    }
    // The counter between the stages and the factors, and the word after
    // them, hold values of their own.
    Put16(t + 0x30, 0x0201);
    Put16(t + 0x32, 0x0403);
    Plant32(t + 0x44, 0x08070605);
    for (u32 field : {0x24u, 0x26u, 0x28u, 0x2Au, 0x2Cu, 0x2Eu, 0x34u, 0x38u, 0x3Cu, 0x40u}) {
        // Each only in its upper bytes off neutral: a stage 0x010A, a factor
        // whose low half is 256.
        if (field < 0x34)
            Put16(t + field, 0x010A);
        else
            Plant32(t + field, 0x7F000100 | field << 16);
        MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {t, kDataBytes}});
        Run(ResetStageFields_routine, {0});
        std::vector<ChangedBytes> want = MaskWords();
        want.push_back(field < 0x34 ? At16(t + field, 10) : At32(t + field, 256));
        watch.ExpectChanges(want);
        EXPECT_EQ(Logged(), std::vector<u32>{0xD60}) << field;
        ExpectLogCalls(std::vector<u32>{0xD60});
        ExpectCallsTo(kCheck, {{target}});
        EXPECT_EQ(field < 0x34 ? Peek16(t + field) : Peek32(t + field), field < 0x34 ? 10u : 256u) << field;
    }
    Free(target);
    Put16(t + 0x24, 3);
    Run(ResetStageFields_routine, {1});
    EXPECT_EQ(Peek16(t + 0x24), 3u);
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace byte_raisers_test

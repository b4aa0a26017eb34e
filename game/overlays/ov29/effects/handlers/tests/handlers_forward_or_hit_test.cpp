// The forwarders and the hit-only handlers: each forwarder calls its routine
// once with the arguments of its contract, makes no hit and reports 1; the
// translated setters, stage raises, turn draw and push run for real and do
// their work (the push stopped at its refusal of a protected target), the
// +0xD0 value 3 setter, the +0x24 stage lowering, the +0xBF setter and the
// binding of +0xC4 values 3 and 4 answer by their contracts. The hit-only
// handlers report the hit, or 1 whatever it did.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_forward_or_hit_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kPass = 0x5A5A0030;
constexpr u32 kAsReceived = 0xFFFFFFFF;
constexpr u32 kStageArg = 0xFFFFFFFE; // the game's stage index, as planted

class ForwardOrHitTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        for (auto [routine, native] : std::initializer_list<std::pair<fen::Routine, void (*)()>>{
                 {SetStatusC4_5_routine, &SetStatusC4_5},
                 {SetStatusD8To1_routine, &SetStatusD8To1},
                 {SetStatusECTo3_routine, &SetStatusECTo3},
                 {SetStatusD5To3_routine, &SetStatusD5To3},
                 {StreamRandChance_routine, &StreamRandChance},
                 {KnockBackEntity_routine, &KnockBackEntity},
                 {StatusSetterE_routine, &StatusSetterE},
                 {SetStatusD5To5_routine, &SetStatusD5To5},
                 {SetStatusD5To7_routine, &SetStatusD5To7},
                 {SetStatusD5To8_routine, &SetStatusD5To8},
                 {SetStatusD8To2_routine, &SetStatusD8To2},
                 {SetStatusE0Linked_routine, &SetStatusE0Linked}})
            Real(routine, native);
        PlantStage(0);
        Plant32(0x0232AFEC, kRateRecord);
        Put16(kRateRecord, 6);
        Put16(kRateRecord + 2, 6);
        Put8(Data(user) + kDataDirection, 3);
        Put8(Data(target) + kDataDirection, 5);
        Forget();
    }
    static constexpr u32 kRateRecord = 0x02266000;
    // The game's stage index: at 0 it differs from the amounts 1 handed
    // beside it, at 1 from an index taken as a fixed 0.
    void PlantStage(u32 stage) {
        for (u32 pool : {0x0232AF9Cu, 0x0232B924u, 0x0232B020u, 0x0232B5E4u, 0x0232B7FCu}) PlantVariable(pool, stage);
    }
};

struct Forward {
    const char* name;
    fen::Routine handler, callee;
    u32 r2, r3; // kAsReceived: the dispatcher's entry or value still in place
    std::vector<u32> stack;
};
const Forward kForwards[] = {
    {"233", EffectHandler233_routine, SetStatusC4_5_routine, kAsReceived, kAsReceived, {}},
    {"237", EffectHandler237_routine, SetStatusD8To1_routine, 1, 0, {}},
    {"256", EffectHandler256_routine, SetStatusECTo3_routine, kAsReceived, kAsReceived, {}},
    {"259", EffectHandler259_routine, SetStatusD5To3_routine, kAsReceived, kAsReceived, {}},
    {"267", EffectHandler267_routine, AdjustTargetHalfword24_routine, kStageArg, 2, {1, 1}},
    {"281", EffectHandler281_routine, SetStatusBF_C_routine, 1, 0, {}},
    {"288", EffectHandler288_routine, RaiseTargetHalfword24_routine, kStageArg, 2, {}},
    {"293", EffectHandler293_routine, StatusSetterE_routine, 0, kAsReceived, {}},
    {"294", EffectHandler294_routine, SetStatusC4_Link_routine, kAsReceived, kAsReceived, {}},
    {"298", EffectHandler298_routine, SetStatusD5To5_routine, kAsReceived, kAsReceived, {}},
    {"301", EffectHandler301_routine, SetStatusD5To7_routine, kAsReceived, kAsReceived, {}},
    {"302", EffectHandler302_routine, RaiseTargetHalfword28_routine, kStageArg, 1, {}},
    {"102", EffectHandler102_routine, SetStatusD8To2_routine, 1, 1, {0}},
    {"313", EffectHandler313_routine, SetStatusE0Linked_routine, kAsReceived, kAsReceived, {}},
    {"316", EffectHandler316_routine, SetStatusD5To8_routine, kAsReceived, kAsReceived, {}},
};

TEST_F(ForwardOrHitTest, EachForwarderCallsItsRoutineOnceWithItsArgumentsAndReports1) {
    for (u32 stage : {0u, 1u}) {
        PlantStage(stage);
        for (const Forward& row : kForwards) {
            if (stage == 1 && row.r2 != kStageArg) continue; // the others take no index
            SCOPED_TRACE(testing::Message() << row.name << " stage " << stage);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(RunHandler(row.handler, kPass), 1u);
            watch.ExpectStores({}); // a forwarder's only stores are its routine's
            const auto args = Args(row.callee, static_cast<u32>(row.stack.size()));
            ASSERT_EQ(args.size(), 1u);
            std::vector<u32> want{user, target,
                                  row.r2 == kAsReceived ? entry
                                  : row.r2 == kStageArg ? stage
                                                        : row.r2,
                                  row.r3 == kAsReceived ? kPass : row.r3};
            want.insert(want.end(), row.stack.begin(), row.stack.end());
            if (!row.stack.empty()) {
                // Only the stacked bytes count where the contract takes bytes.
                for (size_t i = 4; i < args[0].size(); i++)
                    EXPECT_EQ(args[0][i] & 0xFF, want[i]) << "stacked " << i - 4;
                EXPECT_EQ((std::vector<u32>(args[0].begin(), args[0].begin() + 4)),
                          (std::vector<u32>(want.begin(), want.begin() + 4)));
            } else {
                ExpectCallsTo(row.callee.address, {want});
            }
            EXPECT_TRUE(resolves.empty()) << "no hit";
        }
    }
}

TEST_F(ForwardOrHitTest, TheRealRoutinesDidTheirWork) {
    const u32 t = Data(target), u = Data(user);
    using fentest::At8;
    // Each status with the counters its setter rolls (one value each: 2) and clears.
    const struct {
        const char* name;
        fen::Routine handler;
        u32 data, field, value;
        std::vector<fentest::ChangedBytes> with;
    } cases[] = {
        {"233: +0xC4 value 5",
         EffectHandler233_routine,
         t,
         kDataStatusC4,
         5,
         {At8(t + kDataC4Counter, 2), At8(t + kDataC4Counter2, 0)}},
        {"256: +0xEC value 3", EffectHandler256_routine, t, kDataStatusEC, 3, {At8(t + kDataCounterED, 2)}},
        {"259: +0xD5 value 3", EffectHandler259_routine, t, kDataStatusD5, 3, {At8(t + kDataStatusD5 + 1, 2)}},
        {"298: +0xD5 value 5", EffectHandler298_routine, t, kDataStatusD5, 5, {At8(t + kDataStatusD5 + 1, 2)}},
        {"301: +0xD5 value 7", EffectHandler301_routine, t, kDataStatusD5, 7, {At8(t + kDataStatusD5 + 1, 2)}},
        {"316: +0xD5 value 8", EffectHandler316_routine, t, kDataStatusD5, 8, {At8(t + kDataStatusD5 + 1, 2)}},
        {"102: +0xD8 value 2",
         EffectHandler102_routine,
         t,
         kDataByteD8,
         2,
         {At8(t + kDataD8Side, 0), At8(t + kDataD8Cause, 1), At8(t + kDataCounterDB, 2), At8(t + kDataByteDC, 0)}},
        {"313: the user's +0xE0 value 2",
         EffectHandler313_routine,
         u,
         kDataStatusE0,
         2,
         {At8(u + kDataE0Slot, 0xFF), At8(u + kDataCounterE9, 2), At8(u + kDataByteEA, 0)}},
        {"281: +0xBF value 4", EffectHandler281_routine, t, kDataStatusBF, 4, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put8(c.data + c.field, 0);
        for (const auto& w : c.with) Put8(w.address, 0x5A);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(c.handler, kPass), 1u);
        ExpectBlocks(watch, std::vector{At8(c.data + c.field, c.value)} + c.with);
    }
    // 293: the target's own counter +0x106.
    Put8(t + kDataByte106, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler293_routine, kPass), 1u);
        watch.ExpectStores({});
        EXPECT_NE(Peek8(t + kDataByte106), 0u);
    }
    // 288 and 302: the stage of the game's index raised by two and by one;
    // 267: the same stage lowered by two. Each stage halfword alone changes.
    for (u32 index : {0u, 1u}) {
        PlantStage(index);
        Put16(t + 0x24 + 2 * index, 10);
        Put16(t + 0x28 + 2 * index, 10);
        const struct {
            fen::Routine handler;
            u32 stage, value;
        } stages[] = {{EffectHandler288_routine, t + 0x24 + 2 * index, 12},
                      {EffectHandler302_routine, t + 0x28 + 2 * index, 11},
                      {EffectHandler267_routine, t + 0x24 + 2 * index, 10}};
        for (const auto& c : stages) {
            SCOPED_TRACE(testing::Message() << c.value << " index " << index);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(RunHandler(c.handler, kPass), 1u);
            watch.ExpectStores({});
            ExpectBlocks(watch, {fentest::At16(c.stage, c.value)});
        }
    }
}

TEST_F(ForwardOrHitTest, BothStagesRiseWithOneIndexEvenWhenTheFirstCannot) {
    const u32 t = Data(target);
    for (auto [handler, pool] :
         {std::pair{EffectHandler265_routine, 0x0232AF9Cu}, {EffectHandler319_routine, 0x0232B924u}}) {
        for (u32 index : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << pool << " index " << index);
            PlantVariable(pool, index);
            Put16(t + 0x24 + 2 * index, 20); // at the top already: no change
            Put16(t + 0x28 + 2 * index, 10);
            Put16(t + 0x24 + 2 * (1 - index), 10);
            Put16(t + 0x28 + 2 * (1 - index), 10);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(RunHandler(handler, kPass), 1u);
            watch.ExpectStores({});
            ExpectBlocks(watch, {fentest::At16(t + 0x28 + 2 * index, 11)});
            ExpectCallsTo(RaiseTargetHalfword24_routine.address,
                          std::vector<std::vector<u32>>{{user, target, index, 1}});
            ExpectCallsTo(RaiseTargetHalfword28_routine.address,
                          std::vector<std::vector<u32>>{{user, target, index, 1}});
            EXPECT_EQ(S16(t + 0x24 + 2 * index), 20);
            EXPECT_EQ(S16(t + 0x28 + 2 * index), 11);
            EXPECT_EQ(S16(t + 0x24 + 2 * (1 - index)), 10) << "the other stage of the pair";
            EXPECT_EQ(S16(t + 0x28 + 2 * (1 - index)), 10);
        }
    }
}

TEST_F(ForwardOrHitTest, Id266SetsD0Value3ForTheTurnsDrawnForTheTarget) {
    Put8(Data(target) + kDataStatusD0, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler266_routine, kPass), 1u);
    watch.ExpectStores({});
    ExpectCallsTo(StreamRandChance_routine.address, {{target, kRateRecord, 1}}); // (entity, rate record, 1)
    const auto set = Args(SetStatusD0_A_routine, 2);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ((std::vector<u32>{set[0][0], set[0][1], set[0][2], set[0][3]}), (std::vector<u32>{user, target, 1, 6}));
    EXPECT_EQ(set[0][4] & 0xFF, 1u) << "the blocking value";
    EXPECT_EQ(set[0][5] & 0xFF, 0u) << "not a test only";
    EXPECT_EQ(Peek8(Data(target) + kDataStatusD0), 3u);
    EXPECT_EQ(Peek8(Data(target) + kDataCounterD1), 7u);
}

TEST_F(ForwardOrHitTest, Id268PushesAlongTheUsersFacingNotTheTargets) {
    // The grid kind's fixed-kind entry lets the push go on; the target
    // protected: it refuses after its arguments are seen.
    Plant32(0x02320154, kModeStatePointerWord);
    Plant32(0x02320160, 0x0160);
    Put8(kFixedKinds + 12 * Ms8(kMsGridKind), 1);
    Condition(target, 14);
    for (u32 facing : {3u, 0u, 7u}) {
        Put8(Data(user) + kDataDirection, facing);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler268_routine, kPass), 1u);
        watch.ExpectStores({});
        ExpectCallsTo(KnockBackEntity_routine.address, {{user, target, facing}}); // (user, target, direction)
        EXPECT_EQ(Peek16(target + kEntTileX), static_cast<u32>(kUserX + 1)) << "refused: the target stays";
        EXPECT_EQ(Logged(), std::vector<u32>{0x0160}) << "the push's own refusal";
        ExpectLoggedForTarget(std::vector<u32>{0x0160});
    }
}

TEST_F(ForwardOrHitTest, Ids237And281FixTheirArgumentsWhateverTheDispatcherPassed) {
    for (u32 pass : {0u, 1u, 0xFFFFu}) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler237_routine, pass), 1u);
        ExpectCallsTo(SetStatusD8To1_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 0}});
        EXPECT_EQ(RunHandler(EffectHandler281_routine, pass), 1u);
        ExpectCallsTo(SetStatusBF_C_routine.address, std::vector<std::vector<u32>>{{user, target, 1, 0}});
        watch.ExpectStores({});
    }
}

TEST_F(ForwardOrHitTest, TheHitOnlyHandlersReportTheHitOr1) {
    const struct {
        const char* name;
        u32 address;
        bool always1;
    } handlers[] = {{"238", EffectHandler238_routine.address, false},
                    {"314", EffectHandler238_at_0232B8B0_routine.address, false},
                    {"324", EffectHandler324_routine.address, true}};
    for (const auto& h : handlers) {
        for (auto [landed, dealt] : {std::pair{true, 10}, {false, 10}, {true, 0}}) {
            SCOPED_TRACE(testing::Message() << h.name << (landed ? " hit " : " miss ") << dealt);
            hit = landed;
            amount = dealt;
            Forget();
            resolves.clear();
            applies.clear();
            PlantHitMarks();
            fentest::MemoryWatch watch = WatchMemory();
            const u32 result = CallWith(h.address, {user, target, entry, kPass}).r0;
            ExpectBlocks(watch, HitMarks(landed));
            EXPECT_EQ(result, h.always1 || (landed && dealt != 0) ? 1u : 0u);
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x100u);
            ASSERT_EQ(applies.size(), 1u);
            EXPECT_EQ(applies[0].outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
        }
    }
}

} // namespace
} // namespace handlers_forward_or_hit_test

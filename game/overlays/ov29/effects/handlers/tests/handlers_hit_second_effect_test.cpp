// The handlers that hit and then try a second effect, on the real shared
// hit and the real chance test, for a miss and both rolls: the real +0xD0
// and +0xC4 value 7 setters, the real clear of +0xC4 value 1, the real turn
// draw and stage raises do their work; the +0xBF setters, the stage
// lowerings, +0xC4 value 1, the +0xBD turns and the +0x119 stack answer by
// their contracts. The +0xC4 word chosen by the effect id, the grid row's
// choice of ten, the stage raised on the user by the dispatcher's value
// with its mark, and the two stages lowered on the user.
#include "game/overlays/ov29/effects/tests/hit_followup_fixture.h"

namespace handlers_hit_second_effect_test {
namespace {
using namespace hit_followup_fixture;

constexpr u32 kPass = 0x30; // reported under the fixed id of its class
constexpr u32 kStage = 0;   // the stage index, apart from the amounts 1 beside it

enum class Change { kD0Value2, kBF1, kBF2, kStage24Down, kStage28Down, kC4Value7 };

class HitSecondEffectTest : public HitFollowupFixture {
protected:
    void SetUp() override {
        HitFollowupFixture::SetUp();
        Real(StreamRandChance_routine, &StreamRandChance);
        for (u32 pool : {0x0232B1E0u, 0x0232B89Cu, 0x0232AEECu, 0x0232A5A8u}) PlantVariable(pool, kStage);
        Reset();
    }
    void Reset() {
        for (u32 e : {user, target}) {
            const u32 d = Data(e);
            for (u32 field : {kDataStatusD0, kDataStatusBF, kDataStatusC4, kDataUseMark}) Put8(d + field, 0);
            for (u32 h = 0; h < 6; h++) Put16(d + kDataStages + 2 * h, 10);
        }
    }
    bool Changed(Change c) {
        const u32 t = Data(target);
        switch (c) {
        case Change::kD0Value2: return Peek8(t + kDataStatusD0) == 2;
        case Change::kBF1: return Peek8(t + kDataStatusBF) == 1;
        case Change::kBF2: return Peek8(t + kDataStatusBF) == 2;
        case Change::kStage24Down: return S16(t + 0x24 + 2 * kStage) == 9;
        case Change::kStage28Down: return S16(t + 0x28 + 2 * kStage) == 9;
        case Change::kC4Value7: return Peek8(t + kDataStatusC4) == 7;
        }
        return false;
    }
    // Nothing changed on either entity.
    bool Untouched() {
        for (u32 e : {user, target}) {
            const u32 d = Data(e);
            for (u32 field : {kDataStatusD0, kDataStatusBF, kDataStatusC4, kDataUseMark})
                if (Peek8(d + field) != 0) return false;
            for (u32 h = 0; h < 6; h++)
                if (S16(d + kDataStages + 2 * h) != 10) return false;
        }
        return true;
    }
};

// Calls to `callee` with its first `n` arguments, the stacked ones cut to the
// low byte the setters and stage routines read of them.
std::vector<fentest::ArgList> StackedBytes(const std::vector<fentest::ArgList>& calls, size_t n) {
    std::vector<fentest::ArgList> out;
    for (fentest::ArgList c : calls) {
        c.resize(std::min(n, c.size()));
        for (size_t k = 4; k < c.size(); k++) c[k] &= 0xFF;
        out.push_back(c);
    }
    return out;
}

struct Member {
    const char* name;
    fen::Routine handler;
    u32 percentPool; // 0: a percent of 0
    Change change;
    fen::Routine setter;
    std::vector<u32> args; // the setter's third and later arguments (stacked bytes last)
};
using C = Change;
const Member kMembers[] = {
    {"246", EffectHandler246_routine, 0, C::kD0Value2, SetStatusD0_D_routine, {0, 0}},
    {"264", EffectHandler264_routine, 0x0232AF58, C::kD0Value2, SetStatusD0_D_routine, {0, 0}},
    {"275", EffectHandler275_routine, 0x0232B1DC, C::kStage28Down, AdjustTargetHalfword28_routine, {kStage, 1, 1, 0}},
    {"283", EffectHandler283_routine, 0x0232B4FC, C::kBF2, SetStatusBF_A_routine, {0, 0}},
    {"309", EffectHandler309_routine, 0x0232B898, C::kStage24Down, AdjustTargetHalfword24_routine, {kStage, 1, 1, 0}},
    {"276", EffectHandler276_routine, 0x0232B268, C::kBF1, SetStatusBF_B_routine, {0, 0, 0}},
    {"69", EffectHandler69_routine, 0x0232B6A0, C::kC4Value7, SetStatusC4_B_routine, {117, 0}},
};

TEST_F(HitSecondEffectTest, EachMemberReportsTheHitAndChangesTheTargetOnlyBehindItsOwnChance) {
    Plant32(0x0232B69C, 0x7FFF); // an id no case uses
    s32 percent = 20;
    std::vector<s32> percents;
    for (const Member& m : kMembers) {
        percents.push_back(m.percentPool != 0 ? (percent += 7) : 0);
        if (m.percentPool != 0) PlantVariable16(m.percentPool, percents.back());
    }
    entry = Entry(69);
    for (size_t i = 0; i < std::size(kMembers); i++) {
        const Member& m = kMembers[i];
        const s32 p = percents[i];
        SCOPED_TRACE(m.name);
        struct Case {
            bool hit;
            u32 draw, result;
            bool changes;
        };
        std::vector<Case> cases = {{false, 0, 0, false}, {true, p == 0 ? 99u : static_cast<u32>(p - 1), 1, true}};
        if (p != 0) cases.push_back({true, static_cast<u32>(p), 1, false});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "hit " << c.hit << " draw " << c.draw);
            Reset();
            hit = c.hit;
            ChanceDraw(c.draw);
            fentest::MemoryWatch own = WatchMemory();
            EXPECT_EQ(RunHandler(m.handler, kPass), c.result);
            own.ExpectStores({});
            // A member without a percent word reads none (a wrong pool reads 0 there).
            ExpectNoUnplantedPointer(own);
            ASSERT_EQ(resolves.size(), 1u);
            EXPECT_EQ(resolves[0].power, 0x100u);
            EXPECT_EQ(applies.at(0).outcomeId, kOutcomeIdOther) << "the pass-through value went to the hit";
            ExpectCallsTo(EffectChanceOnTarget_routine,
                          c.hit ? std::vector<fentest::ArgList>{{user, target, static_cast<u32>(p)}}
                                : std::vector<fentest::ArgList>{});
            EXPECT_EQ(Changed(m.change), c.changes);
            if (!c.changes) {
                EXPECT_TRUE(Untouched());
            }
            std::vector<u32> want{user, target};
            want.insert(want.end(), m.args.begin(), m.args.end());
            EXPECT_EQ(StackedBytes(Args(m.setter, 2), want.size()),
                      c.changes ? std::vector<fentest::ArgList>{want} : std::vector<fentest::ArgList>{});
        }
    }
}

TEST_F(HitSecondEffectTest, Id69TakesItsC4WordFromTheEffectIdAndEndsC4Value1ForThePoolsId) {
    PlantVariable16(0x0232B6A0, 100);
    Plant32(0x0232B69C, 143);
    const struct {
        u32 id, word;
        bool clears;
    } cases[] = {{69, 117, false}, {125, 126, false}, {143, 316, true}, {291, 241, false}, {7, 241, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        for (bool landed : {true, false}) {
            Reset();
            entry = Entry(c.id);
            Put8(Data(target) + kDataStatusC4, 1);
            hit = landed;
            fentest::MemoryWatch own = WatchMemory();
            EXPECT_EQ(RunHandler(EffectHandler69_routine, kPass), landed ? 1u : 0u);
            own.ExpectStores({});
            ExpectCallsTo(ClearStatusC4One_routine,
                          c.clears ? std::vector<fentest::ArgList>{{user, target}} : std::vector<fentest::ArgList>{});
            if (c.clears) {
                EXPECT_EQ(OrderOf({ClearStatusC4One_routine.address, kResolve}).front(),
                          ClearStatusC4One_routine.address)
                    << "before the hit";
            }
            if (landed) {
                ExpectCallsTo(SetStatusC4_B_routine.address,
                              std::vector<std::vector<u32>>{{user, target, c.word, 0}});
                EXPECT_EQ(Peek8(Data(target) + kDataStatusC4), 7u);
                EXPECT_EQ(Peek32(Data(target) + 0xC8), c.word);
            } else {
                EXPECT_EQ(Count(SetStatusC4_B_routine), 0u);
                EXPECT_EQ(Peek8(Data(target) + kDataStatusC4), c.clears ? 0u : 1u) << "the clear is not undone";
            }
        }
    }
}

TEST_F(HitSecondEffectTest, Id276EndsC4Value1BeforeTheHitEvenWhenItMisses) {
    PlantVariable16(0x0232B268, 0);
    for (bool landed : {true, false}) {
        Reset();
        Put8(Data(target) + kDataStatusC4, 1);
        hit = landed;
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler276_routine, kPass), landed ? 1u : 0u);
        own.ExpectStores({});
        ExpectCallsTo(ClearStatusC4One_routine.address, std::vector<std::vector<u32>>{{user, target}});
        EXPECT_EQ(Peek8(Data(target) + kDataStatusC4), 0u);
        EXPECT_EQ(Peek8(Data(target) + kDataStatusBF), landed ? 1u : 0u);
    }
}

TEST_F(HitSecondEffectTest, Id263RunsTheChangeByteZeroOfTheGridsRowPicks) {
    constexpr u32 kTable = 0x02266100, kRateRecord = 0x02266000, kRow = 3;
    Plant32(0x0232AEE0, kModeStatePointerWord);
    Plant32(0x0232AEE4, kTable);
    Plant32(0x0232AEE8, kRateRecord);
    Put16(kRateRecord, 5);
    Put16(kRateRecord + 2, 5);
    PlantVariable16(0x0232AEDC, 100);
    SetMs16(kMsLayoutId, kRow);
    Fill(kTable, 12 * 8, 0xEE); // the other rows pick something else
    const fen::Routine all[] = {SetStatusBF_A_routine,          SetStatusBD_Turns_routine,
                                SetStatus119_routine,           AdjustTargetHalfword24_routine,
                                AdjustTargetHalfword28_routine, LowerTargetHalfword2C_routine,
                                SetStatusD0_D_routine,          SetStatusD0_C_routine,
                                SetStatusC4_C_routine,          SetStatusBF_C_routine};
    const struct {
        u32 kind;
        size_t routine;
        std::vector<u32> args; // third and later arguments
    } cases[] = {{0, 0, {0, 0}},
                 {1, 1, {5, 0}},
                 {2, 2, {1, 0}},
                 {3, 3, {kStage, 1, 1, 0}},
                 {4, 4, {kStage, 1, 1, 0}},
                 {5, 5, {kStage, 0}},
                 {6, 6, {0, 0}},
                 {7, 7, {0, 0}},
                 {8, 8, {0}},
                 {9, 9, {0, 0}},
                 {10, 9, {0, 0}},
                 {255, 9, {0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Reset();
        Put8(kTable + 12 * kRow, c.kind);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler263_routine, kPass), 1u);
        own.ExpectStores({});
        // One change only, with its arguments.
        u32 calls = 0;
        for (const fen::Routine& a : all) calls += Count(a);
        EXPECT_EQ(calls, 1u) << "one change only";
        std::vector<u32> want{user, target};
        want.insert(want.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(StackedBytes(Args(all[c.routine], 2), want.size()), std::vector<fentest::ArgList>{want});
        if (c.kind == 1) {
            ExpectCallsTo(StreamRandChance_routine, {{target, kRateRecord, 1}});
        }
    }
    // The row is the whole signed layout halfword.
    for (const u32 row : {0x0100u + kRow, 0xFFFFu}) {
        SCOPED_TRACE(row);
        SetMs16(kMsLayoutId, row);
        Put8(kTable + 12 * kRow, 0);
        Put8(kTable + 12 * static_cast<u32>(static_cast<s16>(row)), 8);
        Reset();
        EXPECT_EQ(RunHandler(EffectHandler263_routine, kPass), 1u);
        EXPECT_EQ(Count(SetStatusC4_C_routine), 1u);
        EXPECT_EQ(Count(SetStatusBF_A_routine), 0u);
    }
    SetMs16(kMsLayoutId, kRow);
    // The real setters' work: +0xD0 values 2 and 1.
    for (auto [kind, value] : {std::pair{6u, 2u}, {7u, 1u}}) {
        Reset();
        Put8(kTable + 12 * kRow, kind);
        fentest::MemoryWatch own2 = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler263_routine, kPass), 1u);
        own2.ExpectStores({});
        EXPECT_EQ(Peek8(Data(target) + kDataStatusD0), value);
    }
    // After a miss the row is not read.
    hit = false;
    Put8(kTable + 12 * kRow, 0);
    Reset();
    fentest::MemoryWatch own3 = WatchMemory();
    EXPECT_EQ(RunHandler(EffectHandler263_routine, kPass), 0u);
    own3.ExpectStores({});
    EXPECT_TRUE(Untouched());
}

TEST_F(HitSecondEffectTest, Ids244And325RaiseTheUsersStageByTheDispatchersValueAndMarkIt) {
    const struct {
        const char* name;
        fen::Routine handler;
        u32 percentPool, stageBase;
        fen::Routine raise;
        bool onUser;
    } members[] = {{"244", EffectHandler244_routine, 0x0232A63C, 0x28, RaiseTargetHalfword28_routine, false},
                   {"325", EffectHandler325_routine, 0x0232B9CC, 0x24, RaiseTargetHalfword24_routine, true}};
    Put8(Data(user) + kDataAimed, 1); // a user testing itself must be aimed at too
    passThroughInR3 = false;          // r3 is the stage here
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        PlantVariable16(m.percentPool, 40);
        const u32 u = Data(user);
        const struct {
            bool hit;
            u32 draw, stage, markBefore, result, markAfter;
            bool raised;
        } cases[] = {{true, 39, 0, 0, 1, 1, true},
                     {true, 39, 1, 2, 1, 2, true},
                     {true, 39, 1, 1, 1, 1, true},
                     {true, 40, 0, 0, 1, 0, false},
                     {false, 0, 0, 0, 0, 0, false}};
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.hit << " draw " << c.draw << " stage " << c.stage);
            Reset();
            Put8(u + kDataUseMark, c.markBefore);
            Put8(u + kDataByte109, 0x5C); // beside the mark, kept
            hit = c.hit;
            ChanceDraw(c.draw);
            fentest::MemoryWatch watch = WatchMemory();
            // r3 the stage, the pass-through value 0 on the stack.
            EXPECT_EQ(RunHandler(m.handler, c.stage, {0}), c.result);
            watch.ExpectChangesWithin({{u + kDataUseMark, u + kDataUseMark + 4}},
                                      {fentest::At8(u + kDataUseMark, c.markAfter)});
            ASSERT_EQ(applies.size(), 1u);
            EXPECT_EQ(applies[0].outcomeId, 1u) << "the stacked value, not r3, went to the hit";
            EXPECT_EQ(resolves.at(0).power, 0x100u);
            ExpectCallsTo(EffectChanceOnTarget_routine,
                          c.hit ? std::vector<fentest::ArgList>{{user, m.onUser ? user : target, 40}}
                                : std::vector<fentest::ArgList>{});
            const std::vector<std::vector<u32>> raised{{user, user, c.stage, 1}};
            ExpectCallsTo(m.raise, c.raised ? raised : std::vector<std::vector<u32>>{});
            EXPECT_EQ(S16(u + m.stageBase + 2 * c.stage), c.raised ? 11 : 10);
            EXPECT_EQ(S16(Data(target) + m.stageBase + 2 * c.stage), 10) << "the target is not raised";
            EXPECT_EQ(Peek8(u + kDataUseMark), c.markAfter);
        }
    }
    // The percent is the variable's signed low halfword: one below 0 and one
    // past a byte, the high halfword no part of it.
    hit = true;
    for (const auto& m : members)
        for (u32 word : {0x1234FF80u, 0x5A5A0180u}) {
            SCOPED_TRACE(testing::Message() << m.name << std::hex << " percent word " << word);
            Plant32(PlantVariable16(m.percentPool, 0), word);
            Reset();
            ChanceDraw(0);
            RunHandler(m.handler, 0, {0});
            ExpectCallsTo(
                EffectChanceOnTarget_routine.address,
                {{user, m.onUser ? user : target, static_cast<u32>(static_cast<s32>(static_cast<s16>(word)))}});
        }
    // A target with no points fails 244's chance, not 325's on the user.
    Put16(Data(target) + kDataPoints, 0);
    hit = true;
    for (const auto& m : members) {
        Reset();
        ChanceDraw(0);
        fentest::MemoryWatch own = WatchMemory();
        EXPECT_EQ(RunHandler(m.handler, 0, {0}), 1u) << m.name;
        // The mark, a byte of 1, where the chance on the user passed.
        own.ExpectStores(m.onUser ? std::vector<fentest::BusStore>{{Data(user) + kDataUseMark, 1, 1}}
                                  : std::vector<fentest::BusStore>{});
        EXPECT_EQ(Peek8(Data(user) + kDataUseMark), m.onUser ? 1u : 0u) << m.name;
    }
}

TEST_F(HitSecondEffectTest, Id243LowersBothStagesOfTheUserAfterAHitWithoutAChance) {
    for (bool landed : {true, false}) {
        Reset();
        hit = landed;
        PlantHitMarks();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(RunHandler(EffectHandler243_routine, kPass), landed ? 1u : 0u);
        // The hit's marks and, after a hit, the user's two stages one lower;
        // nothing of the target's.
        ExpectBlocks(watch, HitMarks(landed) + (landed ? std::vector{fentest::At16(Data(user) + 0x24 + 2 * kStage, 9),
                                                                     fentest::At16(Data(user) + 0x28 + 2 * kStage, 9)}
                                                       : std::vector<fentest::ChangedBytes>{}));
        EXPECT_EQ(Count(EffectChanceOnTarget_routine), 0u);
        EXPECT_EQ(applies.at(0).outcomeId, kOutcomeIdOther);
        const std::vector<fentest::ArgList> want =
            landed ? std::vector<fentest::ArgList>{{user, user, kStage, 1, 0, 0}} : std::vector<fentest::ArgList>{};
        EXPECT_EQ(StackedBytes(Args(AdjustTargetHalfword24_routine, 2), 6), want);
        EXPECT_EQ(StackedBytes(Args(AdjustTargetHalfword28_routine, 2), 6), want);
        if (landed) {
            EXPECT_EQ(OrderOf({kLower24, kLower28}), (std::vector<u32>{kLower24, kLower28}));
        }
        EXPECT_EQ(S16(Data(user) + 0x24 + 2 * kStage), landed ? 9 : 10);
        EXPECT_EQ(S16(Data(user) + 0x28 + 2 * kStage), landed ? 9 : 10);
        EXPECT_EQ(S16(Data(target) + 0x24 + 2 * kStage), 10);
    }
}

} // namespace
} // namespace handlers_hit_second_effect_test

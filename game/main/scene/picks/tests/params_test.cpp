// The parameter choice by kind and variant, the weights zeroed by progress,
// and the parameter filled for the kind drawn.
#include <algorithm>

#include "game/main/scene/tests/scene_fixture.h"

namespace params_test {
namespace {
using namespace scenetest;

constexpr u32 kKind10 = 0x02176000, kGeneralSet = 0x02176020, kGeneralClear = 0x02176040;

class SceneParamsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        Plant32(0x02063230, kKind10);
        Plant32(0x0206323C, kGeneralSet);
        Plant32(0x02063238, kGeneralClear);
        Plant32(0x02063234, 0x12345);
        // Distinct weights with high bytes set: a copy from or to an odd address, or a byte store, shows.
        for (u32 i = 0; i < 7; i++) {
            Put16(kKind10 + 2 * i, 0x0101 + i);
            Put16(kGeneralSet + 2 * i, 0x0210 + i);
            Put16(kGeneralClear + 2 * i, 0x0320 + i);
        }
        Returns(GameVarPairLess_routine.address, 0);
        Returns(EntryGradeClamped_routine.address, 11);
    }
    // The weights the pick saw.
    std::vector<u32> Seen() const { return seen; }
    void PickReturns(u32 kind) {
        Fake(WeightedPick_routine.address, [this, kind](u32* r) {
            seen.clear();
            for (u32 i = 0; i < 7; i++) seen.push_back(Peek16(r[1] + 2 * i));
            return kind;
        });
    }
    // Prepares the entry at kScratch over a planted parameter; its kind and value are the whole effect.
    void Prepare(u32 flag, u32 kind, u32 param) {
        Put8(kScratch + 0x16, 0xEE), Put16(kScratch + 0x18, 0xEEEE);
        MemoryWatch watch = WatchMemory();
        Call(EntryParamPrepare_routine, {kScratch, flag});
        watch.ExpectChanges({At8(kScratch + 0x16, kind), At16(kScratch + 0x18, param)});
    }
    std::vector<u32> seen;
    size_t rolled = 0;
};

TEST_F(SceneParamsTest, FixedParametersNeedNoDraw) {
    Spy(WeightedPick_routine.address);
    // Kind 11 variants 1 to 5 (4 among them) take id A.
    for (u32 variant : {1u, 3u, 4u, 5u}) {
        SCOPED_TRACE(variant);
        PutEntry(kScratch, {.kind = 11, .variant = variant, .idA = -7});
        Prepare(0, 6, 0xFFF9);
    }
    PutEntry(kScratch, {.kind = 6, .variant = 4});
    Prepare(0, 4, 0x2345);
    EXPECT_TRUE(callLog.calls.empty());
}

TEST_F(SceneParamsTest, TemplatesAndZeroedWeights) {
    struct Case {
        u32 kind, variant, flag;
        u32 pair12, pair6, pair8, grade;
        std::vector<u32> weights;
    } cases[] = {
        {10, 0, 0, 0, 0, 0, 11, {0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0}},
        {1, 0, 1, 0, 0, 0, 11, {0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x216}},
        {1, 0, 0, 1, 1, 0, 11, {0x320, 0x321, 0x322, 0x323, 0x324, 0, 0}},
        {6, 1, 0, 0, 0, 1, 11, {0x320, 0x321, 0x322, 0x323, 0, 0x325, 0x326}},
        {11, 0, 0, 0, 0, 0, 10, {0x320, 0x321, 0x322, 0x323, 0, 0x325, 0x326}},
        {11, 6, 0, 0, 0, 0, 12, {0x320, 0x321, 0x322, 0x323, 0x324, 0x325, 0x326}},
        {11, 6, 0xFF00, 0, 0, 0, 12, {0x210, 0x211, 0x212, 0x213, 0x214, 0x215, 0x216}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.variant);
        callLog.calls.clear();
        Fake(GameVarPairLess_routine.address, [c](u32* r) {
            return r[1] == 12 ? c.pair12 : r[1] == 6 ? c.pair6 : c.pair8;
        });
        Returns(EntryGradeClamped_routine.address, c.grade);
        PickReturns(6);
        PutEntry(kScratch, {.kind = c.kind, .variant = c.variant, .idA = 0x121, .idB = 22}); // id A past a byte
        Prepare(c.flag, 6, 0x121);
        EXPECT_EQ(Seen(), c.weights);
        ExpectCallsTo(GameVarPairLess_routine, {{3, 12, 0}, {3, 6, 0}, {3, 8, 0}});
        // The grade of the entry's key and kind, only when the progress test gives 0.
        if (c.pair8)
            ExpectCallsTo(EntryGradeClamped_routine, {});
        else
            ExpectCallsTo(EntryGradeClamped_routine, {{kScratch + 4, c.kind}});
        // (count, weights): the copy on the stack, at a halfword boundary.
        ASSERT_EQ(CallsTo(WeightedPick_routine.address).size(), 1u);
        const auto pick = CallsTo(WeightedPick_routine.address).at(0);
        EXPECT_EQ(pick.r0, 7u);
        EXPECT_EQ(pick.r1 % 4, 0u);
        EXPECT_GT(pick.r1, pick.sp);
    }
}

// The choice on a caller's own weights: the zeroed ones are halfword stores into them and nothing else
// changes there; the grade counts at 10 and not at 11.
TEST_F(SceneParamsTest, ChooseZeroesTheCallersWeightsByProgressAndGrade) {
    constexpr u32 kW = kScratch + 0x102; // a halfword boundary, not a word one
    struct Case {
        u32 pair12, pair6, pair8, grade;
        std::vector<u32> zeroed;
    } cases[] = {
        {0, 0, 0, 11, {}},  {1, 0, 0, 11, {5}}, {0, 1, 0, 11, {6}},     {0, 0, 1, 11, {4}},
        {0, 0, 0, 10, {4}}, {0, 0, 0, 0, {4}},  {0x100, 0, 0, 11, {5}}, {1, 1, 1, 0x80000000, {4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pair12 << c.pair6 << c.pair8 << " grade " << c.grade);
        callLog.calls.clear();
        Fake(GameVarPairLess_routine.address, [c](u32* r) {
            return r[1] == 12 ? c.pair12 : r[1] == 6 ? c.pair6 : c.pair8;
        });
        Returns(EntryGradeClamped_routine.address, c.grade);
        PickReturns(6);
        PlantDistinct(kScratch, 32, 9);
        PutEntry(kScratch, {.kind = 0x85, .variant = 2, .idA = -0x1FF, .paramKind = 0x33, .param = 0x4444});
        PlantDistinct(kW - 2, 18, 10);
        for (u32 i = 0; i < 7; i++) Put16(kW + 2 * i, 0x8101 + 0x11 * i);
        MemoryWatch watch = WatchMemory();
        Call(EntryParamChoose_routine, {kScratch, kW, 0x1234});
        std::vector<ChangedBytes> rows = {At8(kScratch + 0x16, 6), At16(kScratch + 0x18, 0xFE01)};
        for (u32 i : c.zeroed) rows.push_back(At16(kW + 2 * i, 0));
        watch.ExpectChanges(rows);
        ExpectCallsTo(GameVarPairLess_routine, {{3, 12, 0}, {3, 6, 0}, {3, 8, 0}});
        ExpectCallsTo(EntryGradeClamped_routine,
                      c.pair8 ? std::vector<ArgList>{} : std::vector<ArgList>{{kScratch + 4, 0x85}});
        ExpectCallsTo(WeightedPick_routine, {{7, kW}});
    }
}

// A kind's definition halfword: none of two gives 0 and no store; one alone is stored; both are chosen
// between by a coin of two (non-zero: the first). The kind is asked for index 0, then 1.
TEST_F(SceneParamsTest, KindHalfwordPick) {
    struct Case {
        u32 half0, half1, coin;
        u32 result, stored; // stored: 0 when nothing is
    };
    // Halfwords past a byte, one past 0x7FFF: the definition routine hands them on sign-extended.
    const Case cases[] = {{0, 0, 1, 0, 0},
                          {0, 0x0123, 1, 1, 0x0123},
                          {0xFFFF8456, 0, 0, 1, 0x8456},
                          {0xFFFF8456, 0x0123, 1, 1, 0x8456},
                          {0xFFFF8456, 0x0123, 0, 1, 0x0123}};
    const u32 out = kScratch + 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.half0 << " " << c.half1 << " coin " << c.coin);
        callLog.calls.clear();
        Fake(KindDefHalf52At_routine.address, [c](u32* r) { return r[1] ? c.half1 : c.half0; });
        Returns(Rand16Below_routine.address, c.coin);
        Plant32(out, 0xA5C3E1F7);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindHalf52Pick_routine, {0x1F9, out}).r0, c.result);
        if (c.result == 0)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({At16(out, c.stored)});
        const bool coin = c.half0 != 0 && c.half1 != 0;
        std::vector<CallRow> calls = {{KindDefHalf52At_routine.address, {0x1F9, 0}},
                                      {KindDefHalf52At_routine.address, {0x1F9, 1}}};
        if (coin) calls.push_back({Rand16Below_routine.address, {2}});
        ExpectCallList(calls);
    }
}

TEST_F(SceneParamsTest, ParameterOfTheKindDrawn) {
    // Kind 4 from the kind's definition halfwords, or 503 + 4n.
    struct Case {
        u32 half0, half1, byte0, byte1, coin;
        u32 param;
    } cases[] = {
        {0, 0, 5, 0, 1, 523}, {0, 0, 5, 7, 1, 523}, {0, 0, 5, 7, 0, 531}, {0, 9, 5, 7, 1, 9},
        {8, 0, 5, 7, 1, 8},   {8, 9, 5, 7, 1, 8},   {8, 9, 5, 7, 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.half0 << " " << c.half1 << " coin " << c.coin);
        callLog.calls.clear();
        PickReturns(4);
        Fake(KindDefHalf52At_routine.address, [c](u32* r) { return r[1] ? c.half1 : c.half0; });
        Fake(KindDefByte20At_routine.address, [c](u32* r) { return r[1] ? c.byte1 : c.byte0; });
        Returns(Rand16Below_routine.address, c.coin);
        PutEntry(kScratch, {.kind = 1, .idA = 33});
        Prepare(0, 4, c.param);
        ASSERT_FALSE(CallsTo(KindDefHalf52At_routine.address).empty());
        EXPECT_EQ(CallsTo(KindDefHalf52At_routine.address).back().r0, 33u);
        // The definition bytes only without a halfword; the coin of two only between two candidates.
        const bool bytes = c.half0 == 0 && c.half1 == 0;
        ExpectCallsTo(KindDefByte20At_routine,
                      bytes ? std::vector<ArgList>{{33, 0}, {33, 1}} : std::vector<ArgList>{});
        const bool coin = bytes ? c.byte1 != 0 : c.half0 != 0 && c.half1 != 0;
        ExpectCallsTo(Rand16Below_routine, coin ? std::vector<ArgList>{{2}} : std::vector<ArgList>{});
    }
    // The id handed on is the signed id B for kind 10, id A otherwise.
    for (u32 kind : {10u, 1u}) {
        SCOPED_TRACE(kind);
        callLog.calls.clear();
        PickReturns(4);
        Returns(KindDefHalf52At_routine.address, 0x66);
        Returns(Rand16Below_routine.address, 1);
        PutEntry(kScratch, {.kind = kind, .idA = -0x1F9, .idB = -0x2F7}); // high bytes that are no sign
        Prepare(0, 4, 0x66);
        const u32 id = kind == 10 ? 0xFFFFFD09u : 0xFFFFFE07u;
        ExpectCallsTo(KindDefHalf52At_routine, {{id, 0}, {id, 1}});
    }
    // Other kinds roll until the parameter differs from id D, both compared as signed halfwords.
    for (u32 kind : {0u, 3u, 5u, 0xFFFFFFFFu}) {
        callLog.calls.clear();
        PickReturns(kind);
        Fake(EntryParamRoll_routine.address, [this](u32* r) {
            static const u32 rolls[] = {0xFFD8, 0xFFD8, 41};
            Put16(r[2], rolls[std::min<size_t>(rolled++, 2)]);
        });
        rolled = 0;
        PutEntry(kScratch, {.kind = 1, .idD = -40});
        Prepare(0, kind & 0xFF, 41);
        // (key part, kind, parameter) each time.
        ExpectCallsTo(EntryParamRoll_routine, std::vector<ArgList>(3, ArgList{kScratch + 4, 1, kScratch + 0x18}));
    }
    // A roll equal to id D past a byte is rolled again; one that differs in its high byte alone is kept.
    callLog.calls.clear();
    PickReturns(0);
    Fake(EntryParamRoll_routine.address, [this](u32* r) { Put16(r[2], rolled++ ? 0x0229 : 0x0129); });
    rolled = 0;
    PutEntry(kScratch, {.kind = 1, .idD = 0x129});
    Prepare(0, 0, 0x229);
    EXPECT_EQ(rolled, 2u);
}

} // namespace
} // namespace params_test

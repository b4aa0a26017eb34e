// Weighted picks on the mode's real generator, seeded so that its draws come
// out as each row wants: the first nonzero cumulative weight that reaches the
// draw, the fallbacks, the two-level block pick with its category test, and
// the kind lists.
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/tests/fixture/grid_mode_state.h"

namespace picks_test {
namespace {
using namespace ov29test;
using ov29generator::Draw;

constexpr u32 kWeightsVar = 0x02189000, kWeightsBase = 0x02189100, kBlockVar = 0x02189010, kBlocks = 0x0218A000,
              kCategoryOf = 0x021D2000, kKindBytes = 0x0218F000;

inline void Divide() {
    fentest::SignedDivide(recomp.regs);
    fen::ReturnToLr();
}

class RandomPicksTest : public ModeStateTest, public ov29generator::WithGenerator<RandomPicksTest> {
protected:
    void SetUp() override {
        ModeStateTest::SetUp();
        BindModeState();
        UseGenerator();
        Plant32(0x022E7A80, 1000);
        Plant32(0x022E7A84, kWeightsVar);
        Plant32(kWeightsVar, kWeightsBase);
        Plant32(0x022E7A88, 0x10);
        Plant32(0x022E7BA8, 500);
        Plant32(0x022E7BAC, kBlockVar);
        Plant32(kBlockVar, kBlocks);
        Plant32(0x022E7BB0, 0x20);
        Plant32(0x022E7BB4, 0x40);
        // The catalogue's category of entry i, through GameStateVeneerA's stored routine.
        Plant32(0x0200CAF8, kCategoryOf);
        Fake(kCategoryOf, [](u32* r) { return r[0] % 4; });
        for (u32 pool : {0x022E7C5Cu, 0x022E7CF4u, 0x022E7D9Cu, 0x022E7E54u, 0x022E7EC0u})
            Plant32(pool, kModeStatePointerWord);
        Double(HookDivS32_routine.address, &Divide);
        Plant32(0x0205449C, 600);
        Plant32(0x02052818, kKindBytes);
    }
    void ObjectWeights(const std::vector<u32>& w) {
        for (u32 i = 0; i < 25; i++) Put16(kWeightsBase + 0x10 + 2 * i, i < w.size() ? w[i] : 0);
    }
    // The routine's result with the generator seeded for `draws`; the draws
    // it took are in DrawsTaken().
    // Nothing is stored but the generator's own state.
    u32 Pick(const fen::Routine& routine, const std::vector<Draw>& draws, u32 r0 = 0) {
        PlantDraws(draws);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, {r0}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{ov29generator::kState, ov29generator::kStreams + 0x40}}));
        return result;
    }
    // Entry k of the fixed list (ModeState +0x2C964) or of the main list (+0x3974).
    void Entry(u32 list, u32 k, u32 bits, s32 w0, s32 w1, u32 code) {
        const u32 e = kModeStateBlock + list + 8 * k;
        Put16(e, bits);
        Put16(e + 2, static_cast<u32>(w0));
        Put16(e + 4, static_cast<u32>(w1));
        Put16(e + 6, code);
    }
};

TEST_F(RandomPicksTest, ObjectKindTakesTheFirstWeightReachingTheDraw) {
    ObjectWeights({0, 10, 10, 0, 40, 90});
    struct Case {
        u32 draw, kind;
    };
    for (const Case& c : std::vector<Case>{{0, 1}, {10, 1}, {11, 4}, {40, 4}, {41, 5}, {90, 5}, {91, 16}}) {
        EXPECT_EQ(Pick(RandomTileObjectKind_routine, {{1000, c.draw}}), c.kind) << c.draw;
        EXPECT_EQ(DrawsTaken(), 1u);
    }
    // The weights are whole unsigned halfwords: 0x105 reaches 100, 0x8000 reaches 900.
    ObjectWeights({0, 0x0105, 0x8000});
    EXPECT_EQ(Pick(RandomTileObjectKind_routine, {{1000, 100}}), 1u);
    EXPECT_EQ(Pick(RandomTileObjectKind_routine, {{1000, 900}}), 2u);
    ObjectWeights({});
    EXPECT_EQ(Pick(RandomTileObjectKind_routine, {{1000, 0}}), 16u);
    Put16(kWeightsBase + 0x10 + 2 * 24, 5); // the last kind
    EXPECT_EQ(Pick(RandomTileObjectKind_routine, {{1000, 5}}), 24u);
}

TEST_F(RandomPicksTest, KindBRedrawsUntilTheKindIsAllowed) {
    // Kinds 0, 17, 23 and 24 at draws up to 250, 500, 750 and 999.
    ObjectWeights({});
    Put16(kWeightsBase + 0x10 + 2 * 0, 250);
    Put16(kWeightsBase + 0x10 + 2 * 17, 500);
    Put16(kWeightsBase + 0x10 + 2 * 23, 750);
    Put16(kWeightsBase + 0x10 + 2 * 24, 999);
    EXPECT_EQ(Pick(RandomTileObjectKindB_routine, {{1000, 0, 250}, {1000, 251, 500}, {1000, 501, 750}, {1000, 751}}),
              24u);
    EXPECT_EQ(DrawsTaken(), 4u);
    EXPECT_EQ(Pick(RandomTileObjectKindB_routine, {{1000, 100}, {1000, 900}}), 24u);
    EXPECT_EQ(DrawsTaken(), 2u) << "an allowed kind ends the draws";
    // Every draw gives kind 0: thirty tries, then the fallback.
    ObjectWeights({999});
    EXPECT_EQ(Pick(RandomTileObjectKindB_routine, {}), 16u);
    EXPECT_EQ(DrawsTaken(), 30u);
}

TEST_F(RandomPicksTest, BlockPickChoosesACategoryThenAnEntryOfIt) {
    const u32 block = kBlocks + 2 * 2832;
    PlantZero(block, 2832); // every weight 0 but the ones below
    // Categories: 0 weight -1 (below every draw), 1 up to 100, 2 up to 300,
    // 3 up to 400.
    Put16(block + 0x20 + 2 * 0, 0xFFFF);
    Put16(block + 0x20 + 2 * 1, 100);
    Put16(block + 0x20 + 2 * 2, 300);
    Put16(block + 0x20 + 2 * 3, 400);
    Put16(block + 0x40 + 2 * 363, 30); // the last entry, of category 3
    // Entries (category = i % 4): 5 (cat 1) 50, 6 (cat 2) 60, 9 (cat 1) 200, 10 (cat 2) 250.
    Put16(block + 0x40 + 2 * 5, 50);
    Put16(block + 0x40 + 2 * 6, 60);
    Put16(block + 0x40 + 2 * 9, 200);
    Put16(block + 0x40 + 2 * 10, 250);
    Put16(block + 0x40 + 2 * 1, 0xFFFF); // entry 1 (cat 1): -1, nonzero but below every draw
    // Entry 0 (cat 0, never chosen), whose weight lies where a seventeenth
    // category would: past every draw.
    Put16(block + 0x40 + 2 * 0, 499);
    struct Case {
        u32 r1, r2, entry;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 5},
                                           {100, 51, 9},
                                           {101, 0, 6},
                                           {101, 61, 10},
                                           {301, 30, 363},
                                           {301, 31, 183},
                                           {401, 0, 183},
                                           {50, 201, 183}}) {
        SCOPED_TRACE(testing::Message() << c.r1 << " " << c.r2);
        ForgetCalls();
        EXPECT_EQ(Pick(WeightedBlockPick_routine, {{500, c.r1}, {500, c.r2}}, 2), c.entry);
        EXPECT_EQ(DrawsTaken(), c.r1 == 401 ? 1u : 2u);
    }
    // The category test runs for every nonzero entry up to the pick, in order.
    ForgetCalls();
    Pick(WeightedBlockPick_routine, {{500, 101}, {500, 61}}, 2);
    std::vector<u32> asked;
    for (const auto& c : CallsTo(kCategoryOf)) asked.push_back(c.r0);
    EXPECT_EQ(asked, (std::vector<u32>{0, 1, 5, 6, 9, 10}));
    // Only category 0 and, after the last entry, a weight of it: no pick.
    PlantZero(block, 2832);
    Put16(block + 0x20, 100);
    Put16(block + 0x40 + 2 * 364, 499);
    ForgetCalls();
    EXPECT_EQ(Pick(WeightedBlockPick_routine, {{500, 0}, {500, 0}}, 2), 183u);
    ExpectCallsTo(kCategoryOf, {});
    // The wrappers show 70 for no pick.
    PlantZero(kBlocks + 4 * 2832, 2 * 2832);
    Put16(kBlocks + 4 * 2832 + 0x20, 10);
    Put16(kBlocks + 4 * 2832 + 0x40 + 2 * 8, 20);
    EXPECT_EQ(Pick(RandomEntryFromBlock4_routine, {{500, 0}, {500, 0}}), 8u);
    EXPECT_EQ(Pick(RandomEntryFromBlock4_routine, {{500, 0}, {500, 21}}), 70u);
    EXPECT_EQ(Pick(RandomEntryFromBlock5_routine, {{500, 0}, {500, 0}}), 70u);
}

TEST_F(RandomPicksTest, FixedListCopiesStopAtTheFirstZeroKind) {
    constexpr u32 kFixed = 0x2C964, kDest = 0x0218E000;
    Entry(kFixed, 0, 0x1111, 1, 2, 601); // kind 1
    Entry(kFixed, 1, 0x2222, 3, 4, 7);
    Entry(kFixed, 2, 0x3333, 5, 6, 1200); // kind 0: the end
    Entry(kFixed, 3, 0x4444, 7, 8, 9);
    Fill(kDest, 64, 0xEE);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CopyFixedKindList_routine, {kDest, 1}).r0, 3u);
        // Entries 0 and 1 as four halfwords each, from index 1 on.
        watch.ExpectStores({{kDest + 8, 2, 0x1111},
                            {kDest + 10, 2, 1},
                            {kDest + 12, 2, 2},
                            {kDest + 14, 2, 601},
                            {kDest + 16, 2, 0x2222},
                            {kDest + 18, 2, 3},
                            {kDest + 20, 2, 4},
                            {kDest + 22, 2, 7}});
    }
    for (auto [kind, has] : std::vector<std::pair<u32, u32>>{{1, 1}, {7, 1}, {9, 0}, {601, 0}})
        EXPECT_EQ(CallChanging(FixedKindListHas_routine, {kind}, {}), has) << kind;
    // Filtered: kinds of more than six blocks, or with a zero filter halfword, are skipped.
    Plant32(0x022E7CF8, 0x100);
    Entry(kFixed, 2, 0x3333, 5, 6, 8);
    Entry(kFixed, 4, 0, 0, 0, 0);
    Put8(kKindBytes + 2 * 1, 6);
    Put8(kKindBytes + 2 * 7, 7);
    Put8(kKindBytes + 2 * 8, 2);
    Put8(kKindBytes + 2 * 9, 0);
    // The filter halfwords whole: 0x100 is not zero.
    for (u32 k = 0; k < 4; k++) Put16(kModeStateBlock + 0x100 + 8 * k, k == 2 ? 0 : 0x100);
    Fill(kDest, 64, 0xEE);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CopyFixedKindListFiltered_routine, {kDest, 0}).r0, 2u);
    // Entry 0 (kind 1, six blocks) and entry 3 (kind 9) past the filtered
    // entries 1 (seven blocks) and 2 (a zero filter halfword).
    watch.ExpectChanges({fentest::At16(kDest, 0x1111), fentest::At16(kDest + 2, 1), fentest::At16(kDest + 4, 2),
                         fentest::At16(kDest + 6, 601), fentest::At16(kDest + 8, 0x4444),
                         fentest::At16(kDest + 10, 7), fentest::At16(kDest + 12, 8), fentest::At16(kDest + 14, 9)});

    // A full list of sixteen kinds (20 to 35) and a seventeenth entry after
    // it (kind 50): the walks end at the sixteenth.
    for (u32 k = 0; k <= 16; k++) {
        Entry(kFixed, k, 0x100 + k, 1, 2, k < 16 ? 20 + k : 50);
        Put16(kModeStateBlock + 0x100 + 8 * k, 1);
        Put8(kKindBytes + 2 * (k < 16 ? 20 + k : 50), 1);
    }
    for (const fen::Routine* copy : {&CopyFixedKindList_routine, &CopyFixedKindListFiltered_routine}) {
        Fill(kDest, 16 * 8 + 8, 0xEE);
        EXPECT_EQ(Call(*copy, {kDest, 0}).r0, 16u);
        EXPECT_EQ(Peek16(kDest + 15 * 8 + 6), 35u);
        EXPECT_EQ(Bytes(kDest + 16 * 8, 8), std::vector<u8>(8, 0xEE)) << "no seventeenth entry";
    }
    for (auto [kind, has] : std::vector<std::pair<u32, u32>>{{35, 1}, {50, 0}})
        EXPECT_EQ(CallChanging(FixedKindListHas_routine, {kind}, {}), has) << kind;
}

TEST_F(RandomPicksTest, MainListPicksByColumnWithItsFallbacks) {
    constexpr u32 kMain = 0x3974;
    Plant32(0x022E7E50, 256);
    // The fallback id by the floor's parity: an odd floor takes the second word.
    Plant32(0x022F7404, 0x76);
    Plant32(0x022F7408, 0x77);
    SetMs8(kMsFloor, 3);
    SetMs32(kMsIdListCount, 3);
    Entry(kMain, 0, 5u << 9, 0, 10, 611);
    Entry(kMain, 1, 9u << 9, 20, 0, 12);
    Entry(kMain, 2, 3u << 9, 40, 30, 13);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 0}}, 0), 12u);
    EXPECT_EQ(DrawsTaken(), 1u);
    // The draw's bound is the whole word.
    Plant32(0x022E7E50, 0x10100);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{0x10100, 30}}, 0), 13u); // 30 of 0x10100, not 0 of 0x100
    Plant32(0x022E7E50, 256);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 21}}, 0), 13u);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 41}}, 0), 12u); // none reaches: the first weighted
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 5}}, 1), 11u);
    // A weight below zero reaches no draw, yet is a weight for the fallback.
    Entry(kMain, 0, 5u << 9, -16, 10, 611);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 0}}, 0), 12u);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 41}}, 0), 11u);
    // -256, whose low byte is 0, is a weight for the fallback too.
    Entry(kMain, 0, 5u << 9, -256, 10, 611);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 41}}, 0), 11u);
    Entry(kMain, 0, 5u << 9, 0, 10, 611);
    SetMs32(kMsIdListCount, 1);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 0}}, 0), 0x77u); // column 0 empty
    SetMs32(kMsIdListCount, 0xFFFFFFFF);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 0}}, 1), 0x77u);
    SetMs8(kMsFloor, 4);
    EXPECT_EQ(Pick(PickRandomListEntry_routine, {{256, 0}}, 1), 0x76u);
    SetMs32(kMsIdListCount, 3);
    EXPECT_EQ(CallChanging(FindListEntryById_routine, {13}, {}), 3u);
    EXPECT_EQ(CallChanging(FindListEntryById_routine, {11}, {}), 5u);
    EXPECT_EQ(CallChanging(FindListEntryById_routine, {14}, {}), 1u);
    SetMs32(kMsIdListCount, 0);
    EXPECT_EQ(CallChanging(FindListEntryById_routine, {13}, {}), 1u);
    SetMs32(kMsIdListCount, 0xFFFFFFFF); // a signed count below zero: no entries
    EXPECT_EQ(CallChanging(FindListEntryById_routine, {13}, {}), 1u);
}

} // namespace
} // namespace picks_test

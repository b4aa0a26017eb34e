// The regeneration run's order, fill counts and retry cap with doubles for
// the template choosers; the candidate lists; the id publication; the symbol
// codes.
#include "game/declarations/hooks.h"
#include "game/main/scene/tests/scene_fixture.h"

namespace regenerate_test {
namespace {
using namespace scenetest;

constexpr u32 kGen = Entry32Generate_routine.address, kPick = TemplatePickRandom_routine.address;

class SceneRegenerateTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        UseHeap();
        PlantAnchorPools(
            {0x0205E948, 0x0205F7C0, 0x0205F89C, 0x0205F908, 0x0205F7F0, 0x0205F8CC, 0x0205F938, 0x0205F754});
        Fill(kAnchor, 0x18, 0);
        Fill(kBlock, 0x400, 0x11);
        Plant32(0x0205E94C, 0x0A0A);
        Plant32(0x0205E950, 0x0B0B);
        Script<Rand16Between_routine.address>({5, 4});
        Returns(GameVarQuery8_routine.address, 1);
        Returns(GlobalHalf0Get_routine.address, 0x1234);
        Returns(Rand16Next_routine.address, 0x5678);
        Returns(Mt19937Next_routine.address, 0x9999);
        for (u32 a : {Mt19937Seed_routine.address, StoreWordArg_routine.address, EntryIdListBuild_routine.address,
                      EntryByteListBuild_routine.address, EntryTableListBuild_routine.address,
                      EntryIdListFree_routine.address, EntryByteListFree_routine.address,
                      EntryTableListFree_routine.address, Entry32ArrayCompact_routine.address,
                      Entry32ArraySort_routine.address, TemplateWeightsFree_routine.address,
                      EntryParamPrepare_routine.address, Entry32IdPublish_routine.address})
            Spy(a);
        Returns(TemplateWeightsBuild_routine.address, 1);
        Returns(kPick, 0x02179000);
        Returns(kGen, 0);
    }
    std::vector<u32> Generated() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kGen)) out.push_back(c.r1 - kBlock);
        return out;
    }
    u32 picks = 0;
};

TEST_F(SceneRegenerateTest, RunFillsTheAreasInOrder) {
    Call(Entry32Regenerate_routine, {});
    std::vector<u32> expect = {0x320, 0x300};
    for (u32 i = 0; i <= 5; i++) expect.push_back(0x000 + 32 * i);
    for (u32 i = 0; i <= 4; i++) expect.push_back(0x200 + 32 * i);
    EXPECT_EQ(Generated(), expect);
    EXPECT_EQ(CallsTo(Mt19937Seed_routine.address).at(0).r0, 0x12345678u);
    EXPECT_EQ(CallsTo(StoreWordArg_routine.address).at(0).r0, 0x9999u);
    const std::vector<fentest::Call> weights = CallsTo(TemplateWeightsBuild_routine.address);
    ASSERT_EQ(weights.size(), 4u);
    EXPECT_EQ((std::vector<u32>{weights[0].r0, weights[1].r0, weights[2].r0, weights[3].r0}),
              (std::vector<u32>{3, 2, 0, 1}));
    const std::vector<fentest::Call> params = CallsTo(EntryParamPrepare_routine.address);
    EXPECT_EQ(params[1].r1, 1u) << "the entry at +0x300 takes the set flag";
    EXPECT_EQ(params[0].r1, 0u);
    ASSERT_EQ(CallsTo(Entry32IdPublish_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(Entry32IdPublish_routine.address)[0].r0, kBlock + 0x300);
    const std::vector<fentest::Call> sorts = CallsTo(Entry32ArraySort_routine.address);
    EXPECT_EQ(sorts.at(0).r1, kBlock);
    EXPECT_EQ(sorts.at(0).r2, 0x0A0Au);
    EXPECT_EQ(sorts.at(1).r1, kBlock + 0x200);
    EXPECT_EQ(sorts.at(1).r2, 0x0B0Bu);
    // The state bytes were cleared, the rest and area +0x100 left alone.
    EXPECT_EQ(Peek8(kBlock + 0x000 + 32 * 7), 0u);
    EXPECT_EQ(Peek8(kBlock + 0x000 + 32 * 7 + 1), 0x11u);
    EXPECT_EQ(Peek8(kBlock + 0x100), 0x11u);
}

TEST_F(SceneRegenerateTest, RetriesStopAfterThirtyAndEmptyListsStopAtOnce) {
    // Area 3 always fails: 30 tries; area 2 reports empty lists: one try.
    Fake(kGen, [](u32* r) { return r[1] == kBlock + 0x320 ? 1u : r[1] == kBlock + 0x300 ? 2u : 0u; });
    Call(Entry32Regenerate_routine, {});
    u32 tries320 = 0, tries300 = 0;
    for (u32 offset : Generated()) tries320 += offset == 0x320, tries300 += offset == 0x300;
    EXPECT_EQ(tries320, 30u);
    EXPECT_EQ(tries300, 1u);
    EXPECT_EQ(CallsTo(Entry32IdPublish_routine.address).size(), 0u);
    // A template pick of 0 counts as a failed try.
    callLog.calls.clear();
    Script<Rand16Between_routine.address>({4, 4});
    Fake(kPick, [this](u32*) { return picks++ % 2 ? 0x02179000u : 0u; });
    Returns(kGen, 0);
    Call(Entry32Regenerate_routine, {});
    EXPECT_EQ(Generated().size(), 2u + 5 + 5);
}

TEST_F(SceneRegenerateTest, ClosedRunChangesNothing) {
    Returns(GameVarQuery8_routine.address, 0);
    Call(Entry32Regenerate_routine, {});
    ASSERT_EQ(CallsTo(Rand16Between_routine.address).size(), 2u);
    // Both last indexes are drawn from 4 up to 8.
    for (const fentest::Call& c : CallsTo(Rand16Between_routine.address)) {
        EXPECT_EQ(c.r0, 4u);
        EXPECT_EQ(c.r1, 8u);
    }
    EXPECT_TRUE(CallsTo(kGen).empty());
    EXPECT_EQ(Peek8(kBlock), 0x11u);
}

TEST_F(SceneRegenerateTest, CandidateLists) {
    RemoveRow(EntryIdListBuild_routine.address);
    RemoveRow(EntryByteListBuild_routine.address);
    RemoveRow(EntryTableListBuild_routine.address);
    RemoveRow(EntryIdListFree_routine.address);
    Fake(PoolJumpFlagOne_routine.address, [](u32* r) { return r[0] % 100 == 0 ? 1u : 0u; });
    EXPECT_EQ(Call(EntryIdListBuild_routine, {}).r0, 5u);
    const u32 ids = Peek32(kAnchor + 0x10);
    ASSERT_FALSE(allocs.empty());
    EXPECT_EQ(allocs.back().size, 1072u);
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(Peek16(ids + 2 * i), 100 * (i + 1));
    EXPECT_EQ(Peek32(kAnchor + 0x14), 5u);
    u32 out = 0;
    Plant32(kScratch, 0);
    EXPECT_EQ(Call(EntryIdListGet_routine, {kScratch}).r0, 5u);
    out = Peek32(kScratch);
    EXPECT_EQ(out, ids);
    EXPECT_EQ(Call(EntryIdListGet_routine, {0}).r0, 5u);
    Call(EntryIdListFree_routine, {});
    EXPECT_EQ(Peek32(kAnchor + 0x10), 0u);
    EXPECT_EQ(Peek32(kAnchor + 0x14), 0u);

    Fake(KeyOfferable_routine.address, [](u32* r) { return r[0] == 7 || r[0] == 179 ? 1u : 0u; });
    EXPECT_EQ(Call(EntryByteListBuild_routine, {}).r0, 2u);
    EXPECT_EQ(Peek8(Peek32(kAnchor + 0x08)), 7u);
    EXPECT_EQ(Peek8(Peek32(kAnchor + 0x08) + 1), 179u);
    // An empty list frees its buffer and leaves the anchor words.
    Returns(KeyOfferable_routine.address, 0);
    Returns(MarkedValuesCollect_routine.address, 0);
    struct Empty {
        const fen::Routine& build;
        u32 anchor, bytes;
    } empties[] = {{EntryByteListBuild_routine, 0x08, 180}, {EntryTableListBuild_routine, 0x00, 728}};
    for (const Empty& e : empties) {
        SCOPED_TRACE(e.anchor);
        Plant32(kAnchor + e.anchor, 0xAAAA);
        EXPECT_EQ(Call(e.build, {}).r0, 0u);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ(allocs.back().size, e.bytes);
        ASSERT_FALSE(CallsTo(MemFree_routine.address).empty());
        EXPECT_EQ(CallsTo(MemFree_routine.address).back().r0, allocs.back().address);
        EXPECT_EQ(Peek32(kAnchor + e.anchor), 0xAAAAu);
    }
}

TEST_F(SceneRegenerateTest, IdPublicationAndSymbols) {
    RemoveRow(Entry32IdPublish_routine.address);
    Spy(PoolJumpFill68_routine.address);
    const u32 list = kScratch + 0x400;
    Plant32(kAnchor + 0x10, list);
    Put16(list, 40);
    Put16(list + 2, 41);
    struct Case {
        u32 kind, count;
        std::vector<u32> draws;
        s32 published; // -1: no call
    } cases[] = {{11, 2, {0, 1}, 41}, {11, 1, {0}, -1}, {14, 2, {0}, 40}, {5, 2, {}, 40}, {11, 0, {}, -1}};
    for (const Case& c : cases) {
        callLog.calls.clear();
        Plant32(kAnchor + 0x14, c.count);
        Script<Rand16Below_routine.address>(c.draws);
        PutEntry(kScratch, {.kind = c.kind, .idA = 40});
        Call(Entry32IdPublish_routine, {kScratch});
        const std::vector<fentest::Call> calls = CallsTo(PoolJumpFill68_routine.address);
        if (c.published < 0) {
            EXPECT_TRUE(calls.empty()) << c.kind << " " << c.count;
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].r0, static_cast<u32>(c.published));
        }
    }

    Spy(HookDivS32_routine.address, SignedDivide);
    PlantString(kScratch + 0x500, "ABCDEFGHIJKLMNOPQRS");
    for (u32 pool : {0x02060078u, 0x0206007Cu, 0x02060080u}) Plant32(pool, kScratch + 0x500);
    Returns(Rand16Next_routine.address, 17);
    struct Symbol {
        u32 kind, variant, query, symbol;
    } symbols[] = {{3, 1, 0, 0xA5}, {3, 2, 0, 0x6F}, {3, 3, 0, 0},    {11, 3, 0, 0x93}, {11, 0, 0, 'R'},
                   {10, 6, 0, 'R'}, {12, 0, 1, 'R'}, {12, 0, 0, 'C'}, {7, 0, 0, 0}};
    for (const Symbol& s : symbols) {
        Returns(GameVarQuery8_routine.address, s.query);
        EXPECT_EQ(Call(EntrySymbolPick_routine, {s.kind, s.variant}).r0, s.symbol) << s.kind << "/" << s.variant;
    }
    PlantString(kScratch + 0x600, "");
    EXPECT_EQ(Call(StrRandomChar_routine, {kScratch + 0x600, 0xFFFFFFFF}).r0, 0u) << "an empty string gives 0";
    EXPECT_EQ(Call(StrRandomChar_routine, {kScratch + 0x500, 0}).r0, 0x41u) << "a limit of 0 takes the first byte";
}

} // namespace
} // namespace regenerate_test

// The generator's small routines and its floor-start decisions: the fixed
// layout file freed on the real heap, its table, the ordinary-floor test by
// grid kind and floor rule, the hidden feature reset, the percent roll's
// target, and the secondary feature's kind and hiding drawn from stream 4
// (whose words the test sets to give the values it wants) with the one-shot
// scale requests and the real 24.8 product.
#include "game/tests/fixture/main_services.h"
#include "game/overlays/ov29/tiles/layout_generator/tests/layout_fixture.h"

namespace layout_support_test {
namespace {
using namespace layout_fixture;
using ov29generator::kIncrement;
using ov29generator::kMultiplier;
using ov29generator::kStreams;

class LayoutSupportTest : public LayoutFixture,
                          public fentest::ClibFormat<LayoutSupportTest>,
                          public ov29services::MainServices<LayoutSupportTest> {
protected:
    // The floor rule of +0x760: active, kind, sub-kind.
    void FloorRule(u32 active, u32 kind, u32 sub) {
        SetMs8(kMsFloorTask + 0, active);
        SetMs8(kMsFloorTask + 1, kind);
        SetMs8(kMsFloorTask + 2, sub);
    }
};

TEST_F(LayoutSupportTest, TheFixedLayoutFileIsFreedOnceAndItsTableCleared) {
    UseGameHeap();
    // Nothing loaded: nothing changes, the table word included.
    Plant32(kFileRecord, 0);
    Plant32(kFileRecord + 4, 5);
    Plant32(kFileRecord + 8, 0x1234);
    fentest::MemoryWatch none = WatchMemory();
    Run(FreeFixedLayoutFile_routine, {});
    none.ExpectUnchanged();
    ExpectLayoutWidths(none);
    EXPECT_EQ(RunPure(GetFixedLayoutTable_routine, {}), 0x1234u);

    const u32 data = Call(MemAlloc_routine, {0x40, 0}).r0;
    ASSERT_NE(data, 0u);
    Plant32(kFileRecord, data);
    Plant32(kFileRecord + 4, 0x40);
    Plant32(kFileRecord + 8, data + 8);
    SetMs32(kMsWord12AA4, data + 8);
    fentest::MemoryWatch watch = WatchMemory();
    Run(ReleaseFixedLayoutData_routine, {});
    // The file record and the mode's table word cleared; the block freed.
    ov29services::ExpectChangesWithHeap(watch,
                                        {fentest::ZerosAt(kFileRecord, 12), fentest::At32(Ms(kMsWord12AA4), 0)});
    EXPECT_EQ(Bytes(kFileRecord, 12), std::vector<u8>(12, 0));
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Ms32(kMsWord12AA4), 0u);
}

TEST_F(LayoutSupportTest, AnOrdinaryFloorHasNoFloorRuleAndNoWholeFloorLayout) {
    struct Case {
        u32 gridKind, active, kind, sub, plain;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 1},   {1, 0, 0, 0, 0},   {164, 0, 0, 0, 0}, {165, 0, 0, 0, 1}, {255, 0, 0, 0, 1},
        {112, 0, 0, 0, 0}, {113, 0, 0, 0, 0}, {0, 1, 11, 4, 0},  {0, 1, 10, 6, 0},  {0, 1, 12, 0, 0},
        {0, 1, 3, 2, 0},   {0, 1, 10, 5, 1},  {0, 0, 11, 4, 1},  {0, 1, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SetMs8(kMsGridKind, c.gridKind);
        FloorRule(c.active, c.kind, c.sub);
        EXPECT_EQ(RunPure(IsPlainGeneratedFloor_routine, {}), c.plain)
            << c.gridKind << " " << c.active << " " << c.kind << "/" << c.sub;
    }
    for (u32 kind : {0u, 111u, 112u, 113u, 114u}) {
        SetMs8(kMsGridKind, kind);
        EXPECT_EQ(RunPure(GridKindIs112Or113_routine, {}), kind == 112 || kind == 113 ? 1u : 0u) << kind;
    }
}

TEST_F(LayoutSupportTest, TheSmallAccessorsAndThePercentRoll) {
    SetGen16(kLgsHiddenX, 4);
    SetGen16(kLgsHiddenY, 5);
    Put8(kHiddenFlag, 1);
    // Both halves unset and the flag cleared, at their widths.
    CallChanging(ResetHiddenFeature_routine, {},
                 {fentest::At16(kGenState + kLgsHiddenX, 0xFFFF), fentest::At16(kGenState + kLgsHiddenY, 0xFFFF),
                  fentest::At8(kHiddenFlag, 0)});

    roll = 0xFFFFFFF3;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(RollPercent_routine, {7}).r0, 0xFFFFFFF3u);
        watch.ExpectUnchanged();
        ExpectLayoutWidths(watch);
    }
    EXPECT_EQ(rollBounds, std::vector<u32>{100});

    for (u32 flags : {0x0000u, 0x0121u, 0xFFFEu, 0x0003u}) {
        Put16(kScratch, flags);
        EXPECT_EQ(RunPure(TileTerrainKind_routine, {kScratch}), flags & 3);
    }
}

class SecondaryFeatureTest : public LayoutSupportTest {
protected:
    // The stream-4 word whose next values are the given ones.
    static u32 Inverse() {
        u32 inverse = kMultiplier;
        for (int i = 0; i < 5; i++) inverse *= 2 - kMultiplier * inverse;
        return inverse;
    }
    void NextOfStream4(u32 value) { Plant32(kStreams + 16, (value - kIncrement) * Inverse()); }
    u32 Stream4() { return Peek32(kStreams + 16); }
    static u32 Step(u32 word, u32 n) {
        for (u32 i = 0; i < n; i++) word = word * kMultiplier + kIncrement;
        return word;
    }
    u32 Choose() { return Run(ChooseSecondaryFeature_routine, {Ms(kMsByte40C4), Params(0)}).r0; }
    // The choice under a watch: the hidden flag and the request as given,
    // the stream's own bytes, nothing else.
    u32 ChooseChanging(u32 hidden, u32 request) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 kind = Choose();
        watch.ExpectChanges(StreamAsLeft(watch) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kHiddenFlag, hidden),
                                                               fentest::At8(Ms(kMsByte12B25), request)});
        ExpectLayoutWidths(watch);
        return kind;
    }
    u32 Hidden() { return Peek8(kHiddenFlag); }
    u32 RandMode() { return Peek8(ov29generator::kState + ov29generator::kMode); }
};

TEST_F(SecondaryFeatureTest, FloorsWithoutAFeatureAndFixedGridKindsMakeNoDraw) {
    NextOfStream4(0x1234);
    const u32 word = Stream4();
    Put8(kHiddenFlag, 0x77);
    for (u32 none : {1u, 2u}) {
        SetMs32(kMsRunParamAC, none);
        EXPECT_EQ(Choose(), 0u);
        EXPECT_EQ(Hidden(), 0x77u);
        EXPECT_EQ(Stream4(), word);
        EXPECT_EQ(Peek32(ov29generator::kState + ov29generator::kStreamIndex), 0u) << "no stream switch";
    }
    SetMs32(kMsRunParamAC, 3);
    SetMs8(kMsGridKind, 5);
    EXPECT_EQ(Choose(), 0u);
    EXPECT_EQ(Stream4(), word);
    EXPECT_EQ(Peek32(ov29generator::kState + ov29generator::kStreamIndex), 4u);
    EXPECT_EQ(RandMode(), 0u);
    EXPECT_EQ(Hidden(), 0x77u);
    EXPECT_EQ(DrawsTaken(), 0u);
}

TEST_F(SecondaryFeatureTest, TheKindFromTheParameterOrFromBitThreeOfADraw) {
    struct Case {
        u32 param, draw, kind, draws;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{4, 0, 5, 1}, Case{0xFF, 0x0008, 1, 2}, Case{0xFF, 0xFFF7, 2, 2}}) {
        Put8(Params(kFpSecondaryKind), c.param);
        Put8(Params(kFpSecondaryVisible), 100);
        NextOfStream4(c.draw);
        const u32 word = Stream4();
        Put8(kHiddenFlag, 0);
        EXPECT_EQ(Choose(), c.kind) << c.param << " " << c.draw;
        EXPECT_EQ(Stream4(), Step(word, c.draws)) << "the kind draw and the visibility roll";
        EXPECT_EQ(Hidden(), 0u);
        EXPECT_EQ(RandMode(), 0u);
    }
    EXPECT_EQ(DrawsTaken(), 0u) << "the layout stream is not touched";
}

TEST_F(SecondaryFeatureTest, TheFeatureIsHiddenWhenTheRollReachesThePercent) {
    struct Case {
        u32 percent, roll, request, factor, hidden;
    };
    const Case cases[] = {
        {0, 0, 0, 0x100, 1},     {100, 99, 0, 0x100, 0}, {40, 39, 0, 0x100, 0}, {40, 40, 0, 0x100, 1},
        {40, 59, 1, 0x180, 0},   {40, 60, 1, 0x180, 1},  {40, 10, 1, 0x000, 1}, {3, 3, 1, 0x80, 1},
        {3, 0, 1, 0x80, 0},      {0x80, 70, 1, 0x80, 1}, // an unsigned percent past the sign bit: halved to 64
        {40, 99, 1, 0x10000, 0},                         // a 24.8 factor past a halfword: 40 x 256
    };
    for (const Case& c : cases) {
        Put8(Params(kFpSecondaryKind), 1);
        Put8(Params(kFpSecondaryVisible), c.percent);
        SetMs8(kMsByte12B25, c.request);
        Plant32(kFactorB, c.factor);
        NextOfStream4(c.roll + 300); // the draw modulo 100
        Put8(kHiddenFlag, 0);
        EXPECT_EQ(ChooseChanging(c.hidden, 0), 2u);
        EXPECT_EQ(Hidden(), c.hidden) << c.percent << " " << c.roll << " " << c.request << " " << c.factor;
        EXPECT_EQ(Ms8(kMsByte12B25), 0u);
    }
    // Once hidden it stays hidden: the routine never clears the flag.
    Put8(kHiddenFlag, 1);
    Put8(Params(kFpSecondaryVisible), 100);
    NextOfStream4(5);
    Choose();
    EXPECT_EQ(Hidden(), 1u);
}

TEST_F(SecondaryFeatureTest, FloorsThatAlwaysHideItKeepTheRequestForALaterFloor) {
    Put8(Params(kFpSecondaryKind), 1);
    Put8(Params(kFpSecondaryVisible), 100);
    SetMs8(kMsByte12B25, 1);
    for (int rule = 0; rule < 2; rule++) {
        SetMs8(kMsRunKind, rule == 0 ? 2 : 0);
        FloorRule(rule == 1 ? 1 : 0, 7, 0);
        NextOfStream4(5);
        const u32 word = Stream4();
        Put8(kHiddenFlag, 0);
        EXPECT_EQ(ChooseChanging(1, 1), 2u);
        EXPECT_EQ(Hidden(), 1u) << rule;
        EXPECT_EQ(Stream4(), word) << "no roll";
        EXPECT_EQ(Ms8(kMsByte12B25), 1u);
    }
}

TEST_F(LayoutSupportTest, AFloorParameterIsScaledOnceByRequestA) {
    struct Case {
        u32 value, request, factor, result;
    };
    const Case cases[] = {
        {7, 0, 0x80, 7},
        {7, 1, 0x80, 3},
        {7, 1, 0x180, 10},
        {7, 1, static_cast<u32>(-0x80), static_cast<u32>(-3)},
        {255, 1, 200 * 0x100, fen::Sext16(51000)},
        {0, 1, 0x300, 0},
    };
    for (const Case& c : cases) {
        SetMs8(kMsByte12B24, c.request);
        Plant32(kFactorA, c.factor);
        EXPECT_EQ(Run(ScaleFloorParamOnce_routine, {c.value}).r0, c.result) << c.value << " " << c.factor;
        EXPECT_EQ(Ms8(kMsByte12B24), 0u);
    }
}

} // namespace
} // namespace layout_support_test

// The panel block's set-up read back from guest memory, and the per-frame
// routines checked by the calls they make to recording doubles of the OAM
// buffer, transfer list, palette set and resource-mask routines.
#include <tuple>
#include <utility>

#include "game/declarations/main.h"
#include "game/main/display/panels/panel_layout.h"
#include "game/tests/fixture/recorder.h"

namespace panels_test {
namespace {

using namespace recordertest;
using namespace display;
using fen::u8;

constexpr u32 kGlobal = 0x02100000, kBlock = 0x02110000;
constexpr u32 kOam1 = 0x07000400, kOam2 = 0x07000380, kOam3 = 0x07000780;
constexpr u32 kStdTarget0 = 0x05000200, kExtTarget0 = 0x06880000, kStdTarget1 = 0x05000600;
constexpr u32 kOrderTarget = 0x02300000, kCallATarget = 0x02300100, kCallBTarget = 0x02300200;

constexpr u32 Panel(u32 n) { return kBlock + n * kPanelSize; }
constexpr u32 PalSet(u32 n) { return kBlock + kPalSet0 + n * kPalSetSize; }

class PanelsTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        const std::pair<u32, u32> pools[] = {{kBlockGlobalPool, kGlobal}, {0x0201B294, kOam1},
                                             {0x0201B298, kOam2},         {0x0201B29C, kOam3},
                                             {0x0201BCC0, kStdTarget0},   {0x0201BCC4, kExtTarget0},
                                             {0x0201BCC8, kStdTarget1},   {0x0201BAA8, kOrderTarget},
                                             {0x0201BCF0, kCallATarget},  {0x0201BD18, kCallBTarget}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        Plant32(kGlobal, kBlock);
        Record<MemAlloc_routine.address>();
        gResults[MemAlloc_routine.address] = kBlock;
        Record<GfxXferListInit_routine.address>();
        Record<GfxXferListReset_routine.address>();
        Record<GfxXferListRunAll_routine.address>();
        Record<GfxPalSetInit_routine.address>();
        Record<GfxPalSetInitStd_routine.address>();
        Record<GfxPalSetInitExt_routine.address>();
        Record<GfxPalSetPrepare_routine.address>();
        Record<GfxPalSetUpload_routine.address>();
        Record<GfxPalSetMarkStdRow_routine.address>();
        Record<GfxPalSetMarkExtRow_routine.address>();
        Record<OamBufferInit_routine.address>();
        Record<OamBufferClear_routine.address>();
        Record<OamBufferMarkDirty_routine.address>();
        Record<OamBufferUpload_routine.address>();
        Record<ResourceMaskAcquire_routine.address>();
        Record<ResourceMaskRelease_routine.address>();
        Record<kOrderTarget>();
        Record<kCallATarget>();
        Record<kCallBTarget>();
    }
};

TEST_F(PanelsTest, CreateBuildsTheBlockOfFourPanels) {
    // Leftovers in the block's memory must not survive the clearing.
    for (u32 a = kBlock; a <= kBlock + kBlockSize; a += 4) Plant32(a, 0xA5A5A5A5);
    Call(GfxPanelsCreate_routine, {});
    EXPECT_EQ(Peek32(kGlobal), kBlock);
    ASSERT_EQ(CallsTo(MemAlloc_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r0, kBlockSize);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address)[0].r1, 0u);

    const auto lists = CallsTo(GfxXferListInit_routine.address);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].r0, kBlock + kXferListA);
    EXPECT_EQ(lists[1].r0, kBlock + kXferListB);
    const auto sets = CallsTo(GfxPalSetInit_routine.address);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].r0, PalSet(0));
    EXPECT_EQ(sets[0].r1, 0u);
    EXPECT_EQ(sets[1].r0, PalSet(1));
    EXPECT_EQ(sets[1].r1, 1u);
    const auto std = CallsTo(GfxPalSetInitStd_routine.address);
    ASSERT_EQ(std.size(), 2u);
    EXPECT_EQ(std[0].r0, PalSet(0));
    EXPECT_EQ(std[0].r1, kStdTarget0);
    EXPECT_EQ(std[1].r0, PalSet(1));
    EXPECT_EQ(std[1].r1, kStdTarget1);
    const auto ext = CallsTo(GfxPalSetInitExt_routine.address);
    ASSERT_EQ(ext.size(), 1u) << "the sub engine's set has no extended palette";
    EXPECT_EQ(ext[0].r0, PalSet(0));
    EXPECT_EQ(ext[0].r1, kExtTarget0);

    struct Expected {
        u32 engine, list, set, capacity, oam, vram;
    };
    const Expected panels[4] = {{0, kXferListA, 0, 112, 0x07000000, 0x06400000},
                                {1, kXferListB, 1, 112, kOam1, 0x06600000},
                                {0, kXferListA, 0, 16, kOam2, 0x06400000},
                                {1, kXferListB, 1, 16, kOam3, 0x06600000}};
    const auto oams = CallsTo(OamBufferInit_routine.address);
    ASSERT_EQ(oams.size(), 4u);
    for (u32 n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        const Expected& e = panels[n];
        EXPECT_EQ(Peek8(Panel(n) + kPanelEngine), e.engine);
        EXPECT_EQ(Peek32(Panel(n) + kPanelXferList), kBlock + e.list);
        EXPECT_EQ(Peek32(Panel(n) + kPanelPalSet), PalSet(e.set));
        EXPECT_EQ(Peek16(Panel(n) + kPanelMapMode), 2u);
        EXPECT_EQ(Peek8(Panel(n) + kPanelKind), n);
        EXPECT_EQ(Peek32(Panel(n) + kPanelObjVram), e.vram);
        EXPECT_EQ(Peek32(Panel(n) + kPanelCount), 0u);
        EXPECT_EQ(oams[n].r0, Panel(n) + kPanelOam);
        EXPECT_EQ(oams[n].r1, e.capacity);
        EXPECT_EQ(oams[n].r2, kPriorityLevels);
        EXPECT_EQ(oams[n].r3, e.oam);
        EXPECT_EQ(oams[n].stack[0], 0u) << "allocation kind";
    }
    // Every byte the set-up does not name is zero.
    const auto bytes = Bytes(Panel(0), 4 * kPanelSize);
    for (u32 n = 0; n < 4; n++)
        for (u32 i = 0; i < kPanelSize; i++) {
            const bool named = i == kPanelEngine || (i >= kPanelXferList && i < kPanelPalSet + 4) ||
                               (i >= kPanelMapMode && i <= kPanelKind) ||
                               (i >= kPanelObjVram && i < kPanelObjVram + 4);
            if (!named) {
                EXPECT_EQ(bytes[n * kPanelSize + i], 0u) << "panel " << n << " byte " << i;
            }
        }
    EXPECT_EQ(Peek32(kBlock + kBlockSize - 4), 0u);
    EXPECT_EQ(Peek32(kBlock + kBlockSize), 0xA5A5A5A5u) << "cleared beyond the block";
    // Lists, then palette sets, then the panels, each of which resets its list,
    // sets up its OAM buffer and ends with its clear.
    const u32 reset = GfxXferListReset_routine.address, init = GfxPalSetInit_routine.address,
              initStd = GfxPalSetInitStd_routine.address, oamInit = OamBufferInit_routine.address,
              oamClear = OamBufferClear_routine.address;
    const std::vector<u32> order = {MemAlloc_routine.address,
                                    GfxXferListInit_routine.address,
                                    GfxXferListInit_routine.address,
                                    reset,
                                    reset,
                                    init,
                                    initStd,
                                    GfxPalSetInitExt_routine.address,
                                    init,
                                    initStd,
                                    reset,
                                    oamInit,
                                    oamClear,
                                    reset,
                                    oamInit,
                                    oamClear,
                                    reset,
                                    oamInit,
                                    oamClear,
                                    reset,
                                    oamInit,
                                    oamClear};
    EXPECT_EQ(CallOrder(), order);
}

TEST_F(PanelsTest, InitOfAnUnknownKindLeavesTheOamBufferAlone) {
    const u32 panel = 0x02120000, set = 0x02121000, list = 0x02122000;
    Call(GfxPanelInit_routine, {panel, set, list, 5}, {7});
    EXPECT_TRUE(CallsTo(OamBufferInit_routine.address).empty());
    EXPECT_EQ(Peek8(panel + kPanelKind), 7u);
    EXPECT_EQ(Peek8(panel + kPanelEngine), 5u);
    EXPECT_EQ(Peek32(panel + kPanelObjVram), 0x06600000u) << "any engine but 0 is the sub engine";
    ASSERT_EQ(CallsTo(GfxXferListReset_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(GfxXferListReset_routine.address)[0].r0, list);
    ASSERT_EQ(CallsTo(OamBufferClear_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(OamBufferClear_routine.address)[0].r0, panel + kPanelOam);
}

TEST_F(PanelsTest, ClearEmptiesTheFlaggedAreaOnly) {
    const u32 panel = Panel(1);
    for (u32 flag : {0u, 1u, 0x80u}) {
        SCOPED_TRACE(flag);
        gCalls.clear();
        for (u32 i = 0; i < kPanelSize; i += 4) Plant32(panel + i, 0x11223344);
        nds->ARM9Write8(panel + kPanelClearFlag, static_cast<u8>(flag));
        Call(GfxPanelClear_routine, {panel});
        EXPECT_EQ(Peek32(panel + kPanelCount), 0u);
        ASSERT_EQ(CallsTo(OamBufferClear_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(OamBufferClear_routine.address)[0].r0, panel + kPanelOam);
        for (u32 i = kPanelClearArea; i < kPanelClearArea + kPanelClearAreaSize; i++)
            EXPECT_EQ(Peek8(panel + i), flag ? 0u : (0x11223344u >> (8 * (i & 3)) & 0xFF)) << i;
        EXPECT_EQ(Peek8(panel + kPanelClearFlag), flag ? 0u : flag);
        EXPECT_EQ(Peek8(panel + kPanelClearFlag + 1), 0x33u) << "only the flag byte is cleared";
    }
}

// The per-frame routines, each as the sequence of calls it makes.
TEST_F(PanelsTest, FrameRoutinesCallInTheirOrder) {
    struct Step {
        u32 address, r0;
    };
    const u32 acquire = ResourceMaskAcquire_routine.address, release = ResourceMaskRelease_routine.address;
    const u32 dirty = OamBufferMarkDirty_routine.address, upload = OamBufferUpload_routine.address;
    const u32 run = GfxXferListRunAll_routine.address, reset = GfxXferListReset_routine.address;
    const u32 listA = kBlock + kXferListA, listB = kBlock + kXferListB;
    const std::vector<Step> oamA = {{acquire, 8},           {dirty, Panel(0) + 32},  {upload, Panel(0) + 32},
                                    {dirty, Panel(1) + 32}, {upload, Panel(1) + 32}, {release, 8}};
    const std::vector<Step> oamB = {{acquire, 8},           {dirty, Panel(2) + 32},  {upload, Panel(2) + 32},
                                    {dirty, Panel(3) + 32}, {upload, Panel(3) + 32}, {release, 8}};
    const std::vector<Step> vramA = {{acquire, 8},
                                     {GfxPalSetUpload_routine.address, PalSet(0)},
                                     {GfxPalSetUpload_routine.address, PalSet(1)},
                                     {run, listA},
                                     {reset, listA},
                                     {run, listB},
                                     {reset, listB},
                                     {release, 8}};
    const std::vector<Step> vramB = {{acquire, 8}, {run, listA},   {reset, listA},
                                     {run, listB}, {reset, listB}, {release, 8}};
    std::vector<Step> all = vramA;
    for (const auto* part : {&vramB, &oamA, &oamB}) all.insert(all.end(), part->begin(), part->end());
    struct Case {
        const char* name;
        fen::Routine routine;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"clear all",
         GfxPanelsClearAll_routine,
         {{OamBufferClear_routine.address, Panel(0) + 32},
          {OamBufferClear_routine.address, Panel(1) + 32},
          {OamBufferClear_routine.address, Panel(2) + 32},
          {OamBufferClear_routine.address, Panel(3) + 32}}},
        {"palette prepare",
         GfxPanelsPalettePrepare_routine,
         {{GfxPalSetPrepare_routine.address, PalSet(0)}, {GfxPalSetPrepare_routine.address, PalSet(1)}}},
        {"order A", GfxPanelsOamOrderA_routine, {{kOrderTarget, Panel(0) + 32}, {kOrderTarget, Panel(1) + 32}}},
        {"order B", GfxPanelsOamOrderB_routine, {{kOrderTarget, Panel(2) + 32}, {kOrderTarget, Panel(3) + 32}}},
        {"OAM upload A", GfxPanelsOamUploadA_routine, oamA},
        {"OAM upload B", GfxPanelsOamUploadB_routine, oamB},
        {"VRAM upload A", GfxPanelsVramUploadA_routine, vramA},
        {"VRAM upload B", GfxPanelsVramUploadB_routine, vramB},
        {"update all", GfxPanelsUpdateAll_routine, all},
    };
    // The panels as GfxPanelsCreate leaves them, with their lists and sets.
    for (u32 n = 0; n < 4; n++) {
        Plant32(Panel(n) + kPanelXferList, n & 1 ? listB : listA);
        Plant32(Panel(n) + kPanelPalSet, PalSet(n & 1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        Call(c.routine, {});
        ASSERT_EQ(gCalls.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); i++) {
            EXPECT_EQ(gCalls[i].address, c.steps[i].address) << "call " << i;
            EXPECT_EQ(gCalls[i].r0, c.steps[i].r0) << "call " << i;
        }
    }
}

TEST_F(PanelsTest, PaletteEntryPointsSelectTheEnginesSet) {
    for (u32 n : {0u, 1u}) {
        SCOPED_TRACE(n);
        for (auto [on, before, after] :
             {std::tuple{1u, 0xF0u, 0xF1u}, {0u, 0xFFu, 0xFEu}, {3u, 0x02u, 0x03u}, {2u, 0x0Fu, 0x0Eu}}) {
            nds->ARM9Write8(PalSet(n) + kPalSetFlags, static_cast<u8>(before));
            Call(GfxPalSetRowMode_routine, {on, n});
            EXPECT_EQ(Peek8(PalSet(n) + kPalSetFlags), after) << "on " << on;
        }
        gCalls.clear();
        Call(GfxPalMarkStdRow_routine, {0x35, n});
        Call(GfxPalMarkExtRow_routine, {6, 0x47, n});
        Call(GfxPalSetCallA_routine, {n});
        Call(GfxPalSetCallB_routine, {n});
        ASSERT_EQ(gCalls.size(), 4u);
        EXPECT_EQ(gCalls[0].address, GfxPalSetMarkStdRow_routine.address);
        EXPECT_EQ(gCalls[0].r0, PalSet(n));
        EXPECT_EQ(gCalls[0].r1, 0x35u);
        EXPECT_EQ(gCalls[1].address, GfxPalSetMarkExtRow_routine.address);
        EXPECT_EQ(gCalls[1].r0, PalSet(n));
        EXPECT_EQ(gCalls[1].r1, 6u);
        EXPECT_EQ(gCalls[1].r2, 0x47u);
        for (int i : {2, 3}) {
            EXPECT_EQ(gCalls[i].address, i == 2 ? kCallATarget : kCallBTarget);
            EXPECT_EQ(gCalls[i].r0, PalSet(n));
            EXPECT_EQ(gCalls[i].r1, PalSet(0));
            EXPECT_EQ(gCalls[i].r2, kPalSetSize);
        }
    }
}

} // namespace
} // namespace panels_test

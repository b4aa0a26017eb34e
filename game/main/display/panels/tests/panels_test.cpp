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
using namespace fentest;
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
    PlantDistinct(kBlock, kBlockSize + 16, 3);
    Plant32(kGlobal, 0x0BAD0000);
    // A list reset leaves r1 as it likes: each argument is set afresh for its call.
    Spy(GfxXferListReset_routine.address, [](u32* r) { r[1] = 0x0BAD0001; });
    MemoryWatch watch = WatchMemory();
    Call(GfxPanelsCreate_routine, {});

    struct Expected {
        u32 engine, list, set, capacity, oam, vram;
    };
    const Expected panels[4] = {{0, kXferListA, 0, 112, 0x07000000, 0x06400000},
                                {1, kXferListB, 1, 112, kOam1, 0x06600000},
                                {0, kXferListA, 0, 16, kOam2, 0x06400000},
                                {1, kXferListB, 1, 16, kOam3, 0x06600000}};
    // The whole block cleared, not a byte past it; then each panel's fields.
    std::vector<ChangedBytes> rows = {At32(kGlobal, kBlock), ZerosAt(kBlock, kBlockSize)};
    for (u32 n = 0; n < 4; n++) {
        const Expected& e = panels[n];
        for (const auto& row :
             {At8(Panel(n) + kPanelEngine, e.engine), At32(Panel(n) + kPanelXferList, kBlock + e.list),
              At32(Panel(n) + kPanelPalSet, PalSet(e.set)), At16(Panel(n) + kPanelMapMode, 2),
              At8(Panel(n) + kPanelKind, n), At32(Panel(n) + kPanelObjVram, e.vram)})
            rows.push_back(row);
    }
    watch.ExpectChanges(rows);
    // Lists, then palette sets, then the panels, each of which resets its list,
    // sets up its OAM buffer (buffer, capacity, levels, destination, kind)
    // and ends with its clear.
    const u32 listA = kBlock + kXferListA, listB = kBlock + kXferListB;
    std::vector<CallRow> calls = {{MemAlloc_routine.address, {kBlockSize, 0}},
                                  {GfxXferListInit_routine.address, {listA}},
                                  {GfxXferListInit_routine.address, {listB}},
                                  {GfxXferListReset_routine.address, {listA}},
                                  {GfxXferListReset_routine.address, {listB}},
                                  {GfxPalSetInit_routine.address, {PalSet(0), 0}},
                                  {GfxPalSetInitStd_routine.address, {PalSet(0), kStdTarget0}},
                                  {GfxPalSetInitExt_routine.address, {PalSet(0), kExtTarget0}},
                                  {GfxPalSetInit_routine.address, {PalSet(1), 1}},
                                  {GfxPalSetInitStd_routine.address, {PalSet(1), kStdTarget1}}};
    for (u32 n = 0; n < 4; n++) {
        const Expected& e = panels[n];
        calls.push_back({GfxXferListReset_routine.address, {kBlock + e.list}});
        calls.push_back(
            {OamBufferInit_routine.address, {Panel(n) + kPanelOam, e.capacity, kPriorityLevels, e.oam, 0}});
        calls.push_back({OamBufferClear_routine.address, {Panel(n) + kPanelOam}});
    }
    ExpectCallList(calls);
}

TEST_F(PanelsTest, InitOfAnUnknownKindLeavesTheOamBufferAlone) {
    const u32 panel = 0x02120000, set = 0x02121000, list = 0x02122000;
    PlantDistinct(panel, kPanelSize + 8, 4);
    nds->ARM9Write8(panel + kPanelClearFlag, 0);
    MemoryWatch watch = WatchMemory();
    Call(GfxPanelInit_routine, {panel, set, list, 5}, {7});
    // Cleared whole (the clear flag with it), then the fields; any engine
    // but 0 is the sub engine.
    watch.ExpectChanges({ZerosAt(panel, kPanelSize), At8(panel + kPanelKind, 7), At8(panel + kPanelEngine, 5),
                         At32(panel + kPanelXferList, list), At32(panel + kPanelPalSet, set),
                         At16(panel + kPanelMapMode, 2), At32(panel + kPanelObjVram, 0x06600000)});
    ExpectCallList(
        {{GfxXferListReset_routine.address, {list}}, {OamBufferClear_routine.address, {panel + kPanelOam}}});
}

// With the zeroing a double, the fields land over distinct bytes: each at its width, the kind read back as the
// byte it stored (its neighbour not part of it), only the stack word's low byte taken.
TEST_F(PanelsTest, InitStoresItsFieldsAtTheirWidths) {
    Record<MemZero8_routine.address>();
    const u32 panel = 0x02120000, set = 0x02121000, list = 0x02122000;
    PlantDistinct(panel, kPanelSize + 8, 5);
    nds->ARM9Write8(panel + kPanelClearFlag, 0);
    MemoryWatch watch = WatchMemory();
    Call(GfxPanelInit_routine, {panel, set, list, 0}, {0x301});
    watch.ExpectChanges({At8(panel + kPanelKind, 1), At8(panel + kPanelEngine, 0), At32(panel + kPanelXferList, list),
                         At32(panel + kPanelPalSet, set), At16(panel + kPanelMapMode, 2),
                         At32(panel + kPanelObjVram, 0x06400000),
                         At32(panel + kPanelCount, 0)}); // the count by the closing clear
    ExpectCallList({{MemZero8_routine.address, {panel, kPanelSize}},
                    {GfxXferListReset_routine.address, {list}},
                    {OamBufferInit_routine.address, {panel + kPanelOam, 112, kPriorityLevels, kOam1, 0}},
                    {OamBufferClear_routine.address, {panel + kPanelOam}}});
}

TEST_F(PanelsTest, ClearEmptiesTheFlaggedAreaOnly) {
    const u32 panel = Panel(1);
    for (u32 flag : {0u, 1u, 0x80u}) {
        SCOPED_TRACE(flag);
        gCalls.clear();
        for (u32 i = 0; i < kPanelSize; i += 4) Plant32(panel + i, 0x11223344);
        nds->ARM9Write8(panel + kPanelClearFlag, static_cast<u8>(flag));
        MemoryWatch watch = WatchMemory();
        Call(GfxPanelClear_routine, {panel});
        // The count; with the flag the area and the flag byte alone.
        std::vector<ChangedBytes> rows = {At32(panel + kPanelCount, 0)};
        if (flag)
            rows.push_back(ZerosAt(panel + kPanelClearArea, kPanelClearAreaSize)),
                rows.push_back(At8(panel + kPanelClearFlag, 0));
        watch.ExpectChanges(rows);
        ExpectCallList({{OamBufferClear_routine.address, {panel + kPanelOam}}});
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
        u32 panel = 0; // the one panel of the per-panel routines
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
        {"one panel's order", GfxPanelOamOrder_routine, {{kOrderTarget, Panel(3) + 32}}, Panel(3)},
        {"one panel's OAM", GfxPanelOamUpload_routine, {{dirty, Panel(3) + 32}, {upload, Panel(3) + 32}}, Panel(3)},
        {"one panel's transfers", GfxPanelRunXfers_routine, {{run, listB}, {reset, listB}}, Panel(3)},
    };
    // The panels as GfxPanelsCreate leaves them, with their lists and sets.
    for (u32 n = 0; n < 4; n++) {
        Plant32(Panel(n) + kPanelXferList, n & 1 ? listB : listA);
        Plant32(Panel(n) + kPanelPalSet, PalSet(n & 1));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gCalls.clear();
        // Panels 0 and 2 flagged for the clear of their area, 1 and 3 not.
        for (u32 n = 0; n < 4; n++) nds->ARM9Write8(Panel(n) + kPanelClearFlag, n & 1 ? 0 : 1);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {c.panel});
        std::vector<ChangedBytes> cleared;
        if (c.routine.address == GfxPanelsClearAll_routine.address)
            for (u32 n = 0; n < 4; n++) {
                cleared.push_back(At32(Panel(n) + kPanelCount, 0));
                if (!(n & 1))
                    cleared.push_back(ZerosAt(Panel(n) + kPanelClearArea, kPanelClearAreaSize)),
                        cleared.push_back(At8(Panel(n) + kPanelClearFlag, 0));
            }
        watch.ExpectChanges(cleared);
        // Each callee takes its one record (the mask for the resource mask).
        std::vector<CallRow> rows;
        for (const Step& step : c.steps) rows.push_back({step.address, {step.r0}});
        ExpectCallList(rows);
    }
}

TEST_F(PanelsTest, PaletteEntryPointsSelectTheEnginesSet) {
    for (u32 n : {0u, 1u}) {
        SCOPED_TRACE(n);
        for (auto [on, before, after] :
             {std::tuple{1u, 0xF0u, 0xF1u}, {0u, 0xFFu, 0xFEu}, {3u, 0x02u, 0x03u}, {2u, 0x0Fu, 0x0Eu}}) {
            nds->ARM9Write8(PalSet(n) + kPalSetFlags, static_cast<u8>(before));
            CallChanging(GfxPalSetRowMode_routine, {on, n}, {At8(PalSet(n) + kPalSetFlags, after)});
            EXPECT_EQ(Peek8(PalSet(n) + kPalSetFlags), after) << "on " << on;
        }
        gCalls.clear();
        MemoryWatch watch = WatchMemory();
        Call(GfxPalMarkStdRow_routine, {0x35, n});
        Call(GfxPalMarkExtRow_routine, {6, 0x47, n});
        Call(GfxPalSetCallA_routine, {n});
        Call(GfxPalSetCallB_routine, {n});
        watch.ExpectUnchanged();
        ExpectCallList({{GfxPalSetMarkStdRow_routine.address, {PalSet(n), 0x35}},
                        {GfxPalSetMarkExtRow_routine.address, {PalSet(n), 6, 0x47}},
                        {kCallATarget, {PalSet(n), PalSet(0), kPalSetSize}},
                        {kCallBTarget, {PalSet(n), PalSet(0), kPalSetSize}}});
    }
}

} // namespace
} // namespace panels_test

// Window slots: what creation builds, the depth list and tile runs against a
// host model over random sequences, closing, the full table, the accessors.
#include <map>
#include <random>

#include "game/main/windows/tests/window_fixture.h"

namespace slots_test {
namespace {

using namespace wintest;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;

class WindowSlotsTest : public WindowTest {
protected:
    // The width of the field at a of the slot at s, 0 off its plain fields (the template copy and the
    // cursor request).
    static u32 SlotFieldWidth(u32 s, u32 a) {
        if (a < s || a >= s + kSlotCursor) return 0;
        const u32 o = a - s;
        if (o >= kSlotBackPanel && o < kSlotDepth) {
            const u32 g = (o - kSlotBackPanel) % kGfxSize;
            if (g < 8 || (g >= kGfxSelect && g < kGfxGraphics) || g == kGfxPriority) return 2;
            if (g == kGfxGraphics || g == kGfxPalette) return 4;
            return (g >= kGfxColour && g <= kGfxAlpha) || g == kGfxMode || g == kGfxMode2 ? 1 : 0;
        }
        if (o == kSlotFirstTile || o == kSlotFirstCell) return 2;
        if ((o >= kSlotContent && o < kSlotFirstCell) || o == kSlotStatus) return 4;
        // The template's 16 bytes are copied in as words.
        return (o >= kSlotId && o < kSlotFirstTile) || (o >= kSlotDepth && o < kSlotStatus) ? 1 : 0;
    }
};

// A slot's whole build: the template copy, the content buffer cleared and
// queued whole, the tile run, the panels from their init defaults, the
// cursor records of the slot and of its entry.
std::vector<fentest::ChangedBytes> SlotBuilt(u32 id, u32 tpl, u32 layer, u32 first, u32 tiles, u32 firstCell,
                                             u32 content, u32 depth) {
    const u32 s = kSlots + id * kSlotSize, e = kEntries + id * kEntrySize;
    const u32 vram = (layer == 0 ? kMainVram : kSubVram) + first * 64, size = tiles * 64;
    const u32 b = s + kSlotBackPanel, fr = s + kSlotFramePanel;
    std::vector<fentest::ChangedBytes> rows;
    for (u32 i = 0; i < kTplSize; i += 4) rows.push_back(At32(s + i, RecompRead32(tpl + i)));
    rows = rows + std::vector<fentest::ChangedBytes>{
                      At8(s + kSlotId, id), At8(s + kSlotMirrored, 0), At16(s + kSlotFirstTile, first),
                      At32(s + kSlotContent, content), At32(s + kSlotVram, vram), At32(s + kSlotContentSize, size),
                      At32(s + kSlotRowSpan, RecompRead8(tpl + kTplWidth) * 8 - 8), At32(s + kSlotSource, content),
                      At32(s + kSlotDest, vram), At32(s + kSlotPending, size), At16(s + kSlotFirstCell, firstCell),
                      At8(s + kSlotDepth, depth), At8(s + kSlotState, kSlotStateCreated), At8(s + kSlotNew, 1),
                      At32(s + kSlotStatus, kStatusChoosing), fentest::ZerosAt(content, size),
                      // Both panels start from the init defaults.
                      fentest::ZerosAt(b, kGfxSize), At32(b + 44, 0xFFFFFFFF), At16(b + 16, 4096), At16(b + 18, 4096),
                      fentest::ZerosAt(fr, kGfxSize), At32(fr + 44, 0xFFFFFFFF), At16(fr + 16, 4096),
                      At16(fr + 18, 4096), At8(b + kGfxMode, 2), At16(b + kGfxPriority, 9), At8(b + kGfxMode2, 2),
                      At8(b + kGfxColour, 32), At8(b + kGfxColour + 1, 32), At8(b + kGfxColour + 2, 32),
                      At8(b + kGfxAlpha, 144), At16(fr + kGfxSelect, 0x1234), At16(fr + kGfxSelect4, 24),
                      At16(fr + kGfxSelect5, 24), At32(fr + kGfxGraphics, 0xCAFE0000),
                      At32(fr + kGfxPalette, kColourTable + 5 * 512), At8(fr + kGfxMode, 6),
                      At16(fr + kGfxPriority, 10), At32(s + kSlotCursor + kReqMode, 0),
                      At8(s + kSlotCursor + kReqChanged, 0), At8(s + kSlotCursor + kReqArrowOn, 0),
                      At8(s + kSlotCursor + kReqArrowBack, 0), At8(e + kEntryActive, 0),
                      At32(e + kEntryState + kCurMode, 0), At32(e + kEntryState + kCurCounter, 0),
                      At16(e + kEntryState + kCurSequence, 0xFFFF), At8(e + kEntryLayer, layer)};
    return rows;
}

TEST_F(WindowSlotsTest, CreateBuildsTheSlotFromTheTemplate) {
    struct Case {
        u32 layer;
        s32 style;
        u32 firstCellBits;
        u32 busy;     // slots in use in front of the free one
        s32 depth;    // the new window's
        s32 oldDepth; // slot 0's, heading the list, where a slot is busy
    };
    const Case cases[] = {
        {0, -1, 0, 0, 7, 0},   {1, -9, kPaletteBank1, 19, 7, 9}, // the last slot; after a deeper one
        {2, -4, 0, 1, 7, 7},                                     // after one of equal depth
        {1, -8, 0, 1, 7, 3},                                     // in front of a shallower one
        {0, -10, 0, 1, -1, 3},                                   // depths compare signed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layer << " " << c.busy << " " << c.depth);
        SetUp();
        for (u32 i = 0; i < c.busy; i++) {
            PlantDistinct(Slot(i), kSlotSize, 40 + i);
            Put8(Slot(i) + kSlotState, kSlotStateHidden);
            Put8(Slot(i) + kSlotNext, 0xFE);
        }
        if (c.busy) {
            Put8(kGlobals + kGlobDepthHead, 0);
            Put8(Slot(0) + kSlotDepth, static_cast<u8>(c.oldDepth));
            Put8(Slot(0) + kSlotId, 0);
        }
        const u32 id = c.busy, s = Slot(id);
        PlantDistinct(s, kSlotSize, 7);
        Put8(s + kSlotState, kSlotStateFree);
        PlantDistinct(kEntries + id * kEntrySize, kEntrySize, 8);
        PlantDistinct(kScratch, kTplSize, 9);
        Template(3, 4, 5, 2, c.layer, c.style, 0x02345678, 0xABCD0);
        Put16(kGlobals + kGlobTileNext + 2 * c.layer, 0x8005); // an unsigned index
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(WindowSlotSetup_routine, {kScratch, static_cast<u32>(c.depth)}).r0, id);
        const u32 content = kHeapBase;
        std::vector<fentest::ChangedBytes> list;
        if (!c.busy)
            list = {At8(kGlobals + kGlobDepthHead, id), At8(s + kSlotNext, 0xFE)};
        else if (c.oldDepth >= c.depth)
            list = {At8(Slot(0) + kSlotNext, id), At8(s + kSlotNext, 0xFE)};
        else
            list = {At8(kGlobals + kGlobDepthHead, id), At8(s + kSlotNext, 0)};
        watch.ExpectChanges(SlotBuilt(id, kScratch, c.layer, 0x8005, 10, 0x8005 | c.firstCellBits, content,
                                      static_cast<u8>(c.depth)) +
                            list +
                            std::vector<fentest::ChangedBytes>{At16(kGlobals + kGlobTileNext + 2 * c.layer, 0x800F)});
        // Over the panels the init leaves at 0, a field's 0 shows only in its width.
        watch.ExpectFieldWidths([s](u32 a) { return SlotFieldWidth(s, a); });
        ExpectCallsTo(MemAlloc_routine, {{640, 8}});
        ExpectCallsTo(GfxParams64Init_routine, {{s + kSlotBackPanel}, {s + kSlotFramePanel}});
    }
}

TEST_F(WindowSlotsTest, CreateRestartsTheTilesOfEmptyLayersOnly) {
    // One window in use, in the last slot, or none; the new one goes on layer 0.
    struct Case {
        s32 busyLayer; // -1: none
        u32 first, tiles1;
    };
    // Tile indexes past a byte, so that the restart stores the whole halfword.
    for (const Case c : {Case{-1, 1, 1}, Case{0, 0x140, 1}, Case{1, 1, 0x150}, Case{2, 1, 0x150}}) {
        SCOPED_TRACE(c.busyLayer);
        SetUp();
        if (c.busyLayer >= 0) {
            Put8(Slot(19) + kSlotState, kSlotStateShown);
            Put8(Slot(19) + kSlotLayer, c.busyLayer);
        }
        // Behind the twenty slots, bytes that read as a shown window on layer 0: no slot of the table.
        Put8(Slot(kSlotCount) + kSlotState, kSlotStateShown), Put8(Slot(kSlotCount) + kSlotLayer, 0);
        PlantDistinct(Slot(0), kSlotSize, 11);
        Put8(Slot(0) + kSlotState, kSlotStateFree);
        PlantDistinct(kEntries, kEntrySize, 12);
        Put16(kGlobals + kGlobTileNext, 0x140);
        Put16(kGlobals + kGlobTileNext + 2, 0x150);
        Put16(kGlobals + kGlobTileNext + 4, 60);
        Template(1, 1, 2, 2, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(WindowCreate_routine, {kScratch, 3}).r0, 0u);
        std::vector<fentest::ChangedBytes> rows = {At8(kGlobals + kGlobDepthHead, 0), At8(Slot(0) + kSlotNext, 0xFE),
                                                   At16(kGlobals + kGlobTileNext, c.first + 4)};
        if (c.tiles1 != 0x150) rows.push_back(At16(kGlobals + kGlobTileNext + 2, c.tiles1));
        watch.ExpectChanges(SlotBuilt(0, kScratch, 0, c.first, 4, c.first, kHeapBase, 3) + rows);
    }
}

TEST_F(WindowSlotsTest, CreateSetsThePanelValues) {
    const u32 s = Slot(Create(1, 1, 2, 2, 0));
    const u32 b = s + kSlotBackPanel, fr = s + kSlotFramePanel;
    struct Field {
        u32 address, width, value;
    };
    // clang-format off
    const Field fields[] = {
        {b + 42, 2, 9}, {b + 44, 1, 32}, {b + 45, 1, 32}, {b + 46, 1, 32}, {b + 47, 1, 144}, {b + 60, 1, 2},
        {b + 62, 1, 2}, {b + 16, 2, 4096}, {b + 0, 2, 0},
        {fr + 0, 2, 0}, {fr + 6, 2, 0}, {fr + 20, 2, 0x1234}, {fr + 22, 2, 0}, {fr + 24, 2, 0}, {fr + 26, 2, 24},
        {fr + 28, 2, 24}, {fr + 32, 4, 0xCAFE0000}, {fr + 36, 4, kColourTable + 5 * 512}, {fr + 42, 2, 10},
        {fr + 60, 1, 6}, {fr + 44, 1, 255},
    };
    // clang-format on
    for (const Field& f : fields) {
        SCOPED_TRACE(f.address - s);
        const u32 got = f.width == 1 ? Peek8(f.address) : f.width == 2 ? Peek16(f.address) : Peek32(f.address);
        EXPECT_EQ(got, f.value);
    }
    // The colour row is a signed halfword: rows above the table's base, one past what a byte holds.
    for (const s32 row : {-2, -384}) {
        SCOPED_TRACE(row);
        Put16(kGlobals + kGlobColourRow, static_cast<u16>(row));
        EXPECT_EQ(Peek32(Slot(Create(3, 3, 2, 2, 0)) + kSlotFramePanel + 36),
                  kColourTable + static_cast<u32>(row * 512));
    }
}

TEST_F(WindowSlotsTest, CloseGivesTheTilesBackFromTheTopAndFreesTheSlot) {
    struct Other {
        u32 id, state, layer, first, w, h;
    };
    struct Case {
        const char* name;
        bool release;
        u32 id, first;
        std::vector<Other> others;
        std::vector<u32> order; // the depth list from its head
        u32 limit;              // the layer's next index after a close
    };
    const Case cases[] = {
        {"alone on its layer", false, 2, 5, {{0, 3, 0, 30, 2, 2}}, {0, 2}, 1},
        {"the top run of the last slot",
         false,
         0,
         5,
         {{5, 2, 1, 10, 2, 2}, {7, 0, 1, 90, 2, 2}, {19, 3, 1, 20, 3, 2}},
         {5, 0, 19},
         26},
        {"its own run is not counted", false, 4, 50, {{3, 2, 1, 10, 2, 2}}, {4, 3}, 14},
        {"a run past tile 255", false, 4, 50, {{3, 2, 1, 0x1F0, 4, 5}}, {4, 3}, 0x204},
        {"a run from tile 0x8000, unsigned", false, 4, 50, {{3, 2, 1, 0x8000, 4, 5}}, {4, 3}, 0x8014},
        {"width and height bytes past 0x7F, unsigned", false, 4, 50, {{3, 2, 1, 10, 0x80, 0x81}}, {4, 3}, 0x408A},
        {"released", true, 4, 50, {{3, 2, 1, 10, 2, 2}}, {3, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const u32 s = Slot(c.id), content = 0x02120000;
        auto plant = [&](u32 id, u32 state, u32 layer, u32 first, u32 w, u32 h) {
            PlantDistinct(Slot(id), kSlotSize, 60 + id);
            Put8(Slot(id) + kSlotId, id);
            Put8(Slot(id) + kSlotState, state);
            Put8(Slot(id) + kSlotLayer, layer);
            Put16(Slot(id) + kSlotFirstTile, first);
            Put8(Slot(id) + kSlotWidth, w);
            Put8(Slot(id) + kSlotHeight, h);
        };
        plant(c.id, kSlotStateHidden, 1, c.first, 3, 3); // hidden: the hide changes nothing
        Plant32(s + kSlotContent, content);
        for (const Other& o : c.others) plant(o.id, o.state, o.layer, o.first, o.w, o.h);
        Put8(kGlobals + kGlobDepthHead, c.order[0]);
        for (size_t i = 0; i < c.order.size(); i++)
            Put8(Slot(c.order[i]) + kSlotNext, i + 1 < c.order.size() ? c.order[i + 1] : 0xFE);
        Put16(kGlobals + kGlobTileNext + 2, 0x7777);
        fentest::callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(c.release ? WindowRelease_routine : WindowClose_routine, {c.id});
        const auto at = std::find(c.order.begin(), c.order.end(), c.id);
        const u32 next = at + 1 == c.order.end() ? 0xFE : *(at + 1);
        std::vector<fentest::ChangedBytes> rows = {At8(s + kSlotState, kSlotStateFree), At8(s + kSlotNext, 0xFE)};
        rows.push_back(at == c.order.begin() ? At8(kGlobals + kGlobDepthHead, next)
                                             : At8(Slot(*(at - 1)) + kSlotNext, next));
        if (!c.release) rows.push_back(At16(kGlobals + kGlobTileNext + 2, c.limit));
        watch.ExpectChanges(rows);
        ExpectCallsTo(MemFree_routine, {{content}});
    }
}

// A host model of the depth list and the tile runs.
struct Model {
    struct Window {
        s32 depth;
        u32 layer, first, tiles;
    };
    std::map<u32, Window> live;
    std::vector<u32> order; // front of the vector = head
    u32 next[3] = {1, 1, 1};

    void Link(u32 id) {
        auto it = order.begin();
        while (it != order.end() && live[*it].depth >= live[id].depth) ++it;
        order.insert(it, id);
    }
    void Unlink(u32 id) { order.erase(std::find(order.begin(), order.end(), id)); }
    u32 Create(s32 depth, u32 layer, u32 tiles) {
        bool any0 = false, any12 = false;
        for (auto& [id, w] : live) (w.layer == 0 ? any0 : any12) = true;
        if (!any0) next[0] = 1;
        if (!any12) next[1] = 1;
        u32 id = 0;
        while (live.count(id)) id++;
        live[id] = {depth, layer, next[layer], tiles};
        next[layer] += tiles;
        Link(id);
        return id;
    }
    void Close(u32 id) {
        const u32 layer = live[id].layer;
        Unlink(id);
        live.erase(id);
        u32 limit = 1;
        for (auto& [i, w] : live)
            if (w.layer == layer) limit = std::max(limit, w.first + w.tiles);
        next[layer] = limit;
    }
};

TEST_F(WindowSlotsTest, RandomSequencesKeepTheDepthListAndTileRunsOfTheModel) {
    std::mt19937 rng(50);
    for (int run = 0; run < 6; run++) {
        SetUp();
        Model model;
        for (int step = 0; step < 60; step++) {
            const u32 action = rng() % 3;
            if (action == 0 && model.live.size() < kSlotCount) {
                const s32 depth = static_cast<s32>(rng() % 5) - 1;
                const u32 layer = rng() % 3, w = 1 + rng() % 4, h = 1 + rng() % 3;
                const u32 id = Create(2, 2, w, h, layer, -1, depth);
                ASSERT_EQ(id, model.Create(depth, layer, w * h));
            } else if (action == 1 && !model.live.empty()) {
                auto it = model.live.begin();
                std::advance(it, rng() % model.live.size());
                const u32 id = it->first;
                Call(WindowClose_routine, {id});
                model.Close(id);
                EXPECT_EQ(SlotState(id), kSlotStateFree);
            } else if (!model.live.empty()) {
                auto it = model.live.begin();
                std::advance(it, rng() % model.live.size());
                const s32 depth = static_cast<s32>(rng() % 5) - 1;
                Call(WindowSetDepth_routine, {it->first, static_cast<u32>(depth)});
                model.Unlink(it->first);
                it->second.depth = depth;
                model.Link(it->first);
            }
            std::vector<int> expected(model.order.begin(), model.order.end());
            ASSERT_EQ(DepthList(), expected) << "step " << step;
            for (u32 layer = 0; layer < 3; layer++)
                ASSERT_EQ(CallChanging(WindowTileNextGet_routine, {layer}, {}), model.next[layer]) << "step " << step;
            for (auto& [id, w] : model.live) ASSERT_EQ(Peek16(Slot(id) + kSlotFirstTile), w.first);
        }
    }
}

TEST_F(WindowSlotsTest, ALayerWithoutWindowsRestartsItsTilesAtOne) {
    CallChanging(WindowTileNextSet_routine, {0, 40}, {At16(kGlobals + kGlobTileNext, 40)});
    CallChanging(WindowTileNextSet_routine, {1, 0x8032}, {At16(kGlobals + kGlobTileNext + 2, 0x8032)});
    CallChanging(WindowTileNextSet_routine, {2, 0x8060}, {At16(kGlobals + kGlobTileNext + 4, 0x8060)});
    const u32 id = Create(1, 1, 2, 2, 0);
    EXPECT_EQ(Peek16(Slot(id) + kSlotFirstTile), 1u);
    EXPECT_EQ(CallChanging(WindowTileNextGet_routine, {1}, {}), 1u) << "no window on layers 1 and 2";
    EXPECT_EQ(CallChanging(WindowTileNextGet_routine, {2}, {}), 0x8060u) << "not reset, and read unsigned";
    // Released windows keep their tiles: the screens that use it set the index themselves.
    const u32 other = Create(4, 4, 3, 1, 0);
    EXPECT_EQ(CallChanging(WindowTileNextGet_routine, {0}, {}), 8u);
    Call(WindowRelease_routine, {other});
    EXPECT_EQ(SlotState(other), kSlotStateFree);
    EXPECT_EQ(CallChanging(WindowTileNextGet_routine, {0}, {}), 8u);
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(id)}));
}

TEST_F(WindowSlotsTest, AFullTableCreatesNothing) {
    for (u32 i = 0; i < kSlotCount; i++) ASSERT_EQ(Create(0, 0, 1, 1, 1), i);
    const auto slotsBefore = Bytes(kSlots, kSlotCount * kSlotSize + 0x80);
    const auto entriesBefore = Bytes(kEntries, kSlotCount * kEntrySize + 0x40);
    const u32 tiles = CallChanging(WindowTileNextGet_routine, {1}, {});
    const size_t allocations = CallsTo(MemAlloc_routine.address).size();
    EXPECT_EQ(Create(0, 0, 1, 1, 1), 0xFFFFFFFEu);
    EXPECT_EQ(Bytes(kSlots, kSlotCount * kSlotSize + 0x80), slotsBefore);
    EXPECT_EQ(Bytes(kEntries, kSlotCount * kEntrySize + 0x40), entriesBefore);
    EXPECT_EQ(CallChanging(WindowTileNextGet_routine, {1}, {}), tiles);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address).size(), allocations);
}

TEST_F(WindowSlotsTest, UnlinkingASlotOutsideTheListLeavesTheList) {
    const u32 a = Create(0, 0, 1, 1, 1), b = Create(0, 0, 1, 1, 1);
    Call(WindowDepthUnlink_routine, {b});
    CallChanging(WindowDepthUnlink_routine, {b}, {});
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(a)}));
}

TEST_F(WindowSlotsTest, LinkingIntoAnEmptyListOrBehindEveryDepth) {
    // The shallowest depth there is walks the whole list to its end mark.
    const u32 a = Create(0, 0, 1, 1, 1, -1, 5), b = Create(0, 0, 1, 1, 1, -1, -128);
    Call(WindowDepthUnlink_routine, {b});
    Put8(Slot(b) + kSlotNext, 0x33);
    CallChanging(WindowDepthLink_routine, {b}, {At8(Slot(a) + kSlotNext, b), At8(Slot(b) + kSlotNext, 0xFE)});
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(a), static_cast<int>(b)}));
    // Out of an empty list nothing goes; into it the slot goes alone.
    Call(WindowDepthUnlink_routine, {b});
    Call(WindowDepthUnlink_routine, {a});
    ASSERT_EQ(Peek8(kGlobals + kGlobDepthHead), 0xFEu);
    CallChanging(WindowDepthUnlink_routine, {a}, {});
    Put8(Slot(b) + kSlotNext, 0x33);
    CallChanging(WindowDepthLink_routine, {b}, {At8(kGlobals + kGlobDepthHead, b), At8(Slot(b) + kSlotNext, 0xFE)});
}

TEST_F(WindowSlotsTest, Accessors) {
    const u32 id = Create(2, 6, 10, 4, 0);
    MemoryWatch rect = WatchMemory();
    Call(WindowGetPixelRect_routine, {id, kScratch + 0x40});
    // Top, bottom, left, right.
    rect.ExpectChanges(
        {At32(kScratch + 0x40, 48), At32(kScratch + 0x44, 80), At32(kScratch + 0x48, 16), At32(kScratch + 0x4C, 96)});
    MemoryWatch size = WatchMemory();
    Call(WindowGetPixelSize_routine, {id, kScratch + 0x50});
    size.ExpectChanges({At32(kScratch + 0x50, 80), At32(kScratch + 0x54, 32)});
    // Position and size bytes are unsigned: each with its top bit set.
    Put8(Slot(id) + kSlotX, 0x90);
    Put8(Slot(id) + kSlotY, 0x85);
    Put8(Slot(id) + kSlotWidth, 0x81);
    Put8(Slot(id) + kSlotHeight, 0x82);
    MemoryWatch wide = WatchMemory();
    Call(WindowGetPixelRect_routine, {id, kScratch + 0x40});
    Call(WindowGetPixelSize_routine, {id, kScratch + 0x50});
    wide.ExpectChanges({At32(kScratch + 0x40, 0x85 * 8), At32(kScratch + 0x44, (0x85 + 0x82) * 8),
                        At32(kScratch + 0x48, 0x90 * 8), At32(kScratch + 0x4C, (0x90 + 0x81) * 8),
                        At32(kScratch + 0x50, 0x81 * 8), At32(kScratch + 0x54, 0x82 * 8)});
    Put8(Slot(id) + kSlotX, 2);
    Put8(Slot(id) + kSlotY, 6);
    Put8(Slot(id) + kSlotWidth, 10);
    Put8(Slot(id) + kSlotHeight, 4);
    MemoryWatch word = WatchMemory();
    Call(WindowSlotWordSet_routine, {id, 0xFFFFFFFC});
    word.ExpectStores({{Slot(id) + kSlotStatus, 4, 0xFFFFFFFC}});
    EXPECT_EQ(CallChanging(WindowSlotWordGet_routine, {id}, {}), 0xFFFFFFFCu);
    Plant32(Slot(id) + kSlotObject, 0x02345000);
    EXPECT_EQ(CallChanging(SlotObjectById_routine, {id}, {}), 0x02345000u);
    // The two field readers read whatever field their pool word names.
    EXPECT_EQ(CallChanging(WindowSlotByteGetU_routine, {id}, {}), 1u);
    const u32 saved = Peek8(Slot(id) + kSlotNew);
    Put8(Slot(id) + kSlotNew, 0xC0);
    EXPECT_EQ(CallChanging(WindowSlotByteGetU_routine, {id}, {}), 0xC0u) << "unsigned";
    Put8(Slot(id) + kSlotNew, saved);
    EXPECT_EQ(CallChanging(WindowSlotWordNonZero_routine, {id}, {}), 1u);
    Plant32(Slot(id) + kSlotContent, 0);
    EXPECT_EQ(CallChanging(WindowSlotWordNonZero_routine, {id}, {}), 0u);
    EXPECT_EQ(CallChanging(WindowSlotByteGet_routine, {id}, {}), kSlotStateCreated);
    Call(WindowShow_routine, {id, 0});
    EXPECT_EQ(CallChanging(WindowSlotByteGet_routine, {id}, {}), kSlotStateShown);
    Call(WindowHide_routine, {id});
    EXPECT_EQ(CallChanging(WindowSlotByteGet_routine, {id}, {}), kSlotStateHidden);
    EXPECT_EQ(CallChanging(WindowSlotByteGet_routine, {id + 1}, {}), 0u);
    Put8(Slot(id) + kSlotState, 0xFF);
    EXPECT_EQ(CallChanging(WindowSlotByteGet_routine, {id}, {}), 0xFFFFFFFFu) << "sign-extended";
    Put8(Slot(id) + kSlotState, kSlotStateHidden);
    EXPECT_EQ(CallChanging(WindowPaletteEntryAddress_routine, {3, 17}, {}), kColourTable + (3 * 256 + 17) * 2);
}

TEST_F(WindowSlotsTest, FrameColourBytesPerScreen) {
    struct Case {
        u32 screen, byte;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}}) {
        SCOPED_TRACE(c.screen);
        Put16(kScreenColour, 0x5A5A);
        MemoryWatch watch = WatchMemory();
        Call(WindowScreenFlagSet_routine, {9, c.screen});
        watch.ExpectStores({{kScreenColour + c.byte, 1, 9}});
    }
    MemoryWatch both = WatchMemory();
    Call(WindowScreenFlagSetBoth_routine, {0x104}); // a byte each
    both.ExpectStores({{kScreenColour, 1, 4}, {kScreenColour + 1, 1, 4}});
}

TEST_F(WindowSlotsTest, ContentClearsAndRewinds) {
    const u32 id = Create(0, 0, 2, 1, 1);
    const u32 s = Slot(id), content = Peek32(s + kSlotContent);
    Fill(content, 128 + 4, 0x33);
    MemoryWatch fill = WatchMemory();
    Call(WindowFillZeroVeneer_routine, {id});
    fill.ExpectChanges({fentest::ZerosAt(content, 128)}); // the fill does not rewind
    Fill(content, 128, 0x44);
    Plant32(s + kSlotSource, 0);
    Plant32(s + kSlotPending, 0);
    Plant32(s + kSlotDest, 0x5A5A5A5A);
    MemoryWatch rewind = WatchMemory();
    Call(WindowRewind_routine, {id});
    rewind.ExpectChanges(
        {At32(s + kSlotSource, content), At32(s + kSlotDest, Peek32(s + kSlotVram)), At32(s + kSlotPending, 128)});
    Plant32(s + kSlotSource, 0);
    Plant32(s + kSlotPending, 0);
    Plant32(s + kSlotDest, 0x5A5A5A5A);
    MemoryWatch clear = WatchMemory();
    Call(WindowClearContent_routine, {id});
    // The transfer starts over: from the content start to the window's first tile, the whole content.
    clear.ExpectChanges({fentest::ZerosAt(content, 128), At32(s + kSlotSource, content),
                         At32(s + kSlotDest, Peek32(s + kSlotVram)), At32(s + kSlotPending, 128)});
}

TEST_F(WindowSlotsTest, SetDepthAsksForTheLayersRedraw) {
    // The mask has a bit for layers below 32; layer 1 redraws its frames in the new order.
    for (const u32 layer : {0u, 1u, 2u, 31u, 32u}) {
        SCOPED_TRACE(layer);
        SetUp();
        const u32 shownLayer = layer == 1 ? 1 : 0;
        const u32 a = Create(2, 2, 2, 2, shownLayer, -1, 3), b = Create(6, 2, 2, 2, shownLayer, -1, 3);
        Call(WindowShow_routine, {a, 0});
        Call(WindowShow_routine, {b, 0});
        Put8(Slot(b) + kSlotLayer, layer);
        Plant32(kMaskRecord + kRedrawMask, 0x00100100);
        Put8(kDirty + kDirtyLayer2, 0);
        const u32 map2 = kMapCells + 2 * 0x800;
        MemoryWatch watch = WatchMemory();
        Call(WindowSetDepth_routine, {b, 5});
        std::vector<fentest::ChangedBytes> rows = {At8(Slot(a) + kSlotNext, 0xFE), At8(Slot(b) + kSlotNext, a),
                                                   At8(kGlobals + kGlobDepthHead, b), At8(Slot(b) + kSlotDepth, 5)};
        if (layer < 32) rows.push_back(At32(kMaskRecord + kRedrawMask, 0x00100100 | 1u << layer));
        if (layer == 1)
            rows = rows + watch.AsLeftWithin({{map2, map2 + 0x800}}) + std::vector{At8(kDirty + kDirtyLayer2, 1)};
        watch.ExpectChanges(rows);
        EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(b), static_cast<int>(a)}));
        if (layer == 1) {
            EXPECT_EQ(MapCell(2, 6, 2), 0x4001u) << "b's frame interior, bank 4";
        }
    }
}

TEST_F(WindowSlotsTest, CursorRecordResets) {
    // The positions and the rest stay.
    Fill(kScratch + 0x80, 48, 0x77);
    MemoryWatch request = WatchMemory();
    Call(WindowCursorRequestReset_routine, {kScratch + 0x80});
    request.ExpectChanges({At32(kScratch + 0x80, 0), At8(kScratch + 0x84, 0), At8(kScratch + 0x80 + 24, 0),
                           At8(kScratch + 0x80 + 25, 0)});
    Fill(kScratch + 0xC0, 48, 0x77);
    MemoryWatch state = WatchMemory();
    Call(WindowCursorStateReset_routine, {kScratch + 0xC0});
    state.ExpectChanges({At32(kScratch + 0xC0, 0), At32(kScratch + 0xC4, 0), At16(kScratch + 0xC0 + 36, 0xFFFF)});
}

} // namespace
} // namespace slots_test

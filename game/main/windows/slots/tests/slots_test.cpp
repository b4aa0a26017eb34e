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

class WindowSlotsTest : public WindowTest {};

TEST_F(WindowSlotsTest, CreateBuildsTheSlotFromTheTemplate) {
    struct Case {
        u32 layer;
        s32 style;
        u32 vramBase, firstCellBits;
    };
    const Case cases[] = {{0, -1, kMainVram, 0}, {1, -9, kSubVram, kPaletteBank1}, {2, -4, kSubVram, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        Put16(kGlobals + kGlobTileNext + 2 * c.layer, 5);
        const u32 id =
            Call(WindowSlotSetup_routine, {Template(3, 4, 5, 2, c.layer, c.style, 0x02345678, 0xABCD0), 7}).r0;
        const u32 s = Slot(id);
        ASSERT_LT(id, kSlotCount);
        EXPECT_EQ(Bytes(s, 16), Bytes(kScratch, 16));
        EXPECT_EQ(Peek8(s + kSlotId), id);
        EXPECT_EQ(Peek16(s + kSlotFirstTile), 5u);
        EXPECT_EQ(Peek16(kGlobals + kGlobTileNext + 2 * c.layer), 15u);
        EXPECT_EQ(Peek16(s + kSlotFirstCell), 5u | c.firstCellBits);
        EXPECT_EQ(Peek32(s + kSlotVram), c.vramBase + 5 * 64);
        EXPECT_EQ(Peek32(s + kSlotContentSize), 640u);
        EXPECT_EQ(Peek32(s + kSlotRowSpan), 32u);
        const u32 content = Peek32(s + kSlotContent);
        ASSERT_FALSE(CallsTo(MemAlloc_routine.address).empty());
        EXPECT_EQ(CallsTo(MemAlloc_routine.address).back().r0, 640u);
        EXPECT_EQ(CallsTo(MemAlloc_routine.address).back().r1, 8u);
        EXPECT_EQ(Bytes(content, 640), std::vector<u8>(640, 0)) << "the bump allocator fills with 0xA5";
        // The whole buffer waits for the next full update.
        EXPECT_EQ(Peek32(s + kSlotSource), content);
        EXPECT_EQ(Peek32(s + kSlotDest), c.vramBase + 5 * 64);
        EXPECT_EQ(Peek32(s + kSlotPending), 640u);
        EXPECT_EQ(Peek8(s + kSlotMirrored), 0u);
        EXPECT_EQ(Peek8(s + kSlotDepth), 7u);
        EXPECT_EQ(Peek8(s + kSlotState), kSlotStateCreated);
        EXPECT_EQ(Peek8(s + kSlotNew), 1u);
        EXPECT_EQ(Peek32(s + kSlotStatus), kStatusChoosing);
        EXPECT_EQ(Peek8(kEntries + id * kEntrySize + kEntryLayer), c.layer);
        EXPECT_EQ(Peek16(kEntries + id * kEntrySize + kEntryState + kCurSequence), 0xFFFFu);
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
    // The colour row is a signed halfword: a row above the table's base.
    Put16(kGlobals + kGlobColourRow, 0xFFFE);
    EXPECT_EQ(Peek32(Slot(Create(3, 3, 2, 2, 0)) + kSlotFramePanel + 36), kColourTable - 2 * 512);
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
                ASSERT_EQ(Call(WindowTileNextGet_routine, {layer}).r0, model.next[layer]) << "step " << step;
            for (auto& [id, w] : model.live) ASSERT_EQ(Peek16(Slot(id) + kSlotFirstTile), w.first);
        }
    }
}

TEST_F(WindowSlotsTest, ALayerWithoutWindowsRestartsItsTilesAtOne) {
    Call(WindowTileNextSet_routine, {0, 40});
    Call(WindowTileNextSet_routine, {1, 50});
    Call(WindowTileNextSet_routine, {2, 60});
    const u32 id = Create(1, 1, 2, 2, 0);
    EXPECT_EQ(Peek16(Slot(id) + kSlotFirstTile), 1u);
    EXPECT_EQ(Call(WindowTileNextGet_routine, {1}).r0, 1u) << "no window on layers 1 and 2";
    EXPECT_EQ(Call(WindowTileNextGet_routine, {2}).r0, 60u) << "layer 2's index is not reset";
    // Released windows keep their tiles: the screens that use it set the index themselves.
    const u32 other = Create(4, 4, 3, 1, 0);
    EXPECT_EQ(Call(WindowTileNextGet_routine, {0}).r0, 8u);
    Call(WindowRelease_routine, {other});
    EXPECT_EQ(SlotState(other), kSlotStateFree);
    EXPECT_EQ(Call(WindowTileNextGet_routine, {0}).r0, 8u);
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(id)}));
}

TEST_F(WindowSlotsTest, AFullTableCreatesNothing) {
    for (u32 i = 0; i < kSlotCount; i++) ASSERT_EQ(Create(0, 0, 1, 1, 1), i);
    const auto slotsBefore = Bytes(kSlots, kSlotCount * kSlotSize + 0x80);
    const auto entriesBefore = Bytes(kEntries, kSlotCount * kEntrySize + 0x40);
    const u32 tiles = Call(WindowTileNextGet_routine, {1}).r0;
    const size_t allocations = CallsTo(MemAlloc_routine.address).size();
    EXPECT_EQ(Create(0, 0, 1, 1, 1), 0xFFFFFFFEu);
    EXPECT_EQ(Bytes(kSlots, kSlotCount * kSlotSize + 0x80), slotsBefore);
    EXPECT_EQ(Bytes(kEntries, kSlotCount * kEntrySize + 0x40), entriesBefore);
    EXPECT_EQ(Call(WindowTileNextGet_routine, {1}).r0, tiles);
    EXPECT_EQ(CallsTo(MemAlloc_routine.address).size(), allocations);
}

TEST_F(WindowSlotsTest, UnlinkingASlotOutsideTheListLeavesTheList) {
    const u32 a = Create(0, 0, 1, 1, 1), b = Create(0, 0, 1, 1, 1);
    Call(WindowDepthUnlink_routine, {b});
    const auto before = Bytes(kSlots - 2 * kSlotSize, (kSlotCount + 2) * kSlotSize);
    Call(WindowDepthUnlink_routine, {b});
    EXPECT_EQ(Bytes(kSlots - 2 * kSlotSize, (kSlotCount + 2) * kSlotSize), before);
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(a)}));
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
    EXPECT_EQ(Call(WindowSlotWordGet_routine, {id}).r0, 0xFFFFFFFCu);
    Plant32(Slot(id) + kSlotObject, 0x02345000);
    EXPECT_EQ(Call(SlotObjectById_routine, {id}).r0, 0x02345000u);
    // The two field readers read whatever field their pool word names.
    EXPECT_EQ(Call(WindowSlotByteGetU_routine, {id}).r0, 1u);
    const u32 saved = Peek8(Slot(id) + kSlotNew);
    Put8(Slot(id) + kSlotNew, 0xC0);
    EXPECT_EQ(Call(WindowSlotByteGetU_routine, {id}).r0, 0xC0u) << "unsigned";
    Put8(Slot(id) + kSlotNew, saved);
    EXPECT_EQ(Call(WindowSlotWordNonZero_routine, {id}).r0, 1u);
    Plant32(Slot(id) + kSlotContent, 0);
    EXPECT_EQ(Call(WindowSlotWordNonZero_routine, {id}).r0, 0u);
    EXPECT_EQ(Call(WindowSlotByteGet_routine, {id}).r0, kSlotStateCreated);
    Call(WindowShow_routine, {id, 0});
    EXPECT_EQ(Call(WindowSlotByteGet_routine, {id}).r0, kSlotStateShown);
    Call(WindowHide_routine, {id});
    EXPECT_EQ(Call(WindowSlotByteGet_routine, {id}).r0, kSlotStateHidden);
    EXPECT_EQ(Call(WindowSlotByteGet_routine, {id + 1}).r0, 0u);
    Put8(Slot(id) + kSlotState, 0xFF);
    EXPECT_EQ(Call(WindowSlotByteGet_routine, {id}).r0, 0xFFFFFFFFu) << "sign-extended";
    Put8(Slot(id) + kSlotState, kSlotStateHidden);
    EXPECT_EQ(Call(WindowPaletteEntryAddress_routine, {3, 17}).r0, kColourTable + (3 * 256 + 17) * 2);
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
    MemoryWatch clear = WatchMemory();
    Call(WindowClearContent_routine, {id});
    // The transfer starts over: from the content start to the window's first tile, the whole content.
    clear.ExpectChanges({fentest::ZerosAt(content, 128), At32(s + kSlotSource, content),
                         At32(s + kSlotDest, Peek32(s + kSlotVram)), At32(s + kSlotPending, 128)});
}

TEST_F(WindowSlotsTest, SetDepthAsksForTheLayersRedraw) {
    const u32 a = Create(2, 2, 2, 2, 1, -1, 3), b = Create(6, 2, 2, 2, 1, -1, 3);
    Call(WindowShow_routine, {a, 0});
    Call(WindowShow_routine, {b, 0});
    Plant32(kMaskRecord + kRedrawMask, 0);
    Put8(kDirty + kDirtyLayer2, 0);
    Call(WindowSetDepth_routine, {b, 5});
    EXPECT_EQ(DepthList(), std::vector<int>({static_cast<int>(b), static_cast<int>(a)}));
    EXPECT_EQ(Peek32(kMaskRecord + kRedrawMask), 2u);
    EXPECT_EQ(Peek8(kDirty + kDirtyLayer2), 1u) << "layer-1 frames redrawn";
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

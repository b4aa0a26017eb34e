// Text panels' test ground: the state block behind every word that names it
// with the dot font as both fonts, the overlay's real heap, task queues and
// panel stock, flat video memory, the background tables and registers, the
// two OBJ character range channels and the panel release.
#pragma once

#include "game/overlays/ov02/text/character_canvas/tests/canvas_fixture.h"

namespace ov02test {

// Overlay 2's console with video memory (palettes, VRAM, OAM) as flat pages,
// so that what the panels write to character and map memory reads back.
class PanelConsole : public Ov2Console {
public:
    u8 ARM9Read8(u32 a) override { return Video(a) ? *Page(a) : Ov2Console::ARM9Read8(a); }
    u16 ARM9Read16(u32 a) override {
        if (!Video(a)) return Ov2Console::ARM9Read16(a);
        a &= ~1u;
        return static_cast<u16>(*Page(a) | *Page(a + 1) << 8);
    }
    u32 ARM9Read32(u32 a) override {
        if (!Video(a)) return Ov2Console::ARM9Read32(a);
        a &= ~3u;
        return ARM9Read16(a) | static_cast<u32>(ARM9Read16(a + 2)) << 16;
    }
    void ARM9Write8(u32 a, u8 v) override {
        if (!Video(a)) return Ov2Console::ARM9Write8(a, v);
        *Page(a) = v;
    }
    void ARM9Write16(u32 a, u16 v) override {
        if (!Video(a)) return Ov2Console::ARM9Write16(a, v);
        a &= ~1u;
        *Page(a) = static_cast<u8>(v), *Page(a + 1) = static_cast<u8>(v >> 8);
    }
    void ARM9Write32(u32 a, u32 v) override {
        if (!Video(a)) return Ov2Console::ARM9Write32(a, v);
        a &= ~3u;
        ARM9Write16(a, static_cast<u16>(v)), ARM9Write16(a + 2, static_cast<u16>(v >> 16));
    }

private:
    static bool Video(u32 a) { return (a >> 24) >= 5 && (a >> 24) <= 7; }
    u8* Page(u32 a) {
        auto& page = pages[a >> 12];
        if (page.empty()) page.resize(4096);
        return &page[a & 0xFFF];
    }
    std::map<u32, std::vector<u8>> pages;
};

class Ov2TextPanelTest : public Ov2CanvasTest {
protected:
    void UseOv2Console() override { UseConsole<PanelConsole>(); }
    static constexpr u32 kStateGlobal = 0x02100090, kState = 0x02180000, kPanelRing = 0x02180800;
    static constexpr u32 kWidthTable = 0x02181000, kHeightTable = 0x02181010, kFirstCharTable = 0x02181020;
    static constexpr u32 kTransferTask = 0x0234DF40, kRelease = 0x0234DFC8, kRangeRecord = 0x02184000;
    // The two background control registers, as flat words (the test console's I/O folds the engines).
    static constexpr u32 kBgCnt0 = 0x02100100, kBgCnt1 = 0x02100104;
    static constexpr u32 kCountWord = 0x02182100;

    // The panels' own stores at their fields' widths (the background panels and the OBJ stock): the
    // canvas and text words, the depth byte, the OBJ unit halfword and size bytes. A small value over
    // a small one shows its width only here.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            u32 at;
            if (a >= kState + kStateBgPanels && a < kState + kStateBgPanels + 2 * kTextPanelBytes)
                at = (a - kState - kStateBgPanels) % kTextPanelBytes;
            else if (a >= kState + kStatePanelStock && a < kState + kStatePanelStock + 32 * kTextPanelBytes)
                at = (a - kState - kStatePanelStock) % kTextPanelBytes;
            else
                return 0;
            if (at == kCanvasBpp || at == kPanelObjWidth || at == kPanelObjHeight) return 1;
            if (at == kPanelUnit) return 0; // the task word of a background panel, the unit of an OBJ one
            return at % 4 == 0 && at < kPanelUnit ? 4 : 0;
        });
    }

    void SetUp() override {
        Ov2CanvasTest::SetUp();
        CreateHeap();
        UseListDoubles();
        PlantQueues(8);
        for (u32 pool :
             {kStateFontsLoadPool, kStateFontsFreePool, kStateBgOpenPool, kStateBgEndPool, kStateMarkDirtyPool,
              kStateObjOpenPool, kStateObjClosePool, kStateTransferPool, kStateBgReleasePool})
            Plant32(pool, kStateGlobal);
        Plant32(kStateGlobal, kState);
        Fill(kState, kStateBytes, 0);
        PlantDotFont(kState + 0);
        PlantDotFont(kState + 8);
        std::vector<u32> stock;
        for (u32 i = 0; i < 32; i++) stock.push_back(kState + kStatePanelStock + kTextPanelBytes * i);
        PlantRing(kPanelRing, 33, stock);
        Plant32(kState + kStatePanelRing, kPanelRing);
        // Screen 0: 32 x 24 characters from character 0; screen 1: 30 x 12 from 0x40.
        Plant32(kBgWidthTablePool, kWidthTable), Plant32(kBgHeightTablePool, kHeightTable);
        Plant32(kBgFirstCharTablePool, kFirstCharTable);
        Put16(kWidthTable, 32), Put16(kWidthTable + 4, 30), Put16(kHeightTable, 24), Put16(kHeightTable + 4, 12);
        Put16(kFirstCharTable, 0), Put16(kFirstCharTable + 2, 0x40);
        Plant32(kBgControlMainPool, kBgCnt0), Plant32(kBgControlSubPool, kBgCnt1);
        Plant32(0x02077418, kBgCnt0), Plant32(0x02077438, kBgCnt1); // the map-base getters' own words
        Plant32(kBgTransferTaskPool, kTransferTask);
        Plant32(kBgReleasePool, kRelease);
        // Background A and OBJ B of the main engine, background C and OBJ D of the sub engine.
        nds->ARM9Write32(0x04000000, 0); // display control: screen base 0
        // The OBJ character ranges: a channel per screen, empty (head at 0, tail at 96 units), with a
        // stock of 8 node records each.
        Plant32(kRangePoolsAllocPool, kRangesGlobal), Plant32(kRangePoolsReleasePool, kRangesGlobal);
        Plant32(kRangesGlobal, kRangeRecord), Fill(kRangeRecord, 2 * kRangePoolBytes, 0);
        for (u32 c = 0; c < 2; c++) {
            const u32 C = Channel(c), ring = kRangeRings + 0x80 * c;
            std::vector<u32> nodes;
            for (u32 i = 0; i < 8; i++) nodes.push_back(C + kRangeRecordBytes * i);
            PlantRing(ring, 9, nodes);
            Plant32(C + kRangeRing, ring);
            Plant32(C + kRangeHead + kLinkNext, C + kRangeTail), Plant32(C + kRangeTail + kLinkPrev, C + kRangeHead);
            Put16(C + kRangeTail + kRangeKey, 96);
        }
        // The release (Ov2EntryRelease, the word's routine) ends the panel's task through queue 1's
        // release ring and clears BG0's characters (its character base from the flat register).
        Plant32(0x0234FB5C, Ov2RingPush_routine.address), Plant32(0x0234FB68, Ov2TaskRemove_routine.address);
        Plant32(0x020775C8, kBgCnt0);
    }
    static u32 Channel(u32 c) { return kRangeRecord + c * kRangePoolBytes; }
    // The ranges (offset, units) between a channel's head and tail.
    std::vector<std::pair<u32, u32>> Ranges(u32 c) {
        std::vector<std::pair<u32, u32>> out;
        for (u32 n = Peek32(Channel(c) + kRangeHead + kLinkNext); n != Channel(c) + kRangeTail && out.size() < 20;
             n = Peek32(n + kLinkNext))
            out.push_back({Peek16(n + kRangeKey), Peek16(n + kRangeSize)});
        return out;
    }
    static constexpr u32 kRangesGlobal = 0x02100108, kRangeRings = 0x02184400;
    static u32 BgPanel(u32 s) { return kState + kStateBgPanels + kTextPanelBytes * s; }
    const fentest::Call* Only(u32 address) {
        EXPECT_EQ(Count(address), 1u) << std::hex << address;
        for (const auto& c : fentest::callLog.calls)
            if (c.address == address) return &c;
        return nullptr;
    }
};

} // namespace ov02test

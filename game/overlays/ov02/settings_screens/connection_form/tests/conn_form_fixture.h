// The connection form on a planted form state, work record, objects and the
// overlay image's tables behind their words; the scroll bar's record is planted
// behind its words. The map staging, text drawing (down to the canvas's glyph
// operation), the cursor's marks and the message panel's open run for real;
// the canvas's operations, the glyph lookups (the text module's fonts) and
// overlay 0's address tests are doubles.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/settings_screens_fixture.h"

namespace conn_form_test {
using namespace ov02test;

// The game's reciprocals: 55 x scroll / 145 with the added dividend and a shift of 7,
// 145 x thumb / 55 with a shift of 1.
constexpr u32 kThumbMagic = static_cast<u32>((1ull << 39) / 145 + 1 - (1ull << 32));
constexpr u32 kScrollMagic = static_cast<u32>((1ull << 33) / 55 + 1);

struct TextCall {
    u32 x, y, value;
    std::u16string text;
};

class ConnFormTest : public SettingsScreenTest {
protected:
    static constexpr u32 kState = 0x02133000, kObjects = 0x02133100, kTables = 0x02133400, kBank = 0x02134000,
                         kBankTable = 0x02133F00, kMarkVar = 0x02133F80, kMarkTable = 0x02133F90;
    static constexpr u32 kUpTask = 0x0234A100, kDownTask = 0x0234A104, kPaletteRoutine = 0x0234A108,
                         kThumbMover = 0x0234A118, kScrollVar = 0x02133E80, kScrollRec = 0x02133EA0;
    static constexpr u32 kBgRegister = 0x02133E00, kMapFile = 0x02135000;
    static constexpr u32 kRowItems = kTables, kItemRows = kTables + 0x10, kMapOffsets = kTables + 0x20,
                         kCells = kTables + 0x40, kCursorKinds = kTables + 0x60, kCursorRows = kTables + 0x80,
                         kCursorX1 = kTables + 0xC0, kCursorY = kTables + 0x100, kBgRows = kTables + 0x140,
                         kFlashItems = kTables + 0x150, kButtonPalettes = kTables + 0x158,
                         kListRect = kTables + 0x160, kRowRects = kTables + 0x170, kButtonRects = kTables + 0x190,
                         kFormat = kTables + 0x1B0, kDigitTable = kTables + 0x1C0;

    void SetUp() override {
        SettingsScreenTest::SetUp();
        UseFormatter();
        Fill(kState, 16, 0);
        // The state's bytes beside the slot and after the scroll offset are the form's own: a store
        // too wide shows in them.
        Put8(kState + kFormSlot + 1, 0xB3), Put8(kState + kFormScroll + 2, 0xB6),
            Put8(kState + kFormScroll + 3, 0xB7);
        for (u32 pool : {kConnFormStatePool, 0x023406D0u, 0x02342770u}) Plant32(pool, kState);
        Plant32(0x02341290, kState + kFormWork);
        work = GuestCall(Ov2AllocZero_routine.address, {kCfWorkBytes, 4});
        Plant32(kState + kFormWork, work);
        for (u32 i = 0; i < 8; i++) {
            Plant32(kObjects + 8 * i, 0), Plant32(kObjects + 8 * i + 4, 0);
            Plant32(work + kCfFrames + 4 * i, kObjects + 8 * i); // the mark at +52 is object 7
        }
        Plant32(work + kCfMap, kMapFile);
        for (u32 i = 0; i < 0x400; i++) Put16(kMapFile + 2 * i, i);
        // The mark set on the sprite pools; mark pair of kind k: cells 20 + 2k and 21 + 2k.
        PlantSpritePools();
        for (u32 pool : {0x023351D8u, 0x023350A8u}) Plant32(pool, kMarkVar);
        Plant32(kMarkVar, kMarkTable), Fill(kMarkTable, 16, 0);
        for (u32 k = 0; k < 6; k++) Put8(kPairTable + 2 * k, 20 + 2 * k), Put8(kPairTable + 2 * k + 1, 21 + 2 * k);
        Plant32(0x023350A4, kPairTable);
        Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        // Rows to items and back.
        const std::vector<u8> rowItems = {0, 1, 2, 4, 5, 6, 7, 9, 10};
        const std::vector<u8> itemRows = {0, 1, 2, 2, 3, 4, 5, 6, 6, 7, 8, 9, 9, 9};
        PlantBytes(kRowItems, rowItems), PlantBytes(kItemRows, itemRows);
        for (u32 pool : {0x02341E44u, 0x02342228u}) Plant32(pool, kRowItems);
        for (u32 pool : {0x02340C2Cu, 0x02342258u}) Plant32(pool, kItemRows);
        for (u32 row = 0; row < 6; row++) Put16(kMapOffsets + 2 * row, 0x40 * row);
        Plant32(0x02341350, kMapOffsets);
        // Frame cells: kind k, state s shows cell 10 k + s + 1; the unavailable yes choice (kind 2, state 2) is
        // hidden.
        for (u32 kind = 0; kind < 5; kind++)
            for (u32 state = 0; state < 3; state++) Put8(kCells + 3 * kind + state, 10 * kind + state + 1);
        Put8(kCells + 3 * 2 + 2, 0);
        Plant32(0x023417D4, kCells), Plant32(0x023417D8, 0xFE00FF00);
        Plant32(0x0234D6A8, kBankTable), Plant32(kBankTable, kBank);
        for (u32 cell = 0; cell < 128; cell++) {
            Plant32(kBank + 8 * cell, 1), Plant32(kBank + 8 * cell + 4, 0x400 + 8 * cell);
            Put16(kBank + 0x400 + 8 * cell, 0), Put16(kBank + 0x402 + 8 * cell, 0);
            Put16(kBank + 0x404 + 8 * cell, cell);
        }
        Plant32(0x02341BD0, 0xFE00FF00), Plant32(0x02341BD4, 0x01FF0000);
        // Cursor kinds: the rows' items 0 to 10 kind 0 (choices 1 and 2), the buttons kinds 3 to 5.
        PlantBytes(kCursorKinds, {0, 0, 1, 2, 0, 0, 0, 1, 2, 0, 0, 3, 4, 5});
        for (u32 t = 0; t < 6; t++) {
            Put16(kCursorRows + 8 * t, 10 + t), Put16(kCursorRows + 8 * t + 2, 50 + t),
                Put16(kCursorRows + 8 * t + 4, 200 + t);
            Put16(kCursorX1 + 8 * t, 100 + t), Put16(kCursorY + 8 * t, 170 + t);
        }
        Plant32(0x02342168, kCursorKinds), Plant32(0x02342170, kCursorRows);
        Plant32(0x02342174, kCursorX1), Plant32(0x02342178, kCursorY);
        // Background offsets.
        for (u32 row = 0; row < 9; row++) Put8(kBgRows + row, 100 + row);
        Plant32(0x02342098, kBgRows), Plant32(0x0234209C, 0x01FF0000), Plant32(0x023420A0, kBgRegister);
        // The reciprocals and the task routines.
        for (u32 pool : {0x023404B8u, 0x02341F78u, 0x0234201Cu}) Plant32(pool, kThumbMagic);
        Plant32(0x02340F28, kScrollMagic);
        for (u32 pool : {0x02340F2Cu, 0x02340A2Cu, 0x02342544u}) Plant32(pool, kUpTask);
        for (u32 pool : {0x02340F30u, 0x02340A28u, 0x02342548u}) Plant32(pool, kDownTask);
        PlantBytes(kFlashItems, {2, 3, 7, 8});
        Plant32(0x02342690, kFlashItems);
        PlantBytes(kButtonPalettes, {5, 6, 0x87}); // the last with bit 7 set: the bytes are read unsigned
        Plant32(0x02342578, kButtonPalettes), Plant32(0x0234257C, kPaletteRoutine);
        Ov2Double(kPaletteRoutine);
        // Touch areas: the whole form; rows {64, 40, 160, 28}; no {140, 40, 40, 28}; yes {190, 40, 40, 28};
        // the buttons at y 170-190, 0-79, 80-159, 160-239.
        Put16(kListRect, 0), Put16(kListRect + 2, 0), Put16(kListRect + 4, 255), Put16(kListRect + 6, 191);
        const u32 rows[3][4] = {{64, 40, 160, 28}, {140, 40, 40, 28}, {190, 40, 40, 28}};
        for (u32 k = 0; k < 3; k++)
            for (u32 i = 0; i < 4; i++) Put16(kRowRects + 4 + 8 * k + 2 * i, rows[k][i]);
        for (u32 b = 0; b < 3; b++) {
            Put16(kButtonRects + 8 * b, 80 * b), Put16(kButtonRects + 8 * b + 2, 170);
            Put16(kButtonRects + 8 * b + 4, 80 * b + 79), Put16(kButtonRects + 8 * b + 6, 190);
        }
        Plant32(0x02341E38, kListRect), Plant32(0x02341E40, kRowRects), Plant32(0x02341E48, kButtonRects);
        PlantString(kFormat, "%d.%d.%d.%d");
        Plant32(0x023419C0, kFormat), Plant32(0x02341928, 0x3000);
        PlantSuccessors({0x02340A24, 0x02340C28, 0x02340C30});
        UseDoubles();
    }

    // The services of other shares, as their contracts state them.
    void UseDoubles() {
        // The scroll bar's record behind its words; its thumb mover (the base's) records the offsets.
        for (u32 pool : {kScrollCreatePool, kScrollReleasePool, kScrollOffsetPool, kScrollEventPool,
                         kScrollUnlockPool, kScrollLockPool})
            Plant32(pool, kScrollVar);
        Plant32(kScrollFreePool, kScrollVar), Plant32(kScrollVar, kScrollRec), Fill(kScrollRec, kScrollBarBytes, 0);
        Plant32(kScrollMoverPool, kThumbMover);
        Ov2Fake(kThumbMover, [this](u32* r) { moved.push_back(r[0]), Put8(kScrollRec + kScrollOffset, r[0]); });
        // The map staging block behind its words (its V-blank upload a stand-in).
        for (u32 pool :
             {kMapStageCreatePool, kMapStageReleasePool, kMapStageFreePool, kMapStageUploadPool, kMapStageWritePool})
            Plant32(pool, kMapStageVar);
        Plant32(kMapStageSizePool, 1544), Plant32(kMapStageTaskPool, kMapUploadRoutine);
        GuestCall(Ov2MapStageCreate_routine.address, {kMapFile});
        // The text canvas: its clear operation recorded, its glyphs assembled into texts. Every
        // character is its own glyph, of width 0, so a glyph stands half a cell into its cell.
        Plant32(work + kCfCanvas, kCanvas);
        UseGlyphCanvas(kCanvas, kCanvasOps);
        Plant32(kCanvasOps + kOpsClear, kCanvasClear);
        Ov2Fake(kCanvasClear, [](u32* r) {
            EXPECT_EQ(r[0], kCanvas) << "the form's text canvas";
            EXPECT_EQ(r[1], 0u);
        });
        Plant32(kTextDrawFontsPool, kFonts), Plant32(kTextDrawNotFoundPool, 0xFFFF);
        UseGlyphDrawing(kFonts, 2);
        Ov2Fake(Ov2GlyphIndex_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kFonts + 8) << "font 1";
            return r[1];
        });
        Fill(kGlyphWidths, 4, 0);
        Ov2Fake(Ov2GlyphWidths_routine.address, [](u32*) { return kGlyphWidths; });
        // The message panel's open over the frame bank above.
        UseMessagePanel();
        // Overlay 0's address tests.
        Fake(SvcAuxAddressClassValid_routine.address, [this](u32* r) {
            const u32 b = Peek8(r[0]);
            return b >= 1 && b <= 223 && b != 127 ? 1u : 0u;
        });
        Fake(SvcAuxHostAddressValid_routine.address, [this](u32* r) {
            const u32 b = Peek8(r[0]);
            if (!(b >= 1 && b <= 223 && b != 127)) return 0u;
            return (Peek32(r[0]) & ~Peek32(r[1])) != 0 ? 1u : 0u;
        });
    }

    // The real services' own records as a call left them: the task queues and sprite stock, the
    // mark table, the form's objects, the divider, the scroll bar, the map staging block, the
    // message panel. Their own tests (and the form's drawing tests) check them.
    std::vector<ChangedBytes> ServicesAsLeft(MemoryWatch& watch) {
        const u32 stage = Peek32(kMapStageVar), panel = Peek32(kPanelVar);
        std::vector<std::pair<u32, u32>> ranges = {{kQueueTable, kEntryTables + 2 * 1024},
                                                   {kMarkTable, kMarkTable + 16},
                                                   {kObjects, kObjects + 64},
                                                   {0x04000280, 0x040002C0},
                                                   {kScrollRec, kScrollRec + kScrollBarBytes},
                                                   {stage, stage + 1544}};
        if (panel != 0) ranges.push_back({panel, panel + kMsgPanelBytes});
        return watch.AsLeftWithin(ranges);
    }
    // The form's state and work bytes named, every other byte as it was.
    // The message panel the call opened: its record, the texts it formats, the windows and button
    // panel it places (its own tests check them).
    std::vector<ChangedBytes> PanelAsLeft(MemoryWatch& watch) {
        const u32 panel = Peek32(kPanelVar);
        return watch.AsLeftWithin({{panel, panel + kMsgPanelBytes},
                                   {kPanelTexts, kPanelModeFlags + 32},
                                   {kButtonEntries, kButtonEntries + 0x40},
                                   {0x04000000, 0x04000080}}) +
               std::vector{At32(kPanelVar, panel)};
    }
    // The rows' redraw: the text canvas's glyph records and its refresh (the drawing tests check
    // what is drawn).
    std::vector<ChangedBytes> RedrawnAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kFonts, kMapStageVar + 0x100}, {kDisplayBlock, kDisplayBlock + 0x800}});
    }
    // The same with the background's refresh asked for (from 0).
    std::vector<ChangedBytes> Redrawn(MemoryWatch& watch) {
        return RedrawnAsLeft(watch) + std::vector{At8(work + kCfBgRequest, 1)};
    }
    void ExpectEffect(MemoryWatch& watch, const std::vector<ChangedBytes>& rows) {
        watch.ExpectChanges(ServicesAsLeft(watch) + rows);
    }
    // The fade records, the blend registers and the display controls as the fades left them.
    std::vector<ChangedBytes> FadesAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kFadeBlock, kFadeBlock + 2 * kFadeRecordBytes},
                                   {kBlendSub, kBlendMain + 0x10},
                                   {kSubDisplay, kSubDisplay + 4},
                                   {0x04000000, 0x04000004}});
    }
    void SetScroll(u32 scroll) { Put16(kState + kFormScroll, scroll); }
    u32 Scroll() { return Peek16(kState + kFormScroll); }
    void Select(u32 item, u32 slot) { Put8(kState + kFormItem, item), Put8(kState + kFormSlot, slot); }
    u32 Item() { return Peek8(kState + kFormItem); }
    u32 Slot() { return Peek8(kState + kFormSlot); }
    void Flags(u32 autoAddress, u32 autoServer) {
        Put8(kProfile + kWorkFlagA, autoAddress), Put8(kProfile + kWorkFlagB, autoServer);
    }
    u32 Object(u32 i) { return kObjects + 8 * i; }
    u32 ObjX(u32 i) { return Peek32(Object(i)) >> 16 & 0x1FF; }
    u32 ObjY(u32 i) { return Peek32(Object(i)) & 0xFF; }
    u32 ObjCell(u32 i) { return Peek16(Object(i) + 4) & 0x3FF; }
    // A scroll task of list 0 as the form starts one.
    u32 StartTask(u32 routine) {
        const u32 node = GuestCall(Ov2TaskPost_routine.address, {0, routine, 0, 120});
        Plant32(work + kCfScrollTask, node);
        return node;
    }

    void SetThumb(u32 t) { Put8(kScrollRec + kScrollOffset, t); }
    void SetEvent(u32 e) { Put8(kScrollRec + kScrollEvent, e); }
    bool BarLocked() { return Peek8(kScrollRec + kScrollLock) != 0; }
    void UnlockBar() { Put8(kScrollRec + kScrollLock, 0); }

    // Glyphs on one line of the canvas make one text; its cell (the value drawn with) is the glyphs'
    // spacing, so a text of one glyph tells only its text.
    void OnGlyph(const GlyphDrawn& g) override {
        EXPECT_EQ(g.canvas, kCanvas);
        EXPECT_EQ(g.colour, 2u);
        TextCall* last = texts.empty() ? nullptr : &texts.back();
        if (last && last->y == g.y &&
            (last->text.size() == 1 || g.x == last->x + last->value / 2 + last->value * last->text.size())) {
            if (last->text.size() == 1) last->value = g.x - lastGlyphX, last->x = lastGlyphX - last->value / 2;
            last->text.push_back(static_cast<char16_t>(g.glyph));
        } else {
            texts.push_back({g.x, g.y, 0, std::u16string(1, static_cast<char16_t>(g.glyph))});
        }
        lastGlyphX = g.x;
    }
    u32 Clears() { return Count(kCanvasClear); }
    // Entry i (row x 32 + column) of the staged map, and whether an upload was asked for.
    u32 Staged(u32 i) { return Peek16(Peek32(kMapStageVar) + kMapStageEntries + 2 * i); }
    bool UploadAsked() { return Peek8(Peek32(kMapStageVar) + kMapStageRequest) != 0; }
    // The cursor's marks: {x, y, cell} of each mark in use.
    std::vector<std::vector<u32>> Marks() {
        std::vector<std::vector<u32>> out;
        for (u32 i = 0; i < 4; i++) {
            const u32 group = Peek32(kMarkTable + 4 * i);
            if (group == 0) continue;
            const u32 e = Peek32(group + kGroupEntries);
            out.push_back({Peek32(e) >> 16 & 0x1FF, Peek32(e) & 0xFF, u32(Peek16(e + 4) & 0x3FF)});
        }
        return out;
    }
    static constexpr u32 kFonts = 0x0213A000, kGlyphWidths = 0x0213A040, kCanvas = 0x0213A100,
                         kCanvasOps = 0x0213A140, kPairTable = 0x0213A200, kMapStageVar = 0x0213A300,
                         kCanvasClear = 0x0234A11C, kMapUploadRoutine = 0x0234A120;

    u32 work = 0, lastGlyphX = 0;
    std::vector<u32> moved;
    std::vector<TextCall> texts;
};

} // namespace conn_form_test

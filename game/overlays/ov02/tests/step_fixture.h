// Screen steps: shared step services. Overlay 2's step fixture: Ov2Test with
// real task queues, heap, sprite pools and a one-sprite frame bank, the two
// fade records, a screen-state record behind the button bar's word, the input
// record and lock, the sub engine's display control, and the feedback
// object's routine recorded. RunStep runs a step once and reads the step it
// named (kStayed when it named none). Ov2StepGround, below, is the ground all
// the step screens' fixtures share.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace ov02test {

// A glyph that reached a canvas's glyph operation: canvas, font entry, pen, colour and glyph.
struct GlyphDrawn {
    u32 canvas, font, x, y, colour, glyph;
    bool operator==(const GlyphDrawn&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const GlyphDrawn& g) {
    return o << std::hex << "{" << g.canvas << ", " << g.font << ", " << std::dec << g.x << ", " << g.y << ", "
             << g.colour << ", " << g.glyph << "}";
}

// A message panel opened: message, kind, mode, digit position and digit.
struct Panel {
    u32 message, kind, mode, digitAt, digit;
    bool operator==(const Panel&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const Panel& p) {
    return o << "{" << p.message << ", " << p.kind << ", " << p.mode << ", " << static_cast<fen::s32>(p.digitAt)
             << ", " << p.digit << "}";
}
// What the step screens' fixtures share: the glyph drawing behind the font
// dispatch table, the display windows' registers, a button panel for
// Ov2PanelPlace, frame bank 0 and the mark set, and the message panel's open,
// each planted in a region of its own.
class Ov2StepGround : public Ov2Test {
protected:
    // ---- Glyph drawing ----
    // The font dispatch table is `fonts` (entries of 8 bytes, as the text drawing's own font table):
    // every font's info names one glyph record, unrotated, one byte per glyph image, so a glyph's
    // number is its image's offset. The glyph lookups themselves (the text module's, over real font
    // files) stay with the caller. A canvas's glyph operation records what reached it.
    static constexpr u32 kGlyphFontInfo = 0x0213C000, kGlyphSet = 0x0213C020, kGlyphOp = 0x0236A000;
    void UseGlyphDrawing(u32 fonts, u32 count, u32 altGlyph = 0) {
        Plant32(0x0234E138, kGlyphFontVar), Plant32(kGlyphFontVar, fonts);
        for (u32 i = 0; i < count; i++) Plant32(fonts + 8 * i + kFontInfo, kGlyphFontInfo);
        Fill(kGlyphFontInfo, 16, 0), Put16(kGlyphFontInfo + kInfoAltGlyph, altGlyph);
        Plant32(kGlyphFontInfo + kInfoGlyphs, kGlyphSet);
        Fill(kGlyphSet, 8, 0), Put16(kGlyphSet + kGlyphImageBytes, 1);
        Plant32(kDrawCharNotFoundPool, 0xFFFF);
        Ov2Fake(kGlyphOp, [this](u32* r) {
            const u32 ref = fen::StackArg(1);
            OnGlyph({r[0], r[1], r[2], r[3], fen::StackArg(0),
                     RecompRead32(ref + kRefImage) - (kGlyphSet + kGlyphImages)});
        });
    }
    virtual void OnGlyph(const GlyphDrawn& g) { glyphsDrawn.push_back(g); }
    // A canvas whose operation table has the recorded glyph operation.
    void UseGlyphCanvas(u32 canvas, u32 ops) {
        Plant32(canvas + kCanvasOps, ops);
        Plant32(ops + kOpsDrawGlyph, kGlyphOp);
    }
    std::vector<GlyphDrawn> glyphsDrawn;

    // ---- Display windows ----
    // The window words name the engines' own registers (the console keeps them as memory).
    void UseWindows() {
        Plant32(0x0234E6F4, 0x04001048), Plant32(0x0234E6F8, 0x04000048);
        Plant32(0x0234E6FC, 0x0400104A), Plant32(0x0234E700, 0x0400004A);
        Plant32(0x0234E588, 0x04001040), Plant32(0x0234E58C, 0x04001042);
        Plant32(0x0234E590, 0x04000040), Plant32(0x0234E594, 0x04000042);
        for (u32 reg = 0x04000040; reg < 0x0400004C; reg += 2) Put16(reg, 0);
    }
    // Main engine: window 0 and 1 bounds (x1 << 8 | x2, y1 << 8 | y2), inside and outside layers.
    u32 Win0H() { return Peek16(0x04000040); }
    u32 Win1H() { return Peek16(0x04000042); }
    u32 Win0V() { return Peek16(0x04000044); }
    u32 Win1V() { return Peek16(0x04000046); }
    u32 WinIn() { return Peek16(0x04000048); }
    u32 WinOut() { return Peek16(0x0400004A); }

    // ---- A button panel for Ov2PanelPlace ----
    // Page 0 at column 16 with no buttons, 40 rows high and 200 wide; its two body groups of one
    // object each.
    static constexpr u32 kButtonPanelVar = 0x0213C100, kButtonPanel = 0x0213C110, kButtonTables = 0x0213C200,
                         kButtonGroups = 0x0213C400, kButtonEntries = 0x0213C440;
    void UseButtonPanel() {
        UseWindows();
        Plant32(0x02349EF8, kButtonPanelVar), Plant32(kButtonPanelVar, kButtonPanel);
        Fill(kButtonPanel, 0x20, 0), Fill(kButtonTables, 0x100, 0);
        const u32 words[] = {0x02349BC0, 0x02349BC4, 0x02349BC8, 0x02349BCC, 0x02349BD0, 0x02349BD4};
        for (u32 i = 0; i < 6; i++) Plant32(words[i], kButtonTables + 0x20 * i);
        Put16(kButtonTables, 16), Put16(kButtonTables + 0x80, 40), Put16(kButtonTables + 0xA0, 200);
        Plant32(0x0234D3BC, 0xC1FFFCFF);
        for (u32 g = 0; g < 2; g++) {
            Fill(ButtonGroup(g), 16, 0);
            Plant32(ButtonGroup(g) + kGroupEntries, kButtonEntries + 8 * g), Put8(ButtonGroup(g) + kGroupCount, 1);
            Plant32(kButtonEntries + 8 * g, 0), Plant32(kButtonEntries + 8 * g + 4, 0);
            Plant32(kButtonPanel + 4 * g, ButtonGroup(g));
        }
    }
    static u32 ButtonGroup(u32 g) { return kButtonGroups + 16 * g; }
    // The row of a body group's object and whether it is hidden.
    u32 ButtonGroupY(u32 g) { return Peek32(kButtonEntries + 8 * g) & kSprY; }
    bool ButtonGroupHidden(u32 g) { return (Peek32(kButtonEntries + 8 * g) & kSprHidden) != 0; }

    // ---- Frame bank 0 and the mark set ----
    // Every frame f of bank 0 is one sprite (y 0, x 0, attribute 2 = 0x100 + f); the group
    // utilities' masks; the mark set empty behind its words; mark pair of kind k: frames 10 + 2k
    // and 11 + 2k. The sprite pools are the caller's (PlantSpritePools).
    static constexpr u32 kBankTable = 0x02121000, kBank = 0x02122000;
    static constexpr u32 kPairTable = 0x02124000, kMarkGlobal = 0x02124100, kMarkSet = 0x02124110;
    void UseFrameBankAndMarks() {
        Plant32(0x0234D6A8, kBankTable), Plant32(kBankTable, kBank);
        for (u32 f = 0; f < 128; f++) {
            Plant32(kBank + 8 * f, 1), Plant32(kBank + 8 * f + 4, 0x400 + 8 * f);
            nds->Poke16(kBank + 0x400 + 8 * f, 0), nds->Poke16(kBank + 0x402 + 8 * f, 0);
            nds->Poke16(kBank + 0x404 + 8 * f, static_cast<u16>(0x100 + f));
        }
        Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        for (u32 pool : {0x023351D8u, 0x023350A8u, 0x02335198u}) Plant32(pool, kMarkGlobal);
        Plant32(kMarkGlobal, kMarkSet), Fill(kMarkSet, 16, 0);
        for (u32 k = 0; k < 8; k++) Put8(kPairTable + 2 * k, 10 + 2 * k), Put8(kPairTable + 2 * k + 1, 11 + 2 * k);
        Plant32(0x023350A4, kPairTable);
    }
    u32 Mark(u32 i) { return Peek32(kMarkSet + 4 * i); }
    u32 MarkEntry(u32 i) { return Peek32(Mark(i) + kGroupEntries); }
    u32 EntryX(u32 e) { return Peek32(e) >> 16 & kSprX; }
    u32 EntryY(u32 e) { return Peek32(e) & kSprY; }
    u32 EntryTile(u32 e) { return Peek16(e + kSprAttr2) & 0x3FF; }
    u32 EntryPriority(u32 e) { return Peek16(e + kSprAttr2) >> 10 & 3; }
    // A one-sprite group of frame f of bank 0, as the menus make them.
    u32 NewGroup(u32 frame) { return Call(Ov2GroupNew_routine, {0, frame, 0}).r0; }
    // The groups left in a pool's stock.
    u32 FreeGroups(u32 pool = 0) {
        const u32 ring = Peek32(PoolAt(pool) + kPoolRing), cap = Peek16(ring + kRingCapacity);
        return (Peek8(ring + kRingTop) + cap - Peek8(ring + kRingBottom)) % cap;
    }

    // ---- The message panel ----
    // The message panel's open runs for real behind the panel pointer `panelVar` (its answering
    // routine for modes other than 0 `answering`, the caller's): message m of the archive is the
    // 16-bit text "m<'A'+m>abcd" at kPanelTexts + 32 m; kinds 0 to 3 have a frame entry and no extras. The OBJ text
    // panel's opening, the panel's text drawing and layout over it (the text module's) are doubles; the windows and
    // the button panel's placement run. The text drawn on the panel's canvas tells which message was opened.
    void UseMessagePanelOpen(u32 panelVar, u32 answering) {
        msgPanelVar = panelVar;
        PlantMessageArchive();
        Plant32(kMsgPanelMessagesPool, kPanelArchiveVar);
        const u32 tables[] = {kMsgPanelEffectTablePool,  kMsgPanelFrameEntryPool,   kMsgPanelExtraCountPool,
                              kMsgPanelExtraEntriesPool, kMsgPanelLayoutHeightPool, kMsgPanelLayoutWidthPool,
                              kMsgPanelWindowRectPool};
        for (u32 i = 0; i < 7; i++)
            Plant32(tables[i], kPanelTables + 0x20 * i), Fill(kPanelTables + 0x20 * i, 0x20, 0);
        PlantBytes(kPanelTables + 0x20, {3, 5, 7, 9}); // frame entries of kinds 0 to 3
        Plant32(kMsgPanelBlendRegisterPool, kPanelBlend);
        Plant32(kMsgPanelRoutinePool, answering), Plant32(kMsgPanelRoutineMode0Pool, kPanelAnswering0);
        Ov2Double(kPanelAnswering0);
        Plant32(kModeFlagsTablePool, kPanelModeFlags), Fill(kPanelModeFlags, 32, 0);
        Ov2Fake(Ov2ObjCanvasOpen_routine.address, [](u32*) {
            RecompWrite32(fen::StackArg(0), 4);
            return kPanelCanvas;
        });
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (!PanelText(r)) NoticeText(r);
        });
        Ov2Double(Ov2GroupSetupRect_routine.address);
        UseButtonPanel();
    }
    // The message archive: message m (0 to 95) is the 16-bit text "m<'A'+m>abcd" at kPanelTexts + 32 m.
    void PlantMessageArchive() {
        Plant32(kPanelArchiveVar, kPanelArchive);
        Plant32(kPanelArchive + kArchiveTable, kPanelOffsets), Plant32(kPanelArchive + kArchiveBase, kPanelTexts);
        for (u32 m = 0; m < 96; m++) {
            Plant32(kPanelOffsets + 4 * m, 32 * m);
            const u16 text[] = {'m', static_cast<u16>('A' + m), 'a', 'b', 'c', 'd', 0};
            for (u32 k = 0; k < 7; k++) Put16(kPanelTexts + 32 * m + 2 * k, text[k]);
        }
    }
    // The notice on screen 1 and the message box on screen 0 run for real over the message archive
    // (the notice shown at most once while the flag at `flag` is set). The notice's named load (of
    // kNoticeName by kNoticeLoader: the game's file) and the background canvas's open (the text
    // module's) stay the caller's doubles; the canvas's refresh needs the display state's word. The
    // text drawn in the notice's or the box's rectangle is recorded as {message, digit position,
    // digit}.
    static constexpr u32 kNoticeName = 0x0213C600, kNoticeLoader = 0x0213C640, kNoticeStore = 0x0213C680;
    void UseNotices(u32 flag) {
        PlantMessageArchive();
        for (u32 pool : {kNoticeFlagShowPool, kNoticeFlagResetPool, kNoticeFlagHidePool}) Plant32(pool, flag);
        Put8(flag, 0);
        Plant32(kNoticeLoadNamePool, kNoticeName), Plant32(kNoticeLoaderPool, kNoticeLoader);
        Plant32(kNoticeStoreAtPool, kNoticeStore), Plant32(kNoticeStoreValuePool, 0x4E5);
        Plant32(kNoticeArchivePool, kPanelArchiveVar), Plant32(kMessageArchivePool, kPanelArchiveVar);
        if (Peek32(kModeFlagsTablePool) == 0)
            Plant32(kModeFlagsTablePool, kPanelModeFlags), Fill(kPanelModeFlags, 32, 0);
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (!PanelText(r)) NoticeText(r);
        });
    }
    struct Shown {
        u32 message, digitAt, digit;
        bool operator==(const Shown&) const = default;
        friend std::ostream& operator<<(std::ostream& o, const Shown& s) {
            return o << "{" << s.message << ", " << static_cast<fen::s32>(s.digitAt) << ", " << s.digit << "}";
        }
    };
    // The notice's rectangle (20, 0) 216 x 64 and the box's (13, 40) 230 x 112, colour 2.
    bool NoticeText(const u32* r) {
        const u32 text = fen::StackArg(3);
        std::vector<Shown>* to = nullptr;
        if (r[1] == 20 && r[2] == 0 && r[3] == 216 && fen::StackArg(0) == 64) to = &notices;
        if (r[1] == 13 && r[2] == 40 && r[3] == 230 && fen::StackArg(0) == 112) to = &boxes;
        if (to == nullptr || text < kPanelTexts || text >= kPanelTexts + 32 * 96) return false;
        EXPECT_EQ(fen::StackArg(1), 2u) << "colour 2";
        u32 at = 0xFFFFFFFF, digit = 0;
        for (u32 k = 0; k < 7; k++)
            if (Peek16(text + 2 * k) != (k == 0 ? 'm' : k == 1 ? 'A' + (text - kPanelTexts) / 32 : "abcd"[k - 2]))
                at = k, digit = Peek16(text + 2 * k) - '0';
        to->push_back({(text - kPanelTexts) / 32, at, digit});
        return true;
    }
    std::vector<Shown> notices, boxes;
    // A text drawn on the panel's canvas: the panel opened, as {message, kind, mode, digit
    // position, digit} (no digit when the message reads as planted). False for any other canvas.
    bool PanelText(const u32* r) {
        if (r[0] != kPanelCanvas) return false;
        const u32 text = fen::StackArg(3), panel = Peek32(msgPanelVar), message = (text - kPanelTexts) / 32;
        u32 at = 0xFFFFFFFF, digit = 0;
        // Every position, the message's own two letters as well: a digit may land on any of them.
        for (u32 k = 0; k < 6; k++) {
            const u32 was = k == 0 ? 'm' : k == 1 ? 'A' + message : "abcd"[k - 2];
            if (Peek16(text + 2 * k) != was) at = k, digit = Peek16(text + 2 * k) - '0';
        }
        panels.push_back({message, Peek8(panel + kMsgPanelKind), Peek8(panel + kMsgPanelMode), at, digit});
        EXPECT_EQ(static_cast<s8>(Peek8(panel + kMsgPanelAnswer)), -2) << "a panel just opened";
        return true;
    }
    static constexpr u32 kPanelArchiveVar = 0x02110B00, kPanelArchive = 0x02110B10, kPanelOffsets = 0x02110C00,
                         kPanelTexts = 0x02111000, kPanelTables = 0x02111C00, kPanelBlend = 0x02111D00,
                         kPanelModeFlags = 0x02111D20, kPanelCanvas = 0x02111E00, kPanelAnswering0 = 0x02368700;
    std::vector<Panel> panels;
    u32 msgPanelVar = 0;

    // ---- The file names' shared buffer ----
    // Ov2NameCopy63 for real: names go through the shared buffer, where the sixth character takes
    // the mode's letter ("ABCDEFG" by mode) unless it is 'x'. WithLetter is that name.
    static constexpr u32 kNameBuffer = 0x0213C700, kModeLetters = 0x0213C780;
    void UseNameBuffer() {
        Plant32(0x02334DA0, kNameBuffer), Fill(kNameBuffer, 64, 0);
        Plant32(0x02334DA4, kModeLetters), PlantString(kModeLetters, "ABCDEFG");
    }
    std::string WithLetter(std::string name) {
        if (name.size() > 5 && name[5] != 'x' && !(name[5] == 'y' && Peek8(kStepControl + kStepMode) != 0))
            name[5] = static_cast<char>('A' + Peek8(kStepControl + kStepMode));
        return name;
    }

    // ---- The game's files ----
    // Ov2FileLoad and Ov2FileRelease for real over the ROM file system's doubles (`files` by path,
    // Ov2Test::UseFileSystem): a load takes an entry of the count ring (16 of 32 free), a release
    // gives it back.
    static constexpr u32 kFileArchiveVar = 0x0213C800, kFileArchive = 0x0213C810, kFileCountRing = 0x0213C900,
                         kLzSuffix = 0x0213CA00;
    void UseFiles() {
        UseNameBuffer();
        Plant32(0x0234CF70, kFileArchiveVar), Plant32(0x0234CFA8, kFileArchiveVar);
        Plant32(kFileArchiveVar, kFileArchive), Plant32(kFileArchive + 132, kFileCountRing);
        PlantRing(kFileCountRing, 33, std::vector<u32>(16, 0));
        Plant32(0x0234CF74, kLzSuffix), PlantString(kLzSuffix, "_lz");
        UseFileSystem();
    }
    u32 FileCount() { return Peek8(kFileCountRing + kRingTop) - Peek8(kFileCountRing + kRingBottom); }

    // ---- Named loads ----
    // Ov2NameLoad for real over UseFiles: PlantNamedLoad(name word, loader word, k) gives the name
    // "load/name_<k>.bin" its 8-byte file (k, 1, 2, ...) and the loader word a stand-in loader that
    // records, per call (data, 0, size), the first byte of what it was handed (k for these files);
    // the notice's load is k = 0 when UseNotices came first.
    static constexpr u32 kLoadNames = 0x0213CC00, kLoaderStandIn = 0x0236B000;
    void UseNamedLoads() {
        UseFiles();
        Ov2Fake(kLoaderStandIn, [this](u32* r) {
            EXPECT_EQ(r[1], 0u);
            EXPECT_NE(r[2], 0u) << "the file's size";
            namedLoads.push_back(RecompRead8(r[0]));
        });
        if (Peek32(kNoticeLoadNamePool) == kNoticeName) PlantNamedLoad(kNoticeLoadNamePool, kNoticeLoaderPool, 0);
    }
    void PlantNamedLoad(u32 namePool, u32 loaderPool, u32 k) {
        const std::string name = "load/name_" + std::to_string(k) + ".bin";
        PlantString(kLoadNames + 32 * k, name);
        Plant32(namePool, kLoadNames + 32 * k), Plant32(loaderPool, kLoaderStandIn);
        files[WithLetter(name)] = {static_cast<u8>(k), 1, 2, 3, 4, 5, 6, 7};
    }
    std::vector<u32> namedLoads;

    // ---- Map rows ----
    // Ov2CopyNamed (and its A and B forms) for real over UseFiles: map-row file i (0 to 23) is
    // "rows/map_<i>.bin", 256 bytes with i first; its rows go into the map-row buffer and their
    // V-blank transfer (a stand-in routine) is posted. MapRows is the file whose rows the buffer
    // holds (0xEE for none since ResetMapRows).
    static constexpr u32 kRowNames = 0x0213D000, kRowNameTable = 0x0213D400, kRowBufferVar = 0x0213D480,
                         kRowBuffer = 0x0213D500, kRowTransfer = 0x0236B100;
    void UseMapRows() {
        UseFiles();
        Plant32(0x023352B8, kRowNameTable), Plant32(0x023352BC, kRowBufferVar), Plant32(0x023352C0, kRowTransfer);
        Plant32(kRowBufferVar, kRowBuffer);
        for (u32 i = 0; i < 24; i++) {
            const std::string name = "rows/map_" + std::to_string(i) + ".bin";
            PlantString(kRowNames + 32 * i, name), Plant32(kRowNameTable + 4 * i, kRowNames + 32 * i);
            std::vector<u8> bytes(256, 0x5A);
            bytes[0] = static_cast<u8>(i);
            files[WithLetter(name)] = bytes;
        }
        ResetMapRows();
    }
    void ResetMapRows() { Fill(kRowBuffer, 192, 0xEE); }
    u32 MapRows() { return Peek8(kRowBuffer); }
    bool RowTransferPosted() {
        for (u32 n : Queued(1))
            if (Peek32(n + kTaskRoutine) == kRowTransfer) return true;
        return false;
    }

private:
    static constexpr u32 kGlyphFontVar = 0x0213C010;
};

class Ov2StepTest : public Ov2StepGround {
protected:
    static constexpr u32 kStayed = 0xDEADBEEF;
    static constexpr u32 kFadeBlock = 0x02110000, kFadeGlobal = 0x02110040, kFadeKinds = 0x02110080,
                         kFadeTask = 0x0234D9B8, kBlendSub = 0x02110850, kBlendMain = 0x04000050;
    static constexpr u32 kDelayTask = 0x0234DB40;
    static constexpr u32 kSubDisplayControl = 0x02110800, kMainDisplayControl = 0x04000000;
    static constexpr u32 kBarGlobal = 0x02110100, kBar = 0x02110120;
    static constexpr u32 kInputLock = 0x02110200, kInputHolder = 0x02110210, kInput = 0x02110240;
    static constexpr u32 kCueObjectGlobal = 0x02110300, kCueObject = 0x02110400, kCueRoutine = 0x0234A400;
    static constexpr u32 kBankTable = 0x02121000, kBank = 0x02122000;

    void SetUp() override {
        Ov2StepGround::SetUp();
        PlantSpritePools();
        UseListDoubles();
        PlantQueues(12);
        CreateHeap();
        // A task's removal goes through its queue's release ring; Ov2ForwardA's target is that removal.
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        Plant32(0x0234FB68, Ov2TaskRemove_routine.address);
        // The fade block, the blend registers, the kinds' brightness table and the fade and delay tasks.
        Fill(kFadeBlock, 2 * kFadeRecordBytes, 0);
        for (u32 pool : {kFadeBlockPool, kFadeSetUpBlockPool, kFrameDelayRecordPool}) Plant32(pool, kFadeGlobal);
        Plant32(kFadeGlobal, kFadeBlock);
        Plant32(kFadeKindTablePool, kFadeKinds);
        PlantBytes(kFadeKinds, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0xF0, 0x00});
        Plant32(kBlendRegisterPoolA, kBlendSub), Plant32(kBlendRegisterPoolB, kBlendMain);
        Plant32(kFadeTaskPool, kFadeTask), Plant32(kFrameDelayTaskPool, kDelayTask);
        // The sub engine's display control, in RAM for its register: nothing shown, as the register starts.
        Plant32(kSubDisplayControlShowPool, kSubDisplayControl),
            Plant32(kSubDisplayControlHidePool, kSubDisplayControl);
        Plant32(kSubDisplayControl, 0);
        // The screen-state record (the button bar's), no choice yet.
        Plant32(0x023346A0, kBarGlobal), Plant32(kBarGlobal, kBar);
        Fill(kBar, kBarBytes, 0);
        SetChoice(kChoiceUnset);
        // The input record and its lock, as every input check's words name them.
        for (u32 pool : {0x0234EBF4u, 0x0234EC34u, 0x0234EC74u, 0x0234ECFCu, 0x0234ED84u, 0x0234EE94u})
            Plant32(pool, kInputLock);
        for (u32 pool : {0x0234EBF8u, 0x0234EC38u, 0x0234EC78u, 0x0234ED00u, 0x0234ED88u, 0x0234EE98u})
            Plant32(pool, kInputHolder);
        Plant32(kInputHolder + kHolderRecord, kInput);
        Fill(kInput, kInputRecordBytes, 0);
        Put16(kInputLock, 0);
        // The feedback object: its routine records the cues.
        Plant32(0x023480FC, kCueObjectGlobal), Plant32(kCueObjectGlobal, kCueObject);
        Plant32(0x02348100, kCueRoutine);
        Ov2Double(kCueRoutine);
        // The group utilities' words and frame bank 0: every frame one sprite.
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        Plant32(0x0234D6A8, kBankTable), Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
        Plant32(kBankTable, kBank);
        for (u32 f = 0; f < 64; f++) Plant32(kBank + 8 * f, 1), Plant32(kBank + 8 * f + 4, 0x400);
    }

    static constexpr u32 kChoiceUnset = 0xFF, kChoiceCreated = 0xFE;
    void SetChoice(u32 v) { Put8(kBar + kBarChoice, v); }
    s32 Choice() { return static_cast<s8>(Peek8(kBar + kBarChoice)); }

    // The value a successor word holds in these tests: an address of its own per word.
    static u32 Successor(u32 pool) { return 0x02390000 | (pool & 0xFFFF); }
    void PlantSuccessors(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, Successor(pool));
    }
    // Runs a step once: the step it named, or kStayed.
    u32 RunStep(u32 step) {
        Plant32(kStepControl + kStepCurrent, kStayed);
        CallAt(step, {});
        return Peek32(kStepControl + kStepCurrent);
    }
    // Runs a step once under a watch: it names `next` (kStayed: none) and changes `rows` besides,
    // and nothing else (or nothing else within `within`, where its real callees' own records change).
    void ExpectStep(u32 step, u32 next, std::vector<ChangedBytes> rows = {},
                    const std::vector<std::pair<u32, u32>>& within = {}) {
        Plant32(kStepControl + kStepCurrent, kStayed);
        MemoryWatch watch = WatchMemory();
        CallAt(step, {});
        if (next != kStayed) rows.push_back(At32(kStepControl + kStepCurrent, next));
        if (within.empty())
            watch.ExpectChanges(rows);
        else
            watch.ExpectChangesWithin(within, rows);
    }
    u32 PairA0() { return Peek32(kStepControl + kStepPairA); }
    u32 PairA1() { return Peek32(kStepControl + kStepPairA + 4); }

    // Fade record of an engine (1 first) and its busy byte.
    static u32 FadeRecordOf(u32 engine) { return kFadeBlock + (engine == 1 ? 0 : kFadeRecordBytes); }
    void SetBusy(u32 engine, bool busy) { Put8(FadeRecordOf(engine) + kFadeRunning, busy ? 1 : 0); }
    bool Busy(u32 engine) { return Peek8(FadeRecordOf(engine) + kFadeRunning) != 0; }

    // The cues the feedback object's routine received, checking its other arguments.
    std::vector<u32> Cues() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kCueRoutine)) {
            EXPECT_EQ(c.r0, kCueObject + 148);
            EXPECT_EQ(c.r1, 0u);
            out.push_back(c.r2);
        }
        return out;
    }
    // Keys newly pressed and pressed-or-repeating this frame.
    void Keys(u32 pressed, u32 repeating) {
        Put16(kInput + kInputPressed, pressed);
        Put16(kInput + kInputRepeat, repeating);
    }
    // A touch that began this frame at (x, y).
    void Touch(u32 x, u32 y) {
        Put16(kInput + kInputTouchX, x), Put16(kInput + kInputTouchY, y);
        Put8(kInput + kInputTouchFlags, 2);
    }

    // The message panel's words, a message archive (message i: the 16-bit text "m<'A'+i>abcd" at
    // kTexts + 32 i), per-kind tables for kinds 0 (no extras) and 1 (two), recording doubles of its
    // routines. The OBJ text panel's opening, the text drawing and the group's layout over the
    // panel are doubles (they draw with the text module's fonts into OBJ character memory; the
    // open only hands them its arguments); the windows and the button panel's placement run.
    static constexpr u32 kPanelGlobal = 0x02112000, kArchiveGlobal = 0x02112010, kArchive = 0x02112020;
    static constexpr u32 kOffsets = 0x02112100, kTexts = 0x02112200, kTables = 0x02112400, kCanvas = 0x02112800;
    static constexpr u32 kAnswerRoutine = 0x0234A500, kAnswerRoutine0 = 0x0234A600, kCloseRoutine = 0x0234A700;
    static constexpr u32 kModeFlags = 0x02112900, kCanvasEntries = 6;

    void UseMessagePanel() {
        for (u32 pool : {kMsgPanelOpenPool, kMsgPanelSlotCallPool, kMsgPanelWordGetPool, kMsgPanelWordGetBPool})
            Plant32(pool, kPanelGlobal);
        Plant32(kPanelGlobal, 0);
        Plant32(kMsgPanelMessagesPool, kArchiveGlobal), Plant32(kArchiveGlobal, kArchive);
        Plant32(kArchive + kArchiveTable, kOffsets), Plant32(kArchive + kArchiveBase, kTexts);
        for (u32 i = 0; i < 30; i++) {
            Plant32(kOffsets + 4 * i, 32 * i);
            const u16 text[] = {'m', static_cast<u16>('A' + i), 'a', 'b', 'c', 'd', 0};
            for (u32 k = 0; k < 7; k++) Put16(kTexts + 32 * i + 2 * k, text[k]);
        }
        // Kinds 0 and 1: effect bytes, frame entry, extra count and entries, text width and height, rectangle.
        auto table = [&](u32 pool, u32 at, const std::vector<u8>& bytes) {
            Plant32(pool, kTables + at);
            PlantBytes(kTables + at, bytes);
        };
        table(kMsgPanelEffectTablePool, 0x00, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0});
        table(kMsgPanelFrameEntryPool, 0x10, {3, 5});
        table(kMsgPanelExtraCountPool, 0x20, {0, 2});
        table(kMsgPanelExtraEntriesPool, 0x30, {0, 0, 7, 9});
        // Height and width are halfwords every 4 bytes: the halfword after each holds bytes of its own.
        table(kMsgPanelLayoutHeightPool, 0x40, {24, 0, 0x5A, 0x3C, 40, 0, 0xA5, 0xC3});
        table(kMsgPanelLayoutWidthPool, 0x50, {200, 0, 0x5B, 0x3D, 0xF0, 0, 0xA6, 0xC4});
        Plant32(kMsgPanelWindowRectPool, kTables + 0x60);
        Plant32(kMsgPanelBlendRegisterPool, kBlendMain);
        Plant32(kMsgPanelRoutinePool, kAnswerRoutine), Plant32(kMsgPanelRoutineMode0Pool, kAnswerRoutine0);
        Plant32(kMsgPanelCloseRoutinePool, kCloseRoutine);
        for (u32 routine : {kAnswerRoutine, kAnswerRoutine0, kCloseRoutine}) Ov2Double(routine);
        // The per-variant text flags (variant 0).
        Plant32(kModeFlagsTablePool, kModeFlags), Plant32(kModeFlags, 0x0030);
        // Ov2ObjCanvasOpen (screen, w, h, placement; count word, font): the panel, the count of entries.
        Ov2Fake(Ov2ObjCanvasOpen_routine.address, [](u32* r) {
            RecompWrite32(fen::StackArg(0), kCanvasEntries);
            return kCanvas;
        });
        for (u32 routine : {Ov2CanvasTextInRect_routine.address, Ov2GroupSetupRect_routine.address})
            Ov2Double(routine);
        // Window 1's rectangle (8, 16) to (248, 176); the windows and a button panel run for real.
        for (u32 k = 0; k < 4; k++) Put16(kTables + 0x60 + 2 * k, std::array<u32, 4>{8, 16, 248, 176}[k]);
        UseButtonPanel();
    }

    // The node the fade or delay of an engine posted on queue 1, or 0.
    u32 FadeNode(u32 engine) { return Peek32(FadeRecordOf(engine) + kFadeNode); }
};

} // namespace ov02test

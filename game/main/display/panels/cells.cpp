// OBJ cells: a 10-byte cell turned into a panel's OAM entry, and a graphics
// block's tiles and colours loaded into OBJ VRAM and the panel's palette set.
#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/display/panels/panel_layout.h"
#include "runtime/kit.h"


using namespace display;

namespace {
using fen::s16;
using fen::s32;
using namespace fen::regs;

// Cell (10 bytes) and decoded cell (12 bytes): halfwords by offset.
constexpr u32 kCellC2 = 2, kCellC4 = 4, kCellC6 = 6, kCellC8 = 8;
constexpr u32 kD0 = 0, kD2 = 2, kD4 = 4, kD6 = 6, kD8 = 8, kD10 = 10;

// GfxBlockHeader.
constexpr u32 kHeaderColours = 0, kHeaderFormat = 4, kHeaderCount = 6, kHeaderFirst = 8, kHeaderBank = 10,
              kHeaderSlotRun = 11;
constexpr u32 kCallerBank = 255;
constexpr u32 kExtendedBankBase = 16, kColoursPerSlot = 16, kColourRecordSize = 4;

// GfxCellParams.
constexpr u32 kParamX = 0, kParamY = 2, kParamCharBase = 4, kParamPriority = 6, kParamPalette = 8,
              kParamPaletteOffset = 10, kParamColourMode = 12, kParamDoubleNames = 14, kParamReplacePalette = 15;

// GfxAttrMask: and0..and2, then or0..or2.
constexpr u32 kMaskAnd = 0, kMaskOr = 6;

// Pool words.
constexpr u32 kDecodeMaskPool = 0x0201B6D0, kNameMaskPool = 0x0201B670, kNameShiftPool = 0x0201B674;
constexpr u32 kFormatTablePool = 0x0201B5F4, kTopPriorityPool = 0x0201B9AC, kEntryYMaskPool = 0x0201BA98;
constexpr u32 kUnitTableCopyPool = 0x0201B384, kUnitTableQueuePool = 0x0201B438, kUnitTableXferPool = 0x0201BB1C;
constexpr u32 kAttrMaskIdentityPool = 0x0201C024;

constexpr u32 kXferPlain = 0, kXferExpand8 = 2;
constexpr u32 kScreenXOrigin = 256, kScreenYOrigin = 512;

// Byte offset in OBJ VRAM of a character name, by the panel's mapping mode.
u32 CharNameOffset(u32* r, u32 panel, u32 name, u32 unitPool) {
    const u32 mode = fen::Ld16(r, panel + kPanelMapMode) & 3;
    const u32 unit = fen::LdS16(r, fen::Ld32(r, unitPool) + mode * 2);
    return fen::Ld32(r, panel + kPanelObjVram) + unit * name;
}
} // namespace

// Loads a graphics block's tiles into the panel's OBJ VRAM at once.
FEN_FUNC(GfxPanelCopyTiles) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld16(r, r[3] + kHeaderFormat);
    fen::Subs(r, r[0], 1);
    if (fen::HI(r)) {
        FEN_CYCLES(3);
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(12);
    r[0] = r[1];
    r[1] = CharNameOffset(r, r[4], r[2], kUnitTableCopyPool);
    FEN_CALL(GfxXferCopyBlocksNow);
    FEN_CYCLES(1);
    FEN_POP_RETURN(kR4);
}

// Queues a graphics block's tiles on the panel's transfer list; banks of the
// extended palette get their 4-bit pixels widened to 8 bits.
FEN_FUNC(GfxPanelQueueTiles) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    fen::Subs(r, r[1], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(3);
        r[0] = 0;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(8);
    r[12] = fen::Ld8(r, r[3] + kHeaderBank);
    if (r[12] == kCallerBank) r[12] = fen::InArg<fen::u8>(r, f, 0);
    r[4] = r[0];
    r[2] = CharNameOffset(r, r[4], r[2], kUnitTableQueuePool);
    r[3] = fen::Ld16(r, r[3] + kHeaderFormat);
    u32 mode;
    if (r[3] == 1) {
        mode = kXferPlain;
    } else if (r[3] == 0) {
        mode = r[12] < kExtendedBankBase ? kXferPlain : kXferExpand8;
    } else {
        FEN_CYCLES(3);
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, 0);
    r[0] = fen::Ld32(r, r[4] + kPanelXferList);
    r[3] = mode;
    FEN_CALL(GfxXferListAddBlocks);
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Loads a graphics block's colours into the panel's palette set: a standard
// bank, one extended slot, or a run of extended slots of 16 colours each.
FEN_FUNC(GfxBlockLoadPalette) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[1];
    r[8] = fen::Ld32(r, r[0] + kPanelPalSet);
    r[4] = fen::Ld8(r, r[5] + kHeaderBank);
    if (r[4] == kCallerBank) r[4] = r[2];
    r[0] = fen::Ld16(r, r[5] + kHeaderFormat);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(6);
        fen::Subs(r, r[4], kExtendedBankBase);
        if (fen::LT(r)) {
            r[0] = r[8];
            r[1] = fen::Lsl(r[4], 4) & 0xFF;
            r[2] = fen::Ld16(r, r[5] + kHeaderCount) & 0xFF;
            r[3] = fen::Ld32(r, r[5] + kHeaderColours);
            FEN_CALL(GfxPalSetWriteStd);
        } else {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, r[5] + kHeaderColours);
            fen::OutArg(r, 0, r[0]);
            r[0] = r[8];
            r[1] = (r[4] - kExtendedBankBase) & 0xFF;
            r[2] = 0;
            r[3] = kColoursPerSlot;
            FEN_CALL_NTH(GfxPalSetWriteExt, 1);
        }
    } else if (r[0] == 1) {
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[5] + kHeaderSlotRun);
        fen::Subs(r, r[0], 0);
        if (fen::NE(r)) {
            r[0] = fen::LdS16(r, r[5] + kHeaderCount);
            r[7] = fen::DivPow2(r[0], 4); // count / 16
            r[6] = 0;
            for (;;) {
                FEN_CYCLES(3);
                fen::Subs(r, r[6], r[7]);
                if (!fen::LT(r)) break;
                FEN_CYCLES(12);
                r[0] = fen::Ld32(r, r[5] + kHeaderColours);
                r[0] += r[6] * kColoursPerSlot * kColourRecordSize;
                fen::OutArg(r, 0, r[0]);
                r[0] = r[8];
                r[1] = (r[4] + r[6]) & 0xFF;
                r[2] = fen::Ld16(r, r[5] + kHeaderFirst);
                r[3] = kColoursPerSlot;
                FEN_CALL_NTH(GfxPalSetWriteExt, 2);
                r[6] += 1;
            }
        } else {
            FEN_CYCLES(7);
            r[0] = fen::Ld32(r, r[5] + kHeaderColours);
            fen::OutArg(r, 0, r[0]);
            r[0] = r[8];
            r[1] = r[4];
            r[2] = fen::Ld16(r, r[5] + kHeaderFirst);
            r[3] = fen::Ld16(r, r[5] + kHeaderCount);
            FEN_CALL_NTH(GfxPalSetWriteExt, 3);
        }
    }
    FEN_CYCLES(3);
    r[0] = 1;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Loads a cell's graphics block (tiles and colours) and returns its character name.
FEN_FUNC(GfxCellPrepare) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = r[0];
    r[7] = r[3];
    r[4] = fen::Asr(fen::Lsl(r[2], 16), 16);
    r[6] = fen::InArg(r, f, 0);
    r[5] = fen::InArg<fen::u16>(r, f, 1);
    r[2] = fen::Ld32(r, kFormatTablePool);
    r[3] = fen::Ld16(r, r[6] + kHeaderFormat);
    r[2] = fen::Ld16(r, r[2] + r[3] * 2);
    r[3] = r[2] == 0 && r[5] >= kExtendedBankBase ? 1 : 0;
    r[2] = fen::LdS16(r, r[8] + kPanelMapMode);
    r[0] = r[1];
    r[1] = r[4];
    FEN_CALL(GfxCellCharName);
    FEN_CYCLES(4);
    r[4] = r[0] & 0xFFFF;
    r[0] = fen::InArg<fen::u8>(r, f, 3);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(6);
        fen::OutArg(r, 0, r[5]);
        r[0] = r[8];
        r[1] = r[7];
        r[2] = r[4];
        r[3] = r[6];
        FEN_CALL(GfxPanelQueueTiles);
    }
    FEN_CYCLES(3);
    r[0] = fen::InArg<fen::u8>(r, f, 4);
    fen::Subs(r, r[0], 0);
    if (fen::EQ(r)) {
        FEN_CYCLES(4);
        r[0] = r[8];
        r[1] = r[6];
        r[2] = r[5];
        FEN_CALL(GfxBlockLoadPalette);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A cell's character name: its name field scaled by the mapping mode, doubled
// when its tiles are stored widened to 8-bit pixels, plus the base, in 16 bits.
FEN_FUNC(GfxCellCharName) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    r[1] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(GfxCellDecode);
    FEN_CYCLES(14);
    r[0] = fen::Ld16(r, r[fen::SP] + kD8) & fen::Ld32(r, kNameMaskPool);
    r[1] = fen::LdS16(r, fen::Ld32(r, kNameShiftPool) + r[5] * 2);
    r[0] = fen::Asr(fen::Lsl(fen::Lsl(r[0], r[1]), 16), 16);
    r[0] = fen::Lsl(r[0], r[4] != 0 ? 1 : 0);
    r[0] = fen::Asr(fen::Lsl(r[0], 16), 16);
    r[0] = fen::Asr(fen::Lsl(r[6] + r[0], 16), 16);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Splits a cell into attribute words, its Y (in sixteenths) and its flags.
FEN_FUNC(GfxCellDecode) {
    FEN_CYCLES(22);
    r[12] = fen::Ld32(r, kDecodeMaskPool);
    r[2] = fen::Ld16(r, r[1]);
    fen::St16(r, r[0] + kD0, r[2]);
    r[2] = fen::Ld16(r, r[1] + kCellC2);
    fen::St16(r, r[0] + kD2, r[2]);
    r[2] = fen::Ld16(r, r[1] + kCellC4);
    r[3] = fen::Ld16(r, r[1] + kCellC6);
    fen::St16(r, r[0] + kD4, r[2] & r[12]);
    fen::St16(r, r[0] + kD6, r[3] & (r[12] - 0xB00));
    r[12] = fen::Ld16(r, r[1] + kCellC8);
    fen::St16(r, r[0] + kD8, r[12]);
    r[2] = (fen::Lsl(r[2], 4) & 0x3FF0) | (fen::Lsr(r[3], 9) & 7);
    fen::St16(r, r[0] + kD10, r[2]);
    FEN_RETURN_LR();
}

// Adds a cell to a panel's OAM buffer at its place on screen: -1 when the
// panel is full for this frame, -2 when the cell is off screen.
FEN_FUNC(GfxCellDraw) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 28;
    r[8] = r[0];
    r[7] = r[1];
    r[6] = r[2];
    r[5] = r[3];
    r[0] = r[7];
    r[1] = fen::LdS16(r, r[6] + kParamCharBase);
    r[2] = fen::LdS16(r, r[8] + kPanelMapMode);
    r[3] = fen::Ld8(r, r[6] + kParamDoubleNames);
    FEN_CALL(GfxCellCharName);
    FEN_CYCLES(5);
    r[9] = r[0];
    r[0] = fen::Ld32(r, r[8] + kPanelCount);
    fen::Subs(r, r[0], kPanelEntryLimit);
    if (fen::GE(r)) {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(-1);
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    // The decoded cell at sp + 8, the entry {e0, e1, e2, e3} at sp + 20.
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 8;
    r[1] = r[7];
    FEN_CALL(GfxCellDecode);
    FEN_CYCLES(10);
    r[10] = fen::Ld16(r, r[6] + kParamPriority) + fen::LdS8(r, r[fen::SP] + 8 + kD2 + 1);
    fen::Subs(r, r[10], 0);
    if (fen::LE(r)) {
        r[10] = 0;
    } else if (static_cast<s32>(r[10]) >= static_cast<s32>(kPriorityLevels)) {
        r[10] = fen::Ld32(r, kTopPriorityPool);
    }
    FEN_CYCLES(14);
    r[0] = fen::Ld16(r, r[fen::SP] + 8 + kD4);
    r[1] = fen::Ld16(r, r[fen::SP] + 8 + kD6);
    r[2] = fen::Ld16(r, r[fen::SP] + 8 + kD8);
    if (r[5] != 0) {
        FEN_CYCLES(12);
        r[0] = (r[0] & fen::Ld16(r, r[5] + kMaskAnd)) | fen::Ld16(r, r[5] + kMaskOr);
        r[1] = (r[1] & fen::Ld16(r, r[5] + kMaskAnd + 2)) | fen::Ld16(r, r[5] + kMaskOr + 2);
        r[2] = (r[2] & fen::Ld16(r, r[5] + kMaskAnd + 4)) | fen::Ld16(r, r[5] + kMaskOr + 4);
    }
    fen::St16(r, r[fen::SP] + 20, r[0]);
    fen::St16(r, r[fen::SP] + 22, r[1]);
    r[2] = (r[2] & ~0x3FFu & 0xFFFF) | (r[9] & 0x3FF);
    fen::St16(r, r[fen::SP] + 24, r[2]);
    r[11] = fen::Ld16(r, r[fen::SP] + 8 + kD10);
    fen::St16(r, r[fen::SP] + 26, r[11]);
    r[4] = (r[1] & 0x1FF) + fen::LdS16(r, r[6] + kParamX) - kScreenXOrigin;
    r[0] = fen::Asr(fen::Lsl(r[4], 16), 16);
    FEN_CALL(HookIsOffscreenWide);
    FEN_CYCLES(3);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(-2);
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(10);
    r[1] = fen::Ld16(r, r[fen::SP] + 22);
    fen::St16(r, r[fen::SP] + 22, (r[1] & ~0x1FFu) | (r[4] & 0x1FF));
    r[4] = (fen::Lsr(r[11], 4) & 0xFFF) + fen::LdS16(r, r[6] + kParamY) - kScreenYOrigin;
    r[0] = fen::Asr(fen::Lsl(r[4], 16), 16);
    FEN_CALL(GfxIsOffscreenY);
    FEN_CYCLES(3);
    fen::Subs(r, r[0], 0);
    if (fen::NE(r)) {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(-2);
        r[fen::SP] += 28;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(12);
    r[0] = fen::Ld16(r, r[fen::SP] + 20);
    r[0] = (((r[0] & ~0xFFu) | (r[4] & 0xFF)) & ~0x2000u) | fen::Lsl(fen::Ld16(r, r[6] + kParamColourMode) & 1, 13);
    fen::St16(r, r[fen::SP] + 20, r[0]);
    // Palette number, in bits 12 to 15 of attribute 2; sums wrap at 16.
    r[2] = fen::Ld16(r, r[fen::SP] + 24);
    r[1] = fen::Lsr(r[2], 12);
    if ((r[11] & 2) == 0) {
        FEN_CYCLES(5);
        r[3] = fen::Ld8(r, r[6] + kParamPalette);
        if (fen::Ld8(r, r[6] + kParamReplacePalette) != 0)
            r[1] = r[3] & 0xF;
        else
            r[1] += r[3];
    }
    FEN_CYCLES(8);
    r[1] += fen::Ld8(r, r[6] + kParamPaletteOffset);
    r[2] = (r[2] & 0x0FFF) | fen::Lsl(r[1] & 0xF, 12);
    fen::St16(r, r[fen::SP] + 24, r[2]);
    r[0] = fen::Ld32(r, r[8] + kPanelCount);
    r[1] = fen::Ld32(r, r[8] + kPanelOam + kOamCapacity);
    fen::Subs(r, r[0], r[1]);
    if (fen::LT(r)) {
        FEN_CYCLES(5);
        r[0] = r[8] + kPanelOam;
        r[1] = r[fen::SP] + 20;
        r[2] = r[10];
        FEN_CALL(OamBufferAdd);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[8] + kPanelCount);
        fen::St32(r, r[8] + kPanelCount, r[0] + 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += 28;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 1 when a line lies outside the band the screen shows (a sprite may start 64 above it).
FEN_FUNC(GfxIsOffscreenY) {
    FEN_CYCLES(7);
    const s32 y = static_cast<s32>(r[0]);
    r[0] = y < -64 || y >= 192 ? 1 : 0;
    FEN_RETURN_LR();
}

// Adds a prepared OAM entry whose fourth halfword holds its Y in sixteenths.
FEN_FUNC(GfxOamEntryAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[3] = fen::Ld32(r, r[4] + kPanelCount);
    fen::Subs(r, r[3], kPanelEntryLimit);
    if (fen::GE(r)) {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(-1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[2]) < 0 || static_cast<s32>(r[2]) >= static_cast<s32>(kPriorityLevels)) {
        FEN_CYCLES(3);
        r[0] = static_cast<u32>(-2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kPanelOam + kOamCapacity);
    fen::Subs(r, r[3], r[0]);
    if (fen::LT(r)) {
        FEN_CYCLES(16);
        r[12] = fen::Ld32(r, kEntryYMaskPool) & 0xFF;
        r[0] = fen::Ld16(r, r[1]) & 0xFF00;
        r[3] = fen::Lsr(fen::Ld16(r, r[1] + 6), 4) & r[12];
        fen::St16(r, r[fen::SP], r[0] | r[3]);
        fen::St16(r, r[fen::SP] + 2, fen::Ld16(r, r[1] + 2));
        fen::St16(r, r[fen::SP] + 4, fen::Ld16(r, r[1] + 4));
        r[0] = r[4] + kPanelOam;
        r[1] = r[fen::SP];
        FEN_CALL(OamBufferAdd);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kPanelCount);
        fen::St32(r, r[4] + kPanelCount, r[0] + 1);
    }
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Queues one transfer into the panel's OBJ VRAM at a character name.
FEN_FUNC(GfxPanelQueueXfer) {
    FEN_CYCLES(14);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    r[12] = r[1];
    fen::OutArg(r, 0, fen::InArg<fen::u8>(r, f, 0));
    fen::OutArg(r, 1, fen::InArg<fen::u8>(r, f, 1));
    r[1] = CharNameOffset(r, r[0], r[2], kUnitTableXferPool);
    r[0] = fen::Ld32(r, r[0] + kPanelXferList);
    r[2] = r[12];
    FEN_CALL(GfxXferListAdd);
    FEN_CYCLES(2);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// GfxPanelCopyTiles on panel n of the panel block.
FEN_FUNC(GfxPanelCopyTilesNo) {
    FEN_CYCLES(12);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    r[12] = fen::InArg(r, f, 0);
    fen::OutArg(r, 0, r[3]);
    r[3] = r[2];
    r[2] = r[1];
    r[1] = r[0];
    // The block's global, through the pool word GfxPanelsCreate stores it by.
    r[0] = fen::Ld32(r, fen::Ld32(r, kBlockGlobalPool)) + r[12] * kPanelSize;
    FEN_CALL(GfxPanelCopyTiles);
    FEN_CYCLES(2);
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// The identity attribute mask: keep every bit, add none.
FEN_FUNC(GfxAttrMaskInit) {
    FEN_CYCLES(10);
    r[1] = fen::Ld32(r, kAttrMaskIdentityPool);
    r[2] = 0;
    fen::St16(r, r[0] + kMaskAnd, r[1]);
    fen::St16(r, r[0] + kMaskAnd + 2, r[1]);
    fen::St16(r, r[0] + kMaskAnd + 4, r[1]);
    fen::St16(r, r[0] + kMaskOr, r[2]);
    fen::St16(r, r[0] + kMaskOr + 2, r[2]);
    fen::St16(r, r[0] + kMaskOr + 4, r[2]);
    FEN_RETURN_LR();
}

// Sets an attribute mask's three AND and three OR halfwords.
FEN_FUNC(GfxAttrMaskSet) {
    FEN_CYCLES(11);
    fen::St16(r, r[0] + kMaskAnd, r[1]);
    fen::St16(r, r[0] + kMaskAnd + 2, r[2]);
    fen::St16(r, r[0] + kMaskAnd + 4, r[3]);
    r[12] = fen::InArg(r, f, 0);
    fen::St16(r, r[0] + kMaskOr, r[12]);
    r[12] = fen::InArg(r, f, 1);
    fen::St16(r, r[0] + kMaskOr + 2, r[12]);
    r[12] = fen::InArg(r, f, 2);
    fen::St16(r, r[0] + kMaskOr + 4, r[12]);
    FEN_RETURN_LR();
}

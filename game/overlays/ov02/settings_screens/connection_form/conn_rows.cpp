// The connection form's rows: each visible row's value on the text canvas, the
// list's map for the first row, and the frame or choice objects of each slot.
#include "game/overlays/ov02/settings_screens/connection_form/conn_form.h"

using namespace ov02;
using namespace ov02::conn_form;

namespace {
constexpr u32 kRedrawMapOffsetsPool = 0x02341350, kSpaceCharPool = 0x02341928, kAddressFormatPool = 0x023419C0,
              kFrameCellsPool = 0x023417D4, kFramePositionMaskPool = 0x023417D8;
constexpr u32 kOffView = 0x1000000, kPriority3 = 0xC00;
constexpr u32 kTextX = 72, kAddressX = 95, kLineChars = 16, kNameMax = 32;

// r[0] = a u8 of the form's work record.
FEN_INLINE u32 WorkByte(u32* r, u32 offset) { return fen::Ld8(r, FormWork(r) + offset); }

// Ov2TextDraw (canvas, x, y, 2; value, text, 1).
FEN_INLINE fen::Flow DrawText(fen::Frame& f, u32* r, u32 x, u32 y, u32 value, u32 text, u32 nth) {
    FEN_CYCLES(8);
    r[fen::SP] -= 12;
    fen::OutArg(r, 0, value);
    fen::OutArg(r, 1, text);
    fen::OutArg(r, 2, 1);
    r[0] = fen::Ld32(r, FormWork(r) + kCfCanvas);
    r[1] = x, r[2] = y, r[3] = 2;
    if (nth == 1)
        FEN_CALL_NTH(Ov2TextDraw, 1);
    else
        FEN_CALL_NTH(Ov2TextDraw, 2);
    r[fen::SP] += 12;
    return fen::Flow::Next;
}
// Widens text[from, to) into the string, spaces shown as the font's blank.
FEN_INLINE void Widen(u32* r, u32 string, u32 text, u32 from, u32 to) {
    const u32 space = fen::Ld32(r, kSpaceCharPool) & 0xFFFF;
    for (u32 i = from; i < to; i++) {
        const u32 c = fen::Ld8(r, text + i);
        fen::St16(r, string + 2 * (i - from), c == 0x20 ? space : c);
    }
}
// RowFrame (kind, state, slot).
FEN_INLINE fen::Flow Frame(fen::Frame& f, u32* r, u32 kind, u32 state, u32 slot, u32 nth) {
    FEN_CYCLES(4);
    r[0] = kind, r[1] = state, r[2] = slot;
    FEN_CALL_NTH(Ov2ConnFormRowFrame, nth);
    return fen::Flow::Next;
}
} // namespace

// Draws the four visible rows: values, the list's map for the first row, frames; then places the objects.
FEN_FUNC(Ov2ConnFormRedraw) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_DO(FirstRow(f, r));
    r[4] = r[0];
    r[6] = FormWork(r);
    r[0] = fen::Ld32(r, r[6] + kCfCanvas), r[1] = 0;
    FEN_CALL(Ov2StepCallback);
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + r[5], r[1] = r[5];
        FEN_CALL(Ov2ConnFormRowValue);
    }
    FEN_CYCLES(6);
    const u32 offset = fen::Ld16(r, fen::Ld32(r, kRedrawMapOffsetsPool) + 2 * r[4]);
    r[0] = fen::Ld32(r, r[6] + kCfMap) + 2 * offset, r[1] = 0, r[2] = 30, r[3] = 19;
    FEN_CALL(Ov2MapStageWrite);
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(4);
        r[0] = r[4] + r[5], r[1] = r[5];
        FEN_CALL(Ov2ConnFormRowFrames);
    }
    FEN_CALL(Ov2MapStageUpload);
    r[0] = fen::Ld32(r, r[6] + kCfCanvas);
    FEN_CALL(Ov2BgCanvasMarkDirty);
    FEN_CALL(Ov2ConnFormObjectsPlace);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One row's value: the name, the key as asterisks, or an address when it is set by hand.
FEN_FUNC(Ov2ConnFormRowValue) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 36;
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(Ov2RecordAt1024);
    r[6] = r[0];
    u32 address = 0;
    switch (r[4]) {
    case 0:
        r[0] = r[6] + kWorkName, r[1] = r[5];
        FEN_CALL_NTH(Ov2ConnFormRowText, 1);
        break;
    case 1: {
        FEN_CYCLES(8);
        const u32 kind = fen::Ld8(r, r[6] + kWorkKeyKind);
        u32 n = 0;
        switch (kind & 3) {
        case 1: n = 10; break;
        case 2: n = 26; break;
        case 3: n = 32; break;
        default: break;
        }
        if (n == 0) break;
        if (kind >> 2 == 1) n /= 2;
        r[0] = r[fen::SP], r[1] = 0, r[2] = 33;
        FEN_CALL(SysByteFill);
        r[0] = r[fen::SP], r[1] = '*', r[2] = n;
        FEN_CALL(MemSet);
        r[0] = r[fen::SP], r[1] = r[5];
        FEN_CALL_NTH(Ov2ConnFormRowText, 2);
        break;
    }
    case 3:
    case 4:
    case 5:
        if (fen::Ld8(r, r[6] + kWorkFlagA) == 0)
            address = r[6] + (r[4] == 3 ? kWorkAddress : r[4] == 4 ? kWorkMask : kWorkGateway);
        break;
    case 7:
    case 8:
        if (fen::Ld8(r, r[6] + kWorkFlagB) == 0) address = r[6] + (r[4] == 7 ? kWorkServerA : kWorkServerB);
        break;
    default: // the choice rows have no text
        break;
    }
    if (address != 0) {
        r[0] = address, r[1] = r[5];
        FEN_CALL(Ov2ConnFormRowAddress);
    }
    r[fen::SP] += 36;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A text row: up to 16 characters on one line a little lower, a longer text on two.
FEN_FUNC(Ov2ConnFormRowText) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 36;
    r[4] = r[0], r[5] = r[1];
    r[7] = r[fen::SP];
    r[0] = r[7], r[1] = 0, r[2] = 34;
    FEN_CALL_NTH(SysByteFill, 1);
    r[0] = r[4], r[1] = kNameMax;
    FEN_CALL(Ov2StrLengthMax);
    r[6] = r[0];
    FEN_CYCLES(4 + 3 * kLineChars);
    Widen(r, r[7], r[4], 0, r[6] < kLineChars ? r[6] : kLineChars);
    u32 y = kFormRowHeight * r[5] + 2;
    if (r[6] <= kLineChars) y += 5;
    FEN_DO(DrawText(f, r, kTextX, y, 8, r[7], 1));
    if (r[6] > kLineChars) {
        r[0] = r[7], r[1] = 0, r[2] = 34;
        FEN_CALL_NTH(SysByteFill, 2);
        FEN_CYCLES(4 + 3 * kLineChars);
        Widen(r, r[7], r[4], kLineChars, r[6]);
        FEN_DO(DrawText(f, r, kTextX, kFormRowHeight * r[5] + 14, 8, r[7], 2));
    }
    r[fen::SP] += 36;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// An address row: the four bytes through the game's format, widened and drawn.
FEN_FUNC(Ov2ConnFormRowAddress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0], r[5] = r[1];
    const u32 text = r[fen::SP] + 12, wide = r[fen::SP] + 28;
    fen::OutArg(r, 0, fen::Ld8(r, r[4] + 1));
    fen::OutArg(r, 1, fen::Ld8(r, r[4] + 2));
    fen::OutArg(r, 2, fen::Ld8(r, r[4] + 3));
    r[0] = text, r[1] = 16, r[2] = fen::Ld32(r, kAddressFormatPool), r[3] = fen::Ld8(r, r[4]);
    FEN_CALL(SysVariadicForwardB);
    r[0] = wide, r[1] = text, r[2] = 16;
    FEN_CALL(Ov2TextWiden);
    FEN_DO(DrawText(f, r, kAddressX, kFormRowHeight * r[5] + 8, 7, wide, 1));
    r[fen::SP] += 64;
    FEN_POP_RETURN(kR4 | kR5);
}

// The frames of one row: its availability, or for a choice row the two choices with their flash.
FEN_FUNC(Ov2ConnFormRowFrames) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1];
    FEN_CALL(Ov2RecordAt1024);
    r[6] = r[0];
    const u32 autoAddress = fen::Ld8(r, r[6] + kWorkFlagA);
    switch (r[4]) {
    case 0:
    case 1:
        r[0] = kItemName;
        FEN_CALL(Ov2ConnFormItemEnabled);
        FEN_DO(Frame(f, r, 0, r[0] == 0 ? 2 : 0, r[5], 1));
        break;
    case 2: {
        const u32 s2 = WorkByte(r, kCfFlash) != 0, s3 = WorkByte(r, kCfFlash + 1) != 0;
        FEN_DO(Frame(f, r, autoAddress != 0 ? 4 : 3, s3, r[5], 2));
        FEN_DO(Frame(f, r, autoAddress != 0 ? 1 : 2, s2, r[5], 3));
        break;
    }
    case 3:
    case 4:
    case 5: FEN_DO(Frame(f, r, 0, autoAddress != 0 ? 2 : 0, r[5], 4)); break;
    case 6: {
        const u32 autoServer = fen::Ld8(r, r[6] + kWorkFlagB);
        const u32 s7 = WorkByte(r, kCfFlash + 2) != 0 ? 1 : autoServer == 0 && autoAddress == 0 ? 2 : 0;
        const u32 s8 = WorkByte(r, kCfFlash + 3) != 0;
        FEN_DO(Frame(f, r, autoServer != 0 ? 4 : 3, s8, r[5], 5));
        FEN_DO(Frame(f, r, autoServer != 0 ? 1 : 2, s7, r[5], 6));
        break;
    }
    case 7:
    case 8: FEN_DO(Frame(f, r, 0, fen::Ld8(r, r[6] + kWorkFlagB) != 0 ? 2 : 0, r[5], 7)); break;
    default: break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// One frame object in one state: its cell, its column, priority 3; cell 0 moves it out of view.
FEN_FUNC(Ov2ConnFormRowFrame) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    const u32 columns = r[fen::SP];
    fen::St16(r, columns + 0, 204), fen::St16(r, columns + 2, 192), fen::St16(r, columns + 4, 192);
    fen::St16(r, columns + 6, 143), fen::St16(r, columns + 8, 143);
    if (r[4] == 1 || r[4] == 2) {
        r[0] = r[6];
        FEN_CALL(Ov2ConnFormSlotRow);
        r[7] = fen::Ld32(r, FormWork(r) + (r[0] == 2 ? kCfYesRow2 : kCfYesRow6));
    } else {
        r[7] = fen::Ld32(r, FormWork(r) + kCfFrames + 4 * r[6]);
    }
    FEN_CYCLES(5);
    const u32 cell = fen::Ld8(r, fen::Ld32(r, kFrameCellsPool) + 3 * r[4] + r[5]);
    const u32 mask = fen::Ld32(r, kFramePositionMaskPool);
    if (cell == 0) {
        fen::St32(r, r[7], (fen::Ld32(r, r[7]) & mask) | kOffView);
    } else {
        r[0] = 0, r[1] = cell, r[2] = r[7];
        FEN_CALL(Ov2FrameCopy);
        FEN_CYCLES(6);
        const u32 x = fen::Ld16(r, columns + 2 * r[4]);
        fen::St32(r, r[7], (fen::Ld32(r, r[7]) & fen::Ld32(r, kFramePositionMaskPool)) | (x & kSprX) << kSprXShift);
        fen::St16(r, r[7] + kSprAttr2, fen::Ld16(r, r[7] + kSprAttr2) | kPriority3);
    }
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The visible slot showing a row, or -1.
FEN_FUNC(Ov2ConnFormRowSlot) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(FirstRow(f, r));
    for (u32 slot = 0; slot < 4; slot++) {
        FEN_CYCLES(3);
        if (r[0] + slot == r[4]) {
            r[0] = slot;
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = ~0u;
    FEN_POP_RETURN(kR4);
}

// The row a visible slot shows.
FEN_FUNC(Ov2ConnFormSlotRow) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(FirstRow(f, r));
    r[0] += r[4];
    FEN_POP_RETURN(kR4);
}

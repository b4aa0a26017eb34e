// The focus entity's status line: labels and numbers from a small glyph font
// and a three-part gauge, drawn as display objects; numbers drawn centred in
// 8 x 8 digits; two resource loaders, two veneers and an empty routine of the
// same stretch.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// DisplayObj fields written here.
constexpr u32 kDoX = 0x00, kDoY = 0x02, kDoCorner3X = 0x08, kDoCorner3Y = 0x0A, kDoCorner4X = 0x0C,
              kDoCorner4Y = 0x0E, kDoCorner2X = 0x04, kDoCorner2Y = 0x06, kDoAttr14 = 0x14, kDoGlyph = 0x16,
              kDoWord20 = 0x20, kDoColours = 0x24, kDoHalf2A = 0x2A, kDoByte2F = 0x2F, kDoByte3C = 0x3C,
              kDoByte3E = 0x3E;
constexpr u32 kDisplayObjBytes = 64, kGlyphRowBytes = 8, kGlyphWidth = 4, kGlyphHeight = 6;
// The colour table's record: the overlay's word for it (the shade's).
constexpr u32 kColourRecordPool = 0x022ED7F8, kColourBase = 0xE0, kColoursPerBank = 256;
constexpr u32 kInitRecordPool = 0x02335860, kNumbersRecordPool = 0x02335984, kGlyphRecordPool = 0x023359F4,
              kLineRecordPool = 0x02335F30, kGaugeCapPool = 0x02335F34, kScreenFlagPool = 0x02335F38,
              kCentredRecordPool = 0x023360F8;
constexpr u32 kHeldByte = 0x12, kGlyphBank = 2, kDigitRowsB = 10;

constexpr u32 kLabelFloor = 24, kLabelFloorEnd = 20, kLabelLevel = 21, kLabelPoints = 22, kLabelSlash = 23;
constexpr u32 kGaugeFull = 25, kGaugeCurrent = 28, kGaugeRest = 27;
constexpr u32 kGaugeX = 144, kGaugeMax = 112, kPointsX = 72, kSpecialX = 24;
constexpr u32 kColourPlain = 0x10, kColourAlt = 0x20, kColourEmpty = 0x30, kScreenBit = 0x10;
constexpr u32 kNoNumber = 9999;

// The glyph table: word +4 of the record that word +4 of the pool's record
// addresses.
u32 Glyphs(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, pool) + 4) + 4); }
void CopyGlyph(u32* r, u32 obj, u32 row) {
    for (u32 b = 0; b < kGlyphRowBytes; b += 2) fen::St16(r, obj + kDoGlyph + b, fen::Ld16(r, row + b));
}
void SetGlyph(u32* r, u32 obj, u32 u, u32 v, u32 w, u32 h) {
    fen::St16(r, obj + kDoGlyph + 0, u);
    fen::St16(r, obj + kDoGlyph + 2, v);
    fen::St16(r, obj + kDoGlyph + 4, w);
    fen::St16(r, obj + kDoGlyph + 6, h);
}
} // namespace

// The address of colour entry r1 of bank r0.
FEN_FUNC(ColourEntryPtr) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kColourRecordPool)) + kColourBase) +
           (r[0] * kColoursPerBank + r[1]) * 2;
    FEN_RETURN_LR();
}

// The number of decimal digits of r0 (its magnitude taken as 16 bits); 1 for 0.
FEN_FUNC(DecimalDigitCount) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (static_cast<s32>(r[0]) < 0) r[0] = fen::Sext16(0 - r[0]);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    for (r[4] = 0; r[0] != 0; r[4]++) {
        FEN_CYCLES(4);
        r[1] = 10;
        FEN_CALL(HookDivS32);
        r[0] = fen::Sext16(r[0]);
    }
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// DisplayObj r0 set up for a glyph of colour bank r1; the line's hold cleared.
FEN_FUNC(DisplayObjInit) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(10);
    fen::St8(r, r[4] + kDoByte3C, 0);
    fen::St16(r, r[4] + kDoHalf2A, 40);
    fen::St8(r, r[4] + kDoByte3E, 0);
    fen::St16(r, r[4] + kDoAttr14, fen::Ld16(r, fen::Ld32(r, kInitRecordPool)));
    fen::St32(r, r[4] + kDoWord20, 0x1000);
    r[0] = fen::Sext16(r[5]);
    r[1] = 0;
    FEN_CALL(ColourEntryPtr);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kDoColours, r[0]);
    fen::St8(r, fen::Ld32(r, kInitRecordPool) + kHeldByte, 0);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// Glyph row r3 drawn with DisplayObj r0 at (r1, r2) in colour stack word 0 of
// bank 2; the glyph's width.
FEN_FUNC(DrawGlyph) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[3];
    fen::St16(r, r[4] + kDoX, r[1]);
    fen::St16(r, r[4] + kDoY, r[2]);
    r[0] = kGlyphBank;
    r[1] = fen::InArg(r, f, 0);
    FEN_CALL(ColourEntryPtr);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kDoColours, r[0]);
    r[5] = Glyphs(r, kGlyphRecordPool) + kGlyphRowBytes * r[5];
    CopyGlyph(r, r[4], r[5]);
    r[0] = r[4];
    FEN_CALL(ObjRecVeneer1f2a0);
    FEN_CYCLES(2);
    r[0] = fen::Ld16(r, r[5] + kGlyphWidth);
    FEN_POP_RETURN(kR4 | kR5);
}

// Value r2 drawn right-aligned so that its first digit starts at x r0, y r1
// (r3 the second digit set); the width drawn.
FEN_FUNC(DrawNumberGlyphs) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kDisplayObjBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3] != 0 ? kDigitRowsB : 0;
    r[0] = r[fen::SP];
    r[1] = kGlyphBank;
    FEN_CALL(DisplayObjInit);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_CALL(DecimalDigitCount);
    FEN_CYCLES(6);
    r[8] = r[0]; // n
    r[10] = Glyphs(r, kNumbersRecordPool);
    r[9] = fen::Ld16(r, r[10] + kGlyphWidth); // w
    r[4] = fen::Sext16(r[4] + r[9] * (r[8] - 1));
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(r[8]); i++) {
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kDoX, r[4] - i * r[9]);
        fen::St16(r, r[fen::SP] + kDoY, r[5]);
        r[0] = r[6];
        r[1] = 10;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(6);
        r[6] = fen::Sext16(r[0]);
        r[1] = r[10] + kGlyphRowBytes * fen::Sext16(r[7] + r[1]);
        r[9] = fen::Ld16(r, r[1] + kGlyphWidth);
        CopyGlyph(r, r[fen::SP], r[1]);
        r[0] = r[fen::SP];
        FEN_CALL(ObjRecVeneer1f2a0);
    }
    FEN_CYCLES(3);
    r[0] = fen::Sext16(r[8] * r[9]);
    r[fen::SP] += kDisplayObjBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

namespace {
// A label glyph at x r4, y 0 in colour r7 with the line's DisplayObj at sp;
// x advanced by its width.
fen::Flow Label(fen::Frame& f, u32* r, u32 row, u32 nth) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[7]);
    r[0] = r[fen::SP] + 8;
    r[1] = r[4];
    r[2] = 0;
    r[3] = row;
    FEN_CALL_NTH(DrawGlyph, nth);
    r[4] += r[0];
    return fen::Flow::Next;
}
fen::Flow Number(fen::Frame& f, u32* r, u32 value, u32 nth) {
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = 0;
    r[2] = value;
    r[3] = fen::Ld8(r, ModeState(r) + kMsFollowedIsLeader) == 0 ? 1 : 0;
    FEN_CALL_NTH(DrawNumberGlyphs, nth);
    r[4] += r[0];
    return fen::Flow::Next;
}
// One part of the gauge: from x0 to x1, glyph row `row`, half +0x2A.
fen::Flow GaugePart(fen::Frame& f, u32* r, u32 x0, u32 x1, u32 row, u32 half2A, u32 nth) {
    FEN_CYCLES(14);
    const u32 obj = r[fen::SP] + 8 + kDisplayObjBytes;
    const u32 glyph = Glyphs(r, kLineRecordPool) + kGlyphRowBytes * row;
    const u32 h = fen::Ld16(r, glyph + kGlyphHeight);
    fen::St16(r, obj + kDoX, x0);
    fen::St16(r, obj + kDoY, 0);
    fen::St16(r, obj + kDoCorner2X, x1);
    fen::St16(r, obj + kDoCorner2Y, 0);
    fen::St16(r, obj + kDoCorner3X, x0);
    fen::St16(r, obj + kDoCorner3Y, h);
    fen::St16(r, obj + kDoCorner4X, x1);
    fen::St16(r, obj + kDoCorner4Y, h);
    CopyGlyph(r, obj, glyph);
    fen::St16(r, obj + kDoHalf2A, half2A);
    r[0] = obj;
    FEN_CALL_NTH(ObjRecVeneer1f2a0, nth);
    return fen::Flow::Next;
}
} // namespace

// The focus entity's status line: floor, level, points and their maximum,
// and the gauge; nothing while the line is held or nobody is followed.
FEN_FUNC(DrawStatusLine) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 8 + 2 * kDisplayObjBytes; // the stacked argument, the labels' and the gauge's objects
    r[5] = fen::Ld32(r, ModeState(r) + kMsFollowed);
    r[11] = fen::Ld32(r, kLineRecordPool); // H
    if (r[5] == 0 || fen::Ld32(r, r[5] + kEntKind) == 0 || fen::Ld8(r, r[11] + kHeldByte) != 0) {
        r[fen::SP] += 8 + 2 * kDisplayObjBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(12);
    r[6] = fen::Ld32(r, r[5] + kEntData);
    r[8] = fen::LdS16(r, r[6] + kDataBonusMax) + fen::LdS16(r, r[6] + kDataBaseMax); // a
    if (static_cast<s32>(r[8]) > static_cast<s32>(fen::Ld32(r, kGaugeCapPool))) r[8] = fen::Ld32(r, kGaugeCapPool);
    r[9] = fen::LdS16(r, r[6] + kDataPoints); // cur
    r[0] = r[5];
    FEN_CALL(EntityPointsBelowQuarter);
    FEN_CYCLES(4);
    r[10] = r[0] != 0 ? 1 : 0; // act
    r[0] = fen::Ld16(r, r[6] + kDataHalf146) | fen::Ld16(r, r[6] + kDataHalf148) << 16;
    FEN_CALL(Num1000Ceil);
    FEN_CYCLES(4);
    const bool zero = r[0] == 0;
    const u32 w = fen::Ld32(r, fen::Ld32(r, kScreenFlagPool));
    r[7] = kColourPlain;
    if (r[10] != 0) {
        r[7] = (w & kScreenBit) ? kColourAlt : kColourPlain;
        r[0] = (w & kScreenBit) ? 0 : 1;
        r[1] = 0;
        FEN_CALL_NTH(WindowScreenFlagSet, 1);
    } else {
        FEN_CALL_NTH(SetWindowScreenFlagByMode, 1);
    }
    FEN_CYCLES(3);
    if (zero) {
        if (w & kScreenBit) r[7] = kColourEmpty;
        if (r[10] == 0) {
            if (w & kScreenBit) {
                r[0] = 3;
                r[1] = 0;
                FEN_CALL_NTH(WindowScreenFlagSet, 2);
            } else {
                FEN_CALL_NTH(SetWindowScreenFlagByMode, 2);
            }
        }
    }

    // The labels and numbers, left to right.
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + 8;
    r[1] = kGlyphBank;
    FEN_CALL(DisplayObjInit);
    r[4] = 0; // x
    FEN_CALL(GridKindDispatch);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[4] = kSpecialX;
    } else {
        r[0] = fen::Ld8(r, ModeState(r) + kMsAreaId);
        FEN_CALL(Def12Flag);
        FEN_CYCLES(2);
        if (r[0] == 0) FEN_DO(Label(f, r, kLabelFloor, 1));
        FEN_DO(Number(f, r, fen::LdS16(r, ModeState(r) + kMsFloorBase) + fen::Ld8(r, ModeState(r) + kMsFloor), 1));
        FEN_DO(Label(f, r, kLabelFloorEnd, 2));
    }
    FEN_DO(Label(f, r, kLabelLevel, 3));
    FEN_DO(Number(f, r, fen::Ld8(r, r[6] + kDataLevel), 2));
    r[4] = kPointsX;
    FEN_DO(Label(f, r, kLabelPoints, 4));
    FEN_DO(Number(f, r, r[9], 3));
    FEN_DO(Label(f, r, kLabelSlash, 5));
    FEN_DO(Number(f, r, r[8], 4));

    // The gauge: the capacity, the current value and the rest, 112 pixels at most.
    FEN_CYCLES(3);
    if (static_cast<s32>(r[8]) >= 0) {
        r[4] = r[fen::SP] + 8 + kDisplayObjBytes;
        r[0] = r[4];
        FEN_CALL(GfxParams64Init);
        FEN_CYCLES(10);
        fen::St8(r, r[4] + kDoByte3C, 5);
        fen::St8(r, r[4] + kDoByte3E, 40);
        fen::St16(r, r[4] + kDoAttr14, fen::Ld16(r, r[11]));
        fen::St32(r, r[4] + kDoWord20, 0x1000);
        r[0] = kGlyphBank;
        r[1] = 0;
        FEN_CALL(ColourEntryPtr);
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kDoColours, r[0]);
        r[8] = static_cast<s32>(r[8]) > static_cast<s32>(kGaugeMax) ? kGaugeMax : r[8];  // A
        r[10] = static_cast<s32>(r[9]) > static_cast<s32>(kGaugeMax) ? kGaugeMax : r[9]; // B
        FEN_DO(GaugePart(f, r, kGaugeX, kGaugeX + r[8], kGaugeFull, 16, 1));
        if (static_cast<s32>(r[9]) > 0) FEN_DO(GaugePart(f, r, kGaugeX, kGaugeX + r[10], kGaugeCurrent, 0, 2));
        if (static_cast<s32>(r[8]) > static_cast<s32>(r[10]))
            FEN_DO(GaugePart(f, r, kGaugeX + r[10], kGaugeX + r[8], kGaugeRest, 0, 3));
    }
    r[fen::SP] += 8 + 2 * kDisplayObjBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Stack word 1 drawn in 8 x 8 digits centred on x r0 at y r1 (r3 the
// attribute byte, stack halfword 0 the colour row, stack byte 2 a sign
// glyph); 9999 draws its own wide glyph.
FEN_FUNC(DrawCentredNumber) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kDisplayObjBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[7] = fen::InArg(r, f, 1); // the value
    r[0] = r[fen::SP];
    FEN_CALL(GfxParams64Init);
    FEN_CYCLES(6);
    fen::St8(r, r[fen::SP] + kDoByte3E, 0x21);
    fen::St8(r, r[fen::SP] + kDoByte3C, 0);
    fen::St32(r, r[fen::SP] + kDoWord20, 0);
    r[0] = 0;
    r[1] = fen::Sext16(fen::InArg<u16>(r, f, 0) * 16);
    FEN_CALL(ColourEntryPtr);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kDoColours, r[0]);
    fen::St8(r, r[fen::SP] + kDoByte2F, r[6]);
    fen::St16(r, r[fen::SP] + kDoAttr14, fen::Ld16(r, fen::Ld32(r, kCentredRecordPool) + 8));
    fen::St16(r, r[fen::SP] + kDoHalf2A, 0x31);
    if (r[7] == kNoNumber) {
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + kDoX, r[4]);
        fen::St16(r, r[fen::SP] + kDoY, r[5]);
        fen::St16(r, r[fen::SP] + kDoCorner3X, 16);
        fen::St16(r, r[fen::SP] + kDoCorner3Y, 4);
        SetGlyph(r, r[fen::SP], 96, 0, 32, 8);
        r[0] = r[fen::SP];
        FEN_CALL_NTH(ObjRecVeneer1f2a0, 1);
        r[fen::SP] += kDisplayObjBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    r[0] = r[7];
    FEN_CALL(DecimalDigitCount);
    FEN_CYCLES(4);
    r[8] = r[0];                         // n
    r[9] = fen::Sext16(r[4] - 4 * r[8]); // x0
    if (fen::InArg<u8>(r, f, 2) != 0) {
        FEN_CYCLES(6);
        fen::St16(r, r[fen::SP] + kDoX, r[9]);
        fen::St16(r, r[fen::SP] + kDoY, r[5]);
        SetGlyph(r, r[fen::SP], static_cast<s32>(r[7]) >= 0 ? 80 : 88, 0, 8, 8);
        r[0] = r[fen::SP];
        FEN_CALL_NTH(ObjRecVeneer1f2a0, 2);
        r[9] = fen::Sext16(r[9] + 8);
    }
    FEN_CYCLES(3);
    if (static_cast<s32>(r[7]) < 0) r[7] = fen::Sext16(0 - r[7]);
    for (r[10] = 0; static_cast<s32>(r[10]) < static_cast<s32>(r[8]); r[10]++) {
        FEN_CYCLES(4);
        r[0] = r[7];
        r[1] = 10;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(10);
        r[7] = fen::Sext16(r[0]);
        fen::St16(r, r[fen::SP] + kDoX, r[9] + 8 * r[8] - 8 - 8 * r[10]);
        fen::St16(r, r[fen::SP] + kDoY, r[5]);
        fen::St16(r, r[fen::SP] + kDoCorner3X, 0);
        fen::St16(r, r[fen::SP] + kDoCorner3Y, 0);
        SetGlyph(r, r[fen::SP], r[1] * 8, 0, 8, 8);
        r[0] = r[fen::SP];
        FEN_CALL_NTH(ObjRecVeneer1f2a0, 3);
    }
    r[fen::SP] += kDisplayObjBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// The grid's glyph resources loaded by the text module's index: one opened
// and transferred, one kept with its handle.
FEN_FUNC(LoadIndexedResources) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, 0x02335750);
    fen::St32(r, r[fen::SP] + 0, fen::Ld32(r, r[0] + 0));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[0] + 4));
    FEN_CALL_NTH(TextGlobalByte0, 1);
    FEN_CYCLES(5);
    r[2] = fen::Ld16(r, fen::Ld32(r, 0x02335754) + 2 * r[0]);
    r[0] = r[fen::SP];
    r[1] = 4;
    r[3] = 0x300;
    FEN_CALL(ResLoadOpen);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    r[1] = 0x1000;
    r[2] = 2;
    r[3] = 0;
    FEN_CALL(ResFn1e0b0);
    FEN_CALL_NTH(TextGlobalByte0, 2);
    FEN_CYCLES(5);
    r[1] = fen::Ld16(r, fen::Ld32(r, 0x02335758) + 2 * r[0]);
    r[0] = 4;
    r[2] = 0;
    FEN_CALL(ResLoadOpenAlloc);
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, 0x0233575C);
    fen::St32(r, r[4] + 4, r[0]);
    fen::St16(r, r[4] + 0, fen::Ld16(r, fen::Ld32(r, r[fen::SP] + 4) + 0xC));
    r[0] = fen::Ld32(r, r[fen::SP] + 0);
    FEN_CALL(XferQueueFreeLater);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The grid's fixed resource opened, transferred and its words kept.
FEN_FUNC(LoadFixedResource) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, 0x023357F4);
    fen::St32(r, r[fen::SP] + 0, fen::Ld32(r, r[0] + 8));
    fen::St32(r, r[fen::SP] + 4, fen::Ld32(r, r[0] + 0xC));
    r[0] = r[fen::SP];
    r[1] = 4;
    r[2] = fen::Ld32(r, 0x023357F8);
    r[3] = 0x300;
    FEN_CALL(ResLoadOpen);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    r[1] = 0;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(ResFn1e0b0);
    FEN_CYCLES(12);
    r[4] = fen::Ld32(r, r[fen::SP] + 4);
    r[0] = fen::Ld32(r, 0x023357FC);
    for (u32 b = 0; b < 8; b += 2) fen::St16(r, r[0] + b, fen::Ld16(r, r[4] + 0x10 + b));
    fen::St16(r, fen::Ld32(r, 0x02335800) + 8, fen::Ld16(r, r[4] + 0xC));
    r[0] = fen::Ld32(r, r[fen::SP] + 0);
    FEN_CALL(XferQueueFreeLater);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The routine of its word with r0 = its second word.
FEN_FUNC(StoredCallVeneer) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02335770);
    FEN_JUMP(fen::Ld32(r, 0x0233576C));
}

// The line's hold byte set to r0, then the routine of its word with r0.
FEN_FUNC(DisplayFlagSetVeneer) {
    FEN_CYCLES(5);
    fen::St8(r, fen::Ld32(r, 0x02335A08) + kHeldByte, r[0]);
    FEN_JUMP(fen::Ld32(r, 0x02335A0C));
}

// Nothing calls it.
FEN_FUNC(EmptyRoutine29) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

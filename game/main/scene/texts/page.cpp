// The page of a shown entry in the detail window: title, kind line, labelled
// values, status, grade and detail lines, and the grid of the entry's
// 34-symbol code.
#include "game/main/scene/layout.h"
#include "game/main/text/records.h"

using namespace scene;

namespace {
using text::kParamBlockSize, text::kParamNameCodes, text::kParamRefCodes, text::kParamValues, text::kParamStrings;
constexpr u32 kLineA = 300, kBufferB = 0x400, kNameBytes = 42, kNameLimit = 10;
constexpr u32 kCodeSymbols = 34, kCodeRow = 17, kLineStep = 13;
// The frame of the page: name buffers, then the three parameter blocks.
constexpr u32 kName1 = 4, kName2 = kName1 + 44, kP = kName2 + 44, kP2 = kP + kParamBlockSize,
              kP3 = kP2 + kParamBlockSize, kPageLocals = kP3 + kParamBlockSize;

u32 SignedKey2(u32 flag, u32 key2) { return flag != 0 ? key2 : 0u - key2; }
} // namespace

// Puts the entry's name, or the default name, into a name buffer.
#define PAGE_NAME(buffer, nth)                                      \
    do {                                                            \
        r[0] = fen::Ld32(r, r[4] + kViewName);                      \
        if (r[0] != 0 && fen::Ld8(r, r[0]) != 0) {                  \
            r[0] = (buffer), r[1] = kNameBytes;                     \
            FEN_CALL_NTH(MemZero8, nth);                            \
            r[0] = (buffer), r[1] = fen::Ld32(r, r[4] + kViewName); \
            r[2] = kNameLimit;                                      \
            FEN_CALL_NTH(TextCopyBounded, nth);                     \
        } else {                                                    \
            r[0] = (buffer), r[1] = fen::Ld32(r, 0x02061BD0);       \
            FEN_CALL_NTH(TextCopyByIdVeneer, nth);                  \
        }                                                           \
    } while (0)

// Draws the page of a shown entry into a window.
FEN_FUNC(EntryViewDrawPage) {
    FEN_CYCLES(12);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= kPageLocals;
    r[4] = r[0], r[5] = r[1];
    r[0] = kLineA, r[1] = kTextHeap;
    FEN_CALL_NTH(MemAlloc, 1);
    r[6] = r[0]; // A
    r[0] = kBufferB, r[1] = kTextHeap;
    FEN_CALL_NTH(MemAlloc, 2);
    r[7] = r[0]; // B
    const u32 sp = r[fen::SP];
    const u32 keys = fen::Ld32(r, r[4] + kViewKeyPart);
    const u32 key = fen::Ld8(r, keys), key2 = fen::Ld8(r, keys + 1);
    const u32 obj = fen::Ld32(r, r[4] + kViewObject), sel = fen::Ld8(r, r[4] + kViewKindLine);
    const u32 q = fen::Ld32(r, r[4] + kViewEntry);
    const u32 objKind = obj != 0 ? fen::Ld8(r, obj) : 0;
    // Title.
    if (obj == 0) {
        r[0] = r[5], r[1] = 4, r[2] = 0, r[3] = fen::Ld32(r, 0x02061BE0);
        FEN_CALL_NTH(TextDrawId, 1);
    } else if (fen::Ld32(r, r[4] + kViewName16) != 0 && fen::Ld16(r, fen::Ld32(r, r[4] + kViewName16)) != 0) {
        r[0] = r[7], r[1] = fen::Ld32(r, r[4] + kViewName16), r[2] = 18, r[3] = 0;
        FEN_CALL_NTH(TextWideToChars, 1);
        fen::St8(r, r[0], 0);
        r[0] = r[5], r[1] = 4, r[2] = 0, r[3] = r[7];
        FEN_CALL_NTH(TextDrawString, 1);
    } else {
        PAGE_NAME(sp + kName1, 1);
        r[0] = sp + kP;
        FEN_CALL_NTH(ParamBlockInit, 1);
        fen::St32(r, sp + kP + kParamStrings, sp + kName1);
        fen::OutArg(r, 0, sp + kP);
        r[0] = r[7], r[1] = 256, r[3] = 0;
        r[2] = fen::Ld32(r, objKind == 5 || objKind == 7 ? 0x02061BD4 : objKind == 6 ? 0x02061BD8 : 0x02061BDC);
        FEN_CALL_NTH(TextFormatById, 1);
        r[0] = r[5], r[1] = 4, r[2] = 0, r[3] = r[7];
        FEN_CALL_NTH(TextDrawString, 2);
    }
    // Kind line at y = 17 by the page form.
    r[0] = sp + kP;
    FEN_CALL_NTH(ParamBlockInit, 2);
    const u32 form = fen::Ld8(r, r[4] + kViewForm + 1);
    if (form == 0) {
        r[0] = r[5], r[1] = 4, r[2] = 17;
        r[3] = fen::Ld32(r, objKind == 5 || objKind == 7 ? 0x02061BE4 : objKind == 6 ? 0x02061BE8 : 0x02061BEC);
        FEN_CALL_NTH(TextDrawId, 2);
    } else if (form == 9) {
        for (u32 half = 0; half < 2; half++) {
            FEN_CYCLES(10);
            r[0] = r[7], r[1] = fen::Ld32(r, r[4] + kViewLines) + 36 * half, r[2] = 18, r[3] = 0;
            FEN_CALL_NTH(TextWideToChars, 2);
            fen::St8(r, r[0], 0);
            r[0] = r[5], r[1] = 4, r[2] = 17 + 13 * half, r[3] = r[7];
            FEN_CALL_NTH(TextDrawString, 3);
        }
    } else if (form <= 8) {
        const u32 p = sp + kP;
        if (form == 2 || form == 6) fen::St32(r, p + kParamRefCodes, fen::LdS16(r, r[4] + kViewS16s + 6));
        if (form == 3) fen::St32(r, p + kParamRefCodes, fen::LdS16(r, r[4] + kViewS16s));
        if (form == 4) fen::St32(r, p + kParamRefCodes, fen::LdS16(r, r[4] + kViewS16s + 2));
        if (form == 5) {
            fen::St32(r, p + kParamNameCodes, fen::LdS16(r, r[4] + kViewS16s + 2));
            fen::St32(r, p + kParamRefCodes, fen::LdS16(r, r[4] + kViewS16s + 6));
        }
        if (form == 7 || form == 8) fen::St32(r, p + kParamRefCodes, key);
        if (form == 6 || form == 8) {
            r[0] = key;
            FEN_CALL(Def12Flag);
            fen::St32(r, p + kParamValues, SignedKey2(r[0], key2));
        }
        fen::OutArg(r, 0, p);
        fen::OutArg(r, 1, r[4]);
        r[0] = r[7], r[1] = r[6], r[2] = 17, r[3] = r[5];
        FEN_CALL(PhraseChainDraw);
    }
    // First labelled value at y = 45.
    if (sel != 15) {
        r[0] = r[5], r[1] = 4, r[2] = 45;
        r[3] = fen::Ld32(r, objKind == 5 || objKind == 7 ? 0x02061BF0 : sel == 14 ? 0x02061BF4 : 0x02061BF8);
        FEN_CALL_NTH(TextDrawId, 3);
        if (sel == 0) {
            PAGE_NAME(sp + kName2, 2);
            r[0] = r[6], r[1] = fen::Ld32(r, 0x02061BFC), r[2] = sp + kName2;
            FEN_CALL_NTH(EntryStrPrintFormat, 1);
            r[0] = r[5], r[1] = 66, r[2] = 45, r[3] = r[6];
            FEN_CALL_NTH(TextDrawString, 4);
        } else if (q != 0 && fen::Ld8(r, q + kEntryKind) == 14) {
            r[0] = r[5], r[1] = 66, r[2] = 45, r[3] = fen::Ld32(r, 0x02061C00);
            FEN_CALL_NTH(TextDrawId, 4);
        } else {
            r[0] = fen::LdS16(r, r[4] + kViewS16s);
            FEN_CALL(KindNameText);
            r[2] = r[0];
            r[0] = r[6], r[1] = fen::Ld32(r, 0x02061C04);
            FEN_CALL_NTH(EntryStrPrintFormat, 2);
            r[0] = r[5], r[1] = 66, r[2] = 45, r[3] = r[6];
            FEN_CALL_NTH(TextDrawString, 5);
        }
    }
    {
        const u32 t = fen::Ld8(r, r[4] + kViewValue);
        r[0] = r[7], r[1] = fen::Ld16(r, fen::Ld32(r, 0x02061C08) + 2 * t);
        FEN_CALL_NTH(TextCopyByIdVeneer, 3);
        r[0] = r[5], r[1] = t - 4 <= 2 ? 175 : 172, r[2] = 45, r[3] = r[7];
        FEN_CALL_NTH(TextDrawString, 6);
    }
    r[0] = r[5], r[1] = 108, r[2] = 1, r[3] = fen::Ld32(r, 0x02061C0C);
    FEN_CALL_NTH(TextDrawString, 7);
    r[0] = r[5], r[1] = 4, r[2] = 58, r[3] = fen::Ld32(r, 0x02061C10);
    FEN_CALL_NTH(TextDrawId, 5);
    fen::OutArg(r, 0, fen::LdS16(r, r[4] + kViewS16s + 6));
    r[0] = r[6], r[1] = kLineA, r[2] = sel;
    r[3] = fen::LdS16(r, r[4] + kViewS16s + (sel == 14 ? 0 : 2));
    FEN_CALL(EntryKindLineText);
    r[0] = r[5], r[1] = 66, r[2] = 58, r[3] = r[6];
    FEN_CALL_NTH(TextDrawString, 8);
    r[8] = 71; // y
    r[0] = r[5], r[1] = 4, r[2] = r[8], r[3] = fen::Ld32(r, 0x02061C14);
    FEN_CALL_NTH(TextDrawId, 6);
    r[0] = r[4], r[1] = r[6], r[2] = 256;
    FEN_CALL(EntryViewStatusText);
    r[0] = r[5], r[1] = 66, r[2] = r[8], r[3] = r[6];
    FEN_CALL_NTH(TextDrawString, 9);
    // Value line.
    if (sel != 0) {
        r[8] += kLineStep;
        r[0] = r[5], r[1] = 4, r[2] = r[8], r[3] = fen::Ld32(r, 0x02061C18);
        FEN_CALL_NTH(TextDrawId, 7);
        r[0] = sp + kP;
        FEN_CALL_NTH(ParamBlockInit, 3);
        const u32 flag = fen::Ld8(r, r[4] + 0x49);
        if (flag <= 1) {
            const u32 value = flag == 0 ? fen::Ld8(r, r[4] + 0x4C) : fen::LdS16(r, r[4] + 0x4A);
            if (value == 0) {
                r[0] = r[6], r[1] = fen::Ld32(r, 0x02061C20);
                FEN_CALL_NTH(TextCopyByIdVeneer, 4);
            } else {
                fen::St32(r, sp + kP + (flag == 0 ? kParamRefCodes : kParamNameCodes), value);
                fen::OutArg(r, 0, sp + kP);
                r[0] = r[6], r[1] = 256, r[2] = fen::Ld32(r, flag == 0 ? 0x02061C1C : 0x02061C24), r[3] = 0;
                FEN_CALL_NTH(TextFormatById, 2);
            }
        }
        r[0] = r[5], r[1] = 66, r[2] = r[8], r[3] = r[6];
        FEN_CALL_NTH(TextDrawString, 10);
    }
    // Grade line.
    r[8] += kLineStep;
    r[0] = r[5], r[1] = 4, r[2] = r[8], r[3] = fen::Ld32(r, 0x02061C28);
    FEN_CALL_NTH(TextDrawId, 8);
    if (q != 0 && fen::Ld8(r, q + kEntryKind) == 14) {
        r[0] = r[5], r[1] = 66, r[2] = r[8], r[3] = fen::Ld32(r, 0x02061C2C);
        FEN_CALL_NTH(TextDrawId, 9);
    } else {
        r[9] = sel != 0 && q != 0 ? fen::Ld8(r, q + kEntryKind) : 0;
        r[0] = fen::Ld32(r, r[4] + kViewKeyPart), r[1] = r[9];
        FEN_CALL(EntryGradeClamped);
        r[10] = r[0];
        r[0] = fen::Ld32(r, r[4] + kViewKeyPart), r[1] = r[9];
        FEN_CALL(EntryGrade);
        r[11] = r[0];
        r[0] = r[5], r[1] = 66, r[2] = r[8], r[3] = fen::Ld32(r, fen::Ld32(r, 0x02061C34) + fen::Lsl(r[10], 2));
        FEN_CALL_NTH(TextDrawString, 11);
        r[0] = sp + kP;
        FEN_CALL_NTH(ParamBlockInit, 4);
        fen::St32(r, sp + kP + kParamValues, fen::Ld32(r, fen::Ld32(r, 0x02061C30) + fen::Lsl(r[11], 2)));
        fen::OutArg(r, 0, sp + kP);
        r[0] = r[6], r[1] = 256, r[2] = fen::Ld32(r, 0x02061C38), r[3] = 0;
        FEN_CALL_NTH(TextFormatById, 3);
        r[0] = r[5], r[1] = 86, r[2] = r[8], r[3] = r[6];
        FEN_CALL_NTH(TextDrawString, 12);
    }
    // Detail line.
    r[9] = r[8] + kLineStep;
    const u32 d = fen::Ld8(r, r[4] + kViewDetailKind);
    if (obj == 0 && sel != 15) {
        r[0] = r[5], r[1] = 4, r[2] = r[9], r[3] = fen::Ld32(r, sel == 14 ? 0x02061C3C : 0x02061C40);
        FEN_CALL_NTH(TextDrawId, 10);
        if (d <= 4 || d == 6) {
            r[0] = sp + kP2;
            FEN_CALL_NTH(ParamBlockInit, 5);
            if (d <= 1)
                fen::St32(r, sp + kP2 + kParamValues, fen::Ld32(r, r[4] + 0x20));
            else if (d <= 4)
                fen::St32(r, sp + kP2 + kParamRefCodes, fen::LdS16(r, r[4] + 0x2C));
            else
                fen::St32(r, sp + kP2 + kParamNameCodes, fen::LdS16(r, r[4] + 0x3C));
            r[0] = fen::Ld16(r, fen::Ld32(r, 0x02061C44) + 2 * d);
            FEN_CALL_NTH(TextByIdToScratch, 1);
            r[2] = r[0];
            fen::OutArg(r, 0, sp + kP2);
            r[0] = r[6], r[1] = kLineA, r[3] = 4;
            FEN_CALL_NTH(TextTagFormat, 1);
            r[0] = r[5], r[1] = 66, r[2] = r[9], r[3] = r[6];
            FEN_CALL_NTH(TextDrawString, 13);
        } else {
            r[0] = r[7], r[1] = d <= 7 ? fen::Ld16(r, fen::Ld32(r, 0x02061C44) + 2 * d) : fen::Ld32(r, 0x02061C48);
            FEN_CALL_NTH(TextCopyByIdVeneer, 5);
            r[0] = r[5], r[1] = 66, r[2] = r[9], r[3] = r[7];
            FEN_CALL_NTH(TextDrawString, 14);
        }
    } else if (obj != 0 && (objKind == 7 || objKind == 5) && (d == 2 || d == 6)) {
        r[0] = sp + kP3;
        FEN_CALL_NTH(ParamBlockInit, 6);
        if (d == 2) {
            r[0] = r[5], r[1] = 4, r[2] = r[9], r[3] = fen::Ld32(r, 0x02061C4C);
            FEN_CALL_NTH(TextDrawId, 11);
            fen::OutArg(r, 0, 0);
            r[0] = r[7], r[1] = r[4] + 0x28, r[2] = fen::Ld32(r, 0x02061C50), r[3] = 1;
            FEN_CALL(GameRecFormatName);
            fen::St32(r, sp + kP3 + kParamStrings, r[7]);
        } else {
            r[0] = r[5], r[1] = 4, r[2] = r[9], r[3] = fen::Ld32(r, 0x02061C58);
            FEN_CALL_NTH(TextDrawId, 12);
            fen::St32(r, sp + kP3 + kParamNameCodes, fen::LdS16(r, r[4] + 0x3C));
        }
        r[0] = fen::Ld32(r, d == 2 ? 0x02061C54 : 0x02061C5C);
        FEN_CALL_NTH(TextByIdToScratch, 2);
        r[2] = r[0];
        fen::OutArg(r, 0, sp + kP3);
        r[0] = r[6], r[1] = kLineA, r[3] = 4;
        FEN_CALL_NTH(TextTagFormat, 2);
        r[0] = r[5], r[1] = 66, r[2] = r[9], r[3] = r[6];
        FEN_CALL_NTH(TextDrawString, 15);
    }
    r[0] = r[5], r[1] = fen::Ld8(r, r[4] + kViewForm + 1), r[2] = q, r[3] = r[8] + 2 * kLineStep;
    FEN_CALL(EntryCodeDraw);
    r[0] = r[6];
    FEN_CALL_NTH(MemFree, 1);
    r[0] = r[7];
    FEN_CALL_NTH(MemFree, 2);
    r[fen::SP] += kPageLocals;
    FEN_POP_RETURN(kR4ToR11);
}

#undef PAGE_NAME

// Draws a page with only the entry's code.
FEN_FUNC(EntryCodePageDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0], r[5] = r[1];
    r[0] = r[4], r[1] = 4, r[2] = 0, r[3] = fen::Ld32(r, 0x02061CBC);
    FEN_CALL_NTH(TextDrawId, 1);
    r[0] = r[4], r[1] = 108, r[2] = 1, r[3] = fen::Ld32(r, 0x02061CC0);
    FEN_CALL(TextDrawString);
    r[0] = r[4], r[1] = 4, r[2] = 17, r[3] = fen::Ld32(r, 0x02061CC4);
    FEN_CALL_NTH(TextDrawId, 2);
    r[0] = r[4], r[1] = 1, r[2] = r[5], r[3] = 123;
    FEN_CALL(EntryCodeDraw);
    FEN_POP_RETURN(kR4ToR5);
}

// Draws the 34 symbols of a staged entry's code in two rows; returns the y below them.
FEN_FUNC(EntryCodeDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[fen::SP] -= 4 + 36;
    r[4] = r[0], r[5] = r[2], r[6] = r[3];
    if (r[1] == 9 || r[1] == 0 || r[5] == 0 || fen::Ld8(r, r[5] + kEntryState) != kStateStaged) {
        r[0] = r[6];
        r[fen::SP] += 4 + 36;
        FEN_POP_RETURN(kR4ToR8);
    }
    r[0] = r[4], r[1] = 4, r[2] = r[6], r[3] = fen::Ld32(r, 0x02061DC4);
    FEN_CALL(TextDrawId);
    r[6] += kLineStep;
    r[0] = r[fen::SP] + 4, r[1] = r[5];
    FEN_CALL(ShortCodeEncode);
    for (r[7] = 0; r[7] < kCodeSymbols; r[7]++) {
        FEN_CYCLES(12);
        const u32 colour = r[7] <= 4 || (r[7] >= 12 && r[7] <= 21) || r[7] >= 29 ? 68 : 67;
        u32 column;
        fen::DivS32(r[7], kCodeRow, &column);
        fen::OutArg(r, 0, colour);
        r[0] = r[4], r[1] = 19 + 11 * column, r[2] = r[6], r[3] = fen::Ld8(r, r[fen::SP] + 4 + r[7]);
        FEN_CALL(TextDrawInWindow);
        u32 next;
        fen::DivS32(r[7] + 1, kCodeRow, &next);
        if (next == 0) r[6] += kLineStep;
    }
    r[0] = r[6];
    r[fen::SP] += 4 + 36;
    FEN_POP_RETURN(kR4ToR8);
}

// The phrase editor's word grid (six word cells and two command cells a
// row), the label of each cell for the active phrase, a phrase as text and
// as character codes, and the phrase window with both phrases and the cursor.
#include "game/declarations/hooks.h"
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
constexpr u32 kCellCountPool = 0x023352E8, kDrawPool = 0x02335084, kCursorPlacePool = 0x02335150,
              kLabelPool = 0x023355C4, kLabelActivePool = 0x02335628;
constexpr u32 kFormatFitsPool = 0x023355C8, kFormatTooLongPool = 0x023355CC, kFirstCommandPool = 0x023355D0,
              kSecondCommandBothPool = 0x023355D4, kSecondCommandAPool = 0x023355D8;
constexpr u32 kSecondCommandB = 256, kUnfitWordOneText = 253;
constexpr u32 kDefTextBytes = 84, kDefScan = 80;
constexpr u32 kTagOpen = 0x5B, kTagClose = 0x5D, kSpace = 0x20;
constexpr u32 kFormatFlags = 0x400, kPhraseTextBytes = 256;
constexpr u32 kCharWidth = 12, kLineChars = 18, kGlyphColour = 23, kMarkerKind = 5;

u32 Refs(u32* r, u32 pool) { return fen::Ld32(r, pool); }
u32 Work(u32* r, u32 pool) { return fen::Ld32(r, Refs(r, pool) + kRefsWork); }
u32 CountOf(u32* r, u32 list) { return fen::Ld32(r, list + kWlCount); }

// Ov1StrPrintf(b = r4, the fit or unfit format for s, s) after the fit test against list r5.
fen::Flow FormatWord(fen::Frame& f, u32* r, u32 s, u32 nthOv1WordListFits, u32 nthOv1StrPrintf) {
    FEN_CYCLES(4);
    r[6] = s;
    r[0] = r[5];
    r[1] = s;
    FEN_CALL_NTH(Ov1WordListFits, nthOv1WordListFits);
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, r[0] != 0 ? kFormatFitsPool : kFormatTooLongPool);
    r[0] = r[4];
    r[2] = r[6];
    FEN_CALL_NTH(Ov1StrPrintf, nthOv1StrPrintf);
    return fen::Flow::Next;
}
} // namespace

// Whether cell n is the second command cell (2), the first (1) or a word (0).
FEN_FUNC(Ov1GridCellKind) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov1GridCellCount);
    FEN_CYCLES(6);
    u32 m = 0;
    fen::DivS32(r[4], 8, &m);
    if (r[4] == r[0] - 1 || m == 7)
        r[0] = 2;
    else if (r[4] == r[0] - 2 || m == 6)
        r[0] = 1;
    else
        r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// The number of grid cells: rows of six words and two command cells, the
// last row holding what is left.
FEN_FUNC(Ov1GridCellCount) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[1] = Work(r, kCellCountPool);
    r[0] = fen::Sext16(fen::LdS16(r, r[1] + kPwKindCount) + fen::LdS16(r, r[1] + kPwDefCount) + kTableWords);
    r[1] = 6;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(4);
    r[0] = fen::Sext16(r[0] * 8 + r[1] + (r[1] != 0 ? 2 : 0));
    FEN_POP_RETURN(0);
}

// The label of cell n for list L: the command texts, or the word in the fit
// or unfit format.
FEN_FUNC(Ov1GridCellLabel) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kDefTextBytes + 4;
    r[4] = r[0];
    r[7] = r[1];
    r[5] = r[2];
    r[8] = Refs(r, kLabelPool);
    r[0] = r[7];
    FEN_CALL(Ov1GridCellKind);
    FEN_CYCLES(4);
    auto done = [&]() -> fen::Flow {
        r[fen::SP] += kDefTextBytes + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    };
    const u32 work = fen::Ld32(r, r[8] + kRefsWork);
    if (r[0] == 1 || r[0] == 2) {
        u32 id;
        if (r[0] == 1)
            id = fen::Ld32(r, kFirstCommandPool);
        else if (static_cast<s32>(CountOf(r, fen::Ld32(r, work + kPwPhraseA))) > 0 &&
                 static_cast<s32>(CountOf(r, fen::Ld32(r, work + kPwPhraseB))) > 0)
            id = fen::Ld32(r, kSecondCommandBothPool);
        else if (fen::Ld32(r, work + kPwActive) == 0)
            id = fen::Ld32(r, kSecondCommandAPool);
        else
            id = kSecondCommandB;
        r[0] = r[4];
        r[1] = id;
        FEN_CALL(TextCopyByIdVeneer);
        return done();
    }
    u32 m = 0;
    const u32 w = fen::DivS32(r[7], 8, &m) * 6 + m;
    const s32 k = static_cast<s16>(fen::Ld16(r, work + kPwKindCount));
    const s32 d = static_cast<s16>(fen::Ld16(r, work + kPwDefCount));
    const s64 sw = static_cast<s32>(w);
    if (sw < static_cast<s64>(kTableWords)) {
        FEN_CYCLES(4);
        r[7] = fen::Ld16(r, fen::Ld32(r, r[8] + kRefsWordTable) + 2 * w); // the word's text id
        r[0] = r[7];
        FEN_CALL_NTH(TextByIdToScratch, 1);
        FEN_CYCLES(4);
        r[6] = r[0];
        r[0] = r[5];
        r[1] = r[6];
        FEN_CALL_NTH(Ov1WordListFits, 1);
        FEN_CYCLES(4);
        if (r[0] != 0) {
            r[1] = fen::Ld32(r, kFormatFitsPool);
        } else if (r[7] == 1) {
            r[0] = kUnfitWordOneText;
            FEN_CALL_NTH(TextByIdToScratch, 2);
            r[6] = r[0];
            r[1] = fen::Ld32(r, kFormatFitsPool);
        } else {
            r[1] = fen::Ld32(r, kFormatTooLongPool);
        }
        r[0] = r[4];
        r[2] = r[6];
        FEN_CALL_NTH(Ov1StrPrintf, 1);
        return done();
    }
    if (sw < kTableWords + static_cast<s64>(k)) {
        FEN_CALL(TextScratchBufferNext);
        FEN_CYCLES(4);
        r[6] = r[0];
        r[1] = fen::Sext16(fen::Ld16(r, fen::Ld32(r, work + kPwKinds) + 2 * (w - kTableWords)));
        FEN_CALL(KindNameCopy);
        FEN_DO(FormatWord(f, r, r[6], 2, 2));
        return done();
    }
    if (sw < kTableWords + static_cast<s64>(k) + d) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        r[1] = fen::Sext16(fen::Ld16(r, work + kPwDefIds + 2 * (w - kTableWords - static_cast<u32>(k))));
        r[2] = 0;
        FEN_CALL(IdNameWithValue);
        FEN_CYCLES(4);
        // A leading tag is left out: the label starts after its closing bracket.
        u32 s = r[fen::SP];
        if (fen::Ld8(r, s) == kTagOpen) {
            for (u32 j = 0; j <= kDefScan; j++) {
                FEN_CYCLES(3);
                const u32 c = fen::Ld8(r, r[fen::SP] + j);
                if (c == 0) break;
                if (c == kTagClose) {
                    s = r[fen::SP] + j + 1;
                    break;
                }
            }
        }
        FEN_DO(FormatWord(f, r, s, 3, 3));
    }
    return done();
}

// The cell's label for the active phrase; 0 when neither phrase is active.
FEN_FUNC(Ov1GridCellLabelActive) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[3] = Work(r, kLabelActivePool);
    const u32 active = fen::Ld32(r, r[3] + kPwActive);
    if (active > 1) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[2] = fen::Ld32(r, r[3] + (active == 0 ? kPwPhraseA : kPwPhraseB));
    FEN_CALL(Ov1GridCellLabel);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// sprintf over the game's formatter: r0..r3 spilled as one argument area
// that the caller's stack words continue.
FEN_FUNC(Ov1StrPrintf) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3);
    fen::Push(r, kLr);
    r[2] = r[fen::SP] + 4 + 8;
    FEN_CALL(StrPrintFormatV);
    FEN_CYCLES(3);
    fen::Pop(r, kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// The phrase's words one after the other into a 256-byte buffer; r0 = the length.
FEN_FUNC(Ov1WordListFormat) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = 0; // offset
    for (r[7] = 0; static_cast<s32>(r[7]) < static_cast<s32>(CountOf(r, r[5])); r[7]++) {
        FEN_CYCLES(7);
        fen::OutArg(r, 0, 0);
        r[0] = r[4] + r[6];
        r[1] = kPhraseTextBytes - r[6];
        r[2] = fen::Ld32(r, fen::Ld32(r, r[5] + kWlEntries) + 4 * r[7]);
        r[3] = kFormatFlags;
        FEN_CALL(TextTagFormat);
        r[6] += r[0];
    }
    r[0] = r[6];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The phrase as 16-bit character codes, ended by a 0 code; r0 = the number of codes.
FEN_FUNC(Ov1WordListToChars) {
    constexpr u32 kPointer = 0, kText = 8;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kText + kPhraseTextBytes;
    r[4] = r[0];
    if (static_cast<s32>(CountOf(r, r[1])) > 0) {
        r[0] = r[fen::SP] + kText;
        FEN_CALL(Ov1WordListFormat);
    } else {
        fen::St8(r, r[fen::SP] + kText, 0);
    }
    fen::St32(r, r[fen::SP] + kPointer, r[fen::SP] + kText);
    for (r[5] = 0;; r[5]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kPointer)) == 0) break;
        r[0] = r[fen::SP] + kPointer;
        FEN_CALL(TextNextChar);
        fen::St16(r, r[4] + 2 * r[5], r[0]);
    }
    FEN_CYCLES(3);
    fen::St16(r, r[4] + 2 * r[5], 0);
    r[0] = r[5];
    r[fen::SP] += kText + kPhraseTextBytes;
    FEN_POP_RETURN(kR4 | kR5);
}

// The phrase window: phrase A on one line, a rule, phrase B on two lines of
// 18, then the cursor marker.
FEN_FUNC(Ov1PhraseDraw) {
    constexpr u32 kCodes = 8, kFrame = kCodes + 512;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[8] = Work(r, kDrawPool);
    FEN_CALL(WindowClearContent);
    r[0] = r[fen::SP] + kCodes;
    r[1] = fen::Ld32(r, r[8] + kPwPhraseA);
    FEN_CALL_NTH(Ov1WordListToChars, 1);
    r[5] = r[0];
    auto glyph = [&](u32 x, u32 y, u32 code, u32 nth) -> fen::Flow {
        FEN_CYCLES(5);
        fen::OutArg(r, 0, kGlyphColour);
        r[0] = r[4];
        r[1] = x;
        r[2] = y;
        r[3] = code;
        FEN_CALL_NTH(TextGlyphDraw, nth);
        return fen::Flow::Next;
    };
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++) {
        FEN_CYCLES(4);
        const u32 code = fen::Ld16(r, r[fen::SP] + kCodes + 2 * r[6]);
        if (code != kSpace) FEN_DO(glyph(kCharWidth * r[6], 0, code, 1));
    }
    FEN_CYCLES(6);
    fen::OutArg(r, 0, kGlyphColour);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 12;
    r[3] = 216;
    FEN_CALL(TextDrawRule);
    r[0] = r[fen::SP] + kCodes;
    r[1] = fen::Ld32(r, r[8] + kPwPhraseB);
    FEN_CALL_NTH(Ov1WordListToChars, 2);
    r[6] = 0; // the code index
    for (r[7] = 0; r[7] < 2 * kLineChars; r[7]++, r[6]++) {
        FEN_CYCLES(5);
        const u32 code = fen::Ld16(r, r[fen::SP] + kCodes + 2 * r[6]);
        if (code == 0) break;
        const u32 line = r[7] / kLineChars, column = r[7] % kLineChars;
        if (code != kSpace) FEN_DO(glyph(kCharWidth * column, 20 + 16 * line, code, 2));
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(Ov1PhraseCursorPlace);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The cursor marker after the characters before the active phrase's cursor.
FEN_FUNC(Ov1PhraseCursorPlace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Work(r, kCursorPlacePool);
    const u32 active = fen::Ld32(r, r[5] + kPwActive);
    if (active > 1) FEN_POP_RETURN(kR4 | kR5);
    const u32 offset = fen::Ld32(r, fen::Ld32(r, r[5] + (active == 0 ? kPwPhraseA : kPwPhraseB)) + kWlCursorChars);
    if (active == 0) {
        r[2] = static_cast<s32>(offset) < static_cast<s32>(kLineChars) ? 20 + kCharWidth * offset : 224;
        r[3] = 116;
    } else if (static_cast<s32>(offset) < static_cast<s32>(2 * kLineChars)) {
        r[0] = offset;
        r[1] = kLineChars;
        FEN_CALL(HookDivS32);
        FEN_CYCLES(3);
        r[2] = 20 + kCharWidth * r[1];
        r[3] = 132 + 16 * r[0];
    } else {
        r[2] = 224;
        r[3] = 148;
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = kMarkerKind;
    FEN_CALL(WindowCursorSet);
    FEN_POP_RETURN(kR4 | kR5);
}

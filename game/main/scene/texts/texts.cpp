// The texts of an entry: the reproducible phrase chains seeded from the entry,
// the status and kind lines, and the description strings of the list.
#include "game/main/scene/layout.h"
#include "game/main/text/records.h"

using namespace scene;

namespace {
using text::kParamBlockSize, text::kParamNameCodes, text::kParamRefCodes, text::kParamValues, text::kParamStrings;
constexpr u32 kCodeShown = 0x1000, kChainEnd = 0xF000;
constexpr u32 kWorkBytes = 0x400, kNameBytes = 42, kNameLimit = 10;
// Phrase tables: the step records at +4, the next codes at +0x14.
constexpr u32 kPhraseSteps = 4, kPhraseNext = 0x14;

// Seeds the phrase generator from the entry behind a view: 1, then the sum of
// its random word and its two keys.
void SeedPhrase(u32* r, u32 state, u32 view) {
    fen::St32(r, state, 1);
    const u32 keys = fen::Ld32(r, view + kViewKeyPart);
    fen::St32(r, state, fen::Ld32(r, keys + 4) + fen::Ld8(r, keys) + fen::Ld8(r, keys + 1));
}
// The secondary key, negated when the primary key's definition flag is clear.
u32 SignedKey2(u32 flag, u32 key2) { return flag != 0 ? key2 : 0u - key2; }
} // namespace

// Formats into a buffer with the arguments after the format, from the registers on into the caller's stack.
FEN_FUNC(EntryStrPrintFormat) {
    FEN_CYCLES(8);
    fen::Push(r, 0xF);
    fen::Push(r, kR4 | kLr);
    r[2] = r[fen::SP] + 8 + 8; // the spilled r2
    FEN_CALL(StrPrintFormatV);
    fen::Pop(r, kR4 | kLr);
    r[fen::SP] += 16;
    FEN_RETURN_LR();
}

// Appends the entry's phrase to a string: every visited code adds a piece, a
// shown code ends the chain.
FEN_FUNC(PhraseChainAppend) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    SeedPhrase(r, r[fen::SP] + 4, r[7]);
    r[8] = fen::Ld16(r, fen::Ld32(r, r[7] + 0x60)); // the template's start code
    r[0] = r[4];
    r[1] = fen::Ld32(r, 0x02060AEC);
    FEN_CALL_NTH(StrConcat, 1);
    for (;;) {
        FEN_CYCLES(12);
        const u32 m = fen::Ld32(r, 0x02060AF0);
        if (r[8] == m + kChainEnd || (r[8] & kCodeShown) != 0) break;
        const u32 step = fen::Ld32(r, fen::Ld32(r, 0x02060AF8) + kPhraseSteps) + 4 * (r[8] & m & 0xFFFF);
        r[0] = r[fen::SP] + 4;
        r[1] = fen::Ld16(r, step);
        FEN_CALL(Lcg32Below);
        r[9] = fen::Ld16(r, step + 2) + r[0]; // i
        fen::OutArg(r, 0, r[6]);
        r[0] = r[5];
        r[1] = 256;
        r[2] = fen::Ld16(r, fen::Ld32(r, 0x02060AF4) + 2 * r[9]);
        r[3] = 0;
        FEN_CALL(TextFormatById);
        r[0] = r[4];
        r[1] = r[5];
        FEN_CALL_NTH(StrConcat, 2);
        r[8] = fen::Ld16(r, fen::Ld32(r, fen::Ld32(r, 0x02060AF8) + kPhraseNext) + 2 * r[9]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR9);
}

// Draws the entry's phrase as one line: the chain runs to its end, shown codes add pieces.
FEN_FUNC(PhraseChainDraw) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR11 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[10] = fen::InArg(r, f, 0); // params
    r[11] = fen::InArg(r, f, 1); // view
    SeedPhrase(r, r[fen::SP] + 4, r[11]);
    fen::St8(r, r[4], 0);
    r[8] = fen::Ld16(r, fen::Ld32(r, r[11] + 0x60));
    for (;;) {
        FEN_CYCLES(12);
        const u32 m = fen::Ld32(r, 0x02060FD0);
        if (r[8] == m + kChainEnd) break;
        const u32 step = fen::Ld32(r, fen::Ld32(r, 0x02060FCC) + kPhraseSteps) + 4 * (r[8] & m & 0xFFFF);
        r[0] = r[fen::SP] + 4;
        r[1] = fen::Ld16(r, step);
        FEN_CALL(Lcg32Below);
        r[9] = fen::Ld16(r, step + 2) + r[0];
        if ((r[8] & kCodeShown) != 0) {
            fen::OutArg(r, 0, r[10]);
            r[0] = r[5];
            r[1] = 300;
            r[2] = fen::Ld16(r, fen::Ld32(r, 0x02060FD4) + 2 * r[9]);
            r[3] = 0;
            FEN_CALL(TextFormatById);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = kWorkBytes;
            FEN_CALL(StrConcatN);
        }
        r[8] = fen::Ld16(r, fen::Ld32(r, fen::Ld32(r, 0x02060FCC) + kPhraseNext) + 2 * r[9]);
    }
    r[0] = r[7];
    r[1] = 4;
    r[2] = r[6];
    r[3] = r[4];
    FEN_CALL(TextDrawString);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR11);
}

// Formats the status line of a shown entry (open or closed key, its level).
FEN_FUNC(EntryViewStatusText) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR9 | kLr);
    r[fen::SP] -= 4 + kParamBlockSize;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    const u32 block = r[fen::SP] + 4;
    r[7] = fen::Ld8(r, fen::Ld32(r, r[4] + kViewKeyPart));     // key
    r[8] = fen::Ld8(r, fen::Ld32(r, r[4] + kViewKeyPart) + 1); // key2
    r[0] = r[7];
    FEN_CALL(IdTable213Find);
    r[9] = r[0]; // k
    r[0] = block;
    FEN_CALL(ParamBlockInit);
    const u32 q = fen::Ld32(r, r[4] + kViewEntry), obj = fen::Ld32(r, r[4] + kViewObject);
    const u32 line = fen::Ld8(r, r[4] + kViewKindLine);
    const u32 qk = q ? fen::Ld8(r, q + kEntryKind) : 0, qv = q ? fen::Ld8(r, q + kEntryVariant) : 0;
    u32 id = 0;
    if (obj != 0 && fen::Ld8(r, obj) != 7 && fen::Ld8(r, obj) != 5) {
        r[0] = r[9];
        FEN_CALL_NTH(GameVarFlag54, 1);
        if (r[0] == 0) {
            fen::St32(r, block + kParamRefCodes, r[7]);
            id = fen::Ld32(r, 0x020621FC);
        }
    }
    if (id == 0 && line == 15) {
        r[0] = r[7];
        FEN_CALL_NTH(Def12Flag, 1);
        fen::St32(r, block + kParamValues, SignedKey2(r[0], r[8]));
        id = fen::Ld32(r, 0x02062200);
    }
    if (id == 0 && q != 0 && qk == 11 && qv == 5) {
        fen::St32(r, block + kParamRefCodes, r[7]);
        id = fen::Ld32(r, 0x02062204);
    }
    if (id == 0 && q != 0 && !(qk == 6 && qv == 4)) {
        r[0] = r[9];
        FEN_CALL_NTH(GameVarFlag54, 2);
        if (r[0] == 0) {
            fen::St32(r, block + kParamRefCodes, r[7]);
            id = fen::Ld32(r, 0x020621FC);
        }
    }
    if (id == 0) {
        const bool plain =
            line == 12 || (q != 0 && (qk == 14 || qk == 5 || (qk == 6 && qv == 4) || (qk == 3 && qv == 3)));
        fen::St32(r, block + kParamRefCodes, r[7] | (plain ? 0 : 0x20000));
        r[0] = r[7];
        FEN_CALL_NTH(Def12Flag, 2);
        fen::St32(r, block + kParamValues, SignedKey2(r[0], r[8]));
        id = fen::Ld32(r, 0x02062208);
    }
    fen::OutArg(r, 0, block);
    r[0] = r[5], r[1] = r[6], r[2] = id, r[3] = 0;
    FEN_CALL(TextFormatById);
    r[fen::SP] += 4 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR9);
}

// Formats the kind line of an entry by its selector.
FEN_FUNC(EntryKindLineText) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 4 + kParamBlockSize;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    const u32 number = fen::InArg<s16>(r, f, 0);
    const u32 block = r[fen::SP] + 4;
    r[0] = block;
    FEN_CALL(ParamBlockInit);
    // clang-format off
    // Text pool word and parameter (0 none, 1 the number, 2 the id) per selector.
    static constexpr struct { u32 pool, param; } kLines[] = {
        {0x02061F08, 0}, {0x02061F10, 1}, {0x02061F0C, 1}, {0x02061F14, 2}, {0x02061F2C, 2}, {0x02061F20, 2},
        {0x02061F18, 2}, {0x02061F1C, 2}, {0, 2},          {0x02061F40, 0}, {0x02061F24, 2}, {0x02061F28, 0},
        {0x02061F30, 2}, {0x02061F34, 2}, {0x02061F38, 2}, {0x02061F3C, 0},
    };
    // clang-format on
    const auto& line = kLines[r[6] <= 15 ? r[6] : 9];
    if (line.param == 1)
        fen::St32(r, block + kParamRefCodes, static_cast<u32>(static_cast<s32>(static_cast<s16>(number))));
    if (line.param == 2) fen::St32(r, block + kParamNameCodes, r[7]);
    fen::OutArg(r, 0, block);
    r[0] = r[4], r[1] = r[5];
    r[2] = line.pool != 0 ? fen::Ld32(r, line.pool) : 0x3C40;
    r[3] = 0;
    FEN_CALL(TextFormatById);
    r[fen::SP] += 4 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR7);
}

// Builds the list description of a shown entry: heading, name or phrase, status, grade.
FEN_FUNC(EntryViewDescribe) {
    FEN_CYCLES(10);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 4 + 44 + kParamBlockSize;
    r[4] = r[0], r[5] = r[1];
    const u32 name = r[fen::SP] + 4, params = r[fen::SP] + 4 + 44;
    r[0] = kWorkBytes;
    r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[6] = r[0]; // the work buffer
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060DF4);
    FEN_CALL(StrCopy);
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060DF8);
    FEN_CALL_NTH(StrConcat, 1);
    r[0] = r[6];
    r[1] = fen::Ld32(r, fen::Ld32(r, 0x02060DFC) + 4 * fen::Ld8(r, r[5] + kViewHeading));
    FEN_CALL(EntryStrPrintFormat);
    r[0] = r[4], r[1] = r[6];
    FEN_CALL_NTH(StrConcat, 2);
    r[0] = params;
    FEN_CALL(ParamBlockInit);
    const u32 form = fen::Ld8(r, r[5] + kViewForm);
    if (form == 0) {
        r[7] = fen::Ld32(r, r[5] + kViewName);
        if (r[7] != 0 && fen::Ld8(r, r[7]) != 0) {
            r[0] = name, r[1] = kNameBytes;
            FEN_CALL(MemZero8);
            r[0] = name, r[1] = r[7], r[2] = kNameLimit;
            FEN_CALL(TextCopyBounded);
        } else {
            r[0] = name, r[1] = fen::Ld32(r, 0x02060E00);
            FEN_CALL(TextCopyByIdVeneer);
        }
        fen::St32(r, params + kParamStrings, name);
        const u32 kind = fen::Ld8(r, fen::Ld32(r, r[5] + kViewObject));
        fen::OutArg(r, 0, params);
        r[0] = r[6], r[1] = 256, r[3] = 0;
        r[2] = fen::Ld32(r, kind == 5 || kind == 7 ? 0x02060E04 : kind == 6 ? 0x02060E08 : 0x02060E0C);
        FEN_CALL_NTH(TextFormatById, 1);
        r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E10);
        FEN_CALL_NTH(StrConcat, 3);
        r[0] = r[4], r[1] = r[6];
        FEN_CALL_NTH(StrConcat, 4);
    } else if (form <= 5) {
        if (form >= 2 && form <= 4) {
            static constexpr u32 kFormIds[] = {0x16, 0x10, 0x12};
            fen::St32(r, params + kParamRefCodes, fen::LdS16(r, r[5] + kFormIds[form - 2]));
        } else if (form == 5) {
            fen::St32(r, params + kParamRefCodes, fen::Ld8(r, fen::Ld32(r, r[5] + kViewKeyPart)));
        }
        r[0] = r[4], r[1] = r[6], r[2] = params, r[3] = r[5];
        FEN_CALL(PhraseChainAppend);
    } else if (form == 6) {
        r[0] = r[6], r[1] = fen::Ld32(r, r[5] + kViewName16), r[2] = 18, r[3] = 0;
        FEN_CALL(TextWideToChars);
        fen::St8(r, r[0], 0);
        r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E10);
        FEN_CALL_NTH(StrConcat, 5);
        r[0] = r[4], r[1] = r[6];
        FEN_CALL_NTH(StrConcat, 6);
    }
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E14);
    FEN_CALL_NTH(StrConcat, 7);
    r[0] = r[5], r[1] = r[6], r[2] = 256;
    FEN_CALL(EntryViewStatusText);
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E10);
    FEN_CALL_NTH(StrConcat, 8);
    r[0] = r[4], r[1] = r[6];
    FEN_CALL_NTH(StrConcat, 9);
    r[7] = fen::Ld32(r, r[5] + kViewEntry);
    if (r[7] != 0 && fen::Ld8(r, r[7] + kEntryKind) == 14) {
        fen::OutArg(r, 0, params);
        r[0] = r[6], r[1] = 256, r[2] = fen::Ld32(r, 0x02060E18), r[3] = 0;
        FEN_CALL_NTH(TextFormatById, 2);
        r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E1C);
        FEN_CALL_NTH(StrConcat, 10);
        r[0] = r[4], r[1] = r[6];
        FEN_CALL_NTH(StrConcat, 11);
    } else {
        r[0] = fen::Ld32(r, r[5] + kViewKeyPart);
        r[1] = fen::Ld8(r, r[5] + kViewKindLine) != 0 && r[7] != 0 ? fen::Ld8(r, r[7] + kEntryKind) : 0;
        FEN_CALL(EntryGradeClamped);
        r[7] = r[0];
        r[0] = r[4], r[1] = fen::Ld32(r, 0x02060E1C);
        FEN_CALL_NTH(StrConcat, 12);
        r[0] = r[4], r[1] = fen::Ld32(r, fen::Ld32(r, 0x02060E20) + fen::Lsl(r[7], 2));
        FEN_CALL_NTH(StrConcat, 13);
    }
    r[0] = r[6];
    FEN_CALL(MemFree);
    r[fen::SP] += 4 + 44 + kParamBlockSize;
    FEN_POP_RETURN(kR4ToR7);
}

// Builds the fixed text shown for a flagged slot.
FEN_FUNC(EntryViewFixedText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    r[0] = kWorkBytes;
    r[1] = kTextHeap;
    FEN_CALL(MemAlloc);
    r[5] = r[0];
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060EA0);
    FEN_CALL(StrCopy);
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060EA4);
    FEN_CALL_NTH(StrConcat, 1);
    r[0] = r[5], r[1] = fen::Ld32(r, fen::Ld32(r, 0x02060EA8) + 8);
    FEN_CALL(EntryStrPrintFormat);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(StrConcat, 2);
    r[0] = r[4], r[1] = fen::Ld32(r, 0x02060EAC);
    FEN_CALL_NTH(StrConcat, 3);
    r[0] = r[5], r[1] = fen::Ld32(r, 0x02060EB0);
    FEN_CALL(TextCopyByIdVeneer);
    r[0] = r[4], r[1] = r[5];
    FEN_CALL_NTH(StrConcat, 4);
    r[0] = r[5];
    FEN_CALL(MemFree);
    FEN_POP_RETURN(kR4ToR5);
}

// The kind line of a bare entry, through a zeroed temporary view.
FEN_FUNC(Entry32KindLineText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 4 + kRowBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    const u32 view = r[fen::SP] + 4;
    // The classifier leaves the selector unwritten for some kinds: start from zero.
    for (u32 i = 0; i < kRowBytes; i += 4) fen::St32(r, view + i, 0);
    r[0] = r[6], r[1] = view;
    FEN_CALL(EntryViewClassify);
    const u32 sel = fen::Ld8(r, view + kViewKindLine);
    fen::OutArg(r, 0, fen::LdS16(r, r[6] + kEntryIdD));
    r[0] = r[4], r[1] = r[5], r[2] = sel;
    r[3] = fen::LdS16(r, r[6] + (sel == 14 ? kEntryIdA : kEntryIdB));
    FEN_CALL(EntryKindLineText);
    r[fen::SP] += 4 + kRowBytes;
    FEN_POP_RETURN(kR4ToR6);
}

// The status line of a bare entry, through a zeroed temporary view.
FEN_FUNC(Entry32StatusText) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= 4 + kRowBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    const u32 view = r[fen::SP] + 4;
    for (u32 i = 0; i < kRowBytes; i += 4) fen::St32(r, view + i, 0);
    r[0] = r[6], r[1] = view;
    FEN_CALL(EntryViewClassify);
    fen::St32(r, view + kViewKeyPart, r[6] + kEntryKey);
    fen::St32(r, view + kViewObject, 0);
    fen::St32(r, view + kViewEntry, r[6]);
    r[0] = view, r[1] = r[4], r[2] = r[5];
    FEN_CALL(EntryViewStatusText);
    r[fen::SP] += 4 + kRowBytes;
    FEN_POP_RETURN(kR4ToR6);
}

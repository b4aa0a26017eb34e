// The 128-byte text records, the 20-byte parameter entries beside them, the
// "???" placeholder, and conversions between game byte strings and strings of
// 16-bit character codes.
#include "game/main/text/records.h"

using namespace text;

namespace {
constexpr u32 kRecordsAPool = 0x02024FC4, kRecordsBPool = 0x02024FD4;
constexpr u32 kEntryHalvesPool = 0x02025070, kEntryFlagPool = 0x02025074, kEntryWordsPool = 0x02025078;
constexpr u32 kEntrySize = 20;
constexpr u32 kForwardZeroArgsPool = 0x02024948;
constexpr u32 kLinearTablePool = 0x02025548, kLinearEntries = 220;
constexpr u32 kSortedCountPool = 0x020255CC, kSortedKeysPool = 0x020255D0, kSortedResultsPool = 0x020255D4;
constexpr u32 kMissingGlyphPool = 0x02025780;
constexpr u32 kLineFeed = 10, kUnknownChar = '?';
// The two-byte character shown for a code the current font has no glyph for.
constexpr u32 kMissingLead = 0x81, kMissingTrail = 0x48;
constexpr u32 kWideLocalSize = 64;

// Stores a game character: a lead byte first when it has one. Returns the new end.
u32 StoreChar(u32* r, u32 dst, u32 c) {
    if ((c >> 8 & 0xFF) != 0) fen::St8(r, dst++, c >> 8);
    fen::St8(r, dst++, c);
    return dst;
}
} // namespace

// Record index of the first 128-byte text record array.
FEN_FUNC(TextBuffer128At) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kRecordsAPool) + fen::Lsl(r[0], 7);
    FEN_RETURN_LR();
}

// Record index of the second array.
FEN_FUNC(TextBuffer128B) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kRecordsBPool) + fen::Lsl(r[0], 7);
    FEN_RETURN_LR();
}

// Fills parameter entry i from three halfwords and three words, each part only
// when given. The flag byte is written for each part in turn, as the game does,
// so it ends up saying whether the words were given.
FEN_FUNC(TextSlotEntrySet) {
    FEN_CYCLES(8);
    const u32 e = r[0] * kEntrySize;
    const u32 halves = fen::Ld32(r, kEntryHalvesPool) + e;
    const u32 flag = fen::Ld32(r, kEntryFlagPool) + e;
    const u32 words = fen::Ld32(r, kEntryWordsPool) + e;
    if (r[1] != 0) {
        FEN_CYCLES(7);
        for (u32 i = 0; i < 6; i += 2) fen::St16(r, halves + i, fen::Ld16(r, r[1] + i));
        fen::St8(r, flag, 1);
    } else {
        fen::St8(r, flag, 0);
    }
    FEN_CYCLES(2);
    if (r[2] != 0) {
        FEN_CYCLES(7);
        for (u32 i = 0; i < 12; i += 4) fen::St32(r, words + i, fen::Ld32(r, r[2] + i));
        fen::St8(r, flag, 1);
    } else {
        fen::St8(r, flag, 0);
    }
    FEN_RETURN_LR();
}

// The item formatter over a 20-byte record, with or without its second part.
FEN_FUNC(TextRecord20Format) {
    FEN_CYCLES(9);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    const u32 e = r[1] * kEntrySize;
    fen::OutArg(r, 0, 0);
    r[3] = 1;
    if (fen::Ld8(r, fen::Ld32(r, 0x020250D8) + e) == 0) {
        r[1] = fen::Ld32(r, 0x020250DC) + e;
        r[2] = 0;
        FEN_CALL_NTH(GameRecFormatName, 1);
    } else {
        r[1] = fen::Ld32(r, 0x020250D8) + e;
        r[2] = fen::Ld32(r, 0x020250E0) + e;
        FEN_CALL_NTH(GameRecFormatName, 2);
    }
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Writes the placeholder "???".
FEN_FUNC(TextSetUnknown) {
    FEN_CYCLES(5);
    for (u32 i = 0; i < 3; i++) fen::St8(r, r[0] + i, kUnknownChar);
    fen::St8(r, r[0] + 3, 0);
    FEN_RETURN_LR();
}

// Hands (0, value, 0) to the routine of its literal word.
FEN_FUNC(TextForwardZeroArgs) {
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = 0;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardZeroArgsPool));
}

// Bytes to 16-bit codes, at most n; terminated only when two positions are left.
FEN_FUNC(TextCharsToWide) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    for (;;) {
        FEN_CYCLES(6);
        const s32 left = static_cast<s32>(r[6]);
        r[6]--;
        if (left <= 0) break;
        r[0] = fen::Ld8(r, r[5]);
        if (r[0] == 0) break;
        FEN_CALL(TextCharToGlyph);
        FEN_CYCLES(4);
        fen::St16(r, r[4], r[0]);
        r[4] += 2;
        r[5] += 1;
    }
    FEN_CYCLES(2);
    if (static_cast<s32>(r[6]) > 0) fen::St16(r, r[4], 0);
    FEN_POP_RETURN(kR4ToR6);
}

// Converts into a 64-byte local, then copies it unescaped into the destination.
FEN_FUNC(TextWideToCharsUnescaped) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[fen::SP] -= kWideLocalSize;
    r[4] = r[0];
    r[6] = r[2];
    r[0] = r[fen::SP];
    r[3] = 1;
    FEN_CALL(TextWideToChars);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = r[6];
    FEN_CALL(TextCopyUnescapeBounded);
    r[fen::SP] += kWideLocalSize;
    FEN_POP_RETURN(kR4ToR6);
}

// The game character of a code by a linear search of the 220-entry table.
FEN_FUNC(TextWideToCharCode) {
    FEN_CYCLES(4);
    if (r[0] == 0 || r[0] == kLineFeed) FEN_RETURN_LR();
    const u32 table = fen::Ld32(r, kLinearTablePool);
    for (u32 i = 0; i < kLinearEntries; i++) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, table + 4 * i + 2) == r[0]) {
            r[0] = fen::Ld16(r, table + 4 * i);
            FEN_RETURN_LR();
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

// The same by a binary search of the sorted table; '?' when missing.
FEN_FUNC(TextWideToCharCodeSorted) {
    FEN_CYCLES(6);
    if (r[0] == 0 || r[0] == kLineFeed) FEN_RETURN_LR();
    const u32 count = fen::Ld32(r, kSortedCountPool);
    const u32 keys = fen::Ld32(r, kSortedKeysPool);
    s32 low = 0, high = static_cast<s32>(count);
    bool found = false;
    while (low < high) {
        FEN_CYCLES(9);
        const s32 mid = static_cast<s32>(fen::DivS32(static_cast<u32>(low) + static_cast<u32>(high), 2));
        const u32 key = fen::Ld16(r, keys + 4 * static_cast<u32>(mid));
        if (key == r[0]) {
            low = mid;
            found = true;
            break;
        }
        if (key < r[0])
            low = mid + 1;
        else
            high = mid;
    }
    // The game checks the final low bound once more; past the table there is nothing to find.
    if (!found && low < static_cast<s32>(count) && fen::Ld16(r, keys + 4 * static_cast<u32>(low)) == r[0])
        found = true;
    FEN_CYCLES(3);
    r[0] = found ? fen::Ld16(r, fen::Ld32(r, kSortedResultsPool) + 4 * static_cast<u32>(low)) : kUnknownChar;
    FEN_RETURN_LR();
}

// Characters, escapes decoded, to 16-bit codes; terminated.
FEN_FUNC(TextCharsToWideEscaped) {
    constexpr u32 kCursor = 0;
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[0];
    fen::St32(r, r[fen::SP] + kCursor, r[1]);
    while (fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kCursor)) != 0) {
        FEN_CYCLES(5);
        r[0] = r[fen::SP] + kCursor;
        FEN_CALL(TextNextChar);
        FEN_CALL(TextCharToGlyph);
        FEN_CYCLES(3);
        fen::St16(r, r[5], r[0]);
        r[5] += 2;
    }
    FEN_CYCLES(3);
    fen::St16(r, r[5], 0);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR5);
}

// The same, at most n codes; the terminator only when fewer were written and
// it is asked for. Returns the position after the last code.
FEN_FUNC(TextCharsToWideEscapedN) {
    constexpr u32 kCursor = 0;
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[7] = 0;
    fen::St32(r, r[fen::SP] + kCursor, r[1]);
    while (static_cast<s32>(r[7]) < static_cast<s32>(r[5]) && fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kCursor)) != 0) {
        FEN_CYCLES(6);
        r[0] = r[fen::SP] + kCursor;
        FEN_CALL(TextNextChar);
        FEN_CALL(TextCharToGlyph);
        FEN_CYCLES(3);
        fen::St16(r, r[4], r[0]);
        r[4] += 2;
        r[7]++;
    }
    FEN_CYCLES(3);
    if (r[6] != 0 && static_cast<s32>(r[7]) < static_cast<s32>(r[5])) fen::St16(r, r[4], 0);
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4ToR7);
}

// 16-bit codes to game characters, at most n codes; two-byte characters lead
// byte first. Returns the position of the end.
FEN_FUNC(TextWideToChars) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = 0;
    while (static_cast<s32>(r[8]) < static_cast<s32>(r[6])) {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[5]);
        if (r[0] == 0) break;
        FEN_CALL(TextWideToCharCode);
        FEN_CYCLES(5);
        r[4] = StoreChar(r, r[4], r[0]);
        r[5] += 2;
        r[8]++;
    }
    FEN_CYCLES(3);
    if (r[7] != 0 && static_cast<s32>(r[8]) < static_cast<s32>(r[6])) fen::St8(r, r[4], 0);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR8);
}

// 16-bit codes to game characters through the sorted table; a character the
// current font lacks becomes the missing-glyph character. No terminator.
FEN_FUNC(TextWideToCharsGlyph) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = 0;
    while (static_cast<s32>(r[7]) < static_cast<s32>(r[6])) {
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, r[5]);
        if (r[0] == 0) break;
        FEN_CALL(TextWideToCharCodeSorted);
        FEN_CYCLES(2);
        r[8] = r[0];
        FEN_CALL(TextGlyphFind_at_02025C7C);
        FEN_CYCLES(6);
        if (fen::Ld16(r, r[0]) == fen::Ld32(r, kMissingGlyphPool)) {
            fen::St8(r, r[4]++, kMissingLead);
            fen::St8(r, r[4]++, kMissingTrail);
        } else {
            r[4] = StoreChar(r, r[4], r[8]);
        }
        r[5] += 2;
        r[7]++;
    }
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_POP_RETURN(kR4ToR8);
}

// Byte order on the wire: big-endian readers the scene overlays call by
// address, a 64-bit swap, byte-swapping copies of 16-bit strings, and the
// member record written to and read from a bit stream in the exchange's
// packed layout (468 bits, the name as ten 16-bit codes high byte first).
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
inline u32 Swap32(u32 v) { return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24; }
inline u32 Swap16(u32 v) { return (v >> 8 & 0xFF) | (v << 8 & 0xFF00); }
inline u32 Be32At(u32* r, u32 a) {
    return fen::Ld8(r, a) << 24 | fen::Ld8(r, a + 1) << 16 | fen::Ld8(r, a + 2) << 8 | fen::Ld8(r, a + 3);
}

// The member record's fields as the codec moves them.
constexpr u32 kMrFlags = 0, kMrByte4 = 4, kMrPair5 = 5, kMrKind = 8, kMrByte10 = 10, kMrByte11 = 11, kMrHalf12 = 12,
              kMrHalf14 = 14, kMrBytes16 = 16, kMrWord20 = 20, kMrField24 = 24, kMrByte36 = 36, kMrByte37 = 37,
              kMrPair38 = 38, kMrEntries = 42, kMrName = 66;
constexpr u32 kNameCodes = 10, kNameBits = 160, kCodesBytes = 20;
constexpr u32 kSenderPairPool = 0x0232E588;
// MemberWrite's 36-byte frame (below five saved registers): the text pointer,
// the zero word, the sender pair, the name.
constexpr u32 kFrText = 0, kFrZero = 4, kFrPair = 8, kFrName = 12, kFrBytes = 36;
} // namespace

// The 32-bit value stored high byte first at r0 (any alignment).
FEN_FUNC(Ov1ReadBe32) {
    FEN_CYCLES(12);
    r[0] = Be32At(r, r[0]);
    FEN_RETURN_LR();
}

// The body after a big-endian count: r0 + 4 when the count is nonzero, else 0.
FEN_FUNC(Ov1CountedBody) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov1ReadBe32);
    r[0] = r[0] != 0 ? r[4] + 4 : 0;
    FEN_POP_RETURN(kR4);
}

// The big-endian word at +8 of a record.
FEN_FUNC(Ov1ReadBe32At8A) {
    FEN_CYCLES(12);
    r[0] = Be32At(r, r[0] + 8);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(Ov1ReadBe32At8A, 0x0232DCCC, 1, 0);

// The 64-bit value in r0:r1 byte-reversed.
FEN_FUNC(Ov1Swap64) {
    FEN_CYCLES(14);
    r[2] = Swap32(r[1]);
    r[1] = Swap32(r[0]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Overlay 0's host value, high byte first.
FEN_FUNC(Ov1HostValueBe) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_AT_NTH(0x022BCCC8, 1);
    r[0] = Swap32(r[0]);
    FEN_POP_RETURN(kR3);
}

// Copies 16-bit codes up to a zero code or r2 of them (signed), each with its
// bytes exchanged; a zero code ends the copy unless the maximum was reached.
FEN_FUNC(Ov1Utf16SwapCopyA) {
    FEN_CYCLES(4);
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[2]); r[3]++) {
        FEN_CYCLES(10);
        r[12] = fen::Ld16(r, r[1] + 2 * r[3]);
        if (r[12] == 0) break;
        fen::St16(r, r[0] + 2 * r[3], Swap16(r[12]));
    }
    if (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) fen::St16(r, r[0] + 2 * r[3], 0);
    FEN_RETURN_LR();
}
FEN_ALSO_AT(Ov1Utf16SwapCopyA, 0x0232E2D8, 1, 0);

namespace {
// Codes 0 to 9 of `from` into `to` with their bytes exchanged, stopping
// after a zero code; for the sent name a zero code behind them when fewer
// than ten went.
inline void SwapCodes(u32* r, u32 to, u32 from, bool terminate) {
    u32 i = 0;
    while (i < kNameCodes) {
        const u32 c = fen::Ld16(r, from + 2 * i);
        fen::St16(r, to + 2 * i, Swap16(c));
        i++;
        if (c == 0) break;
    }
    if (terminate && i < kNameCodes) fen::St16(r, to + 2 * i, 0);
}
} // namespace

// Writes member record r1 into bit stream r0; r2 nonzero sends the record's
// own name, 0 the kind's default name.
FEN_FUNC(Ov1MemberWrite) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrBytes;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = fen::Ld32(r, kSenderPairPool);
    fen::St16(r, r[fen::SP] + kFrPair, fen::Ld16(r, r[0]));
    fen::St16(r, r[fen::SP] + kFrPair + 2, fen::Ld16(r, r[0] + 2));
    fen::St32(r, r[fen::SP] + kFrZero, 0);
#define OV1_BITS(source, count, nth) \
    r[0] = r[4];                     \
    r[1] = (source);                 \
    r[2] = (count);                  \
    FEN_CALL_NTH(BitStreamWriteBits, nth);
    OV1_BITS(r[5] + kMrFlags, 4, 1);
    OV1_BITS(r[5] + kMrByte4, 7, 2);
    r[0] = r[4];
    r[1] = r[5] + kMrPair5;
    FEN_CALL(BitStreamWritePair);
    OV1_BITS(r[5] + kMrKind, 11, 3);
    r[0] = r[4];
    r[1] = r[5] + kMrByte10;
    FEN_CALL_NTH(RosterForwardR2SevenB, 1);
    r[0] = r[4];
    r[1] = r[5] + kMrByte11;
    FEN_CALL_NTH(RosterForwardR2SevenB, 2);
    OV1_BITS(r[5] + kMrHalf12, 10, 4);
    OV1_BITS(r[5] + kMrHalf14, 10, 5);
    OV1_BITS(r[5] + kMrBytes16, 8, 6);
    OV1_BITS(r[5] + kMrBytes16 + 1, 8, 7);
    OV1_BITS(r[5] + kMrBytes16 + 2, 8, 8);
    OV1_BITS(r[5] + kMrBytes16 + 3, 8, 9);
    OV1_BITS(r[5] + kMrWord20, 24, 10);
    OV1_BITS(r[5] + kMrField24, 69, 11);
    OV1_BITS(r[5] + kMrByte36, 4, 12);
    OV1_BITS(r[fen::SP] + kFrZero, 3, 13);
    r[0] = r[4];
    r[1] = r[fen::SP] + kFrPair;
    FEN_CALL(GamePairWrite);
    r[0] = r[4];
    r[1] = r[5] + kMrEntries;
    FEN_CALL(DefSlotsWrite);
    FEN_CYCLES(6);
    r[0] = r[fen::SP] + kFrName;
    r[1] = 24;
    FEN_CALL(MemZero8);
    if (r[6] != 0) {
        FEN_CYCLES(6);
        r[0] = kCodesBytes;
        r[1] = 0;
        FEN_CALL(MemAlloc);
        r[7] = r[0];
        r[1] = r[5] + kMrName;
        r[2] = kNameCodes;
        FEN_CALL(TextCharsToWide);
        SwapCodes(r, r[fen::SP] + kFrName, r[7], true);
        r[0] = r[7];
        FEN_CALL(MemFree);
    } else {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, r[5] + kMrKind);
        FEN_CALL(KindNameText);
        fen::St32(r, r[fen::SP] + kFrText, r[0]);
        for (r[7] = 0; r[7] < kNameCodes;) {
            FEN_CYCLES(12);
            if (fen::Ld8(r, fen::Ld32(r, r[fen::SP] + kFrText)) == 0) break;
            r[0] = r[fen::SP] + kFrText;
            FEN_CALL(TextNextChar);
            FEN_CALL(TextCharToGlyph);
            fen::St16(r, r[fen::SP] + kFrName + 2 * r[7], Swap16(r[0]));
            r[7]++;
        }
        if (r[7] < kNameCodes) fen::St16(r, r[fen::SP] + kFrName + 2 * r[7], 0);
    }
    OV1_BITS(r[fen::SP] + kFrName, kNameBits, 14);
#undef OV1_BITS
    r[fen::SP] += kFrBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Reads a member record from bit stream r0 into r1; a name sent under
// another text code (r2) than the local one is replaced by the kind's
// default name.
FEN_FUNC(Ov1MemberRead) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
#define OV1_BITS(dest, count, nth) \
    r[0] = r[4];                   \
    r[1] = (dest);                 \
    r[2] = (count);                \
    FEN_CALL_NTH(BitStreamReadBits, nth);
    OV1_BITS(r[5] + kMrFlags, 4, 1);
    fen::St16(r, r[5] + kMrFlags, fen::Ld16(r, r[5] + kMrFlags) & 1);
    OV1_BITS(r[5] + kMrByte4, 7, 2);
    r[0] = r[4];
    r[1] = r[5] + kMrPair5;
    FEN_CALL(BitStreamReadPair);
    OV1_BITS(r[5] + kMrKind, 11, 3);
    r[0] = r[4];
    r[1] = r[5] + kMrByte10;
    FEN_CALL_NTH(RosterForwardR2Seven, 1);
    r[0] = r[4];
    r[1] = r[5] + kMrByte11;
    FEN_CALL_NTH(RosterForwardR2Seven, 2);
    OV1_BITS(r[5] + kMrHalf12, 10, 4);
    OV1_BITS(r[5] + kMrHalf14, 10, 5);
    OV1_BITS(r[5] + kMrBytes16, 8, 6);
    OV1_BITS(r[5] + kMrBytes16 + 1, 8, 7);
    OV1_BITS(r[5] + kMrBytes16 + 2, 8, 8);
    OV1_BITS(r[5] + kMrBytes16 + 3, 8, 9);
    OV1_BITS(r[5] + kMrWord20, 24, 10);
    OV1_BITS(r[5] + kMrField24, 69, 11);
    OV1_BITS(r[5] + kMrByte36, 4, 12);
    OV1_BITS(r[5] + kMrByte37, 3, 13);
    r[0] = r[4];
    r[1] = r[5] + kMrPair38;
    FEN_CALL(GamePairRead);
    fen::St16(r, r[5] + kMrPair38, 0);
    fen::St16(r, r[5] + kMrPair38 + 2, 0);
    r[0] = r[4];
    r[1] = r[5] + kMrEntries;
    FEN_CALL(DefSlotsRead);
    OV1_BITS(r[fen::SP], kNameBits, 14);
#undef OV1_BITS
    FEN_CALL(TextGlobalByte1);
    if (r[6] == r[0]) {
        FEN_CYCLES(8);
        r[0] = kCodesBytes;
        r[1] = 0;
        FEN_CALL(MemAlloc);
        r[7] = r[0];
        SwapCodes(r, r[7], r[fen::SP], false);
        r[0] = r[5] + kMrName;
        r[1] = r[7];
        r[2] = kNameCodes;
        FEN_CALL(TextWideToCharsUnescaped);
        r[0] = r[7];
        FEN_CALL(MemFree);
    } else {
        FEN_CYCLES(6);
        r[0] = fen::LdS16(r, r[5] + kMrKind);
        FEN_CALL(KindNameText);
        r[1] = r[0];
        r[0] = r[5] + kMrName;
        r[2] = kNameCodes;
        FEN_CALL(TextCopyUnescapeBounded);
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

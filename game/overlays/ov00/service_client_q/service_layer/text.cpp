// The layers' pseudo-random numbers and their small text routines: formatted
// numbers, key/value fields of delimited texts and UTF-16 lengths.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

// Formats (c, a, c, b) into the buffer, at most 4096 bytes; the text's length.
FEN_FUNC(SvcqTextFormat) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 0x10;
    r[4] = r[2];
    fen::OutArg(r, 0, r[0]);
    fen::OutArg(r, 1, r[3]);
    fen::OutArg(r, 2, r[1]);
    r[0] = r[4];
    r[1] = kSvcqTextFormatBytes;
    r[2] = fen::Ld32(r, kSvcqTextFormatPool);
    FEN_CALL(SysVariadicForwardB);
    r[0] = r[4];
    FEN_CALL(StrLength);
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kR4);
}

// Appends the formatted values to a text; the whole text's length.
FEN_FUNC(SvcqTextAppendFormat) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[0] = r[6];
    FEN_CALL(StrLength);
    r[8] = r[0];
    r[2] = r[6] + r[8];
    r[0] = r[4];
    r[1] = r[5];
    r[3] = r[7];
    FEN_CALL(SvcqTextFormat);
    r[0] += r[8];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Copies the value of `key` in a text of the form D key D value D key ...
// into the output; its length, or -1. The output is not bounded here.
FEN_FUNC(SvcqStrField) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    r[8] = r[1];
    r[6] = r[3];
    if (r[8] == 0) {
        r[0] = 0xFFFFFFFF;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[0] = r[2];
    r[1] = r[6];
    FEN_CALL_NTH(StrFindChar, 1);
    r[4] = r[0];
    while (r[4] != 0) {
        FEN_CYCLES(6);
        r[0] = r[7];
        FEN_CALL_NTH(StrLength, 1);
        r[5] = r[0];
        r[0] = r[4] + 1;
        r[1] = r[7];
        r[2] = r[5];
        FEN_CALL(StrCompareN);
        FEN_CYCLES(4);
        if (r[0] == 0 && fen::Ld8(r, r[4] + 1 + r[5]) == r[6]) {
            r[0] = r[4] + 1;
            r[1] = r[6];
            FEN_CALL_NTH(StrFindChar, 2);
            if (r[0] == 0) break;
            r[4] = r[0] + 1; // the value
            r[0] = r[4];
            r[1] = r[6];
            FEN_CALL_NTH(StrFindChar, 3);
            FEN_CYCLES(4);
            if (r[0] != 0) {
                r[5] = r[0] - r[4];
            } else {
                r[0] = r[4];
                FEN_CALL_NTH(StrLength, 2);
                r[5] = r[0];
            }
            r[0] = r[8];
            r[1] = r[4];
            r[2] = r[5];
            FEN_CALL(StrCopyN);
            fen::St8(r, r[8] + r[5], 0);
            r[0] = r[5];
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
        // Skip this key and its value.
        r[0] = r[4] + 1;
        r[1] = r[6];
        FEN_CALL_NTH(StrFindChar, 4);
        if (r[0] == 0) break;
        r[0] += 1;
        r[1] = r[6];
        FEN_CALL_NTH(StrFindChar, 5);
        r[4] = r[0];
    }
    FEN_CYCLES(2);
    r[0] = 0xFFFFFFFF;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// A 64-bit linear congruential draw: the new state's high word, or that word
// scaled to 0 .. n-1. The first draw seeds the state from the console's six
// fixed bytes and the tick.
FEN_FUNC(SvcqRandom) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    r[4] = fen::Ld32(r, kSvcqRandomStatePool);
    r[0] = 0;
    for (u32 i = 0; i < kSvcqRandomStateBytes; i += 4) r[0] |= fen::Ld32(r, r[4] + i);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        r[0] = r[fen::SP];
        FEN_CALL(SysFixedBytes6Copy);
        FEN_CALL(SysTickGet);
        FEN_CYCLES(20);
        r[2] = fen::Ld8(r, r[fen::SP] + 3) | fen::Ld8(r, r[fen::SP] + 4) << 8 | fen::Ld8(r, r[fen::SP] + 5) << 16 |
               (r[0] & 0xFF) << 24;
        r[3] = r[0] >> 8 | r[1] << 24;
        r[12] = fen::Ld32(r, kSvcqRandomStateStorePool);
        fen::St32(r, r[12] + kSvcqRandomStateState, r[2]);
        fen::St32(r, r[12] + kSvcqRandomStateState + 4, r[3]);
        fen::St32(r, r[4] + kSvcqRandomStateMultiplier, fen::Ld32(r, kSvcqRandomMultiplierLowPool));
        fen::St32(r, r[4] + kSvcqRandomStateMultiplier + 4, fen::Ld32(r, kSvcqRandomMultiplierHighPool));
        fen::St32(r, r[4] + kSvcqRandomStateIncrement, fen::Ld32(r, kSvcqRandomIncrementPool));
        fen::St32(r, r[4] + kSvcqRandomStateIncrement + 4, 0);
    }
    FEN_CYCLES(16);
    const auto word64 = [&](u32 at) { return fen::u64{fen::Ld32(r, at + 4)} << 32 | fen::Ld32(r, at); };
    const fen::u64 next = word64(r[4] + kSvcqRandomStateState) * word64(r[4] + kSvcqRandomStateMultiplier) +
                          word64(r[4] + kSvcqRandomStateIncrement);
    fen::St32(r, r[4] + kSvcqRandomStateState, static_cast<u32>(next));
    fen::St32(r, r[4] + kSvcqRandomStateState + 4, static_cast<u32>(next >> 32));
    r[0] = static_cast<u32>(next >> 32);
    if (r[5] != 0) r[0] = fen::UMulHi(r[0], r[5]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// The number of 16-bit units before the first zero unit.
FEN_FUNC(SvcqWideLength) {
    FEN_CYCLES(3);
    r[1] = 0;
    while (fen::Ld16(r, r[0] + 2 * r[1]) != 0) {
        FEN_CYCLES(4);
        r[1] += 1;
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

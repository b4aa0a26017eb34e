// Identity numbers of the glue handles: the 7-bit check value of a number in
// code form (CRC-8 or MD5 over the number and a 4-character code word), the
// number a handle stands for, the handles' text forms, and whether a handle
// holds the console's own number.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"

using namespace ov00;

namespace {
constexpr u32 kCrc8Polynomial = 7, kDigestData = 0, kDigestOut = 8, kMd5Context = 24, kCrcTable = 112,
              kDigestFrame = 368;
constexpr u32 kCodeTextBytes = 13, kDescribeBytes = 21;
// The local identity record on the stack: primary number, secondary number,
// whether the primary one is set.
constexpr u32 kLiPrimary = 0, kLiSecondary = 8, kLiHasPrimary = 16, kLocalFrame = 24;
// The own handle's second word: the mixed entropy times a 64-bit multiplier
// plus an increment, its high word.
constexpr u32 kRandomMulLowPool = 0x022DB6EC, kRandomMulHighPool = 0x022DB6F0, kRandomIncrementPool = 0x022DB6F4;
constexpr u32 kEntropyWords = 8, kEntropyFrame = 32, kOwnKind = 1;

// The local identity record read into the stack (r[fen::SP]).
fen::Flow ReadLocalIdentity(fen::Frame& f, u32* r) {
    r[fen::SP] -= kLocalFrame;
    r[0] = r[fen::SP];
    FEN_CALL(SvcAuxIdentityNumbersGet);
    return fen::Flow::Next;
}
// Whether the number in r0 (low) and r1 (high) is the stack record's at `at`.
bool IsNumberAt(u32* r, u32 at) {
    return r[0] == fen::Ld32(r, r[fen::SP] + at) && r[1] == fen::Ld32(r, r[fen::SP] + at + 4);
}
} // namespace

// The check value of a number with a code word: CRC-8 (mode 0) or MD5.
FEN_FUNC(SysgIdDigest) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDigestFrame;
    r[4] = r[0];
    fen::St32(r, r[fen::SP] + kDigestData, r[0]);
    fen::St32(r, r[fen::SP] + kDigestData + 4, r[1]);
    if (r[2] != 0) {
        r[0] = r[fen::SP] + kMd5Context;
        FEN_CALL(SysMd5Init);
        r[0] = r[fen::SP] + kMd5Context;
        r[1] = r[fen::SP] + kDigestData;
        r[2] = 8;
        FEN_CALL(SysMd5Update);
        r[0] = r[fen::SP] + kDigestOut;
        r[1] = r[fen::SP] + kMd5Context;
        FEN_CALL(SysMd5Final);
        r[5] = fen::Lsr(fen::Ld8(r, r[fen::SP] + kDigestOut), 1);
    } else {
        r[0] = r[fen::SP] + kCrcTable;
        r[1] = kCrc8Polynomial;
        FEN_CALL(Crc8TableBuild);
        r[0] = r[fen::SP] + kCrcTable;
        r[1] = r[fen::SP] + kDigestData;
        r[2] = 8;
        FEN_CALL(Crc8Calc);
        r[5] = r[0];
    }
    r[0] = r[4];
    r[1] = r[5] & 0x7F;
    r[fen::SP] += kDigestFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when a positive number's check value in `mode` is the high word.
FEN_FUNC(SysgIdCodeValid) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (static_cast<s32>(r[0]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    r[4] = r[1];
    r[1] = r[2];
    r[2] = r[3];
    FEN_CALL(SysgIdDigest);
    r[0] = r[1] == r[4] ? 1 : 0;
    FEN_POP_RETURN(kR4);
}

// The number of a code when its check value holds in either mode, else 0.
FEN_FUNC(SysgIdCodeCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[3] = 0;
    FEN_CALL_NTH(SysgIdCodeValid, 1);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        r[3] = 1;
        FEN_CALL_NTH(SysgIdCodeValid, 2);
    }
    r[0] = r[0] != 0 ? r[4] : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A code's two words as text.
FEN_FUNC(SysgCodeText) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[2]);
    r[3] = r[1];
    r[1] = kCodeTextBytes;
    r[2] = fen::Ld32(r, kSysgCodeTextFormatPool);
    FEN_CALL(SysVariadicForwardB);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// A value's `bits` low bits in base 32, most significant group first.
FEN_FUNC(SysgBase32Text) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[0] = r[2] + 4;
    r[1] = 5;
    r[0] = fen::DivS32(r[0], r[1], &r[1]);
    r[12] = fen::Ld32(r, kSysgBase32AlphabetPool);
    for (r[2] = 0; static_cast<s32>(r[2]) < static_cast<s32>(r[0]); r[2]++) {
        FEN_CYCLES(9);
        fen::St8(r, r[6] + (r[0] - 1 - r[2]), fen::Ld8(r, r[12] + (r[4] & 31)));
        r[4] = fen::Lsr(r[4], 5) | fen::Lsl(r[5], 27);
        r[5] = fen::Lsr(r[5], 5);
    }
    fen::St8(r, r[6] + (static_cast<s32>(r[0]) > 0 ? r[0] : 0), 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A handle as text: its number, the code word's four characters and its
// second word.
FEN_FUNC(SysgHandleDescribe) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 40; // five argument words, the nine- and seven-character texts
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(SysgHandleIdGet);
    r[2] = 43;
    r[3] = r[fen::SP] + 20;
    FEN_CALL_NTH(SysgBase32Text, 1);
    r[0] = r[4];
    FEN_CALL(SysgHandleExtraGet);
    r[1] = 0;
    r[2] = 32;
    r[3] = r[fen::SP] + 32;
    FEN_CALL_NTH(SysgBase32Text, 2);
    FEN_CYCLES(10);
    fen::OutArg(r, 0, fen::Lsr(r[5], 24));
    fen::OutArg(r, 1, fen::Lsr(r[5], 16) & 0xFF);
    fen::OutArg(r, 2, fen::Lsr(r[5], 8) & 0xFF);
    fen::OutArg(r, 3, r[5] & 0xFF);
    fen::OutArg(r, 4, r[fen::SP] + 32);
    r[0] = r[6];
    r[1] = kDescribeBytes;
    r[2] = fen::Ld32(r, kSysgDescribeFormatPool);
    r[3] = r[fen::SP] + 20;
    FEN_CALL(SysVariadicForwardB);
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The number a handle stands for: -1 for the console's own, a checked code's
// number, a plain number, or 0.
FEN_FUNC(SysgHandleNumber) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(SysgHandleKind);
    if (r[0] == 1) {
        r[0] = 0xFFFFFFFF;
    } else if (r[0] == 2) {
        r[0] = fen::Ld32(r, r[5] + kShLow);
        r[1] = fen::Ld32(r, r[5] + kShExtra);
        r[2] = fen::Ld32(r, r[4] + kSirCode);
        FEN_CALL(SysgIdCodeCheck);
    } else if (r[0] == 3) {
        r[0] = fen::Ld32(r, r[5] + kShLow);
    } else {
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Renders a handle by kind into a scratch text that is dropped.
FEN_FUNC(SysgHandleTrace) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[0] = r[5];
    FEN_CALL(SysgHandleKind);
    if (r[0] == 3) {
        r[0] = r[5];
        FEN_CALL(SysgHandleCheckA);
    } else if (r[0] == 2) {
        r[0] = r[fen::SP];
        r[1] = fen::Ld32(r, r[5] + kShLow);
        r[2] = fen::Ld32(r, r[5] + kShExtra);
        FEN_CALL(SysgCodeText);
    } else if (r[0] == 1) {
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kSirCode);
        r[2] = r[fen::SP];
        FEN_CALL(SysgHandleDescribe);
    } else {
        r[0] = 0;
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5);
}

// 1 when the handle holds the console's number: the primary one when it is
// set, else the secondary one.
FEN_FUNC(SysgHandleIsLocal) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(ReadLocalIdentity(f, r));
    r[0] = r[4];
    FEN_CALL(SysgHandleIdGet);
    FEN_CYCLES(8);
    r[0] = IsNumberAt(r, fen::Ld32(r, r[fen::SP] + kLiHasPrimary) != 0 ? kLiPrimary : kLiSecondary) ? 1 : 0;
    r[fen::SP] += kLocalFrame;
    FEN_POP_RETURN(kR4);
}

// 1 when the record's assigned handle is empty or holds the console's primary
// number; never the secondary one.
FEN_FUNC(SysgRecordIsLocal) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + kSirHandle;
    r[0] = r[4];
    FEN_CALL(SysgHandleKind);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    FEN_DO(ReadLocalIdentity(f, r));
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[fen::SP] + kLiHasPrimary) == 0) {
        r[0] = 0;
    } else {
        r[0] = r[4];
        FEN_CALL(SysgHandleIdGet);
        FEN_CYCLES(6);
        r[0] = IsNumberAt(r, kLiPrimary) ? 1 : 0;
    }
    r[fen::SP] += kLocalFrame;
    FEN_POP_RETURN(kR4);
}

// (handle): the console's own kind-1 handle, its number the local one and its
// second word drawn from the system's entropy.
FEN_FUNC(SysgRandomRecordInit) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kEntropyFrame;
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(SysEntropyGather);
    for (u32 i = 1; i < kEntropyWords; i++) {
        FEN_CYCLES(4);
        fen::St32(r, r[fen::SP] + 4 * i, fen::Ld32(r, r[fen::SP] + 4 * i) ^ fen::Ld32(r, r[fen::SP] + 4 * (i - 1)));
    }
    FEN_DO(ReadLocalIdentity(f, r));
    FEN_CYCLES(6);
    const u32 number = fen::Ld32(r, r[fen::SP] + kLiHasPrimary) != 0 ? kLiPrimary : kLiSecondary;
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + number);
    r[2] = fen::Ld32(r, r[fen::SP] + number + 4);
    FEN_CALL(SysgHandleIdSet);
    FEN_CYCLES(10);
    const fen::u64 multiplier = fen::u64{fen::Ld32(r, kRandomMulHighPool)} << 32 | fen::Ld32(r, kRandomMulLowPool);
    const fen::u64 mixed = fen::Ld32(r, r[fen::SP] + kLocalFrame + 4 * (kEntropyWords - 1));
    r[0] = r[4];
    r[1] = static_cast<u32>((mixed * multiplier + fen::Ld32(r, kRandomIncrementPool)) >> 32);
    FEN_CALL(SysgHandleExtraSet);
    r[0] = r[4];
    r[1] = kOwnKind;
    FEN_CALL(SysgHandleForward);
    r[fen::SP] += kLocalFrame + kEntropyFrame;
    FEN_POP_RETURN(kR4);
}

// The upper library's SHA-1 absorbing, padding and finishing, with the
// result codes and sticky error word of RFC 3174's interface; the block
// compression and the initial words are the library's own routines.
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
using fen::s32;

// Zeroes block bytes from the index up to `end`, the index following.
void ULibSha1ZeroTo(u32* r, u32 ctx, u32 end) {
    for (u32 i = fen::LdS16(r, ctx + kUshIndex); static_cast<s32>(i) < static_cast<s32>(end); i++) {
        fen::St8(r, ctx + kUshBlock + i, 0);
        fen::St16(r, ctx + kUshIndex, i + 1);
    }
}
} // namespace

// (context, data, length): 0, 1 for no context or data, 3 after the digest,
// or the sticky error.
FEN_FUNC(ULibSha1Update) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (r[4] == 0 || r[5] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    if (fen::Ld32(r, r[4] + kUshComputed) != 0) {
        fen::St32(r, r[4] + kUshError, kUshErrorAfterDigest);
        r[0] = kUshErrorAfterDigest;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[4] + kUshError);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (; r[6] != 0 && fen::Ld32(r, r[4] + kUshError) == 0; r[6]--) {
        FEN_CYCLES(16);
        r[1] = fen::LdS16(r, r[4] + kUshIndex);
        fen::St8(r, r[4] + kUshBlock + r[1], fen::Ld8(r, r[5]));
        fen::St16(r, r[4] + kUshIndex, r[1] + 1);
        r[5] += 1;
        r[2] = fen::Ld32(r, r[4] + kUshLengthLow) + 8;
        fen::St32(r, r[4] + kUshLengthLow, r[2]);
        if (r[2] == 0) {
            r[2] = fen::Ld32(r, r[4] + kUshLengthHigh) + 1;
            fen::St32(r, r[4] + kUshLengthHigh, r[2]);
            if (r[2] == 0) fen::St32(r, r[4] + kUshError, kUshErrorTooLong);
        }
        if (fen::LdS16(r, r[4] + kUshIndex) == static_cast<s32>(kUshBlockBytes)) {
            r[0] = r[4];
            FEN_CALL(ULibSha1Block);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The 0x80 byte, zeros and the 64-bit bit length; one or two compressions.
FEN_FUNC(ULibSha1Pad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = fen::LdS16(r, r[4] + kUshIndex);
    fen::St16(r, r[4] + kUshIndex, r[5] + 1);
    fen::St8(r, r[4] + kUshBlock + r[5], 0x80);
    if (static_cast<s32>(r[5]) > static_cast<s32>(kUshLengthAt - 1)) {
        FEN_CYCLES(20);
        ULibSha1ZeroTo(r, r[4], kUshBlockBytes);
        r[0] = r[4];
        FEN_CALL_NTH(ULibSha1Block, 1);
    }
    FEN_CYCLES(30);
    ULibSha1ZeroTo(r, r[4], kUshLengthAt);
    for (u32 i = 0; i < 4; i++) {
        fen::St8(r, r[4] + kUshBlock + kUshLengthAt + i, fen::Ld32(r, r[4] + kUshLengthHigh) >> (24 - 8 * i));
        fen::St8(r, r[4] + kUshBlock + kUshLengthAt + 4 + i, fen::Ld32(r, r[4] + kUshLengthLow) >> (24 - 8 * i));
    }
    r[0] = r[4];
    FEN_CALL_NTH(ULibSha1Block, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (context, 20-byte digest): pads once, then writes the chaining words most
// significant byte first.
FEN_FUNC(ULibSha1Final) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    if (r[4] == 0 || r[5] == 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = fen::Ld32(r, r[4] + kUshError);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (fen::Ld32(r, r[4] + kUshComputed) == 0) {
        FEN_CYCLES(40);
        r[0] = r[4];
        FEN_CALL(ULibSha1Pad);
        for (u32 i = 0; i < kUshBlockBytes; i++) fen::St8(r, r[4] + kUshBlock + i, 0);
        fen::St32(r, r[4] + kUshLengthLow, 0);
        fen::St32(r, r[4] + kUshLengthHigh, 0);
        fen::St32(r, r[4] + kUshComputed, 1);
    }
    FEN_CYCLES(40);
    for (u32 i = 0; i < kULibSha1DigestBytes; i++)
        fen::St8(r, r[5] + i, fen::Ld32(r, r[4] + 4 * (i / 4)) >> (8 * (3 - i % 4)));
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

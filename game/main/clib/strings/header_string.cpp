// Small library routines beside the checksums: an info-header test, a bounded
// copy that reports truncation, a signed-byte string comparison and a byte-range comparison.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::u32;
using Tessarin::s32;
using namespace fen::regs;
// Caller record fields read by the header test.
constexpr u32 kRecordPresent = 60, kRecordBusy = 68, kRecordHeader = 80, kHeaderSize = 8;
constexpr u32 kHeaderKind = 6, kAcceptedKind = 4;
} // namespace

// Accepts a record whose 8-byte header carries a known identifier and kind 4.
FEN_FUNC(InfoHeaderAccept) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kHeaderSize;
    r[4] = r[0];
    if (r[4] == 0 || fen::Ld16(r, r[4] + kRecordPresent) == 0) {
        r[0] = 0;
        r[fen::SP] += kHeaderSize;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[4] + kRecordHeader;
    r[1] = r[fen::SP];
    r[2] = kHeaderSize;
    FEN_CALL(SysByteCopy);
    r[0] = r[fen::SP];
    r[1] = kHeaderSize;
    FEN_CALL(SysDCacheCleanRange);
    FEN_CYCLES(12);
    r[0] = 0;
    if (fen::Ld32(r, r[4] + kRecordBusy) == 0) {
        r[1] = fen::Ld16(r, r[fen::SP]);
        if (r[1] == fen::Ld32(r, 0x0208523C) || r[1] == fen::Ld32(r, 0x02085240))
            r[0] = fen::Ld16(r, r[fen::SP] + kHeaderKind) == kAcceptedKind ? 1 : 0;
    }
    r[fen::SP] += kHeaderSize;
    FEN_POP_RETURN(kR4);
}

// Copies at most size - 1 bytes, terminates when size is not 0, returns the source length.
FEN_FUNC(StrCopyBounded) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[3] = r[2] - 1;
    r[12] = 0;
    if (static_cast<s32>(r[3]) > 0) {
        for (;;) {
            FEN_CYCLES(8);
            r[1] = fen::Ld8(r, r[4] + r[12]);
            fen::St8(r, r[0] + r[12], r[1]);
            if (r[1] == 0) break;
            r[12] += 1;
            if (r[12] == r[3]) break;
        }
    }
    FEN_CYCLES(6);
    if (static_cast<s32>(r[12]) >= static_cast<s32>(r[3]) && r[2] != 0) fen::St8(r, r[0] + r[12], 0);
    r[0] = r[4];
    FEN_CALL(StrLengthB);
    FEN_POP_RETURN(kR4);
}

// Length of a byte string.
FEN_FUNC(StrLengthB) {
    FEN_CYCLES(3);
    r[2] = 0;
    for (;;) {
        FEN_CYCLES(6);
        r[1] = fen::LdS8(r, r[0] + r[2]);
        if (r[1] == 0) break;
        r[2] += 1;
    }
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Entry of the signed-byte comparison, a branch over two words into it.
FEN_FUNC(StrCompareSignedEntry) {
    FEN_CYCLES(3);
    FEN_TAIL(StrCompareSigned);
}

// Signed-byte string comparison; both pointers step before every read, the first included.
FEN_FUNC(StrCompareSigned) {
    for (;;) {
        FEN_CYCLES(9);
        r[2] = fen::LdS8(r, ++r[0]);
        r[3] = fen::LdS8(r, ++r[1]);
        if (r[2] != r[3]) {
            r[0] = r[2] - r[3];
            FEN_RETURN_LR();
        }
        if (r[2] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
    }
}

// Unsigned byte-range comparison; a count of 0 or below reads nothing.
FEN_FUNC(MemCompareB) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    for (r[12] = 0; static_cast<s32>(r[12]) < static_cast<s32>(r[2]); r[12]++) {
        FEN_CYCLES(9);
        r[3] = fen::Ld8(r, r[0] + r[12]);
        r[14] = fen::Ld8(r, r[1] + r[12]);
        if (r[3] != r[14]) {
            r[0] = r[3] - r[14];
            FEN_POP_RETURN(kR3);
        }
    }
    r[0] = 0;
    FEN_POP_RETURN(kR3);
}

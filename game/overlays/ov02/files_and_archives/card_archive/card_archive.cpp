// The procedures of the overlay's own file-system archive over the game card
// (control, asynchronous read and its completion, a write that writes
// nothing), and the suffix comparison of the file loader.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The overlay block holding the card lock id (Ov2CardArchiveControl's word), the read's
// completion routine (Ov2CardArchiveRead's), the routine the completion hands on to.
constexpr u32 kLockBlockPool = 0x0234CE28, kReadDonePool = 0x0234CE68, kReadDoneTargetPool = 0x0234CE78;
constexpr u32 kLockId = 228, kArchiveRomBase = 40;
// The file system's commands and answers.
constexpr u32 kCommandQuery = 1, kCommandLock = 9, kCommandUnlock = 10;
constexpr u32 kAnswerDone = 0, kAnswerQuery = 4, kAnswerUnknown = 8, kAnswerPending = 6;
constexpr u32 kNoDma = 0xFFFFFFFF;
} // namespace

// Answers the archive's commands; 9 and 10 lock and unlock the card bus.
FEN_FUNC(Ov2CardArchiveControl) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    if (r[1] == kCommandQuery) {
        r[0] = kAnswerQuery;
    } else if (r[1] == kCommandLock || r[1] == kCommandUnlock) {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, fen::Ld32(r, fen::Ld32(r, kLockBlockPool)) + kLockId);
        if (r[1] == kCommandLock) {
            FEN_CALL(CardBusLock);
        } else {
            FEN_CALL(CardBusUnlock);
        }
        r[0] = kAnswerDone;
    } else {
        r[0] = kAnswerUnknown;
    }
    FEN_POP_RETURN(kR3);
}

// Starts an asynchronous card read from the archive's data; the file system
// hears of its end through the completion.
FEN_FUNC(Ov2CardArchiveRead) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    fen::OutArg(r, 0, fen::Ld32(r, kReadDonePool));
    fen::OutArg(r, 1, r[4]);
    fen::OutArg(r, 2, 1);
    r[12] = r[1];
    r[1] = fen::Ld32(r, r[4] + kArchiveRomBase) + r[2];
    r[2] = r[12];
    r[0] = kNoDma;
    FEN_CALL(CardRomRead);
    r[0] = kAnswerPending;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// The read's completion: the archive is told it finished with result 0.
FEN_FUNC(Ov2CardArchiveReadDone) {
    FEN_CYCLES(4);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kReadDoneTargetPool));
}

// Writing to the card archive writes nothing.
FEN_FUNC(Ov2CardArchiveWrite) {
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_RETURN_LR();
}

// 1 when both names are at least n long and end in the same n characters.
FEN_FUNC(Ov2NameCompare) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL_NTH(StrLength, 1);
    r[7] = r[0];
    r[0] = r[5];
    FEN_CALL_NTH(StrLength, 2);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[7]) < static_cast<s32>(r[6]) || static_cast<s32>(r[0]) < static_cast<s32>(r[6])) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[1] = r[5] + r[0] - r[6];
    r[0] = r[4] + r[7] - r[6];
    r[2] = r[6];
    FEN_CALL(MemCompare);
    r[0] = r[0] == 0 ? 1 : 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

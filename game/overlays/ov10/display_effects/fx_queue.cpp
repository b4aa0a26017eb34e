// Who shows which effect graphics: use counts per row and kind in the
// reference table, and the request queue through which a newly used file's
// graphics reach the display.
#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov10/layout.h"

namespace {
using namespace ov10;

constexpr u32 kPushQueuePool = 0x022C0064, kServiceAllQueuePool = 0x022C03F0;
constexpr u32 kClaimRefPool = 0x022C0758, kSetKeyRefPool = 0x022C077C, kAddUseRefPool = 0x022C07CC;
constexpr u32 kNone = 0xFFFFFFFF, kHeld = 0xFFFFFFFE;
constexpr u32 kColumns = 4;
// Request words.
constexpr u32 kReqType = 0, kReqFileHandle = 4, kReqResHandle = 6, kReqRow = 8, kReqFlag = 16, kReqA = 20, kReqB = 24,
              kReqOffset = 28;
constexpr u32 kFileRequestFlag = 14;
constexpr u32 kScreenModeFile = 5;
// Animation record words telling whether the file has the parts of kinds 5 and 6.
constexpr u32 kAnimHasKind5 = 8, kAnimHasKind6 = 12;

inline u32 RefEntry(u32* r, u32 pool, u32 column, u32 row) {
    return fen::Ld32(r, fen::Ld32(r, pool)) + row * kRefRowBytes + column * kRefEntryBytes;
}
} // namespace

// Copies request r0 into a free entry of its row; 0 when both are taken.
FEN_FUNC(Ov10FxQueuePush) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, fen::Ld32(r, kPushQueuePool)) + kQueueRows + fen::Ld32(r, r[0] + kReqRow) * kQueueRowBytes;
    for (r[2] = 0; r[2] < 2; r[2]++) {
        FEN_CYCLES(4);
        r[3] = r[1] + r[2] * kRequestBytes;
        if (fen::Ld32(r, r[3] + kReqType) != 0) continue;
        for (r[12] = 0; r[12] < kRequestBytes; r[12] += 4) {
            FEN_CYCLES(3);
            fen::St32(r, r[3] + r[12], fen::Ld32(r, r[0] + r[12]));
        }
        r[0] = 1;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Builds and queues the request of a kind 5 (column 2) or kind 6 (column 3)
// animation file r1 for row r2.
FEN_FUNC(Ov10FxFileRequest) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kRequestBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_CALL(Ov10FxModeGet);
    FEN_CYCLES(10);
    fen::St32(r, r[fen::SP] + kReqType, r[4] == 2 ? 5 : 6);
    fen::St16(r, r[fen::SP] + kReqFileHandle, r[5]);
    fen::St32(r, r[fen::SP] + kReqRow, r[6]);
    fen::St32(r, r[fen::SP] + kReqFlag, kFileRequestFlag);
    fen::St32(r, r[fen::SP] + kReqA, 0);
    fen::St32(r, r[fen::SP] + kReqB, r[0] == 1 ? 0 : 2);
    fen::St32(r, r[fen::SP] + kReqOffset, kNone);
    r[0] = r[fen::SP];
    FEN_CALL(Ov10FxQueuePush);
    FEN_CYCLES(2);
    r[fen::SP] += kRequestBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Counts one more user of resource r0 (kind r1, file r2, graphics offset r3)
// in the row on the stack, queueing its graphics when the file is new there.
FEN_FUNC(Ov10FxLayerRegister) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kRequestBytes;
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    r[7] = fen::InArg(r, f, 0);
    if (r[1] == 1 || r[1] == 2 || r[4] == 0) {
        r[fen::SP] += kRequestBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(3);
    r[0] = r[1];
    r[1] = r[5];
    r[2] = r[7];
    FEN_CALL(Ov10FxRefClaim);
    FEN_CYCLES(2);
    r[8] = r[0];
    if (r[8] == kNone) {
        r[fen::SP] += kRequestBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (r[8] != kHeld) {
        FEN_CYCLES(3);
        r[0] = r[8];
        r[1] = r[5];
        r[2] = r[7];
        FEN_CALL(Ov10FxRefSetKey);
        FEN_CYCLES(10);
        fen::St32(r, r[fen::SP] + kReqType, r[8] == 0 ? 3 : 4);
        fen::St32(r, r[fen::SP] + kReqFlag, r[8] == 0 ? 1 : 0);
        fen::St16(r, r[fen::SP] + kReqResHandle, r[4]);
        fen::St32(r, r[fen::SP] + kReqRow, r[7]);
        fen::St32(r, r[fen::SP] + kReqA, kNone);
        fen::St32(r, r[fen::SP] + kReqB, kNone);
        fen::St32(r, r[fen::SP] + kReqOffset, r[6]);
        r[0] = r[fen::SP];
        FEN_CALL(Ov10FxQueuePush);
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(Ov10FxRefAddUse);
    FEN_CYCLES(2);
    r[fen::SP] += kRequestBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Shared body of the two animation-file registrations: kind `kind` needs the
// file's parts word +`partsWord`.
#define OV10_FILE_REGISTER(kind, partsWord)                                           \
    FEN_CYCLES(6);                                                                    \
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);                                        \
    r[4] = r[0];                                                                      \
    r[5] = r[2];                                                                      \
    r[6] = r[3];                                                                      \
    if (r[1] != (kind)) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);                        \
    FEN_CALL(LayerAnimSlotData);                                                      \
    FEN_CYCLES(2);                                                                    \
    if (fen::Ld32(r, r[0] + (partsWord)) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7); \
    FEN_CYCLES(3);                                                                    \
    r[0] = (kind);                                                                    \
    r[1] = r[5];                                                                      \
    r[2] = r[6];                                                                      \
    FEN_CALL(Ov10FxRefClaim);                                                         \
    FEN_CYCLES(2);                                                                    \
    r[7] = r[0];                                                                      \
    if (r[7] == kNone) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);                         \
    if (r[7] != kHeld) {                                                              \
        FEN_CYCLES(3);                                                                \
        r[0] = r[7];                                                                  \
        r[1] = r[5];                                                                  \
        r[2] = r[6];                                                                  \
        FEN_CALL(Ov10FxRefSetKey);                                                    \
        FEN_CYCLES(3);                                                                \
        r[0] = r[7];                                                                  \
        r[1] = r[4];                                                                  \
        r[2] = r[6];                                                                  \
        FEN_CALL(Ov10FxFileRequest);                                                  \
    }                                                                                 \
    FEN_CYCLES(3);                                                                    \
    r[0] = r[5];                                                                      \
    r[1] = r[6];                                                                      \
    FEN_CALL(Ov10FxRefAddUse);                                                        \
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7)

// Counts one more user of kind 5 animation file r0 (file number r2, row r3).
FEN_FUNC(Ov10FxFileRegisterA) { OV10_FILE_REGISTER(5, kAnimHasKind5); }

// Counts one more user of kind 6 animation file r0 (file number r2, row r3).
FEN_FUNC(Ov10FxFileRegisterB) { OV10_FILE_REGISTER(6, kAnimHasKind6); }

#undef OV10_FILE_REGISTER

// Carries out the follow-up of queue entry r1 and frees it.
FEN_FUNC(Ov10FxQueueService) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[1];
    r[0] = fen::Ld32(r, r[4] + kReqType);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[0] == 3) {
        FEN_CYCLES(2);
        fen::St16(r, r[4] + kReqResHandle, 0);
    } else if (r[0] == 5) {
        FEN_CALL_NTH(Ov10FxModeGet, 1);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            r[0] = kScreenModeFile;
            r[1] = 0;
            FEN_CALL_OVERLAY(SetScreenMode);
        }
        FEN_CYCLES(2);
        if (fen::Ld32(r, r[4] + kReqType) != 0) {
            r[0] = fen::Ld32(r, r[4] + kReqRow);
            FEN_CALL(Ov10FxRowMap);
            FEN_CYCLES(3);
            r[2] = r[0];
            r[0] = fen::LdS16(r, r[4] + kReqFileHandle);
            r[1] = fen::Ld32(r, r[4] + kReqA);
            FEN_CALL(LayerBlocksLoad);
        }
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kReqType, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Services the four queue entries, row 0 first.
FEN_FUNC(Ov10FxQueueServiceAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kServiceAllQueuePool);
    if (fen::Ld32(r, r[5]) == 0) FEN_POP_RETURN(kR4 | kR5);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(5);
        r[0] = fen::Ld32(r, fen::Ld32(r, r[5]) + kQueueMode);
        r[1] = fen::Ld32(r, r[5]) + kQueueRows + r[4] * kRequestBytes;
        FEN_CALL(Ov10FxQueueService);
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// The column of kind r0 in row r2 for file r1: -2 when the file holds it
// already, the column when it is free, -1 when another file uses it.
FEN_FUNC(Ov10FxRefClaim) {
    FEN_CYCLES(6);
    r[3] = r[0] == 3 ? 0 : r[0] == 4 ? 1 : r[0] == 6 ? 3 : 2;
    r[12] = RefEntry(r, kClaimRefPool, r[3], r[2]);
    if (fen::Ld32(r, r[12] + kRefKey) == r[1])
        r[0] = kHeld;
    else if (fen::Ld32(r, r[12] + kRefCount) == 0)
        r[0] = r[3];
    else
        r[0] = kNone;
    FEN_RETURN_LR();
}

// Gives the free entry of column r0 in row r2 the key r1.
FEN_FUNC(Ov10FxRefSetKey) {
    FEN_CYCLES(5);
    r[3] = RefEntry(r, kSetKeyRefPool, r[0], r[2]);
    if (fen::Ld32(r, r[3] + kRefCount) == 0) fen::St32(r, r[3] + kRefKey, r[1]);
    FEN_RETURN_LR();
}

// Counts one more user of key r0 in row r1.
FEN_FUNC(Ov10FxRefAddUse) {
    FEN_CYCLES(3);
    for (r[2] = 0; r[2] < kColumns; r[2]++) {
        FEN_CYCLES(5);
        r[3] = RefEntry(r, kAddUseRefPool, r[2], r[1]);
        if (fen::Ld32(r, r[3] + kRefKey) != r[0]) continue;
        fen::St32(r, r[3] + kRefCount, fen::Ld32(r, r[3] + kRefCount) + 1);
        break;
    }
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The worker's own routines: the console's address and the address pair
// record, hexadecimal decoding, the state branch, the polling loop that steps
// the worker's state machine (its states are interpreted case code) and the
// worker thread's body.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kPairGamePool = 0x02331FA0, kPairStoredPool = 0x02331FA4, kPairOwnPool = 0x02331FA8;
constexpr u32 kHexTable = 0x023321B6, kHexTarget = 0x023321B8, kHexCases = 23;
constexpr u32 kSelectDestinationPool = 0x023323A0, kSelectSourcePool = 0x023323A4, kSelectStatePool = 0x023323A8,
              kSelectTable = 0x0233225E, kSelectTarget = 0x02332260, kSelectCases = 4;
constexpr u32 kLoopStateBlockPool = 0x02332708, kLoopControlPool = 0x023327A0, kLoopTable = 0x023323F6,
              kLoopTarget = 0x023323F8, kLoopStates = 11, kLoopSleep = 500;
constexpr u32 kMainControlPool = 0x023327D4, kMainParamsPool = 0x023327D8;
constexpr u32 kStateWord = 28, kCtlStop = 16, kCtlStatus = 56, kCtlResult = 120, kParDeadline = 12;
constexpr u32 kLoopUnfinished = -5u, kLoopStopped = -8u, kSelectRefused = -7u;

void Copy6(u32* r, u32 dst, u32 src) {
    for (u32 k = 0; k < 6; k++) fen::St8(r, dst + k, fen::Ld8(r, src + k));
}
} // namespace

// The console's hardware address.
FEN_FUNC(TlibOwnAddressGet) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(SysFixedBytes6Copy);
    r[0] = 1;
    FEN_POP_RETURN(kR3);
}

// The pair record: the larger of the console's and the stored address
// (bit 1 of its first byte cleared) first, then the other, then 4 bytes of game data.
FEN_FUNC(TlibPairRecordBuild) {
    constexpr u32 kStored = 0, kOwn = 8, kFrame = 16;
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[1] = fen::Ld32(r, kPairGamePool);
    for (u32 k = 0; k < 4; k++) fen::St8(r, r[4] + 12 + k, fen::Ld8(r, r[1] + k));
    Copy6(r, r[fen::SP] + kStored, fen::Ld32(r, kPairStoredPool));
    fen::St8(r, r[fen::SP] + kStored, fen::Ld8(r, r[fen::SP] + kStored) & 0xFD);
    r[0] = r[fen::SP] + kOwn;
    FEN_CALL(TlibOwnAddressGet);
    FEN_CYCLES(8);
    Copy6(r, fen::Ld32(r, kPairOwnPool), r[fen::SP] + kOwn);
    r[0] = r[fen::SP] + kStored;
    r[1] = r[fen::SP] + kOwn;
    r[2] = 6;
    FEN_CALL(MemCompare);
    FEN_CYCLES(10);
    const bool ownFirst = static_cast<s32>(r[0]) < 1;
    Copy6(r, r[4], r[fen::SP] + (ownFirst ? kOwn : kStored));
    Copy6(r, r[4] + 6, r[fen::SP] + (ownFirst ? kStored : kOwn));
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4);
}

// Hexadecimal text to bytes, two digits a byte; the digits and upper-case
// letters go through the interpreted case code, the lower-case letters here.
FEN_FUNC(TlibHexDecode) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7);
    r[4] = r[2];
    r[5] = r[1];
    r[7] = 31;
    r[2] = 0;
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(r[4]); r[3]++) {
        FEN_CYCLES(10);
        r[1] = fen::Ld8(r, r[5] + r[3]);
        if (r[1] - 'a' < 6) {
            r[2] = r[2] + r[1] - 87;
        } else if (r[1] - '0' < kHexCases) {
            r[6] = fen::LdS16(r, kHexTable + 2 * (r[1] - '0'));
            FEN_JUMP((kHexTarget + r[6]) | 1);
        } else {
            fen::Pop(r, kR4 | kR5 | kR6 | kR7);
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if ((r[3] & 1) != 0) {
            fen::St8(r, r[0] + fen::Lsr(r[3], 1), r[2]);
            r[2] = 0;
        } else {
            r[2] = fen::Lsl(r[2], 4);
        }
    }
    fen::Pop(r, kR4 | kR5 | kR6 | kR7);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Copies the fixed text, then branches on the state word (-7 above 3).
FEN_FUNC(TlibStateSelect) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 40;
    fen::St32(r, r[fen::SP], 1);
    r[0] = fen::Ld32(r, kSelectDestinationPool);
    r[1] = fen::Ld32(r, kSelectSourcePool);
    FEN_CALL(StrCopy);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSelectStatePool);
    r[2] = fen::Ld32(r, r[1]);
    if (r[2] < kSelectCases) {
        r[0] = fen::LdS16(r, kSelectTable + 2 * r[2]);
        FEN_JUMP((kSelectTarget + r[0]) | 1);
    }
    fen::St32(r, r[fen::SP], kSelectRefused);
    r[0] = kSelectRefused;
    r[fen::SP] += 40;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// Steps the worker's state machine every 500 sleep units until it is done
// or asked to stop; closes its socket at the end.
FEN_FUNC(TlibWorkerLoop) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 44;
    fen::St32(r, r[fen::SP] + 8, kLoopUnfinished);
    fen::St32(r, r[fen::SP] + 4, 0);
    fen::St32(r, r[fen::SP] + 12, 0);
    r[4] = 0;
    r[6] = 0;
    r[5] = fen::Ld32(r, kLoopStateBlockPool);
    r[7] = fen::Ld32(r, kLoopControlPool);
    fen::St32(r, r[5] + kStateWord, 1);
    while (r[6] == 0 && fen::Ld32(r, r[7] + kCtlStop) == 0) {
        FEN_CYCLES(6);
        r[0] = kLoopSleep;
        FEN_CALL(SysThreadSleep);
        FEN_CYCLES(4);
        r[1] = fen::Ld32(r, r[5] + kStateWord);
        if (r[1] < kLoopStates) {
            r[0] = fen::LdS16(r, kLoopTable + 2 * r[1]);
            FEN_JUMP((kLoopTarget + r[0]) | 1);
        }
    }
    FEN_CYCLES(4);
    if (r[4] != 0) {
        r[0] = r[4];
        FEN_CALL_OVERLAY(SockCloseForward);
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[7] + kCtlStop) != 0) fen::St32(r, r[fen::SP] + 8, kLoopStopped);
    r[0] = fen::Ld32(r, r[fen::SP] + 8);
    r[fen::SP] += 44;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The worker thread's body: the loop, its result and end status, the session
// stopped, the deadline cleared and the last status reported.
FEN_FUNC(TlibWorkerMain) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(TlibWorkerLoop);
    FEN_CYCLES(3);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kMainControlPool) + kCtlResult, r[4]);
    FEN_CALL(TlibSessionStop);
    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, kMainControlPool) + kCtlStatus, r[4] == 1 ? 6 : 7);
    fen::St32(r, fen::Ld32(r, kMainParamsPool) + kParDeadline, ~0u);
    FEN_CALL(TlibCallbackNotify);
    FEN_POP_RETURN(kR4);
}

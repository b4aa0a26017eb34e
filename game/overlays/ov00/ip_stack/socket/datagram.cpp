// The datagram receive: queued datagrams taken off the head of worker 1's
// queue, waiting for one when allowed.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
constexpr bool Above(u32 a, u32 b) { return static_cast<s32>(a) > static_cast<s32>(b); }
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10;
} // namespace

// (record, buffer, length, port out, address out, may wait) -> the head
// datagram's full length (its first length bytes copied), -6 when none is
// queued and the call may not wait, -56 when the socket closed meanwhile.
FEN_FUNC(SockRecvDatagram) {
    FEN_CYCLES(10);
    fen::Push(r, kSaved | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[4] + kSockWorkerBlock1);
    FEN_CALL(SysIrqDisable);
    r[9] = r[0];
    for (;;) {
        FEN_CYCLES(4);
        if (fen::Ld32(r, r[8] + kSw1DatagramHead) != 0) break;
        if (fen::InArg(r, f, 1) == 0) {
            r[10] = static_cast<u32>(-6);
            r[0] = r[9];
            FEN_CALL_NTH(SysIrqRestore, 1);
            r[0] = r[10];
            FEN_POP_RETURN(kSaved);
        }
        r[0] = r[8] + kSw1DatagramWaiters;
        FEN_CALL(SysThreadSleepOn);
        r[0] = r[4];
        FEN_CALL(SockIsInvalid);
        FEN_CYCLES(4);
        if (r[0] != 0 || (fen::Ld16(r, r[4] + kSockFlags) & kSockFlagCreated) == 0) {
            r[10] = static_cast<u32>(-56);
            r[0] = r[9];
            FEN_CALL_NTH(SysIrqRestore, 2);
            r[0] = r[10];
            FEN_POP_RETURN(kSaved);
        }
    }
    FEN_CYCLES(10);
    r[10] = fen::Ld32(r, r[8] + kSw1DatagramHead);
    const u32 length = fen::Ld16(r, r[10] + kSdLength);
    r[0] = r[10] + kSdPayload;
    r[1] = r[5];
    r[2] = Above(r[6], length) ? length : r[6];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(8);
    if (r[7] != 0) fen::St16(r, r[7], fen::Ld16(r, r[10] + kSdPort));
    const u32 addressOut = fen::InArg(r, f, 0);
    if (addressOut != 0) fen::St32(r, addressOut, fen::Ld32(r, r[10] + kSdAddress));
    r[6] = fen::Ld16(r, r[10] + kSdLength);
    if (fen::Ld8(r, r[8] + kSw1Peek) == 0) {
        FEN_CYCLES(10);
        const u32 next = fen::Ld32(r, r[10] + kSdNext);
        fen::St32(r, r[8] + kSw1DatagramHead, next);
        if (next == 0) fen::St32(r, r[8] + kSw1DatagramTail, 0);
        r[0] = r[10];
        FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kSockStackConfigPool) + kStcRelease));
        fen::St16(r, r[8] + kSw1DatagramBytes, fen::Ld16(r, r[8] + kSw1DatagramBytes) - r[6]);
    }
    r[0] = r[9];
    FEN_CALL_NTH(SysIrqRestore, 3);
    r[0] = r[6];
    FEN_POP_RETURN(kSaved);
}

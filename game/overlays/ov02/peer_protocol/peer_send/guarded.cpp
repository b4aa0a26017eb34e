// The worker side's allocation callbacks under the library mutex, its
// datagram sends (one to the limited broadcast address) and two forwarders.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kAllocMutexPool = 0x02331298, kAllocControlPool = 0x0233129C, kFreeMutexPool = 0x023312C0,
              kFreeControlPool = 0x023312C4, kForwardZeroPool = 0x02331360, kBroadcastPortPool = 0x02331A98,
              kForwardDropPool = 0x02331AA4;
constexpr u32 kCtlAlloc = 4, kCtlFree = 12, kSendFailed = -4u;
} // namespace

// Allocation for a callback slot: the application's allocator under the mutex.
FEN_FUNC(TlibGuardedAlloc) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (static_cast<s32>(r[1]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[5] = r[1];
    r[4] = fen::Ld32(r, kAllocMutexPool);
    r[0] = r[4];
    FEN_CALL(SysMutexLock);
    r[0] = r[5];
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kAllocControlPool) + kCtlAlloc));
    r[6] = r[0];
    r[0] = r[4];
    FEN_CALL(SysMutexUnlock);
    FEN_CYCLES(2);
    r[0] = r[6];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Release for a callback slot: the application's free routine under the mutex.
FEN_FUNC(TlibGuardedFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (r[1] == 0 || static_cast<s32>(r[2]) <= 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = r[1];
    r[4] = fen::Ld32(r, kFreeMutexPool);
    r[0] = r[4];
    FEN_CALL(SysMutexLock);
    r[0] = r[5];
    FEN_CALL_ADDRESS(fen::Ld32(r, fen::Ld32(r, kFreeControlPool) + kCtlFree));
    r[0] = r[4];
    FEN_CALL(SysMutexUnlock);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Passes a value on with a second argument of 0.
FEN_FUNC(TlibForwardZero) {
    FEN_CYCLES(4);
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kForwardZeroPool));
}

// Sends a datagram to an address: the bytes sent, or -4.
FEN_FUNC(TlibSendTo) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, r[1]);
    r[1] = r[3];
    r[2] = fen::InArg(r, f, 0);
    r[3] = 0;
    FEN_CALL_OVERLAY(SockSendTo);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) r[0] = kSendFailed;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Sends a datagram to the limited broadcast address on the library's port.
FEN_FUNC(TlibBroadcastSend) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    fen::St8(r, r[fen::SP] + 8 + kSaLength, kSockAddrBytes);
    fen::St8(r, r[fen::SP] + 8 + kSaFamily, 2);
    fen::St16(r, r[fen::SP] + 8 + kSaPort, fen::Ld32(r, kBroadcastPortPool) & 0xFFFF);
    fen::St32(r, r[fen::SP] + 8 + kSaAddress, ~0u);
    FEN_CALL_OVERLAY(SockGetLocalAddress);
    r[1] = r[fen::SP] + 4;
    FEN_CALL_OVERLAY(NetPutU32BE);
    FEN_CYCLES(8);
    fen::OutArg(r, 0, r[6]);
    r[0] = r[4];
    r[1] = r[fen::SP] + 8;
    r[2] = r[fen::SP] + 4;
    r[3] = r[5];
    FEN_CALL(TlibSendTo);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Passes its first, third and fourth arguments on as the first three.
FEN_FUNC(TlibForwardDrop1) {
    FEN_CYCLES(4);
    r[1] = r[2];
    r[2] = r[3];
    FEN_JUMP(fen::Ld32(r, kForwardDropPool));
}

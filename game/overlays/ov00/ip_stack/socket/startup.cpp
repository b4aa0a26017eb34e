// The socket library's start-up, its size-header memory routines and the
// interface address.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

// (config) -> 0, or the command pool's failure: copies the caller's routines
// and addresses (host order) into the settings on every call, then starts the
// IP stack and the socket layer once.
FEN_FUNC(SockStartup) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kSockSettingsPoolStartup);
    r[5] = r[0];
    fen::St32(r, r[4] + kSlsAutoAddress, fen::Ld32(r, r[5] + kSlcAddressMode) == 1 ? 1 : 0);
    for (u32 i = 0; i < 5; i++) {
        FEN_CYCLES(5);
        fen::St32(r, r[4] + kSlsAddresses + 4 * i, NetSwap32(fen::Ld32(r, r[5] + kSlcAddresses + 4 * i)));
    }
    FEN_CYCLES(14);
    fen::St32(r, r[4] + kSlsRecordA, fen::Ld32(r, kSockStartRecordAPool));
    fen::St32(r, r[4] + kSlsRecordB, fen::Ld32(r, kSockStartRecordBPool));
    fen::St32(r, r[4] + kSlsAlloc, fen::Ld32(r, r[5] + kSlcAlloc));
    fen::St32(r, r[4] + kSlsRelease, fen::Ld32(r, r[5] + kSlcRelease));
    fen::St32(r, r[4] + kSlsWord96, 64);
    fen::St32(r, r[4] + kSlsWord112, fen::Ld32(r, r[5] + kSlcWord44));
    fen::St32(r, r[4] + kSlsWord116, fen::Ld32(r, r[5] + kSlcWord48));
    r[0] = fen::Ld32(r, kSockStackConfigPool);
    FEN_CALL(IpStackStart);
    FEN_POP_RETURN(kR4 | kR5);
}

// (size) -> block or 0: the caller's allocator asked for size + 4, the size
// kept in the word in front of the block.
FEN_FUNC(SockLibAlloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0] + 4;
    r[12] = fen::Ld32(r, fen::Ld32(r, kSockSettingsPoolAlloc) + kSlsAlloc);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, r[0], r[4]);
        r[0] += 4;
    }
    FEN_POP_RETURN(kR4);
}

// (block): hands the block with its header back to the caller's release
// routine as (0, header, size); a null block is ignored.
FEN_FUNC(SockLibFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[1] = r[0] - 4;
    r[2] = fen::Ld32(r, r[1]);
    r[12] = fen::Ld32(r, fen::Ld32(r, kSockSettingsPoolFree) + kSlsRelease);
    r[0] = 0;
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(kR4);
}

// () -> the interface address (host order), 0 while there is none; waits
// once, briefly, while the IP stack's state word reads 1 in its low bits,
// never in IRQ mode.
FEN_FUNC(SockGetLocalAddress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSockIfAddressPool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[1] = fen::Ld32(r, kSockIfFirstPool);
        if (fen::Ld32(r, r[1]) == 0) fen::St32(r, r[1], r[0]);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    if ((fen::Ld32(r, fen::Ld32(r, kSockIfStatePool)) & 3) == 1) {
        FEN_CALL(SysGetProcessorMode);
        FEN_CYCLES(3);
        if (r[0] != kProcessorModeIrq) {
            r[0] = 10;
            FEN_CALL(SysThreadSleep);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(kR4);
}

// (address, netmask) in host order -> 0, or -39 while the interface has no
// address (nothing stored then).
FEN_FUNC(SockSetInterfaceAddress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL(SockGetLocalAddress);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = static_cast<u32>(-39);
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kSockIfPairPool);
    fen::St32(r, r[0], r[4]);
    fen::St32(r, r[0] + 4, r[5]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// (address word, netmask word), both network order: the interface address set.
FEN_FUNC(SockSetStaticAddress) {
    FEN_CYCLES(10);
    r[0] = NetSwap32(fen::Ld32(r, r[0]));
    r[1] = NetSwap32(fen::Ld32(r, r[1]));
    FEN_TAIL(SockSetInterfaceAddress);
}

FEN_FUNC(SockRoundUp4) {
    FEN_CYCLES(3);
    r[0] = (r[0] + 3) & ~3u;
    FEN_RETURN_LR();
}

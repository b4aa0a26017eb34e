// Name resolution on the caller's thread: the IP stack's lookup over a
// private connection, the host entry, and the dotted-text conversions.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

using namespace ov00;

namespace {
// The stored configuration's memory routine at `offset`.
u32 ConfigRoutine(u32* r, u32 offset) {
    return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, kSockResolveConfigWordPool)) + offset);
}
} // namespace

// (name) -> IPv4 address (host order), 0 for a null name, no work block or
// a failed lookup.
FEN_FUNC(SockResolve) {
    FEN_CYCLES(6);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 104;
    r[4] = r[0];
    r[0] = kSockResolveBlockBytes;
    FEN_CALL_ADDRESS_NTH(ConfigRoutine(r, kStcAlloc), 1);
    FEN_CYCLES(3);
    r[5] = r[0];
    if (r[5] == 0) {
        r[fen::SP] += 104;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = r[fen::SP];
    r[1] = 0;
    r[2] = kIpConnBytes;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(8);
    fen::St32(r, r[fen::SP] + kIcRxCapacity, fen::Ld32(r, kSockResolveRxSizePool));
    fen::St32(r, r[fen::SP] + kIcRxCapacity + 4, r[5]);
    fen::St32(r, r[fen::SP] + kIcTxCapacity, fen::Ld32(r, kSockResolveTxSizePool));
    fen::St32(r, r[fen::SP] + kIcTxCapacity + 4, r[5] + kSockResolveTxOffset);
    r[0] = r[fen::SP];
    FEN_CALL(IpConnSelect);
    r[0] = r[4];
    FEN_CALL(SockResolveName);
    r[6] = r[0];
    FEN_CALL(IpConnDeselect);
    r[0] = r[5];
    FEN_CALL_ADDRESS_NTH(ConfigRoutine(r, kStcRelease), 2);
    r[0] = r[6];
    r[fen::SP] += 104;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (text) -> the dotted text's address (host order) or 0: the lookup with
// the name servers cleared, interrupts masked throughout.
FEN_FUNC(SockParseAddressText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(8);
    r[5] = r[0];
    r[6] = fen::Ld32(r, kSockNameServersPool);
    r[7] = fen::Ld32(r, r[6]);
    r[8] = fen::Ld32(r, r[6] + 4);
    fen::St32(r, r[6], 0);
    fen::St32(r, r[6] + 4, 0);
    r[0] = r[4];
    FEN_CALL(SockResolveName);
    FEN_CYCLES(4);
    fen::St32(r, r[6], r[7]);
    fen::St32(r, r[6] + 4, r[8]);
    r[4] = r[0];
    r[0] = r[5];
    FEN_CALL(SysIrqRestore);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (name) -> the static host entry of its address, or 0.
FEN_FUNC(SockGetHostByName) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(SockResolve);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[5] = r[0];
    r[6] = fen::Ld32(r, kSockHostNamePool);
    r[0] = r[6];
    r[1] = 0;
    r[2] = fen::Ld32(r, kSockHostNameSizePool);
    FEN_CALL(SysByteFill);
    r[0] = r[6];
    r[1] = r[4];
    r[2] = fen::Ld32(r, kSockHostNameSizePool);
    FEN_CALL(StrCopyBounded);
    FEN_CYCLES(14);
    const u32 block = fen::Ld32(r, kSockHostBlockPool);
    fen::St32(r, block + kShbEntry + kSheName, r[6]);
    fen::St32(r, block + kShbEntry + kSheAliases, 0);
    fen::St16(r, block + kShbEntry + kSheType, kSockFamilyInet);
    fen::St16(r, block + kShbEntry + kSheLength, 4);
    fen::St32(r, block + kShbEntry + kSheList, fen::Ld32(r, kSockHostListPool));
    fen::St32(r, block + kShbList, fen::Ld32(r, kSockHostAddressPool));
    fen::St32(r, block + kShbList + 4, 0);
    fen::St32(r, block + kShbAddress, NetSwap32(r[5]));
    r[0] = fen::Ld32(r, kSockHostEntPool);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (text, out) -> 1 with the address (network order) at out, else 0.
FEN_FUNC(SockInetAton) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    FEN_CALL(SockParseAddressText);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        fen::St32(r, r[4], NetSwap32(r[0]));
        r[0] = 1;
    }
    FEN_POP_RETURN(kR4);
}

// (address as it lies in memory) -> the static buffer with its dotted text.
FEN_FUNC(SockInetNtop) {
    FEN_CYCLES(6);
    fen::Push(r, kR0 | kR1 | kR2 | kR3 | kLr);
    r[1] = r[fen::SP];
    r[0] = kSockFamilyInet;
    r[2] = fen::Ld32(r, kSockNtopBufferPool);
    r[3] = kSockAddrTextBytes;
    FEN_CALL(SockAddrToText);
    r[0] = fen::Ld32(r, kSockNtopBufferPool);
    r[fen::SP] += 16;
    FEN_POP_RETURN(0);
}

// (family, source, buffer, size) -> buffer with the four source bytes as
// dotted decimal text (at most 16 bytes), or 0 for a family other than IPv4
// or a buffer under 16 bytes.
FEN_FUNC(SockAddrToText) {
    FEN_CYCLES(6);
    if (r[0] != kSockFamilyInet || r[3] < kSockAddrTextBytes) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 20; // three stack arguments, the copied word, its big-endian bytes
    r[4] = r[2];
    r[0] = r[1];
    r[1] = r[fen::SP] + 12;
    r[2] = 4;
    FEN_CALL(SysByteCopy);
    r[0] = fen::Ld32(r, r[fen::SP] + 12);
    r[1] = r[fen::SP] + 16;
    FEN_CALL(NetPutU32BE);
    FEN_CYCLES(10);
    r[5] = r[fen::SP] + 16; // most significant first: the source's last byte first
    fen::OutArg(r, 0, fen::Ld8(r, r[5] + 2));
    fen::OutArg(r, 1, fen::Ld8(r, r[5] + 1));
    fen::OutArg(r, 2, fen::Ld8(r, r[5] + 0));
    r[3] = fen::Ld8(r, r[5] + 3);
    r[0] = r[4];
    r[1] = kSockAddrTextBytes;
    r[2] = fen::Ld32(r, kSockAddrFormatPool);
    FEN_CALL(SysVariadicForwardB);
    r[0] = r[4];
    r[fen::SP] += 20;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(NetPutU32BE) {
    FEN_CYCLES(8);
    fen::St8(r, r[1], r[0] >> 24);
    fen::St8(r, r[1] + 1, r[0] >> 16);
    fen::St8(r, r[1] + 2, r[0] >> 8);
    fen::St8(r, r[1] + 3, r[0]);
    FEN_RETURN_LR();
}

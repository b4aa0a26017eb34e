// The upper library's host texts and addresses: dotted text parsed first and
// names resolved second, the private ranges, the datagram exchange's timed
// send and reply check, a string copy, and the empty routines and forwarder.
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {
// The first address of a host entry, as one word.
u32 ULibHostFirstAddress(u32* r, u32 entry) { return fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, entry + kSheList))); }
} // namespace

// (text): the IPv4 address in network order, or 0xFFFFFFFF for text that is
// not one.
FEN_FUNC(ULibInetAton) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[1] = r[fen::SP];
    FEN_CALL(SockInetAton);
    r[0] = r[0] == 0 ? ~0u : fen::Ld32(r, r[fen::SP]);
    FEN_POP_RETURN(kR3);
}

// (host text, port, record): family, port and address; 0 when the name does
// not resolve.
FEN_FUNC(ULibResolveOrParseHost) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    fen::St8(r, r[5] + kSaFamily, kSockFamilyInet);
    fen::St8(r, r[5] + kSaPort, r[1] >> 8);
    fen::St8(r, r[5] + kSaPort + 1, r[1]);
    FEN_CALL(ULibInetAton);
    fen::St32(r, r[5] + kSaAddress, r[0]);
    if (r[0] == ~0u) {
        FEN_CYCLES(4);
        r[0] = r[4];
        FEN_CALL(SockGetHostByName);
        if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
        fen::St32(r, r[5] + kSaAddress, ULibHostFirstAddress(r, r[0]));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (name, out): a new block whose word +4 is the name's first address; 0, or
// -1 with out untouched.
FEN_FUNC(ULibResolveHost) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    FEN_CALL(SockGetHostByName);
    r[4] = r[0];
    if (r[4] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = kUrhBytes;
    FEN_CALL(ULibAlloc);
    if (r[0] == 0) {
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    fen::St32(r, r[0] + kUrhAddress, ULibHostFirstAddress(r, r[4]));
    fen::St32(r, r[5], r[0]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibResolveFree) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, r[0] + kUrhAddress);
    FEN_CALL(ULibFree);
    r[0] = r[4];
    FEN_POP_RETURN(kR4);
}

// (address bytes, word-aligned): 1 for 10/8, 172.16/12 and 192.168/16.
FEN_FUNC(ULibIsPrivateIPv4) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, r[0]);
    r[2] = r[1] & 0xFF;
    r[3] = r[1] >> 8 & 0xFF;
    r[0] = (r[2] == 10 || (r[2] == 172 && r[3] >= 16 && r[3] <= 31) || (r[2] == 192 && r[3] == 168)) ? 1 : 0;
    FEN_RETURN_LR();
}

// (string or 0): a copy from the allocator, or 0.
FEN_FUNC(ULibStrDup) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CALL(StrLength);
    r[0] += 1;
    FEN_CALL(ULibAlloc);
    r[5] = r[0];
    if (r[5] != 0) {
        FEN_CYCLES(3);
        r[1] = r[4];
        FEN_CALL(StrCopy);
    }
    r[0] = r[5];
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ULibNopA) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(ULibNopB) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The public-key encryption the SSL handshake reaches through this word.
FEN_FUNC(ULibForwardC) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kULibForwardCTargetPool));
}

// Sends the datagram exchange's pending datagram and stamps the send time.
FEN_FUNC(ULibSendToTimed) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kUlpProbeRecordPool);
    fen::OutArg(r, 0, fen::Ld32(r, kUlpSendDestinationPool));
    fen::OutArg(r, 1, kSockAddrBytes);
    r[0] = fen::Ld32(r, r[4] + kUlpSocket);
    r[1] = fen::Ld32(r, kUlpSendBufferPool);
    r[2] = fen::Ld32(r, r[4] + kUlpPendingLength);
    r[3] = 0;
    FEN_CALL(ULibSockSendTo);
    FEN_CALL(ULibMilliseconds);
    fen::St32(r, r[4] + kUlpLastSend, r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// (data, length, sender, out): 0 with the reply's big-endian word 3..6 in
// out when the reply is the exchange's, else 1.
FEN_FUNC(ULibCheckDatagramReply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    if (static_cast<s32>(r[1]) < kUlpReplyMinBytes) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(5);
    r[0] = r[5] + kSaAddress;
    r[1] = fen::Ld32(r, kUlpExpectedAddressPool);
    r[2] = 4;
    FEN_CALL_NTH(MemCompare, 1);
    if (r[0] != 0 ||
        fen::Ld16(r, r[5] + kSaPort) != fen::Ld16(r, fen::Ld32(r, kUlpExpectedPortRecordPool) + kUlpExpectedPort)) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(5);
    r[0] = r[4];
    r[1] = fen::Ld32(r, kUlpReplyTagPool);
    r[2] = 3;
    FEN_CALL_NTH(MemCompare, 2);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    r[7] = fen::Ld8(r, r[4] + 3) << 24 | fen::Ld8(r, r[4] + 4) << 16 | fen::Ld8(r, r[4] + 5) << 8 |
           fen::Ld8(r, r[4] + 6);
    fen::St32(r, r[6], r[7]);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

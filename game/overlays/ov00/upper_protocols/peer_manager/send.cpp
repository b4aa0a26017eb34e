// Every datagram of the manager leaves here: a writability poll (not in mode
// 3), the send, the sent hook, and the socket errors sorted into those of the
// peer's address, those that are ignored, and those that end the manager.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

// The socket layer's results a failed send leaves.
constexpr u32 kPeerSendUnreachable = static_cast<u32>(-15), kPeerSendRefused = static_cast<u32>(-23),
              kPeerSendIgnoredA = static_cast<u32>(-42), kPeerSendWouldBlock = static_cast<u32>(-6),
              kPeerSendIgnoredB = static_cast<u32>(-35);
constexpr u32 kPeerAfInet = 2;

} // namespace

// 1 done or nothing to do; 0 when the manager may be gone.
FEN_FUNC(UpPeerSendTo) {
    constexpr u32 kData = 16, kLength = 20, kAddr = 24, kFrame = 32;
    FEN_CYCLES(8);
    const u32 length = fen::InArg(r, f, 0);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    fen::St32(r, r[fen::SP] + kData, r[3]);
    fen::St32(r, r[fen::SP] + kLength, length);
    r[0] = r[fen::SP] + kData;
    r[1] = r[fen::SP] + kLength;
    FEN_CALL(UpPeerPayloadNormalize);
    if (fen::Ld32(r, r[4] + kUpPeerMgrMode) != kUpPeerModeNoPoll) {
        r[0] = fen::Ld32(r, r[4] + kUpPeerMgrSocket);
        FEN_CALL(ULibSockCanWrite);
        if (r[0] == 0) {
            r[0] = 1;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(10);
    fen::St8(r, r[fen::SP] + kAddr, 0);
    fen::St8(r, r[fen::SP] + kAddr + 1, kPeerAfInet);
    fen::St8(r, r[fen::SP] + kAddr + 2, r[6] >> 8);
    fen::St8(r, r[fen::SP] + kAddr + 3, r[6]);
    fen::St32(r, r[fen::SP] + kAddr + 4, r[5]);
    fen::OutArg(r, 0, r[fen::SP] + kAddr);
    fen::OutArg(r, 1, 8);
    r[0] = fen::Ld32(r, r[4] + kUpPeerMgrSocket);
    r[1] = fen::Ld32(r, r[fen::SP] + kData);
    r[2] = fen::Ld32(r, r[fen::SP] + kLength);
    r[3] = 0;
    FEN_CALL(ULibSockSendTo);
    if (r[0] != ~0u) {
        if (fen::Ld32(r, r[4] + kUpPeerMgrHookSent) != 0) {
            r[0] = r[4];
            r[1] = r[5];
            r[2] = r[6];
            FEN_CALL(UpPeerLookup);
            r[1] = r[0];
            fen::OutArg(r, 0, 0);
            fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + kData));
            fen::OutArg(r, 2, fen::Ld32(r, r[fen::SP] + kLength));
            fen::OutArg(r, 3, 1);
            r[0] = r[4];
            r[2] = r[5];
            r[3] = r[6];
            FEN_CALL(UpPeerNotifyDatagram);
            if (r[0] == 0) {
                r[fen::SP] += kFrame;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
        }
        r[0] = 1;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SvcqSharedContextGet);
    FEN_CYCLES(6);
    if (r[0] == kPeerSendUnreachable || r[0] == kPeerSendRefused) {
        const bool refused = r[0] == kPeerSendRefused;
        r[0] = r[4];
        r[1] = r[5];
        r[2] = r[6];
        if (refused) {
            r[3] = 1;
            FEN_CALL(UpPeerAddrErrorHard);
        } else {
            FEN_CALL(UpPeerAddrErrorSoft);
        }
        r[0] = r[0] != 0 ? 1 : 0;
    } else if (r[0] == kPeerSendIgnoredA || r[0] == kPeerSendWouldBlock || r[0] == kPeerSendIgnoredB) {
        r[0] = 1;
    } else {
        r[0] = r[4];
        FEN_CALL(UpPeerFatalError);
        r[0] = 0;
    }
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A datagram to the entry's peer; a send that did not stop stamps the entry.
FEN_FUNC(UpPeerEntrySend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    fen::OutArg(r, 0, r[2]);
    r[3] = r[1];
    r[0] = fen::Ld32(r, r[4] + kUpPeerEntryManager);
    r[1] = fen::Ld32(r, r[4] + kUpPeerEntryAddress);
    r[2] = fen::Ld16(r, r[4] + kUpPeerEntryPort);
    FEN_CALL(UpPeerSendTo);
    if (r[0] != 0) {
        FEN_CALL(ULibMilliseconds);
        fen::St32(r, r[4] + kUpPeerEntryLastSend, r[0]);
        r[0] = 1;
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The manager's entry hash: entries keyed by peer address and port, and the
// look-up by that key through a pseudo-entry on the stack.
#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

// Bucket of the entry an element points to: address x port, unsigned, modulo the count.
FEN_FUNC(UpPeerKeyHash) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[2] = fen::Ld32(r, r[0]);
    r[0] = fen::Ld32(r, r[2] + kUpPeerEntryAddress) * fen::Ld16(r, r[2] + kUpPeerEntryPort);
    FEN_CALL(HookDivU32);
    r[0] = r[1];
    FEN_POP_RETURN(0);
}

// 0 for the same key; the address difference, else the port difference as a signed halfword.
FEN_FUNC(UpPeerKeyCompare) {
    FEN_CYCLES(8);
    r[2] = fen::Ld32(r, r[0]);
    r[3] = fen::Ld32(r, r[1]);
    r[0] = fen::Ld32(r, r[2] + kUpPeerEntryAddress);
    r[1] = fen::Ld32(r, r[3] + kUpPeerEntryAddress);
    if (r[0] != r[1]) {
        r[0] -= r[1];
        FEN_RETURN_LR();
    }
    r[0] = fen::Ld16(r, r[2] + kUpPeerEntryPort) - fen::Ld16(r, r[3] + kUpPeerEntryPort);
    r[0] = fen::Sext16(r[0]);
    FEN_RETURN_LR();
}

// The live entry of that address and port, or 0.
FEN_FUNC(UpPeerLookup) {
    constexpr u32 kKey = 0, kPseudo = 4, kFrame = kPseudo + kUpPeerEntryBytes;
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= kFrame;
    fen::St32(r, r[fen::SP] + kPseudo + kUpPeerEntryAddress, r[1]);
    fen::St16(r, r[fen::SP] + kPseudo + kUpPeerEntryPort, r[2]);
    fen::St32(r, r[fen::SP] + kKey, r[fen::SP] + kPseudo);
    r[0] = fen::Ld32(r, r[0] + kUpPeerMgrHash);
    r[1] = r[fen::SP] + kKey;
    FEN_CALL(ULibHashGet);
    if (r[0] != 0) r[0] = fen::Ld32(r, r[0]);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(0);
}

// Reached through a stored routine address.
FEN_FUNC(UpPeerSetAcceptCallback) {
    FEN_CYCLES(3);
    fen::St32(r, r[0] + kUpPeerMgrAccept, r[1]);
    FEN_RETURN_LR();
}

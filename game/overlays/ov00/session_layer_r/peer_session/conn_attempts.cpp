// Connection attempts of a hosting session: a connection record opened in the
// datagram peer manager for an address text, optionally waited on.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"

using namespace ov00;
using namespace fen::regs;

namespace {

// The frame below the saved registers: the resolved address, its port, the new connection.
constexpr u32 kAddressSlot = 0, kPortSlot = 4, kConnectionSlot = 8, kFrame = 16;
// Class D and E addresses (multicast, reserved) are never a peer's.
constexpr u32 kFirstUnusableOctet = 224;
constexpr u32 kUnusableAddress = 4;

} // namespace

// (manager, word for the connection or 0, address text, second text; stack:
// value, event routine, value, wait flag): 0 opened, 4 unusable address, the
// peer manager's own failure, or with the wait flag the connection's result.
FEN_FUNC(SvcrConnectOpen) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[0] = r[2];
    r[1] = r[fen::SP] + kAddressSlot;
    r[2] = r[fen::SP] + kPortSlot;
    FEN_CALL(UpPeerResolveServer);
    const u32 address = fen::Ld32(r, r[fen::SP] + kAddressSlot);
    const u32 port = fen::Ld16(r, r[fen::SP] + kPortSlot);
    // The address is in network order: its first octet is the low byte.
    if (r[0] == 0 || address == 0 || port == 0 || (address & 0xFF) >= kFirstUnusableOctet) {
        r[0] = kUnusableAddress;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    r[0] = r[4];
    r[1] = r[fen::SP] + kConnectionSlot;
    r[2] = address;
    r[3] = port;
    FEN_CALL(UpPeerEntryAddOutgoing);
    if (r[0] != 0) {
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(8);
    r[7] = fen::Ld32(r, r[fen::SP] + kConnectionSlot);
    fen::St32(r, r[7] + kUpPeerEntryConnectLimit, fen::InArg(r, f, 1));
    r[0] = r[7];
    r[1] = r[6];
    r[2] = fen::InArg(r, f, 0);
    r[3] = fen::InArg(r, f, 2);
    FEN_CALL(UpPeerEntryConnect);
    if (r[0] != 0) {
        r[6] = r[0];
        r[0] = r[7];
        FEN_CALL(UpPeerEntryRemove);
        r[0] = r[6];
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (fen::InArg(r, f, 3) == 0) {
        if (r[5] != 0) fen::St32(r, r[5], r[7]);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    // The raised count keeps the peer manager from removing the record while we wait on it.
    fen::St32(r, r[7] + kUpPeerEntryRefCount, fen::Ld32(r, r[7] + kUpPeerEntryRefCount) + 1);
    for (;;) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(SvcUpperHandlerStep);
        if (static_cast<s32>(fen::Ld32(r, r[7] + kUpPeerEntryState)) > static_cast<s32>(kUpPeerStateRequested)) break;
        r[0] = 1;
        FEN_CALL(ULibForwardB);
    }
    FEN_CYCLES(8);
    fen::St32(r, r[7] + kUpPeerEntryRefCount, fen::Ld32(r, r[7] + kUpPeerEntryRefCount) - 1);
    if (fen::Ld32(r, r[7] + kUpPeerEntryState) == kUpPeerStateConnected && r[5] != 0) fen::St32(r, r[5], r[7]);
    r[0] = fen::Ld32(r, r[7] + kUpPeerEntryLastResult);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Layer R's transmit step: the bytes of a link go to the peer manager's entry,
// through the entry's send filters when it has any.
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

using namespace ov00;

// (entry, data, length or -1 for a text, sequenced flag) -> 0 taken, 8, 9 or 10.
FEN_FUNC(SvcrUpperEntryStep) {
    constexpr u32 kData = 4, kLength = 8, kFrame = 12;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    r[5] = r[3];
    fen::St32(r, r[fen::SP] + kData, r[1]);
    fen::St32(r, r[fen::SP] + kLength, r[2]);
    if (fen::Ld32(r, r[4] + kUpPeerEntryState) != kUpPeerStateConnected) {
        r[0] = kSvcrTransmitNotReady;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[fen::SP] + kData;
    r[1] = r[fen::SP] + kLength;
    FEN_CALL(UpPeerPayloadNormalize);
    FEN_CYCLES(6);
    const u32 manager = fen::Ld32(r, r[4] + kUpPeerEntryManager);
    if (r[5] != 0 && fen::Ld32(r, manager + kUpPeerMgrMode) == kUpPeerModePrefixed) {
        // The datagram's own length field, without the prefix it counts.
        const u32 data = fen::Ld32(r, r[fen::SP] + kData);
        const u32 field = fen::Ld8(r, data) | fen::Ld8(r, data + 1) << 8;
        if (field + fen::Ld32(r, manager + kUpPeerMgrPrefixLength) != fen::Ld32(r, r[fen::SP] + kLength)) {
            r[0] = kSvcrTransmitBadLength;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    if (fen::Ld32(r, fen::Ld32(r, r[4] + kUpPeerEntrySendFilters) + kUlaCount) != 0) {
        FEN_CYCLES(5);
        fen::OutArg(r, 0, r[5]);
        r[0] = r[4];
        r[1] = 0;
        r[2] = fen::Ld32(r, r[fen::SP] + kData);
        r[3] = fen::Ld32(r, r[fen::SP] + kLength);
        FEN_CALL(UpPeerEntryRun);
        r[0] = 0;
        r[fen::SP] += kFrame;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[fen::SP] + kData);
    r[2] = fen::Ld32(r, r[fen::SP] + kLength);
    r[3] = r[5];
    FEN_CALL(UpPeerSend);
    r[0] = r[0] != 0 ? 0 : kSvcrTransmitRefused;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5);
}

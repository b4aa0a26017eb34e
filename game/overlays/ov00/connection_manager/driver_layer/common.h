// Steps the layer-1 routines share: the record through its word, the
// guarded section's way out, the state setter and the pending notice.
#pragma once

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

namespace ov00::connmgr {

// The record's address (0 = none), read through connMgrRecordPtr.
inline u32 Record(u32* r) { return fen::Ld32(r, fen::Ld32(r, kConnMgrRecordPtrPool)); }

// ConnMgrSetState(state).
inline fen::Flow SetState(fen::Frame& f, u32* r, u32 state) {
    r[0] = state;
    FEN_CALL(ConnMgrSetState);
    return fen::Flow::Next;
}

// ConnMgrNotifyPending(code, w1, w2, site).
inline fen::Flow NotifyPending(fen::Frame& f, u32* r, u32 code, u32 w1, u32 w2, u32 site) {
    r[0] = code;
    r[1] = w1;
    r[2] = w2;
    r[3] = site;
    FEN_CALL(ConnMgrNotifyPending);
    return fen::Flow::Next;
}

// The outcome of a command a reply callback sent (r0): queued goes on in its
// own callback, no free request winds the step down, anything else fails.
inline fen::Flow CommandRule(fen::Frame& f, u32* r, u32 w1, u32 w2, u32 siteA, u32 siteB) {
    FEN_CYCLES(3);
    if (r[0] == kDrvResultAccepted) return fen::Flow::Next;
    if (r[0] == kDrvResultNoBlock) {
        FEN_DO(SetState(f, r, kCmsWindDown));
        return NotifyPending(f, r, kCmnEnded, w1, w2, siteA);
    }
    FEN_DO(SetState(f, r, kCmsFailed));
    return NotifyPending(f, r, kCmnFailed, w1, w2, siteB);
}

// Driver command 12 on apDesc with the arguments optionFlags picks; r4 = the record.
inline fen::Flow SendCmd12(fen::Frame& f, u32* r, u32 callback) {
    FEN_CYCLES(8);
    const u32 options = fen::Ld32(r, r[4] + kCmOptionFlags);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, (fen::Lsr(options, kCoCmd12FifthShift) & 3) == 3 ? 1 : 0);
    r[0] = callback;
    r[1] = r[4] + kCmApDesc;
    r[2] = 0;
    r[3] = (fen::Lsr(options, kCoCmd12FourthShift) & 3) == 3 ? 0 : 1;
    FEN_CALL(DrvCmdSend12);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}

} // namespace ov00::connmgr

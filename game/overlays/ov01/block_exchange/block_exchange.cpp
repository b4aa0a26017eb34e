// The block exchange over the block-transfer module: the start that offers
// the own block and, on a child, asks the host to synchronise; the module's
// completion routine that fetches the other side's description and block
// and delivers short messages; and the two message entries the scene
// overlays call by address.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kCreateHolderPool) + kHolderWork); }
// Message kind 0 is the exchange's own control message.
constexpr u32 kControlKind = 0, kMessageBytes = 12;
} // namespace

// Offers r1 bytes at r0 and takes the peer's block into r3 bytes at r2
// (sizes signed, 0 or less = none). 1 when the exchange runs.
FEN_FUNC(Ov1ExchangeStart) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    if (r[2] == 0 && r[0] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    if (static_cast<s32>(r[3]) <= 0 && static_cast<s32>(r[1]) <= 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    r[4] = Work(r);
    r[5] = r[2];
    r[6] = r[3];
    if (static_cast<s32>(r[1]) > 0) {
        FEN_CYCLES(12);
        fen::St32(r, r[4] + kXwOwnBlock, r[0]);
        fen::St16(r, r[4] + kXwOwnSize, r[1]);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[1]);
        fen::OutArg(r, 1, 0);
        r[3] = r[0];
        r[0] = r[4] + kXwRegistration;
        r[1] = fen::Ld32(r, kStartIdPool);
        r[2] = fen::Ld32(r, kStartInfoPool);
        FEN_CALL_OVERLAY(IsoRecordAdd);
        r[fen::SP] += 8;
        if ((r[0] & 0xFF) == 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        }
    }
    if (static_cast<s32>(r[6]) > 0) {
        fen::St32(r, r[4] + kXwRecvArea, r[5]);
        fen::St16(r, r[4] + kXwAreaSize, r[6]);
    }
    if (fen::Ld32(r, r[4] + kXwRole) == 0) {
        fen::St8(r, r[4] + kXwRunning, 1);
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(8);
    FEN_CALL(Ov1OwnSlotGet);
    FEN_CALL_OVERLAY(IsoSetOwnId);
    r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
    r[1] = fen::Ld32(r, kStartIsoPool);
    FEN_CALL_OVERLAY(IsoSendA);
    if (r[0] != 0) {
        fen::St8(r, r[4] + kXwRunning, 1);
        FEN_CALL(Ov1ExchangeChildPump);
        r[0] = 1;
    } else {
        r[0] = 1;
        FEN_CALL_OVERLAY(IsoCancelPeers);
        r[0] = 0;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

namespace {
// Queues the two-byte control message {0, second}.
template <int Site>
inline fen::Flow SendControl(fen::Frame& f, u32* r, u32 second, u32 isoPool, u32 nth) {
    r[fen::SP] -= 8;
    fen::St8(r, r[fen::SP], kControlKind);
    fen::St8(r, r[fen::SP] + 1, second);
    r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
    r[1] = r[fen::SP];
    r[2] = 2;
    r[3] = fen::Ld32(r, isoPool);
    FEN_CALL_OVERLAY_NTH(IsoSendCopy, nth);
    r[fen::SP] += 8;
    return fen::Flow::Next;
}
} // namespace

// The module's completion routine: r0 = the result record. Works on the
// lowest peer of the target mask.
FEN_FUNC(Ov1ExchangeOnIsoResult) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[5] = r[0];
    r[4] = Work(r);
    if (r[4] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[1] = fen::Ld16(r, r[4] + kXwTargetMask);
    for (r[6] = 0; r[6] < 16; r[6]++) {
        FEN_CYCLES(5);
        if ((r[1] & (1u << r[6])) != 0) break;
    }
    if (r[6] == 16) r[6] = 0;
    r[7] = fen::Ld32(r, r[4] + kXwRole);
    switch (fen::Ld32(r, r[5] + kIrCode)) {
    case 3: // synchronised
        if (r[7] == 1 && static_cast<s32>(fen::LdS16(r, r[5] + kIrField)) <= 0) {
            // The host offers nothing: offer the own block when there is one.
            if (fen::Ld16(r, r[4] + kXwOwnSize) == 0) break;
            FEN_DO(SendControl<1>(f, r, 1, kIsoResultIsoPoolA, 1));
        } else {
            fen::St32(r, r[4] + kXwDescriptions + 4 * r[6], fen::Ld32(r, kIsoDescriptionPool));
            r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
            r[1] = 0;
            r[2] = r[4] + kXwDescriptions;
            r[3] = fen::Ld32(r, kIsoResultIsoPoolA);
            FEN_CALL_OVERLAY(IsoSendB);
        }
        if (r[0] == 0) fen::St8(r, r[4] + kXwFailed, 1);
        break;
    case 7: { // the peer's description arrived: fetch its block
        fen::St32(r, r[4] + kXwDestinations + 4 * r[6], fen::Ld32(r, r[4] + kXwRecvArea));
        fen::St32(r, r[4] + kXwWorkAreas + 4 * r[6], fen::Ld32(r, kIsoWorkAreaPool));
        r[7] = fen::Ld32(r, r[4] + kXwDescriptions + 4 * r[6]);
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[4] + kXwWorkAreas);
        fen::OutArg(r, 1, fen::Ld32(r, kIsoResultIsoPoolA));
        r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
        r[1] = fen::Ld32(r, r[7] + kDescId);
        r[2] = r[4] + kXwDestinations;
        r[3] = fen::Ld32(r, r[7] + kDescSize);
        FEN_CALL_OVERLAY(IsoSendC);
        r[fen::SP] += 8;
        if (r[0] == 0) {
            fen::St8(r, r[4] + kXwFailed, 1);
            r[0] = fen::Ld32(r, kIsoFailWordPool);
            FEN_CALL_OVERLAY_NTH(IsoForwardD, 1);
        }
        break;
    }
    case 5: // the peer's block arrived
        r[0] = fen::Ld32(r, r[4] + kXwDescriptions + 4 * r[6]);
        fen::St16(r, r[4] + kXwPeerSize, fen::Ld32(r, r[0] + kDescSize));
        if (r[7] == 1) {
            // Tell the host whether it still has the own block to fetch.
            FEN_DO(SendControl<2>(f, r, fen::Ld16(r, r[4] + kXwOwnSize) != 0 ? 1 : 0, kIsoResultIsoPoolB, 2));
            if (r[0] == 0) fen::St8(r, r[4] + kXwFailed, 1);
            if (fen::Ld16(r, r[4] + kXwOwnSize) == 0) fen::St8(r, r[4] + kXwDone, 1);
        } else {
            fen::St8(r, r[4] + kXwDone, 1);
        }
        break;
    case 8:
        r[0] = fen::Ld32(r, r[5] + kIrField);
        FEN_CALL_OVERLAY_NTH(IsoForwardD, 2);
        if (r[7] == 1) fen::St8(r, r[4] + kXwDone, 1);
        break;
    case 10: // a message
        r[0] = fen::Ld8(r, r[5] + kIrField);
        if (r[0] >= 1 && r[0] <= 4) {
            r[12] = fen::Ld32(r, r[4] + kXwHandlers + 4 * (r[0] - 1));
            if (r[12] != 0) {
                r[0] = (fen::Ld8(r, r[5] + kIrLength) - 1) & 0xFF;
                r[1] = r[5] + kIrPayload;
                FEN_CALL_ADDRESS(r[12]);
            }
        } else if (r[0] == kControlKind) {
            if (fen::Ld8(r, r[5] + kIrPayload) == 0) {
                fen::St8(r, r[4] + kXwDone, 1);
            } else {
                r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
                r[1] = fen::Ld32(r, kIsoResultIsoPoolB);
                FEN_CALL_OVERLAY(IsoSendA);
            }
        }
        break;
    default: break;
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Sends a short message to the peers: r0 = slot 0 to 3 (message kind slot + 1),
// r1 = payload length (at most 8), r2 = payload. 1 when it was queued.
FEN_FUNC(Ov1ExchangeSendMessage) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kMessageBytes + 4;
    r[4] = Work(r);
    if (r[0] > 3 || fen::Ld8(r, r[4] + kXwRunning) == 0 || fen::Ld8(r, r[4] + kXwDone) != 0 || r[1] > 8) {
        r[0] = 0;
        r[fen::SP] += kMessageBytes + 4;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(10);
    r[5] = r[1];
    fen::St8(r, r[fen::SP], r[0] + 1);
    r[0] = r[fen::SP] + 1;
    r[1] = r[2];
    r[2] = r[5];
    FEN_CALL(MemCopy8);
    r[0] = fen::Ld16(r, r[4] + kXwTargetMask);
    r[1] = r[fen::SP];
    r[2] = r[5] + 1;
    r[3] = fen::Ld32(r, kMessageIsoPool);
    FEN_CALL_OVERLAY(IsoSendCopy);
    r[0] &= 0xFF;
    r[fen::SP] += kMessageBytes + 4;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Sets the handler of message slot r0 (0 to 3) to r1.
FEN_FUNC(Ov1ExchangeSetMessageHandler) {
    FEN_CYCLES(8);
    r[2] = Work(r);
    if (r[2] != 0 && r[0] <= 3) {
        fen::St32(r, r[2] + kXwHandlers + 4 * r[0], r[1]);
        r[0] = 1;
    } else {
        r[0] = 0;
    }
    FEN_RETURN_LR();
}

// The session's peer routines: a stamped send to one peer, and the partition
// that tells the answering peers about the silent ones and drops the latter.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"

using namespace ov00;

// Message 13 carries the session's item word; every other code no words.
FEN_FUNC(SvcrPeerSendStamped) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(SvcContextGet, 1);
    FEN_CYCLES(6);
    r[2] = 0;
    if (r[5] == kSvrMsgItemWord) {
        fen::St32(r, r[fen::SP] + 8, fen::Ld32(r, r[0] + kSvcContextDropId));
        r[2] = 1;
    }
    fen::OutArg(r, 0, r[fen::SP] + 8);
    fen::OutArg(r, 1, r[2]);
    r[0] = r[5];
    r[1] = r[4];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SvcrPeerSend);
    FEN_CALL(SvcrSendResultCheck);
    if (r[0] != 0) {
        r[0] = 0;
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL(SysTickGet);
    r[4] = r[0];
    r[5] = r[1];
    FEN_CALL_NTH(SvcContextGet, 2);
    FEN_CYCLES(4);
    fen::St32(r, r[0] + kSvcContextPhaseBTick, r[4]);
    fen::St32(r, r[0] + kSvcContextPhaseBTick + 4, r[5]);
    r[0] = 1;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Peers whose connection bit is set in the mask answered (list A), the others
// (list B) are dropped once every answering peer has heard of them.
FEN_FUNC(SvcrPeerPartition) {
    constexpr u32 kListA = 8, kListB = kListA + 4 * kSvrPartitionListWords;
    constexpr u32 kFrame = kListB + 4 * kSvrPartitionListWords + 8;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kFrame;
    r[6] = r[0];
    FEN_CALL(SvcContextGet);
    r[4] = r[0];
    r[7] = 0; // list A's count
    r[8] = 0; // list B's count
    for (r[5] = 1; r[5] <= fen::Ld8(r, r[4] + kSvcContextLastPeer); r[5]++) {
        FEN_CYCLES(9);
        r[0] = fen::Ld8(r, r[4] + kSvcContextPeerBit + r[5]);
        r[1] = fen::Ld32(r, r[4] + kSvcContextPeerId + 4 * r[5]);
        if (r[0] < 32 && (r[6] >> r[0] & 1) != 0) {
            fen::St32(r, r[fen::SP] + kListA + 4 * r[7], r[1]);
            r[7]++;
        } else {
            fen::St32(r, r[fen::SP] + kListB + 4 * r[8], r[1]);
            r[8]++;
        }
    }
    for (r[5] = 0; r[5] < r[7]; r[5]++) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, r[fen::SP] + kListB);
        fen::OutArg(r, 1, r[8]);
        r[0] = kSvrMsgPartition;
        r[1] = fen::Ld32(r, r[fen::SP] + kListA + 4 * r[5]);
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(SvcrPeerSend);
        FEN_CALL(SvcrSendResultCheck);
        if (r[0] != 0) {
            r[0] = 0;
            r[fen::SP] += kFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
        }
    }
    fen::St8(r, r[4] + kSvcContextReleaseGuard, kSvrDroppingPeers);
    for (r[5] = 0; r[5] < r[8]; r[5]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, r[fen::SP] + kListB + 4 * r[5]);
        r[1] = 0;
        FEN_CALL(SvcrPeerIndexOf);
        if (r[0] != kSvrNoPeerSlot) FEN_CALL(SvcqStepCheck56);
    }
    fen::St8(r, r[4] + kSvcContextReleaseGuard, 0);
    r[0] = 1;
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

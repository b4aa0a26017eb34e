// The link sequence over overlay 1's session routines: begin a session,
// wait for the partner, send the optional parameter word and read the
// one-word reply, wait for the end, take the final byte and end the session.
// The owner steps it once per frame until it gives a result (1..4).
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kBegin = 0, kWaitPartner = 1, kSend = 2, kWaitReply = 3, kWaitEnd = 4, kEnd = 5;
constexpr u32 kResultNone = 0, kResultEnded = 1, kResultReplied = 2, kResultRefused = 3, kResultError = 4;
// Session status values of Ov1LinkStatus.
constexpr u32 kStatusRefused = 1, kStatusReady = 4, kStatusEnded = 6, kStatusError = 8;
constexpr u32 kReplyChannel = 1, kSendChannel = 0, kReplyBuffer = 0, kReplyBytes = 4;
} // namespace

// Creates the block: state 0, no result, no parameter.
FEN_FUNC(Ov7Head) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = kLinkStepBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[4] = fen::Ld32(r, kLinkStepCreatePool);
    fen::St32(r, r[4], r[0]);
    fen::St32(r, r[0] + kLkState, 0);
    fen::St32(r, r[0] + kLkResult, 0);
    fen::St8(r, r[0] + kLkFinalByte, 0);
    fen::St32(r, r[0] + kLkParam, 0);
    fen::St8(r, r[0] + kLkHasParam, 0);
    FEN_POP_RETURN(kR4);
}

// The word sent once the partner is there.
FEN_FUNC(Ov7LinkStepSetParam) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, fen::Ld32(r, kLinkStepSetParamPool));
    fen::St32(r, r[1] + kLkParam, r[0]);
    r[0] = 1;
    fen::St8(r, r[1] + kLkHasParam, r[0]);
    FEN_RETURN_LR();
}

// One frame: transitions marked "again" run the next state in the same call.
FEN_FUNC(Ov7LinkStepRun) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kLinkStepRunPool);
    bool again = true;
    while (again) {
        FEN_CYCLES(4);
        again = false;
        r[4] = fen::Ld32(r, r[5]);
        const u32 state = fen::Ld32(r, r[4] + kLkState);
        if (state == kBegin) {
            FEN_CALL_OVERLAY(Ov1LinkBegin);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kLkState, kWaitPartner);
        } else if (state == kWaitPartner) {
            FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, 1);
            FEN_CYCLES(4);
            r[4] = fen::Ld32(r, r[5]);
            if (r[0] == kStatusRefused) {
                fen::St32(r, r[4] + kLkState, kEnd);
                fen::St32(r, r[4] + kLkResult, kResultRefused);
                again = true;
            } else if (r[0] == kStatusReady) {
                if (fen::Ld8(r, r[4] + kLkHasParam) != 0) {
                    fen::St32(r, r[4] + kLkState, kSend);
                } else {
                    r[0] = kReplyChannel;
                    r[1] = 0;
                    FEN_CALL_OVERLAY_NTH(Ov1LinkAck, 1);
                    FEN_CYCLES(3);
                    fen::St32(r, fen::Ld32(r, r[5]) + kLkState, kWaitEnd);
                }
            } else if (r[0] == kStatusError) {
                fen::St32(r, r[4] + kLkState, kEnd);
                fen::St32(r, r[4] + kLkResult, kResultError);
                again = true;
            }
        } else if (state == kSend || state == kWaitReply) {
            if (state == kSend) {
                r[0] = kSendChannel;
                r[1] = fen::Ld32(r, r[4] + kLkParam);
                FEN_CALL_OVERLAY(Ov1LinkSend);
                FEN_CYCLES(3);
                fen::St32(r, fen::Ld32(r, r[5]) + kLkState, kWaitReply);
            }
            FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, 2);
            FEN_CYCLES(3);
            if (r[0] == kStatusReady) {
                r[0] = kReplyBuffer;
                FEN_CALL_OVERLAY(Ov1LinkRecvBuffer);
                FEN_CYCLES(3);
                r[4] = r[0];
                r[0] = kReplyChannel;
                r[1] = 0;
                FEN_CALL_OVERLAY_NTH(Ov1LinkAck, 2);
                FEN_CYCLES(3);
                fen::St32(r, fen::Ld32(r, r[5]) + kLkState, kWaitEnd);
                r[0] = r[4];
                r[1] = kReplyBytes;
                FEN_CALL_OVERLAY(Ov1ReadBe32);
                FEN_CYCLES(4);
                fen::St32(r, fen::Ld32(r, r[5]) + kLkResult, r[0] == 0 ? kResultEnded : kResultReplied);
            } else if (r[0] == kStatusEnded || r[0] == kStatusError) {
                fen::St32(r, fen::Ld32(r, r[5]) + kLkState, kWaitEnd);
            }
        } else if (state == kWaitEnd) {
            FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, 3);
            FEN_CYCLES(5);
            r[4] = fen::Ld32(r, r[5]);
            if (r[0] == kStatusEnded || r[0] == kStatusError) {
                fen::St32(r, r[4] + kLkState, kEnd);
                if (fen::Ld32(r, r[4] + kLkResult) == kResultNone)
                    fen::St32(r, r[4] + kLkResult, r[0] == kStatusEnded ? kResultEnded : kResultError);
                again = true;
            }
        } else if (state == kEnd) {
            FEN_CALL_OVERLAY(Ov1LinkFinalByte);
            FEN_CYCLES(3);
            fen::St8(r, fen::Ld32(r, r[5]) + kLkFinalByte, r[0]);
            FEN_CALL_OVERLAY(Ov1LinkEnd);
            FEN_CYCLES(3);
            r[0] = fen::Ld32(r, fen::Ld32(r, r[5]) + kLkResult);
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5);
}

// The final byte the session left.
FEN_FUNC(Ov7LinkStepStatus) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kLinkStepStatusPool));
    r[0] = fen::Ld8(r, r[0] + kLkFinalByte);
    FEN_RETURN_LR();
}

// Safe to call twice: the pointer word is cleared.
FEN_FUNC(Ov7LinkStepFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLinkStepFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

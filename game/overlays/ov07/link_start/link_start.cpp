// The link start module: starts overlay 0's network suite, shows the 64-bit
// number overlay 0 supplies as three number groups, brings up overlay 1's
// link, runs one exchange with the partner console and ends. Its update
// returns 0 while it runs and 2 on every way out.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kRunning = 0, kFinished = 2;
constexpr u32 kStartNeedsStep = 3, kYes = 1, kNo = 2;
constexpr u32 kLinkStartFailed = 1, kLinkConnected = 4, kLinkAborted = 5, kLinkEnded = 6, kLinkFailed = 8;
constexpr u32 kMessageFlags = 28, kCursorSlot = 3;
constexpr u32 kNoLinkMenuPool = 0x0233E9AC, kNoLinkTextPool = 0x0233E9B0, kNoFlagMenuPool = 0x0233E9B4,
              kNoFlagTextPool = 0x0233E9B8, kGroupPool = 0x0233E9BC, kGroupsPool = 0x0233E9C0,
              kNumberTextPool = 0x0233E9C4;
// Frame: one outgoing stack word, then a TextParamBlock.
constexpr u32 kFrameParams = 8, kFrame = 92;
using text::kParamValues;

void SetState(u32* r, u32 state) { fen::St32(r, fen::Ld32(r, r[4]) + kLsState, state); }

// Overlay 0's number as three groups in the parameter block on the frame:
// V mod X, (V / X) mod X and (V / Y) mod X.
fen::Flow NumberGroups(fen::Frame& f, u32* r, u32 nthParamBlockInit, u32 nthKOvl0Number, u32 nthHookModU64,
                       u32 nthHookDivU64, u32 nthOv7MessageOpenWithParams) {
    r[0] = r[fen::SP] + kFrameParams;
    FEN_CALL_NTH(ParamBlockInit, nthParamBlockInit);
    FEN_CALL_AT_NTH(kOvl0Number, nthKOvl0Number);
    r[6] = r[0];
    r[7] = r[1];
    r[2] = fen::Ld32(r, kGroupPool);
    r[3] = 0;
    FEN_CALL_NTH(HookModU64, nthHookModU64);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamValues + 8, r[0]);
    r[0] = r[6];
    r[1] = r[7];
    r[2] = fen::Ld32(r, kGroupPool);
    r[3] = 0;
    FEN_CALL_NTH(HookDivU64, nthHookDivU64);
    r[2] = fen::Ld32(r, kGroupPool);
    r[3] = 0;
    FEN_CALL_NTH(HookModU64, nthHookModU64 + 1);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamValues + 4, r[0]);
    r[0] = r[6];
    r[1] = r[7];
    r[2] = fen::Ld32(r, kGroupsPool);
    r[3] = 0;
    FEN_CALL_NTH(HookDivU64, nthHookDivU64 + 1);
    r[2] = fen::Ld32(r, kGroupPool);
    r[3] = 0;
    FEN_CALL_NTH(HookModU64, nthHookModU64 + 2);
    fen::St32(r, r[fen::SP] + kFrameParams + kParamValues, r[0]);
    r[0] = kMessageFlags;
    r[1] = fen::Ld32(r, kNumberTextPool);
    r[2] = r[fen::SP] + kFrameParams;
    FEN_CALL_NTH(Ov7MessageOpenWithParams, nthOv7MessageOpenWithParams);
    return fen::Flow::Next;
}

// The yes/no prompt on the cursor overlay 1 keeps for the module.
fen::Flow Ask(fen::Frame& f, u32* r, u32 kind, u32 menuPool, u32 textPool, u32 nthOv1SavedIndexGetE,
              u32 nthOv7ChoiceOpen) {
    r[0] = kCursorSlot;
    FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetE, nthOv1SavedIndexGetE);
    fen::OutArg(r, 0, r[0]);
    r[0] = 0;
    r[1] = kind;
    r[2] = fen::Ld32(r, menuPool);
    r[3] = fen::Ld32(r, textPool);
    FEN_CALL_NTH(Ov7ChoiceOpen, nthOv7ChoiceOpen);
    return fen::Flow::Next;
}

fen::Flow EndLink(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkEnd, nth);
    return fen::Flow::Next;
}
fen::Flow LinkStatus(fen::Frame& f, u32* r, u32 nth) {
    FEN_CALL_OVERLAY_NTH(Ov1LinkStatus, nth);
    return fen::Flow::Next;
}

// One frame of the module; r0 = 2 when it has finished.
fen::Flow Step(fen::Frame& f, u32* r, u32 state, u32 nthOv1SavedIndexGetE, u32 nthOv7ChoiceOpen,
               u32 nthParamBlockInit, u32 nthKOvl0Number, u32 nthHookModU64, u32 nthHookDivU64,
               u32 nthOv7MessageOpenWithParams, u32 nthOv1LinkStatus, u32 nthOv1LinkEnd) {
    r[0] = kRunning;
    switch (state) {
    case 0:
        FEN_CYCLES(4);
        FEN_CALL(GlobalWord0Get);
        FEN_CALL_OVERLAY(Ovl0StartUp);
        if (r[0] == kStartNeedsStep) {
            FEN_CALL_OVERLAY(Ov1ForwardA);
            SetState(r, 1);
        } else {
            SetState(r, 2);
        }
        break;
    case 1:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1ForwardB);
        if (r[0] != 0) SetState(r, 2);
        break;
    case 2:
        FEN_CYCLES(4);
        FEN_CALL_AT_NTH(kOvl0LinkCheck, 1);
        if (r[0] == 0) {
            FEN_DO(Ask(f, r, 0, kNoLinkMenuPool, kNoLinkTextPool, nthOv1SavedIndexGetE, nthOv7ChoiceOpen));
            SetState(r, 4);
            break;
        }
        // Overlay 0, not overlay 10, is loaded where this routine lies.
        FEN_CALL_AT_NTH(kOvl0QueryFlag, 1);
        if (r[0] == 0) {
            FEN_DO(Ask(f, r, 8, kNoFlagMenuPool, kNoFlagTextPool, nthOv1SavedIndexGetE + 1, nthOv7ChoiceOpen + 1));
            SetState(r, 4);
        } else {
            FEN_DO(NumberGroups(f, r, nthParamBlockInit, nthKOvl0Number, nthHookModU64, nthHookDivU64,
                                nthOv7MessageOpenWithParams));
            SetState(r, 3);
        }
        break;
    case 3:
        FEN_CYCLES(4);
        FEN_CALL(Ov7MessageStep);
        if (r[0] == kPromptLeft) {
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        break;
    case 4:
        FEN_CYCLES(4);
        FEN_CALL(Ov7ChoiceStep);
        r[5] = r[0];
        FEN_CALL(Ov7ChoiceCursor);
        r[1] = r[0] & 0xFF;
        r[0] = kCursorSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexSetE);
        if (r[5] == kYes) {
            SetState(r, 5);
        } else if (r[5] == kNo || r[5] == kPromptLeft) {
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        break;
    case 5:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkBegin);
        SetState(r, 6);
        break;
    case 6:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus));
        if (r[0] == kLinkStartFailed || r[0] == kLinkFailed) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd));
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        if (r[0] == kLinkConnected) {
            FEN_DO(NumberGroups(f, r, nthParamBlockInit + 1, nthKOvl0Number + 1, nthHookModU64 + 3, nthHookDivU64 + 2,
                                nthOv7MessageOpenWithParams + 1));
            SetState(r, 7);
        }
        break;
    case 7:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 1));
        r[5] = r[0];
        FEN_CALL(Ov7MessageStep);
        if (r[5] == kLinkAborted) {
            FEN_CALL(ForwardPromptA);
            FEN_CALL_AT_NTH(kOv1LinkAbort, 1);
            SetState(r, 12);
        } else if (r[0] == kPromptLeft) {
            r[0] = 1;
            r[1] = 0;
            FEN_CALL_OVERLAY(Ov1LinkAck);
            SetState(r, 9);
        }
        break;
    case 9:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 2));
        if (r[0] == kLinkEnded) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 1));
            FEN_CALL_OVERLAY(Ovl0LinkActive);
            if (r[0] == 0) {
                r[0] = kFinished;
                return fen::Flow::Next;
            }
            SetState(r, 10);
        } else if (r[0] == kLinkFailed) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 2));
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        break;
    case 10:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkCloseBegin);
        SetState(r, 11);
        break;
    case 11:
        FEN_CYCLES(4);
        FEN_CALL_OVERLAY(Ov1LinkClosePoll);
        if (r[0] >= 1 && r[0] <= 3) {
            FEN_CALL_OVERLAY(Ov1LinkCloseEnd);
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        break;
    case 12:
        FEN_CYCLES(4);
        FEN_DO(LinkStatus(f, r, nthOv1LinkStatus + 3));
        if (r[0] != 0) {
            FEN_DO(EndLink(f, r, nthOv1LinkEnd + 3));
            r[0] = kFinished;
            return fen::Flow::Next;
        }
        break;
    default: break;
    }
    r[0] = kRunning;
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov7LinkStartCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kLinkStartBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kLinkStartCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kLinkStartBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    fen::St32(r, fen::Ld32(r, r[4]) + kLsState, 0);
    FEN_POP_RETURN(kR4);
}

// Overlay 0's blocks go with the module's own.
FEN_FUNC(Ov7LinkStartRelease) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kLinkStartReleasePool);
    if (fen::Ld32(r, r[4]) == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_CALL_OVERLAY(Ovl0ReleaseBlocks);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov7LinkStartUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kFrame;
    r[4] = fen::Ld32(r, kLinkStartUpdatePool);
    FEN_DO(Step(f, r, fen::Ld32(r, fen::Ld32(r, r[4]) + kLsState), 1, 1, 1, 1, 1, 1, 1, 1, 1));
    FEN_CYCLES(3);
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

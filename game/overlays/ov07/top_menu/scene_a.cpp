// Scene A: a top menu that starts one of the two exchange sub-scenes (peer
// registration over the link, or peer entry by code and name) and runs it
// until it ends; a sub-scene may ask the whole scene to end (result 2).
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
constexpr u32 kOpenMenu = 0, kMenuRun = 1, kStartXferA = 0x1000, kStartXferB = 0x2000;
constexpr u32 kItemXferA = 8, kItemXferB = 9;
constexpr u32 kXferDone = 1, kXferLeave = 2, kXferEndScene = 3;
constexpr u32 kSceneEnded = 1, kSceneEndedBySubScene = 2;
} // namespace

FEN_FUNC(Ov7SceneACreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kSceneABytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kSceneACreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kSceneABytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kSaState, 0);
    FEN_POP_RETURN(kR4);
}

// One frame; starting a sub-scene runs its first step in the same frame.
FEN_FUNC(Ov7SceneAUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[5] = fen::Ld32(r, kSceneAUpdatePool);
    const u32 xferA = fen::Ld32(r, kSceneAXferAStatePool);
    const u32 xferB = xferA + 0x1000;
    const u32 state = fen::Ld32(r, fen::Ld32(r, r[5]) + kSaState);
    r[0] = 0;
    if (state == kOpenMenu) {
        FEN_CYCLES(3);
        r[0] = kSceneAMenuSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexGetE);
        FEN_CYCLES(7);
        fen::OutArg(r, 0, r[0]);
        r[0] = 0;
        r[1] = 0;
        r[2] = fen::Ld32(r, kSceneAMenuItemsPool);
        r[3] = fen::Ld32(r, kSceneAMenuWordPool);
        FEN_CALL(Ov7ChoiceOpen);
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, r[5]) + kSaState, kMenuRun);
        r[0] = 0;
    } else if (state == kMenuRun) {
        FEN_CYCLES(2);
        FEN_CALL(Ov7ChoiceStep);
        FEN_CYCLES(2);
        r[4] = r[0];
        FEN_CALL(Ov7ChoiceCursor);
        FEN_CYCLES(4);
        r[1] = static_cast<u32>(static_cast<s8>(r[0]));
        r[0] = kSceneAMenuSlot;
        FEN_CALL_OVERLAY(Ov1SavedIndexSetE);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5]);
        if (r[4] == kItemXferA)
            fen::St32(r, r[0] + kSaState, kStartXferA);
        else if (r[4] == kItemXferB)
            fen::St32(r, r[0] + kSaState, kStartXferB);
        else if (r[4] == kPromptLeft)
            fen::St32(r, r[0] + kSaState, fen::Ld32(r, kSceneALeaveStatePool));
        r[0] = 0;
    } else if (state == kStartXferA || state == xferA) {
        if (state == kStartXferA) {
            FEN_CYCLES(2);
            FEN_CALL(Ov7XferACreate);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kSaState, fen::Ld32(r, kSceneAXferAStatePool));
        }
        FEN_CYCLES(2);
        FEN_CALL(LidMuteUpdate);
        FEN_CALL(Ov7XferARun);
        FEN_CYCLES(3);
        if (r[0] == kXferDone) {
            FEN_CALL_NTH(Ov7XferAFree, 1);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kSaState, kOpenMenu);
            r[0] = 0;
        } else if (r[0] == kXferLeave) {
            FEN_CALL_NTH(Ov7XferAFree, 2);
            r[0] = kSceneEndedBySubScene;
        } else {
            r[0] = 0;
        }
    } else if (state == kStartXferB || state == xferB) {
        if (state == kStartXferB) {
            // A negative slot: the sub-scene starts without a stored peer.
            FEN_CYCLES(3);
            r[0] = 0x1000 - fen::Ld32(r, kSceneAXferAStatePool);
            FEN_CALL(Ov7XferBCreate);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kSaState, fen::Ld32(r, kSceneAXferBStatePool));
        }
        FEN_CYCLES(2);
        FEN_CALL(Ov7XferBRun);
        FEN_CYCLES(3);
        if (r[0] == kXferDone) {
            FEN_CALL_NTH(Ov7XferBFree, 1);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kSaState, kOpenMenu);
            r[0] = 0;
        } else if (r[0] == kXferLeave) {
            FEN_CALL_NTH(Ov7XferBFree, 2);
            FEN_CYCLES(3);
            fen::St32(r, fen::Ld32(r, r[5]) + kSaState, fen::Ld32(r, kSceneALeaveStatePool));
            r[0] = 0;
        } else if (r[0] == kXferEndScene) {
            FEN_CALL_NTH(Ov7XferBFree, 3);
            r[0] = kSceneEndedBySubScene;
        } else {
            r[0] = 0;
        }
    } else {
        // The leaving state and any state no case names.
        r[0] = kSceneEnded;
    }
    FEN_CYCLES(3);
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// Safe to call twice: the pointer word is cleared.
FEN_FUNC(Ov7SceneAFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSceneAFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

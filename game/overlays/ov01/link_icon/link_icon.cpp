// The link indicators overlay 8's wireless screens show while a link forms:
// a link icon whose animation follows the radio link level, and a figure of
// a kind facing a direction; their graphics loaded and released, the
// objects shown, changed and hidden; and the group id of a mode.
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
inline void SetState(u32* r, u32 state, u32 pending, u32 shown) {
    fen::St8(r, state + kIconPending, pending);
    fen::St8(r, state + kIconShown, shown);
}
// The signed remainder of a direction by 8 (negative directions give 0 to -7).
inline u32 Direction8(u32 dir) { return static_cast<s32>(dir) < 0 ? 0u - ((0u - dir) & 7) : dir & 7; }
} // namespace

// The radio link level 1 to 3; every other driver value is 0.
FEN_FUNC(Ov1LinkLevelGet) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    FEN_CALL_OVERLAY(DrvLinkLevel);
    if (r[0] < 1 || r[0] > 3) r[0] = 0;
    FEN_POP_RETURN(kR3);
}

// Once polling is on: the icon's animation follows the link level (2 to 5).
FEN_FUNC(Ov1LinkIconUpdate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, fen::Ld32(r, kCreateHolderPool) + kHolderWork);
    if (fen::Ld8(r, r[4] + kXwPolling) == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov1LinkLevelGet);
    fen::St32(r, r[4] + kXwLinkLevel, r[0]);
    r[0] = (fen::Ld32(r, r[4] + kXwLinkLevel) + 2) & 0xFFFF;
    FEN_CALL(Ov1LinkIconSetSequence);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov1FigureSetPose);
    FEN_POP_RETURN(kR4);
}

// The group id of mode n: the first word of entry n, or with the text
// module's byte at -1 the word before it.
FEN_FUNC(Ov1LinkIdLookup) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(TextGlobalByte0);
    r[1] = r[0] == 0xFFFFFFFFu ? 0xFFFFFFFFu : 0;
    r[2] = fen::Ld32(r, kGroupIdTablePool);
    r[0] = fen::Ld32(r, r[2] + 8 * r[4] + 4 * r[1]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov1LinkIconLoad) {
    FEN_CYCLES(9);
    fen::Push(r, kR3 | kLr);
    SetState(r, fen::Ld32(r, kIconLoadStatePool), 0, 0);
    r[0] = fen::Ld32(r, fen::Ld32(r, kIconLoadTablePool));
    r[1] = fen::Ld32(r, kIconLoadNamePool);
    FEN_CALL(Res56Load);
    fen::St16(r, fen::Ld32(r, kIconLoadHandlePool), r[0]);
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov1LinkIconRelease) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov1LinkIconHide);
    r[0] = fen::Ld32(r, fen::Ld32(r, kIconReleaseTablePool));
    r[1] = fen::LdS16(r, fen::Ld32(r, kIconReleaseHandlePool));
    FEN_CALL(ObjRecVeneer1d72c);
    SetState(r, fen::Ld32(r, kIconReleaseStatePool), 0, 0);
    FEN_POP_RETURN(kR3);
}

// Shows the icon at (r0, r1) with animation r2.
FEN_FUNC(Ov1LinkIconShow) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[7] = fen::Ld32(r, kIconShowObjectPool);
    r[0] = r[7];
    FEN_CALL(AnimObjActivate);
    r[0] = r[7];
    r[1] = fen::LdS16(r, fen::Ld32(r, kIconShowHandlePool));
    FEN_CALL(AnimObjSetSequence);
    fen::OutArg(r, 0, 12);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 1);
    fen::OutArg(r, 3, 0);
    r[0] = r[7];
    r[1] = r[6];
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(ObjRecSetup);
    fen::St16(r, r[7] + kObjField56, 0);
    fen::St16(r, r[7] + kObjX, r[4]);
    fen::St16(r, r[7] + kObjY, r[5]);
    SetState(r, fen::Ld32(r, kIconShowStatePool), 1, 1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Changes a shown icon's animation to r0 when it differs.
FEN_FUNC(Ov1LinkIconSetSequence) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kIconSeqStatePool);
    r[5] = fen::Ld32(r, kIconSeqObjectPool);
    if (fen::Ld8(r, r[4] + kIconShown) != 0 && fen::LdS16(r, r[5] + kObjSeqB) != fen::Sext16(r[0])) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, 12);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 1);
        fen::OutArg(r, 3, 0);
        r[1] = r[0];
        r[0] = r[5];
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(ObjRecSetup);
        fen::St8(r, r[4] + kIconPending, 1);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov1LinkIconHide) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kIconHideStatePool);
    if (fen::Ld8(r, r[4] + kIconShown) != 0) {
        r[0] = fen::Ld32(r, kIconHideObjectPool);
        FEN_CALL(AnimObjForward);
        SetState(r, r[4], 0, 0);
    }
    FEN_POP_RETURN(kR4);
}

// Loads the figure of the first member's kind, or of the default kind.
FEN_FUNC(Ov1FigureLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(RosterMember0Ptr);
    SetState(r, fen::Ld32(r, kFigLoadStatePool), 0, 0);
    r[0] = r[0] != 0 ? fen::LdS16(r, r[0] + 4) : fen::Ld32(r, kFigLoadKindPool);
    FEN_CALL(KindDefHalf16);
    r[2] = r[0];
    fen::OutArg(r, 0, 0);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFigLoadTablePool));
    r[1] = 2;
    r[3] = 0;
    FEN_CALL(Res56LoadEx);
    fen::St16(r, fen::Ld32(r, kFigLoadHandlePool), r[0]);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov1FigureRelease) {
    FEN_CYCLES(8);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov1FigureHide);
    r[0] = fen::Ld32(r, fen::Ld32(r, kFigReleaseTablePool));
    r[1] = fen::LdS16(r, fen::Ld32(r, kFigReleaseHandlePool));
    FEN_CALL(ObjRecVeneer1d72c);
    SetState(r, fen::Ld32(r, kFigReleaseStatePool), 0, 0);
    FEN_POP_RETURN(kR3);
}

// Shows the figure at (r0, r1) facing r3 (r2 not used).
FEN_FUNC(Ov1FigureShow) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0], r[5] = r[1], r[6] = r[3];
    r[7] = fen::Ld32(r, kFigShowObjectPool);
    r[0] = r[7];
    FEN_CALL(AnimObjActivate);
    r[0] = r[7];
    r[1] = fen::LdS16(r, fen::Ld32(r, kFigShowHandlePool));
    FEN_CALL(AnimObjSetSequence);
    fen::OutArg(r, 0, 13);
    fen::OutArg(r, 1, 0);
    fen::OutArg(r, 2, 1);
    fen::OutArg(r, 3, 0);
    r[0] = r[7];
    r[1] = 0;
    r[2] = Direction8(r[6]);
    r[3] = 32;
    FEN_CALL(ObjRecSetup);
    FEN_CYCLES(12);
    fen::St16(r, r[7] + kObjField56, 0);
    fen::St16(r, r[7] + kObjX, r[4]);
    fen::St16(r, r[7] + kObjY, r[5]);
    fen::St16(r, r[7] + kObjAttr, fen::Ld16(r, r[7] + kObjAttr) | 0x20);
    r[0] = r[7];
    r[1] = 0;
    FEN_CALL(ObjRecSetAttrBits);
    SetState(r, fen::Ld32(r, kFigShowStatePool), 1, 1);
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Changes a shown figure's animation r0 and direction r1 when either differs.
FEN_FUNC(Ov1FigureSetPose) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 16;
    r[4] = fen::Ld32(r, kFigPoseStatePool);
    r[5] = fen::Ld32(r, kFigPoseObjectPool);
    if (fen::Ld8(r, r[4] + kIconShown) != 0 &&
        (fen::LdS16(r, r[5] + kObjSeqA) != r[0] || fen::LdS16(r, r[5] + kObjSeqB) != r[1])) {
        FEN_CYCLES(10);
        fen::OutArg(r, 0, 13);
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 1);
        fen::OutArg(r, 3, 0);
        r[2] = Direction8(r[1]);
        r[1] = r[0];
        r[0] = r[5];
        r[3] = 32;
        FEN_CALL(ObjRecSetup);
        fen::St8(r, r[4] + kIconPending, 1);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov1FigureHide) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFigHideStatePool);
    if (fen::Ld8(r, r[4] + kIconShown) != 0) {
        r[0] = fen::Ld32(r, kFigHideObjectPool);
        FEN_CALL(AnimObjForward);
        SetState(r, r[4], 0, 0);
    }
    FEN_POP_RETURN(kR4);
}

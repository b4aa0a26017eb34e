// The scene sub-menu: its request, start, exit and update routines, the
// routine that either ends the scene or asks for a further process, and the
// request that prepares the 12-byte block of the sub-menu's seventh action.
#include "game/overlays/ov11/scene_menu/scene_menu_layout.h"

using namespace ov11;
using namespace ov11::scene_menu;

namespace {
// The request's pool: its descriptor, then the word it clears, which is
// SceneSubMenuRec (the other routines of the kind read the record through it).
constexpr u32 kSubDescPool = 0x02301194, kSubRecPool = 0x02301198;
// Create's menu arguments.
constexpr u32 kSubParamHalfPool = 0x02301210, kSubTemplatePool = 0x02301214, kSubFlagsPool = 0x02301218,
              kSubItemsPool = 0x0230121C;
// The word both dialogs get at +0x84 of their parameter record and as their last argument.
constexpr u32 kDlgWordPool = 0x0230139C;
constexpr u32 kExitDescPool = 0x023013D4, kExitWordPool = 0x023013D8;
constexpr u32 kBlock12DescPool = 0x0230A0CC, kBlock12WordPool = 0x0230A0D0;

constexpr u32 kSubActionMainMenu = 1, kSubActionDlgA = 2, kSubActionDlgB = 3, kSubActionBlock12 = 7;
constexpr u32 kSubWaitChoice = 0, kSubWaitClosed = 1, kSubDispatch = 2, kSubDone = 3;
constexpr u32 kDlgParamWord = 0x100, kParamWidthValue = 16;
constexpr u32 kExitOutOfScene = 1;
// Step frame: the first dialog's parameter record, then the second's.
constexpr u32 kStepFrame = 2 * kDlgParamsSize, kFirstParams = 0, kSecondParams = kDlgParamsSize;

u32 SubRec(u32* r) { return fen::Ld32(r, kSubRecPool); }
} // namespace

// Asks for the scene sub-menu; an accepted request forgets the last choice.
FEN_FUNC(TaskSceneSubMenuRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kSubDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = SubRec(r);
        fen::St32(r, r[1] + kSubAction, 0);
    }
    FEN_POP_RETURN(0);
}

// Start routine of the scene sub-menu: its block and its menu.
FEN_FUNC(TaskSceneSubMenuCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kSubCreateFrame;
    r[0] = kSubBlockSize;
    r[1] = kHeapTask;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(10);
    r[4] = r[0];
    fen::St32(r, SubRec(r) + kSubBlock, r[4]);
    fen::St32(r, r[fen::SP] + kParamCursor, 0);
    fen::St16(r, r[fen::SP] + kParamHalf, fen::Ld32(r, kSubParamHalfPool));
    fen::St32(r, r[fen::SP] + kParamWidth, kParamWidthValue);
    r[0] = fen::Ld32(r, kSubTemplatePool);
    r[1] = fen::Ld32(r, kSubFlagsPool);
    r[2] = r[fen::SP];
    r[3] = fen::Ld32(r, kSubItemsPool);
    FEN_CALL(MenuAOpenTextIds);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kSubMenuId, r[0]);
    fen::St32(r, r[4] + kSubState, kSubWaitChoice);
    fen::St32(r, SubRec(r) + kSubAction, 0);
    r[0] = 1;
    r[fen::SP] += kSubCreateFrame;
    FEN_POP_RETURN(kR4);
}

// Exit routine of the scene sub-menu: its menu and its block.
FEN_FUNC(TaskSceneSubMenuRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, SubRec(r) + kSubBlock);
    if (r[4] != 0) {
        r[0] = fen::LdS8(r, r[4] + kSubMenuId);
        FEN_CALL(MenuAClose);
        r[0] = r[4];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, SubRec(r) + kSubBlock, 0);
    }
    FEN_POP_RETURN(kR4);
}

// One frame of the scene sub-menu: wait for a choice and for the menu to
// finish, then go where the choice leads; the exit routine closes the menu.
FEN_FUNC(TaskSceneSubMenuStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kStepFrame;
    r[4] = fen::Ld32(r, SubRec(r) + kSubBlock);
    switch (fen::Ld32(r, r[4] + kSubState)) {
    case kSubWaitChoice:
        r[0] = fen::LdS8(r, r[4] + kSubMenuId);
        FEN_CALL(MenuAResult);
        FEN_CYCLES(2);
        if (r[0] == 0) fen::St32(r, r[4] + kSubState, kSubWaitClosed);
        break;
    case kSubWaitClosed:
        r[0] = fen::LdS8(r, r[4] + kSubMenuId);
        FEN_CALL(MenuAIsOpen);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kSubMenuId);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, SubRec(r) + kSubAction, r[0]);
        fen::St32(r, r[4] + kSubState, kSubDispatch);
        break;
    case kSubDispatch:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kSubState, kSubDone);
        switch (fen::Ld32(r, SubRec(r) + kSubAction)) {
        case kSubActionMainMenu: FEN_CALL(TaskSceneMenuRequest); break;
        case kSubActionDlgA:
            FEN_CYCLES(6);
            r[2] = fen::Ld32(r, kDlgWordPool);
            fen::St32(r, r[fen::SP] + kSecondParams + kDlgParamsWord, r[2]);
            fen::St32(r, r[fen::SP] + kSecondParams + kDlgParamsZero, 0);
            r[0] = kDlgParamWord;
            r[1] = r[fen::SP] + kSecondParams;
            r[3] = r[2];
            r[2] = 0;
            FEN_CALL(ValueArrayDlgRequest);
            break;
        case kSubActionDlgB:
            FEN_CYCLES(6);
            r[3] = fen::Ld32(r, kDlgWordPool);
            fen::St32(r, r[fen::SP] + kFirstParams + kDlgParamsWord, r[3]);
            fen::St32(r, r[fen::SP] + kFirstParams + kDlgParamsZero, 0);
            r[0] = 0;
            r[1] = kDlgParamWord;
            r[2] = r[fen::SP] + kFirstParams;
            FEN_CALL(ValueByteDlgOpen);
            break;
        case kSubActionBlock12: FEN_CALL(TaskBlock12Request); break;
        default:
            r[0] = kExitOutOfScene;
            FEN_CALL(SceneExitCodeSet);
            break;
        }
        r[0] = 4;
        r[fen::SP] += kStepFrame;
        FEN_POP_RETURN(kR4);
    default: break;
    }
    r[0] = 1;
    r[fen::SP] += kStepFrame;
    FEN_POP_RETURN(kR4);
}

// With r1 set the scene ends (exit code 1); otherwise a further process is asked for.
FEN_FUNC(SceneExitOrRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    if (r[1] != 0) {
        r[0] = kExitOutOfScene;
        FEN_CALL(SceneExitCodeSet);
        FEN_POP_RETURN(0);
    }
    r[0] = fen::Ld32(r, kExitDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kExitWordPool);
        fen::St32(r, r[1], 0);
    }
    FEN_POP_RETURN(0);
}

// Asks for the process of the sub-menu's seventh action and prepares its
// block: two ids not open and two words cleared. Returns the block.
FEN_FUNC(TaskBlock12Request) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kBlock12DescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = kBlock12Size;
    r[1] = kHeapTask;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = fen::Ld32(r, kBlock12WordPool);
    fen::St32(r, r[4], r[0]);
    // The game writes the fields through a null block too; low ITCM is no
    // place for them.
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    fen::St32(r, fen::Ld32(r, r[4]) + 4, 0);
    fen::St32(r, fen::Ld32(r, r[4]) + 8, 0);
    fen::St8(r, fen::Ld32(r, r[4]) + 0, kNotOpen);
    fen::St8(r, fen::Ld32(r, r[4]) + 1, kNotOpen);
    r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(kR4);
}

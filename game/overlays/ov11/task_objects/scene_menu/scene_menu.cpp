// The scene main menu: the info window's close, its busy query and its
// release, the menu's request, step and release, the scene exit code, and the
// two checks that enable items of the menu.
#include "game/overlays/ov11/task_objects/scene_menu/scene_menu_layout.h"

using namespace ov11;
using namespace ov11::scene_menu;

namespace {
// Pool words of TaskSceneMenuRequest: the descriptor and SceneMenuRec.
constexpr u32 kMenuDescPool = 0x02300D80, kMenuRecPool = 0x02300D84;
constexpr u32 kCtlModeSwitchArg = 14;
} // namespace

// Asks the info window to close; its picture window goes first.
FEN_FUNC(SceneInfoWinReqClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, r[4] + kInfoState, kInfoClosing);
    r[0] = fen::LdS8(r, r[4] + kInfoPictureId);
    if (r[0] != kNotOpen) {
        r[1] = kNotOpen;
        FEN_CALL(WinKindHSetA);
    }
    FEN_POP_RETURN(kR4);
}

// Takes the info window down: its picture window, its object, the window.
FEN_FUNC(SceneInfoWinClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = r[0];
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[4] = r[0];
    r[0] = fen::LdS8(r, r[4] + kInfoPictureId);
    if (r[0] != kNotOpen) FEN_CALL(WinKindHClose);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    r[0] = r[5];
    FEN_CALL(WindowClose);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether the info window is still on its way out.
FEN_FUNC(SceneInfoWinBusy) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SlotObjectById);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[0] + kInfoState) != kInfoClosed;
    FEN_POP_RETURN(0);
}

// Asks for the scene main menu; a new menu starts with no action and no exit code.
FEN_FUNC(TaskSceneMenuRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kMenuDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kMenuRecPool);
        fen::St32(r, r[1] + kRecAction, 0);
        fen::St32(r, r[1] + kRecExitCode, 0);
    }
    FEN_POP_RETURN(0);
}

// Exit routine of the scene main menu: the menu, the value window and the info window.
FEN_FUNC(TaskSceneMenuRelease) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSceneMenuRec + kRecBlock);
    if (r[4] != 0) {
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL(MenuAClose);
        r[0] = fen::LdS8(r, r[4] + kValueWinId);
        FEN_CALL(LabelWinClose);
        r[0] = fen::LdS8(r, r[4] + kInfoWinId);
        FEN_CALL(SceneInfoWinClose);
        r[0] = r[4];
        FEN_CALL(MemFree);
        FEN_CYCLES(2);
        fen::St32(r, kSceneMenuRec + kRecBlock, 0);
    }
    FEN_POP_RETURN(kR4);
}

// One frame of the scene main menu: wait for a choice, close the three
// windows, then start the chosen task or hand the action on as the exit code.
// The runtime's menu hook stands at this address and runs the body.
FEN_FUNC_UNREGISTERED(TaskSceneMenuStep) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSceneMenuRec + kRecBlock);
    switch (fen::Ld32(r, r[4] + kMenuState)) {
    case kMenuPoll:
        FEN_CALL(TaskObjPoll);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL(TaskObjStartByKind);
            fen::St32(r, r[4] + kMenuState, kMenuChoosing);
        }
        break;
    case kMenuChoosing:
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL(MenuAResult);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL(MenuASelectedItem);
        FEN_CYCLES(3);
        fen::St32(r, kSceneMenuRec + kRecAction, r[0]);
        if (r[0] == kActionCloseWindows) {
            r[0] = fen::LdS8(r, r[4] + kValueWinId);
            FEN_CALL_NTH(LabelWinRequestClose, 1);
            r[0] = fen::LdS8(r, r[4] + kInfoWinId);
            FEN_CALL_NTH(SceneInfoWinReqClose, 1);
            fen::St32(r, r[4] + kMenuState, kMenuWaitClosed);
        } else {
            fen::St32(r, r[4] + kMenuState, kMenuClosing);
        }
        break;
    case kMenuClosing:
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL_NTH(MenuAIsOpen, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL(MenuAStartClose);
        r[0] = fen::LdS8(r, r[4] + kValueWinId);
        FEN_CALL_NTH(LabelWinRequestClose, 2);
        r[0] = fen::LdS8(r, r[4] + kInfoWinId);
        FEN_CALL_NTH(SceneInfoWinReqClose, 2);
        fen::St32(r, r[4] + kMenuState, kMenuWaitClosed);
        break;
    case kMenuWaitClosed:
        r[0] = fen::LdS8(r, r[4] + kMenuId);
        FEN_CALL_NTH(MenuAIsOpen, 2);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kValueWinId);
        FEN_CALL(LabelWinIsBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        r[0] = fen::LdS8(r, r[4] + kInfoWinId);
        FEN_CALL(SceneInfoWinBusy);
        FEN_CYCLES(2);
        if (r[0] != 0) break;
        fen::St32(r, r[4] + kMenuState, kMenuDispatch);
        break;
    case kMenuDispatch:
        FEN_CYCLES(4);
        fen::St32(r, r[4] + kMenuState, kMenuDone);
        switch (fen::Ld32(r, kSceneMenuRec + kRecAction)) {
        case kActionRecList: FEN_CALL(TaskRecListRequest); break;
        case kActionPicker: FEN_CALL(TaskPickerRequest); break;
        case kActionSceneCtl:
            r[0] = 0;
            FEN_CALL(TaskSceneCtlRequest);
            break;
        case kActionSubMenu: FEN_CALL(TaskSceneSubMenuRequest); break;
        default: fen::St32(r, kSceneMenuRec + kRecExitCode, fen::Ld32(r, kSceneMenuRec + kRecAction)); break;
        }
        r[0] = 4;
        FEN_POP_RETURN(kR4);
    default: break;
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// Sets the code with which the scene mode leaves.
FEN_FUNC(SceneExitCodeSet) {
    FEN_CYCLES(3);
    fen::St32(r, kSceneMenuRec + kRecExitCode, r[0]);
    FEN_RETURN_LR();
}

// Copies the scene exit code out; 1 once there is one.
FEN_FUNC(SceneExitCodeGet) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSceneMenuRec + kRecExitCode);
    fen::St32(r, r[0], r[1]);
    r[0] = r[1] != 0;
    FEN_RETURN_LR();
}

// Whether the scene controller may be opened from the menu.
FEN_FUNC(TaskSceneCtlAllowed) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = kCtlModeSwitchArg;
    FEN_CALL(SceneCtlModeSwitch);
    FEN_CYCLES(2);
    r[0] = r[0] == 0;
    FEN_POP_RETURN(0);
}

// Whether any game record is in use (the record list has something to show).
FEN_FUNC(GameRecAnyUsed) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(GameRecCountUsed);
    FEN_CYCLES(2);
    r[0] = static_cast<fen::s32>(r[0]) > 0;
    FEN_POP_RETURN(0);
}

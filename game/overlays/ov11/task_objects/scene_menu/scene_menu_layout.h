// Records of the scene main menu, its info window and its sub-menu: the fixed
// record the runtime's menu hooks read, the task blocks and the sub-menu's
// record in overlay 11's data.
#pragma once

#include "game/main/base/heap/kinds.h"
#include "game/overlays/ov11/layout.h"

namespace ov11::scene_menu {
using memalloc::kWorkHeapKind;

// SceneMenuRec: three words of overlay 11's data at a fixed address, which
// the runtime's menu hooks read directly.
constexpr u32 kSceneMenuRec = 0x02324D34;
constexpr u32 kRecBlock = 0x0, kRecExitCode = 0x4, kRecAction = 0x8;

// TaskSceneMenuBlock: 20 bytes.
constexpr u32 kMenuId = 0x00, kValueWinId = 0x01, kInfoWinId = 0x02, kMenuState = 0x04, kItemBytes = 0x08,
              kMenuBlockSize = 20;
// Its states; the hook takes state 4 as "a choice was made".
constexpr u32 kMenuPoll = 0, kMenuChoosing = 1, kMenuClosing = 2, kMenuWaitClosed = 3, kMenuDispatch = 4,
              kMenuDone = 5;
// Chosen actions that start another task rather than leave the scene.
constexpr u32 kActionCloseWindows = 1, kActionRecList = 2, kActionPicker = 3, kActionSceneCtl = 4, kActionSubMenu = 5;

// SceneInfoWinObj: the info window's kind object.
constexpr u32 kInfoPictureId = 0x004, kInfoState = 0x370, kInfoPhase = 0x374;
constexpr u32 kInfoClosing = 4, kInfoClosed = 5;

// SceneSubMenuRec: the chosen action and the task block.
constexpr u32 kSubAction = 0x0, kSubBlock = 0x4;
// TaskSceneSubMenuBlock: 8 bytes.
constexpr u32 kSubMenuId = 0x00, kSubState = 0x04, kSubBlockSize = 8;
// The menu parameter record in the sub-menu's Create frame, and the two
// dialog parameter records in its Step frame.
constexpr u32 kSubCreateFrame = 152;
constexpr u32 kParamCursor = 0x00, kParamHalf = 0x08, kParamWidth = 0x0C;
constexpr u32 kDlgParamsSize = 152, kDlgParamsWord = 0x84, kDlgParamsZero = 0x88;

// The 12-byte block prepared by TaskBlock12Request.
constexpr u32 kBlock12Size = 12;

constexpr u32 kNotOpen = 0xFFFFFFFE;

} // namespace ov11::scene_menu

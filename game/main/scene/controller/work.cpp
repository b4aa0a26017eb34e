// The scene controller's work object: opening it for a mode or a caller's
// table, closing it, the test whether a mode has anything to show, and the
// small readers of its list, cursor and marks.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kOpenSizePool = 0x02066988, kOpenAnchorPool = 0x0206698C;
constexpr u32 kListSizePool = 0x02066A3C, kListAnchorPool = 0x02066A40;

u32 Work(u32* r, u32 anchorPool) { return fen::Ld32(r, fen::Ld32(r, anchorPool) + kLiveWork); }
} // namespace

// Opens the controller on the list of a mode (not the caller-table modes 19 to 21).
FEN_FUNC(SceneCtlOpen) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[4] = r[0];
    if (r[4] - 19 <= 2) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[0] = fen::Ld32(r, kOpenSizePool);
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, kOpenAnchorPool);
    fen::St32(r, r[5] + kLiveWork, r[0]);
    r[1] = fen::Ld32(r, kOpenSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(40);
    r[0] = fen::Ld32(r, r[5] + kLiveWork);
    for (r[1] = 0; r[1] < kMarkBytes; r[1]++) fen::St8(r, r[0] + kWorkMarks + r[1], 0);
    fen::St32(r, r[0] + kWorkMode, r[4]);
    fen::St32(r, r[0] + kWorkCursor, 0);
    fen::St32(r, r[0] + kWorkCursorByte, 0);
    FEN_CALL(SceneCtlListBuild);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[5] + kLiveWork);
    fen::St32(r, r[1] + kWorkTable, 0);
    fen::St32(r, r[1] + kWorkValue, ~0u);
    if (r[0] == 0) {
        FEN_CALL(SceneCtlListMenuClose);
        r[0] = fen::Ld32(r, r[5] + kLiveWork);
        FEN_CALL(MemFree);
        fen::St32(r, r[5] + kLiveWork, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    fen::St8(r, fen::Ld32(r, r[5] + kLiveWork) + kWorkMenu, kNoWindow);
    FEN_CALL(SceneCtlPanelOpenForMode);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[5] + kLiveWork);
    fen::St8(r, r[0] + kWorkSideWindow, kNoWindow);
    fen::St32(r, r[0] + kWorkState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// Opens the controller on a caller's table of `count` records (modes 19 to 21).
FEN_FUNC(SceneCtlOpenList) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR8 | kLr);
    r[4] = r[0], r[6] = r[1], r[7] = r[2], r[8] = r[3];
    r[0] = fen::Ld32(r, kListSizePool);
    r[1] = kWorkHeap;
    FEN_CALL(MemAlloc);
    r[5] = fen::Ld32(r, kListAnchorPool);
    fen::St32(r, r[5] + kLiveWork, r[0]);
    r[1] = fen::Ld32(r, kListSizePool);
    FEN_CALL(MemZero8);
    FEN_CYCLES(9);
    r[0] = fen::Ld32(r, r[5] + kLiveWork);
    fen::St32(r, r[0] + kWorkMode, r[4]);
    fen::St32(r, r[0] + kWorkTable, r[6]);
    fen::St32(r, r[0] + kWorkCount, r[7]);
    fen::St32(r, r[0] + kWorkValue, r[8]);
    fen::St32(r, r[0] + kWorkCursor, 0);
    fen::St32(r, r[0] + kWorkCursorByte, 0);
    FEN_CALL(SceneCtlListBuild);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_CALL(SceneCtlListMenuClose);
        r[0] = fen::Ld32(r, r[5] + kLiveWork);
        FEN_CALL(MemFree);
        fen::St32(r, r[5] + kLiveWork, 0);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR8);
    }
    fen::St8(r, fen::Ld32(r, r[5] + kLiveWork) + kWorkMenu, kNoWindow);
    FEN_CALL(SceneCtlPanelOpenForMode);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[5] + kLiveWork);
    fen::St8(r, r[0] + kWorkSideWindow, kNoWindow);
    fen::St32(r, r[0] + kWorkState, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR8);
}

// The list entry under the cursor, as a signed halfword.
FEN_FUNC(SceneCtlEntryHalf12) {
    FEN_CYCLES(7);
    r[1] = Work(r, 0x020674E4);
    r[0] = fen::LdS16(r, r[1] + kWorkList + fen::Lsl(fen::Ld32(r, r[1] + kWorkCursor), 1));
    FEN_RETURN_LR();
}

// The number of marked rows.
FEN_FUNC(SceneCtlMarkCount) {
    FEN_CYCLES(5);
    r[3] = Work(r, 0x02067520);
    r[0] = 0;
    for (r[1] = 0; static_cast<s32>(r[1]) < static_cast<s32>(fen::Ld32(r, r[3] + kWorkCount)); r[1]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[3] + kWorkMarks + r[1]) != 0) r[0]++;
    }
    FEN_RETURN_LR();
}

// Copies the list entries of the marked rows into an s16 array of r1 slots;
// 0 when the array filled up with rows left to walk.
FEN_FUNC(SceneCtlMarkedEntriesCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4ToR5 | kLr);
    r[12] = Work(r, 0x02067580);
    r[2] = 0; // copied
    for (r[3] = 0; static_cast<s32>(r[3]) < static_cast<s32>(fen::Ld32(r, r[12] + kWorkCount)); r[3]++) {
        FEN_CYCLES(7);
        if (static_cast<s32>(r[2]) >= static_cast<s32>(r[1])) {
            r[0] = 0;
            FEN_POP_RETURN(kR4ToR5);
        }
        if (fen::Ld8(r, r[12] + kWorkMarks + r[3]) != 0) {
            fen::St16(r, r[0] + fen::Lsl(r[2], 1), fen::Ld16(r, r[12] + kWorkList + fen::Lsl(r[3], 1)));
            r[2]++;
        }
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// 1 when a mode has nothing to show, without opening the controller.
FEN_FUNC(SceneCtlModeSwitch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 0x40;
    r[4] = r[0];
    if (r[4] > 19) {
        r[0] = 1;
    } else {
        switch (r[4]) {
        case 8: r[0] = 1; break;
        case 19: r[0] = 0; break;
        case 17:
            FEN_CALL(GameVarMode50);
            if (r[0] == 1) {
                FEN_CALL_NTH(ForwardArea24D, 1);
                r[4] = r[0];
                FEN_CALL(GlobalArea632Addr);
                r[0] = fen::Ld8(r, r[0]);
                FEN_CALL(PoolForwardR1Zero);
                r[0] = r[4] == r[0] ? 1 : 0;
                break;
            }
            [[fallthrough]];
        case 14:
        case 15:
        case 16:
            FEN_CALL_NTH(ForwardArea24D, 2);
            r[0] = r[0] == 0 ? 1 : 0;
            break;
        default: // 0..7, 9..13, 18
            r[1] = r[fen::SP];
            r[0] = r[4];
            FEN_CALL(SceneCtlListFill);
            r[0] = r[0] == 0 ? 1 : 0;
            break;
        }
    }
    r[fen::SP] += 0x40;
    FEN_POP_RETURN(kR4);
}

// Closes the controller: its extra panel, entry panel, list menu and object.
FEN_FUNC(SceneCtlClose) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x020676A8);
    r[0] = fen::Ld32(r, r[4] + kLiveWork);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] += kWorkPanel;
    FEN_CALL(WinHPanelClose);
    FEN_CALL(SceneCtlPanelFree);
    FEN_CALL(SceneCtlListMenuClose);
    r[0] = fen::Ld32(r, r[4] + kLiveWork);
    FEN_CALL(MemFree);
    fen::St32(r, r[4] + kLiveWork, 0);
    FEN_POP_RETURN(kR4);
}

// A choice prompt's result as the controller reads it: cancels become 8,
// "still running" 0.
FEN_FUNC(SceneCtlPromptResultMap) {
    FEN_CYCLES(5);
    if (r[0] + 3 <= 1)
        r[0] = 8;
    else if (r[0] == ~0u)
        r[0] = 0;
    FEN_RETURN_LR();
}

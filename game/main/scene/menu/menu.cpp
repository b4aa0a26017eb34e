// The scene controller's list as a kind-D menu: showing, refreshing and
// closing it, the information window's close, marking rows, the row text,
// and two small window draw routines.
#include "game/main/scene/layout.h"
#include "game/main/sound/interface_sounds.h"
#include "game/main/text/records.h"

using namespace scene;

namespace {
using text::kParamBlockSize;
constexpr u32 kMarkButton = 0x400;
using sounds::kSoundRefused, sounds::kSoundCursor, sounds::kSoundMark;
constexpr u32 kTextBuffer = 256;
} // namespace

// Creates the list menu, or refreshes it (refilled after a rebuild).
FEN_FUNC(SceneCtlListMenuShow) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 0x0C;
    r[4] = fen::Ld32(r, 0x020692A8);
    r[12] = fen::Ld32(r, r[4] + kLiveWork);
    if (fen::LdS8(r, r[12] + kWorkMenu) == static_cast<u32>(-2)) {
        FEN_CYCLES(14);
        fen::St32(r, r[12] + kWorkListView + kViewCursor, fen::Ld32(r, r[12] + kWorkCursor));
        fen::OutArg(r, 0, fen::Ld32(r, r[12] + kWorkMenuWordA));
        fen::OutArg(r, 1, fen::Ld32(r, r[12] + kWorkRowCount));
        fen::OutArg(r, 2, 4);
        r[0] = fen::Ld32(r, 0x020692AC);
        r[1] = fen::Ld32(r, 0x020692B0);
        r[2] = r[12] + kWorkListView;
        r[3] = fen::Ld32(r, r[12] + kWorkMenuWordB);
        FEN_CALL(MenuDCreate);
        fen::St8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu, r[0]);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
        r[1] = 0;
        r[2] = 12;
        FEN_CALL(MenuDSetDrawArgs);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
        r[1] = 1;
        FEN_CALL(MenuDSetTouchSelectFirst);
        r[12] = fen::Ld32(r, r[4] + kLiveWork);
        if (fen::Ld8(r, r[12] + kWorkMarking) == 0) {
            r[0] = fen::LdS8(r, r[12] + kWorkMenu);
            r[1] = 1;
            FEN_CALL(MenuDAControlEnable);
        }
    } else if (fen::Ld8(r, r[12] + kWorkRowsChanged) != 0) {
        r[0] = fen::LdS8(r, r[12] + kWorkMenu);
        r[1] = fen::Ld32(r, r[12] + kWorkRowCount);
        r[2] = 4;
        r[3] = 0;
        FEN_CALL(MenuDRelist);
    } else {
        r[0] = fen::LdS8(r, r[12] + kWorkMenu);
        FEN_CALL(MenuDReset);
    }
    fen::St8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkRowsChanged, 0);
    r[fen::SP] += 0x0C;
    FEN_POP_RETURN(kR4);
}

// Closes the list menu when there is one.
FEN_FUNC(SceneCtlListMenuClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x020692F8);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
    if (r[0] != static_cast<u32>(-2)) {
        FEN_CALL(WindowEraseCells);
        r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
        FEN_CALL(MenuDClose);
        fen::St8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Closes the kind-G information window when there is one.
FEN_FUNC(SceneCtlInfoWindowClose) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, 0x02069594);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkSideWindow);
    if (r[0] != static_cast<u32>(-2)) {
        FEN_CALL(WinKindGClose);
        fen::St8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkSideWindow, kNoWindow);
    }
    FEN_POP_RETURN(kR4);
}

// Marks or unmarks the highlighted row on the mark button, within the mark limit.
FEN_FUNC(SceneCtlMarkToggle) {
    FEN_CYCLES(5);
    fen::Push(r, kR4ToR5 | kLr);
    if ((r[0] & kMarkButton) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[4] = fen::Ld32(r, 0x0206965C);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
    FEN_CALL(MenuDSelectedIndex);
    r[5] = fen::Ld32(r, r[4] + kLiveWork);
    if (r[0] != fen::Ld32(r, r[5] + kWorkCursor)) {
        r[0] = kSoundCursor;
        FEN_CALL_NTH(SndPlayFromIdTable, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4ToR5);
    }
    r[5] = r[5] + kWorkMarks + fen::Ld32(r, r[5] + kWorkCursor); // the mark byte
    if (fen::Ld8(r, r[5]) != 0) {
        r[0] = kSoundMark;
        FEN_CALL_NTH(SndPlayFromIdTable, 2);
        fen::St8(r, r[5], 0);
        FEN_CALL_NTH(SceneCtlMarkCount, 1);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
            r[1] = 0;
            FEN_CALL_NTH(MenuDAControlEnable, 1);
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4ToR5);
    }
    if (static_cast<s32>(fen::Ld32(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkValue)) >= 0) {
        FEN_CALL_NTH(SceneCtlMarkCount, 2);
        if (fen::Ld32(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkValue) <= r[0]) {
            r[0] = kSoundRefused;
            FEN_CALL_NTH(SndPlayFromIdTable, 3);
            r[0] = 1;
            FEN_POP_RETURN(kR4ToR5);
        }
    }
    r[0] = kSoundMark;
    FEN_CALL_NTH(SndPlayFromIdTable, 4);
    r[0] = fen::LdS8(r, fen::Ld32(r, r[4] + kLiveWork) + kWorkMenu);
    r[1] = 1;
    FEN_CALL_NTH(MenuDAControlEnable, 2);
    fen::St8(r, r[5], 1);
    r[0] = 1;
    FEN_POP_RETURN(kR4ToR5);
}

// The text of row n and whether it is marked (the menu's row routine).
FEN_FUNC(SceneCtlRowDescribe) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, fen::Ld32(r, 0x020696E4) + kLiveWork);
    fen::St32(r, r[2], fen::Ld8(r, r[6] + kWorkMarks + r[1]) != 0 ? 1 : 0);
    r[5] = r[6] + kWorkRows + r[1] * kRowBytes;
    r[0] = fen::Ld32(r, r[5] + kViewEntry);
    if (r[0] != 0) {
        FEN_CALL(Entry32IsKind14Var2);
        if (r[0] != 0) {
            r[0] = r[4];
            FEN_CALL(EntryViewFixedText);
            FEN_POP_RETURN(kR4ToR6);
        }
    }
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(EntryViewDescribe);
    FEN_POP_RETURN(kR4ToR6);
}

// Draws the count line of area +0x100 (entries held, of 8).
FEN_FUNC(SceneCtlCountWindowDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 4 + kParamBlockSize + kTextBuffer;
    r[4] = r[0];
    r[0] = r[fen::SP] + 4;
    FEN_CALL(ParamBlockInit);
    FEN_CALL(ForwardArea24D);
    fen::St32(r, r[fen::SP] + 4 + text::kParamValues, r[0]);
    fen::St32(r, r[fen::SP] + 4 + text::kParamValues + 4, 8);
    fen::OutArg(r, 0, r[fen::SP] + 4);
    r[0] = r[fen::SP] + 4 + kParamBlockSize;
    r[1] = kTextBuffer;
    r[2] = fen::Ld32(r, 0x0206974C);
    r[3] = 0;
    FEN_CALL(TextFormatById);
    r[0] = r[4];
    r[1] = 0;
    r[2] = 3;
    r[3] = r[fen::SP] + 4 + kParamBlockSize;
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += 4 + kParamBlockSize + kTextBuffer;
    FEN_POP_RETURN(kR4);
}

// Draws one fixed text line.
FEN_FUNC(SceneCtlTextWindowDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kTextBuffer;
    r[4] = r[0];
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, 0x0206978C);
    FEN_CALL_ADDRESS(fen::Ld32(r, 0x020258C0)); // the copy veneer's own target
    r[0] = r[4];
    r[1] = 0;
    r[2] = 3;
    r[3] = r[fen::SP];
    FEN_CALL(TextDrawString);
    r[0] = r[4];
    FEN_CALL(WindowRewind);
    r[fen::SP] += kTextBuffer;
    FEN_POP_RETURN(kR4);
}

// The scene controller's per-frame step: the list menu, the follow-up prompt
// and its actions on the entry under the cursor, the walk over the marked
// rows, the second prompt of mode 14 and the text prompt.
#include "game/main/scene/layout.h"

using namespace scene;

namespace {
constexpr u32 kAnchorPool = 0x020674A0;
constexpr u32 kPanelParam = 0x020674A4, kPanelAreas = 0x020674A8, kPanelMode14 = 0x020674AC;
constexpr u32 kCursorTable = 0x020674B0, kMarkChoiceByte = 0x020674B4, kMarkItems = 0x020674B8,
              kMarkParam = 0x020674BC, kPromptParam = 0x020674C0, kSecondParam = 0x020674C4,
              kSecondItems = 0x020674C8;
constexpr u32 kLocals = 0x0C; // the prompt's three stack words

u32 Work(u32* r) { return fen::Ld32(r, r[4] + kLiveWork); }
u32 Mode(u32* r) { return fen::Ld32(r, Work(r) + kWorkMode); }
void SetState(u32* r, u32 state) { fen::St32(r, Work(r) + kWorkState, state); }
// The current entry index: list[cursor]'s low byte, signed.
u32 EntryIndex(u32* r) {
    const u32 w = Work(r);
    return fen::LdS8(r, w + kWorkList + fen::Lsl(fen::Ld32(r, w + kWorkCursor), 1));
}
bool AreaMode(u32 mode) { return mode - 10 <= 3; }
void ClearMarks(u32* r) {
    const u32 w = Work(r);
    for (u32 i = 0; static_cast<s32>(i) < static_cast<s32>(fen::Ld32(r, w + kWorkCount)); i++) {
        FEN_CYCLES(4);
        fen::St8(r, w + kWorkMarks + i, 0);
    }
}
} // namespace

#define UPDATE_RETURN(value)     \
    do {                         \
        r[0] = (value);          \
        r[fen::SP] += kLocals;   \
        FEN_POP_RETURN(kR4ToR7); \
    } while (0)
// The area entry of modes 10 to 13 for the current entry index, into r0.
#define UPDATE_AREA_ENTRY(nth)                             \
    do {                                                   \
        r[0] = EntryIndex(r);                              \
        switch (Mode(r)) {                                 \
        case 10: FEN_CALL_NTH(Area0EntryAt, nth); break;   \
        case 11: FEN_CALL_NTH(Area512EntryAt, nth); break; \
        case 12: FEN_CALL_NTH(Area768EntryAt, nth); break; \
        default: FEN_CALL_NTH(Area800EntryAt, nth); break; \
        }                                                  \
    } while (0)
// Stores the prompt's choice through +0xEF4 when it names a byte.
#define UPDATE_STORE_CHOICE(nth)                                        \
    do {                                                                \
        if (fen::Ld32(r, Work(r) + kWorkChoiceByte) != 0) {             \
            FEN_CALL_NTH(ChoicePromptResult, nth);                      \
            fen::St8(r, fen::Ld32(r, Work(r) + kWorkChoiceByte), r[0]); \
        }                                                               \
    } while (0)

// One frame of the scene controller: 0 while it runs, else its result.
FEN_FUNC(SceneCtlUpdate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4ToR7 | kLr);
    r[fen::SP] -= kLocals;
    r[4] = fen::Ld32(r, kAnchorPool);
    r[7] = fen::Ld32(r, Work(r) + kWorkState);
    if (r[7] > 6) UPDATE_RETURN(0);
    switch (r[7]) {
    case 0: {
        FEN_CALL_NTH(SceneCtlListMenuShow, 1);
        SetState(r, 1);
        if (fen::Ld32(r, Work(r) + kWorkPanel) == 0) {
            if (AreaMode(Mode(r))) {
                r[0] = Work(r) + kWorkPanel;
                r[1] = fen::Ld32(r, kPanelParam);
                r[2] = fen::Ld32(r, kPanelAreas);
                FEN_CALL_NTH(WinHPanelOpen, 1);
            }
            if (Mode(r) == 14) {
                r[0] = Work(r) + kWorkPanel;
                r[1] = fen::Ld32(r, kPanelParam);
                r[2] = fen::Ld32(r, kPanelMode14);
                FEN_CALL_NTH(WinHPanelOpen, 2);
            }
        } else {
            r[0] = Work(r) + kWorkPanel;
            FEN_CALL_NTH(WinHPanelRearm, 1);
        }
        UPDATE_RETURN(0);
    }
    case 1: {
        r[0] = fen::LdS8(r, Work(r) + kWorkMenu);
        FEN_CALL(MenuDSelectedIndex);
        r[5] = r[0]; // s: the highlighted row
        if (fen::Ld32(r, Work(r) + kWorkCursorByte) != 0) fen::St8(r, fen::Ld32(r, Work(r) + kWorkCursorByte), r[5]);
        r[0] = fen::LdS8(r, Work(r) + kWorkMenu);
        FEN_CALL(MenuDIsOpen);
        if (r[0] == 0) {
            r[0] = fen::LdS8(r, Work(r) + kWorkMenu);
            FEN_CALL(MenuDSelectedItem);
            r[6] = r[0]; // p: the picked row
            if (static_cast<s32>(r[6]) < 0) {
                ClearMarks(r);
                fen::St32(r, Work(r) + kWorkCursor, ~0u);
                FEN_CALL_NTH(SceneCtlListMenuClose, 1);
                r[0] = Work(r) + kWorkPanel;
                FEN_CALL_NTH(WinHPanelClose, 1);
                if (AreaMode(Mode(r))) {
                    FEN_CALL_NTH(ForwardArea24B, 1);
                    FEN_CALL(ForwardArea24C);
                }
                UPDATE_RETURN(~0u);
            }
            FEN_CALL_NTH(SceneCtlMarkCount, 1);
            if (r[0] != 0) {
                if (Mode(r) - 18 <= 1) {
                    FEN_CALL_NTH(SceneCtlListMenuClose, 2);
                    SetState(r, 2);
                }
            } else if (r[6] != fen::Ld32(r, Work(r) + kWorkCursor)) {
                FEN_CALL_NTH(SceneCtlListMenuShow, 2);
            } else {
                const u32 mode = Mode(r);
                if (mode == 14 || mode == 15 || mode == 17) {
                    SetState(r, 2);
                } else if (AreaMode(mode)) {
                    FEN_CALL_NTH(ForwardArea24D, 1);
                    if (static_cast<s32>(r[0]) < 8) {
                        UPDATE_AREA_ENTRY(1);
                        FEN_CALL_NTH(ForwardArea24A, 1);
                        FEN_CALL_NTH(SceneCtlListBuild, 1);
                        FEN_CALL_NTH(SceneCtlPanelShowCurrent, 1);
                        r[0] = Work(r) + kWorkPanel;
                        FEN_CALL_NTH(WinHPanelRearm, 2);
                    }
                    FEN_CALL_NTH(SceneCtlListMenuShow, 3);
                } else if (mode == 16) {
                    FEN_CALL_NTH(SceneCtlListMenuShow, 4);
                } else if (mode == 18 || mode == 19) {
                    fen::St8(r, Work(r) + kWorkMarks + fen::Ld32(r, Work(r) + kWorkCursor), 1);
                    SetState(r, 2);
                    FEN_CALL_NTH(SceneCtlListMenuClose, 3);
                } else if (mode == 4 || mode == 9 || mode == 20) {
                    FEN_CALL_NTH(SceneCtlListMenuClose, 4);
                    SetState(r, 2);
                } else {
                    FEN_CALL_NTH(SceneCtlListMenuClose, 5);
                    UPDATE_RETURN(1);
                }
            }
        }
        // The panel follows the highlight.
        FEN_CALL(SceneCtlPanelUpdate);
        if (r[0] != 0 && static_cast<s32>(r[5]) >= 0 && r[5] != fen::Ld32(r, Work(r) + kWorkCursor)) {
            fen::St32(r, Work(r) + kWorkCursor, r[5]);
            FEN_CALL_NTH(SceneCtlPanelShowCurrent, 2);
        }
        if (fen::Ld32(r, Work(r) + kWorkPanel) != 0) {
            r[0] = fen::Ld32(r, Work(r) + kWorkPanel);
            FEN_CALL(WinHPanelUpdate);
        }
        UPDATE_RETURN(0);
    }
    case 2: FEN_CALL(SceneCtlActionPromptOpen); UPDATE_RETURN(0);
    case 3: {
        FEN_CALL_NTH(ChoicePromptUpdate, 1);
        FEN_CALL_NTH(SceneCtlPromptResultMap, 1);
        r[5] = r[0]; // c
        UPDATE_STORE_CHOICE(1);
        const u32 mode = Mode(r);
        switch (r[5]) {
        case 1:
            if (mode == 9) {
                FEN_CALL_NTH(SceneCtlInfoWindowClose, 1);
                FEN_CALL_NTH(ForwardPromptA, 1);
            }
            FEN_CALL_NTH(SceneCtlListMenuClose, 6);
            UPDATE_RETURN(1);
        case 2:
            if (AreaMode(mode)) {
                UPDATE_AREA_ENTRY(2);
                FEN_CALL_NTH(ForwardArea24A, 2);
            }
            if (mode == 20) UPDATE_RETURN(1);
            FEN_CALL_NTH(SceneCtlListBuild, 2);
            FEN_CALL_NTH(SceneCtlPanelShowCurrent, 3);
            SetState(r, 0);
            UPDATE_RETURN(0);
        case 3: FEN_CALL(SceneCtlActionItem3); UPDATE_RETURN(r[0]);
        case 4:
            FEN_CALL_NTH(ChoicePromptClose, 1);
            r[0] = 6;
            FEN_CALL_NTH(SndPlayFromIdTable, 1);
            r[0] = EntryIndex(r);
            FEN_CALL(Area256Entry32At);
            fen::St8(r, r[0] + kEntryState, kStateStaged);
            FEN_CALL_NTH(SceneCtlListBuild, 3);
            FEN_CALL_NTH(SceneCtlPanelShowCurrent, 4);
            SetState(r, 0);
            UPDATE_RETURN(0);
        case 5:
            if (mode == 18) UPDATE_RETURN(1);
            if (mode == 14) {
                r[0] = 0;
                FEN_CALL_NTH(SndPlayFromIdTable, 2);
                SetState(r, 4);
                UPDATE_RETURN(0);
            }
            r[0] = EntryIndex(r);
            FEN_CALL_NTH(ForwardArea24E, 1);
            FEN_CALL_NTH(ForwardArea24B, 2);
            if (mode == 17) UPDATE_RETURN(1);
            FEN_CALL_NTH(ForwardArea24D, 2);
            if (r[0] == 0) {
                FEN_CALL_NTH(SceneCtlListMenuClose, 7);
                r[0] = Work(r) + kWorkPanel;
                FEN_CALL_NTH(WinHPanelClose, 2);
                UPDATE_RETURN(~0u);
            }
            FEN_CALL_NTH(SceneCtlListBuild, 4);
            FEN_CALL_NTH(SceneCtlPanelShowCurrent, 5);
            SetState(r, 0);
            fen::St8(r, Work(r) + kWorkRowsChanged, 1);
            UPDATE_RETURN(0);
        case 6:
        case 7:
        case 8: {
            if (r[5] != 6 && mode != 19) {
                switch (mode) {
                case 17:
                    FEN_CALL_NTH(ForwardPromptA, 2);
                    fen::St32(r, Work(r) + kWorkListView + kViewCursor, fen::Ld32(r, Work(r) + kWorkCursor));
                    break;
                case 9:
                    FEN_CALL_NTH(SceneCtlInfoWindowClose, 2);
                    FEN_CALL_NTH(ForwardPromptA, 3);
                    break;
                case 4:
                case 20: FEN_CALL_NTH(ForwardPromptA, 4); break;
                case 18:
                    ClearMarks(r);
                    FEN_CALL_NTH(ForwardPromptA, 5);
                    break;
                case 14:
                    FEN_CALL_NTH(ChoicePromptClose, 2);
                    if (r[5] == 7) {
                        r[0] = 0;
                        FEN_CALL_NTH(SndPlayFromIdTable, 3);
                    }
                    break;
                default: break;
                }
                SetState(r, 0);
                UPDATE_RETURN(0);
            }
            // The marked walk: keep (6) or drop (7, 8 in mode 19) the row, then the next marked one.
            const bool keep = r[5] == 6;
            r[6] = fen::Ld32(r, Work(r) + kWorkMarkWalk);
            fen::St8(r, Work(r) + kWorkMarks + r[6], keep ? 1 : 0);
            for (r[0] = r[6] + 1; static_cast<s32>(r[0]) < static_cast<s32>(fen::Ld32(r, Work(r) + kWorkCount));
                 r[0]++) {
                FEN_CYCLES(5);
                if (fen::Ld8(r, Work(r) + kWorkMarks + r[0]) != 0) {
                    fen::St32(r, Work(r) + kWorkMarkWalk, r[0]);
                    break;
                }
            }
            if (fen::Ld32(r, Work(r) + kWorkMarkWalk) != r[6]) {
                fen::St32(r, Work(r) + kWorkCursor, fen::Ld32(r, Work(r) + kWorkMarkWalk));
                FEN_CALL_NTH(SceneCtlPanelShowCurrent, 6);
                r[0] = fen::Ld32(r, fen::Ld32(r, kCursorTable) + 8 * fen::LdS8(r, r[4] + 0x0D));
                fen::St32(r, Work(r) + kWorkPromptView + kViewCursor, r[0]);
                fen::St32(r, Work(r) + kWorkChoiceByte, fen::Ld32(r, kMarkChoiceByte));
                fen::OutArg(r, 0, fen::Ld32(r, kMarkItems));
                fen::OutArg(r, 1, fen::Ld32(r, kMarkParam));
                fen::OutArg(r, 2, 0);
                r[0] = 0;
                r[1] = 0;
                r[2] = fen::Ld32(r, kPromptParam);
                r[3] = Work(r) + kWorkPromptView;
                FEN_CALL_NTH(ChoicePromptInit, 1);
                UPDATE_RETURN(0);
            }
            FEN_CALL_NTH(SceneCtlMarkCount, 2);
            if (r[0] != 0) UPDATE_RETURN(2);
            FEN_CALL_NTH(ForwardPromptA, 6);
            fen::St32(r, Work(r) + kWorkCursor, 0);
            if (!keep) FEN_CALL_NTH(SceneCtlPanelShowCurrent, 7);
            SetState(r, 0);
            UPDATE_RETURN(0);
        }
        default: UPDATE_RETURN(0);
        }
    }
    case 4:
        r[0] = 0;
        FEN_CALL_NTH(PromptWordSwapA, 1);
        fen::St32(r, Work(r) + kWorkSavedPrompt, r[0]);
        r[0] = 0;
        FEN_CALL_NTH(PromptWordSwapB, 1);
        fen::St32(r, Work(r) + kWorkSavedPanel, r[0]);
        FEN_CALL(PromptSystemCreate);
        FEN_CALL(SceneCtlListViewBReset);
        fen::St32(r, Work(r) + kWorkPromptView + kViewCursor, 7);
        fen::St32(r, Work(r) + kWorkChoiceByte, 0);
        fen::OutArg(r, 0, fen::Ld32(r, kSecondItems));
        fen::OutArg(r, 1, 0);
        fen::OutArg(r, 2, 0);
        r[0] = fen::Ld32(r, kSecondParam);
        r[1] = 0;
        r[2] = fen::Ld32(r, kPromptParam);
        r[3] = Work(r) + kWorkPromptView;
        FEN_CALL_NTH(ChoicePromptInit, 2);
        SetState(r, 5);
        UPDATE_RETURN(0);
    case 5: {
        FEN_CALL_NTH(ChoicePromptUpdate, 2);
        FEN_CALL_NTH(SceneCtlPromptResultMap, 2);
        r[5] = r[0];
        UPDATE_STORE_CHOICE(2);
        if (r[5] != 5 && r[5] != 7 && r[5] != 8) UPDATE_RETURN(0);
        // Closes the second prompt and gives the first its module objects back.
        FEN_CALL(PromptSystemDestroy);
        r[0] = fen::Ld32(r, Work(r) + kWorkSavedPrompt);
        FEN_CALL_NTH(PromptWordSwapA, 2);
        r[0] = fen::Ld32(r, Work(r) + kWorkSavedPanel);
        FEN_CALL_NTH(PromptWordSwapB, 2);
        fen::St32(r, Work(r) + kWorkSavedPrompt, 0);
        fen::St32(r, Work(r) + kWorkSavedPanel, 0);
        FEN_CALL_NTH(ChoicePromptClose, 3);
        if (r[5] != 5) {
            SetState(r, 0);
            UPDATE_RETURN(0);
        }
        r[0] = EntryIndex(r);
        FEN_CALL_NTH(ForwardArea24E, 2);
        FEN_CALL_NTH(ForwardArea24B, 3);
        FEN_CALL_NTH(ForwardArea24D, 3);
        if (r[0] == 0) {
            FEN_CALL_NTH(SceneCtlListMenuClose, 8);
            r[0] = Work(r) + kWorkPanel;
            FEN_CALL_NTH(WinHPanelClose, 3);
            UPDATE_RETURN(~0u);
        }
        FEN_CALL_NTH(SceneCtlListBuild, 5);
        FEN_CALL_NTH(SceneCtlPanelShowCurrent, 8);
        SetState(r, 0);
        fen::St8(r, Work(r) + kWorkRowsChanged, 1);
        UPDATE_RETURN(0);
    }
    default: // 6: a text prompt is up
        FEN_CALL(TextPromptUpdate);
        if (r[0] == 0) UPDATE_RETURN(0);
        FEN_CALL_NTH(ForwardPromptA, 7);
        SetState(r, 0);
        UPDATE_RETURN(0);
    }
}

#undef UPDATE_RETURN
#undef UPDATE_AREA_ENTRY
#undef UPDATE_STORE_CHOICE

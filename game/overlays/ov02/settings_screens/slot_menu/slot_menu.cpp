// The settings-slot menu: three profile slots, the single item and three erase
// items; loading, fades, the cursor and touch input, the choice, and the exit
// steps with the erase question.
#include "game/overlays/ov02/layout.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;

namespace {
// The words naming Ov2SlotMenuState, by routine.
constexpr u32 kStateLoadPool = 0x02343E08, kStateFilesPool = 0x02343F14, kStateIconsPool = 0x02344024,
              kStateInputPool = 0x023441F0, kStateChoicePool = 0x02344318, kStateHighlightPool = 0x023445F8,
              kStateMovePool = 0x023447FC, kStateResetPool = 0x02344884, kStateRefreshPool = 0x02344AEC,
              kStateDelayPool = 0x02344360, kStateFadeOutPool = 0x023443E4, kStateClosePool = 0x02344570,
              kStateErasePool = 0x023449EC;
constexpr u32 kLoadNextPool = 0x02343E0C, kFadeInNextPool = 0x02344078, kFadeWaitNextPool = 0x023440B4,
              kModeNextPool = 0x023440E8, kChoiceExitPool = 0x02344328, kChoiceJobPool = 0x0234431C,
              kChoiceErasePool = 0x02344324, kDelayNextPool = 0x02344364, kFadeOutNextPool = 0x023443E8,
              kCloseCancelPool = 0x0234457C, kCloseEmptyPool = 0x02344580, kCloseSlotPool = 0x02344584,
              kCloseSinglePool = 0x02344588, kCloseWorkPointerPool = 0x0234458C, kEraseNextPool = 0x023449F8,
              kPanelGoneNextPool = 0x02344A1C;
constexpr u32 kFilesNamePool = 0x02343EF0, kFilesPriorityAPool = 0x02343F18, kFilesPriorityBPool = 0x02343F1C;
constexpr u32 kIconPositionsPool = 0x0234401C, kIconIdsPool = 0x02344020, kAreasPool = 0x023441EC,
              kDigitPositionsPool = 0x02344320, kRefreshTablePool = 0x02344AE8, kResetXPool = 0x02344888,
              kResetYPool = 0x0234488C, kEraseXPool = 0x023449F0, kEraseYPool = 0x023449F4;
constexpr u32 kHighlightColumnPools[4] = {0x023445FC, 0x02344600, 0x02344604, 0x02344608};
constexpr u32 kMainPlanes = 0x14, kExtraEntry = 17, kEraseText = 70, kSingleItem = 3, kEraseItems = 4;
constexpr u32 kOutcomeConfirmed = 1, kOutcomeCancelled = 2;
constexpr u32 kCellErasing = 50, kCellKept = 17, kCellEmpty = 86;

FEN_INLINE u32 MenuState(u32* r, u32 pool) { return fen::Ld32(r, pool); }
FEN_INLINE u32 MenuWork(u32* r, u32 pool) { return fen::Ld32(r, MenuState(r, pool) + kSlotWork); }
FEN_INLINE u32 MenuItem(u32* r, u32 pool) { return fen::Ld8(r, MenuState(r, pool) + kSlotItem); }

FEN_INLINE fen::Flow Cue(fen::Frame& f, u32* r, u32 cue, u32 nth) {
    FEN_CYCLES(2);
    r[0] = cue;
    FEN_CALL_NTH(Ov2ObjectField148, nth);
    return fen::Flow::Next;
}
// An entry to (x, y) of every slot at priority 3.
FEN_INLINE fen::Flow Place(fen::Frame& f, u32* r, u32 entry, u32 x, u32 y, u32 nthOv2GroupSetPos,
                           u32 nthOv2GroupSetPriority) {
    FEN_CYCLES(6);
    r[0] = entry, r[1] = ~0u, r[2] = x, r[3] = y;
    FEN_CALL_NTH(Ov2GroupSetPos, nthOv2GroupSetPos);
    r[0] = entry, r[1] = ~0u, r[2] = 3;
    FEN_CALL_NTH(Ov2GroupSetPriority, nthOv2GroupSetPriority);
    return fen::Flow::Next;
}
// The entry's first slot restarted from attribute row `cell`.
FEN_INLINE fen::Flow Restart(fen::Frame& f, u32* r, u32 entry, u32 cell, u32 nthOv2Entry8At, u32 nthOv2FrameCopy) {
    FEN_CYCLES(4);
    r[0] = entry, r[1] = 0;
    FEN_CALL_NTH(Ov2Entry8At, nthOv2Entry8At);
    r[2] = r[0], r[0] = 0, r[1] = cell;
    FEN_CALL_NTH(Ov2FrameCopy, nthOv2FrameCopy);
    return fen::Flow::Next;
}
} // namespace

// Builds the menu: work record, files, title, icons and the highlight of the item kept selected.
FEN_FUNC(Ov2Step_02343DB0) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[0] = kSmWorkBytes, r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    const u32 state = MenuState(r, kStateLoadPool);
    fen::St32(r, state + kSlotWork, r[0]);
    fen::St8(r, r[0] + kSmOutcome, 0);
    FEN_CALL(Ov2SlotMenuLoadFiles);
    r[0] = 1;
    FEN_CALL(Ov2CopyNamed);
    r[0] = 0x2F, r[1] = ~0u, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    r[0] = 0;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CALL(Ov2SlotMenuBuildIcons);
    FEN_CALL(Ov2SlotMenuHighlight);
    FEN_DO(steps::SetNext(f, r, kLoadNextPool, 2));
    FEN_POP_RETURN(0);
}

// The menu's graphics, its file and the planes' display priority 3.
FEN_FUNC(Ov2SlotMenuLoadFiles) {
    FEN_CYCLES(5);
    fen::Push(r, kLr);
    r[fen::SP] -= 24;
    const u32 name = r[fen::SP], from = fen::Ld32(r, kFilesNamePool);
    for (u32 i = 0; i < 22; i += 2) {
        FEN_CYCLES(5);
        fen::St8(r, name + i, fen::Ld8(r, from + i));
        fen::St8(r, name + i + 1, fen::Ld8(r, from + i + 1));
    }
    r[0] = fen::Ld32(r, 0x02343EF4), r[1] = fen::Ld32(r, 0x02343EF8);
    FEN_CALL_NTH(Ov2NameLoad, 1);
    r[0] = fen::Ld32(r, 0x02343EFC), r[1] = fen::Ld32(r, 0x02343F00);
    FEN_CALL_NTH(Ov2NameLoad, 2);
    r[0] = fen::Ld32(r, 0x02343F04), r[1] = fen::Ld32(r, 0x02343F08);
    FEN_CALL_NTH(Ov2NameLoad, 3);
    r[0] = fen::Ld32(r, 0x02343F0C), r[1] = fen::Ld32(r, 0x02343F10);
    FEN_CALL_NTH(Ov2NameLoad, 4);
    r[0] = name;
    FEN_CALL(Ov2NameCopy63);
    r[1] = 0, r[2] = 4;
    FEN_CALL(Ov2FileLoad);
    fen::St32(r, MenuWork(r, kStateFilesPool) + kSmFile, r[0]);
    r[0] = 1, r[1] = 16;
    FEN_CALL(Ov2SetVisiblePlanes);
    FEN_CYCLES(10);
    const u32 a = fen::Ld32(r, kFilesPriorityAPool), b = fen::Ld32(r, kFilesPriorityBPool);
    const u32 regs[] = {a, a + 2, b, b + 2};
    for (const u32 reg : regs) fen::St16(r, reg, fen::Ld16(r, reg) | 3);
    r[fen::SP] += 24;
    FEN_POP_RETURN(0);
}

// Each slot's icon by its status, and for a used slot its erase entry.
FEN_FUNC(Ov2SlotMenuBuildIcons) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    for (r[4] = 0; r[4] < 3; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        FEN_CALL(Ov2SettingsSlotStatus);
        r[5] = r[0] & 0xFF;
        const u32 positions = fen::Ld32(r, kIconPositionsPool);
        u32 c = 3;
        if (r[5] != kSlotEmpty) {
            r[0] = 0, r[1] = kExtraEntry, r[2] = 1;
            FEN_CALL_NTH(Ov2GroupNew, 1);
            r[6] = r[0];
            fen::St32(r, MenuWork(r, kStateIconsPool) + kSmExtras + 4 * r[4], r[6]);
            const u32 row = positions + 4 * (r[4] + 3);
            FEN_DO(Place(f, r, r[6], fen::Ld16(r, row), fen::Ld16(r, row + 2), 1, 1));
            c = r[5];
        }
        r[0] = 0, r[1] = fen::Ld8(r, fen::Ld32(r, kIconIdsPool) + c), r[2] = 1;
        FEN_CALL_NTH(Ov2GroupNew, 2);
        r[6] = r[0];
        fen::St32(r, MenuWork(r, kStateIconsPool) + kSmIcons + 4 * r[4], r[6]);
        const u32 row = fen::Ld32(r, kIconPositionsPool) + 4 * r[4];
        FEN_DO(Place(f, r, r[6], fen::Ld16(r, row), fen::Ld16(r, row + 2), 2, 2));
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Fade-in of both engines, the sub engine's BG0 and the main engine's BG2 and OBJ shown.
FEN_FUNC(Ov2Step_02344028) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadeBoth(f, r, 2, kMainPlanes));
    r[0] = 1, r[1] = 1;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2SetVisiblePlanes, 2);
    FEN_DO(steps::SetNext(f, r, kFadeInNextPool, 2));
    FEN_POP_RETURN(0);
}

// Waits for both fades, then opens the button bar when the previous screen asked for it.
FEN_FUNC(Ov2Step_0234407C) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] == 0) {
        r[0] = 0;
        FEN_CALL(Ov2ButtonBarOpenIfMode);
        FEN_DO(steps::SetNext(f, r, kFadeWaitNextPool, 2));
    }
    FEN_POP_RETURN(0);
}

// Waits until the bar has settled and the application's job has finished.
FEN_FUNC(Ov2Step_023440B8) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == static_cast<u32>(-2)) FEN_POP_RETURN(0);
    FEN_CALL(Ov2JobRunning);
    if (r[0] == 1) FEN_POP_RETURN(0);
    FEN_CALL(Ov2ButtonBarUnlock);
    FEN_DO(steps::SetNext(f, r, kModeNextPool, 2));
    FEN_POP_RETURN(0);
}

// Every frame: input, then the choice, which names the way out.
FEN_FUNC(Ov2Step_023440EC) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2SlotMenuInput);
    FEN_CALL(Ov2Sub_023441F4);
    FEN_CALL(Ov2SlotMenuChoice);
    FEN_POP_RETURN(0);
}

// A touched item is chosen; A confirms, B cancels, the directions move the cursor.
FEN_FUNC(Ov2SlotMenuInput) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 7; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kAreasPool) + 8 * r[4];
        FEN_CALL(Ov2TouchBeganIn);
        if (r[0] != 0) {
            r[0] = 1;
            FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
            fen::St8(r, MenuState(r, kStateInputPool) + kSlotItem, r[4]);
            FEN_CALL(Ov2SlotMenuHighlight);
            FEN_POP_RETURN(kR4);
        }
    }
    r[0] = 1;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
        FEN_POP_RETURN(kR4);
    }
    r[0] = 2;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 3);
        FEN_POP_RETURN(kR4);
    }
    static constexpr u32 kKeys[4] = {64, 128, 32, 16}, kDirections[4] = {1, 3, 0, 2};
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = kKeys[r[4]];
        FEN_CALL(Ov2KeyRepeat);
        if (r[0] != 0) {
            r[0] = kDirections[r[4]];
            FEN_CALL(Ov2SlotMenuCursorMove);
            break;
        }
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Sub_023441F4) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// The choice of this frame: cancel (by how the application was started), confirm a slot or the
// single item, or ask before erasing a used slot.
FEN_FUNC(Ov2SlotMenuChoice) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    FEN_CALL(Ov2ButtonBarChoice);
    r[5] = MenuWork(r, kStateChoicePool);
    if (r[0] == 0) {
        FEN_CALL(Ov2WordGetA);
        if (r[0] == 0) {
            FEN_DO(Cue(f, r, 7, 1));
            fen::St8(r, r[5] + kSmOutcome, kOutcomeCancelled);
            FEN_DO(steps::SetNext(f, r, kChoiceExitPool, 2));
        } else if (r[0] == 1) {
            FEN_CALL_NTH(Ov2ButtonBarLock, 1);
            FEN_DO(steps::SetNext(f, r, kChoiceJobPool, 2));
        } else {
            FEN_DO(steps::SetNext(f, r, kChoiceExitPool, 2));
        }
    } else if (r[0] == 1) {
        fen::St8(r, r[5] + kSmOutcome, kOutcomeConfirmed);
        r[4] = MenuItem(r, kStateChoicePool);
        if (r[4] < kEraseItems) {
            if (r[4] < kSingleItem) {
                r[0] = r[4];
                FEN_CALL(Ov2SettingsEditLoad);
            }
            FEN_DO(Cue(f, r, 6, 2));
            FEN_CALL(Ov2SlotMenuRefresh);
            FEN_DO(steps::SetNext(f, r, kChoiceExitPool, 2));
        } else {
            r[0] = r[4] - kEraseItems;
            FEN_CALL(Ov2SettingsSlotStatus);
            if ((r[0] & 0xFF) == kSlotEmpty) {
                FEN_DO(Cue(f, r, 9, 3));
                r[0] = ~0u;
                FEN_CALL(Ov2ButtonBarSetChoice);
            } else {
                FEN_DO(Cue(f, r, 6, 4));
                FEN_CALL(Ov2Byte0);
                r[3] = fen::LdS8(r, fen::Ld32(r, kDigitPositionsPool) + r[0]);
                fen::OutArg(r, 0, r[4] - kEraseItems + 1);
                r[0] = kEraseText, r[1] = 0, r[2] = 1;
                FEN_CALL(Ov2MessagePanelOpen);
                FEN_CALL(Ov2SlotMenuEntryReset);
                FEN_CALL_NTH(Ov2ButtonBarLock, 2);
                FEN_DO(steps::SetNext(f, r, kChoiceErasePool, 2));
            }
        }
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

// The highlight of the selected item: four corners around a slot or the single item, a pair of
// marks beside an erase item.
FEN_FUNC(Ov2SlotMenuHighlight) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    const u32 s = MenuItem(r, kStateHighlightPool);
    u32 v[4];
    for (u32 i = 0; i < 4; i++) v[i] = fen::Ld16(r, fen::Ld32(r, kHighlightColumnPools[i]) + 8 * s);
    if (s < 4) {
        r[0] = v[0], r[1] = v[1], r[2] = v[2], r[3] = v[3];
        FEN_CALL(Ov2MarkCornersShow);
    } else {
        r[0] = 0, r[1] = v[0], r[2] = v[1], r[3] = v[2];
        FEN_CALL(Ov2MarkPairShow);
    }
    FEN_POP_RETURN(0);
}

// A direction from the selected item; the column is remembered for the way back from the single item.
FEN_FUNC(Ov2SlotMenuCursorMove) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    // Per item: the column stored (-1 keeps it), then the item for left, up, right, down
    // (-1 no move; for the single item, up and down go by the column).
    static constexpr s8 kMoves[7][5] = {{0, 2, 3, 1, 4}, {1, 0, 3, 2, 5}, {2, 1, 3, 0, 6}, {-1, -1, -2, -1, -3},
                                        {0, 6, 0, 5, 3}, {1, 4, 1, 6, 3}, {2, 5, 2, 4, 3}};
    const u32 d = r[0], state = MenuState(r, kStateMovePool), s = fen::Ld8(r, state + kSlotItem);
    const u32 w = fen::Ld32(r, state + kSlotWork);
    bool moved = true;
    if (s <= 6) {
        if (kMoves[s][0] >= 0) fen::St8(r, w + kSmColumn, static_cast<u32>(kMoves[s][0]));
        if (d <= 3) {
            const s32 to = kMoves[s][1 + d];
            const u32 col = fen::Ld8(r, w + kSmColumn);
            if (to == -1)
                moved = false;
            else
                fen::St8(r, state + kSlotItem, to == -2 ? col + 4 : to == -3 ? col : static_cast<u32>(to));
        }
    }
    if (moved) {
        FEN_DO(Cue(f, r, 8, 1));
        FEN_CALL(Ov2SlotMenuHighlight);
    }
    FEN_POP_RETURN(0);
}

// A confirmed slot's or the single item's palette line, and the slot icon's palette by its status.
FEN_FUNC(Ov2SlotMenuRefresh) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    const u32 table = fen::Ld32(r, kRefreshTablePool);
    for (u32 i = 0; i < 8; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, table + i));
    r[4] = MenuItem(r, kStateRefreshPool);
    if (r[4] <= 3) {
        r[0] = fen::Ld32(r, MenuWork(r, kStateRefreshPool) + kSmFile);
        r[1] = fen::Ld8(r, r[fen::SP] + r[4]);
        r[2] = r[1];
        FEN_CALL(Ov2PaletteLineCopy);
        r[4] = MenuItem(r, kStateRefreshPool);
        if (r[4] != kSingleItem) {
            r[0] = r[4];
            FEN_CALL(Ov2SettingsSlotStatus);
            const u32 v = r[0] & 0xFF, c = v <= 2 ? v : 3;
            r[0] = fen::Ld32(r, MenuWork(r, kStateRefreshPool) + kSmIcons + 4 * r[4]);
            r[1] = ~0u, r[2] = 0, r[3] = fen::Ld8(r, r[fen::SP] + 4 + c);
            FEN_CALL(Ov2GroupSetModePalette);
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The erase item's entry in its asking state while the question is open.
FEN_FUNC(Ov2SlotMenuEntryReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = MenuItem(r, kStateResetPool) - kEraseItems;
    r[5] = fen::Ld32(r, MenuWork(r, kStateResetPool) + kSmExtras + 4 * r[4]);
    FEN_DO(Restart(f, r, r[5], kCellErasing, 1, 1));
    const u32 at = 4 * (r[4] + 3);
    FEN_DO(Place(f, r, r[5], fen::Ld16(r, fen::Ld32(r, kResetXPool) + at),
                 fen::Ld16(r, fen::Ld32(r, kResetYPool) + at), 1, 1));
    FEN_POP_RETURN(kR4 | kR5);
}

// The closing delay; a cancel first starts the application's job.
FEN_FUNC(Ov2Step_0234432C) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    if (fen::Ld8(r, MenuWork(r, kStateDelayPool) + kSmOutcome) == kOutcomeCancelled) FEN_CALL(Ov2JobStart);
    FEN_CALL(Ov2ButtonBarLock);
    r[0] = 8;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(steps::SetNext(f, r, kDelayNextPool, 2));
    FEN_POP_RETURN(0);
}

// After the delay: the bar's closing work for a confirmed single item or a used profile, and the fade-out.
FEN_FUNC(Ov2Step_02344368) {
    FEN_CYCLES(4);
    fen::Push(r, kLr);
    r[0] = 1;
    FEN_CALL(Ov2EngineStateByte);
    if (r[0] != 0) FEN_POP_RETURN(0);
    const u32 state = MenuState(r, kStateFadeOutPool);
    if (fen::Ld8(r, fen::Ld32(r, state + kSlotWork) + kSmOutcome) == kOutcomeConfirmed) {
        if (fen::Ld8(r, state + kSlotItem) == kSingleItem) {
            FEN_CALL_NTH(Ov2ButtonBarClose, 1);
        } else {
            FEN_CALL(Ov2RecordAt1024);
            if (fen::Ld8(r, r[0] + kWorkStatus) != kSlotEmpty) FEN_CALL_NTH(Ov2ButtonBarClose, 2);
        }
    }
    FEN_DO(steps::FadeBoth(f, r, 3, kMainPlanes));
    FEN_DO(steps::SetNext(f, r, kFadeOutNextPool, 2));
    FEN_POP_RETURN(0);
}

// Once faded, the job idle and the bar's closing work done: releases the menu and picks the next screen.
FEN_FUNC(Ov2Step_023443EC) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_DO(steps::FadesBusy(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(Ov2JobIdle);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    FEN_CALL(Ov2ButtonBarNotClosing);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5);
    r[5] = MenuWork(r, kStateClosePool);
    for (r[4] = 0; r[4] < 3; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kSmIcons + 4 * r[4]);
        if (r[0] != 0) FEN_CALL_NTH(Ov2GroupRelease, 1);
    }
    for (r[4] = 0; r[4] < 3; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[5] + kSmExtras + 4 * r[4]);
        if (r[0] != 0) FEN_CALL_NTH(Ov2GroupRelease, 2);
    }
    FEN_CALL(Ov2MarkSetClear);
    FEN_CALL(Ov2NoticeHide);
    r[0] = fen::Ld32(r, r[5] + kSmFile);
    FEN_CALL(Ov2FileRelease);
    r[0] = fen::Ld32(r, 0x02344574), r[1] = fen::Ld32(r, 0x02344578);
    FEN_CALL(Ov2NameLoad);
    r[0] = 1, r[1] = 1;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 1);
    r[0] = 0, r[1] = kMainPlanes;
    FEN_CALL_NTH(Ov2ClearVisiblePlanes, 2);
    FEN_CYCLES(4);
    const u32 s = MenuItem(r, kStateClosePool);
    if (fen::Ld8(r, r[5] + kSmOutcome) == kOutcomeCancelled) {
        r[0] = 0, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 1);
        FEN_DO(steps::SetNext(f, r, kCloseCancelPool, 2));
    } else if (s < kSingleItem) {
        r[0] = 2, r[1] = 0;
        FEN_CALL_NTH(Ov2SetPairA, 2);
        FEN_CALL(Ov2RecordAt1024);
        if (fen::Ld8(r, r[0] + kWorkStatus) == kSlotEmpty) {
            FEN_DO(steps::SetNext(f, r, kCloseEmptyPool, 2));
        } else {
            r[0] = 0, r[1] = 0;
            FEN_CALL(Ov2SetPairB);
            r[0] = 0;
            FEN_CALL(Ov2StepByte1Set);
            FEN_DO(steps::SetNext(f, r, kCloseSlotPool, 2));
        }
    } else if (s == kSingleItem) {
        r[0] = 2, r[1] = 1;
        FEN_CALL_NTH(Ov2SetPairA, 3);
        FEN_DO(steps::SetNext(f, r, kCloseSinglePool, 2));
    }
    r[0] = fen::Ld32(r, kCloseWorkPointerPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5);
}

// The registry's entry on the close step's first successor word: that word and the next run as
// EORSEQ r4, r4, #0xF0000 and MOVSEQ r0, #0xC000000C, then the highlight routine follows.
FEN_FUNC_INSIDE(Ov2Entry_02344580) {
    FEN_CYCLES(2);
    if (fen::EQ(r)) {
        r[4] ^= 0xF0000;
        fen::SetNZ(r, r[4]);
        fen::SetFlag(r, fen::kFlagC, false);
        if (fen::EQ(r)) {
            r[0] = 0xC000000C;
            fen::SetNZ(r, r[0]);
            fen::SetFlag(r, fen::kFlagC, true);
        }
    }
    FEN_TAIL(Ov2SlotMenuHighlight);
}

// The answer to the erase question: keep the profile (its entry back to normal) or erase the slot.
FEN_FUNC(Ov2Step_02344890) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(Ov2StepWordGet);
    if (r[0] > 1) FEN_POP_RETURN(kR4 | kR5 | kR6);
    const u32 q = r[0];
    const u32 state = MenuState(r, kStateErasePool), w = fen::Ld32(r, state + kSlotWork);
    r[4] = fen::Ld8(r, state + kSlotItem) - kEraseItems;
    r[5] = w + kSmExtras + 4 * r[4];
    r[6] = fen::Ld32(r, w + kSmIcons + 4 * r[4]);
    const u32 xs = fen::Ld32(r, kEraseXPool), ys = fen::Ld32(r, kEraseYPool);
    if (q == 0) {
        FEN_DO(Cue(f, r, 7, 1));
        const u32 e = fen::Ld32(r, r[5]);
        FEN_DO(Restart(f, r, e, kCellKept, 1, 1));
        const u32 at = 4 * (r[4] + 3);
        FEN_DO(Place(f, r, fen::Ld32(r, r[5]), fen::Ld16(r, xs + at), fen::Ld16(r, ys + at), 1, 1));
    } else {
        FEN_DO(Cue(f, r, 14, 2));
        r[0] = r[4];
        FEN_CALL(Ov2SettingsSlotErase);
        FEN_DO(Restart(f, r, r[6], kCellEmpty, 2, 2));
        const u32 at = 4 * r[4];
        FEN_DO(Place(f, r, r[6], fen::Ld16(r, xs + at), fen::Ld16(r, ys + at), 2, 2));
        r[0] = fen::Ld32(r, r[5]);
        FEN_CALL(Ov2GroupRelease);
        fen::St32(r, r[5], 0);
    }
    FEN_CALL(Ov2StepSlotCall);
    FEN_DO(steps::SetNext(f, r, kEraseNextPool, 2));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Waits until the question's panel is gone, then lets the bar take input again.
FEN_FUNC(Ov2Step_023449FC) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] == 0) {
        FEN_CALL(Ov2ButtonBarUnlock);
        FEN_DO(steps::SetNext(f, r, kPanelGoneNextPool, 2));
    }
    FEN_POP_RETURN(0);
}

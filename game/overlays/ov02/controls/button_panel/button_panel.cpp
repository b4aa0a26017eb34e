// The sliding button panel: its object groups and window 0 placed at a row
// and clipped to the screen, the fade, slide, wait and time-out task steps,
// the buttons chosen by touch or by the A and B keys, and the close. Its look
// comes from per-page tables of the game's data.
#include "game/main/base/input/keys.h"
#include "game/main/display/screen.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
using display::kScreenHeight;
using namespace keys;
// The panel record's pointer (Ov2PanelClose's word; every step reaches the one record through it).
constexpr u32 kPanelPool = 0x02349EF8;
// Ov2PanelState: groups A and B, the buttons' groups, the resource, the task entry, the time-out
// counter, the brightness level, the selection, the page, the wait counter, the exit flag.
constexpr u32 kPnlGroupA = 0x00, kPnlGroupB = 0x04, kPnlButtons = 0x08, kPnlResource = 0x10, kPnlTask = 0x14,
              kPnlTimeout = 0x18, kPnlLevel = 0x1A, kPnlSelected = 0x1B, kPnlPage = 0x1C, kPnlWait = 0x1D,
              kPnlExit = 0x1E;
// Ov2PanelPlace's tables: position and y-base, button count, layout indices, button positions,
// heights, widths.
constexpr u32 kPlacePosPool = 0x02349BC0, kPlaceCountPool = 0x02349BC4, kPlaceLayoutPool = 0x02349BC8,
              kPlaceButtonPool = 0x02349BCC, kPlaceHeightPool = 0x02349BD0, kPlaceWidthPool = 0x02349BD4;
// Ov2PanelSlideIn's resting rows and its two page tasks; the steps and registers of the others.
constexpr u32 kRestRowPool = 0x0234985C, kPageTaskPool5 = 0x02349860, kPageTaskPool = 0x02349864;
constexpr u32 kFadeOutRegisterPool = 0x0234978C, kFadeOutNextPool = 0x02349790, kFadeInRegisterPool = 0x02349E44,
              kFadeInNextPool = 0x02349E48, kWaitNextPool = 0x02349D5C, kSlideOutNextExitPool = 0x02349DE8,
              kSlideOutNextPool = 0x02349DEC, kTimeoutTaskPool = 0x02349A2C;
// Ov2PanelButtonHit's tables: count, touch rectangle positions, layout indices, sizes, the A and B choices.
constexpr u32 kHitCountPool = 0x023499AC, kHitPosPool = 0x023499B0, kHitLayoutPool = 0x023499B4,
              kHitSizePool = 0x023499B8, kHitKeyAPool = 0x023499BC, kHitKeyBPool = 0x023499C0;
// Ov2PanelButtonHighlight's tables: cells, layout indices, columns, rows; Ov2PanelClose's count.
constexpr u32 kLightCellPool = 0x02349D14, kLightLayoutPool = 0x02349D18, kLightColumnPool = 0x02349D1C,
              kLightRowPool = 0x02349D20, kCloseCountPool = 0x02349EF4;
constexpr u32 kSlideRows = 12, kDarkest = 0xFFFFFFF4, kWaitSteps = 7, kTimeoutSteps = 119;
constexpr u32 kPanelTaskPriority = 120, kPageWithOwnTask = 5;
constexpr u32 kDisplayControl = 0x04000000, kWindowsOn = 0xE000;

FEN_INLINE u32 Panel(u32* r) { return fen::Ld32(r, fen::Ld32(r, kPanelPool)); }
FEN_INLINE u32 Page(u32* r) { return fen::Ld8(r, Panel(r) + kPnlPage); }
FEN_INLINE u32 Table(u32* r, u32 pool) { return fen::Ld32(r, pool); }
FEN_INLINE void Install(u32* r, u32 task, u32 pool) { fen::St32(r, task + kTaskRoutine, fen::Ld32(r, pool)); }
} // namespace

// Places the panel with its top at row y: both body groups, every button, the
// clipping of rows outside [y, 192), and window 0 over the panel's rows.
FEN_FUNC(Ov2PanelPlace) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = Panel(r);
    r[6] = Page(r);
    r[7] = fen::Ld16(r, Table(r, kPlacePosPool) + fen::Lsl(r[6], 2)); // x
    r[0] = fen::Ld32(r, r[5] + kPnlGroupA);
    r[1] = 0xFFFFFFFF;
    r[2] = r[7];
    r[3] = r[4];
    FEN_CALL_NTH(Ov2GroupSetPos, 1);
    r[0] = fen::Ld32(r, r[5] + kPnlGroupB);
    r[1] = 0xFFFFFFFF;
    r[2] = r[7] + 8;
    r[3] = r[4] + 8;
    FEN_CALL_NTH(Ov2GroupSetPos, 2);
    r[0] = fen::Ld32(r, r[5] + kPnlGroupA);
    r[1] = r[4];
    FEN_CALL_NTH(Ov2PanelRowClip, 1);
    r[0] = fen::Ld32(r, r[5] + kPnlGroupB);
    r[1] = r[4];
    FEN_CALL_NTH(Ov2PanelRowClip, 2);
    for (r[8] = 0; r[8] < fen::Ld8(r, Table(r, kPlaceCountPool) + r[6]); r[8]++) {
        FEN_CYCLES(16);
        r[9] = fen::Ld8(r, Table(r, kPlaceLayoutPool) + fen::Lsl(r[6], 1) + r[8]);
        r[10] = Table(r, kPlaceButtonPool) + fen::Lsl(r[6], 3) + fen::Lsl(r[9], 2);
        r[0] = fen::Ld32(r, r[5] + kPnlButtons + fen::Lsl(r[8], 2));
        r[1] = 0xFFFFFFFF;
        r[2] = fen::Ld16(r, r[10]);
        r[3] = r[4] + fen::Ld16(r, r[10] + 2) - fen::Ld16(r, Table(r, kPlacePosPool) + fen::Lsl(r[6], 2) + 2);
        FEN_CALL_NTH(Ov2GroupSetPos, 3);
        r[0] = fen::Ld32(r, r[5] + kPnlButtons + fen::Lsl(r[8], 2));
        r[1] = r[4];
        FEN_CALL_NTH(Ov2PanelRowClip, 3);
    }
    FEN_CYCLES(14);
    r[1] = r[4] & 0xFF; // top
    if (r[1] < kScreenHeight) {
        r[3] = r[1] + fen::Ld16(r, Table(r, kPlaceHeightPool) + fen::Lsl(r[6], 2));
    } else {
        r[1] = 0;
        r[3] = 0;
    }
    if (static_cast<s32>(r[3]) > static_cast<s32>(kScreenHeight)) r[3] = kScreenHeight;
    r[0] = r[7];
    r[2] = r[7] + fen::Ld16(r, Table(r, kPlaceWidthPool) + fen::Lsl(r[6], 2));
    fen::OutArg(r, 0, r[fen::SP] + 4);
    FEN_CALL(Ov2RectStore);
    r[0] = 0;
    r[1] = 0;
    r[2] = r[fen::SP] + 4;
    FEN_CALL(Ov2WindowRectSet);
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// Hides the group's objects whose row lies above `row` or below the screen, shows the others.
FEN_FUNC(Ov2PanelRowClip) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = fen::Ld8(r, r[4] + kGroupCount);
    for (r[6] = 0; r[6] < r[7]; r[6]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[fen::SP];
        r[3] = r[fen::SP] + 4;
        FEN_CALL(Ov2EntryGetPos);
        FEN_CYCLES(6);
        r[3] = fen::Ld32(r, r[fen::SP] + 4);
        r[2] = static_cast<s32>(r[3]) < static_cast<s32>(r[5]) ||
                       static_cast<s32>(r[3]) >= static_cast<s32>(kScreenHeight)
                   ? kSprHidden
                   : 0;
        r[0] = r[4];
        r[1] = r[6];
        r[3] = 0;
        FEN_CALL(Ov2GroupSetAffine);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Stores four halfwords (a rectangle) at the fifth argument.
FEN_FUNC(Ov2RectStore) {
    FEN_CYCLES(6);
    r[12] = fen::InArg(r, f, 0);
    fen::St16(r, r[12] + 0, r[0]);
    fen::St16(r, r[12] + 2, r[1]);
    fen::St16(r, r[12] + 4, r[2]);
    fen::St16(r, r[12] + 6, r[3]);
    FEN_RETURN_LR();
}

// One step darker; at -12 the next step.
FEN_FUNC(Ov2PanelFadeOut) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Panel(r);
    r[1] = fen::LdS8(r, r[5] + kPnlLevel) - 1;
    fen::St8(r, r[5] + kPnlLevel, r[1]);
    r[1] = fen::LdS8(r, r[5] + kPnlLevel);
    r[0] = fen::Ld32(r, kFadeOutRegisterPool);
    FEN_CALL(SysBlendChangeBrightness);
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::LdS8(r, Panel(r) + kPnlLevel)) <= static_cast<s32>(kDarkest))
        Install(r, r[4], kFadeOutNextPool);
    FEN_POP_RETURN(kR4 | kR5);
}

// One step brighter; at 0 the next step.
FEN_FUNC(Ov2PanelFadeIn) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    r[5] = Panel(r);
    r[1] = fen::LdS8(r, r[5] + kPnlLevel) + 1;
    fen::St8(r, r[5] + kPnlLevel, r[1]);
    r[1] = fen::LdS8(r, r[5] + kPnlLevel);
    r[0] = fen::Ld32(r, kFadeInRegisterPool);
    FEN_CALL(SysBlendChangeBrightness);
    FEN_CYCLES(3);
    if (static_cast<s32>(fen::LdS8(r, Panel(r) + kPnlLevel)) >= 0) Install(r, r[4], kFadeInNextPool);
    FEN_POP_RETURN(kR4 | kR5);
}

// Slides the panel 12 rows up; at its resting row it starts the page's task
// and ends itself.
FEN_FUNC(Ov2PanelSlideIn) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = fen::Ld32(r, Panel(r) + kPnlGroupA);
    r[1] = 0;
    r[2] = r[fen::SP] + 4;
    r[3] = r[fen::SP];
    FEN_CALL(Ov2EntryGetPos);
    FEN_CYCLES(6);
    fen::St32(r, r[fen::SP], fen::Ld32(r, r[fen::SP]) - kSlideRows);
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[1] = fen::Ld16(r, Table(r, kRestRowPool) + fen::Lsl(Page(r), 2));
    if (static_cast<s32>(r[0]) > static_cast<s32>(r[1])) {
        FEN_CALL_NTH(Ov2PanelPlace, 1);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    }
    r[0] = r[1];
    FEN_CALL_NTH(Ov2PanelPlace, 2);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, Page(r) == kPageWithOwnTask ? kPageTaskPool5 : kPageTaskPool);
    r[0] = 0;
    r[2] = 0;
    r[3] = kPanelTaskPriority;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, Panel(r) + kPnlTask, r[0]);
    r[0] = 1;
    r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Slides the panel 12 rows down; off the screen, the next step by the exit flag.
FEN_FUNC(Ov2PanelSlideOut) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = fen::Ld32(r, Panel(r) + kPnlGroupA);
    r[1] = 0;
    r[2] = r[fen::SP] + 4;
    r[3] = r[fen::SP];
    FEN_CALL(Ov2EntryGetPos);
    r[5] = fen::Ld32(r, r[fen::SP]) + kSlideRows;
    r[0] = r[5];
    FEN_CALL(Ov2PanelPlace);
    FEN_CYCLES(4);
    if (static_cast<s32>(r[5]) >= static_cast<s32>(kScreenHeight))
        Install(r, r[4], fen::Ld8(r, Panel(r) + kPnlExit) == 0 ? kSlideOutNextPool : kSlideOutNextExitPool);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Waits 8 passes, then the next step.
FEN_FUNC(Ov2PanelWait) {
    FEN_CYCLES(6);
    r[1] = Panel(r);
    r[2] = (fen::Ld8(r, r[1] + kPnlWait) + 1) & 0xFF;
    fen::St8(r, r[1] + kPnlWait, r[2]);
    if (r[2] > kWaitSteps) Install(r, r[0], kWaitNextPool);
    FEN_RETURN_LR();
}

// Counts the time without a choice; after 120 passes this task ends and the
// time-out task starts.
FEN_FUNC(Ov2PanelTimeout) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[1] = Panel(r);
    fen::St8(r, r[1] + kPnlSelected, 0xFF);
    r[2] = (fen::Ld16(r, r[1] + kPnlTimeout) + 1) & 0xFFFF;
    fen::St16(r, r[1] + kPnlTimeout, r[2]);
    if (r[2] <= kTimeoutSteps) FEN_POP_RETURN(kR4);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    r[0] = 1;
    r[1] = fen::Ld32(r, kTimeoutTaskPool);
    r[2] = 0;
    r[3] = kPanelTaskPriority;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, Panel(r) + kPnlTask, r[0]);
    FEN_POP_RETURN(kR4);
}

// The button chosen this frame: a touch inside its rectangle (the lowest
// button first), overridden by key A's and then key B's choice; the chosen
// button is highlighted, a choice that is no button leaves -1.
FEN_FUNC(Ov2PanelButtonHit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= 8;
    r[5] = Page(r);
    for (r[4] = 0; r[4] < fen::Ld8(r, Table(r, kHitCountPool) + r[5]); r[4]++) {
        FEN_CYCLES(12);
        r[6] = fen::Ld8(r, Table(r, kHitLayoutPool) + fen::Lsl(r[5], 1) + r[4]);
        r[0] = Table(r, kHitPosPool) + fen::Lsl(r[5], 3) + fen::Lsl(r[6], 2);
        r[1] = Table(r, kHitSizePool) + fen::Lsl(r[5], 2);
        r[2] = r[fen::SP];
        FEN_CALL(Ov2PointAdd16);
        r[0] = r[fen::SP];
        FEN_CALL(Ov2TouchBeganIn);
        if (r[0] != 0) {
            fen::St8(r, Panel(r) + kPnlSelected, r[4]);
            break;
        }
    }
    r[0] = kKeyA;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) fen::St8(r, Panel(r) + kPnlSelected, fen::Ld8(r, Table(r, kHitKeyAPool) + fen::Lsl(r[5], 1)));
    r[0] = kKeyB;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) fen::St8(r, Panel(r) + kPnlSelected, fen::Ld8(r, Table(r, kHitKeyBPool) + fen::Lsl(r[5], 1)));
    FEN_CYCLES(4);
    r[7] = fen::LdS8(r, Panel(r) + kPnlSelected);
    for (r[4] = 0; r[4] < fen::Ld8(r, Table(r, kHitCountPool) + r[5]); r[4]++) {
        FEN_CYCLES(4);
        if (r[4] != r[7]) continue;
        r[0] = r[4];
        FEN_CALL(Ov2PanelButtonHighlight);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
    }
    fen::St8(r, Panel(r) + kPnlSelected, 0xFF);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// Button i in its highlighted look: the highlighted cell, its highlighted
// place, priority 0.
FEN_FUNC(Ov2PanelButtonHighlight) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = Page(r);
    r[6] = fen::Ld32(r, Panel(r) + kPnlButtons + fen::Lsl(r[4], 2));
    r[0] = r[6];
    r[1] = 0;
    FEN_CALL(Ov2Entry8At);
    FEN_CYCLES(6);
    r[2] = r[0];
    r[1] = fen::Ld8(r, Table(r, kLightCellPool) + fen::Lsl(r[5], 1) + r[4]) + 1;
    r[0] = 0;
    r[3] = r[5];
    FEN_CALL(Ov2FrameCopy);
    FEN_CYCLES(10);
    r[1] = fen::Ld8(r, Table(r, kLightLayoutPool) + fen::Lsl(r[5], 1) + r[4]);
    r[1] = fen::Lsl(r[5], 3) + fen::Lsl(r[1], 2);
    r[2] = fen::Ld16(r, Table(r, kLightColumnPool) + r[1]);
    r[3] = fen::Ld16(r, Table(r, kLightRowPool) + r[1]);
    r[0] = r[6];
    r[1] = 0xFFFFFFFF;
    FEN_CALL(Ov2GroupSetPos);
    r[0] = r[6];
    r[1] = 0xFFFFFFFF;
    r[2] = 0;
    FEN_CALL(Ov2GroupSetPriority);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Closes the panel: the main engine's windows off, every group and the
// resource released, the task ended and the record freed.
FEN_FUNC(Ov2PanelClose) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    fen::St32(r, kDisplayControl, fen::Ld32(r, kDisplayControl) & ~kWindowsOn);
    r[5] = Panel(r);
    r[0] = fen::Ld32(r, r[5] + kPnlGroupA);
    FEN_CALL_NTH(Ov2GroupRelease, 1);
    r[0] = fen::Ld32(r, Panel(r) + kPnlGroupB);
    FEN_CALL_NTH(Ov2GroupRelease, 2);
    for (r[6] = 0; r[6] < fen::Ld8(r, Table(r, kCloseCountPool) + Page(r)); r[6]++) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, Panel(r) + kPnlButtons + fen::Lsl(r[6], 2));
        if (r[0] != 0) FEN_CALL_NTH(Ov2GroupRelease, 3);
    }
    r[0] = fen::Ld32(r, Panel(r) + kPnlResource);
    FEN_CALL(Ov2ObjCanvasClose);
    r[0] = 1;
    r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    r[0] = fen::Ld32(r, kPanelPool);
    FEN_CALL(Ov2FreeAndClear);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The pick-list screen's records and set-up, its drawing (rows, icons, cursor,
// background offset), its scroll bar events and row scrolling, and its input,
// cursor movement and decision.
#include "game/main/base/input/keys.h"
#include "game/overlays/ov02/layout.h"
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;

namespace {
using namespace keys;
// The load step's words: the background-offset task and the successor.
constexpr u32 kLoadBgTaskPool = 0x0233CFBC, kLoadNextPool = 0x0233CFC0;
// The file loader's words: the two names, the named load, the priority registers.
constexpr u32 kGfxNamePool = 0x0233D0FC, kPaletteNamePool = 0x0233D100, kNamedLoadFirstPool = 0x0233D104,
              kNamedLoadSecondPool = 0x0233D108, kPriorityRegsAPool = 0x0233D110, kPriorityRegsBPool = 0x0233D114;
constexpr u32 kGfxNameBytes = 25, kPaletteNameBytes = 22;
// The icon creator's words: kind cells, tile mask, level cells.
constexpr u32 kKindCellsPool = 0x0233D328, kTileMaskPool = 0x0233D32C, kLevelCellsPool = 0x0233D330;
constexpr u32 kKindIconCell = 46, kLevelIconCell = 24, kKinds = 3, kLevels = 4;
// The scroll bar's track.
constexpr u32 kTrackLength = 85, kTrackX = 236, kTrackTop = 63;
// The icons' x and the first row's y, and the position mask of the placement.
constexpr u32 kIconsPlaceMaskPool = 0x0233DFC0, kKindIconX = 179 << 16, kLevelIconX = 210 << 16, kFirstRowY = 54;
// The background-offset task's words: the offset mask and the register.
constexpr u32 kBgOffsetMaskPool = 0x0233E16C, kBgOffsetRegPool = 0x0233E170, kTextTop = 50;
// The cursor placement's tables: left x, y, right x.
constexpr u32 kCursorLeftPool = 0x0233E1B4, kCursorYPool = 0x0233E1B8, kCursorRightPool = 0x0233E1BC;
// The rows' text: x, colour, cell width, font; a line holds 16 characters.
constexpr u32 kTextX = 10, kTextColour = 2, kTextCell = 10, kTextFont = 1, kLineChars = 16, kLineGap = 12,
              kOneLineDown = 6;
// The input's rectangles and the decision's successors.
constexpr u32 kListAreaPool = 0x0233D64C, kRowRectsPool = 0x0233D650, kDecidedPool = 0x0233D9CC,
              kDialogPool = 0x0233D9C8;
// Each routine's word for the scroll tasks.
constexpr u32 kEventsUpTaskPool = 0x0233D8BC, kEventsDownTaskPool = 0x0233D8C0, kMoveUpTaskPool = 0x0233E308,
              kRowUpTaskPool = 0x0233E37C, kRowDownTaskPool = 0x0233E400;
// The button's palette line.
constexpr u32 kButtonLinePool = 0x0233E42C;
constexpr u32 kScrollTaskPriority = 120, kBgTaskPriority = 110;
using steps::kCueConfirmed, steps::kCueCancelled, steps::kCueMoved, steps::kCueRefused, steps::kCueScroll;
constexpr u32 kDirUp = 1, kDirDown = 3;
constexpr u32 kKindLocked = 2, kDialogMessage = 14, kDialogKind = 1, kDialogMode = 1;
// Scroll bar events.
constexpr u32 kEvGrab = 1, kEvMove = 2, kEvRelease = 3, kEvUp = 4, kEvUpLetGo = 5, kEvDown = 6, kEvDownLetGo = 7;
constexpr u32 kDragRedrawFrames = 4, kScrollStep = 4;

FEN_INLINE u32 State(u32* r) { return fen::Ld32(r, kPickStatePool); }
FEN_INLINE u32 Work(u32* r) { return fen::Ld32(r, State(r) + kPickWork); }
FEN_INLINE u32 Scroll(u32* r) { return fen::Ld16(r, State(r) + kPickScroll); }
FEN_INLINE u32 Count(u32* r) { return fen::Ld8(r, Work(r) + kPickCount); }
FEN_INLINE u32 Shown(u32* r) { return Count(r) < kPickSlots ? Count(r) : kPickSlots; }

template <u32 Nth>
fen::Flow Cue(fen::Frame& f, u32* r, u32 cue) {
    FEN_CYCLES(2);
    r[0] = cue;
    FEN_CALL_NTH(Ov2ObjectField148, Nth);
    return fen::Flow::Next;
}

// The end cue: once per key hold (or per arrow press), until the release clears the latch.
template <u32 Nth>
fen::Flow EndCue(fen::Frame& f, u32* r, u32 latch) {
    FEN_CYCLES(4);
    if (fen::Ld8(r, Work(r) + latch) != 0) return fen::Flow::Next;
    FEN_DO(Cue<Nth>(f, r, kCueRefused));
    fen::St8(r, Work(r) + latch, 1);
    return fen::Flow::Next;
}

// Registers a scroll task of task list 0; its handle blocks the input until it ends.
template <u32 Nth>
fen::Flow StartScroll(fen::Frame& f, u32* r, u32 routinePool) {
    FEN_CYCLES(6);
    r[0] = 0;
    r[1] = fen::Ld32(r, routinePool);
    r[2] = 0;
    r[3] = kScrollTaskPriority;
    FEN_CALL_NTH(Ov2TaskPost, Nth);
    fen::St32(r, Work(r) + kPickScrollTask, r[0]);
    return fen::Flow::Next;
}

// r0 = a * b / c on the hardware divider: the thumb from the scroll offset and back.
template <u32 Nth>
fen::Flow Proportion(fen::Frame& f, u32* r, u32 a, u32 b, u32 c) {
    FEN_CYCLES(3);
    r[0] = a * b;
    r[1] = c;
    FEN_CALL_NTH(SysHwDivQuot32, Nth);
    return fen::Flow::Next;
}

// r0 = the thumb for the current scroll offset.
template <u32 Nth>
fen::Flow ThumbForScroll(fen::Frame& f, u32* r) {
    const u32 w = Work(r);
    return Proportion<Nth>(f, r, fen::Ld8(r, w + kPickTravel), Scroll(r), fen::Ld16(r, w + kPickScrollMax));
}

// The scroll offset for the thumb the scroll bar reports.
template <u32 Nth>
fen::Flow ScrollForThumb(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    FEN_CALL_NTH(Ov2ScrollBarThumbOffset, Nth);
    const u32 w = Work(r);
    FEN_DO(Proportion<Nth>(f, r, r[0], fen::Ld16(r, w + kPickScrollMax), fen::Ld8(r, w + kPickTravel)));
    fen::St16(r, State(r) + kPickScroll, r[0]);
    return fen::Flow::Next;
}

// r0 = the scroll offset's distance past its row boundary.
template <u32 Nth>
fen::Flow RowRemainder(fen::Frame& f, u32* r) {
    FEN_CYCLES(2);
    r[0] = Scroll(r);
    r[1] = kPickRowHeight;
    FEN_CALL_NTH(SysHwDivRem32, Nth);
    return fen::Flow::Next;
}

// The end of a row scroll on a boundary: thumb, unlock, cursor, and the task ends itself (r4 = its node).
fen::Flow ScrollDone(fen::Frame& f, u32* r) {
    FEN_DO(ThumbForScroll<1>(f, r));
    FEN_CALL(Ov2ScrollBarMoveThumb);
    FEN_CALL(Ov2ScrollBarUnlock);
    FEN_CALL(Ov2PickListCursorPlace);
    FEN_CYCLES(4);
    fen::St32(r, Work(r) + kPickScrollTask, 0);
    r[0] = 0;
    r[1] = r[4];
    FEN_CALL(Ov2TaskRemove);
    return fen::Flow::Next;
}

// Widens `count` name bytes into the cleared string at r6 and draws it at (10, y).
template <u32 Nth>
fen::Flow DrawLine(fen::Frame& f, u32* r, u32 name, u32 count, u32 y) {
    FEN_CYCLES(4);
    for (u32 i = 0; i < count; i++) {
        FEN_CYCLES(5);
        fen::St16(r, r[6] + 2 * i, fen::Ld8(r, name + i));
    }
    r[0] = fen::Ld32(r, Work(r) + kPickCanvas);
    r[1] = kTextX;
    r[2] = y;
    r[3] = kTextColour;
    fen::OutArg(r, 0, kTextCell);
    fen::OutArg(r, 1, r[6]);
    fen::OutArg(r, 2, kTextFont);
    FEN_CALL_NTH(Ov2TextDraw, Nth);
    return fen::Flow::Next;
}

// The 17-halfword string cleared.
template <u32 Nth>
fen::Flow ClearLine(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = 0;
    r[2] = 2 * (kLineChars + 1);
    FEN_CALL_NTH(SysByteFill, Nth);
    return fen::Flow::Next;
}
} // namespace

// ---- Records and set-up -------------------------------------------------------

// Builds the work record and the screen; coming back with pair B's first word
// set keeps the cursor and the scroll offset.
FEN_FUNC(Ov2StepPickListLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = kPickWorkBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    r[4] = r[0];
    fen::St32(r, State(r) + kPickWork, r[4]);
    r[0] = r[fen::SP];
    r[1] = 0;
    FEN_CALL(Ov2GetPairB);
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) == 0) {
        fen::St8(r, State(r) + kPickCursor, 0);
        fen::St16(r, State(r) + kPickScroll, 0);
    }
    r[0] = r[4];
    FEN_CALL(Ov2WlStationCount);
    fen::St8(r, r[4] + kPickCount, r[0]);
    FEN_CALL(Ov2PickListLoadFiles);
    FEN_CALL(Ov2CopyNamedA);
    FEN_CYCLES(3);
    r[0] = 0x34;
    r[1] = 0xFFFFFFFF;
    r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    FEN_CALL(Ov2PickListLayout);
    FEN_CALL(Ov2PickListIconsCreate);
    FEN_CYCLES(3);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    fen::St32(r, r[4] + kPickCanvas, r[0]);
    r[0] = 1;
    r[1] = fen::Ld32(r, kLoadBgTaskPool);
    r[2] = 0;
    r[3] = kBgTaskPriority;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, r[4] + kPickBgTask, r[0]);
    FEN_CALL(Ov2PickListRedraw);
    FEN_CALL(Ov2PickListCursorPlace);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kLoadNextPool);
    FEN_CALL(Ov2SetNextStep);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Loads the graphics and palette files, hands the graphics to the map staging
// and sets the display priorities of the screen's backgrounds.
FEN_FUNC(Ov2PickListLoadFiles) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 56; // the two names, 28 and 24 bytes
    const u32 gfxName = r[fen::SP], paletteName = r[fen::SP] + 28;
    r[0] = fen::Ld32(r, kGfxNamePool);
    for (u32 i = 0; i < kGfxNameBytes; i++) {
        FEN_CYCLES(4);
        fen::St8(r, gfxName + i, fen::Ld8(r, r[0] + i));
    }
    r[0] = fen::Ld32(r, kPaletteNamePool);
    for (u32 i = 0; i < kPaletteNameBytes; i++) {
        FEN_CYCLES(4);
        fen::St8(r, paletteName + i, fen::Ld8(r, r[0] + i));
    }
    r[0] = fen::Ld32(r, kNamedLoadFirstPool);
    r[1] = fen::Ld32(r, kNamedLoadSecondPool);
    FEN_CALL(Ov2NameLoad);
    r[0] = r[fen::SP];
    FEN_CALL_NTH(Ov2NameCopy63, 1);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL_NTH(Ov2FileLoad, 1);
    r[4] = Work(r);
    fen::St32(r, r[4] + kPickGfxFile, r[0]);
    FEN_CALL(Ov2MapStageCreate);
    FEN_CALL(Ov2MapStageUpload);
    r[0] = r[fen::SP] + 28;
    FEN_CALL_NTH(Ov2NameCopy63, 2);
    r[1] = 0;
    r[2] = 4;
    FEN_CALL_NTH(Ov2FileLoad, 2);
    fen::St32(r, Work(r) + kPickPaletteFile, r[0]);
    FEN_CYCLES(16);
    const u32 a = fen::Ld32(r, kPriorityRegsAPool), b = fen::Ld32(r, kPriorityRegsBPool);
    const u32 priority3[] = {a, a + 2, a - 0x1000}, priority2[] = {b, b + 4};
    for (u32 reg : priority3) fen::St16(r, reg, fen::Ld16(r, reg) | 3);
    for (u32 reg : priority2) fen::St16(r, reg, (fen::Ld16(r, reg) & ~3u) | 2);
    fen::St16(r, b + 2, fen::Ld16(r, b + 2) | 3);
    r[fen::SP] += 56;
    FEN_POP_RETURN(kR4);
}

// Scroll maximum, thumb travel and the scroll bar with the thumb where the
// scroll offset puts it.
FEN_FUNC(Ov2PickListLayout) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r);
    const u32 count = fen::Ld8(r, r[4] + kPickCount);
    fen::St16(r, r[4] + kPickScrollMax, (count - kPickRows) * kPickRowHeight);
    u32 mode = 2, travel = 55;
    if (count <= 4)
        mode = 0, travel = 0;
    else if (count <= 8)
        mode = 1, travel = 31;
    fen::St8(r, r[4] + kPickTravel, travel);
    r[0] = 0;
    if (mode != 0) FEN_DO(ThumbForScroll<1>(f, r));
    FEN_CYCLES(6);
    fen::OutArg(r, 0, r[0]);
    r[0] = mode;
    r[1] = kTrackLength;
    r[2] = kTrackX;
    r[3] = kTrackTop;
    FEN_CALL(Ov2ScrollBarCreate);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Two icons per shown slot, then the tile numbers of every kind and level,
// sampled from slot 0's icons.
FEN_FUNC(Ov2PickListIconsCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = Shown(r);
    for (r[4] = 0; r[4] < r[5]; r[4]++) {
        FEN_CYCLES(5);
        r[0] = 0;
        r[1] = kKindIconCell;
        FEN_CALL_NTH(Ov2SpriteNew, 1);
        fen::St32(r, Work(r) + kPickKindIcons + 4 * r[4], r[0]);
        r[0] = 0;
        r[1] = kLevelIconCell;
        FEN_CALL_NTH(Ov2SpriteNew, 2);
        fen::St32(r, Work(r) + kPickLevelIcons + 4 * r[4], r[0]);
    }
    // No entry, no icon to load the cells into: the tiles would never be shown.
    if (r[5] != 0) {
        for (r[4] = 0; r[4] < kKinds; r[4]++) {
            FEN_CYCLES(8);
            r[6] = fen::Ld32(r, Work(r) + kPickKindIcons);
            r[0] = 0;
            r[1] = fen::Ld8(r, fen::Ld32(r, kKindCellsPool) + r[4]);
            r[2] = r[6];
            FEN_CALL_NTH(Ov2FrameCopy, 1);
            fen::St16(r, Work(r) + kPickKindTiles + 2 * r[4],
                      fen::Ld16(r, r[6] + kSprAttr2) & fen::Ld32(r, kTileMaskPool));
        }
        for (r[4] = 0; r[4] < kLevels; r[4]++) {
            FEN_CYCLES(8);
            r[6] = fen::Ld32(r, Work(r) + kPickLevelIcons);
            r[0] = 0;
            r[1] = fen::Ld8(r, fen::Ld32(r, kLevelCellsPool) + r[4]);
            r[2] = r[6];
            FEN_CALL_NTH(Ov2FrameCopy, 2);
            fen::St16(r, Work(r) + kPickLevelTiles + 2 * r[4],
                      fen::Ld16(r, r[6] + kSprAttr2) & fen::Ld32(r, kTileMaskPool));
        }
    }
    for (r[4] = 0; r[4] < r[5]; r[4]++) {
        FEN_CYCLES(8);
        constexpr u32 kIcons[] = {kPickKindIcons, kPickLevelIcons};
        for (u32 icons : kIcons) {
            const u32 icon = fen::Ld32(r, Work(r) + icons + 4 * r[4]);
            fen::St16(r, icon + kSprAttr2, fen::Ld16(r, icon + kSprAttr2) | kSprPriorityBits);
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// ---- Drawing ------------------------------------------------------------------

// Draws the shown rows again from the first entry the scroll offset shows.
FEN_FUNC(Ov2PickListRedraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = Scroll(r);
    r[1] = kPickRowHeight;
    FEN_CALL(SysHwDivQuot32);
    r[6] = r[0];
    r[0] = fen::Ld32(r, Work(r) + kPickCanvas);
    r[1] = 0;
    FEN_CALL(Ov2StepCallback);
    r[5] = Shown(r);
    for (r[4] = 0; r[4] < r[5]; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6] + r[4];
        r[1] = r[4];
        FEN_CALL(Ov2PickListRowText);
    }
    for (r[4] = 0; r[4] < r[5]; r[4]++) {
        FEN_CYCLES(4);
        r[0] = r[6] + r[4];
        r[1] = r[4];
        FEN_CALL(Ov2PickListRowIcons);
    }
    r[0] = fen::Ld32(r, Work(r) + kPickCanvas);
    FEN_CALL(Ov2BgCanvasMarkDirty);
    FEN_CALL(Ov2PickListIconsPlace);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// An entry's name in the row slot: one line centred in the row, or two of up to 16 characters.
FEN_FUNC(Ov2PickListRowText) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 48; // three stack arguments, then the 17-halfword string
    if (static_cast<s32>(r[0]) >= static_cast<s32>(Count(r))) {
        r[fen::SP] += 48;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[4] = fen::Ld32(r, Work(r) + kPickTable) + r[0] * kPickEntryBytes;
    r[7] = r[1] * kPickRowHeight;
    r[6] = r[fen::SP] + 12;
    r[0] = r[4];
    r[1] = kPickEntryNameBytes;
    FEN_CALL(Ov2StrLengthMax);
    r[5] = r[0];
    FEN_DO(ClearLine<1>(f, r));
    if (r[5] <= kLineChars) {
        FEN_DO(DrawLine<1>(f, r, r[4], r[5], r[7] + kOneLineDown));
    } else {
        FEN_DO(DrawLine<2>(f, r, r[4], kLineChars, r[7]));
        FEN_DO(ClearLine<2>(f, r));
        FEN_DO(DrawLine<3>(f, r, r[4] + kLineChars, r[5] - kLineChars, r[7] + kLineGap));
    }
    r[fen::SP] += 48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The slot's icons show the entry's kind and level tiles.
FEN_FUNC(Ov2PickListRowIcons) {
    FEN_CYCLES(12);
    if (static_cast<s32>(r[0]) >= static_cast<s32>(Count(r))) FEN_RETURN_LR();
    const u32 w = Work(r), entry = fen::Ld32(r, w + kPickTable) + r[0] * kPickEntryBytes;
    const u32 kind = fen::Ld8(r, entry + kPickEntryKind), level = fen::Ld16(r, entry + kPickEntryLevel);
    u32 icon = fen::Ld32(r, w + kPickKindIcons + 4 * r[1]);
    fen::St16(r, icon + kSprAttr2,
              (fen::Ld16(r, icon + kSprAttr2) & 0xFC00) | fen::Ld16(r, w + kPickKindTiles + 2 * kind));
    icon = fen::Ld32(r, w + kPickLevelIcons + 4 * r[1]);
    fen::St16(r, icon + kSprAttr2,
              (fen::Ld16(r, icon + kSprAttr2) & 0xFC00) | fen::Ld16(r, w + kPickLevelTiles + 2 * level));
    FEN_RETURN_LR();
}

// Places the shown icons by the sub-row offset and asks the vertical blank for
// the matching background offset.
FEN_FUNC(Ov2PickListIconsPlace) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    FEN_DO(RowRemainder<1>(f, r));
    r[4] = kFirstRowY - r[0];
    r[5] = Shown(r);
    const u32 mask = fen::Ld32(r, kIconsPlaceMaskPool), w = Work(r);
    for (u32 slot = 0; slot < r[5]; slot++, r[4] += kPickRowHeight) {
        FEN_CYCLES(12);
        u32 icon = fen::Ld32(r, w + kPickKindIcons + 4 * slot);
        fen::St32(r, icon, (fen::Ld32(r, icon) & mask) | ((r[4] - 2) & kSprY) | kKindIconX);
        icon = fen::Ld32(r, w + kPickLevelIcons + 4 * slot);
        fen::St32(r, icon, (fen::Ld32(r, icon) & mask) | ((r[4] + 1) & kSprY) | kLevelIconX);
    }
    fen::St8(r, w + kPickBgRequest, 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Vertical blank: the background offset the last placement asked for.
FEN_FUNC(Ov2PickListBgOffsetTask) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kPickBgRequest) == 0) FEN_POP_RETURN(kR4);
    FEN_DO(RowRemainder<1>(f, r));
    FEN_CYCLES(8);
    const u32 v = ((r[0] - kTextTop) << 16) & fen::Ld32(r, kBgOffsetMaskPool);
    const u32 reg = fen::Ld32(r, kBgOffsetRegPool);
    fen::St32(r, reg, v);
    fen::St32(r, reg + 8, v);
    fen::St8(r, r[4] + kPickBgRequest, 0);
    FEN_POP_RETURN(kR4);
}

// The cursor's pair of marks on a row (kind 2) or on the button (kind 3).
FEN_FUNC(Ov2PickListCursorPlace) {
    FEN_CYCLES(10);
    const u32 k = fen::Ld8(r, fen::Ld32(r, kPickCursorPool));
    r[0] = k <= 3 ? 2 : 3;
    r[1] = fen::Ld16(r, fen::Ld32(r, kCursorLeftPool) + 8 * k);
    r[2] = fen::Ld16(r, fen::Ld32(r, kCursorRightPool) + 8 * k);
    r[3] = fen::Ld16(r, fen::Ld32(r, kCursorYPool) + 8 * k);
    FEN_TAIL(Ov2MarkPairShow);
}

// ---- Scroll bar events and row scrolling ------------------------------------

// Turns the scroll bar's event into scroll offsets, redraws and row scrolls.
FEN_FUNC(Ov2PickListScrollEvents) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Work(r);
    if (fen::Ld32(r, r[4] + kPickScrollTask) != 0) FEN_POP_RETURN(kR4);
    const u32 wait = fen::Ld8(r, r[4] + kPickDragWait);
    if (wait != 0) fen::St8(r, r[4] + kPickDragWait, wait - 1);
    FEN_CALL(Ov2ScrollBarEvent);
    FEN_CYCLES(4);
    switch (r[0]) {
    case kEvGrab:
        fen::St8(r, r[4] + kPickDragging, 1);
        FEN_CALL(Ov2ButtonBarLock);
        break;
    case kEvMove:
        if (fen::Ld8(r, r[4] + kPickDragWait) != 0) break;
        FEN_CALL(Ov2MarkSetClear);
        FEN_DO(ScrollForThumb<1>(f, r));
        FEN_CALL_NTH(Ov2PickListRedraw, 1);
        fen::St8(r, r[4] + kPickDragWait, kDragRedrawFrames);
        break;
    case kEvRelease:
        fen::St8(r, r[4] + kPickDragging, 0);
        FEN_CALL(Ov2ButtonBarUnlock);
        FEN_DO(ScrollForThumb<2>(f, r));
        FEN_DO(Cue<1>(f, r, kCueScroll));
        FEN_CALL_NTH(Ov2PickListRedraw, 2);
        FEN_DO(RowRemainder<1>(f, r));
        // Off a boundary the nearer one is reached: half a row or more scrolls on down.
        if (r[0] == 0)
            FEN_CALL(Ov2PickListCursorPlace);
        else if (r[0] >= kPickRowHeight / 2)
            FEN_DO(StartScroll<1>(f, r, kEventsDownTaskPool));
        else
            FEN_DO(StartScroll<2>(f, r, kEventsUpTaskPool));
        break;
    case kEvUp:
        if (Scroll(r) > 0) {
            FEN_DO(Cue<2>(f, r, kCueScroll));
            FEN_DO(StartScroll<3>(f, r, kEventsUpTaskPool));
        } else {
            FEN_DO(EndCue<3>(f, r, kPickArrowLatch));
        }
        break;
    case kEvUpLetGo:
    case kEvDownLetGo: fen::St8(r, r[4] + kPickArrowLatch, 0); break;
    case kEvDown:
        if (Count(r) > kPickRows && Scroll(r) != fen::Ld16(r, r[4] + kPickScrollMax)) {
            FEN_DO(Cue<4>(f, r, kCueScroll));
            FEN_DO(StartScroll<4>(f, r, kEventsDownTaskPool));
        } else {
            FEN_DO(EndCue<5>(f, r, kPickArrowLatch));
        }
        break;
    default: break; // 0, nothing, and values above 7
    }
    FEN_POP_RETURN(kR4);
}

// Four pixels up a frame until a row boundary; a new first row is drawn as it comes into view.
FEN_FUNC(Ov2PickListScrollUpTask) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2ScrollBarLock);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CYCLES(6);
    const u32 s = Scroll(r);
    fen::St16(r, State(r) + kPickScroll, s >= kScrollStep ? s - kScrollStep : 0);
    FEN_DO(RowRemainder<1>(f, r));
    if (r[0] == kPickRowHeight - kScrollStep) {
        FEN_CALL(Ov2PickListRedraw);
        FEN_POP_RETURN(kR4);
    }
    if (r[0] > kPickRowHeight - kScrollStep) {
        fen::St16(r, State(r) + kPickScroll, Scroll(r) + kPickRowHeight - r[0]);
        r[0] = 0;
    }
    const u32 rest = r[0];
    FEN_CALL(Ov2PickListIconsPlace);
    if (rest != 0) FEN_POP_RETURN(kR4);
    FEN_DO(ScrollDone(f, r));
    FEN_POP_RETURN(kR4);
}

// Four pixels down a frame until a row boundary, where the rows are drawn again.
FEN_FUNC(Ov2PickListScrollDownTask) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2ScrollBarLock);
    FEN_CALL(Ov2MarkSetClear);
    FEN_CYCLES(4);
    fen::St16(r, State(r) + kPickScroll, Scroll(r) + kScrollStep);
    FEN_DO(RowRemainder<1>(f, r));
    if (r[0] >= kScrollStep) {
        FEN_CALL(Ov2PickListIconsPlace);
        FEN_POP_RETURN(kR4);
    }
    fen::St16(r, State(r) + kPickScroll, Scroll(r) - r[0]);
    FEN_CALL(Ov2PickListRedraw);
    FEN_DO(ScrollDone(f, r));
    FEN_POP_RETURN(kR4);
}

// ---- Input and decision -------------------------------------------------------

// Touch, then keys: a pick or a cancel goes into the choice byte, the other keys move and scroll.
FEN_FUNC(Ov2PickListInput) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Work(r);
    if (fen::Ld32(r, r[5] + kPickScrollTask) != 0 || fen::Ld8(r, r[5] + kPickDragging) != 0)
        FEN_POP_RETURN(kR4 | kR5);
    r[0] = fen::Ld32(r, kListAreaPool);
    FEN_CALL_NTH(Ov2TouchBeganIn, 1);
    if (r[0] != 0) {
        fen::St8(r, r[5] + kPickPressed, 0xFF);
        for (r[4] = 0; r[4] <= kPickButton; r[4]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kRowRectsPool) + 8 * r[4];
            FEN_CALL_NTH(Ov2TouchBeganIn, 2);
            if (r[0] == 0) continue;
            if (r[4] == kPickButton) {
                // The button is picked as it is touched.
                r[0] = 1;
                FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 1);
                fen::St8(r, State(r) + kPickCursor, kPickButton);
                FEN_CALL_NTH(Ov2PickListCursorPlace, 1);
                FEN_POP_RETURN(kR4 | kR5);
            }
            fen::St8(r, r[5] + kPickPressed, r[4]);
            break;
        }
    }
    r[0] = fen::Ld32(r, kListAreaPool);
    FEN_CALL_NTH(Ov2TouchEndedIn, 1);
    if (r[0] != 0) {
        for (r[4] = 0; r[4] < kPickRows; r[4]++) {
            FEN_CYCLES(5);
            r[0] = fen::Ld32(r, kRowRectsPool) + 8 * r[4];
            FEN_CALL_NTH(Ov2TouchEndedIn, 2);
            if (r[0] == 0) continue;
            // A row is picked when the touch began and ended on it.
            if (fen::LdS8(r, r[5] + kPickPressed) == r[4]) {
                if (r[4] < Count(r)) {
                    r[0] = 1;
                    FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 2);
                    fen::St8(r, State(r) + kPickCursor, r[4]);
                    FEN_CALL_NTH(Ov2PickListCursorPlace, 2);
                    FEN_POP_RETURN(kR4 | kR5);
                }
                FEN_DO(Cue<1>(f, r, kCueRefused));
            }
            break;
        }
    }
    FEN_CYCLES(3);
    r[0] = kKeyA;
    FEN_CALL_NTH(Ov2KeyPressed, 1);
    if (r[0] != 0) {
        r[0] = 1;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 3);
        FEN_CALL(Ov2ScrollBarLock);
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = kKeyB;
    FEN_CALL_NTH(Ov2KeyPressed, 2);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL_NTH(Ov2ButtonBarChooseIfNone, 4);
        FEN_POP_RETURN(kR4 | kR5);
    }
    // L, R, Up, Down: pressed or repeating acts, the release clears the end-cue latch.
    constexpr u32 kMoveKeys[] = {kKeyL, kKeyR, kKeyUp, kKeyDown};
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        r[0] = kMoveKeys[i];
        FEN_CALL_NTH(Ov2KeyRepeat, i + 1);
        if (r[0] != 0) {
            if (i == 0)
                FEN_CALL(Ov2PickListRowDown);
            else if (i == 1)
                FEN_CALL(Ov2PickListRowUp);
            else {
                r[0] = i == 2 ? kDirUp : kDirDown;
                FEN_CALL_NTH(Ov2PickListCursorMove, i - 1);
            }
            FEN_POP_RETURN(kR4 | kR5);
        }
        r[0] = kMoveKeys[i];
        FEN_CALL_NTH(Ov2KeyReleased, i + 1);
        if (r[0] != 0) {
            fen::St8(r, r[5] + kPickKeyLatch, 0);
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// Acts on the choice: a cancel, the button, a row, or the dialog for an entry that cannot be picked.
FEN_FUNC(Ov2PickListDecide) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = Work(r);
    if (fen::Ld32(r, r[5] + kPickScrollTask) != 0 || fen::Ld8(r, r[5] + kPickDragging) != 0) {
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(Ov2ButtonBarChoice);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
        r[0] = fen::Ld32(r, kDecidedPool);
        FEN_CALL_NTH(Ov2SetNextStep, 1);
    } else if (r[0] == 1) {
        const u32 cursor = fen::Ld8(r, State(r) + kPickCursor);
        if (cursor == kPickButton) {
            fen::St8(r, r[5] + kPickPicked, 1);
            FEN_DO(Cue<2>(f, r, kCueConfirmed));
            FEN_CALL(Ov2PickListButtonPalette);
            r[0] = fen::Ld32(r, kDecidedPool);
            FEN_CALL_NTH(Ov2SetNextStep, 2);
        } else {
            r[0] = Scroll(r);
            r[1] = kPickRowHeight;
            FEN_CALL(SysHwDivQuot32);
            r[4] = r[0] + fen::Ld8(r, State(r) + kPickCursor);
            const u32 entry = fen::Ld32(r, r[5] + kPickTable) + r[4] * kPickEntryBytes;
            if (fen::Ld8(r, entry + kPickEntryKind) == kKindLocked) {
                FEN_DO(Cue<3>(f, r, kCueRefused));
                FEN_CALL(Ov2ScrollBarLock);
                FEN_CALL(Ov2ButtonBarLock);
                FEN_CYCLES(6);
                fen::OutArg(r, 0, 0);
                r[0] = kDialogMessage;
                r[1] = kDialogKind;
                r[2] = kDialogMode;
                r[3] = 0xFFFFFFFF;
                FEN_CALL(Ov2MessagePanelOpen);
                r[0] = fen::Ld32(r, kDialogPool);
                FEN_CALL_NTH(Ov2SetNextStep, 3);
            } else {
                fen::St8(r, r[5] + kPickPicked, 1);
                fen::St8(r, r[5] + kPickIndex, r[4]);
                FEN_DO(Cue<4>(f, r, kCueConfirmed));
                r[0] = fen::Ld32(r, kDecidedPool);
                FEN_CALL_NTH(Ov2SetNextStep, 4);
            }
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// Up from the top row scrolls (or goes to the button at the top), down from the
// bottom row scrolls, down from the button returns to the first entry.
FEN_FUNC(Ov2PickListCursorMove) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = Work(r);
    const u32 k = fen::Ld8(r, State(r) + kPickCursor), count = Count(r);
    bool moved = false;
    if (r[0] == kDirUp) {
        if (k == 0) {
            if (Scroll(r) > 0) {
                FEN_DO(Cue<1>(f, r, kCueScroll));
                FEN_DO(StartScroll<1>(f, r, kMoveUpTaskPool));
                FEN_POP_RETURN(kR4 | kR5);
            }
            fen::St8(r, State(r) + kPickCursor, kPickButton), moved = true;
        } else if (k <= 3) {
            fen::St8(r, State(r) + kPickCursor, k == 3 ? 2 : k - 1), moved = true;
        }
    } else if (r[0] == kDirDown) {
        if (k <= 2) {
            if (count > k + 1) fen::St8(r, State(r) + kPickCursor, k + 1), moved = true;
        } else if (k == 3) {
            FEN_CALL(Ov2PickListRowDown);
            FEN_POP_RETURN(kR4 | kR5);
        } else if (k == kPickButton) {
            fen::St16(r, State(r) + kPickScroll, 0);
            fen::St8(r, State(r) + kPickCursor, 0);
            FEN_CALL(Ov2PickListRedraw);
            r[0] = 0;
            FEN_CALL(Ov2ScrollBarMoveThumb);
            moved = true;
        }
    } else {
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (moved) {
        FEN_DO(Cue<2>(f, r, kCueMoved));
        FEN_CALL(Ov2PickListCursorPlace);
    } else {
        FEN_DO(EndCue<3>(f, r, kPickKeyLatch));
    }
    FEN_POP_RETURN(kR4 | kR5);
}

// One row toward the start of the list, or the end cue.
FEN_FUNC(Ov2PickListRowUp) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    if (Scroll(r) > 0) {
        FEN_DO(Cue<1>(f, r, kCueScroll));
        FEN_DO(StartScroll<1>(f, r, kRowUpTaskPool));
    } else {
        FEN_DO(EndCue<2>(f, r, kPickKeyLatch));
    }
    FEN_POP_RETURN(kR4);
}

// One row toward the end of the list, or the end cue.
FEN_FUNC(Ov2PickListRowDown) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    if (Scroll(r) != fen::Ld16(r, Work(r) + kPickScrollMax) && Count(r) > kPickRows) {
        FEN_DO(Cue<1>(f, r, kCueScroll));
        FEN_DO(StartScroll<1>(f, r, kRowDownTaskPool));
    } else {
        FEN_DO(EndCue<2>(f, r, kPickKeyLatch));
    }
    FEN_POP_RETURN(kR4);
}

// The picked button's palette line from the palette file.
FEN_FUNC(Ov2PickListButtonPalette) {
    FEN_CYCLES(6);
    r[1] = fen::Ld8(r, fen::Ld32(r, kButtonLinePool));
    r[2] = r[1];
    r[0] = fen::Ld32(r, Work(r) + kPickPaletteFile);
    FEN_TAIL(Ov2PaletteLineCopy);
}

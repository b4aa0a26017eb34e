// Overlay 28's process: the start routine takes the work block, sets up both
// scrollers and copies the mode's text lines; the update loads the mode's
// text file, hands the script its four results in turn, shows the title,
// runs the scrollers (scroller 1 held back by a title phase that depends on
// the mode), releases the line windows the window manager has finished with
// and ends when every scroller it stepped has finished; the exit puts the
// maps, the text file and the fixed file back and frees the block.
#include "game/main/base/heap/kinds.h"
#include "game/overlays/ov28/layout.h"

using namespace ov28;

namespace {
using memalloc::kWorkHeapKind;
constexpr u32 kStartSizePool = 0x0238A578, kStartWorkPool = 0x0238A57C, kStartModePool = 0x0238A580,
              kStartFirstIdsPool = 0x0238A584, kStartLastIdsPool = 0x0238A588;
constexpr u32 kExitWorkPool = 0x0238A5C8;
constexpr u32 kUpdateWorkPool = 0x0238AB50, kUpdateModePool = 0x0238AB54, kUpdateSpeedsPool = 0x0238AB58;

constexpr u32 kModeCount = 6, kNoTextFile = 0xFFFFFFFF;
constexpr u32 kWindowShownByte = 2; // the slot byte of a window the manager has finished showing

// Where the title goes: mode 0 on screen 1, the other modes on screen 0.
constexpr u32 kTitleModeScreen1Y = 104, kTitleY = 96, kTitleEnteringY = 0xFFFFFFC0; // -64
// Mode 0: scroller 1 starts once scroller 0 has moved a screen height, and
// its title is cleared once it has scrolled past row 136.
constexpr u32 kMode0Scroller1Start = 192, kMode0TitleGone = 136;
// The other modes: scroller 0 writes from row 8, scroller 1's title enters
// from row 96 of scroller 0 and scroller 1 writes from its own row 104.
constexpr u32 kScroller0Start = 8, kTitle1Start = 96, kScroller1Start = 104;

constexpr u32 kUpdateFrame = 8;

inline s32 S(u32 v) { return static_cast<s32>(v); }
inline u32 Mode(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
inline u32 ModeWord(u32* r, u32 tablePool, u32 stride, u32 mode) {
    return fen::Ld32(r, fen::Ld32(r, tablePool) + stride * mode);
}
inline u32 Work(u32* r) { return fen::Ld32(r, fen::Ld32(r, kUpdateWorkPool)); }

// BgLayer position record at the routine's SP: {x, y}.
inline void Position(u32* r, u32 x, u32 y) {
    fen::St32(r, r[fen::SP], x);
    fen::St32(r, r[fen::SP] + 4, y);
}

// State 2: releases the finished line windows, steps the scrollers and
// hands the script the last line's result once; ends the machine when no
// scroller stepped in this call still runs. r0 = 1. Registers: r4 the
// block, r5 the running flag, r6 the mode, r7 the speed, r8 the id index.
fen::Flow Scrolling(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[4] = Work(r);
    for (r[8] = 0; r[8] < kLineWindowSlots; r[8]++) {
        FEN_CYCLES(4);
        r[0] = fen::LdS8(r, r[4] + kBkWindowIds + r[8]);
        if (r[0] == kNoWindowWord) continue;
        FEN_CALL(WindowSlotByteGet);
        FEN_CYCLES(2);
        if (r[0] != kWindowShownByte) continue;
        r[0] = fen::LdS8(r, r[4] + kBkWindowIds + r[8]);
        FEN_CALL(WindowSlotWordNonZero);
        FEN_CYCLES(2);
        if (r[0] != 0) continue;
        r[0] = fen::LdS8(r, r[4] + kBkWindowIds + r[8]);
        FEN_CALL(WindowRelease);
        FEN_CYCLES(2);
        fen::St8(r, r[4] + kBkWindowIds + r[8], kNoWindow);
    }
    // Running unless a scroller stepped in this call says otherwise.
    FEN_CYCLES(8);
    r[5] = 1;
    r[6] = Mode(r, kUpdateModePool);
    r[7] = ModeWord(r, kUpdateSpeedsPool, kSpeedBytes, r[6]);
    if (r[6] == 0) {
        FEN_CYCLES(1);
        r[0] = r[4] + kBkScroller0;
        FEN_CALL_NTH(Ov28ScrollerStep, 1);
        FEN_CYCLES(4);
        r[5] = r[0];
        if (S(Row(fen::Ld32(r, r[4] + kBkScroller0 + kScPosition))) >= S(kMode0Scroller1Start)) {
            r[0] = r[4] + kBkScroller1;
            FEN_CALL_NTH(Ov28ScrollerStep, 2);
            FEN_CYCLES(1);
            r[5] |= r[0];
        } else if (fen::Ld32(r, r[4] + kBkScroller1 + kScTitle) == 0) {
            // The title on screen 1 scrolls away; the map is cleared once it
            // has gone.
            FEN_CYCLES(6);
            r[8] = Row(fen::Ld32(r, r[4] + kBkScroller1 + kScPosition));
            Position(r, kScrollX, r[8]);
            r[0] = fen::Ld8(r, r[4] + kBkScroller1 + kScScreen);
            r[1] = r[fen::SP];
            FEN_CALL_NTH(WindowLayerSetScroll, 1);
            FEN_CYCLES(5);
            fen::St32(r, r[4] + kBkScroller1 + kScPosition, fen::Ld32(r, r[4] + kBkScroller1 + kScPosition) + r[7]);
            if (S(r[8]) > S(kMode0TitleGone)) {
                Position(r, 0, 0);
                r[0] = fen::Ld8(r, r[4] + kBkScroller1 + kScScreen);
                r[1] = r[fen::SP];
                r[2] = kMapTiles;
                r[3] = kMapTiles;
                FEN_CALL(WindowLayerClearRect);
                FEN_CYCLES(3);
                r[0] = fen::Ld8(r, r[4] + kBkScroller1 + kScScreen);
                r[1] = 1;
                FEN_CALL(WindowTileNextSet);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kBkScroller1 + kScTitle, 1);
            }
        } else if (fen::Ld32(r, r[4] + kBkScroller1 + kScTitle) == 1) {
            // Held at its start until scroller 0 reaches its row.
            FEN_CYCLES(3);
            r[0] = r[4] + kBkScroller1;
            r[1] = fen::Ld32(r, r[4] + kBkScroller1 + kScScreen);
            FEN_CALL(Ov28ScrollerInit);
            FEN_CYCLES(5);
            Position(r, kScrollX, 0);
            r[0] = fen::Ld8(r, r[4] + kBkScroller1 + kScScreen);
            r[1] = r[fen::SP];
            FEN_CALL_NTH(WindowLayerSetScroll, 2);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kBkScroller1 + kScTitle, fen::Ld32(r, r[4] + kBkScroller1 + kScTitle) + 1);
        }
    } else {
        FEN_CYCLES(3);
        r[0] = Row(fen::Ld32(r, r[4] + kBkScroller0 + kScPosition));
        if (S(r[0]) >= S(kScroller0Start)) {
            r[0] = r[4] + kBkScroller0;
            FEN_CALL_NTH(Ov28ScrollerStep, 3);
            FEN_CYCLES(1);
            r[5] = r[0];
        } else {
            // Scroller 0's map rises with the title before its first line.
            FEN_CYCLES(4);
            Position(r, kScrollX, r[0]);
            r[0] = fen::Ld8(r, r[4] + kBkScroller0 + kScScreen);
            r[1] = r[fen::SP];
            FEN_CALL_NTH(WindowLayerSetScroll, 3);
            FEN_CYCLES(3);
            fen::St32(r, r[4] + kBkScroller0 + kScPosition, fen::Ld32(r, r[4] + kBkScroller0 + kScPosition) + r[7]);
        }
        FEN_CYCLES(3);
        if (S(Row(fen::Ld32(r, r[4] + kBkScroller0 + kScPosition))) >= S(kTitle1Start)) {
            FEN_CYCLES(3);
            r[8] = Row(fen::Ld32(r, r[4] + kBkScroller1 + kScPosition));
            if (S(r[8]) >= S(kScroller1Start)) {
                r[0] = r[4] + kBkScroller1;
                FEN_CALL_NTH(Ov28ScrollerStep, 4);
                FEN_CYCLES(1);
                r[5] |= r[0];
            } else if (fen::Ld32(r, r[4] + kBkScroller1 + kScTitle) == 0) {
                // The title enters screen 1 from above its view.
                FEN_CYCLES(4);
                r[0] = 1;
                r[1] = kLineX;
                r[2] = kTitleEnteringY;
                r[3] = r[4] + kBkLines;
                FEN_CALL_NTH(Ov28LineWindowDraw, 1);
                FEN_CYCLES(2);
                fen::St32(r, r[4] + kBkScroller1 + kScTitle, 1);
            } else if (fen::Ld32(r, r[4] + kBkScroller1 + kScTitle) == 1) {
                FEN_CYCLES(4);
                Position(r, kScrollX, r[8]);
                r[0] = fen::Ld8(r, r[4] + kBkScroller1 + kScScreen);
                r[1] = r[fen::SP];
                FEN_CALL_NTH(WindowLayerSetScroll, 4);
                FEN_CYCLES(3);
                fen::St32(r, r[4] + kBkScroller1 + kScPosition,
                          fen::Ld32(r, r[4] + kBkScroller1 + kScPosition) + r[7]);
            }
        }
    }
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[4] + kBkNotice) == 0 && fen::Ld32(r, r[4] + kBkScroller0 + kScState) >= kScrollTail) {
        fen::St8(r, r[4] + kBkNotice, 1);
        r[0] = kResultLastLine;
        FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 3);
    }
    FEN_CYCLES(2);
    if (r[5] == 0) fen::St32(r, r[4] + kBkState, kUpEnd);
    r[0] = kProcRunning;
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}
} // namespace

// The process's start: the work block, both scrollers, free line-window ids
// and the mode's text lines copied; r0 = 1, or 0 when the heap gave none.
FEN_FUNC(Ov28Start) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kR6 | kR7 | kLr);
    r[0] = fen::Ld32(r, kStartSizePool);
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kStartWorkPool), r[4]);
    if (r[4] == 0) FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
    r[0] = r[4] + kBkScroller0;
    r[1] = 0;
    FEN_CALL_NTH(Ov28ScrollerInit, 1);
    FEN_CYCLES(2);
    r[0] = r[4] + kBkScroller1;
    r[1] = 1;
    FEN_CALL_NTH(Ov28ScrollerInit, 2);
    for (r[0] = 0; r[0] < kLineWindowSlots; r[0]++) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kBkWindowIds + r[0], kNoWindow);
    }
    FEN_CYCLES(8);
    r[7] = Mode(r, kStartModePool);
    r[6] = ModeWord(r, kStartFirstIdsPool, kRangeRowBytes, r[7]);
    r[5] = r[6];
    while (S(r[5]) <= S(ModeWord(r, kStartLastIdsPool, kRangeRowBytes, r[7]))) {
        FEN_CYCLES(7);
        r[0] = r[4] + kBkLines + fen::Lsl(r[5] - r[6], 6);
        r[1] = r[5] & 0xFFFF;
        FEN_CALL(TextCopyByIdVeneer);
        r[5]++;
    }
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kBkState, kUpStart);
    fen::St8(r, r[4] + kBkNotice, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR3 | kR4 | kR5 | kR6 | kR7);
}

// The process's exit: the maps reset, the mode's text file unloaded, the
// fixed file back, and the block freed when there is one.
FEN_FUNC(Ov28Exit) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    r[0] = 0;
    FEN_CALL(Ov28LayersReset);
    FEN_CALL(TextPaletteSwapRestore);
    FEN_CALL(TextFrameStyleGet);
    FEN_CALL(TextFrameTilesLoad);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kExitWorkPool);
    r[0] = fen::Ld32(r, r[1]);
    if (r[0] == 0) FEN_POP_RETURN(kR3);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kExitWorkPool), 0);
    FEN_POP_RETURN(kR3);
}

// The process's update, once a frame: r0 = 1 while it runs, 4 once it ended.
FEN_FUNC(Ov28Update) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kUpdateFrame;
    r[4] = Work(r);
    r[0] = fen::Ld32(r, r[4] + kBkState);
    if (r[0] <= kUpEnd) {
        switch (r[0]) {
        case kUpStart:
            FEN_CYCLES(2);
            r[0] = kScrollX;
            FEN_CALL(Ov28LayersReset);
            FEN_CYCLES(1);
            r[0] = kResultStarted;
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 1);
            FEN_CYCLES(3);
            r[0] = Mode(r, kUpdateModePool);
            if (r[0] >= kModeCount) r[0] = kNoTextFile;
            FEN_CALL(TextPaletteSwapLoad);
            FEN_CYCLES(2);
            fen::St32(r, Work(r) + kBkState, kUpTitle);
            break;
        case kUpTitle:
            FEN_CYCLES(1);
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, 1);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[3] = Work(r) + kBkLines;
            r[1] = kLineX;
            if (Mode(r, kUpdateModePool) == 0) {
                r[0] = 1;
                r[2] = kTitleModeScreen1Y;
            } else {
                r[0] = 0;
                r[2] = kTitleY;
            }
            FEN_CALL_NTH(Ov28LineWindowDraw, 1);
            FEN_CYCLES(2);
            fen::St32(r, Work(r) + kBkState, kUpReportTitle);
            break;
        case kUpReportTitle:
            FEN_CYCLES(1);
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, 2);
            FEN_CYCLES(2);
            if (r[0] == 0) break;
            r[0] = kResultTitleShown;
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 2);
            FEN_CYCLES(2);
            fen::St32(r, Work(r) + kBkState, kUpWaitTaken);
            break;
        case kUpWaitTaken:
            FEN_CYCLES(1);
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperB, 3);
            FEN_CYCLES(2);
            if (r[0] != 0) fen::St32(r, Work(r) + kBkState, kUpPass);
            break;
        case kUpPass:
            FEN_CYCLES(2);
            fen::St32(r, r[4] + kBkState, kUpScrolling);
            break;
        case kUpScrolling: return Scrolling(f, r);
        case kUpEnd:
            FEN_CYCLES(2);
            r[0] = 0;
            r[1] = 1;
            FEN_CALL_NTH(WindowTileNextSet, 1);
            FEN_CYCLES(2);
            r[0] = 1;
            r[1] = 1;
            FEN_CALL_NTH(WindowTileNextSet, 2);
            FEN_CYCLES(1);
            r[0] = 0;
            FEN_CALL(TextFontSelect);
            FEN_CYCLES(1);
            r[0] = kResultEnded;
            FEN_CALL_OVERLAY_NTH(ScriptObjHelperA, 4);
            FEN_CYCLES(1);
            r[0] = kProcEnd;
            r[fen::SP] += kUpdateFrame;
            FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
        default: FEN_BAD_JUMP(r[0]);
        }
    }
    FEN_CYCLES(1);
    r[0] = kProcRunning;
    r[fen::SP] += kUpdateFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Record layouts of the game's window manager and menus: the 20 window slots
// of 224 bytes (WindowSlot) and the 16-byte template they are built from, the
// cursor request and cursor state of a slot, the window module's globals and
// dirty bytes, the layer-0 cell buffers, the list state (MenuList) with the
// object header every list-based window kind starts with, and the window
// kinds' own records. Byte offsets into guest records; the records themselves
// stay in guest memory and are found through the routines' literal-pool
// words.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/base/input/keys.h"
#include "game/main/sound/interface_sounds.h"
#include "game/main/text/records.h"
#include "runtime/kit.h"

// ---- Window manager and menus ---------------------------------------------
namespace windows {
using text::kParamBlockSize;
using text::kSlotSize, text::kSlotWidth, text::kSlotHeight;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

// Register masks of the routines' frames.
using namespace fen::regs;
using namespace keys;

// WindowTemplate (16 bytes), copied whole into the slot's first 16 bytes.
constexpr u32 kTplRoutine = 0, kTplX = 4, kTplY = 5, kTplWidth = 6, kTplHeight = 7, kTplLayer = 8, kTplStyle = 9,
              kTplObject = 12, kTplSize = 16;

// WindowSlot (224 bytes, 20 of them; the id is the index); its size and the
// width and height bytes +6 and +7 are the text records' names.
constexpr u32 kSlotCount = 20;
constexpr u32 kSlotRoutine = 0, kSlotX = 4, kSlotY = 5, kSlotLayer = 8, kSlotStyle = 9, kSlotObject = 12;
constexpr u32 kSlotId = 16;                                        // u8, the slot's own id
constexpr u32 kSlotMirrored = 17;                                  // u8
constexpr u32 kSlotFirstTile = 18;                                 // u16
constexpr u32 kSlotContent = 20;                                   // w*h*64 bytes, one byte a pixel
constexpr u32 kSlotVram = 24;                                      // VRAM address of the first tile
constexpr u32 kSlotContentSize = 28;                               // w*h*64
constexpr u32 kSlotRowSpan = 32;                                   // w*8 - 8
constexpr u32 kSlotSource = 36, kSlotDest = 40, kSlotPending = 44; // the pending content transfer
constexpr u32 kSlotFirstCell = 48;                                 // u16: first tile, bit 12 for palette bank 1
constexpr u32 kSlotBackPanel = 52;                                 // GfxParams64
constexpr u32 kSlotFramePanel = 116;                               // GfxParams64
constexpr u32 kSlotDepth = 180;                                    // s8, greatest first in the depth list
constexpr u32 kSlotNext = 181;                                     // s8, next slot in the depth list
constexpr u32 kSlotState = 182;                                    // s8
constexpr u32 kSlotNew = 183;                                      // u8
constexpr u32 kSlotStatus = 184;                                   // s32
constexpr u32 kSlotCursor = 188;                                   // WindowCursorRequest (36 bytes)

// Slot states and the status word's values.
constexpr u32 kSlotStateFree = 0, kSlotStateCreated = 1, kSlotStateShown = 2, kSlotStateHidden = 3;
constexpr u32 kStatusChoosing = 0xFFFFFFFF, kStatusChosen = 0xFFFFFFFC, kStatusCancelled = 0xFFFFFFFB,
              kStatusClosed = 0xFFFFFFFA;
// The end of the depth and cursor lists; also the id WindowCreate gives when
// every slot is in use, which the kinds already test their window ids for.
constexpr u32 kNoSlot = 0xFFFFFFFE, kNoFreeSlot = 0xFFFFFFFE;
// Window ids are signed bytes: the id of no window, as a byte and as read back.
constexpr u32 kNoWindow = 0xFE, kNoWindowWord = 0xFFFFFFFE;

// Window layers: 0 the main engine's, 1 and 2 the sub engine's.
constexpr u32 kMainVram = 0x06000000, kSubVram = 0x06200000;
constexpr u32 kTileBytes = 64;
constexpr u32 kPaletteBank1 = 0x1000, kCellFlipX = 0x400;
// Styles with a meaning of their own.
constexpr u32 kStyleBank1 = 0xFFFFFFF7;     // -9
constexpr u32 kStyleFlushBack = 0xFFFFFFFC; // -4

// GfxParams64 fields the window module writes (offsets within the block).
constexpr u32 kGfxX = 0, kGfxY = 2, kGfxWidth = 4, kGfxHeight = 6, kGfxSelect = 20, kGfxSelect2 = 22,
              kGfxSelect3 = 24, kGfxSelect4 = 26, kGfxSelect5 = 28, kGfxGraphics = 32, kGfxPalette = 36,
              kGfxPriority = 42, kGfxColour = 44, kGfxAlpha = 47, kGfxMode = 60, kGfxMode2 = 62, kGfxSize = 64;

// WindowCursorRequest (at slot +188).
constexpr u32 kReqMode = 0, kReqChanged = 4, kReqX = 8, kReqY = 12, kReqX2 = 16, kReqY2 = 20, kReqArrowOn = 24,
              kReqArrowBack = 25, kReqArrowX = 28, kReqArrowY = 32;
// WindowCursorState (40 bytes at +4 of a WindowCursorEntry): the same fields
// from +0 to +35, then the object's sequence and the layer.
constexpr u32 kCurMode = 0, kCurCounter = 4, kCurX = 8, kCurY = 12, kCurX2 = 16, kCurY2 = 20, kCurArrowOn = 24,
              kCurArrowBack = 25, kCurArrowX = 28, kCurArrowY = 32, kCurSequence = 36, kCurLayer = 38;
// WindowCursorEntry (48 bytes, one per slot).
constexpr u32 kEntrySize = 48, kEntryActive = 0, kEntryState = 4, kEntryLayer = 42, kEntryNext = 44;

// WindowGlobals.
constexpr u32 kGlobPaletteReqB = 0, kGlobPaletteReqC = 1, kGlobDepthHead = 3, kGlobPaletteReqA = 4,
              kGlobCursorHead = 5, kGlobPanelCount = 6, kGlobTileNext = 8, kGlobFrameSelect = 72,
              kGlobFrameGraphics = 84, kGlobColourRow = 88;
// WindowLayerDirty: map uploads of layers 1 and 2, translucent panels, the
// last WindowManagerUpdate argument.
constexpr u32 kDirtyLayer1 = 0, kDirtyTranslucent = 1, kDirtyLayer2 = 3, kDirtyFull = 4;
// The record holding the redraw mask.
constexpr u32 kRedrawMask = 8;
// A frame-panel table row: four s16.
constexpr u32 kFramePanelRow = 8;
// Panel list entries: background then frame panel.
constexpr u32 kPanelEntrySize = 128, kPanelLimit = 20;

// WindowMainBuffer: 16 queued rectangles, a 32x32 cell map, the count.
constexpr u32 kQueuedRectSize = 16, kQueuedRectLimit = 16, kBufMap = 256, kBufCount = 2304;
constexpr u32 kMapRowBytes = 64, kMapColumns = 32, kMapRows = 32, kScreenRows = 24;

// BgMap fields the window module reads.
constexpr u32 kBgMapDirty = 1;
// PaletteBuf dirty byte.
constexpr u32 kPaletteBufDirty = 8;
// ObjRec fields.
constexpr u32 kObjRecFlags = 2, kObjRecX = 28, kObjRecY = 30, kObjRecField56 = 56;
constexpr u32 kObjRecHidden = 0x2, kObjRecParams6 = 0x20;

// TouchSnapshot (36 bytes): the flag halfword first.
constexpr u32 kSnapshotSize = 36, kSnapFlags = 0;

// MenuList (248 bytes at +4 of every list-based kind object): the list's
// content rectangle, its flags and parameter copy, the cursor and paging
// words, and the six-frame highlight of a touched row or footer control.
constexpr u32 kListTop = 0, kListBottom = 4, kListLeft = 8, kListRight = 12; // content rectangle, pixels
constexpr u32 kListFlags = 16;                                               // MenuFlags, the working copy
constexpr u32 kListParams = 20;                                              // copy of the MenuListParams
constexpr u32 kListAttributes = 172; // item attribute bytes (flag 0x200), else 0
constexpr u32 kListCursorX = 176;    // window cursor's x offset from the left edge
constexpr u32 kListRow0Y = 180;      // y of row 0 below the top edge
constexpr u32 kListPitch = 184;      // row pitch in 1/256 pixel
constexpr u32 kListCursor = 188;     // row on the current page
constexpr u32 kListRowsOnPage = 192, kListRowsPerPage = 196, kListPage = 200, kListPageCount = 204,
              kListItemCount = 208;
constexpr u32 kListCursorMoved = 212;        // u8, set by every cursor or index change
constexpr u32 kListExtraPage = 213;          // u8, list core B: one extra page of one row after the items
constexpr u32 kListHighlightCountdown = 216; // frames left of the highlight, 0 = idle
constexpr u32 kListHighlightItem = 220;      // highlighted item value, -1 = none
constexpr u32 kListHighlightControls = 224;  // MenuInputBits of the highlighted footer controls
constexpr u32 kListBoxTop = 228, kListBoxBottom = 232, kListBoxLeft = 236,
              kListBoxRight = 240;        // touched-row box, relative to the top-left corner; -1 = none
constexpr u32 kListFooterTouchMode = 244; // u8: non-zero widens the footer's touch mask
constexpr u32 kListSize = 248;
// MenuListParams (152 bytes, copied to +20 of the list): offsets within the
// block. The list core calls the X and Y hooks for the X and Y keys; the X and
// Y action routines and the Select routine are the kinds' own.
constexpr u32 kParInitial = 0, kParRowHeight = 4, kParTitleId = 8, kParTitleHeight = 12, kParTitleParams = 16,
              kParAttributes = 96, kParXHook = 100, kParXHookArg = 104, kParYHook = 108, kParYHookArg = 112,
              kParYAction = 116, kParXAction = 124, kParSelectRoutine = 140, kParamsSize = 152;
// MenuObjectHeader (408 bytes): routine, list, flags, parameter copy.
constexpr u32 kObjRoutine = 0, kObjList = 4, kObjFlags = 252, kObjParams = 256, kObjHeaderSize = 408;
// The parameter copy's fields as offsets of the kind object.
constexpr u32 kObjParInitial = kObjParams + kParInitial, kObjRowHeight = kObjParams + kParRowHeight,
              kObjTitleId = kObjParams + kParTitleId, kObjTitleHeight = kObjParams + kParTitleHeight,
              kObjAttributes = kObjParams + kParAttributes, kObjYAction = kObjParams + kParYAction,
              kObjXAction = kObjParams + kParXAction, kObjSelectRoutine = kObjParams + kParSelectRoutine;

// MenuFlags.
constexpr u32 kFlagConfirm = 0x1, kFlagCancel = 0x2, kFlagFooterA = 0x4, kFlagArrows = 0x8, kFlagSounds = 0x10,
              kFlagInitial = 0x20, kFlagX = 0x40, kFlagY = 0x80, kFlagAttributes = 0x200, kFlagRowHeight = 0x400,
              kFlagTitle = 0x800, kFlagFooter = 0x1000, kFlagFooterY = 0x2000, kFlagFooterX = 0x4000,
              kFlagPaged = 0x8000, kFlagTenPages = 0x10000, kFlagPagesByR = 0x20000, kFlagNoRowLimit = 0x40000,
              kFlagNoCentring = 0x80000, kFlagBottomEdge = 0x100000, kFlagRightEdge = 0x200000,
              kFlagDefaultEdges = 0x300000, kFlagStayOnChoice = 0x400000, kFlagDisplayOnly = 0x800000,
              kFlagNoCursorKeys = 0x1000000, kFlagNoPageKeys = 0x2000000, kFlagNoCursor = 0x4000000,
              kFlagRefuseConfirm = 0x8000000, kFlagFooterADisabled = 0x10000000, kFlagNoFirstArrow = 0x20000000,
              kFlagNoSecondArrow = 0x40000000, kFlagSilentChoice = 0x80000000;

// MenuInputBits.
constexpr u32 kInA = 0x1, kInB = 0x2, kInLHeld = 0x4, kInRHeld = 0x8, kInUp = 0x10, kInDown = 0x20, kInLeft = 0x40,
              kInRight = 0x80, kInStart = 0x100, kInSelect = 0x200, kInL = 0x400, kInLWithR = 0x800, kInY = 0x1000,
              kInX = 0x2000, kInRUp = 0x4000, kInRDown = 0x8000, kInFooterA = 0x10000, kInFooterB = 0x20000,
              kInFirstArrow = 0x40000, kInSecondArrow = 0x80000, kInPagePrev = 0x100000, kInPageNext = 0x200000,
              kInPageBack10 = 0x400000, kInPageOn10 = 0x800000, kInFooterY = 0x1000000, kInFooterX = 0x2000000;

// List sounds (entries of the game's sound-id table).
using sounds::kSoundConfirm, sounds::kSoundCancel, sounds::kSoundRefused, sounds::kSoundCursor, sounds::kSoundPage,
    sounds::kSoundSelect;
// Frames of the highlight after an input.
constexpr u32 kHighlightFrames = 6;
// Depth of the list kinds' windows.
constexpr u32 kMenuDepth = 3;
// Row height of a list without one of its own, and the footer's height.
constexpr u32 kDefaultRowHeight = 14, kFooterHeight = 16;

// Item records: the caller's 8-byte descriptors and the 260-byte entries.
constexpr u32 kDescSize = 8, kDescValue = 4, kEntrySizeItem = 260, kEntryText = 0, kEntryValue = 256;
constexpr u32 kItemTextSize = 256, kRowTextBuffer = 1024;

// Style bytes of TextDrawStringB: normal and dimmed rows; row text x.
constexpr u32 kRowStyle = 68, kRowStyleDimmed = 66, kRowTextX = 13;

// ---- Window kinds ----------------------------------------------------------
// The kinds that live in window slots (text box, picture, panel, list window,
// routine-fed menu, message log, labels) and the list core that menu-like
// kinds embed (the MenuList record above): the kinds' own constants, each
// kind's object, and the helpers their routines share.

constexpr u32 kCreateMode = 3; // WindowCreate's second argument for every kind here
constexpr u32 kKindMemory = 8; // MemAlloc kind of kind objects
constexpr u32 kShownByte = 3;  // WindowSlotByteGet while the window is shown
// Pixel rectangle {top, bottom, left, right} of four signed words.
constexpr u32 kRectTop = 0, kRectBottom = 4, kRectLeft = 8, kRectRight = 12, kRectSize = 16;
constexpr u32 kSnapPress = 0x2; // the touch snapshot's event flag of a press
constexpr u32 kTextBufferSize = 1024, kTitleBufferSize = 256;
constexpr u32 kExtraPageAttr = 127; // attribute byte of the extra page's row
// The frame style the picture window asks for without a frame.
constexpr u32 kStylePlain = 0xFFFFFFF9; // -7

// TextBoxObject.
constexpr u32 kBoxHandler = 0, kBoxState = 4, kBoxBusy = 8, kBoxHistoryPending = 9, kBoxHistory = 10,
              kBoxPrinter = 12, kBoxText = 296;
constexpr u32 kPrinterEnded = 16; // printer state number at the end of its text

// WinKindGObject: the picture window.
constexpr u32 kPicId = 0, kPicState = 4, kPicShown = 8, kPicPending = 24, kPicShowRequest = 40, kPicCloseRequest = 41,
              kPicFrameChoice = 42, kPicBank = 44, kPicColours = 48, kPicPixels = 96, kPicObjectSize = 896;
// Rec16 picture descriptor.
constexpr u32 kPicDescX = 4, kPicDescY = 8, kPicDescSlotByte = 14, kPicDescSize = 16;

// WinKindHObject: the drawn panel.
constexpr u32 kPanId = 0, kPanDraw = 4, kPanDrawWithArg = 8, kPanHandler = 12, kPanState = 16, kPanArg = 20,
              kPanObjectSize = 24;

// WinKindIObject: the list window.
constexpr u32 kLwHandler = 0, kLwCore = 4, kLwMarkX = 252, kLwMarkY = 254, kLwMarkX2 = 256, kLwMarkY2 = 258,
              kLwFlags = 260, kLwLayout = 264, kLwId = 416, kLwDraw = 420, kLwDrawWithArg = 424, kLwDrawArg = 428,
              kLwEvents = 432, kLwRowSource = 436, kLwFinish = 440, kLwState = 444, kLwFinished = 448,
              kLwCancelled = 449, kLwRedraw = 450, kLwKeepOpen = 451, kLwCancelSound = 452, kLwObjectSize = 456;
constexpr u32 kLwOneMarker = 256; // marker y that selects the one-marker form
constexpr u32 kKfTouchRows = 0x1, kKfKeepOpen = 0x400000, kKfParkAtOnce = 0x800000, kKfNoConfirmSound = 0x80000000;

// MenuEObject: the routine-fed menu, after its MenuObjectHeader.
constexpr u32 kMeFrame = 400, kMeItem = 408, kMeState = 412, kMeFinished = 416, kMeCancelled = 417, kMeEvents = 420,
              kMeDrawA = 424, kMeDrawB = 428, kMeRedrawAgain = 432, kMeActionPending = 433, kMeObjectSize = 436;
constexpr u32 kMeTextX = 13, kMeAltStyle = 0x42;

// LogWinObject: the message log and its ring of LogLineRecords.
constexpr u32 kLogId = 0, kLogState = 4, kLogPrinter = 8, kLogEngine = 12, kLogRing = 292, kLogWrite = 1604,
              kLogPrint = 1606, kLogLast = 1608, kLogRow = 1610, kLogScroll = 1612, kLogObjectSize = 1616;
// Printer fields the message log reads, as object offsets.
constexpr u32 kLogOriginX = 12, kLogOriginY = 16, kLogLineHeight = 32, kLogPenY = 160;
constexpr u32 kLineKind = 0, kLineRuleAbove = 4, kLineText = 5, kLineFlags = 326, kLineSize = 328;
constexpr u32 kLineTextSize = 320, kLogRecords = 4, kLogRuleWidth = 224, kRuleColour = 23;

// Label windows: the formatted label and the text-id label share +0..+167.
constexpr u32 kLabHandler = 0, kLabFlags = 4, kLabLayout = 8, kLabState = 160, kLabValue = 164, kLabTextWidth = 168,
              kLabText = 172, kLabTextY = 428, kLabTextX = 432, kLabObjectSize = 436, kIdLabObjectSize = 168;
constexpr u32 kLabLineHeight = 12, kLabDefaultHeight = 2, kIdLabTextX = 4, kIdLabTextY = 2;


// Guest copies of a whole number of words.
inline void CopyWords(u32* r, u32 to, u32 from, u32 bytes) {
    for (u32 i = 0; i < bytes; i += 4) fen::St32(r, to + i, fen::Ld32(r, from + i));
}

// Signed comparisons of guest words.
constexpr s32 S(u32 v) { return static_cast<s32>(v); }

// The close routine most kinds share: the object found from the window id in
// r0 is freed, then the window closes.
#define WINKINDS_FREE_OBJECT_THEN_CLOSE()          \
    do {                                           \
        FEN_CYCLES(4);                             \
        fen::Push(r, windows::kR4 | windows::kLr); \
        r[4] = r[0];                               \
        FEN_CALL(SlotObjectById);                  \
        FEN_CYCLES(1);                             \
        FEN_CALL(MemFree);                         \
        FEN_CYCLES(1);                             \
        r[0] = r[4];                               \
        FEN_CALL(WindowClose);                     \
        FEN_POP_RETURN(windows::kR4);              \
    } while (0)

// Accessors of a kind object found from the window id in r0: the field at
// `offset` read with `load` into r0, or r1 written with `store`.
#define WINKINDS_GET_FIELD(load, offset)      \
    do {                                      \
        FEN_CYCLES(3);                        \
        fen::Push(r, windows::kLr);           \
        FEN_CALL(SlotObjectById);             \
        FEN_CYCLES(3);                        \
        r[0] = fen::load(r, r[0] + (offset)); \
        FEN_POP_RETURN(0);                    \
    } while (0)
#define WINKINDS_SET_FIELD(store, offset)          \
    do {                                           \
        FEN_CYCLES(4);                             \
        fen::Push(r, windows::kR4 | windows::kLr); \
        r[4] = r[1];                               \
        FEN_CALL(SlotObjectById);                  \
        FEN_CYCLES(2);                             \
        fen::store(r, r[0] + (offset), r[4]);      \
        FEN_POP_RETURN(windows::kR4);              \
    } while (0)

// A list-based kind's call of a list core routine on its core at +`core` of
// the object found from the window id in r0, with r1 passed on.
#define WINKINDS_CORE_CALL(core, Routine)          \
    do {                                           \
        FEN_CYCLES(4);                             \
        fen::Push(r, windows::kR4 | windows::kLr); \
        r[4] = r[1];                               \
        FEN_CALL(SlotObjectById);                  \
        FEN_CYCLES(2);                             \
        r[0] += (core);                            \
        r[1] = r[4];                               \
        FEN_CALL(Routine);                         \
        FEN_POP_RETURN(windows::kR4);              \
    } while (0)

// The closing refresh of a list-based kind's handler (slot in r4, object in
// r5, window id in r6): once the window is hidden, the slot's result from the
// cancel byte and the state `done`.
#define WINKINDS_CLOSING_REFRESH(cancelled, state, done)                                                      \
    do {                                                                                                      \
        FEN_CYCLES(2);                                                                                        \
        r[0] = r[6];                                                                                          \
        FEN_CALL(WindowHide);                                                                                 \
        fen::Subs(r, r[0], 0);                                                                                \
        if (fen::EQ(r)) break;                                                                                \
        FEN_CYCLES(5);                                                                                        \
        fen::St32(r, r[4] + windows::kSlotStatus,                                                             \
                  fen::Ld8(r, r[5] + (cancelled)) != 0 ? windows::kStatusCancelled : windows::kStatusChosen); \
        fen::St32(r, r[5] + (state), (done));                                                                 \
    } while (0)

// The template copy the kinds build on their stack at `to`: the caller's
// template with the kind's handler in word +0, or the kind's default template
// unchanged. True when the default was taken.
inline bool CopyTemplate(u32* r, u32 to, u32 callerTemplate, u32 defaultPool, u32 handlerPool) {
    if (callerTemplate == 0) {
        CopyWords(r, to, fen::Ld32(r, defaultPool), kTplSize);
        return true;
    }
    CopyWords(r, to, callerTemplate, kTplSize);
    fen::St32(r, to + kTplRoutine, fen::Ld32(r, handlerPool));
    return false;
}

} // namespace windows

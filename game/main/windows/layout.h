// Record layouts of the game's window manager and menus: byte offsets into
// guest records, which stay in guest memory and are found through the
// routines' literal-pool words.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

// ---- Window kinds ----------------------------------------------------------
// The kinds that live in window slots (text box, picture, panel, list window,
// routine-fed menu, message log, labels) and the list core that menu-like
// kinds embed: the fields of the slot and of its template that the kinds
// touch, the list core record with its layout block and flag bits, the list
// event bits, each kind's object, and the register masks of their frames.
namespace winkinds {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::s8;
using fen::u8;

constexpr u32 kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;
constexpr u32 kR4ToR5 = 0x0030, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0, kR4ToR9 = 0x03F0,
              kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;

// Window slot fields the kinds read and write.
constexpr u32 kSlotSize = 224;
constexpr u32 kSlotScreen = 8, kSlotFrameCode = 9, kSlotObject = 12, kSlotId = 16, kSlotPicture = 17;
constexpr u32 kSlotResult = 184, kSlotMarker = 188;
// Window template: copied into the slot's first 16 bytes.
constexpr u32 kTplHandler = 0, kTplX = 4, kTplY = 5, kTplWidth = 6, kTplHeight = 7, kTplScreen = 8, kTplFrameCode = 9,
              kTplObject = 12, kTemplateSize = 16;
constexpr u32 kCreateMode = 3; // WindowCreate's second argument for every kind here
constexpr u32 kKindMemory = 8; // MemAlloc kind of kind objects
constexpr u32 kShownByte = 3;  // WindowSlotByteGet while the window is shown
// The slot's result word.
constexpr u32 kResultRunning = 0xFFFFFFFF, kResultChosen = 0xFFFFFFFC, kResultCancelled = 0xFFFFFFFB,
              kResultClosed = 0xFFFFFFFA;
// Creation flags every kind with a movable template reads: x and y name the
// right and bottom edges; the default templates get both.
constexpr u32 kFlagBottomEdge = 0x100000, kFlagRightEdge = 0x200000, kFlagDefaultEdges = 0x300000;
// Pixel rectangle {top, bottom, left, right} of four signed words.
constexpr u32 kRectTop = 0, kRectBottom = 4, kRectLeft = 8, kRectRight = 12, kRectSize = 16;
// TouchSnapshot: the event flags halfword starts it.
constexpr u32 kSnapFlags = 0, kSnapshotSize = 36, kSnapPress = 0x2;
constexpr u32 kTextBufferSize = 1024, kTitleBufferSize = 256;

// List core: the cursor, page and row record at +4 of a menu-like kind's object.
constexpr u32 kCoreTop = 0, kCoreBottom = 4, kCoreLeft = 8, kCoreRight = 12, kCoreFlags = 16, kCoreLayout = 20,
              kCoreAttrTable = 172, kCoreZero176 = 176, kCoreRow0 = 180, kCorePitch = 184, kCoreCursor = 188,
              kCoreRows = 192, kCoreRowsPerPage = 196, kCorePage = 200, kCorePageCount = 204, kCoreCount = 208,
              kCoreRedraw = 212, kCoreExtraPage = 213, kCoreMarkCount = 216, kCoreMarkIdle = 220,
              kCoreMarkSource = 224, kCoreMarkTop = 228, kCoreMarkBottom = 232, kCoreMarkLeft = 236,
              kCoreMarkRight = 240, kCoreStepSwitch = 244, kCoreSize = 248;
constexpr u32 kMarkFrames = 6;
constexpr u32 kExtraPageAttr = 127; // attribute byte of the extra page's row
constexpr u32 kDefaultRowHeight = 14, kFooterHeight = 16;
// Layout block (offsets within the block; the core keeps a copy at +20).
constexpr u32 kLayIndex = 0, kLayRowHeight = 4, kLayTitleId = 8, kLayTitleHeight = 12, kLayTitleParams = 16,
              kLayAttrTable = 96, kLayHook1 = 100, kLayHook1Arg = 104, kLayHook2 = 108, kLayHook2Arg = 112,
              kLayYRoutine = 116, kLayXRoutine = 124, kLayoutSize = 152;
// List core flags.
constexpr u32 kLfConfirm = 0x1, kLfCancel = 0x2, kLfConfirmZone = 0x4, kLfArrowPair = 0x8, kLfSounds = 0x10,
              kLfInitialIndex = 0x20, kLfHook1 = 0x40, kLfHook2 = 0x80, kLfAttrTable = 0x200, kLfRowHeight = 0x400,
              kLfTitle = 0x800, kLfFooter = 0x1000, kLfIcon1 = 0x2000, kLfIcon2 = 0x4000, kLfPaged = 0x8000,
              kLfTenPages = 0x10000, kLfAltPaging = 0x20000, kLfNoRowClamp = 0x40000, kLfNoCentre = 0x80000,
              kLfNoCursorKeys = 0x1000000, kLfNoPageKeys = 0x2000000, kLfRefuseConfirm = 0x8000000,
              kLfPairRightOff = 0x20000000, kLfPairLeftOff = 0x40000000;
// List events (ListInputEvents) and the footer's report bits above them.
constexpr u32 kEvConfirm = 0x1, kEvCancel = 0x2, kEvLHeld = 0x4, kEvRHeld = 0x8, kEvUp = 0x10, kEvDown = 0x20,
              kEvLeft = 0x40, kEvRight = 0x80, kEvStart = 0x100, kEvSelect = 0x200, kEvLPressed = 0x400,
              kEvLWithR = 0x800, kEvY = 0x1000, kEvX = 0x2000, kEvRUp = 0x4000, kEvRDown = 0x8000;
constexpr u32 kEvZoneConfirm = 0x10000, kEvZoneCancel = 0x20000, kEvZonePairLeft = 0x40000,
              kEvZonePairRight = 0x80000, kEvZonePagePrev = 0x100000, kEvZonePageNext = 0x200000,
              kEvZoneBack10 = 0x400000, kEvZoneFwd10 = 0x800000, kEvZoneIcon1 = 0x1000000, kEvZoneIcon2 = 0x2000000;
// List sounds (entries of the interface sound-id table).
constexpr u32 kSndConfirm = 0, kSndCancel = 1, kSndRefused = 2, kSndCursor = 3, kSndPage = 4, kSndSelect = 5;
// Buttons of input channel 0 (key register bit order).
constexpr u32 kKeyA = 0x1, kKeyB = 0x2, kKeySelect = 0x4, kKeyStart = 0x8, kKeyRight = 0x10, kKeyLeft = 0x20,
              kKeyUp = 0x40, kKeyDown = 0x80, kKeyR = 0x100, kKeyL = 0x200, kKeyX = 0x400, kKeyY = 0x800;

// TextBoxObject.
constexpr u32 kBoxHandler = 0, kBoxState = 4, kBoxBusy = 8, kBoxHistoryPending = 9, kBoxHistory = 10,
              kBoxPrinter = 12, kBoxText = 296;
constexpr u32 kPrinterEnded = 16; // printer state number at the end of its text

// WinKindGObject: the picture window.
constexpr u32 kPicId = 0, kPicState = 4, kPicShown = 8, kPicPending = 24, kPicShowRequest = 40, kPicCloseRequest = 41,
              kPicFrameChoice = 42, kPicBank = 44, kPicColours = 48, kPicPixels = 96, kPicObjectSize = 896;
// Rec16 picture descriptor.
constexpr u32 kDescX = 4, kDescY = 8, kDescSlotByte = 14, kDescSize = 16;
constexpr u32 kFrameCodeFramed = 0xFFFFFFFC, kFrameCodePlain = 0xFFFFFFF9; // -4, -7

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

// MenuEObject: the routine-fed menu.
constexpr u32 kMeHandler = 0, kMeCore = 4, kMeFlags = 252, kMeLayout = 256, kMeAttrTable = 352, kMeYRoutine = 372,
              kMeXRoutine = 380, kMeSelect = 396, kMeFrame = 400, kMeItem = 408, kMeState = 412, kMeFinished = 416,
              kMeCancelled = 417, kMeEvents = 420, kMeDrawA = 424, kMeDrawB = 428, kMeRedrawAgain = 432,
              kMeActionPending = 433, kMeObjectSize = 436;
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

// TextParamBlock: the first number slot.
constexpr u32 kParamNumber0 = 16, kParamBlockSize = 80;

// Guest copies of a whole number of words.
inline void CopyWords(u32 to, u32 from, u32 bytes) {
    for (u32 i = 0; i < bytes; i += 4) fen::St32(to + i, fen::Ld32(from + i));
}

// Signed comparisons of guest words.
constexpr s32 S(u32 v) { return static_cast<s32>(v); }
// A halfword result sign-extended, as LDRSH or a 16-bit store and reload gives it.
constexpr u32 SExt16(u32 v) { return static_cast<u32>(static_cast<s32>(static_cast<s16>(v))); }

// The close routine most kinds share: the object found from the window id in
// r0 is freed, then the window closes.
#define WINKINDS_FREE_OBJECT_THEN_CLOSE()            \
    do {                                             \
        FEN_CYCLES(4);                               \
        fen::Push(r, winkinds::kR4 | winkinds::kLr); \
        r[4] = r[0];                                 \
        FEN_CALL(SlotObjectById);                    \
        FEN_CYCLES(1);                               \
        FEN_CALL(MemFree);                           \
        FEN_CYCLES(1);                               \
        r[0] = r[4];                                 \
        FEN_CALL(WindowClose);                       \
        FEN_POP_RETURN(winkinds::kR4);               \
    } while (0)

// Accessors of a kind object found from the window id in r0: the field at
// `offset` read with `load` into r0, or r1 written with `store`.
#define WINKINDS_GET_FIELD(load, offset)   \
    do {                                   \
        FEN_CYCLES(3);                     \
        fen::Push(r, winkinds::kLr);       \
        FEN_CALL(SlotObjectById);          \
        FEN_CYCLES(3);                     \
        r[0] = fen::load(r[0] + (offset)); \
        FEN_POP_RETURN(0);                 \
    } while (0)
#define WINKINDS_SET_FIELD(store, offset)            \
    do {                                             \
        FEN_CYCLES(4);                               \
        fen::Push(r, winkinds::kR4 | winkinds::kLr); \
        r[4] = r[1];                                 \
        FEN_CALL(SlotObjectById);                    \
        FEN_CYCLES(2);                               \
        fen::store(r[0] + (offset), r[4]);           \
        FEN_POP_RETURN(winkinds::kR4);               \
    } while (0)

// A list-based kind's call of a list core routine on its core at +`core` of
// the object found from the window id in r0, with r1 passed on.
#define WINKINDS_CORE_CALL(core, Routine)            \
    do {                                             \
        FEN_CYCLES(4);                               \
        fen::Push(r, winkinds::kR4 | winkinds::kLr); \
        r[4] = r[1];                                 \
        FEN_CALL(SlotObjectById);                    \
        FEN_CYCLES(2);                               \
        r[0] += (core);                              \
        r[1] = r[4];                                 \
        FEN_CALL(Routine);                           \
        FEN_POP_RETURN(winkinds::kR4);               \
    } while (0)

// The closing refresh of a list-based kind's handler (slot in r4, object in
// r5, window id in r6): once the window is hidden, the slot's result from the
// cancel byte and the state `done`.
#define WINKINDS_CLOSING_REFRESH(cancelled, state, done)                                                     \
    do {                                                                                                     \
        FEN_CYCLES(2);                                                                                       \
        r[0] = r[6];                                                                                         \
        FEN_CALL(WindowHide);                                                                                \
        fen::Subs(r[0], 0);                                                                                  \
        if (fen::EQ()) break;                                                                                \
        FEN_CYCLES(5);                                                                                       \
        fen::St32(r[4] + winkinds::kSlotResult,                                                              \
                  fen::Ld8(r[5] + (cancelled)) != 0 ? winkinds::kResultCancelled : winkinds::kResultChosen); \
        fen::St32(r[5] + (state), (done));                                                                   \
    } while (0)

// The template copy the kinds build on their stack at `to`: the caller's
// template with the kind's handler in word +0, or the kind's default template
// unchanged. True when the default was taken.
inline bool CopyTemplate(u32 to, u32 callerTemplate, u32 defaultPool, u32 handlerPool) {
    if (callerTemplate == 0) {
        CopyWords(to, fen::Ld32(defaultPool), kTemplateSize);
        return true;
    }
    CopyWords(to, callerTemplate, kTemplateSize);
    fen::St32(to + kTplHandler, fen::Ld32(handlerPool));
    return false;
}

} // namespace winkinds

// Record layouts of the game's window manager: the 20 window slots of 224
// bytes (WindowSlot) and the 16-byte template they are built from, the
// cursor request and cursor state of a slot, the window module's globals and
// dirty bytes, the layer-0 cell buffers, and the list state (MenuList) with
// the object header every list-based window kind starts with. Byte offsets
// into guest records; the records themselves stay in guest memory and are
// found through the routines' literal-pool words.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace windows {
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

// Register masks of the routines' frames.
constexpr u32 kR3 = 1u << 3, kR4 = 1u << 4, kR5 = 1u << 5, kR6 = 1u << 6, kR7 = 1u << 7, kR8 = 1u << 8, kR9 = 1u << 9,
              kR10 = 1u << 10, kR11 = 1u << 11, kLr = 1u << 14;
constexpr u32 kR0ToR3 = 0x000F, kR4ToR5 = 0x0030, kR4ToR6 = 0x0070, kR4ToR7 = 0x00F0, kR4ToR8 = 0x01F0,
              kR4ToR9 = 0x03F0, kR4ToR10 = 0x07F0, kR4ToR11 = 0x0FF0;

// WindowTemplate (16 bytes), copied whole into the slot's first 16 bytes.
constexpr u32 kTplRoutine = 0, kTplX = 4, kTplY = 5, kTplWidth = 6, kTplHeight = 7, kTplLayer = 8, kTplStyle = 9,
              kTplObject = 12, kTplSize = 16;

// WindowSlot (224 bytes, 20 of them; the id is the index).
constexpr u32 kSlotSize = 224, kSlotCount = 20;
constexpr u32 kSlotRoutine = 0, kSlotX = 4, kSlotY = 5, kSlotWidth = 6, kSlotHeight = 7, kSlotLayer = 8,
              kSlotStyle = 9, kSlotObject = 12;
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
constexpr u32 kStateFree = 0, kStateCreated = 1, kStateShown = 2, kStateHidden = 3;
constexpr u32 kStatusChoosing = 0xFFFFFFFF, kStatusChosen = 0xFFFFFFFC, kStatusCancelled = 0xFFFFFFFB;
// The end of the depth and cursor lists; also the id WindowCreate gives when
// every slot is in use, which the kinds already test their window ids for.
constexpr u32 kNoSlot = 0xFFFFFFFE, kNoFreeSlot = 0xFFFFFFFE;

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
constexpr u32 kRectSize = 16, kRectLimit = 16, kBufMap = 256, kBufCount = 2304;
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

// MenuList (248 bytes at +4 of every list-based kind object).
constexpr u32 kListTop = 0, kListBottom = 4, kListLeft = 8, kListRight = 12, kListFlags = 16, kListParams = 20,
              kListAttributes = 172, kListCursorX = 176, kListRow0 = 180, kListPitch = 184, kListCursor = 188,
              kListRows = 192, kListPerPage = 196, kListPage = 200, kListPageCount = 204, kListCount = 208,
              kListMoved = 212, kListTwinExtra = 213, kListHighlight = 216, kListHighlightItem = 220,
              kListHighlightKeys = 224, kListBoxTop = 228, kListBoxBottom = 232, kListBoxLeft = 236,
              kListBoxRight = 240, kListFooterMode = 244, kListSize = 248;
// MenuListParams (152 bytes): offsets within the block.
constexpr u32 kParInitial = 0, kParRowHeight = 4, kParTitleId = 8, kParTitleHeight = 12, kParTitleBlock = 16,
              kParAttributes = 96, kParX = 100, kParXArg = 104, kParY = 108, kParYArg = 112, kParYEnd = 116,
              kParXEnd = 124, kParSelect = 140, kParamsSize = 152;
// MenuObjectHeader (408 bytes): routine, list, flags, parameter copy.
constexpr u32 kObjRoutine = 0, kObjList = 4, kObjFlags = 252, kObjParams = 256, kObjHeaderSize = 408;
// The parameter copy's fields as offsets of the kind object.
constexpr u32 kObjParInitial = kObjParams + kParInitial, kObjRowHeight = kObjParams + kParRowHeight,
              kObjTitleId = kObjParams + kParTitleId, kObjTitleHeight = kObjParams + kParTitleHeight,
              kObjAttributes = kObjParams + kParAttributes, kObjYRoutine = kObjParams + kParYEnd,
              kObjXRoutine = kObjParams + kParXEnd, kObjSelectRoutine = kObjParams + kParSelect;

// MenuFlags.
constexpr u32 kFlagConfirm = 0x1, kFlagCancel = 0x2, kFlagFooterA = 0x4, kFlagArrows = 0x8, kFlagSounds = 0x10,
              kFlagInitial = 0x20, kFlagX = 0x40, kFlagY = 0x80, kFlagAttributes = 0x200, kFlagRowHeight = 0x400,
              kFlagTitle = 0x800, kFlagFooter = 0x1000, kFlagFooterY = 0x2000, kFlagFooterX = 0x4000,
              kFlagPaged = 0x8000, kFlagTenPages = 0x10000, kFlagPagesByR = 0x20000, kFlagNoRowLimit = 0x40000,
              kFlagNoCentring = 0x80000, kFlagBottomEdge = 0x100000, kFlagRightEdge = 0x200000,
              kFlagDefaultAnchor = 0x300000, kFlagStayOnChoice = 0x400000, kFlagDisplayOnly = 0x800000,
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
constexpr u32 kSoundArrow = 0, kSoundCancel = 1, kSoundRefused = 2, kSoundCursor = 3, kSoundPage = 4,
              kSoundSelect = 5;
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

// (x + 7) / 8 and x / 2, x / 256 with the quotient toward zero, as the
// compiler divides signed values by a power of two.
inline u32 DivPow2(u32 x, u32 shift) { return fen::Asr(x + fen::Lsr(fen::Asr(x, 31), 32 - shift), shift); }

} // namespace windows

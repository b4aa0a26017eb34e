// Record layouts of the process sequencer and the dialog modules: the process
// descriptor and the sequencer block, the work objects of the dialogs (script
// messages, character entry, text confirmation, number entry, id list, the
// 77-state driver, the member summary, the slot menu, the code list, the value
// and byte-list dialogs), the cursor-id record, the member slot summary, and
// the register masks of the routines' frames. Every work object lives in guest
// memory and is reached through a global cell named by a pool word.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/base/input/keys.h"
#include "game/main/sound/interface_sounds.h"
#include "game/main/state/records.h"
#include "game/main/text/records.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace dialogs {
using text::kParamBlockSize;
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;
using namespace keys;

// Window ids kept in records are signed bytes; -2 is "no window".
constexpr u32 kNone = 0xFFFFFFFF;

// Heap kinds.
constexpr u32 kHeapSequencer = 1, kHeapAtOnce = 0x300;

// Window slot bytes read through WindowSlotAddress.
using windows::kSlotX, windows::kSlotY, windows::kSlotWidth, windows::kSlotHeight;

// WindowGetPixelRect's out record.
constexpr u32 kRectTop = 0, kRectBottom = 4, kRectLeft = 8, kRectRight = 12;

// TextParamBlock: words, five numbers, five values, five strings, speaker.
using text::kParamRefCodes, text::kParamValues, text::kParamStrings, text::kParamSpeaker;

// TouchSnapshot (36 bytes): flags, then the current point.
constexpr u32 kTouchFlags = 0, kTouchX = 4, kTouchY = 8, kTouchBytes = 36;
constexpr u32 kTouchDown = 0x1, kTouchPress = 0x2, kTouchNew = 0x40;

// The interface sounds (indexes into the game's sound-id table).
using sounds::kSoundConfirm, sounds::kSoundCancel, sounds::kSoundRefused, sounds::kSoundCursor, sounds::kSoundPage;

// Rec16 picture descriptor: 16 bytes.
constexpr u32 kRec16Bytes = 16;

// GameRec: its id is a definition id.
using gamestate::kGameRecFlags, gamestate::kGameRecValue, gamestate::kGameRecId, gamestate::kGameRecBytes;

// Rec68, a roster member.
constexpr u32 kRec68Bytes = 68, kRec68Flags = 0, kRec68Kind = 4, kRec68Bits = 20, kRec68Slots = 34, kRec68Name = 58;
constexpr u32 kRec68SlotBytes = 6, kRec68SlotFlags = 0, kRec68SlotId = 2, kRec68SlotCount = 4;
constexpr u32 kNameBytes = 10;
// The 104-byte roster record.
constexpr u32 kRec104Bytes = 104, kRec104Member = 8, kRec104Kind = 12, kRec104Slots = 28, kRec104Bits = 76,
              kRec104Name = 94, kRosterRecords104 = 0x984C;

namespace proc {
// ProcDesc: overlay group, start, exit and update routines.
constexpr u32 kGroup = 0, kStart = 4, kExit = 8, kUpdate = 12, kDescBytes = 16;
// ProcMgr (220 bytes).
constexpr u32 kSpare = 0, kPendingFlag = 16, kPending = 20, kParamWord = 36, kParamBlock = 40, kStopFlag = 192,
              kCurrent = 196, kState = 212, kGroupLoaded = 216, kMgrBytes = 220;
constexpr u32 kParamBlockBytes = 152;
// ProcParam: the end routine and its argument.
constexpr u32 kParamEndRoutine = 132, kParamEndArg = 136, kParamCallsEnd = 0x100;
constexpr u32 kIdle = 0, kStartDue = 1, kRunning = 2, kEnded = 3;
constexpr u32 kUpdateEnded = 3, kUpdateExit = 4, kUpdateGoOn = 1;
} // namespace proc

namespace msg {
// ScriptMsgRecord.
constexpr u32 kPairA = 0, kPairB = 4, kWindows = 8, kWork = 12, kSelection = 16;
// ScriptMsgWork.
constexpr u32 kRec16 = 0, kTextCommand = 16, kPrintFlags = 20, kTextId = 22, kParams = 24, kString = 104,
              kMenuRequest = 1128, kMenuFlags = 1132, kMenuListA = 1136, kMenuListB = 1140, kMenuTemplate = 1144,
              kMenuStart = 1148, kCloseRequest = 1152;
// ScriptMsgWindows (12 bytes).
constexpr u32 kMenuWindow = 0, kTextBox = 1, kPictureWindow = 2, kClosing = 4, kTextActive = 8, kMenuShown = 9,
              kPrinted = 10, kWindowsBytes = 12;
} // namespace msg

namespace keyboard {
// DlgA488Globals.
constexpr u32 kOpenWork = 0, kLayoutTable = 8;
// DlgA488KeyRecord (10 bytes).
constexpr u32 kNavUp = 0, kNavDown = 1, kNavLeft = 2, kNavRight = 3, kKeyPosX = 4, kKeyPosY = 5, kKeyCode = 8,
              kKeyBytes = 10, kKeyCount = 84;
constexpr u32 kCodeLayout0 = 260, kCodeLayout1 = 261, kCodeBack = 263, kCodeConfirm = 264, kCodeInsert = 265,
              kCodeBlank = 272;
// DlgA488Work (488 bytes).
constexpr u32 kTextWindow = 0, kKeysWindow = 1, kThirdWindow = 2, kSequenceState = 4, kCloseStep = 8, kMode = 12,
              kRestricted = 16, kFlagA = 17, kFlagB = 18, kBlink = 20, kInsert = 21, kLayout = 22, kLayoutAtOpen = 23,
              kSelectedKey = 24, kMaxLength = 27, kCursor = 28, kTouchedPos = 29, kCooldown = 30, kOffsets = 32,
              kWidths = 140, kTextPtr = 248, kText = 252, kSavedPtr = 308, kSaved = 312, kDefault = 366,
              kNameEntryFlag = 420, kTitle = 422, kWorkBytes = 488;
constexpr u32 kTextBytes = 54;
} // namespace keyboard

namespace confirm {
// TextEntryWork (76 bytes).
constexpr u32 kTextWindow = 0, kMenu = 1, kTextBox = 2, kMode = 4, kCloseStep = 8, kBlank = 12, kFormat = 16,
              kText = 20, kWorkBytes = 76, kTextBytes = 54;
} // namespace confirm

namespace number {
// NumEntryRec.
constexpr u32 kValue = 0, kInitial = 4, kMin = 8, kMax = 12, kDigits = 16, kWindow = 20, kTemplateByte12 = 24,
              kTemplateByte13 = 28, kRight = 32, kTop = 36, kCursor = 40, kMaxDigits = 41;
constexpr u32 kDigitWidth = 12, kDigitBuffer = 10;
} // namespace number

namespace cursorid {
// CursorIdRec (16 bytes).
constexpr u32 kSlotA = 0, kSlotB = 1, kSlotC = 2, kId = 4, kShown = 6, kCounter = 8, kStop = 10, kState = 12,
              kBytes = 16;
constexpr u32 kFinished = 10;
} // namespace cursorid

namespace idlist {
// IdListOwner.
constexpr u32 kChosen = 0, kCursorId = 2, kMode = 4, kFilter = 8, kSort = 12, kWork = 16;
// IdListWork (2208 bytes).
constexpr u32 kArgument = 0, kCount = 4, kFlags = 8, kIds = 18, kIdSlots = 555, kListWindow = 1128,
              kSideWindow = 1129, kOwnsSide = 1130, kLayout = 1132, kLayoutIndex = 1132, kLayoutRowHeight = 1136,
              kLayoutTitle = 1140, kLayoutTitleHeight = 1144, kLayoutMarks = 1228, kLayoutY = 1248, kLayoutX = 1256,
              kTextBox = 1285, kSortMenu = 1286, kOptionsMenu = 1287, kStep = 1288, kValueMenu = 1292,
              kValueLayout = 1296, kNumber = 1448, kNumberLayout = 1496, kShown = 1492, kModeValue = 1648,
              kMarks = 1650, kCountdown = 2206, kWorkBytes = 2208;
// The filter flags F8 to F16 at +8 to +16.
constexpr u32 kF8 = 8, kF9 = 9, kF10 = 10, kF11 = 11, kF12 = 12, kF13 = 13, kF14 = 14, kF15 = 15, kF16 = 16;
} // namespace idlist

namespace driver {
// StateDispatch77Work (960 bytes).
constexpr u32 kState = 0, kMenuA = 4, kTextBox = 5, kPicture = 6, kMode = 8, kTableIndex = 12, kEntry = 16,
              kArgs = 20, kDescId = 20, kEvalValue = 24, kAmount = 28, kEntryCount = 32, kEntries = 36,
              kKindFlag = 54, kKindId = 56, kClosingValue = 60, kKindList = 64, kClosingRec = 132, kParams = 140,
              kChoiceRec = 222, kFlags = 228, kTextA = 232, kTextB = 312, kCountdown = 392, kChosenItem = 396,
              kRec16 = 400, kMenuB = 416, kDefaultName = 417, kWorkingName = 427, kShownName = 437, kKindName = 693,
              kRecord = 952, kEntryResult = 956, kWorkBytes = 960;
constexpr u32 kArgsBytes = 44, kFinalState = 76;
} // namespace driver

namespace summary {
// DlgB252 (252 bytes).
constexpr u32 kWindow = 0, kDetail = 1, kLayoutKind = 4, kState = 8, kPage = 12, kPageCount = 14, kPageShown = 16,
              kLine = 18, kPages = 20, kRedraw = 44, kDrawArea = 48, kBlock = 100, kFirstEntry = 186, kEntryIds = 188,
              kTitle = 220, kBytes = 252;
constexpr u32 kBlockBytes = 120, kEntries = 30, kLines = 9, kListPage = 1;
} // namespace summary

namespace slots {
// SlotSummary.
constexpr u32 kEntity = 0, kTeam = 44, kEntries = 46, kKindFlag = 88, kKind = 90;
// A summary slot entry (8 bytes).
constexpr u32 kEntryFlags = 0, kEntryBits = 2, kEntryId = 4, kEntryCapped = 6, kEntryCount = 7, kEntryBytes = 8;
constexpr u32 kPresent = 0x01, kLinked = 0x02, kMarkA = 0x04, kMarkB = 0x08;
// Rec68ModuleBlock.
constexpr u32 kLinkSound = 0, kSelected = 2, kLength = 4, kMenuWork = 8, kMenuMode = 12;
// The slot menu's work object (1020 bytes).
constexpr u32 kWindow = 0, kParams = 4, kRowCount = 164, kRows = 168, kRowTexts = 224, kRowTextBytes = 128,
              kStates = 992, kRebuilt = 996, kRebuild = 997, kTouchDelay = 998, kIndexSeen = 1000,
              kCursorShown = 1004, kCursorWanted = 1008, kIdList = 1012, kBars = 1016, kMenuBytes = 1020;
// Offsets of the kind-I parameter record within the work object.
constexpr u32 kParamIndex = 4, kParamRowHeight = 8, kParamTitleId = 12, kParamFirstRow = 16, kParamTitle = 76,
              kParamStates = 100, kParamColour = 152;
// The grid entity data's bytes the slot menu saves and restores (from kDataObjects).
constexpr u32 kDataSavedBytes = 34;
} // namespace slots

namespace slotlist {
// Rec68List (700 bytes).
constexpr u32 kWindow = 0, kValue = 4, kEntries = 8, kCount = 40, kFirstParams = 44, kSecondParams = 364,
              kTitles = 684, kNames = 692, kBytes = 700;
} // namespace slotlist

namespace codes {
// DlgD840Block.
constexpr u32 kPromptRow = 0, kWork = 4;
// DlgD840 (0x840 bytes).
constexpr u32 kMenu = 0, kDetail = 1, kParams = 20, kList = 100, kRowState = 1772, kState = 1776, kRows = 1932,
              kCountdown = 1934, kBits = 1936, kGroup = 1940, kArgument = 1944, kPromptRecord = 1948,
              kPromptFlagsPtr = 2044, kItemAttrA = 2100, kItemAttrB = 2101, kSelected = 2104, kNoSwitch = 2108,
              kBytes = 0x840;
constexpr u32 kOptionBytes = 152;
} // namespace codes

namespace values {
// ValueArrayDlgRecord / ValueByteDlgRecord / ByteListDlgRecord.
constexpr u32 kAtOnce = 0, kResult = 1, kWork = 4;
constexpr u32 kByteResult = 0;
// The dialogs' work objects.
constexpr u32 kListWindow = 0, kTextBox = 1, kMenu = 2, kState = 4, kParamWord = 8, kParams = 12, kEndRoutine = 144,
              kEndArg = 148, kCopy = 164, kValues = 176, kStartValues = 212, kFollowUp = 248, kArrayBytes = 252;
constexpr u32 kByteValue = 164, kByteMode = 168, kBytePreviewed = 172, kByteEdited = 176, kByteStart = 180,
              kByteBytes = 184;
constexpr u32 kListBytes = 164;
} // namespace values

// Guest arithmetic helpers.
inline s32 S(u32 v) { return static_cast<s32>(v); }
} // namespace dialogs

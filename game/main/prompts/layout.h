// Record layouts and constants of the prompt library. Byte offsets into guest
// records; the records themselves stay in guest memory. The save side: the save
// identity and header, the save image, backup requests, the options and link
// records, the message log and its windows. The screens: the shared prompt
// block and its text box, the choice menu, panel H, the storage-list globals and
// work object, the record list, the storage withdraw dialog, the member menu and
// member choice screen, the kind-I panel and the message process.
#pragma once

#include "game/declarations/hooks.h"
#include "game/declarations/main.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/sound/interface_sounds.h"
#include "game/main/variables/layout.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace prompts {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using windows::kNoWindowWord;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;

using namespace fen::regs;

// MemAlloc kinds.
constexpr u32 kHeapLog = 0, kHeapSave = 5;

// SaveIdent: the game id and the save mode.
constexpr u32 kIdentGameId = 0, kIdentMode = 4;
constexpr u32 kNoGameId = 0xFFFFFFFF;
// SaveHeaderBlock (48 bytes), also the first 48 bytes of the header area.
constexpr u32 kHeaderChecksum = 0, kHeaderSignature = 4, kHeaderVersion = 36, kHeaderState = 40,
              kHeaderProgressA = 44, kHeaderProgressB = 45;
constexpr u32 kHeaderBlockBytes = 48, kSignatureChars = 32;

// BitStream (on the caller's stack).
using gamevars::kStreamSize, gamevars::kStreamBitIndex;

// GameOptions10 and LinkRecord.
constexpr u32 kOptionsBytes = 10, kLinkRecordBytes = 496;

// Backup memory: 256-byte pages, the card library's request words.
constexpr u32 kPageShift = 8, kPageBytes = 256;
constexpr u32 kBackupTries = 4, kBackupPriority = 19, kDeviceKindUsable = 1;
constexpr u32 kRequestRead = 6, kReadCount = 1, kReadMode = 0;
constexpr u32 kRequestWrite = 8, kWriteCount = 10, kWriteMode = 2;
constexpr u32 kProbeReadBytes = 128, kProbeBufferBytes = 512;
// Results of the raw requests and of the checked pair.
constexpr u32 kRawOk = 0, kRawFailed = 3, kRawProbeFailed = 4;
constexpr u32 kCheckedOk = 0, kCheckedReadFailed = 1, kCheckedBadSum = 2;
constexpr u32 kCheckedProbeFailed = 1, kCheckedWriteFailed = 2;
// Save and header statuses.
constexpr u32 kStatusVersion = 4, kStatusSignature = 5, kStatusSection = 3;
constexpr u32 kHeaderAreaBytes = 256;
// SaveProbeRecord: the probed mode, the probe status, the copy index.
constexpr u32 kProbeMode = 0, kProbeStatus = 4, kProbeCopyIndex = 8;
constexpr u32 kProbeBytes = 56;

// SaveImage.
constexpr u32 kImageSignature = 4, kImageVersion = 36, kImageGameId = 40, kImageMode = 44, kImageRandom = 48,
              kImagePrinterByte = 52, kImageGameVars = 56, kImageChecks = 1080, kImageArea = 1124;
constexpr u32 kGameVarAreaBytes = 1024;
constexpr u32 kCopy1Page = 200, kArea400Page = 400;
constexpr u32 kSaveKindNoHeader = 2, kSaveKindKeep = 3;

// MsgLogBlock (0x39C0 bytes) and its 212-byte entries.
constexpr u32 kLogBlockBytes = 0x39C0, kLogEntries = 60, kLogEntryBytes = 212;
constexpr u32 kLogChanged = 0x31B0, kLogWindowAttached = 0x31B2, kLogRecording = 0x31B3, kLogNext = 0x31B8,
              kLogOwner = 0x31BC, kLogRawText = 0x31C0, kLogLineText = 0x35C0;
constexpr u32 kLogTextBytes = 1024;
constexpr u32 kEntryUsed = 0, kEntryAttribute = 1, kEntrySecond = 2, kEntryLine = 3, kEntryParams = 132;
constexpr u32 kEntryLineChars = 127;

// MsgLogWindow.
constexpr u32 kWinState = 0x11C, kWinId = 0x120, kWinClosedByPlayer = 0x124, kWinFilling = 0x128,
              kWinNoRedraw = 0x129, kWinLines = 0x12C, kWinMaxLines = 0x1F68, kWinLineSize = 0x1F6C,
              kWinLineCount = 0x1F70, kWinVisible = 0x1F72, kWinFirstVisible = 0x1F74, kWinHighlight = 0x1F78,
              kWinByte7A = 0x1F7A, kWinByte7B = 0x1F7B, kWinIndex = 0x1F7C, kWinDrawnTop = 0x1F7E, kWinTopY = 0x1F80,
              kWinScrollMark = 0x1F82, kWinValue8C = 0x1F8C, kWinWord90 = 0x1F90, kWinFits = 0x201C;
constexpr u32 kWinLineBytes = 129, kWinLineText = 128, kWinLineSpacing = 0x18;
// MsgLogViewerRec (20 bytes) and MsgLogLiveRec (96 bytes).
constexpr u32 kViewerRing = 4, kViewerCount = 10, kViewerVisible = 12, kViewerState = 16, kViewerRecBytes = 20;
constexpr u32 kLiveParams = 0, kLiveWord76 = 76, kLiveRing = 80, kLiveVisible = 86, kLiveCount = 88,
              kLiveRecBytes = 0x60;
// Window template (16 bytes) and kind-I flags.
constexpr u32 kTemplateBytes = 16, kTemplateWidth = 6, kTemplateIndex = 8, kTemplateObject = 12;
constexpr u32 kHideUpArrow = 0x20000000, kHideDownArrow = 0x40000000;

// The prompt and screen modules.

inline s32 S(u32 v) { return static_cast<s32>(v); }

// A window's result word once it ended.
constexpr u32 kWindowChosen = 0xFFFFFFFC, kWindowCancelled = 0xFFFFFFFB;

// PromptBlock (44 bytes), shared by the choice and the text prompt.
constexpr u32 kPromptBytes = 44;
constexpr u32 kPromptMenu = 16, kPromptState = 20, kPromptFlags = 24, kPromptCountdown = 28, kPromptChosen = 32,
              kPromptMenuFlags = 36, kPromptCursor = 40;
constexpr u32 kKeepMenuOpen = 0x400000;
constexpr u32 kWaitFlag = 0x400;

// ChoiceMenu (204 bytes).
constexpr u32 kChoiceBytes = 204;
constexpr u32 kChoiceWindow = 0, kChoiceTemplate = 4, kChoiceValue = 20, kChoiceCursor = 24, kChoiceItems = 28,
              kChoiceQuestion = 32, kChoicePrintFlags = 34, kChoiceParams = 36, kChoiceMenuFlags = 40,
              kChoiceOptions = 44, kChoiceHasOptions = 196, kChoiceState = 200;
constexpr u32 kOptionBytes = 152;

// PromptTextBox (112 bytes).
constexpr u32 kTextBoxBytes = 112;
constexpr u32 kTextBoxWindow = 0, kTextBoxTextId = 20, kTextBoxFlags = 104;

// WinHPanel (12 bytes).
constexpr u32 kPanelHBytes = 12;
constexpr u32 kPanelHWindow = 0, kPanelHResult = 4, kPanelHState = 8;

// G01Globals.
constexpr u32 kG01Kind = 0, kG01Position = 2, kG01Work = 4, kG01Marks = 8, kG01LastMode = 12, kG01Order = 16;
constexpr u32 kSlots = 1000;
constexpr u32 kOrderAll = 9, kOrderByKind = 5;

// G01Work (6336 bytes).
constexpr u32 kWorkBytes = 6336;
constexpr u32 kWorkMode = 0x000, kWorkList = 0x004, kWorkListWindow = 0x7d4, kWorkPanelH = 0x7d5,
              kWorkPanelH2 = 0x7d6, kWorkNotice = 0x7d7, kWorkOrderMenu = 0x7d8, kWorkKindMenu = 0x7d9,
              kWorkListParams = 0x7dc, kWorkKindParams = 0x874, kWorkState = 0x90c, kWorkCount = 0x910,
              kWorkKinds = 0x18b4, kWorkListParam = 0x18bc;

// G01MenuParams (152 bytes), as these screens fill it.
constexpr u32 kParamsBytes = 152;
constexpr u32 kParamsPosition = 0, kParamsWord4 = 4, kParamsHalf8 = 8, kParamsWord12 = 12, kParamsRoutineA = 116,
              kParamsRoutineB = 124;

// G01RecListGlobals and G01RecList (160 bytes).
constexpr u32 kRecListChosen = 0, kRecListObject = 4, kRecListMarks = 8;
constexpr u32 kRecListBytes = 160;
constexpr u32 kRecListMode = 0, kRecListWindow = 4, kRecListParams = 8;
constexpr u32 kRecMarks = 50;

// Side panels: info and extra (8 bytes), value (12 bytes).
constexpr u32 kPanelVariant = 0, kPanelDirty = 4, kPanelWindow = 5;
constexpr u32 kValuePanelBytes = 12;
constexpr u32 kValueRequested = 6, kValueShown = 8, kValueWindow = 10;

// StorageDlgBlock (1040 bytes).
constexpr u32 kDlgBytes = 1040;
constexpr u32 kDlgSlot = 0, kDlgState = 4, kDlgNext = 8, kDlgCountdown = 12, kDlgLastChoice = 16, kDlgTextBox = 20,
              kDlgList = 21, kDlgMenu = 22, kDlgDetail = 23, kDlgOuter = 24, kDlgParams = 28, kDlgResult = 108,
              kDlgItems = 112, kDlgDesc = 896, kDlgFlag = 902, kDlgValue = 904, kDlgPartner = 908, kDlgText = 912;
constexpr u32 kDlgItemBytes = 260;

// G01MenuARecord and its G01IdList.
constexpr u32 kMenuAPoll = 0x000, kMenuAWindow = 0x008, kMenuAItems = 0x00C, kMenuALines = 0x03C,
              kMenuAParams = 0x53C, kMenuAName = 0x58C, kMenuAMarker = 0x5CC, kMenuAList = 0x60C,
              kMenuAWord6DC = 0x6DC, kMenuAWord6E0 = 0x6E0, kMenuACursor = 0x6E8, kMenuACountA = 0x6EC,
              kMenuACountB = 0x6F0, kMenuAWord6F4 = 0x6F4, kMenuAWord6F8 = 0x6F8, kMenuAOutcome = 0x724;
constexpr u32 kIdListSource = 0, kIdListIds = 8, kIdListFlags = 24, kIdListCount = 28;
constexpr u32 kMenuAFlags = kMenuAList + kIdListFlags; // 0x624

// Grid mode: the entity pointer table of ModeState.
constexpr u32 kEntityTable = 0x12B28;
// Roster member records (104 bytes).
constexpr u32 kRosterMembers = 0x984C, kMemberBytes = 104, kMemberKind = 8, kMemberHeld = 0x3E;

// MemberScreen.
constexpr u32 kScreenMode = 0x000, kScreenMenu = 0x004, kScreenTitle = 0x72C, kScreenDetail = 0x72D,
              kScreenLine1 = 0x72E, kScreenLine2 = 0x82E, kScreenTitleText = 0x92E, kScreenFollowed = 0x930,
              kScreenRecIndex = 0x934, kScreenRecCopy = 0x938, kScreenState = 0x940;

// WinIPanel (236 bytes) and MsgProc (168 bytes).
constexpr u32 kIPanelBytes = 236, kIPanelRecord = 4, kIPanelRecordBytes = 232;
constexpr u32 kMsgBytes = 168;
constexpr u32 kMsgBox = 0, kMsgState = 4, kMsgText = 8, kMsgFlags = 12, kMsgParams = 16, kMsgCallback = 148,
              kMsgCallbackArg = 152;
constexpr u32 kMsgCallbackFlag = 0x100;

// Sounds by index into the game's sound-id table.
using sounds::kSoundConfirm, sounds::kSoundRefused, sounds::kSoundMark;

} // namespace prompts

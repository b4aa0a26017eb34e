// Record layouts and literal words of overlay 8, the program-download host that sends a program by radio to one other
// console.
//
// The scene's 16-byte state block and the link work block live on the game
// heap (kind 0); the scene pointer word, `Ov8LinkCtl`, `Ov8IndicatorCtl`, the
// driver records and the channel selection are globals of the overlay. Each
// routine reaches them through a literal word of its own, named here by the
// routine that reads it; they are read at each use.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/declarations/ov08.h"
#include "game/main/text/records.h"
#include "runtime/kit.h"

namespace ov08 {
using text::kParamBlockSize;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// Both blocks come from this heap kind.
constexpr u32 kHeapKind = 0;

// Ov8SceneState and the scene pointer word.
constexpr u32 kSceneBytes = 16;
constexpr u32 kScState = 0x00;    // u32: link state 0..11
constexpr u32 kScFinished = 0x04; // u32: 1 once the finishing step has completed
constexpr u32 kScChildren = 0x08; // u16: children to wait for
constexpr u32 kScTag = 0x0A;      // u16: second argument of the head
constexpr u32 kScActive = 0x0D;   // u8
constexpr u32 kHeadScenePool = 0x0233CAFC, kWaitScenePool = 0x0233CB34, kUpdateScenePool = 0x0233CCEC,
              kCancelScenePool = 0x0233CD14, kFinishScenePool = 0x0233CD38, kFinishStepScenePool = 0x0233CDA0,
              kActiveScenePool = 0x0233CDC4, kExitScenePool = 0x0233CDF4;
// The program table walked once the parent runs, and the text id T whose
// predecessor is the first description text (T itself the second).
constexpr u32 kUpdateDescTextPool = 0x0233CCF0, kUpdateProgramTablePool = 0x0233CCF4;

// Link states and the scene step's results.
constexpr u32 kStCreated = 0, kStDriverUp = 1, kStParked = 2, kStWaitConnect = 3, kStWaitEntry = 4, kStSending = 5,
              kStWaitReceived = 6, kStBooting = 7, kStCancelled = 8, kStFailed = 9, kStChildrenBooting = 10,
              kStFinishing = 11;
constexpr u32 kResRunning = 0, kResConnected = 1, kResFailed = 2, kResParked = 3, kResBooting = 4, kResDown = 5;

// Ov8LinkCtl.
constexpr u32 kLcEndReported = 0x00;    // u8: the manager reported state code 12
constexpr u32 kLcManagerStarted = 0x01; // u8
constexpr u32 kLcLinkOpen = 0x02;       // u8
constexpr u32 kLcWork = 0x04;           // u32: the Ov8LinkWork block, 0 = none
constexpr u32 kSetupLinkCtlPool = 0x0233D0E0, kPollLinkCtlPool = 0x0233D174, kParentStartLinkCtlPool = 0x0233D1EC,
              kRegisterLinkCtlPool = 0x0233D400, kShutdownLinkCtlPool = 0x0233D5A4, kWorkFreeLinkCtlPool = 0x0233D62C,
              kConnectedLinkCtlPool = 0x0233D640, kCountBootingLinkCtlPool = 0x0233D668,
              kBootStepLinkCtlPool = 0x0233D6BC, kCountSendingLinkCtlPool = 0x0233D6E4,
              kSendStepLinkCtlPool = 0x0233D738, kCountEnteredLinkCtlPool = 0x0233D784,
              kEntryStepLinkCtlPool = 0x0233D814, kCountReceivedLinkCtlPool = 0x0233D83C,
              kExpectedLinkCtlPool = 0x0233D850, kDisconnectLinkCtlPool = 0x0233D890, kRemoveLinkCtlPool = 0x0233D908,
              kUserGetLinkCtlPool = 0x0233D950, kOpenFlagLinkCtlPool = 0x0233D960, kHandlerLinkCtlPool = 0x0233DB5C;
// Size of Ov8LinkWork, the manager's work area and the parent state handler's address.
constexpr u32 kSetupWorkBytesPool = 0x0233D0DC, kParentStartManagerPool = 0x0233D1F0,
              kParentStartHandlerPool = 0x0233D1F4;

// Ov8LinkWork.
constexpr u32 kLwError = 0x00; // u8: the poll met driver state 9
constexpr u32 kLwSpare1 = 0x01, kLwSpare2 = 0x02;
constexpr u32 kLwShutdownStep = 0x04; // u32: 0..3
constexpr u32 kLwPlayers = 0x0A;      // u16: player count including this console
constexpr u32 kLwExpected = 0x0C;     // u16: expected children
constexpr u32 kLwChildIds = 0x0E;     // u16 per child: association id, 0 = none
constexpr u32 kLwConnected = 0x10;    // s16
constexpr u32 kLwChildFlags = 0x12;   // u8 per child: the stage bits below
constexpr u32 kLwOwner = 0x14;        // 22-byte Ov8UserRecord of this console's owner
constexpr u32 kLwOwnerNameLength = 0x15, kLwOwnerName = 0x16;
constexpr u32 kLwTag = 0x2A;                                                // u16: tag value for the manager's start
constexpr u32 kLwAutoAccept = 0x2C, kLwAutoSend = 0x2D, kLwAutoBoot = 0x2E; // u8
constexpr u32 kLwLastCode = 0x30;                                           // u16: last state code from the manager
constexpr u32 kLwChannel = 0x32;                                            // u16: 0xFFFF until picked
constexpr u32 kLwChildRecords = 0x34;                                       // Ov8ChildRecord per child, 30 bytes
constexpr u32 kLwChildAddress = 0x4A;                                       // 6-byte hardware address of child 0
constexpr u32 kLwChildAid = 0x50;                                           // u16: association id in child 0's record
constexpr u32 kLwSlots = 0x54;                                              // three Ov8ProgramSlot records
constexpr u32 kLwScanStarted = 0xD14;                                       // u8: the shut-down resets the driver
constexpr u32 kNoChannel = 0xFFFF;
constexpr u32 kChildRecordBytes = 30, kUserRecordBytes = 22, kUserRecordHalves = 11, kHardwareAddressBytes = 6;
constexpr u32 kChildEntered = 0x1, kChildSending = 0x2, kChildReceived = 0x4, kChildBooting = 0x8;

// Ov8ProgramSlot and the Ov8ProgramInfo at its start.
constexpr u32 kSlotCount = 3, kSlotBytes = 0x440;
constexpr u32 kSlotPath = 0x00, kSlotNameText = 0x04, kSlotDescText = 0x08, kSlotGroupId = 0x14,
              kSlotPlayerLimit = 0x18;
constexpr u32 kInfoBytes = 60;
constexpr u32 kSlotImage = 0x3C; // u32: image buffer, 0 = slot free
constexpr u32 kSlotName = 0x40, kSlotDesc = 0x240;
constexpr u32 kSlotDescEnd = 0x440;
// Ov8ProgramEntry of the program table.
constexpr u32 kEntryBytes = 68;
constexpr u32 kEntryNameId = 0x00, kEntryParams = 0x04, kEntryInfo = 0x08;
constexpr u32 kEntryParamWord = 0x04; // word of the parameter record the texts take
constexpr u32 kRegisterImageBytesPool = 0x0233D404;
// Text formatting of the name and description.
constexpr u32 kTextBytes = 0x100, kTextFlags = 0x400;
constexpr u32 kLineFeed = 10;
// FsFile record and its open bit.
constexpr u32 kFileRecordBytes = 0x48, kFileFlags = 0x0C, kFileOpenBit = 0x10;

// State codes the manager reports for a child, and the request types.
constexpr u32 kCodeRemoved = 3, kCodeReceived = 7, kCodeConnected = 10, kCodeDisconnect = 11, kCodeEnded = 12,
              kCodeReadyToSend = 14;
// The manager's event record of a connecting child: its hardware address.
constexpr u32 kEvChildAddress = 0x0A;
constexpr u32 kRequestAccept = 1, kRequestSend = 2, kRequestBoot = 3;
constexpr u32 kParentParamValue = 0x100, kStartMode = 2, kLookupMode = 1;

// The far-call stubs' targets.
constexpr u32 kFarCallCTargetPool = 0x0233D744, kFarCallATargetPool = 0x0233D750, kFarCallBTargetPool = 0x0233D75C;

// Ov8DriverCtl.
constexpr u32 kDcInUse = 0x00;      // u16
constexpr u32 kDcCleared04 = 0x04;  // u16
constexpr u32 kDcGroupId = 0x08;    // u32
constexpr u32 kDcState = 0x0C;      // u32: driver state
constexpr u32 kDcChangeHook = 0x10; // u32: state-change routine (new, old), 0 = none
constexpr u32 kDcCleared18 = 0x18;
constexpr u32 kDcError = 0x20; // u32: first error of an episode
constexpr u32 kDcTrace = 0x24; // u32: trace routine, 0 = none
constexpr u32 kDcCleared28 = 0x28;
constexpr u32 kSetStateCtlPool = 0x0233DBD0, kSetStateNamesPool = 0x0233DBD4, kSetStateFromFormatPool = 0x0233DBD8,
              kSetStateToFormatPool = 0x0233DBDC, kSetErrorStateCtlPool = 0x0233DBFC, kSetErrorCtlPool = 0x0233DC00,
              kGroupIdCtlPool = 0x0233DC84, kStateCtlPool = 0x0233DC94, kMeasureDoneCtlPool = 0x0233DEBC,
              kPickCtlPool = 0x0233DFE8, kOpenCtlPool = 0x0233E0E0, kResetCtlPool = 0x0233E1CC,
              kCloseCtlPool = 0x0233E228;

// Ov8DriverCfg.
constexpr u32 kCfgOpened = 0x00;     // u16
constexpr u32 kCfgIndication = 0x18; // u32: indication routine
constexpr u32 kCfgReadyHook = 0x20;  // u32: routine run after a reset, 0 = none
constexpr u32 kOpenCfgPool = 0x0233E0D4, kResetDoneCfgPool = 0x0233DC4C, kOpenDoneCfgPool = 0x0233E168;
// What the open clears and hands the driver.
constexpr u32 kOpenDefaultIndicationPool = 0x0233E0D8, kOpenSmallRecordPool = 0x0233E0DC,
              kOpenBufferAPool = 0x0233E0E4, kOpenBufferBPool = 0x0233E0E8, kOpenBufferCPool = 0x0233E0EC,
              kOpenDriverWorkPool = 0x0233E0F0, kOpenDonePool = 0x0233E0F4;
constexpr u32 kOpenBufferABytes = 0x400, kOpenBufferBBytes = 0xC0, kOpenBufferCBytes = 0x18;
constexpr u32 kDriverInitMode = 2;
// Completion routines of the other requests, and the reset's port record.
constexpr u32 kMeasureDonePool = 0x0233DDF8, kResetPortPool = 0x0233E1D0, kResetDonePool = 0x0233E1D4,
              kCloseDonePool = 0x0233E22C;

// Driver states.
constexpr u32 kDrvClosed = 0, kDrvReady = 1, kDrvBusy = 3, kDrvPortOpen = 5, kDrvMeasured = 7, kDrvError = 9,
              kDrvFatal = 10;
// Request code of an accepted request; event record fields.
constexpr u32 kAccepted = 2;
constexpr u32 kEvResult = 0x02, kEvChannel = 0x08, kEvRatio = 0x0A;
constexpr u32 kIndicationFatal = 8;
// Errors the overlay records of its own.
constexpr u32 kErrNotReady = 3, kErrNoChannelAllowed = 22, kErrNoChannelLeft = 24;
constexpr u32 kChannelsNotReady = 0x8000, kLastChannel = 16;
// The measurement's fixed arguments.
constexpr u32 kMeasureKind = 3, kMeasureArg = 17, kMeasureTime = 30;

// Ov8ChannelSel.
constexpr u32 kCsCandidates = 0x02; // u16: bit n = channel n + 1
constexpr u32 kCsBest = 0x08;       // u16: best busy ratio so far
constexpr u32 kCsChosen = 0x0C;     // u16
constexpr u32 kCsSeed = 0x14;       // u32
constexpr u32 kScanSelPool = 0x0233DD4C, kMeasureDoneSelPool = 0x0233DEC4, kPickSelPool = 0x0233DFEC;
constexpr u32 kScanCounterPool = 0x0233DD44, kScanMultiplierPool = 0x0233DD48, kPickMultiplierPool = 0x0233DFF0;
constexpr u32 kMeasureTraceFormatPool = 0x0233DEC0, kPickTraceFormatPool = 0x0233DFF4;
constexpr u32 kSeedIncrement = 12345, kRatioStart = 101;

// Ov8IndicatorCtl.
constexpr u32 kIcStarted = 0x00, kIcShown = 0x01;
constexpr u32 kStartIndicatorPool = 0x0233CE68, kShowIndicatorPool = 0x0233CE78, kUpdateIndicatorPool = 0x0233CECC,
              kStopIndicatorPool = 0x0233CF00;

// Ov8PromptObj (the caller's).
constexpr u32 kPoMode = 0x00, kPoStarted = 0xE0, kPoDeadline = 0xE8;
constexpr u32 kPromptFrames = 120, kPromptStartMode = 10;
constexpr u32 kCancelKeys = 0x2; // B alone

} // namespace ov08

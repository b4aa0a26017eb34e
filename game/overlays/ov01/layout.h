// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's
// driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "game/main/base/heap/kinds.h"
#include "game/main/windows/layout.h"
#include "runtime/kit.h"

namespace ov01 {
using memalloc::kWorkHeapKind;
using windows::kNoWindow;
using fen::s16;
using fen::s32;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// ---- Link layer ------------------------------------------------------------
// The link target-state machine over overlay 0's driver commands, the
// exchange work record over overlay 0's block-transfer module, the link
// indicators and the byte-order routines. Every record is static data of the
// overlay, reached through the pool words listed with the routines that read
// them.

// Ov1LinkState, the one link record.
constexpr u32 kLsMinMeasure = 0;    // u16 lowest channel measurement of the run (101 at its start)
constexpr u32 kLsStamp = 2;         // u16 low half of the time stamp of the host request
constexpr u32 kLsSharingMode = 4;   // u16 fourth argument of the set-up
constexpr u32 kLsChannel = 6;       // u16 chosen channel
constexpr u32 kLsOwnSlot = 8;       // u16 own slot number (0 as host)
constexpr u32 kLsWord12 = 12;       // third argument of the set-up
constexpr u32 kLsDriverWork = 16;   // 3872-byte driver work block
constexpr u32 kLsSharingOn = 20;    // data sharing running
constexpr u32 kLsEventHandler = 24; // guest routine, 0 = none
constexpr u32 kLsRecvBlock = 28;
constexpr u32 kLsHostParams = 32; // 64 bytes, aligned inside the block at +36
constexpr u32 kLsHostParamsBlock = 36;
constexpr u32 kLsScanParams = 40;  // 32 bytes, aligned inside the block at +112
constexpr u32 kLsRecvHandler = 44; // guest routine (slot, data, size), 0 = none
constexpr u32 kLsSharing = 48;     // the sharing buffers exist and the exchange shares data
constexpr u32 kLsSendSize = 52;
constexpr u32 kLsScanResultBlock = 56;
constexpr u32 kLsSendBuf = 60;
constexpr u32 kLsSendBlock = 64;
constexpr u32 kLsRecvSize = 68;
constexpr u32 kLsRecvBuf = 72;
constexpr u32 kLsConfig = 76; // Ov1LinkConfig, owned by the caller of the set-up
constexpr u32 kLsShare1 = 80;
constexpr u32 kLsShare1Block = 84;
constexpr u32 kLsShare2 = 88;
constexpr u32 kLsShare2Block = 92;
constexpr u32 kLsScanMode = 96;    // 0 browse, else join the first suitable host
constexpr u32 kLsBrowse = 100;     // guest routine given each found host while browsing
constexpr u32 kLsMeasure = 104;    // measure the channels at the next host start
constexpr u32 kLsScanResult = 108; // aligned inside the block at +56
constexpr u32 kLsScanParamsBlock = 112;
constexpr u32 kLsSendReady = 116;
constexpr u32 kLsTarget = 120;
constexpr u32 kLsState = 124;

// Values of kLsState (and of kLsTarget).
constexpr u32 kLinkStopped = 0, kLinkIdle = 1, kLinkError = 2, kLinkBusy = 3, kLinkHost = 4, kLinkChild = 5;

// Ov1LinkStatus.
constexpr u32 kStatusLastError = 4, kStatusDisconnect = 8;
// Ov1LinkRequest.
constexpr u32 kReqAnnounceLength = 0, kReqJoinFilter = 12, kReqHostRecord = 16, kReqAnnounce = 20;
// Ov1LinkConfig.
constexpr u32 kCfgGroupId = 8, kCfgChildren = 16, kCfgScanChannel = 50, kCfgHostSendSize = 52, kCfgChildSendSize = 54;
constexpr u32 kCfgTemplateBytes = 64;
// Ov1HostParams (the 64-byte block of driver command 7).
constexpr u32 kHpAnnounce = 0, kHpAnnounceLength = 4, kHpStamp = 12, kHpMacValue = 24, kHpChannel = 50,
              kHpSendSize = 52;
// Ov1ScanParams (driver command 10).
constexpr u32 kSpResult = 0, kSpChannel = 4, kSpMacValue = 6, kSpFilter = 8, kSpFilterBytes = 6;
// The scan result record of a found host.
constexpr u32 kScanAnnounceLength = 60, kScanCount = 64, kScanGroupId = 68, kScanFlags = 75;
constexpr u32 kScanResultBytes = 192;
// The driver's result record.
constexpr u32 kEvCode = 0, kEvResult = 2, kEvKind4 = 4, kEvKind8 = 8, kEvValue10 = 10, kEvData = 12, kEvSize = 16,
              kEvSlot = 18;
// The port the link exchanges its data on, and the sharing port.
constexpr u32 kLinkPort = 13, kSharingPort = 12;

// Pool words of the link routines (each holds the address named).
constexpr u32 kHeadStatusPool = 0x0232952C, kDisconnectClearStatusPool = 0x02329540, kAbortStatePool = 0x02329568,
              kLastErrorGetStatusPool = 0x02329578, kLastErrorClearStatusPool = 0x0232958C;
constexpr u32 kMeasureDonePool = 0x023295C0, kMeasureDoneStatePool = 0x02329618;
constexpr u32 kInitStatusPool = 0x02329828, kInitStatePool = 0x0232982C;
constexpr u32 kShutdownStatePool = 0x023298E0, kShutdownStatusPool = 0x023298E4;
constexpr u32 kReqHostRequestPool = 0x02329994, kReqHostStatePool = 0x02329998;
constexpr u32 kReqChildRequestPool = 0x02329A30, kReqChildStatePool = 0x02329A34;
constexpr u32 kReqStopStatePool = 0x02329AA4, kReqIdleStatePool = 0x02329B14;
constexpr u32 kStateGetPool = 0x02329B24, kOwnSlotGetPool = 0x02329B34;
constexpr u32 kSendHostStatePool = 0x02329B6C, kSendChildStatePool = 0x02329BA4;
constexpr u32 kSetRecvStatePool = 0x02329BB4, kSetEventStatePool = 0x02329BC4;
constexpr u32 kHostParamsStatePool = 0x02329C2C, kHostParamsRequestPool = 0x02329C30;
constexpr u32 kScanParamsStatePool = 0x02329CA4, kScanNextStatePool = 0x02329D28;
constexpr u32 kOnStartDoneStatePool = 0x02329DA8;
constexpr u32 kOnStopDoneStatePool = 0x02329E5C, kOnStopDoneRequestPool = 0x02329E60;
constexpr u32 kOnStepUpDoneStatePool = 0x02329FC0, kOnStepUpDoneRequestPool = 0x02329FC4;
constexpr u32 kOnStepDownDoneStatePool = 0x0232A044;
constexpr u32 kOnIndicationStatePool = 0x0232A074;
constexpr u32 kOnResetDoneStatePool = 0x0232A18C, kOnResetDoneRequestPool = 0x0232A190;
constexpr u32 kOnHostParamsDoneStatePool = 0x0232A240, kOnHostParamsDoneStatusPool = 0x0232A244,
              kOnHostParamsDoneEventPool = 0x0232A248;
constexpr u32 kOnHostEventStatePool = 0x0232A378, kOnHostEventStatusPool = 0x0232A37C;
constexpr u32 kOnScanEventStatePool = 0x0232A524, kOnScanEventRequestPool = 0x0232A528;
constexpr u32 kOnScanEndDoneStatePool = 0x0232A5DC;
constexpr u32 kOnConnectEventStatePool = 0x0232A748, kOnConnectEventStatusPool = 0x0232A74C;
constexpr u32 kOnExchangeEventStatePool = 0x0232A8B4;
constexpr u32 kCmd33DonePool = 0x0232A8D8, kOnCmd33DoneStatePool = 0x0232A930;
constexpr u32 kOnSendDoneStatePool = 0x0232A970, kOnReceiveStatePool = 0x0232AA88;
constexpr u32 kStepStartDonePool = 0x0232AAB4, kStepStartStatePool = 0x0232AAB8;
constexpr u32 kStepStopDonePool = 0x0232AAE4, kStepStopStatePool = 0x0232AAE8;
constexpr u32 kStepUpStatePool = 0x0232AB20, kStepUpDonePool = 0x0232AB24;
constexpr u32 kStepDownDonePool = 0x0232AB50, kStepDownStatePool = 0x0232AB54;
constexpr u32 kStepIndicationPool = 0x0232AB80, kStepIndicationStatePool = 0x0232AB84;
constexpr u32 kCmdIssueStatePool = 0x0232ABF8, kCmdIssueDonePool = 0x0232ABFC;
constexpr u32 kStepHostParamsDonePool = 0x0232AC28, kStepScanDonePool = 0x0232AC54, kStepScanEndDonePool = 0x0232AC74;
constexpr u32 kStepConnectRequestPool = 0x0232ACCC, kStepConnectStatePool = 0x0232ACD0,
              kStepConnectDonePool = 0x0232ACD4;
constexpr u32 kStepExchangeStatePool = 0x0232AD54, kStepExchangeRecvPool = 0x0232AD58,
              kStepExchangeDonePool = 0x0232AD5C;
constexpr u32 kSendDataDonePool = 0x0232ADB4, kSendDataContextPool = 0x0232ADB8, kSendDataStatePool = 0x0232ADBC;

// Sizes of the link's blocks.
constexpr u32 kDriverWorkBytes = 3872, kHostParamsBlockBytes = 96, kScanParamsBlockBytes = 64,
              kScanResultBlockBytes = 224, kShare1Bytes = 2112, kShare2Bytes = 544;
// The lowest measurement a run starts from: any real value lies below it.
constexpr u32 kMeasureCeiling = 101;
// The link's blocks are handed to the driver 32-aligned.
constexpr u32 Align32(u32 x) { return (x + 31) & ~31u; }

// Ov1ExchangeHolder: the live exchange work record and the latched error.
constexpr u32 kHolderWork = 0, kHolderError = 4;
// Ov1ExchangeWork (352 bytes from MemAlloc kind 0, zero-filled).
constexpr u32 kXwBytes = 352, kXwHeapKind = 0;
constexpr u32 kXwOwnBlock = 0, kXwRecvArea = 4;
constexpr u32 kXwJoined = 8, kXwJoined2 = 9, kXwFlag10 = 10, kXwRunning = 11, kXwReadyLatch = 12, kXwSendOk13 = 13,
              kXwFlag14 = 14, kXwConnected = 15, kXwPolling = 16, kXwDisconnect = 17, kXwEarlyData = 18, kXwDone = 19,
              kXwFailed = 20, kXwSendOk21 = 21, kXwFlag22 = 22;
constexpr u32 kXwRole = 24;         // 0 host, 1 child
constexpr u32 kXwRegistration = 28; // 52 bytes the block-transfer module links into its list
constexpr u32 kXwDescriptions = 80, kXwDestinations = 144, kXwWorkAreas = 208; // 16 words each, by peer
constexpr u32 kXwTargetMask = 272;                                             // u16
constexpr u32 kXwHandlers = 276;                                               // 4 words: message kinds 1 to 4
constexpr u32 kXwPeerMask = 292;                                               // u16, host: the joined children
constexpr u32 kXwRawLength = 300, kXwEarlyLength = 302, kXwOwnSize = 304, kXwAreaSize = 306,
              kXwPeerSize = 308; // u16 each
constexpr u32 kXwWord312 = 312, kXwWord316 = 316, kXwWord320 = 320, kXwWord324 = 324, kXwCountdown = 328,
              kXwLinkLevel = 332, kXwWord336 = 336, kXwSendError = 340, kXwError = 344;
constexpr u32 kXwSending = 348, kXwSendOwed = 349, kXwModuleOpen = 350; // u8 each
constexpr u32 kEarlyDataBytes = 512;
constexpr u32 kHostPacketBytes = 256, kChildPacketBytes = 32;
constexpr u32 kSharedDataBytes = 2000;

// Pool words of the exchange routines.
constexpr u32 kCreateHolderPool = 0x0232AEC0, kCreateEarlyHostPool = 0x0232AEC4, kCreateEarlyChildPool = 0x0232AEC8,
              kCreateWord320Pool = 0x0232AECC, kCreateConfigPool = 0x0232AED0;
constexpr u32 kOpenEventPool = 0x0232AF3C, kOpenIsoPool = 0x0232AF40, kOpenHostRecvPool = 0x0232AF44,
              kOpenChildRecvPool = 0x0232AF48;
constexpr u32 kCloseBufferPool = 0x0232B204, kCloseMaskPool = 0x0232B208, kCloseWordPool = 0x0232B20C;
constexpr u32 kCancelMaskPool = 0x0232B268;
constexpr u32 kDestroyBufferPool = 0x0232B374, kDestroyMaskPool = 0x0232B378, kDestroyWordPool = 0x0232B37C;
constexpr u32 kErrorLatchHolderPool = 0x0232C09C;
constexpr u32 kStartInfoPool = 0x0232B534, kStartIdPool = 0x0232B538, kStartIsoPool = 0x0232B53C;
constexpr u32 kMessageIsoPool = 0x0232B5CC;
constexpr u32 kRawBlockPool = 0x0232B8A4, kEarlyHostPool = 0x0232B95C, kEarlyChildPool = 0x0232B9E4;
constexpr u32 kIsoDescriptionPool = 0x0232BD40, kIsoResultIsoPoolA = 0x0232BD44, kIsoResultIsoPoolB = 0x0232BD48,
              kIsoWorkAreaPool = 0x0232BD4C, kIsoFailWordPool = 0x0232BD50;
constexpr u32 kHostPacketPool = 0x0232BD94, kChildPacketPool = 0x0232BDD8;
// IsoResult, the block-transfer module's result record.
constexpr u32 kIrCode = 4, kIrPeerBit = 10, kIrField = 20, kIrPayload = 21, kIrLength = 29;
// A peer's block description: identifier and size.
constexpr u32 kDescId = 0, kDescSize = 4;
// The driver's link event record as the exchange reads it (u16 each).
constexpr u32 kLeCode = 0, kLeResult = 2, kLeKind4 = 4, kLeKind8 = 8, kLePeer = 16;

// Ov1IconState (one for the link icon, one for the figure).
constexpr u32 kIconPending = 0, kIconShown = 1;
// Fields of the animated display object the indicators set.
constexpr u32 kObjAttr = 2, kObjX = 28, kObjY = 30, kObjField56 = 56, kObjSeqA = 118, kObjSeqB = 120;
// Pool words of the link icon's routines.
constexpr u32 kIconLoadStatePool = 0x0232C0FC, kIconLoadTablePool = 0x0232C100, kIconLoadNamePool = 0x0232C104,
              kIconLoadHandlePool = 0x0232C108;
constexpr u32 kIconReleaseHandlePool = 0x0232C13C, kIconReleaseTablePool = 0x0232C140,
              kIconReleaseStatePool = 0x0232C144;
constexpr u32 kIconShowObjectPool = 0x0232C1CC, kIconShowHandlePool = 0x0232C1D0, kIconShowStatePool = 0x0232C1D4;
constexpr u32 kIconSeqStatePool = 0x0232C23C, kIconSeqObjectPool = 0x0232C240;
constexpr u32 kIconHideStatePool = 0x0232C2DC, kIconHideObjectPool = 0x0232C2E0;
// Pool words of the figure's routines.
constexpr u32 kFigLoadStatePool = 0x0232C360, kFigLoadTablePool = 0x0232C364, kFigLoadHandlePool = 0x0232C368,
              kFigLoadKindPool = 0x0232C36C;
constexpr u32 kFigReleaseHandlePool = 0x0232C3A0, kFigReleaseTablePool = 0x0232C3A4,
              kFigReleaseStatePool = 0x0232C3A8;
constexpr u32 kFigShowObjectPool = 0x0232C448, kFigShowHandlePool = 0x0232C44C, kFigShowStatePool = 0x0232C450;
constexpr u32 kFigPoseStatePool = 0x0232C4D0, kFigPoseObjectPool = 0x0232C4D4;
constexpr u32 kFigHideStatePool = 0x0232C570, kFigHideObjectPool = 0x0232C574;
// The group identifier table: 8-byte entries by mode.
constexpr u32 kGroupIdTablePool = 0x0232C0C8;
// ---- Routines other overlays call -------------------------------------------
// The wireless session, block transfers, link pair, flags and mode codes that
// the scene overlays reach by constant address. Each module finds its record
// through a handle block of its own: a literal word names the block, and word
// +4 of the block holds the record's address (read on every call).
constexpr u32 kHandleRecord = 0x04;
// Word +8 of the link module's handle block, cleared by a pair proposal.
constexpr u32 kHandleLinkWord8 = 0x08;
// The record behind the handle block named by the literal word at `pool`.
inline u32 HandleRecord(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kHandleRecord); }

// Ov1SessionWork (overlay 1's wireless session and its block transfers).
constexpr u32 kSwMode = 0x00;         // u32: mode code (19 when the open passes on, 18 by a send start)
constexpr u32 kSwNextMode = 0x04;     // u32: follow-up mode code, 8 after the extra set-up, else 7
constexpr u32 kSwState = 0x0C;        // u32: session state 0..12
constexpr u32 kSwExtraRequest = 0x10; // u8: extra set-up wanted once the begin succeeds
constexpr u32 kSwExtraDone = 0x11;    // u8: 1 after the extra set-up
constexpr u32 kSwOpenParams = 0x14;   // parameter block handed to Ovl0SessOpen
constexpr u32 kSwOpen = 0x28;         // u8: session open
constexpr u32 kSwJoined = 0x29;       // u8
constexpr u32 kSwReady = 0x2A;        // u8
constexpr u32 kSwEndRequested = 0x2B; // u8
constexpr u32 kSwReadySeen = 0x2C;    // u8: set with kSwReady
constexpr u32 kSwEndMarker = 0x30;    // u32: 8 when the step ends a session itself
constexpr u32 kSwResult = 0x38;       // u32: result code
constexpr u32 kSwDetail = 0x3C;       // u32: result detail
constexpr u32 kSwSendStage = 0x44;    // u32: send sub-state 0..4
constexpr u32 kSwBlockCount = 0x48;   // s32: blocks to send, written by Ovl0SendListFill
constexpr u32 kSwBlockIndex = 0x4C;   // s32: block being sent
constexpr u32 kSwHeaders = 0x50;      // 16 x 176-byte block headers
constexpr u32 kSwHeaderBytes = 176;
constexpr u32 kSwHeaderLength = 172; // u32 in each header: its block's length
constexpr u32 kSwSendParam = 0xB50;  // u32: the argument of Ov1SendStart
constexpr u32 kSwRecvLength = 0xB54; // u32: received length, written by Ovl0RecvData
constexpr u32 kSwData = 0xB58;       // 16 x 1024-byte blocks; a received block lands at the first
constexpr u32 kSwDataBytes = 1024;
constexpr u32 kSwBlocks = 16;
constexpr u32 kSwCountdown = 0x4B58; // s32: counted in calls of the step routines
constexpr u32 kSwIdle = 0x4B60;      // u8: 1: the transfer steps only count inactivity down
constexpr u32 kSwPeerByteA = 0x4F61; // 16 x u8 from Ovl0IndexCallA
constexpr u32 kSwPeerByteB = 0x4F71; // 16 x u8 from Ovl0PeerQuery
constexpr u32 kSwPeerWord = 0x4F84;  // 16 x u32 from Ovl0IndexCallB
constexpr u32 kSwExtraArea = 0x4FC4; // area handed to Ovl0SessExtraSetup
constexpr u32 kSwPeers = 16;
// Session states.
constexpr u32 kSsIdle = 0, kSsBegin = 1, kSsBeginWait = 2, kSsEnding = 3, kSsOpen = 4, kSsOpenWait = 5,
              kSsModeWait = 6, kSsJoin = 7, kSsJoinWait = 8, kSsReady = 9, kSsReceive = 10, kSsSend = 11,
              kSsSendFailed = 12;
// Literal words naming the session module's handle block, one per routine.
constexpr u32 kSwStepPool = 0x02339F78, kSwErrorPollPool = 0x0233A83C, kSwRecvStepPool = 0x0233A308,
              kSwEndRequestPool = 0x0233A024, kSwSendStepPool = 0x0233A7F0, kSwClosePool = 0x0233A058,
              kSwRecvStartPool = 0x0233A11C, kSwSendStartPool = 0x0233A388, kSwPeerRefreshPool = 0x0233A8B0,
              kSwIdleOnPool = 0x02339950, kSwIdleOffPool = 0x02339980;
// Literal words holding the countdown starts, counted in calls.
constexpr u32 kSwSessionCountPool = 0x02339F7C, kSwRecvIdleCountPool = 0x0233A30C, kSwRecvStartCountPool = 0x0233A12C,
              kSwSendIdleCountPool = 0x0233A7F4, kSwSendStepCountPool = 0x0233A7F8,
              kSwSendStartCountPool = 0x0233A38C, kSwIdleOnCountPool = 0x02339954, kSwIdleOffCountPool = 0x02339984;

// Ov1LinkWork (the link pair and the module's two blocks).
constexpr u32 kLwRefusal = 0x2C;      // u32: 10 when a pair message was refused
constexpr u32 kLwPairX = 0x34;        // s32: own value
constexpr u32 kLwPairY = 0x38;        // s32: value held for the other console
constexpr u32 kLwAcknowledged = 0x3D; // u8
constexpr u32 kLwBlockA = 0x40, kLwBlockASize = 0x44, kLwBlockB = 0x48, kLwBlockBSize = 0x4C;
constexpr u32 kLwPairSendPool = 0x02338938, kLwBlockAFreePool = 0x02338974, kLwBlockBFreePool = 0x023389B0,
              kLwPairMaxPool = 0x023389D0;

// Ov1AuxWork: a flag byte; the record may be missing (handle word +4 = 0).
constexpr u32 kAwFlag = 0x3C;
constexpr u32 kAwGetPool = 0x02337CFC, kAwSetPool = 0x02337D14;

// Ov1SharedWork: mode codes as in Ov1SessionWork, and a byte of the link update.
constexpr u32 kShMode = 0x00, kShSavedMode = 0x04, kShLinkByte = 0x40;
constexpr u32 kShLinkUpdatePool = 0x02338C24;

// Ov1RecordHeader: the 4 bytes in front of every record the scenes guard with
// Ov1ByteSum8; the sum covers the payload after the header.
constexpr u32 kRhKind = 0, kRhSum = 3, kRhBytes = 4;
constexpr u32 kRhKind11 = 0x11;
constexpr u32 kRhPayload11 = 20;
// ---- Screens and panels ----------------------------------------------------
using fen::s64;
using fen::u64;

// Window, menu and text-box ids are signed bytes; this one marks a slot with none.
// Heap kinds of the screens' blocks: panels, and screen work blocks and lists.
constexpr u32 kPanelHeapKind = 15;
// The host request and creation/frame notices overlay 0's glue takes from a panel.
constexpr u32 kHostPanelCode = 16;
// Update routines of overlay 1's processes: go on, or end the process.
constexpr u32 kProcContinue = 1, kProcEnd = 4;

// Ov1PanelHandlers (36 bytes) and Ov1PanelRegistry.
constexpr u32 kPanelHandlersBytes = 36;
constexpr u32 kPhRelease = 8, kPhStatus = 12;
constexpr u32 kPrPending = 0, kPrPendingRec = 4, kPrBusy = 40, kPrCurrent = 44, kPrState = 80;
// The registry's pointer variable, through each routine's literal word; the default record.
constexpr u32 kRegistryResetPool = 0x0232E8D0, kRegistryBusyPool = 0x0232E998, kRegistryRegisterPool = 0x0232EA2C;
constexpr u32 kDefaultHandlersResetPool = 0x0232E8D4, kDefaultHandlersEqualPool = 0x0232E948;

// Ov1PanelC (12 bytes; family D's record has the same form).
constexpr u32 kPanelCBytes = 12;
constexpr u32 kPcFrameFlag = 0, kPcState = 4, kPcWindow = 8, kPcBusy = 9, kPcRedraw = 10, kPcClose = 11;
// The literal word that holds the address of family C's pointer variable.
constexpr u32 kPanelCPtrPool = 0x0232F97C;

// Ov1SeqGlobal: the main menu process's static record, through each routine's literal word.
constexpr u32 kSgWork = 0, kSgExitAction = 4, kSgSelection = 8;
constexpr u32 kSeqRequestPool = 0x023310E0, kSeqStartPool = 0x0233154C, kSeqListAAddPool = 0x023315F0,
              kSeqListAPickPool = 0x0233162C, kSeqListBAddPool = 0x023316C8, kSeqExitPool = 0x02331780,
              kSequencePool = 0x02332508;
constexpr u32 kSeqDescriptorPool = 0x023310DC;

// Ov1SeqWork (388 bytes): the main menu's windows, state and its three lists.
constexpr u32 kSeqWorkBytes = 388;
constexpr u32 kMwMainMenu = 0, kMwListBMenu = 1, kMwFixedMenu = 2, kMwListCMenu = 3, kMwTextBox = 4;
constexpr u32 kMwState = 8, kMwPending = 12, kMwHelpIndex = 16, kMwSelCurrent = 20;
constexpr u32 kMwListACount = 24, kMwListA = 28, kMwListAAttrs = 116, kMwListAHelp = 126;
constexpr u32 kMwListBCount = 148, kMwListB = 152, kMwListBAttrs = 240, kMwListBHelp = 250;
constexpr u32 kMwNoCurrent = 270, kMwFixedValue = 272, kMwListCCount = 276, kMwListCCursor = 280, kMwListC = 284,
              kMwListCAttrs = 372, kMwDelay = 384;
// A menu item list entry: u16 text id, u32 value.
constexpr u32 kItemBytes = 8, kItemText = 0, kItemValue = 4;
// Menu parameter record: value to pre-select, kind C settings, per-item attribute bytes.
constexpr u32 kMpSelect = 0, kMpHalf = 8, kMpWord = 12, kMpAttrs = 96, kMenuParamBytes = 100;

// Ov1InfoWork (1584 bytes): the information process's block.
constexpr u32 kInfoWorkBytes = 1584;
constexpr u32 kIwMode = 0, kIwElement = 4, kIwCurrentMode = 8, kIwLines = 12, kIwLineBytes = 256;
constexpr u32 kIwInfoWindow = 1548, kIwQuestionWindow = 1549, kIwAnswerMenu = 1550, kIwIcons = 1551,
              kIwIconCount = 13;
constexpr u32 kIwStatus = 1564; // six status bytes, then the overlay-0 flag at +1570
constexpr u32 kIwOvl0Flag = 1570, kIwState = 1572, kIwFrames = 1576, kIwAnswer = 1580;
// The block's static word, through each routine's literal word.
constexpr u32 kInfoStartPool = 0x023329C8, kInfoExitPool = 0x02332A7C, kInfoUpdatePool = 0x02332EDC;

// Ov1DigitEntry: the digit-entry dialog's work object.
constexpr u32 kDePrompt = 0, kDeDigitWindow = 1, kDeKeypadWindow = 2, kDeTitle = 3, kDeDone = 4, kDeDigits = 8,
              kDeKeyCursor = 20, kDePosCursor = 21, kDeRects = 22, kDeMode = 216, kDeWord220 = 220, kDePrefix = 224,
              kDePressTimer = 228;
constexpr u32 kDePositions = 12, kDeEmpty = 10, kDeRectBytes = 8, kDeKeyRectBase = 12, kDeRectCount = 24;
constexpr u32 kRectX = 0, kRectY = 2, kRectW = 4, kRectH = 6;

// Ov1PhraseRefs (8 bytes): the word text id table and the editor's work object.
constexpr u32 kRefsWordTable = 0, kRefsWork = 4;
// Ov1PhraseWork: the fields overlay 1's routines use.
constexpr u32 kPwMenuWindow = 0, kPwTextBox = 1, kPwPhraseWindow = 2, kPwLeave = 4, kPwActive = 8, kPwKindCount = 428,
              kPwKinds = 432, kPwResult = 440, kPwDefIds = 444, kPwDefCount = 2444, kPwPhraseA = 2448,
              kPwPhraseB = 2452;
// Ov1WordList (32 bytes).
constexpr u32 kWordListBytes = 32, kWordSlotBytes = 256;
constexpr u32 kWlSlots = 0, kWlEntries = 4, kWlHalves = 8, kWlCount = 12, kWlCapacity = 16, kWlCursor = 20,
              kWlCursorChars = 24, kWlLimit = 28;
// Words 0 to 251 come from the text id table; kind words and definition words follow.
constexpr u32 kTableWords = 252;

// --- The music display panel (panel family E) ---
// Ov1PanelE (648 bytes, heap kind 15): the object of the panel that follows
// overlay 9's track player; each routine reaches its pointer variable
// through a literal word of its own.
constexpr u32 kPanelESize = 648;   // from kPanelHeapKind, as every panel
constexpr u32 kPeFrameFlag = 0;    // u8: apply the display settings next frame
constexpr u32 kPeState = 4;        // u32: 0 to 8, family C's states
constexpr u32 kPeWindow = 8;       // s8: grid window, -2 none
constexpr u32 kPeLiveMode = 12;    // u32: display mode as overlay 9 last gave it
constexpr u32 kPeLiveCopy = 16;    // 52 bytes: the player record as overlay 9 last gave it
constexpr u32 kPeLiveChanged = 68; // u8: set with the live copy
constexpr u32 kPeShownMode = 72;   // u32
constexpr u32 kPeShownCopy = 76;   // 52 bytes: the copy the figures show
constexpr u32 kPeRedraw = 128;     // 4 x u8: redraw flags of figures 1 to 4
constexpr u32 kPeHeader = 132;     // 12 bytes: attribute mask shared by figures 1 to 3
constexpr u32 kPeSetSlot = 144;    // u16: resource slot of the figure set
constexpr u32 kPeExtraSlot = 146;  // u16: resource slot of the extra figure
constexpr u32 kPeFigure1 = 148, kPeFigure2 = 272, kPeFigure3 = 396, kPeFigure4 = 520; // 124-byte ObjRecs
constexpr u32 kPeBusy = 644, kPeRedrawRequest = 645, kPeCloseRequest = 646;           // u8
// Fields of an animated display object the panel writes.
constexpr u32 kFigFlags = 2, kFigX = 28, kFigY = 30, kFigWord56 = 56;
constexpr u32 kFigOwnParams = 0x20;    // flag: the object takes its attribute mask from the panel
constexpr u32 kPriorityClear = 0xF3FF; // the mask's priority bits 10 and 11 cleared
constexpr u32 kPeCreatePanelPool = 0x02330584, kPeCreateResTablePool = 0x02330588, kPeFigureSetNamePool = 0x0233058C,
              kPeExtraNamesPool = 0x02330590;
constexpr u32 kPeFreePanelPool = 0x0233063C, kPeFreeResTablePool = 0x02330640;
constexpr u32 kPeResetPanelPool = 0x023306D8, kPeUpdatePanelPool = 0x023309F0, kPeSetupPanelPool = 0x02330AC0,
              kPeLabelPool = 0x02330AC4, kPeGridPool = 0x02330AC8, kPeShowPanelPool = 0x02330D54,
              kPeFramePanelPool = 0x02330DFC;
// kPeLabelPool: the word the set-up hands the grid window's opener in r3
// (its r0 to r2 are 0); kPeGridPool: the grid table it draws.
// Display modes overlay 9 reports: 2 the track list, 3 the paired list.
constexpr u32 kShowTrackList = 2, kShowPairList = 3;
// Figure 3 sits at (136 + word48 / 2, 156).
constexpr u32 kMarkerX = 136, kMarkerY = 156;
// Overlay 9's Ov9Head while overlay 9 is loaded beside overlay 1.
constexpr u32 kOv9HeadAddress = 0x0233D964;
// Overlay 0's glue without translation: a panel was created; its frame flag was applied.
constexpr u32 kGlueCreated = 0x022BE64C, kGlueFrame = 0x022BE618;
constexpr u32 kPanelHostRequest = 16;
constexpr u32 kNoWindowId = 0xFFFFFFFE; // kNoWindow as a word

} // namespace ov01

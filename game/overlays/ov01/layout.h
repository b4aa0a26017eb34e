// Record layouts and literal words of overlay 1, the local wireless play front layer: the link layer over overlay 0's
// driver commands, the block exchange, the entry points other overlays call and the player-facing screens.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "game/declarations/ov01.h"
#include "runtime/kit.h"

namespace ov01 {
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
constexpr u32 kLinkHeapKind = 8;
// The lowest measurement a run starts from: any real value lies below it.
constexpr u32 kMeasureCeiling = 101;
// The link's blocks are handed to the driver 32-aligned.
constexpr u32 Align32(u32 x) { return (x + 31) & ~31u; }

} // namespace ov01

// The connection manager's layer-1 records: its one record in the caller's
// work area, the access-point descriptions and list, its states, results and
// notices; and the firmware flash access that reads and writes the
// connection settings.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// ConnMgrRecord: layer 1's one record, the caller's work area (8960 bytes,
// 32-aligned) reached through the word connMgrRecordPtr. Every layer-1
// routine reads that word's address from its own literal; ConnMgrInit's is
// the one the image is known by, and the others read it through the same.
constexpr u32 kConnMgrRecordPtrPool = 0x022D4B84;
constexpr u32 kConnMgrRecordBytes = 8960, kConnMgrRecordAlign = 32;
constexpr u32 kCmDrvWork = 0, kCmSendBuffer = 3840, kCmScanBuffer = 5376, kCmApDesc = 8512, kCmWepKeys = 8704;
constexpr u32 kCmWepMode = 8784, kCmWepKeyIndex = 8785;      // u8 each
constexpr u32 kCmState = 8800, kCmOptionFlags = 8804;        // u32 each
constexpr u32 kCmScanValueOverride = 8808;                   // u16
constexpr u32 kCmApListFrozen = 8810, kCmResetIssued = 8811; // u8 each
constexpr u32 kCmDmaChannel = 8812, kCmUserBuffer = 8816, kCmUserBufferSize = 8820, kCmApListReplaceOldest = 8824,
              kCmNotifyCallback = 8828; // u32 each
constexpr u32 kCmPendingOp = 8832;      // s16
constexpr u32 kCmLinkId = 8834;         // u16
constexpr u32 kCmScanCount = 8836, kCmScanParams = 8840, kCmLinkAlarm = 8908;
constexpr u32 kCmConnectFailStatus = 8952; // u16
constexpr u32 kCmScanBufferBytes = 1568, kCmWepKeysBytes = 80;

// ConnMgrCandidateDesc: the driver's 192-byte description of one access point.
constexpr u32 kConnMgrCandidateDescBytes = 192;
constexpr u32 kCdBssid = 4, kCdSsidLength = 10, kCdSsid = 12, kCdCaps = 46, kCdJoinFlags = 48, kCdMustBeZero = 60;
constexpr u32 kCdRetryFlags = 0x24;

// optionFlags: (value, given) bit pairs.
constexpr u32 kCoCmd12FourthShift = 16, kCoCmd12FifthShift = 18, kCoScanModeShift = 20, kCoSweepNoticeShift = 22;

// Layer-1 states and pending operations.
constexpr u32 kCmsInitialised = 1, kCmsOpening = 2, kCmsIdle = 3, kCmsStopping = 4, kCmsScanStarting = 5,
              kCmsScanning = 6, kCmsScanStopping = 7, kCmsConnecting = 8, kCmsConnected = 9, kCmsDisconnecting = 10,
              kCmsFailed = 11, kCmsWindDown = 12, kCmsClosing = 13;
constexpr u32 kCmOpOpen = 1, kCmOpStop = 2, kCmOpScanStart = 3, kCmOpScanStop = 4, kCmOpConnect = 5,
              kCmOpDisconnect = 6, kCmOpScanResult = 7, kCmOpSweep = 8, kCmOpClose = 9;

// Layer-1 results.
constexpr u32 kCmrDone = 0, kCmrRefused = 1, kCmrBusy = 2, kCmrStarted = 3, kCmrNoRequest = 4, kCmrNoDriver = 5,
              kCmrAreaTooSmall = 6, kCmrFailed = 7;

// Notice codes.
constexpr u32 kCmnCompleted = 0, kCmnEnded = 1, kCmnFailed = 7;

// ConnMgrNotice: 16 bytes on the reporter's stack.
constexpr u32 kCnOp = 0, kCnCode = 2, kCnWord1 = 4, kCnWord2 = 8, kCnSite = 12, kConnMgrNoticeBytes = 16;

// DrvReply as layer 1 reads it.
constexpr u32 kCmrpCommand = 0, kCmrpResult = 2, kCmrpKind = 4, kCmrpHalf6 = 6, kCmrpStatus = 8, kCmrpFrame = 8,
              kCmrpChannel = 10, kCmrpLinkId = 10, kCmrpCount = 14, kCmrpFailStatus = 14, kCmrpDescs = 16,
              kCmrpValues = 80;

// ConnMgrApList in the caller's buffer: header, then 208-byte ConnMgrApEntry slots.
constexpr u32 kAlNextId = 0, kAlHead = 4, kAlTail = 8, kAlEntries = 12, kConnMgrApListHeaderBytes = 12;
constexpr u32 kAeInUse = 0, kAeValue = 2, kAeId = 4, kAePrev = 8, kAeNext = 12, kAeDesc = 16;
constexpr u32 kConnMgrApEntryBytes = 208;

// The kernel's mutex as the send lock reads it: owner (0 = free) and lock count.
constexpr u32 kSendMutexOwner = 8, kSendMutexCount = 12;

// The open configuration handed to ConnMgrDriverOpen.
constexpr u32 kCcDmaChannel = 0, kCcBuffer = 4, kCcBufferSize = 8, kCcReplaceOldest = 12;

// ---- Firmware flash access ----
// SvcAuxFlashReply: the tag-4 reply record (code, arrived word).
constexpr u32 kFlashFifoTag = 4;
constexpr u32 kFrCode = 0, kFrArrived = 4;
constexpr u32 kFlashRequestReplyPool = 0x022EDD50, kFlashCallbackReplyPool = 0x022EDF48;

// SvcAuxFlashRequest's constants: status buffer, read tail, command and single-word bases, tick divisor.
constexpr u32 kFlashStatusBufferPool = 0x022EDD40, kFlashReadTailPool = 0x022EDD44, kFlashCommandPool = 0x022EDD48,
              kFlashSingleWordPool = 0x022EDD4C, kFlashTickDivisorPool = 0x022EDD54;

// The callers' words holding the reply callback's address.
constexpr u32 kFlashReadCallbackPool = 0x022EDDE4, kFlashWriteCallbackPool = 0x022EDE60,
              kFlashFinishCallbackPool = 0x022EDF18;

// Flash status byte.
constexpr u32 kFlashBusy = 1, kFlashWriteEnabled = 2, kFlashFailed = 0x20;

// SvcAuxSettingsAreaRecord: +8 the connection-settings area's flash address.
constexpr u32 kSettingsAreaAddress = 8;
constexpr u32 kSettingsAreaRecordPoolReadConn = 0x022ED464, kSettingsAreaRecordPoolLocate = 0x022ED65C,
              kSettingsAreaRecordPoolReadAll = 0x022ED688;

// SvcAuxIdentity (20 bytes) and its 14-byte packed store.
constexpr u32 kSiPrimary = 0, kSiSecondary = 8, kSiShort = 16, kSiGenerator = 18, kSvcAuxIdentityBytes = 20;
constexpr u32 kPackedIdentityBytes = 14, kSettingsIdentityOffset = 240;

// ConnMgrSettingsSlot: one 256-byte block of the connection-settings area.
constexpr u32 kSettingsBlockBytes = 256, kSettingsBlocks = 4, kSettingsSlots = 3, kSettingsCrcOffset = 254;
constexpr u32 kSsName = 64, kSsAddress = 192, kSsGateway = 196, kSsDns1 = 200, kSsDns2 = 204, kSsPrefix = 208,
              kSsKind = 231, kSsInUseMask = 239;
constexpr u32 kSsKindUnused = 255;

} // namespace ov00

// The records of the connection manager's layer 2, the polled manager over
// the layer-1 record: its area table, control and work areas, the candidates
// of the search, the coded network names, the socket configuration it fills
// and its stages, outcomes and error codes.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// The area table: every area layer 2 uses comes from the client's allocation
// callback and is named by its allocation bit; the table (five words of
// overlay 0's data) holds their addresses.
constexpr u32 kCmAreaTableStartPool = 0x022D778C; // the table, as the start reads it
constexpr u32 kCmAreaTablePool = 0x022D7CF8;      // the table, as the area lookup reads it
constexpr u32 kCmWorkBytesStartPool = 0x022D7790, kCmWorkBytesReleaseAllPool = 0x022D7C9C,
              kCmWorkBytesReleaseSearchPool = 0x022D7E9C;
constexpr u32 kCmAtRecord = 0, kCmAtSockConfig = 4, kCmAtHooks = 8, kCmAtControl = 12, kCmAtWork = 16;
constexpr u32 kCmAreaControl = 1, kCmAreaRecord = 2, kCmAreaSockConfig = 4, kCmAreaHooks = 8, kCmAreaWork = 16;
constexpr u32 kCmControlBytes = 36, kCmRecordBytes = 8960, kCmSockConfigBytes = 88, kCmHooksBytes = 12;

// ConnMgrStartConfig (12 bytes).
constexpr u32 kCmScAlloc = 0, kCmScRelease = 4, kCmScOpenByte = 8, kCmScOptionA = 9, kCmScSelector = 10,
              kCmScByte11 = 11;

// ConnMgrControl (36 bytes).
constexpr u32 kCcAlloc = 0, kCcRelease = 4, kCcAllocMask = 8, kCcStage = 9, kCcResultStage = 10, kCcScanSeen = 11,
              kCcResultKind = 12, kCcResultDetail = 16, kCcPeakOutcome = 20, kCcPeakSlot = 21, kCcPeakStage = 22,
              kCcLinkKind = 23, kCcApIdent = 24, kCcDirectKind = 34;
constexpr u32 kCmApIdentBytes = 10;

// ConnMgrAllocHooks (12 bytes): allocation, release, a zero word.
constexpr u32 kCahAlloc = 0, kCahRelease = 4;

// ConnMgrWork.
constexpr u32 kCwSlots = 0, kCwNames = 768, kCwCandStatus = 1092, kCwCandDesc = 1136, kCwTick = 3248,
              kCwSecurity = 3256, kCwOpenByte = 3338, kCwOptions = 3339, kCwSelector = 3340, kCwKind = 3341,
              kCwResumeStage = 3342, kCwIndex = 3343, kCwNameCount = 3344, kCwChannel = 3345, kCwCandCount = 3346,
              kCwSelected = 3347, kCwRefusal = 3348, kCwAttempts = 3349, kCwChannelMask = 3350;
constexpr u32 kCmSlotBytes = 256, kCmSlotCopyBytes = 240, kCmSettingsReadBytes = 768;
constexpr u32 kCmNameEntryBytes = 36, kCmCandStatusBytes = 4, kCmCandDescBytes = 192, kCmCandidatesMax = 10;

// ConnMgrSettingsSlot, as layer 2 reads it.
constexpr u32 kCssName = 64, kCssName2 = 96, kCssKey = 128, kCssAddresses = 192, kCssKey2 = 209, kCssKeyMode = 230,
              kCssStatus = 231;
constexpr u32 kCmNameBytes = 32;

// ConnMgrCandidateStatus.
constexpr u32 kCcsOutcome = 0, kCcsKind = 1, kCcsRating = 2, kCcsChannel = 3;

// ConnMgrCandidateDesc (the layer-1 access-point description).
constexpr u32 kCcdSignal = 2, kCcdBssid = 4, kCcdNameLength = 10, kCcdName = 12, kCcdCapability = 44,
              kCcdChannel = 54;

// Layer-2 stages.
constexpr u32 kCmStageNone = 0, kCmStageOpen = 1, kCmStageSelected = 7, kCmStageAssociating = 8, kCmStageRefused = 9,
              kCmStageIpStart = 10, kCmStageRecordLink = 15, kCmStageConnected = 16, kCmStageStopping = 17,
              kCmStageFailed = 18;

// The MD5 entry forwarders: each target word sits two words after its entry.
constexpr u32 kMd5InitForwardTarget = 0x022D4A54, kMd5UpdateForwardTarget = 0x022D4A60,
              kMd5FinalForwardTarget = 0x022D4A6C;

// The fixed network names of the search, each behind its builder's word.
constexpr u32 kCmFixedName6Pool = 0x022D8FEC, kCmFixedName8Pool = 0x022D8F08, kCmFixedName9Pool = 0x022D8FF0,
              kCmFixedName10Pool = 0x022D8FF4, kCmMatchName8Pool = 0x022D8EA8;
constexpr u32 kCmNameEntries = 9, kCmNameTableBytes = kCmNameEntries * kCmNameEntryBytes;
constexpr u32 kCneStatus = 0, kCneKind = 1, kCneLength = 3, kCneName = 4;
constexpr u32 kCmChannels = 13;

// Layer 2's error codes: the bases of the game's data behind the mapping's words.
constexpr u32 kCmErrNoScanPool = 0x022D8CB4, kCmErrScanSeenPool = 0x022D8CB8, kCmErrOutcome3Pool = 0x022D8DA4,
              kCmErrOutcomeOtherPool = 0x022D8DA8, kCmErrNoAddressPool = 0x022D8DAC, kCmErrTestPool = 0x022D8DB0;
constexpr u32 kCmResultLayer1 = 0, kCmResultOpenQueue = 4, kCmResultNoCandidate = 5, kCmResultAllTried = 6;

// Coded network names: the unscrambling's tables and the markers, behind
// their routines' words.
constexpr u32 kCmP24Pool = 0x022DA1A0, kCmT24Pool = 0x022DA1A4, kCmKind7MarkerPool = 0x022D9FF8,
              kCmIdentMarkerPool = 0x022DA06C, kCmKind6MarkerPool = 0x022DA090, kCmT13Pool = 0x022DA394,
              kCmP13Pool = 0x022DA398, kCmNibblePool = 0x022DA39C, kCmKind6KeyRoutinePool = 0x022DA0A0;
constexpr u32 kCmT24KeyB = 0, kCmT24KeyA = 8, kCmT13KeyC = 4, kCmT13KeyD = 12;

// The search stages' words: the probes' time divisors, the channel table,
// the sweep's and name probes' address and name data, the notification routine.
constexpr u32 kCmSweepDivisorPool = 0x022D95D8, kCmApProbeDivisorPool = 0x022D9750,
              kCmNameProbeDivisorPool = 0x022D986C, kCmChannelTablePool = 0x022D9A7C;
constexpr u32 kCmBeginAddressPool = 0x022D9538, kCmBeginNamePool = 0x022D953C, kCmSweepAddressPool = 0x022D95DC,
              kCmSweepNamePool = 0x022D95E0, kCmProbeStartAddressPool = 0x022D94E8,
              kCmProbeStartNamePool = 0x022D94EC, kCmNameProbeAddressPool = 0x022D9870;
constexpr u32 kCmSearchEventPool = 0x022D9B04;
constexpr u32 kCmSweepFlags = 0x200000, kCmProbeFlags = 0x300000, kCmGoodRating = 20;

// Network bring-up: the default socket configuration, the address wait's
// divisor, the socket-layer word stage 10 sets and the one the shutdown tests.
constexpr u32 kCmSockDefaultsPool = 0x022D9E90, kCmAddressDivisorPool = 0x022D9CF4, kCmSockModeWordPool = 0x022D9C64,
              kCmSockRunningWordPool = 0x022D8BDC;

// ConnMgrSockConfig, as layer 2 fills it.
constexpr u32 kCscAlloc = 4, kCscRelease = 8, kCscDhcp = 12, kCscAddress = 16, kCscNetmask = 20, kCscGateway = 24,
              kCscDns1 = 28, kCscDns2 = 32;

// ConnMgrSettingsSlot's address settings.
constexpr u32 kCssAddress = 192, kCssGateway = 196, kCssDns1 = 200, kCssDns2 = 204, kCssPrefix = 208;
constexpr u32 kCmResultSockStart = 2, kCmResultWorkerStart = 3;
constexpr u32 kCmOutcomeNoNetwork = 1, kCmOutcomeLinkLost = 2;

// ConnMgrSecurityBlock (82 bytes): key mode, key index, four 20-byte keys.
constexpr u32 kCsbMode = 0, kCsbKey = 2, kCmSecurityBytes = 82;

// Outcomes of a candidate.
constexpr u32 kCmOutcomeAttempts = 1, kCmOutcomeKey = 3, kCmOutcomeFull = 4;

// Layer-1 states the search reads.
constexpr u32 kCmL1Closed = 1, kCmL1Idle = 3, kCmL1Scanning = 6, kCmL1Connected = 9, kCmL1Failed = 11,
              kCmL1OpenUnqueued = 12;
constexpr u32 kCmCodedNameChars = 32, kCmCodedRecordBytes = 24, kCmMarkerBytes = 8, kCmCodedIdent = 8,
              kCmCodedKeyBytes = 13;

} // namespace ov00

// The wireless manager's records: its globals, the control and work blocks it
// lays out in the caller's work area, the worker thread and its jobs, the
// program image and its slots, the announce area, the host's side of the peer
// protocol and the join sequence.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// WlGlobals, a fixed record of the overlay's data; the control
// block (7680 bytes) and the work block (32000 bytes) that WlStart lays out
// 32-aligned in the caller's work area; the driver's 3840-byte interface
// area follows the work block.
constexpr u32 kWgDmaChannel = 0;                         // u16
constexpr u32 kWgDriverArea = 4;                         // u32: work + 32000
constexpr u32 kWgCtl = 8;                                // u32: the control block
constexpr u32 kWgWork = 12;                              // u32: the work block, 0 = manager not started
constexpr u32 kWgSearchBuffer = 32;                      // u32
constexpr u32 kWgSearchChannel = 36, kWgSearchTime = 38; // u16 each
constexpr u32 kWgSearchAddress = 40;                     // 6 bytes

constexpr u32 kWlCtlBytes = 7680, kWlWorkBytes = 32000, kWlDriverAreaBytes = 3840;
constexpr u32 kWcUserWord = 8;                                                // u32
constexpr u32 kWcTag = 12;                                                    // u16
constexpr u32 kWcHalf14 = 14, kWcHalf18 = 18, kWcHalf20 = 20, kWcHalf22 = 22; // u16, set at start only
constexpr u32 kWcUnitLimit = 16;                                              // u16: peer limit
constexpr u32 kWcSpreadTime = 24;                                             // u16: the host block's period
constexpr u32 kWcBeginArg = 50;                                               // u16: the host block's channel
constexpr u32 kWcFirstSize = 52, kWcSecondSize = 54;                          // u16
constexpr u32 kWcHostParams = 64;
constexpr u32 kWcSearchResult = 1088;                                      // 192 bytes
constexpr u32 kWcUnitSize = 1280;                                          // u16: host send size
constexpr u32 kWcUnitCount = 1282;                                         // u16: peer send size
constexpr u32 kWcHostArea = 1284;                                          // u32: work + 1024
constexpr u32 kWcDriverRoutine = 1288;                                     // u32
constexpr u32 kWcSendBusy = 1292;                                          // u8
constexpr u32 kWcRunning = 1293;                                           // u8
constexpr u32 kWcHostParamA = 1304, kWcHostParamB = 1306;                  // u16
constexpr u32 kWcEventCallback = 1308;                                     // u32
constexpr u32 kWcJoinWord = 1312;                                          // u32
constexpr u32 kWcSendMode = 1316;                                          // u16
constexpr u32 kWcStopPending = 1318, kWcLinkUp = 1320, kWcPeerMask = 1322; // u16
constexpr u32 kWcCmd14Choice = 1324;                                       // u16: 1 at start
constexpr u32 kWcNameChars = 1328;                                         // u16 x name length
constexpr u32 kWcStartList = 1336;                                         // u16 x 16
constexpr u32 kWcStartListMax = 16;
constexpr u32 kWcHostCount = 1504;                 // u16
constexpr u32 kWcHosts = 1536, kWcHostBytes = 384; // 16 host entries

constexpr u32 kWwHostArea = 1024;
constexpr u32 kWwStartName = 4864;                            // 22 bytes: the caller's WlStartName
constexpr u32 kWwStarted = 4886;                              // u16
constexpr u32 kWwPayloadSize = 4888;                          // u32
constexpr u32 kWwCmd14Pending = 4892;                         // u32
constexpr u32 kWwSharedDriver = 4896;                         // u32
constexpr u32 kWwClearedBytes = 4928;                         // the part WlStart clears
constexpr u32 kWwPeerRecords = 4928, kWlPeerRecordBytes = 22; // 15 records, peer n at n - 1
constexpr u32 kWwPeerJoinParams = 5258;                       // u16 x 15
constexpr u32 kWwPeerSessions = 5288;                         // u32 x 15
constexpr u32 kWwPeerCallback = 5348;                         // u32
constexpr u32 kWwPeerStates = 5352;                           // u32 x 15
constexpr u32 kWwSlotCount = 5412;                            // u8
constexpr u32 kWwPeerRequests = 5972;                         // u16 x 15
constexpr u32 kWwPeerStaging = 6002;                          // 22 bytes
constexpr u32 kWlPeerCount = 15;

// WlStartName: flags, character count, up to 10 UTF-16 characters.
constexpr u32 kWnCount = 1, kWnChars = 2, kWlStartNameBytes = 22, kWnMaxChars = 10;

// The start table that WlStart fills (its address is a literal word).
constexpr u32 kWtHalf0 = 0, kWtHalf2 = 2, kWtHalf4 = 4, kWtHalf6 = 6, kWtList = 8, kWtWord12 = 12;

// The peer states and request codes the application side tests and posts.
constexpr u32 kWlPeerJoining = 10, kWlPeerReady = 14, kWlPeerReceived = 7;

constexpr u32 kWlStartTagFromClock = 0x10000;

// WlGlobals' address, as the join-sequence routine's literal word holds it.
constexpr u32 kWlGlobalsPool = 0x022C6E80;
constexpr u32 kWlStartTablePool = 0x022C70DC, kWlStartTableWordPool = 0x022C70D8;
constexpr u32 kWlSpreadCounterPool = 0x022C6EF4, kWlSpreadMulPool = 0x022C6EF8;
constexpr u32 kWlSizeLimitPool = 0x022C7148, kWlSizeSumLimitPool = 0x022C714C;

// Literal words holding &WlGlobals.work.
constexpr u32 kWlSetPeerCallbackWorkPool = 0x022C3294, kWlPeerGetStateWorkPool = 0x022C32E0,
              kWlPeerCopyRecordWorkPool = 0x022C3364, kWlPeerStateIs7WorkPool = 0x022C33B8,
              kWlPeerRequestWorkPool = 0x022C3498, kWlPeerSetStateWorkPool = 0x022C34E4,
              kWlPeerNotifyWorkPool = 0x022C350C;

// The worker thread's area (2048 bytes at work + 29920) and its jobs.
constexpr u32 kWwWorkerArea = 29920, kWlWorkerAreaBytes = 2048;
constexpr u32 kWkThread = 0;    // 192 bytes: the kernel's thread record
constexpr u32 kWkQueue = 192;   // u32: the first queued WlJob, 0 = none
constexpr u32 kWkStopJob = 196; // 32 bytes: the worker's own stop job
constexpr u32 kWkStack = 228;   // the stack's bottom
constexpr u32 kWjNext = 0;      // u32
constexpr u32 kWjPriority = 4;  // u32: priority << 1 | 1 while queued
constexpr u32 kWjRoutine = 8;   // u32: called with r0 = the job
constexpr u32 kWjDone = 12;     // u32: called with interrupts disabled after the job ran
constexpr u32 kWjQueued = 1;

// Priority codes of WlJobPost: one above, one below or at the worker's own.
constexpr u32 kWlJobPriorityUp = 32, kWlJobPriorityDown = 33, kWlJobPrioritySame = 34, kWlLowestPriority = 31;

// The worker word (it holds the worker area while the worker exists), as the
// start, existence test and stop name it.
constexpr u32 kWlWorkerStartWordPool = 0x022C7C24, kWlWorkerExistsWordPool = 0x022C7C44,
              kWlWorkerStopWordPool = 0x022C7E1C;
constexpr u32 kWlWorkerEntryPool = 0x022C7C28, kWlClear32FillPool = 0x022C7C58;

// The program image buffer: header copy, trailer, WlImageDesc, WlImageLoc, then the program data.
constexpr u32 kWiHeaderBytes = 352, kWiTrailerBytes = 136, kWiDescBytes = 112, kWiLocBytes = 16;
constexpr u32 kWiMinCapacity = 356, kWiPreambleBytes = 616, kWiMinBufferBytes = 0x10000;
constexpr u32 kWiTrailer = 352, kWiDesc = 488, kWiLoc = 600, kWiData = 616;
constexpr u32 kWhFirstOffset = 0x20, kWhFirstLoad = 0x28, kWhFirstSize = 0x2C, kWhSecondOffset = 0x30,
              kWhSecondSize = 0x3C, kWhFlags = 0x60, kWhImageSize = 0x80;
constexpr u32 kWhOwnCartridgeFlags = 0x406000, kWhSizeWhenZero = 0x1000000;
constexpr u32 kWlBlockBytes = 0x4400, kWlCachedBlocks = 3;

// WlImageDesc: refill wait, archive name and record, four entries.
constexpr u32 kWdRefillWait = 0, kWdArchiveName = 16, kWdArchiveNameLength = 20, kWdArchive = 24, kWdEntries = 48;
constexpr u32 kWdEntryCount = 4, kWdEntryBytes = 16, kWdArchiveNameMax = 3;
constexpr u32 kWeOffset = 0, kWeLength = 4, kWeAddress = 8, kWeKind = 12;
constexpr u32 kWeFree = 0, kWeLoading = 1, kWeCached = 2, kWePermanent = 3;

// WlImageLoc: the programs' absolute archive offsets.
constexpr u32 kWlFirstProgram = 4, kWlSecondProgram = 8;

// The loader job (a WlJob at work + 31968) with the entry to fill and its descriptor.
constexpr u32 kWwLoaderJob = 31968, kWjEntry = 16, kWjDesc = 20;

// The running cartridge's part the loader restores from memory.
constexpr u32 kWlSecureStart = 0x4000, kWlSecureEnd = 0x8000;
constexpr u32 kWlOwnHeaderSizePool = 0x022C4714, kWlOwnHeaderPool = 0x022C4B7C, kWlOwnArchiveNamePool = 0x022C4B80,
              kWlRestoreTablePool = 0x022C4B84, kWlPatchAddressPool = 0x022C4B88, kWlPatchValuePool = 0x022C4B8C;

// Further work-block and control-block fields of the begin and end sequences.
constexpr u32 kWwPeerSlots = 5414; // s8 x 15: slot of peer n, -1 = none
constexpr u32 kWwReasm = 5432, kWlReasmBytes = 540;
constexpr u32 kWwSlots = 6024;
constexpr u32 kWwRemoteTag15 = 29896; // u32
constexpr u32 kWcHalf1352 = 1352;     // u16
constexpr u32 kWcSearching = 1508;    // u32
constexpr u32 kWlNoSlot = 0xFF;
constexpr u32 kWlEventEnded = 17, kWlEventCmdFailed = 255, kWlIndicationCmd = 128;

// The reassembly record: area, part size, part count, total bytes.
constexpr u32 kWrArea = 4, kWrPartSize = 8, kWrPartCount = 12, kWrTotal = 16, kWlReasmTotal = 30;

// The auxiliary record.
constexpr u32 kWaWord20 = 20, kWaWord24 = 24, kWaWord28 = 28, kWaByte36 = 36;
constexpr u32 kWhHalf38 = 38;

// Literal words of the begin and end sequences.
constexpr u32 kWlForwardTargetPool = 0x022C74C0, kWlForwardBTargetPool = 0x022C7504;
constexpr u32 kWlBeginPeerClearPool = 0x022C7490, kWlBeginSlotClearPool = 0x022C7494,
              kWlBeginEventCallbackPool = 0x022C7498, kWlBeginDriverRoutinePool = 0x022C749C;
constexpr u32 kWlStep29RoutinePool = 0x022C5D54, kWlStep29ParamsPool = 0x022C5D58;
constexpr u32 kWlHalf38RecordPool = 0x022C7770;
constexpr u32 kWlReasmRecordPool = 0x022C80DC; // WlReasmPut's word for the reassembly record
constexpr u32 kWlReasmFillPool = 0x022C7E6C;
constexpr u32 kWlAuxRecordPool = 0x022C5690, kWlAuxRoutinePool = 0x022C5694;
constexpr u32 kWlWorkerEndedPool = 0x022C7598;

// Peer removal and message reassembly.
constexpr u32 kWwMaskCount = 5429;                                                  // u8: bits set in slotPeerMask
constexpr u32 kWwSlotPeerMask = 5430;                                               // u16
constexpr u32 kWsReceivingMask = 1476, kWsJoinedMask = 1478, kWsChangedMask = 1480; // u16 each, in a WlSlot
constexpr u32 kWlReasmMessageBytes = 32, kWlReasmBitmaps = 480, kWlReasmClearedBytes = 30;
constexpr u32 kWmPartIndex = 2, kWmPartData = 3; // a part message
constexpr u32 kWlDataPort = 1, kWlDataMode = 3, kWlCmdData = 15;
constexpr u32 kWlDropRoutinePool = 0x022C7758, kWlSlotStridePool = 0x022C7760;
constexpr u32 kWlReasmAllRecordPool = 0x022C8130;

// Image slots: WlSlot (1492 bytes, slot i at work + 6024 + stride x i), its segment
// descriptors and the announce area.
constexpr u32 kWsEntryA = 0, kWsEntryB = 4, kWsSegments = 12, kWsTrailer = 60, kWsUserBytes = 196, kWsAnnounce = 228,
              kWsSequence = 1431, kWsIndex = 1433, kWsSegmentBase = 1444, kWsFirstBlock = 1456, kWsTotalBlocks = 1462,
              kWsKey = 1464, kWsImage = 1468, kWsInUse = 1482, kWsLoadDesc = 1484, kWsLocation = 1488;
constexpr u32 kWlSegmentCount = 3, kWgdBytes = 16;
constexpr u32 kWgdReceive = 0, kWgdDest = 4, kWgdSize = 8, kWgdFlags = 12, kWgdStaged = 1;
constexpr u32 kWlSegmentFirstRam = 0x02000000, kWlSegmentKind0End = 0x022C0000, kWlSegmentKind1End = 0x02300000,
              kWlStagingStart = 0x022C0000, kWlStageLimit = 0x40000, kWlSecondRamBytes = 0x17000;
constexpr u32 kWaListLink = 1212; // in an announce area
constexpr u32 kWlListHead = 24;   // in the announce list record
constexpr u32 kWlSlotKindTablePool = 0x022C4F08, kWlDescribeLimitAPool = 0x022C5078,
              kWlDescribeLimitBPool = 0x022C507C, kWlDescribeHeaderAddressPool = 0x022C5080;
constexpr u32 kWlRangeKindTablePool = 0x022C5370, kWlRangeLimitAPool = 0x022C5374, kWlRangeLimitBPool = 0x022C5378;
constexpr u32 kWlRange9KindTablePool = 0x022C52A8, kWlRange9HeaderAddressPool = 0x022C52AC;
constexpr u32 kWlSlotStridePoolSetup = 0x022C4E90, kWlSlotCounterPool = 0x022C4E94;
constexpr u32 kWlSlotCount = 16, kWlAnnounceBytes = 1216;

// The registration descriptor.
constexpr u32 kWrdText = 4, kWrdBlock = 8, kWrdBigPath = 12, kWrdSmallPath = 16, kWrdSession = 20, kWrdLimit = 24,
              kWrdUserBytes = 28;

// The announce area.
constexpr u32 kWaSmallFile = 0, kWaBigFile = 32, kWaName = 544, kWaLimit = 566, kWaText = 568, kWaBlock = 664,
              kWaByte856 = 856, kWaHalf858 = 858, kWaHalf1200 = 1200, kWaFileMissing = 1202, kWaSession = 1208;
constexpr u32 kWaSmallFileBytes = 32, kWaBigFileBytes = 512, kWaFilesBytes = 544, kWaTextChars = 48,
              kWaBlockBytes = 192;
constexpr u32 kWdLoadingWork = 108; // in the image's load descriptor
constexpr u32 kWlAnnounceListPool = 0x022C5668;

// The host's side of the peer protocol: the peers' messages, the control
// messages and image blocks sent back, the announce packets.
constexpr u32 kWlSlotBytes = 1492, kWlSlotInfoBytes = 228;
constexpr u32 kWsCurrentBlock = 1472, kWsRequestedBlock = 1474;
constexpr u32 kWwBlockCursor = 5413; // u8: the slot served last with a block

// A peer's message (behind the driver entry's 10 header bytes) and the
// decoded record: +0 type, +2 part index or u16 value, +3 part data, +4 block data.
constexpr u32 kWlPeerEntryMessage = 10, kWlPeerMessageBytes = 20;
constexpr u32 kWpType = 0, kWpIndex = 1, kWpValue = 1, kWpPart = 2, kWpBlockData = 3;
constexpr u32 kWdType = 0, kWdIndex = 2, kWdValue = 2, kWdPart = 3, kWdBlockData = 4;
constexpr u32 kWlMsgJoinPart = 7, kWlMsgReady = 8, kWlMsgBlockRequest = 9, kWlMsgFinished = 10;

// A control message record: +0 type, +2 and +4 its values; the encodings.
constexpr u32 kWcmType = 0, kWcmFirst = 2, kWcmSecond = 4;
constexpr u32 kWlCtrlIdle = 0, kWlCtrlConnected = 1, kWlCtrlRefused = 2, kWlCtrlSlotInfo = 3, kWlCtrlBlock = 4,
              kWlCtrlStart = 5, kWlCtrlFull = 6;
constexpr u32 kWlControlBytes = 6, kWlBlockHeaderBytes = 6, kWlNothingSent = 21;

// WlBlockLocation: where a block's bytes lie.
constexpr u32 kWbReceive = 0, kWbLength = 4, kWbImageOffset = 8, kWbSegment = 12, kWlBlockLocationBytes = 16;
constexpr u32 kWlIdleMaskPool = 0x022C45D4, kWlInfoCursorPool = 0x022C4110, kWlSecondModeRoutinePool = 0x022C789C,
              kWlLoaderRoutinePool = 0x022C4454;
constexpr u32 kWlLoaderPriority = 4, kWlRefillWait = 2;

// WlAnnounceState, the record the auxiliary reset clears (read through its word).
constexpr u32 kWasHookMode = 16, kWasHook = 20, kWasHead = 24, kWasCurrent = 28, kWasCursor = 32, kWasState = 36,
              kWasCleared = 37, kWasChange = 38, kWasPacketIndex = 39, kWasPacketCount = 40, kWasSerial = 41,
              kWasPacket = 64;
constexpr u32 kWasTake = 1, kWasBeginData = 2, kWasData = 3, kWasBeginMembers = 4, kWasMembers = 5;
constexpr u32 kWlAnnounceStatePool = kWlAuxRecordPool;

// The announce area's member fields.
constexpr u32 kWaChangedMask = 860, kWaPeerRecords = 862, kWaChangeCounter = 1204, kWaShortData = kWaName;
constexpr u32 kWlAnnouncePeerRecordBytes = kWlPeerCount * kWlPeerRecordBytes;
constexpr u32 kWlAnnounceFullPackets = 9, kWlAnnounceShortPackets = 4;
constexpr u32 kWlChecksumKeyPool = 0x022C53FC;

// The manager's events and the failure classes of notification 13.
constexpr u32 kWlEventPeerConnected = 0, kWlEventPeerLeft = 1, kWlEventPeerData = 3, kWlEventFirstStep = 21,
              kWlEventSendTurn = 25, kWlEventAnnounce = 28, kWlEventCmdDone = 256;
constexpr u32 kWlNoteFirstStep = 1, kWlNoteConnected = 2, kWlNoteLeft = 3, kWlNoteStartRequested = 8,
              kWlNoteLeftStarting = 9, kWlNoteEnded = 12, kWlNoteFailure = 13;
constexpr u32 kWlFailureSoft = 8, kWlFailureHard = 9;

// A reply or indication record as the driver routines read it.
constexpr u32 kWvCode = 0, kWvResult = 2, kWvKind = 4, kWvState = 8, kWvValue = 8, kWvMask = 10, kWvAddress = 10,
              kWvPeer = 16, kWvHalf54 = 54, kWvData = 56;
constexpr u32 kWvConnectValue = 10;
constexpr u32 kWlSearchRecordBytes = 184, kWlSearchDataBytes = 128, kWlSearchBufferBytes = 192;

// The join sequence's control-block fields and host entries.
constexpr u32 kWcConnectedValue = 1506, kWcSearchAgain = 1512, kWcLastHost = 1516, kWlHostEntries = 16;
constexpr u32 kWheResult = 192, kWheAddress = 202, kWheHalf = 246, kWheData = 248;
constexpr u32 kWlSearchTimeDefault = 200;
constexpr u32 kWlHostRoutinePool = 0x022C65EC, kWlHostCmd8RecordPool = 0x022C65F0, kWlHostSpinPool = 0x022C65F4;
constexpr u32 kWlJoinStep29ParamsPool = 0x022C6E84, kWlJoinRoutinePool = 0x022C6E88,
              kWlJoinScanBlockPool = 0x022C6E8C, kWlJoinPortRoutinePool = 0x022C6E90;
constexpr u32 kWlScanChannel = 4; // u16 in the scan-parameter block

} // namespace ov00

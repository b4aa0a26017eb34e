// The records of service layer Q. Service client Q and peer session layer R
// run inside one work area their caller supplies (SvcWorkArea); SvcqStart lays
// out the header and the records inside it: the request, the handle set and
// the SvcContext both layers share. The global records are reached through
// literal words; the code never relies on two of them being one record.
// Further: the error record, the block layer and its hooks, the random state,
// the main and request steps, the probe, the link record, the worker request,
// the query and the fetch.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// SvcqGlobals: +0 the SvcWorkArea, 0 while the service is stopped.
constexpr u32 kSvcqGlobalsWorkArea = 0;
constexpr u32 kSvcqGlobalsPoolStart = 0x022E18F4, kSvcqGlobalsPoolMainStep = 0x022E1CE4,
              kSvcqGlobalsPoolStateSet = 0x022E228C, kSvcqGlobalsPoolDocResultCheck = 0x022E23F8,
              kSvcqGlobalsPoolFlag44Clear = 0x022E2268;

// SvcGlobals: +4 the SvcContext, 0 when there is none.
constexpr u32 kSvcGlobalsContext = 4;
constexpr u32 kSvcGlobalsPoolGet = 0x022EC1CC, kSvcGlobalsPoolSet = 0x022EC1BC,
              kSvcGlobalsPoolSetWord416 = 0x022EC1E0;

// SvcqRequestGlobals: +4 the SvcqRequest, 0 when there is none.
constexpr u32 kSvcqRequestGlobalsRequest = 4;
constexpr u32 kSvcqRequestGlobalsPoolInit = 0x022E2B24, kSvcqRequestGlobalsPoolBegin = 0x022E2B5C,
              kSvcqRequestGlobalsPoolStep = 0x022E2C48, kSvcqRequestGlobalsPoolFail = 0x022E2CC0,
              kSvcqRequestGlobalsPoolIdle = 0x022E2D44, kSvcqRequestGlobalsPoolDone = 0x022E3510;

// SvcqHandleSetGlobals: +12 the SvcqHandleSet.
constexpr u32 kSvcqHandleSetGlobalsHandleSet = 12;
constexpr u32 kSvcqHandleSetGlobalsPoolInit = 0x022E3858, kSvcqHandleSetGlobalsPoolEntryRecordGet = 0x022E46BC;

// SvcrAreaGlobals: +0 the layer-R area; the area's byte size and the halfword
// its +1552 starts with are the game's words.
constexpr u32 kSvcrAreaGlobalsArea = 0;
constexpr u32 kSvcrAreaGlobalsPool = 0x022EC6D0, kSvcrAreaSizePool = 0x022EC6D4, kSvcrAreaHalf1552Pool = 0x022EC6D8;
constexpr u32 kSvcrAreaHalf1552 = 1552, kSvcrAreaWords1536 = 1536;

// SvcBlockGlobals: two blocks released at teardown, the deferred releases of
// the message array and the link connection (+12..+24), three flags cleared at
// set-up.
constexpr u32 kSvcBlockGlobalsBlockA = 0, kSvcBlockGlobalsBlockB = 8, kSvcBlockGlobalsDeferred12 = 12,
              kSvcBlockGlobalsDeferred16 = 16, kSvcBlockGlobalsDeferred20 = 20, kSvcBlockGlobalsDeferred24 = 24,
              kSvcBlockGlobalsFlag28 = 28, kSvcBlockGlobalsFlag29 = 29, kSvcBlockGlobalsHalf30 = 30;
constexpr u32 kSvcBlockGlobalsPoolSetUp = 0x022E5220, kSvcBlockGlobalsPoolB = 0x022E6E4C;

// SvcWorkArea: 2044 bytes of header and records, then the layer-R area.
constexpr u32 kSvcWorkAreaPeerManager = 0;                                    // u32
constexpr u32 kSvcWorkAreaLiterals = 4;                                       // u32 x 4, the start's pool words
constexpr u32 kSvcWorkAreaBufferSizeA = 20, kSvcWorkAreaBufferSizeB = 24;     // u32, 8192 for 0
constexpr u32 kSvcWorkAreaSessionHolder = 28;                                 // u32: the text-protocol session
constexpr u32 kSvcWorkAreaCallerRecord = 32;                                  // u32: the caller's record P
constexpr u32 kSvcWorkAreaQState = 36, kSvcWorkAreaPrevQState = 40;           // u32
constexpr u32 kSvcWorkAreaLocalBit = 44, kSvcWorkAreaPeerCloseFlag = 45;      // u8
constexpr u32 kSvcWorkAreaUserName = 46;                                      // u16 x 26
constexpr u32 kSvcWorkAreaConnectResult = 100;                                // u32
constexpr u32 kSvcWorkAreaBufferA = 104, kSvcWorkAreaBufferB = 108;           // u32: text buffer addresses
constexpr u32 kSvcWorkAreaConnectRoutine = 112, kSvcWorkAreaConnectArg = 116; // u32
constexpr u32 kSvcWorkAreaHandleStartRoutine = 120, kSvcWorkAreaHandleStartArg = 124;
constexpr u32 kSvcWorkAreaWords128 = 128; // u32 x 4
constexpr u32 kSvcWorkAreaPeerRoutine = 144, kSvcWorkAreaPeerArg = 148;
constexpr u32 kSvcWorkAreaRequest = 152, kSvcWorkAreaHandleSet = 792, kSvcWorkAreaContext = 888,
              kSvcWorkAreaLayerR = 2044;
constexpr u32 kSvcWorkAreaHeaderBytes = 2044, kSvcWorkAreaLiteralCount = 4, kSvcUserNameUnits = 26;
constexpr u32 kSvcTextBufferBytes = 256, kSvcTextMaxChars = 255, kSvcDefaultBufferSize = 8192;

// SvcqStart's pool words: the four values, the two text buffers, the status routine.
constexpr u32 kSvcqStartLiteralsPool = 0x022E18F8, kSvcqStartBufferAPool = 0x022E1908,
              kSvcqStartBufferBPool = 0x022E190C, kSvcqStartStatusRoutinePool = 0x022E1910;

// SvcqRequest: 640 bytes at work area +152.
constexpr u32 kSvcqRequestBytes = 640;
constexpr u32 kSvcqRequestHolder = 0;      // u32: address of the session holder
constexpr u32 kSvcqRequestState = 4;       // s32: 0 idle, 1 worker, 2..4 session steps, 5 done
constexpr u32 kSvcqRequestX = 8;           // u32: the start's third argument
constexpr u32 kSvcqRequestHandleCode = 12; // u32: word +36 of P
constexpr u32 kSvcqRequestUserName = 16;   // u32
constexpr u32 kSvcqRequestStatusRoutine = 20, kSvcqRequestStatusArg = 24;
constexpr u32 kSvcqRequestCallerRecord = 28; // u32: P
constexpr u32 kSvcqRequestWorker = 36;       // u32
constexpr u32 kSvcqRequestTimeoutArmed = 48; // u32
constexpr u32 kSvcqRequestTimeoutTick = 52;  // u64, low word first
constexpr u32 kSvcqRequestDescription = 60;  // SysgHandleDescribe's record
constexpr u32 kSvcqRequestTextA = 72, kSvcqRequestTextB = 328;
constexpr u32 kSvcqRequestLastResult = 608, kSvcqRequestLastResultBytes = 32;
constexpr u32 kSvcqRequestStateIdle = 0, kSvcqRequestStateWorker = 1, kSvcqRequestStateDone = 5;

// SvcqHandleSet: 96 bytes at work area +792.
constexpr u32 kSvcqHandleSetBytes = 96;
constexpr u32 kSvcqHandleSetWord0 = 0, kSvcqHandleSetHolder = 4, kSvcqHandleSetWord8 = 8, kSvcqHandleSetWord12 = 12,
              kSvcqHandleSetWord16 = 16, kSvcqHandleSetCount = 20, kSvcqHandleSetArray = 24,
              kSvcqHandleSetBytes28 = 28, kSvcqHandleSetWord32 = 32, kSvcqHandleSetWord36 = 36,
              kSvcqHandleSetUserName = 40, kSvcqHandleSetWords44 = 44, kSvcqHandleSetChangeRoutine = 68,
              kSvcqHandleSetChangeArg = 72, kSvcqHandleSetWord92 = 92;
constexpr u32 kSvcqHandleSetWords44Count = 12;
// The handle set's fields as the handle-set job uses them.
constexpr u32 kSvcqHandleSetState = 0, kSvcqHandleSetCycles = 8, kSvcqHandleSetStampLo = 12,
              kSvcqHandleSetStampHi = 16, kSvcqHandleSetNext = 28, kSvcqHandleSetChanged = 29,
              kSvcqHandleSetPhase = 30, kSvcqHandleSetPasses = 31, kSvcqHandleSetForceReceive = 32,
              kSvcqHandleSetDone = 44, kSvcqHandleSetDoneArg = 48, kSvcqHandleSetEntryRoutine = 52,
              kSvcqHandleSetEntryArg = 56, kSvcqHandleSetDropRoutine = 60, kSvcqHandleSetDropArg = 64,
              kSvcqHandleSetResult = 92;

// SvcContext: 1156 bytes at work area +888, shared by layers Q and R.
constexpr u32 kSvcContextBytes = 1156;
constexpr u32 kSvcContextHolder = 0, kSvcContextWorkArea = 4, kSvcContextLiterals = 8; // u32
constexpr u32 kSvcContextFlag12 = 12, kSvcContextLastPeer = 13, kSvcContextBitsInUse = 14,
              kSvcContextFlag15 = 15;     // u8
constexpr u32 kSvcContextMsgChannel = 16; // u32
constexpr u32 kSvcContextMemberCount = 20, kSvcContextRole = 21, kSvcContextMemberLimit = 22,
              kSvcContextAdmitting = 23, kSvcContextChannelClose = 24, kSvcContextFlag25 = 25; // u8
constexpr u32 kSvcContextOwnPort = 26;                                                         // u16
constexpr u32 kSvcContextOwnAddress = 28, kSvcContextAdmitId = 32;                             // u32
constexpr u32 kSvcContextPeerAddress = 36;                                                     // u32 x 32
constexpr u32 kSvcContextPeerPort = 164;                                                       // u16 x 32
constexpr u32 kSvcContextLinkRecord = 228;                                                     // u32
constexpr u32 kSvcContextReportTimeout = 232;                                                  // s32
constexpr u32 kSvcContextReportTick = 236;                                                     // u64
constexpr u32 kSvcContextPeerId = 244;                                                         // u32 x 32
constexpr u32 kSvcContextReportDeadline = 372;                                                 // u64
constexpr u32 kSvcContextHostFlag = 380, kSvcContextGateFailures = 381;                        // u8
constexpr u32 kSvcContextRandom = 382;                                                         // u16
constexpr u32 kSvcContextWord384 = 384;                                                        // u32
constexpr u32 kSvcContextCycleTick = 388, kSvcContextState7Tick = 396;                         // u64
constexpr u32 kSvcContextJoinRecord = 404, kSvcContextJoinHosting = 404, kSvcContextJoinRetries = 405,
              kSvcContextJoinPending = 412, kSvcContextJoinRecordBytes = 12;
constexpr u32 kSvcContextSessionState = 416; // u32
constexpr u32 kSvcContextListIndex = 420, kSvcContextCandidateCursor = 421, kSvcContextFlag422 = 422,
              kSvcContextJoinRetryCount = 423, kSvcContextReleaseGuard = 424, kSvcContextJoinGate = 425,
              kSvcContextHandshakeRetries = 426, kSvcContextRetries16 = 427, kSvcContextRetries14 = 428,
              kSvcContextRetries1 = 429, kSvcContextEstablishedPending = 430, kSvcContextByte431 = 431; // u8
constexpr u32 kSvcContextTimeout17 = 432, kSvcContextTimeout15 = 434, kSvcContextJoinPort = 436,
              kSvcContextHalf438 = 438;                                                         // u16
constexpr u32 kSvcContextJoinAddress = 440, kSvcContextTimerB = 444;                            // u32
constexpr u32 kSvcContextTimerBTick = 448;                                                      // u64
constexpr u32 kSvcContextTimerALimit = 456;                                                     // u32
constexpr u32 kSvcContextTimerATick = 460;                                                      // u64
constexpr u32 kSvcContextAnswered16 = 468, kSvcContextAnswered14 = 472, kSvcContextAcked = 476; // u32
constexpr u32 kSvcContextPhaseATick = 480, kSvcContextPhaseBTick = 488, kSvcContextStartTick = 496,
              kSvcContextState1Tick = 504; // u64
constexpr u32 kSvcContextOwnId = 512, kSvcContextJoinTarget = 516, kSvcContextNewHost = 520,
              kSvcContextDropId = 524;          // u32
constexpr u32 kSvcContextPeerFromAddress = 528; // u32 x 32
constexpr u32 kSvcContextPeerFromPort = 656;    // u16 x 32
constexpr u32 kSvcContextPeerBit = 720;         // u8 x 32
constexpr u32 kSvcContextBitMask = 752;         // u32
constexpr u32 kSvcContextBufferA = 756, kSvcContextBufferB = 760, kSvcContextHandleArray = 764,
              kSvcContextHandleCount = 768;                                  // u32
constexpr u32 kSvcContextCandidates = 772, kSvcContextCandidatesBytes = 64;  // u8 x 64
constexpr u32 kSvcContextCandidateCount = 836;                               // u32
constexpr u32 kSvcContextMemberList = 840, kSvcContextMemberListBytes = 132; // u32 x 33
constexpr u32 kSvcContextLastSent = 972, kSvcContextLastSentBytes = 152;     // SvcrLastSent
constexpr u32 kSvcContextCompletion = 1124, kSvcContextCompletionArg = 1128, kSvcContextEvent = 1132,
              kSvcContextEventArg = 1136, kSvcContextWord1140 = 1140, kSvcContextWord1144 = 1144,
              kSvcContextEstablished = 1148, kSvcContextEstablishedArg = 1152; // u32
constexpr u32 kSvcPeerSlots = 32, kSvcPeerNotInTable = 255;

// Session states SvcContextInit chooses by role.
constexpr u32 kSvcSessionState1 = 1, kSvcSessionState3 = 3, kSvcSessionState4 = 4, kSvcSessionState10 = 10;

// The two 32-slot entry tables.
constexpr u32 kSvcqEntryTableAPool = 0x022E217C, kSvcqEntryTableBPool = 0x022E2180;
constexpr u32 kSvcqEntryTableABytes = 32 * 4, kSvcqEntryTableBBytes = 32 * 8;

// SvcqErrorRecord: the sticky {code, detail} pair of layers Q and R; code 9
// is never overwritten.
constexpr u32 kSvcqErrorRecordCode = 0, kSvcqErrorRecordDetail = 4;
constexpr u32 kSvcqErrorFatal = 9, kSvcqErrorClassCount = 22;
constexpr u32 kSvcqErrorRecordPoolSet = 0x022E03A8, kSvcqErrorRecordPoolGet = 0x022E0258,
              kSvcqErrorRecordPoolClass = 0x022E0354, kSvcqErrorRecordPoolClear = 0x022E0374,
              kSvcqErrorRecordPoolPending = 0x022E0390;

// SvcqAllocHooks: +0 release (kind, header, size + 32), +4 allocate (kind,
// size + 32, alignment); SvcqBlockHeader: +0 tag, +4 user size.
constexpr u32 kSvcqAllocHooksRelease = 0, kSvcqAllocHooksAllocate = 4;
constexpr u32 kSvcqAllocHooksPoolAlloc = 0x022E0430;
constexpr u32 kSvcqBlockHeaderTag = 0, kSvcqBlockHeaderSize = 4, kSvcqBlockHeaderBytes = 32;
constexpr u32 kSvcqBlockTagPool = 0x022E03C8;

// The block layer's pool numbers and the forwarders' targets.
constexpr u32 kSvcqPool5 = 5, kSvcqPool6 = 6;
constexpr u32 kSvcqPool5ForwardAPool = 0x022E0500, kSvcqPool5ForwardBPool = 0x022E051C,
              kSvcqForwardAPool = 0x022E0534, kSvcqPool5ForwardCPool = 0x022E0548, kSvcqForwardFixedPool = 0x022E05C4,
              kSvcqForwardPlainPool = 0x022E0BF4, kSvcqPool6AllocPool = 0x022E0E68, kSvcqPool6FreePool = 0x022E0E80;

// The glue word's value for modes 0, 1 and 2, and the word SvcqGlobalWordGet reads.
constexpr u32 kSvcqGlueModePool0 = 0x022E060C, kSvcqGlueModeCount = 3, kSvcqGlobalWordPool = 0x022E0DB8;

// SvcqRandomState (24 bytes): u64 state, multiplier and increment, all zero
// until the first draw seeds them.
constexpr u32 kSvcqRandomStateState = 0, kSvcqRandomStateMultiplier = 8, kSvcqRandomStateIncrement = 16,
              kSvcqRandomStateBytes = 24;
constexpr u32 kSvcqRandomStatePool = 0x022E1650, kSvcqRandomStateStorePool = 0x022E1654,
              kSvcqRandomMultiplierLowPool = 0x022E1658, kSvcqRandomMultiplierHighPool = 0x022E165C,
              kSvcqRandomIncrementPool = 0x022E1660;

// The text routines' format and the entry status keys.
constexpr u32 kSvcqTextFormatPool = 0x022E1404, kSvcqTextFormatBytes = 4096;
constexpr u32 kSvcqStatusKeyAPool = 0x022E3678, kSvcqStatusKeyBPool = 0x022E367C;
constexpr u32 kSvcqForwardFPool = 0x022E3560;
constexpr u32 kSvcqEntryStatusFields = 6;

// The status text for a message the session refuses (state 4).
constexpr u32 kDocSessionStateRefusing = 4;
constexpr u32 kSvcqEntryMessageRefusedTextPool = 0x022FF8D8;

// The main step's words: the probe's failure details, the five session event
// routines for slots 0, 3, 7, 1 and 2, and the session creation's values.
constexpr u32 kSvcqMainProbeRefusedDetailPool = 0x022E1CFC, kSvcqMainProbeLimitedDetailPool = 0x022E1D00,
              kSvcqMainEventRoutinePool = 0x022E1CE8;
constexpr u32 kSvcqSessionCreateB = 16, kSvcqSessionCreateC = 11;

// The text-protocol result check's detail bases by Q state.
constexpr u32 kSvcqDocResultBaseRequestPool = 0x022E23FC, kSvcqDocResultBasePeerPool = 0x022E2400,
              kSvcqDocResultBaseHandlePool = 0x022E2404, kSvcqDocResultBaseOtherPool = 0x022E2408;

// The request step's reply routine, tick rate, time limit and time-out detail.
constexpr u32 kSvcqRequestBeginRoutinePool = 0x022E2B58, kSvcqRequestTickRatePool = 0x022E2C4C,
              kSvcqRequestTimeLimitPool = 0x022E2C50, kSvcqRequestTimeoutDetailPool = 0x022E2C54;

// Q states.
constexpr u32 kSvcqStateIdle = 0, kSvcqStateProbe = 1, kSvcqStateRequest = 2, kSvcqStateCompleted = 3,
              kSvcqStateHandles = 4, kSvcqStatePeers = 5, kSvcqStateEntries = 6;

// Error codes of layer Q.
constexpr u32 kSvcqErrorRefused = 3, kSvcqErrorLimited = 4, kSvcqErrorSession = 6;

// The upper library's ready word, which must be 1 before a session is made.
constexpr u32 kSvcqUpperReadyPool = 0x022FEF54;

// SvcqProbe: the datagram probe's record and its result word.
constexpr u32 kSvcqProbeSocket = 0, kSvcqProbeKind = 12, kSvcqProbeLength = 76, kSvcqProbeSentAt = 80,
              kSvcqProbeResends = 84;
constexpr u32 kSvcqProbeKindValue = 9, kSvcqProbeHeaderBytes = 6, kSvcqProbeReplyBytes = 64,
              kSvcqProbeResendMs = 2000;
constexpr u32 kSvcqProbePoolPoll = 0x022F5EE8, kSvcqProbePoolStart = 0x022F5CD8, kSvcqProbeResultPool = 0x022F5EEC;
constexpr u32 kSvcqProbeTextBufferPool = 0x022F5CD4, kSvcqProbeHostTextPool = 0x022F5CDC,
              kSvcqProbeHostFormatPool = 0x022F5CE0, kSvcqProbePortPool = 0x022F5CE4,
              kSvcqProbeAddressPool = 0x022F5CE8, kSvcqProbeDatagramTextPool = 0x022F5CEC;
constexpr u32 kSvcqProbeGoOn = 1, kSvcqProbeRefused = 2, kSvcqProbeLimited = 3;

// The session holder routines' status texts and the completion steps' words.
constexpr u32 kSvcqSlotBadTextPool = 0x022FEFF4, kSvcqRequestNoRoutineTextPool = 0x022FF2CC,
              kSvcqRequestRefusedTextPool = 0x022FF2D0, kSvcqSendRefusedTextPool = 0x022FF320;
constexpr u32 kSvcqSessionSlots = 9, kSvcqCompletionRecordBytes = 516;
constexpr u32 kSvcqResultReportBasePool = 0x022E2DB8;
constexpr u32 kSvcqRequestGlobalsPoolComplete = 0x022E2EE4, kSvcqCompleteMismatchDetailPool = 0x022E2EEC,
              kSvcqCompleteMessagePool = 0x022E2EE8, kSvcqCompleteRoutinePool = 0x022E2EF0;
constexpr u32 kSvcqRequestGlobalsPoolEvent = 0x022E3510, kSvcqEventSendValuePool = 0x022E3514,
              kSvcqEventRoutinePool = 0x022E3518, kSvcqEventRestartRoutinePool = 0x022E351C;

// SvcqCompletionResult: code, value, text.
constexpr u32 kSvcqCompletionCode = 0, kSvcqCompletionValue = 4, kSvcqCompletionText = 142;
constexpr u32 kSvcqDescriptionBytes = 24;

// SvcqLinkGlobals: +0 the last link result (detail of error 5), +4 the
// SvcqLinkRecord, 0 when there is none.
constexpr u32 kSvcqLinkGlobalsResult = 0, kSvcqLinkGlobalsRecord = 4;
constexpr u32 kSvcqLinkGlobalsPoolInit = 0x022E05AC, kSvcqLinkGlobalsPoolStart = 0x022E06BC,
              kSvcqLinkGlobalsPoolConnect = 0x022E0724, kSvcqLinkGlobalsPoolStopCheck = 0x022E077C,
              kSvcqLinkGlobalsPoolEventStep = 0x022E0898, kSvcqLinkGlobalsPoolStep = 0x022E0A68,
              kSvcqLinkGlobalsPoolShutdown = 0x022E0AF8, kSvcqLinkGlobalsPoolRelease = 0x022E0BBC,
              kSvcqLinkGlobalsPoolLost = 0x022E0BE8;

// SvcqLinkRecord (100 bytes): result word, phase, loss watch, the two
// connection parameters, the final byte, the state and the areas handed to
// the manager's access-point list.
constexpr u32 kSvcqLinkRecordResult = 0, kSvcqLinkRecordPhase = 4, kSvcqLinkRecordLossWatch = 6,
              kSvcqLinkRecordParamA = 8, kSvcqLinkRecordParamB = 10, kSvcqLinkRecordFinal = 12,
              kSvcqLinkRecordState = 16, kSvcqLinkRecordTasks = 20, kSvcqLinkRecordAreaB = 52,
              kSvcqLinkRecordWord84 = 84, kSvcqLinkRecordAreaC = 88, kSvcqLinkRecordBytes = 100;
constexpr u32 kSvcqLinkPhaseIdle = 1, kSvcqLinkPhaseStarted = 2, kSvcqLinkPhaseStopCheck = 3,
              kSvcqLinkPhaseConnected = 4, kSvcqLinkPhaseRelease = 5, kSvcqLinkPhaseLost = 6,
              kSvcqLinkPhaseFailed5 = 7, kSvcqLinkPhaseFailed9 = 8;
constexpr u32 kSvcqLinkStateConnect = 0, kSvcqLinkStateExchange = 1, kSvcqLinkStateReady = 2,
              kSvcqLinkStateExchangeFailed = 3, kSvcqLinkStateFailed = 4, kSvcqLinkStateRelease = 5;

// The connection configuration's two words, the details D1 and D2, and K.
constexpr u32 kSvcqLinkConfigWordAPool = 0x022E06C0, kSvcqLinkConfigWordBPool = 0x022E06C4,
              kSvcqLinkStartDetailPool = 0x022E06C8, kSvcqLinkStepDetailPool = 0x022E0A6C,
              kSvcqLinkLostBasePool = 0x022E0DA8;
constexpr u32 kSvcqLinkConfigBytes = 12, kSvcqLinkErrorFailed = 5, kSvcqLinkErrorLost = 8, kSvcqLinkSlotLimit = 99;

// SvcqLinkInfo (60 bytes) for the HTTP client.
constexpr u32 kSvcqLinkInfoSlot = 0, kSvcqLinkInfoDigit = 4, kSvcqLinkInfoApText = 8, kSvcqLinkInfoName = 18,
              kSvcqLinkInfoAddress = 51, kSvcqLinkInfoBytes = 60;

// The handle set's globals as SvcqHandleSetArm reads them.
constexpr u32 kSvcqHandleSetGlobalsPoolArm = 0x022E3BE4;

// The connect and handle start: the link failure's detail and the handle
// job's completion routine.
constexpr u32 kSvcqConnectLinkDetailPool = 0x022E1E08, kSvcqHandleStartCompletionPool = 0x022E1EB0;
constexpr u32 kSvcqErrorNoLink = 2, kSvcqUserNameMaxUnits = 25, kSvcqUserNameBytes = 52;

// SvcqWorkerRequest (72 bytes) and the reply record the worker copies out.
constexpr u32 kSvcqWorkerRequestBytes = 72, kSvcqWorkerRequestName = 0, kSvcqWorkerRequestIdText = 52,
              kSvcqWorkerRequestAllocate = 64, kSvcqWorkerRequestSecond = 68;
constexpr u32 kSvcqWorkerReplyBytes = 452, kSvcqWorkerReplyCode = 0, kSvcqWorkerReplyTextA = 74,
              kSvcqWorkerReplyTextB = 375;
constexpr u32 kSvcqWorkerStatusWorking = 0, kSvcqWorkerStatusReply = 21;

// The request record's worker fields and the description text.
constexpr u32 kSvcqRequestFirstSubmit = 40, kSvcqRequestDescriptionText = 584, kSvcqRequestIdText = 593;
constexpr u32 kSvcqRequestTextBytes = 256;

// The request start's and poll's words.
constexpr u32 kSvcqRequestGlobalsReplyArg = 0, kSvcqRequestGlobalsReplyRoutine = 8;
constexpr u32 kSvcqRequestGlobalsPoolStart = 0x022E3158, kSvcqRequestGlobalsPoolPoll = 0x022E3364,
              kSvcqRequestGlobalsPoolSessionBegin = 0x022E2FA4;
constexpr u32 kSvcqStampMultiplierLowPool = 0x022E315C, kSvcqStampMultiplierHighPool = 0x022E3160,
              kSvcqStampIncrementPool = 0x022E3164, kSvcqStartRoutineAPool = 0x022E3168,
              kSvcqStartRoutineBPool = 0x022E316C, kSvcqWorkerBlockSizePool = 0x022E3170;
constexpr u32 kSvcqPollCompletionPool = 0x022E3368, kSvcqPollTickRatePool = 0x022E336C,
              kSvcqPollTimeLimitPool = 0x022E3370, kSvcqPollRoutineAPool = 0x022E3374,
              kSvcqPollRoutineBPool = 0x022E3378;

// The session start's refusal text and its handler routine.
constexpr u32 kSvcqDocStartNoRoutineTextPool = 0x022FF0F4, kSvcqDocStartHandlerPool = 0x022FF0F8;
constexpr u32 kSvcqEmptyResultBytes = 32;

// SvcqQueryGlobals: +0 the SvcqQueryState. The state holds the query
// session at +8 (the service client's), the query thread's record and
// the caller's output.
constexpr u32 kSvcqQueryGlobalsState = 0;
constexpr u32 kSvcqQueryGlobalsPoolCreate = 0x022DF998, kSvcqQueryGlobalsPoolRelease = 0x022DF9EC,
              kSvcqQueryGlobalsPoolStart = 0x022DFC38, kSvcqQueryGlobalsPoolPoll = 0x022DFD28,
              kSvcqQueryGlobalsPoolReplyCheck = 0x022DFF20;
constexpr u32 kSvcqQueryStateAlloc = 0, kSvcqQueryStateRelease = 4, kSvcqQueryStateSession = 8,
              kSvcqQueryStateWord = 4136, kSvcqQueryStateThread = 6976, kSvcqQueryStateThreadId = 7084,
              kSvcqQueryStateOutput = 7196;
constexpr u32 kSvcqQueryCancelled = 7, kSvcqQueryReplied = 8;
constexpr u32 kSvcqQueryCreateDetailPool = 0x022DF99C, kSvcqQueryAllocArgPool = 0x022DF9A0,
              kSvcqQueryStateSizePool = 0x022DF9A4, kSvcqQueryReleaseArgPool = 0x022DF9F0;
constexpr u32 kSvcqQueryTextWordPool = 0x022DFC3C, kSvcqQueryCompareTextPool = 0x022DFC40,
              kSvcqQueryConfigWord6Pool = 0x022DFC44, kSvcqQueryStartDetailPool = 0x022DFC48,
              kSvcqQueryFieldName1Pool = 0x022DFC4C, kSvcqQueryFieldValue1Pool = 0x022DFC50,
              kSvcqQueryFieldName2Pool = 0x022DFC54, kSvcqQuerySystemRecordPool = 0x022DFC58,
              kSvcqQueryPollDetailPool = 0x022DFD2C;
constexpr u32 kSvcqReplyDetailPool = 0x022DFF24, kSvcqReplyF1Pool = 0x022DFF28, kSvcqReplyF2Pool = 0x022DFF2C,
              kSvcqReplyErrnoPool = 0x022DFF30, kSvcqReplyK1Pool = 0x022DFF34, kSvcqReplyF3Pool = 0x022DFF38,
              kSvcqReplyK2Pool = 0x022DFF3C, kSvcqReplyF4Pool = 0x022DFF40, kSvcqReplyF5Pool = 0x022DFF44,
              kSvcqReplyF6Pool = 0x022DFF48;
constexpr u32 kSvcqQueryBeginAllocPool = 0x022E0E24, kSvcqQueryBeginReleasePool = 0x022E0E28,
              kSvcqQueryBeginDefaultTextPool = 0x022E0E2C;
constexpr u32 kSvcqErrorQueryReply = 16, kSvcqErrorQueryThread = 17, kSvcqErrorFetch = 14, kSvcqErrorHttp = 15,
              kClibErrorRange = 34, kSvcqReplyStatusOk = 200, kSvcqReplyCountLimit = 99;
constexpr u32 kSvcqLoginRecordBytes = 148, kSvcqSessionConfigWords = 7, kSvcqSessionBufferBytes = 4096;

// SvcqQueryOutput (372 bytes).
constexpr u32 kSvcqQueryOutputFlag = 0, kSvcqQueryOutputF4 = 4, kSvcqQueryOutputF5 = 69, kSvcqQueryOutputBytes = 372;
constexpr u32 kSvcqQueryOutputF4Bound = 64, kSvcqQueryOutputF5Bound = 300;

// SvcqFetchGlobals: +0 the SvcqFetch (2688 bytes).
constexpr u32 kSvcqFetchGlobalsFetch = 0;
constexpr u32 kSvcqFetchGlobalsPoolNotify = 0x022E0F64, kSvcqFetchGlobalsPoolJoin = 0x022E0FBC,
              kSvcqFetchGlobalsPoolThread = 0x022E1160, kSvcqFetchGlobalsPoolStart = 0x022E1284,
              kSvcqFetchGlobalsPoolStop = 0x022E12D4;
constexpr u32 kSvcqFetchNotifyRoutine = 0, kSvcqFetchEndRoutine = 4, kSvcqFetchTextA = 8, kSvcqFetchTextB = 40,
              kSvcqFetchHttpStarted = 72, kSvcqFetchOutput = 76, kSvcqFetchStack = 448, kSvcqFetchThreadRecord = 2496,
              kSvcqFetchBytes = 2688, kSvcqFetchStackBytes = 2048, kSvcqFetchTextChars = 31, kSvcqFetchPriority = 16,
              kSvcqFetchPollSleep = 100;
constexpr u32 kSvcqFetchKind1DetailPool = 0x022E0F68, kSvcqFetchKind3DetailPool = 0x022E0F6C,
              kSvcqFetchKind4DetailPool = 0x022E0F70, kSvcqFetchKind5BasePool = 0x022E0F74,
              kSvcqFetchKind8DetailPool = 0x022E0F78;
constexpr u32 kSvcqFetchHostTextPool = 0x022E1164, kSvcqFetchAddressFormatPool = 0x022E1168,
              kSvcqFetchHttpWordPool = 0x022E116C, kSvcqFetchHttpAllocPool = 0x022E1170,
              kSvcqFetchHttpReleasePool = 0x022E1174, kSvcqFetchQueryTextPool = 0x022E1288,
              kSvcqFetchThreadEntryPool = 0x022E128C, kSvcqFetchStopWordPool = 0x022E12D8;
constexpr u32 kSvcqFetchAddressBytes = 256, kSvcqFetchEncodedBytes = 400, kSvcqHttpQueryBEntryBytes = 176;

} // namespace ov00

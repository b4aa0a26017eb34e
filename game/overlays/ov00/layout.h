// Record layouts and literal words of overlay 0, the network suite's lower half: the command interface to the
// ARM7 wireless driver and the wireless manager above it, the peer transfer service, the IP stack and the layers
// over it. Overlay 0 is loaded at 0x022BCA80 (overlay 10 shares the region).
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov00.h"
#include "runtime/kit.h"

namespace ov00 {
using fen::s16;
using fen::s32;
using fen::s64;
using fen::s8;
using fen::u16;
using fen::u32;
using fen::u8;
using namespace fen::regs;

// ---- IP stack ----
// IpStackState, the stack's one state record (offsets from its start).
// The kernel's thread-information record (UdpInput's word): +4 the current
// thread, +8 the first of the list; a thread's +104 is the next one and +164
// the connection it has selected.
constexpr u32 kThreadInfoCurrent = 4, kThreadInfoFirst = 8, kThreadNext = 104, kThreadSelectedConn = 164;

// IpConnRecord: 100 bytes, one per TCP connection, UDP endpoint or echo
// endpoint; the thread that has it selected (thread word +164) makes it
// visible to the stack while `owner` is non-zero.
constexpr u32 kIcOwner = 0, kIcWaitReason = 4, kIcState = 8, kIcSsl = 9, kIcLocalPort = 10, kIcSslSession = 12,
              kIcOpenStamp = 16, kIcLocalAddr = 20, kIcRemotePort = 24, kIcRemotePortSet = 26, kIcRemoteAddr = 28,
              kIcRemoteAddrSet = 32, kIcRcvNext = 36, kIcSndNext = 40, kIcSndWindow = 44, kIcPeerMss = 46,
              kIcSndUnack = 48, kIcAckCount = 52, kIcRxCallback = 56, kIcRxCapacity = 60, kIcRxBuffer = 64,
              kIcRxCount = 68, kIcTxCapacity = 72, kIcTxBuffer = 76, kIcStageBuffer = 92, kIcStageCount = 96;
constexpr u32 kIpConnBytes = 100;

// The connection manager's record the IP stack reads (its state, reset byte and
// access-point description) is laid out with the connection manager below (kCm*).

// The calling thread's selected connection, 0 when none.
// The current thread, through the kernel's thread-information record that
// `pool` names (each routine reads it through a word of its own).
inline u32 CurrentThreadVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kThreadInfoCurrent); }

// ---- SSL layer ----
// The socket-level layer's MD5 context (88 bytes) and SHA-1 context (92 bytes): the
// SHA-1 length has its high word first, so the 8 bytes at +20 written out as two
// big-endian words are the length SHA-1 appends.
// What the SSL layer reads of a socket (the connection record's fields are
// the IP stack's kIc*): the socket's worker block 1 and kind byte, the
// block's connection and mutex; the attach command.
constexpr u32 kSockWorkerBlock1 = 100, kSockKind = 115, kSockWorkerConnection = 196, kSockWorkerMutex = 224;
constexpr u32 kSslAttachSocket = 4, kSslAttachContext = 16;

// ---- Service client Q ----
// The authentication-style HTTP client: sessions with their exchange thread,
// request text, reply pairs, the identity request and the worker. Every
// record lives in guest memory; sizes, tags, texts and codes are words of the
// image, read through the literals named here.

// System thread record (192 bytes) and mutex record (24 bytes) as the client embeds them.
constexpr u32 kSvcqThreadId = 108, kSvcqThreadRecordBytes = 192, kSvcqMutexBytes = 24;
constexpr u32 kSvcqStackBytes = 4096, kSvcqThreadPriority = 16;

// SvcqIdentityGlobals, reached through each identity routine's own word.
constexpr u32 kSigOutcomeKind = 0, kSigPrepared = 4, kSigRecord = 8;
// SvcqIdentity.
constexpr u32 kSqiState = 4100, kSqiOutcome = 4104, kSqiParams = 4556, kSqiSession = 4884, kSqiThread = 4888,
              kSqiMutex = 5080, kSqiStop = 5104;
// SvcqIdentityParams (72 bytes; the copy's last wide and narrow characters are forced to 0).
constexpr u32 kSipWide = 0, kSipWideLast = 50, kSipNarrow = 52, kSipNarrowLast = 63, kSipAlloc = 64, kSipRelease = 68,
              kSvcqIdentityParamsBytes = 72;
// SvcqIdentityOutcome (452 bytes).
constexpr u32 kSioCode = 0, kSioResult = 4, kSioFieldA = 8, kSioFieldB = 23, kSioFieldC = 74, kSioFieldD = 375,
              kSioFieldE = 384, kSioFieldEEnd = 427, kSvcqOutcomeBytes = 452;
// Identity state codes.
constexpr u32 kSvcqIdentityPrepareFailed = 4, kSvcqIdentityNone = 22;

// Literal words of the identity record routines.
constexpr u32 kSvcqIdentityStartGlobalsPool = 0x022DBDB8, kSvcqIdentityTagPool = 0x022DBDBC,
              kSvcqIdentitySizePool = 0x022DBDC0, kSvcqIdentityInitialCodePool = 0x022DBDC4;
constexpr u32 kSvcqIdentityThreadEntryPool = 0x022DBE74, kSvcqIdentityThreadArgPool = 0x022DBE78;

// SvcqSession.
constexpr u32 kSqsBegun = 4096, kSqsParams = 4100, kSqsUrlText = 4100, kSqsLineChoice = 4104, kSqsReceiveSize = 4108,
              kSqsAlloc = 4112, kSqsRelease = 4116, kSqsFlagWord = 4120, kSqsIdleTimeout = 4124, kSqsStatus = 4128,
              kSqsUrl = 4132, kSqsHost = 4388, kSqsPath = 4392, kSqsServer = 4396, kSqsSecure = 4400, kSqsPort = 4404,
              kSqsConn = 4408, kSqsSsl = 4508, kSqsWorkA = 6604, kSqsWorkB = 6608, kSqsEntropy = 6612,
              kSqsFieldCount = 6644, kSqsRequest = 6648, kSqsReceive = 6664, kSqsCountersMutex = 6680,
              kSqsAnnounced = 6704, kSqsReceived = 6708, kSqsPairs = 6712, kSqsThread = 6968, kSqsStopMutex = 7160,
              kSqsStop = 7184;
constexpr u32 kSvcqUrlBytes = 256, kSvcqSessionParamsWords = 7, kSvcqBegunMarker = 255, kSvcqSslContextBytes = 2096,
              kSvcqEntropyBytes = 32;
// Session status.
constexpr u32 kSvcqBegun = 0, kSvcqBeginFailed = 1, kSvcqUnresolved = 2, kSvcqNotOpened = 3, kSvcqSendFailed = 5,
              kSvcqIdle = 6, kSvcqStopped = 7, kSvcqComplete = 8;

// SvcqBuffer (16 bytes).
constexpr u32 kSqbBase = 0, kSqbCursor = 4, kSqbEnd = 8, kSqbSize = 12, kSvcqBufferBytes = 16;
// SvcqPair (8 bytes); the session's table holds 32.
constexpr u32 kSqpName = 0, kSqpValue = 4, kSvcqPairBytes = 8, kSvcqPairCount = 32;

// Literal words of the buffer routines and the URL splitter.
constexpr u32 kSvcqBufferAllocTagPool = 0x022DDCD4, kSvcqBufferFreeTagPool = 0x022DDD14,
              kSvcqBufferGrowTagPool = 0x022DDDB8, kSvcqBufferGrowFreeTagPool = 0x022DDDBC,
              kSvcqAppendFormatPool = 0x022DDC70;
constexpr u32 kSvcqPlainSchemePool = 0x022DDF04, kSvcqSecureSchemePool = 0x022DDF08,
              kSvcqPortSeparatorPool = 0x022DDF0C, kSvcqPathSeparatorPool = 0x022DDF10;
constexpr u32 kSvcqPlainPort = 80, kSvcqSecurePort = 443, kSvcqPlainHostSkip = 7, kSvcqSecureHostSkip = 8;

// SvcqWorkerGlobals, reached through one word per routine.
constexpr u32 kSqgWorker = 0, kSqgAltCode = 4, kSqgTaken = 8, kSqgMode = 12, kSqgSession = 20, kSqgParams = 24;
constexpr u32 kSvcqWorkerStartGlobalsPool = 0x022DE544, kSvcqWorkerReleaseGlobalsPool = 0x022DE640,
              kSvcqWorkerCancelGlobalsPool = 0x022DE6B8, kSvcqWorkerStateGlobalsPool = 0x022DE6F8,
              kSvcqWorkerDetailGlobalsPool = 0x022DE710, kSvcqWorkerThreadGlobalsPool = 0x022DE794,
              kSvcqWorkerMainGlobalsPool = 0x022DF628, kSvcqSetWorkerStateGlobalsPool = 0x022DF6F0;
// SvcqWorker.
constexpr u32 kSqwState = 4096, kSqwDetail = 4100, kSqwAlloc = 4360, kSqwRelease = 4364, kSqwConfig2 = 4368,
              kSqwSavedFirst = 4372, kSqwSavedThird = 4376, kSqwThread = 4380, kSqwMutex = 4572;
constexpr u32 kSvcqWorkerCancelled = static_cast<u32>(-7), kSvcqWorkerSuccess = 11;

// The field encoder's alphabet: this word holds the address of the word that holds the table.
constexpr u32 kSvcqEncodeAlphabetPool = 0x022E00D0;

// ---- Service layer Q ----
// The service client Q and the peer session layer R run inside one work area
// their caller supplies (SvcWorkArea); SvcqStart lays out the header and the
// records inside it. The global records are reached through literal words;
// the code never relies on two of them being one record.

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
// SvcrLastSent inside the context.
constexpr u32 kSvcrLastSentKind = 972, kSvcrLastSentResends = 973, kSvcrLastSentPort = 974,
              kSvcrLastSentAddress = 976, kSvcrLastSentArgs = 980, kSvcrLastSentPeerId = 1108,
              kSvcrLastSentArgCount = 1112, kSvcrLastSentTick = 1116;
// Session states SvcContextInit chooses by role.
constexpr u32 kSvcSessionState1 = 1, kSvcSessionState3 = 3, kSvcSessionState4 = 4, kSvcSessionState10 = 10;

// The two 32-slot entry tables.
constexpr u32 kSvcqEntryTableAPool = 0x022E217C, kSvcqEntryTableBPool = 0x022E2180;
constexpr u32 kSvcqEntryTableABytes = 32 * 4, kSvcqEntryTableBBytes = 32 * 8;

// ---- Peer session layer R ----
// The entry routines reach the HTTP client's session record (HttpGlobal,
// below) through kHttpGlobalPool and, for the stop, through this word.
constexpr u32 kHttpGlobalStopSetPool = 0x022EFE90;
// HttpLibStart's words: station id, format text, the buffers of texts A and B, the link information.
constexpr u32 kHttpLibStartStationIdPool = 0x022EFE1C, kHttpLibStartFormatPool = 0x022EFE20,
              kHttpLibStartTextABufferPool = 0x022EFE24, kHttpLibStartTextBBufferPool = 0x022EFE28,
              kHttpLibStartLinkInfoPool = 0x022EFE2C;
constexpr u32 kHttpLibStopRoutinePool = 0x022EFE94, kHttpLibStopArgPool = 0x022EFE98;
constexpr u32 kHttpCurrentRequestPool = 0x022EFED4; // the word that holds the request in progress
constexpr u32 kHttpTextABytes = 4, kHttpTextBBytes = 16, kHttpWorkerCount = 10;
// The three requests' words: address texts, buffers, header names, error and allocator words.
constexpr u32 kHttpQueryAAddressPool = 0x022F0860, kHttpQueryABufferPool = 0x022F0864, kHttpQueryABufferBytes = 128;
constexpr u32 kHttpQueryBAllocPool = 0x022F0B14, kHttpQueryBErrorPool = 0x022F0B18,
              kHttpQueryBAddressPool = 0x022F0B20, kHttpQueryBValueNamePool = 0x022F0B24,
              kHttpQueryBCountNamePool = 0x022F0B28;
constexpr u32 kHttpQueryBReplyPerEntry = 256, kHttpQueryBSmallReply = 128;
constexpr u32 kHttpQueryCErrorPool = 0x022F0CDC, kHttpQueryCAllocPool = 0x022F0CE0,
              kHttpQueryCAddressPool = 0x022F0CE4, kHttpQueryCReleasePool = 0x022F0CE8,
              kHttpQueryCNamePool = 0x022F0CEC;
// The entry of a kind-3 request: its text, then the bytes it expects.
constexpr u32 kHttpQueryEntryBytes = 176, kHttpQueryEntryNeed = 172, kHttpQueryEntryTextMax = 32;

// SvcrDriver's words: the tick divisor, the failure details, the base period
// and the limits of its time-outs, the state-1 stamp adjustment, SvcBlockGlobals.
constexpr u32 kSvcrDriverDivisorPool = 0x022E5EE0, kSvcrDriverHandshakeDetailPool = 0x022E5EE4,
              kSvcrDriverPeriodPool = 0x022E5EE8, kSvcrDriverState7LimitPool = 0x022E5EEC,
              kSvcrDriverResendLimitPool = 0x022E5EF0, kSvcrDriverResendLimitOtherPool = 0x022E5EF4,
              kSvcrDriverState1LimitPool = 0x022E5EF8, kSvcrDriverState1AdjustPool = 0x022E5EFC,
              kSvcrDriverCycleLimitPool = 0x022E5F00, kSvcrDriverBlockGlobalsPool = 0x022E5F04,
              kSvcrDriverDeadlineDetailPool = 0x022E5F08;
// Per-peer limits grow by the base period a peer on top of this.
constexpr u32 kSvcrPeerLimitBaseMs = 3000, kSvcrReportFirstLimitMs = 1000;
constexpr u32 kSvcrState1Sends = 5, kSvcrHandshakeRepeats = 5, kSvcrKind6Sends = 6;
// Message kinds the driver re-sends or waits on (their meaning: the session message step).
constexpr u32 kSvcrKind2 = 2, kSvcrKind6 = 6, kSvcrKind8 = 8, kSvcrKind64 = 64;
constexpr u32 kSvcrLastSentNone = 255;
constexpr u32 kSvcqFailPeer = 6; // failure code of layer R's peer failures
// Session states the driver tells apart, the roles it tells apart, and Q's state 5 (peer session).
constexpr u32 kSvcSessionState2 = 2, kSvcSessionState5 = 5, kSvcSessionState6 = 6, kSvcSessionState7 = 7,
              kSvcSessionState11 = 11, kSvcSessionState13 = 13, kSvcSessionState18 = 18;
constexpr u32 kSvcRole0 = 0, kSvcRole2 = 2, kSvcRole3 = 3;
constexpr u32 kSvcqQState5 = 5;

// Failure reporting of layer R: the status text of a failure, the base of the
// step result details, the details of the two connection steps.
constexpr u32 kSvcqPeerFailTextPool = 0x022E6628, kSvcrStepResultBasePool = 0x022EB724,
              kSvcrConnectStepDetailPool = 0x022E968C, kSvcrConnectCheckDetailPool = 0x022E99BC;
constexpr u32 kSvcqFailSticky = 9; // the failure code the error record never overwrites

// The driver's upper module steps: the message module's default channel
// holder and its entry array's word, as the two array walkers read them.
constexpr u32 kSvcrMsgDefaultChannelPool = 0x02312A30, kSvcrEntryDispatchArrayPool = 0x02312318,
              kSvcrMsgArrayReleasePool = 0x02311608;
// Received datagrams: the text channel's marks (0xFE 0xFD, or a backslash; ';'
// goes whole to the channel's raw routine), its 7-byte header with the 4-byte
// request id at +3, the reply (1400 bytes, its length word behind them), the
// codes of the echo and acknowledgement replies; the binary message's 6-byte
// signature, its kind byte and the receiving entry's big-endian id.
constexpr u32 kSvcrTextMark0 = 0xFE, kSvcrTextMark1 = 0xFD, kSvcrTextBackslash = 0x5C, kSvcrTextRaw = 0x3B;
constexpr u32 kSvcrTextHeaderBytes = 7, kSvcrTextIdBytes = 4, kSvcrReplyBytes = 1400, kSvcrReplyEcho = 5,
              kSvcrReplyAck = 7, kSvcrEchoMaxBytes = 32, kSvcrCommand1TailBytes = 15;
constexpr u32 kSvcqMsgChannelCommand4Routine = 156;
constexpr u32 kSvcrMessageSignatureBytes = 6, kSvcrMessageKind = 7, kSvcrMessageEntryKey = 8,
              kSvcrMessageHeaderBytes = 20, kSvcrMessageKind5 = 5, kSvcrMessageKind7 = 7;
constexpr u32 kSvcrDatagramSignaturePool = 0x022E5FFC, kSvcrTextParseDefaultChannelPool = 0x02314150,
              kSvcrTextParseFormatPool = 0x02314154;
// Session texts: the received text record (+0 sender's peer id, +8 the text),
// the header's two marker texts and the work area's holder as the entry
// routine reads them; the version field's limit, one field's buffer, the
// numbers a body gives at most.
constexpr u32 kSvcrTextRecordSender = 0, kSvcrTextRecordText = 8;
constexpr u32 kSvcrTextMarker1Pool = 0x022E26DC, kSvcrTextMarker2Pool = 0x022E26E0,
              kSvcrTextWorkAreaPool = 0x022E26E4;
constexpr u32 kSvcrVersionDigits = 10, kSvcrFieldBytes = 16, kSvcrTextMaxNumbers = 128;

// Peer messages: the binary datagram's header and the text form's words.
constexpr u32 kSvcrDatagramSignature = 0, kSvcrDatagramVersion = 4, kSvcrDatagramKind = 8, kSvcrDatagramLength = 9,
              kSvcrDatagramPort = 10, kSvcrDatagramAddress = 12, kSvcrDatagramPeerId = 16, kSvcrDatagramArgs = 20;
constexpr u32 kSvcrDatagramHeaderBytes = 20, kSvcrDatagramSignatureBytes = 4, kSvcrFormatVersion = 3,
              kSvcrMaxArgs = 32;
constexpr u32 kSvcrTextBytes = 512, kSvcrArgPieceBytes = 16, kSvcrSendRetries = 4, kSvcrSendBusy = 2;
constexpr u32 kSvcrPeerSendFirstFormatPool = 0x022E7A68, kSvcrPeerSendNextFormatPool = 0x022E7A6C,
              kSvcrBinarySignaturePool = 0x022E7B84, kSvcrTextHeaderWordBPool = 0x022E7C3C,
              kSvcrTextHeaderFormatPool = 0x022E7C40, kSvcrTextHeaderWordAPool = 0x022E7C44,
              kSvcrTextCutPool = 0x022E7C48, kSvcrSessionTextStatePool = 0x022FFBA0,
              kSvcrSessionTextMissingPool = 0x022FFBA4;

// SvcSessionStep's words: the round record's holder and the tick rates of
// kind 17 and of the synchronisation step.
constexpr u32 kSvcrRoundHolderPool = 0x022E8BC4, kSvcrRoundRatePool = 0x022E8BC8, kSvcrSyncRatePool = 0x022EAD58;
// SvcrRoundRecord: enable flag, time-out (ms), the two masks, the start stamp.
constexpr u32 kSvcrRoundEnabled = 0, kSvcrRoundTimeout = 4, kSvcrRoundAnswered = 8, kSvcrRoundRunOut = 12,
              kSvcrRoundStart = 16;
// Answers of the join decision, the full-session word, the failure codes of a refused or busy join.
constexpr u32 kSvcrJoinAdmitted = 2, kSvcrJoinRefused = 3, kSvcrJoinNoAnswer = 255, kSvcrSessionFull = 16;
constexpr u32 kSvcqFailJoinFull = 13, kSvcqFailJoinBusy = 12;
constexpr u32 kSvcrJoinAttempts = 16, kSvcrSyncSlackMs = 300;
constexpr u32 kSvcqQState6 = 6;
constexpr u32 kSvcSessionState8 = 8, kSvcSessionState12 = 12, kSvcSessionState14 = 14, kSvcSessionState15 = 15,
              kSvcSessionState19 = 19;

// The join decision's busy record (bytes +28, +29 both 1: answer 19), the
// round record's holder as SvcrRoundReset reads it, the link result base.
constexpr u32 kSvcrJoinBusyRecordPool = 0x022E8EF4, kSvcrJoinBusyA = 28, kSvcrJoinBusyB = 29;
constexpr u32 kSvcrRoundResetHolderPool = 0x022EB1F0, kSvcrRoundCounter = 2, kSvcrRoundLast = 24;
constexpr u32 kSvcrLinkResultBasePool = 0x022EB868;
constexpr u32 kSvcrJoinBusy = 19, kSvcrJoinNotReady = 4;
// The waiting phases' words: tick rate and time-out (ms) of phases A and B.
constexpr u32 kSvcrWaitARatePool = 0x022EAAB0, kSvcrWaitALimitPool = 0x022EAAB4, kSvcrWaitBRatePool = 0x022EAF54,
              kSvcrWaitBLimitPool = 0x022EAF58;
constexpr u32 kSvcSessionState9 = 9, kSvcSessionState16 = 16, kSvcSessionState17 = 17;
constexpr u32 kSvcRole1 = 1;
// The join end: the last slot a candidate can take, the fallback flag of role 0,
// the release guard while a peer is forgotten.
constexpr u32 kSvcrLastSlot = 31, kSvcrFallbackFlag = 2, kSvcrForgetting = 2;
// Control kinds and peer message kinds the waiting phases repeat; repeats before giving up.
constexpr u32 kSvcrControlKind2 = 2, kSvcrControlKind3 = 3, kSvcrKind13 = 13, kSvcrKind14 = 14, kSvcrWaitRepeats = 5,
              kSvcrConnectCheckAfter = 4;
constexpr u32 kSvcrAdvanceTimeout = 4, kSvcrResetSession = 1, kSvcrResetSync = 2;
// Phase C's words: the round record's holder, the tick rate, the resend step (ms).
constexpr u32 kSvcrWaitCHolderPool = 0x022EB614, kSvcrWaitCRatePool = 0x022EB618, kSvcrWaitCStepPool = 0x022EB61C;
constexpr u32 kSvcrRoundTarget = 1, kSvcrKind17 = 17, kSvcrRoundRepeats = 5;
constexpr u32 kSvcContextMemberListCount = 840, kSvcContextMemberListHost = 844, kSvcContextMemberListIds = 848;
constexpr u32 kSvcMemberListMaxIds = 31, kSvcrBitNumbers = 32;
constexpr u32 kSvcrReleaseGuardForget = 2, kSvcrReleaseGuardMigrate = 1;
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
// session at +8 (Part of the service client), the query thread's record and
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

// Layer Q's further words and fields: the handle-set globals' peer-list
// words and the walk's and step's own words, the handle set's fields as the
// handle-set job uses them, the message array's pools of SvcBlockGlobals.
constexpr u32 kSvcqHandleSetGlobalsStepPool = 0x022E3B30, kSvcqHandleSetGlobalsWalkPool = 0x022E4328;
constexpr u32 kSvcqHandleSetGlobalsCloseRequest = 0, kSvcqHandleSetGlobalsReceiving = 4;
constexpr u32 kSvcqHandleSetState = 0, kSvcqHandleSetCycles = 8, kSvcqHandleSetStampLo = 12,
              kSvcqHandleSetStampHi = 16, kSvcqHandleSetNext = 28, kSvcqHandleSetChanged = 29,
              kSvcqHandleSetPhase = 30, kSvcqHandleSetPasses = 31, kSvcqHandleSetForceReceive = 32,
              kSvcqHandleSetDone = 44, kSvcqHandleSetDoneArg = 48, kSvcqHandleSetEntryRoutine = 52,
              kSvcqHandleSetEntryArg = 56, kSvcqHandleSetDropRoutine = 60, kSvcqHandleSetDropArg = 64,
              kSvcqHandleSetResult = 92;
constexpr u32 kSvcBlockGlobalsArrayFreePool = 0x022E50A4, kSvcBlockGlobalsWalkSetPool = 0x022E4E80,
              kSvcBlockGlobalsWalkClearPool = 0x022E4E94;
// The session advance's words: SvcBlockGlobals, the bad-bit-number detail, the
// completion status text; the result report's detail base; SvcrItemFreeAll's
// SvcBlockGlobals.
constexpr u32 kSvcrAdvanceBitDetailPool = 0x022EA160, kSvcrAdvanceStatusTextPool = 0x022EA164,
              kSvcrAdvanceBlockGlobalsPool = 0x022EA168, kSvcrResultReportBasePool = 0x022EB690,
              kSvcrItemFreeBlockGlobalsPool = 0x022E729C;
constexpr u32 kSvcrAdvanceList = 0, kSvcrAdvanceJoin = 2, kSvcrAdvanceOwnEntry = 3, kSvcrAdvanceComplete = 4;
constexpr u32 kSvcrListEntryWords = 5, kSvcrListEndWords = 3, kSvcrKind9 = 9, kSvcqFailBadBit = 21,
              kSvcrCompletionStatus = 2, kSvcrReportTimeoutList = 2;
constexpr u32 kSvcrControlKind4 = 4, kSvcrControlPayloadBytes = 4;
// The join request handler's words: the refusal values F1 (no session, wrong
// state or gate closed), F2 (tables full), F3 (address mismatch), the details
// of a full table and a failed acceptance, the cap of the state-17 time-out;
// the words behind the link layer's accept and refuse stubs.
constexpr u32 kSvcrJoinRefuseClosedPool = 0x022E6230, kSvcrJoinRefuseFullPool = 0x022E6234,
              kSvcrJoinFullDetailPool = 0x022E6238, kSvcrJoinRefuseAddressPool = 0x022E623C,
              kSvcrJoinAcceptDetailPool = 0x022E6240, kSvcrJoinTimeoutCapPool = 0x022E6244;
constexpr u32 kSvcrJoinAcceptTargetPool = 0x0230E0F4, kSvcrJoinRefuseTargetPool = 0x0230E100;
// The handshake's words: the dictionary key of an entry's peer id, the first
// timer's limit; the link entry lookups' words: the key answered from entry
// word +28, the character-class table (bit 3: decimal digit), the lookup routine.
constexpr u32 kSvcrHandshakeIdKeyPool = 0x022E92E8, kSvcrHandshakeLimitPool = 0x022E92EC,
              kSvcrEntrySpecialKeyPool = 0x02315304, kSvcrEntryCharClassPool = 0x02315308,
              kSvcrLinkEntryLookupPool = 0x02315D8C;
constexpr u32 kSvcrHandshakeKind = 1, kSvcrHandshakeKindNewHost = 11, kSvcrCharClassDigit = 8;
// A link entry of the upper link module: IPv4 address, port in network order,
// the round-trip word; the link record keeps its entries from +76.
constexpr u32 kSvcrLinkEntryAddress = 0, kSvcrLinkEntryPort = 4, kSvcrLinkEntryWord28 = 28, kSvcrLinkEntries = 76;
// The status report's words: the 154-entry kind table, the record whose +8
// joins the state-3 text, its format, the join text's format and first
// argument, the deadline; SvcrStatusTextFormat's format and its fixed words.
constexpr u32 kSvcrReportKindTablePool = 0x022E7484, kSvcrReportExtraRecordPool = 0x022E7488,
              kSvcrReportExtraFormatPool = 0x022E748C, kSvcrReportJoinFormatPool = 0x022E7490,
              kSvcrReportJoinWordPool = 0x022E7494, kSvcrReportDeadlinePool = 0x022E7498,
              kSvcrStatusTextWordAPool = 0x022E74F0, kSvcrStatusTextWordBPool = 0x022E74F4,
              kSvcrStatusTextWordCPool = 0x022E74F8, kSvcrStatusTextFormatPool = 0x022E74FC,
              kSvcrStatusTextWordDPool = 0x022E7500;
constexpr u32 kSvcrReportFixedKinds = 7, kSvcrReportKindTableEntries = 154, kSvcrReportKindTableEntryBytes = 12,
              kSvcrReportTextBytes = 256, kSvcrReportExtraWord = 8, kSvcrReportRetries = 4,
              kSvcrReportRetrySetting = 6, kSvcrStatusTextVersion = 3;
// The upper link record as layer R reads it: queries in flight, the state
// word (and the sub-record it starts); the link status layer R derives.
constexpr u32 kSvcrLinkInFlight = 16, kSvcrLinkState = 76;
constexpr u32 kSvcrLinkStatusIdle = 0, kSvcrLinkStatusWaiting = 1, kSvcrLinkStatusBusy = 2, kSvcrLinkStatusOther = 3,
              kSvcrLinkRequestTextBytes = 128;

// ---- Service layer Q handles and peers ----
// SvcItemTable: 154 SvcItem of 12 bytes, keys 100 to 253 (+0 key, +1 value
// kind, +4 value block released with hook kind 4).
constexpr u32 kSvcItemTablePool = 0x022EAFAC, kSvcItemTableBytesPool = 0x022EAFB0;
constexpr u32 kSvcItemCount = 154, kSvcItemBytes = 12, kSvcItemKey = 0, kSvcItemKind = 1, kSvcItemValue = 4;
// The glue's release kinds for item and work blocks and for the request worker.
constexpr u32 kSysgHookItem = 4, kSysgHookWorker = 0;
// The TCP link record: its connection record at +76.
constexpr u32 kSvcLinkRecordConnection = 76;
// The datagram peer manager's peer-list socket (+4, -1 when closed) and its
// receive buffer: bytes held, capacity, block, link state (5: receiving).
constexpr u32 kSvcqPeerSocketGlobalsShutdownPool = 0x0230C304, kSvcqPeerBufferGlobalsShutdownPool = 0x0230C308,
              kSvcqPeerSocketGlobalsOpenPool = 0x0230C328, kSvcqPeerSocketGlobalsReceivePool = 0x0230C474,
              kSvcqPeerBufferGlobalsReceivePool = 0x0230C478;
constexpr u32 kSvcqPeerSocket = 4, kSvcqPeerBufferHeld = 8, kSvcqPeerBufferCapacity = 24, kSvcqPeerBufferData = 40,
              kSvcqPeerBufferLinkState = 44;
constexpr u32 kSvcqPeerLinkReceiving = 5, kSvcqPeerBufferMinFree = 128, kSvcqPeerBufferFirstCapacity = 256;
// SvcqGlobalClearForward's global word and jump target.
constexpr u32 kSvcqGlobalClearWordPool = 0x022EC990, kSvcqGlobalClearTargetPool = 0x022EC994;

// SvcqSessionEntryRecord (532 bytes): an entry copied out of the session.
constexpr u32 kSvcqSessionEntryRecordId = 0, kSvcqSessionEntryRecordStatus = 4, kSvcqSessionEntryRecordTextA = 8,
              kSvcqSessionEntryRecordTextB = 264, kSvcqSessionEntryRecordWord = 520,
              kSvcqSessionEntryRecordHalf = 524, kSvcqSessionEntryRecordWordC = 528,
              kSvcqSessionEntryRecordBytes = 532, kSvcqSessionEntryRecordTextBytes = 256;

// Entry tables A (32 SvcqEntry words) and B (32 records: +0 table-A index,
// +1 peer bit number); an SvcqEntry's +64 is its table-B record.
constexpr u32 kSvcqEntryTableSlots = 32, kSvcqEntryTableBRecordBytes = 8, kSvcqEntryBSlot = 0, kSvcqEntryBBit = 1,
              kSvcqEntrySlotRecordWord = 64;
// The layer-R area as layer Q's entries step reads it: transfer records of
// 48 bytes by peer bit, the completion and idle routines, the piece limit,
// the active-entry mask.
constexpr u32 kSvcrAreaTransferDone = 1536, kSvcrAreaIdleRoutine = 1544, kSvcrAreaPieceLimit = 1552,
              kSvcrAreaActiveMask = 1640;
constexpr u32 kSvcrTransferData = 0, kSvcrTransferSent = 12, kSvcrTransferTotal = 20, kSvcrTransferState = 28,
              kSvcrTransferIdleLo = 36, kSvcrTransferIdleHi = 40, kSvcrTransferIdleLimit = 44,
              kSvcrTransferBytes = 48;

// SvcqMsgChannel: the socket, the two start texts, the 4-byte id, the
// creation values, the handlers, send time and pending flag, the command-4
// state and argument, the active and ownership flags, the local port, the
// server address, the recent-word ring and the local address information.
constexpr u32 kSvcqMsgChannelSocket = 0, kSvcqMsgChannelTextA = 4, kSvcqMsgChannelTextB = 68, kSvcqMsgChannelId = 132,
              kSvcqMsgChannelValues = 136, kSvcqMsgChannelHandler160 = 160, kSvcqMsgChannelHandler164 = 164,
              kSvcqMsgChannelHandler168 = 168, kSvcqMsgChannelSentAt = 172, kSvcqMsgChannelPending = 180,
              kSvcqMsgChannelCommand4State = 184, kSvcqMsgChannelActive = 188, kSvcqMsgChannelPort = 192,
              kSvcqMsgChannelOwnsSocket = 196, kSvcqMsgChannelValue200 = 200, kSvcqMsgChannelServer = 204,
              kSvcqMsgChannelTextRoutine = 212, kSvcqMsgChannelRecent = 216, kSvcqMsgChannelCommand4Arg = 268,
              kSvcqMsgChannelFlag272 = 272, kSvcqMsgChannelLocalAddress = 276;

// Session reset and request step: the candidate's three keyed values, the
// wait when no candidate is left, SvcrItemRelease's guard and per-entry routine.
constexpr u32 kSvcrCandidateVersionKeyPool = 0x022E95AC, kSvcrCandidateLimitKeyPool = 0x022E95B0,
              kSvcrCandidateThirdKeyPool = 0x022E95B4, kSvcrCandidateWaitPool = 0x022E95A8;
constexpr u32 kSvcrItemReleaseGuardPool = 0x0230E3E0, kSvcrItemReleaseRoutinePool = 0x0230E3E4;
constexpr u32 kSvcrCandidateStatusReady = 4, kSvcrCandidateVersion = 3;

// The join step's words: the number text's format, the connection's event routine.
constexpr u32 kSvcrJoinNumberFormatPool = 0x022EC138, kSvcrJoinEventRoutinePool = 0x022EC13C;
constexpr u32 kSvcrJoinRecordPending = 8, kSvcrNumberTextBytes = 12;
// ---- Upper session ----
// DocSession, the text-protocol session (fields beside those above): the
// status text, the nine callback slots (callback, data; slot 0 the result
// callback), the error code, the finished flag, the entry count and the
// deferred call queue's first and last node.
// (kDocSessionSlots above)
// DocRequest (36 bytes, in the session's request list): type, data block,
// blocking flag, callback and its data, state, identifier (the match key of
// the calls queued for it), result (not 0: finished), next request.
constexpr u32 kDocRequestType = 0, kDocRequestData = 4, kDocRequestBlocking = 8, kDocRequestCallback = 12,
              kDocRequestCallbackData = 16, kDocRequestState = 20, kDocRequestId = 24, kDocRequestResult = 28,
              kDocRequestNext = 32, kDocRequestBytes = 36;
constexpr u32 kDocRequestQuery = 3;
// DocPeerStatus and DocPeerInfo, as the entry callbacks see them: the serial,
// the status's two blocks, the info's four blocks and its pair array.
constexpr u32 kDocPeerSerial = 0, kDocPeerStatusBlockA = 8, kDocPeerStatusBlockB = 12, kDocPeerInfoBlocks = 8,
              kDocPeerInfoBlockCount = 4, kDocPeerInfoPairs = 56;
// A session's link as the id record reply sees it: the link waiting for this
// reply moves on to open its direct connection.
constexpr u32 kDocLinkWaitsForRecord = 101, kDocLinkRecordArrived = 102;

// -- Peer links --
// DocLink (80 bytes, the session's list from +1492): state, opened-by-us flag,
// the connection's address and 16-bit port, peer id, deadline (ULibClockRead
// units), redirect count, receive and send buffers, message queue, wait list
// (first, first for walks, last), next link.
constexpr u32 kDocLinkState = 0, kDocLinkOpenedByUs = 4, kDocLinkAddress = 8, kDocLinkPort = 12, kDocLinkPeerId = 16,
              kDocLinkDeadline = 20, kDocLinkRedirects = 24, kDocLinkReceive = 28, kDocLinkSend = 44,
              kDocLinkQueue = 60, kDocLinkWaitFirst = 64, kDocLinkWaitWalk = 68, kDocLinkWaitLast = 72,
              kDocLinkNext = 76, kDocLinkBytes = 80;
constexpr u32 kDocLinkNew = 100, kDocLinkViaServer = 101, kDocLinkRequested = 103, kDocLinkIntroducing = 104,
              kDocLinkEstablished = 105, kDocLinkFinished = 106;
// The session's serial counter of peer records; a DocPeerStatus's numbers
// (status, two 32/16-bit values in network order, a further number).
constexpr u32 kDocPeerStatusNumber = 4, kDocPeerStatusWord = 16, kDocPeerStatusHalf = 20, kDocPeerStatusFurther = 24,
              kDocPeerStatusBytes = 28;

// ---- Layer R links ----
// The link table lives in the layer-R area (SvcWorkArea +2044); its address is
// SvcrAreaGlobals +0, read through kSvcrAreaGlobalsPool. One 48-byte entry per
// connection index, then the owner's four routine words and the chunk size.
constexpr u32 kSvrlEntries = 32, kSvrlEntryBytes = 48;
constexpr u32 kSvrlSendComplete = 1536, kSvrlReceiveRoutine = 1540, kSvrlTimeoutRoutine = 1544,
              kSvrlNotifyRoutine = 1548; // u32: ARM addresses, 0 for none
constexpr u32 kSvrlMaxChunk = 1552;      // u16
// SvcrLinkEntry.
constexpr u32 kSvleSendData = 0, kSvleRecvBuffer = 4, kSvleRecvCapacity = 8;               // u32, u32, s32
constexpr u32 kSvleSent = 12, kSvleReceived = 16, kSvleSendTotal = 20, kSvleExpected = 24; // s32
constexpr u32 kSvleSendBusy = 28, kSvleRecvState = 29, kSvleSavedState = 30;               // u8
constexpr u32 kSvleLastKind = 34;                                                          // u16
constexpr u32 kSvleReceiptLow = 36, kSvleReceiptHigh = 40, kSvleRecvTimeout = 44;          // u32
// Receive states.
constexpr u32 kSvleClosed = 0, kSvleAwaitHeader = 1, kSvleCollecting = 2, kSvleAwaitControl = 3, kSvleDropping = 4;
// SvcrFrameHeader: +0 u32 body length, +4 u16 kind, +6 the two tag bytes.
constexpr u32 kSvfhLength = 0, kSvfhKind = 4, kSvfhTag = 6, kSvfhBytes = 8;
constexpr u32 kSvfKindData = 1, kSvfKindControlFirst = 2, kSvfKindControlLast = 4;
constexpr u32 kSvfControlBodyBytes = 4;
// The service client's connection record, as the link layer reads it.
constexpr u32 kSvcConnState = 12, kSvcConnAllowanceIn = 84, kSvcConnAllowanceOut = 88;
constexpr u32 kSvcConnReady = 5;
// The transmit step's refusals: not connected, a length field that does not
// match the datagram, the peer module took nothing.
constexpr u32 kSvcrTransmitNotReady = 8, kSvcrTransmitBadLength = 9, kSvcrTransmitRefused = 10;
// SvcqSetError's kind for a link failure, and the words behind its details.
constexpr u32 kSvrlErrorKind = 6;
constexpr u32 kSvcrSendAllowanceAdjustPool = 0x022ECDEC, kSvcrConnSendDetailPool = 0x022ECA6C;
// SvcrKeyList: 256 code bytes, then the s32 count.
constexpr u32 kSvklCodes = 0, kSvklCount = 256, kSvklMaxCount = 254, kSvklMaxCode = 254;
// SvcrPeerSend's message codes used by the peer routines.
constexpr u32 kSvrMsgItemWord = 13, kSvrMsgPartition = 16;
constexpr u32 kSvrNoPeerSlot = 255, kSvrPartitionListWords = 32;
// Session states the value event reacts to.
constexpr u32 kSvrStateFirstValue = 1, kSvrStateCounting = 6, kSvrStateCountingB = 11;
constexpr u32 kSvrLastSentNone = 255, kSvrDroppingPeers = 2;
// SvcAuxRecord: 28 bytes of the service layers' allocator (kind 4), listed
// from SvcAuxList's head (kSvcAuxListHeadPool; +20 and +24 are kSalKey and kSalNext).
constexpr u32 kSvarUser = 0, kSvarDone = 4, kSvarProgress = 8, kSvarReleaseFlag = 12, kSvarBuffer = 16,
              kSvarHandle = 20, kSvarNext = 24, kSvarBytes = 28;
constexpr u32 kSvarAllocKind = 4;
constexpr u32 kSvarNoService = static_cast<u32>(-8), kSvarOutOfMemory = static_cast<u32>(-5);

// ---- HTTP client ----
// HttpGlobal, the session record (52 bytes). Its address is the word that the
// start routine's pool holds for it; routines of the client whose own pool
// words are not known read it there.
constexpr u32 kHglobStopRoutine = 0, kHglobLinkTextBuilt = 4, kHglobValueText = 8, kHglobAllocHook = 12,
              kHglobServerUrl = 16, kHglobStarted = 20, kHglobRequestCallback = 24, kHglobSessionError = 28,
              kHglobFreeHook = 32, kHglobCurrentRequest = 36, kHglobCodedTexts = 40, kHttpGlobalBytes = 52;
constexpr u32 kHttpGlobalPool = 0x022EFE18;
constexpr u32 kHttpCodedTextCount = 3, kHttpCodedTextMax = 10;
// HttpRequestHandle (36 bytes): the session request's id, kind, callback,
// notice word and the kind's words.
constexpr u32 kHrhId = 0, kHrhKind = 4, kHrhCallback = 8, kHrhNotice = 12, kHttpRequestHandleBytes = 36;
// The kind's words: +16 the result word (kind 1), the entry array (2) or the
// coded name block (3); +20 the entry count (2) or the expected body length
// (3); kind 2's body buffer and its two coded text blocks.
constexpr u32 kHrhKindWordA = 16, kHrhKindWordB = 20, kHrhBodyBuffer = 24, kHrhCodedTextA = 28, kHrhCodedTextB = 32;
// HttpResponseBlock (1056 bytes): the header in a 1024-byte inline area and
// a chain of 516-byte segments {next, 512 data bytes}, the caller's body buffer.
constexpr u32 kHrespHeaderLength = 0, kHrespBodyLength = 4, kHrespCompleted = 8, kHrespBodySize = 12,
              kHrespPointer = 16, kHrespValueString = 20, kHrespBodyBuffer = 24, kHrespFirstSegment = 28,
              kHrespInline = 32, kHttpResponseBlockBytes = 1056;
constexpr u32 kHrespInlineBytes = 1024, kHsegNext = 0, kHsegData = 4, kHsegDataBytes = 512;
// HttpRequest (88 bytes), the words the transport and reception read.
constexpr u32 kHreqSubmitted = 0, kHreqCancel = 4, kHreqSecure = 8, kHreqHostEnd = 12, kHreqPathStart = 16,
              kHreqBodyLength = 20, kHreqSecureWord24 = 24, kHreqSecureWord28 = 28, kHreqSecureBlock = 32,
              kHreqUrlCopy = 36, kHreqPort = 40, kHreqUserWord = 44, kHreqResponse = 48, kHreqHeaderFields = 52,
              kHreqFormFields = 56, kHreqCompletion = 60, kHreqMethod = 64, kHreqBoundary = 68,
              kHttpRequestBytes = 88;
// HttpSecureBlock (2096 bytes): +2048 the host-name copy.
constexpr u32 kHsecHostCopy = 2048, kHttpSecureBlockBytes = 2096;
// The plain scheme's prefix length; the secure one is a character longer.
constexpr u32 kHttpPlainSchemeBytes = 7;
// HttpConnectionLoop's words that name client globals other routines use too.
constexpr u32 kHttpLoopFreeHookWordPool = 0x022F3E2C, kHttpLoopAllocHookWordPool = 0x022F3E5C;
constexpr u32 kHttpClientErrorWordPool = 0x022F41D8; // the core layer's error word
// HttpFieldEntry (24 bytes): a circular doubly linked list entry.
constexpr u32 kHfldPrevious = 0, kHfldNext = 4, kHfldName = 8, kHfldValue = 12, kHfldValueLength = 16,
              kHfldFlags = 20, kHttpFieldEntryBytes = 24;
constexpr u32 kHttpClientNoMemory = 1, kHttpClientBadUrl = 4, kHttpClientNoWorker = 9, kHttpClientBadArgument = 11;
// HttpClientState (36 bytes), the core record; its error word at +4 is the
// one the connection loop's word names, so the record starts 4 bytes before.
constexpr u32 kHcsState = 0, kHcsError = 4, kHcsAllocHook = 8, kHcsFreeHook = 12, kHcsWord16 = 16, kHcsWord20 = 20,
              kHcsWorkerStack = 24, kHcsWord28 = 28, kHcsWord32 = 32;
constexpr u32 kHttpWorkerStackBytes = 8192, kHttpWorkerStackAlignment = 8;
// HttpQueueEntry (20 bytes) and the worker's words.
constexpr u32 kHqePrevious = 0, kHqeNext = 4, kHqeId = 8, kHqeRequest = 12, kHqeSocket = 16;
constexpr u32 kHttpLoopStopWordPool = 0x022F3E00, kHttpLoopCurrentEntryPool = 0x022F3E04;
constexpr u32 kHttpResultCancelled = 8;
// HttpTransferBuffer: 1024 bytes that collect a request's small pieces.
constexpr u32 kHttpLoopTransferBufferPool = 0x022F3E54, kHttpTransferBufferBytes = 1024;
// Socket results the transport maps.
constexpr u32 kHttpSocketError = static_cast<u32>(-1001);
constexpr u32 kSockCloseBusy = static_cast<u32>(-26), kHttpCloseRetrySleep = 500, kSockShutdownBoth = 2;
// Session error codes.
constexpr u32 kHttpSessionNoMemory = 1, kHttpSessionBusy = 2, kHttpSessionBadUrl = 3, kHttpSessionTooLong = 7,
              kHttpSessionNoSetUp = 8;

} // namespace ov00

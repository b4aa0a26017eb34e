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

// ---- Service layer Q ----
// The service client Q and the peer session layer R run inside one work area
// their caller supplies (SvcWorkArea); SvcqStart lays out the header and the
// records inside it. The global records are reached through literal words;
// the code never relies on two of them being one record.

// SvcrLastSent inside the context.
constexpr u32 kSvcrLastSentKind = 972, kSvcrLastSentResends = 973, kSvcrLastSentPort = 974,
              kSvcrLastSentAddress = 976, kSvcrLastSentArgs = 980, kSvcrLastSentPeerId = 1108,
              kSvcrLastSentArgCount = 1112, kSvcrLastSentTick = 1116;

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

// SvcqSessionEntryRecord (532 bytes): an entry copied out of the session.
constexpr u32 kSvcqSessionEntryRecordId = 0, kSvcqSessionEntryRecordStatus = 4, kSvcqSessionEntryRecordTextA = 8,
              kSvcqSessionEntryRecordTextB = 264, kSvcqSessionEntryRecordWord = 520,
              kSvcqSessionEntryRecordHalf = 524, kSvcqSessionEntryRecordWordC = 528,
              kSvcqSessionEntryRecordBytes = 532, kSvcqSessionEntryRecordTextBytes = 256;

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

// The records and words of the peer session layer R: the HTTP client's entry
// routines, the session driver, failure reporting, received datagrams and
// session texts, peer messages, the session message step with its round
// record, the join decision, the waiting phases, the session advance, the
// join request, the handshake and the status report.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// SvcrLastSent, inside the SvcContext.
constexpr u32 kSvcrLastSentKind = 972, kSvcrLastSentResends = 973, kSvcrLastSentPort = 974,
              kSvcrLastSentAddress = 976, kSvcrLastSentArgs = 980, kSvcrLastSentPeerId = 1108,
              kSvcrLastSentArgCount = 1112, kSvcrLastSentTick = 1116;

// The entry routines reach the HTTP client's session record (HttpGlobal,
// httpc's) through kHttpGlobalPool and, for the stop, through this word.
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
constexpr u32 kSvcrTextParseDefaultChannelPool = 0x02314150, kSvcrTextParseFormatPool = 0x02314154;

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

// Session reset and request step: the candidate's three keyed values, the
// wait when no candidate is left, SvcrItemRelease's guard and per-entry routine.
constexpr u32 kSvcrCandidateVersionKeyPool = 0x022E95AC, kSvcrCandidateLimitKeyPool = 0x022E95B0,
              kSvcrCandidateThirdKeyPool = 0x022E95B4, kSvcrCandidateWaitPool = 0x022E95A8;
constexpr u32 kSvcrItemReleaseGuardPool = 0x0230E3E0, kSvcrItemReleaseRoutinePool = 0x0230E3E4;
constexpr u32 kSvcrCandidateStatusReady = 4, kSvcrCandidateVersion = 3;

// The join step's words: the number text's format, the connection's event routine.
constexpr u32 kSvcrJoinNumberFormatPool = 0x022EC138, kSvcrJoinEventRoutinePool = 0x022EC13C;
constexpr u32 kSvcrJoinRecordPending = 8, kSvcrNumberTextBytes = 12;

} // namespace ov00

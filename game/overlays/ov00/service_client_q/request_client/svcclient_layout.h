// The records of service client Q, the authentication-style HTTP client:
// sessions with their exchange thread, request text, reply pairs, the identity
// request and the worker. Every record lives in guest memory; sizes, tags,
// texts and codes are words of the image, read through the literals named
// here.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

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

} // namespace ov00

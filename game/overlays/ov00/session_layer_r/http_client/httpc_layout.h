// The HTTP client's records: the session record and the request handle,
// the response block, the request with its secure block and field lists, the
// client state, the queue entries and transfer buffer, and its error codes.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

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

// The upper HTTPS client's records: the request table and the 436-byte
// request, its byte buffers, the body set with its parts and entries, the
// texts and error codes of the step machine's states, and the upper SSL
// context with the words of its record layer and handshake.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// UpHttpsRequestTable, the client's one slot table. Every table routine reads
// its address from a literal word of its own; they all hold the same address,
// so the routines read it through request release's word.
constexpr u32 kUpHttpsTablePool = 0x022F9C8C;
constexpr u32 kUhtSlotCount = 0, kUhtLiveCount = 4, kUhtNextId = 8, kUhtSlots = 12;
constexpr u32 kUpHttpsSlotGrowth = 4;

// UpBuf: a growable, zero-terminated byte buffer with a read position.
constexpr u32 kUbOwner = 0, kUbData = 4, kUbCapacity = 8, kUbLength = 12, kUbReadPos = 16, kUbGrowStep = 20,
              kUbFixed = 24, kUbBorrowed = 28, kUbSealed = 32, kUpBufBytes = 36;
constexpr u32 kUpBufErrorNoMemory = 1, kUpBufErrorFull = 2;

// The encrypting append's record size, the header line's separator and line
// end, the decimal format.
constexpr u32 kUpBufRecordLimitPool = 0x022F910C, kUpBufSeparatorPool = 0x022F9188, kUpBufLineEndPool = 0x022F918C,
              kUpBufDecimalFormatPool = 0x022F9280;

// UpHttpsRequest: 436 bytes, one per slot.
constexpr u32 kUhrInUse = 0, kUhrHandle = 4, kUhrRequestId = 8, kUhrMode = 12, kUhrState = 16, kUhrUrl = 20,
              kUhrHost = 24, kUhrHostAddress = 28, kUhrHostPort = 32, kUhrPath = 36, kUhrUrlSecure = 40,
              kUhrExtraHeaders = 44, kUhrBlocking = 52, kUhrHeaderSelect = 56, kUhrError = 60,
              kUhrProgressCallback = 64, kUhrDoneCallback = 68, kUhrCallbackArg = 72, kUhrSocket = 76,
              kUhrSocketError = 80, kUhrSendBuf = 84, kUhrPlainSendBuf = 120, kUhrRecvBuf = 156, kUhrSslRecvBuf = 192,
              kUhrBodyBuf = 228, kUhrBodyKept = 256, kUhrBodyInCallerStorage = 264, kUhrVersionMajor = 268,
              kUhrVersionMinor = 272, kUhrStatus = 276, kUhrReasonOffset = 280, kUhrHeaderOffset = 284,
              kUhrFinished = 288, kUhrBodyReceived = 292, kUhrContentLength = 296, kUhrRedirectUrl = 300,
              kUhrRedirectCount = 304, kUhrChunked = 308, kUhrChunkLine = 312, kUhrChunkLineLength = 324,
              kUhrChunkRemaining = 328, kUhrChunkPhase = 332, kUhrStepBusy = 336, kUhrPeerClosed = 340,
              kUhrRecvThrottle = 344, kUhrLastRecvTime = 348, kUhrBodySet = 352, kUhrBodyEntries = 356,
              kUhrBodyEntryIndex = 360, kUhrBodySent = 364, kUhrBodyLength = 368, kUhrBodyProgressCallback = 372,
              kUhrBodySetArg = 376, kUhrExpectContinue = 380, kUhrBodyDone = 384, kUhrRecvBudgetMs = 388,
              kUhrProxyHost = 392, kUhrProxyPort = 396, kUhrSslContext = 400, kUhrSslMode = 404, kUhrSslStarted = 408,
              kUhrSslCipherOn = 412, kUhrSslStartHook = 416, kUhrSslReleaseHook = 420, kUhrSslWriteHook = 424,
              kUhrSslReadHook = 428, kUhrResolveBlock = 432, kUpHttpsRequestBytes = 436;

// The request's SSL slot: every hook gets the request and this address.
constexpr u32 kUhrSslSlot = kUhrSslContext;
constexpr u32 kUpHttpsSecurePrefixBytes = 8;

// The routine the table free applies to every live request; the secure-scheme
// prefix as the redirect restart and the SSL switch read it; the SSL hooks.
constexpr u32 kUpHttpsTableFreeRoutinePool = 0x022F9EE4, kUpHttpsRedirectSecurePrefixPool = 0x022F9E6C,
              kUpHttpsSslModeSecurePrefixPool = 0x022F9F9C, kUpHttpsSslStartHookPool = 0x022F9FA0,
              kUpHttpsSslReleaseHookPool = 0x022F9FA4, kUpHttpsSslWriteHookPool = 0x022F9FA8,
              kUpHttpsSslReadHookPool = 0x022F9FAC;

// UpHttpsBodySet, the caller's body description.
constexpr u32 kUbsParts = 0, kUbsProgressCallback = 4, kUbsArg = 8, kUbsMultipart = 12, kUbsHeaderMode = 16,
              kUbsDime = 20, kUbsOwned = 24;

// UpHttpsBodyPart, an element of the set's part array; the words by kind.
constexpr u32 kUbpKind = 0, kUbpName = 4, kUbpSource = 8, kUbpTextLength = 12, kUbpTextEncode = 16,
              kUbpTextWidened = 20, kUbpStreamFile = 12, kUbpStreamType = 16, kUbpMemorySize = 12,
              kUbpMemoryFile = 16, kUbpMemoryType = 20;
constexpr u32 kUbpKindText = 0, kUbpKindStream = 1, kUbpKindMemory = 2, kUbpKindRecord = 3;

// UpHttpsBodyEntry: one per part.
constexpr u32 kUbePart = 0, kUbeProgress = 4, kUbeStream = 8, kUbeSize = 12, kUpHttpsBodyEntryBytes = 16;

// The multipart boundary, the DIME record's ID and type texts, and the
// content types: no body set, DIME, multipart, second header mode, form.
constexpr u32 kUpHttpsBoundaryPool = 0x022FC610, kUpHttpsDimeIdPool = 0x022FC614, kUpHttpsDimeTypePool = 0x022FC618;
constexpr u32 kUpHttpsContentTypeNonePool = 0x022FC258, kUpHttpsContentTypeDimePool = 0x022FC25C,
              kUpHttpsContentTypeMultipartPool = 0x022FC260, kUpHttpsContentTypeHeaderModePool = 0x022FC264,
              kUpHttpsContentTypeFormPool = 0x022FC268;

// The body sender's words: form-encoding's unencoded characters, escape
// and hex digits; the SSL chunk limit; the part header formats (form pair
// for the first and the others, multipart prefix for the first and the
// others, text part, file part); its own DIME ID and type; the
// expect-continue and closing texts. A stream part that ends early or runs
// long fails with error 14.
constexpr u32 kUpHttpsFormPlainCharsPool = 0x022FCA5C, kUpHttpsFormEscapePool = 0x022FCA54,
              kUpHttpsFormHexDigitsPool = 0x022FCA58, kUpHttpsSslChunkPool = 0x022FCED8,
              kUpHttpsFormFirstFormatPool = 0x022FD584, kUpHttpsFormNextFormatPool = 0x022FD580,
              kUpHttpsPartFirstPrefixPool = 0x022FD588, kUpHttpsPartNextPrefixPool = 0x022FD58C,
              kUpHttpsTextPartFormatPool = 0x022FD590, kUpHttpsFilePartFormatPool = 0x022FD59C,
              kUpHttpsSendDimeIdPool = 0x022FD594, kUpHttpsSendDimeTypePool = 0x022FD598,
              kUpHttpsExpectContinuePool = 0x022FD79C, kUpHttpsClosingTextPool = 0x022FD7A0;
constexpr u32 kUpHttpsErrorStreamPart = 14, kUpHttpsPartHeaderBytes = 2048, kUpHttpsStreamAreaBytes = 4096,
              kUpHttpsDimeHeaderBytes = 12;

// The request's error codes that the step machine's states set.
constexpr u32 kUpHttpsErrorBadUrl = 3, kUpHttpsErrorNoHost = 4, kUpHttpsErrorEndOfConnection = 18;

// The URL parser's texts (plain and secure prefixes, host delimiters, default
// path) and the secure default port; the process-wide proxy host's record.
constexpr u32 kUpHttpsPlainPrefixPool = 0x022FD910, kUpHttpsSecureUrlPrefixPool = 0x022FD914,
              kUpHttpsHostDelimitersPool = 0x022FD918, kUpHttpsSecurePortPool = 0x022FD91C,
              kUpHttpsDefaultPathPool = 0x022FD920, kUpHttpsProxyHostPool = 0x022FDA94;

// The request head's texts (state 5): methods for a body, for mode 3 and
// otherwise, the request line's tail, the Host header's name and the prefix
// of its long form, the line end, a default header (name, value), a fixed
// header (name, two values), the length format and the length and type
// header names; the global proxy record as state 5 reaches it.
constexpr u32 kUpHttpsErrorSsl = 17;
constexpr u32 kUpHttpsMethodBodyPool = 0x022FE180, kUpHttpsMethodModeThreePool = 0x022FE184,
              kUpHttpsMethodPool = 0x022FE188, kUpHttpsHeadProxyPool = 0x022FE18C,
              kUpHttpsRequestLineTailPool = 0x022FE190, kUpHttpsHostNamePool = 0x022FE194,
              kUpHttpsHostPrefixPool = 0x022FE198, kUpHttpsHeadLineEndPool = 0x022FE19C,
              kUpHttpsDefaultHeaderNamePool = 0x022FE1A0, kUpHttpsDefaultHeaderValuePool = 0x022FE1A4,
              kUpHttpsFixedHeaderNamePool = 0x022FE1A8, kUpHttpsFixedHeaderFirstPool = 0x022FE1AC,
              kUpHttpsFixedHeaderSecondPool = 0x022FE1B0, kUpHttpsLengthFormatPool = 0x022FE1B4,
              kUpHttpsLengthNamePool = 0x022FE1B8, kUpHttpsTypeNamePool = 0x022FE1BC;

// State 4's receive area on the stack, and the size it asks UpHttpsRecv for.
constexpr u32 kUpHttpsHandshakeAreaBytes = 1028, kUpHttpsHandshakeAreaPool = 0x022FDEE4;

// Socket transfer: the socket failure error code, the last-error codes that
// only mean "not now" and the one for a connection gone, the receive
// throttle's record (least interval, most bytes) behind its word.
constexpr u32 kUpHttpsErrorSocket = 5;
constexpr s32 kSockErrorWouldBlock = -6, kSockErrorInProgress = -26, kSockErrorOpenFailed = -76,
              kSockErrorNotConnected = -56;
constexpr u32 kUpHttpsRecvThrottlePool = 0x022F9730, kUrtInterval = 0, kUrtMaxBytes = 4;

// State 3: the connect error, the socket option's value word (receive
// throttling), the global proxy record and its port as the state reads them.
constexpr u32 kUpHttpsErrorConnect = 6;
constexpr u32 kUpHttpsConnectOptionPool = 0x022FDD70, kUpHttpsConnectProxyPool = 0x022FDD74,
              kUpHttpsConnectProxyPortPool = 0x022FDD78;

// States 8 and 9: the status line's end, the interim response's blank-line
// texts and the header block's end, the redirect header and its URL format,
// the length header and its limit digits, the chunked header; their errors.
constexpr u32 kUpHttpsStatusLineEndPool = 0x022FE5F0, kUpHttpsInterimEndPool = 0x022FEDB4,
              kUpHttpsBlankLinePool = 0x022FEDB8, kUpHttpsHeaderEndPool = 0x022FEDBC,
              kUpHttpsRedirectHeaderPool = 0x022FEDC0, kUpHttpsRedirectFormatPool = 0x022FEDC8,
              kUpHttpsLengthHeaderPool = 0x022FEDCC, kUpHttpsLengthLimitPool = 0x022FEDD0,
              kUpHttpsChunkedHeaderPool = 0x022FEDD4;
constexpr u32 kUpHttpsErrorTooManyRedirects = 11, kUpHttpsErrorLengthTooLarge = 16, kUpHttpsRedirectMax = 10;
constexpr u32 kUpHttpsStatusAreaBytes = 1024, kUpHttpsHeaderAreaBytes = 4096;

// The body states' error codes, the chunk-size line's limit and scan format,
// state 10's receive area.
constexpr u32 kUpHttpsErrorBadResponse = 7, kUpHttpsErrorBodyNotAllowed = 13, kUpHttpsErrorShortBody = 15;
constexpr u32 kUpHttpsChunkLineMax = 10, kUpHttpsChunkSizeFormatPool = 0x022FE6D8, kUpHttpsBodyAreaBytes = 8192;

// The status line's scan format; the C library's character class table
// (16-bit entries for codes 0 to 127), through the word its number
// converters read it by, and its white-space bit.
constexpr u32 kUpHttpsStatusLineFormatPool = 0x022FE444, kClibCharClassTablePool = 0x0208B1F8,
              kClibClassSpace = 0x100;

// The request's SSL slot as the SSL hooks see it (offsets from request +400).
constexpr u32 kSslSlotContext = 0, kSslSlotStarted = 8, kSslSlotCipherOn = 12;

// SslConnContext, the upper SSL client's context: one suite (RSA, RC4-128,
// MD5 MAC), its key material, both RC4 states and the running handshake hashes.
constexpr u32 kSccSessionIdLength = 0, kSccSessionId = 4, kSccCertificateAccepted = 36, kSccReadCipherOn = 40,
              kSccCipherSuite = 260, kSccRsaModulus = 264, kSccRsaExponent = 524, kSccWriteSeq = 784,
              kSccReadSeq = 792, kSccClientMacSecret = 800, kSccServerMacSecret = 820, kSccClientKey = 840,
              kSccServerKey = 856, kSccClientMacSecretLength = 904, kSccServerMacSecretLength = 908,
              kSccClientKeyLength = 912, kSccServerKeyLength = 916, kSccRc4Write = 928, kSccRc4Read = 1186,
              kSccHandshakeMd5 = 1444, kSccHandshakeSha1 = 1532, kSccServerRandom = 1636, kSccClientRandom = 1668,
              kSccPreMasterSecret = 1700, kSccMasterSecret = 1748;
constexpr u32 kSccMd5ContextBytes = 88, kSccSha1ContextBytes = 104, kSccRandomBytes = 32, kSccSecretBytes = 48,
              kSccMacBytes = 16, kSccKeyBytes = 16, kSccSessionIdMax = 32;

// The context's size, the offered suite, the record MAC's pads and the
// application-data type byte, the key derivation's four salts.
constexpr u32 kSslConnContextSizePool = 0x022FA8A8, kSslHelloSuitePool = 0x022FA8AC, kSslRecordPad1Pool = 0x022FAAEC,
              kSslAppDataTypePool = 0x022FAAF0, kSslRecordPad2Pool = 0x022FAAF4, kSslKeySaltPool = 0x022FA698;

// The handshake processor's words: the certificate length limit, the
// rsaEncryption identifier's 9 bytes, the client's sender label, the pads.
constexpr u32 kSslCertMaxLengthPool = 0x022FBD10, kSslRsaOidPool = 0x022FBD14, kSslClientSenderPool = 0x022FBD18,
              kSslFinishedPad1Pool = 0x022FBD1C, kSslFinishedPad2Pool = 0x022FBD20;
constexpr u32 kSslHelloRecordBytes = 50;
constexpr u32 kSslTypeChangeCipher = 20, kSslTypeAlert = 21, kSslTypeHandshake = 22, kSslTypeAppData = 23;

} // namespace ov00

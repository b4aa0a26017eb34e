// The records of the text-protocol sessions' upper layer: the deferred call
// queue and results, query connections, the reply handlers' words, the login
// requests and their reply, the id record with its flat form and the packed
// date. The session itself is textproto's (textproto_layout.h).
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// DocQueuedCall (24 bytes): a callback queued for the end of a pass.
constexpr u32 kDocCallCallback = 0, kDocCallData = 4, kDocCallPayload = 8, kDocCallKind = 12, kDocCallKey = 16,
              kDocCallNext = 20, kDocCallBytes = 24;

// DocResult (16 bytes, payload kind 1).
constexpr u32 kDocResultValue = 0, kDocResultError = 4, kDocResultSession = 8, kDocResultCode = 12,
              kDocResultBytes = 16;
constexpr u32 kDocPayloadResult = 1;

// DocQueryConn (340 bytes): the query's socket, receive block and capacity,
// send block and capacity.
constexpr u32 kDocQuerySocket = 4, kDocQueryReceive = 8, kDocQueryReceiveCapacity = 12, kDocQuerySend = 24,
              kDocQuerySendCapacity = 28;

// The simple reply handlers' literal words: prefix, failure text, number key,
// out-of-memory text.
constexpr u32 kDocNumberReplyPrefixPool = 0x0230898C, kDocNumberReplyFailurePool = 0x02308990,
              kDocNumberReplyKeyPool = 0x02308994, kDocNumberReplyNoMemoryPool = 0x02308998;
constexpr u32 kDocIdReplyPrefixPool = 0x02308B8C, kDocIdReplyFailurePool = 0x02308B90,
              kDocIdReplyNoMemoryPool = 0x02308B94;
constexpr u32 kDocAckReplyAPrefixPool = 0x0230B820, kDocAckReplyAFailurePool = 0x0230B824,
              kDocAckReplyANoMemoryPool = 0x0230B828;
constexpr u32 kDocAckReplyBPrefixPool = 0x0230B924, kDocAckReplyBFailurePool = 0x0230B928,
              kDocAckReplyBNoMemoryPool = 0x0230B92C;

// DocWalkContext (12 bytes): handle, per-entry routine, its data word.
constexpr u32 kDocWalkHandle = 0, kDocWalkRoutine = 4, kDocWalkData = 8;

// The id record's first and second texts, as the entry search reads them.
constexpr u32 kDocIdRecordTextA = 0, kDocIdRecordTextB = 8;

// The 62 characters of random texts (DocRandomText's word) and the identity
// search's per-entry routine (DocFindIdentity's word).
constexpr u32 kDocRandomAlphabetPool = 0x023032F8, kDocRandomAlphabetSize = 62,
              kDocFindIdentityRoutinePool = 0x02308C88;

// The identity search's context: two texts, the result address, the found flag.
constexpr u32 kDocTextSearchA = 0, kDocTextSearchB = 4, kDocTextSearchOut = 8, kDocTextSearchFound = 12,
              kDocTextSearchBytes = 16;

// DocLoginContext (776 bytes, a login request's data block): server and client
// challenges, secret digest, identity, secret and extra texts, form flag.
constexpr u32 kDocLoginServerChallenge = 0, kDocLoginClientChallenge = 128, kDocLoginSecretDigest = 161,
              kDocLoginIdentity = 194, kDocLoginSecret = 450, kDocLoginExtra = 706, kDocLoginScrambled = 772,
              kDocLoginContextBytes = 776;

// DocComposeScrambledLogin's words: two opening texts, the separators before
// the first identity text and the scrambled secret, the texts before +1544,
// the three before +1548, the text before +303, the extra text's seed, the
// text before it, the closing texts before and after +420.
constexpr u32 kDocScrambledOpeningPool = 0x02303EA8, kDocScrambledSeparatorPool = 0x02303EB0,
              kDocScrambledNumberAPool = 0x02303EB8, kDocScrambledNumberBPool = 0x02303EBC,
              kDocScrambledIdentityBPool = 0x02303EC8, kDocScrambledExtraSeedPool = 0x02303ECC,
              kDocScrambledExtraPool = 0x02303ED0, kDocScrambledClosingPool = 0x02303ED4;

// DocComposeDigestLogin's words: the number-text format, the empty text, the
// identity formats with +303 and with +272 and +324, the response-source
// format and its fixed text, then the request's texts T1 to T20.
constexpr u32 kDocDigestNumberFormatPool = 0x02303C30, kDocDigestEmptyPool = 0x02303C34,
              kDocDigestIdentityBFormatPool = 0x02303C38, kDocDigestIdentityACFormatPool = 0x02303C3C,
              kDocDigestSourceFormatPool = 0x02303C40, kDocDigestFixedPool = 0x02303C44,
              kDocDigestTextsPool = 0x02303C48;

// The identity's number text and the identity itself as the login routines
// build them (a formatted text is cut to its buffer).
constexpr u32 kDocNumberTextBytes = 11, kDocIdentityBytes = 82;

// DocHandleLoginReply's words: the two special error codes (numbers), the
// error message's id key, the step prefixes (5 characters), the keys, the
// identity's words (as the digest login's), the proof source's format and
// fixed text, the proof key, and failure texts A (prefix, challenge), B
// (numbers, proof key) and C (proof) and the out-of-memory text.
constexpr u32 kDocLoginDropIdCodePool = 0x02304558, kDocLoginTakeIdCodePool = 0x0230455C,
              kDocLoginErrorIdKeyPool = 0x02304560, kDocLoginChallengePrefixPool = 0x02304564,
              kDocLoginFailureAPool = 0x02304568, kDocLoginChallengeKeyPool = 0x0230456C,
              kDocLoginAnswerPrefixPool = 0x02304570, kDocLoginSecondKeyPool = 0x02304574,
              kDocLoginFailureBPool = 0x02304578, kDocLoginIdKeyPool = 0x0230457C,
              kDocLoginFinalPrefixPool = 0x02304580, kDocLoginFirstKeyPool = 0x02304584,
              kDocLoginResultKeyPool = 0x02304588, kDocLoginSessionTextKeyPool = 0x0230458C,
              kDocLoginNumberFormatPool = 0x02304590, kDocLoginEmptyPool = 0x02304594,
              kDocLoginIdentityBFormatPool = 0x02304598, kDocLoginIdentityACFormatPool = 0x0230459C,
              kDocLoginProofFormatPool = 0x023045A0, kDocLoginProofFixedPool = 0x023045A4,
              kDocLoginProofKeyPool = 0x023045A8, kDocLoginFailureCPool = 0x023045AC,
              kDocLoginNoMemoryPool = 0x023045B0;
constexpr u32 kDocLoginPrefixLength = 5, kDocLoginProofError = 264;

// The login request's steps: the challenge, the final reply, the scrambled
// login's answer.
constexpr u32 kDocLoginStepChallenge = 1, kDocLoginStepFinal = 2, kDocLoginStepAnswer = 3;

// The login's result payload (32 bytes): result, the session's id, the result text.
constexpr u32 kDocLoginPayloadId = 4, kDocLoginPayloadText = 8, kDocLoginPayloadBytes = 32,
              kDocLoginResultTextBytes = 21, kDocSessionReplyTextBytes = 25;

// DocIdRecord (240 bytes, an id record reply's fields; the six text words
// and the tenth point to texts): six texts, the first number, the seventh
// and eighth texts inline, two reals (f32), the ninth text inline, the
// packed date's day, month and year, the kind code, the second number, the
// tenth text, the third to eleventh numbers.
constexpr u32 kDocIdRecordTextCount = 6, kDocIdRecordNumberA = 24, kDocIdRecordTextG = 28, kDocIdRecordTextH = 39,
              kDocIdRecordRealA = 44, kDocIdRecordRealB = 48, kDocIdRecordTextI = 52, kDocIdRecordDay = 180,
              kDocIdRecordMonth = 184, kDocIdRecordYear = 188, kDocIdRecordKind = 192, kDocIdRecordNumberB = 196,
              kDocIdRecordTextJ = 200, kDocIdRecordNumbers = 204, kDocIdRecordNumberCount = 9,
              kDocIdRecordBytes = 240;
constexpr u32 kDocIdRecordTextGBytes = 11, kDocIdRecordTextHBytes = 3, kDocIdRecordTextIBytes = 128,
              kDocIdRecordTextJBytes = 51;

// DocIdRecordFlat (516 bytes, the id record's report): result, id, the six
// texts whole, the first number, the seventh and eighth texts, the reals,
// the ninth text, day to second number, the tenth text, the nine numbers.
constexpr u32 kDocIdFlatId = 4, kDocIdFlatTexts = 8, kDocIdFlatNumberA = 252, kDocIdFlatTextG = 256,
              kDocIdFlatTextH = 267, kDocIdFlatRealA = 272, kDocIdFlatRealB = 276, kDocIdFlatTextI = 280,
              kDocIdFlatDay = 408, kDocIdFlatTextJ = 428, kDocIdFlatNumbers = 480, kDocIdFlatBytes = 516;

// DocHandleIdRecordReply's words: the reply prefix (4 characters), the
// failure text, the id key, the record's keys in their reading order, the
// kind codes of the digit 1 and of any other value, the closing-text key and
// the out-of-memory text.
constexpr u32 kDocIdRecordPrefixPool = 0x0230546C, kDocIdRecordFailurePool = 0x02305470,
              kDocIdRecordIdKeyPool = 0x02305474, kDocIdRecordKeysPool = 0x02305478,
              kDocIdRecordKindOtherPool = 0x023054B0, kDocIdRecordKindOnePool = 0x023054B4,
              kDocIdRecordClosingKeyPool = 0x023054E4, kDocIdRecordNoMemoryPool = 0x023054E8;
constexpr u32 kDocIdRecordPrefixLength = 4, kDocIdRecordKindZero = 1280, kDocIdRecordValueBytes = 64;

// The first year a packed date may hold (the last is 179 years on, to day 6
// of month 6) and the text of a rejected date.
constexpr u32 kDocDateFirstYearPool = 0x02304A94, kDocDateFailurePool = 0x02304B04;

} // namespace ov00

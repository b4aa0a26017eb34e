// The sign-in's replies: the server's challenge, the scrambled login's
// answer and the final reply with the server's proof digest. The request's
// state word is the step of the exchange.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/identity.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;

namespace login_reply {

// Stack: four outgoing argument words, the number text, the result text, the
// expected digest, the identity, the value and scratch buffer.
constexpr u32 kNumberAt = 16, kResultAt = 28, kDigestAt = 52, kIdentityAt = 88, kScratchAt = 172, kScratchBytes = 512,
              kFrame = 688;
static_assert(kScratchAt + kScratchBytes <= kFrame && kIdentityAt + kDocIdentityBytes <= kScratchAt);
constexpr ov00::usession::IdentityWords kIdentity{kDocLoginNumberFormatPool, kDocLoginEmptyPool,
                                                  kDocLoginIdentityBFormatPool, kDocLoginIdentityACFormatPool};

// r4 handle, r5 login context, r6 session, r7 request, r10 message.

// Error 1 with the failure text of `pool`, the session finished; r0 = 3.
fen::Flow Fail(fen::Frame& f, u32* r, u32 pool) {
    r[0] = r[4];
    r[1] = 1;
    r[2] = fen::Ld32(r, pool);
    FEN_CALL_NTH(DocSetError, 2);
    r[0] = r[4];
    r[1] = 3;
    r[2] = 1;
    FEN_CALL_NTH(DocQueueResult, 2);
    r[0] = 3;
    return fen::Flow::Next;
}

// r0 = 0 when the message starts with the prefix of `pool`.
fen::Flow ComparePrefix(fen::Frame& f, u32* r, u32 pool) {
    r[0] = r[10];
    r[1] = fen::Ld32(r, pool);
    r[2] = kDocLoginPrefixLength;
    FEN_CALL(StrCompareN);
    return fen::Flow::Next;
}

// r0 = 1 with the value of the key of `pool` read as a number into the
// session word at `cell`; 0 when the key is absent.
fen::Flow ReadNumber(fen::Frame& f, u32* r, u32 pool, u32 cell) {
    r[0] = r[10];
    r[1] = fen::Ld32(r, pool);
    r[2] = fen::Sp(r, kScratchAt);
    r[3] = kScratchBytes;
    FEN_CALL(DocGetKeyValue);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = fen::Sp(r, kScratchAt);
    FEN_CALL(StrToInt);
    fen::St32(r, r[6] + cell, r[0]);
    r[0] = 1;
    return fen::Flow::Next;
}

// The value of the key of `pool` into `out` (size bytes), or the empty text.
fen::Flow ReadText(fen::Frame& f, u32* r, u32 pool, u32 out, u32 size) {
    r[0] = r[10];
    r[1] = fen::Ld32(r, pool);
    r[2] = out;
    r[3] = size;
    FEN_CALL(DocGetKeyValue);
    if (r[0] == 0) fen::St8(r, out, 0);
    return fen::Flow::Next;
}

// The server's error message in place of a reply: r0 = 1 when it was one,
// its code and text kept and the session finished.
fen::Flow ErrorMessage(fen::Frame& f, u32* r) {
    r[0] = r[4];
    r[1] = r[10];
    r[2] = 0;
    FEN_CALL(DocHandleErrorMessage);
    FEN_CYCLES(3);
    if (r[0] != 1) return fen::Flow::Next;
    FEN_CYCLES(8);
    r[8] = fen::Ld32(r, r[6] + kDocSessionErrorCode);
    if (r[8] == fen::Ld32(r, kDocLoginDropIdCodePool) && fen::Ld32(r, r[6] + kDocSessionOwnId) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kDocSessionOwnId);
        FEN_CALL(DocEntryRemove);
        fen::St32(r, r[6] + kDocSessionSecondNumber, 0);
        fen::St32(r, r[6] + kDocSessionOwnId, 0);
    } else if (r[8] == fen::Ld32(r, kDocLoginTakeIdCodePool)) {
        FEN_DO(ReadNumber(f, r, kDocLoginErrorIdKeyPool, kDocSessionOwnId));
    }
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[6] + kDocSessionErrorCode);
    r[2] = r[6] + kDocSessionStatusText;
    FEN_CALL_NTH(DocSetError, 1);
    r[0] = r[4];
    r[1] = 4;
    r[2] = 1;
    FEN_CALL_NTH(DocQueueResult, 1);
    r[0] = 1;
    return fen::Flow::Next;
}

// The login request of the context's form after the challenge; the step it
// leaves the request at.
fen::Flow AnswerChallenge(fen::Frame& f, u32* r) {
    FEN_DO(ComparePrefix(f, r, kDocLoginChallengePrefixPool));
    if (r[0] != 0) return Fail(f, r, kDocLoginFailureAPool);
    r[0] = r[10];
    r[1] = fen::Ld32(r, kDocLoginChallengeKeyPool);
    r[2] = r[5] + kDocLoginServerChallenge;
    r[3] = 128;
    FEN_CALL(DocGetKeyValue);
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureAPool);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    if (fen::Ld32(r, r[5] + kDocLoginScrambled) == 0) {
        FEN_CALL_NTH(DocComposeDigestLogin, 1);
        r[8] = kDocLoginStepFinal;
    } else {
        FEN_CALL(DocComposeScrambledLogin);
        r[8] = kDocLoginStepAnswer;
    }
    if (r[0] != 0) return fen::Flow::Next;
    fen::St32(r, r[7] + kDocRequestState, r[8]);
    return fen::Flow::Next;
}

// The scrambled login's answer: the session's numbers, then the digest login.
fen::Flow TakeAnswer(fen::Frame& f, u32* r) {
    FEN_DO(ComparePrefix(f, r, kDocLoginAnswerPrefixPool));
    if (r[0] != 0) return Fail(f, r, kDocLoginFailureAPool);
    FEN_DO(ReadNumber(f, r, kDocLoginSecondKeyPool, kDocSessionSecondNumber));
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    FEN_DO(ReadNumber(f, r, kDocLoginIdKeyPool, kDocSessionOwnId));
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(DocComposeDigestLogin, 2);
    if (r[0] != 0) return fen::Flow::Next;
    fen::St32(r, r[7] + kDocRequestState, kDocLoginStepFinal);
    return fen::Flow::Next;
}

// The final reply's proof digest over the secret's digest, the identity and
// both challenges (the server's first); r0 = 0 when it is the expected one.
fen::Flow CheckProof(fen::Frame& f, u32* r) {
    FEN_DO(ov00::usession::BuildIdentity(f, r, kIdentity, kNumberAt, kIdentityAt));
    FEN_CYCLES(10);
    r[0] = fen::Sp(r, kScratchAt);
    r[1] = fen::Ld32(r, kDocLoginProofFormatPool);
    r[2] = r[5] + kDocLoginSecretDigest;
    r[3] = fen::Ld32(r, kDocLoginProofFixedPool);
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[5] + kDocLoginServerChallenge);
    fen::OutArg(r, 2, r[5] + kDocLoginClientChallenge);
    fen::OutArg(r, 3, r[5] + kDocLoginSecretDigest);
    FEN_CALL(SysVariadicForwardA);
    r[0] = fen::Sp(r, kScratchAt);
    FEN_CALL(StrLength);
    r[1] = r[0];
    r[0] = fen::Sp(r, kScratchAt);
    r[2] = fen::Sp(r, kDigestAt);
    FEN_CALL(ULibMd5Hex);
    r[0] = r[10];
    r[1] = fen::Ld32(r, kDocLoginProofKeyPool);
    r[2] = fen::Sp(r, kScratchAt);
    r[3] = kScratchBytes;
    FEN_CALL(DocGetKeyValue);
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    r[0] = fen::Sp(r, kDigestAt);
    r[1] = fen::Sp(r, kScratchAt);
    r[2] = 32;
    FEN_CALL(MemCompare);
    FEN_CYCLES(3);
    if (r[0] == 0) return fen::Flow::Next;
    r[0] = r[4];
    r[1] = kDocLoginProofError;
    r[2] = fen::Ld32(r, kDocLoginFailureCPool);
    FEN_CALL_NTH(DocSetError, 3);
    r[0] = r[4];
    r[1] = 3;
    r[2] = 1;
    FEN_CALL_NTH(DocQueueResult, 3);
    r[0] = 3;
    return fen::Flow::Next;
}

// The result (32 bytes) queued for the request's callback; r0 = 0, or 1 out
// of memory, or the queue's failure.
fen::Flow Report(fen::Frame& f, u32* r) {
    r[0] = kDocLoginPayloadBytes;
    FEN_CALL(ULibAlloc);
    if (r[0] == 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, kDocLoginNoMemoryPool);
        FEN_CALL(DocSetStatusText);
        r[0] = 1;
        return fen::Flow::Next;
    }
    r[8] = r[0];
    r[1] = 0;
    r[2] = kDocLoginPayloadBytes;
    FEN_CALL(MemSet);
    FEN_CYCLES(8);
    fen::St32(r, r[8] + kDocLoginPayloadId, fen::Ld32(r, r[6] + kDocSessionOwnId));
    fen::St32(r, r[8], 0);
    r[0] = r[8] + kDocLoginPayloadText;
    r[1] = fen::Sp(r, kResultAt);
    r[2] = kDocLoginResultTextBytes;
    FEN_CALL(DocCopyFixed);
    fen::OutArg(r, 0, r[7]);
    fen::OutArg(r, 1, 0);
    r[0] = r[4];
    r[1] = fen::Ld32(r, r[7] + kDocRequestCallback);
    r[2] = fen::Ld32(r, r[7] + kDocRequestCallbackData);
    r[3] = r[8];
    FEN_CALL(DocQueueCall);
    if (r[0] == 0) return fen::Flow::Next;
    r[9] = r[0];
    r[0] = r[8];
    FEN_CALL(ULibFree);
    r[0] = r[9];
    return fen::Flow::Next;
}

// The final reply: the session's numbers and texts, the proof, then the
// logged-in session and its report.
fen::Flow TakeFinal(fen::Frame& f, u32* r) {
    FEN_DO(ComparePrefix(f, r, kDocLoginFinalPrefixPool));
    if (r[0] != 0) return Fail(f, r, kDocLoginFailureAPool);
    FEN_DO(ReadNumber(f, r, kDocLoginFirstKeyPool, kDocSessionNumber));
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    FEN_DO(ReadNumber(f, r, kDocLoginSecondKeyPool, kDocSessionSecondNumber));
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    FEN_DO(ReadNumber(f, r, kDocLoginIdKeyPool, kDocSessionOwnId));
    if (r[0] == 0) return Fail(f, r, kDocLoginFailureBPool);
    FEN_DO(ReadText(f, r, kDocLoginResultKeyPool, fen::Sp(r, kResultAt), kDocLoginResultTextBytes));
    FEN_DO(ReadText(f, r, kDocLoginSessionTextKeyPool, r[6] + kDocReceivedText, kDocSessionReplyTextBytes));
    FEN_DO(CheckProof(f, r));
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + kDocSessionKeep) != 0) {
        r[0] = r[4];
        r[1] = fen::Ld32(r, r[6] + kDocSessionOwnId);
        FEN_CALL(DocEntryGetOrCreate);
        if (r[0] != 0) {
            fen::St32(r, r[0] + kDocEntryId, fen::Ld32(r, r[6] + kDocSessionOwnId));
            fen::St32(r, r[0] + kDocEntrySecond, fen::Ld32(r, r[6] + kDocSessionSecondNumber));
        }
    }
    FEN_CYCLES(4);
    fen::St32(r, r[6] + kDocSessionState, kDocLoggedIn);
    if (fen::Ld32(r, r[7] + kDocRequestCallback) != 0) {
        FEN_DO(Report(f, r));
        if (r[0] != 0) return fen::Flow::Next;
    }
    r[0] = r[4];
    r[1] = r[7];
    FEN_CALL(DocOpUnlink);
    r[0] = 0;
    return fen::Flow::Next;
}

fen::Flow HandleLoginReply(fen::Frame& f, u32* r) {
    FEN_DO(ErrorMessage(f, r));
    if (r[0] == 1) {
        r[0] = 4;
        return fen::Flow::Next;
    }
    FEN_CYCLES(4);
    switch (fen::Ld32(r, r[7] + kDocRequestState)) {
    case kDocLoginStepChallenge: FEN_DO(AnswerChallenge(f, r)); break;
    case kDocLoginStepAnswer: FEN_DO(TakeAnswer(f, r)); break;
    case kDocLoginStepFinal: FEN_DO(TakeFinal(f, r)); break;
    default: r[0] = 0; break;
    }
    return fen::Flow::Next;
}

} // namespace login_reply

// (handle, type-0 request, message) -> 0 handled or waiting for the next
// message, 1 out of memory, 3 failure, 4 the server's error message.
FEN_FUNC(DocHandleLoginReply) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= login_reply::kFrame;
    r[4] = r[0];
    r[7] = r[1];
    r[10] = r[2];
    r[6] = fen::Ld32(r, r[4]);
    r[5] = fen::Ld32(r, r[7] + kDocRequestData);
    FEN_DO(login_reply::HandleLoginReply(f, r));
    r[fen::SP] += login_reply::kFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// What the login requests are made of: the client challenge's random text and
// the search for the entry that holds the session's identity.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/identity.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

using namespace ov00;
using ov00::usession::BuildIdentity;
using ov00::usession::IdentityWords;

// (out, n): n characters of the overlay's alphabet drawn with the C library's
// generator, then a zero (only the zero for n <= 0).
FEN_FUNC(DocRandomText) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    for (r[6] = 0; static_cast<s32>(r[6]) < static_cast<s32>(r[5]); r[6]++) {
        FEN_CYCLES(10);
        FEN_CALL(ClibRandNext);
        u32 rem = 0;
        fen::DivU32(r[0], kDocRandomAlphabetSize, &rem);
        fen::St8(r, r[4] + r[6], fen::Ld8(r, fen::Ld32(r, kDocRandomAlphabetPool) + rem));
    }
    fen::St8(r, r[4] + r[6], 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (handle, first text, second text, &result) -> 0: the entry whose id record
// holds both texts through result, or 0.
FEN_FUNC(DocFindIdentity) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kDocTextSearchBytes;
    r[4] = r[3];
    fen::St32(r, fen::Sp(r, kDocTextSearchA), r[1]);
    fen::St32(r, fen::Sp(r, kDocTextSearchB), r[2]);
    fen::St32(r, fen::Sp(r, kDocTextSearchOut), r[3]);
    fen::St32(r, fen::Sp(r, kDocTextSearchFound), 0);
    r[1] = fen::Ld32(r, kDocFindIdentityRoutinePool);
    r[2] = r[fen::SP];
    FEN_CALL(DocEntryWalk);
    FEN_CYCLES(4);
    if (fen::Ld32(r, fen::Sp(r, kDocTextSearchFound)) == 0) fen::St32(r, r[4], 0);
    r[0] = 0;
    r[fen::SP] += kDocTextSearchBytes;
    FEN_POP_RETURN(kR4);
}

namespace {

// Stack of DocComposeScrambledLogin: the scrambled secret, the extra text's
// base64 form, its scrambled bytes (at most 64 and a zero).
constexpr u32 kSecretAt = 0, kBase64At = 48, kExtraAt = 144, kScrambledFrame = 216;

// DocAppend of a text to the output text (r7); r4 the handle.
fen::Flow Append(fen::Frame& f, u32* r, u32 text, u32 nth) {
    r[0] = r[4];
    r[1] = r[7];
    r[2] = text;
    FEN_CALL_NTH(DocAppend, nth);
    return fen::Flow::Next;
}
fen::Flow AppendWord(fen::Frame& f, u32* r, u32 pool, u32 nth) { return Append(f, r, fen::Ld32(r, pool), nth); }
fen::Flow AppendNumber(fen::Frame& f, u32* r, u32 number, u32 nth) {
    r[0] = r[4];
    r[1] = r[7];
    r[2] = number;
    FEN_CALL_NTH(DocAppendFormat, nth);
    return fen::Flow::Next;
}

// The extra text (r5 + extra), scrambled with this routine's own seed and
// appended in base64 after its lead text.
fen::Flow AppendExtra(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[5] + kDocLoginExtra;
    FEN_CALL(StrLength);
    r[8] = r[0];
    r[0] = fen::Ld32(r, kDocScrambledExtraSeedPool);
    FEN_CALL(ULibRandSeed);
    for (r[9] = 0; static_cast<s32>(r[9]) < static_cast<s32>(r[8]); r[9]++) {
        FEN_CYCLES(9);
        r[0] = 0;
        r[1] = 255;
        FEN_CALL(ULibRandRange);
        fen::St8(r, fen::Sp(r, kExtraAt) + r[9], fen::Ld8(r, r[5] + kDocLoginExtra + r[9]) ^ r[0]);
    }
    FEN_CYCLES(8);
    fen::St8(r, fen::Sp(r, kExtraAt) + r[8], 0);
    r[0] = fen::Sp(r, kExtraAt);
    r[1] = fen::Sp(r, kBase64At);
    r[2] = r[8];
    r[3] = 1;
    FEN_CALL(Base64Encode);
    FEN_DO(AppendWord(f, r, kDocScrambledExtraPool, nth));
    return Append(f, r, fen::Sp(r, kBase64At), nth + 1);
}

fen::Flow ComposeScrambled(fen::Frame& f, u32* r, u32 nthDocAppend, u32 nthDocAppendFormat) {
    r[0] = r[6] + kDocSessionSecret;
    r[1] = fen::Sp(r, kSecretAt);
    FEN_CALL(DocScrambleText);
    FEN_CYCLES(20);
    FEN_DO(AppendWord(f, r, kDocScrambledOpeningPool, nthDocAppend));
    FEN_DO(AppendWord(f, r, kDocScrambledOpeningPool + 4, nthDocAppend + 1));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityC, nthDocAppend + 2));
    FEN_DO(AppendWord(f, r, kDocScrambledSeparatorPool, nthDocAppend + 3));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityA, nthDocAppend + 4));
    FEN_DO(AppendWord(f, r, kDocScrambledSeparatorPool + 4, nthDocAppend + 5));
    FEN_DO(Append(f, r, fen::Sp(r, kSecretAt), nthDocAppend + 6));
    FEN_DO(AppendWord(f, r, kDocScrambledNumberAPool, nthDocAppend + 7));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberA), nthDocAppendFormat));
    for (u32 i = 0; i < 3; i++) FEN_DO(AppendWord(f, r, kDocScrambledNumberBPool + 4 * i, nthDocAppend + 8));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberB), nthDocAppendFormat + 1));
    FEN_DO(AppendWord(f, r, kDocScrambledIdentityBPool, nthDocAppend + 9));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityB, nthDocAppend + 10));
    if (fen::Ld8(r, r[5] + kDocLoginExtra) != 0) FEN_DO(AppendExtra(f, r, nthDocAppend + 11));
    FEN_CYCLES(8);
    FEN_DO(AppendWord(f, r, kDocScrambledClosingPool, nthDocAppend + 13));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionShownNumber), nthDocAppendFormat + 2));
    FEN_DO(AppendWord(f, r, kDocScrambledClosingPool + 4, nthDocAppend + 14));
    return AppendWord(f, r, kDocScrambledClosingPool + 8, nthDocAppend + 15);
}

} // namespace

// (handle, login context) -> 0: the scrambled login request appended to the
// output text, the session's secret and the context's extra text scrambled.
FEN_FUNC(DocComposeScrambledLogin) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kScrambledFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4]);
    r[7] = r[6] + kDocSessionOutput;
    FEN_DO(ComposeScrambled(f, r, 1, 1));
    r[0] = 0;
    r[fen::SP] += kScrambledFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

namespace {

// Stack of DocComposeDigestLogin: four outgoing argument words, the entry the
// identity search finds, the number text, the response digest, the identity,
// the response source.
constexpr u32 kFoundAt = 16, kNumberAt = 20, kDigestAt = 32, kIdentityAt = 68, kSourceAt = 152, kSourceBytes = 514,
              kDigestFrame = 676;
constexpr IdentityWords kDigestIdentity{kDocDigestNumberFormatPool, kDocDigestEmptyPool,
                                        kDocDigestIdentityBFormatPool, kDocDigestIdentityACFormatPool};
static_assert(kSourceAt + kSourceBytes <= kDigestFrame && kIdentityAt + kDocIdentityBytes <= kSourceAt);

// T1 to T20, the digest login's fixed texts.
fen::Flow AppendText(fen::Frame& f, u32* r, u32 n, u32 nth) {
    return AppendWord(f, r, kDocDigestTextsPool + 4 * (n - 1), nth);
}

// The secret's digest into the context, the identity (r8) and the response
// digest over both challenges.
fen::Flow DigestResponse(fen::Frame& f, u32* r) {
    r[0] = r[5] + kDocLoginClientChallenge;
    r[1] = 32;
    FEN_CALL(DocRandomText);
    FEN_CYCLES(6);
    r[7] = r[5] + kDocLoginSecret;
    if (fen::Ld8(r, r[7]) == 0) r[7] = r[6] + kDocSessionSecret;
    r[0] = r[7];
    FEN_CALL_NTH(StrLength, 1);
    r[1] = r[0];
    r[0] = r[7];
    r[2] = r[5] + kDocLoginSecretDigest;
    FEN_CALL_NTH(ULibMd5Hex, 1);
    FEN_DO(BuildIdentity(f, r, kDigestIdentity, kNumberAt, kIdentityAt));
    FEN_CYCLES(10);
    r[0] = fen::Sp(r, kSourceAt);
    r[1] = fen::Ld32(r, kDocDigestSourceFormatPool);
    r[2] = r[5] + kDocLoginSecretDigest;
    r[3] = fen::Ld32(r, kDocDigestFixedPool);
    fen::OutArg(r, 0, r[8]);
    fen::OutArg(r, 1, r[5] + kDocLoginClientChallenge);
    fen::OutArg(r, 2, r[5] + kDocLoginServerChallenge);
    fen::OutArg(r, 3, r[5] + kDocLoginSecretDigest);
    FEN_CALL(SysVariadicForwardA);
    r[0] = fen::Sp(r, kSourceAt);
    FEN_CALL_NTH(StrLength, 2);
    r[1] = r[0];
    r[0] = fen::Sp(r, kSourceAt);
    r[2] = fen::Sp(r, kDigestAt);
    FEN_CALL_NTH(ULibMd5Hex, 2);
    return fen::Flow::Next;
}

// With records kept, the session's numbers are those of the entry whose id
// record holds its first and third identity texts.
fen::Flow TakeKeptIdentity(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[6] + kDocSessionKeep) == 0) return fen::Flow::Next;
    r[0] = r[4];
    r[1] = r[6] + kDocSessionIdentityA;
    r[2] = r[6] + kDocSessionIdentityC;
    r[3] = fen::Sp(r, kFoundAt);
    FEN_CALL(DocFindIdentity);
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, fen::Sp(r, kFoundAt));
    if (r[0] != 0) {
        fen::St32(r, r[6] + kDocSessionSecondNumber, fen::Ld32(r, r[0] + kDocEntrySecond));
        fen::St32(r, r[6] + kDocSessionOwnId, fen::Ld32(r, r[0] + kDocEntryId));
    }
    return fen::Flow::Next;
}

fen::Flow ComposeDigest(fen::Frame& f, u32* r, u32 nthDocAppend, u32 nthDocAppendFormat) {
    FEN_DO(DigestResponse(f, r));
    FEN_DO(TakeKeptIdentity(f, r));
    r[7] = r[6] + kDocSessionOutput;
    FEN_DO(AppendText(f, r, 1, nthDocAppend));
    FEN_DO(AppendText(f, r, 2, nthDocAppend + 1));
    FEN_DO(Append(f, r, r[5] + kDocLoginClientChallenge, nthDocAppend + 2));
    FEN_CYCLES(4);
    if (fen::Ld8(r, r[5] + kDocLoginIdentity) != 0) {
        FEN_DO(AppendText(f, r, 3, nthDocAppend + 3));
        FEN_DO(Append(f, r, r[5] + kDocLoginIdentity, nthDocAppend + 4));
    } else if (fen::Ld8(r, r[6] + kDocSessionIdentityB) != 0) {
        FEN_DO(AppendText(f, r, 4, nthDocAppend + 5));
        FEN_DO(Append(f, r, r[6] + kDocSessionIdentityB, nthDocAppend + 6));
    } else {
        FEN_DO(AppendText(f, r, 5, nthDocAppend + 7));
        FEN_DO(Append(f, r, r[6] + kDocSessionIdentityA, nthDocAppend + 8));
        FEN_DO(AppendText(f, r, 6, nthDocAppend + 9));
        FEN_DO(Append(f, r, r[6] + kDocSessionIdentityC, nthDocAppend + 10));
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + kDocSessionSecondNumber) != 0) {
        FEN_DO(AppendText(f, r, 7, nthDocAppend + 11));
        FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionSecondNumber), nthDocAppendFormat));
    }
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[6] + kDocSessionOwnId) != 0) {
        FEN_DO(AppendText(f, r, 8, nthDocAppend + 12));
        FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionOwnId), nthDocAppendFormat + 1));
    }
    FEN_DO(AppendText(f, r, 9, nthDocAppend + 13));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionShownNumber), nthDocAppendFormat + 2));
    FEN_DO(AppendText(f, r, 10, nthDocAppend + 14));
    FEN_DO(Append(f, r, fen::Sp(r, kDigestAt), nthDocAppend + 15));
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[6] + kDocStarted) == 1) FEN_DO(AppendText(f, r, 11, nthDocAppend + 16));
    FEN_DO(AppendText(f, r, 12, nthDocAppend + 17));
    FEN_DO(AppendNumber(f, r, fen::Ld16(r, r[6] + kDocSessionLocalPort), nthDocAppendFormat + 3));
    FEN_DO(AppendText(f, r, 13, nthDocAppend + 18));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberA), nthDocAppendFormat + 4));
    for (u32 n = 14; n <= 16; n++) FEN_DO(AppendText(f, r, n, nthDocAppend + 19));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberB), nthDocAppendFormat + 5));
    FEN_DO(AppendText(f, r, 17, nthDocAppend + 20));
    FEN_DO(AppendNumber(f, r, 3, nthDocAppendFormat + 6));
    FEN_DO(AppendText(f, r, 18, nthDocAppend + 21));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionDigestNumber), nthDocAppendFormat + 7));
    FEN_DO(AppendText(f, r, 19, nthDocAppend + 22));
    return AppendText(f, r, 20, nthDocAppend + 23);
}

} // namespace

// (handle, login context) -> 0: a new client challenge and secret digest in
// the context, the digest login request appended to the output text.
FEN_FUNC(DocComposeDigestLogin) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kLr);
    r[fen::SP] -= kDigestFrame;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[4]);
    FEN_DO(ComposeDigest(f, r, 1, 1));
    r[0] = 0;
    r[fen::SP] += kDigestFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

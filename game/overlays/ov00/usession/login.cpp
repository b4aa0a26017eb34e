// What the login requests are made of: the client challenge's random text and
// the search for the entry that holds the session's identity.
#include "game/overlays/ov00/layout.h"

using namespace ov00;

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
fen::Flow Append(fen::Frame& f, u32* r, u32 text) {
    r[0] = r[4];
    r[1] = r[7];
    r[2] = text;
    FEN_CALL(DocAppend);
    return fen::Flow::Next;
}
fen::Flow AppendWord(fen::Frame& f, u32* r, u32 pool) { return Append(f, r, fen::Ld32(r, pool)); }
fen::Flow AppendNumber(fen::Frame& f, u32* r, u32 number) {
    r[0] = r[4];
    r[1] = r[7];
    r[2] = number;
    FEN_CALL(DocAppendFormat);
    return fen::Flow::Next;
}

// The extra text (r5 + extra), scrambled with this routine's own seed and
// appended in base64 after its lead text.
fen::Flow AppendExtra(fen::Frame& f, u32* r) {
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
    FEN_DO(AppendWord(f, r, kDocScrambledExtraPool));
    return Append(f, r, fen::Sp(r, kBase64At));
}

fen::Flow ComposeScrambled(fen::Frame& f, u32* r) {
    r[0] = r[6] + kDocSessionSecret;
    r[1] = fen::Sp(r, kSecretAt);
    FEN_CALL(DocScrambleText);
    FEN_CYCLES(20);
    FEN_DO(AppendWord(f, r, kDocScrambledOpeningPool));
    FEN_DO(AppendWord(f, r, kDocScrambledOpeningPool + 4));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityC));
    FEN_DO(AppendWord(f, r, kDocScrambledSeparatorPool));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityA));
    FEN_DO(AppendWord(f, r, kDocScrambledSeparatorPool + 4));
    FEN_DO(Append(f, r, fen::Sp(r, kSecretAt)));
    FEN_DO(AppendWord(f, r, kDocScrambledNumberAPool));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberA)));
    for (u32 i = 0; i < 3; i++) FEN_DO(AppendWord(f, r, kDocScrambledNumberBPool + 4 * i));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionLoginNumberB)));
    FEN_DO(AppendWord(f, r, kDocScrambledIdentityBPool));
    FEN_DO(Append(f, r, r[6] + kDocSessionIdentityB));
    if (fen::Ld8(r, r[5] + kDocLoginExtra) != 0) FEN_DO(AppendExtra(f, r));
    FEN_CYCLES(8);
    FEN_DO(AppendWord(f, r, kDocScrambledClosingPool));
    FEN_DO(AppendNumber(f, r, fen::Ld32(r, r[6] + kDocSessionShownNumber)));
    FEN_DO(AppendWord(f, r, kDocScrambledClosingPool + 4));
    return AppendWord(f, r, kDocScrambledClosingPool + 8);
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
    FEN_DO(ComposeScrambled(f, r));
    r[0] = 0;
    r[fen::SP] += kScrambledFrame;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9);
}

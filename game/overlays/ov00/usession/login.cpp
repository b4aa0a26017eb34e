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

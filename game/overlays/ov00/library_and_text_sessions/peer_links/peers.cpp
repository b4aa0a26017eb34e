// A peer's status and information records and the sorted key/value pairs its
// information record owns.
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/free_word.h"

using namespace ov00;

namespace {

using ov00::usession::FreeWord;

// DocSetStatusText (handle r4, the text behind `pool`), then r0 = 2.
fen::Flow NullArgument(fen::Frame& f, u32* r, u32 pool) {
    r[0] = r[4];
    r[1] = fen::Ld32(r, pool);
    FEN_CALL(DocSetStatusText);
    r[0] = 2;
    return fen::Flow::Next;
}

// Binary ULibArrayFind of the key r6 in the array r5 with the compare
// callback behind `pool`: r0 the element, or 0. Uses an 8-byte probe at SP.
fen::Flow FindPair(fen::Frame& f, u32* r, u32 pool) {
    fen::St32(r, r[fen::SP] + 8 + kDocPairKey, r[6]);
    fen::OutArg(r, 0, 1);
    r[0] = r[5];
    r[1] = r[fen::SP] + 8;
    r[2] = fen::Ld32(r, pool);
    r[3] = 0;
    FEN_CALL(ULibArrayFind);
    if (r[0] == ~0u) {
        r[0] = 0;
        return fen::Flow::Next;
    }
    r[1] = r[0];
    r[0] = r[5];
    FEN_CALL(ULibArrayAt);
    return fen::Flow::Next;
}

} // namespace

// (status record): its two texts, then the record.
FEN_FUNC(DocPeerStatusFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_DO(FreeWord(f, r, r[4] + kDocPeerStatusBlockB));
    FEN_DO(FreeWord(f, r, r[4] + kDocPeerStatusBlockA));
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

// (information record): its four texts, its pair array, then the record. A
// record whose array could not be made (the information handler keeps it
// with +56 = 0 when memory ran out) has no array to destroy.
FEN_FUNC(DocPeerInfoFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (u32 i = 0; i < kDocPeerInfoBlockCount; i++) {
        FEN_CYCLES(4);
        FEN_DO(FreeWord(f, r, r[4] + kDocPeerInfoBlocks + 4 * i));
    }
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4] + kDocPeerInfoPairs);
    if (r[0] != 0) {
        FEN_CALL(ULibArrayDestroy);
    }
    fen::St32(r, r[4] + kDocPeerInfoPairs, 0);
    r[0] = r[4];
    FEN_CALL(ULibFree);
    FEN_POP_RETURN(kR4);
}

// (handle, pairs, key text, value text) -> 0, or 2 for a missing text:
// copies of both at the key's sorted place.
FEN_FUNC(DocPeerPairInsert) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[6] == 0 || r[7] == 0) {
        FEN_DO(NullArgument(f, r, r[6] == 0 ? kDocPairInsertNoKeyPool : kDocPairInsertNoValuePool));
        r[fen::SP] += 12;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(9);
    r[0] = r[6];
    FEN_CALL_NTH(ULibStrDup, 1);
    fen::St32(r, r[fen::SP] + kDocPairKey, r[0]);
    r[0] = r[7];
    FEN_CALL_NTH(ULibStrDup, 2);
    fen::St32(r, r[fen::SP] + kDocPairValue, r[0]);
    r[0] = r[5];
    r[1] = r[fen::SP];
    r[2] = fen::Ld32(r, kDocPairInsertComparePool);
    FEN_CALL(ULibArrayInsertSorted);
    r[0] = 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// (handle, pairs, key text, value text) -> 0, or 2 for a missing key: the
// key's value becomes a copy of the text; an absent key changes nothing.
FEN_FUNC(DocPeerPairUpdate) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[6] == 0) {
        FEN_DO(NullArgument(f, r, kDocPairUpdateNoKeyPool));
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_DO(FindPair(f, r, kDocPairUpdateComparePool));
    r[8] = r[0];
    if (r[8] != 0) {
        FEN_CYCLES(8);
        FEN_DO(FreeWord(f, r, r[8] + kDocPairValue));
        r[0] = r[7];
        FEN_CALL(ULibStrDup);
        fen::St32(r, r[8] + kDocPairValue, r[0]);
    }
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (handle, pairs, key text, &value) -> 0, or 2 for a missing key: the key's
// value text through r3 when the key is there; the word stays otherwise.
FEN_FUNC(DocPeerPairFind) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    if (r[6] == 0) {
        FEN_DO(NullArgument(f, r, kDocPairFindNoKeyPool));
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(FindPair(f, r, kDocPairFindComparePool));
    if (r[0] != 0) fen::St32(r, r[7], fen::Ld32(r, r[0] + kDocPairValue));
    r[0] = 0;
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

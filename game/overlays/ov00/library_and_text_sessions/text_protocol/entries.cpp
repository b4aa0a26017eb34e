// The session's entry table: a hash of 32-byte DocEntry records keyed by
// their first word, with its look-up, walk and emptiness test.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

// Visitor of the reset: an entry keeps its key and cached data only.
FEN_FUNC(DocEntryClearVisit) {
    FEN_CYCLES(7);
    fen::St32(r, r[1] + kDocEntryDetailA, 0);
    fen::St32(r, r[1] + kDocEntryDetailB, 0);
    fen::St32(r, r[1] + kDocEntryBuffer, 0);
    fen::St32(r, r[1] + kDocEntryRefs, 0);
    fen::St32(r, r[1] + kDocEntryState, 0);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Finds the entry of a key; the table's compare reads only the probe's key.
FEN_FUNC(DocHashLookup) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= kDocEntryBytes;
    r[4] = r[2];
    fen::St32(r, r[fen::SP] + kDocEntryId, r[1]);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionHash);
    r[1] = r[fen::SP];
    FEN_CALL(ULibHashGet);
    FEN_CYCLES(4);
    if (r[4] != 0) fen::St32(r, r[4], r[0]);
    r[0] = r[0] != 0 ? 1 : 0;
    r[fen::SP] += kDocEntryBytes;
    FEN_POP_RETURN(kR4);
}

// Hands every entry to visitor(handle, entry, argument) until one answers 0;
// 1 when the walk went through, 0 when it was stopped.
FEN_FUNC(DocEntryWalk) {
    FEN_CYCLES(8);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::St32(r, r[fen::SP] + 0, r[0]);
    fen::St32(r, r[fen::SP] + 4, r[1]);
    fen::St32(r, r[fen::SP] + 8, r[2]);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[0]) + kDocSessionHash);
    r[1] = DocEntryWalkAdapter_routine.address;
    r[2] = r[fen::SP];
    FEN_CALL(ULibHashForEachB);
    FEN_CYCLES(3);
    r[0] = r[0] == 0 ? 1 : 0;
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// The entry whose request record A or B carries the id, or 0.
FEN_FUNC(DocFindEntryForRequest) {
    FEN_CYCLES(7);
    fen::Push(r, kLr);
    r[fen::SP] -= 12;
    fen::St32(r, r[fen::SP] + 0, r[1]);
    fen::St32(r, r[fen::SP] + 4, 0);
    r[1] = DocEntryFindBySerialCb_routine.address;
    r[2] = r[fen::SP];
    FEN_CALL(DocEntryWalk);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP] + 4);
    r[fen::SP] += 12;
    FEN_POP_RETURN(0);
}

// 1 when the entry exists and holds no record, cached data, text or state.
FEN_FUNC(DocEntryIsEmpty) {
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(7);
    const bool empty = fen::Ld32(r, r[0] + kDocEntryCached) == 0 && fen::Ld32(r, r[0] + kDocEntryDetailA) == 0 &&
                       fen::Ld32(r, r[0] + kDocEntryDetailB) == 0 && fen::Ld32(r, r[0] + kDocEntryState) == 0 &&
                       fen::Ld32(r, r[0] + kDocEntryBuffer) == 0;
    r[0] = empty ? 1 : 0;
    FEN_RETURN_LR();
}

// The storage screen's record movers: one held record or the marked ones into
// the stored list, one stored entry or the marked ones into the held records.
// A held record moves only once the stored list has taken it, so that a full
// list keeps the record where it was.
#include "game/overlays/ov23/layout.h"

using namespace ov23;

namespace {
constexpr u32 kStoreOnePool = 0x0238D2E4, kTakeOnePool = 0x0238D274;
constexpr u32 kCopy = 0, kLocals = 8; // the marked store's 6-byte copy
constexpr u32 kPair = 0;              // a pair in the slot of the pushed r3
} // namespace

// Moves the held record in hand (index +32, its copy at +24) into the stored
// list, unless its link is refused or the list has no free entry.
FEN_FUNC(Ov23StoreOneRec) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS16(r, Work(r, kStoreOnePool) + kWHeldIndex);
    FEN_CALL(GameRecAt);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, r[0] + kGameRecOwner);
    if (r[0] != 0) {
        FEN_CALL(ForwardRosterA);
        FEN_CYCLES(2);
        if (r[0] == 0) {
            FEN_CALL_NTH(G01RecListMarkClear, 1);
            FEN_POP_RETURN(kR3);
        }
    }
    FEN_CYCLES(3);
    r[0] = Work(r, kStoreOnePool) + kWRec;
    FEN_CALL(GameStoreAddRec);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        r[0] = fen::LdS16(r, Work(r, kStoreOnePool) + kWHeldIndex);
        FEN_CALL(GameRecRemove);
    }
    FEN_CALL_NTH(G01RecListMarkClear, 2);
    FEN_POP_RETURN(kR3);
}

// Moves every marked held record the stored list takes; records whose link
// is refused stay, and the held records are packed once at the end.
FEN_FUNC(Ov23StoreMarkedRecs) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    r[fen::SP] -= kLocals;
    for (r[4] = 0; r[4] < kArrayRecords; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(G01RecListMarkGet);
        if ((r[0] & 1) == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[fen::SP] + kCopy;
        FEN_CALL(GameRecCopyOut);
        if (r[0] == 0) continue;
        FEN_CYCLES(3);
        r[0] = fen::Ld8(r, r[fen::SP] + kCopy + kGameRecOwner);
        if (r[0] != 0) {
            FEN_CALL(ForwardRosterA);
            FEN_CYCLES(2);
            if (r[0] == 0) continue;
        }
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kCopy;
        FEN_CALL(GameStoreAddRec);
        FEN_CYCLES(2);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL(GameRecRemoveNoPack);
    }
    FEN_CALL(GameRecsCall);
    FEN_CALL(G01MarksClear);
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// Moves the stored entry in hand (index +36, its id +28 and value +26) into
// the held records; the dialogue has made sure one is free.
FEN_FUNC(Ov23TakeOneStored) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::LdS16(r, Work(r, kTakeOnePool) + kWStoredIndex);
    FEN_CALL(GameStoreRemoveAt);
    FEN_CYCLES(7);
    r[1] = Work(r, kTakeOnePool);
    fen::St16(r, r[fen::SP] + kPair, fen::LdS16(r, r[1] + kWRecId));
    fen::St16(r, r[fen::SP] + kPair + 2, fen::Ld16(r, r[1] + kWRecValue));
    r[0] = r[fen::SP] + kPair;
    FEN_CALL(GameRecAddPair);
    FEN_CALL(G01MarksClear);
    FEN_POP_RETURN(kR3);
}

// Moves every marked stored entry the held records accept; an entry is
// cleared only once it is held. The stored list is packed once at the end.
FEN_FUNC(Ov23TakeMarkedStored) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kR4 | kR5 | kLr);
    for (r[4] = 0; r[4] < kStoreSlots; r[4]++) {
        FEN_CYCLES(5);
        r[0] = r[4];
        FEN_CALL(G01MarkGet);
        if ((r[0] & 1) == 0) continue;
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[fen::SP] + kPair;
        FEN_CALL(GameStoreGetPair);
        if (r[0] == 0) continue;
        FEN_CYCLES(2);
        r[0] = r[fen::SP] + kPair;
        FEN_CALL(GameRecAddPair);
        if (r[0] == 0) continue;
        r[0] = r[4];
        FEN_CALL(GameStoreRemoveAtNoPack);
    }
    FEN_CALL(GameRecsCall);
    FEN_CALL(GameStoreCompact);
    FEN_CALL(G01RecListMarkClear);
    FEN_POP_RETURN(kR3 | kR4 | kR5);
}

// The negotiation module's entry list: a ULibArray of UpMsgEntry records held
// by value, made on first use, searched by cookie from index 0 so that of
// several entries with one cookie the lowest always answers.
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

using namespace ov00;
using namespace fen::regs;

// (cookie): the first entry with that cookie, or 0.
FEN_FUNC(UpMsgEntryFind) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, fen::Ld32(r, kUpMsgEntryListPool));
    if (r[6] == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    for (r[5] = 0;; r[5]++) {
        FEN_CYCLES(8);
        r[0] = r[6];
        FEN_CALL(ULibArrayCount);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(r[0])) break;
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(ULibArrayAt);
        if (fen::Ld32(r, r[0] + kUpMsgEntryCookie) == r[4]) FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (): a new all-zero entry at the end of the list, or 0. The append is
// checked by the count, so that a list that cannot grow never hands out its
// last entry a second time.
FEN_FUNC(UpMsgEntryAdd) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= kUpMsgEntryBytes;
    r[4] = fen::Ld32(r, kUpMsgEntryListPool);
    if (fen::Ld32(r, r[4]) == 0) {
        FEN_CYCLES(5);
        r[0] = kUpMsgEntryBytes;
        r[1] = kUpMsgEntryListCapacity;
        r[2] = 0;
        FEN_CALL(ULibArrayCreate);
        fen::St32(r, r[4], r[0]);
        if (r[0] == 0) {
            r[fen::SP] += kUpMsgEntryBytes;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(30);
    for (u32 i = 0; i < kUpMsgEntryBytes; i += 4) fen::St32(r, r[fen::SP] + i, 0);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_NTH(ULibArrayCount, 1);
    r[5] = r[0];
    r[0] = fen::Ld32(r, r[4]);
    r[1] = r[fen::SP];
    FEN_CALL(ULibArrayAppend);
    r[0] = fen::Ld32(r, r[4]);
    FEN_CALL_NTH(ULibArrayCount, 2);
    r[6] = r[0];
    if (r[6] == r[5]) {
        r[0] = 0;
    } else {
        r[0] = fen::Ld32(r, r[4]);
        r[1] = r[6] - 1;
        FEN_CALL(ULibArrayAt);
    }
    r[fen::SP] += kUpMsgEntryBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (entry address): removes the element at that address; later ones move down.
FEN_FUNC(UpMsgEntryDelete) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[6] = fen::Ld32(r, fen::Ld32(r, kUpMsgEntryListPool));
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    for (r[5] = 0;; r[5]++) {
        FEN_CYCLES(8);
        r[0] = r[6];
        FEN_CALL(ULibArrayCount);
        if (static_cast<s32>(r[5]) >= static_cast<s32>(r[0])) break;
        r[0] = r[6];
        r[1] = r[5];
        FEN_CALL(ULibArrayAt);
        if (r[0] == r[4]) {
            r[0] = r[6];
            r[1] = r[5];
            FEN_CALL(ULibArrayRemoveAt);
            break;
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

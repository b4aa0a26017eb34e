// Server-record dictionaries over interned texts: putting a pair, looking a
// key up, releasing an entry's two references; and the bounded text span the
// reply parsers measure with.
#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"

using namespace ov00;
using namespace fen::regs;

// (record, key, value): both texts interned, key first; an entry under an
// equal key is released and replaced by the hash.
FEN_FUNC(UpLinkDictPut) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[2];
    r[0] = 0;
    FEN_CALL_NTH(UpLinkInternText, 1);
    r[6] = r[0];
    r[0] = 0;
    r[1] = r[5];
    FEN_CALL_NTH(UpLinkInternText, 2);
    fen::St32(r, r[fen::SP] + kUdeKey, r[6]);
    fen::St32(r, r[fen::SP] + kUdeValue, r[0]);
    r[0] = fen::Ld32(r, r[4] + kUsrDict);
    r[1] = r[fen::SP];
    FEN_CALL(ULibHashPut);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// (record or 0, key, default): an empty value counts as absent; no record
// gives 0 whatever the default.
FEN_FUNC(UpLinkDictLookupText) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[2];
    fen::St32(r, r[fen::SP] + kUdeKey, r[1]);
    r[0] = fen::Ld32(r, r[0] + kUsrDict);
    r[1] = r[fen::SP];
    FEN_CALL(ULibHashGet);
    if (r[0] != 0) {
        FEN_CYCLES(5);
        r[5] = fen::Ld32(r, r[0] + kUdeValue);
        r[0] = r[5];
        FEN_CALL(StrLength);
        if (static_cast<s32>(r[0]) > 0) r[4] = r[5];
    }
    r[0] = r[4];
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The dictionary's release routine: the key's reference, then the value's.
FEN_FUNC(UpLinkDictReleaseEntry) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kUdeKey);
    FEN_CALL_NTH(UpLinkInternRelease, 1);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kUdeValue);
    FEN_CALL_NTH(UpLinkInternRelease, 2);
    FEN_POP_RETURN(kR4);
}

// (bytes, n): the length of the text with its zero, or -1 when no zero lies
// in the first n bytes (also for n of 0 or less).
FEN_FUNC(UpLinkTextSpan) {
    FEN_CYCLES(3);
    for (r[2] = 0; static_cast<s32>(r[2]) < static_cast<s32>(r[1]); r[2]++) {
        FEN_CYCLES(5);
        if (fen::Ld8(r, r[0] + r[2]) == 0) {
            r[0] = r[2] + 1;
            FEN_RETURN_LR();
        }
    }
    r[0] = ~0u;
    FEN_RETURN_LR();
}

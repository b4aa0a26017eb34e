// Fields of received server messages and the session's per-id entries.
// A field is its key text followed by the value, which runs to the next
// occurrence of the key's first character.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

// (message, key, out, size) -> 1 with the key's value in out (at most size - 1
// characters, terminated); 0 when the key is absent, out untouched.
FEN_FUNC(DocGetKeyValue) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[1];
    r[5] = r[2];
    r[6] = r[3];
    r[8] = fen::LdS8(r, r[4]);
    FEN_CALL(StrFindSubstring);
    FEN_CYCLES(3);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[7] = r[0];
    r[0] = r[4];
    FEN_CALL(StrLength);
    FEN_CYCLES(4);
    r[7] += r[0];
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[6] - 1); r[0]++) {
        FEN_CYCLES(7);
        r[1] = fen::LdS8(r, r[7] + r[0]);
        if (r[1] == 0 || r[1] == r[8]) break;
        fen::St8(r, r[5] + r[0], r[1]);
    }
    FEN_CYCLES(3);
    fen::St8(r, r[5] + r[0], 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// (handle, id) -> the id's entry in the entry table, made empty when it had
// none; 0 for an id of 0 or less, or when the table could not take it.
FEN_FUNC(DocEntryGetOrCreate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= kDocEntryBytes + 8;
    r[4] = r[0];
    r[5] = r[1];
    if (static_cast<s32>(r[5]) <= 0) {
        r[0] = 0;
        r[fen::SP] += kDocEntryBytes + 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[2] = fen::Sp(r, kDocEntryBytes);
    FEN_CALL_NTH(DocHashLookup, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, fen::Sp(r, kDocEntryBytes));
        r[fen::SP] += kDocEntryBytes + 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(12);
    fen::St32(r, fen::Sp(r, kDocEntryId), r[5]);
    for (u32 off = 4; off < kDocEntryBytes; off += 4) fen::St32(r, fen::Sp(r, off), 0);
    r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionHash);
    r[1] = r[fen::SP];
    FEN_CALL(ULibHashPut);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, r[4]);
    fen::St32(r, r[1] + kDocSessionEntryCount, fen::Ld32(r, r[1] + kDocSessionEntryCount) + 1);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = fen::Sp(r, kDocEntryBytes);
    FEN_CALL_NTH(DocHashLookup, 2);
    FEN_CYCLES(3);
    r[0] = r[0] != 0 ? fen::Ld32(r, fen::Sp(r, kDocEntryBytes)) : 0;
    r[fen::SP] += kDocEntryBytes + 8;
    FEN_POP_RETURN(kR4 | kR5);
}

// (handle, id): takes the id's entry out of the table, releasing what it owns.
FEN_FUNC(DocEntryRemove) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[2] = r[fen::SP];
    FEN_CALL(DocHashLookup);
    FEN_CYCLES(4);
    if (r[0] != 0) {
        r[0] = fen::Ld32(r, fen::Ld32(r, r[4]) + kDocSessionHash);
        r[1] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL(ULibHashRemove);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

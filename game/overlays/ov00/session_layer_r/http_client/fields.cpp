// A request's header and form fields: circular doubly linked lists of
// entries that point at the caller's texts, set by name, popped while sent,
// freed with the request; and the boundary token's alphabet step.
#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"

using namespace ov00;

// Replaces the value of the entry with that name, else appends a new entry
// of `size` bytes; 0 when out of memory (client error 1).
FEN_FUNC(HttpFieldListSet) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0]; // the head word
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, r[4]);
    if (r[8] != 0) {
        do {
            FEN_CYCLES(7);
            r[0] = r[5]; // the new name's NUL or space ends the comparison
            r[1] = fen::Ld32(r, r[8] + kHfldName);
            FEN_CALL(HttpFieldNameCompare);
            if (r[0] == 0) {
                fen::St32(r, r[8] + kHfldValue, r[6]);
                r[0] = 1;
                FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
            }
            r[8] = fen::Ld32(r, r[8] + kHfldNext);
        } while (r[8] != fen::Ld32(r, r[4]));
    }
    FEN_CYCLES(6);
    r[0] = r[7];
    r[1] = 4;
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopAllocHookWordPool));
    FEN_CALL_ADDRESS(r[12]);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        fen::St32(r, fen::Ld32(r, kHttpClientErrorWordPool), kHttpClientNoMemory);
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(12);
    fen::St32(r, r[0] + kHfldName, r[5]);
    fen::St32(r, r[0] + kHfldValue, r[6]);
    fen::St32(r, r[0] + kHfldValueLength, 0);
    fen::St32(r, r[0] + kHfldFlags, 0);
    r[1] = fen::Ld32(r, r[4]);
    if (r[1] == 0) {
        fen::St32(r, r[0] + kHfldPrevious, r[0]);
        fen::St32(r, r[0] + kHfldNext, r[0]);
        fen::St32(r, r[4], r[0]);
    } else {
        r[2] = fen::Ld32(r, r[1] + kHfldPrevious); // the last entry
        fen::St32(r, r[0] + kHfldPrevious, r[2]);
        fen::St32(r, r[0] + kHfldNext, r[1]);
        fen::St32(r, r[2] + kHfldNext, r[0]);
        fen::St32(r, r[1] + kHfldPrevious, r[0]);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Unlinks a list's first entry (its own links stay) and returns it, or 0.
FEN_FUNC(HttpFieldListPopFirst) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0]);
    if (r[1] == 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[2] = fen::Ld32(r, r[1] + kHfldPrevious);
    if (r[2] == r[1]) {
        fen::St32(r, r[0], 0);
    } else {
        FEN_CYCLES(6);
        r[3] = fen::Ld32(r, r[1] + kHfldNext);
        fen::St32(r, r[2] + kHfldNext, r[3]);
        fen::St32(r, r[3] + kHfldPrevious, r[2]);
        fen::St32(r, r[0], r[3]);
    }
    r[0] = r[1];
    FEN_RETURN_LR();
}

// The boundary token's alphabet step: 0-9, A-Z and a-z in one ring; any
// other byte moves on by one.
FEN_FUNC(HttpBoundaryNextChar) {
    FEN_CYCLES(4);
    if (r[0] == '9') {
        r[0] = 'A';
    } else if (r[0] == 'Z') {
        r[0] = 'a';
    } else if (r[0] == 'z') {
        r[0] = '0';
    } else {
        r[0] = (r[0] + 1) & 0xFF;
    }
    FEN_RETURN_LR();
}

// Sets the two words the secure connection is given, until submission.
FEN_FUNC(HttpRequestSetParams) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kHreqSubmitted) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[0] + kHreqSecureWord28, r[1]);
    fen::St32(r, r[0] + kHreqSecureWord24, r[2]);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Sets a header field, until submission.
FEN_FUNC(HttpRequestSetHeaderField) {
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[0] + kHreqSubmitted) != 0) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    r[0] += kHreqHeaderFields;
    r[3] = kHttpFieldEntryBytes;
    FEN_TAIL(HttpFieldListSet);
}

// Sets a form field, until submission, after moving the boundary token off
// the value; the entry set keeps the value's length.
FEN_FUNC(HttpRequestAddFormField) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld32(r, r[4] + kHreqSubmitted) != 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[6];
    FEN_CALL(HttpStrLenB);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[7];
    FEN_CALL(HttpBoundaryAvoid);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    r[0] = r[4] + kHreqFormFields;
    r[1] = r[5];
    r[2] = r[6];
    r[3] = kHttpFieldEntryBytes;
    FEN_CALL(HttpFieldListSet);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    // The entry set is the first whose name matches: the replaced one, or
    // the new last one.
    r[4] = fen::Ld32(r, r[4] + kHreqFormFields);
    for (;;) {
        FEN_CYCLES(7);
        r[0] = r[5];
        r[1] = fen::Ld32(r, r[4] + kHfldName);
        FEN_CALL_NTH(HttpFieldNameCompare, 1);
        if (r[0] == 0) break;
        r[4] = fen::Ld32(r, r[4] + kHfldNext);
    }
    fen::St32(r, r[4] + kHfldValueLength, r[7]);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Frees every entry of a list from its last one back, then the first; the
// head word is the caller's.
FEN_FUNC(HttpFieldListFree) {
    FEN_CYCLES(4);
    if (r[0] == 0) FEN_RETURN_LR();
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    for (;;) {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, r[4] + kHfldPrevious);
        if (r[0] == r[4]) break;
        fen::St32(r, r[4] + kHfldPrevious, fen::Ld32(r, r[0] + kHfldPrevious));
        r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
        FEN_CALL_ADDRESS_NTH(r[12], 1);
    }
    r[0] = r[4];
    r[12] = fen::Ld32(r, fen::Ld32(r, kHttpLoopFreeHookWordPool));
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_POP_RETURN(kR4);
}

// Pieces of outgoing protocol text: the zero-terminated append, the request
// of kind 9 over a separate connection, and the bounded copy into fixed fields.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

// Appends a zero-terminated text to a session's text buffer.
FEN_FUNC(DocAppend) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0], r[5] = r[1], r[6] = r[2];
    r[0] = r[2];
    FEN_CALL(StrLength);
    r[3] = r[0];
    r[0] = r[4], r[1] = r[5], r[2] = r[6];
    FEN_CALL(DocTextAppendBytes);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Queues a kind-9 query with its two arguments over a connection of its own.
FEN_FUNC(DocComposeMessageC) {
    FEN_CYCLES(9);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 12;
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[1] = r[fen::SP] + 8;
    r[2] = kDqrKindArguments;
    FEN_CALL(DocQueryConnCreate);
    if (r[0] == 0) {
        FEN_CYCLES(9);
        r[1] = fen::Ld32(r, r[fen::SP] + 8);
        fen::St32(r, r[1] + kDqrArgument1, r[5]);
        fen::St32(r, r[1] + kDqrArgument2, r[6]);
        fen::OutArg(r, 0, fen::InArg(r, f, 1));
        r[0] = r[4], r[2] = r[7], r[3] = fen::InArg(r, f, 0);
        FEN_CALL(DocQueryStart);
    }
    r[fen::SP] += 12;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Copies a text into a field of n bytes: at most n - 1 characters, always
// terminated inside the field.
FEN_FUNC(DocCopyFixed) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0], r[5] = r[2];
    FEN_CALL(StrCopyN);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + r[5] - 1, 0);
    FEN_POP_RETURN(kR4 | kR5);
}

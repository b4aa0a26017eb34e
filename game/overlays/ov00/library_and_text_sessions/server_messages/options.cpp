// The session's option texts: key and value pairs the session later sends.
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

using namespace ov00;

namespace options {

// (handle, key, value) -> 0, or the append's error: the key, then (when it
// went in) the value, appended to the option text at `text`.
fen::Flow AppendOption(fen::Frame& f, u32* r, u32 text) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = fen::Ld32(r, r[4]) + text;
    r[2] = r[1];
    r[1] = r[6];
    FEN_CALL_NTH(DocAppend, 1);
    FEN_CYCLES(3);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[0] = r[4];
    r[1] = r[6];
    r[2] = r[5];
    FEN_CALL_NTH(DocAppend, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

} // namespace options

FEN_FUNC(DocOptionAppendA) { return options::AppendOption(f, r, kDocSessionOptionTextA); }
FEN_FUNC(DocOptionAppendB) { return options::AppendOption(f, r, kDocSessionOptionTextB); }

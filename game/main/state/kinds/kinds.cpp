// The kind entry table: three words per kind id (ids from 600 on fold to
// id - 600), with a default word for any kind that is not valid.
#include "game/declarations/main.h"
#include "game/main/state/layout.h"

namespace {
using fen::s32;
using fen::u32;
using namespace fen::regs;
constexpr u32 kKindFold = 600, kKindEntryBytes = 12;
inline u32 Fold(u32 kind) {
    return static_cast<s32>(kind) >= static_cast<s32>(kKindFold)
               ? static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(kind - kKindFold)))
               : kind;
}
} // namespace

// Word +0 of the kind's entry, or the default word.
FEN_FUNC(KindEntryWord0) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Fold(r[0]);
    r[0] = r[4];
    FEN_CALL(KindIdInvalid);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, 0x020138C4);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x020138C8)) + r[4] * kKindEntryBytes + 0);
    FEN_POP_RETURN(kR4);
}

// Kinds 1 to K - 1 are valid.
FEN_FUNC(KindIdInvalid) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020138F0);
    r[0] = (static_cast<s32>(r[0]) <= 0 || static_cast<s32>(r[0]) >= static_cast<s32>(r[1])) ? 1 : 0;
    FEN_RETURN_LR();
}

// Word +4 of the kind's entry, or the default word.
FEN_FUNC(KindEntryWord4) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Fold(r[0]);
    r[0] = r[4];
    FEN_CALL(KindIdInvalid);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, 0x02013938);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x0201393C)) + r[4] * kKindEntryBytes + 4);
    FEN_POP_RETURN(kR4);
}

// Word +8 of the kind's entry, or the default word.
FEN_FUNC(KindEntryWord8) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Fold(r[0]);
    r[0] = r[4];
    FEN_CALL(KindIdInvalid);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        r[0] = fen::Ld32(r, 0x02013984);
        FEN_POP_RETURN(kR4);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, 0x02013988)) + r[4] * kKindEntryBytes + 8);
    FEN_POP_RETURN(kR4);
}

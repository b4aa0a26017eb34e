// The sub-screens' short list of active ids (at most ten, entries never
// removed, only deactivated) and two accessors of global data they use.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// Each routine reaches the count and the entries' fields through pool words
// of its own; an entry is 8 bytes: u16 id, u16 value, u8 active, u16 number.
constexpr u32 kAddCountPool = 0x022EB89C, kAddIdPool = 0x022EB8A0, kAddValuePool = 0x022EB8A4,
              kAddActivePool = 0x022EB8A8, kAddNumberPool = 0x022EB8AC;
constexpr u32 kClearCountPool = 0x022EB938, kClearIdPool = 0x022EB93C, kClearActivePool = 0x022EB940;
constexpr u32 kEntryBytes = 8, kMaxEntries = 10;
// The display number: id + 135 + 2304.
constexpr u32 kNumberBaseA = 135, kNumberBaseB = 2304;
constexpr u32 kConstantPool = 0x022EBB94, kGlobalBytePool = 0x022EBBA4;
} // namespace

// Appends an id with its value, active; a listed id or a full list changes nothing.
FEN_FUNC(ActiveIdListAdd) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = fen::Ld32(r, kAddCountPool);
    r[5] = fen::Ld32(r, r[4]);
    fen::Subs(r, r[5], kMaxEntries);
    if (fen::GE(r)) FEN_POP_RETURN(kR4 | kR5);
    FEN_CYCLES(2);
    r[2] = fen::Ld32(r, kAddIdPool);
    for (r[3] = 0;; r[3]++) {
        FEN_CYCLES(3);
        fen::Subs(r, r[3], r[5]);
        if (fen::GE(r)) break;
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[2] + r[3] * kEntryBytes) == r[0]) FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CYCLES(14);
    r[3] = r[5] * kEntryBytes;
    fen::St16(r, r[2] + r[3], r[0]);
    fen::St16(r, fen::Ld32(r, kAddValuePool) + r[3], r[1]);
    fen::St8(r, fen::Ld32(r, kAddActivePool) + r[3], 1);
    fen::St16(r, fen::Ld32(r, kAddNumberPool) + r[3], r[0] + kNumberBaseA + kNumberBaseB);
    fen::St32(r, r[4], r[5] + 1);
    FEN_POP_RETURN(kR4 | kR5);
}

// Deactivates the first entry with the id.
FEN_FUNC(ActiveIdListClear) {
    FEN_CYCLES(4);
    r[1] = fen::Ld32(r, fen::Ld32(r, kClearCountPool));
    r[2] = fen::Ld32(r, kClearIdPool);
    for (r[3] = 0;; r[3]++) {
        FEN_CYCLES(3);
        fen::Subs(r, r[3], r[1]);
        if (fen::GE(r)) FEN_RETURN_LR();
        FEN_CYCLES(3);
        if (fen::Ld16(r, r[2] + r[3] * kEntryBytes) == r[0]) break;
    }
    FEN_CYCLES(4);
    fen::St8(r, fen::Ld32(r, kClearActivePool) + r[3] * kEntryBytes, 0);
    FEN_RETURN_LR();
}

// The word of the pool.
FEN_FUNC(ModeGlobalConstant) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kConstantPool);
    FEN_RETURN_LR();
}

// The byte behind the pool word.
FEN_FUNC(ModeGlobalByte) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kGlobalBytePool));
    FEN_RETURN_LR();
}

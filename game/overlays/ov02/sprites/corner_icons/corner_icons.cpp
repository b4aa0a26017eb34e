// Removal of the two corner icons: the animated icon's V-blank task and the
// link-level icon's frame task, each with its single sprite entry and record.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Each destroy names its icon's global twice: for the record and for the free.
constexpr u32 kAnimIconPool = 0x023344E0, kAnimIconFreePool = 0x023344E4;
constexpr u32 kLinkIconPool = 0x02335428, kLinkIconFreePool = 0x0233542C;
constexpr u32 kAnimIconTask = 0, kAnimIconEntry = 4, kLinkIconEntry = 0, kLinkIconTask = 4;

// Removes the task from queue `queue`, releases the entry, frees the record.
FEN_INLINE fen::Flow Remove(fen::Frame& f, u32* r, u32 recordPool, u32 freePool, u32 queue, u32 task, u32 entry) {
    FEN_CYCLES(5);
    r[0] = queue;
    r[1] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, recordPool)) + task);
    FEN_CALL(Ov2ForwardA);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, fen::Ld32(r, recordPool)) + entry);
    FEN_CALL(Ov2SpriteEntryRelease);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, freePool);
    FEN_CALL(Ov2FreeAndClear);
    return fen::Flow::Next;
}
} // namespace

// Without an icon there is no task or entry to take away.
FEN_FUNC(Ov2AnimIconDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, fen::Ld32(r, kAnimIconPool)) != 0)
        FEN_DO(Remove(f, r, kAnimIconPool, kAnimIconFreePool, 1, kAnimIconTask, kAnimIconEntry));
    FEN_POP_RETURN(kR3);
}

FEN_FUNC(Ov2LinkIconDestroy) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    if (fen::Ld32(r, fen::Ld32(r, kLinkIconPool)) != 0)
        FEN_DO(Remove(f, r, kLinkIconPool, kLinkIconFreePool, 0, kLinkIconTask, kLinkIconEntry));
    FEN_POP_RETURN(kR3);
}

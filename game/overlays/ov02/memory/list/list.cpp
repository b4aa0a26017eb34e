// The intrusive list: records carry their (previous, next) link at the list's
// link offset, so one set of routines serves the heap tree and the sound
// layer's records alike. Leaves; nothing is allocated or masked.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// The member's link: member + the list's link offset.
FEN_INLINE u32 LinkOf(u32* r, u32 list, u32 member) { return member + fen::Ld16(r, list + kListLinkOffset); }
FEN_INLINE void CountAdd(u32* r, u32 list, u32 delta) {
    fen::St16(r, list + kListCount, fen::Ld16(r, list + kListCount) + delta);
}
} // namespace

FEN_FUNC(Ov2ListInit) {
    FEN_CYCLES(6);
    r[2] = 0;
    fen::St32(r, r[0] + kListFirst, r[2]);
    fen::St32(r, r[0] + kListLast, r[2]);
    fen::St16(r, r[0] + kListCount, r[2]);
    fen::St16(r, r[0] + kListLinkOffset, r[1]);
    FEN_RETURN_LR();
}

// The first member of an empty list.
FEN_FUNC(Ov2ListSetFirst) {
    FEN_CYCLES(10);
    r[2] = LinkOf(r, r[0], r[1]);
    r[3] = 0;
    fen::St32(r, r[2] + kLinkPrev, r[3]);
    fen::St32(r, r[2] + kLinkNext, r[3]);
    fen::St32(r, r[0] + kListFirst, r[1]);
    fen::St32(r, r[0] + kListLast, r[1]);
    CountAdd(r, r[0], 1);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ListAppend) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kListFirst);
    if (r[2] == 0) FEN_TAIL(Ov2ListSetFirst);
    FEN_CYCLES(12);
    r[12] = fen::Ld16(r, r[0] + kListLinkOffset);
    r[2] = fen::Ld32(r, r[0] + kListLast);
    r[3] = r[1] + r[12];
    fen::St32(r, r[3] + kLinkPrev, r[2]);
    fen::St32(r, r[3] + kLinkNext, 0);
    fen::St32(r, r[2] + r[12] + kLinkNext, r[1]);
    fen::St32(r, r[0] + kListLast, r[1]);
    CountAdd(r, r[0], 1);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ListPrepend) {
    FEN_CYCLES(4);
    r[2] = fen::Ld32(r, r[0] + kListFirst);
    if (r[2] == 0) FEN_TAIL(Ov2ListSetFirst);
    FEN_CYCLES(12);
    r[12] = fen::Ld16(r, r[0] + kListLinkOffset);
    r[3] = r[1] + r[12];
    fen::St32(r, r[3] + kLinkPrev, 0);
    fen::St32(r, r[3] + kLinkNext, r[2]);
    fen::St32(r, r[2] + r[12] + kLinkPrev, r[1]);
    fen::St32(r, r[0] + kListFirst, r[1]);
    CountAdd(r, r[0], 1);
    FEN_RETURN_LR();
}

// New member r2 before target r1; a target of 0 appends.
FEN_FUNC(Ov2ListInsertBefore) {
    FEN_CYCLES(4);
    if (r[1] == 0) {
        r[1] = r[2];
        FEN_TAIL(Ov2ListAppend);
    }
    r[3] = fen::Ld32(r, r[0] + kListFirst);
    if (r[1] == r[3]) {
        r[1] = r[2];
        FEN_TAIL(Ov2ListPrepend);
    }
    FEN_CYCLES(14);
    r[12] = fen::Ld16(r, r[0] + kListLinkOffset);
    r[3] = fen::Ld32(r, r[1] + r[12] + kLinkPrev);
    fen::St32(r, r[2] + r[12] + kLinkPrev, r[3]);
    fen::St32(r, r[2] + r[12] + kLinkNext, r[1]);
    fen::St32(r, r[3] + r[12] + kLinkNext, r[2]);
    fen::St32(r, r[1] + r[12] + kLinkPrev, r[2]);
    CountAdd(r, r[0], 1);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2ListRemove) {
    FEN_CYCLES(10);
    r[12] = fen::Ld16(r, r[0] + kListLinkOffset);
    r[2] = fen::Ld32(r, r[1] + r[12] + kLinkPrev);
    r[3] = fen::Ld32(r, r[1] + r[12] + kLinkNext);
    if (r[2] == 0)
        fen::St32(r, r[0] + kListFirst, r[3]);
    else
        fen::St32(r, r[2] + r[12] + kLinkNext, r[3]);
    FEN_CYCLES(4);
    if (r[3] == 0)
        fen::St32(r, r[0] + kListLast, r[2]);
    else
        fen::St32(r, r[3] + r[12] + kLinkPrev, r[2]);
    FEN_CYCLES(6);
    fen::St32(r, r[1] + r[12] + kLinkPrev, 0);
    fen::St32(r, r[1] + r[12] + kLinkNext, 0);
    CountAdd(r, r[0], 0xFFFF);
    FEN_RETURN_LR();
}

// The member after r1, or the first when r1 is 0.
FEN_FUNC(Ov2ListNext) {
    FEN_CYCLES(5);
    if (r[1] == 0)
        r[0] = fen::Ld32(r, r[0] + kListFirst);
    else
        r[0] = fen::Ld32(r, r[1] + fen::Ld16(r, r[0] + kListLinkOffset) + kLinkNext);
    FEN_RETURN_LR();
}

// The member before r1, or the last when r1 is 0.
FEN_FUNC(Ov2ListPrev) {
    FEN_CYCLES(5);
    if (r[1] == 0)
        r[0] = fen::Ld32(r, r[0] + kListLast);
    else
        r[0] = fen::Ld32(r, r[1] + fen::Ld16(r, r[0] + kListLinkOffset) + kLinkPrev);
    FEN_RETURN_LR();
}

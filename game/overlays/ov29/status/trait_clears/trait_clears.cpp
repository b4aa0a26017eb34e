// After a trait change some of the target's conditions rule out values of
// its status groups: nine rules, each a condition, a status value and the
// clear of that group. Each rule reads its status byte afresh, so a clear
// made by one rule is seen by the later ones.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kHonourUser = 1;

// TargetHasCondition(user r4, target r5, n, 1).
fen::Flow TargetHas(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = n;
    r[3] = kHonourUser;
    FEN_CALL_NTH(TargetHasCondition, nth);
    return fen::Flow::Next;
}

// The status byte of the target r5 (its data block in r6).
inline u32 Status(u32* r, u32 field) { return fen::Ld8(r, r[6] + field); }

fen::Flow ClearBF(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(ClearStatusBF, nth);
    return fen::Flow::Next;
}
fen::Flow ClearD0(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(ClearStatusD0, nth);
    return fen::Flow::Next;
}
fen::Flow ClearC4(fen::Frame& f, u32* r, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = 1;
    FEN_CALL_NTH(ClearStatusC4, nth);
    return fen::Flow::Next;
}
} // namespace

// Clears the statuses of target r1 that its conditions now rule out; r0 is
// the user whose effect changed the traits.
FEN_FUNC(ClearStatusesByTraitsB) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = fen::Ld32(r, r[5] + kEntData);

    FEN_DO(TargetHas(f, r, 22, 1));
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusBF) == 4) FEN_DO(ClearBF(f, r, 1));
    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 64, 2));
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusD0) == 2) FEN_DO(ClearD0(f, r, 1));
    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 66, 3));
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusBF) == 1) FEN_DO(ClearBF(f, r, 2));
    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 41, 4));
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusD0) == 7) FEN_DO(ClearD0(f, r, 2));

    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 54, 5));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_DO(TargetHas(f, r, 73, 6));
    FEN_CYCLES(2);
    if (r[0] != 0) {
        r[0] = r[5];
        FEN_CALL(EntityStatusBDIs);
        FEN_CYCLES(3);
        if (r[0] != 0 || Status(r, kDataStatusBD) == 4) {
            FEN_CYCLES(5);
            fen::OutArg(r, 0, 1);
            r[0] = r[4];
            r[1] = r[5];
            r[2] = 0;
            r[3] = 1;
            FEN_CALL(ClearStatusBD);
        }
    }
    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 65, 7));
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusC4) == 1) FEN_DO(ClearC4(f, r, 1));
    FEN_CYCLES(2);
    FEN_DO(TargetHas(f, r, 69, 8));
    FEN_CYCLES(3);
    if (r[0] != 0 && ((Status(r, kDataStatusBF) - 2) & 0xFF) <= 1) FEN_DO(ClearBF(f, r, 3));

    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = 37;
    FEN_CALL_NTH(EntityHasCondition, 1);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[6] + kDataKindReplaced, 0);
        if (Status(r, kDataStatusD5) == 12) {
            r[0] = r[4];
            r[1] = r[5];
            FEN_CALL(ClearStatusD5);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = 43;
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_CYCLES(3);
    if (r[0] != 0 && Status(r, kDataStatusC4) == 2) FEN_DO(ClearC4(f, r, 2));
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

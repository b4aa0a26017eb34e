// What the connection form's routines share: the form's records, reached
// through the state record's word, and the calls several of them make.
#pragma once
#include "game/overlays/ov02/layout.h"

namespace ov02::conn_form {

FEN_INLINE u32 FormState(u32* r) { return fen::Ld32(r, kConnFormStatePool); }
FEN_INLINE u32 FormWork(u32* r) { return fen::Ld32(r, FormState(r) + kFormWork); }
FEN_INLINE u32 FormScroll(u32* r) { return fen::Ld16(r, FormState(r) + kFormScroll); }
FEN_INLINE u32 FormItem(u32* r) { return fen::Ld8(r, FormState(r) + kFormItem); }
FEN_INLINE u32 FormSlot(u32* r) { return fen::Ld8(r, FormState(r) + kFormSlot); }

// 55 x scroll / 145 the way the game divides: the multiply-high by the
// reciprocal `magic` plus the dividend, shifted, rounded towards zero.
FEN_INLINE u32 ThumbFromScroll(u32 scroll, u32 magic) {
    const u32 n = 55 * scroll;
    return fen::Asr(n + fen::SMulHi(n, magic), 7) + (n >> 31);
}
// 145 x thumb / 55, by its own reciprocal.
FEN_INLINE u32 ScrollFromThumb(u32 thumb, u32 magic) {
    const u32 n = thumb * 145;
    return fen::Asr(fen::SMulHi(n, magic), 1) + (n >> 31);
}

// r[0] = the first visible row (scroll offset / 29 on the divider).
FEN_INLINE fen::Flow FirstRow(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = FormScroll(r);
    r[1] = kFormRowHeight;
    FEN_CALL(SysHwDivQuot32);
    return fen::Flow::Next;
}
// r[0] = the sub-row offset (scroll offset mod 29).
FEN_INLINE fen::Flow SubRow(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = FormScroll(r);
    r[1] = kFormRowHeight;
    FEN_CALL(SysHwDivRem32);
    return fen::Flow::Next;
}
// A feedback cue.
FEN_INLINE fen::Flow Cue(fen::Frame& f, u32* r, u32 cue) {
    FEN_CYCLES(2);
    r[0] = cue;
    FEN_CALL(Ov2ObjectField148);
    return fen::Flow::Next;
}
// r[0] = a new row-scroll task of list 0 (the routine named by `taskPool`).
FEN_INLINE fen::Flow StartScrollTask(fen::Frame& f, u32* r, u32 taskPool) {
    FEN_CYCLES(5);
    r[0] = 0;
    r[1] = fen::Ld32(r, taskPool);
    r[2] = 0;
    r[3] = 120;
    FEN_CALL(Ov2TaskPost);
    fen::St32(r, FormWork(r) + kCfScrollTask, r[0]);
    return fen::Flow::Next;
}
// The end cue of a key or an arrow held at the list's end: once per hold.
FEN_INLINE fen::Flow EndCue(fen::Frame& f, u32* r, u32 latch) {
    FEN_CYCLES(3);
    if (fen::Ld8(r, FormWork(r) + latch) != 0) return fen::Flow::Next;
    FEN_DO(Cue(f, r, 9));
    fen::St8(r, FormWork(r) + latch, 1);
    return fen::Flow::Next;
}

} // namespace ov02::conn_form

// The input frame the list menus (kinds A, B and C) share: keys and touch
// through the list core, a touched row taken as a confirm, the footer's
// controls, the X and Y routines, and the redraw they ask for. Written as a
// macro so that each kind's window routine keeps its own call sites.
#pragma once

#include "game/main/windows/layout.h"

// Registers on entry: r4 the slot, r5 the kind object, r6 its list. Leaves
// the frame's keys at SP + keys (the touch snapshot at SP + snapshot) and in
// r8; `draw` is the kind's row drawing, called with the slot when anything
// asked for a redraw.
#define WINDOWS_MENU_INPUT_FRAME(touchMaskPool, draw, keys, snapshot)                          \
    FEN_CYCLES(6);                                                                             \
    r[0] = r[6];                                                                               \
    r[1] = r[fen::SP] + (keys);                                                                \
    r[2] = r[fen::SP] + (snapshot);                                                            \
    r[3] = 1;                                                                                  \
    FEN_CALL(MenuListInput);                                                                   \
    r[8] = r[0];                                                                               \
    if (fen::Ld32(r[fen::SP] + (keys)) == 0 && (fen::Ld32(r[5] + kObjFlags) & kFlagConfirm)) { \
        FEN_CYCLES(8);                                                                         \
        fen::OutArg(r, 0, 0);                                                                  \
        fen::OutArg(r, 1, 1);                                                                  \
        r[0] = r[6];                                                                           \
        r[1] = r[fen::SP] + (snapshot);                                                        \
        r[2] = fen::Ld32(touchMaskPool);                                                       \
        r[3] = 0;                                                                              \
        FEN_CALL(MenuListTouchRow);                                                            \
        if (static_cast<fen::s32>(r[0]) >= 0) {                                                \
            r[1] = r[0];                                                                       \
            r[0] = r[6];                                                                       \
            FEN_CALL(MenuListSetIndex);                                                        \
            r[8] = 1;                                                                          \
            fen::St32(r[fen::SP] + (keys), fen::Ld32(r[fen::SP] + (keys)) | kInA);             \
        }                                                                                      \
    }                                                                                          \
    if (fen::Ld32(r[fen::SP] + (keys)) == 0) {                                                 \
        r[0] = r[6];                                                                           \
        r[1] = r[fen::SP] + (keys);                                                            \
        r[2] = r[fen::SP] + (snapshot);                                                        \
        FEN_CALL(MenuListTouchFooter);                                                         \
        r[8] |= r[0];                                                                          \
    }                                                                                          \
    r[0] = r[6];                                                                               \
    FEN_CALL(MenuSelectedIndexGet);                                                            \
    r[2] = r[0];                                                                               \
    r[0] = r[6];                                                                               \
    r[1] = fen::Ld32(r[fen::SP] + (keys));                                                     \
    r[3] = 0;                                                                                  \
    FEN_CALL(MenuListXyCallbacks);                                                             \
    r[8] |= r[0];                                                                              \
    if (r[8] != 0) {                                                                           \
        r[0] = r[4];                                                                           \
        FEN_CALL_NTH(draw, 3);                                                                 \
    }                                                                                          \
    FEN_CYCLES(4);                                                                             \
    r[8] = fen::Ld32(r[fen::SP] + (keys));

// Finishes a menu: finished and cancelled bytes, the keys that ended it, the
// slot's status word and the next state.
#define WINDOWS_MENU_FINISH(finished, cancelled, endKeys, state, cancel, keys, next) \
    fen::St8(r[5] + (finished), 1);                                                  \
    fen::St8(r[5] + (cancelled), (cancel));                                          \
    fen::St32(r[5] + (endKeys), (keys));                                             \
    fen::St32(r[4] + kSlotStatus, (cancel) ? kStatusCancelled : kStatusChosen);      \
    fen::St32(r[5] + (state), (next))

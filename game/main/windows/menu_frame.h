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
#define WINDOWS_MENU_INPUT_FRAME(touchMaskPool, draw, keys, snapshot)                                \
    FEN_CYCLES(6);                                                                                   \
    r[0] = r[6];                                                                                     \
    r[1] = r[fen::SP] + (keys);                                                                      \
    r[2] = r[fen::SP] + (snapshot);                                                                  \
    r[3] = 1;                                                                                        \
    FEN_CALL(MenuListInput);                                                                         \
    r[8] = r[0];                                                                                     \
    if (fen::Ld32(r, r[fen::SP] + (keys)) == 0 && (fen::Ld32(r, r[5] + kObjFlags) & kFlagConfirm)) { \
        FEN_CYCLES(8);                                                                               \
        fen::OutArg(r, 0, 0);                                                                        \
        fen::OutArg(r, 1, 1);                                                                        \
        r[0] = r[6];                                                                                 \
        r[1] = r[fen::SP] + (snapshot);                                                              \
        r[2] = fen::Ld32(r, touchMaskPool);                                                          \
        r[3] = 0;                                                                                    \
        FEN_CALL(MenuListTouchRow);                                                                  \
        if (static_cast<fen::s32>(r[0]) >= 0) {                                                      \
            r[1] = r[0];                                                                             \
            r[0] = r[6];                                                                             \
            FEN_CALL(MenuListSetIndex);                                                              \
            r[8] = 1;                                                                                \
            fen::St32(r, r[fen::SP] + (keys), fen::Ld32(r, r[fen::SP] + (keys)) | kInA);             \
        }                                                                                            \
    }                                                                                                \
    if (fen::Ld32(r, r[fen::SP] + (keys)) == 0) {                                                    \
        r[0] = r[6];                                                                                 \
        r[1] = r[fen::SP] + (keys);                                                                  \
        r[2] = r[fen::SP] + (snapshot);                                                              \
        FEN_CALL(MenuListTouchFooter);                                                               \
        r[8] |= r[0];                                                                                \
    }                                                                                                \
    r[0] = r[6];                                                                                     \
    FEN_CALL(MenuSelectedIndexGet);                                                                  \
    r[2] = r[0];                                                                                     \
    r[0] = r[6];                                                                                     \
    r[1] = fen::Ld32(r, r[fen::SP] + (keys));                                                        \
    r[3] = 0;                                                                                        \
    FEN_CALL(MenuListXyCallbacks);                                                                   \
    r[8] |= r[0];                                                                                    \
    if (r[8] != 0) {                                                                                 \
        r[0] = r[4];                                                                                 \
        FEN_CALL_NTH(draw, 3);                                                                       \
    }                                                                                                \
    FEN_CYCLES(4);                                                                                   \
    r[8] = fen::Ld32(r, r[fen::SP] + (keys));

// Finishes a menu: finished and cancelled bytes, the keys that ended it, the
// slot's status word and the next state.
#define WINDOWS_MENU_FINISH(finished, cancelled, endKeys, state, cancel, keys, next) \
    fen::St8(r, r[5] + (finished), 1);                                               \
    fen::St8(r, r[5] + (cancelled), (cancel));                                       \
    fen::St32(r, r[5] + (endKeys), (keys));                                          \
    fen::St32(r, r[4] + kSlotStatus, (cancel) ? kStatusCancelled : kStatusChosen);   \
    fen::St32(r, r[5] + (state), (next))

// The end of the list kinds' creation procedure, with r4 the kind object,
// r5 the flags and r6 the caller's parameter block: the height from the
// rows (used when the template has none) and the anchoring at the right or
// bottom edge. The template copy is at SP + tpl, the item count and rows per
// page at SP + count and SP + rows.
#define WINDOWS_MENU_HEIGHT_AND_ANCHOR(tpl, count, rows)                                                       \
    r[0] = r[5];                                                                                               \
    r[1] = r[6];                                                                                               \
    r[2] = r[fen::SP] + (count);                                                                               \
    r[3] = r[fen::SP] + (rows);                                                                                \
    FEN_CALL(MenuListHeightTiles);                                                                             \
    FEN_CYCLES(24);                                                                                            \
    if (fen::Ld8(r, r[fen::SP] + (tpl) + kTplHeight) == 0) fen::St8(r, r[fen::SP] + (tpl) + kTplHeight, r[0]); \
    if (r[5] & kFlagRightEdge)                                                                                 \
        fen::St8(r, r[fen::SP] + (tpl) + kTplX,                                                                \
                 fen::Ld8(r, r[fen::SP] + (tpl) + kTplX) - fen::Ld8(r, r[fen::SP] + (tpl) + kTplWidth));       \
    if (r[5] & kFlagBottomEdge)                                                                                \
        fen::St8(r, r[fen::SP] + (tpl) + kTplY,                                                                \
                 fen::Ld8(r, r[fen::SP] + (tpl) + kTplY) - fen::Ld8(r, r[fen::SP] + (tpl) + kTplHeight));

// Creates the window from the template copy and initialises the list over
// its rectangle; returns the slot id from a frame of `frame` bytes saving
// `regs`. Without a free slot the menu gives back what it took (`giveBack`
// frees what the object does not hold) and returns the failed id.
#define WINDOWS_MENU_OPEN(tpl, rect, count, rows, frame, regs, giveBack) \
    r[0] = r[fen::SP] + (tpl);                                           \
    r[1] = kMenuDepth;                                                   \
    FEN_CALL(WindowCreate);                                              \
    r[10] = r[0];                                                        \
    if (r[10] == kNoFreeSlot) {                                          \
        giveBack;                                                        \
        r[0] = r[4];                                                     \
        FEN_CALL_NTH(MemFree, 2);                                        \
        r[0] = r[10];                                                    \
        r[fen::SP] += (frame);                                           \
        FEN_POP_RETURN(regs);                                            \
    }                                                                    \
    r[1] = r[fen::SP] + (rect);                                          \
    FEN_CALL(WindowGetPixelRect);                                        \
    FEN_CYCLES(8);                                                       \
    fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + (count)));               \
    fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + (rows)));                \
    r[0] = r[4] + kObjList;                                              \
    r[1] = r[5];                                                         \
    r[2] = r[4] + kObjParams;                                            \
    r[3] = r[fen::SP] + (rect);                                          \
    FEN_CALL(MenuListInit);                                              \
    r[0] = r[10];                                                        \
    r[fen::SP] += (frame);                                               \
    FEN_POP_RETURN(regs);

// Accessors through the window id (r0): the kind object from the slot.
// A list routine on the object's list, with no further argument.
#define WINDOWS_MENU_LIST_GET(routine) \
    FEN_CYCLES(4);                     \
    fen::Push(r, kLr);                 \
    FEN_CALL(SlotObjectById);          \
    r[0] += kObjList;                  \
    FEN_CALL(routine);                 \
    FEN_POP_RETURN(0);
// A list routine with the caller's r1.
#define WINDOWS_MENU_LIST_SET(routine) \
    FEN_CYCLES(4);                     \
    fen::Push(r, kR4 | kLr);           \
    r[4] = r[1];                       \
    FEN_CALL(SlotObjectById);          \
    r[0] += kObjList;                  \
    r[1] = r[4];                       \
    FEN_CALL(routine);                 \
    FEN_POP_RETURN(kR4);
// One byte or word of the object.
#define WINDOWS_MENU_BYTE_GET(field)    \
    FEN_CYCLES(4);                      \
    fen::Push(r, kLr);                  \
    FEN_CALL(SlotObjectById);           \
    r[0] = fen::Ld8(r, r[0] + (field)); \
    FEN_POP_RETURN(0);
// 1 while the byte is clear, 0 once it is set: the menus' result, which
// every caller waits on while it is non-zero.
#define WINDOWS_MENU_BYTE_CLEAR(field)               \
    FEN_CYCLES(4);                                   \
    fen::Push(r, kLr);                               \
    FEN_CALL(SlotObjectById);                        \
    r[0] = fen::Ld8(r, r[0] + (field)) == 0 ? 1 : 0; \
    FEN_POP_RETURN(0);
#define WINDOWS_MENU_WORD_GET(field)     \
    FEN_CYCLES(4);                       \
    fen::Push(r, kLr);                   \
    FEN_CALL(SlotObjectById);            \
    r[0] = fen::Ld32(r, r[0] + (field)); \
    FEN_POP_RETURN(0);
// A word or byte of the object set to the caller's r1.
#define WINDOWS_MENU_WORD_SET(field)    \
    FEN_CYCLES(4);                      \
    fen::Push(r, kR4 | kLr);            \
    r[4] = r[1];                        \
    FEN_CALL(SlotObjectById);           \
    fen::St32(r, r[0] + (field), r[4]); \
    FEN_POP_RETURN(kR4);
#define WINDOWS_MENU_BYTE_SET(field)   \
    FEN_CYCLES(4);                     \
    fen::Push(r, kR4 | kLr);           \
    r[4] = r[1];                       \
    FEN_CALL(SlotObjectById);          \
    fen::St8(r, r[0] + (field), r[4]); \
    FEN_POP_RETURN(kR4);
// Open until the state is one of the two final ones.
#define WINDOWS_MENU_IS_OPEN(state, finalA, finalB)        \
    FEN_CYCLES(4);                                         \
    fen::Push(r, kLr);                                     \
    FEN_CALL(SlotObjectById);                              \
    FEN_CYCLES(4);                                         \
    r[1] = fen::Ld32(r, r[0] + (state));                   \
    r[0] = (r[1] == (finalA) || r[1] == (finalB)) ? 0 : 1; \
    FEN_POP_RETURN(0);
// The selected index once chosen; -1 before the end and after a cancel.
#define WINDOWS_MENU_CHOSEN_INDEX(finished, cancelled)                                 \
    FEN_CYCLES(4);                                                                     \
    fen::Push(r, kLr);                                                                 \
    FEN_CALL(SlotObjectById);                                                          \
    FEN_CYCLES(4);                                                                     \
    if (fen::Ld8(r, r[0] + (finished)) == 0 || fen::Ld8(r, r[0] + (cancelled)) != 0) { \
        r[0] = 0xFFFFFFFF;                                                             \
        FEN_POP_RETURN(0);                                                             \
    }                                                                                  \
    r[0] += kObjList;                                                                  \
    FEN_CALL(MenuSelectedIndexGet);                                                    \
    FEN_POP_RETURN(0);
// Frees the object (and first the entry array at `entries`, when the kind
// owns one) and closes the window.
#define WINDOWS_MENU_CLOSE(entries)        \
    FEN_CYCLES(6);                         \
    fen::Push(r, kR4ToR5 | kLr);           \
    r[4] = r[0];                           \
    FEN_CALL(SlotObjectById);              \
    r[5] = r[0];                           \
    r[0] = fen::Ld32(r, r[5] + (entries)); \
    FEN_CALL_NTH(MemFree, 1);              \
    r[0] = r[5];                           \
    FEN_CALL_NTH(MemFree, 2);              \
    r[0] = r[4];                           \
    FEN_CALL(WindowClose);                 \
    FEN_POP_RETURN(kR4ToR5);
#define WINDOWS_MENU_CLOSE_OBJECT \
    FEN_CYCLES(4);                \
    fen::Push(r, kR4 | kLr);      \
    r[4] = r[0];                  \
    FEN_CALL(SlotObjectById);     \
    FEN_CALL(MemFree);            \
    r[0] = r[4];                  \
    FEN_CALL(WindowClose);        \
    FEN_POP_RETURN(kR4);
// Restarts the menu at `restart`: the outcome cleared (`clearMore` clears
// the kind's further fields), display-only dropped, no touched row.
#define WINDOWS_MENU_RESET(state, restart, finished, cancelled, clearMore)              \
    FEN_CYCLES(8);                                                                      \
    fen::Push(r, kLr);                                                                  \
    FEN_CALL(SlotObjectById);                                                           \
    FEN_CYCLES(8);                                                                      \
    fen::St32(r, r[0] + (state), (restart));                                            \
    fen::St8(r, r[0] + (finished), 0);                                                  \
    fen::St8(r, r[0] + (cancelled), 0);                                                 \
    clearMore;                                                                          \
    fen::St32(r, r[0] + kObjFlags, fen::Ld32(r, r[0] + kObjFlags) & ~kFlagDisplayOnly); \
    r[0] += kObjList;                                                                   \
    FEN_CALL(MenuListTouchReset);                                                       \
    FEN_POP_RETURN(0);
// A cancel from outside, taken in the states `accepted` names (r1 the state):
// the outcome, the slot's status word and the closing state; 1 when taken.
#define WINDOWS_MENU_CANCEL(state, accepted, finished, cancelled, endKeys, closing) \
    FEN_CYCLES(6);                                                                  \
    fen::Push(r, kR4ToR5 | kLr);                                                    \
    r[5] = r[0];                                                                    \
    FEN_CALL(SlotObjectById);                                                       \
    r[4] = r[0];                                                                    \
    r[1] = fen::Ld32(r, r[4] + (state));                                            \
    if (!(accepted)) {                                                              \
        r[0] = 0;                                                                   \
        FEN_POP_RETURN(kR4ToR5);                                                    \
    }                                                                               \
    FEN_CYCLES(6);                                                                  \
    fen::St8(r, r[4] + (finished), 1);                                              \
    fen::St8(r, r[4] + (cancelled), 1);                                             \
    fen::St32(r, r[4] + (endKeys), 0);                                              \
    r[0] = r[5];                                                                    \
    r[1] = kStatusCancelled;                                                        \
    FEN_CALL(WindowSlotWordSet);                                                    \
    fen::St32(r, r[4] + (state), (closing));                                        \
    r[0] = 1;                                                                       \
    FEN_POP_RETURN(kR4ToR5);

// The opening states of the kinds with a start delay (A and B), as switch
// cases: waiting for the window, the delay with the cursor hidden, the first
// draw (display-only menus finish there) and the restart. The kind names its
// states and fields kStateStart, kStateDelay, kStateFirstDraw, kStateRestart,
// kStateInput, kStateDone, kState, kDelay, kCountdown, kFinished, kCancelled
// and kEndKeys; `draw` is its row drawing.
#define WINDOWS_MENU_DELAY_STATES(draw)                                              \
    case kStateStart:                                                                \
        r[0] = r[7];                                                                 \
        FEN_CALL(WindowOpenVeneer);                                                  \
        if (r[0] == 0) break;                                                        \
        fen::St32(r, r[5] + kCountdown, fen::Ld32(r, r[5] + kDelay));                \
        fen::St32(r, r[5] + kState, kStateDelay);                                    \
        [[fallthrough]];                                                             \
    case kStateDelay:                                                                \
        FEN_CYCLES(6);                                                               \
        if (static_cast<s32>(fen::Ld32(r, r[5] + kDelay)) > 0) {                     \
            r[1] = fen::Ld32(r, r[5] + kCountdown);                                  \
            if (static_cast<s32>(r[1]) > 0) fen::St32(r, r[5] + kCountdown, --r[1]); \
            if (static_cast<s32>(r[1]) > 0) {                                        \
                r[0] = r[6];                                                         \
                r[1] = kFlagNoCursor;                                                \
                FEN_CALL(MenuListFlagsSet);                                          \
                fen::St8(r, r[5] + kFinished, 0);                                    \
                fen::St8(r, r[5] + kCancelled, 0);                                   \
                fen::St32(r, r[5] + kEndKeys, 0);                                    \
                fen::St32(r, r[4] + kSlotStatus, kStatusChoosing);                   \
                r[0] = r[4];                                                         \
                FEN_CALL_NTH(draw, 1);                                               \
                break;                                                               \
            }                                                                        \
            r[0] = r[6];                                                             \
            r[1] = kFlagNoCursor;                                                    \
            FEN_CALL(MenuListFlagsClear);                                            \
        }                                                                            \
        fen::St32(r, r[5] + kState, kStateFirstDraw);                                \
        [[fallthrough]];                                                             \
    case kStateFirstDraw:                                                            \
        r[0] = r[4];                                                                 \
        FEN_CALL_NTH(draw, 2);                                                       \
        FEN_CYCLES(8);                                                               \
        r[0] = (fen::Ld32(r, r[5] + kObjFlags) & kFlagDisplayOnly) ? 1 : 0;          \
        fen::St32(r, r[5] + kState, r[0] ? kStateDone : kStateInput);                \
        fen::St8(r, r[5] + kFinished, r[0]);                                         \
        fen::St8(r, r[5] + kCancelled, 0);                                           \
        fen::St32(r, r[5] + kEndKeys, 0);                                            \
        fen::St32(r, r[4] + kSlotStatus, r[0] ? kStatusChosen : kStatusChoosing);    \
        break;                                                                       \
    case kStateRestart:                                                              \
        FEN_CYCLES(4);                                                               \
        fen::St32(r, r[5] + kCountdown, fen::Ld32(r, r[5] + kDelay));                \
        fen::St32(r, r[5] + kState, kStateDelay);                                    \
        break;

// The keys that end an A or B menu after the input frame (keys in r8): a
// confirm when the row may be chosen, a cancel, or an X or Y key that ends
// the menu; then the cursor follows the list.
#define WINDOWS_MENU_CHOICE_KEYS                                                                    \
    if (r[8] & kInA) {                                                                              \
        r[0] = r[6];                                                                                \
        FEN_CALL(MenuListCanConfirm);                                                               \
        if (r[0] == 0) {                                                                            \
            r[0] = r[6];                                                                            \
            r[1] = kSoundRefused;                                                                   \
            FEN_CALL_NTH(MenuListSound, 1);                                                         \
        } else {                                                                                    \
            if (!(fen::Ld32(r, r[5] + kObjFlags) & kFlagSilentChoice)) {                            \
                r[0] = r[6];                                                                        \
                r[1] = kSoundConfirm;                                                               \
                FEN_CALL_NTH(MenuListSound, 2);                                                     \
            }                                                                                       \
            WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 0, r[8], kStateHighlight); \
        }                                                                                           \
    } else if (r[8] & kInB) {                                                                       \
        r[0] = r[6];                                                                                \
        r[1] = kSoundCancel;                                                                        \
        FEN_CALL_NTH(MenuListSound, 3);                                                             \
        WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 1, r[8], kStateHighlight);     \
    } else {                                                                                        \
        r[0] = r[6];                                                                                \
        r[1] = r[8];                                                                                \
        FEN_CALL(MenuListXyKeyEnds);                                                                \
        if (r[0] != 0) {                                                                            \
            WINDOWS_MENU_FINISH(kFinished, kCancelled, kEndKeys, kState, 0, r[8], kStateHighlight); \
        }                                                                                           \
    }                                                                                               \
    r[0] = r[7];                                                                                    \
    r[1] = r[6];                                                                                    \
    FEN_CALL(WindowCursorFromList);

// The template copy at SP + tpl, from the caller's template in r10 (its
// routine word becomes the kind's) or the kind's default one, which anchors
// the window at its right and bottom edges (flags in r5).
#define WINDOWS_MENU_TEMPLATE(tpl, defaultPool, routinePool)                                            \
    r[1] = r[10] != 0 ? r[10] : fen::Ld32(r, defaultPool);                                              \
    for (u32 i = 0; i < kTplSize; i += 4) fen::St32(r, r[fen::SP] + (tpl) + i, fen::Ld32(r, r[1] + i)); \
    if (r[10] != 0)                                                                                     \
        fen::St32(r, r[fen::SP] + (tpl) + kTplRoutine, fen::Ld32(r, routinePool));                      \
    else                                                                                                \
        r[5] |= kFlagDefaultEdges;

// The closing state of the list kinds, as a switch case: the window hides,
// the status word tells a choice from a cancel, and the menu is closed.
#define WINDOWS_MENU_HIDE_STATE(state, cancelled, closing, closed)                                                 \
    case (closing):                                                                                                \
        r[0] = r[7];                                                                                               \
        FEN_CALL(WindowHide);                                                                                      \
        if (r[0] == 0) break;                                                                                      \
        FEN_CYCLES(4);                                                                                             \
        fen::St32(r, r[4] + kSlotStatus, fen::Ld8(r, r[5] + (cancelled)) != 0 ? kStatusCancelled : kStatusChosen); \
        fen::St32(r, r[5] + (state), (closed));                                                                    \
        break;

// The replace menu that the scenes and the main program run when the record
// area is full: two choice prompts, the scene controller's list of the area
// and a closing message. The caller learns 2 (an entry of the list was
// chosen: it replaces that one) or 1 (given up) and frees the menu itself.
#include "game/overlays/ov06/layout.h"

using namespace ov06;

namespace {
constexpr u32 kOpenFirst = 0, kFirstPrompt = 1, kSecondPrompt = 2, kClosing = 3, kOpenList = 4, kListRun = 5;
constexpr u32 kListLeft = 0xFFFFFFFF, kListChosen = 1;
constexpr u32 kGaveUp = 1, kChosen = 2;
} // namespace

FEN_FUNC(Ov6MenuCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kMenuBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kMenuCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kMenuBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kMenuState, 0);
    FEN_POP_RETURN(kR4);
}

// Safe to call twice: the pointer word is cleared.
FEN_FUNC(Ov6MenuFree) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kMenuFreePool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}

// One frame of the menu; the state is read once, a new one counts from the next frame.
FEN_FUNC(Ov6MenuStep) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 4;
    r[5] = fen::Ld32(r, kMenuStepPool);
    r[0] = fen::Ld32(r, r[5]);
    const s32 state = static_cast<s32>(fen::Ld32(r, r[0] + kMenuState));
    // Opens the first (slot 6) or second (slot 7) prompt on its remembered cursor.
#define OV6_OPEN_PROMPT(slot, itemsPool, wordPool, n) \
    do {                                              \
        FEN_CYCLES(3);                                \
        r[0] = slot;                                  \
        FEN_CALL_OVERLAY_NTH(Ov1SavedIndexGetB, n);   \
        FEN_CYCLES(7);                                \
        fen::OutArg(r, 0, r[0]);                      \
        r[0] = 0;                                     \
        r[1] = 0;                                     \
        r[2] = fen::Ld32(r, itemsPool);               \
        r[3] = fen::Ld32(r, wordPool);                \
        FEN_CALL_NTH(Ov6ChoiceOpen, n);               \
    } while (0)
    // The prompt's result in r4, its cursor kept in the slot.
#define OV6_STEP_PROMPT(slot, n)                        \
    do {                                                \
        FEN_CYCLES(2);                                  \
        FEN_CALL_NTH(Ov6ChoiceStep, n);                 \
        FEN_CYCLES(2);                                  \
        r[4] = r[0];                                    \
        FEN_CALL_NTH(Ov6ChoiceCursorGet, n);            \
        FEN_CYCLES(4);                                  \
        r[1] = static_cast<u32>(static_cast<s8>(r[0])); \
        r[0] = slot;                                    \
        FEN_CALL_OVERLAY_NTH(Ov1SavedIndexSetB, n);     \
    } while (0)
#define OV6_SET_STATE(value)                    \
    do {                                        \
        FEN_CYCLES(3);                          \
        r[0] = fen::Ld32(r, r[5]);              \
        fen::St32(r, r[0] + kMenuState, value); \
    } while (0)
    r[0] = 0;
    if (state == static_cast<s32>(kOpenFirst)) {
        OV6_OPEN_PROMPT(kMenuFirstSlot, kMenuFirstItemsPool, kMenuFirstWordPool, 1);
        OV6_SET_STATE(kFirstPrompt);
    } else if (state == static_cast<s32>(kFirstPrompt)) {
        OV6_STEP_PROMPT(kMenuFirstSlot, 1);
        if (r[4] == kItemFirst) {
            OV6_SET_STATE(kOpenList);
        } else if (r[4] == kItemSecond || r[4] == kPromptLeft) {
            OV6_OPEN_PROMPT(kMenuSecondSlot, kMenuSecondItemsPool, kMenuSecondWordPool, 2);
            OV6_SET_STATE(kSecondPrompt);
        }
    } else if (state == static_cast<s32>(kSecondPrompt)) {
        OV6_STEP_PROMPT(kMenuSecondSlot, 2);
        if (r[4] == kItemFirst) {
            FEN_CYCLES(3);
            r[0] = kMessageWindow;
            r[1] = fen::Ld32(r, kMenuCloseTextPool);
            FEN_CALL(Ov6TextPromptOpen);
            OV6_SET_STATE(kClosing);
        } else if (r[4] == kItemSecond || r[4] == kPromptLeft) {
            OV6_OPEN_PROMPT(kMenuFirstSlot, kMenuFirstItemsPool, kMenuFirstWordPool, 3);
            OV6_SET_STATE(kFirstPrompt);
        }
    } else if (state == static_cast<s32>(kClosing)) {
        FEN_CYCLES(2);
        FEN_CALL(Ov6TextPromptStep);
        FEN_CYCLES(2);
        if (r[0] == kPromptLeft) {
            r[0] = kGaveUp;
            r[fen::SP] += 4;
            FEN_POP_RETURN(kR4 | kR5);
        }
    } else if (state == static_cast<s32>(kOpenList)) {
        FEN_CYCLES(2);
        FEN_CALL(ForwardPromptA);
        FEN_CYCLES(2);
        r[0] = kMenuListMode;
        FEN_CALL(SceneCtlOpen);
        OV6_SET_STATE(kListRun);
    } else if (state == static_cast<s32>(kListRun)) {
        FEN_CYCLES(2);
        FEN_CALL(SceneCtlUpdate);
        FEN_CYCLES(2);
        if (r[0] == kListLeft) {
            FEN_CALL_NTH(SceneCtlClose, 1);
            OV6_OPEN_PROMPT(kMenuFirstSlot, kMenuFirstItemsPool, kMenuFirstWordPool, 4);
            OV6_SET_STATE(kFirstPrompt);
        } else if (r[0] == kListChosen) {
            FEN_CALL_NTH(SceneCtlClose, 2);
            FEN_CYCLES(2);
            r[0] = kChosen;
            r[fen::SP] += 4;
            FEN_POP_RETURN(kR4 | kR5);
        }
    }
#undef OV6_OPEN_PROMPT
#undef OV6_STEP_PROMPT
#undef OV6_SET_STATE
    FEN_CYCLES(3);
    r[0] = 0;
    r[fen::SP] += 4;
    FEN_POP_RETURN(kR4 | kR5);
}

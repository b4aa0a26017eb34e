// The connection form's input and items: keys and touch, the cursor's moves
// over rows and buttons, and what using an item does (the two automatic
// flags, the exits, the profile's validation).
#include "game/main/base/input/keys.h"
#include "game/overlays/ov02/settings_screens/connection_form/conn_form.h"

using namespace ov02;
using namespace ov02::conn_form;

namespace {
using namespace keys;
constexpr u32 kKeysBackPool = 0x02340A24, kKeysDownTaskPool = 0x02340A28, kKeysUpTaskPool = 0x02340A2C;
constexpr u32 kHitListRectPool = 0x02341E38, kHitRowRectsPool = 0x02341E40, kHitRowItemsPool = 0x02341E44,
              kHitButtonRectsPool = 0x02341E48;
constexpr u32 kReselectRowItemsPool = 0x02342228, kSelectItemRowsPool = 0x02342258, kMoveUpTaskPool = 0x02342544,
              kMoveDownTaskPool = 0x02342548;
constexpr u32 kActivateRefusedPool = 0x02340C28, kActivateItemRowsPool = 0x02340C2C, kActivateClosePool = 0x02340C30;
constexpr u32 kButtonTablePool = 0x02342578, kButtonPaletteRoutinePool = 0x0234257C, kFlashItemsPool = 0x02342690;
constexpr u32 kRefusedText = 6, kFlashFrames = 20;
enum : u32 { kLeft = 0, kUp = 1, kRight = 2, kDown = 3 };

FEN_INLINE void SetItem(u32* r, u32 k) { fen::St8(r, FormState(r) + kFormItem, k); }
FEN_INLINE void SetSlot(u32* r, u32 s) { fen::St8(r, FormState(r) + kFormSlot, s); }

// r[0] = the key test of `mask` by one of the input checks.
#define FORM_KEY(check, mask, nthOv2KeyPressed, nthOv2KeyRepeat, nthOv2KeyReleased) \
    (r[0] = (mask), FEN_VALUE(KeyCheck<check>(f, r, nthOv2KeyPressed, nthOv2KeyRepeat, nthOv2KeyReleased), r[0]))
enum class Check { Pressed, Repeat, Released };
template <Check c>
FEN_INLINE fen::Flow KeyCheck(fen::Frame& f, u32* r, u32 nthOv2KeyPressed, u32 nthOv2KeyRepeat,
                              u32 nthOv2KeyReleased) {
    if constexpr (c == Check::Pressed)
        FEN_CALL_NTH(Ov2KeyPressed, nthOv2KeyPressed);
    else if constexpr (c == Check::Repeat)
        FEN_CALL_NTH(Ov2KeyRepeat, nthOv2KeyRepeat);
    else
        FEN_CALL_NTH(Ov2KeyReleased, nthOv2KeyReleased);
    return fen::Flow::Next;
}
FEN_INLINE fen::Flow Move(fen::Frame& f, u32* r, u32 d, u32 nth) {
    r[0] = d;
    FEN_CALL_NTH(Ov2ConnFormCursorMove, nth);
    return fen::Flow::Next;
}
// Cue 8, then the selection follows the row under the cursor.
FEN_INLINE fen::Flow Finish(fen::Frame& f, u32* r, u32 nth) {
    FEN_DO(Cue(f, r, 8));
    FEN_CALL_NTH(Ov2ConnFormReselect, nth);
    return fen::Flow::Next;
}
// The list to the top or the bottom row at once, the thumb with it.
FEN_INLINE fen::Flow Jump(fen::Frame& f, u32* r, u32 scroll, u32 thumb, u32 nthOv2ConnFormRedraw,
                          u32 nthOv2ScrollBarMoveThumb) {
    fen::St16(r, FormState(r) + kFormScroll, scroll);
    FEN_CALL_NTH(Ov2ConnFormRedraw, nthOv2ConnFormRedraw);
    r[0] = thumb;
    FEN_CALL_NTH(Ov2ScrollBarMoveThumb, nthOv2ScrollBarMoveThumb);
    return fen::Flow::Next;
}
// r[0] = 1 when the new touch lies in the {x, y, w, h} rectangle at `rect` lowered by `down`.
FEN_INLINE fen::Flow TouchIn(fen::Frame& f, u32* r, u32 rect, u32 down, u32 nth) {
    FEN_CYCLES(8);
    const u32 local = r[fen::SP];
    fen::St16(r, local + 0, fen::Ld16(r, rect + 0));
    fen::St16(r, local + 2, fen::Ld16(r, rect + 2) + down);
    fen::St16(r, local + 4, fen::Ld16(r, rect + 4));
    fen::St16(r, local + 6, fen::Ld16(r, rect + 6));
    r[0] = local;
    FEN_CALL_NTH(Ov2TouchInRect, nth);
    return fen::Flow::Next;
}
// r[0] = whether the address at `field` of the profile passes the address class test.
FEN_INLINE fen::Flow ClassValid(fen::Frame& f, u32* r, u32 field, u32 nth) {
    FEN_CYCLES(2);
    r[0] = r[4] + field;
    FEN_CALL_OVERLAY_NTH(SvcAuxAddressClassValid, nth);
    return fen::Flow::Next;
}
} // namespace

// Every frame unless a row scroll runs or the thumb is dragged: a touch, else the first key that applies.
FEN_FUNC(Ov2ConnFormKeys) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = FormWork(r);
    if (fen::Ld32(r, r[4] + kCfScrollTask) != 0 || fen::Ld8(r, r[4] + kCfDragging) != 0) FEN_POP_RETURN(kR4);
    FEN_CALL(Ov2ConnFormTouch);
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    if (FORM_KEY(Check::Pressed, kKeyA, 1, 1, 1) != 0) {
        r[0] = FormItem(r);
        FEN_CALL(Ov2ConnFormActivate);
    } else if (FORM_KEY(Check::Pressed, kKeyB, 2, 2, 2) != 0) {
        FEN_DO(Cue(f, r, 7));
        fen::St8(r, r[4] + kCfExit, kItemCancel);
        r[0] = fen::Ld32(r, kKeysBackPool);
        FEN_CALL(Ov2SetNextStep);
    } else if (FORM_KEY(Check::Repeat, kKeyL, 3, 3, 3) != 0) {
        if (FormScroll(r) == kFormScrollMax) {
            FEN_DO(EndCue(f, r, kCfKeyLatch));
        } else {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kKeysDownTaskPool));
        }
    } else if (FORM_KEY(Check::Released, kKeyL, 4, 4, 4) != 0) {
        fen::St8(r, r[4] + kCfKeyLatch, 0);
    } else if (FORM_KEY(Check::Repeat, kKeyR, 5, 5, 5) != 0) {
        if (FormScroll(r) != 0) {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kKeysUpTaskPool));
        } else {
            FEN_DO(EndCue(f, r, kCfKeyLatch));
        }
    } else if (FORM_KEY(Check::Released, kKeyR, 6, 6, 6) != 0) {
        fen::St8(r, r[4] + kCfKeyLatch, 0);
    } else if (FORM_KEY(Check::Repeat, kKeyUp, 7, 7, 7) != 0) {
        FEN_DO(Move(f, r, kUp, 1));
    } else if (FORM_KEY(Check::Released, kKeyUp, 8, 8, 8) != 0) {
        fen::St8(r, r[4] + kCfKeyLatch, 0);
    } else if (FORM_KEY(Check::Repeat, kKeyDown, 9, 9, 9) != 0) {
        FEN_DO(Move(f, r, kDown, 2));
    } else if (FORM_KEY(Check::Released, kKeyDown, 10, 10, 10) != 0) {
        fen::St8(r, r[4] + kCfKeyLatch, 0);
    } else if (FORM_KEY(Check::Repeat, kKeyLeft, 11, 11, 11) != 0) {
        FEN_DO(Move(f, r, kLeft, 3));
    } else if (FORM_KEY(Check::Repeat, kKeyRight, 12, 12, 12) != 0) {
        FEN_DO(Move(f, r, kRight, 4));
    }
    FEN_POP_RETURN(kR4);
}

// A new touch on an item: refused, or selected (a choice also flashes) and used. r0 = 1 when handled.
FEN_FUNC(Ov2ConnFormTouch) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ConnFormHitTest);
    r[4] = r[0];
    if (r[4] == kItemNone) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    FEN_CALL(Ov2ConnFormItemEnabled);
    if (r[0] == 0) {
        FEN_DO(Cue(f, r, 9));
    } else {
        r[0] = r[4];
        FEN_CALL(Ov2ConnFormSelect);
        if (r[4] == kItemAutoAddrYes || r[4] == kItemAutoAddrNo || r[4] == kItemAutoServerYes ||
            r[4] == kItemAutoServerNo)
            FEN_CALL(Ov2ConnFormFlashStart);
        r[0] = r[4];
        FEN_CALL(Ov2ConnFormActivate);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

// The item under a new touch: a visible row, a choice of a choice row, a button; 14 for none.
FEN_FUNC(Ov2ConnFormHitTest) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 8;
    r[0] = fen::Ld32(r, kHitListRectPool);
    FEN_CALL_NTH(Ov2TouchBeganIn, 1);
    if (r[0] == 0) {
        r[0] = kItemNone;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(FirstRow(f, r));
    r[4] = r[0];
    const u32 rects = fen::Ld32(r, kHitRowRectsPool);
    for (r[5] = 0; r[5] < 4; r[5]++) {
        FEN_CYCLES(4);
        const u32 row = r[4] + r[5];
        if (row == 2 || row == 6) continue;
        FEN_DO(TouchIn(f, r, rects + 4, kFormRowHeight * r[5], 1));
        if (r[0] != 0) {
            r[0] = fen::Ld8(r, fen::Ld32(r, kHitRowItemsPool) + r[4] + r[5]);
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    const u32 choiceRows[] = {2u, 6u};
    for (const u32 choiceRow : choiceRows) {
        for (r[5] = 0; r[5] < 4; r[5]++) {
            FEN_CYCLES(3);
            if (r[4] + r[5] != choiceRow) continue;
            FEN_DO(TouchIn(f, r, rects + 20, kFormRowHeight * r[5], 2));
            if (r[0] != 0) {
                r[0] = choiceRow == 2 ? kItemAutoAddrYes : kItemAutoServerYes;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            FEN_DO(TouchIn(f, r, rects + 12, kFormRowHeight * r[5], 3));
            if (r[0] != 0) {
                r[0] = choiceRow == 2 ? kItemAutoAddrNo : kItemAutoServerNo;
                r[fen::SP] += 8;
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            break;
        }
    }
    for (r[6] = 0; r[6] < 3; r[6]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kHitButtonRectsPool) + 8 * r[6];
        FEN_CALL_NTH(Ov2TouchBeganIn, 2);
        if (r[0] != 0) {
            r[0] = kItemOk + r[6];
            r[fen::SP] += 8;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    r[0] = kItemNone;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// A direction on the selected item: to the next row (scrolling at the list's ends), between a
// choice's two halves, between the rows and the buttons.
FEN_FUNC(Ov2ConnFormCursorMove) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2RecordAt1024);
    r[6] = r[0];
    const u32 d = r[4], k = FormItem(r), s = FormSlot(r);
    r[5] = FormWork(r);
    const bool sideways = d == kLeft || d == kRight;
    if (k == kItemAutoServerNo && fen::Ld8(r, r[6] + kWorkFlagA) == 0 && sideways) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (k == kItemTest || k == kItemCancel) fen::St8(r, r[5] + kCfDownButton, k);
    if (k == kItemName) {
        if (d == kUp) {
            SetItem(r, kItemOk);
            FEN_DO(Finish(f, r, 1));
        } else if (d == kDown) {
            SetSlot(r, s + 1);
            FEN_DO(Finish(f, r, 2));
        }
    } else if (k <= 9) {
        if (d == kUp && s > 0) {
            SetSlot(r, s - 1);
            FEN_DO(Finish(f, r, 3));
        } else if (d == kUp) {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kMoveUpTaskPool));
        } else if (d == kDown && s < 3) {
            SetSlot(r, s + 1);
            FEN_DO(Finish(f, r, 4));
        } else if (d == kDown) {
            FEN_DO(Cue(f, r, 19));
            FEN_DO(StartScrollTask(f, r, kMoveDownTaskPool));
        } else if (k == 2 || k == 3 || k == 7 || k == 8) {
            SetItem(r, k ^ (k == 2 || k == 3 ? 1u : 15u));
            FEN_DO(Cue(f, r, 8));
            FEN_CALL(Ov2ConnFormCursorPlace);
        }
    } else if (k == kItemServerB) {
        if (d == kUp) {
            SetSlot(r, s - 1);
            FEN_DO(Finish(f, r, 5));
        } else if (d == kDown) {
            SetItem(r, fen::Ld8(r, r[5] + kCfDownButton));
            FEN_DO(Finish(f, r, 6));
        }
    } else if (k == kItemOk) {
        if (d == kUp) {
            FEN_DO(EndCue(f, r, kCfKeyLatch));
        } else if (d == kDown) {
            SetItem(r, kItemName);
            SetSlot(r, 0);
            FEN_DO(Jump(f, r, 0, 0, 1, 1));
            FEN_DO(Finish(f, r, 7));
        }
    } else if (k == kItemTest || k == kItemCancel) {
        if (d == kUp) {
            SetItem(r, kItemServerB);
            SetSlot(r, 3);
            FEN_DO(Jump(f, r, kFormScrollMax, kFormThumbMax, 2, 2));
            FEN_DO(Finish(f, r, 8));
        } else if (d == kDown) {
            FEN_DO(EndCue(f, r, kCfKeyLatch));
        } else {
            SetItem(r, k == kItemTest ? kItemCancel : kItemTest);
            FEN_DO(Finish(f, r, 9));
        }
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Selects an item: its row's slot (0xFF when out of view) and the cursor.
FEN_FUNC(Ov2ConnFormSelect) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    SetItem(r, r[4]);
    r[0] = fen::Ld8(r, fen::Ld32(r, kSelectItemRowsPool) + r[4]);
    FEN_CALL(Ov2ConnFormRowSlot);
    SetSlot(r, r[0] & 0xFF);
    FEN_CALL(Ov2ConnFormCursorPlace);
    FEN_POP_RETURN(kR4);
}

// The selection follows the row under the cursor's slot (a choice row by its flag); buttons stay.
FEN_FUNC(Ov2ConnFormReselect) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (((FormItem(r) - kItemOk) & 0xFF) > 2) {
        FEN_DO(FirstRow(f, r));
        r[4] = r[0] + FormSlot(r);
        FEN_CALL(Ov2RecordAt1024);
        FEN_CYCLES(5);
        if (r[4] == 2)
            SetItem(r, fen::Ld8(r, r[0] + kWorkFlagA) != 0 ? kItemAutoAddrYes : kItemAutoAddrNo);
        else if (r[4] == 6)
            SetItem(r, fen::Ld8(r, r[0] + kWorkFlagB) != 0 ? kItemAutoServerYes : kItemAutoServerNo);
        else
            SetItem(r, fen::Ld8(r, fen::Ld32(r, kReselectRowItemsPool) + r[4]));
    }
    FEN_CALL(Ov2ConnFormCursorPlace);
    FEN_POP_RETURN(kR4);
}

// Uses an item: a choice sets its flag, a row or button closes the form (OK and Test after validation).
FEN_FUNC(Ov2ConnFormActivate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2ConnFormItemEnabled);
    if (r[0] == 0) {
        FEN_DO(Cue(f, r, 9));
        FEN_POP_RETURN(kR4);
    }
    const u32 c = r[4];
    if (c == kItemAutoAddrYes || c == kItemAutoAddrNo) {
        FEN_DO(Cue(f, r, 6));
        r[0] = c == kItemAutoAddrYes;
        FEN_CALL(Ov2ConnFormAutoAddressSet);
        FEN_POP_RETURN(kR4);
    }
    if (c == kItemAutoServerYes || c == kItemAutoServerNo) {
        FEN_DO(Cue(f, r, 6));
        r[0] = c == kItemAutoServerYes;
        FEN_CALL(Ov2ConnFormAutoServerSet);
        FEN_POP_RETURN(kR4);
    }
    fen::St8(r, FormWork(r) + kCfExit, c);
    if (c == kItemOk || c == kItemTest) {
        FEN_CALL_NTH(Ov2ConnFormButtonPalette, 1);
        FEN_CALL(Ov2ConnFormValidate);
        if (r[0] == 0) {
            FEN_DO(Cue(f, r, 9));
            r[fen::SP] -= 4;
            fen::OutArg(r, 0, 0);
            r[0] = kRefusedText, r[1] = 1, r[2] = 1, r[3] = ~0u;
            FEN_CALL(Ov2MessagePanelOpen);
            r[fen::SP] += 4;
            r[0] = fen::Ld32(r, kActivateRefusedPool);
            FEN_CALL_NTH(Ov2SetNextStep, 1);
            FEN_POP_RETURN(kR4);
        }
        FEN_DO(Cue(f, r, c == kItemOk ? 6 : 14));
    } else if (c == kItemCancel) {
        FEN_CALL_NTH(Ov2ConnFormButtonPalette, 2);
        FEN_DO(Cue(f, r, 7));
    } else if (c <= kItemServerB) {
        FEN_DO(Cue(f, r, 6));
        r[0] = fen::Ld8(r, fen::Ld32(r, kActivateItemRowsPool) + c);
        FEN_CALL(Ov2ConnFormRowSlot);
        r[2] = r[0], r[0] = 0, r[1] = 1;
        FEN_CALL(Ov2ConnFormRowFrame);
        FEN_CALL(Ov2ConnFormObjectsPlace);
    } else {
        FEN_POP_RETURN(kR4); // no item of the form
    }
    FEN_CALL(Ov2ScrollBarLock);
    r[0] = fen::Ld32(r, kActivateClosePool);
    FEN_CALL_NTH(Ov2SetNextStep, 2);
    FEN_POP_RETURN(kR4);
}

// Whether an item can be used: the locked set-ups keep name and key, the flags the address rows.
FEN_FUNC(Ov2ConnFormItemEnabled) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2RecordAt1024);
    FEN_CYCLES(4);
    const u32 kind = fen::Ld8(r, r[0] + kWorkStatus), autoAddress = fen::Ld8(r, r[0] + kWorkFlagA),
              autoServer = fen::Ld8(r, r[0] + kWorkFlagB);
    switch (r[4]) {
    case 0:
    case 1: r[0] = kind == 1 || kind == 2 ? 0 : 1; break;
    case 4:
    case 5:
    case 6: r[0] = autoAddress == 0; break;
    case 7: r[0] = autoAddress != 0; break;
    case 9:
    case 10: r[0] = autoServer == 0; break;
    default: r[0] = 1; break;
    }
    FEN_POP_RETURN(kR4);
}

// A touched choice button flashes for 20 frames; its partner's flash ends.
FEN_FUNC(Ov2ConnFormFlashStart) {
    FEN_CYCLES(6);
    fen::Push(r, kLr);
    r[fen::SP] -= 4;
    const u32 items = fen::Ld32(r, kFlashItemsPool);
    for (u32 i = 0; i < 4; i++) fen::St8(r, r[fen::SP] + i, fen::Ld8(r, items + i));
    const u32 k = FormItem(r), w = FormWork(r);
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[fen::SP] + i) != k) continue;
        fen::St8(r, w + kCfFlash + i, kFlashFrames);
        fen::St8(r, w + kCfFlash + (i ^ 1), 0);
        break;
    }
    r[fen::SP] += 4;
    FEN_POP_RETURN(0);
}

// Automatic addresses on or off; off forces servers by hand and remembers their choice, on restores it.
FEN_FUNC(Ov2ConnFormAutoAddressSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2RecordAt1024);
    if (fen::Ld8(r, r[0] + kWorkFlagA) == r[4]) FEN_POP_RETURN(kR4 | kR5);
    const u32 w = FormWork(r);
    if (r[4] == 0) {
        fen::St8(r, w + kCfServerMemo, fen::Ld8(r, r[0] + kWorkFlagB));
        r[5] = 0;
    } else {
        r[5] = fen::Ld8(r, w + kCfServerMemo) != 0;
    }
    r[0] = r[4];
    FEN_CALL(Ov2SettingsEditSetAutoAddr);
    r[0] = r[5];
    FEN_CALL(Ov2SettingsEditSetAutoServer);
    FEN_CALL(Ov2ConnFormRedraw);
    FEN_POP_RETURN(kR4 | kR5);
}

// Automatic name servers on or off, remembered for the address flag.
FEN_FUNC(Ov2ConnFormAutoServerSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(Ov2RecordAt1024);
    if (fen::Ld8(r, r[0] + kWorkFlagB) == r[4]) FEN_POP_RETURN(kR4);
    fen::St8(r, FormWork(r) + kCfServerMemo, r[4]);
    r[0] = r[4];
    FEN_CALL(Ov2SettingsEditSetAutoServer);
    FEN_CALL(Ov2ConnFormRedraw);
    FEN_POP_RETURN(kR4);
}

// The selected button's pressed palette, through the routine of file C's buttons.
FEN_FUNC(Ov2ConnFormButtonPalette) {
    FEN_CYCLES(6);
    const u32 b = fen::Ld8(r, fen::Ld32(r, kButtonTablePool) + FormItem(r) - kItemOk);
    r[0] = fen::Ld32(r, FormWork(r) + kCfFileC);
    r[1] = b, r[2] = b;
    FEN_JUMP(fen::Ld32(r, kButtonPaletteRoutinePool));
}

// Whether the profile may be used: a name, one valid server when set by hand, valid address,
// gateway and host part when the address is set by hand.
FEN_FUNC(Ov2ConnFormValidate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2RecordAt1024);
    r[4] = r[0];
    if (fen::Ld8(r, r[4] + kWorkName) == 0) {
        r[0] = 0;
        FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + kWorkFlagB) == 0) {
        FEN_DO(ClassValid(f, r, kWorkServerA, 1));
        if (r[0] == 0) FEN_DO(ClassValid(f, r, kWorkServerB, 2));
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    if (fen::Ld8(r, r[4] + kWorkFlagA) == 0) {
        FEN_DO(ClassValid(f, r, kWorkAddress, 3));
        if (r[0] == 0) FEN_POP_RETURN(kR4);
        FEN_DO(ClassValid(f, r, kWorkGateway, 4));
        if (r[0] == 0) FEN_POP_RETURN(kR4);
        r[0] = r[4] + kWorkAddress, r[1] = r[4] + kWorkMask;
        FEN_CALL_OVERLAY(SvcAuxHostAddressValid);
        if (r[0] == 0) FEN_POP_RETURN(kR4);
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4);
}

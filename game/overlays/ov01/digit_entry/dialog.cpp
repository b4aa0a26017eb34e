// The digit-entry dialog: the set-up of its touch rectangles, digits, windows
// and texts, the button and touch handlers and the key actions. Twelve digits
// in modes 0 to 2 (three groups of four), four in modes 3 and 4.
#include "game/declarations/hooks.h"
#include "game/main/base/input/keys.h"
#include "game/main/sound/interface_sounds.h"
#include "game/overlays/ov01/layout.h"

using namespace ov01;

namespace {
using namespace keys;
constexpr u32 kSetupPool = 0x02335F58, kKeysPool = 0x02336B4C, kTouchPool = 0x02337008, kKeyPressPool = 0x023370A4,
              kErasePool = 0x02337170, kPosAllowedPool = 0x023371B0;
constexpr u32 kPositionRectsPool = 0x02335F5C, kKeyRectsPool = 0x02335F60, kMarkerLowPool = 0x02335F64,
              kDivisorLowPool = 0x02335F68, kPairPool = 0x02335F6C, kPromptTemplatePool = 0x02335F70,
              kPrintArgPool = 0x02335F74, kTitleTemplatePool = 0x02335F94;
constexpr u32 kMarkerHigh = 232, kDivisorHigh = 23, kFourDigitDivisor = 1000;
constexpr u32 kPromptText = 260, kMode4Title = 264;
constexpr u32 kWindowKindI = 0x400000;
constexpr u32 kTextBufferBytes = 512;
constexpr u32 kPositionCountsPool = 0x023370A8;
constexpr u32 kTouchMaskPool = 0x0233700C, kPressArgPool = 0x02337010;
constexpr u32 kKeyErase = 10, kKeyConfirm = 11, kKeys = 12;
using sounds::kSoundConfirm, sounds::kSoundCancel, sounds::kSoundRefused, sounds::kSoundCursor;
constexpr u32 kSndTouch = 7;
constexpr u32 kSnapshotBytes = 40;

u32 Entry(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }

void SetRect(u32* r, u32 entry, u32 k, u32 x, u32 y, u32 w, u32 h) {
    const u32 at = entry + kDeRects + kDeRectBytes * k;
    fen::St16(r, at + kRectX, x);
    fen::St16(r, at + kRectY, y);
    fen::St16(r, at + kRectW, w);
    fen::St16(r, at + kRectH, h);
}

// The mode, a value above 4 counting as 0.
u32 Mode(u32* r, u32 entry) {
    const u32 mode = fen::Ld32(r, entry + kDeMode);
    return mode > 4 ? 0 : mode;
}

fen::Flow Sound(fen::Frame& f, u32* r, u32 n, u32 nth) {
    r[0] = n;
    FEN_CALL_NTH(SndPlayFromIdTable, nth);
    return fen::Flow::Next;
}

// Unsigned 64-bit r1:r0 divided (or taken modulo) by r3:r2 through the runtime's division routines.
fen::Flow Div64(fen::Frame& f, u32* r, u64 a, u64 b, bool modulo, u64& out, u32 nthHookModU64, u32 nthHookDivU64) {
    r[0] = static_cast<u32>(a);
    r[1] = static_cast<u32>(a >> 32);
    r[2] = static_cast<u32>(b);
    r[3] = static_cast<u32>(b >> 32);
    if (modulo) {
        FEN_CALL_NTH(HookModU64, nthHookModU64);
    } else {
        FEN_CALL_NTH(HookDivU64, nthHookDivU64);
    }
    out = static_cast<u64>(r[1]) << 32 | r[0];
    return fen::Flow::Next;
}
} // namespace

// Lays the dialog out for its mode, fills the digits from the initial value
// (r1:r0) and opens its four windows.
FEN_FUNC(Ov1DigitEntrySetup) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8 + kTextBufferBytes;
    r[4] = Entry(r, kSetupPool);
    u64 v = static_cast<u64>(r[1]) << 32 | r[0];
    const u32 mode = Mode(r, r[4]);
    r[5] = fen::Ld32(r, kPositionRectsPool);
    for (u32 i = 0; i < kDePositions; i++) {
        FEN_CYCLES(9);
        const u32 k = fen::Ld32(r, r[5] + 4 * i);
        if (mode <= 2)
            SetRect(r, r[4], k, 6 + 12 * (i + i / 4), 4, 12, 14);
        else if (i >= 4)
            SetRect(r, r[4], k, 0, 0, 0, 0);
        else
            SetRect(r, r[4], k, (mode == 3 ? 6 : 90) + 12 * i, 4, 12, 14);
    }
    r[5] = fen::Ld32(r, kKeyRectsPool);
    for (u32 i = 0; i <= kKeyErase; i++) {
        FEN_CYCLES(8);
        SetRect(r, r[4], fen::Ld32(r, r[5] + 4 * i), 16 + 16 * i, 12, 12, 14);
    }
    // Erase and confirm stand one above the other at the right end of the row.
    FEN_CYCLES(14);
    const u32 erase = r[4] + kDeRects + kDeRectBytes * (kDeKeyRectBase + kKeyErase);
    fen::St16(r, erase + kRectW, 36);
    fen::St16(r, erase + kRectY, fen::Ld16(r, erase + kRectY) - 9);
    SetRect(r, r[4], kDeKeyRectBase + kKeyConfirm, fen::Ld16(r, erase + kRectX), fen::Ld16(r, erase + kRectY) + 16,
            fen::Ld16(r, erase + kRectW), fen::Ld16(r, erase + kRectH));
    for (u32 i = 0; i < kDePositions; i++) fen::St8(r, r[4] + kDeDigits + i, kDeEmpty);

    const u64 marker = static_cast<u64>(kMarkerHigh) << 32 | fen::Ld32(r, kMarkerLowPool);
    if (v != marker) {
        FEN_CYCLES(6);
        u64 d = mode >= 3 ? kFourDigitDivisor : static_cast<u64>(kDivisorHigh) << 32 | fen::Ld32(r, kDivisorLowPool);
        FEN_DO(Div64(f, r, v, d * 10, true, v, 1, 1));
        for (r[6] = 0; d != 0; r[6]++) {
            FEN_CYCLES(10);
            u64 digit = 0;
            FEN_DO(Div64(f, r, v, d, false, digit, 2, 1));
            fen::St8(r, r[4] + kDeDigits + r[6], static_cast<u32>(digit));
            FEN_DO(Div64(f, r, v, d, true, v, 2, 2));
            FEN_DO(Div64(f, r, d, 10, false, d, 3, 2));
        }
    }
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kDePosCursor, 0);
    fen::St8(r, r[4] + kDeKeyCursor, 0);
    fen::St32(r, r[4] + kDeWord220, 0);
    r[1] = fen::Ld32(r, kPairPool);
    fen::St32(r, r[1], ~0u);
    fen::St32(r, r[1] + 4, ~0u);

    // The prompt.
    r[0] = fen::Ld32(r, kPromptTemplatePool);
    FEN_CALL_NTH(TextBoxCreate, 1);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kDePrompt, r[0]);
    r[0] = r[fen::SP] + 8;
    r[1] = kPromptText;
    FEN_CALL_NTH(TextCopyByIdVeneer, 1);
    FEN_CYCLES(5);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kDePrompt));
    r[1] = fen::Ld32(r, kPrintArgPool);
    r[2] = r[fen::SP] + 8;
    r[3] = 0;
    FEN_CALL_NTH(TextBoxPrintString, 1);

    // The digit window by mode, then the keypad window.
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = fen::Ld32(r, mode == 3 ? 0x02335F78 : 0x02335F80);
    r[3] = fen::Ld32(r, mode == 3 ? 0x02335F7C : mode == 4 ? 0x02335F84 : 0x02335F88);
    r[1] = kWindowKindI;
    r[2] = 0;
    FEN_CALL_NTH(WinKindIFn305b4, 1);
    FEN_CYCLES(8);
    fen::St8(r, r[4] + kDeDigitWindow, r[0]);
    fen::OutArg(r, 0, 0);
    fen::OutArg(r, 1, 0);
    r[0] = fen::Ld32(r, 0x02335F8C);
    r[1] = kWindowKindI;
    r[2] = 0;
    r[3] = fen::Ld32(r, 0x02335F90);
    FEN_CALL_NTH(WinKindIFn305b4, 2);
    FEN_CYCLES(3);
    fen::St8(r, r[4] + kDeKeypadWindow, r[0]);

    // The title; a mode above 4 becomes 0 here.
    r[0] = fen::Ld32(r, kTitleTemplatePool);
    FEN_CALL_NTH(TextBoxCreate, 2);
    FEN_CYCLES(5);
    fen::St8(r, r[4] + kDeTitle, r[0]);
    if (fen::Ld32(r, r[4] + kDeMode) > 4) fen::St32(r, r[4] + kDeMode, 0);
    const u32 titlePools[] = {0x02335F98, 0x02335F9C, 0x02335FA0, 0x02335FA4};
    r[1] = mode == 4 ? kMode4Title : fen::Ld32(r, titlePools[mode]);
    r[0] = r[fen::SP] + 8;
    FEN_CALL_NTH(TextCopyByIdVeneer, 2);
    FEN_CYCLES(5);
    r[0] = fen::Sext8(fen::Ld8(r, r[4] + kDeTitle));
    r[1] = fen::Ld32(r, kPrintArgPool);
    r[2] = r[fen::SP] + 8;
    r[3] = 0;
    FEN_CALL_NTH(TextBoxPrintString, 2);
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kDeDone, 0);
    fen::St32(r, r[4] + kDeWord220, 0);
    fen::St16(r, r[4] + kDePressTimer, 0xFFFF);
    r[0] = 1;
    r[fen::SP] += 8 + kTextBufferBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The buttons: B erases, A presses the key under the cursor, START goes to
// confirm, the directions move the key cursor (with R held, the position cursor).
FEN_FUNC(Ov1DigitEntryKeys) {
    constexpr u32 kPressed = 0, kRepeat = 2, kStepC = 4, kHeld = 6;
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Entry(r, kKeysPool);
    r[0] = 0;
    r[1] = r[fen::SP] + kPressed;
    FEN_CALL(MaskRecordStep);
    r[0] = 0;
    r[1] = r[fen::SP] + kRepeat;
    FEN_CALL(InputRepeatStep);
    r[0] = 0;
    r[1] = r[fen::SP] + kStepC;
    FEN_CALL(InputRepeatStepA);
    r[0] = 0;
    r[1] = r[fen::SP] + kHeld;
    FEN_CALL(InputGetHeld);
    FEN_CYCLES(6);
    const u32 pressed = fen::Ld16(r, r[fen::SP] + kPressed), repeat = fen::Ld16(r, r[fen::SP] + kRepeat);
    const bool heldR = (fen::Ld16(r, r[fen::SP] + kHeld) & kKeyR) != 0;
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4);
    };
    if (pressed & kKeyB) {
        FEN_CALL(Ov1DigitErase);
        return done(1);
    }
    if (pressed & kKeyA) {
        FEN_CALL(Ov1DigitKeyPress);
        return done(1);
    }
    if (pressed & kKeyStart) {
        FEN_DO(Sound(f, r, kSoundConfirm, 1));
        fen::St8(r, r[4] + kDeKeyCursor, kKeyConfirm);
        return done(1);
    }
    const bool back = (repeat & (kKeyLeft | kKeyUp)) != 0, forward = (repeat & (kKeyRight | kKeyDown)) != 0;
    if (!back && !forward) return done(0);
    if (heldR) {
        // The position cursor wraps within positions 0 to 3 in every mode.
        s32 p = static_cast<s32>(fen::Sext8(fen::Ld8(r, r[4] + kDePosCursor))) + (back ? -1 : 1);
        if (back && p < 0) p = 3;
        if (!back && p >= 4) p = 0;
        r[0] = static_cast<u32>(p);
        FEN_CALL(Ov1DigitPosAllowed);
        FEN_CYCLES(3);
        if (r[0] == 0) {
            FEN_DO(Sound(f, r, kSoundRefused, 2));
            return done(0);
        }
        fen::St8(r, r[4] + kDePosCursor, static_cast<u32>(p));
        FEN_DO(Sound(f, r, kSoundCursor, 3));
        return done(1);
    }
    FEN_DO(Sound(f, r, kSoundCursor, 4));
    FEN_CYCLES(4);
    s32 k = static_cast<s32>(fen::Sext8(fen::Ld8(r, r[4] + kDeKeyCursor))) + (back ? -1 : 1);
    if (back && k < 0) k = kKeyConfirm;
    if (!back && k >= static_cast<s32>(kKeys)) k = 0;
    fen::St8(r, r[4] + kDeKeyCursor, static_cast<u32>(k));
    return done(1);
}

// A touch on a key presses it; a touch on a position moves the cursor there.
FEN_FUNC(Ov1DigitEntryTouch) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8 + kSnapshotBytes;
    r[4] = Entry(r, kTouchPool);
    auto done = [&](u32 result) -> fen::Flow {
        r[0] = result;
        r[fen::SP] += 8 + kSnapshotBytes;
        FEN_POP_RETURN(kR4 | kR5);
    };
    s32 timer = static_cast<s16>(fen::Ld16(r, r[4] + kDePressTimer));
    if (timer >= 0) {
        timer++;
        if (timer > 5) timer = -1;
        fen::St16(r, r[4] + kDePressTimer, static_cast<u32>(timer));
    }
    FEN_CALL(GlobalFlagIsSet);
    FEN_CYCLES(3);
    if (r[0] == 0) return done(0);
    r[0] = r[fen::SP] + 8;
    FEN_CALL(TouchSnapshotGet);
    FEN_CYCLES(5);
    if ((fen::Ld16(r, r[fen::SP] + 8) & fen::Ld32(r, kTouchMaskPool)) == 0 ||
        static_cast<s16>(fen::Ld16(r, r[4] + kDePressTimer)) != -1)
        return done(0);
    const s64 tx = static_cast<s32>(fen::Ld32(r, r[fen::SP] + 8 + 4));
    const s64 ty = static_cast<s32>(fen::Ld32(r, r[fen::SP] + 8 + 8));
    const u32 mode = fen::Ld32(r, r[4] + kDeMode);
    const bool fourDigits = mode == 3 || mode == 4;
    for (u32 k = 0; k < kDeRectCount; k++) {
        FEN_CYCLES(12);
        if (fourDigits && k >= 4 && k < kDeKeyRectBase) continue;
        const s64 ox = k >= kDeKeyRectBase ? 15 : mode == 3 ? 95 : 39;
        const s64 oy = k >= kDeKeyRectBase ? 78 : 22;
        const u32 at = r[4] + kDeRects + kDeRectBytes * k;
        const s64 x = static_cast<s16>(fen::Ld16(r, at + kRectX)) + ox,
                  y = static_cast<s16>(fen::Ld16(r, at + kRectY)) + oy;
        const s64 w = static_cast<s16>(fen::Ld16(r, at + kRectW)), h = static_cast<s16>(fen::Ld16(r, at + kRectH));
        if (tx < x || tx > x + w || ty < y || ty > y + h) continue;
        r[5] = k;
        fen::St16(r, r[4] + kDePressTimer, 0);
        fen::OutArg(r, 0, 64);
        fen::OutArg(r, 1, fen::Ld32(r, kPressArgPool));
        r[0] = static_cast<u32>(x);
        r[1] = static_cast<u32>(y);
        r[2] = static_cast<u32>(w);
        r[3] = static_cast<u32>(h);
        FEN_CALL(FadeBoxAdd);
        FEN_CYCLES(4);
        if (r[5] >= kDeKeyRectBase) {
            fen::St8(r, r[4] + kDeKeyCursor, r[5] - kDeKeyRectBase);
            FEN_CALL(Ov1DigitKeyPress);
        } else {
            r[0] = r[5];
            FEN_CALL(Ov1DigitPosAllowed);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                fen::St8(r, r[4] + kDePosCursor, r[5]);
                FEN_DO(Sound(f, r, kSndTouch, 1));
            } else {
                FEN_DO(Sound(f, r, kSoundRefused, 2));
            }
        }
        return done(1);
    }
    return done(0);
}

// The key under the key cursor: a digit, erase or confirm.
FEN_FUNC(Ov1DigitKeyPress) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Entry(r, kKeyPressPool);
    const s32 k = static_cast<s8>(fen::Ld8(r, r[4] + kDeKeyCursor));
    if (k < static_cast<s32>(kKeyErase)) {
        FEN_DO(Sound(f, r, kSoundConfirm, 1));
        FEN_CYCLES(10);
        const u32 p = fen::Sext8(fen::Ld8(r, r[4] + kDePosCursor));
        fen::St8(r, r[4] + kDeDigits + p, static_cast<u32>(k));
        const s32 next = static_cast<s32>(p) + 1;
        const s32 n = static_cast<s8>(fen::Ld8(r, fen::Ld32(r, kPositionCountsPool) + fen::Ld32(r, r[4] + kDeMode)));
        if (next >= n) {
            fen::St8(r, r[4] + kDePosCursor, static_cast<u32>(n - 1));
            fen::St8(r, r[4] + kDeKeyCursor, kKeyConfirm);
        } else {
            fen::St8(r, r[4] + kDePosCursor, static_cast<u32>(next));
        }
    } else if (k == static_cast<s32>(kKeyErase)) {
        FEN_CALL(Ov1DigitErase);
    } else {
        fen::St32(r, r[4] + kDeDone, 1);
    }
    FEN_POP_RETURN(kR4);
}

// Erases the digit at the cursor, stepping back first from an empty position;
// before the first position it ends the dialog when nothing was entered.
FEN_FUNC(Ov1DigitErase) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = Entry(r, kErasePool);
    s32 p = static_cast<s8>(fen::Ld8(r, r[4] + kDePosCursor));
    if (fen::Ld8(r, r[4] + kDeDigits + static_cast<u32>(p)) == kDeEmpty) {
        p--;
        fen::St8(r, r[4] + kDePosCursor, static_cast<u32>(p));
    }
    FEN_CYCLES(4);
    if (p < 0) {
        bool empty = true;
        for (u32 i = 0; i < kDePositions; i++) {
            FEN_CYCLES(3);
            if (fen::Ld8(r, r[4] + kDeDigits + i) != kDeEmpty) empty = false;
        }
        if (empty) {
            fen::St32(r, r[4] + kDeDone, 1);
        } else {
            FEN_DO(Sound(f, r, kSoundRefused, 1));
            fen::St8(r, r[4] + kDePosCursor, 0);
        }
    } else {
        FEN_DO(Sound(f, r, kSoundCancel, 2));
        fen::St8(r, r[4] + kDeDigits + static_cast<u32>(p), kDeEmpty);
    }
    FEN_POP_RETURN(kR4);
}

// The cursor never moves past an empty position onto another empty one.
FEN_FUNC(Ov1DigitPosAllowed) {
    FEN_CYCLES(6);
    r[1] = Entry(r, kPosAllowedPool);
    if (r[0] != 0 && fen::Ld8(r, r[1] + kDeDigits + r[0] - 1) == kDeEmpty &&
        fen::Ld8(r, r[1] + kDeDigits + r[0]) == kDeEmpty) {
        r[0] = 0;
    } else {
        r[0] = 1;
    }
    FEN_RETURN_LR();
}

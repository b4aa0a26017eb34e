// The text entry screen: a profile name or a key of up to 32 characters typed
// on the on-screen keyboard, checked, confirmed in a message panel and handed
// to a store routine; its load, editing, drawing, check and steps.
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::steps;

namespace {
// The load step's words: header texts, the screen's word, the successor.
constexpr u32 kHeadersPool = 0x0233E5B0, kWorkVarPool = 0x0233E5B4, kLoadNextPool = 0x0233E5B8;
constexpr u32 kGraphicsLoads[4][2] = {
    {0x0233E650, 0x0233E654}, {0x0233E658, 0x0233E65C}, {0x0233E660, 0x0233E664}, {0x0233E668, 0x0233E66C}};
constexpr u32 kGraphicsRegsPPool = 0x0233E670, kGraphicsRegsQPool = 0x0233E674;
// The workers' words for the work record.
constexpr u32 kInputWorkPool = 0x0233E92C, kDrawWorkPool = 0x0233EC4C, kCursorWorkPool = 0x0233ECB0,
              kValidateWorkPool = 0x0233EF54;
constexpr u32 kInputNextPool = 0x0233E930, kInputCursorMaskPool = 0x0233E934;
constexpr u32 kBlankGlyphPool = 0x0233EC50, kColumnXPool = 0x0233EC54;
constexpr u32 kCursorYPool = 0x0233ECB4, kCursorXPool = 0x0233ECB8, kCursorMaskPool = 0x0233ECBC;
constexpr u32 kFadeInNextPool = 0x0233E6C8, kKeyboardNextPool = 0x0233E744, kReadyNextPool = 0x0233E764,
              kDelayNextPool = 0x0233E954, kReleaseNextPool = 0x0233E984;
constexpr u32 kOutcomeMessagesPool = 0x0233EA4C, kOutcomeCancelNextPool = 0x0233EA54,
              kOutcomeRefusedNextPool = 0x0233EA58, kOutcomeAskNextPool = 0x0233EA5C;
constexpr u32 kCloseLoadFirstPool = 0x0233EB4C, kCloseLoadSecondPool = 0x0233EB50, kCloseFormNextPool = 0x0233EB54,
              kCloseCancelNextPool = 0x0233EB58, kCloseDoneNextPool = 0x0233EB5C, kCloseWorkVarPool = 0x0233EB60;
constexpr u32 kAnswerNextPool = 0x0233ED18;
constexpr u32 kStoreRoutinesPool = 0x0233EDB8, kStoreCursorMaskPool = 0x0233EDC0, kStoreNoNextPool = 0x0233EDC4,
              kStoreDoneNextPool = 0x0233EDC8;
constexpr u32 kSlotNextPool = 0x0233EF80, kShowCursorMaskPool = 0x0233EFC0, kShowCursorNextPool = 0x0233EFC4;

// Key codes of the keyboard.
constexpr u32 kKeyNotReady = 255, kKeyNone = 0, kKeyErase = 128, kKeyCancel = 130, kKeyConfirm = 131;
constexpr u32 kMainTargets = 0x15, kEntryFadeFrames = 8;
constexpr u32 kCursorCell = 62, kFlagHeader = 53, kFirstFieldFile = 9;
constexpr u32 kRowY0 = 32, kRowY1 = 49, kTextKind = 14, kTextWidth = 16, kTextColour = 2, kTextStyle = 0x480;
constexpr u32 kLineChars16 = 16, kBlank = 0x20, kRefusedMessage = 6, kRefusedPanel = 3, kAskPanel = 2, kPanelMode = 1;

FEN_INLINE u32 WorkVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
FEN_INLINE u32 Work(u32* r) { return WorkVia(r, kWorkVarPool); }

// Pair B into two stack words: the field at sp + 0, the caller flag at sp + 4 (null skips one).
template <u32 Nth = 1>
fen::Flow PairB(fen::Frame& f, u32* r, bool field, bool flag) {
    FEN_CYCLES(3);
    r[0] = field ? r[fen::SP] : 0;
    r[1] = flag ? r[fen::SP] + 4 : 0;
    FEN_CALL_NTH(Ov2GetPairB, Nth);
    return fen::Flow::Next;
}

template <u32 Nth = 1>
fen::Flow Panel(fen::Frame& f, u32* r, u32 message, u32 kind) {
    FEN_CYCLES(5);
    fen::OutArg(r, 0, 0);
    r[0] = message;
    r[1] = kind;
    r[2] = kPanelMode;
    r[3] = 0xFFFFFFFF;
    FEN_CALL_NTH(Ov2MessagePanelOpen, Nth);
    return fen::Flow::Next;
}

template <u32 Nth = 1>
fen::Flow SetPairB(fen::Frame& f, u32* r, u32 a, u32 b) {
    r[0] = a;
    r[1] = b;
    FEN_CALL_NTH(Ov2SetPairB, Nth);
    return fen::Flow::Next;
}

// The text drawn again, then the cursor after it.
fen::Flow Redraw(fen::Frame& f, u32* r) {
    FEN_CALL(Ov2TextEntryDraw);
    FEN_CALL(Ov2TextEntryCursorPlace);
    return fen::Flow::Next;
}

FEN_INLINE bool IsHexDigit(u32 c) {
    return (c >= 0x30 && c <= 0x39) || (c >= 0x41 && c <= 0x46) || (c >= 0x61 && c <= 0x66);
}
} // namespace

// Builds the work record: the stored name for field 0, an empty key for field 1.
FEN_FUNC(Ov2StepTextEntryLoad) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // field, flag, the two header texts
    const u32 headers = r[fen::SP] + 8;
    r[0] = fen::Ld32(r, kHeadersPool);
    fen::St8(r, headers, fen::Ld8(r, r[0]));
    fen::St8(r, headers + 1, fen::Ld8(r, r[0] + 1));
    r[0] = kTextWorkBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kWorkVarPool), r[4]);
    FEN_DO(PairB(f, r, true, true));
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[fen::SP]) == 0) {
        r[0] = r[4] + kTextBytes;
        FEN_CALL(Ov2SettingsEditGetName);
        r[0] = r[4] + kTextBytes;
        r[1] = kTextMax;
        FEN_CALL(Ov2StrLengthMax);
        fen::St8(r, r[4] + kTextLength, r[0]);
    }
    FEN_CALL(Ov2TextEntryLoadGraphics);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[fen::SP]) + kFirstFieldFile;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, r[fen::SP] + 4) == 1 ? kFlagHeader : fen::Ld8(r, headers + fen::Ld32(r, r[fen::SP]));
    r[1] = 0xFFFFFFFF;
    r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    fen::St32(r, r[4] + kTextCanvas, r[0]);
    r[0] = 0;
    r[1] = kCursorCell;
    FEN_CALL(Ov2SpriteNew);
    fen::St32(r, r[4] + kTextCursor, r[0]);
    fen::St16(r, r[0] + kSprAttr2, fen::Ld16(r, r[0] + kSprAttr2) | kSprPriorityBits);
    FEN_CALL(Ov2TextEntryCursorPlace);
    FEN_CALL(Ov2TextEntryDraw);
    FEN_DO(SetNext(f, r, kLoadNextPool));
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// The screen's four named loads and its backgrounds' priorities (the sub engine's one at 2).
FEN_FUNC(Ov2TextEntryLoadGraphics) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = 0; r[4] < 4; r[4]++) {
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, kGraphicsLoads[r[4]][0]);
        r[1] = fen::Ld32(r, kGraphicsLoads[r[4]][1]);
        FEN_CALL(Ov2NameLoad);
    }
    FEN_CYCLES(14);
    const u32 p = fen::Ld32(r, kGraphicsRegsPPool), q = fen::Ld32(r, kGraphicsRegsQPool);
    BgPriority3(r, p);
    BgPriority3(r, p + 2);
    fen::St16(r, p - 0x1000, (fen::Ld16(r, p - 0x1000) & ~3u) | 2);
    BgPriority3(r, q);
    BgPriority3(r, q + 2);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_0233E678) {
    return FadeStart(f, r, kFadeIn, 1, kMainTargets, kEntryFadeFrames, true, kFadeInNextPool);
}

// After the fade-in the keyboard is built, its erase key off for an empty text
// and its character keys off for a full one.
FEN_FUNC(Ov2Step_0233E6CC) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    FEN_CALL(Ov2KbdCreate);
    FEN_DO(Cue(f, r, kCueKeyboardShown));
    FEN_CYCLES(4);
    if (fen::Ld8(r, Work(r) + kTextLength) == 0) {
        r[0] = 0;
        FEN_CALL(Ov2KbdSetDeleteEnabled);
    }
    if (fen::Ld8(r, Work(r) + kTextLength) == kTextMax) {
        r[0] = 0;
        FEN_CALL(Ov2KbdSetInsertEnabled);
    }
    FEN_DO(SetNext(f, r, kKeyboardNextPool));
    OV2_STEP_LEAVE();
}

// Stays until the keyboard is ready.
FEN_FUNC(Ov2Step_0233E748) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2KbdEnteredCode);
    if ((r[0] & 0xFF) == kKeyNotReady) OV2_STEP_LEAVE();
    FEN_DO(SetNext(f, r, kReadyNextPool));
    OV2_STEP_LEAVE();
}

// Every frame the key code; cancel and confirm name the successor.
FEN_FUNC(Ov2StepTextEntryMain) {
    FEN_CYCLES(2);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2TextEntryInput);
    FEN_CALL(Ov2Sub_0233E938);
    OV2_STEP_LEAVE();
}

// Applies the frame's key code: a character, erase, cancel or confirm; redraws otherwise.
FEN_FUNC(Ov2TextEntryInput) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = WorkVia(r, kInputWorkPool);
    FEN_CALL(Ov2KbdEnteredCode);
    r[5] = r[0] & 0xFF;
    const u32 k = r[5];
    const bool character = k > kKeyConfirm || (k >= 1 && k <= 127) || k == 129;
    if (k == kKeyCancel) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
        fen::St8(r, r[4] + kTextOutcome, kEntryCancelled);
        FEN_DO(SetNext<1>(f, r, kInputNextPool));
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (k == kKeyConfirm) {
        FEN_CALL(Ov2TextEntryValidate);
        if (r[0] == 1) {
            FEN_DO(Cue<2>(f, r, kCueConfirmed));
            fen::St8(r, r[4] + kTextOutcome, kEntryAccepted);
        } else {
            fen::St8(r, r[4] + kTextOutcome, kEntryRefused);
            FEN_DO(Cue<3>(f, r, kCueRefused));
        }
        FEN_CYCLES(5);
        const u32 cursor = fen::Ld32(r, r[4] + kTextCursor);
        fen::St32(r, cursor, (fen::Ld32(r, cursor) & fen::Ld32(r, kInputCursorMaskPool)) | kSprHidden);
        FEN_DO(SetNext<2>(f, r, kInputNextPool));
        FEN_POP_RETURN(kR4 | kR5);
    }
    if (character) {
        const u32 length = fen::Ld8(r, r[4] + kTextLength);
        if (length != kTextMax) {
            FEN_DO(Cue<4>(f, r, kCueAccepted));
            fen::St8(r, r[4] + kTextBytes + length, k);
            fen::St8(r, r[4] + kTextLength, length + 1);
            r[0] = 1;
            FEN_CALL_NTH(Ov2KbdSetDeleteEnabled, 2);
            if (length + 1 == kTextMax) {
                r[0] = 0;
                FEN_CALL_NTH(Ov2KbdSetInsertEnabled, 2);
            }
        }
    } else if (k == kKeyErase) {
        const u32 length = fen::Ld8(r, r[4] + kTextLength);
        if (length != 0) {
            FEN_DO(Cue<5>(f, r, kCueErase));
            fen::St8(r, r[4] + kTextLength, length - 1);
            fen::St8(r, r[4] + kTextBytes + length - 1, 0);
            if (length - 1 == 0) {
                r[0] = 0;
                FEN_CALL_NTH(Ov2KbdSetDeleteEnabled, 1);
            }
            r[0] = 1;
            FEN_CALL_NTH(Ov2KbdSetInsertEnabled, 1);
        }
    }
    FEN_DO(Redraw(f, r)); // every frame, with or without a key
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2Sub_0233E938) { FEN_RETURN_LR(); }

// The delay without the screen state's mark.
FEN_FUNC(Ov2Step_0233E93C) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    r[0] = kEntryFadeFrames;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(SetNext(f, r, kDelayNextPool));
    OV2_STEP_LEAVE();
}

// After the delay the keyboard goes away.
FEN_FUNC(Ov2Step_0233E958) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine(f, r, 1));
    FEN_CALL(Ov2KbdClose);
    FEN_DO(Cue(f, r, kCueKeyboardClosed));
    FEN_DO(SetNext(f, r, kReleaseNextPool));
    OV2_STEP_LEAVE();
}

// Once the keyboard is gone: a cancel goes on, a refused text opens the
// refusal panel, an accepted one the caller's yes-or-no question.
FEN_FUNC(Ov2Step_0233E988) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24; // stack argument, flag, the two message numbers
    const u32 messages = r[fen::SP] + 16;
    r[0] = fen::Ld32(r, kOutcomeMessagesPool);
    fen::St32(r, messages, fen::Ld32(r, r[0] + 8));
    fen::St32(r, messages + 4, fen::Ld32(r, r[0] + 12));
    FEN_CALL(Ov2KbdExists);
    if (r[0] != 0) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(3);
    const u32 outcome = fen::Ld8(r, Work(r) + kTextOutcome);
    if (outcome == kEntryCancelled) {
        FEN_DO(SetNext<1>(f, r, kOutcomeCancelNextPool));
    } else if (outcome == kEntryRefused) {
        FEN_DO(Panel<1>(f, r, kRefusedMessage, kRefusedPanel));
        FEN_DO(SetNext<2>(f, r, kOutcomeRefusedNextPool));
    } else {
        r[0] = 0;
        r[1] = r[fen::SP] + 8;
        FEN_CALL(Ov2GetPairB);
        FEN_DO(Panel<2>(f, r, fen::Ld32(r, messages + 4 * fen::Ld32(r, r[fen::SP] + 8)), kAskPanel));
        FEN_DO(SetNext<3>(f, r, kOutcomeAskNextPool));
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// Hides and frees the screen and hands the field and the outcome on; it does not wait for fades.
FEN_FUNC(Ov2StepTextEntryClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r);
    FEN_CALL(Ov2NoticeHide);
    r[0] = fen::Ld32(r, r[4] + kTextCursor);
    FEN_CALL(Ov2SpriteEntryRelease);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    r[0] = fen::Ld32(r, kCloseLoadFirstPool);
    r[1] = fen::Ld32(r, kCloseLoadSecondPool);
    FEN_CALL(Ov2NameLoad);
    FEN_DO(HidePlanes<1>(f, r, 1, 1));
    FEN_DO(HidePlanes<2>(f, r, 0, kMainTargets));
    FEN_DO(PairB(f, r, true, true));
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP] + 4) == 0) {
        FEN_DO(PairA<1>(f, r, 2, 1));
        FEN_DO(SetPairB<1>(f, r, 0, fen::Ld32(r, r[fen::SP])));
        FEN_DO(SetNext<1>(f, r, kCloseFormNextPool));
    } else if (fen::Ld8(r, r[4] + kTextOutcome) == 0) {
        FEN_DO(PairA<2>(f, r, 0, 1));
        FEN_DO(SetPairB<2>(f, r, 1, 0));
        FEN_DO(SetNext<2>(f, r, kCloseCancelNextPool));
    } else {
        FEN_DO(PairA<3>(f, r, 0, 0));
        FEN_DO(SetPairB<3>(f, r, 0, 1));
        FEN_DO(SetNext<3>(f, r, kCloseDoneNextPool));
    }
    r[0] = fen::Ld32(r, kCloseWorkVarPool);
    FEN_CALL(Ov2FreeAndClear);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The 32 positions in two rows of 16; a blank shows as the substitute glyph, an empty position as nothing.
FEN_FUNC(Ov2TextEntryDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 24; // four stack arguments, the two-character string
    r[4] = WorkVia(r, kDrawWorkPool);
    const u32 text = r[fen::SP] + 16;
    fen::St16(r, text + 2, 0);
    r[0] = fen::Ld32(r, r[4] + kTextCanvas);
    r[1] = 0;
    FEN_CALL(Ov2StepCallback);
    r[7] = kRowY0;
    for (r[5] = 0, r[6] = 0; r[5] < kTextMax; r[5]++, r[6]++) {
        FEN_CYCLES(12);
        if (r[5] == kLineChars16) r[6] = 0, r[7] = kRowY1;
        const u32 c = fen::Ld8(r, r[4] + kTextBytes + r[5]);
        fen::St16(r, text, c == kBlank ? fen::Ld32(r, kBlankGlyphPool) : c);
        fen::OutArg(r, 0, kTextWidth);
        fen::OutArg(r, 1, kTextColour);
        fen::OutArg(r, 2, kTextStyle);
        fen::OutArg(r, 3, text);
        r[0] = fen::Ld32(r, r[4] + kTextCanvas);
        r[1] = fen::Ld8(r, fen::Ld32(r, kColumnXPool) + r[6]);
        r[2] = r[7];
        r[3] = kTextKind;
        FEN_CALL(Ov2CanvasTextInRect);
    }
    r[0] = fen::Ld32(r, r[4] + kTextCanvas);
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// The cursor after the last character; a full text keeps it on the last position.
FEN_FUNC(Ov2TextEntryCursorPlace) {
    FEN_CYCLES(14);
    const u32 w = WorkVia(r, kCursorWorkPool), n = fen::Ld8(r, w + kTextLength);
    u32 column = n & 15, row = n >> 4;
    if (n >= kTextMax) row = 1, column = 15;
    const u32 x = fen::Ld8(r, fen::Ld32(r, kCursorXPool) + column), y = fen::Ld8(r, fen::Ld32(r, kCursorYPool) + row);
    const u32 cursor = fen::Ld32(r, w + kTextCursor);
    fen::St32(r, cursor, (fen::Ld32(r, cursor) & fen::Ld32(r, kCursorMaskPool)) | y | (x & kSprX) << kSprXShift);
    FEN_RETURN_LR();
}

// Outcome step's answer: 0 no, 1 yes; anything else keeps waiting.
FEN_FUNC(Ov2Step_0233ECC0) {
    FEN_CYCLES(4);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGet);
    fen::St8(r, Work(r) + kTextOutcome, r[0]);
    if (r[0] == 0) {
        FEN_DO(Cue<1>(f, r, kCueCancelled));
        FEN_CALL_NTH(Ov2StepSlotCall, 1);
    } else if (r[0] == 1) {
        FEN_DO(Cue<2>(f, r, kCueYes));
        FEN_CALL_NTH(Ov2StepSlotCall, 2);
    } else {
        OV2_STEP_LEAVE();
    }
    FEN_DO(SetNext(f, r, kAnswerNextPool));
    OV2_STEP_LEAVE();
}

// Once the panel is gone: "no" shows the cursor again, "yes" stores the text by the field's routine.
FEN_FUNC(Ov2StepTextEntryStore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // field, the two store routines
    const u32 routines = r[fen::SP] + 8;
    r[0] = fen::Ld32(r, kStoreRoutinesPool);
    fen::St32(r, routines, fen::Ld32(r, r[0] + 16));
    fen::St32(r, routines + 4, fen::Ld32(r, r[0] + 20));
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) {
        r[fen::SP] += 16;
        FEN_POP_RETURN(kR4);
    }
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kTextOutcome) == 0) {
        const u32 cursor = fen::Ld32(r, r[4] + kTextCursor);
        fen::St32(r, cursor, fen::Ld32(r, cursor) & fen::Ld32(r, kStoreCursorMaskPool));
        FEN_DO(SetNext<1>(f, r, kStoreNoNextPool));
    } else {
        FEN_DO(PairB(f, r, true, false));
        r[0] = r[4] + kTextBytes;
        FEN_CALL_ADDRESS(fen::Ld32(r, routines + 4 * fen::Ld32(r, r[fen::SP])));
        FEN_DO(SetNext<2>(f, r, kStoreDoneNextPool));
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

// A name must not be empty; a key is empty (unless the other caller asks),
// 5 or 13 characters of any kind, or 10, 26 or 32 hexadecimal digits.
FEN_FUNC(Ov2TextEntryValidate) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = WorkVia(r, kValidateWorkPool);
    FEN_DO(PairB<1>(f, r, true, true));
    if (fen::Ld32(r, r[fen::SP] + 4) == 1) {
        r[0] = kFlagHeader;
        r[1] = 0xFFFFFFFF;
        r[2] = 0;
        FEN_CALL(Ov2NoticeShow);
    }
    FEN_DO(PairB<2>(f, r, true, true));
    FEN_CYCLES(4);
    const u32 first = fen::Ld8(r, r[4] + kTextBytes);
    if (fen::Ld32(r, r[fen::SP]) == 0) {
        r[0] = first != 0 ? 1 : 0;
    } else if (fen::Ld32(r, r[fen::SP] + 4) == 1 && first == 0) {
        r[0] = 0;
    } else {
        r[0] = r[4] + kTextBytes;
        r[1] = kTextMax;
        FEN_CALL(Ov2StrLengthMax);
        const u32 n = r[0];
        if (n == 0 || n == 5 || n == 13) {
            r[0] = 1;
        } else if (n == 10 || n == 26 || n == 32) {
            r[0] = 1;
            for (u32 i = 0; i < n; i++) {
                FEN_CYCLES(6);
                if (!IsHexDigit(fen::Ld8(r, r[4] + kTextBytes + i))) {
                    r[0] = 0;
                    break;
                }
            }
        } else {
            r[0] = 0;
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_0233EF58) { return Slot(f, r, kSlotNextPool); }

// Once the panel is gone the cursor shows again.
FEN_FUNC(Ov2Step_0233EF84) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) OV2_STEP_LEAVE();
    FEN_CYCLES(4);
    const u32 cursor = fen::Ld32(r, Work(r) + kTextCursor);
    fen::St32(r, cursor, fen::Ld32(r, cursor) & fen::Ld32(r, kShowCursorMaskPool));
    FEN_DO(SetNext(f, r, kShowCursorNextPool));
    OV2_STEP_LEAVE();
}

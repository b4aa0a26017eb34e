// The address entry screen: a four-part address or mask typed field by field
// on the numeric keypad, checked as a host address or a subnet mask,
// confirmed in a message panel and handed to the kind's store routine; its
// load, editing, drawing, check, normalising and steps.
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::steps;

namespace {
constexpr u32 kFillRoutinesPool = 0x0233F128, kHeadersPool = 0x0233F12C, kWorkVarPool = 0x0233F130,
              kEmptyValuePool = 0x0233F134, kLoadNextPool = 0x0233F138;
constexpr u32 kGraphicsLoads[4][2] = {
    {0x0233F1D0, 0x0233F1D4}, {0x0233F1D8, 0x0233F1DC}, {0x0233F1E0, 0x0233F1E4}, {0x0233F1E8, 0x0233F1EC}};
constexpr u32 kGraphicsRegsPPool = 0x0233F1F0, kGraphicsRegsQPool = 0x0233F1F4;
// The workers' words for the work record.
constexpr u32 kInputWorkPool = 0x0233F60C, kFullWorkPool = 0x0233F6A8, kDrawWorkPool = 0x0233F8E4,
              kCursorWorkPool = 0x0233F938, kValidateWorkPool = 0x0233FC1C, kNormalizeWorkPool = 0x0233FAC8;
constexpr u32 kInputNextPool = 0x0233F610, kInputCursorMaskPool = 0x0233F614;
constexpr u32 kDrawPlacePool = 0x0233F8E8, kDrawXPool = 0x0233F8EC, kCursorXPool = 0x0233F93C,
              kCursorMaskPool = 0x0233F940, kReferencePool = 0x0233FC18;
constexpr u32 kFadeInNextPool = 0x0233F248, kKeypadNextPool = 0x0233F2D4, kReadyNextPool = 0x0233F2F4,
              kDelayNextPool = 0x0233F6C8, kReleaseNextPool = 0x0233F6F8, kOutcomeCancelNextPool = 0x0233F77C,
              kOutcomeRefusedNextPool = 0x0233F780, kOutcomeAskNextPool = 0x0233F784;
constexpr u32 kCloseLoadFirstPool = 0x0233F81C, kCloseLoadSecondPool = 0x0233F820, kCloseNextPool = 0x0233F824,
              kCloseWorkVarPool = 0x0233F828;
constexpr u32 kAnswerNextPool = 0x0233F99C, kStoreRoutinesPool = 0x0233FA40, kStoreCursorMaskPool = 0x0233FA48,
              kStoreNoNextPool = 0x0233FA4C, kStoreDoneNextPool = 0x0233FA50;
constexpr u32 kSlotNextPool = 0x0233FC48, kShowCursorMaskPool = 0x0233FC88, kShowCursorNextPool = 0x0233FC8C;

// Key codes of the keypad.
constexpr u32 kPadNotReady = 31, kPadNone = 0, kPadErase = 16, kPadCancel = 17, kPadNext = 18, kPadConfirm = 19;
constexpr u32 kMainTargets = 0x15, kEntryFadeFrames = 8, kCursorCell = 63, kFirstKindFile = 11;
constexpr u32 kLastField = 3, kFullLimit = 26, kMaskKind = 1;
constexpr u32 kBlank = 0x20, kZero = 0x30, kCursorY = 40, kTextKind = 11, kTextWidth = 16, kTextColour = 2,
              kTextStyle = 0x480;
constexpr u32 kRefusedMessage = 6, kRefusedPanel = 3, kAskMessage = 71, kAskPanel = 2, kPanelMode = 1;

FEN_INLINE u32 WorkVia(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool)); }
FEN_INLINE u32 Work(u32* r) { return WorkVia(r, kWorkVarPool); }
FEN_INLINE u32 Field(u32* r, u32 w, u32 p) { return w + kAddrDigits + kAddrFieldBytes * p; }

// Pair B's first word (the kind) into the stack word at sp.
template <u32 Nth = 1>
fen::Flow Kind(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = 0;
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

// A keypad flag: 102 (erase), 103 (digits) or 104 (next field) = v.
template <u32 Nth = 1>
fen::Flow PadFlag(fen::Frame& f, u32* r, u32 flag, u32 v) {
    r[0] = v;
    if (flag == 102)
        FEN_CALL_NTH(Ov2PadSetDeleteEnabled, Nth);
    else if (flag == 103)
        FEN_CALL_NTH(Ov2PadSetDigitsEnabled, Nth);
    else
        FEN_CALL_NTH(Ov2PadSetKey11Enabled, Nth);
    return fen::Flow::Next;
}

// r0 = Ov2AddressFieldFull (26).
template <u32 Nth = 1>
fen::Flow Full(fen::Frame& f, u32* r) {
    r[0] = kFullLimit;
    FEN_CALL_NTH(Ov2AddressFieldFull, Nth);
    return fen::Flow::Next;
}

fen::Flow Redraw(fen::Frame& f, u32* r) {
    FEN_CALL(Ov2AddressEntryDraw);
    FEN_CALL_NTH(Ov2AddressEntryCursorPlace, 2);
    return fen::Flow::Next;
}
} // namespace

// Builds the work record from the kind's current value; a value whose first
// field is the empty value starts with every field empty and field 0 current.
FEN_FUNC(Ov2StepAddressEntryLoad) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 32; // kind, the five fill routines, the five header texts
    const u32 fills = r[fen::SP] + 4, headers = r[fen::SP] + 24;
    r[0] = fen::Ld32(r, kFillRoutinesPool);
    r[1] = fen::Ld32(r, kHeadersPool);
    for (u32 i = 0; i < 5; i++) {
        FEN_CYCLES(4);
        fen::St32(r, fills + 4 * i, fen::Ld32(r, r[0] + 4 * i));
        fen::St8(r, headers + i, fen::Ld8(r, r[1] + 8 + i));
    }
    r[0] = kAddrWorkBytes;
    r[1] = 4;
    FEN_CALL(Ov2AllocZero);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kWorkVarPool), r[4]);
    FEN_DO(Kind(f, r));
    r[0] = r[4] + kAddrDigits;
    FEN_CALL_ADDRESS(fen::Ld32(r, fills + 4 * fen::Ld32(r, r[fen::SP])));
    r[0] = r[4] + kAddrDigits;
    r[1] = fen::Ld32(r, kEmptyValuePool);
    r[2] = kAddrFieldBytes;
    FEN_CALL(MemCompare);
    if (r[0] != 0) {
        fen::St8(r, r[4] + kAddrField, kLastField);
    } else {
        r[0] = r[4] + kAddrDigits;
        r[1] = 0;
        r[2] = kAddrFields * kAddrFieldBytes;
        FEN_CALL(SysByteFill);
        fen::St8(r, r[4] + kAddrField, 0);
    }
    FEN_CALL(Ov2AddressEntryLoadGraphics);
    r[0] = fen::Ld32(r, r[fen::SP]) + kFirstKindFile;
    FEN_CALL(Ov2CopyNamed);
    r[0] = fen::Ld8(r, headers + fen::Ld32(r, r[fen::SP]));
    r[1] = 0xFFFFFFFF;
    r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    r[0] = 2;
    FEN_CALL(Ov2SideIconsOpenIfMode);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    fen::St32(r, r[4] + kAddrCanvas, r[0]);
    r[0] = 0;
    r[1] = kCursorCell;
    FEN_CALL(Ov2SpriteNew);
    fen::St32(r, r[4] + kAddrCursor, r[0]);
    fen::St16(r, r[0] + kSprAttr2, fen::Ld16(r, r[0] + kSprAttr2) | kSprPriorityBits);
    FEN_CALL(Ov2AddressEntryCursorPlace);
    FEN_CALL(Ov2AddressEntryDraw);
    FEN_DO(SetNext(f, r, kLoadNextPool));
    r[fen::SP] += 32;
    FEN_POP_RETURN(kR4);
}

// The screen's four named loads and its backgrounds' priorities (the sub engine's one at 2).
FEN_FUNC(Ov2AddressEntryLoadGraphics) {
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

FEN_FUNC(Ov2Step_0233F1F8) {
    return FadeStart(f, r, kFadeIn, 1, kMainTargets, kEntryFadeFrames, true, kFadeInNextPool);
}

// After the fade-in the keypad is built with the keys the current field allows.
FEN_FUNC(Ov2Step_0233F24C) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine<1>(f, r, 1));
    FEN_DO(WaitEngine<2>(f, r, 0));
    FEN_CALL(Ov2PadCreate);
    FEN_DO(Cue(f, r, kCueKeyboardShown));
    FEN_CYCLES(3);
    if (fen::Ld8(r, Work(r) + kAddrField) == 0) {
        FEN_DO(PadFlag<1>(f, r, 102, 0));
        FEN_DO(PadFlag<1>(f, r, 104, 0));
    } else {
        FEN_DO(Full(f, r));
        if (r[0] == 1) FEN_DO(PadFlag<1>(f, r, 103, 0));
        FEN_DO(PadFlag<2>(f, r, 104, 0));
    }
    FEN_DO(SetNext(f, r, kKeypadNextPool));
    OV2_STEP_LEAVE();
}

// Stays until the keypad is ready.
FEN_FUNC(Ov2Step_0233F2D8) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2PadEnteredCode);
    if ((r[0] & 0xFF) == kPadNotReady) OV2_STEP_LEAVE();
    FEN_DO(SetNext(f, r, kReadyNextPool));
    OV2_STEP_LEAVE();
}

// Every frame the key code; cancel and confirm name the successor.
FEN_FUNC(Ov2StepAddressEntryMain) {
    FEN_CYCLES(2);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2AddressEntryInput);
    FEN_CALL(Ov2Sub_0233F6AC);
    OV2_STEP_LEAVE();
}

// Applies the frame's key code to the current field: digits enter at the
// field's end, a full field moves on, erase clears a field (or steps back from
// an empty one), next field, cancel and confirm.
FEN_FUNC(Ov2AddressEntryInput) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = WorkVia(r, kInputWorkPool);
    FEN_CALL(Ov2PadEnteredCode);
    r[5] = r[0] & 0xFF;
    const u32 k = r[5], p = fen::Ld8(r, r[4] + kAddrField);
    r[6] = Field(r, r[4], p);
    if (k == kPadNone) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (k == kPadErase) {
        if (!(p == 0 && fen::Ld8(r, Field(r, r[4], 0) + 2) == 0)) {
            FEN_DO(Cue<1>(f, r, kCueErase));
            if (fen::Ld8(r, r[6] + 2) == 0) {
                fen::St8(r, r[4] + kAddrField, p - 1);
                r[6] = Field(r, r[4], fen::Ld8(r, r[4] + kAddrField));
            }
            r[0] = r[6];
            r[1] = 0;
            r[2] = kAddrFieldBytes;
            FEN_CALL(SysByteFill);
            if (fen::Ld8(r, r[4] + kAddrField) == 0 && fen::Ld8(r, Field(r, r[4], 0) + 2) == 0)
                FEN_DO(PadFlag<1>(f, r, 102, 0));
            FEN_DO(PadFlag<1>(f, r, 103, 1));
            FEN_DO(PadFlag<1>(f, r, 104, 0));
        }
    } else if (k == kPadCancel) {
        fen::St8(r, r[4] + kAddrOutcome, kEntryCancelled);
        FEN_DO(Cue<2>(f, r, kCueCancelled));
        FEN_DO(SetNext<1>(f, r, kInputNextPool));
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    } else if (k == kPadNext) {
        if (p <= 2 && fen::Ld8(r, r[6] + 2) != 0) {
            FEN_DO(Cue<3>(f, r, kCueAccepted));
            fen::St8(r, r[4] + kAddrField, p + 1);
            FEN_DO(PadFlag<2>(f, r, 104, 0));
        }
    } else if (k == kPadConfirm) {
        FEN_CALL(Ov2AddressEntryValidate);
        if (r[0] == 1) {
            FEN_DO(Cue<4>(f, r, kCueConfirmed));
            fen::St8(r, r[4] + kAddrOutcome, kEntryAccepted);
        } else {
            fen::St8(r, r[4] + kAddrOutcome, kEntryRefused);
            FEN_DO(Cue<5>(f, r, kCueRefused));
        }
        FEN_CYCLES(6);
        fen::St8(r, r[4] + kAddrField, kLastField);
        const u32 cursor = fen::Ld32(r, r[4] + kAddrCursor);
        fen::St32(r, cursor, (fen::Ld32(r, cursor) & fen::Ld32(r, kInputCursorMaskPool)) | kSprHidden);
        FEN_CALL_NTH(Ov2AddressEntryCursorPlace, 1);
        FEN_CALL(Ov2AddressEntryNormalize);
        FEN_DO(SetNext<2>(f, r, kInputNextPool));
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    } else {
        bool takes = true;
        if (p == kLastField) {
            FEN_DO(Full<1>(f, r));
            takes = r[0] != 1;
        }
        if (takes) {
            FEN_DO(Cue<6>(f, r, kCueAccepted));
            bool advance = true;
            if (fen::Ld8(r, r[6] + 2) == 0) {
                fen::St8(r, r[6] + 2, k);
                advance = false;
            } else if (fen::Ld8(r, r[6] + 1) == 0) {
                fen::St8(r, r[6] + 1, fen::Ld8(r, r[6] + 2));
                fen::St8(r, r[6] + 2, k);
                FEN_DO(Full<2>(f, r));
                advance = r[0] == 1;
            } else {
                fen::St8(r, r[6], fen::Ld8(r, r[6] + 1));
                fen::St8(r, r[6] + 1, fen::Ld8(r, r[6] + 2));
                fen::St8(r, r[6] + 2, k);
            }
            if (advance && fen::Ld8(r, r[4] + kAddrField) <= 2)
                fen::St8(r, r[4] + kAddrField, fen::Ld8(r, r[4] + kAddrField) + 1);
            FEN_DO(PadFlag<2>(f, r, 102, 1));
            FEN_DO(PadFlag<3>(f, r, 104, fen::Ld8(r, r[4] + kAddrField) <= 2 ? 1 : 0));
            if (fen::Ld8(r, r[4] + kAddrField) == kLastField) {
                FEN_DO(Full<3>(f, r));
                if (r[0] == 1) FEN_DO(PadFlag<2>(f, r, 103, 0));
            }
        }
    }
    FEN_DO(Redraw(f, r));
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// 1 when the current field can take no further digit: three digits, or a
// further one would make 260 or more (`limit` 26).
FEN_FUNC(Ov2AddressFieldFull) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[fen::SP] -= 8;
    r[5] = r[0];
    const u32 w = WorkVia(r, kFullWorkPool);
    r[4] = Field(r, w, fen::Ld8(r, w + kAddrField));
    const u32 first = fen::Ld8(r, r[4]);
    if (first != 0 && first != kBlank) {
        r[0] = 1;
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5);
    }
    r[0] = r[4];
    r[1] = r[fen::SP];
    r[2] = kAddrFieldBytes;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(8);
    fen::St8(r, r[fen::SP] + 3, 0);
    for (u32 j = 0; j < 2; j++) {
        if (fen::Ld8(r, r[fen::SP] + j) != 0) break;
        fen::St8(r, r[fen::SP] + j, kBlank);
    }
    r[0] = r[fen::SP];
    FEN_CALL(StrToInt);
    r[0] = static_cast<s32>(r[0]) >= static_cast<s32>(r[5]) ? 1 : 0;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5);
}

FEN_FUNC(Ov2Sub_0233F6AC) { FEN_RETURN_LR(); }

// The delay without the screen state's mark.
FEN_FUNC(Ov2Step_0233F6B0) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    r[0] = kEntryFadeFrames;
    FEN_CALL(Ov2FrameDelayStart);
    FEN_DO(SetNext(f, r, kDelayNextPool));
    OV2_STEP_LEAVE();
}

// After the delay the keypad goes away.
FEN_FUNC(Ov2Step_0233F6CC) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine(f, r, 1));
    FEN_CALL(Ov2PadClose);
    FEN_DO(Cue(f, r, kCueKeyboardClosed));
    FEN_DO(SetNext(f, r, kReleaseNextPool));
    OV2_STEP_LEAVE();
}

// Once the keypad is gone: a cancel goes on, a refused address opens the
// refusal panel, an accepted one the yes-or-no question.
FEN_FUNC(Ov2Step_0233F6FC) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    FEN_CALL(Ov2PadExists);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        const u32 outcome = fen::Ld8(r, Work(r) + kAddrOutcome);
        if (outcome == kEntryCancelled) {
            FEN_DO(SetNext<1>(f, r, kOutcomeCancelNextPool));
        } else if (outcome == kEntryRefused) {
            FEN_DO(Panel<1>(f, r, kRefusedMessage, kRefusedPanel));
            FEN_DO(SetNext<2>(f, r, kOutcomeRefusedNextPool));
        } else {
            FEN_DO(Panel<2>(f, r, kAskMessage, kAskPanel));
            FEN_DO(SetNext<3>(f, r, kOutcomeAskNextPool));
        }
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Hides and frees the screen and hands back the form row of the kind (row 6
// has no address); it does not wait for fades.
FEN_FUNC(Ov2StepAddressEntryClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = Work(r);
    FEN_CALL(Ov2NoticeHide);
    r[0] = fen::Ld32(r, r[4] + kAddrCursor);
    FEN_CALL(Ov2SpriteEntryRelease);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    r[0] = fen::Ld32(r, kCloseLoadFirstPool);
    r[1] = fen::Ld32(r, kCloseLoadSecondPool);
    FEN_CALL(Ov2NameLoad);
    FEN_DO(HidePlanes<1>(f, r, 1, 1));
    FEN_DO(HidePlanes<2>(f, r, 0, kMainTargets));
    FEN_DO(Kind(f, r));
    FEN_CYCLES(4);
    const u32 kind = fen::Ld32(r, r[fen::SP]);
    const u32 row = kind + 3 + (kind >= 3 ? 1 : 0);
    FEN_DO(PairA(f, r, 2, 1));
    r[0] = 0;
    r[1] = row;
    FEN_CALL(Ov2SetPairB);
    FEN_DO(SetNext(f, r, kCloseNextPool));
    r[0] = fen::Ld32(r, kCloseWorkVarPool);
    FEN_CALL(Ov2FreeAndClear);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The twelve digit characters as they stand (a 0 byte draws nothing).
FEN_FUNC(Ov2AddressEntryDraw) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[fen::SP] -= 24; // four stack arguments, the one-character string
    r[4] = WorkVia(r, kDrawWorkPool);
    const u32 text = r[fen::SP] + 16;
    fen::St16(r, text + 2, 0);
    r[0] = fen::Ld32(r, r[4] + kAddrCanvas);
    r[1] = 0;
    FEN_CALL(Ov2StepCallback);
    r[6] = fen::Ld16(r, fen::Ld32(r, kDrawPlacePool) + 16);
    for (r[5] = 0; r[5] < kAddrFields * kAddrFieldBytes; r[5]++) {
        FEN_CYCLES(12);
        fen::St16(r, text, fen::Ld8(r, r[4] + kAddrDigits + r[5]));
        fen::OutArg(r, 0, kTextWidth);
        fen::OutArg(r, 1, kTextColour);
        fen::OutArg(r, 2, kTextStyle);
        fen::OutArg(r, 3, text);
        r[0] = fen::Ld32(r, r[4] + kAddrCanvas);
        r[1] = fen::Ld8(r, fen::Ld32(r, kDrawXPool) + r[5]);
        r[2] = r[6];
        r[3] = kTextKind;
        FEN_CALL(Ov2CanvasTextInRect);
    }
    r[0] = fen::Ld32(r, r[4] + kAddrCanvas);
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The cursor under the current field's last digit.
FEN_FUNC(Ov2AddressEntryCursorPlace) {
    FEN_CYCLES(12);
    const u32 w = WorkVia(r, kCursorWorkPool);
    u32 q = fen::Ld8(r, w + kAddrField);
    if (q > kLastField) q = kLastField;
    const u32 x = fen::Ld8(r, fen::Ld32(r, kCursorXPool) + kAddrFieldBytes * q + 2);
    const u32 cursor = fen::Ld32(r, w + kAddrCursor);
    fen::St32(r, cursor,
              (fen::Ld32(r, cursor) & fen::Ld32(r, kCursorMaskPool)) | kCursorY | (x & kSprX) << kSprXShift);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2Step_0233F944) {
    FEN_CYCLES(4);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGet);
    fen::St8(r, Work(r) + kAddrOutcome, r[0]);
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

// Once the panel is gone: "no" shows the cursor again, "yes" stores the value by the kind's routine.
FEN_FUNC(Ov2StepAddressEntryStore) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 24; // kind, the five store routines
    const u32 routines = r[fen::SP] + 4;
    r[0] = fen::Ld32(r, kStoreRoutinesPool);
    for (u32 i = 0; i < 5; i++) fen::St32(r, routines + 4 * i, fen::Ld32(r, r[0] + 4 * i));
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) {
        r[fen::SP] += 24;
        FEN_POP_RETURN(kR4);
    }
    r[4] = Work(r);
    if (fen::Ld8(r, r[4] + kAddrOutcome) == 0) {
        const u32 cursor = fen::Ld32(r, r[4] + kAddrCursor);
        fen::St32(r, cursor, fen::Ld32(r, cursor) & fen::Ld32(r, kStoreCursorMaskPool));
        FEN_DO(SetNext<1>(f, r, kStoreNoNextPool));
    } else {
        FEN_DO(Kind(f, r));
        r[0] = r[4] + kAddrDigits;
        FEN_CALL_ADDRESS(fen::Ld32(r, routines + 4 * fen::Ld32(r, r[fen::SP])));
        FEN_DO(SetNext<2>(f, r, kStoreDoneNextPool));
    }
    r[fen::SP] += 24;
    FEN_POP_RETURN(kR4);
}

// Leading zeros of every field become blanks; an empty field shows 0.
FEN_FUNC(Ov2AddressEntryNormalize) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    const u32 w = WorkVia(r, kNormalizeWorkPool);
    for (u32 field = 0; field < kAddrFields; field++) {
        for (u32 j = 0; j < kAddrFieldBytes; j++) {
            FEN_CYCLES(6);
            const u32 a = Field(r, w, field) + j, c = fen::Ld8(r, a);
            if (c != kBlank && c != kZero && c != 0) break;
            fen::St8(r, a, j == 2 ? kZero : kBlank);
        }
    }
    FEN_CALL(Ov2AddressEntryDraw);
    FEN_POP_RETURN(kR4);
}

// Every three-digit field at most the reference digits, then the kind's rule:
// a subnet mask is a run of ones followed by zeros, any other kind a host
// address of class A to C outside the loopback net.
FEN_FUNC(Ov2AddressEntryValidate) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 16; // kind, the parsed address, the reference
    const u32 parsed = r[fen::SP] + 4, reference = r[fen::SP] + 8;
    r[4] = WorkVia(r, kValidateWorkPool);
    r[0] = fen::Ld32(r, kReferencePool);
    for (u32 j = 0; j < 4; j++) fen::St8(r, reference + j, fen::Ld8(r, r[0] + j));
    for (u32 field = 0; field < kAddrFields; field++) {
        FEN_CYCLES(6);
        const u32 digits = Field(r, r[4], field);
        if (fen::Ld8(r, digits) == kBlank) continue;
        for (u32 j = 0; j < kAddrFieldBytes; j++) {
            const u32 d = fen::Ld8(r, digits + j), ref = fen::Ld8(r, reference + j);
            if (d > ref) {
                r[0] = 0;
                r[fen::SP] += 16;
                FEN_POP_RETURN(kR4);
            }
            if (d < ref) break;
        }
    }
    r[0] = r[4] + kAddrDigits;
    r[1] = parsed;
    FEN_CALL(Ov2AddressTextParse);
    FEN_DO(Kind(f, r));
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) == kMaskKind) {
        r[0] = 1;
        bool zeroSeen = false;
        for (u32 bit = 0; bit < 32; bit++) {
            const bool one = (fen::Ld8(r, parsed + bit / 8) >> (7 - bit % 8) & 1) != 0;
            if (!one)
                zeroSeen = true;
            else if (zeroSeen) {
                r[0] = 0;
                break;
            }
        }
    } else {
        r[0] = parsed;
        FEN_CALL_OVERLAY(SvcAuxAddressClassValid);
        r[0] = r[0] != 0 ? 1 : 0;
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_0233FC20) { return Slot(f, r, kSlotNextPool); }

// Once the panel is gone the cursor shows again.
FEN_FUNC(Ov2Step_0233FC4C) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2StepWordGetB);
    if (r[0] != 0) OV2_STEP_LEAVE();
    FEN_CYCLES(4);
    const u32 cursor = fen::Ld32(r, Work(r) + kAddrCursor);
    fen::St32(r, cursor, fen::Ld32(r, cursor) & fen::Ld32(r, kShowCursorMaskPool));
    FEN_DO(SetNext(f, r, kShowCursorNextPool));
    OV2_STEP_LEAVE();
}

// The code message screen: a stored result code shown negated, with the
// message of the range it lies in, until a key acknowledges it.
#include "game/overlays/ov02/steps/step_shapes/step_shapes.h"

using namespace ov02;
using namespace ov02::steps;

namespace {
constexpr u32 kLoadNextPool = 0x0233FCA8;
constexpr u32 kGraphicsLoadFirstPool = 0x0233FD1C, kGraphicsLoadSecondPool = 0x0233FD20,
              kGraphicsRegsPPool = 0x0233FD24, kGraphicsRegsQPool = 0x0233FD28;
// The drawing's words: the code, the five range bases, the canvas descriptors, the
// message table's variable, the format, the digits' y and x tables.
constexpr u32 kCodePool = 0x02340074,
              kRangeBasePools[5] = {0x02340078, 0x0234007C, 0x02340080, 0x02340084, 0x02340088};
constexpr u32 kCanvasKindsPool = 0x0234008C, kMessagesPool = 0x02340090, kFormatPool = 0x02340094,
              kDigitsYPool = 0x02340098, kDigitsXPool = 0x0234009C;
constexpr u32 kFadeInNextPool = 0x023400D0, kFadeWaitNextPool = 0x0234010C, kModeCheckNextPool = 0x02340134,
              kResultNextPool = 0x02340194, kDelayNextPool = 0x023401B4, kFadeOutNextPool = 0x02340204,
              kCloseNextPool = 0x023402B4, kCloseFormNextPool = 0x023402B8;
constexpr u32 kMainTargets = 0x15, kCodeFadeFrames = 8, kScreenKind = 4;
constexpr u32 kDigitsBytes = 8, kDigitsCell = 10, kTextColour = 2;
constexpr u32 kMessageX = 13, kMessageY = 60, kMessageWidth = 230, kMessageHeight = 94;
constexpr u32 kFlagTwoMessages = 2;

// The message of a code's range: the first row from the top whose threshold
// (a range base less a distance) is at or below the code; a code below every
// threshold has none. Rows 15 and 17 show message 5 for caller flag 2.
struct MessageRow {
    u8 base; // K1 to K5
    u16 distance;
    u8 message, messageForFlag2;
};
constexpr MessageRow kMessageRows[] = {
    {1, 0, 0, 0},     {1, 1, 2, 2},   {1, 2, 19, 19},   {1, 8, 2, 2},      {1, 9, 18, 18}, {1, 10, 2, 2},
    {1, 11, 3, 3},    {1, 900, 2, 2}, {2, 0, 0, 0},     {2, 1000, 19, 19}, {3, 0, 0, 0},   {3, 3, 7, 7},
    {3, 4, 5, 5},     {3, 99, 0, 0},  {3, 100, 7, 5},   {4, 0, 0, 0},      {4, 1, 8, 5},   {4, 4, 9, 9},
    {4, 5, 5, 5},     {4, 101, 0, 0}, {4, 201, 20, 20}, {4, 204, 21, 21},  {4, 205, 4, 4}, {3, 2000, 0, 0},
    {4, 904, 10, 10}, {5, 0, 22, 22}, {5, 96, 0, 0},    {5, 100, 11, 11},  {5, 196, 0, 0}, {5, 200, 11, 11},
    {5, 296, 0, 0},   {5, 396, 2, 2}, {5, 996, 0, 0},   {5, 1296, 2, 2},
};
} // namespace

FEN_FUNC(Ov2StepCodeMessageLoad) {
    FEN_CYCLES(2);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2CodeMessageLoadGraphics);
    FEN_CALL(Ov2CodeMessageDraw);
    FEN_DO(SetNext(f, r, kLoadNextPool));
    OV2_STEP_LEAVE();
}

// The screen's named load and priority 3 on its five backgrounds.
FEN_FUNC(Ov2CodeMessageLoadGraphics) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kGraphicsLoadFirstPool);
    r[1] = fen::Ld32(r, kGraphicsLoadSecondPool);
    FEN_CALL(Ov2NameLoad);
    FEN_CYCLES(14);
    const u32 p = fen::Ld32(r, kGraphicsRegsPPool), q = fen::Ld32(r, kGraphicsRegsQPool);
    BgPriority3(r, p);
    BgPriority3(r, p + 2);
    BgPriority3(r, p - 0x1000);
    BgPriority3(r, q);
    BgPriority3(r, q + 2);
    FEN_POP_RETURN(kR4);
}

// The negated code in digit cells and the message of its range.
FEN_FUNC(Ov2CodeMessageDraw) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 48; // four stack arguments, the flag, the 8-byte digits, their 16-bit copy
    const u32 flag = r[fen::SP] + 16, digits = r[fen::SP] + 20, wide = r[fen::SP] + 28;
    r[0] = 0;
    r[1] = flag;
    FEN_CALL(Ov2GetPairB);
    FEN_CYCLES(6);
    r[7] = fen::Ld32(r, fen::Ld32(r, kCodePool));
    const s32 code = static_cast<s32>(r[7]);
    r[5] = 0;
    for (const MessageRow& row : kMessageRows) {
        FEN_CYCLES(4);
        const u32 threshold = fen::Ld32(r, kRangeBasePools[row.base - 1]) - row.distance;
        if (static_cast<s32>(threshold) <= code) {
            r[5] = fen::Ld32(r, flag) == kFlagTwoMessages ? row.messageForFlag2 : row.message;
            break;
        }
    }
    FEN_CALL(Ov2Byte0);
    r[6] = r[0];
    r[1] = fen::Ld8(r, fen::Ld32(r, kCanvasKindsPool) + r[6]);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[4] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kMessagesPool));
    r[1] = r[5];
    FEN_CALL(Ov2ArchiveItem);
    fen::St32(r, r[fen::SP] + 12, r[0]); // the message's text, kept in the last argument's slot
    r[0] = digits;
    r[1] = kDigitsBytes;
    r[2] = fen::Ld32(r, kFormatPool);
    r[3] = 0u - r[7];
    FEN_CALL(SysVariadicForwardB);
    r[0] = wide;
    r[1] = digits;
    r[2] = kDigitsBytes;
    FEN_CALL(Ov2TextWiden);
    FEN_CYCLES(8);
    const u32 text = fen::Ld32(r, r[fen::SP] + 12);
    fen::OutArg(r, 0, kDigitsCell);
    fen::OutArg(r, 1, wide);
    fen::OutArg(r, 2, 0);
    r[0] = r[4];
    r[1] = fen::Ld16(r, fen::Ld32(r, kDigitsXPool) + 4 * r[6]);
    r[2] = fen::Ld16(r, fen::Ld32(r, kDigitsYPool) + 4 * r[6]);
    r[3] = kTextColour;
    FEN_CALL(Ov2TextDraw);
    if (r[5] != 0) {
        FEN_CALL(Ov2ModeTextFlags);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, kMessageHeight);
        fen::OutArg(r, 1, kTextColour);
        fen::OutArg(r, 2, r[0]);
        fen::OutArg(r, 3, text);
        r[0] = r[4];
        r[1] = kMessageX;
        r[2] = kMessageY;
        r[3] = kMessageWidth;
        FEN_CALL(Ov2CanvasTextInRect);
    }
    r[0] = r[4];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += 48;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

FEN_FUNC(Ov2Step_023400A0) {
    return FadeStart(f, r, kFadeIn, kNoEngine, kMainTargets, kCodeFadeFrames, true, kFadeInNextPool);
}

FEN_FUNC(Ov2Step_023400D4) { return FadeWait(f, r, kFadeWaitNextPool, kScreenKind); }

FEN_FUNC(Ov2Step_02340110) { return ModeCheck(f, r, kModeCheckNextPool); }

// Every frame: the key, then the result.
FEN_FUNC(Ov2StepCodeMessageMain) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_CALL(Ov2CodeMessageKeys);
    FEN_CALL(Ov2Sub_0234016C);
    FEN_CALL(Ov2CodeMessageResult);
    OV2_STEP_LEAVE();
}

// A newly pressed A acknowledges the code.
FEN_FUNC(Ov2CodeMessageKeys) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = kKeyA;
    FEN_CALL(Ov2KeyPressed);
    if (r[0] != 0) {
        r[0] = 0;
        FEN_CALL(Ov2ButtonBarChooseIfNone);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Sub_0234016C) { FEN_RETURN_LR(); }

FEN_FUNC(Ov2CodeMessageResult) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2ButtonBarChoice);
    if (r[0] == 0) {
        FEN_DO(Cue(f, r, kCueConfirmed));
        r[0] = fen::Ld32(r, kResultNextPool);
        FEN_CALL(Ov2SetNextStep);
    }
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2Step_02340198) { return Delay(f, r, kCodeFadeFrames, kDelayNextPool); }

// Fade-out of both engines with the screen state's closing work.
FEN_FUNC(Ov2Step_023401B8) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(WaitEngine(f, r, 1));
    FEN_CALL(Ov2ButtonBarClose);
    FEN_DO(Fade<1>(f, r, kFadeOut, 1, 1, kCodeFadeFrames));
    FEN_DO(Fade<2>(f, r, kFadeOut, 0, kMainTargets, kCodeFadeFrames));
    FEN_DO(SetNext(f, r, kFadeOutNextPool));
    OV2_STEP_LEAVE();
}

// Once the fades and the closing work are done: the canvas and notice go, and
// pair A (and for caller flag 0 pair B) is handed on.
FEN_FUNC(Ov2StepCodeMessageClose) {
    FEN_CYCLES(3);
    OV2_STEP_ENTER();
    FEN_DO(CloseWaits(f, r));
    r[fen::SP] -= 8;
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2NoticeHide);
    FEN_DO(HidePlanes<1>(f, r, 1, 1));
    FEN_DO(HidePlanes<2>(f, r, 0, kMainTargets));
    r[0] = 0;
    r[1] = r[fen::SP];
    FEN_CALL(Ov2GetPairB);
    FEN_CYCLES(3);
    if (fen::Ld32(r, r[fen::SP]) != 0) {
        FEN_DO(PairA<1>(f, r, 2, 1));
        FEN_DO(SetNext<1>(f, r, kCloseNextPool));
    } else {
        FEN_DO(PairA<2>(f, r, 2, 0));
        r[0] = 0;
        r[1] = 0;
        FEN_CALL(Ov2SetPairB);
        r[0] = 0;
        FEN_CALL(Ov2StepByte1Set);
        FEN_DO(SetNext<2>(f, r, kCloseFormNextPool));
    }
    r[fen::SP] += 8;
    OV2_STEP_LEAVE();
}

// The grid mode's frame waits: one frame step per waited frame, the redraw
// step while the grid is on screen, and the number shown over an entity,
// which waits for the previous number to leave the screen first.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// ModeFrameFlags: +3 the grid is on screen (frame waits take the redraw
// step), +4 the set-up holds the screen-mode redraws back. Every routine
// here reaches it through the frame wait's word.
constexpr u32 kFrameFlagsPool = 0x022EA004;
constexpr u32 kFfRedraw = 3, kFfRedrawHold = 4;

// NumberDisplaySlot and the value below which a number takes style 6.
constexpr u32 kNumberSlotPool = 0x022EA800, kNumberLowPool = 0x022EA808;
constexpr u32 kNsFrames = 28, kNsStyle = 30, kNsValue = 32, kNsByte = 36, kNsEntity = 40, kNsSerial = 44,
              kNsWord48 = 48, kNsWord52 = 52;
constexpr u32 kNumberFrames = 60, kNumberWaitLimit = 20, kNumberWaitTag = 41;
constexpr u32 kStyleLow = 6, kStyleGain = 10, kStyleLoss = 3;

u32 FrameFlags(u32* r) { return fen::Ld32(r, kFrameFlagsPool); }
} // namespace

FEN_FUNC(ModeRedrawFlagGet) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, FrameFlags(r) + kFfRedraw);
    FEN_RETURN_LR();
}

FEN_FUNC(ModeRedrawFlagSet) {
    FEN_CYCLES(4);
    fen::St8(r, FrameFlags(r) + kFfRedraw, r[0]);
    FEN_RETURN_LR();
}

// One frame; the tag in r0 goes on to the step.
FEN_FUNC(ModeWaitFrame) {
    FEN_CYCLES(5);
    if (fen::Ld8(r, FrameFlags(r) + kFfRedraw) != 0) FEN_TAIL(ModeFrameStepRedraw);
    FEN_TAIL(ModeFrameStepPlain);
}

// r0 frames, each with the tag r1; the flag is read before every frame.
FEN_FUNC(ModeWaitFrames) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    for (r[4] = 0; r[4] < r[6]; r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[5];
        if (fen::Ld8(r, FrameFlags(r) + kFfRedraw) != 0)
            FEN_CALL(ModeFrameStepRedraw);
        else
            FEN_CALL(ModeFrameStepPlain);
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(ModeRedrawHoldSet) {
    FEN_CYCLES(4);
    fen::St8(r, FrameFlags(r) + kFfRedrawHold, r[0]);
    FEN_RETURN_LR();
}

// Posts r0 to be shown over entity r1 for 60 frames with the byte r2 and the
// style r3 (negative: chosen from the value), after waiting at most 20 frames
// for the number already on screen.
FEN_FUNC(ShowEntityNumber) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[7] = r[0];
    if (r[7] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    FEN_CYCLES(5);
    r[6] = r[1];
    r[5] = r[2];
    r[4] = r[3];
    if (fen::Ld8(r, ModeState(r) + kMsDisplay1A23E) != 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    for (r[8] = 0; r[8] < kNumberWaitLimit; r[8]++) {
        FEN_CYCLES(6);
        if (fen::Ld16(r, fen::Ld32(r, kNumberSlotPool) + kNsFrames) == 0) break;
        r[0] = kNumberWaitTag;
        if (fen::Ld8(r, FrameFlags(r) + kFfRedraw) != 0)
            FEN_CALL(ModeFrameStepRedraw);
        else
            FEN_CALL(ModeFrameStepPlain);
    }
    FEN_CYCLES(16);
    r[1] = fen::Ld32(r, kNumberSlotPool);
    fen::St32(r, r[1] + kNsValue, r[7]);
    fen::St8(r, r[1] + kNsByte, r[5]);
    fen::St16(r, r[1] + kNsFrames, kNumberFrames);
    fen::St32(r, r[1] + kNsEntity, r[6]);
    fen::St32(r, r[1] + kNsSerial, fen::LdS16(r, r[6] + kEntSerial));
    r[0] = 0;
    fen::St32(r, r[1] + kNsWord48, r[0]);
    fen::St32(r, r[1] + kNsWord52, r[0]);
    if (static_cast<s32>(r[4]) < 0) {
        FEN_CYCLES(5);
        if (static_cast<s32>(r[7]) < static_cast<s32>(fen::Ld32(r, kNumberLowPool)))
            r[4] = kStyleLow;
        else
            r[4] = static_cast<s32>(r[7]) >= 0 ? kStyleGain : kStyleLoss;
    }
    fen::St16(r, r[1] + kNsStyle, r[4]);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

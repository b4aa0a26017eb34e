// The identification information screen: two lines drawn once at load, the
// console's hardware address and the station identification number (three
// groups and a last digit, or a fixed text for 0); B leaves.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/steps/screen_shapes/shapes.h"

using namespace ov02;
using namespace ov02::shapes;

namespace {
constexpr u32 kPlanes1 = 0x01, kPlanes0 = 0x15;
// The text routine's frame: outgoing arguments, the hardware address, the
// narrow and wide texts, the groups and the identification record.
constexpr u32 kTextHwAddress = 24, kTextNarrow = 32, kTextWide = 52, kTextGroups = 92, kTextIdRecord = 108,
              kTextFrameBytes = 128;
constexpr u32 kIdTextBytes = 20;
constexpr u32 kLastDigitScale = 1000;

// Ov2CanvasTextInRect (layer, 8, y, 240) with the stack words 28, 2, 1152 and the wide text.
template <u32 Nth>
fen::Flow DrawLine(fen::Frame& f, u32* r, u32 layer, u32 y) {
    FEN_CYCLES(8);
    fen::OutArg(r, 0, 28);
    fen::OutArg(r, 1, 2);
    fen::OutArg(r, 2, 1152);
    fen::OutArg(r, 3, r[fen::SP] + kTextWide);
    r[0] = layer, r[1] = 8, r[2] = y, r[3] = 240;
    FEN_CALL_NTH(Ov2CanvasTextInRect, Nth);
    return fen::Flow::Next;
}

template <u32 Nth>
fen::Flow Widen(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    r[0] = r[fen::SP] + kTextWide, r[1] = r[fen::SP] + kTextNarrow, r[2] = kIdTextBytes;
    FEN_CALL_NTH(Ov2TextWiden, Nth);
    return fen::Flow::Next;
}

// r0:r1 = the 64-bit value in r6:r7 divided by (Mod: modulo) the 32-bit divisor.
template <bool Mod, u32 Nth>
fen::Flow Divide64(fen::Frame& f, u32* r, u32 divisor) {
    FEN_CYCLES(4);
    r[0] = r[6], r[1] = r[7], r[2] = divisor, r[3] = 0;
    if constexpr (Mod) {
        FEN_CALL_NTH(HookModU64, Nth);
    } else {
        FEN_CALL_NTH(HookDivU64, Nth);
    }
    return fen::Flow::Next;
}
} // namespace

// Load step: the screen loaded and both lines drawn.
FEN_FUNC(Ov2Step_0233A454) {
    FEN_CYCLES(2);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2Sub_0233A488);
    FEN_CYCLES(2);
    r[0] = 17;
    FEN_CALL(Ov2CopyNamed);
    FEN_CYCLES(4);
    r[0] = 0x3A, r[1] = 0xFFFFFFFF, r[2] = 0;
    FEN_CALL(Ov2NoticeShow);
    FEN_CALL(Ov2Sub_0233A508);
    FEN_DO((Next<0x0233A484>(f, r)));
    FEN_POP_RETURN(kR3);
}
FEN_FUNC(Ov2Sub_0233A488) { return SimpleLoadRoutine<0x0233A4F8, 0x0233A4FC, 0x0233A500, 0x0233A504>(f, r); }

// Text routine: the hardware address line, then the identification number line.
FEN_FUNC(Ov2Sub_0233A508) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kTextFrameBytes;
    r[0] = 0, r[1] = 0;
    FEN_CALL(Ov2BgCanvasOpen);
    r[4] = r[0];
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kTextHwAddress;
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(12);
    for (u32 i = 1; i < 6; i++) fen::OutArg(r, i - 1, fen::Ld8(r, r[fen::SP] + kTextHwAddress + i));
    r[0] = r[fen::SP] + kTextNarrow, r[1] = kIdTextBytes, r[2] = fen::Ld32(r, 0x0233A6FC);
    r[3] = fen::Ld8(r, r[fen::SP] + kTextHwAddress);
    FEN_CALL_NTH(SysVariadicForwardB, 1);
    FEN_DO(Widen<1>(f, r));
    FEN_DO(DrawLine<1>(f, r, r[4], 64));
    FEN_CYCLES(2);
    r[0] = r[fen::SP] + kTextIdRecord;
    FEN_CALL_OVERLAY(SvcqStationIdBuild);
    FEN_CYCLES(4);
    r[6] = fen::Ld32(r, r[fen::SP] + kTextIdRecord);
    r[7] = fen::Ld32(r, r[fen::SP] + kTextIdRecord + 4);
    if (r[6] == 0 && r[7] == 0) {
        FEN_CYCLES(3);
        r[0] = r[fen::SP] + kTextNarrow, r[1] = kIdTextBytes, r[2] = fen::Ld32(r, 0x0233A708);
        FEN_CALL_NTH(SysVariadicForwardB, 2);
    } else {
        r[8] = fen::Ld32(r, 0x0233A700); // the groups' divisor
        FEN_DO((Divide64<true, 1>(f, r, 10)));
        fen::St32(r, r[fen::SP] + kTextGroups + 12, r[0] * kLastDigitScale);
        FEN_DO((Divide64<false, 1>(f, r, 10)));
        r[6] = r[0], r[7] = r[1];
        FEN_DO((Divide64<true, 2>(f, r, r[8])));
        fen::St32(r, r[fen::SP] + kTextGroups + 8, r[0]);
        FEN_DO((Divide64<false, 2>(f, r, r[8])));
        r[6] = r[0], r[7] = r[1];
        FEN_DO((Divide64<true, 3>(f, r, r[8])));
        fen::St32(r, r[fen::SP] + kTextGroups + 4, r[0]);
        FEN_DO((Divide64<false, 3>(f, r, r[8])));
        r[6] = r[0], r[7] = r[1];
        FEN_DO((Divide64<true, 4>(f, r, r[8])));
        fen::St32(r, r[fen::SP] + kTextGroups, r[0]);
        FEN_CYCLES(8);
        fen::OutArg(r, 0, fen::Ld32(r, r[fen::SP] + kTextGroups + 4));
        fen::OutArg(r, 1, fen::Ld32(r, r[fen::SP] + kTextGroups + 8));
        fen::OutArg(r, 2, fen::Ld32(r, r[fen::SP] + kTextGroups + 12));
        r[0] = r[fen::SP] + kTextNarrow, r[1] = kIdTextBytes, r[2] = fen::Ld32(r, 0x0233A704);
        r[3] = fen::Ld32(r, r[fen::SP] + kTextGroups);
        FEN_CALL_NTH(SysVariadicForwardB, 3);
    }
    FEN_DO(Widen<2>(f, r));
    FEN_DO(DrawLine<2>(f, r, r[4], 120));
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(Ov2BgCanvasMarkDirty);
    r[fen::SP] += kTextFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

FEN_FUNC(Ov2Step_0233A70C) { return steps::FadeStart(f, r, 2, kPlanes1, kPlanes0, 8, true, 0x0233A75C); }
FEN_FUNC(Ov2Step_0233A760) { return steps::FadeWait(f, r, 0x0233A798, 2); }
FEN_FUNC(Ov2Step_0233A79C) { return steps::ModeCheck(f, r, 0x0233A7C0); }
FEN_FUNC(Ov2Step_0233A7C4) {
    return FrameStep(f, r, [&] {
        FEN_CALL(Ov2Sub_0233A7D8);
        FEN_CALL(Ov2Sub_0233A7F8);
        FEN_CALL(Ov2Sub_0233A7FC);
        return fen::Flow::Next;
    });
}
FEN_FUNC(Ov2Sub_0233A7D8) { return KeyChoice<0x0233A7D8>(f, r, 2, 0); }
FEN_FUNC(Ov2Sub_0233A7F8) { FEN_RETURN_LR(); }
FEN_FUNC(Ov2Sub_0233A7FC) { return steps::Result(f, r, 0, false, steps::kCueCancelled, 0x0233A820); }
FEN_FUNC(Ov2Step_0233A824) { return steps::Delay(f, r, 8, 0x0233A840); }
FEN_FUNC(Ov2Step_0233A844) { return FadeOut<0x0233A890>(f, r, true, kPlanes1, kPlanes0); }
// Close step: both displays' text layers ended and planes hidden, pair A (0, 1).
FEN_FUNC(Ov2Step_0233A894) {
    fen::Push(r, kR4 | kLr);
    FEN_DO(CloseWait<0x0233A894>(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_CALL(Ov2BgCanvasEnd);
    FEN_CALL(Ov2NoticeHide);
    FEN_DO(HidePlanes<0x0233A894>(f, r, kPlanes1, kPlanes0));
    FEN_DO((PairA<0x0233A894>(f, r, 0, 1)));
    FEN_DO((Next<0x0233A900>(f, r)));
    FEN_POP_RETURN(kR4);
}

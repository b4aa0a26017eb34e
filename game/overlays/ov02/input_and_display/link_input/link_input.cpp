// The overlay's input record, filled once per poll: keys held, pressed,
// released and auto-repeated, and the touch point from the newest valid
// automatic sample with its touch, press, release and repeat flags. A hold
// repeats on its first poll, at 40 polls and every 7 polls after that.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
// Ov2KeyInput's words: the two key words, the input block, the key mask, the per-key counters.
constexpr u32 kKeyWordAPool = 0x0234EA0C, kKeyWordBPool = 0x0234EA10, kKeyBlockPool = 0x0234EA14,
              kKeyMaskPool = 0x0234EA18, kKeyCountersPool = 0x0234EA1C;
// Ov2TouchInput's word for the input block; the block's touch repeat counter.
constexpr u32 kTouchBlockPool = 0x0234EBB8, kBlockTouchCounter = 1;
constexpr u32 kInputPrevX = 44, kInputPrevY = 46, kSampleBytes = 8, kSampleTouch = 4, kSampleValid = 6;
constexpr u32 kRepeatKeys = 14, kRepeatFirst = 40, kRepeatNext = 47, kSamples = 5, kSamplesLooked = 4;
constexpr u32 kTouching = 1, kTouchBegan = 2, kTouchRepeat = 4, kTouchEnded = 8;
} // namespace

// The keys of this poll against the last one, with auto-repeat.
FEN_FUNC(Ov2KeyInput) {
    FEN_CYCLES(14);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[0] = fen::Ld16(r, fen::Ld32(r, kKeyWordAPool)) | fen::Ld16(r, fen::Ld32(r, kKeyWordBPool));
    r[0] = r[0] & fen::Ld32(r, kKeyMaskPool) & 0xFFFF;
    r[4] = fen::Ld32(r, fen::Ld32(r, kKeyBlockPool) + kHolderRecord);
    r[1] = fen::Ld16(r, r[4] + kInputHeld);
    r[2] = r[0] & ~r[1] & 0xFFFF;
    fen::St16(r, r[4] + kInputPressed, r[2]);
    fen::St16(r, r[4] + kInputReleased, r[1] & ~r[0]);
    fen::St16(r, r[4] + kInputHeld, r[0]);
    fen::St16(r, r[4] + kInputRepeat, r[2]);
    r[5] = fen::Ld32(r, kKeyCountersPool);
    for (r[6] = 0; r[6] < kRepeatKeys; r[6]++) {
        FEN_CYCLES(6);
        r[3] = 1u << r[6];
        if ((r[0] & r[3]) == 0) {
            fen::St8(r, r[5] + r[6], 0);
            continue;
        }
        r[1] = (fen::Ld8(r, r[5] + r[6]) + 1) & 0xFF;
        if (r[1] == kRepeatFirst || r[1] == kRepeatNext) {
            fen::St16(r, r[4] + kInputRepeat, fen::Ld16(r, r[4] + kInputRepeat) | r[3]);
            r[1] = kRepeatFirst;
        }
        fen::St8(r, r[5] + r[6], r[1]);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The touch point from the newest valid sample of the ring (looking back
// from the sampler's index) and the touch flags; bits 4-7 are kept.
FEN_FUNC(Ov2TouchInput) {
    FEN_CYCLES(10);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= 8;
    r[8] = fen::Ld32(r, kTouchBlockPool);
    r[4] = fen::Ld32(r, r[8] + kHolderRecord);
    r[7] = fen::Ld8(r, r[4] + kInputTouchFlags) & kTouching; // was
    r[6] = 0;                                                // found
    fen::St16(r, r[4] + kInputPrevX, fen::Ld16(r, r[4] + kInputTouchX));
    fen::St16(r, r[4] + kInputPrevY, fen::Ld16(r, r[4] + kInputTouchY));
    FEN_CALL(TpStateHalfword16);
    r[5] = r[0];
    for (u32 n = 0; n < kSamplesLooked; n++) {
        FEN_CYCLES(6);
        r[1] = r[4] + r[5] * kSampleBytes;
        if (fen::Ld16(r, r[1] + kSampleTouch) == 1 && fen::Ld16(r, r[1] + kSampleValid) == 0) {
            r[6] = 1;
            r[0] = r[fen::SP];
            FEN_CALL(SysTpRawToScreen);
            FEN_CYCLES(4);
            r[0] = fen::Ld16(r, r[fen::SP] + 0);
            r[1] = fen::Ld16(r, r[fen::SP] + 2);
            r[2] = r[4] + kInputTouchX;
            FEN_CALL(Ov2PointStore);
            break;
        }
        r[0] = r[5] + kSamplesLooked;
        r[1] = kSamples;
        FEN_CALL(SysHwDivRem32);
        r[5] = r[0];
    }
    FEN_CYCLES(14);
    r[3] = r[6] ^ r[7]; // changed
    r[0] = r[4] + kInputTouchFlags;
    fen::St8(r, r[0], (fen::Ld8(r, r[0]) & ~kTouchBegan) | ((r[6] & r[3]) != 0 ? kTouchBegan : 0));
    fen::St8(r, r[0], (fen::Ld8(r, r[0]) & ~kTouchEnded) | ((r[7] & r[3]) != 0 ? kTouchEnded : 0));
    fen::St8(r, r[0], (fen::Ld8(r, r[0]) & ~kTouching) | (r[6] != 0 ? kTouching : 0));
    fen::St8(r, r[0],
             (fen::Ld8(r, r[0]) & ~kTouchRepeat) | ((fen::Ld8(r, r[0]) & kTouchBegan) != 0 ? kTouchRepeat : 0));
    if (r[6] == 0) {
        fen::St8(r, r[8] + kBlockTouchCounter, 0);
    } else {
        r[1] = (fen::Ld8(r, r[8] + kBlockTouchCounter) + 1) & 0xFF;
        if (r[1] == kRepeatFirst || r[1] == kRepeatNext) {
            fen::St8(r, r[0], fen::Ld8(r, r[0]) | kTouchRepeat);
            r[1] = kRepeatFirst;
        }
        fen::St8(r, r[8] + kBlockTouchCounter, r[1]);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Stores a point's two halfwords; r0 comes back unchanged.
FEN_FUNC(Ov2PointStore) {
    FEN_CYCLES(4);
    fen::St16(r, r[2] + 0, r[0]);
    fen::St16(r, r[2] + 2, r[1]);
    FEN_RETURN_LR();
}

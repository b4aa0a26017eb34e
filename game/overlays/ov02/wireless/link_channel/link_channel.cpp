// Channel measurement before the console hosts: one driver measurement per
// channel the driver allows, in increasing order, keeping the channels with
// the lowest value; the choice among tied channels is random.
#include "game/overlays/ov02/wireless/link_record/link_trace.h"

using namespace ov02;

namespace {
// Ov2WlMeasureStart's words: the game global added to the seed and the multiplier.
constexpr u32 kSeedGlobalPool = 0x0234B530, kSeedFactorStartPool = 0x0234B538;
// Ov2WlMeasureNext's completion routine, Ov2WlMeasureDone's and Ov2WlChannelPick's texts,
// Ov2WlChannelChoose's multiplier.
constexpr u32 kMeasureDonePool = 0x0234B5D4, kMeasuredTextPool = 0x0234B6AC, kPickedTextPool = 0x0234B744,
              kSeedFactorChoosePool = 0x0234B82C;
constexpr u32 kSeedIncrement = 12345;
// Above any value the driver measures.
constexpr u32 kNoValue = 101;
constexpr u32 kChannels = 16;
// The driver's status word while it is not ready; the sweep's answer once no channel is left;
// the code recorded for a driver that allows no channel.
constexpr u32 kDriverNotReady = 0x8000, kNoChannelLeft = 24, kNoChannelAllowed = 22, kNotReadyCode = 3;

// Bit c - 1 of a 16-bit channel set; none for a channel outside 1..16.
FEN_INLINE u32 ChannelBit(u32 c) { return c - 1 < kChannels ? 1u << (c - 1) : 0; }
} // namespace

// Seeds the choice from the hardware address and measures from channel 1;
// 1 while the measurement runs, 0 when it could not start (state 9).
FEN_FUNC(Ov2WlMeasureStart) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(14);
    r[4] = WlLink(r);
    r[0] = fen::Ld16(r, r[fen::SP]) + fen::Ld32(r, fen::Ld32(r, kSeedGlobalPool)) + fen::Ld16(r, r[fen::SP] + 2) +
           fen::Ld16(r, r[fen::SP] + 4);
    fen::St32(r, r[4] + kWlSeed, r[0] * fen::Ld32(r, kSeedFactorStartPool) + kSeedIncrement);
    fen::St16(r, r[4] + kWlChannel, 0);
    fen::St16(r, r[4] + kWlBestValue, kNoValue);
    WL_SET_STATE(1, kWlBusy);
    r[0] = 1;
    FEN_CALL(Ov2WlMeasureNext);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[fen::SP] += 8;
    if (r[4] == kWlAccepted) {
        r[0] = 1;
        FEN_POP_RETURN(kR4);
    }
    WL_SET_RESULT(1, r[4]);
    WL_SET_STATE(2, kWlFailed);
    r[0] = 0;
    FEN_POP_RETURN(kR4);
}

// Measures the first allowed channel from r0 on; 24 when none is left, 3 when
// the driver is not ready, 24 (code 22) when it allows no channel at all.
FEN_FUNC(Ov2WlMeasureNext) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL_OVERLAY(DrvStatusWord);
    FEN_CYCLES(3);
    if (r[0] == kDriverNotReady) {
        WL_SET_RESULT(1, kNotReadyCode);
        WL_SET_STATE(1, kWlFailed);
        r[0] = kNotReadyCode;
        FEN_POP_RETURN(kR4);
    }
    if (r[0] == 0) {
        WL_SET_RESULT(2, kNoChannelAllowed);
        WL_SET_STATE(2, kWlFailed);
        r[0] = kNoChannelLeft;
        FEN_POP_RETURN(kR4);
    }
    while ((r[0] & ChannelBit(r[4])) == 0) {
        FEN_CYCLES(5);
        r[4] = (r[4] + 1) & 0xFFFF;
        if (r[4] > kChannels) {
            r[0] = kNoChannelLeft;
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kMeasureDonePool);
    r[1] = r[4];
    FEN_CALL(Ov2WlMeasureCmd);
    r[0] &= 0xFFFF;
    FEN_POP_RETURN(kR4);
}

// Driver command 30: one channel's measurement.
FEN_FUNC(Ov2WlMeasureCmd) {
    FEN_CYCLES(5);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 30);
    r[3] = r[1];
    r[1] = 3;
    r[2] = 17;
    FEN_CALL_OVERLAY(DrvCmdSend30);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Measurement completion: keeps the lowest value's channels and measures the
// next channel; the sweep's end makes the state 7.
FEN_FUNC(Ov2WlMeasureDone) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[1] = fen::Ld16(r, r[0] + kWlEvResult);
    if (r[1] != 0) {
        WL_SET_RESULT(1, r[1]);
        WL_SET_STATE(1, kWlFailed);
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(3);
    r[4] = fen::Ld16(r, r[0] + kWlEvCode);
    r[5] = fen::Ld16(r, r[0] + kWlEvValue);
    WL_TRACE(1, kMeasuredTextPool, r[4], r[5]);
    FEN_CYCLES(6);
    r[6] = WlLink(r);
    r[1] = fen::Ld16(r, r[6] + kWlBestValue);
    if (r[5] < r[1]) {
        fen::St16(r, r[6] + kWlBestValue, r[5]);
        fen::St16(r, r[6] + kWlBestChannels, ChannelBit(r[4]));
    } else if (r[5] == r[1]) {
        fen::St16(r, r[6] + kWlBestChannels, fen::Ld16(r, r[6] + kWlBestChannels) | ChannelBit(r[4]));
    }
    r[0] = (r[4] + 1) & 0xFFFF;
    FEN_CALL(Ov2WlMeasureNext);
    FEN_CYCLES(2);
    if (r[0] == kNoChannelLeft) {
        WL_SET_STATE(2, kWlMeasured);
    } else if (r[0] != kWlAccepted) {
        WL_SET_STATE(3, kWlFailed);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The chosen channel once the measurement finished (any other state stops
// the system); the link is ready again.
FEN_FUNC(Ov2WlChannelPick) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (fen::Ld32(r, WlLink(r) + kWlState) != kWlMeasured) FEN_CALL(SysHaltForever);
    WL_SET_STATE(1, kWlReady);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, WlLink(r) + kWlBestChannels);
    FEN_CALL(Ov2WlChannelChoose);
    FEN_CYCLES(3);
    fen::St16(r, WlLink(r) + kWlChannel, r[0]);
    WL_TRACE(1, kPickedTextPool, fen::Ld16(r, WlLink(r) + kWlChannel), 0);
    r[0] = fen::Ld16(r, WlLink(r) + kWlChannel);
    FEN_POP_RETURN(kR4);
}

// A channel of the set: the only one, or one at random among several; 0 for
// an empty set.
FEN_FUNC(Ov2WlChannelChoose) {
    FEN_CYCLES(4);
    r[1] = 0; // count
    r[2] = 0; // last
    for (r[3] = 0; r[3] < kChannels; r[3]++) {
        FEN_CYCLES(5);
        if (r[0] & 1u << r[3]) {
            r[1]++;
            r[2] = r[3] + 1;
        }
    }
    FEN_CYCLES(2);
    if (r[1] <= 1) {
        r[0] = r[2];
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    r[12] = WlLink(r);
    r[2] = fen::Ld32(r, r[12] + kWlSeed) * fen::Ld32(r, kSeedFactorChoosePool) + kSeedIncrement;
    fen::St32(r, r[12] + kWlSeed, r[2]);
    r[2] = ((r[2] & 0xFF) * r[1]) >> 8;
    for (r[3] = 0; r[3] < kChannels; r[3]++) {
        FEN_CYCLES(5);
        if (r[0] & 1u << r[3]) {
            if (r[2] == 0) {
                r[0] = r[3] + 1;
                FEN_RETURN_LR();
            }
            r[2]--;
        }
    }
    r[0] = 0;
    FEN_RETURN_LR();
}

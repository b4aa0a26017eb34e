// The small mode's two fade channels: one fade record of the main program's
// fade service per screen, whose level goes to display-settings word 0 or 1.
// Channel 1 is started at once through routines the pools name; channel 0's
// starters and steps are the overlay's own.
#include "game/overlays/ov34/layout.h"

using namespace ov34;

namespace {
constexpr u32 kInitRecordPools[2] = {0x022DC770, 0x022DC774}, kStopRecordPools[2] = {0x022DC790, 0x022DC794};
// The channel-1 starters' and the busy test's words: target routine, record.
constexpr u32 kSetATargetPool = 0x022DC968, kSetARecordPool = 0x022DC96C;
constexpr u32 kSetB2TargetPool = 0x022DC984, kSetB2RecordPool = 0x022DC988;
constexpr u32 kBusyTargetPool = 0x022DC9C4, kBusyRecordPool = 0x022DC9C8;
// The fade service's start levels: 0 neutral, 1 dark, 2 bright.
constexpr u32 kStartNeutral = 0, kStartDark = 1, kStartBright = 2;
constexpr u32 kModeB2 = 2;
} // namespace

// Starts both channels over fresh layers, then sets each at its screen's
// current level.
FEN_FUNC(Ov34FadeInit) {
    FEN_CYCLES(6);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kInitRecordPools[0]);
    r[1] = 1;
    FEN_CALL(FadeStartWithLayer);
    r[0] = fen::Ld32(r, kInitRecordPools[1]);
    r[1] = 1;
    FEN_CALL_NTH(FadeStartWithLayer, 2);
    FEN_CALL(Ov34Fade0Reset);
    FEN_CALL(Ov34Fade1Reset);
    FEN_POP_RETURN(kR3);
}

// Stops both channels and gives their layers back.
FEN_FUNC(Ov34FadeStop) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = fen::Ld32(r, kStopRecordPools[0]);
    FEN_CALL(FadeStop);
    r[0] = fen::Ld32(r, kStopRecordPools[1]);
    FEN_CALL_NTH(FadeStop, 2);
    FEN_POP_RETURN(kR3);
}

// Channel 1 at the start level that matches display-settings word 1.
FEN_FUNC(Ov34Fade1Reset) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = 1;
    FEN_CALL(DispSettingGetWord);
    FEN_CYCLES(6);
    r[1] = r[0] == kLevelBright ? kStartBright : r[0] == kLevelDark ? kStartDark : kStartNeutral;
    r[0] = fen::Ld32(r, kSetARecordPool);
    FEN_CALL(FadeStart);
    FEN_POP_RETURN(kR3);
}

// Channel 1, kind A over r0 frames; the target returns to our caller.
FEN_FUNC(Ov34Fade1SetA) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Ld32(r, kSetARecordPool);
    r[12] = fen::Ld32(r, kSetATargetPool);
    FEN_JUMP(r[12]);
}

// Channel 1, kind B mode 2 over r0 frames.
FEN_FUNC(Ov34Fade1SetB2) {
    FEN_CYCLES(6);
    r[2] = r[0];
    r[1] = kModeB2;
    r[0] = fen::Ld32(r, kSetB2RecordPool);
    r[12] = fen::Ld32(r, kSetB2TargetPool);
    FEN_JUMP(r[12]);
}

// Nonzero while channel 1 still moves.
FEN_FUNC(Ov34Fade1Busy) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kBusyRecordPool);
    r[12] = fen::Ld32(r, kBusyTargetPool);
    FEN_JUMP(r[12]);
}

// Channel 0's level to display-settings word 0.
FEN_FUNC(Ov34Fade0Apply) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = 0;
    FEN_CALL(DispSettingSetWord);
    FEN_POP_RETURN(kR3);
}

// Channel 1's level to display-settings word 1.
FEN_FUNC(Ov34Fade1Apply) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[1] = r[0];
    r[0] = 1;
    FEN_CALL(DispSettingSetWord);
    FEN_POP_RETURN(kR3);
}

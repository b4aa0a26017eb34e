// Small building blocks of the per-action code: the existence test's copies,
// the id-byte classifiers, the data byte +0xBC class, two veneers, the
// leader's action halfword, the mode-end test of the turn loop and the
// deduction from the current slot word with its sound.
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kVeneer2ef9bcTargetPool = 0x022EF9C4, kVeneer2f0848TargetPool = 0x022F0858;
constexpr u32 kDeductSoundPool = 0x022F07D4;
// Low id bytes 1 to 4, and 16 to 20.
constexpr u32 kRange1to4Last = 3, kRangeF0Bias = 0xF0, kRangeF0Last = 4;
// Data byte +0xBC values 0..20; 7 and 9 to 15 are the class.
constexpr u32 kByteBCLast = 20;
constexpr u32 kByteBCClass = 1u << 7 | 1u << 9 | 1u << 10 | 1u << 11 | 1u << 12 | 1u << 13 | 1u << 14 | 1u << 15;
} // namespace

FEN_FUNC(IdRange1to4Check) {
    FEN_CYCLES(4);
    r[0] = ((r[0] - 1) & 0xFF) <= kRange1to4Last ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(IdRangeF0Check) {
    FEN_CYCLES(4);
    r[0] = ((r[0] + kRangeF0Bias) & 0xFF) <= kRangeF0Last ? 1 : 0;
    FEN_RETURN_LR();
}

FEN_FUNC(DataByteBCCheck) {
    FEN_CYCLES(5);
    r[0] = fen::Ld8(r, fen::Ld32(r, r[0] + kEntData) + kDataByteBC);
    if (r[0] > kByteBCLast) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(3);
    r[0] = (kByteBCClass >> r[0]) & 1;
    FEN_RETURN_LR();
}

FEN_FUNC(ReturnTrue) {
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Every register passed on to the routine of its pool word.
FEN_FUNC(Veneer2ef9bc) {
    FEN_CYCLES(3);
    r[12] = fen::Ld32(r, kVeneer2ef9bcTargetPool);
    FEN_JUMP(r[12]);
}

FEN_FUNC(Veneer2f0848) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 0;
    r[12] = fen::Ld32(r, kVeneer2f0848TargetPool);
    FEN_JUMP(r[12]);
}

// No leader test: LeaderDataBlock must find one.
FEN_FUNC(LeaderDataField4AAddr) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(LeaderDataBlock);
    FEN_CYCLES(2);
    r[0] += kDataAction;
    FEN_POP_RETURN(0);
}

FEN_FUNC(LeaderDataField4A) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(LeaderDataBlock);
    FEN_CYCLES(3);
    r[0] = fen::Ld16(r, r[0] + kDataAction);
    FEN_POP_RETURN(0);
}

// The leader-state result as it stands, else the mode-end flag.
FEN_FUNC(ModeEndPending) {
    FEN_CYCLES(2);
    fen::Push(r, kLr);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(0);
    FEN_CYCLES(3);
    r[0] = fen::Ld8(r, ModeState(r) + kMsRestoredNoTurns);
    FEN_POP_RETURN(0);
}

// The slot word less r0, then the sound of the pool.
FEN_FUNC(SlotWordDeduct) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = 0u - r[0];
    FEN_CALL(GameSlotWordCall);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kDeductSoundPool);
    FEN_CALL(SndVeneer17c80);
    FEN_POP_RETURN(0);
}

// Overlay 2's entry, its main routine with the frame loop, and the step
// control record's accessors: the application's screens are step routines
// that name their successor here and hand small values over in two pairs.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kWorkAreaSizePool = 0x0232955C; // bytes of the work area taken from the game heap
constexpr u32 kWorkAreaKind = 8;
constexpr u32 kGlueValuePool = 0x02338954; // the overlay-0 glue word's value while overlay 2 runs
constexpr u32 kFirstStepPool = 0x02338958;

constexpr u32 kModeLast = 6;
constexpr u32 kFlagsSubKind = 15, kFlagsModeZero = 0x10, kFlagsAltData = 0x20;
} // namespace

// Entered through a stored pointer by the overlay's loader: quiets overlay 0's
// link, runs the application over a 32-byte aligned work area and frees it.
FEN_FUNC(Ov2StartUp) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    FEN_CALL_OVERLAY(SvcqLinkShutdown);
    FEN_CYCLES(1);
    FEN_CALL_OVERLAY(Ovl0StartHook);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kWorkAreaSizePool);
    r[1] = kWorkAreaKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    r[0] = (r[4] + 31) & ~31u;
    r[1] = 1;
    r[2] = 0;
    FEN_CALL(Ov2Main);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    FEN_POP_RETURN(kR4);
}

// The application: mode check, set-up, one step per frame until a step asks
// for the end, teardown. -1 when the mode or the flag word is refused.
FEN_FUNC(Ov2Main) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = fen::Ld32(r, kMainStepControlPool);
    fen::St32(r, r[4] + kStepArea, r[0]);
    r[0] = r[1];
    r[1] = r[2];
    FEN_CALL(Ov2ModeCheck);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = ~0u;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CALL_OVERLAY(SysgGlueWordB);
    FEN_CYCLES(3);
    r[5] = r[0];
    r[0] = fen::Ld32(r, kGlueValuePool);
    FEN_CALL_OVERLAY_NTH(SysgGlueWordSet, 1);
    FEN_CYCLES(2);
    r[0] = 0;
    fen::St8(r, r[4] + kStepEnd, r[0]);
    FEN_CALL(Ov2InitSystem);
    FEN_CYCLES(1);
    FEN_CALL(Ov2InitDisplay);
    FEN_CYCLES(1);
    FEN_CALL(Ov2InitSound);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kFirstStepPool);
    FEN_CALL(Ov2SetNextStep);
    for (;;) {
        FEN_CYCLES(1);
        FEN_CALL(Ov2InputPoll);
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[4] + kStepCurrent);
        FEN_CALL_ADDRESS(r[0]);
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(Ov2TaskQueueRun);
        FEN_CYCLES(1);
        FEN_CALL(Ov2LidWatch);
        FEN_CYCLES(1);
        FEN_CALL(Ov2PmValueKeep);
        FEN_CYCLES(1);
        FEN_CALL(SysWaitVBlank);
        FEN_CYCLES(4);
        r[0] = fen::Ld8(r, r[4] + kStepEnd);
        if (r[0] != 0) break;
    }
    FEN_CALL(Ov2Shutdown);
    FEN_CYCLES(2);
    r[0] = r[5];
    FEN_CALL_OVERLAY_NTH(SysgGlueWordSet, 2);
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Keeps the mode and the flag word, then accepts modes 0 to 6 with a sub-kind
// of 0 or 1, bit 5 clear and bit 4 set exactly for mode 0.
FEN_FUNC(Ov2ModeCheck) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, kSetNextStepPool);
    fen::St8(r, r[2] + kStepMode, r[0]);
    fen::St32(r, r[2] + kStepFlags, r[1]);
    const bool refused = static_cast<s32>(r[0]) < 0 || static_cast<s32>(r[0]) > static_cast<s32>(kModeLast) ||
                         (r[1] & kFlagsSubKind) > 1 || (r[1] & kFlagsAltData) != 0 ||
                         (r[0] != 0 && (r[1] & kFlagsModeZero) != 0) || (r[0] == 0 && (r[1] & kFlagsModeZero) == 0);
    FEN_CYCLES(8);
    r[0] = refused ? 0 : 1;
    FEN_RETURN_LR();
}

// The step that runs from the next frame on.
FEN_FUNC(Ov2SetNextStep) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetNextStepPool);
    fen::St32(r, r[1] + kStepCurrent, r[0]);
    FEN_RETURN_LR();
}

namespace {
// The pair at `pair`: (r0, r1) stored.
FEN_INLINE void SetPair(u32* r, u32 pair) {
    r[2] = fen::Ld32(r, kSetNextStepPool);
    fen::St32(r, r[2] + pair, r[0]);
    fen::St32(r, r[2] + pair + 4, r[1]);
}
// The pair at `pair` copied to the words r0 and r1 name, each only when given.
FEN_INLINE void GetPair(u32* r, u32 pair) {
    r[2] = fen::Ld32(r, kSetNextStepPool);
    if (r[0] != 0) {
        r[3] = fen::Ld32(r, r[2] + pair);
        fen::St32(r, r[0], r[3]);
    }
    if (r[1] != 0) {
        r[2] = fen::Ld32(r, r[2] + pair + 4);
        fen::St32(r, r[1], r[2]);
    }
}
} // namespace

FEN_FUNC(Ov2SetPairA) {
    FEN_CYCLES(6);
    SetPair(r, kStepPairA);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GetPairA) {
    FEN_CYCLES(9);
    GetPair(r, kStepPairA);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SetPairB) {
    FEN_CYCLES(6);
    SetPair(r, kStepPairB);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2GetPairB) {
    FEN_CYCLES(9);
    GetPair(r, kStepPairB);
    FEN_RETURN_LR();
}

// The mode the application was entered with.
FEN_FUNC(Ov2Byte0) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kByte0Pool);
    r[0] = fen::Ld8(r, r[0] + kStepMode);
    FEN_RETURN_LR();
}

// The flag word's sub-kind.
FEN_FUNC(Ov2WordGetA) {
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, kWordGetAPool);
    r[0] = fen::Ld32(r, r[0] + kStepFlags) & kFlagsSubKind;
    FEN_RETURN_LR();
}

// Whether any bit of the mask is among the flag word's option bits (bit 4 up).
FEN_FUNC(Ov2TestFlagBit) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kSetNextStepPool);
    r[1] = fen::Ld32(r, r[1] + kStepFlags);
    r[0] = (r[0] & fen::Lsr(r[1], 4)) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Leaves the frame loop after the pass that is running.
FEN_FUNC(Ov2RequestEnd) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSetNextStepPool);
    r[0] = 1;
    fen::St8(r, r[1] + kStepEnd, r[0]);
    FEN_RETURN_LR();
}

// The mode's character in the link parameter block: '1' + mode, except '8'
// for mode 6 and '7' for mode 1 without the alternative data bit.
FEN_FUNC(Ov2ModeChar) {
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kSetNextStepPool);
    r[0] = fen::Ld8(r, r[1] + kStepMode);
    if (r[0] == 6) {
        FEN_CYCLES(2);
        r[0] = '8';
        FEN_RETURN_LR();
    }
    if (r[0] == 1) {
        FEN_CYCLES(3);
        r[2] = fen::Ld32(r, r[1] + kStepFlags);
        if ((r[2] & kFlagsAltData) == 0) {
            r[0] = '7';
            FEN_RETURN_LR();
        }
    }
    FEN_CYCLES(3);
    r[0] = (r[0] + '1') & 0xFF;
    FEN_RETURN_LR();
}

// Keeps the power manager's value at 15 while the application runs; a refused
// read is asked again in the next frame.
FEN_FUNC(Ov2PmValueKeep) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = r[fen::SP];
    FEN_CALL(SysPmValueGet);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = fen::Ld32(r, r[fen::SP]);
        if (r[0] != 15) {
            r[0] = 15;
            FEN_CALL(SysPmValueSet);
        }
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

// Buttons, then touch, into the input record the steps read.
FEN_FUNC(Ov2InputPoll) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(Ov2KeyInput);
    FEN_CYCLES(1);
    FEN_CALL(Ov2TouchInput);
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR3);
}

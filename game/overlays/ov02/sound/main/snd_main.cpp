// The sound layer's three entries: the once-only start-up, the frame step
// (take back what the ARM7 finished, run the updates, send one batch) and
// the stop-all that waits until the ARM7 has stopped everything; and the
// effect-id entry the screens and panels start their short sequences with.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kSndStatePool = 0x0232BD8C, kSleepRoutineAPool = 0x0232BD90, kSleepRoutineBPool = 0x0232BD94,
              kSleepRecordAPool = 0x0232BD98, kSleepRecordBPool = 0x0232BD9C;
// Ov2SndState: the end-of-start-up byte and word, the started word, the two sleep callbacks.
constexpr u32 kStateByte0 = 0, kStateWord4 = 4, kStateStarted = 12, kStateSleepA = 16, kStateSleepB = 28;
constexpr u32 kSleepRoutine = 0, kSleepArgument = 4;
constexpr u32 kEffectBlockPool = 0x023480FC, kEffectTargetPool = 0x02348100, kSoundBlockHandle = 148;
} // namespace

// A second call changes nothing.
FEN_FUNC(Ov2SndInit) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kSndStatePool);
    if (fen::Ld32(r, r[4] + kStateStarted) != 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kStateStarted, 1);
    FEN_CALL(SysArm7CmdInit);
    FEN_CYCLES(8);
    fen::St32(r, r[4] + kStateSleepA + kSleepRoutine, fen::Ld32(r, kSleepRoutineAPool));
    fen::St32(r, r[4] + kStateSleepA + kSleepArgument, 0);
    fen::St32(r, r[4] + kStateSleepB + kSleepRoutine, fen::Ld32(r, kSleepRoutineBPool));
    fen::St32(r, r[4] + kStateSleepB + kSleepArgument, 0);
    r[0] = fen::Ld32(r, kSleepRecordAPool);
    FEN_CALL(SysPmCallbackAddA);
    FEN_CYCLES(1);
    r[0] = fen::Ld32(r, kSleepRecordBPool);
    FEN_CALL(SysPmCallbackAddB);
    FEN_CALL(Ov2SndHwMaskReset);
    FEN_CALL(Ov2SndCaptureReset);
    FEN_CALL(Ov2SndPlayerPoolInit);
    FEN_CYCLES(4);
    fen::St8(r, r[4] + kStateByte0, 0xFF);
    fen::St32(r, r[4] + kStateWord4, 1);
    FEN_POP_RETURN(kR4);
}

// The done tag is brought up to date before the updates look at it; what
// they post goes out as one batch, or stays pending while 8 are out.
FEN_FUNC(Ov2SndFrame) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    do {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_CALL(SysArm7CmdWait);
    } while (r[0] != 0);
    FEN_CALL(Ov2SndPlayersFrame);
    FEN_CALL(Ov2SndCaptureFrame);
    FEN_CALL(Ov2SndStrmFrame);
    FEN_CYCLES(1);
    r[0] = 0;
    FEN_CALL(SysArm7CmdFlush);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndStopAllSync) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(Ov2SndCapturePause);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = 0;
    r[2] = 0;
    r[3] = 0;
    FEN_CALL(SysArm7Cmd13);
    FEN_CALL(SysArm7CmdCurrentTag);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = 1;
    FEN_CALL(SysArm7CmdFlush);
    r[0] = r[4];
    FEN_CALL(SysArm7CmdWaitTag);
    FEN_POP_RETURN(kR4);
}

// Starts sequence `id` of sequence archive 0 on the sound block's handle:
// the handle's address is passed, never the word stored there.
FEN_FUNC(Ov2ObjectField148) {
    FEN_CYCLES(6);
    r[2] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kEffectBlockPool)) + kSoundBlockHandle;
    r[1] = 0;
    FEN_JUMP(fen::Ld32(r, kEffectTargetPool));
}

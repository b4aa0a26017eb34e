// The sound layer's shared pieces: giving hardware resources back, the
// catch-up wait on the ARM7 command queue, and the linear fader that player
// and stream volumes move with. Nothing here touches a sound register; the
// ARM7 learns everything through posted commands.
#include "game/declarations/hooks.h"
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kVeneer2be08TargetPool = 0x0232BE10;
} // namespace

// Only reached through its word by code that no translation calls; the
// target is whatever the image names.
FEN_FUNC(Ov2SndVeneer2be08) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, kVeneer2be08TargetPool));
}

FEN_FUNC(Ov2SndHwMaskReset) {
    FEN_CYCLES(7);
    r[1] = fen::Ld32(r, kSndMasksResetPool);
    r[0] = 0;
    fen::St32(r, r[1] + kSndMaskChannels, r[0]);
    fen::St32(r, r[1] + kSndMaskCapture, r[0]);
    fen::St32(r, r[1] + kSndMaskAlarm, r[0]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndChannelsUnlock) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    if (r[4] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    r[1] = 0;
    FEN_CALL(SysArm7Cmd27);
    FEN_CYCLES(6);
    r[1] = fen::Ld32(r, kSndMasksUnlockPool);
    r[0] = fen::Ld32(r, r[1] + kSndMaskChannels) & ~r[4];
    fen::St32(r, r[1] + kSndMaskChannels, r[0]);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndCaptureRelease) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kSndMaskCapturePool);
    r[1] = fen::Ld32(r, r[2]) & ~r[0];
    fen::St32(r, r[2], r[1]);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndAlarmRelease) {
    FEN_CYCLES(6);
    r[2] = fen::Ld32(r, kSndMasksAlarmPool);
    // A register shift counts the low byte only; 32 and above shift the bit out.
    const u32 n = r[0] & 0xFF;
    r[1] = n < 32 ? 1u << n : 0;
    r[0] = fen::Ld32(r, r[2] + kSndMaskAlarm) & ~r[1];
    fen::St32(r, r[2] + kSndMaskAlarm, r[0]);
    FEN_RETURN_LR();
}

// Returns once everything posted before it has been carried out: the tag is
// read before the flush, so it names the batch the flush sends.
FEN_FUNC(Ov2SndSync) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(SysArm7CmdCurrentTag);
    FEN_CYCLES(2);
    r[4] = r[0];
    r[0] = 1;
    FEN_CALL(SysArm7CmdFlush);
    FEN_CYCLES(2);
    r[0] = r[4];
    FEN_CALL(SysArm7CmdWaitTag);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndFaderInit) {
    FEN_CYCLES(6);
    r[1] = 0;
    fen::St32(r, r[0] + kFaderOrigin, r[1]);
    fen::St32(r, r[0] + kFaderTarget, r[1]);
    fen::St32(r, r[0] + kFaderCounter, r[1]);
    fen::St32(r, r[0] + kFaderFrames, r[1]);
    FEN_RETURN_LR();
}

// Starts from the value the fader stands at, so a move begun during another
// carries on from where the old one stood.
FEN_FUNC(Ov2SndFaderSet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = r[2];
    FEN_CALL(Ov2SndFaderGet);
    FEN_CYCLES(7);
    fen::St32(r, r[6] + kFaderOrigin, r[0]);
    fen::St32(r, r[6] + kFaderTarget, r[5]);
    fen::St32(r, r[6] + kFaderFrames, r[4]);
    r[0] = 0;
    fen::St32(r, r[6] + kFaderCounter, r[0]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndFaderGet) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    r[2] = fen::Ld32(r, r[4] + kFaderCounter);
    r[1] = fen::Ld32(r, r[4] + kFaderFrames);
    if (static_cast<s32>(r[2]) >= static_cast<s32>(r[1])) {
        FEN_CYCLES(2);
        r[0] = fen::Ld32(r, r[4] + kFaderTarget);
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(5);
    r[3] = fen::Ld32(r, r[4] + kFaderOrigin);
    r[0] = fen::Ld32(r, r[4] + kFaderTarget);
    // The product wraps in 32 bits as the multiply leaves it; the divider truncates.
    r[0] = (r[0] - r[3]) * r[2];
    FEN_CALL(HookDivS32);
    FEN_CYCLES(3);
    r[0] += fen::Ld32(r, r[4] + kFaderOrigin);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndFaderStep) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kFaderCounter);
    r[2] = fen::Ld32(r, r[0] + kFaderFrames);
    if (static_cast<s32>(r[1]) < static_cast<s32>(r[2])) fen::St32(r, r[0] + kFaderCounter, r[1] + 1);
    FEN_RETURN_LR();
}

FEN_FUNC(Ov2SndFaderDone) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[0] + kFaderCounter);
    r[2] = fen::Ld32(r, r[0] + kFaderFrames);
    r[0] = static_cast<s32>(r[1]) >= static_cast<s32>(r[2]) ? 1 : 0;
    FEN_RETURN_LR();
}

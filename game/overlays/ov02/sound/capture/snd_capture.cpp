// The capture: its volume fader, its stop (giving the channels, capture
// units and alarm back), and the pause and resume around a stop-all. Every
// routine acts only while the control record's active word is set.
#include "game/overlays/ov02/layout.h"

using namespace ov02;

namespace {
constexpr u32 kKindFader = 0, kKindUndoSetUp = 1;
// 1 << alarm as a register shift gives it; no alarm (negative) gives none.
FEN_INLINE u32 AlarmMask(u32 alarm) {
    if (static_cast<s32>(alarm) < 0) return 0;
    return (alarm & 0xFF) < 32 ? 1u << (alarm & 0xFF) : 0;
}
FEN_INLINE bool Active(u32* r, u32 pool) { return fen::Ld32(r, fen::Ld32(r, pool) + kCapCtlActive) != 0; }

// Command 13 for the capture's channels, units and alarm.
fen::Flow PostStop(fen::Frame& f, u32* r, u32 cap) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, cap + kCapChannels);
    r[1] = fen::Ld32(r, cap + kCapUnits);
    r[2] = AlarmMask(fen::Ld32(r, cap + kCapAlarm));
    r[3] = 0;
    FEN_CALL(SysArm7Cmd13);
    return fen::Flow::Next;
}
// Waits until the ARM7 has carried out everything posted so far.
fen::Flow CatchUp(fen::Frame& f, u32* r) {
    FEN_CYCLES(3);
    FEN_CALL(SysArm7CmdCurrentTag);
    r[5] = r[0];
    r[0] = 1;
    FEN_CALL(SysArm7CmdFlush);
    r[0] = r[5];
    FEN_CALL(SysArm7CmdWaitTag);
    return fen::Flow::Next;
}
} // namespace

FEN_FUNC(Ov2SndCaptureReset) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kCapCtlPoolReset);
    r[0] = 0;
    fen::St32(r, r[1] + kCapCtlWord0, r[0]);
    fen::St32(r, r[1] + kCapCtlActive, r[0]);
    FEN_RETURN_LR();
}

// Kind 0 only: the fader's volume, or the stop in the frame the fade ends.
FEN_FUNC(Ov2SndCaptureFrame) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (!Active(r, kCapCtlPoolFrame)) FEN_POP_RETURN(kR4);
    r[4] = fen::Ld32(r, kCapPoolFrame);
    if (fen::Ld32(r, r[4] + kCapKind) != kKindFader) FEN_POP_RETURN(kR4);
    FEN_CYCLES(1);
    r[0] = r[4] + kCapFader;
    FEN_CALL(Ov2SndFaderStep);
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kCapStopAtFadeEnd) != 0) {
        r[0] = r[4] + kCapFader;
        FEN_CALL(Ov2SndFaderDone);
        if (r[0] != 0) {
            FEN_CALL(Ov2SndCaptureStop);
            FEN_POP_RETURN(kR4);
        }
    }
    FEN_CYCLES(1);
    r[0] = r[4] + kCapFader;
    FEN_CALL(Ov2SndFaderGet);
    FEN_CYCLES(3);
    r[1] = static_cast<u32>(static_cast<s32>(r[0]) >> 8);
    if (r[1] == fen::Ld32(r, r[4] + kCapVolume)) FEN_POP_RETURN(kR4);
    FEN_CYCLES(3);
    fen::St32(r, r[4] + kCapVolume, r[1]);
    r[0] = fen::Ld32(r, r[4] + kCapChannels);
    r[2] = 0;
    FEN_CALL(SysArm7Cmd20);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov2SndCaptureStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (!Active(r, kCapCtlPoolStop)) FEN_POP_RETURN(kR4 | kR5 | kR6);
    r[4] = fen::Ld32(r, kCapPoolStop);
    r[6] = fen::Ld32(r, r[4] + kCapAlarm);
    FEN_DO(PostStop(f, r, r[4]));
    if (static_cast<s32>(r[6]) >= 0) {
        FEN_DO(CatchUp(f, r));
        // Whatever the alarm left in the queue is stale once the ARM7 has stopped.
        do {
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, kCapQueuePool);
            r[1] = 0;
            r[2] = 0;
            FEN_CALL(SysMessageReceive);
        } while (r[0] != 0);
    }
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCapUnits);
    if (r[0] != 0) FEN_CALL(Ov2SndCaptureRelease);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, r[4] + kCapLocked);
    if (r[0] != 0) FEN_CALL(Ov2SndChannelsUnlock);
    FEN_CYCLES(1);
    if (static_cast<s32>(r[6]) >= 0) {
        r[0] = r[6];
        FEN_CALL(Ov2SndAlarmRelease);
    }
    FEN_CYCLES(2);
    if (fen::Ld32(r, r[4] + kCapKind) == kKindUndoSetUp) {
        r[0] = 0;
        r[1] = 0;
        r[2] = 0;
        r[3] = 0;
        FEN_CALL(SysArm7Cmd25);
    }
    FEN_CYCLES(2);
    fen::St32(r, r[4] + kCapWord0, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov2SndCapturePause) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kLr);
    if (!Active(r, kCapCtlPoolPause)) FEN_POP_RETURN(kR4 | kR5);
    r[4] = fen::Ld32(r, kCapPoolPause);
    FEN_DO(PostStop(f, r, r[4]));
    FEN_DO(CatchUp(f, r));
    FEN_POP_RETURN(kR4 | kR5);
}

// Starts again on cleared buffers, flushed from the cache for the capture units.
FEN_FUNC(Ov2SndCaptureResume) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (!Active(r, kCapCtlPoolResume)) FEN_POP_RETURN(kR4);
    r[4] = fen::Ld32(r, kCapPoolResume);
    fen::St32(r, r[4] + kCapWord28, 0);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kCapBufferA);
    r[2] = fen::Ld32(r, r[4] + kCapBufferBytes);
    FEN_CALL_NTH(SysCpuFill32, 1);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = fen::Ld32(r, r[4] + kCapBufferB);
    r[2] = fen::Ld32(r, r[4] + kCapBufferBytes);
    FEN_CALL_NTH(SysCpuFill32, 2);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kCapBufferA);
    r[1] = fen::Ld32(r, r[4] + kCapBufferBytes);
    FEN_CALL_NTH(SysDCacheFlushRange, 1);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kCapBufferB);
    r[1] = fen::Ld32(r, r[4] + kCapBufferBytes);
    FEN_CALL_NTH(SysDCacheFlushRange, 2);
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4] + kCapChannels);
    r[1] = fen::Ld32(r, r[4] + kCapUnits);
    r[2] = AlarmMask(fen::Ld32(r, r[4] + kCapAlarm));
    r[3] = 0;
    FEN_CALL(SysArm7Cmd12);
    FEN_POP_RETURN(kR4);
}

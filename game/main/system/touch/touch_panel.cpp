// Touch-panel client: sample requests to the ARM7 over FIFO tag 6, the request
// state record, and the two-point calibration from raw controller values to
// screen pixels on the hardware divider.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;

constexpr u32 kTouchTag = 6;

// TpState offsets.
constexpr u32 kGuard = 0, kCallback = 4, kSample = 8, kAutoWord = 16, kAutoParam = 18, kAutoBuffer = 20,
              kAutoCount = 24, kX0 = 28, kXDot = 32, kXInverse = 36, kY0 = 40, kYDot = 44, kYInverse = 48,
              kCalibrated = 52, kUnused54 = 54, kErrors = 56, kBusy = 58;
// Request bits in the error and busy halfwords, and the callback's command.
constexpr u32 kSingle = 1, kAutoStart = 2;
constexpr u32 kResultNotSent = 4;

// TpSample and TpCalibration offsets.
constexpr u32 kSampleX = 0, kSampleY = 2, kSampleTouch = 4, kSampleValid = 6;
constexpr u32 kCalX0 = 0, kCalY0 = 2, kCalXDot = 4, kCalYDot = 6;

// Touch calibration points in the user settings.
constexpr u32 kRawX1 = 88, kRawY1 = 90, kScreenX1 = 92, kScreenY1 = 93, kRawX2 = 94, kRawY2 = 96, kScreenX2 = 98,
              kScreenY2 = 99;

// Divider registers relative to DIVCNT.
constexpr u32 kDivNumer = 0x10, kDivDenom = 0x18, kDivBusy = 0x8000;

// The divider, at its hardware address.
constexpr u32 kDivCnt = 0x04000280, kDivResult = 0x040002A0;

// Literal-pool words. Every routine here reads TpState through the reply
// handler's word, which holds the same address; the user settings come through
// the owner-profile reader's word, the same settings block. The reply handler's
// own address is the pool value TpInit hands to the FIFO. The auto-sampling
// stop word is not known, so TpAutoSamplingStop stays with the interpreter.
constexpr u32 kPoolTpState = 0x020811E4;
constexpr u32 kPoolUserSettings = 0x0207BA88;

// 32/32 signed division started on the divider (mode 0, denominator high word 0).
inline void DividerStart(u32* r, u32 divCnt, u32 numerator, u32 denominator) {
    fen::St16(r, divCnt, 0);
    fen::St32(r, divCnt + kDivNumer, numerator);
    fen::St32(r, divCnt + kDivDenom, denominator);
    fen::St32(r, divCnt + kDivDenom + 4, 0);
}
inline void DividerWait(u32* r, u32 divCnt) {
    while (fen::Ld16(r, divCnt) & kDivBusy) FEN_CYCLES(4);
}
inline void SetBits16(u32* r, u32 address, u32 bits) { fen::St16(r, address, fen::Ld16(r, address) | bits); }
inline void ClearBits16(u32* r, u32 address, u32 bits) { fen::St16(r, address, fen::Ld16(r, address) & ~bits); }
} // namespace

// One-time set-up: clears the request state and registers the reply handler.
FEN_FUNC(TpInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kPoolTpState);
    if (fen::Ld16(r, r[4] + kGuard) != 0) {
        FEN_CYCLES(4);
        FEN_POP_RETURN(1u << 4);
    }
    fen::St16(r, r[4] + kGuard, 1);
    FEN_CALL(SysFifoInitForward);
    FEN_CYCLES(9);
    r[0] = 0;
    fen::St16(r, r[4] + kAutoWord, r[0]);
    fen::St32(r, r[4] + kCallback, r[0]);
    fen::St32(r, r[4] + kAutoBuffer, r[0]);
    fen::St16(r, r[4] + kUnused54, r[0]);
    fen::St16(r, r[4] + kCalibrated, r[0]);
    fen::St16(r, r[4] + kBusy, r[0]);
    fen::St16(r, r[4] + kErrors, r[0]);
    do {
        FEN_CYCLES(3);
        r[0] = kTouchTag, r[1] = 1;
        FEN_CALL(SysFifoIsRemoteTagReady);
    } while (r[0] == 0);
    FEN_CYCLES(3);
    r[0] = kTouchTag;
    r[1] = TpReplyHandler_routine.address;
    FEN_CALL(SysFifoSetCallback);
    FEN_POP_RETURN(1u << 4);
}

// Builds the calibration from the user settings' two points; zeroes it when
// they are missing or unusable. Always returns 1.
FEN_FUNC(TpCalibrationLoad) {
    FEN_CYCLES(16);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[fen::SP] -= 0x14;
    r[4] = r[0];
    r[5] = fen::Ld32(r, kPoolUserSettings);
    r[1] = fen::Ld16(r, r[5] + kRawX1);
    r[2] = fen::Ld16(r, r[5] + kRawY1);
    r[3] = fen::Ld8(r, r[5] + kScreenX1);
    r[12] = fen::Ld16(r, r[5] + kRawX2);
    r[14] = fen::Ld16(r, r[5] + kRawY2);
    bool unusable = (r[1] | r[12] | r[2] | r[14]) == 0;
    if (!unusable) {
        FEN_CYCLES(8);
        fen::OutArg(r, 0, fen::Ld8(r, r[5] + kScreenY1));
        fen::OutArg(r, 1, r[12]);
        fen::OutArg(r, 2, r[14]);
        fen::OutArg(r, 3, fen::Ld8(r, r[5] + kScreenX2));
        fen::OutArg(r, 4, fen::Ld8(r, r[5] + kScreenY2));
        r[0] = r[4];
        FEN_CALL(SysTpCalibrate);
        unusable = r[0] != 0;
    }
    if (unusable) {
        FEN_CYCLES(5);
        fen::St16(r, r[4] + kCalX0, 0);
        fen::St16(r, r[4] + kCalY0, 0);
        fen::St16(r, r[4] + kCalXDot, 0);
        fen::St16(r, r[4] + kCalYDot, 0);
    }
    FEN_CYCLES(5);
    r[0] = 1;
    r[fen::SP] += 0x14;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Applies a calibration (or none, r0 = 0): offsets, dot sizes and their inverses.
FEN_FUNC(TpCalibrationSet) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[4] = fen::Ld32(r, kPoolTpState);
    if (r[0] == 0) {
        FEN_CYCLES(4);
        fen::St16(r, r[4] + kCalibrated, 0);
        FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
    }
    r[5] = r[0];
    FEN_CALL(SysIrqDisable);
    r[6] = r[0];
    const u32 axes[2][5] = {{kCalX0, kCalXDot, kX0, kXDot, kXInverse}, {kCalY0, kCalYDot, kY0, kYDot, kYInverse}};
    for (const auto& axis : axes) {
        FEN_CYCLES(6);
        r[1] = fen::LdS16(r, r[5] + axis[1]);
        if (r[1] != 0) {
            FEN_CYCLES(10);
            fen::St32(r, r[4] + axis[2], fen::LdS16(r, r[5] + axis[0]));
            fen::St32(r, r[4] + axis[3], r[1]);
            r[2] = kDivCnt;
            DividerStart(r, r[2], 0x10000000, r[1]);
            DividerWait(r, r[2]);
            fen::St32(r, r[4] + axis[4], fen::Ld32(r, kDivResult));
        } else {
            FEN_CYCLES(4);
            fen::St32(r, r[4] + axis[2], 0);
            fen::St32(r, r[4] + axis[3], 0);
            fen::St32(r, r[4] + axis[4], 0);
        }
    }
    r[0] = r[6];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kCalibrated, 1);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// Asks the ARM7 for one sample; a refusal is reported to the request callback.
FEN_FUNC(TpSampleRequestAsync) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    FEN_CALL(SysIrqDisable);
    r[4] = r[0];
    r[0] = kTouchTag, r[1] = 0x03000000, r[2] = 0;
    FEN_CALL(SysFifoSend);
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, kPoolTpState);
    if (static_cast<s32>(r[0]) >= 0) {
        FEN_CYCLES(6);
        SetBits16(r, r[5] + kBusy, kSingle);
        ClearBits16(r, r[5] + kErrors, kSingle);
        r[0] = r[4];
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    r[0] = r[4];
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(6);
    SetBits16(r, r[5] + kErrors, kSingle);
    r[3] = fen::Ld32(r, r[5] + kCallback);
    if (r[3] != 0) {
        r[0] = 0, r[1] = kResultNotSent, r[2] = 0;
        FEN_CALL_ADDRESS(r[3]);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Hands out the last sample in screen pixels; 1 when the request failed.
FEN_FUNC(TpSampleFetch) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = fen::Ld32(r, kPoolTpState);
    if (fen::Ld16(r, r[1] + kErrors) & kSingle) {
        FEN_CYCLES(3);
        r[0] = 1;
        FEN_POP_RETURN(1u << 4);
    }
    FEN_CYCLES(6);
    r[4] = r[0];
    fen::St32(r, r[4], fen::Ld32(r, r[1] + kSample));
    fen::St32(r, r[4] + 4, fen::Ld32(r, r[1] + kSample + 4));
    r[1] = r[4];
    FEN_CALL(SysTpRawToScreen);
    FEN_CYCLES(3);
    r[0] = 0;
    FEN_POP_RETURN(1u << 4);
}

// Waits for the single-sample reply, then fetches it.
FEN_FUNC(TpSampleWaitResult) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[0];
    r[0] = kSingle;
    FEN_CALL(TpWaitBusy);
    r[0] = r[4];
    FEN_CALL(TpSampleFetch);
    FEN_POP_RETURN(1u << 4);
}

// Starts automatic sampling into a caller's buffer of samples.
FEN_FUNC(TpAutoSamplingStart) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 14);
    r[5] = fen::Ld32(r, kPoolTpState);
    r[4] = r[0];
    r[6] = r[1];
    fen::St32(r, r[5] + kAutoBuffer, r[2]);
    fen::St16(r, r[5] + kAutoWord, 0);
    fen::St16(r, r[5] + kAutoParam, r[1]);
    fen::St16(r, r[5] + kAutoCount, r[3]);
    for (r[12] = 0;; r[12]++) {
        FEN_CYCLES(3);
        fen::Subs(r, r[12], r[3]);
        if (!fen::LT(r)) break;
        fen::St16(r, r[2] + fen::Lsl(r[12], 3) + kSampleTouch, 0);
    }
    FEN_CALL(SysIrqDisable);
    r[fen::SP] -= 8;
    fen::St32(r, r[fen::SP], r[0]);
    r[0] = kTouchTag, r[1] = 0x02000100 | (r[6] & 0xFF), r[2] = 0;
    FEN_CALL_NTH(SysFifoSend, 1);
    bool sent = static_cast<s32>(r[0]) >= 0;
    if (sent) {
        FEN_CYCLES(4);
        r[0] = kTouchTag, r[1] = 0x01010000 | r[4], r[2] = 0;
        FEN_CALL_NTH(SysFifoSend, 2);
        sent = static_cast<s32>(r[0]) >= 0;
    }
    FEN_CYCLES(4);
    if (sent) {
        SetBits16(r, r[5] + kBusy, kAutoStart);
        ClearBits16(r, r[5] + kErrors, kAutoStart);
    }
    r[0] = fen::Ld32(r, r[fen::SP]);
    r[fen::SP] += 8;
    FEN_CALL(SysIrqRestore);
    if (!sent) {
        FEN_CYCLES(6);
        SetBits16(r, r[5] + kErrors, kAutoStart);
        r[3] = fen::Ld32(r, r[5] + kCallback);
        if (r[3] != 0) {
            r[0] = 1, r[1] = kResultNotSent, r[2] = 0;
            FEN_CALL_ADDRESS(r[3]);
        }
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6);
}

// The automatic-sampling word of the state.
FEN_FUNC(TpStateHalfword16) {
    FEN_CYCLES(5);
    r[0] = fen::Ld16(r, fen::Ld32(r, kPoolTpState) + kAutoWord);
    FEN_RETURN_LR();
}

// Two-point calibration: dot sizes (raw units per 256 pixels) and offsets from
// two raw/screen pairs; 1 when the points cannot make one.
FEN_FUNC(SysTpCalibrate) {
    constexpr u32 kSaved = 0xFF0u | 1u << 14; // r4-r11, LR
    FEN_CYCLES(20);
    fen::Push(r, kSaved);
    const u32 sy1 = fen::InArg(r, f, 0), rx2 = fen::InArg(r, f, 1), ry2 = fen::InArg(r, f, 2),
              sx2 = fen::InArg(r, f, 3), sy2 = fen::InArg(r, f, 4);
    r[4] = r[0], r[5] = r[1], r[6] = r[2], r[7] = r[3];
    r[8] = sy1, r[9] = rx2, r[10] = ry2, r[11] = sx2;
    const bool valid = r[5] < 4096 && r[6] < 4096 && r[9] < 4096 && r[10] < 4096 && r[7] < 256 && r[11] < 256 &&
                       r[8] < 192 && sy2 < 192 && r[7] != r[11] && r[8] != sy2 && r[5] != r[9] && r[6] != r[10];
    if (!valid) {
        FEN_CYCLES(4);
        r[0] = 1;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    r[fen::SP] -= 8; // IRQ state and the second screen y across the calls
    fen::St32(r, r[fen::SP] + 4, sy2);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    fen::St32(r, r[fen::SP], r[0]);
    r[12] = kDivCnt;
    DividerStart(r, r[12], fen::Lsl(r[5] - r[9], 8), r[7] - r[11]);
    DividerWait(r, r[12]);
    r[1] = fen::Ld32(r, kDivResult); // x dot
    DividerStart(r, r[12], fen::Lsl(r[6] - r[10], 8), r[8] - fen::Ld32(r, r[fen::SP] + 4));
    if (static_cast<s32>(r[1]) < -0x8000 || static_cast<s32>(r[1]) > 0x7FFF) {
        r[0] = fen::Ld32(r, r[fen::SP]);
        FEN_CALL_NTH(SysIrqRestore, 1);
        FEN_CYCLES(4);
        r[fen::SP] += 8;
        r[0] = 1;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kCalXDot, r[1]);
    r[2] = fen::Lsl(r[5] + r[9], 17) - fen::Lsl(fen::LdS16(r, r[4] + kCalXDot) * (r[7] + r[11]), 9);
    fen::St16(r, r[4] + kCalX0, fen::Asr(r[2], 16));
    DividerWait(r, r[12]);
    r[5] = fen::Ld32(r, kDivResult); // y dot
    r[0] = fen::Ld32(r, r[fen::SP]);
    FEN_CALL_NTH(SysIrqRestore, 2);
    FEN_CYCLES(4);
    const u32 sy2Kept = fen::Ld32(r, r[fen::SP] + 4);
    r[fen::SP] += 8;
    if (static_cast<s32>(r[5]) < -0x8000 || static_cast<s32>(r[5]) > 0x7FFF) {
        r[0] = 1;
        FEN_POP_RETURN(kSaved & ~(1u << 14));
    }
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kCalYDot, r[5]);
    r[2] = fen::Lsl(r[6] + r[10], 17) - fen::Lsl(fen::LdS16(r, r[4] + kCalYDot) * (r[8] + sy2Kept), 9);
    fen::St16(r, r[4] + kCalY0, fen::Asr(r[2], 16));
    r[0] = 0;
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Converts a raw sample to screen pixels with the calibration (in may be out).
FEN_FUNC(SysTpRawToScreen) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = fen::Ld32(r, kPoolTpState);
    if (fen::Ld16(r, r[4] + kCalibrated) == 0) {
        FEN_CYCLES(8);
        fen::St16(r, r[0] + kSampleX, fen::Ld16(r, r[1] + kSampleX));
        fen::St16(r, r[0] + kSampleY, fen::Ld16(r, r[1] + kSampleY));
        fen::St16(r, r[0] + kSampleTouch, fen::Ld16(r, r[1] + kSampleTouch));
        fen::St16(r, r[0] + kSampleValid, fen::Ld16(r, r[1] + kSampleValid));
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    FEN_CYCLES(6);
    r[2] = fen::Ld16(r, r[1] + kSampleTouch);
    fen::St16(r, r[0] + kSampleTouch, r[2]);
    fen::St16(r, r[0] + kSampleValid, fen::Ld16(r, r[1] + kSampleValid));
    if (r[2] == 0) {
        FEN_CYCLES(3);
        fen::St16(r, r[0] + kSampleX, 0);
        fen::St16(r, r[0] + kSampleY, 0);
        FEN_POP_RETURN(1u << 4 | 1u << 5);
    }
    const u32 axes[2][4] = {{kSampleX, kX0, kXInverse, 255}, {kSampleY, kY0, kYInverse, 191}};
    for (const auto& axis : axes) {
        FEN_CYCLES(12);
        r[2] = fen::Lsl(fen::Ld16(r, r[1] + axis[0]), 2) - fen::Ld32(r, r[4] + axis[1]);
        fen::SMull(r[3], r[5], r[2], fen::Ld32(r, r[4] + axis[2]));
        r[2] = fen::Lsr(r[3], 22) | fen::Lsl(r[5], 10);
        fen::St16(r, r[0] + axis[0], r[2]);
        r[2] = fen::LdS16(r, r[0] + axis[0]);
        if (static_cast<s32>(r[2]) < 0)
            fen::St16(r, r[0] + axis[0], 0);
        else if (static_cast<s32>(r[2]) > static_cast<s32>(axis[3]))
            fen::St16(r, r[0] + axis[0], axis[3]);
    }
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Spins while any of the masked requests is in flight (r0 unchanged).
FEN_FUNC(TpWaitBusy) {
    FEN_CYCLES(2);
    r[1] = fen::Ld32(r, kPoolTpState);
    do {
        FEN_CYCLES(4);
        r[2] = fen::Ld16(r, r[1] + kBusy);
    } while (r[2] & r[0]);
    FEN_RETURN_LR();
}

// Error bits of the masked requests.
FEN_FUNC(TpStatusGet) {
    FEN_CYCLES(5);
    r[0] &= fen::Ld16(r, fen::Ld32(r, kPoolTpState) + kErrors);
    FEN_RETURN_LR();
}

// The turn limit: the countdown with its warnings at 250, 150 and 50 turns
// left and its end, the stage messages with the view shake of the shake-type
// situations, the shake engine over its ROM table, and small accessors of the
// same stretch.
#include "game/declarations/hooks.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kStageWarn250 = 0, kStageWarn150 = 1, kStageWarn50 = 2, kStageOut = 3, kStageOver = 4;
constexpr u32 kTurnsWarn250 = 250, kTurnsWarn150 = 150, kTurnsWarn50 = 50;

// Situation rows: 12 bytes, type byte +0; type 5 shakes the view.
constexpr u32 kSituationTablePool = 0x022ECAD8, kSituationRowBytes = 12, kShakeType = 5;
// Stage messages 0..3 of the shake type, 0..2 of the others, then the fixed one.
constexpr u32 kShakeMessagePools = 0x022ECAE8, kStageMessagePools = 0x022ECADC, kOutMessage = 3072;
constexpr u32 kShakeMusicPool = 0x022ECAF8;
constexpr u32 kShakeFramesLess2 = 16;

// ShakeRecord (6 bytes on the caller's stack).
constexpr u32 kShakeBytes = 6, kShPhases = 2, kShFrames = 3, kShPosition = 4, kShAlternate = 5;
constexpr u32 kShakeFlagSetPool = 0x022EC8A4, kShakeFlagClearPool = 0x022EC9A0;
constexpr u32 kShakeTablePool = 0x022EC998, kShakeRowBytes = 192, kShakeWords = 48;
constexpr u32 kShakeWaitTag = 99;

constexpr u32 kGlobalByteBPool = 0x022ECB44, kKind1NameSlotPool = 0x022ECDBC;
constexpr u32 kByte4GetPool = 0x022ED0D0, kByte4SetPool = 0x022ED0F0;
} // namespace

// Once per turn: counts the limit down and plays the stage's event when the
// count passes its mark; at 0 the leader leaves the grid.
FEN_FUNC(LeaderCountdownStep) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    FEN_CALL(GetPartyLeader);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0 || fen::Ld32(r, r[4] + kEntKind) == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    r[5] = ModeState(r);
    r[0] = fen::LdS16(r, r[5] + kMsAreaHalf784);
    fen::Subs(r, r[0], 0);
    if (fen::GT(r)) {
        r[0] -= 1;
        fen::St16(r, r[5] + kMsAreaHalf784, r[0]);
    }
    fen::Subs(r, r[0], 1);
    if (fen::LT(r)) fen::St8(r, r[5] + kMsByte79A, kStageOut);
    FEN_CYCLES(4);
    const s32 left = static_cast<s32>(r[0]);
    r[1] = fen::Ld8(r, r[5] + kMsByte79A);
    switch (r[1]) {
    case kStageWarn250: r[6] = left < static_cast<s32>(kTurnsWarn250) ? kStageWarn150 : 0; break;
    case kStageWarn150: r[6] = left < static_cast<s32>(kTurnsWarn150) ? kStageWarn50 : 0; break;
    case kStageWarn50: r[6] = left < static_cast<s32>(kTurnsWarn50) ? kStageOut : 0; break;
    default: r[6] = left < 1 ? kStageOver : 0; break;
    }
    if (r[6] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    // r6: the stage that follows the event (4 for the final one).
    FEN_CALL(ResetLeaderFlags);
    FEN_CYCLES(3);
    r[0] = r[4];
    r[1] = 1;
    r[2] = 1;
    FEN_CALL(FocusViewOnEntity);
    FEN_CYCLES(1);
    r[0] = r[4];
    FEN_CALL(EntityActionRoutine);
    FEN_CALL(CheckLeaderStateChange);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    FEN_CYCLES(6);
    r[5] = ModeState(r);
    r[0] = r[4];
    r[1] = fen::LdS16(r, r[5] + kMsLayoutId);
    r[2] = r[6] == kStageOver ? kStageOut : fen::Ld8(r, r[5] + kMsByte79A);
    FEN_CALL(CountdownStageMessage);
    FEN_CYCLES(3);
    fen::St8(r, ModeState(r) + kMsByte79A, r[6]);
    if (r[6] == kStageOver) {
        FEN_CYCLES(1);
        r[0] = r[4];
        FEN_CALL(RemoveEntityFromGrid);
    }
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// The stage's message; a shake-type situation also shakes the view with
// the stage's music setting, the others sweep particles of their type.
FEN_FUNC(CountdownStageMessage) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[6] = r[2];
    r[5] = fen::Ld8(r, fen::Ld32(r, kSituationTablePool) + fen::Sext16(r[1]) * kSituationRowBytes);
    if (r[5] == kShakeType) {
        FEN_CALL(StoredRoutineVeneer);
        FEN_CYCLES(2);
        r[7] = r[0];
        if (r[6] <= kStageOut) {
            FEN_CYCLES(3);
            r[0] = r[4];
            r[1] = fen::Ld32(r, kShakeMessagePools + fen::Lsl(r[6], 2));
            FEN_CALL_NTH(LogMessageIfSeen, 1);
        }
        FEN_CYCLES(1);
        r[0] = r[fen::SP];
        FEN_CALL(ResetShakeRecord);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, fen::Ld32(r, kShakeMusicPool) + fen::Lsl(r[6], 2)) & 0xFFFF;
        FEN_CALL_NTH(SetTable16Pair, 1);
        FEN_CYCLES(5);
        r[0] = r[fen::SP];
        r[1] = r[6];
        r[2] = fen::Sext16(r[6] * 4 + 8);
        r[3] = kShakeFramesLess2;
        FEN_CALL(ViewShake);
        FEN_CYCLES(1);
        r[0] = r[7];
        FEN_CALL_NTH(SetTable16Pair, 2);
        r[fen::SP] += 8;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_CYCLES(3);
    if (r[6] <= kStageOut) {
        FEN_CYCLES(3);
        r[0] = r[4];
        r[1] = r[6] == kStageOut ? kOutMessage : fen::Ld32(r, kStageMessagePools + fen::Lsl(r[6], 2));
        FEN_CALL_NTH(LogMessageIfSeen, 2);
    }
    FEN_CYCLES(2);
    r[0] = r[5];
    r[1] = 0;
    FEN_CALL(ParticleSweepSequence);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A cleared shake record; the shake flag is raised.
FEN_FUNC(ResetShakeRecord) {
    FEN_CYCLES(9);
    r[1] = 0;
    for (u32 i = 0; i < kShakeBytes; i++) fen::St8(r, r[0] + i, r[1]);
    r[1] = 1;
    fen::St8(r, fen::Ld32(r, kShakeFlagSetPool), r[1]);
    FEN_RETURN_LR();
}

// (strength mod 48) + 1 phases of r3 + 2 frames, alternating each frame
// between two neighbouring words of the table row and stepping two words
// down the row from phase to phase; then the offset is 0 again.
FEN_FUNC(ViewShake) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[3];
    r[0] = r[2];
    r[1] = kShakeWords;
    FEN_CALL(HookDivS32);
    FEN_CYCLES(8);
    r[0] = (r[1] * 2) & 0xFF;
    fen::St8(r, r[4] + kShPosition, r[0]);
    fen::St8(r, r[4] + kShPhases, fen::Lsr(r[0], 1) + 1);
    r[7] = fen::Ld32(r, kShakeTablePool) + fen::Sext16(r[5]) * kShakeRowBytes;
    r[6] += 2;
    while (fen::Ld8(r, r[4] + kShPhases) != 0) {
        FEN_CYCLES(3);
        fen::St8(r, r[4] + kShFrames, r[6]);
        while (fen::Ld8(r, r[4] + kShFrames) != 0) {
            FEN_CYCLES(14);
            fen::St8(r, r[4] + kShFrames, fen::Ld8(r, r[4] + kShFrames) - 1);
            fen::St8(r, r[4] + kShAlternate, fen::Ld8(r, r[4] + kShAlternate) ^ 1);
            r[0] = fen::Ld8(r, r[4] + kShPosition) + fen::Ld8(r, r[4] + kShAlternate);
            fen::St32(r, ModeState(r) + kMsViewOffsetY, fen::Ld32(r, r[7] + fen::Lsl(r[0], 2)));
            r[0] = kShakeWaitTag;
            FEN_CALL(ModeWaitFrame);
        }
        FEN_CYCLES(8);
        r[0] = fen::Ld8(r, r[4] + kShPosition);
        if (r[0] != 0) fen::St8(r, r[4] + kShPosition, r[0] - 2);
        fen::St8(r, r[4] + kShAlternate, 0);
        fen::St8(r, r[4] + kShPhases, fen::Ld8(r, r[4] + kShPhases) - 1);
    }
    FEN_CYCLES(6);
    fen::St32(r, ModeState(r) + kMsViewOffsetY, 0);
    fen::St8(r, fen::Ld32(r, kShakeFlagClearPool), 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A shake of row r0 with strength 4 r0 | 2, ten frames a phase.
FEN_FUNC(ShakeViewByIndex) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[0] = r[fen::SP];
    FEN_CALL(ResetShakeRecord);
    FEN_CYCLES(5);
    r[0] = r[fen::SP];
    r[1] = r[4];
    r[2] = fen::Sext16(r[4] * 4) | 2;
    r[3] = 8;
    FEN_CALL(ViewShake);
    FEN_CYCLES(2);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// The byte behind the pool word.
FEN_FUNC(ModeGlobalByteB) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kGlobalByteBPool));
    FEN_RETURN_LR();
}

// A full actor's name into its message slot.
FEN_FUNC(FormatEntityKind1Name) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(EntityExists_at_022ECDC0);
    FEN_CYCLES(4);
    if (r[0] == 0 || fen::Ld32(r, r[4] + kEntKind) != kKindActor) FEN_POP_RETURN(kR4);
    r[1] = fen::Ld32(r, r[4] + kEntData);
    if (r[1] == 0) FEN_POP_RETURN(kR4);
    FEN_CYCLES(2);
    r[0] = fen::Ld32(r, kKind1NameSlotPool);
    FEN_CALL(FormatKind1NameAlt);
    FEN_POP_RETURN(kR4);
}

// Byte +4 of the record behind the pool word.
FEN_FUNC(ModeRecordByte4Get) {
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, fen::Ld32(r, kByte4GetPool) + 4);
    FEN_RETURN_LR();
}

// The same byte = r0 held to 0..255.
FEN_FUNC(ModeRecordByte4SetClamped) {
    FEN_CYCLES(6);
    fen::Subs(r, r[0], 0);
    if (fen::LT(r)) r[0] = 0;
    fen::Subs(r, r[0], 255);
    if (fen::GT(r)) r[0] = 255;
    fen::St8(r, fen::Ld32(r, kByte4SetPool) + 4, r[0]);
    FEN_RETURN_LR();
}

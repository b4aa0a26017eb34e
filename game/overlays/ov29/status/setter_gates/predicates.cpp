// The target tests in front of the status setters: existence, the condition
// of a target that a user may bypass, the held-record flag test that
// condition 111 switches off, the protecting bits of the target's bit set
// with the refusal message that names what grants them.
#include "game/declarations/main.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
constexpr u32 kConditionBypass = 83;
constexpr u32 kSourceRecordBytes = 8;
} // namespace

// Condition r2 of target r1, unless another kind-1 user r0 with condition 83
// bypasses it (r3 non-zero lets it).
FEN_FUNC(TargetConditionCheck) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[1];
    r[4] = r[2];
    r[6] = r[3];
    if (r[0] != r[5] && r[0] != 0 && fen::Ld32(r, r[0] + kEntKind) == kKindActor && r[6] != 0) {
        FEN_CYCLES(3);
        r[1] = kConditionBypass;
        FEN_CALL_NTH(EntityHasCondition, 1);
        FEN_CYCLES(2);
        if (r[0] != 0) {
            r[0] = 0;
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
    FEN_CYCLES(3);
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL_NTH(EntityHasCondition, 2);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

namespace {
// Names target r5 in slot 0, puts the text of what grants bit r6 into
// message argument 1 (through the source record at sp) and logs message r7
// for user r4.
fen::Flow LogProtection(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[5];
    r[2] = 0;
    FEN_CALL(FormatEntityName);
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = r[6];
    r[2] = r[fen::SP];
    FEN_CALL(StatusCheck5E);
    FEN_CYCLES(3);
    r[0] = 1;
    r[1] = r[fen::SP];
    FEN_CALL(ShowMessageArg);
    FEN_CYCLES(4);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[7];
    FEN_CALL(LogMessageIfSeen2);
    return fen::Flow::Next;
}
} // namespace

// 1 when target r1 carries protecting bit (stacked byte) n, logging message
// r3 for user r0 with the protection's source when r2 is set; else 0.
FEN_FUNC(TargetBlockCheckBit) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[fen::SP] -= kSourceRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[8] = r[2];
    r[7] = r[3];
    r[6] = fen::InArg<u8>(r, f, 0);
    r[0] = r[5];
    r[1] = r[6];
    FEN_CALL(EntityBit228Test_at_023147EC);
    FEN_CYCLES(2);
    if (r[0] != 0) {
        if (r[8] != 0) FEN_DO(LogProtection(f, r));
        FEN_CYCLES(1);
        r[0] = 1;
    }
    FEN_CYCLES(3);
    r[fen::SP] += kSourceRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Logs message r2 for user r0 and target r1 with the source of the target's
// protecting bit r3, without testing the bit.
FEN_FUNC(TargetBlockMessage) {
    FEN_CYCLES(7);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kSourceRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    FEN_DO(LogProtection(f, r));
    FEN_CYCLES(2);
    r[fen::SP] += kSourceRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

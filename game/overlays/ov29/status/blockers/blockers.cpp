// Shields that stop a status change on a target: +0xD5 value 2, trait 123
// on action tiles of class 1, the per-class shield bits, and the special
// +0xD5 statuses with traits 15 and 24. Each takes (user, target, log flag)
// and answers 1 when the change must not happen; with the log flag a
// blocked change names the target and logs why.
#include "game/overlays/ov29/status/setter_steps.h"

using namespace ov29;
using setter_steps::LogPair;
using setter_steps::NameTarget;

namespace {
constexpr u32 kD5Text = 0x02301990, kTrait123Text = 0x02301A08, kClassBitTable = 0x02301B24,
              kTileBitText = 0x02301B28, kSpecialText1 = 0x02301C20, kSpecialText2 = 0x02301C24,
              kTraitText = 0x02301C28;
constexpr u32 kShieldD5 = 2, kShieldClass = 1;
constexpr u32 kTrait123 = 123, kTrait15 = 15, kTrait24 = 24, kUserMayLift = 1;
constexpr u32 kSpecialArgument = 38;
constexpr u32 kArgRecordBytes = 8, kArgSlot = 1;


// TargetHasTrait(user r4, target r5, trait, 1).
fen::Flow HasTrait(fen::Frame& f, u32* r, u32 trait, u32 nth) {
    r[0] = r[4];
    r[1] = r[5];
    r[2] = trait;
    r[3] = kUserMayLift;
    FEN_CALL_NTH(TargetHasTrait, nth);
    return fen::Flow::Next;
}
} // namespace

// Blocks any change of a target whose +0xD5 is 2.
FEN_FUNC(TargetBlockCheckD5) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    if (fen::Ld8(r, fen::Ld32(r, r[5] + kEntData) + kDataStatusD5) != kShieldD5) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(2);
    if (r[6] != 0) {
        FEN_DO(NameTarget(f, r, 0, 0));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kD5Text), 0));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Blocks a target with trait 123 on an action tile of class 1, unless the
// user lifts the trait.
FEN_FUNC(TargetBlockTrait123) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(2);
    if (r[0] != kShieldClass) {
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_DO(HasTrait(f, r, kTrait123, 1));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6);
    if (r[6] != 0) {
        FEN_DO(NameTarget(f, r, 0, 0));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTrait123Text), 0));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Blocks a target whose shield bit for the action tile's class is set; the
// message names the shield through a message argument.
FEN_FUNC(TargetBlockTileBit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[fen::SP] -= kArgRecordBytes;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[0] = r[5];
    FEN_CALL(AmbientIndexFor);
    FEN_CYCLES(4);
    r[7] = fen::Ld8(r, fen::Ld32(r, kClassBitTable) + r[0]);
    if (r[7] == 0) {
        r[0] = 0;
        r[fen::SP] += kArgRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    r[0] = r[5];
    r[1] = r[7];
    FEN_CALL(EntityBit228Test);
    FEN_CYCLES(2);
    if (r[0] == 0) {
        r[fen::SP] += kArgRecordBytes;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    if (r[6] != 0) {
        FEN_DO(NameTarget(f, r, 0, 0));
        FEN_CYCLES(3);
        r[0] = r[5];
        r[1] = r[7];
        r[2] = r[fen::SP];
        FEN_CALL(StatusCheck5E);
        FEN_CYCLES(2);
        r[0] = kArgSlot;
        r[1] = r[fen::SP];
        FEN_CALL(ShowMessageArg);
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTileBitText), 0));
    }
    r[0] = 1;
    r[fen::SP] += kArgRecordBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// Blocks a target under a special +0xD5 status, or with trait 15 or 24
// that the user does not lift. The target is named before any test.
FEN_FUNC(TargetBlockCheckC) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(NameTarget(f, r, 0, 0));
    r[0] = r[5];
    FEN_CALL(StatusD5Special);
    FEN_CYCLES(2);
    r[7] = r[0];
    if (r[7] != 0) {
        FEN_CYCLES(2);
        if (r[6] != 0) {
            FEN_DO(NameTarget(f, r, 0, 0));
            FEN_CYCLES(2);
            if (r[7] == 1) {
                FEN_DO(LogPair(f, r, fen::Ld32(r, kSpecialText1), 0));
            } else if (r[7] == 2) {
                r[0] = r[4];
                r[1] = r[5];
                r[2] = fen::Ld32(r, kSpecialText2);
                r[3] = kSpecialArgument;
                FEN_CALL(TargetBlockMessage);
            }
        }
        r[0] = 1;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    }
    FEN_DO(HasTrait(f, r, kTrait15, 1));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_DO(HasTrait(f, r, kTrait24, 2));
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
    if (r[6] != 0) {
        FEN_DO(NameTarget(f, r, 0, 0));
        FEN_DO(LogPair(f, r, fen::Ld32(r, kTraitText), 0));
    }
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

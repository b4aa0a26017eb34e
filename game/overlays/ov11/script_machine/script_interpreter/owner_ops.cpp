// The first tree's owner opcodes: positions, levels, facings and values given
// to the owner through its kind's callbacks or read back from it, turns
// towards a direction or another actor, and the wait opcodes that only set up
// what the second resume dispatcher carries out.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kVarX = 88, kVarY = 89, kVarLevel = 90, kVarFacing = 91;
constexpr u32 kSecondPointX = 0x1C, kSecondPointY = 0x20;
constexpr u32 kFacingFlagBit = 0x10, kOwnerRange = 0x200000;

// Wait set-ups on the next operand word not yet consumed (r0 = it).
void Consume(u32* r) {
    const u32 at = fen::Ld32(r, r[4] + kRunOperandAddr);
    r[0] = fen::Ld16(r, at);
    fen::St32(r, r[4] + kRunOperandAddr, at + 2);
    fen::St16(r, r[4] + kRunOperandCount, fen::Ld16(r, r[4] + kRunOperandCount) - 1);
}
enum SetUp { kSpeed, kSpeedOnly, kFrameCount, kStepping };
fen::Flow WaitSetUp(fen::Frame& f, u32* r, SetUp kind) {
    Consume(r);
    if (kind == kFrameCount) {
        SI_CALL_NTH(ScriptOperandDecode, 6);
        fen::St16(r, r[4] + kRunWaitFrames, r[0]);
        fen::St32(r, r[4] + kRunMoveSpeed, 256);
    } else {
        SI_CALL_NTH(ScriptOperandDecodeFixed, 2);
        fen::St32(r, r[4] + kRunMoveSpeed, r[0]);
        if (kind == kSpeedOnly) {
            r[0] = kStateWaitB;
            return fen::Flow::Next;
        }
        fen::St16(r, r[4] + kRunWaitFrames, kind == kSpeed ? 0 : 0xFFFF);
    }
    fen::St16(r, r[4] + kRunMoveActive, 0);
    r[0] = kStateWaitB;
    return fen::Flow::Next;
}
SetUp WaitKind(u32 op) {
    if (op == 60 || op == 61 || op == 80 || op == 81 || (op >= 175 && op <= 181) || (op >= 272 && op <= 278))
        return kSpeed;
    if (op == 70 || op == 71 || op == 90 || op == 91) return kSpeedOnly;
    if ((op >= 191 && op <= 198) || (op >= 287 && op <= 294)) return kStepping;
    return kFrameCount;
}

// Sets the owner's facing to r1's low byte, kept in ownerByteArg.
fen::Flow SetFacing(fen::Frame& f, u32* r) {
    fen::St8(r, r[4] + kRunOwnerByteArg, r[1]);
    r[1] = fen::LdS8(r, r[4] + kRunOwnerByteArg);
    return Owner(f, r, kKindResumeByteFn);
}
// r0 = the owner's facing, signed.
fen::Flow OwnerFacing(fen::Frame& f, u32* r) {
    r[1] = fen::Sp(r, kWWord);
    FEN_DO(Owner(f, r, kKindStartFn));
    r[0] = fen::LdS8(r, fen::Sp(r, kWWord));
    return fen::Flow::Next;
}
// r0 = the owner's facing turned by mode r5.
fen::Flow TurnedFacing(fen::Frame& f, u32* r) {
    FEN_DO(OwnerFacing(f, r));
    r[1] = r[5] & 0xFF;
    SI_CALL(DirApply);
    return fen::Flow::Next;
}
// Callback `slot` with (value r1).
fen::Flow OwnerValue(fen::Frame& f, u32* r, u32 slot, u32 value) {
    r[1] = value;
    return Owner(f, r, slot);
}
// The owner's halfword from r5 (0 keeps ownerHalfArg), after its facing is read into ownerByteArg.
fen::Flow OwnerHalf(fen::Frame& f, u32* r) {
    r[1] = r[4] + kRunOwnerByteArg;
    FEN_DO(Owner(f, r, kKindStartFn));
    if (r[5] != 0) fen::St16(r, r[4] + kRunOwnerHalfArg, r[5]);
    return OwnerValue(f, r, kKindResumeHalfFn, r[5] & 0xFFFF);
}
// A pair of two values at work pair P, given to callback `slot`.
fen::Flow OwnerPair(fen::Frame& f, u32* r, u32 slot, u32 x, u32 y) {
    fen::St32(r, fen::Sp(r, kWP), x);
    fen::St32(r, fen::Sp(r, kWP) + 4, y);
    return OwnerValue(f, r, slot, fen::Sp(r, kWP));
}
// The saved frame is dropped when it holds an ordinary script.
fen::Flow DropSavedOrdinary(fen::Frame& f, u32* r) {
    if (fen::Ld16(r, r[4] + kSavedStartMode) != 0) return fen::Flow::Next;
    r[0] = r[4] + kCtxSavedFrame;
    SI_CALL(ScriptFrameReset);
    return fen::Flow::Next;
}

// Opcodes 339 to 341: the owner turns towards an actor's box or a tile point (r5 = op0, the turn mode).
fen::Flow FaceTowards(fen::Frame& f, u32* r) {
    if (r[11] == 341) {
        r[1] = fen::Sp(r, kWT);
        FEN_DO(Owner(f, r, kKindPositionFn));
        r[1] = fen::Sp(r, kWU);
        FEN_DO(Owner(f, r, kKindExtentFn));
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 4;
        r[1] = fen::Sp(r, kWT);
        SI_CALL(ScriptOperandTilePair);
    } else {
        FEN_DO(Op(f, r, 1));
        r[0] = fen::Sext16(r[0]);
        SI_CALL_NTH(EntityKind1FindSlot, 2);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = kStateRunning;
            return fen::Flow::Next;
        }
        r[6] = r[0];
        r[1] = fen::Sp(r, kWT);
        SI_CALL_NTH(EntityKind1Centre, 2);
        if (r[11] == fen::Ld32(r, kTreeDPool)) {
            r[0] = r[6];
            r[1] = fen::Sp(r, kWU);
            SI_CALL_NTH(EntityKind1Size, 2);
        } else {
            const u32 rec = fen::Ld32(r, kSecondPointPool);
            fen::St32(r, fen::Sp(r, kWU), fen::Ld32(r, rec + kSecondPointX));
            fen::St32(r, fen::Sp(r, kWU) + 4, fen::Ld32(r, rec + kSecondPointY));
        }
    }
    r[1] = fen::Sp(r, kWP);
    FEN_DO(Owner(f, r, kKindPositionFn));
    r[1] = fen::Sp(r, kWQ);
    FEN_DO(Owner(f, r, kKindExtentFn));
    r[0] = fen::Sp(r, kWP);
    r[1] = fen::Sp(r, kWQ);
    r[2] = fen::Sp(r, kWT);
    r[3] = fen::Sp(r, kWU);
    SI_CALL_NTH(BoxDirection8, 2);
    r[0] = fen::Sext8(r[0]);
    if (r[0] == 0xFFFFFFFF) {
        FEN_DO(BoxDirection4SameSize<2>(f, r, fen::Sp(r, kWP), fen::Sp(r, kWT), fen::Ld32(r, kFacingPairPool)));
        r[0] = fen::Sext8(r[0]);
        if (r[0] == 0xFFFFFFFF) FEN_DO(OwnerFacing(f, r));
    }
    r[1] = r[5] & 0xFF;
    SI_CALL_NTH(DirApply, 2);
    r[1] = r[0];
    FEN_DO(SetFacing(f, r));
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// Opcodes 138 and 214: the owner's position, level and facing from or into slot v of variables 88 to 91.
fen::Flow RestoreSlot(fen::Frame& f, u32* r) {
    for (u32 var = kVarX; var <= kVarFacing; var++) {
        r[0] = 0;
        r[1] = var;
        r[2] = r[5];
        SI_CALL(GameVarGetAt);
        r[6 + var - kVarX] = r[0];
    }
    FEN_DO(OwnerPair(f, r, kKindSetPositionFn, r[6], r[7]));
    FEN_DO(OwnerValue(f, r, kKindSetLevelFn, r[8]));
    r[1] = r[9] & 0xFF;
    return SetFacing(f, r);
}
fen::Flow SaveSlot(fen::Frame& f, u32* r) {
    r[1] = fen::Sp(r, kWP);
    FEN_DO(Owner(f, r, kKindPositionFn));
    r[1] = fen::Sp(r, kWQ);
    r[2] = fen::Sp(r, kWQ) + 4;
    FEN_DO(Owner(f, r, kKindLevelFn));
    FEN_DO(OwnerFacing(f, r));
    r[9] = r[0];
    r[6] = fen::Ld32(r, fen::Sp(r, kWP));
    r[7] = fen::Ld32(r, fen::Sp(r, kWP) + 4);
    r[8] = fen::Ld32(r, fen::Sp(r, kWQ));
    for (u32 var = kVarX; var <= kVarFacing; var++) {
        r[0] = 0;
        r[1] = var;
        r[2] = r[5];
        r[3] = r[6 + var - kVarX];
        SI_CALL(GameVarSetAt);
    }
    return fen::Flow::Next;
}

// The opcodes that complete at once (result 2).
fen::Flow OwnerCall(fen::Frame& f, u32* r, u32 op) {
    switch (op) {
    case 113: return OwnerValue(f, r, kKindResumeHalfFn, 2048);
    case 297: return OwnerValue(f, r, kKindResumeHalfFn, 256);
    case 138: FEN_DO(Operands(f, r, 1)); return RestoreSlot(f, r);
    case 214: FEN_DO(Operands(f, r, 1)); return SaveSlot(f, r);
    case 202:
    case 212:
        FEN_DO(Operands(f, r, 1));
        r[1] = op == 202 ? 2 : 3;
        r[2] = fen::Sext16(r[5]);
        r[3] = 0;
        return Owner(f, r, kKindModeFn);
    case 208:
        FEN_DO(Operands(f, r, 1));
        if ((r[5] & kFacingFlagBit) != 0) FEN_DO(DropSavedOrdinary(f, r));
        return OwnerValue(f, r, kKindValueBFn, r[5]);
    case 209: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueBFn, r[5] << 6);
    case 210: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueBFn, r[5] << 16);
    case 211: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueBFn, r[5] << 11);
    case 259: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueAFn, r[5]);
    case 261: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueAFn, r[5] << 6);
    case 263: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueAFn, r[5] << 16);
    case 270: FEN_DO(Operands(f, r, 1)); return OwnerValue(f, r, kKindValueAFn, r[5] << 11);
    case 253: FEN_DO(Operands(f, r, 1)); return OwnerHalf(f, r);
    case 271:
        FEN_DO(Operands(f, r, 3));
        FEN_DO(OwnerValue(f, r, kKindValueAFn, r[5] << 16));
        FEN_DO(OwnerValue(f, r, kKindValueBFn, r[6] << 16));
        r[5] = r[7];
        return OwnerHalf(f, r);
    case 255:
        FEN_DO(Operands(f, r, 2));
        if (static_cast<s32>(r[6]) > 0) {
            r[1] = r[5];
            r[2] = r[6];
            FEN_DO(Owner(f, r, kKindPairFn));
            return OwnerValue(f, r, kKindValueAFn, kOwnerRange);
        }
        FEN_DO(OwnerValue(f, r, kKindValueBFn, kOwnerRange));
        r[1] = r[2] = 0;
        return Owner(f, r, kKindPairFn);
    case 256:
        FEN_DO(Operands(f, r, 1));
        r[1] = r[5] & 0xFF;
        return SetFacing(f, r);
    case 257:
        FEN_DO(Operands(f, r, 2));
        r[0] = fen::Sext16(r[6]);
        SI_CALL_NTH(EntityKind1FindSlot, 3);
        if (static_cast<s32>(r[0]) < 0) return fen::Flow::Next;
        r[1] = fen::Sp(r, kWWord);
        SI_CALL(EntityKind1Facing);
        r[0] = fen::LdS8(r, fen::Sp(r, kWWord));
        r[1] = r[5] & 0xFF;
        SI_CALL_NTH(DirApply, 3);
        r[1] = r[0];
        return SetFacing(f, r);
    case 258:
        FEN_DO(Operands(f, r, 2));
        if (r[5] != 0) {
            r[1] = 0;
            r[2] = fen::Sext16(r[5]);
            r[3] = r[6];
        } else {
            r[1] = 1;
            r[2] = r[3] = 0;
        }
        return Owner(f, r, kKindModeFn);
    case 260: FEN_DO(Fixed(f, r, 0)); return OwnerValue(f, r, kKindSetLevelFn, r[0]);
    case 262:
        r[1] = fen::Sp(r, kWP);
        FEN_DO(Owner(f, r, kKindPositionFn));
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 2;
        r[1] = fen::Sp(r, kWT);
        r[2] = fen::Sp(r, kWU);
        r[3] = fen::Sp(r, kWP);
        SI_CALL(ScriptOperandTilePairDelta);
        r[1] = fen::Sp(r, kWT);
        r[2] = fen::Sp(r, kWU);
        return Owner(f, r, kKindPathFn);
    case 264:
    case 268:
        FEN_DO(Fixed(f, r, 0));
        r[5] = r[0];
        FEN_DO(Fixed(f, r, 1));
        return OwnerPair(f, r, op == 264 ? kKindSetPositionFn : kKindMoveByFn, r[5], r[0]);
    case 265: FEN_DO(DropSavedOrdinary(f, r)); return OwnerValue(f, r, kKindResetFn, 0);
    case 266:
        FEN_DO(Operands(f, r, 1));
        r[0] = fen::Sext16(r[5]);
        SI_CALL_NTH(EntityKind1FindSlot, 4);
        if (static_cast<s32>(r[0]) < 0) return fen::Flow::Next;
        r[1] = fen::Sp(r, kWP);
        SI_CALL_NTH(EntityKind1Centre, 3);
        return OwnerValue(f, r, kKindSetPositionFn, fen::Sp(r, kWP));
    case 267:
        r[1] = fen::Sp(r, kWP);
        FEN_DO(Owner(f, r, kKindPositionFn));
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 2;
        r[1] = fen::Sp(r, kWP);
        SI_CALL_NTH(ScriptOperandTilePair, 2);
        return OwnerValue(f, r, kKindSetPositionFn, fen::Sp(r, kWP));
    case 269:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[5];
        SI_CALL(Rand16Below);
        r[5] = r[0] << 8;
        r[0] = r[6];
        SI_CALL_NTH(Rand16Below, 2);
        return OwnerPair(f, r, kKindMoveByFn, r[5], r[0] << 8);
    case 338:
        FEN_DO(Operands(f, r, 1));
        FEN_DO(TurnedFacing(f, r));
        r[1] = r[0];
        return SetFacing(f, r);
    default: return fen::Flow::Next; // the tree passes no other opcode
    }
}
} // namespace

namespace ov11::interp {
fen::Flow OwnerOp(fen::Frame& f, u32* r, u32 key) {
    FEN_CYCLES(4);
    switch (key) {
    case 190:
    case 286:
        FEN_DO(Fixed(f, r, 1));
        fen::St32(r, r[4] + kRunLevelTarget, r[0]);
        FEN_DO(Fixed(f, r, 0));
        fen::St32(r, r[4] + kRunMoveSpeed, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0xFFFF);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 205:
    case 206:
        FEN_DO(Op(f, r, 0));
        fen::St16(r, r[4] + kRunWaitFrames, r[0]);
        FEN_DO(Op(f, r, 3));
        fen::St16(r, r[4] + kRunMoveActive, r[0]);
        r[1] = fen::Sext16(r[0]);
        r[0] = r[4];
        SI_CALL(ScriptContextWaitSignal);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 332:
        FEN_DO(Op(f, r, 2));
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 333:
    case 334:
    case 335:
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 189:
    case 200:
        FEN_DO(Operands(f, r, 1));
        r[10] = r[5]; // the frames
        FEN_DO(Op(f, r, 2));
        r[5] = r[0];
        if (key == 200) {
            FEN_DO(TurnedFacing(f, r));
            r[1] = r[0];
        } else {
            r[1] = r[5] & 0xFF;
        }
        FEN_DO(SetFacing(f, r));
        FEN_DO(Fixed(f, r, 1));
        fen::St32(r, r[4] + kRunMoveSpeed, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, r[10]);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 199:
        FEN_DO(Operands(f, r, 3));
        r[0] = r[4];
        r[1] = r[5] & 0xFF;
        r[2] = r[6];
        r[3] = r[7];
        SI_CALL(ScriptMotionSetup);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 336:
        FEN_DO(Op(f, r, 2));
        r[5] = r[0];
        FEN_DO(TurnedFacing(f, r));
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 337:
        FEN_DO(Op(f, r, 1));
        r[6] = r[0];
        FEN_DO(Op(f, r, 2));
        r[7] = r[0];
        FEN_DO(Op(f, r, 3));
        r[5] = r[0];
        FEN_DO(TurnedFacing(f, r));
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunMoveActive, r[7] == 3 || r[7] == 4 || r[7] == 11 ? r[6] << 2 : r[6] << 3);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 339:
    case 340:
    case 341: FEN_DO(Operands(f, r, 1)); return FaceTowards(f, r);
    case 351:
        FEN_DO(OwnerValue(f, r, kKindResumeHalfFn, 2048));
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    default: break;
    }
    const bool wait = key == 60 || key == 61 || key == 70 || key == 71 || key == 80 || key == 81 || key == 90 ||
                      key == 91 || (key >= 175 && key <= 198) || (key >= 272 && key <= 294);
    if (wait) return WaitSetUp(f, r, WaitKind(key));
    FEN_DO(OwnerCall(f, r, key));
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace ov11::interp

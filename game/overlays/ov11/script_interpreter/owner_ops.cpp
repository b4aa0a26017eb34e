// The first tree's owner opcodes: positions, levels, facings and values given
// to the owner through its kind's callbacks or read back from it, turns
// towards a direction or another actor, and the wait opcodes that only set up
// what the second resume dispatcher carries out.
#include "game/overlays/ov11/script_interpreter/interpreter.h"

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
bool WaitSetUp(fen::Frame& f, u32* r, SetUp kind) {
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
            return true;
        }
        fen::St16(r, r[4] + kRunWaitFrames, kind == kSpeed ? 0 : 0xFFFF);
    }
    fen::St16(r, r[4] + kRunMoveActive, 0);
    r[0] = kStateWaitB;
    return true;
}
SetUp WaitKind(u32 op) {
    if (op == 60 || op == 61 || op == 80 || op == 81 || (op >= 175 && op <= 181) || (op >= 272 && op <= 278))
        return kSpeed;
    if (op == 70 || op == 71 || op == 90 || op == 91) return kSpeedOnly;
    if ((op >= 191 && op <= 198) || (op >= 287 && op <= 294)) return kStepping;
    return kFrameCount;
}

// Sets the owner's facing to r1's low byte, kept in ownerByteArg.
bool SetFacing(fen::Frame& f, u32* r) {
    fen::St8(r, r[4] + kRunOwnerByteArg, r[1]);
    r[1] = fen::LdS8(r, r[4] + kRunOwnerByteArg);
    return Owner(f, r, kKindResumeByteFn);
}
// r0 = the owner's facing, signed.
bool OwnerFacing(fen::Frame& f, u32* r) {
    r[1] = fen::Sp(r, kWWord);
    if (!Owner(f, r, kKindStartFn)) return false;
    r[0] = fen::LdS8(r, fen::Sp(r, kWWord));
    return true;
}
// r0 = the owner's facing turned by mode r5.
bool TurnedFacing(fen::Frame& f, u32* r) {
    if (!OwnerFacing(f, r)) return false;
    r[1] = r[5] & 0xFF;
    SI_CALL(DirApply);
    return true;
}
// Callback `slot` with (value r1).
bool OwnerValue(fen::Frame& f, u32* r, u32 slot, u32 value) {
    r[1] = value;
    return Owner(f, r, slot);
}
// The owner's halfword from r5 (0 keeps ownerHalfArg), after its facing is read into ownerByteArg.
bool OwnerHalf(fen::Frame& f, u32* r) {
    r[1] = r[4] + kRunOwnerByteArg;
    if (!Owner(f, r, kKindStartFn)) return false;
    if (r[5] != 0) fen::St16(r, r[4] + kRunOwnerHalfArg, r[5]);
    return OwnerValue(f, r, kKindResumeHalfFn, r[5] & 0xFFFF);
}
// A pair of two values at work pair P, given to callback `slot`.
bool OwnerPair(fen::Frame& f, u32* r, u32 slot, u32 x, u32 y) {
    fen::St32(r, fen::Sp(r, kWP), x);
    fen::St32(r, fen::Sp(r, kWP) + 4, y);
    return OwnerValue(f, r, slot, fen::Sp(r, kWP));
}
// The saved frame is dropped when it holds an ordinary script.
bool DropSavedOrdinary(fen::Frame& f, u32* r) {
    if (fen::Ld16(r, r[4] + kSavedStartMode) != 0) return true;
    r[0] = r[4] + kCtxSavedFrame;
    SI_CALL(ScriptFrameReset);
    return true;
}

// Opcodes 339 to 341: the owner turns towards an actor's box or a tile point (r5 = op0, the turn mode).
bool FaceTowards(fen::Frame& f, u32* r) {
    if (r[11] == 341) {
        r[1] = fen::Sp(r, kWT);
        if (!Owner(f, r, kKindPositionFn)) return false;
        r[1] = fen::Sp(r, kWU);
        if (!Owner(f, r, kKindExtentFn)) return false;
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 4;
        r[1] = fen::Sp(r, kWT);
        SI_CALL(ScriptOperandTilePair);
    } else {
        if (!Op(f, r, 1)) return false;
        r[0] = fen::Sext16(r[0]);
        SI_CALL_NTH(EntityKind1FindSlot, 2);
        if (static_cast<s32>(r[0]) < 0) {
            r[0] = kStateRunning;
            return true;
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
    if (!Owner(f, r, kKindPositionFn)) return false;
    r[1] = fen::Sp(r, kWQ);
    if (!Owner(f, r, kKindExtentFn)) return false;
    r[0] = fen::Sp(r, kWP);
    r[1] = fen::Sp(r, kWQ);
    r[2] = fen::Sp(r, kWT);
    r[3] = fen::Sp(r, kWU);
    SI_CALL_NTH(BoxDirection8, 2);
    r[0] = fen::Sext8(r[0]);
    if (r[0] == 0xFFFFFFFF) {
        if (!BoxDirection4SameSize<2>(f, r, fen::Sp(r, kWP), fen::Sp(r, kWT), fen::Ld32(r, kFacingPairPool)))
            return false;
        r[0] = fen::Sext8(r[0]);
        if (r[0] == 0xFFFFFFFF && !OwnerFacing(f, r)) return false;
    }
    r[1] = r[5] & 0xFF;
    SI_CALL_NTH(DirApply, 2);
    r[1] = r[0];
    if (!SetFacing(f, r)) return false;
    r[0] = kStateRunning;
    return true;
}

// Opcodes 138 and 214: the owner's position, level and facing from or into slot v of variables 88 to 91.
bool RestoreSlot(fen::Frame& f, u32* r) {
    for (u32 var = kVarX; var <= kVarFacing; var++) {
        r[0] = 0;
        r[1] = var;
        r[2] = r[5];
        SI_CALL(GameVarGetAt);
        r[6 + var - kVarX] = r[0];
    }
    if (!OwnerPair(f, r, kKindSetPositionFn, r[6], r[7])) return false;
    if (!OwnerValue(f, r, kKindSetLevelFn, r[8])) return false;
    r[1] = r[9] & 0xFF;
    return SetFacing(f, r);
}
bool SaveSlot(fen::Frame& f, u32* r) {
    r[1] = fen::Sp(r, kWP);
    if (!Owner(f, r, kKindPositionFn)) return false;
    r[1] = fen::Sp(r, kWQ);
    r[2] = fen::Sp(r, kWQ) + 4;
    if (!Owner(f, r, kKindLevelFn)) return false;
    if (!OwnerFacing(f, r)) return false;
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
    return true;
}

// The opcodes that complete at once (result 2).
bool OwnerCall(fen::Frame& f, u32* r, u32 op) {
    switch (op) {
    case 113: return OwnerValue(f, r, kKindResumeHalfFn, 2048);
    case 297: return OwnerValue(f, r, kKindResumeHalfFn, 256);
    case 138: return Operands(f, r, 1) && RestoreSlot(f, r);
    case 214: return Operands(f, r, 1) && SaveSlot(f, r);
    case 202:
    case 212:
        if (!Operands(f, r, 1)) return false;
        r[1] = op == 202 ? 2 : 3;
        r[2] = fen::Sext16(r[5]);
        r[3] = 0;
        return Owner(f, r, kKindModeFn);
    case 208:
        if (!Operands(f, r, 1)) return false;
        if ((r[5] & kFacingFlagBit) != 0 && !DropSavedOrdinary(f, r)) return false;
        return OwnerValue(f, r, kKindValueBFn, r[5]);
    case 209: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueBFn, r[5] << 6);
    case 210: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueBFn, r[5] << 16);
    case 211: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueBFn, r[5] << 11);
    case 259: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueAFn, r[5]);
    case 261: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueAFn, r[5] << 6);
    case 263: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueAFn, r[5] << 16);
    case 270: return Operands(f, r, 1) && OwnerValue(f, r, kKindValueAFn, r[5] << 11);
    case 253: return Operands(f, r, 1) && OwnerHalf(f, r);
    case 271:
        if (!Operands(f, r, 3)) return false;
        if (!OwnerValue(f, r, kKindValueAFn, r[5] << 16)) return false;
        if (!OwnerValue(f, r, kKindValueBFn, r[6] << 16)) return false;
        r[5] = r[7];
        return OwnerHalf(f, r);
    case 255:
        if (!Operands(f, r, 2)) return false;
        if (static_cast<s32>(r[6]) > 0) {
            r[1] = r[5];
            r[2] = r[6];
            if (!Owner(f, r, kKindPairFn)) return false;
            return OwnerValue(f, r, kKindValueAFn, kOwnerRange);
        }
        if (!OwnerValue(f, r, kKindValueBFn, kOwnerRange)) return false;
        r[1] = r[2] = 0;
        return Owner(f, r, kKindPairFn);
    case 256:
        if (!Operands(f, r, 1)) return false;
        r[1] = r[5] & 0xFF;
        return SetFacing(f, r);
    case 257:
        if (!Operands(f, r, 2)) return false;
        r[0] = fen::Sext16(r[6]);
        SI_CALL_NTH(EntityKind1FindSlot, 3);
        if (static_cast<s32>(r[0]) < 0) return true;
        r[1] = fen::Sp(r, kWWord);
        SI_CALL(EntityKind1Facing);
        r[0] = fen::LdS8(r, fen::Sp(r, kWWord));
        r[1] = r[5] & 0xFF;
        SI_CALL_NTH(DirApply, 3);
        r[1] = r[0];
        return SetFacing(f, r);
    case 258:
        if (!Operands(f, r, 2)) return false;
        if (r[5] != 0) {
            r[1] = 0;
            r[2] = fen::Sext16(r[5]);
            r[3] = r[6];
        } else {
            r[1] = 1;
            r[2] = r[3] = 0;
        }
        return Owner(f, r, kKindModeFn);
    case 260:
        if (!Fixed(f, r, 0)) return false;
        return OwnerValue(f, r, kKindSetLevelFn, r[0]);
    case 262:
        r[1] = fen::Sp(r, kWP);
        if (!Owner(f, r, kKindPositionFn)) return false;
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
        if (!Fixed(f, r, 0)) return false;
        r[5] = r[0];
        if (!Fixed(f, r, 1)) return false;
        return OwnerPair(f, r, op == 264 ? kKindSetPositionFn : kKindMoveByFn, r[5], r[0]);
    case 265:
        if (!DropSavedOrdinary(f, r)) return false;
        return OwnerValue(f, r, kKindResetFn, 0);
    case 266:
        if (!Operands(f, r, 1)) return false;
        r[0] = fen::Sext16(r[5]);
        SI_CALL_NTH(EntityKind1FindSlot, 4);
        if (static_cast<s32>(r[0]) < 0) return true;
        r[1] = fen::Sp(r, kWP);
        SI_CALL_NTH(EntityKind1Centre, 3);
        return OwnerValue(f, r, kKindSetPositionFn, fen::Sp(r, kWP));
    case 267:
        r[1] = fen::Sp(r, kWP);
        if (!Owner(f, r, kKindPositionFn)) return false;
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 2;
        r[1] = fen::Sp(r, kWP);
        SI_CALL_NTH(ScriptOperandTilePair, 2);
        return OwnerValue(f, r, kKindSetPositionFn, fen::Sp(r, kWP));
    case 269:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[5];
        SI_CALL(Rand16Below);
        r[5] = r[0] << 8;
        r[0] = r[6];
        SI_CALL_NTH(Rand16Below, 2);
        return OwnerPair(f, r, kKindMoveByFn, r[5], r[0] << 8);
    case 338:
        if (!Operands(f, r, 1)) return false;
        if (!TurnedFacing(f, r)) return false;
        r[1] = r[0];
        return SetFacing(f, r);
    default: return true; // the tree passes no other opcode
    }
}
} // namespace

namespace ov11::interp {
bool OwnerOp(fen::Frame& f, u32* r, u32 key) {
    FEN_CYCLES(4);
    switch (key) {
    case 190:
    case 286:
        if (!Fixed(f, r, 1)) return false;
        fen::St32(r, r[4] + kRunLevelTarget, r[0]);
        if (!Fixed(f, r, 0)) return false;
        fen::St32(r, r[4] + kRunMoveSpeed, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0xFFFF);
        r[0] = kStateWaitB;
        return true;
    case 205:
    case 206:
        if (!Op(f, r, 0)) return false;
        fen::St16(r, r[4] + kRunWaitFrames, r[0]);
        if (!Op(f, r, 3)) return false;
        fen::St16(r, r[4] + kRunMoveActive, r[0]);
        r[1] = fen::Sext16(r[0]);
        r[0] = r[4];
        SI_CALL(ScriptContextWaitSignal);
        r[0] = kStateWaitB;
        return true;
    case 332:
        if (!Op(f, r, 2)) return false;
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return true;
    case 333:
    case 334:
    case 335:
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return true;
    case 189:
    case 200:
        if (!Operands(f, r, 1)) return false;
        r[10] = r[5]; // the frames
        if (!Op(f, r, 2)) return false;
        r[5] = r[0];
        if (key == 200) {
            if (!TurnedFacing(f, r)) return false;
            r[1] = r[0];
        } else {
            r[1] = r[5] & 0xFF;
        }
        if (!SetFacing(f, r)) return false;
        if (!Fixed(f, r, 1)) return false;
        fen::St32(r, r[4] + kRunMoveSpeed, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, r[10]);
        r[0] = kStateWaitB;
        return true;
    case 199:
        if (!Operands(f, r, 3)) return false;
        r[0] = r[4];
        r[1] = r[5] & 0xFF;
        r[2] = r[6];
        r[3] = r[7];
        SI_CALL(ScriptMotionSetup);
        r[0] = kStateWaitB;
        return true;
    case 336:
        if (!Op(f, r, 2)) return false;
        r[5] = r[0];
        if (!TurnedFacing(f, r)) return false;
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return true;
    case 337:
        if (!Op(f, r, 1)) return false;
        r[6] = r[0];
        if (!Op(f, r, 2)) return false;
        r[7] = r[0];
        if (!Op(f, r, 3)) return false;
        r[5] = r[0];
        if (!TurnedFacing(f, r)) return false;
        fen::St8(r, r[4] + kRunTargetFacing, r[0]);
        fen::St16(r, r[4] + kRunMoveActive, r[7] == 3 || r[7] == 4 || r[7] == 11 ? r[6] << 2 : r[6] << 3);
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateWaitB;
        return true;
    case 339:
    case 340:
    case 341:
        if (!Operands(f, r, 1)) return false;
        return FaceTowards(f, r);
    case 351:
        if (!OwnerValue(f, r, kKindResumeHalfFn, 2048)) return false;
        r[0] = kStateWaitB;
        return true;
    default: break;
    }
    const bool wait = key == 60 || key == 61 || key == 70 || key == 71 || key == 80 || key == 81 || key == 90 ||
                      key == 91 || (key >= 175 && key <= 198) || (key >= 272 && key <= 294);
    if (wait) return WaitSetUp(f, r, WaitKind(key));
    if (!OwnerCall(f, r, key)) return false;
    r[0] = kStateRunning;
    return true;
}
} // namespace ov11::interp

// The opcodes that steer the script itself: jumps, calls into labels and
// table scripts, returns, multi-way branches, ends, and the instructions that
// only hand the script to a resume routine.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kCaseText = 103, kCaseDefault = 110;
constexpr u32 kRunSavedScriptStart = kCtxFrame + kFrSavedScriptStart,
              kRunSavedDataBase = kCtxFrame + kFrSavedDataBase;

// A call keeps the caller's position in the call area (one level).
void SaveCall(u32* r) {
    const u32 c = r[4];
    fen::St32(r, c + kRunSavedCodeBase, fen::Ld32(r, c + kRunCodeBase));
    fen::St32(r, c + kRunSavedScriptStart, fen::Ld32(r, c + kRunScriptStart));
    fen::St32(r, c + kRunReturnPc, fen::Ld32(r, c + kRunPc));
    fen::St32(r, c + kRunSavedDataBase, fen::Ld32(r, c + kRunDataBase));
}

// Goes on in script-table entry op0; a script the table does not know finishes.
fen::Flow TableScript(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[1] = r[0];
    r[0] = fen::Sp(r, kWRecord);
    SI_CALL(ScriptStartRecordFromTable);
    FEN_CYCLES(4);
    if (r[0] == 0) {
        r[0] = kStateFinished;
        return fen::Flow::Next;
    }
    const u32 rec = fen::Sp(r, kWRecord);
    fen::St32(r, r[4] + kRunPc, fen::Ld32(r, rec + kStartScript));
    fen::St32(r, r[4] + kRunCodeBase, fen::Ld32(r, rec + kStartCodeBase));
    fen::St32(r, r[4] + kRunDataBase, fen::Ld32(r, rec + kStartDataBase));
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// Opcodes 172 and 173: pc at the case text that game variable op0 selects,
// or at the default text; without either the script goes on after the cases.
fen::Flow CaseText(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[1] = r[0];
    r[0] = r[4] + kRunLocals;
    SI_CALL(GameVarGet);
    fen::St16(r, r[4] + kRunMoveActive, r[0]);
    r[5] = fen::Ld32(r, r[4] + kRunPc);
    for (;;) {
        FEN_CYCLES(5);
        if (fen::Ld16(r, r[5]) != kCaseText) break;
        r[0] = fen::Ld16(r, r[5] + 2);
        SI_CALL_NTH(ScriptOperandDecode, 3);
        if (r[0] == fen::LdS16(r, r[4] + kRunMoveActive)) {
            fen::St32(r, r[4] + kRunPc, r[5]);
            r[0] = kStateSuspended;
            return fen::Flow::Next;
        }
        r[5] += 6;
    }
    fen::St32(r, r[4] + kRunPc, r[5]);
    if (fen::Ld16(r, r[5]) == kCaseDefault) {
        fen::St16(r, r[4] + kRunMoveActive, 0xFFFF);
        r[0] = kStateSuspended;
    } else {
        r[0] = kStateRunning;
    }
    return fen::Flow::Next;
}

// Opcodes 137, 201 and 203: pc past the instruction that follows.
fen::Flow SkipNext(fen::Frame& f, u32* r) {
    r[5] = fen::Ld32(r, r[4] + kRunPc);
    const u32 n = fen::LdS8(r, fen::Ld32(r, kDescTablePool) + 8 * fen::Ld16(r, r[5]));
    if (static_cast<s32>(n) >= 0) {
        fen::St32(r, r[4] + kRunPc, r[5] + 2 * (n + 1));
    } else {
        r[0] = fen::Ld16(r, r[5] + 2);
        SI_CALL_NTH(ScriptOperandDecode, 4);
        fen::St32(r, r[4] + kRunPc, r[5] + 2 * r[0] + 4);
    }
    r[0] = kStateWaitB;
    return fen::Flow::Next;
}

// Opcodes 321 and 322: the direction from the owner's box towards kind-1 actor op0, -1 when none (in r1).
fen::Flow ActorDirection(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    SI_CALL(EntityKind1FindSlot);
    FEN_CYCLES(3);
    if (static_cast<s32>(r[0]) < 0) {
        r[1] = 0xFFFFFFFF;
        return fen::Flow::Next;
    }
    r[5] = r[0];
    r[1] = fen::Sp(r, kWP);
    FEN_DO(Owner(f, r, kKindPositionFn));
    r[1] = fen::Sp(r, kWQ);
    FEN_DO(Owner(f, r, kKindExtentFn));
    r[0] = r[5];
    r[1] = fen::Sp(r, kWT);
    SI_CALL(EntityKind1Centre);
    r[6] = fen::Ld32(r, kDirPairPool);
    if (r[11] == 321) {
        r[0] = r[5];
        r[1] = fen::Sp(r, kWU);
        SI_CALL(EntityKind1Size);
        r[3] = fen::Sp(r, kWU);
    } else {
        r[3] = r[6];
    }
    r[0] = fen::Sp(r, kWP);
    r[1] = fen::Sp(r, kWQ);
    r[2] = fen::Sp(r, kWT);
    SI_CALL(BoxDirection8);
    if (fen::Sext8(r[0]) == 0xFFFFFFFF)
        FEN_DO(BoxDirection4SameSize<1>(f, r, fen::Sp(r, kWP), fen::Sp(r, kWT), r[6]));
    r[1] = fen::Sext8(r[0]);
    return fen::Flow::Next;
}

// Opcodes 319 to 331: a value (in r1) to branch by.
fen::Flow BranchValue(fen::Frame& f, u32* r) {
    switch (r[11]) {
    case 319:
        FEN_DO(Op(f, r, 0));
        r[1] = r[0];
        r[0] = r[4] + kRunLocals;
        SI_CALL_NTH(GameVarGet, 2);
        r[1] = r[0];
        return fen::Flow::Next;
    case 320:
        r[1] = fen::Sp(r, kWWord);
        FEN_DO(Owner(f, r, kKindStartFn));
        r[1] = fen::LdS8(r, fen::Sp(r, kWWord));
        return fen::Flow::Next;
    case 321:
    case 322: return ActorDirection(f, r);
    case 323:
        r[1] = fen::Sp(r, kWP);
        FEN_DO(Owner(f, r, kKindPositionFn));
        r[0] = fen::Ld32(r, r[4] + kRunInsnAddr) + 2;
        r[1] = fen::Sp(r, kWQ);
        SI_CALL(ScriptOperandTilePair);
        fen::St32(r, fen::Sp(r, kWT), fen::Ld32(r, fen::Sp(r, kWQ)) - fen::Ld32(r, fen::Sp(r, kWP)));
        fen::St32(r, fen::Sp(r, kWT) + 4, fen::Ld32(r, fen::Sp(r, kWQ) + 4) - fen::Ld32(r, fen::Sp(r, kWP) + 4));
        r[0] = fen::Sp(r, kWT);
        SI_CALL(DirFromDelta8_at_020055C8);
        r[1] = r[0];
        return fen::Flow::Next;
    case 324:
    case 325:
    case 326:
    case 327:
    case 328:
        FEN_DO(Op(f, r, 0));
        if (r[11] == 324) {
            SI_CALL(GameVarFlag54);
        } else if (r[11] == 325) {
            SI_CALL(ScriptRosterSwitchArgs);
        } else if (r[11] == 326) {
            SI_CALL(Rand16Below);
        } else {
            r[1] = r[0];
            r[0] = 0;
            r[2] = r[11] == 327 ? 0 : 1;
            SI_CALL(GameVarGetAt);
        }
        r[1] = r[0];
        return fen::Flow::Next;
    case 329: r[1] = fen::LdS8(r, r[4] + kRunStartByteArg); return fen::Flow::Next;
    case 330:
    case 331:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        r[6] = r[0];
        FEN_DO(Op(f, r, 2));
        r[7] = r[0];
        r[1] = r[5];
        r[0] = r[4] + kRunLocals;
        SI_CALL_NTH(GameVarGet, 3);
        r[5] = r[0];
        if (r[11] == 331) {
            r[1] = r[7];
            r[0] = r[4] + kRunLocals;
            SI_CALL_NTH(GameVarGet, 4);
            r[7] = r[0];
        }
        r[0] = r[5];
        r[1] = r[7];
        r[2] = r[6];
        SI_CALL(GameVarOperateForward);
        r[1] = r[0];
        return fen::Flow::Next;
    default: r[1] = 0; return fen::Flow::Next; // not reached: only 319 to 331 come here
    }
}
} // namespace

namespace ov11::interp {
fen::Flow FlowOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    const u32 op = r[11];
    switch (op) {
    case 42:
    case 54:
        FEN_DO(Op(f, r, 0));
        if (r[0] == 0) JumpTo(r, Raw(r, 1));
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 43:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        r[0] = 11;
        SI_CALL(ReturnZero);
        if (r[5] == r[0]) JumpTo(r, Raw(r, 1));
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 55:
        SaveCall(r);
        JumpTo(r, Raw(r, 0));
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 56: SaveCall(r); return TableScript(f, r);
    case 136: return TableScript(f, r);
    case 129:
        fen::St32(r, r[4] + kRunReturnPc, 0);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 135:
        JumpTo(r, Raw(r, 0));
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 213:
        if (fen::Ld32(r, r[4] + kRunReturnPc) == 0) {
            r[0] = kStateIdle;
            return fen::Flow::Next;
        }
        fen::St32(r, r[4] + kRunCodeBase, fen::Ld32(r, r[4] + kRunSavedCodeBase));
        fen::St32(r, r[4] + kRunScriptStart, fen::Ld32(r, r[4] + kRunSavedScriptStart));
        fen::St32(r, r[4] + kRunPc, fen::Ld32(r, r[4] + kRunReturnPc));
        fen::St32(r, r[4] + kRunDataBase, fen::Ld32(r, r[4] + kRunSavedDataBase));
        fen::St32(r, r[4] + kRunReturnPc, 0);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 111: r[0] = kStateFinished; return fen::Flow::Next;
    case 112: r[0] = kStateIdle; return fen::Flow::Next;
    case 130: r[0] = kStateStopped; return fen::Flow::Next;
    case 172:
    case 173: return CaseText(f, r);
    case 157:
        FEN_DO(Op(f, r, 0));
        r[1] = fen::Sp(r, kWWord);
        SI_CALL(ScriptScreenLaunch);
        if (r[0] != 0) {
            r[0] = kStateSuspended;
            return fen::Flow::Next;
        }
        r[1] = fen::Ld32(r, fen::Sp(r, kWWord));
        return Branch(f, r);
    case 204:
        fen::St16(r, r[4] + kRunWaitFrames, 0);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    case 14:
    case 150:
    case 151:
    case 155: r[0] = kStateSuspended; return fen::Flow::Next;
    case 343:
        FEN_DO(Op(f, r, 0));
        fen::St16(r, r[4] + kRunWaitFrames, r[0]);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 363:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        r[0] -= r[5];
        SI_CALL_NTH(Rand16Below, 2);
        fen::St16(r, r[4] + kRunWaitFrames, r[5] + r[0]);
        r[0] = kStateWaitB;
        return fen::Flow::Next;
    case 137:
    case 201:
    case 203: return SkipNext(f, r);
    case 139:
        FEN_DO(Op(f, r, 0));
        fen::St16(r, r[4] + kRunMoveActive, r[0]);
        r[1] = r[0];
        r[0] = r[4];
        SI_CALL(ScriptContextWaitSignal);
        r[0] = r[0] != 0 ? kStateWaitC : kStateRunning;
        return fen::Flow::Next;
    case 342:
        FEN_DO(Op(f, r, 0));
        SI_CALL(ScriptSignalSlotSet);
        r[0] = kStateRunning;
        return fen::Flow::Next;
    case 314:
    case 318:
    case 352:
    case 353:
    case 354:
    case 356:
    case 357:
    case 358:
    case 359:
    case 368:
    case 369:
    case 370: r[0] = kStateWaitC; return fen::Flow::Next;
    default:
        if (op >= 319 && op <= 331) {
            FEN_DO(BranchValue(f, r));
            return Branch(f, r);
        }
        r[0] = kStateWaitB; // 344 to 350, 355, 360 to 362, 364 to 367: ScriptDispatchB carries them out
        return fen::Flow::Next;
    }
}
} // namespace ov11::interp

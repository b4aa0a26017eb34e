// The opcodes that place, start, stop and remove the scene's object groups,
// and those that hand scene events and area changes to the script host and
// then wait, go on or finish by the kind of context that runs them.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kAreaVar = 28, kNameSize = 9;

bool IsKind1(u32* r) { return fen::Ld16(r, r[4] + kCtxKindId) == 1; }
u32 StartHalf(u32* r) { return fen::Sext16(fen::Ld16(r, r[4] + kRunStartHalfArg)); }
// An area operand: -1 stands for the scene entered last.
u32 Area(u32* r, u32 value) {
    const u32 a = fen::Sext16(value);
    return a == 0xFFFFFFFF ? fen::Sext16(fen::Ld16(r, Scene(r) + kSceneEntered)) : a;
}
// The keep flag of a host request: set for the opcode the pool word names.
u32 Keep(u32* r, u32 pool) { return r[11] == fen::Ld32(r, pool) ? 1 : 0; }
inline void WaitOnePass(u32* r) {
    fen::St16(r, r[4] + kRunWaitFrames, 1);
    r[0] = kStateWaitB;
}

// r6 = the script name of data item k, copied into the stack buffer.
fen::Flow Name(fen::Frame& f, u32* r, u32 k) {
    FEN_DO(Item(f, r, k));
    r[1] = r[0];
    r[0] = fen::Sp(r, kWName);
    fen::St8(r, r[0] + kNameSize - 1, 0);
    SI_CALL(ScriptNameCopyN);
    r[6] = fen::Sp(r, kWName);
    return fen::Flow::Next;
}

// r5 = area op0, r6 = name raw1, r7 = group op2, the substitutions made after all three.
fen::Flow AreaNameGroup(fen::Frame& f, u32* r) {
    FEN_DO(Op(f, r, 0));
    r[5] = r[0];
    FEN_DO(Name(f, r, 1));
    FEN_DO(Op(f, r, 2));
    r[7] = Group(r, r[0]);
    r[5] = Area(r, r[5]);
    return fen::Flow::Next;
}

// After a post that names area r5 (ending E1): finish on a change of area, else wait a pass.
void EndingE1(u32* r) {
    const u32 scene = Scene(r);
    if (fen::Sext16(fen::Ld16(r, scene + kSceneArea)) != fen::Sext16(r[5])) {
        fen::St16(r, scene + kSceneArea, r[5]);
        r[0] = IsKind1(r) && StartHalf(r) == 0 ? kStateRunning : kStateFinished;
    } else if (IsKind1(r) && StartHalf(r) == 2) {
        r[0] = kStateFinished;
    } else {
        WaitOnePass(r);
    }
}

// Ending E2: only actors' scripts go on after a change of area.
fen::Flow EndingE2(fen::Frame& f, u32* r) {
    const u32 scene = Scene(r);
    if (fen::Sext16(fen::Ld16(r, scene + kSceneArea)) != fen::Sext16(r[5])) {
        fen::St16(r, scene + kSceneArea, r[5]);
        if (!IsKind1(r)) {
            r[0] = kStateFinished;
            return fen::Flow::Next;
        }
    }
    if (!IsKind1(r)) {
        r[0] = kStateRunning;
        return fen::Flow::Next;
    }
    r[0] = r[4];
    SI_CALL(ScriptContextIsBusy);
    if (r[0] == 0 || StartHalf(r) == 0) {
        WaitOnePass(r);
    } else {
        r[0] = kStateFinished;
    }
    return fen::Flow::Next;
}

// Opcodes 298 to 317 on object groups: r5 = the group.
fen::Flow GroupCall(fen::Frame& f, u32* r) {
    r[0] = r[5];
    switch (r[11]) {
    case 298: SI_CALL(ScriptGroupSpawnClass3); break;
    case 299: SI_CALL(ScriptGroupSpawnClass3B); break;
    case 311: SI_CALL(ScriptGroupRemoveClass2); break;
    case 312: SI_CALL(ScriptGroupRemoveClass3); break;
    case 313: SI_CALL(ScriptGroupRemoveClass1); break;
    case 315: SI_CALL(ScriptGroupSpawnClass2); break;
    case 316: SI_CALL(ScriptGroupSpawnClass1); break;
    default: SI_CALL(ScriptGroupStopClass3); break; // 317
    }
    r[0] = r[5];
    switch (r[11]) {
    case 298:
    case 299: SI_CALL(ScriptGroupStartClass3); break;
    case 315: SI_CALL(ScriptGroupStartClass2); break;
    case 316: SI_CALL(ScriptGroupStartClass1); break;
    default: break;
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace

namespace ov11::interp {
fen::Flow GroupOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (r[11]) {
    case 302:
        FEN_DO(Op(f, r, 0));
        r[0] = fen::Sext16(r[0]);
        r[1] = 0;
        SI_CALL(ScriptHostPostScript);
        r[0] = IsKind1(r) ? kStateWaitB : kStateRunning;
        return fen::Flow::Next;
    case 303:
        FEN_DO(Op(f, r, 0));
        if (r[0] == 0xFFFFFFFF) {
            r[1] = kAreaVar;
            r[0] = r[4] + kRunLocals;
            SI_CALL(GameVarGet);
        }
        fen::St16(r, Scene(r) + kSceneArea, r[0]);
        SI_CALL_NTH(ScriptAreaCheck, 1);
        r[0] = fen::Sext16(fen::Ld16(r, Scene(r) + kSceneArea));
        SI_CALL(ScriptHostPostKind3);
        r[0] = kStateFinished;
        return fen::Flow::Next;
    case 305:
    case 306:
        FEN_DO(Op(f, r, 0));
        r[5] = r[0];
        FEN_DO(Op(f, r, 1));
        r[6] = Group(r, r[0]);
        r[5] = Area(r, r[5]);
        r[0] = r[5];
        SI_CALL_NTH(ScriptAreaCheck, 2);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = Keep(r, kKeep305Pool);
        SI_CALL(ScriptHostPostKind4);
        EndingE1(r);
        return fen::Flow::Next;
    case 304:
    case 307:
        FEN_DO(AreaNameGroup(f, r));
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(ScriptClass2AreaCheck);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = Keep(r, kKeep304Pool);
        SI_CALL(ScriptHostPostKind5);
        EndingE1(r);
        return fen::Flow::Next;
    case 300:
    case 301:
        FEN_DO(AreaNameGroup(f, r));
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(ScriptClass3AreaCheck);
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        r[3] = Keep(r, kKeep300Pool);
        SI_CALL(ScriptHostPostKind6);
        return EndingE2(f, r);
    case 308:
    case 309:
        FEN_DO(Name(f, r, 0));
        r[0] = r[6];
        r[1] = Keep(r, kKeep308Pool);
        SI_CALL(ScriptHostPostKind7);
        if (IsKind1(r)) {
            WaitOnePass(r);
        } else {
            r[0] = kStateRunning;
        }
        return fen::Flow::Next;
    case 310:
        FEN_DO(Op(f, r, 0));
        r[5] = Area(r, r[0]);
        FEN_DO(Name(f, r, 1));
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(ScriptClass2Check);
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(ScriptHostPostKind9);
        WaitOnePass(r);
        return fen::Flow::Next;
    default: // the group opcodes
        FEN_DO(Op(f, r, 0));
        r[5] = Group(r, r[0]);
        return GroupCall(f, r);
    }
}
} // namespace ov11::interp

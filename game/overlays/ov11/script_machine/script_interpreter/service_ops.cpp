// The second tree's service opcodes: sound requests, the point table and the
// local variables, scene requests by id, and the third task group's values.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kQuietSound = 30;
constexpr u32 kIdNone = 0xFFFFFFFF, kIdScript = 251, kIdWait = 250;
constexpr u32 kHostScriptC3 = 664, kHostScriptOther = 660;

// How many operands an opcode of the tree decodes.
u32 OperandCount(u32 key) {
    switch (key) {
    case 33:
    case 38:
    case 97:
    case 133:
    case 149:
    case 296:
    case 373:
    case 375: return 0;
    case 32:
    case 37:
    case 132:
    case 245:
    case 246:
    case 249: return 3;
    case 34:
    case 39:
    case 131:
    case 134:
    case 140:
    case 141:
    case 145:
    case 146:
    case 247:
    case 250:
    case 251: return 2;
    default: return 1;
    }
}
// A sound id or value: 30 for a negative one, else its low 16 bits.
inline u32 SoundValue(u32 v) { return static_cast<s32>(v) < 0 ? kQuietSound : v & 0xFFFF; }
inline bool IsStop(u32* r, u32 v) { return (v & 0xFFFF) == fen::Ld32(r, kStopIdPool); }

// Opcodes 140, 145 and 146 (r5 = op0 as a signed halfword).
fen::Flow SceneRequest(fen::Frame& f, u32* r) {
    const u32 op = r[11];
    if (r[5] == kIdNone) {
        r[0] = op == 145 ? 2 : 3;
        if (op == 140) {
            SI_CALL(GlobalByte0Get);
            r[0] = r[0] == 5 ? 4 : r[0] == 3 ? 1 : 0;
        }
        r[1] = kIdNone;
        SI_CALL(TaskListPickRequest);
        fen::St16(r, r[4] + kRunMoveActive, 0);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    }
    if (r[5] == kIdScript) {
        SI_CALL(RecordByte13Class);
        r[6] = r[0];
        if (r[11] != 140) {
            r[0] = fen::Ld32(r, kScriptIdAPool);
        } else if (r[6] == 2) {
            r[0] = fen::Ld32(r, kScriptIdBPool);
        } else if (r[6] == 3) {
            r[0] = kHostScriptC3;
        } else {
            r[0] = 0;
            SI_CALL(GameVarQuery8);
            if (r[0] != 0) {
                r[0] = fen::Ld32(r, kScriptIdCPool);
            } else {
                r[0] = r[6] == 1 ? fen::Ld32(r, kScriptIdDPool) : kHostScriptOther;
            }
        }
        r[1] = 0;
        SI_CALL(ScriptHostPostScript);
        fen::St16(r, r[4] + kRunState, kStateStopped); // the interpreter's result replaces it
        r[0] = kStateRunning;
        return fen::Flow::Next;
    }
    if (r[5] == kIdWait) {
        fen::St16(r, r[4] + kRunMoveActive, 1);
        r[0] = kStateSuspended;
        return fen::Flow::Next;
    }
    r[0] = r[5];
    SI_CALL(IdByteTableGet);
    r[6] = r[0];
    FEN_DO(SetVar(f, r, 0, 39, r[5]));
    FEN_DO(SetVar(f, r, 0, 41, r[5]));
    r[0] = r[5];
    SI_CALL_NTH(ModeEntryParamsBuild, 1);
    if (r[11] == 140) {
        r[0] = r[6];
        SI_CALL(DefIdEntryCheck);
        const u32 flags = r[0];
        r[1] = (flags & 0x20) ? 7 : (flags & 0x40) ? 8 : (flags & 0x01) ? 18 : flags != 0 ? 19 : 0;
        return Branch(f, r);
    }
    FEN_DO(SetVar(f, r, 0, 38, r[5]));
    fen::St16(r, r[4] + kRunMoveActive, 1);
    r[0] = kStateSuspended;
    return fen::Flow::Next;
}

// The sound opcodes 30 to 39, 148, 149 and 245 to 252.
fen::Flow Sound(fen::Frame& f, u32* r, u32 key) {
    switch (key) {
    case 30:
        r[0] = SoundValue(r[5]);
        SI_CALL(SndVeneer17b7c);
        break;
    case 35:
        r[0] = SoundValue(r[5]);
        SI_CALL(SndVeneer17bf8);
        break;
    case 31:
        if (IsStop(r, r[5])) {
            SI_CALL_NTH(SndVeneer17b70, 1);
        } else {
            r[0] = r[5] & 0xFFFF;
            SI_CALL(SndVeneer17b58);
        }
        break;
    case 36:
        if (IsStop(r, r[5])) {
            SI_CALL_NTH(SndVeneer17bec, 1);
        } else {
            r[0] = r[5] & 0xFFFF;
            SI_CALL(SndVeneer17bd4);
        }
        break;
    case 32:
    case 37:
        if (IsStop(r, r[5])) {
            if (key == 32) {
                SI_CALL_NTH(SndVeneer17b70, 2);
            } else {
                SI_CALL_NTH(SndVeneer17bec, 2);
            }
            break;
        }
        r[0] = r[5] & 0xFFFF;
        r[1] = r[6] & 0xFFFF;
        r[2] = r[7] & 0xFFFF;
        if (key == 32) {
            SI_CALL(SndVeneer17b64);
        } else {
            SI_CALL(SndVeneer17be0);
        }
        break;
    case 33: SI_CALL_NTH(SndVeneer17b70, 3); break;
    case 38: SI_CALL_NTH(SndVeneer17bec, 3); break;
    case 34:
    case 39:
        r[0] = r[5] & 0xFFFF;
        r[1] = r[6] & 0xFFFF;
        if (key == 34) {
            SI_CALL(SndVeneer17b88);
        } else {
            SI_CALL(SndVeneer17c04);
        }
        break;
    case 148:
        r[0] = r[5] & 0xFFFF;
        SI_CALL(SndVeneer17c50);
        break;
    case 149: SI_CALL(SndVeneer17c5c); break;
    case 245:
        r[0] = r[5] & 0xFFFF;
        r[1] = r[6] & 0xFFFF;
        r[2] = fen::Sext16(r[7]);
        SI_CALL(SndVeneer17ca8);
        break;
    case 246:
        r[0] = r[5] & 0xFFFF;
        r[1] = r[6] & 0xFFFF;
        r[2] = r[7] & 0xFFFF;
        SI_CALL(SndVeneer17c9c);
        break;
    case 247:
        r[0] = r[5] & 0xFFFF;
        r[1] = SoundValue(r[6]);
        SI_CALL(SndVeneer17cc0);
        break;
    case 248:
        r[0] = r[5] & 0xFFFF;
        SI_CALL(SndVeneer17c80);
        break;
    case 249:
    case 250:
        r[0] = r[5] & 0xFFFF;
        r[1] = 0;
        r[2] = key == 249 ? r[6] & 0xFFFF : 256;
        r[3] = fen::Sext16(key == 249 ? r[7] : r[6]);
        SI_CALL(SndVeneer17c90);
        break;
    case 251:
        r[0] = r[5] & 0xFFFF;
        r[1] = r[6] & 0xFFFF;
        SI_CALL(SndVeneer17c74);
        break;
    default:
        r[0] = r[5] & 0xFFFF;
        SI_CALL(SndVeneer17cb4);
        break; // 252
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// Opcodes 131, 132 and 134: entries of the point table and local variables (x in element 0, y in 1).
fen::Flow Points(fen::Frame& f, u32* r, u32 key) {
    if (key == 131) {
        r[0] = fen::Sext16(r[5]);
        r[1] = fen::Sp(r, kWWord);
        SI_CALL(PointPairLoad);
        r[0] = r[4] + kRunLocals;
        r[1] = fen::Sext16(r[6]);
        r[2] = 0;
        r[3] = fen::LdS16(r, fen::Sp(r, kWWord));
        SI_CALL_NTH(GameVarSetAt, 1);
        r[0] = r[4] + kRunLocals;
        r[1] = fen::Sext16(r[6]);
        r[2] = 1;
        r[3] = fen::Ld16(r, fen::Sp(r, kWWord) + 2);
        SI_CALL_NTH(GameVarSetAt, 2);
    } else {
        if (key == 134) {
            r[8] = fen::Sext16(r[6]);
            r[0] = r[4] + kRunLocals;
            r[1] = r[8];
            r[2] = 0;
            SI_CALL_NTH(GameVarGetAt, 1);
            r[6] = r[0];
            r[0] = r[4] + kRunLocals;
            r[1] = r[8];
            r[2] = 1;
            SI_CALL_NTH(GameVarGetAt, 2);
            r[7] = r[0];
        }
        fen::St16(r, fen::Sp(r, kWWord), r[6]);
        fen::St16(r, fen::Sp(r, kWWord) + 2, r[7]);
        r[0] = fen::Sext16(r[5]);
        r[1] = fen::Sp(r, kWWord);
        SI_CALL(PointPairStore);
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// The third task group: a marker level, a page, or one of its halfwords.
fen::Flow TaskGroup(fen::Frame& f, u32* r, u32 key) {
    switch (key) {
    case 371:
    case 379:
        r[0] = fen::Sext16(r[5]);
        r[1] = 1;
        SI_CALL(GameVar55Or56Set);
        r[0] = fen::Sext16(r[5]);
        if (key == 371) {
            SI_CALL(TaskGroup3SetMarkerLevel2);
        } else {
            SI_CALL(TaskGroup3SetMarkerLevel1);
        }
        break;
    case 372:
    case 378:
        r[0] = fen::Sext8(r[5]);
        SI_CALL(GameVar57Set);
        r[0] = fen::Sext8(r[5]);
        if (key == 372) {
            SI_CALL(TaskGroup3SetPageAnimated);
        } else {
            SI_CALL(TaskGroup3SetPage);
        }
        break;
    case 373:
        r[0] = 0xFFFFFFFF;
        SI_CALL_NTH(TaskGroup3SetHalfwordA, 1);
        break;
    case 376:
        r[0] = fen::Sext16(r[5]);
        SI_CALL_NTH(TaskGroup3SetHalfwordA, 2);
        break;
    case 374:
        r[0] = fen::Sext16(r[5]);
        SI_CALL(TaskGroup3MoveViewTo);
        break;
    case 375:
        r[0] = 0xFFFFFFFF;
        SI_CALL_NTH(TaskGroup3ShowText, 1);
        break;
    case 381:
        r[0] = fen::Sext16(r[5]);
        SI_CALL_NTH(TaskGroup3ShowText, 2);
        break;
    case 377:
        r[0] = fen::Sext16(r[5]);
        SI_CALL(TaskGroup3SetHalfwordB);
        break;
    default:
        r[0] = r[5];
        SI_CALL(TaskGroup3SetCurrent);
        break; // 382
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace

namespace ov11::interp {
fen::Flow ServiceOp(fen::Frame& f, u32* r, u32 key) {
    FEN_CYCLES(5);
    FEN_DO(Operands(f, r, OperandCount(key)));
    switch (key) {
    case 97:
    case 98:
        if (key == 98) {
            r[0] = fen::Sext16(r[5]);
            SI_CALL(HalfSet0A);
        }
        r[0] = key == 98 ? 1 : 0;
        SI_CALL(SceneLeaveByStartSet);
        r[0] = key == 98 ? 1 : 0;
        SI_CALL(SceneLeaveInputEnable);
        break;
    case 131:
    case 132:
    case 134: return Points(f, r, key);
    case 133: r[0] = kStateSuspended; return fen::Flow::Next;
    case 140:
    case 145:
    case 146: r[5] = fen::Sext16(r[5]); return SceneRequest(f, r);
    case 141:
        r[5] = fen::Sext16(r[5]);
        if (r[5] != kIdNone) {
            r[0] = r[5];
            SI_CALL_NTH(ModeEntryParamsBuild, 2);
            r[1] = 1;
            return Branch(f, r);
        }
        SI_CALL(GlobalHalf2Get);
        if (fen::Sext16(r[0]) == kIdNone) {
            r[1] = 0;
            return Branch(f, r);
        }
        r[0] = r[6];
        SI_CALL_NTH(SceneLeaveRequest4, 1);
        r[1] = 1;
        return Branch(f, r);
    case 144:
        r[1] = 1;
        FEN_DO(Branch(f, r));
        r[0] = r[5];
        SI_CALL_NTH(SceneLeaveRequest4, 2);
        break;
    case 295:
        r[0] = SoundValue(r[5]);
        SI_CALL(SndStopAllFade);
        break;
    case 296: SI_CALL(SndStopAllNow); break;
    default:
        if (key >= 371) return TaskGroup(f, r, key);
        return Sound(f, r, key);
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace ov11::interp

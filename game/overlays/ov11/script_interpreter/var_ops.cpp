// The opcodes that test and change game variables: conditional jumps on
// variable tests, assignments in the script's local block or the globals, and
// progress bits.
#include "game/overlays/ov11/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kOperatorEquals = 2, kProgressSplit = 1000;


// Takes the jump of label word `label` when r0 is non-zero; result 2.
void JumpIf(u32* r, u32 label) {
    if (r[0] != 0) JumpTo(r, Raw(r, label));
    r[0] = kStateRunning;
}

// r0 = local block, r1 = r5, r2 = r7, r3 = r6: a variable op0 with value or variable op2 under operator op1.
inline void LocalOperator(u32* r) {
    r[0] = r[4] + kRunLocals;
    r[1] = r[5];
    r[2] = r[7];
    r[3] = r[6];
}

// Opcode 124: a progress bit; values from 1000 on also mark element v - 1000 of variable 77.
bool ProgressBit(fen::Frame& f, u32* r) {
    if (!Operands(f, r, 1)) return false;
    if (r[5] < kProgressSplit || static_cast<s32>(r[5]) < 0) {
        r[0] = fen::Ld8(r, fen::Ld32(r, kBitTableLowPool) + r[5]);
    } else {
        r[0] = r[5] - kProgressSplit;
        r[1] = 1;
        SI_CALL(GameVar4DForward);
        r[0] = fen::Ld8(r, fen::Ld32(r, kBitTableHighPool) + r[5] - kProgressSplit);
    }
    SI_CALL(FlagBitSet);
    r[0] = kStateRunning;
    return true;
}
} // namespace

namespace ov11::interp {
bool VarOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (r[11]) {
    case 40:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        r[3] = kOperatorEquals;
        SI_CALL_NTH(GameVarCompare, 1);
        JumpIf(r, 2);
        return true;
    case 41:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        SI_CALL(GameVarGetAt);
        JumpIf(r, 2);
        return true;
    case 45:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[5];
        SI_CALL(GameVarQuery8);
        r[0] = r[0] == r[6];
        JumpIf(r, 2);
        return true;
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
        if (!Operands(f, r, 3)) return false;
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        switch (r[11]) {
        case 46: SI_CALL(GameVarPairEqual); break;
        case 47: SI_CALL(GameVarPairGreaterEq); break;
        case 48: SI_CALL(GameVarPairLessEq); break;
        case 49: SI_CALL(GameVarPairGreater); break;
        default: SI_CALL(GameVarPairLess); break;
        }
        JumpIf(r, 3);
        return true;
    case 51:
        if (!Operands(f, r, 3)) return false;
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        SI_CALL(GameVarSum);
        r[1] = r[7];
        r[2] = r[6];
        SI_CALL(GameVarCompareForward);
        JumpIf(r, 3);
        return true;
    case 52:
        if (!Operands(f, r, 3)) return false;
        LocalOperator(r);
        SI_CALL_NTH(GameVarCompare, 2);
        JumpIf(r, 3);
        return true;
    case 53:
        if (!Operands(f, r, 3)) return false;
        LocalOperator(r);
        SI_CALL(GameVarCompareVar);
        JumpIf(r, 3);
        return true;
    case 116:
        if (!Operands(f, r, 3)) return false;
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        SI_CALL(GameVarSetAt);
        break;
    case 117:
        if (!Operands(f, r, 3)) return false;
        LocalOperator(r);
        SI_CALL(GameVarApply);
        break;
    case 118:
        if (!Operands(f, r, 3)) return false;
        LocalOperator(r);
        SI_CALL(GameVarApplyVar);
        break;
    case 119:
    case 120:
        if (!Operands(f, r, 1)) return false;
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        if (r[11] == 119) {
            SI_CALL(GameVarClear);
        } else {
            SI_CALL(GameVarReset);
        }
        break;
    case 121:
        if (!Operands(f, r, 2)) return false;
        if (!SetVar(f, r, r[4] + kRunLocals, r[5], r[6])) return false;
        break;
    case 122:
    case 126:
        if (r[11] == 126) {
            if (!Operands(f, r, 2)) return false;
        } else {
            r[5] = 0xFFFFFFFF;
            r[6] = 0;
        }
        if (!SetVar(f, r, r[4] + kRunLocals, 39, r[5])) return false;
        if (!SetVar(f, r, r[4] + kRunLocals, 44, r[6])) return false;
        break;
    case 123:
    case 128:
        if (r[11] == 128) {
            if (!Operands(f, r, 3)) return false;
        } else {
            if (!Operands(f, r, 1)) return false;
            r[6] = r[7] = 0;
        }
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        SI_CALL(GameVarUpdatePair);
        break;
    case 124: return ProgressBit(f, r);
    case 125:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(GameVarSwitch4);
        break;
    case 127:
        if (!Operands(f, r, 2)) return false;
        r[0] = r[5];
        r[1] = r[6] & 0xFF;
        SI_CALL(GameVarFlag4ESet);
        break;
    case 147:
        if (!Operands(f, r, 1)) return false;
        if (!SetVar(f, r, 0, 30, r[5])) return false;
        if (!SetVar(f, r, 0, 28, r[5])) return false;
        if (!SetVar(f, r, 0, 29, 0)) return false;
        break;
    default: break;
    }
    r[0] = kStateRunning;
    return true;
}
} // namespace ov11::interp

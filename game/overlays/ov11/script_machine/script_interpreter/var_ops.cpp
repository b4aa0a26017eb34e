// The opcodes that test and change game variables: conditional jumps on
// variable tests, assignments in the script's local block or the globals, and
// progress bits.
#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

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
fen::Flow ProgressBit(fen::Frame& f, u32* r) {
    FEN_DO(Operands(f, r, 1));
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
    return fen::Flow::Next;
}
} // namespace

namespace ov11::interp {
fen::Flow VarOp(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    switch (r[11]) {
    case 40:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        r[3] = kOperatorEquals;
        SI_CALL_NTH(GameVarCompare, 1);
        JumpIf(r, 2);
        return fen::Flow::Next;
    case 41:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        SI_CALL(GameVarGetAt);
        JumpIf(r, 2);
        return fen::Flow::Next;
    case 45:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[5];
        SI_CALL(GameVarQuery8);
        r[0] = r[0] == r[6];
        JumpIf(r, 2);
        return fen::Flow::Next;
    case 46:
    case 47:
    case 48:
    case 49:
    case 50:
        FEN_DO(Operands(f, r, 3));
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
        return fen::Flow::Next;
    case 51:
        FEN_DO(Operands(f, r, 3));
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        SI_CALL(GameVarSum);
        r[1] = r[7];
        r[2] = r[6];
        SI_CALL(GameVarCompareForward);
        JumpIf(r, 3);
        return fen::Flow::Next;
    case 52:
        FEN_DO(Operands(f, r, 3));
        LocalOperator(r);
        SI_CALL_NTH(GameVarCompare, 2);
        JumpIf(r, 3);
        return fen::Flow::Next;
    case 53:
        FEN_DO(Operands(f, r, 3));
        LocalOperator(r);
        SI_CALL(GameVarCompareVar);
        JumpIf(r, 3);
        return fen::Flow::Next;
    case 116:
        FEN_DO(Operands(f, r, 3));
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        r[2] = r[6];
        r[3] = r[7];
        SI_CALL(GameVarSetAt);
        break;
    case 117:
        FEN_DO(Operands(f, r, 3));
        LocalOperator(r);
        SI_CALL(GameVarApply);
        break;
    case 118:
        FEN_DO(Operands(f, r, 3));
        LocalOperator(r);
        SI_CALL(GameVarApplyVar);
        break;
    case 119:
    case 120:
        FEN_DO(Operands(f, r, 1));
        r[0] = r[4] + kRunLocals;
        r[1] = r[5];
        if (r[11] == 119) {
            SI_CALL(GameVarClear);
        } else {
            SI_CALL(GameVarReset);
        }
        break;
    case 121:
        FEN_DO(Operands(f, r, 2));
        FEN_DO(SetVar(f, r, r[4] + kRunLocals, r[5], r[6]));
        break;
    case 122:
    case 126:
        if (r[11] == 126) {
            FEN_DO(Operands(f, r, 2));
        } else {
            r[5] = 0xFFFFFFFF;
            r[6] = 0;
        }
        FEN_DO(SetVar(f, r, r[4] + kRunLocals, 39, r[5]));
        FEN_DO(SetVar(f, r, r[4] + kRunLocals, 44, r[6]));
        break;
    case 123:
    case 128:
        if (r[11] == 128) {
            FEN_DO(Operands(f, r, 3));
        } else {
            FEN_DO(Operands(f, r, 1));
            r[6] = r[7] = 0;
        }
        r[0] = r[5];
        r[1] = r[6];
        r[2] = r[7];
        SI_CALL(GameVarUpdatePair);
        break;
    case 124: return ProgressBit(f, r);
    case 125:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[5];
        r[1] = r[6];
        SI_CALL(GameVarSwitch4);
        break;
    case 127:
        FEN_DO(Operands(f, r, 2));
        r[0] = r[5];
        r[1] = r[6] & 0xFF;
        SI_CALL(GameVarFlag4ESet);
        break;
    case 147:
        FEN_DO(Operands(f, r, 1));
        FEN_DO(SetVar(f, r, 0, 30, r[5]));
        FEN_DO(SetVar(f, r, 0, 28, r[5]));
        FEN_DO(SetVar(f, r, 0, 29, 0));
        break;
    default: break;
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace ov11::interp

// The scene scripts' operators over game variables: arithmetic and bit
// operations and comparisons by code, applied to a variable with a constant
// or with another variable, and the forwarders the interpreter calls.
#include "game/main/variables/layout.h"

using namespace gamevars;

namespace {
constexpr u32 kLastOperator = 11, kLastComparison = 10, kDiagRecordBytes = 8;
inline s32 S(u32 v) { return static_cast<s32>(v); }

// An unknown code (r2): copies the 8-byte diagnostic record to the stack and
// reports the code fatally; the report does not come back. One instance per
// routine, so that each keeps its call site.
template <u32 Self>
fen::Flow ReportUnknownCode(fen::Frame& f, u32* r, u32 record, u32 textPool) {
    FEN_CYCLES(8);
    r[4] = r[2];
    r[fen::SP] -= kDiagRecordBytes;
    for (u32 k = 0; k < kDiagRecordBytes; k += 4) fen::St32(r, r[fen::SP] + k, fen::Ld32(r, record + k));
    r[0] = r[fen::SP];
    r[1] = fen::Ld32(r, textPool);
    r[2] = r[4];
    FEN_CALL(DiagnosticFormat);
    r[fen::SP] += kDiagRecordBytes;
    FEN_POP_RETURN(kR4);
}
} // namespace

// a op b for arithmetic code 0 to 11.
FEN_FUNC(GameVarOperate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[2] > kLastOperator)
        return ReportUnknownCode<GameVarOperate_routine.address>(f, r, fen::Ld32(r, 0x0204BD90), 0x0204BD94);
    const u32 s = r[1] & 0xFF;
    switch (r[2]) {
    case 0: r[0] = r[1]; break;
    case 1: r[0] = r[0] - r[1]; break;
    case 2: r[0] = r[0] + r[1]; break;
    case 3: r[0] = r[0] * r[1]; break;
    case 4: FEN_CALL_NTH(HookDivS32, 1); break;
    case 5:
        FEN_CALL_NTH(HookDivS32, 2);
        r[0] = r[1];
        break;
    case 6: r[0] &= r[1]; break;
    case 7: r[0] |= r[1]; break;
    case 8: r[0] ^= r[1]; break;
    case 9:
        if (s < 32) r[0] |= fen::Lsl(1, s);
        break;
    case 10:
        if (s < 32) r[0] &= ~fen::Lsl(1, s);
        break;
    default: // 11
        r[0] = r[1];
        FEN_CALL(Rand16Below);
        break;
    }
    FEN_CYCLES(2);
    FEN_POP_RETURN(kR4);
}

// Whether a cmp b holds for comparison code 0 to 10 (signed).
FEN_FUNC(GameVarCompareOp) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    if (r[2] > kLastComparison)
        return ReportUnknownCode<GameVarCompareOp_routine.address>(f, r, fen::Ld32(r, 0x0204BEC4) + 8, 0x0204BEC8);
    const s32 a = S(r[0]), b = S(r[1]);
    const u32 s = r[1] & 0xFF;
    bool holds;
    switch (r[2]) {
    case 0: holds = true; break;
    case 1: holds = false; break;
    case 2: holds = a == b; break;
    case 3: holds = a > b; break;
    case 4: holds = a < b; break;
    case 5: holds = a >= b; break;
    case 6: holds = a <= b; break;
    case 7: holds = a != b; break;
    case 8: holds = (r[0] & r[1]) != 0; break;
    case 9: holds = (r[0] ^ r[1]) != 0; break;
    default: holds = s < 32 && (r[0] & fen::Lsl(1, s)) != 0; break; // 10
    }
    r[0] = holds;
    FEN_POP_RETURN(kR4);
}

// The interpreter's way to the arithmetic operators: the pool word's routine.
FEN_FUNC(GameVarOperateForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0204BED4));
}

// variable := variable op b.
FEN_FUNC(GameVarApply) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL(GameVarGet);
    FEN_CYCLES(3);
    r[1] = r[6];
    r[2] = r[7];
    FEN_CALL(GameVarOperate);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(GameVarSet);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

// A := A op B, A read before B.
FEN_FUNC(GameVarApplyVar) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    r[8] = r[0];
    r[0] = r[4];
    r[1] = r[6];
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[8];
    r[2] = r[7];
    FEN_CALL(GameVarOperate);
    FEN_CYCLES(4);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL(GameVarSet);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// The interpreter's way to the comparisons: the pool word's routine.
FEN_FUNC(GameVarCompareForward) {
    FEN_CYCLES(3);
    FEN_JUMP(fen::Ld32(r, 0x0204BF64));
}

// Whether variable cmp b holds.
FEN_FUNC(GameVarCompare) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kLr);
    r[4] = r[2];
    r[5] = r[3];
    FEN_CALL(GameVarGet);
    FEN_CYCLES(3);
    r[1] = r[4];
    r[2] = r[5];
    FEN_CALL(GameVarCompareOp);
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether A cmp B holds, A read before B.
FEN_FUNC(GameVarCompareVar) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kLr);
    r[4] = r[0];
    r[5] = r[2];
    r[6] = r[3];
    FEN_CALL_NTH(GameVarGet, 1);
    FEN_CYCLES(3);
    r[7] = r[0];
    r[0] = r[4];
    r[1] = r[5];
    FEN_CALL_NTH(GameVarGet, 2);
    FEN_CYCLES(3);
    r[1] = r[0];
    r[0] = r[7];
    r[2] = r[6];
    FEN_CALL(GameVarCompareOp);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7);
}

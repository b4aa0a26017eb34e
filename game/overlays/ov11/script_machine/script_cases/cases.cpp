// Where a script goes on after a value: the run of case instructions after
// the selecting one, and the addresses of a script's numbered data items.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kCaseEquals = 99, kCaseOp = 102, kCaseOpB = 104, kCaseVar = 105;
constexpr u32 kOperatorEquals = 2;
} // namespace

// The address of data item r1 of the running script (r0 = the frame's codeBase field).
FEN_FUNC(ScriptDataItemAddress) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, r[0] + (kFrDataBase - kFrCodeBase));
    r[0] = r[2] + fen::Ld16(r, r[2] + fen::Lsl(r[1], 1));
    FEN_RETURN_LR();
}

// The label of the first case after the running instruction that the
// selector r1 matches, or the first instruction after the run of cases.
FEN_FUNC(ScriptSelectCase) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[4] = fen::Ld32(r, r[6] + kRunPc);
    for (;;) {
        FEN_CYCLES(4);
        const u32 op = fen::Ld16(r, r[4]);
        if (op == kCaseEquals) {
            r[0] = fen::Ld16(r, r[4] + 2);
            FEN_CALL_NTH(ScriptOperandDecode, 1);
            FEN_CYCLES(3);
            r[1] = r[0];
            r[0] = r[5];
            r[2] = kOperatorEquals;
            FEN_CALL_NTH(GameVarCompareForward, 1);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = fen::Ld32(r, r[6] + kRunCodeBase) + fen::Lsl(fen::Ld16(r, r[4] + 4), 1);
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[4] += 6;
        } else if (op == kCaseOp || op == kCaseOpB || op == kCaseVar) {
            r[0] = fen::Ld16(r, r[4] + 4);
            FEN_CALL_NTH(ScriptOperandDecode, 2);
            if (op == kCaseVar) {
                FEN_CYCLES(2);
                r[1] = r[0];
                r[0] = r[6] + kRunLocals;
                FEN_CALL(GameVarGet);
            }
            FEN_CYCLES(4);
            r[1] = r[0];
            r[0] = r[5];
            r[2] = fen::Ld16(r, r[4] + 2);
            FEN_CALL_NTH(GameVarCompareForward, 2);
            FEN_CYCLES(3);
            if (r[0] != 0) {
                r[0] = fen::Ld32(r, r[6] + kRunCodeBase) + fen::Lsl(fen::Ld16(r, r[4] + 6), 1);
                FEN_POP_RETURN(kR4 | kR5 | kR6);
            }
            r[4] += 8;
        } else {
            r[0] = r[4];
            FEN_POP_RETURN(kR4 | kR5 | kR6);
        }
    }
}

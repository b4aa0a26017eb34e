// Start-up, shared reset and shutdown of the seven script-object modules in
// their fixed orders, with the records they share.
#include "game/overlays/ov11/layout.h"

using namespace ov11;

namespace {
constexpr u32 kInitSharedPool = 0x022DC710, kFlagPool = 0x022DC714, kDescAPool = 0x022DC788, kDescBPool = 0x022DC78C,
              kParamsPool = 0x022DC790, kMarksPool = 0x022DC794, kMarkBytesPool = 0x022DC798,
              kMarkWordsPool = 0x022DC79C, kFreeSharedPool = 0x022DC804;
// ScriptObjShared: a heap block, and the 1024-byte shared buffer.
constexpr u32 kSharedBlock = 0x00, kSharedBuffer = 0x04, kSharedBufferSize = 1024, kSharedHeap = 6;
constexpr u32 kMarks = 21;
} // namespace

// Allocates the shared buffer and starts every module at mode start.
FEN_FUNC(ScriptObjModulesInitAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[0] = kSharedBufferSize;
    r[1] = kSharedHeap;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    fen::St32(r, fen::Ld32(r, kInitSharedPool) + kSharedBuffer, r[0]);
    fen::St8(r, fen::Ld32(r, kFlagPool), 1);
    FEN_CALL(ScriptObjModule1Init);
    FEN_CALL(ScriptObjModule7Init);
    FEN_CALL(Ov11NopA);
    FEN_CALL(ScriptObjModule6Init);
    FEN_CALL(ScriptObjModule2Init);
    FEN_CALL(ScriptObjModule3Init);
    FEN_CALL(ScriptObjModule4Init);
    FEN_CALL(ScriptObjModule5Init);
    FEN_CALL(ScriptObjSharedReset);
    FEN_POP_RETURN(kR3);
}

// Resets the set state, the text records and the marks on every scene restart.
FEN_FUNC(ScriptObjSharedReset) {
    FEN_CYCLES(3);
    fen::Push(r, kR3 | kLr);
    FEN_CALL(ScriptSetStateReset);
    r[0] = fen::Ld32(r, kDescAPool);
    FEN_CALL_NTH(Rec16Init, 1);
    r[0] = fen::Ld32(r, kDescBPool);
    FEN_CALL_NTH(Rec16Init, 2);
    r[0] = fen::Ld32(r, kParamsPool);
    FEN_CALL(ParamBlockInit);
    FEN_CYCLES(14);
    r[0] = fen::Ld32(r, kMarksPool);
    fen::St32(r, r[0] + 0x0C, ~0u);
    fen::St32(r, r[0] + 0x10, ~0u);
    for (u32 field : {0x08u, 0x06u, 0x0Au, 0x02u, 0x04u}) fen::St16(r, r[0] + field, 0xFFFF);
    fen::St8(r, r[0] + 0x01, 0);
    r[1] = fen::Ld32(r, kMarkBytesPool);
    r[2] = fen::Ld32(r, kMarkWordsPool);
    for (r[3] = 0; r[3] < kMarks; r[3]++) {
        FEN_CYCLES(5);
        fen::St8(r, r[1] + r[3], 0);
        fen::St32(r, r[2] + fen::Lsl(r[3], 2), 0);
    }
    FEN_POP_RETURN(kR3);
}

// Releases the shared blocks and every module at teardown.
FEN_FUNC(ScriptObjModulesFreeAll) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, kFreeSharedPool);
    r[0] = fen::Ld32(r, r[4] + kSharedBlock);
    if (r[0] != 0) {
        FEN_CALL_NTH(MemFree, 1);
        fen::St32(r, r[4] + kSharedBlock, 0);
    }
    FEN_CALL(ScriptObjModule5Free);
    FEN_CALL(ScriptObjModule4Free);
    FEN_CALL(ScriptObjModule3Free);
    FEN_CALL(ScriptObjModule2Free);
    FEN_CALL(ScriptObjModule6Free);
    FEN_CALL(ScriptModuleFreeNop);
    FEN_CALL(ScriptObjModule7Free);
    FEN_CALL(Ov11NopB);
    FEN_CALL(ScriptObjModule1Free);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kSharedBuffer);
    FEN_CALL_NTH(MemFree, 2);
    fen::St32(r, r[4] + kSharedBuffer, 0);
    FEN_POP_RETURN(kR4);
}

// The fourth module keeps nothing.
FEN_FUNC(ScriptObjModule4Init) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

FEN_FUNC(ScriptObjModule4Free) {
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

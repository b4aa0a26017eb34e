// The work blocks of scenes A, B and C and of transfer sub-scenes A and B:
// each creator takes its block from the heap, stores it into the block's
// pointer word, zero-fills it and sets its first fields; each freer gives it
// back once and clears the pointer word, so that a second call does nothing.
#include "game/overlays/ov03/layout.h"

using namespace ov03;

namespace {
// Allocates `bytes` of kind 8 into the pointer word behind `pool` and
// zero-fills them; r4 is left holding the pointer word's address.
fen::Flow TakeZeroedBlock(fen::Frame& f, u32* r, u32 pool, u32 bytes) {
    FEN_CYCLES(3);
    r[0] = bytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, pool);
    fen::St32(r, r[4], r[0]);
    r[1] = bytes;
    FEN_CALL(MemZero8);
    return fen::Flow::Next;
}

// The common freer: MemFree when the pointer word holds a block, then 0.
fen::Flow FreeBlockBody(fen::Frame& f, u32* r, u32 pool) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = fen::Ld32(r, pool);
    r[0] = fen::Ld32(r, r[4]);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, r[4], 0);
    FEN_POP_RETURN(kR4);
}
} // namespace

// Scene A's block: state 0, and the top menu's attribute bytes named in its prompt block.
FEN_FUNC(Ov3SceneACreate) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(TakeZeroedBlock(f, r, kSceneACreatePool, kSceneABytes));
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kSaState, 0);
    fen::St32(r, r[0] + kSaAttrsAddress, r[0] + kSaItemAttrs);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov3SceneAFree) { return FreeBlockBody(f, r, kSceneAFreePool); }

// Scene B's block, in the same shape as scene A's.
FEN_FUNC(Ov3SceneBCreate) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(TakeZeroedBlock(f, r, kSceneBCreatePool, kSceneBBytes));
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kSbState, 0);
    fen::St32(r, r[0] + kSbAttrsAddress, r[0] + kSbItemAttrs);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov3SceneBFree) { return FreeBlockBody(f, r, kSceneBFreePool); }

// Transfer B's block with no entry to send.
FEN_FUNC(Ov3XferBCreateDefault) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(TakeZeroedBlock(f, r, kXferBCreateDefaultPool, kXferBBytes));
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXbState, 0);
    fen::St8(r, r[0] + kXbEntryIndex, 0);
    fen::St8(r, r[0] + kXbPickFlag, 0);
    FEN_POP_RETURN(kR4);
}

// Transfer B's block for the state-table entry (or flag) in r0.
FEN_FUNC(Ov3XferBCreate) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_DO(TakeZeroedBlock(f, r, kXferBCreatePool, kXferBBytes));
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXbState, 0);
    fen::St8(r, r[0] + kXbEntryIndex, r[5]);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov3XferBFree) { return FreeBlockBody(f, r, kXferBFreePool); }

// Transfer A's block for the state-table entry (or flag) in r0: its first
// state, and the 32-byte information area overlay 1 is handed.
FEN_FUNC(Ov3XferACreate) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    FEN_DO(TakeZeroedBlock(f, r, kXferACreatePool, kXferABytes));
    FEN_CYCLES(9);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXaState, 0xA000);
    fen::St8(r, r[0] + kXaEntryIndex, r[5]);
    fen::St32(r, r[0] + kXaInfoArea, (r[0] + kXaInfoAreaRound) & ~0x1Fu);
    fen::St8(r, r[0] + kXaOption, 0);
    fen::St8(r, r[0] + kXaPickFlag, 0);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

FEN_FUNC(Ov3XferAFree) { return FreeBlockBody(f, r, kXferAFreePool); }

// Scene C's block: its state word.
FEN_FUNC(Ov3SceneCCreate) {
    FEN_CYCLES(2);
    fen::Push(r, kR4 | kLr);
    FEN_DO(TakeZeroedBlock(f, r, kSceneCCreatePool, kSceneCBytes));
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, r[4]) + kScState, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov3SceneCFree) { return FreeBlockBody(f, r, kSceneCFreePool); }

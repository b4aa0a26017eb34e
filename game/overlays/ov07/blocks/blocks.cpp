// The work blocks of scene B and of the two exchange sub-scenes, with scene
// B's count of marked list entries and sub-scene B's change flag: each
// creator takes its block from the heap, stores it into the block's pointer
// word, zero-fills it and sets its first fields; each freer gives it back
// once and clears the pointer word, so that a second call does nothing.
#include "game/overlays/ov07/layout.h"

using namespace ov07;

namespace {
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

// No list menu yet, the list cursor remembered in overlay 1's slot 2.
FEN_FUNC(Ov7SceneBCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kSceneBBytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kSceneBCreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kSceneBBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, r[4]);
    fen::St8(r, r[1] + kSbMenuId, kNoMenu);
    fen::St32(r, r[1] + kSbState, 0);
    r[0] = kSceneBListSlot;
    FEN_CALL_OVERLAY(Ov1SavedIndexGetE);
    FEN_CYCLES(9);
    r[1] = fen::Ld32(r, r[4]);
    fen::St32(r, r[1] + kSbSelected, r[0]);
    fen::St8(r, r[1] + kSbChanged, 0);
    fen::St8(r, r[1] + kSbRemovalConfirmed, 0);
    fen::St32(r, r[1] + kSbPanel, 0);
    fen::St32(r, r[1] + kSbItemFlagsAddress, r[1] + kSbItemFlags);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov7SceneBFree) { return FreeBlockBody(f, r, kSceneBFreePool); }

// How many of the list's entries carry a mark.
FEN_FUNC(Ov7SceneBMarkedCount) {
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, fen::Ld32(r, kSceneBMarkedCountPool));
    r[0] = 0;
    r[2] = 0;
    const s32 n = static_cast<s32>(fen::Ld32(r, r[3] + kSbEntryCount));
    for (; static_cast<s32>(r[2]) < n; r[2]++) {
        FEN_CYCLES(6);
        if (fen::Ld8(r, r[3] + kSbEntries + r[2] * kSbEntryBytes + kSbEntryMark) != 0) r[0]++;
    }
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// State 0, the information area aligned to 32 bytes inside the block.
FEN_FUNC(Ov7XferACreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kXferABytes;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(4);
    r[4] = fen::Ld32(r, kXferACreatePool);
    fen::St32(r, r[4], r[0]);
    r[1] = kXferABytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, r[4]);
    fen::St32(r, r[0] + kXaState, 0);
    fen::St8(r, r[0] + kXaByteD4, 1);
    fen::St32(r, r[0] + kXaWord4, 0);
    fen::St32(r, r[0] + kXaInfoArea, (r[0] + kXaInfoAreaRound) & ~31u);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(Ov7XferAFree) { return FreeBlockBody(f, r, kXferAFreePool); }

FEN_FUNC(Ov7XferBFree) { return FreeBlockBody(f, r, kXferBFreePool); }

// Whether the sub-scene wrote a slot or registered a peer.
FEN_FUNC(Ov7XferBChanged) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kXferBChangedPool));
    r[0] = fen::Ld8(r, r[0] + kXbChanged);
    FEN_RETURN_LR();
}

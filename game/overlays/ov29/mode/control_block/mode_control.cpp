// The grid mode's 560-byte control block: its creation with the mode's
// first state requested, its release, a forced reset of its state with the
// party's display objects rebuilt, and its two flag bytes.
#include "game/declarations/ov10.h"
#include "game/overlays/ov29/layout.h"

using namespace ov29;

namespace {
// The pointer word of the block, named by the state request's word.
constexpr u32 kControlPointerPool = 0x022E8CE4;
constexpr u32 kControlBytes = 560, kControlAllocKind = 0;
constexpr u32 kCbFlag = 0x00, kCbByte1 = 0x01, kCbPhase = 0x04, kCbState = 0x08, kCbRequestKind = 0x0C,
              kCbRequested = 0x10, kCbByte29 = 0x29, kCbByte2B = 0x2B, kCbByte2C = 0x2C, kCbPanels = 0xB8,
              kCbPanelsShown = 0x228, kCbByte229 = 0x229;
constexpr u32 kPhaseRunning = 2, kRequestForcedReset = 3;

u32 ControlBlock(u32* r) { return fen::Ld32(r, fen::Ld32(r, kControlPointerPool)); }
} // namespace

// Allocates and clears the block, then asks for the mode's first state.
FEN_FUNC(ModeControlCreate) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[0] = kControlBytes;
    r[1] = kControlAllocKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(5);
    r[4] = r[0];
    fen::St32(r, fen::Ld32(r, kControlPointerPool), r[4]);
    r[1] = kControlBytes;
    FEN_CALL(MemZero8);
    FEN_CYCLES(9);
    r[0] = 0;
    fen::St8(r, r[4] + kCbFlag, r[0]);
    fen::St8(r, r[4] + kCbByte29, r[0]);
    fen::St8(r, r[4] + kCbByte2C, r[0]);
    fen::St8(r, r[4] + kCbByte2B, r[0]);
    fen::St32(r, r[4] + kCbPhase, r[0]);
    fen::St8(r, r[4] + kCbPanelsShown, r[0]);
    FEN_CALL(ModeControlFirstState);
    FEN_CYCLES(5);
    r[4] = ControlBlock(r);
    fen::St32(r, r[4] + kCbPhase, kPhaseRunning);
    fen::St8(r, r[4] + kCbByte229, 0);
    FEN_POP_RETURN(kR4);
}

// Releases the block (after its sub-screen's leave routine), once.
FEN_FUNC(ModeControlDestroy) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[0] = ControlBlock(r);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    FEN_CALL(SubScreenLeave);
    FEN_CYCLES(3);
    r[0] = ControlBlock(r);
    FEN_CALL(MemFree);
    FEN_CYCLES(3);
    fen::St32(r, fen::Ld32(r, kControlPointerPool), 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ModeGlobalByteClear) {
    FEN_CYCLES(4);
    fen::St8(r, ControlBlock(r) + kCbFlag, 0);
    FEN_RETURN_LR();
}

// Releases the party's display objects in overlay 10 and builds them again.
FEN_FUNC(ModeResetViaOv10) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = ControlBlock(r);
    fen::St8(r, r[4] + kCbPanelsShown, 0);
    r[0] = r[4] + kCbPanels;
    FEN_CALL_OVERLAY(TeamPanelEntriesClearAll);
    FEN_CALL(FillPartyPanels);
    FEN_POP_RETURN(kR4);
}

// The first state by the game's mode byte: 3, 2, 0 and 4 ask for states 3,
// 0, 2 and 4; any other value ends the mode with it.
FEN_FUNC(ModeControlFirstState) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    FEN_CALL(GlobalByte2Get);
    FEN_CYCLES(4);
    switch (r[0]) {
    case 3: r[0] = 3; break;
    case 2: r[0] = 0; break;
    case 0: r[0] = 2; break;
    case 4: r[0] = 4; break;
    default: FEN_CALL(PartyPanelsRefresh); FEN_POP_RETURN(kR4);
    }
    FEN_CALL(RequestSubScreenState);
    FEN_POP_RETURN(kR4);
}

// Forces the state machine back: request kind 3, requested state -1, the
// display objects rebuilt, and the requested state taken as current.
FEN_FUNC(ModeControlForceReset) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = ControlBlock(r);
    fen::St32(r, r[4] + kCbRequestKind, kRequestForcedReset);
    fen::St16(r, r[4] + kCbRequested, 0xFFFF);
    FEN_CALL(ModeResetViaOv10);
    FEN_CYCLES(5);
    r[4] = ControlBlock(r);
    fen::St16(r, r[4] + kCbState, fen::Ld16(r, r[4] + kCbRequested));
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(ModeControlByte1Set) {
    FEN_CYCLES(4);
    fen::St8(r, ControlBlock(r) + kCbByte1, r[0]);
    FEN_RETURN_LR();
}
